#include "game_font.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>

namespace gamescreen {
namespace {

// Text runs with every zero cut out: [text, is_zero].
template <class F>
void for_runs(const QString& text, F&& f) {
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == QLatin1Char('0')) {
            if (i > start) f(text.mid(start, i - start), false);
            if (i < text.size()) f(QStringLiteral("0"), true);
            start = i + 1;
        }
    }
}

}  // namespace

QString font_family(const GameLanguage& language) {
    // Noto's regional faces: each draws its own script's forms of the shared ideographs.
    if (language.script == "Hans") return QStringLiteral("Noto Sans CJK SC");
    if (language.script == "Jpan") return QStringLiteral("Noto Sans CJK JP");
    if (language.script == "Kore") return QStringLiteral("Noto Sans CJK KR");
    return QString::fromLatin1(kFontFamily);
}

bool font_installed(const QString& family) {
    static std::map<QString, bool> known;
    const auto it = known.find(family);
    if (it != known.end()) return it->second;
    bool found = QFontInfo(game_font(15, family)).family() == family;
    if (!found) {
        // Not known to the system's font list (Windows, Wine): the font files
        // from a "fonts" folder beside the program, or from the packages.
        const QStringList folders = {QCoreApplication::applicationDirPath() + "/fonts",
                                     QStringLiteral(GAMESCREEN_FONT_DIR), QStringLiteral(GAMESCREEN_CJK_FONT_DIR)};
        for (const QString& folder : folders)
            for (const char* file : {"RobotoCondensed-Regular.ttf", "RobotoCondensed-Medium.ttf",
                                     "RobotoTTF/RobotoCondensed-Regular.ttf", "NotoSansCJK-Regular.ttc"})
                if (QFile::exists(folder + "/" + file)) QFontDatabase::addApplicationFont(folder + "/" + file);
        found = QFontInfo(game_font(15, family)).family() == family;
    }
    known[family] = found;
    return found;
}

bool game_font_installed() { return font_installed(QString::fromLatin1(kFontFamily)); }

QFont game_font(double pixel_size, const QString& family) {
    QFont font(family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixel_size))));
    // The game draws scaled glyph outlines; hinting would change the shapes per size.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

int text_width(const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    double width = 0;
    for_runs(text, [&](const QString& run, bool) { width += fm.horizontalAdvance(run); });
    return static_cast<int>(std::ceil(width));
}

void draw_text(QPainter& p, QPointF at, const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    const QString slashed(QChar(0x00D8));
    const double zero = fm.horizontalAdvance(QLatin1Char('0'));
    const double squeeze = std::min(1.0, zero / fm.horizontalAdvance(slashed));
    p.setFont(font);
    double x = at.x();
    for_runs(text, [&](const QString& run, bool is_zero) {
        if (is_zero) {
            // The font has no slashed zero: its O-slash, narrowed to a digit's width.
            p.save();
            p.translate(x + (zero - fm.horizontalAdvance(slashed) * squeeze) / 2, at.y());
            p.scale(squeeze, 1.0);
            p.drawText(QPointF(0, 0), slashed);
            p.restore();
            x += zero;
        } else {
            p.drawText(QPointF(x, at.y()), run);
            x += fm.horizontalAdvance(run);
        }
    });
}

}  // namespace gamescreen
