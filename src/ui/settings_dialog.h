#pragma once
// The player's choices: game mode, the item names' language, hideout levels,
// the per-slot threshold and the price window's value rows. In the control
// window's colours.

#include <QDialog>

#include "ui/control_window.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

class SettingsDialog : public QDialog {
public:
    SettingsDialog(QWidget* parent, const PlayerChoices& now);
    // What the dialog shows now, whether or not the player pressed OK.
    PlayerChoices choices() const;

private:
    static QSpinBox* number(const char* name, int max, int value);
    static QCheckBox* check(const char* name, const char* text, bool on);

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
