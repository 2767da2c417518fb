/*
 * Turns one PlayerChoices into a form and reads the form back into another. The constructor copies
 * the given values into the controls once and keeps no link to their source; choices() builds a
 * fresh result from whatever the controls hold at the time of the call. Nothing here stores or
 * applies a choice, so the caller decides from the dialog's result whether to use it. A new value
 * row needs a check box made in the constructor, a place in the list that lays the boxes out, and
 * a field in choices().
 */
#include "ui/settings_dialog.h"

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/config.h"
#include "base/game_language.h"
#include "ui/mode_choice.h"
#include "ui/style.h"

SettingsDialog::SettingsDialog(QWidget* parent, const PlayerChoices& now) : QDialog(parent) {
    setObjectName("settings_dialog");
    setWindowTitle("Settings");
    setModal(true);
    // Child widgets inherit the dialog's palette, so the colours are set once here and not on each
    // control.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(style::bg_dark));
    pal.setColor(QPalette::WindowText, QColor(style::text_secondary));
    pal.setColor(QPalette::Base, QColor(style::bg_card));
    pal.setColor(QPalette::Text, QColor(style::text_primary));
    pal.setColor(QPalette::Button, QColor(style::bg_card));
    pal.setColor(QPalette::ButtonText, QColor(style::text_primary));
    pal.setColor(QPalette::Highlight, QColor(style::accent));
    pal.setColor(QPalette::HighlightedText, QColor(style::text_primary));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(style::segoe(9));

    // The controls are made without a parent; the layouts installed at the end hand them to the
    // dialog, which then deletes them.
    mode_ = new QComboBox;
    mode_->setObjectName("settings_mode");
    // choices() uses the row number as an index into kModes, so the entries must go in by that
    // order with nothing put before them.
    for (const GameMode mode : kModes) mode_->addItem(mode_label(mode));
    mode_->setCurrentIndex(mode_index(now.game_mode));
    language_ = new QComboBox;
    language_->setObjectName("settings_language");
    // Being the first entry, this row is current from the start and stays so unless a language
    // below matches. Its null string comes back from choices() as an empty language.
    language_->addItem("Auto (from the game)", QString());
    const GameLanguage* chosen = now.language.empty() ? nullptr : find_game_language(now.language);
    for (const GameLanguage& language : game_languages()) {
        language_->addItem(
            QString::fromUtf8(language.name.data(), static_cast<int>(language.name.size())),
            QString::fromUtf8(language.game_code.data(), static_cast<int>(language.game_code.size())));
        // Compares addresses, not codes, so find_game_language must point into the same sequence
        // game_languages() returns. count() - 1 is the row just added: the first language sits at
        // row 1, after Auto.
        if (chosen == &language) language_->setCurrentIndex(language_->count() - 1);
    }
    language_->setToolTip("The language the game shows item names in; Auto reads it from the game's settings");
    intel_ = number("intel_center_level", config::INTEL_CENTER_MAX_LEVEL, now.intel_center_level);
    management_ =
        number("hideout_management_level", config::HIDEOUT_MANAGEMENT_MAX_LEVEL, now.hideout_management_level);
    const ValueRows& rows = now.value_rows;
    // The clamp works on long long, before the value is narrowed to the spin box's int: a stored
    // 5,000,000,000 becomes the maximum and -5 becomes 0. The maximum itself must fit an int.
    threshold_ = number("per_slot_threshold", static_cast<int>(config::PER_SLOT_THRESHOLD_MAX),
                        static_cast<int>(std::clamp(rows.per_slot_threshold, 0LL, config::PER_SLOT_THRESHOLD_MAX)));
    // Sets only what the arrows and the wheel add or take; a typed 10,500 is still accepted.
    threshold_->setSingleStep(1000);
    // The suffix is for display: value() returns the bare number.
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
    rows_title->setFont(style::segoe(9, true));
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
    // Both buttons merely close the dialog with a result code; the controls keep their state, so
    // choices() can still be read afterwards.
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->addLayout(form);
    box->addSpacing(10);
    box->addWidget(rows_title);
    // This order is the order on screen. A box left out of the list would get no parent and never
    // appear in the dialog.
    for (QCheckBox* c : {per_slot_, best_sale_, flea_after_fee_, trend_, needed_, ammo_, armor_, uses_, best_craft_,
                         chart_})
        box->addWidget(c);
    box->addSpacing(10);
    box->addWidget(buttons);
}

PlayerChoices SettingsDialog::choices() const {
    PlayerChoices c;
    // currentIndex() is -1 when no row is selected; the clamp turns that into 0, the first mode,
    // and keeps the index inside kModes.
    c.game_mode = kModes[std::clamp(mode_->currentIndex(), 0, static_cast<int>(std::size(kModes)) - 1)];
    // Reads the code stored with the row, not the name the player sees.
    c.language = language_->currentData().toString().toStdString();
    c.intel_center_level = intel_->value();
    c.hideout_management_level = management_->value();
    // Designated initialisers have to follow the order in which ValueRows declares its fields. A
    // field left out here compiles and silently takes its default.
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

// The range goes in before the value because a new QSpinBox stops at 99: a threshold of 10,000 set
// first would be cut to 99. A value outside 0 to max lands on the nearer end.
QSpinBox* SettingsDialog::number(const char* name, int max, int value) {
    auto* spin = new QSpinBox;
    spin->setObjectName(name);
    spin->setRange(0, max);
    spin->setValue(value);
    return spin;
}

QCheckBox* SettingsDialog::check(const char* name, const char* text, bool on) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    box->setChecked(on);
    return box;
}
