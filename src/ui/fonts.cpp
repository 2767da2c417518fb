#include "ui/fonts.h"

#include <QFontDatabase>

QStringList installed_families(const QStringList& wanted) {
    QStringList present;
    for (const QString& family : wanted)
        if (QFontDatabase::hasFamily(family)) present.append(family);
    return present.isEmpty() ? wanted : present;
}
