#pragma once
// The manual scale prompt of the calibration.

#include <QInputDialog>
#include <QString>

// A game scale as the window writes it: "1.25".
QString two_decimals(double v);

// A spin box would turn a typed 2.5 into 2.0 and accept that; here any
// entry outside 0.5 to 2.0 is refused with a message and the prompt stays open.
class ScalePrompt : public QInputDialog {
public:
    static constexpr double kMin = 0.5;
    static constexpr double kMax = 2.0;

    ScalePrompt(QWidget* parent, double current);
    double value() const;
    void done(int result) override;

private:
    bool acceptable() const;
};
