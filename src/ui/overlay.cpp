#include "ui/overlay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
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
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include "base/config.h"
#include "base/game_mode.h"
#include "ui/fonts.h"
#include "ui/price_chart.h"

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

QLabel* make_label(const std::string& text, const QFont& font, const config::Rgb& colour, const char* object_name,
                   const QMargins& margins = QMargins()) {
    QLabel* label = nullptr;
    WidgetPool::Role* role = nullptr;
    if (filling) {
        const auto found = filling->roles.find(std::string_view(object_name));
        role = found != filling->roles.end() ? &found->second : &filling->roles[object_name];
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
    if (label->objectName() != QLatin1String(object_name)) label->setObjectName(object_name);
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

// "▲ 2.5%" or "▼ 13.3%"; none when flat to one decimal or unknown.
std::optional<std::string> trend_text(std::optional<double> percent) {
    if (!percent || !std::isfinite(*percent)) return std::nullopt;
    const QString digits = QString::number(std::abs(*percent), 'f', 1);  // a '.' whatever the locale
    if (digits == "0.0") return std::nullopt;
    return std::string(*percent > 0 ? "▲ " : "▼ ") + digits.toStdString() + "%";
}

// "Quests 2 (FIR 2) · Hideout 3 (FIR 1) · Kappa · or 3 in a choice", without
// the parts that are 0; empty when nothing needs the item.
std::string needs_text(const ItemNeeds& needs) {
    std::vector<std::string> parts;
    const auto counted = [](const char* what, long long count, long long found_in_raid) {
        std::string part = std::string(what) + " " + std::to_string(count);
        if (found_in_raid > 0) part += " (FIR " + std::to_string(found_in_raid) + ")";
        return part;
    };
    if (needs.quests > 0) parts.push_back(counted("Quests", needs.quests, needs.quests_fir));
    if (needs.hideout > 0) parts.push_back(counted("Hideout", needs.hideout, needs.hideout_fir));
    if (needs.kappa > 0) parts.push_back("Kappa");
    // Hand-overs that take any of several items want none of them in
    // particular: apart, after what is needed of this one.
    if (needs.quests_choice > 0)
        parts.push_back(std::string(parts.empty() ? "" : "or ") + std::to_string(needs.quests_choice) + " in a choice");
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " · ") + part;
    return out;
}

// "Prices 3 h old" when the list is older than an hour; stale past a day.
struct Age {
    std::string text;
    bool stale;
};
std::optional<Age> age_text(double list_updated) {
    if (!(list_updated > 0)) return std::nullopt;
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double hours = (now - list_updated) / 3600.0;
    if (!(hours > 1.0)) return std::nullopt;
    const auto whole = static_cast<long long>(std::min(hours, 1e9));
    return Age{"Prices " + std::to_string(whole) + " h old", hours > 24.0};
}

const config::Rgb& per_slot_colour(long long per_slot, long long threshold) {
    if (per_slot >= threshold) return config::HIGHLIGHT_COLOR;
    if (static_cast<double>(per_slot) * 4 < static_cast<double>(threshold)) return config::MUTED_COLOR;
    return config::TEXT_COLOR;
}

// Selling on the flea is worth a thought when its net comes within 10 % of
// the best sale (or is the best sale, whose price is then that net).
bool flea_worth_showing(const ItemValue& value) {
    if (!value.flea_net || !value.best_sale || *value.flea_net <= 0) return false;
    return *value.flea_net * 10 >= value.best_sale->price * 9;
}

// "1,234", grouped as prices are, without the currency.
std::string grouped(double value) {
    std::string text = PriceTooltip::format_price(value);
    return text.substr(0, text.rfind(' '));
}

// "54", "0.5": a property as short as it goes.
std::string short_number(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e9) return std::to_string(static_cast<long long>(value));
    return QString::number(value, 'f', 1).toStdString();
}

// "Dmg 54 · Pen 31 · Armor 37%", buckshot "Dmg 8×37 · ...".
std::string ammo_text(const AmmoInfo& ammo) {
    const std::string damage = ammo.projectiles > 1
                                   ? std::to_string(ammo.projectiles) + "×" + short_number(ammo.damage)
                                   : short_number(ammo.damage);
    return "Dmg " + damage + " · Pen " + short_number(ammo.penetration) + " · Armor " +
           short_number(ammo.armor_damage) + "%";
}

const config::Rgb& verdict_colour(Verdict v) {
    return v == Verdict::good ? config::VERDICT_GOOD_COLOR
           : v == Verdict::some ? config::VERDICT_SOME_COLOR
                                : config::VERDICT_POOR_COLOR;
}

// Six small boxes, one per armour class, in the colour of the round's verdict.
void add_class_boxes(QVBoxLayout* rows, const AmmoInfo& ammo, const QFont& font) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(5, 1, 5, 2);
    row->setSpacing(2);
    row->addWidget(make_label("vs class", font, config::TEXT_COLOR, "class_label"));
    row->addStretch(1);
    for (int c = 1; c <= 6; ++c) {
        QLabel* box = make_label(std::to_string(c), font, config::TEXT_COLOR, "class_box");
        set_alignment(box, Qt::AlignCenter);
        box->setFixedSize(14, 12);
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, qcolor(verdict_colour(ammo.classes[static_cast<std::size_t>(c - 1)])));
        box->setPalette(pal);
        row->addWidget(box);
    }
    rows->addLayout(row);
}

// "Barters 3 · Crafts 2", without a part that is 0.
std::string counted_uses(int barters, int crafts) {
    std::string out;
    if (barters > 0) out = "Barters " + std::to_string(barters);
    if (crafts > 0) out += (out.empty() ? "" : " · ") + std::string("Crafts ") + std::to_string(crafts);
    return out;
}

// "Workbench 2 → Bolts ×2, +12,400 ₽/h"
std::string craft_text(const BestCraft& craft) {
    std::string out = craft.station + " " + std::to_string(craft.level) + " → " + craft.product_name;
    if (craft.count != 1) out += " ×" + short_number(craft.count);
    out += std::string(", ") + (craft.profit_per_hour >= 0 ? "+" : "") +
           PriceTooltip::format_price(static_cast<double>(craft.profit_per_hour)) + "/h";
    return out;
}

// What a round, an armour, barters and crafts say of the item: each row
// only where it applies and the player keeps it on.
void add_use_rows(QVBoxLayout* rows, const PriceInfo& info, const ValueRows& shown, const QFont& small_font,
                  const QFont& tiny_font) {
    if (shown.ammo && info.ammo) {
        const AmmoInfo& ammo = *info.ammo;
        if (ammo.rounds)
            rows->addWidget(make_label(std::to_string(*ammo.rounds) + " × " + ammo.round_name, small_font,
                                       config::TEXT_COLOR, "ammo_pack", QMargins(5, 1, 5, 0)));
        rows->addWidget(make_label(ammo_text(ammo), small_font, config::TEXT_COLOR, "ammo_value", QMargins(5, 1, 5, 1)));
        add_class_boxes(rows, ammo, tiny_font);
    }
    if (shown.armor && info.armor) {
        const ArmorInfo& armor = *info.armor;
        std::string text = "Class " + std::to_string(armor.armor_class) + " · " + grouped(armor.durability);
        if (!armor.material.empty()) text += " · " + armor.material;
        rows->addWidget(make_label(text, small_font, config::TEXT_COLOR, "armor_value", QMargins(5, 1, 5, 1)));
    }
    if (!info.uses) return;
    const ItemUses& uses = *info.uses;
    if (shown.uses) {
        if (const std::string wanted = counted_uses(uses.barters, uses.crafts); !wanted.empty())
            add_pair(rows, make_label("Wanted in:", small_font, config::TEXT_COLOR, "wanted_label"),
                     make_label(wanted, small_font, config::TEXT_COLOR, "wanted_value"), 5, 1);
        if (const std::string made = counted_uses(uses.bartered_from, uses.crafted_from); !made.empty())
            add_pair(rows, make_label("Made by:", small_font, config::TEXT_COLOR, "made_label"),
                     make_label(made, small_font, config::TEXT_COLOR, "made_value"), 5, 1);
    }
    if (shown.best_craft && uses.best_craft) {
        add_pair(rows, make_label("Craft:", tiny_font, config::TRADER_COLOR, "craft_label"),
                 make_label(craft_text(*uses.best_craft), tiny_font, config::TEXT_COLOR, "craft_value"), 5, 1);
    }
}

// Whether add_use_rows has anything to show.
bool has_use_rows(const PriceInfo& info, const ValueRows& shown) {
    if (shown.ammo && info.ammo) return true;
    if (shown.armor && info.armor) return true;
    if (!info.uses) return false;
    const ItemUses& u = *info.uses;
    return (shown.uses && u.barters + u.crafts + u.bartered_from + u.crafted_from > 0) ||
           (shown.best_craft && u.best_craft);
}

// Below the prices: per slot, best sale, flea after fee, what needs the item;
// after a separator, and only the rows that have something to show.
void add_value_rows(QVBoxLayout* rows, const PriceInfo& info, const ValueRows& shown, const QFont& normal_font,
                    const QFont& small_font) {
    const std::optional<ItemValue>& value = info.value;
    const bool per_slot = shown.per_slot && value && value->per_slot;
    const bool best_sale = shown.best_sale && value && value->best_sale;
    const bool flea_net = shown.flea_after_fee && value && flea_worth_showing(*value);
    const std::string needed = shown.needed && info.needs ? needs_text(*info.needs) : std::string();
    const bool uses = has_use_rows(info, shown);
    if (!per_slot && !best_sale && !flea_net && needed.empty() && !uses) return;

    add_separator(rows);
    if (per_slot) {
        add_pair(rows, make_label("Per slot:", normal_font, config::TEXT_COLOR, "per_slot_label"),
                 make_label(PriceTooltip::format_price(static_cast<double>(*value->per_slot)), normal_font,
                            per_slot_colour(*value->per_slot, shown.per_slot_threshold), "per_slot_value"),
                 5, 2);
    }
    if (best_sale) {
        const Sale& sale = *value->best_sale;
        add_pair(rows, make_label("Best sale:", normal_font, config::TEXT_COLOR, "best_sale_label"),
                 make_label(sale.where + " " + PriceTooltip::format_price(static_cast<double>(sale.price)), normal_font,
                            config::TEXT_COLOR, "best_sale_value"),
                 5, 2);
    }
    if (flea_net) {
        QLabel* fee = nullptr;
        if (value->flea_fee)
            fee = make_label("fee " + PriceTooltip::format_price(static_cast<double>(*value->flea_fee)),
                             arial(7, false), config::TEXT_COLOR, "flea_fee");
        add_pair(rows, make_label("Flea after fee:", small_font, config::FLEA_COLOR, "flea_net_label"),
                 make_label(PriceTooltip::format_price(static_cast<double>(*value->flea_net)), small_font,
                            config::TEXT_COLOR, "flea_net_value"),
                 5, 2, fee);
    }
    if (!needed.empty()) {
        add_pair(rows, make_label("Needed:", small_font, config::TEXT_COLOR, "needed_label"),
                 make_label(needed, small_font, config::TEXT_COLOR, "needed_value"), 5, 2);
    }
    if (uses) add_use_rows(rows, info, shown, small_font, arial(7, false));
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

bool on_ui_thread(const QObject* ui) { return QThread::currentThread() == ui->thread(); }

}  // namespace

PriceTooltip::PriceTooltip(QWidget* master) {
    ui_ = new QObject;
    if (QCoreApplication* app = QCoreApplication::instance()) ui_->moveToThread(app->thread());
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
    QMetaObject::invokeMethod(ui_, std::forward<F>(work), Qt::QueuedConnection);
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

    const QFont title_font = arial(10, true);
    const QFont normal_font = arial(9, false);
    const QFont small_font = arial(8, false);

    const std::string name = info.name.empty() ? "Unknown Item" : info.name;
    const double flea = info.flea_price.value_or(0.0);
    const double avg = info.avg_24h.value_or(0.0);

    QLabel* name_label = make_label(name, title_font, config::HIGHLIGHT_COLOR, "name", QMargins(5, 3, 5, 3));
    if (info.mode != GameMode::regular) {
        // Other economies' prices differ from PvP's: a quiet mark says whose these are.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 5, 0);
        row->setSpacing(0);
        row->addWidget(name_label);
        row->addWidget(make_label(std::string(game_mode_label(info.mode)), arial(7, true), config::HIGHLIGHT_COLOR,
                                  "mode_mark"),
                       0, Qt::AlignVCenter);
        row->addStretch(1);
        rows_->addLayout(row);
    } else {
        rows_->addWidget(name_label);
    }

    if (!info.short_name.empty() && info.short_name != name) {
        rows_->addWidget(make_label("(" + info.short_name + ")", small_font, config::TEXT_COLOR, "short_name",
                                    QMargins(5, 0, 5, 0)));
    }

    if (const auto age = age_text(info.list_updated)) {
        rows_->addWidget(make_label(age->text, arial(7, false), age->stale ? config::WARNING_COLOR : config::MUTED_COLOR,
                                    "prices_age", QMargins(5, 0, 5, 1)));
    }

    add_separator(rows_);

    if (sections_.flea && flea > 0) {
        QLabel* trend = nullptr;
        const std::optional<double> change = info.value ? info.value->trend_48h : std::nullopt;
        if (const auto mark = value_rows_.trend ? trend_text(change) : std::nullopt)
            trend = make_label(*mark, small_font, *change > 0 ? config::TREND_UP_COLOR : config::TREND_DOWN_COLOR,
                               "trend_mark");
        add_pair(rows_, make_label("Flea Market:", normal_font, config::FLEA_COLOR, "flea_label"),
                 make_label(format_price(flea), normal_font, config::TEXT_COLOR, "flea_value"), 5, 2, trend);
    }
    if (sections_.avg_24h && avg > 0) {
        add_pair(rows_, make_label("24h Ø:", small_font, config::TEXT_COLOR, "avg_label"),
                 make_label(format_price(avg), small_font, config::TEXT_COLOR, "avg_value"), 5, 2);
    }
    if (sections_.traders && !info.trader_prices.empty()) {
        add_separator(rows_);
        rows_->addWidget(
            make_label("Trader Verkauf:", small_font, config::TRADER_COLOR, "trader_heading", QMargins(5, 0, 5, 0)));
        const std::size_t shown = std::min<std::size_t>(3, info.trader_prices.size());
        for (std::size_t i = 0; i < shown; ++i) {
            const TraderPrice& tp = info.trader_prices[i];
            add_pair(rows_, make_label(tp.trader, small_font, config::TEXT_COLOR, "trader_name"),
                     make_label(format_price(tp.price.value_or(0.0)), small_font, config::TEXT_COLOR, "trader_value"),
                     10, 1);
        }
    }
    add_value_rows(rows_, info, value_rows_, normal_font, small_font);

    // The title never shows (no frame) but lets the window system tell which item is up.
    tooltip_->setWindowTitle(QString::fromStdString(name));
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

std::string PriceTooltip::format_price(double value) {
    double whole = std::trunc(value);
    if (!std::isfinite(whole)) whole = 0;
    // Beyond 64 bits is no price; clamp rather than overflow.
    whole = std::clamp(whole, -9.0e18, 9.0e18);
    const auto n = static_cast<std::int64_t>(whole);
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (std::size_t i = first; i < digits.size(); i += 3) {
        out.push_back(',');
        out.append(digits, i, 3);
    }
    if (n < 0) out.insert(out.begin(), '-');
    out.push_back(' ');
    out.append(config::CURRENCY_SYMBOL);
    return out;
}
