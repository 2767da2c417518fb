// brimlook-practice: a stand-in for the game's stash, to try Brimlook without
// the game. A full-screen grid of cells, one real item each; resting the
// pointer on a cell draws the game's kind of name tooltip (near-black box,
// light text) about 200 px right of and 20 px above the pointer, where
// Brimlook looks. It talks to nothing: Brimlook reads it off the screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 64;
constexpr int kMargin = 40;
constexpr int kRestMs = 250;

struct Item {
    QString id;
    QString name;
};

std::vector<Item> load_items(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "brimlook-practice: cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    const auto doc = QJsonDocument::fromJson(file.readAll());
    std::vector<Item> items;
    for (const auto& v : doc.array()) {
        const auto o = v.toObject();
        const auto name = o.value("name").toString();
        if (!name.isEmpty()) items.push_back({o.value("id").toString(), name});
    }
    if (items.empty()) {
        std::fprintf(stderr, "brimlook-practice: no items in %s\n", qPrintable(path));
        std::exit(2);
    }
    return items;
}

class Stash : public QWidget {
public:
    Stash(std::vector<Item> items, int first, bool print_layout)
        : items_(std::move(items)), first_(first), print_layout_(print_layout) {
        setWindowTitle("Brimlook practice stash");
        setMouseTracking(true);
        setCursor(Qt::ArrowCursor);
        rest_.setSingleShot(true);
        rest_.setInterval(kRestMs);
        QObject::connect(&rest_, &QTimer::timeout, this, [this] {
            tooltip_at_ = pointer_;
            update();
        });
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setFamilies({"Liberation Sans", "DejaVu Sans", "Arial"});
        f.setPixelSize(14);
        tooltip_font_ = f;
    }

    int columns() const { return std::max(1, (width() - 2 * kMargin) / kCell); }
    int rows() const { return std::max(1, (height() - 2 * kMargin) / kCell); }

    // The item shown in a cell; cells are filled row by row from `first`.
    const Item& item_at(int col, int row) const {
        const auto index = (static_cast<size_t>(first_) + static_cast<size_t>(row * columns() + col)) % items_.size();
        return items_[index];
    }

    void print_layout() {
        if (!print_layout_) return;
        print_layout_ = false;
        for (int r = 0; r < rows(); ++r)
            for (int c = 0; c < columns(); ++c) {
                const auto& it = item_at(c, r);
                std::printf("cell %d %d %d %d %s\t%s\n", c, r, kMargin + c * kCell + kCell / 2,
                            kMargin + r * kCell + kCell / 2, qPrintable(it.id), it.name.toUtf8().constData());
            }
        std::printf("layout done\n");
        std::fflush(stdout);
    }

protected:
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(0, this, [this] { print_layout(); });
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        if (p == pointer_) return;
        pointer_ = p;
        if (tooltip_at_) {
            tooltip_at_.reset();
            update();
        }
        rest_.start();
    }

    void leaveEvent(QEvent*) override {
        rest_.stop();
        if (tooltip_at_) {
            tooltip_at_.reset();
            update();
        }
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Every colour of the stash stays well above the game tooltip's darkness.
        p.fillRect(rect(), QColor(0x4b, 0x4d, 0x4a));
        for (int r = 0; r < rows(); ++r)
            for (int c = 0; c < columns(); ++c) draw_cell(p, c, r);
        if (tooltip_at_) draw_tooltip(p, *tooltip_at_);
    }

private:
    void draw_cell(QPainter& p, int c, int r) {
        const QRect cell(kMargin + c * kCell, kMargin + r * kCell, kCell, kCell);
        p.setPen(QPen(QColor(0x6e, 0x70, 0x6c), 1));
        p.setBrush(QColor(0x5a, 0x5c, 0x58));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        const auto& it = item_at(c, r);
        const uint h = qHash(it.id);
        const QColor colour = QColor::fromHsv(static_cast<int>(h % 360), 90 + static_cast<int>(h / 360 % 100),
                                              170 + static_cast<int>(h / 36000 % 70));
        p.setPen(QPen(colour.lighter(130), 2));
        p.setBrush(colour);
        const QRect icon = cell.adjusted(12, 12, -12, -12);
        switch (h % 4) {
            case 0: p.drawRect(icon); break;
            case 1: p.drawEllipse(icon); break;
            case 2: {
                QPainterPath tri;
                tri.moveTo(icon.center().x(), icon.top());
                tri.lineTo(icon.bottomRight());
                tri.lineTo(icon.bottomLeft());
                tri.closeSubpath();
                p.drawPath(tri);
                break;
            }
            default: p.drawRoundedRect(icon.adjusted(0, 8, 0, -8), 4, 4); break;
        }
    }

    void draw_tooltip(QPainter& p, QPoint at) {
        const int c = (at.x() - kMargin) / kCell;
        const int r = (at.y() - kMargin) / kCell;
        if (at.x() < kMargin || at.y() < kMargin || c >= columns() || r >= rows()) return;
        const QString name = item_at(c, r).name;
        p.setFont(tooltip_font_);
        const QFontMetrics fm(tooltip_font_);
        const int w = std::max(120, fm.horizontalAdvance(name) + 16);
        const int h = fm.height() + 10;
        const QRect box(at.x() + 200 - w / 2, at.y() - 20 - h / 2, w, h);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(box, QColor(0x0c, 0x0d, 0x0c));
        p.setPen(QColor(0xd6, 0xd6, 0xcf));
        p.drawText(box, Qt::AlignCenter, name);
    }

    std::vector<Item> items_;
    int first_ = 0;
    bool print_layout_ = false;
    QTimer rest_;
    QPoint pointer_{-1, -1};
    std::optional<QPoint> tooltip_at_;
    QFont tooltip_font_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString items_path = BRIMLOOK_ITEMS_FILE;
    int first = 0;
    bool layout = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--items") && i + 1 < argc) {
            items_path = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--first") && i + 1 < argc) {
            first = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--layout")) {
            layout = true;
        } else {
            std::fprintf(stderr,
                         "usage: brimlook-practice [--items FILE] [--first N] [--layout]\n"
                         "  --items FILE  item list (JSON array of {id, name}); default: the bundled list\n"
                         "  --first N     item of the first cell\n"
                         "  --layout      print one 'cell COL ROW X Y ID<TAB>NAME' line per cell\n");
            return 2;
        }
    }
    Stash stash(load_items(items_path), first, layout);
    stash.setGeometry(QApplication::primaryScreen()->geometry());
    stash.showFullScreen();
    return QApplication::exec();
}
