#pragma once
// The control window's running light.

#include <QColor>
#include <QWidget>

// 12 x 12 drawing area with a borderless circle from (2, 2) to (10, 10).
class StatusDot : public QWidget {
public:
    StatusDot();
    void set_colour(const QColor& c);
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour_;
};
