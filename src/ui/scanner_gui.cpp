/*
 * Builds the control window, shows the scanner's state in it and passes the player's clicks on.
 * Notifications such as start_scanner() and update_stats() are queued on ui_, and their work
 * checks root_ before it touches a widget, because closing the window destroys it. Clicks go the
 * other way, to the controller in scanner_, whose answer is then shown; while there is none, the
 * window keeps the running state and the choices itself. run() shows the window and blocks until
 * it is destroyed; run_until() can serve events before that.
 */
#include "ui/scanner_gui.h"

#include <algorithm>
#include <iterator>

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "base/config.h"
#include "ui/about.h"
#include "ui/calibration_steps.h"
#include "ui/modal.h"
#include "ui/mode_choice.h"
#include "ui/scale_prompt.h"
#include "ui/settings_dialog.h"
#include "ui/status_dot.h"
#include "ui/tally_card.h"
#include "ui/ui_thread.h"
#include "ui/update_prompt.h"

using style::add_padded;
using style::consolas;
using style::make_card;
using style::make_label;
using style::segoe;
using style::set_background;
using style::set_text_colour;

namespace {

QString first_characters(const std::string& text, int count) {
    // Characters, not bytes or UTF-16 units: names may carry non-ASCII letters.
    QList<uint> code_points = QString::fromStdString(text).toUcs4();
    // Only ever shortens: resizing a shorter name up to count would pad it with zero code points.
    if (code_points.size() > count) code_points.resize(count);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), code_points.size());
}

// The name and version at the top.
void add_header(QVBoxLayout* main) {
    auto* header = new QWidget;
    auto* header_box = new QVBoxLayout(header);
    header_box->setContentsMargins(0, 0, 0, 0);
    header_box->setSpacing(0);
    header_box->addWidget(make_label("BRIMLOOK", segoe(20, true), style::text_primary, Qt::AlignHCenter));
    header_box->addWidget(
        make_label(QString("v%1 - Passive Price Scanner")
                       .arg(QString::fromUtf8(config::VERSION.data(), static_cast<int>(config::VERSION.size()))),
                   segoe(9), style::text_secondary, Qt::AlignHCenter));
    add_padded(main, header, 20, 20, 10);
}

// The hotkey legend.
void add_hotkey_card(QVBoxLayout* main) {
    QFrame* keys_card = make_card();
    auto* keys_box = new QVBoxLayout(keys_card);
    keys_box->setContentsMargins(0, 0, 0, 0);
    keys_box->setSpacing(0);
    QLabel* keys_title = make_label("KEYBOARD SHORTCUTS", segoe(9, true), style::text_secondary, Qt::AlignLeft);
    auto* title_box = new QVBoxLayout;
    title_box->setContentsMargins(15, 15, 15, 10);
    title_box->addWidget(keys_title);
    keys_box->addLayout(title_box);
    const QFont key_font = consolas(9, true);
    // Eight digits wide in the fixed-pitch key font, so that the descriptions start in one column
    // whatever the key's name. With digits 7 pixels wide the column takes 56.
    const int key_width = QFontMetrics(key_font).horizontalAdvance(QChar('0')) * 8;
    const char* keys[][2] = {{"F8", "OCR Calibration"}, {"F9", "Toggle Scanner ON/OFF"}, {"F10", "Exit Application"}};
    for (const auto& key : keys) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(15, 2, 15, 2);
        row->setSpacing(0);
        QLabel* key_label = make_label(key[0], key_font, style::accent, Qt::AlignLeft);
        key_label->setFixedWidth(key_width);
        row->addWidget(key_label);
        row->addWidget(make_label(key[1], segoe(9), style::text_secondary, Qt::AlignLeft), 1);
        keys_box->addLayout(row);
    }
    keys_box->addSpacing(10);
    add_padded(main, keys_card, 20, 10, 10);
}

void add_hint_card(QVBoxLayout* main) {
    QFrame* hint_card = make_card();
    auto* hint_box = new QVBoxLayout(hint_card);
    hint_box->setContentsMargins(15, 15, 15, 15);
    hint_box->addWidget(
        make_label("Hover over items in Tarkov to see prices.\nMake sure the game is running in windowed mode.",
                   segoe(9), style::text_secondary, Qt::AlignHCenter));
    add_padded(main, hint_card, 20, 10, 10);
}

// The footer at the bottom edge.
void add_footer(QVBoxLayout* main) {
    QLabel* footer = make_label("Passive Price Scanner - Safe to use", segoe(8), style::idle_grey, Qt::AlignHCenter);
    add_padded(main, footer, 0, 10, 10);
}

}  // namespace

ScannerGUI::ScannerGUI(ScannerControl* scanner) : scanner_(scanner) {
    // Must come before build_layout(), which uses ui_ as the context object of its signal
    // connections.
    ui_ = new_ui_context();

    root_ = new QWidget;
    root_->setObjectName("control_window");
    root_->setWindowTitle("Brimlook v1.0");
    root_->setFixedSize(kWidth, kHeight);
    root_->setAttribute(Qt::WA_DeleteOnClose);  // closing destroys it and ends run()
    set_background(root_, bg_dark);
    build_layout();
    // Without a controller the choice stays on its first entry until set_scanner() or the player
    // changes it.
    if (scanner) _show_game_mode(scanner->game_mode());
}

ScannerGUI::~ScannerGUI() {
    // Meant for the UI thread: pending work queued on ui_ dies with it.
    delete root_;
    // The button and mode connections have ui_ as their context and their lambdas hold this, so
    // neither they nor queued work can run once it is gone.
    delete ui_;
}

// Work runs later than the call that queued it, so callers capture their arguments by value: a
// reference to a caller's string or status could be dangling by then.
template <class F>
void ScannerGUI::queue(F&& work) {
    queue_on(ui_, std::forward<F>(work));
}

// Adds the parts from the top down, so the order of calls is the order on screen. The stretch
// after the hint card takes up the spare height and holds the about link and the footer at the
// bottom edge.
void ScannerGUI::build_layout() {
    auto* main = new QVBoxLayout(root_);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    add_header(main);
    build_status_card(main);
    build_controls(main);
    tally_ = new TallyCard({segoe(9, true), segoe(8), segoe(8, true)});
    add_padded(main, tally_, 20, 10, 10);
    add_hotkey_card(main);
    add_hint_card(main);
    main->addStretch(1);
    build_about_link(main);
    add_footer(main);
}

// The running light and state, the counters, the price list's time and the
// game-mode choice.
void ScannerGUI::build_status_card(QVBoxLayout* main) {
    QFrame* status_card = make_card();
    auto* status_box = new QVBoxLayout(status_card);
    status_box->setContentsMargins(0, 0, 0, 0);
    status_box->setSpacing(0);

    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(15, 15, 15, 5);
    status_row->setSpacing(0);
    auto* dot = new StatusDot;
    dot->setObjectName("status_dot");
    status_dot_ = dot;
    status_row->addWidget(dot, 0, Qt::AlignVCenter);
    status_row->addSpacing(8);
    status_label_ = make_label("Idle", segoe(11, true), text_secondary, Qt::AlignLeft);
    status_label_->setObjectName("status_label");
    status_row->addWidget(status_label_, 1);
    status_box->addLayout(status_row);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(15, 10, 15, 15);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    const char* labels[] = {"Items Scanned:", "Last Item:", "OCR Scale:", "Prices:"};
    const char* values[] = {"0", "None", "1.00x", "None"};
    QLabel* value_labels[4] = {};
    // labels, values and value_labels share the row number, and the members below are picked out
    // by it: a new row must go into both arrays, raise the count of 4 and move the game-mode row,
    // which sits at grid row 4.
    for (int row = 0; row < 4; ++row) {
        QLabel* label = make_label(labels[row], segoe(9), text_secondary, Qt::AlignLeft);
        label->setContentsMargins(0, 2, 0, 2);
        QLabel* value = make_label(values[row], segoe(9, true), text_primary, Qt::AlignRight);
        value->setContentsMargins(0, 2, 0, 2);
        // A long name must not widen the fixed-size window.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        value_labels[row] = value;
    }
    items_value_ = value_labels[0];
    last_value_ = value_labels[1];
    ocr_value_ = value_labels[2];
    prices_value_ = value_labels[3];
    prices_value_->setToolTip("When the price list in use was made");
    prices_value_->setObjectName("prices_value");
    items_value_->setObjectName("items_value");
    last_value_->setObjectName("last_value");
    ocr_value_->setObjectName("ocr_value");

    QLabel* mode_label_text = make_label("Game Mode:", segoe(9), text_secondary, Qt::AlignLeft);
    mode_label_text->setContentsMargins(0, 4, 0, 2);
    mode_choice_ = new QComboBox;
    mode_choice_->setObjectName("mode_choice");
    mode_choice_->setFont(segoe(9, true));
    mode_choice_->setCursor(Qt::PointingHandCursor);
    mode_choice_->setToolTip("Which prices to show: the PvP, the PvE or the seasonal PvP economy");
    // The entries stand in the order of kModes, so an entry's index is also its mode's index
    // there. The handler below relies on that to turn the index back into a mode.
    for (const GameMode mode : kModes) mode_choice_->addItem(mode_label(mode));
    mode_choice_->setStyleSheet(style::mode_choice_sheet());
    // activated comes from the player alone; showing the controller's mode sets
    // the index without it.
    QObject::connect(mode_choice_, &QComboBox::activated, ui_, [this](int index) {
        if (index >= 0 && index < static_cast<int>(std::size(kModes))) choose_game_mode(kModes[index]);
    });
    grid->addWidget(mode_label_text, 4, 0);
    grid->addWidget(mode_choice_, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    status_box->addLayout(grid);
    add_padded(main, status_card, 20, 10, 10);
}

void ScannerGUI::build_controls(QVBoxLayout* main) {
    // Controls: the start/stop button, and beside it, in the cards' colour,
    // the settings.
    toggle_button_ = new QPushButton("START SCANNER");
    toggle_button_->setObjectName("toggle_button");
    toggle_button_->setFont(segoe(11, true));
    toggle_button_->setCursor(Qt::PointingHandCursor);
    toggle_button_->setFlat(true);
    // Two text lines and 8 pixels, so the height follows the font: a line spacing of 20 gives 48.
    // The settings button takes the same height to line up with this one.
    const int button_height = QFontMetrics(toggle_button_->font()).lineSpacing() * 2 + 8;
    toggle_button_->setFixedHeight(button_height);
    // The idle colour, the same one _show_running(false) sets.
    set_button_colour(accent);
    QObject::connect(toggle_button_, &QPushButton::clicked, ui_, [this] { toggle_scanner(); });
    settings_button_ = new QPushButton("SETTINGS");
    settings_button_->setObjectName("settings_button");
    settings_button_->setFont(segoe(9, true));
    settings_button_->setCursor(Qt::PointingHandCursor);
    settings_button_->setFlat(true);
    settings_button_->setFixedSize(100, button_height);
    settings_button_->setToolTip("Hideout levels, the per-slot threshold and the price window's rows");
    settings_button_->setStyleSheet(style::card_button_sheet());
    QObject::connect(settings_button_, &QPushButton::clicked, ui_, [this] { open_settings(); });
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(20, 10 + 5, 20, 10 + 5);
    controls->setSpacing(10);
    controls->addWidget(toggle_button_, 1);
    controls->addWidget(settings_button_);
    main->addLayout(controls);
}

void ScannerGUI::build_about_link(QVBoxLayout* main) {
    // About / Licences: a quiet link above the footer.
    about_button_ = new QPushButton("About / Licences");
    about_button_->setObjectName("about_button");
    about_button_->setFont(segoe(8));
    about_button_->setCursor(Qt::PointingHandCursor);
    about_button_->setFlat(true);
    about_button_->setStyleSheet(style::about_button_sheet());
    QObject::connect(about_button_, &QPushButton::clicked, ui_, [this] { open_about(); });
    auto* about_row = new QHBoxLayout;
    about_row->setContentsMargins(0, 0, 0, 0);
    about_row->addStretch(1);
    about_row->addWidget(about_button_);
    about_row->addStretch(1);
    main->addLayout(about_row);
}

// Replaces the button's whole style sheet, so anything else the button's look needs has to come
// from toggle_button_sheet() too.
void ScannerGUI::set_button_colour(const char* background) {
    toggle_button_->setStyleSheet(style::toggle_button_sheet(background));
}

QColor ScannerGUI::status_color() const { return status_dot_->colour(); }

void ScannerGUI::toggle_scanner() {
    if (ScannerControl* scanner = scanner_.load()) {
        // The controller decides and tells the window what to show.
        scanner->toggle_overlay();
        return;
    }
    // With no controller the click only flips what the window shows.
    _show_running(!is_running_);
}

// The pointer is stored at once, the widgets follow in queued work. That work reads scanner_ again
// instead of capturing the argument, since the controller may have been replaced or withdrawn by
// the time it runs. Passing null only clears the pointer and leaves the controls as they are.
void ScannerGUI::set_scanner(ScannerControl* scanner) {
    scanner_.store(scanner);
    if (!scanner) return;
    queue([this] {
        _enable_controls(true);
        if (ScannerControl* now = scanner_.load()) _show_game_mode(now->game_mode());
    });
}

// Covers the controls that act on the controller's state; the about link keeps working throughout.
void ScannerGUI::_enable_controls(bool enabled) {
    if (!root_) return;
    for (QWidget* control : {static_cast<QWidget*>(toggle_button_), static_cast<QWidget*>(settings_button_),
                             static_cast<QWidget*>(mode_choice_)})
        control->setEnabled(enabled);
}

// A running download takes precedence over the time of the list in use; with neither, the text is
// "None". The status is copied into the queued work.
void ScannerGUI::show_price_status(const PriceListStatus& status) {
    queue([this, status] {
        if (!root_) return;
        QString text = "None";
        if (status.downloading) {
            // With 2,000,000 of 8,000,000 bytes received this shows 25 %, and the cap holds it at
            // 100 should more arrive than announced. A total of 0 cannot be divided by, so the
            // amount is shown instead: 3,500,000 bytes read "3.5 MB".
            text = status.total > 0
                       ? QString("Downloading %1 %").arg(std::min<std::size_t>(100, status.received * 100 / status.total))
                       : QString("Downloading %1 MB").arg(static_cast<double>(status.received) / 1e6, 0, 'f', 1);
            // The first list can take a while on a slow link: the window
            // shows it at once, its controls waiting for the controller.
            if (!root_->isVisible()) {
                _enable_controls(scanner_.load() != nullptr);
                root_->show();
            }
        } else if (status.last_update > 0) {
            // last_update is in seconds and Qt wants milliseconds. A list made today shows its
            // time alone, an older one its day and month as well.
            const QDateTime made = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(status.last_update * 1000.0));
            text = made.date() == QDate::currentDate() ? made.toString("HH:mm") : made.toString("d MMM HH:mm");
        }
        prices_value_->setText(text);
    });
}

void ScannerGUI::show_game_mode(GameMode mode) {
    queue([this, mode] { _show_game_mode(mode); });
}

// Serves window events until done() returns true, asking every 20 ms, so the caller can wait
// without freezing the window. It returns at once if done() already holds or the window is gone.
// done() runs inside this event loop and should be quick.
void ScannerGUI::run_until(const std::function<bool()>& done) {
    if (!root_ || done()) return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    // Closing the window ends the wait as well, so on return the caller can't assume that done()
    // holds.
    QObject::connect(root_, &QObject::destroyed, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
}

// After setting the mode, the controller is asked which one it now has and that one is shown, so
// the choice can't drift from the mode really in use.
void ScannerGUI::choose_game_mode(GameMode mode) {
    if (ScannerControl* scanner = scanner_.load()) {
        scanner->set_game_mode(mode);
        _show_game_mode(scanner->game_mode());
        return;
    }
    _show_game_mode(mode);
}

// Opens the settings on the controller's choices or, without a controller, on the window's own,
// and hands them back only if the player accepts.
void ScannerGUI::open_settings() {
    if (!root_) return;
    ScannerControl* scanner = scanner_.load();
    PlayerChoices now = own_choices_;
    // The mode may have been changed in the status card since own_choices_ was stored, so
    // game_mode_ overrides the stored one.
    now.game_mode = game_mode_;
    if (scanner) now = scanner->player_choices();
    QPointer<SettingsDialog> dialog = new SettingsDialog(root_, now);
    int result = 0;
    // On false the dialog is left alone, neither read nor deleted here.
    if (!exec_dialog(dialog, result)) return;
    // Copied out before the dialog that holds them is deleted.
    const PlayerChoices chosen = dialog->choices();
    delete dialog;
    if (result != QDialog::Accepted) return;
    // Read afresh, because the controller may have come or gone while the dialog was open; the
    // pointer from before it must not be used here.
    if ((scanner = scanner_.load())) {
        scanner->set_player_choices(chosen);
        _show_game_mode(scanner->game_mode());
        return;
    }
    own_choices_ = chosen;
    _show_game_mode(chosen.game_mode);
}

void ScannerGUI::open_about() {
    if (!root_) return;
    QPointer<QDialog> dialog = make_about_dialog(root_);
    int result = 0;
    if (exec_dialog(dialog, result)) delete dialog;
}

void ScannerGUI::_show_game_mode(GameMode mode) {
    if (!root_) return;
    // Remembered for open_settings(), which needs it when there is no controller to ask.
    game_mode_ = mode;
    // Keeps the combo box from emitting signals while its index is set from code, so showing a
    // mode can't be taken for a choice of one.
    const QSignalBlocker quiet(mode_choice_);
    mode_choice_->setCurrentIndex(mode_index(mode));
}

void ScannerGUI::start_scanner() {
    queue([this] { _show_running(true); });
}

void ScannerGUI::stop_scanner() {
    queue([this] { _show_running(false); });
}

// The one place where the running state changes, so the flag, the button's text and colour, the
// label and the dot stay in step. Showing the same state twice does no harm.
void ScannerGUI::_show_running(bool running) {
    if (!root_) return;
    is_running_ = running;
    toggle_button_->setText(running ? "STOP SCANNER" : "START SCANNER");
    set_button_colour(running ? warning : accent);
    status_label_->setText(running ? "Running" : "Idle");
    set_text_colour(status_label_, running ? success : text_secondary);
    status_dot_->set_colour(QColor(running ? success : idle_grey));
}

void ScannerGUI::update_stats(const std::string& item_name) {
    queue([this, item_name] {
        if (!root_) return;
        // Counts every call, repeats of the same item included, unlike the tally, which skips an
        // item priced again within its time limit.
        ++items_scanned_;
        last_item_ = item_name;
        items_value_->setText(QString::number(items_scanned_));
        // The label gets at most 30 characters, while last_item_ keeps the full name.
        last_value_->setText(first_characters(item_name, 30));
    });
}

// The tally card is a child of the window and goes with it, hence the check on root_ before tally_
// is used.
void ScannerGUI::add_to_tally(const PriceInfo& info) {
    queue([this, info] {
        if (root_) tally_->add(info);
    });
}

void ScannerGUI::update_ocr_scale() {
    queue([this] { _update_ocr_scale_internal(); });
}

void ScannerGUI::_update_ocr_scale_internal() {
    if (!root_) return;
    ScannerControl* scanner = scanner_.load();
    // Without a controller or a calibration there is no value, and the label keeps its last text,
    // "1.00x" at first.
    const std::optional<Calibration> now = scanner ? scanner->calibration() : std::nullopt;
    if (!now) return;
    ocr_value_->setText(two_decimals(now->game_scale) + "x");
}

void ScannerGUI::show_calibration_dialog() {
    queue([this] { _calibration_steps(); });
}

// The callback refreshes the scale label directly, without queueing, since these steps already run
// as queued work.
void ScannerGUI::_calibration_steps() {
    calibration_steps(root_, scanner_.load(), [this] { _update_ocr_scale_internal(); });
}

void ScannerGUI::show_update_notification(const std::string& new_version) {
    queue([this, new_version] { _update_steps(new_version); });
}

void ScannerGUI::_update_steps(const std::string& new_version) { update_prompt(root_, new_version); }

// Deleting the window emits destroyed, which ends the event loops of run() and run_until().
void ScannerGUI::destroy() {
    queue([this] { delete root_; });
}

// Returns at once if the window is already gone, for instance closed during run_until(); otherwise
// it blocks until the window is closed or destroy() takes effect.
void ScannerGUI::run() {
    if (!root_) return;
    root_->show();
    QEventLoop loop;
    QObject::connect(root_, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}
