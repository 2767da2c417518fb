/*
 * Asks for a scale as free text and checks it when the player accepts, keeping the prompt open
 * until the entry is in range or the player cancels.
 */
#include "ui/scale_prompt.h"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>

#include "ui/modal.h"

QString two_decimals(double v) { return QString::number(v, 'f', 2); }

ScalePrompt::ScalePrompt(QWidget* parent, double current) : QInputDialog(parent) {
    setObjectName("manual_calibration");
    setWindowTitle("Manual Calibration");
    setLabelText("Enter game scale factor (0.5 - 2.0):");
    setInputMode(QInputDialog::TextInput);
    setTextValue(two_decimals(current));
    if (auto* edit = findChild<QLineEdit*>()) {
        auto* validator = new QDoubleValidator(kMin, kMax, 2, edit);
        validator->setNotation(QDoubleValidator::StandardNotation);
        // The C locale here and in the parsing makes the decimal sign a point, as two_decimals()
        // writes it, whatever the system's locale.
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
    }
}

double ScalePrompt::value() const { return QLocale::c().toDouble(textValue().trimmed()); }

void ScalePrompt::done(int result) {
    // Only acceptance is checked; cancelling passes straight through.
    if (result == QDialog::Accepted && !acceptable()) {
        // The prompt may be destroyed while the message is open, so it is touched afterwards only
        // if self still holds.
        QPointer<ScalePrompt> self = this;
        message_box(this, QMessageBox::Warning, "Illegal value", "Enter a number from 0.5 to 2.0.\nPlease try again.",
                    QMessageBox::Ok, QMessageBox::Ok);
        if (self) {
            if (auto* edit = findChild<QLineEdit*>()) {
                edit->setFocus();
                edit->selectAll();
            }
        }
        return;
    }
    QInputDialog::done(result);
}

bool ScalePrompt::acceptable() const {
    bool ok = false;
    const double v = QLocale::c().toDouble(textValue().trimmed(), &ok);
    // Both ends count: 2.0 passes, 2.01 and an empty entry do not.
    return ok && v >= kMin && v <= kMax;
}
