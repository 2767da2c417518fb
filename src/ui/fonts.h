#pragma once
// The font family a window asks for, the first of its choices the system has.

#include <QString>
#include <QStringList>

// The first family of wanted this system has; wanted's first when it has
// none of them. One family, not the list: Qt, asked for a family it lacks,
// reads the styles of every installed family once before it falls back, and
// given more than one family it gathers every family's styles for the
// fallback list at the font's first use (under Wine with a few dozen
// families, a quarter of a second at start). With one family that list is
// gathered only when a text has a character the font lacks.
QString installed_family(const QStringList& wanted);
