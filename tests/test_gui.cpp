// The control window and its dialogs on a real X server, driven through
// small doubles of the controller, its recognizer and its tooltip; its game
// mode choice also through the real controller to the settings file.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "app/controller.h"
#include "app/settings.h"
#include "base/config.h"
#include "base/game_language.h"
#include "console_lines.h"
#include "controller_doubles.h"
#include "files.h"
#include "qt_test_main.h"
#include "reading/scan_area.h"
#include "ui/scanner_gui.h"
#include "ui/tally_card.h"

// Read as {mode, levels, threshold, rows} in failure messages.
void PrintTo(const PlayerChoices& c, std::ostream* out) {
    // googletest finds PrintTo by the namespace of its argument, so it stands outside the unnamed
    // namespace below. The five rows print as digits in the order per slot, best sale, flea after
    // fee, trend, needed: levels 2 and 17 with a threshold of 25000 read "2/17, 25000, 10110".
    const ValueRows& r = c.value_rows;
    *out << "{" << game_mode_label(c.game_mode) << ", " << c.intel_center_level << "/" << c.hideout_management_level
         << ", " << r.per_slot_threshold << ", " << r.per_slot << r.best_sale << r.flea_after_fee << r.trend << r.needed
         << "}";
}

// Catches the browser request instead of starting a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by the slot's name, so open() must stay a slot with this name and a
    // QUrl argument. Links of other schemes are not caught.
    UrlCatcher() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // Qt keeps the pointer to the handler, so it is taken back before the object goes.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

namespace {

// Lets the window act on calls that were queued for it, such as those from other threads. Handling
// an event may post further ones, like a repaint, hence several rounds.
void drain() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

const std::string kShots = BRIMLOOK_BUILD_DIR "/screenshots/";

// The controller as the window sees it: it answers a toggle by telling the
// window the new state, and keeps the calibration figures.
class FakeScanner : public ScannerControl {
public:
    // The state flips before the window is told. The window's start_scanner and stop_scanner show
    // a state and do not ask for a toggle in turn, or this would call itself without end.
    void toggle_overlay() override {
        ++toggles;
        running = !running;
        if (!gui) return;
        if (running)
            gui->start_scanner();
        else
            gui->stop_scanner();
    }
    // The size of the scan area is worked out by the program's own scan_area functions from the
    // current scale, so changing scale is enough to change all the figures. The offsets do not go
    // by the scale.
    std::optional<Calibration> calibration() const override {
        Calibration c;
        c.game_scale = scale;
        c.screen_width = width;
        c.screen_height = height;
        c.scan_width = scan_area::width_at(scale);
        c.scan_height = scan_area::height_at(scale);
        c.offset_x = scan_area::OFFSET_X;
        c.offset_y = scan_area::OFFSET_Y;
        return c;
    }
    // Pretends to have found a 2560x1440 screen and replaces whatever scale was set by hand.
    // Monitor 1 starts at x = 0, any other one to its left at -2560.
    Calibration detect_screen_resolution() override {
        ++detections;
        scale = detected_scale;
        width = 2560;
        height = 1440;
        Calibration c = *calibration();
        c.monitor = detected_monitor;
        c.monitors = monitors;
        c.monitor_rect = {detected_monitor == 1 ? 0 : -2560, 0, 2560, 1440};
        return c;
    }
    // Takes any value, so a test that sees an out-of-range scale refused has seen the window
    // refuse it.
    Calibration set_game_scale(double s) override {
        scale = s;
        return *calibration();
    }
    GameMode game_mode() const override { return mode; }
    // Keeps the mode and notes it in one go. A mode picked twice is noted twice, which the tests
    // count on.
    void set_game_mode(GameMode m) override { chosen.push_back(mode = m); }
    // The mode inside choices may be out of date, since set_game_mode changes mode alone; it is
    // replaced on the way out.
    PlayerChoices player_choices() const override {
        PlayerChoices c = choices;
        c.game_mode = mode;
        return c;
    }
    // Goes into given and not into chosen, so the tests can tell the dialog's OK from a pick in
    // the window.
    void set_player_choices(const PlayerChoices& c) override {
        given.push_back(c);
        choices = c;
        mode = c.game_mode;
    }

    // May stay null, as in the tests that build their own window; a toggle then changes the state
    // and tells nobody.
    ControlWindow* gui = nullptr;
    GameMode mode = GameMode::regular;
    std::vector<GameMode> chosen;
    PlayerChoices choices;  // but for the mode
    std::vector<PlayerChoices> given;
    bool running = false;
    int toggles = 0;
    double scale = 1.0;
    double detected_scale = 2560.0 / 1920.0;
    int detected_monitor = 1;  // of monitors
    int monitors = 1;
    int width = 1920, height = 1080;
    int detections = 0;
};

// Answers modal dialogs as they open: each step gets the next new one.
// A dialog left open (a failed step, an unexpected box) is closed after a
// while with a test failure, so a test can never hang in a modal loop.
class DialogScript {
public:
    using Step = std::function<void(QWidget*)>;
    // A modal dialog holds up its caller in an event loop of its own. The timer keeps firing
    // inside that loop, which is how the steps get to run, so the script has to exist before the
    // dialog is opened.
    explicit DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
        clock_.start();
    }
    // All steps were handed out and no dialog is left. A box the steps did not expect keeps this
    // false.
    bool done() const { return next_ == steps_.size() && !QApplication::activeModalWidget(); }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // A dialog that was answered may come back on top when a box it
        // opened closes: it is not a new one.
        bool seen = false;
        // The handled dialogs are held as QPointer, which turns null when a dialog is deleted. A
        // later dialog at the same address is therefore not mistaken for one already answered.
        for (const auto& h : handled_) seen = seen || h == modal;
        if (seen || next_ >= steps_.size()) {
            // The time runs from the last step handed out. A dialog that still stands after 5 s is
            // reported and rejected, and the clock starts again, so that one beneath it gets its
            // own 5 s.
            if (clock_.elapsed() > 5000) {
                ADD_FAILURE() << "dialog left open: " << modal->windowTitle().toStdString() << ": "
                              << modal->metaObject()->className();
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                clock_.restart();
            }
            return;
        }
        // Noted before its step has run; otherwise the next poll, 10 ms later, could give the same
        // dialog a second step.
        handled_.emplace_back(modal);
        clock_.restart();
        // Off the timer's own handler, so that a step which opens a nested
        // dialog does not block the polling that answers it.
        QPointer<QWidget> target = modal;
        // next_ moves on before the step runs, so a box that the step itself opens gets the
        // following step. The reference stays good because steps_ does not change after
        // construction.
        Step& step = steps_[next_++];
        QTimer::singleShot(0, [&step, target] {
            // The dialog may close between the poll and this call; the QPointer is then null and
            // the step is reported instead of run on a deleted widget.
            if (target) {
                step(target);
            } else {
                ADD_FAILURE() << "dialog gone before its step ran";
            }
        });
    }
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<QPointer<QWidget>> handled_;
    QTimer timer_;
    QElapsedTimer clock_;
};

// Gives an empty text for any dialog that is neither a message box nor an input prompt.
std::string text_of(QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) return box->text().toStdString();
    if (auto* prompt = qobject_cast<QInputDialog*>(dialog)) return prompt->labelText().toStdString();
    return {};
}

// A failed ASSERT leaves this function but not the step that called it. The box then stays open
// until the script's 5 s are over and is closed with a second failure.
void click(QWidget* dialog, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(which), nullptr);
    box->button(which)->click();
}

// Draws the widget afresh into an image, so the coordinates count from the widget's own corner and
// not from the window's.
QColor pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

QColor text_colour(QLabel* label) { return label->palette().color(QPalette::WindowText); }

void save_shot(QWidget* w, const std::string& name) {
    QDir().mkpath(QString::fromStdString(kShots));
    EXPECT_TRUE(w->grab().save(QString::fromStdString(kShots + name)));
}

class GuiTest : public ::testing::Test {
protected:
    // The two know each other: the window asks the scanner, and the scanner tells the window its
    // new state.
    GuiTest() : gui(&scanner) { scanner.gui = &gui; }
    void SetUp() override {
        gui.root()->show();
        // Clicks and pictures need a window that is really on the screen, and show() returns
        // before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.root()));
    }
    void expect_idle() {
        EXPECT_FALSE(gui.is_running());
        EXPECT_EQ(gui.toggle_button()->text(), "START SCANNER");
        // The point near the corner lies on the button's ground, clear of its text.
        EXPECT_EQ(pixel(gui.toggle_button(), 4, 4), QColor("#007acc"));
        EXPECT_EQ(gui.status_label()->text(), "Idle");
        EXPECT_EQ(text_colour(gui.status_label()), QColor("#cccccc"));
        EXPECT_EQ(gui.status_color(), QColor("#666666"));
    }
    void expect_running() {
        EXPECT_TRUE(gui.is_running());
        EXPECT_EQ(gui.toggle_button()->text(), "STOP SCANNER");
        EXPECT_EQ(pixel(gui.toggle_button(), 4, 4), QColor("#ce9178"));
        EXPECT_EQ(gui.status_label()->text(), "Running");
        EXPECT_EQ(text_colour(gui.status_label()), QColor("#4ec9b0"));
        EXPECT_EQ(gui.status_color(), QColor("#4ec9b0"));
    }
    // Runs the scripted dialogs opened by open().
    void run_dialogs(std::vector<DialogScript::Step> steps, const std::function<void()>& open) {
        // The script comes first, because open() may not return until the dialogs are answered.
        DialogScript script(std::move(steps));
        open();
        // When open() only queued the request, from another thread for instance, no dialog exists
        // yet. Waiting here keeps the event loop turning, so that it opens and the steps can
        // answer it.
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 5000);
    }

    // Declared before the window, so that it is built first and outlives the window that points to
    // it.
    FakeScanner scanner;
    ScannerGUI gui;
};

TEST_F(GuiTest, FixedSizeWindowWithTitle) {
    QWidget* root = gui.root();
    EXPECT_EQ(root->windowTitle(), "Brimlook v1.0");
    EXPECT_EQ(root->size(), QSize(ScannerGUI::kWidth, ScannerGUI::kHeight));
    // Equal smallest and largest sizes are what keeps the player from resizing the window.
    EXPECT_EQ(root->minimumSize(), QSize(ScannerGUI::kWidth, ScannerGUI::kHeight));
    EXPECT_EQ(root->maximumSize(), QSize(ScannerGUI::kWidth, ScannerGUI::kHeight));
    EXPECT_EQ(pixel(root, 2, 2), QColor("#1e1e1e"));
    EXPECT_EQ(gui.items_value()->text(), "0");
    EXPECT_EQ(gui.last_value()->text(), "None");
    EXPECT_EQ(gui.ocr_value()->text(), "1.00x");
    EXPECT_EQ(gui.toggle_button()->cursor().shape(), Qt::PointingHandCursor);
    // Every block must fit in the fixed height, footer included.
    for (QLabel* label : root->findChildren<QLabel*>())
        EXPECT_LE(label->mapTo(root, QPoint(0, label->height())).y(), ScannerGUI::kHeight) << label->text().toStdString();
    expect_idle();
    save_shot(root, "control_idle.png");
}

// One family per font, one the system has: given several, Qt gathers the
// styles of every installed family for its fallbacks at the first text
// (a quarter of a second of start-up under Wine).
TEST_F(GuiTest, EveryFontNamesOneInstalledFamily) {
    // Goes through every widget of the window, so a new one with a font of its own is checked
    // without a change here.
    for (QWidget* w : gui.root()->findChildren<QWidget*>()) {
        if (w->font() == QApplication::font()) continue;  // the system's
        const QStringList families = w->font().families();
        SCOPED_TRACE(std::string(w->metaObject()->className()) + " " + w->objectName().toStdString());
        EXPECT_LE(families.size(), 1) << families.join(", ").toStdString();
        for (const QString& family : families) EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString();
    }
}

TEST_F(GuiTest, StartAndStopSwitchTheDisplay) {
    gui.start_scanner();
    drain();
    expect_running();
    save_shot(gui.root(), "control_running.png");
    gui.stop_scanner();
    drain();
    expect_idle();
    // The states were set from outside, as the controller does. A request back to it would make it
    // toggle again.
    EXPECT_EQ(scanner.toggles, 0) << "showing a state does not ask the controller";
}

TEST_F(GuiTest, ButtonAsksTheControllerAndCallsFromOtherThreadsKeepOrder) {
    // The whole way round: the button asks the fake, the fake calls start_scanner, and the window
    // shows the state once its events are handled.
    QTest::mouseClick(gui.toggle_button(), Qt::LeftButton);
    drain();
    expect_running();
    QTest::mouseClick(gui.toggle_button(), Qt::LeftButton);
    drain();
    expect_idle();
    EXPECT_EQ(scanner.toggles, 2);

    // Started, 50 items, stopped, from one thread. Were the calls to overtake each other, the
    // window could end up running or show an item other than the 50th.
    std::thread worker([this] {
        gui.start_scanner();
        for (int i = 1; i <= 50; ++i) gui.update_stats("item " + std::to_string(i));
        gui.stop_scanner();
    });
    // The window's own thread waits here and handles no events meanwhile, so these calls must
    // return without waiting for the window. By the end of the join all of them are queued for
    // drain().
    worker.join();
    drain();
    expect_idle();
    EXPECT_EQ(gui.items_scanned(), 50);
    EXPECT_EQ(gui.last_value()->text(), "item 50");

    ScannerGUI lone;  // no controller: the button switches the window itself
    QTest::mouseClick(lone.toggle_button(), Qt::LeftButton);
    EXPECT_TRUE(lone.is_running());
}

TEST_F(GuiTest, CounterAndLastItemSurviveStopAndStart) {
    // Longer than the 30 characters the window shows, to tell the kept name from the shown one.
    const std::string long_name = "Secure container Gamma with a forty-five char";  // 45 characters
    ASSERT_EQ(long_name.size(), 45u);
    gui.start_scanner();
    gui.update_stats("Scav Vest");
    gui.update_stats("Scav Vest");  // the same item shown twice counts twice
    gui.stop_scanner();
    gui.start_scanner();
    gui.update_stats(long_name);
    drain();
    EXPECT_EQ(gui.items_scanned(), 3);
    EXPECT_EQ(gui.items_value()->text(), "3");
    // last_item() keeps the full name; the label alone is cut.
    EXPECT_EQ(gui.last_item(), long_name);
    EXPECT_EQ(gui.last_value()->text().toStdString(), long_name.substr(0, 30));
    EXPECT_EQ(gui.root()->size(), QSize(ScannerGUI::kWidth, ScannerGUI::kHeight));  // a long name does not widen the window
    save_shot(gui.root(), "control_long_name.png");

    // The Cyrillic letters take two bytes each in UTF-8. Thirty characters reach the "e" of
    // "extra", whereas thirty bytes would end inside "Crickent".
    gui.update_stats("Зажигалка Zippo «Crickent» — extra long name");  // characters, not bytes
    drain();
    EXPECT_EQ(gui.last_value()->text(), QString("Зажигалка Zippo «Crickent» — e"));
}

// The raid's tally: items handed over from another thread appear newest
// first with their best sale and per slot, the same item again within 30 s
// once, their total below; a long session scrolls inside the fixed window.
// Copy puts the CSV on the clipboard, Clear empties the list.
TEST_F(GuiTest, TallyListsPricedItemsNewestFirstCopiesAndClears) {
    // Builds an item with or without a sale. Without one, value stays unset as a whole, the case
    // of an item that has no price to show.
    const auto priced = [](const char* name, const char* id, std::optional<Sale> sale, std::optional<long long> slot) {
        PriceInfo info{name, "", 0, 0, {}};
        info.item_id = id;
        if (sale) info.value = ItemValue{2, std::nullopt, std::nullopt, sale, slot, std::nullopt};
        return info;
    };
    const PriceInfo salewa = priced("Salewa first aid kit", "salewa", Sale{"Flea Market", 23200}, 11600);
    const PriceInfo card = priced("Graphics card", "gpu", Sale{"Therapist", 125000}, 62500);
    const PriceInfo bolts = priced("Bolts", "bolts", std::nullopt, std::nullopt);
    std::thread worker([&] {
        // The Salewa kit comes a second time after the card. As a repeat it is neither listed
        // again nor moved up, so it stays at the bottom of the list.
        for (const PriceInfo* info : {&salewa, &card, &salewa, &bolts}) gui.add_to_tally(*info);
    });
    worker.join();
    drain();
    QTreeWidget* list = gui.tally()->list();
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Bolts||", "Graphics card|Therapist · 125,000 ₽|62,500 ₽",
                                              "Salewa first aid kit|Flea Market · 23,200 ₽|11,600 ₽"}));
    // 23,200 + 125,000 = 148,200: the repeat adds nothing, and the bolts count as an item though
    // they have no price.
    EXPECT_EQ(gui.tally()->total()->text(), "3 items · 148,200 ₽");
    const QTreeWidgetItem* last = list->topLevelItem(2);
    // The list starts with room for three rows; the last must not be cut off at the bottom.
    EXPECT_LE(list->visualItemRect(last).bottom(), list->viewport()->height());  // shown whole
    for (int column = 0; column < 3; ++column)
        EXPECT_LE(list->visualItemRect(last).right(), list->viewport()->width()) << column;
    save_shot(gui.root(), "control_tally.png");

    QTest::mouseClick(gui.tally()->copy_button(), Qt::LeftButton);
    const QString csv = QGuiApplication::clipboard()->text();
    // The clipboard gets bare numbers without commas or the rouble sign, so a spreadsheet can add
    // them up. An item without a sale keeps its place with empty cells, and lines end in CR LF as
    // is usual for CSV.
    EXPECT_EQ(csv.toStdString(),
              "Name,Best sale at,Best sale,Per slot\r\nBolts,,,\r\nGraphics card,Therapist,125000,62500\r\n"
              "Salewa first aid kit,Flea Market,23200,11600\r\nTotal,,148200,\r\n");

    // Each gets an id of its own, so none passes for a repeat despite the shared name: 3 + 12 = 15
    // rows.
    for (int i = 0; i < 12; ++i) gui.add_to_tally(priced("Item", std::to_string(i).c_str(), Sale{"Prapor", 10}, 5));
    drain();
    EXPECT_EQ(list->topLevelItemCount(), 15);
    // The longer list is taken up by the scroll bar while the window keeps its size.
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(gui.root()->size(), QSize(ScannerGUI::kWidth, ScannerGUI::kHeight));

    QTest::mouseClick(gui.tally()->clear_button(), Qt::LeftButton);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(gui.tally()->total()->text(), "0 items · 0 ₽");
    // Clearing the list leaves the copy already on the clipboard alone.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), csv);
    // This kit was listed moments ago, well within the 30 s. Clear must forget the recent items as
    // well as the rows, or it would be dropped here as a repeat.
    gui.add_to_tally(salewa);  // counted again once cleared
    drain();
    EXPECT_EQ(list->topLevelItemCount(), 1);
}

TEST_F(GuiTest, OcrScaleLineFollowsTheRecognizer) {
    // Changing the scale in the controller does not touch the window; it reads the value when
    // update_ocr_scale() asks it to. 2560 / 1920 = 1.333 shows as 1.33x.
    scanner.scale = 2560.0 / 1920.0;
    gui.update_ocr_scale();
    drain();
    EXPECT_EQ(gui.ocr_value()->text(), "1.33x");

    ScannerGUI lone;  // no controller: the line keeps its initial text
    lone.update_ocr_scale();
    drain();
    EXPECT_EQ(lone.ocr_value()->text(), "1.00x");
}

TEST_F(GuiTest, CalibrationShowsFiguresAndAutoDetectsOnYes) {
    // At 4/3 the width is 600 * 4 / 3 = 800 and the height 80 * 4 / 3 = 106.67, shown as 106. The
    // offsets are the same in both rows.
    const struct {
        double scale;
        const char* text;
    } cases[] = {
        {1.0,
         "Current OCR Settings:\n\nScan Width: 600px\nScan Height: 80px\nOffset X: 200px\nOffset Y: -20px\n"
         "Game Scale: 1.00x\n\nAuto-detect resolution?"},
        {4.0 / 3.0,
         "Current OCR Settings:\n\nScan Width: 800px\nScan Height: 106px\nOffset X: 200px\nOffset Y: -20px\n"
         "Game Scale: 1.33x\n\nAuto-detect resolution?"},
    };
    for (const auto& c : cases) {
        scanner.scale = c.scale;
        // The fake lives through both cases, so its count is set back; its scale was also changed
        // by the detection of the case before.
        scanner.detections = 0;
        run_dialogs({[&](QWidget* box) {
                         EXPECT_EQ(box->windowTitle(), "OCR Calibration");
                         EXPECT_EQ(text_of(box), c.text);
                         if (c.scale == 1.0) save_shot(box, "calibration_dialog.png");
                         click(box, QMessageBox::Yes);
                     },
                     [&](QWidget* box) {
                         EXPECT_EQ(box->windowTitle(), "Calibration Complete");
                         EXPECT_EQ(text_of(box), "Resolution detected:\n2560x1440\nGame Scale: 1.33x");
                         EXPECT_EQ(gui.ocr_value()->text(), "1.33x");  // refreshed before the box
                         click(box, QMessageBox::Ok);
                     }},
                    [&] { gui.show_calibration_dialog(); });
        // One Yes leads to one detection, not a second one for the closing box.
        EXPECT_EQ(scanner.detections, 1);
    }
}

// With several monitors the result names the one it came from; with one it
// reads as above.
TEST_F(GuiTest, DetectionNamesItsMonitorWhereThereAreSeveral) {
    // The positions come from the fake: monitor 1 at the origin, monitor 2 to its left, which also
    // puts a negative coordinate into the text. Monitor 1 alone is marked as primary.
    const struct {
        int monitor;
        const char* line;
    } cases[] = {{2, "\nMonitor: 2 of 2, at (-2560, 0)"}, {1, "\nMonitor: 1 of 2 (primary), at (0, 0)"}};
    for (const auto& c : cases) {
        scanner.monitors = 2;
        scanner.detected_monitor = c.monitor;
        run_dialogs({[&](QWidget* box) { click(box, QMessageBox::Yes); },
                     [&](QWidget* box) {
                         EXPECT_EQ(text_of(box),
                                   std::string("Resolution detected:\n2560x1440\nGame Scale: 1.33x") + c.line);
                         click(box, QMessageBox::Ok);
                     }},
                    [&] { gui.show_calibration_dialog(); });
    }
}

TEST_F(GuiTest, ManualCalibrationRefusesOutOfRangeAndSetsTheScale) {
    scanner.scale = 1.25;
    bool stayed_open = false;
    // Four dialogs in the order in which they open: the question, the prompt, the warning over the
    // prompt, and the result. The prompt's step is still running when the warning opens, so the
    // third step runs inside the second.
    run_dialogs({[&](QWidget* box) { click(box, QMessageBox::No); },
                 [&](QWidget* dialog) {
                     auto* prompt = qobject_cast<QInputDialog*>(dialog);
                     ASSERT_NE(prompt, nullptr);
                     EXPECT_EQ(prompt->windowTitle(), "Manual Calibration");
                     EXPECT_EQ(prompt->labelText(), "Enter game scale factor (0.5 - 2.0):");
                     auto* edit = prompt->findChild<QLineEdit*>();
                     ASSERT_NE(edit, nullptr);
                     EXPECT_EQ(edit->text(), "1.25");  // pre-filled with the current scale
                     save_shot(prompt, "manual_calibration.png");

                     // The field is filled already, so its text is selected for the typing to
                     // replace it.
                     edit->selectAll();
                     QTest::keyClicks(edit, "2.5");
                     // The field must let the value be typed; the refusal under test comes at
                     // Return and not from keys being swallowed.
                     EXPECT_EQ(edit->text(), "2.5");
                     QTest::keyClick(edit, Qt::Key_Return);  // refused: the warning step answers
                     // Reached once the warning has been answered: the prompt must still be there
                     // for another try, with the old scale in force.
                     stayed_open = prompt->isVisible();
                     EXPECT_EQ(scanner.scale, 1.25);

                     edit->selectAll();
                     QTest::keyClicks(edit, "0.75");
                     // This value is in range, so the prompt closes and the result box opens.
                     QTest::keyClick(edit, Qt::Key_Return);
                 },
                 [&](QWidget* box) {
                     EXPECT_EQ(box->windowTitle(), "Illegal value");
                     EXPECT_EQ(qobject_cast<QMessageBox*>(box)->icon(), QMessageBox::Warning);
                     click(box, QMessageBox::Ok);
                 },
                 [&](QWidget* box) {
                     EXPECT_EQ(box->windowTitle(), "Calibration Complete");
                     EXPECT_EQ(text_of(box), "Game Scale set to: 0.75x");
                     click(box, QMessageBox::Ok);
                 }},
                [&] { gui.show_calibration_dialog(); });
    EXPECT_TRUE(stayed_open) << "2.5 was accepted";
    EXPECT_EQ(scanner.scale, 0.75);
    EXPECT_EQ(gui.ocr_value()->text(), "0.75x");

    // Cancelling the prompt changes nothing; yes afterwards replaces the manual scale.
    run_dialogs({[&](QWidget* box) { click(box, QMessageBox::No); },
                 [&](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); }},
                [&] { gui.show_calibration_dialog(); });
    EXPECT_EQ(scanner.scale, 0.75);
    run_dialogs(
        {[&](QWidget* box) { click(box, QMessageBox::Yes); }, [&](QWidget* box) { click(box, QMessageBox::Ok); }},
        [&] { gui.show_calibration_dialog(); });
    // The detected scale replaces the 0.75 set by hand.
    EXPECT_EQ(scanner.scale, 2560.0 / 1920.0);
    EXPECT_EQ(gui.ocr_value()->text(), "1.33x");
}

TEST_F(GuiTest, CalibrationWithoutControllerShowsError) {
    // A window without a controller. The request comes from another thread that is joined at once,
    // so it has to return before the box is answered; the box opens when run_dialogs lets the
    // events through.
    ScannerGUI lone;
    run_dialogs({[&](QWidget* box) {
                    EXPECT_EQ(box->windowTitle(), "Error");
                    EXPECT_EQ(text_of(box), "Scanner not initialized!");
                    EXPECT_EQ(qobject_cast<QMessageBox*>(box)->icon(), QMessageBox::Critical);
                    click(box, QMessageBox::Ok);
                }},
                [&] {
                    // Asked for from the key listener's thread.
                    std::thread([&lone] { lone.show_calibration_dialog(); }).join();
                });
}

TEST_F(GuiTest, UpdatePromptOpensTheDownloadPageOnYesOnly) {
    // Stands before the first prompt, so that no answer can reach a real browser.
    UrlCatcher browser;
    const auto prompt = [&](QMessageBox::StandardButton answer) {
        // The answer is captured by value, because the step runs after prompt() has returned.
        return [answer](QWidget* box) {
            EXPECT_EQ(box->windowTitle(), "Update Available");
            EXPECT_EQ(text_of(box),
                      "A new version is available!\n\nCurrent version: 1.0.5\nLatest version: 1.0.6\n\n"
                      "Do you want to download the update?");
            EXPECT_EQ(qobject_cast<QMessageBox*>(box)->icon(), QMessageBox::Information);
            save_shot(box, "update_prompt.png");
            click(box, answer);
        };
    };
    // The same prompt twice, first from the window's thread and answered No, then from another
    // thread and answered Yes.
    run_dialogs({prompt(QMessageBox::No)}, [&] { gui.show_update_notification("1.0.6"); });
    EXPECT_TRUE(browser.opened.empty());
    run_dialogs({prompt(QMessageBox::Yes)},
                [&] { std::thread([this] { gui.show_update_notification("1.0.6"); }).join(); });
    // Fatal, as the next line reads the first address; the size also shows that Yes opens the page
    // once.
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0], QUrl(QString::fromUtf8(config::DOWNLOAD_PAGE_URL.data())));
}

// Picks an entry of the choice as a player may: click the list open, point
// at the entry, press Return. (Qt's open list takes no release that QTest
// makes up, so the pick itself is the key.)
void pick(QComboBox* choice, const QString& text) {
    // findText gives -1 for a text that is not in the list, which would otherwise be used as a
    // row.
    const int row = choice->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    QTest::mouseClick(choice, Qt::LeftButton);
    QAbstractItemView* list = choice->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000)) << "the list did not open";
    const QPoint item = list->visualRect(list->model()->index(row, 0)).center();
    // A move with no button pressed, which makes the open list mark the entry under the pointer as
    // its current one. The list is given both its own coordinates and those of the screen.
    QMouseEvent point(QEvent::MouseMove, QPointF(item), QPointF(list->viewport()->mapToGlobal(item)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so the current row can be checked on the next line without
    // waiting.
    QApplication::sendEvent(list->viewport(), &point);
    ASSERT_EQ(list->currentIndex().row(), row);
    QTest::keyClick(list, Qt::Key_Return);
    // Waits for the list to close, so that the pick is done with before the caller checks it or
    // picks again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 5000)) << "the list stayed open";
}

TEST_F(GuiTest, ModeChoiceShowsTheControllersModeAndTellsItThePlayersPick) {
    QComboBox* choice = gui.mode_choice();
    ASSERT_NE(choice, nullptr);
    // Fatal, because the entry at index 2 is read next.
    ASSERT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->itemText(2), "PvP Season");
    EXPECT_EQ(choice->currentText(), "PvP");

    pick(choice, "PvE");
    EXPECT_EQ(scanner.chosen, std::vector<GameMode>{GameMode::pve});
    EXPECT_EQ(choice->currentText(), "PvE");
    EXPECT_EQ(gui.shown_game_mode(), GameMode::pve);
    save_shot(gui.root(), "control_pve.png");

    // Showing the controller's mode is no pick of the player's.
    scanner.mode = GameMode::regular;
    // Handing the controller over again makes the window read its mode afresh, here from another
    // thread as at the start of the program.
    std::thread([this] { gui.set_scanner(&scanner); }).join();
    drain();
    EXPECT_EQ(choice->currentText(), "PvP");
    // Still the one pick made above. If showing a mode counted as a pick, the controller would be
    // told its own mode back.
    EXPECT_EQ(scanner.chosen.size(), 1u);

    // The keyboard picks too.
    choice->setFocus();
    // Down on the closed list goes from PvP to the entry below it, PvE, and counts as a pick. That
    // makes the second PvE in chosen.
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(scanner.chosen, (std::vector<GameMode>{GameMode::pve, GameMode::pve}));
    EXPECT_EQ(choice->currentText(), "PvE");
}

// The real controller between the window and the settings file: the saved
// mode is shown at start, a pick is saved, and the next start reads it back.
// The list in use by its time, today's by the hour; a first download by its
// bytes, or its share where the size is known; a mode the controller kept
// against the pick shows as kept.
TEST_F(GuiTest, PricesRowShowsTheListsTimeOrItsDownload) {
    QLabel* prices = gui.prices_value();
    ASSERT_NE(prices, nullptr);
    EXPECT_EQ(prices->text(), "None");
    // Built from today's date, so that the row shows the hour alone whichever day the test runs.
    // The 30 seconds must not show.
    const QDateTime today(QDate::currentDate(), QTime(14, 20, 30));
    const QDateTime earlier(QDate(2026, 3, 9), QTime(7, 5));
    // A status holds the list's time in seconds, whether a download is running, the bytes so far
    // and the full size, 0 where it is not known. With the size known, 500,000 of 2,000,000 bytes
    // are 25 %. No time and no download read as None.
    const struct {
        PriceListStatus status;
        QString shown;
    } cases[] = {
        {{static_cast<double>(today.toSecsSinceEpoch()), false, 0, 0}, "14:20"},
        {{static_cast<double>(earlier.toSecsSinceEpoch()), false, 0, 0}, "9 Mar 07:05"},
        {{0, true, 1'234'567, 0}, "Downloading 1.2 MB"},
        {{0, true, 500'000, 2'000'000}, "Downloading 25 %"},
        {{0, false, 0, 0}, "None"},
    };
    for (const auto& c : cases) {
        // Sent from another thread and joined; the window shows it after drain().
        std::thread([&] { gui.show_price_status(c.status); }).join();
        drain();
        EXPECT_EQ(prices->text(), c.shown);
    }
    std::thread([&] { gui.show_game_mode(GameMode::pvp_season); }).join();
    drain();
    EXPECT_EQ(gui.mode_choice()->currentText(), "PvP Season");
    EXPECT_TRUE(scanner.chosen.empty()) << "showing the controller's mode is no pick";
}

// While the first list downloads at the start, the window comes up at once
// with its progress, its controls waiting for the controller.
TEST(GuiStart, AFirstDownloadShowsTheWindowBeforeTheController) {
    ScannerGUI gui;
    ASSERT_FALSE(gui.root()->isVisible());
    int steps = 0;
    // run_until keeps the window's events going and asks the condition again and again until it
    // holds. The first call of the condition sends the status, so the progress arrives while the
    // loop is already running.
    gui.run_until([&] {
        if (steps++ == 0) gui.show_price_status({0, true, 300'000, 0});
        return gui.root()->isVisible() && gui.prices_value()->text() == "Downloading 0.3 MB";
    });
    EXPECT_TRUE(gui.root()->isVisible());
    // There is no controller yet to answer a click or a pick; set_scanner() below is what frees
    // the controls.
    EXPECT_FALSE(gui.toggle_button()->isEnabled());
    EXPECT_FALSE(gui.mode_choice()->isEnabled());
    FakeScanner scanner;
    gui.set_scanner(&scanner);
    drain();
    EXPECT_TRUE(gui.toggle_button()->isEnabled());
    EXPECT_TRUE(gui.settings_button()->isEnabled());
}

TEST(GuiGameMode, PickReachesTheControllerWhichSavesItForTheNextStart) {
    std::filesystem::create_directories(std::filesystem::path(player_settings_file()).parent_path());
    // Starts from PvE, which is not the default, so a window that shows it must have read the
    // file.
    write_file(player_settings_file(), "[General]\ngame_mode=pve\n");
    Doubles d;
    BrimlookParts parts = d.parts();
    // The doubles' own settings are replaced by the real reading and writing, so the picks below
    // go to the file.
    parts.load_settings = load_player_settings;
    parts.save_settings = [](const PlayerSettings& s) { save_player_settings(s); };

    capture_console();
    ScannerGUI gui;
    auto controller = std::make_unique<Brimlook>(&gui, std::move(parts));
    gui.set_scanner(controller.get());
    gui.root()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.root()));
    drain();
    EXPECT_EQ(gui.mode_choice()->currentText(), "PvE");
    // The store is made with the loaded settings, so that it starts in the saved mode and needs no
    // switch for it.
    ASSERT_TRUE(d.store_settings);
    EXPECT_EQ(d.store_settings->game_mode, GameMode::pve);

    pick(gui.mode_choice(), "PvP");
    // The controller and the file have the new mode as soon as the pick is done; the store follows
    // in its own time and is waited for.
    EXPECT_EQ(controller->game_mode(), GameMode::regular);
    EXPECT_EQ(load_player_settings().game_mode, GameMode::regular);
    // Waiting before the next pick makes sure that both switches are seen, one after the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.store->game_mode() == GameMode::regular; }, 5000));
    pick(gui.mode_choice(), "PvE");
    EXPECT_EQ(load_player_settings().game_mode, GameMode::pve);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.store->game_mode() == GameMode::pve; }, 5000));

    // Taken while the store exists, as it is gone once the controller is reset below.
    const auto switches = d.store->switches();
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[0].mode, GameMode::regular);
    EXPECT_EQ(switches[1].mode, GameMode::pve);
    // The window must let go of the controller before it is destroyed, or it would keep a pointer
    // to nothing.
    gui.set_scanner(nullptr);
    controller.reset();  // the store goes with it
    const std::vector<std::string> lines = lines_of(captured_console());
    std::vector<std::string> mode_lines;
    // Other lines may come between, so the mode lines are picked out: one for the mode at the
    // start and one for each pick, in order.
    for (const auto& line : lines)
        if (line.rfind("[INFO] Game mode: ", 0) == 0) mode_lines.push_back(line);
    EXPECT_EQ(mode_lines,
              (std::vector<std::string>{"[INFO] Game mode: PvE", "[INFO] Game mode: PvP", "[INFO] Game mode: PvE"}));
    EXPECT_FALSE(has_line_starting(lines, "[WARNING]"));
}

// The settings dialog's fields, found by name.
struct SettingsFields {
    // findChild gives null for a name that is not there, so complete() has to be checked before
    // the other methods are used. The names tie the tests to the dialog's objectName values.
    explicit SettingsFields(QWidget* dialog)
        : mode(dialog->findChild<QComboBox*>("settings_mode")),
          intel(dialog->findChild<QSpinBox*>("intel_center_level")),
          management(dialog->findChild<QSpinBox*>("hideout_management_level")),
          threshold(dialog->findChild<QSpinBox*>("per_slot_threshold")),
          rows{dialog->findChild<QCheckBox*>("show_per_slot"), dialog->findChild<QCheckBox*>("show_best_sale"),
               dialog->findChild<QCheckBox*>("show_flea_after_fee"), dialog->findChild<QCheckBox*>("show_trend"),
               dialog->findChild<QCheckBox*>("show_needed")},
          buttons(dialog->findChild<QDialogButtonBox*>()) {}
    bool complete() const {
        for (QCheckBox* row : rows)
            if (!row) return false;
        return mode && intel && management && threshold && buttons;
    }
    // What the fields show, as the choices they stand for.
    PlayerChoices shown() const {
        // Whatever is not PvE counts as regular, PvP Season included. The language is not read
        // from the dialog and keeps its default, so the values compared with this must leave it
        // alone too.
        return {.game_mode = mode->currentText() == "PvE" ? GameMode::pve : GameMode::regular,
                .intel_center_level = intel->value(),
                .hideout_management_level = management->value(),
                .value_rows = {rows[0]->isChecked(), rows[1]->isChecked(), rows[2]->isChecked(), rows[3]->isChecked(),
                               rows[4]->isChecked(), threshold->value()}};
    }
    // Typed over, as a player does.
    static void type(QSpinBox* field, const char* text) {
        // Selecting the whole text first lets the typed digits take the place of the old value
        // instead of joining it.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
        // As leaving the field does once the window has the focus, which
        // a window manager-less X server gives it only when it gets to it.
        field->interpretText();
    }
    void press(QDialogButtonBox::StandardButton which) { QTest::mouseClick(buttons->button(which), Qt::LeftButton); }
    // On its box: the middle of a short one's row is empty space.
    void flip(int row) const {
        // The place of the box depends on the style, so the style is asked for it with the check
        // box's own state and size.
        QStyleOptionButton option;
        option.initFrom(rows[row]);
        const QRect box = rows[row]->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, rows[row]);
        QTest::mouseClick(rows[row], Qt::LeftButton, Qt::NoModifier, box.center());
    }

    QComboBox* mode;
    QSpinBox* intel;
    QSpinBox* management;
    QSpinBox* threshold;
    // The order is that of the first five fields of ValueRows, so the index given to flip() is the
    // place of the flag in the expected values.
    QCheckBox* rows[5];  // per slot, best sale, flea after fee, trend, needed
    QDialogButtonBox* buttons;
};

// The settings button sits beside the start button in the fixed window; its
// dialog shows the controller's choices, the mode as the window's choice
// shows it; Cancel hands nothing over, OK everything the player typed,
// clicked and picked, and the window's choice then shows the new mode.
TEST_F(GuiTest, SettingsDialogShowsTheControllersChoicesAndOkHandsThemOver) {
    QPushButton* button = gui.settings_button();
    ASSERT_NE(button, nullptr);
    QPushButton* toggle = gui.toggle_button();
    EXPECT_EQ(button->text(), "SETTINGS");
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    // Compared in the window's coordinates: on one line with the start button, to the right of its
    // end, and at least 20 px short of the window's right edge.
    EXPECT_EQ(button->mapTo(gui.root(), QPoint(0, 0)).y(), toggle->mapTo(gui.root(), QPoint(0, 0)).y());
    EXPECT_EQ(button->height(), toggle->height());
    EXPECT_GE(button->mapTo(gui.root(), QPoint(0, 0)).x(), toggle->mapTo(gui.root(), QPoint(toggle->width(), 0)).x());
    EXPECT_LE(button->mapTo(gui.root(), QPoint(button->width(), 0)).x(), gui.root()->width() - 20);
    EXPECT_EQ(pixel(button, button->width() / 2, 2), QColor(ScannerGUI::bg_card));
    EXPECT_EQ(gui.root()->size(), QSize(ScannerGUI::kWidth, ScannerGUI::kHeight));

    // Set in the fake directly, without telling the window. The dialog can show these values only
    // by asking for them when it opens.
    scanner.choices = {.game_mode = GameMode::regular,
                       .intel_center_level = 2,
                       .hideout_management_level = 17,
                       .value_rows = {true, false, true, true, false, 25000}};
    pick(gui.mode_choice(), "PvE");  // the window's choice, which the dialog follows
    // Has PvE although choices was given regular, because the fake puts in the mode that was
    // picked last.
    const PlayerChoices before = scanner.player_choices();
    ASSERT_EQ(before.game_mode, GameMode::pve);
    // Touches the mode, all three numbers and two of the rows. From on, off, on, on, off, flipping
    // 1 and 3 gives on, on, on, off, off.
    const auto change_everything = [](SettingsFields& f) {
        f.mode->setFocus();
        QTest::keyClick(f.mode, Qt::Key_Up);  // PvE to PvP
        SettingsFields::type(f.intel, "3");
        SettingsFields::type(f.management, "40");
        SettingsFields::type(f.threshold, "50000");
        f.flip(1);  // best sale on
        f.flip(3);  // trend off
    };
    const PlayerChoices changed{.game_mode = GameMode::regular,
                                .intel_center_level = 3,
                                .hideout_management_level = 40,
                                .value_rows = {true, true, true, false, false, 50000}};

    // Cancel goes first, with the same changes made in the dialog. As nothing may be kept of them,
    // the second dialog must open with the old choices again.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        run_dialogs({[&](QWidget* dialog) {
                        EXPECT_EQ(dialog->windowTitle(), "Settings");
                        SettingsFields f(dialog);
                        ASSERT_TRUE(f.complete());
                        EXPECT_EQ(f.shown(), before);
                        EXPECT_EQ(f.threshold->text(), "25,000 ₽");
                        // The limits of the two level fields: 3 for the intel center and 51 for
                        // the hideout management level.
                        EXPECT_EQ(f.intel->maximum(), 3);
                        EXPECT_EQ(f.management->maximum(), 51);
                        if (!ok) save_shot(dialog, "settings_dialog.png");
                        change_everything(f);
                        EXPECT_EQ(f.shown(), changed);
                        EXPECT_EQ(f.threshold->text(), "50,000 ₽");
                        f.press(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
                    }},
                    [&] { QTest::mouseClick(button, Qt::LeftButton); });
        if (!ok) {
            EXPECT_TRUE(scanner.given.empty());
            EXPECT_EQ(gui.mode_choice()->currentText(), "PvE");
        }
    }
    // Exactly one set of choices, from OK.
    EXPECT_EQ(scanner.given, std::vector<PlayerChoices>{changed});
    EXPECT_EQ(gui.mode_choice()->currentText(), "PvP");
    EXPECT_EQ(gui.shown_game_mode(), GameMode::regular);
    EXPECT_EQ(scanner.chosen, std::vector<GameMode>{GameMode::pve}) << "only the window's own pick";
}

// The language choice: Auto first, then every language of the game by its
// English name; it shows the controller's choice and OK hands the pick over
// by the game's code (empty for Auto).
TEST_F(GuiTest, SettingsDialogOffersAutoAndEveryLanguageOfTheGame) {
    // Each row starts from one choice and picks another, to and from Auto. The codes are those of
    // the game, so German is "ge" and Chinese "ch".
    const struct {
        const char* kept;
        const char* shown;
        const char* pick;
        const char* given;
    } cases[] = {
        {"", "Auto (from the game)", "Russian", "ru"},
        {"ru", "Russian", "Chinese", "ch"},
        {"ge", "German", "Spanish (Mexico)", "es-mx"},
        {"jp", "Japanese", "Auto (from the game)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        scanner.choices = {.game_mode = GameMode::regular, .language = c.kept};
        // The choices of the row before are dropped, so that the size below counts this row's OK
        // alone.
        scanner.given.clear();
        run_dialogs({[&](QWidget* dialog) {
                        auto* language = dialog->findChild<QComboBox*>("settings_language");
                        ASSERT_NE(language, nullptr);
                        QStringList offered;
                        for (int i = 0; i < language->count(); ++i) offered << language->itemText(i);
                        // Built from the program's own table, so a language added there is
                        // expected in the dialog too, in the same order.
                        QStringList expected{"Auto (from the game)"};
                        for (const GameLanguage& l : game_languages())
                            expected << QString::fromUtf8(l.name.data(), static_cast<int>(l.name.size()));
                        EXPECT_EQ(offered, expected);
                        EXPECT_EQ(language->currentText(), c.shown);
                        // Set directly, since what matters here is what OK makes of the current
                        // entry and not how it was picked.
                        language->setCurrentIndex(language->findText(c.pick));
                        SettingsFields(dialog).press(QDialogButtonBox::Ok);
                    }},
                    [&] { QTest::mouseClick(gui.settings_button(), Qt::LeftButton); });
        ASSERT_EQ(scanner.given.size(), 1u);
        EXPECT_EQ(scanner.given.back().language, c.given);
    }
}

// The real controller between the dialog and the settings file: the saved
// choices fill the dialog and reach the store and the tooltip at start; OK
// saves what was chosen, hands the levels to the store, the rows to the
// tooltip and switches the mode; Cancel leaves the file as it was.
TEST(GuiSettings, DialogReachesTheControllerTheStoreTheTooltipAndTheFile) {
    std::filesystem::create_directories(std::filesystem::path(player_settings_file()).parent_path());
    // Names three settings and leaves out the rest, which must come up with their defaults:
    // hideout management level 0, mode regular, the other rows shown.
    write_file(player_settings_file(),
               "[General]\nintel_center_level=1\nper_slot_threshold=20000\nshow_needed=false\n");
    Doubles d;
    BrimlookParts parts = d.parts();
    parts.load_settings = load_player_settings;
    parts.save_settings = [](const PlayerSettings& s) { save_player_settings(s); };

    capture_console();
    ScannerGUI gui;
    auto controller = std::make_unique<Brimlook>(&gui, std::move(parts));
    gui.set_scanner(controller.get());
    gui.root()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.root()));
    drain();
    const ValueRows loaded_rows{true, true, true, true, false, 20000};
    // One entry: the store has been given the saved levels once, at the start.
    EXPECT_EQ(d.store->levels(), (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(d.tooltip->value_rows(), std::vector<ValueRows>{loaded_rows});

    // Follows from the loaded rows by flipping 1 and 4: on, on, on, on, off becomes on, off, on,
    // on, on.
    const PlayerChoices chosen{.game_mode = GameMode::pve,
                               .intel_center_level = 3,
                               .hideout_management_level = 51,
                               .value_rows = {true, false, true, true, true, 12345}};
    const auto open = [&] { QTest::mouseClick(gui.settings_button(), Qt::LeftButton); };
    DialogScript::Step fill = [&](QWidget* dialog) {
        SettingsFields f(dialog);
        ASSERT_TRUE(f.complete());
        EXPECT_EQ(f.shown(), (PlayerChoices{.game_mode = GameMode::regular,
                                            .intel_center_level = 1,
                                            .hideout_management_level = 0,
                                            .value_rows = loaded_rows}));
        f.mode->setFocus();
        QTest::keyClick(f.mode, Qt::Key_Down);
        SettingsFields::type(f.intel, "3");
        SettingsFields::type(f.management, "51");
        SettingsFields::type(f.threshold, "12345");
        f.flip(1);
        f.flip(4);
        // Fatal, so that OK is not pressed on values the typing got wrong; they would otherwise
        // end up in the file.
        ASSERT_EQ(f.shown(), chosen);
        f.press(QDialogButtonBox::Ok);
    };
    // The same order as in run_dialogs: the script first, then the click, then the wait.
    DialogScript script({fill});
    open();
    QTRY_VERIFY_WITH_TIMEOUT(script.done(), 5000);

    EXPECT_EQ(controller->player_choices(), chosen);
    // Starts from the defaults and names what differs from them. The needed row was off in the
    // file and was switched on again, so it is back at its default and is not named.
    PlayerSettings expected;
    expected.game_mode = GameMode::pve;
    expected.intel_center_level = 3;
    expected.hideout_management_level = 51;
    expected.per_slot_threshold = 12345;
    expected.show_best_sale = false;
    EXPECT_EQ(load_player_settings(), expected);
    EXPECT_EQ(d.store->levels().back(), std::make_pair(3, 51));
    EXPECT_EQ(d.tooltip->value_rows().back(), chosen.value_rows);
    EXPECT_EQ(gui.mode_choice()->currentText(), "PvE");
    // The store changes its mode in its own time, unlike the levels and the rows checked above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.store->game_mode() == GameMode::pve; }, 5000));

    // The whole text is kept, so that after Cancel even a rewrite with other contents or another
    // order would show.
    const std::string file = read_file(player_settings_file());
    DialogScript cancel({[&](QWidget* dialog) {
        SettingsFields f(dialog);
        ASSERT_TRUE(f.complete());
        EXPECT_EQ(f.shown(), chosen);
        SettingsFields::type(f.intel, "0");
        f.flip(0);
        f.press(QDialogButtonBox::Cancel);
    }});
    open();
    QTRY_VERIFY_WITH_TIMEOUT(cancel.done(), 5000);
    EXPECT_EQ(read_file(player_settings_file()), file);
    EXPECT_EQ(controller->player_choices(), chosen);
    // Two entries, from the start and from OK; Cancel must not have sent a third.
    EXPECT_EQ(d.store->levels().size(), 2u);
    EXPECT_EQ(d.tooltip->value_rows().size(), 2u);

    // First the window lets go of the controller, then the controller ends, and the console is
    // read last so that its closing lines are seen too.
    gui.set_scanner(nullptr);
    controller.reset();
    const std::vector<std::string> lines = lines_of(captured_console());
    EXPECT_FALSE(has_line_starting(lines, "[WARNING]"));
    EXPECT_TRUE(has_line_starting(lines, "[INFO] Game mode: PvE"));
}

TEST(GuiLifetime, ClosingTheWindowEndsRun) {
    ScannerGUI gui;
    // Fires inside run(), which has no other way to end in this test than by the window being
    // closed.
    QTimer::singleShot(50, [&gui] {
        ASSERT_TRUE(gui.root()->isVisible());  // run() shows the window
        gui.root()->close();
    });
    gui.run();
    // After run() the window is gone, and root() says so with null.
    EXPECT_EQ(gui.root(), nullptr);
}

TEST(GuiLifetime, DestroyFromAnotherThreadEndsRun) {
    ScannerGUI gui;
    // The thread may get to destroy() before run() has begun or while it is running. In both
    // orders run() has to return.
    std::thread exit_key([&gui] { gui.destroy(); });
    gui.run();
    exit_key.join();
    EXPECT_EQ(gui.root(), nullptr);
    // root() is null by now, so these calls have no window to work on: they must be dropped, and
    // the count stays 0.
    gui.update_stats("after the end");  // ignored without a window
    gui.start_scanner();
    drain();
    EXPECT_EQ(gui.items_scanned(), 0);
}

TEST(GuiLifetime, WindowDestroyedUnderAnOpenDialog) {
    FakeScanner scanner;
    ScannerGUI gui(&scanner);
    // The step leaves the question unanswered and destroys the window beneath it.
    DialogScript script({[&](QWidget*) { gui.destroy(); }});
    gui.show_calibration_dialog();
    gui.run();
    EXPECT_EQ(gui.root(), nullptr);
    // run() must return although a dialog was open, and the way that dialog ended must not be
    // taken for a Yes, which would have started a detection.
    EXPECT_EQ(scanner.detections, 0);
}

}  // namespace

int main(int argc, char** argv) { return run_qt_tests(argc, argv); }

#include "test_gui.moc"
