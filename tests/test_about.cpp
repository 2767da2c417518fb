// The About / Licences dialog on a real X server: reached from the control
// window, it names every library with the version this build compiled
// against and a licence text the packaging ships, and finds the texts beside
// the program.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "qt_test_main.h"
#include "ui/about.h"
#include "ui/scanner_gui.h"

// Catches the request to show a folder instead of opening a file manager.
class FolderCatcher : public QObject {
    Q_OBJECT
public:
    // Qt finds the slot by the name "open" at run time, so renaming it or making it a plain method
    // would break the hand-over. The handler takes file: addresses for the whole process, not just
    // for one window.
    FolderCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // Handed back here, since the handler would otherwise outlive the object it points to.
    ~FolderCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

namespace {

namespace fs = std::filesystem;

const fs::path kLicences = fs::path(BRIMLOOK_TEST_DATA) / ".." / ".." / "licenses";

// Runs check on the modal dialog the window opens, then closes it.
void with_about_dialog(ScannerGUI& gui, const std::function<void(QDialog*)>& check) {
    // The check runs from a timer because click() below is expected to return only once the dialog
    // has closed; seen is read straight after it.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A tick before the dialog is on screen just waits for the next one. The flag keeps check
        // to one run even if the timer fires again before the dialog is gone.
        if (!dialog || !dialog->isVisible() || seen) return;
        seen = true;
        check(dialog);
        dialog->reject();
    });
    poll.start(10);
    // Closes a dialog still open after five seconds, so that one the poll never accepted ends in
    // the failed expectation below instead of a hang.
    QTimer::singleShot(5000, [&] {
        if (auto* open = QApplication::activeModalWidget()) static_cast<QDialog*>(open)->reject();
    });
    gui.about_button()->click();
    EXPECT_TRUE(seen) << "no dialog opened";
}

// Reads the text of one column from the top row down. Each row must have an item set in that
// column, as table->item() gives null for a cell without one.
std::vector<std::string> column(QTableWidget* table, int c) {
    std::vector<std::string> cells;
    for (int row = 0; row < table->rowCount(); ++row) cells.push_back(table->item(row, c)->text().toStdString());
    return cells;
}

class AboutTest : public ::testing::Test {
protected:
    // Waits until the window is really on screen, so the positions the tests measure are laid out;
    // a failure here skips the test body.
    void SetUp() override {
        gui.root()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.root()));
    }
    // The folder must not survive a test, because the next one may expect to find no texts beside
    // the program. Removing a folder that was never made is no error.
    void TearDown() override { fs::remove_all(beside_program); }
    ScannerGUI gui;
    const fs::path beside_program = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "licenses";
};

TEST_F(AboutTest, WindowEntryListsEveryLibraryWithItsVersionAndShippedText) {
    QWidget* root = gui.root();
    QPushButton* entry = gui.about_button();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "About / Licences");
    // Inside the fixed window, above the footer line.
    const QRect at(entry->mapTo(root, QPoint(0, 0)), entry->size());
    EXPECT_TRUE(root->rect().contains(at));
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() != "Passive Price Scanner - Safe to use") continue;
        EXPECT_LE(at.bottom(), label->mapTo(root, QPoint(0, 0)).y());
    }

    with_about_dialog(gui, [&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "About / Licences");
        auto* table = dialog->findChild<QTableWidget*>("library_table");
        ASSERT_NE(table, nullptr);
        const std::vector<std::string> names = column(table, 0);
        // Counting to exactly one catches a library listed twice as well as one left out.
        for (const char* must : {"Qt", "Tesseract OCR", "Leptonica", "OpenCV", "libcurl", "ICU", "libpng", "zlib"})
            EXPECT_EQ(std::count(names.begin(), names.end(), must), 1) << must;
        for (const std::string& version : column(table, 1)) {
            EXPECT_FALSE(version.empty());
            EXPECT_NE(version, "unknown");
            // The cast matters: isdigit is undefined for a negative char.
            EXPECT_TRUE(isdigit(static_cast<unsigned char>(version[0]))) << version;
        }
        // save() does not create missing folders, so the path is made first.
        QDir().mkpath(BRIMLOOK_BUILD_DIR "/screenshots");
        EXPECT_TRUE(dialog->grab().save(BRIMLOOK_BUILD_DIR "/screenshots/about_dialog.png"));
    });
    // Every text the dialog names is one the packaging ships, and none twice.
    std::set<std::string> files;
    // insert() reports false in second for a name already in the set, which is how a repeated file
    // shows.
    for (const LibraryNotice& n : library_notices()) {
        EXPECT_TRUE(files.insert(n.file).second) << n.file;
        // file_size throws for a missing file, which fails the test too; the size bar turns away
        // an empty or stub text.
        EXPECT_GT(fs::file_size(kLicences / n.file), 1000u) << n.file;
    }
}

// Opens the dialog twice from the same window, creating the folder in between, so it passes only
// if the folder is looked for at each opening and not once when the window is built.
TEST_F(AboutTest, FindsTheTextsBesideTheProgramAndOpensTheirFolder) {
    FolderCatcher folders;
    with_about_dialog(gui, [&](QDialog* dialog) {
        EXPECT_FALSE(dialog->findChild<QPushButton*>("open_licences")->isEnabled());
        EXPECT_FALSE(dialog->findChild<QLabel*>("licences_location")->text().contains("/licenses"));
    });
    fs::create_directories(beside_program);
    with_about_dialog(gui, [&](QDialog* dialog) {
        EXPECT_TRUE(dialog->findChild<QLabel*>("licences_location")
                        ->text()
                        .contains(QString::fromStdString(beside_program.string())));
        QPushButton* open = dialog->findChild<QPushButton*>("open_licences");
        ASSERT_TRUE(open->isEnabled());
        open->click();
    });
    // Asserted, not expected, because the next line indexes the first entry.
    ASSERT_EQ(folders.opened.size(), 1u);
    EXPECT_EQ(fs::path(folders.opened[0].toLocalFile().toStdString()), beside_program);
}

}  // namespace

int main(int argc, char** argv) { return run_qt_tests(argc, argv); }

#include "test_about.moc"
