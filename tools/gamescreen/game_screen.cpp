#include "game_screen.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>
#include <QPolygonF>

namespace gamescreen {
namespace {

// splitmix64: small, fast and the same on every platform.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(mix(seed)) {}
    std::uint64_t next() { return state_ = mix(state_); }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    double real(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t state_;
};

std::uint64_t hash_text(const QString& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (const QChar c : text) h = (h ^ c.unicode()) * 1099511628211ull;
    return h;
}

QColor grey(int v) { return QColor(v, v, v); }
QColor shade(const QColor& c, int delta) {
    return QColor(std::clamp(c.red() + delta, 0, 255), std::clamp(c.green() + delta, 0, 255),
                  std::clamp(c.blue() + delta, 0, 255));
}

const QColor kFrame(82, 89, 90);
const QColor kTooltipInside(26, 26, 26);
const QColor kTooltipText(228, 228, 226);
const QColor kGridLine(44, 47, 48);
const QColor kEmptyCell(23, 25, 25);
const QColor kItemBorder(66, 70, 71);
const QColor kLabel(208, 211, 211);

// Sizes at 1080p.
constexpr double kTooltipFontPx = 15;  // cap height about 10.7 px
constexpr double kLabelFontPx = 12;
constexpr double kCountFontPx = 11;
constexpr double kTooltipPadX = 6;
constexpr double kTooltipPadY = 2;
constexpr double kCell = 64;
constexpr double kMargin = 40;

int px(double v, double scale) { return static_cast<int>(std::lround(v * scale)); }
int line_px(double scale) { return std::max(1, static_cast<int>(std::lround(scale))); }

// Fills the outline of r, width w, inside r: pixel-exact at every scale.
void frame_rect(QPainter& p, const QRect& r, int w, const QColor& c) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), w), c);
    p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), c);
    p.fillRect(QRect(r.left(), r.top(), w, r.height()), c);
    p.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), c);
}

enum class Kind { Gun, Magazine, Ammo, Key, Armour, Medical, Food, Other };

Kind kind_of(const Item& item) {
    const QString& name = item.english_name.isEmpty() ? item.name : item.english_name;
    auto has = [&](const char* word) { return name.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("rifle") || has("carbine") || has("shotgun") || has("machine gun") || has("submachine") || has("assault") ||
        has("sniper"))
        return Kind::Gun;
    if (has("magazine")) return Kind::Magazine;
    if (has(" ammo") || has(" round") || has(" pcs)")) return Kind::Ammo;
    if (has(" key") || has("keycard")) return Kind::Key;
    if (has("helmet") || has("armor") || has("plate") || has(" rig") || has("backpack")) return Kind::Armour;
    if (has("bandage") || has("medkit") || has("splint") || has("injector") || has("tourniquet") || has("pills"))
        return Kind::Medical;
    if (has("water") || has("juice") || has(" can") || has("crackers") || has("stew") || has("beer")) return Kind::Food;
    return Kind::Other;
}

QSize footprint(Kind kind, Rng& rng) {
    switch (kind) {
        case Kind::Gun: return {rng.range(4, 5), 2};
        case Kind::Magazine: return {1, 2};
        case Kind::Armour: return rng.chance(0.7) ? QSize(2, 2) : QSize(3, 3);
        case Kind::Medical: return rng.chance(0.25) ? QSize(2, 1) : QSize(1, 1);
        case Kind::Food: return rng.chance(0.3) ? QSize(1, 2) : QSize(1, 1);
        case Kind::Ammo:
        case Kind::Key: return {1, 1};
        case Kind::Other: {
            const double u = rng.unit();
            if (u < 0.65) return {1, 1};
            if (u < 0.80) return {2, 1};
            if (u < 0.90) return {1, 2};
            return {2, 2};
        }
    }
    return {1, 1};
}

// Item backgrounds: the game's dark tints.
QColor tint(Rng& rng) {
    static const QColor tints[] = {{34, 36, 36}, {26, 35, 46}, {40, 30, 45}, {30, 40, 29},
                                   {47, 27, 25}, {48, 45, 25}, {50, 38, 23}, {19, 19, 19}};
    return tints[rng.range(0, 7)];
}

void draw_icon(QPainter& p, Kind kind, const QRectF& area, Rng& rng, double s) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const double w = area.width(), h = area.height(), x = area.x(), y = area.y();
    const QColor dark = grey(rng.range(16, 34));
    const QColor mid = grey(rng.range(62, 100));
    const QColor light = grey(rng.range(165, 215));
    auto gradient = [&](const QRectF& r, const QColor& a, const QColor& b) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        return QBrush(g);
    };
    switch (kind) {
        case Kind::Gun: {
            const double cy = y + h * 0.42;
            QPainterPath stock;
            stock.moveTo(x, cy - h * 0.10);
            stock.lineTo(x + w * 0.22, cy - h * 0.12);
            stock.lineTo(x + w * 0.24, cy + h * 0.12);
            stock.lineTo(x + w * 0.02, cy + h * 0.30);
            stock.closeSubpath();
            p.setBrush(dark);
            p.drawPath(stock);
            const QRectF receiver(x + w * 0.22, cy - h * 0.14, w * 0.38, h * 0.26);
            p.setBrush(gradient(receiver, shade(dark, 18), dark));
            p.drawRoundedRect(receiver, 2 * s, 2 * s);
            p.setBrush(shade(dark, 8));
            p.drawRect(QRectF(x + w * 0.60, cy - h * 0.08, w * 0.38, h * 0.10));  // handguard and barrel
            p.drawRect(QRectF(x + w * 0.36, cy + h * 0.12, w * 0.08, h * 0.34));  // magazine
            p.drawRect(QRectF(x + w * 0.27, cy + h * 0.12, w * 0.05, h * 0.24));  // grip
            if (rng.chance(0.6)) {  // optic
                p.setBrush(dark);
                p.drawRoundedRect(QRectF(x + w * 0.32, cy - h * 0.32, w * 0.20, h * 0.14), 3 * s, 3 * s);
                p.setBrush(mid);
                p.drawEllipse(QRectF(x + w * 0.50, cy - h * 0.31, w * 0.03, h * 0.12));
            }
            p.setBrush(light);  // a glint along the top of the receiver
            p.drawRect(QRectF(x + w * 0.25, cy - h * 0.14, w * 0.30, std::max(1.0, s)));
            break;
        }
        case Kind::Magazine: {
            QPainterPath body;
            body.moveTo(x + w * 0.30, y + h * 0.12);
            body.lineTo(x + w * 0.68, y + h * 0.12);
            body.lineTo(x + w * 0.80, y + h * 0.92);
            body.lineTo(x + w * 0.40, y + h * 0.92);
            body.closeSubpath();
            p.setBrush(dark);
            p.drawPath(body);
            p.setBrush(shade(dark, 22));
            for (int i = 1; i < 5; ++i)
                p.drawRect(QRectF(x + w * (0.32 + 0.02 * i), y + h * (0.12 + 0.16 * i), w * 0.38, std::max(1.0, s)));
            p.setBrush(QColor(176, 142, 72));
            p.drawRoundedRect(QRectF(x + w * 0.36, y + h * 0.04, w * 0.26, h * 0.08), 2 * s, 2 * s);
            break;
        }
        case Kind::Ammo: {
            if (rng.chance(0.5)) {
                const QRectF box(x + w * 0.12, y + h * 0.18, w * 0.76, h * 0.64);
                p.setBrush(QColor(rng.range(70, 110), rng.range(62, 90), rng.range(40, 70)));
                p.drawRect(box);
                p.setBrush(light);
                p.drawRect(QRectF(box.x(), box.y() + box.height() * 0.35, box.width(), box.height() * 0.3));
                p.setBrush(dark);
                p.drawRect(QRectF(box.x() + box.width() * 0.15, box.y() + box.height() * 0.45, box.width() * 0.5,
                                  std::max(1.0, 2 * s)));
            } else {
                for (int i = 0; i < 3; ++i) {
                    const double cx = x + w * (0.25 + 0.25 * i);
                    p.setBrush(QColor(178, 142, 70));
                    p.drawRect(QRectF(cx - w * 0.07, y + h * 0.40, w * 0.14, h * 0.46));
                    p.setBrush(grey(rng.range(40, 80)));
                    p.drawEllipse(QRectF(cx - w * 0.07, y + h * 0.18, w * 0.14, h * 0.30));
                }
            }
            break;
        }
        case Kind::Key: {
            p.setBrush(light);
            p.drawEllipse(QRectF(x + w * 0.12, y + h * 0.30, w * 0.34, h * 0.40));
            p.drawRect(QRectF(x + w * 0.42, y + h * 0.45, w * 0.46, h * 0.10));
            p.drawRect(QRectF(x + w * 0.70, y + h * 0.55, w * 0.06, h * 0.12));
            p.setBrush(dark);
            p.drawEllipse(QRectF(x + w * 0.22, y + h * 0.42, w * 0.12, h * 0.16));
            break;
        }
        case Kind::Armour: {
            const QRectF body(x + w * 0.12, y + h * 0.10, w * 0.76, h * 0.84);
            p.setBrush(gradient(body, shade(dark, 14), dark));
            p.drawRoundedRect(body, w * 0.18, h * 0.18);
            p.setBrush(mid);
            p.drawRect(QRectF(x + w * 0.26, y + h * 0.10, w * 0.08, h * 0.84));
            p.drawRect(QRectF(x + w * 0.66, y + h * 0.10, w * 0.08, h * 0.84));
            p.setBrush(light);
            p.drawRect(QRectF(x + w * 0.25, y + h * 0.50, w * 0.10, h * 0.05));
            p.drawRect(QRectF(x + w * 0.65, y + h * 0.50, w * 0.10, h * 0.05));
            break;
        }
        case Kind::Medical: {
            const QRectF box(x + w * 0.15, y + h * 0.22, w * 0.70, h * 0.60);
            p.setBrush(gradient(box, light, shade(light, -40)));
            p.drawRoundedRect(box, 3 * s, 3 * s);
            p.setBrush(QColor(172, 38, 36));
            const QPointF c = box.center();
            const double a = std::min(box.width(), box.height()) * 0.22;
            p.drawRect(QRectF(c.x() - a, c.y() - a / 3, 2 * a, 2 * a / 3));
            p.drawRect(QRectF(c.x() - a / 3, c.y() - a, 2 * a / 3, 2 * a));
            break;
        }
        case Kind::Food: {
            const QRectF can(x + w * 0.28, y + h * 0.16, w * 0.44, h * 0.72);
            p.setBrush(gradient(can, grey(rng.range(140, 180)), mid));
            p.drawRect(can);
            p.setBrush(QColor::fromHsv(rng.range(0, 359), 160, rng.range(90, 150)));
            p.drawRect(QRectF(can.x(), can.y() + can.height() * 0.3, can.width(), can.height() * 0.4));
            p.setBrush(light);
            p.drawEllipse(QRectF(can.x(), can.y() - h * 0.04, can.width(), h * 0.08));
            break;
        }
        case Kind::Other: {
            const QRectF body(x + w * 0.14, y + h * 0.18, w * 0.72, h * 0.66);
            const int shape = rng.range(0, 3);
            const QColor base = rng.chance(0.5) ? dark : mid;
            p.setBrush(gradient(body, shade(base, 24), base));
            if (shape == 0) {
                p.drawRoundedRect(body, 4 * s, 4 * s);
                p.setBrush(rng.chance(0.5) ? light : QColor(70, 120, 80));
                p.drawRect(QRectF(body.x() + body.width() * 0.2, body.y() + body.height() * 0.2, body.width() * 0.6,
                                  body.height() * 0.3));
            } else if (shape == 1) {
                p.drawEllipse(body);
                p.setBrush(light);
                p.drawEllipse(QRectF(body.x() + body.width() * 0.25, body.y() + body.height() * 0.15,
                                     body.width() * 0.18, body.height() * 0.14));
            } else if (shape == 2) {
                QPolygonF tri;
                tri << QPointF(body.center().x(), body.top()) << body.bottomRight() << body.bottomLeft();
                p.drawPolygon(tri);
            } else {
                p.drawRect(QRectF(body.x(), body.y() + body.height() * 0.3, body.width(), body.height() * 0.4));
                p.setBrush(light);
                p.drawRect(QRectF(body.right() - body.width() * 0.15, body.y() + body.height() * 0.3,
                                  body.width() * 0.15, body.height() * 0.4));
            }
            break;
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

QString count_label(Kind kind, Rng& rng) {
    switch (kind) {
        case Kind::Ammo: {
            static const int counts[] = {20, 30, 40, 50, 60, 100, 120};
            return QString::number(counts[rng.range(0, 6)]);
        }
        case Kind::Magazine: {
            const int size = rng.chance(0.5) ? 30 : 10 * rng.range(1, 6);
            return QString("%1/%2").arg(rng.range(0, size)).arg(size);
        }
        case Kind::Medical: return QString("%1/%2").arg(rng.range(1, 10) * 10).arg(100);
        case Kind::Key: return QString("%1/%2").arg(rng.range(1, 40)).arg(40);
        default: return {};
    }
}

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

std::vector<Item> load_items(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    const auto doc = QJsonDocument::fromJson(file.readAll());
    std::vector<Item> items;
    for (const auto& v : doc.array()) {
        const auto o = v.toObject();
        Item item{o.value("id").toString(), o.value("name").toString(), o.value("shortName").toString(), {}};
        if (!item.name.isEmpty()) items.push_back(std::move(item));
    }
    if (items.empty()) throw std::runtime_error("no items in " + path.toStdString());
    return items;
}

std::vector<Item> localized_items(const std::vector<Item>& items, const QString& locale_file) {
    QFile file(locale_file);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + locale_file.toStdString());
    const QJsonObject names = QJsonDocument::fromJson(file.readAll()).object();
    std::vector<Item> out;
    for (const Item& item : items) {
        const QJsonObject o = names.value(item.id).toObject();
        const QString name = o.value("name").toString();
        if (name.isEmpty()) continue;
        out.push_back({item.id, name, o.value("shortName").toString(),
                       item.english_name.isEmpty() ? item.name : item.english_name});
    }
    if (out.empty()) throw std::runtime_error("no items named in " + locale_file.toStdString());
    return out;
}

QString locale_file(const QString& folder, const GameLanguage& language) {
    return folder + "/" + QString::fromUtf8(language.game_code.data(), static_cast<int>(language.game_code.size())) +
           ".json";
}

std::string language_help(std::size_t column) {
    const std::string indent(column, ' ');
    return "the game's language, by its code or the price files' (de, zh, ...):\n" + indent + game_codes() + "\n" +
           indent + "names and short names from tests/data/locales/CODE.json, items it lacks\n" + indent +
           "left out (default en: the item list as it is); names in Chinese, Japanese\n" + indent +
           "or Korean script in Noto Sans CJK\n";
}

std::vector<Item> items_in(const GameLanguage& language, const QString& items_file, const QString& locales_folder) {
    std::vector<Item> items = load_items(items_file);
    // English: the bundled list, the price store's own names (the locale's are older).
    if (&language == &english_language()) return items;
    return localized_items(items, locale_file(locales_folder, language));
}

double ui_scale(QSize screen) { return screen.height() / 1080.0; }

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

const char* to_string(Placement placement) { return placement == Placement::Anchored ? "anchored" : "centred"; }

std::optional<Placement> placement_from(std::string_view name) {
    if (name == "anchored") return Placement::Anchored;
    if (name == "centred" || name == "centered") return Placement::Centred;
    return std::nullopt;
}

QStringList tooltip_lines(const QString& name, double scale, int wrap_width, const QString& family) {
    const QFont font = game_font(kTooltipFontPx * scale, family);
    const int limit = px(wrap_width, scale);
    if (wrap_width <= 0 || text_width(font, name) <= limit) return {name};
    // Break at the last space that lets the first line fit.
    for (int i = static_cast<int>(name.size()) - 1; i > 0; --i) {
        if (name[i] != QLatin1Char(' ')) continue;
        if (text_width(font, name.left(i)) <= limit) return {name.left(i), name.mid(i + 1)};
    }
    return {name};
}

QSize tooltip_size(const QStringList& lines, double scale, const QString& family) {
    const QFont font = game_font(kTooltipFontPx * scale, family);
    const QFontMetricsF fm(font);
    int text = 0;
    for (const auto& line : lines) text = std::max(text, text_width(font, line));
    const int frame = line_px(scale);
    const int line_height = static_cast<int>(std::ceil(fm.height()));
    return {text + 2 * px(kTooltipPadX, scale) + 2 * frame,
            static_cast<int>(lines.size()) * line_height + 2 * px(kTooltipPadY, scale) + 2 * frame};
}

QRect place_tooltip(QSize box, QPoint pointer, Placement placement, double scale, QSize screen,
                    std::uint64_t jitter_seed) {
    Rng rng(jitter_seed);
    QRect rect(QPoint(0, 0), box);
    if (placement == Placement::Anchored) {
        const int left = pointer.x() + static_cast<int>(std::lround(rng.real(12, 24) * scale));
        const double middle = pointer.y() - 20 * scale + rng.real(-3, 3) * scale;
        rect.moveTo(left, static_cast<int>(std::lround(middle - box.height() / 2.0)));
    } else {
        // Fixed pixels, as the reader's own offsets.
        const int cx = pointer.x() + 200 + rng.range(-12, 12);
        const int cy = pointer.y() - 20 + rng.range(-4, 4);
        rect.moveTo(cx - box.width() / 2, cy - box.height() / 2);
    }
    // The game keeps its tooltips on the screen.
    if (rect.right() >= screen.width()) rect.moveRight(screen.width() - 1);
    if (rect.bottom() >= screen.height()) rect.moveBottom(screen.height() - 1);
    if (rect.left() < 0) rect.moveLeft(0);
    if (rect.top() < 0) rect.moveTop(0);
    return rect;
}

std::uint64_t pointer_jitter_seed(QPoint pointer) {
    return mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(pointer.x())) << 32) ^
               static_cast<std::uint32_t>(pointer.y()));
}

void draw_tooltip(QPainter& p, const Tooltip& tooltip, double scale) {
    const int frame = line_px(scale);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(tooltip.rect, kTooltipInside);
    frame_rect(p, tooltip.rect, frame, kFrame);
    const QFont font = game_font(kTooltipFontPx * scale, tooltip.font_family);
    const QFontMetricsF fm(font);
    const int line_height = static_cast<int>(std::ceil(fm.height()));
    p.setPen(kTooltipText);
    double baseline = tooltip.rect.top() + frame + px(kTooltipPadY, scale) + fm.ascent();
    for (const auto& line : tooltip.lines) {
        draw_text(p, QPointF(tooltip.rect.left() + frame + px(kTooltipPadX, scale), baseline), font, line);
        baseline += line_height;
    }
    p.restore();
}

Stash::Stash(const std::vector<Item>& items, QSize screen, std::uint64_t seed, std::size_t first,
             const QString& font_family)
    : items_(&items), screen_(screen), scale_(ui_scale(screen)), seed_(seed), font_family_(font_family) {
    if (items.empty()) throw std::runtime_error("a stash needs items");
    layout(seed, first);
}

void Stash::layout(std::uint64_t seed, std::size_t first) {
    cell_ = px(kCell, scale_);
    left_ = top_ = px(kMargin, scale_);
    columns_ = std::max(1, (screen_.width() - 2 * left_) / cell_);
    rows_ = std::max(1, (screen_.height() - 2 * top_) / cell_);
    cell_piece_.assign(static_cast<std::size_t>(columns_ * rows_), -1);
    Rng rng(seed);
    std::size_t next_item = first;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            if (cell_piece_[static_cast<std::size_t>(r * columns_ + c)] >= 0) continue;
            if (rng.chance(0.05)) continue;  // a gap, as in any real stash
            const std::size_t index = next_item++ % items_->size();
            Rng shape(seed ^ hash_text((*items_)[index].id));
            QSize size = footprint(kind_of((*items_)[index]), shape);
            auto fits = [&](QSize s) {
                if (c + s.width() > columns_ || r + s.height() > rows_) return false;
                for (int dr = 0; dr < s.height(); ++dr)
                    for (int dc = 0; dc < s.width(); ++dc)
                        if (cell_piece_[static_cast<std::size_t>((r + dr) * columns_ + c + dc)] >= 0) return false;
                return true;
            };
            if (!fits(size)) size = QSize(1, 1);
            Piece piece;
            piece.col = c;
            piece.row = r;
            piece.cols = size.width();
            piece.rows = size.height();
            piece.rect = QRect(left_ + c * cell_, top_ + r * cell_, size.width() * cell_, size.height() * cell_);
            piece.item = index;
            for (int dr = 0; dr < size.height(); ++dr)
                for (int dc = 0; dc < size.width(); ++dc)
                    cell_piece_[static_cast<std::size_t>((r + dr) * columns_ + c + dc)] =
                        static_cast<int>(pieces_.size());
            pieces_.push_back(piece);
        }
    }
}

QRect Stash::cell_rect(int col, int row) const { return {left_ + col * cell_, top_ + row * cell_, cell_, cell_}; }

const Stash::Piece* Stash::piece_of_cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= columns_ || row >= rows_) return nullptr;
    const int i = cell_piece_[static_cast<std::size_t>(row * columns_ + col)];
    return i < 0 ? nullptr : &pieces_[static_cast<std::size_t>(i)];
}

const Stash::Piece* Stash::piece_at(QPoint point) const {
    if (point.x() < left_ || point.y() < top_) return nullptr;
    return piece_of_cell((point.x() - left_) / cell_, (point.y() - top_) / cell_);
}

const QImage& Stash::image() const {
    if (image_.isNull()) render();
    return image_;
}

void Stash::render() const {
    image_ = QImage(screen_, QImage::Format_RGB32);
    QPainter p(&image_);
    // The screen behind the grid: near black with a faint grain.
    QImage grain(128, 128, QImage::Format_RGB32);
    Rng rng(seed_ ^ 0x5EED);
    for (int y = 0; y < grain.height(); ++y)
        for (int x = 0; x < grain.width(); ++x) grain.setPixel(x, y, grey(rng.range(9, 19)).rgb());
    p.fillRect(image_.rect(), QBrush(grain));

    const double s = scale_;
    const int lw = line_px(s);
    // A header strip with the screen's tabs.
    const int header = px(30, s);
    p.fillRect(QRect(0, 0, screen_.width(), header), QColor(15, 16, 16));
    p.fillRect(QRect(0, header, screen_.width(), lw), QColor(50, 54, 54));
    {
        const QFont font = game_font(13 * s);
        const QFontMetricsF fm(font);
        p.setPen(grey(150));
        double x = px(40, s);
        for (const char* tab : {"OVERALL", "GEAR", "HEALTH", "SKILLS", "MAP", "TASKS", "HIDEOUT"}) {
            draw_text(p, QPointF(x, (header + fm.capHeight()) / 2.0), font, tab);
            x += text_width(font, tab) + px(36, s);
        }
    }

    // Empty cells with their grid lines; items go on top.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            const QRect cell = cell_rect(c, r);
            p.fillRect(cell, kEmptyCell);
            p.fillRect(QRect(cell.left(), cell.top(), cell.width(), lw), kGridLine);
            p.fillRect(QRect(cell.left(), cell.top(), lw, cell.height()), kGridLine);
        }
    const QRect grid(left_, top_, columns_ * cell_, rows_ * cell_);
    p.fillRect(QRect(grid.left(), grid.bottom() + 1, grid.width() + lw, lw), kGridLine);
    p.fillRect(QRect(grid.right() + 1, grid.top(), lw, grid.height()), kGridLine);
    for (const auto& piece : pieces_) draw_piece(p, piece);
}

void Stash::draw_piece(QPainter& p, const Piece& piece) const {
    const double s = scale_;
    const int lw = line_px(s);
    const Item& it = item(piece);
    const Kind kind = kind_of(it);
    Rng rng(seed_ ^ hash_text(it.id) ^ (static_cast<std::uint64_t>(piece.col) << 40) ^
            (static_cast<std::uint64_t>(piece.row) << 20));
    const QRect r = piece.rect;
    p.fillRect(r, tint(rng));
    const QRect inner = r.adjusted(lw, lw, -lw, -lw);
    const double pad = 4 * s;
    const QFont label_font = game_font(kLabelFontPx * s, font_family_);
    const QFontMetricsF label_metrics(label_font);
    p.save();
    p.setClipRect(inner);
    draw_icon(p, kind, QRectF(inner).adjusted(pad, pad + label_metrics.height() * 0.5, -pad, -pad), rng, s);
    // Short name at the top right, count at the bottom right: light text with a dark shadow.
    auto label = [&](const QString& text, const QFont& font, double baseline) {
        const double x = inner.right() + 1 - px(3, s) - text_width(font, text);
        p.setPen(QColor(0, 0, 0));
        draw_text(p, QPointF(x + lw, baseline + lw), font, text);
        p.setPen(kLabel);
        draw_text(p, QPointF(x, baseline), font, text);
    };
    if (!it.short_name.isEmpty()) label(it.short_name, label_font, inner.top() + px(2, s) + label_metrics.ascent());
    const QString count = count_label(kind, rng);
    if (!count.isEmpty()) {
        const QFont count_font = game_font(kCountFontPx * s, font_family_);
        label(count, count_font, inner.bottom() - px(3, s) - QFontMetricsF(count_font).descent());
    }
    p.restore();
    frame_rect(p, r, lw, kItemBorder);
}

void Stash::draw_hover(QPainter& p, const Piece& piece) const {
    const int lw = line_px(scale_);
    p.save();
    p.fillRect(piece.rect.adjusted(lw, lw, -lw, -lw), QColor(255, 255, 255, 20));
    frame_rect(p, piece.rect, lw, QColor(118, 124, 125));
    p.restore();
}

Tooltip tooltip_for(const Item& item, QPoint pointer, Placement placement, QSize screen, std::uint64_t jitter_seed,
                    int wrap_width, const QString& family) {
    const double scale = ui_scale(screen);
    Tooltip t;
    t.item_id = item.id;
    t.name = item.name;
    t.lines = tooltip_lines(item.name, scale, wrap_width, family);
    t.placement = placement;
    t.font_family = family;
    t.rect = place_tooltip(tooltip_size(t.lines, scale, family), pointer, placement, scale, screen, jitter_seed);
    return t;
}

Tooltip Stash::tooltip_for(const Item& it, QPoint pointer, Placement placement, std::uint64_t jitter_seed,
                           int wrap_width) const {
    return gamescreen::tooltip_for(it, pointer, placement, screen_, jitter_seed, wrap_width, font_family_);
}

QImage Stash::picture(QPoint pointer, const std::optional<Tooltip>& tooltip, const Look& look) const {
    QImage out = image().copy();
    {
        QPainter p(&out);
        if (const Piece* hovered = piece_at(pointer)) draw_hover(p, *hovered);
        if (tooltip) draw_tooltip(p, *tooltip, scale_);
    }
    return with_look(std::move(out), look);
}

bool valid(const Look& look) {
    return look.gamma >= kMinGamma && look.gamma <= kMaxGamma && std::abs(look.brightness) <= kMaxBrightness;
}

int look_level(int level, const Look& look) {
    const double lifted = 255.0 * std::pow(std::clamp(level, 0, 255) / 255.0, 1.0 / look.gamma);
    return std::clamp(static_cast<int>(std::lround(lifted)) + look.brightness, 0, 255);
}

QImage with_look(QImage image, const Look& look) {
    if (look.plain()) return image;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(look_level(v, look));
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x];
            row[x] = qRgba(table[qRed(c)], table[qGreen(c)], table[qBlue(c)], qAlpha(c));
        }
    }
    return image;
}

void ensure_gui_app() {
    if (QGuiApplication::instance()) return;
    // Set for this application only: programs that a test starts must still reach the X display.
    const bool had = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray before = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", GAMESCREEN_QPA);
    static int argc = 1;
    static char name[] = "gamescreen";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down among the static destructors it outlives
    // plugins it needs (a crash at exit on Windows).
    new QGuiApplication(argc, argv);
    if (had)
        qputenv("QT_QPA_PLATFORM", before);
    else
        qunsetenv("QT_QPA_PLATFORM");
    game_font_installed();
}

}  // namespace gamescreen
