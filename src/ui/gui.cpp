/*
 * Builds the control window and keeps it in step with the controller. Calls that may come from
 * other threads go through queue(), which posts the work to ui_ on the application's thread, where
 * the underscored methods change the widgets. The player's clicks go the other way, to the
 * controller in scanner_; without one the window keeps the choices itself. Dialogs run nested
 * event loops, during which the window can be destroyed, so they are held by QPointer and checked
 * after they return. Destroying the window is also what ends run().
 */
#include "ui/gui.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "base/config.h"
#include "base/game_language.h"
#include "ui/about.h"
#include "ui/fonts.h"
#include "ui/tally_card.h"

namespace {

// The style hint helps Qt to find a similar sans serif face where none of the three families is
// installed.
QFont segoe(int points, bool bold = false) {
    QFont font;
    font.setFamily(installed_family({"Segoe UI", "Liberation Sans", "DejaVu Sans"}));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// The shortcut list relies on the fixed pitch: it sets the width of its key column from a single
// digit.
QFont consolas(int points, bool bold = false) {
    QFont font;
    font.setFamily(installed_family({"Consolas", "DejaVu Sans Mono", "Liberation Mono"}));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

void set_background(QWidget* w, const char* colour) {
    // Without this a child widget leaves its background unpainted and the palette colour would not
    // show. The palette is copied, changed in one role and set again, so the other colours stay.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(colour));
    w->setPalette(pal);
}

void set_text_colour(QLabel* label, const char* colour) {
    QPalette pal = label->palette();
    // WindowText is the role a QLabel draws its text in. _show_running uses this function too, to
    // recolour the status text.
    pal.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(pal);
}

QLabel* make_label(const QString& text, const QFont& font, const char* colour, Qt::Alignment align) {
    auto* label = new QLabel(text);
    // Left to itself a QLabel guesses the format, and a text that looks like HTML would be
    // rendered as such. The labels also show item names, which come from outside.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(align | Qt::AlignVCenter);
    set_text_colour(label, colour);
    return label;
}

// Adds w to parent with outer space: left and right, then top and bottom.
void add_padded(QVBoxLayout* parent, QWidget* w, int side, int top, int bottom) {
    // The main layout has no margins or spacing of its own, so the space around each block comes
    // from this inner layout. The parent layout takes ownership of it.
    auto* box = new QVBoxLayout;
    box->setContentsMargins(side, top, side, bottom);
    box->addWidget(w);
    parent->addLayout(box);
}

QFrame* make_card() {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::NoFrame);
    set_background(card, ScannerGUI::bg_card);
    return card;
}

// 12 x 12 drawing area with a borderless circle from (2, 2) to (10, 10).
class StatusDot : public QWidget {
public:
    StatusDot() {
        setFixedSize(12, 12);
        setFocusPolicy(Qt::NoFocus);
        colour_ = QColor(ScannerGUI::idle_grey);
    }
    void set_colour(const QColor& c) {
        colour_ = c;
        // Only asks for a repaint; the new colour appears when the event loop next calls
        // paintEvent.
        update();
    }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Fills the corners around the circle with the card's colour, so the dot seems to lie
        // directly on the card.
        p.fillRect(rect(), QColor(ScannerGUI::bg_card));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawEllipse(QRectF(2, 2, 8, 8));
    }

private:
    QColor colour_;
};

QString first_characters(const std::string& text, int count) {
    // Characters, not bytes or UTF-16 units: names may carry non-ASCII letters.
    QList<uint> code_points = QString::fromStdString(text).toUcs4();
    // A shorter text passes unchanged, and a longer one is cut without an ellipsis. Cutting the
    // QString itself could split a character that takes two UTF-16 units.
    if (code_points.size() > count) code_points.resize(count);
    // toUcs4 gives uint while fromUcs4 wants char32_t; both hold one 32-bit code point, hence the
    // cast.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), code_points.size());
}

QString two_decimals(double v) { return QString::number(v, 'f', 2); }

// The mode choice's entries, in this order.
constexpr const auto& kModes = kGameModes;

// The place in kModes doubles as the index in both mode boxes, because they are filled in that
// order. A mode that is not listed shows as the first entry.
int mode_index(GameMode mode) {
    for (int i = 0; i < static_cast<int>(std::size(kModes)); ++i)
        if (kModes[i] == mode) return i;
    return 0;
}

QString mode_label(GameMode mode) {
    const std::string_view label = game_mode_label(mode);
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromUtf8(label.data(), static_cast<int>(label.size()));
}

// Runs a dialog made on the heap; returns false when it was destroyed while
// open (its parent went away), so the caller must not touch it any more.
template <class Dialog>
bool exec_dialog(QPointer<Dialog>& dialog, int& result) {
    // exec() handles other events while the dialog is open, among them the queued work of
    // destroy(). That can delete the parent and the dialog with it, and the QPointer then reads
    // null. In that case result says nothing the caller can use.
    result = dialog->exec();
    return !dialog.isNull();
}

QMessageBox::StandardButton message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) {
    // On the heap because a parent deletes its children: a box on the stack would be destroyed a
    // second time when the function ended. NoButton tells the caller that the box, and so the
    // parent, went away.
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, parent);
    box->setDefaultButton(default_button);
    int result = 0;
    if (!exec_dialog(box, result)) return QMessageBox::NoButton;
    // The answer has to be taken from the box before it is deleted.
    const QMessageBox::StandardButton answer = box->standardButton(box->clickedButton());
    delete box;
    return answer;
}

// The manual scale prompt. A spin box would turn a typed 2.5 into 2.0 and
// accept that; here any entry outside 0.5 to 2.0 is refused with a message
// and the prompt stays open.
class ScalePrompt : public QInputDialog {
public:
    // Both limits are allowed values. The validator and acceptable() use these constants, but the
    // prompt's label and the warning spell the numbers out and must be changed along with them.
    static constexpr double kMin = 0.5;
    static constexpr double kMax = 2.0;

    ScalePrompt(QWidget* parent, double current) : QInputDialog(parent) {
        setObjectName("manual_calibration");
        setWindowTitle("Manual Calibration");
        setLabelText("Enter game scale factor (0.5 - 2.0):");
        setInputMode(QInputDialog::TextInput);
        setTextValue(two_decimals(current));
        // QInputDialog does not hand out its line edit, so it is looked up among the children.
        // Should none be found, the prompt merely lacks the validator, since done() checks the
        // value anyway.
        if (auto* edit = findChild<QLineEdit*>()) {
            auto* validator = new QDoubleValidator(kMin, kMax, 2, edit);
            validator->setNotation(QDoubleValidator::StandardNotation);
            // The C locale makes the dot the decimal sign on systems that write a comma too, in
            // keeping with value() and acceptable().
            validator->setLocale(QLocale::c());
            edit->setValidator(validator);
        }
    }
    // Meant for after an accepted prompt; text that is not a number would give 0 here.
    double value() const { return QLocale::c().toDouble(textValue().trimmed()); }

    // OK and Cancel both arrive here. Only acceptance is checked, so the prompt can be cancelled
    // whatever it holds. The validator lets unfinished entries such as "0." stand while the player
    // types, which makes this final test necessary.
    void done(int result) override {
        if (result == QDialog::Accepted && !acceptable()) {
            // The prompt can be deleted with its parent while the warning is open, so its members
            // may be touched only if this pointer is still set.
            QPointer<ScalePrompt> self = this;
            message_box(this, QMessageBox::Warning, "Illegal value",
                        "Enter a number from 0.5 to 2.0.\nPlease try again.", QMessageBox::Ok, QMessageBox::Ok);
            if (self) {
                if (auto* edit = findChild<QLineEdit*>()) {
                    edit->setFocus();
                    edit->selectAll();
                }
            }
            // Leaving without the base class's done() is what keeps the prompt open for another
            // try.
            return;
        }
        QInputDialog::done(result);
    }

private:
    bool acceptable() const {
        bool ok = false;
        // ok turns false for text that is no number, the empty entry included. 0.5 and 2.0 pass,
        // while 0.49 and 2.01 do not.
        const double v = QLocale::c().toDouble(textValue().trimmed(), &ok);
        return ok && v >= kMin && v <= kMax;
    }
};

// The player's choices: game mode, hideout levels, the per-slot threshold and
// the price window's value rows. In the control window's colours.
class SettingsDialog : public QDialog {
public:
    // The controls start from the values in now, and the dialog changes nothing outside itself.
    // The caller fetches the edited values with choices() once OK was pressed.
    SettingsDialog(QWidget* parent, const PlayerChoices& now) : QDialog(parent) {
        setObjectName("settings_dialog");
        setWindowTitle("Settings");
        setModal(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(ScannerGUI::bg_dark));
        pal.setColor(QPalette::WindowText, QColor(ScannerGUI::text_secondary));
        pal.setColor(QPalette::Base, QColor(ScannerGUI::bg_card));
        pal.setColor(QPalette::Text, QColor(ScannerGUI::text_primary));
        pal.setColor(QPalette::Button, QColor(ScannerGUI::bg_card));
        pal.setColor(QPalette::ButtonText, QColor(ScannerGUI::text_primary));
        pal.setColor(QPalette::Highlight, QColor(ScannerGUI::accent));
        pal.setColor(QPalette::HighlightedText, QColor(ScannerGUI::text_primary));
        setPalette(pal);
        setAutoFillBackground(true);
        setFont(segoe(9));

        mode_ = new QComboBox;
        mode_->setObjectName("settings_mode");
        for (const GameMode mode : kModes) mode_->addItem(mode_label(mode));
        mode_->setCurrentIndex(mode_index(now.game_mode));
        language_ = new QComboBox;
        language_->setObjectName("settings_language");
        // The data beside each label carries the choice. Auto has an empty string there, which
        // choices() passes on as an empty language code.
        language_->addItem("Auto (from the game)", QString());
        // With no code, or one that is not found, chosen stays null and the first entry, Auto,
        // remains selected.
        const GameLanguage* chosen = now.language.empty() ? nullptr : find_game_language(now.language);
        for (const GameLanguage& language : game_languages()) {
            language_->addItem(
                QString::fromUtf8(language.name.data(), static_cast<int>(language.name.size())),
                QString::fromUtf8(language.game_code.data(), static_cast<int>(language.game_code.size())));
            // Compared by address, so find_game_language has to return a pointer into the very
            // list that is walked here. The entry just added is the last one, hence count() - 1.
            if (chosen == &language) language_->setCurrentIndex(language_->count() - 1);
        }
        language_->setToolTip("The language the game shows item names in; Auto reads it from the game's settings");
        intel_ = number("intel_center_level", config::INTEL_CENTER_MAX_LEVEL, now.intel_center_level);
        management_ =
            number("hideout_management_level", config::HIDEOUT_MANAGEMENT_MAX_LEVEL, now.hideout_management_level);
        const ValueRows& rows = now.value_rows;
        // Clamped as a 64-bit number before the cast, so a huge stored threshold ends at the
        // maximum instead of wrapping round in an int.
        threshold_ = number("per_slot_threshold", static_cast<int>(config::PER_SLOT_THRESHOLD_MAX),
                            static_cast<int>(std::clamp(rows.per_slot_threshold, 0LL, config::PER_SLOT_THRESHOLD_MAX)));
        threshold_->setSingleStep(1000);
        threshold_->setSuffix(
            " " + QString::fromUtf8(config::CURRENCY_SYMBOL.data(), static_cast<int>(config::CURRENCY_SYMBOL.size())));
        // "10,000 ₽" as the price window writes it (the C locale groups nothing).
        threshold_->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        threshold_->setGroupSeparatorShown(true);
        threshold_->setToolTip("A per-slot value at or above this stands out in the price window");

        auto* form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        form->addRow("Game Mode:", mode_);
        form->addRow("Language:", language_);
        form->addRow("Intel Center level:", intel_);
        form->addRow("Hideout Management level:", management_);
        form->addRow("Per-slot threshold:", threshold_);

        auto* rows_title = new QLabel("Price window rows");
        rows_title->setFont(segoe(9, true));
        per_slot_ = check("show_per_slot", "Per slot", rows.per_slot);
        best_sale_ = check("show_best_sale", "Best sale", rows.best_sale);
        flea_after_fee_ = check("show_flea_after_fee", "Flea after fee", rows.flea_after_fee);
        trend_ = check("show_trend", "48-hour trend beside the flea price", rows.trend);
        needed_ = check("show_needed", "Needed by quests and the hideout", rows.needed);
        ammo_ = check("show_ammo", "What a round does against each armour class", rows.ammo);
        armor_ = check("show_armor", "An armour's class, durability and material", rows.armor);
        uses_ = check("show_uses", "Barters and crafts that need or give it", rows.uses);
        best_craft_ = check("show_best_craft", "The best craft that uses or makes it", rows.best_craft);
        chart_ = check("show_chart", "The price's last 7 days", rows.chart);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        // The controls were made without a parent. Adding them to this layout makes them the
        // dialog's children, so they are deleted with it.
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(15, 15, 15, 15);
        box->addLayout(form);
        box->addSpacing(10);
        box->addWidget(rows_title);
        // The order here is the order on screen. A new row needs its member, its check box above,
        // a place in this list and a line in choices().
        for (QCheckBox* c : {per_slot_, best_sale_, flea_after_fee_, trend_, needed_, ammo_, armor_, uses_, best_craft_,
                             chart_})
            box->addWidget(c);
        box->addSpacing(10);
        box->addWidget(buttons);
    }

    PlayerChoices choices() const {
        PlayerChoices c;
        // A combo box without a selection reports -1; the clamp keeps the index inside kModes
        // whatever the box says.
        c.game_mode = kModes[std::clamp(mode_->currentIndex(), 0, static_cast<int>(std::size(kModes)) - 1)];
        c.language = language_->currentData().toString().toStdString();
        c.intel_center_level = intel_->value();
        c.hideout_management_level = management_->value();
        // Designated initializers have to follow the order in which ValueRows declares its
        // members, which is why the threshold stands among the check boxes.
        c.value_rows = {.per_slot = per_slot_->isChecked(),
                        .best_sale = best_sale_->isChecked(),
                        .flea_after_fee = flea_after_fee_->isChecked(),
                        .trend = trend_->isChecked(),
                        .needed = needed_->isChecked(),
                        .per_slot_threshold = threshold_->value(),
                        .ammo = ammo_->isChecked(),
                        .armor = armor_->isChecked(),
                        .uses = uses_->isChecked(),
                        .best_craft = best_craft_->isChecked(),
                        .chart = chart_->isChecked()};
        return c;
    }

private:
    static QSpinBox* number(const char* name, int max, int value) {
        auto* spin = new QSpinBox;
        spin->setObjectName(name);
        // The range must come before the value. A new QSpinBox ends at 99, so a threshold of 10000
        // set first would be cut to 99. A stored level above max is lowered to max in the same
        // way.
        spin->setRange(0, max);
        spin->setValue(value);
        return spin;
    }
    static QCheckBox* check(const char* name, const char* text, bool on) {
        auto* box = new QCheckBox(text);
        box->setObjectName(name);
        box->setChecked(on);
        return box;
    }

    // The dialog owns these widgets as its children; the pointers serve choices(), which reads the
    // controls back.
    QComboBox* mode_;
    QComboBox* language_;
    QSpinBox* intel_;
    QSpinBox* management_;
    QSpinBox* threshold_;
    QCheckBox* per_slot_;
    QCheckBox* best_sale_;
    QCheckBox* flea_after_fee_;
    QCheckBox* trend_;
    QCheckBox* needed_;
    QCheckBox* ammo_;
    QCheckBox* armor_;
    QCheckBox* uses_;
    QCheckBox* best_craft_;
    QCheckBox* chart_;
};

}  // namespace

ScannerGUI::ScannerGUI(ScannerControl* scanner) : scanner_(scanner) {
    // Shows nothing itself: it receives the queued work and the buttons' signals. Queued calls run
    // on the thread their receiver lives in, so it is moved to the application's.
    ui_ = new QObject;
    if (QCoreApplication* app = QCoreApplication::instance()) ui_->moveToThread(app->thread());

    root_ = new QWidget;
    root_->setObjectName("control_window");
    root_->setWindowTitle("Brimlook v1.0");
    root_->setFixedSize(kWidth, kHeight);
    root_->setAttribute(Qt::WA_DeleteOnClose);  // closing destroys it and ends run()
    set_background(root_, bg_dark);
    build_layout();
    // Called directly and not queued, so the window has the controller's mode before it handles
    // its first event.
    if (scanner) _show_game_mode(scanner->game_mode());
}

ScannerGUI::~ScannerGUI() {
    // Meant for the UI thread: pending work queued on ui_ dies with it.
    delete root_;
    delete ui_;
}

// The work is queued even when the caller is already on the UI thread, so it starts only after
// control returns to the event loop, in the order posted. The caller's arguments may be gone by
// then, which is why the lambdas take copies of them.
template <class F>
void ScannerGUI::queue(F&& work) {
    QMetaObject::invokeMethod(ui_, std::forward<F>(work), Qt::QueuedConnection);
}

// Lays the blocks out from top to bottom, in the order they are added to main, and fills the
// widget members. The methods that show a state use those members, so this has to run before them.
void ScannerGUI::build_layout() {
    auto* main = new QVBoxLayout(root_);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // Header.
    auto* header = new QWidget;
    auto* header_box = new QVBoxLayout(header);
    header_box->setContentsMargins(0, 0, 0, 0);
    header_box->setSpacing(0);
    header_box->addWidget(make_label("BRIMLOOK", segoe(20, true), text_primary, Qt::AlignHCenter));
    header_box->addWidget(
        make_label(QString("v%1 - Passive Price Scanner")
                       .arg(QString::fromUtf8(config::VERSION.data(), static_cast<int>(config::VERSION.size()))),
                   segoe(9), text_secondary, Qt::AlignHCenter));
    add_padded(main, header, 20, 20, 10);

    // Status card.
    QFrame* status_card = make_card();
    auto* status_box = new QVBoxLayout(status_card);
    status_box->setContentsMargins(0, 0, 0, 0);
    status_box->setSpacing(0);

    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(15, 15, 15, 5);
    status_row->setSpacing(0);
    auto* dot = new StatusDot;
    dot->setObjectName("status_dot");
    // StatusDot is known only here, so the member holds it under a more general type;
    // status_color() and _show_running cast it back and depend on this assignment.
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
    // labels, values and value_labels run in step: index 2 is "OCR Scale:", its first text "1.00x"
    // and later ocr_value_. A further row also changes the loop's bound and the grid row of the
    // game mode, which follows at 4.
    const char* labels[] = {"Items Scanned:", "Last Item:", "OCR Scale:", "Prices:"};
    const char* values[] = {"0", "None", "1.00x", "None"};
    QLabel* value_labels[4] = {};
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
    // Filled in the order of kModes, so an index from the box can be used on kModes directly.
    for (const GameMode mode : kModes) mode_choice_->addItem(mode_label(mode));
    mode_choice_->setStyleSheet(
        QString("QComboBox { background-color: %1; color: %2; border: 1px solid %3; padding: 1px 4px 1px 8px; }"
                "QComboBox:hover, QComboBox:focus { border-color: %4; }"
                "QComboBox QAbstractItemView { background-color: %5; color: %2; border: 1px solid %3;"
                " selection-background-color: %4; selection-color: %2; outline: none; }")
            .arg(bg_dark, text_primary, idle_grey, accent, bg_card));
    // activated comes from the player alone; showing the controller's mode sets
    // the index without it.
    QObject::connect(mode_choice_, &QComboBox::activated, ui_, [this](int index) {
        // The index is checked before it reaches the array, as a combo box can also report -1.
        if (index >= 0 && index < static_cast<int>(std::size(kModes))) choose_game_mode(kModes[index]);
    });
    grid->addWidget(mode_label_text, 4, 0);
    grid->addWidget(mode_choice_, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    status_box->addLayout(grid);
    add_padded(main, status_card, 20, 10, 10);

    // Controls: the start/stop button, and beside it, in the cards' colour,
    // the settings.
    toggle_button_ = new QPushButton("START SCANNER");
    toggle_button_->setObjectName("toggle_button");
    toggle_button_->setFont(segoe(11, true));
    toggle_button_->setCursor(Qt::PointingHandCursor);
    toggle_button_->setFlat(true);
    // Two lines of text plus 8 pixels: a line spacing of 20 gives 48. Both buttons get this
    // height, so they stay level with each other whatever the font's size.
    const int button_height = QFontMetrics(toggle_button_->font()).lineSpacing() * 2 + 8;
    toggle_button_->setFixedHeight(button_height);
    // The idle colour. _show_running changes it whenever scanning starts or stops.
    set_button_colour(accent);
    QObject::connect(toggle_button_, &QPushButton::clicked, ui_, [this] { toggle_scanner(); });
    settings_button_ = new QPushButton("SETTINGS");
    settings_button_->setObjectName("settings_button");
    settings_button_->setFont(segoe(9, true));
    settings_button_->setCursor(Qt::PointingHandCursor);
    settings_button_->setFlat(true);
    settings_button_->setFixedSize(100, button_height);
    settings_button_->setToolTip("Hideout levels, the per-slot threshold and the price window's rows");
    settings_button_->setStyleSheet(QString("QPushButton { background-color: %1; color: %2; border: 1px solid %3; }"
                                            "QPushButton:hover, QPushButton:focus { border-color: %4; }"
                                            "QPushButton:pressed { background-color: %5; }")
                                        .arg(bg_card, text_primary, idle_grey, accent, bg_dark));
    QObject::connect(settings_button_, &QPushButton::clicked, ui_, [this] { open_settings(); });
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(20, 10 + 5, 20, 10 + 5);
    controls->setSpacing(10);
    controls->addWidget(toggle_button_, 1);
    controls->addWidget(settings_button_);
    main->addLayout(controls);

    tally_ = new TallyCard({segoe(9, true), segoe(8), segoe(8, true)});
    add_padded(main, tally_, 20, 10, 10);

    // Hotkey card.
    QFrame* keys_card = make_card();
    auto* keys_box = new QVBoxLayout(keys_card);
    keys_box->setContentsMargins(0, 0, 0, 0);
    keys_box->setSpacing(0);
    QLabel* keys_title = make_label("KEYBOARD SHORTCUTS", segoe(9, true), text_secondary, Qt::AlignLeft);
    auto* title_box = new QVBoxLayout;
    title_box->setContentsMargins(15, 15, 15, 10);
    title_box->addWidget(keys_title);
    keys_box->addLayout(title_box);
    const QFont key_font = consolas(9, true);
    // Room for eight digits. As every character of a fixed pitch font is equally wide, "F8" and
    // "F10" both fit and the descriptions beside them line up.
    const int key_width = QFontMetrics(key_font).horizontalAdvance(QChar('0')) * 8;
    const char* keys[][2] = {{"F8", "OCR Calibration"}, {"F9", "Toggle Scanner ON/OFF"}, {"F10", "Exit Application"}};
    for (const auto& key : keys) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(15, 2, 15, 2);
        row->setSpacing(0);
        QLabel* key_label = make_label(key[0], key_font, accent, Qt::AlignLeft);
        key_label->setFixedWidth(key_width);
        row->addWidget(key_label);
        row->addWidget(make_label(key[1], segoe(9), text_secondary, Qt::AlignLeft), 1);
        keys_box->addLayout(row);
    }
    keys_box->addSpacing(10);
    add_padded(main, keys_card, 20, 10, 10);

    // Hint card.
    QFrame* hint_card = make_card();
    auto* hint_box = new QVBoxLayout(hint_card);
    hint_box->setContentsMargins(15, 15, 15, 15);
    hint_box->addWidget(
        make_label("Hover over items in Tarkov to see prices.\nMake sure the game is running in windowed mode.",
                   segoe(9), text_secondary, Qt::AlignHCenter));
    add_padded(main, hint_card, 20, 10, 10);

    // Takes up the height left over in the window, which pushes the link and the footer to the
    // bottom.
    main->addStretch(1);

    // About / Licences: a quiet link above the footer.
    about_button_ = new QPushButton("About / Licences");
    about_button_->setObjectName("about_button");
    about_button_->setFont(segoe(8));
    about_button_->setCursor(Qt::PointingHandCursor);
    about_button_->setFlat(true);
    about_button_->setStyleSheet(QString("QPushButton { color: %1; background: transparent; border: none; }"
                                         "QPushButton:hover, QPushButton:focus { color: %2; }")
                                     .arg(text_secondary, text_primary));
    QObject::connect(about_button_, &QPushButton::clicked, ui_, [this] { open_about(); });
    auto* about_row = new QHBoxLayout;
    about_row->setContentsMargins(0, 0, 0, 0);
    // Equal stretches on both sides keep the button in the middle at its natural width.
    about_row->addStretch(1);
    about_row->addWidget(about_button_);
    about_row->addStretch(1);
    main->addLayout(about_row);

    // Footer at the bottom edge.
    QLabel* footer = make_label("Passive Price Scanner - Safe to use", segoe(8), idle_grey, Qt::AlignHCenter);
    add_padded(main, footer, 0, 10, 10);
}

// setStyleSheet replaces the earlier sheet as a whole, so the text colour and the pressed state
// have to be given again with each new background.
void ScannerGUI::set_button_colour(const char* background) {
    toggle_button_->setStyleSheet(QString("QPushButton { background-color: %1; color: %2; border: none; }"
                                          "QPushButton:pressed { background-color: %3; color: %2; }")
                                      .arg(background, text_primary, accent_hover));
}

QColor ScannerGUI::status_color() const { return static_cast<StatusDot*>(status_dot_)->colour(); }

void ScannerGUI::toggle_scanner() {
    if (ScannerControl* scanner = scanner_.load()) {
        // The controller decides and tells the window what to show.
        scanner->toggle_overlay();
        return;
    }
    // Without a controller the window just flips its own display, going by the state it showed
    // last.
    _show_running(!is_running_);
}

void ScannerGUI::set_scanner(ScannerControl* scanner) {
    // Stored at once, so that work already waiting in the queue finds the new controller; only the
    // widgets wait for the UI thread. A null pointer unlinks the controller and leaves the display
    // as it is.
    scanner_.store(scanner);
    if (!scanner) return;
    queue([this] {
        _enable_controls(true);
        // Loaded again instead of captured, because the controller may have been replaced or
        // removed before this work gets its turn.
        if (ScannerControl* now = scanner_.load()) _show_game_mode(now->game_mode());
    });
}

void ScannerGUI::_enable_controls(bool enabled) {
    if (!root_) return;
    // The casts give the list one common element type. These three go on and off together; the
    // About button is left out and stays usable while the controller is awaited.
    for (QWidget* control : {static_cast<QWidget*>(toggle_button_), static_cast<QWidget*>(settings_button_),
                             static_cast<QWidget*>(mode_choice_)})
        control->setEnabled(enabled);
}

void ScannerGUI::show_price_status(const PriceListStatus& status) {
    queue([this, status] {
        if (!root_) return;
        QString text = "None";
        if (status.downloading) {
            // 3,000,000 of 12,000,000 bytes show as 25 %, and more than was announced still shows
            // 100 %. A total of 0 means the size is unknown and would divide by zero, so the
            // amount is shown instead: 1,500,000 bytes give "1.5 MB".
            text = status.total > 0
                       ? QString("Downloading %1 %").arg(std::min<std::size_t>(100, status.received * 100 / status.total))
                       : QString("Downloading %1 MB").arg(static_cast<double>(status.received) / 1e6, 0, 'f', 1);
            // The first list can take a while on a slow link: the window
            // shows it at once, its controls waiting for the controller.
            if (!root_->isVisible()) {
                // Before a controller is linked this greys the controls out; set_scanner() enables
                // them later.
                _enable_controls(scanner_.load() != nullptr);
                root_->show();
            }
        } else if (status.last_update > 0) {
            // last_update counts seconds and Qt wants milliseconds. A list made today shows its
            // local time alone, an older one the day as well; with neither a download nor a time
            // the text stays "None".
            const QDateTime made = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(status.last_update * 1000.0));
            text = made.date() == QDate::currentDate() ? made.toString("HH:mm") : made.toString("d MMM HH:mm");
        }
        prices_value_->setText(text);
    });
}

void ScannerGUI::show_game_mode(GameMode mode) {
    queue([this, mode] { _show_game_mode(mode); });
}

// Asks done() every 20 milliseconds while the window's events go on being handled, and does not
// wait at all if it holds already. Destroying the window ends the wait too, so a return does not
// prove that done() holds.
void ScannerGUI::run_until(const std::function<bool()>& done) {
    if (!root_ || done()) return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    // Capturing by reference works because done, poll and loop all outlive the nested loop started
    // below.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(root_, &QObject::destroyed, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
}

void ScannerGUI::choose_game_mode(GameMode mode) {
    if (ScannerControl* scanner = scanner_.load()) {
        scanner->set_game_mode(mode);
        // The mode is read back from the controller, so the box shows what the controller keeps
        // and not merely what was clicked.
        _show_game_mode(scanner->game_mode());
        return;
    }
    _show_game_mode(mode);
}

void ScannerGUI::open_settings() {
    if (!root_) return;
    ScannerControl* scanner = scanner_.load();
    // Without a controller the window offers its own copy of the choices. The mode is taken from
    // game_mode_, because the box in the main window updates that and leaves own_choices_ alone.
    PlayerChoices now = own_choices_;
    now.game_mode = game_mode_;
    if (scanner) now = scanner->player_choices();
    QPointer<SettingsDialog> dialog = new SettingsDialog(root_, now);
    int result = 0;
    // On false the window has gone and taken the dialog with it, so neither may be used from here
    // on.
    if (!exec_dialog(dialog, result)) return;
    // The choices must be read while the dialog still exists. It is deleted before the result is
    // tested, so that Cancel frees it too.
    const PlayerChoices chosen = dialog->choices();
    delete dialog;
    if (result != QDialog::Accepted) return;
    // Loaded afresh, since the controller can have been set, changed or removed while the dialog
    // was open.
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
    // When the window went away it deleted the dialog too. Otherwise it is deleted here; left
    // alone, each opening would add another hidden child to the window.
    if (exec_dialog(dialog, result)) delete dialog;
}

void ScannerGUI::_show_game_mode(GameMode mode) {
    if (!root_) return;
    // Remembered for open_settings(), which offers it when there is no controller.
    game_mode_ = mode;
    // Keeps the box silent until the function ends, so a mode set by the program is not announced
    // as a change.
    const QSignalBlocker quiet(mode_choice_);
    mode_choice_->setCurrentIndex(mode_index(mode));
}

void ScannerGUI::start_scanner() {
    queue([this] { _show_running(true); });
}

void ScannerGUI::stop_scanner() {
    queue([this] { _show_running(false); });
}

// The flag, the button, the status text and the dot are changed together, so they cannot disagree.
// The toggle without a controller and the controller's own reports both end here.
void ScannerGUI::_show_running(bool running) {
    if (!root_) return;
    is_running_ = running;
    toggle_button_->setText(running ? "STOP SCANNER" : "START SCANNER");
    set_button_colour(running ? warning : accent);
    status_label_->setText(running ? "Running" : "Idle");
    set_text_colour(status_label_, running ? success : text_secondary);
    static_cast<StatusDot*>(status_dot_)->set_colour(QColor(running ? success : idle_grey));
}

void ScannerGUI::update_stats(const std::string& item_name) {
    queue([this, item_name] {
        if (!root_) return;
        // Counts calls, so the same item shown twice counts twice.
        ++items_scanned_;
        // The full name is kept here; the label gets its first 30 characters.
        last_item_ = item_name;
        items_value_->setText(QString::number(items_scanned_));
        last_value_->setText(first_characters(item_name, 30));
    });
}

void ScannerGUI::add_to_tally(const PriceInfo& info) {
    queue([this, info] {
        if (root_) tally_->add(info);
    });
}

void ScannerGUI::update_ocr_scale() {
    queue([this] { _update_ocr_scale_internal(); });
}

// The calibration steps call this directly, being on the UI thread already; update_ocr_scale() is
// the way in from elsewhere.
void ScannerGUI::_update_ocr_scale_internal() {
    if (!root_) return;
    ScannerControl* scanner = scanner_.load();
    const std::optional<Calibration> now = scanner ? scanner->calibration() : std::nullopt;
    // Without a calibration the last figure stays on show.
    if (!now) return;
    ocr_value_->setText(two_decimals(now->game_scale) + "x");
}

void ScannerGUI::show_calibration_dialog() {
    queue([this] { _calibration_steps(); });
}

void ScannerGUI::_calibration_steps() {
    ScannerControl* scanner = scanner_.load();
    // A missing controller and a controller without a recognizer lead to the same error box.
    const std::optional<Calibration> now = scanner ? scanner->calibration() : std::nullopt;
    if (!now) {
        message_box(root_, QMessageBox::Critical, "Error", "Scanner not initialized!", QMessageBox::Ok,
                    QMessageBox::Ok);
        return;
    }
    const QString text = QString(
                             "Current OCR Settings:\n\n"
                             "Scan Width: %1px\nScan Height: %2px\nOffset X: %3px\nOffset Y: %4px\n"
                             "Game Scale: %5x\n\nAuto-detect resolution?")
                             .arg(now->scan_width)
                             .arg(now->scan_height)
                             .arg(now->offset_x)
                             .arg(now->offset_y)
                             .arg(two_decimals(now->game_scale));
    const auto answer = message_box(root_, QMessageBox::Question, "OCR Calibration", text,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        // The message below uses the figures returned here; those in now date from before the
        // detection.
        const Calibration detected = scanner->detect_screen_resolution();
        // Done before the message opens, so the window already shows the new scale behind it.
        _update_ocr_scale_internal();
        QString text = QString("Resolution detected:\n%1x%2\nGame Scale: %3x")
                           .arg(detected.screen_width)
                           .arg(detected.screen_height)
                           .arg(two_decimals(detected.game_scale));
        // Which monitor, where the player has several: the game's may not be the primary.
        if (detected.monitors > 1)
            text += QString("\nMonitor: %1 of %2%3, at (%4, %5)")
                        .arg(detected.monitor)
                        .arg(detected.monitors)
                        .arg(detected.monitor == 1 ? " (primary)" : "")
                        .arg(detected.monitor_rect.left)
                        .arg(detected.monitor_rect.top);
        message_box(root_, QMessageBox::Information, "Calibration Complete", text, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Escape in a box with Yes and No counts as No and so leads to the manual prompt. What is left
    // here is NoButton, after which root_ must not be given to another dialog.
    if (answer != QMessageBox::No) return;  // closed with the window

    QPointer<ScalePrompt> prompt = new ScalePrompt(root_, now->game_scale);
    int result = 0;
    // On false the prompt was destroyed along with the window, so there is nothing left to read or
    // delete.
    if (!exec_dialog(prompt, result)) return;
    const double value = prompt->value();
    // The value is copied out first, and the deletion comes before the result is tested so that a
    // cancelled prompt is freed as well.
    delete prompt;
    if (result != QDialog::Accepted) return;
    // An accepted prompt has passed its own check, so the value lies between 0.5 and 2.0.
    scanner->set_game_scale(value);
    _update_ocr_scale_internal();
    message_box(root_, QMessageBox::Information, "Calibration Complete",
                QString("Game Scale set to: %1x").arg(two_decimals(value)), QMessageBox::Ok, QMessageBox::Ok);
}

void ScannerGUI::show_update_notification(const std::string& new_version) {
    queue([this, new_version] { _update_steps(new_version); });
}

void ScannerGUI::_update_steps(const std::string& new_version) {
    const QString text = QString(
                             "A new version is available!\n\nCurrent version: %1\nLatest version: %2\n\n"
                             "Do you want to download the update?")
                             .arg(QString::fromUtf8(config::VERSION.data(), static_cast<int>(config::VERSION.size())),
                                  QString::fromStdString(new_version));
    const auto answer = message_box(root_, QMessageBox::Information, "Update Available", text,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Yes only opens the download page in the player's browser; the program fetches nothing
    // itself. No, and a box that went away with the window, leave things as they are.
    if (answer == QMessageBox::Yes) {
        QDesktopServices::openUrl(QUrl(
            QString::fromUtf8(config::DOWNLOAD_PAGE_URL.data(), static_cast<int>(config::DOWNLOAD_PAGE_URL.size()))));
    }
}

void ScannerGUI::destroy() {
    // Queued, so the window is not deleted beneath a click handler that is still running and led
    // to this call. Its destroyed signal then ends run() or run_until().
    queue([this] { delete root_; });
}

void ScannerGUI::run() {
    if (!root_) return;
    root_->show();
    QEventLoop loop;
    // Connected before the loop starts. Closing the window deletes it, because of the attribute
    // set in the constructor, and that ends the loop just as destroy() does.
    QObject::connect(root_, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}
