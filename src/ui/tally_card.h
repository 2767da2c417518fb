#pragma once
// The control window's card of the raid's tally: a short list of the items
// priced this session, newest first (name, best sale, per slot), their
// total, "Clear", and "Copy", which puts the list on the clipboard as CSV.
// A widget of the UI thread.

#include <functional>

#include <QFont>
#include <QFrame>

#include "ui/raid_tally.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class TallyCard : public QFrame {
public:
    struct Fonts {
        QFont title;  // the card's heading
        QFont text;  // the list
        QFont bold;  // the total and the buttons
    };
    // clock: for the tally (RaidTally).
    explicit TallyCard(const Fonts& fonts, std::function<double()> clock = {});

    void add(const PriceInfo& info);
    void clear();
    void copy() const;

    const RaidTally& tally() const { return tally_; }
    QTreeWidget* list() const { return list_; }
    QLabel* total() const { return total_; }
    QPushButton* clear_button() const { return clear_button_; }
    QPushButton* copy_button() const { return copy_button_; }

    // The rows the list shows without scrolling.
    static constexpr int kRowsShown = 4;

private:
    void _show_total();

    RaidTally tally_;
    QTreeWidget* list_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* clear_button_ = nullptr;
    QPushButton* copy_button_ = nullptr;
};
