#pragma once
// The price window's chart of an item's last 7 days: the price as a line
// with the lowest listing shaded below it, under a separator like the
// window's others that begins with the span ("7 days ────"). Its width
// follows the window's, never widens it.

#include <cstdint>
#include <vector>

#include <QPolygonF>
#include <QString>
#include <QWidget>

#include "base/price_history.h"

class PriceChart : public QWidget {
public:
    explicit PriceChart(QWidget* parent = nullptr);

    // Takes the points to draw; false, and nothing changes, with fewer than
    // two that have a price (above 0). now_ms (since the epoch) dates a week that
    // ended more than a day before.
    bool set_points(const std::vector<PricePoint>& points, std::int64_t now_ms);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kPlotHeight = 40;
    static constexpr int kSide = 5;  // as the rows' side space
    static constexpr int kBelow = 3;
    // "7 days", or "7 days to 3 Aug" for a week long past.
    const QString& caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int above_;  // the separator row with its caption
    std::vector<PricePoint> points_;
    std::int64_t newest_ms_ = 0;
    QString caption_;
};
