/*
 * Shows a RaidTally as a short list with a total below it. The tally holds the data and the
 * widgets are a view of it: add() and clear() change the tally first, then the list, then the
 * total, and a new way to change the tally must do the same to keep them in step. copy() takes its
 * text from the tally, not from the rows on screen. The two buttons call the same public methods
 * as other code does.
 */
#include "ui/tally_card.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/price_rows.h"
#include "ui/style.h"

namespace {

// A double holds whole numbers exactly up to 2^53, so the conversion loses nothing at ordinary
// prices.
QString price_text(long long roubles) {
    return QString::fromStdString(format_price(static_cast<double>(roubles)));
}

// PlainText stops Qt from guessing rich text from the content. Alignment is left to the caller.
QLabel* label(const QString& text, const QFont& font, const char* colour) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(colour));
    l->setPalette(pal);
    return l;
}

QPushButton* small_button(const char* text, const char* name, const QFont& font, const char* tip) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setFont(font);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setToolTip(tip);
    // The height follows the font: a line of 15 pixels gives a button of 21.
    b->setFixedSize(56, QFontMetrics(font).height() + 6);
    b->setStyleSheet(style::card_button_sheet());
    return b;
}

}  // namespace

TallyCard::TallyCard(const Fonts& fonts, std::function<double()> clock) : tally_(std::move(clock)) {
    setObjectName("tally_card");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(style::bg_card));
    setPalette(pal);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(15, 12, 15, 10);
    box->setSpacing(6);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    // The stretch of 1 gives the heading all spare width, which pushes the buttons to the right
    // edge.
    heading->addWidget(label("RAID TALLY", fonts.title, style::text_secondary), 1);
    copy_button_ = small_button("COPY", "tally_copy", fonts.bold, "The list on the clipboard, as CSV for a spreadsheet");
    clear_button_ = small_button("CLEAR", "tally_clear", fonts.bold, "Empty the list");
    heading->addWidget(copy_button_);
    heading->addWidget(clear_button_);
    box->addLayout(heading);

    list_ = new QTreeWidget;
    list_->setObjectName("tally_list");
    list_->setColumnCount(3);
    list_->setHeaderLabels({"Item", "Best sale", "Per slot"});
    list_->setRootIsDecorated(false);
    // Lets the view measure one row and reuse its height, which holds while each item is a single
    // line in the same font.
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFont(fonts.text);
    list_->header()->setFont(fonts.text);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionsMovable(false);
    // The name column takes what the two fixed ones leave. As there is no horizontal scroll bar, a
    // long name is cut short, and the tooltip set in add() shows it whole.
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    list_->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    const QFontMetrics metrics(fonts.text);
    // The fixed widths are measured from long sample texts in the list's font, plus 8 pixels;
    // wider text would be cut short.
    list_->header()->resizeSection(1, metrics.horizontalAdvance("Flea Market · 4,406,144 ₽") + 8);
    list_->header()->resizeSection(2, metrics.horizontalAdvance("4,406,144 ₽") + 8);
    list_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list_->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    list_->setStyleSheet(
        QString("QTreeWidget { background-color: %1; color: %2; border: none; }"
                "QHeaderView::section { background-color: %3; color: %4; border: none; padding: 0px 4px; }"
                "QTreeWidget::item { padding: 0px 0px; }")
            .arg(style::bg_dark, style::text_primary, style::bg_card, style::text_secondary));
    const int row = metrics.height() + 2;
    // Header, kRowsShown rows and 2 spare pixels. With a font 15 pixels high a row is 17 and the
    // header 19, so the list is 19 + 4 * 17 + 2 = 89.
    list_->setFixedHeight(metrics.height() + 4 + kRowsShown * row + 2);
    box->addWidget(list_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label("Total:", fonts.text, style::text_secondary), 1);
    total_ = label("", fonts.bold, style::text_primary);
    total_->setObjectName("tally_total");
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(total_);
    box->addLayout(bottom);

    QObject::connect(clear_button_, &QPushButton::clicked, this, [this] { clear(); });
    QObject::connect(copy_button_, &QPushButton::clicked, this, [this] { copy(); });
    _show_total();
}

void TallyCard::add(const PriceInfo& info) {
    // When the tally does not take the item, the list and the total stay as they are.
    if (!tally_.add(info)) return;
    // Relies on the tally putting the newest entry at the front; the row goes in at index 0 to
    // match.
    const RaidTally::Entry& entry = tally_.entries().front();
    auto* item = new QTreeWidgetItem;
    const QString name = QString::fromStdString(entry.name);
    item->setText(0, name);
    item->setToolTip(0, name);
    // An item without a best sale or a per-slot value keeps an empty cell.
    if (entry.best_sale)
        item->setText(1, QString::fromStdString(entry.best_sale->where) + " · " + price_text(entry.best_sale->price));
    if (entry.per_slot) item->setText(2, price_text(*entry.per_slot));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // From here the list owns the item and deletes it when cleared.
    list_->insertTopLevelItem(0, item);
    list_->scrollToTop();
    _show_total();
}

void TallyCard::clear() {
    tally_.clear();
    // Removes the rows but keeps the column headings.
    list_->clear();
    _show_total();
}

void TallyCard::copy() const { QGuiApplication::clipboard()->setText(QString::fromStdString(tally_.csv())); }

void TallyCard::_show_total() {
    const std::size_t n = tally_.entries().size();
    // The first arg() fills %1 and leaves %2 and %3 for the pair. One entry reads "1 item", while
    // 0 and 2 read "0 items" and "2 items".
    total_->setText(QString("%1 %2 · %3").arg(n).arg(n == 1 ? "item" : "items", price_text(tally_.total())));
}
