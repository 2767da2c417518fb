#pragma once
// The control window's look, which its dialogs and the raid's tally share:
// the palette, the fonts, the style sheets, and the label and card makers.

#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace style {

// Palette.
inline constexpr const char* bg_dark = "#1e1e1e";
inline constexpr const char* bg_card = "#2d2d30";
inline constexpr const char* accent = "#007acc";
inline constexpr const char* accent_hover = "#005a9e";
inline constexpr const char* text_primary = "#ffffff";
inline constexpr const char* text_secondary = "#cccccc";
inline constexpr const char* success = "#4ec9b0";
inline constexpr const char* warning = "#ce9178";
inline constexpr const char* idle_grey = "#666666";

QFont segoe(int points, bool bold = false);
QFont consolas(int points, bool bold = false);

void set_background(QWidget* w, const char* colour);
void set_text_colour(QLabel* label, const char* colour);
// Plain text, never read as rich text: item names come from the price list.
QLabel* make_label(const QString& text, const QFont& font, const char* colour, Qt::Alignment align);
// Adds w to parent with outer space: left and right, then top and bottom.
void add_padded(QVBoxLayout* parent, QWidget* w, int side, int top, int bottom);
QFrame* make_card();

// The start/stop button on the given background.
QString toggle_button_sheet(const char* background);
// A button in the cards' colour: the settings, the tally's.
QString card_button_sheet();
// The game-mode choice and its list.
QString mode_choice_sheet();
// The About / Licences link: quiet until hovered.
QString about_button_sheet();

}  // namespace style
