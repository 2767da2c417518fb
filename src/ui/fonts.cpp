/*
 * Picks a font family by trying the wanted names in their order.
 */
#include "ui/fonts.h"

#include <QFontDatabase>

QString installed_family(const QStringList& wanted) {
    for (const QString& family : wanted)
        if (QFontDatabase::hasFamily(family)) return family;
    return wanted.isEmpty() ? QString() : wanted.front();
}
