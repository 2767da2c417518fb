#include "ui/overlay.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "base/config.h"
#include "ui/fonts.h"
#include "ui/price_chart.h"
#include "ui/price_rows.h"
#include "ui/ui_thread.h"

// The labels and separators of the tooltip being filled, kept from one item
// to the next: making them anew for every item cost about a third of a show.
// Labels are kept by their part ("flea_label", "trader_value", ...), so a
// label whose text stays the same from item to item ("Flea Market:") keeps
// its laid-out text instead of taking another row's and being shaped again.
struct WidgetPool {
    struct Role {
        std::vector<QLabel*> labels;
        std::size_t used = 0;
    };
    std::map<std::string, Role, std::less<>> roles;
    std::vector<QWidget*> separators;
    std::size_t separators_used = 0;

    void start() {
        for (auto& [name, role] : roles) role.used = 0;
        separators_used = 0;
    }
};

namespace {

QColor qcolor(const config::Rgb& rgb) { return QColor(rgb[0], rgb[1], rgb[2]); }

// The content area: 1-pixel highlight ring outside a 2-pixel solid border.
// Tk draws a "solid" border in black; where the window system has a colour
// key black is the transparent colour, so the ring appears to float.
class TooltipFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, qcolor(config::HIGHLIGHT_COLOR));
        p.fillRect(r.adjusted(1, 1, -1, -1), Qt::black);
        p.fillRect(r.adjusted(3, 3, -3, -3), qcolor(config::BG_COLOR));
    }
};

QFont arial(int points, bool bold) {
    // Asking the font database costs more than the rest of a show; the
    // fonts a system has do not change while the tooltip is up.
    static const QString family = installed_family({"Arial", "Liberation Sans", "DejaVu Sans"});
    QFont font;
    font.setFamily(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Set only while the UI thread fills the tooltip.
WidgetPool* filling = nullptr;

// A label's margins and alignment are set only when they change: each set
// throws away its laid-out text, which is most of a show's work.
void set_alignment(QLabel* label, Qt::Alignment alignment) {
    if (label->alignment() != alignment) label->setAlignment(alignment);
}

QLabel* make_label(const std::string& text, const QFont& font, const config::Rgb& colour, std::string_view object_name,
                   const QMargins& margins = QMargins()) {
    QLabel* label = nullptr;
    WidgetPool::Role* role = nullptr;
    if (filling) {
        const auto found = filling->roles.find(object_name);
        role = found != filling->roles.end() ? &found->second : &filling->roles[std::string(object_name)];
    }
    if (role && role->used < role->labels.size()) {
        label = role->labels[role->used++];
        label->setVisible(true);
    } else {
        label = new QLabel;
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (role) {
            role->labels.push_back(label);
            ++role->used;
        }
    }
    if (label->contentsMargins() != margins) label->setContentsMargins(margins);
    const QString qtext = QString::fromStdString(text);
    if (label->text() != qtext) label->setText(qtext);
    const QLatin1String name(object_name.data(), static_cast<qsizetype>(object_name.size()));
    if (label->objectName() != name) label->setObjectName(name);
    if (label->font() != font) label->setFont(font);
    if (label->palette().color(QPalette::WindowText) != qcolor(colour)) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, qcolor(colour));
        label->setPalette(pal);
    }
    return label;
}

QWidget* make_separator() {
    if (filling && filling->separators_used < filling->separators.size()) {
        QWidget* line = filling->separators[filling->separators_used++];
        line->setObjectName("separator");
        line->setVisible(true);
        return line;
    }
    auto* line = new QWidget;
    line->setObjectName("separator");
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, qcolor(config::HIGHLIGHT_COLOR));
    line->setPalette(pal);
    if (filling) {
        filling->separators.push_back(line);
        ++filling->separators_used;
    }
    return line;
}

void add_separator(QVBoxLayout* rows) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(5, 3, 5, 3);
    row->addWidget(make_separator());
    rows->addLayout(row);
}

// A label at the left, a value at the right (and a smaller note after it),
// the row inset by (side, vertical).
void add_pair(QVBoxLayout* rows, QLabel* left, QLabel* right, int side, int vertical, QLabel* note = nullptr) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(side, vertical, side, vertical);
    row->setSpacing(10);  // keeps a long name from touching its price
    set_alignment(left, Qt::AlignLeft | Qt::AlignVCenter);
    set_alignment(right, Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(left);
    row->addStretch(1);
    row->addWidget(right);
    if (note) {
        set_alignment(note, Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(note);
    }
    rows->addLayout(row);
}

// The window's type sizes (RowFont), made once per show.
struct Fonts {
    QFont title = arial(10, true);
    QFont normal = arial(9, false);
    QFont small = arial(8, false);
    QFont tiny = arial(7, false);
    QFont tiny_bold = arial(7, true);

    const QFont& of(RowFont font) const {
        switch (font) {
            case RowFont::title: return title;
            case RowFont::normal: return normal;
            case RowFont::small: return small;
            case RowFont::tiny: return tiny;
            case RowFont::tiny_bold: return tiny_bold;
        }
        return small;
    }
};

QLabel* label_of(const RowText& t, const Fonts& fonts, const QMargins& margins = QMargins()) {
    return make_label(t.text, fonts.of(t.font), rgb_of(t.colour), t.part, margins);
}

QMargins margins_of(const RowInset& inset) { return QMargins(inset.side, inset.top, inset.side, inset.bottom); }

// Six small boxes, one per armour class, filled in the colour of the round's verdict.
void add_class_boxes(QVBoxLayout* rows, const PriceRow& r, const Fonts& fonts) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(margins_of(r.inset));
    row->setSpacing(2);
    row->addWidget(label_of(r.text, fonts));
    row->addStretch(1);
    for (const RowText& class_box : r.boxes) {
        QLabel* box = make_label(class_box.text, fonts.of(class_box.font), config::TEXT_COLOR, class_box.part);
        set_alignment(box, Qt::AlignCenter);
        box->setFixedSize(14, 12);
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, qcolor(rgb_of(class_box.colour)));
        box->setPalette(pal);
        row->addWidget(box);
    }
    rows->addLayout(row);
}

void add_row(QVBoxLayout* rows, const PriceRow& r, const Fonts& fonts) {
    switch (r.kind) {
        case PriceRow::Kind::title: {
            QLabel* name = label_of(r.text, fonts, margins_of(r.inset));
            if (!r.note) {
                rows->addWidget(name);
                return;
            }
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 5, 0);
            row->setSpacing(0);
            row->addWidget(name);
            row->addWidget(label_of(*r.note, fonts), 0, Qt::AlignVCenter);
            row->addStretch(1);
            rows->addLayout(row);
            return;
        }
        case PriceRow::Kind::line:
            rows->addWidget(label_of(r.text, fonts, margins_of(r.inset)));
            return;
        case PriceRow::Kind::pair: {
            QLabel* left = label_of(r.text, fonts);
            QLabel* right = label_of(r.value, fonts);
            QLabel* note = r.note ? label_of(*r.note, fonts) : nullptr;
            add_pair(rows, left, right, r.inset.side, r.inset.top, note);
            return;
        }
        case PriceRow::Kind::separator:
            add_separator(rows);
            return;
        case PriceRow::Kind::class_boxes:
            add_class_boxes(rows, r, fonts);
            return;
    }
}

// Empties the layout; its widgets stay in the pool for the next item.
void clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* child = item->layout()) clear_layout(child);
        delete item;
    }
}

// Hides what this item did not use, nameless so that no search finds it.
void put_away_unused(WidgetPool& pool) {
    for (auto& [name, role] : pool.roles) {
        for (std::size_t i = role.used; i < role.labels.size(); ++i) {
            role.labels[i]->hide();
            role.labels[i]->setObjectName(QString());
        }
    }
    for (std::size_t i = pool.separators_used; i < pool.separators.size(); ++i) {
        pool.separators[i]->hide();
        pool.separators[i]->setObjectName(QString());
    }
}

}  // namespace

PriceTooltip::PriceTooltip(QWidget* master) {
    ui_ = new_ui_context();
    if (master) {
        root_ = master;
    } else {
        root_ = new QWidget;
        owns_root_ = true;
        root_->hide();
    }
    QObject::connect(root_, &QObject::destroyed, ui_, [this] {
        destroyed_ = true;
        is_visible_ = false;
        delete tooltip_;
        std::lock_guard<std::mutex> lock(root_mutex_);
        root_destroyed_ = true;
        root_gone_.notify_all();
    });
}

void PriceTooltip::_warm_up() {
    // Under Wine the first show took some 370 ms: the font database, then
    // the first layout in each of the tooltip's fonts. Laid out once in a
    // window never shown, they leave the first show as quick as the next.
    if (destroyed_ || tooltip_ || warmed_up_) return;
    warmed_up_ = true;
    QWidget scratch;
    auto* rows = new QVBoxLayout(&scratch);
    for (const QFont& font : {arial(10, true), arial(9, false), arial(8, false), arial(7, false), arial(7, true)}) {
        auto* label = new QLabel(QString::fromUtf8("Flea Market: 1,234,567 ₽ ▲ 2.5% · Per slot (FIR 2) PvE"));
        label->setFont(font);
        rows->addWidget(label);
    }
    rows->activate();
}

PriceTooltip::~PriceTooltip() {
    // Meant for the UI thread: pending work queued on ui_ dies with it.
    delete tooltip_;
    if (owns_root_) delete root_;
    delete ui_;
}

template <class F>
void PriceTooltip::queue(F&& work) {
    queue_on(ui_, std::forward<F>(work));
}

void PriceTooltip::show_price_info(const PriceInfo& info, int x, int y) {
    queue([this, info, x, y] { _show_price_info_internal(info, x, y); });
}

void PriceTooltip::set_value_rows(const ValueRows& rows) {
    queue([this, rows] { value_rows_ = rows; });
}

void PriceTooltip::show_price_history(const PriceHistory& history) {
    queue([this, history] { _show_chart(history); });
}

void PriceTooltip::hide() {
    queue([this] {
        if (tooltip_) {
            tooltip_->hide();
            is_visible_ = false;
        } else {
            // The hover loop hides the window at every movement: the first
            // comes once scanning runs, at least a rest's time before a show
            // needs the fonts, and after the control window is drawn.
            _warm_up();
        }
    });
}

void PriceTooltip::update_position(int x, int y) {
    queue([this, x, y] {
        if (is_visible_ && tooltip_) _place(x, y);
    });
}

void PriceTooltip::destroy() {
    queue([this] { _destroy_internal(); });
}

void PriceTooltip::_destroy_internal() {
    destroyed_ = true;
    is_visible_ = false;
    delete tooltip_;
    if (owns_root_) delete root_;
}

void PriceTooltip::run_event_loop() {
    if (on_ui_thread(ui_)) {
        if (!root_) return;
        QEventLoop loop;
        QObject::connect(root_, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        return;
    }
    // Another thread cannot run the UI thread's loop: wait for the same end.
    std::unique_lock<std::mutex> lock(root_mutex_);
    root_gone_.wait(lock, [this] { return root_destroyed_; });
}

void PriceTooltip::create_tooltip() {
    delete tooltip_;
    pool_ = std::make_unique<WidgetPool>();
    // No QWidget parent: an owned window would vanish whenever the control
    // window is minimized. The root still ends it (see the constructor).
    auto* window = new QWidget(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    window->setObjectName("price_tooltip");
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    // On X11 there is no colour key; the whole-window opacity is what remains.
    window->setWindowOpacity(config::OVERLAY_OPACITY);

    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // the rows decide the size

    auto* frame = new TooltipFrame;
    frame->setObjectName("frame");
    outer->addWidget(frame);
    rows_ = new QVBoxLayout(frame);
    rows_->setContentsMargins(3, 3, 3, 3);  // ring 1 + border 2
    rows_->setSpacing(0);

    tooltip_ = window;
    frame_ = frame;
    window->hide();
}

void PriceTooltip::_show_price_info_internal(const PriceInfo& info, int x, int y) {
    if (destroyed_) return;
    if (!tooltip_) create_tooltip();
    clear_layout(rows_);
    if (chart_) chart_->hide();
    shown_item_ = info.item_id;
    shown_mode_ = info.mode;
    pool_->start();
    filling = pool_.get();
    struct Done {
        WidgetPool* pool;
        ~Done() {
            put_away_unused(*pool);
            filling = nullptr;
        }
    } done{pool_.get()};

    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::vector<PriceRow> rows = price_rows(info, value_rows_, sections_, now);
    const Fonts fonts;
    for (const PriceRow& row : rows) add_row(rows_, row, fonts);

    // The title never shows (no frame) but lets the window system tell which item is up.
    tooltip_->setWindowTitle(QString::fromStdString(rows.front().text.text));
    _place(x, y);
    tooltip_->show();
    is_visible_ = true;
}

QPoint PriceTooltip::place_for(int x, int y, int w, int h, const DesktopRect& monitor) {
    const long long right = monitor.right(), bottom = monitor.bottom();
    long long left = static_cast<long long>(x) + config::TOOLTIP_OFFSET_X;
    long long top = static_cast<long long>(y) + config::TOOLTIP_OFFSET_Y;
    if (left + w > right) left = static_cast<long long>(x) - w - 10;
    if (top + h > bottom) top = static_cast<long long>(y) - h - 10;
    left = std::max<long long>(monitor.left, std::min(left, right - w));
    top = std::max<long long>(monitor.top, std::min(top, bottom - h));
    return {static_cast<int>(left), static_cast<int>(top)};
}

void PriceTooltip::_show_chart(const PriceHistory& history) {
    if (destroyed_ || !tooltip_ || !is_visible_ || !value_rows_.chart) return;
    if (history.item_id.empty() || history.item_id != shown_item_ || history.mode != shown_mode_) return;
    if (!chart_) chart_ = new PriceChart(frame_);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    if (!chart_->set_points(history.points, now.count())) return;
    if (rows_->indexOf(chart_) < 0) rows_->addWidget(chart_);
    chart_->show();
    // The window grows at its bottom edge; its top-left corner stays.
    rows_->activate();
    tooltip_->layout()->activate();
}

namespace {

// A monitor as Qt sees it: its rectangle in pixels, and how many of them
// make one of Qt's units there.
struct ScreenPixels {
    DesktopRect pixels;
    qreal ratio = 1.0;
};

// Qt keeps each screen's top-left corner in pixels and divides only its
// size by the screen's scaling, so a point on a screen maps between the two
// about that corner.
ScreenPixels pixels_of(const QScreen& screen) {
    const QRect g = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    return {{g.x(), g.y(), qRound(g.width() * ratio), qRound(g.height() * ratio)}, ratio};
}

}  // namespace

void PriceTooltip::_place(int x, int y) {
    // The frame's rows first: until they are laid out, the window's layout
    // sizes it for the item before.
    rows_->activate();
    tooltip_->layout()->activate();
    // Pointer positions are desktop pixels; under display scaling Qt places
    // windows in units of the screen's scaling: place in pixels on the
    // pointer's monitor, then convert with that monitor's scaling.
    std::vector<ScreenPixels> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(pixels_of(*screen));
    if (screens.empty()) screens.push_back({{0, 0, 1920, 1080}, 1.0});
    std::vector<DesktopRect> monitors;
    for (const ScreenPixels& s : screens) monitors.push_back(s.pixels);
    const ScreenPixels& on = screens[monitor_at(monitors, x, y)];
    QSize size = tooltip_->size();
    // Placed as without the chart, which came later: it must not move the window.
    if (chart_ && !chart_->isHidden()) size.rheight() -= chart_->height();
    const QPoint px = place_for(x, y, qRound(size.width() * on.ratio), qRound(size.height() * on.ratio), on.pixels);
    const QPoint origin(on.pixels.left, on.pixels.top);
    tooltip_->move(origin + QPoint(qRound((px.x() - origin.x()) / on.ratio), qRound((px.y() - origin.y()) / on.ratio)));
}

std::string PriceTooltip::format_price(double value) { return ::format_price(value); }
