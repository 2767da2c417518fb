/*
 * Leads the player through the calibration as a chain of modal dialogs. The current figures are
 * shown first; Yes has the scanner detect the screen, No asks for a scale by hand, and either
 * change is followed by show_scale and a closing message. Since the window can go away while a
 * dialog is open, each answer is checked before parent or the prompt is used again.
 */
#include "ui/calibration_steps.h"

#include <optional>

#include <QPointer>
#include <QString>

#include "ui/modal.h"
#include "ui/scale_prompt.h"

void calibration_steps(QWidget* parent, ScannerControl* scanner, const std::function<void()>& show_scale) {
    // No scanner and a scanner without a calibration end alike, in the error box.
    const std::optional<Calibration> now = scanner ? scanner->calibration() : std::nullopt;
    if (!now) {
        message_box(parent, QMessageBox::Critical, "Error", "Scanner not initialized!", QMessageBox::Ok,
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
    const auto answer = message_box(parent, QMessageBox::Question, "OCR Calibration", text,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        const Calibration detected = scanner->detect_screen_resolution();
        // Called before the message opens, so the window already shows the new scale behind it.
        show_scale();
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
        message_box(parent, QMessageBox::Information, "Calibration Complete", text, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Escape counts as No in a box with Yes and No, and so leads to the prompt. Any other answer
    // means that there is no window left to ask on.
    if (answer != QMessageBox::No) return;  // closed with the window

    QPointer<ScalePrompt> prompt = new ScalePrompt(parent, now->game_scale);
    int result = 0;
    // On false the prompt no longer exists and must be neither read nor deleted.
    if (!exec_dialog(prompt, result)) return;
    const double value = prompt->value();
    // Deleted before the result is tested, so a cancelled prompt is freed as well; the value had
    // to be read first.
    delete prompt;
    if (result != QDialog::Accepted) return;
    scanner->set_game_scale(value);
    show_scale();
    message_box(parent, QMessageBox::Information, "Calibration Complete",
                QString("Game Scale set to: %1x").arg(two_decimals(value)), QMessageBox::Ok, QMessageBox::Ok);
}
