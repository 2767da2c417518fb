/*
 * Builds a message box on the heap, runs it through exec_dialog and hands back the pressed button.
 */
#include "ui/modal.h"

QMessageBox::StandardButton message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) {
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, parent);
    box->setDefaultButton(default_button);
    int result = 0;
    if (!exec_dialog(box, result)) return QMessageBox::NoButton;
    // Read before the delete, since the clicked button belongs to the box.
    const QMessageBox::StandardButton answer = box->standardButton(box->clickedButton());
    delete box;
    return answer;
}
