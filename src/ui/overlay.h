#pragma once
// The price tooltip: a small frameless window beside the pointer, on top of
// the game. Callers on any thread only queue work; the window itself is made,
// filled, moved and hidden on the UI thread, in the order of the requests.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <QPoint>
#include <QPointer>

#include "base/desktop.h"
#include "ui/price_chart.h"
#include "ui/price_rows.h"
#include "ui/tooltip.h"

class QObject;
class QWidget;
class QVBoxLayout;

struct WidgetPool;

class PriceTooltip : public Tooltip {
public:
    // Without a master the tooltip makes a hidden root of its own.
    // Construct on the UI thread.
    explicit PriceTooltip(QWidget* master = nullptr);
    ~PriceTooltip() override;
    PriceTooltip(const PriceTooltip&) = delete;
    PriceTooltip& operator=(const PriceTooltip&) = delete;

    void show_price_info(const PriceInfo& info, int x, int y) override;
    void hide() override;
    void update_position(int x, int y) override;
    void destroy() override;
    void run_event_loop() override;
    // Queued like the prices, so it counts for every price asked for after it.
    void set_value_rows(const ValueRows& rows) override;
    // Queued like the prices; the chart grows the window downwards and
    // never moves it.
    void show_price_history(const PriceHistory& history) override;

    // "1,234,567 ₽": cut toward zero, groups of three (ui/price_rows.h).
    static std::string format_price(double value);
    // Top-left corner for a w x h window at pointer (x, y), kept on the
    // pointer's monitor; desktop pixels throughout.
    static QPoint place_for(int x, int y, int w, int h, const DesktopRect& monitor);

    // Which price rows are shown (ui/price_rows.h: constants decide, tests
    // vary them; the value rows below them are the player's, set_value_rows).
    using Sections = PriceSections;
    void set_sections(const Sections& sections) { sections_ = sections; }

    // For inspection on the UI thread.
    QWidget* root() const { return root_; }
    QWidget* tooltip() const { return tooltip_; }
    QWidget* frame() const { return frame_; }
    bool is_visible() const { return is_visible_; }
    // Null until a first chart was drawn; hidden while the item has none.
    PriceChart* chart() const { return chart_; }

private:
    void create_tooltip();
    void _warm_up();
    void _show_price_info_internal(const PriceInfo& info, int x, int y);
    void _place(int x, int y);
    void _show_chart(const PriceHistory& history);
    void _destroy_internal();
    template <class F>
    void queue(F&& work);

    QObject* ui_ = nullptr;  // lives on the UI thread; queued work runs in its thread
    QPointer<QWidget> root_;
    bool owns_root_ = false;
    QPointer<QWidget> tooltip_;
    QPointer<QWidget> frame_;
    QVBoxLayout* rows_ = nullptr;
    std::unique_ptr<WidgetPool> pool_;  // the tooltip's labels, reused item after item
    bool is_visible_ = false;
    bool destroyed_ = false;
    bool warmed_up_ = false;  // the fonts laid out once (_warm_up)
    Sections sections_;
    ValueRows value_rows_;
    QPointer<PriceChart> chart_;
    std::string shown_item_;  // the item shown, its id, for the chart that follows
    GameMode shown_mode_ = GameMode::regular;

    std::mutex root_mutex_;
    std::condition_variable root_gone_;
    bool root_destroyed_ = false;
};
