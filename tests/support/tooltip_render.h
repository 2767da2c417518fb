#pragma once
// Draws what the game shows when the pointer rests on an item: an inventory
// background and the near-black name tooltip above and to the right of the
// pointer, where the recognizer looks. Header only, used by tests and benchmarks.
// Needs a QGuiApplication (see ensure_gui_app).

#include <string>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <opencv2/core/mat.hpp>

namespace tooltip_render {

// A QGuiApplication on the offscreen platform, created once.
inline void ensure_gui_app() {
    if (QGuiApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tooltip_render";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

struct Style {
    QString family = "DejaVu Sans";
    int pixel_size = 14;
    QColor box{11, 11, 11};
    QColor text{214, 214, 204};
    bool border = false;  // a thin lighter outline around the box
};

// Box centre relative to the pointer: 200 px right, 20 px up.
inline constexpr int kBoxDx = 200;
inline constexpr int kBoxDy = -20;

// The inventory-like background: mid greys with a cell grid, nothing dark.
inline QImage background(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(78, 82, 80));
    QPainter p(&image);
    p.setPen(QColor(84, 88, 86));
    for (int x = 0; x < width; x += 64) p.drawLine(x, 0, x, height - 1);
    for (int y = 0; y < height; y += 64) p.drawLine(0, y, width - 1, y);
    for (int y = 8; y + 48 < height; y += 128)
        for (int x = 8; x + 112 < width; x += 192) p.fillRect(x, y, 112, 48, QColor(96, 90, 70));
    return image;
}

// Draws the tooltip with its centre at (cx, cy); returns its rectangle.
// A name with "\n" is drawn on several lines.
inline QRect draw_tooltip(QImage& image, const std::string& name, int cx, int cy, const Style& style = {}) {
    QFont font(style.family);
    font.setPixelSize(style.pixel_size);
    const QString text = QString::fromStdString(name);
    const QFontMetrics metrics(font);
    const QRect text_size = metrics.boundingRect(QRect(), Qt::AlignLeft, text);  // "\n" breaks lines
    const int w = text_size.width() + 14;
    const int h = text_size.height() + 6;
    const QRect box(cx - w / 2, cy - h / 2, w, h);
    QPainter p(&image);
    p.fillRect(box, style.box);
    if (style.border) {
        p.setPen(QColor(70, 70, 66));
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    p.setFont(font);
    p.setPen(style.text);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawText(box, Qt::AlignCenter, text);
    return box;
}

// QImage (RGB888) to an 8-bit blue-green-red cv::Mat.
inline cv::Mat to_bgr(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_BGR888);
    cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                 static_cast<size_t>(rgb.bytesPerLine()));
    return view.clone();
}

// A whole screen with the tooltip of `name` for a pointer at (x, y).
inline cv::Mat screen_with_tooltip(const std::string& name, int x, int y, int width = 1920, int height = 1080,
                                   const Style& style = {}) {
    QImage image = background(width, height);
    draw_tooltip(image, name, x + kBoxDx, y + kBoxDy, style);
    return to_bgr(image);
}

}  // namespace tooltip_render
