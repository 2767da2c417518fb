#pragma once
// The font families a window asks for, cut to those the system has.

#include <QStringList>

// The families of wanted this system has, in their order; wanted itself when
// it has none of them. Qt, asked first for a family it lacks, reads the styles
// of every installed family once before it falls back (under Wine, with a
// few dozen families, a tenth of a second at start).
QStringList installed_families(const QStringList& wanted);
