#pragma once
// The font standing in for the game's, by the script of the language, and
// text drawn and measured as the game writes it, every zero slashed.

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QString>

#include "base/game_language.h"

namespace gamescreen {

// The packaged condensed font standing in for the game's, for Latin and
// Cyrillic names; Chinese, Japanese and Korean ones in Noto Sans CJK.
inline constexpr const char* kFontFamily = "Roboto Condensed";
QString font_family(const GameLanguage& language);
// False when the font package is missing and Qt would substitute another.
bool game_font_installed();
bool font_installed(const QString& family);
QFont game_font(double pixel_size, const QString& family = QString::fromLatin1(kFontFamily));

// The game writes every zero slashed; these draw and measure text that way.
int text_width(const QFont& font, const QString& text);
void draw_text(QPainter& p, QPointF baseline_left, const QFont& font, const QString& text);

}  // namespace gamescreen
