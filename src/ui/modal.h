#pragma once
// Modal dialogs run from the control window. A dialog's parent may go away
// while it is open (the window destroyed from another thread's request), so
// each is made on the heap and watched.

#include <QMessageBox>
#include <QPointer>
#include <QString>

class QWidget;

// Runs a dialog made on the heap; returns false when it was destroyed while
// open (its parent went away), so the caller must not touch it any more.
template <class Dialog>
bool exec_dialog(QPointer<Dialog>& dialog, int& result) {
    result = dialog->exec();
    return !dialog.isNull();
}

// The button the player pressed; NoButton when the box went with its parent.
QMessageBox::StandardButton message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button);
