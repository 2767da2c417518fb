/*
 * Builds the dialog that names the program's version and the libraries in this build. The notices
 * come from one fixed table, whose versions and entries are settled by macros at compile time, and
 * each becomes a table row. The folder with the licence texts is looked up beside the executable
 * while the dialog is being built; what is found then decides both the sentence under the table
 * and whether the folder button works. The caller receives the finished dialog and has to run and
 * delete it.
 */
#include "ui/about.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGlobal>

#include "base/config.h"
#include "library_versions.h"

namespace {

// The # operator takes its argument unexpanded, so BRIMLOOK_STRING(__GNUC__) alone would give
// "__GNUC__".
#define BRIMLOOK_STRING(x) #x
// This extra step expands the argument first. With 12, 3 and 0 as the compiler's numbers, the
// adjacent literals below join to "12.3.0".
#define BRIMLOOK_NUMBER(x) BRIMLOOK_STRING(x)

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

const std::vector<LibraryNotice>& library_notices() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<LibraryNotice> notices = {
#ifdef QT_STATIC
        {"Qt", QT_VERSION_STR, "LGPL-3.0 (linked statically; relink kit in the zip)", "qt.txt"},
#else
        {"Qt", QT_VERSION_STR, "LGPL-3.0", "qt.txt"},
#endif
        {"Tesseract OCR", BRIMLOOK_TESSERACT_VERSION, "Apache-2.0", "tesseract.txt"},
        {"Tesseract language data", BRIMLOOK_TESSDATA_VERSION, "Apache-2.0", "tessdata.txt"},
        {"Leptonica", BRIMLOOK_LEPTONICA_VERSION, "BSD-2-Clause", "leptonica.txt"},
        {"OpenCV", BRIMLOOK_OPENCV_VERSION, "Apache-2.0", "opencv.txt"},
        {"libcurl", BRIMLOOK_CURL_VERSION, "curl", "libcurl.txt"},
        {"ICU", BRIMLOOK_ICU_VERSION, "Unicode-DFS-2016 (ICU)", "icu.txt"},
        {"libpng", BRIMLOOK_PNG_VERSION, "libpng-2.0", "libpng.txt"},
        {"zlib", BRIMLOOK_ZLIB_VERSION, "Zlib", "zlib.txt"},
        {"RapidJSON", BRIMLOOK_RAPIDJSON_VERSION, "MIT", "rapidjson.txt"},
#ifdef __MINGW64_VERSION_STR
        // Linked into the Windows programs.
        {"mingw-w64 runtime", __MINGW64_VERSION_STR, "ZPL-2.1, MIT and public domain", "mingw-w64-runtime.txt"},
        {"GCC runtime (libgcc, libstdc++)",
         BRIMLOOK_NUMBER(__GNUC__) "." BRIMLOOK_NUMBER(__GNUC_MINOR__) "." BRIMLOOK_NUMBER(__GNUC_PATCHLEVEL__),
         "GPL-3.0 with the GCC Runtime Library Exception", "gcc-runtime.txt"},
#endif
    };
    return notices;
}

std::string licences_folder() {
    // Needs the QCoreApplication object to exist already. The path is only put together here;
    // whether the folder exists is for the caller to test.
    return QDir(QCoreApplication::applicationDirPath()).filePath("licenses").toStdString();
}

QDialog* make_about_dialog(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("about_dialog");
    dialog->setWindowTitle("About / Licences");
    // Widgets added to this layout become children of the dialog and are deleted with it, which is
    // why none of them is deleted here.
    auto* box = new QVBoxLayout(dialog);

    auto* title = new QLabel(QString("Brimlook %1").arg(text(std::string(config::VERSION))));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    box->addWidget(title);
    auto* intro = new QLabel("Passive price overlay for Escape from Tarkov, built on these libraries:");
    intro->setWordWrap(true);
    box->addWidget(intro);

    const std::vector<LibraryNotice>& notices = library_notices();
    auto* table = new QTableWidget(static_cast<int>(notices.size()), 3);
    table->setObjectName("library_table");
    table->setHorizontalHeaderLabels({"Library", "Version", "Licence"});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < static_cast<int>(notices.size()); ++row) {
        const LibraryNotice& n = notices[static_cast<std::size_t>(row)];
        // setItem hands the item to the table, which deletes it.
        table->setItem(row, 0, new QTableWidgetItem(text(n.name)));
        table->setItem(row, 1, new QTableWidgetItem(text(n.version)));
        auto* licence = new QTableWidgetItem(text(n.licence));
        licence->setToolTip(text("licenses/" + n.file));
        table->setItem(row, 2, licence);
    }
    // Must follow the loop, since the widths are measured from the cells' contents. The last
    // column then takes whatever width is left.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // The stretch of 1 gives the table the extra height when the dialog is enlarged; the labels
    // and buttons keep theirs.
    box->addWidget(table, 1);

    const QString folder = text(licences_folder());
    // Tested once, so a folder that appears while the dialog is open does not enable the button.
    const bool present = QDir(folder).exists();
    auto* where = new QLabel(present ? QString("The licence texts are in %1.").arg(QDir::toNativeSeparators(folder))
                                     : QString("The licence texts come with the installed program, in its "
                                               "folder \"licenses\"."));
    where->setObjectName("licences_location");
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(where);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The action role leaves the dialog open after a click; only Close, which has the reject role,
    // ends it through the rejected signal below.
    QPushButton* open = buttons->addButton("Open licence folder", QDialogButtonBox::ActionRole);
    open->setObjectName("open_licences");
    open->setEnabled(present);
    // The folder is captured by value because the click comes long after this function has
    // returned.
    QObject::connect(open, &QPushButton::clicked, dialog,
                     [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    box->addWidget(buttons);
    dialog->resize(560, 460);
    return dialog;
}
