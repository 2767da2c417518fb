/*
 * Asks whether to get a newer version and, on Yes, passes the download page to the desktop's
 * browser; nothing is downloaded here.
 */
#include "ui/update_prompt.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "base/config.h"
#include "ui/modal.h"

void update_prompt(QWidget* parent, const std::string& new_version) {
    // Both versions go in through one arg() call, so a "%1" inside new_version would stay plain
    // text.
    const QString text = QString(
                             "A new version is available!\n\nCurrent version: %1\nLatest version: %2\n\n"
                             "Do you want to download the update?")
                             .arg(QString::fromUtf8(config::VERSION.data(), static_cast<int>(config::VERSION.size())),
                                  QString::fromStdString(new_version));
    const auto answer = message_box(parent, QMessageBox::Information, "Update Available", text,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Any other answer ends the prompt without further action.
    if (answer == QMessageBox::Yes) {
        QDesktopServices::openUrl(QUrl(
            QString::fromUtf8(config::DOWNLOAD_PAGE_URL.data(), static_cast<int>(config::DOWNLOAD_PAGE_URL.size()))));
    }
}
