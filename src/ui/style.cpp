/*
 * Turns the palette and the font choices into fonts, coloured widgets and style sheet text. Labels
 * and cards get their colours through QPalette, while the sheet functions only return text that
 * the caller must set on a widget. The makers return widgets without a parent, so the caller owns
 * them until a layout or parent takes them.
 */
#include "ui/style.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/fonts.h"

namespace style {

QFont segoe(int points, bool bold) {
    QFont font;
    font.setFamily(installed_family({"Segoe UI", "Liberation Sans", "DejaVu Sans"}));
    // The hint steers Qt to another sans-serif face if the family cannot be matched.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QFont consolas(int points, bool bold) {
    QFont font;
    font.setFamily(installed_family({"Consolas", "DejaVu Sans Mono", "Liberation Mono"}));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

void set_background(QWidget* w, const char* colour) {
    // A plain child widget does not paint its Window colour by itself; without this the palette
    // change would not show.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(colour));
    w->setPalette(pal);
}

void set_text_colour(QLabel* label, const char* colour) {
    // Works on a copy of the label's own palette, so its other colours stay as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(pal);
}

QLabel* make_label(const QString& text, const QFont& font, const char* colour, Qt::Alignment align) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // Callers pass just the horizontal part: Qt::AlignRight gives right-aligned, vertically
    // centred text.
    label->setAlignment(align | Qt::AlignVCenter);
    set_text_colour(label, colour);
    return label;
}

void add_padded(QVBoxLayout* parent, QWidget* w, int side, int top, int bottom) {
    // Margins belong to a layout, not to a widget, so w gets a layout of its own inside parent.
    auto* box = new QVBoxLayout;
    box->setContentsMargins(side, top, side, bottom);
    box->addWidget(w);
    parent->addLayout(box);
}

QFrame* make_card() {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::NoFrame);
    set_background(card, bg_card);
    return card;
}

QString toggle_button_sheet(const char* background) {
    return QString("QPushButton { background-color: %1; color: %2; border: none; }"
                   "QPushButton:pressed { background-color: %3; color: %2; }")
        .arg(background, text_primary, accent_hover);
}

QString card_button_sheet() {
    return QString("QPushButton { background-color: %1; color: %2; border: 1px solid %3; }"
                   "QPushButton:hover, QPushButton:focus { border-color: %4; }"
                   "QPushButton:pressed { background-color: %5; }")
        .arg(bg_card, text_primary, idle_grey, accent, bg_dark);
}

QString mode_choice_sheet() {
    // Placeholders follow the argument order and may repeat: %4, the accent, colours both the
    // hovered border and the selected row, and %5 is the background of the opened list.
    return QString("QComboBox { background-color: %1; color: %2; border: 1px solid %3; padding: 1px 4px 1px 8px; }"
                   "QComboBox:hover, QComboBox:focus { border-color: %4; }"
                   "QComboBox QAbstractItemView { background-color: %5; color: %2; border: 1px solid %3;"
                   " selection-background-color: %4; selection-color: %2; outline: none; }")
        .arg(bg_dark, text_primary, idle_grey, accent, bg_card);
}

QString about_button_sheet() {
    return QString("QPushButton { color: %1; background: transparent; border: none; }"
                   "QPushButton:hover, QPushButton:focus { color: %2; }")
        .arg(text_secondary, text_primary);
}

}  // namespace style
