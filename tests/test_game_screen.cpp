// The stash renderer draws what the game shows, at each of its scales: dark
// screens, the framed tooltip with light text of the game's size, labels in
// the reader's capture, slashed zeros, and tooltips placed by each rule.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>

#include "game_screens.h"

namespace {

using game_screens::k1080;
using game_screens::k1440;
using game_screens::k2160;
using gamescreen::Placement;

// qGray weighs the channels 11, 16 and 5 parts in 32. The fill RGB(26, 26, 26) comes out as 26 and
// the frame RGB(82, 89, 90) as 2776 / 32 = 86, so the frame is neither dark (at most 40) nor light
// (128 and up) to the checks below.
int grey_at(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

// The area must lie inside the image and must not be empty, since its size is the divisor.
double dark_share(const QImage& image, const QRect& area) {
    long dark = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <= here and in the
    // loops further down.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) dark += grey_at(image, x, y) <= 40;
    return static_cast<double>(dark) / (static_cast<double>(area.width()) * area.height());
}

// What a screen of each size must give. At 1440 lines the frame stays 1 px, because round(1.33) is
// 1; at 2160 lines it is 2 px.
struct Scale {
    QSize screen;
    double scale;
    int frame;  // round(scale)
};
const Scale kScales[] = {{k1080, 1.0, 1}, {k1440, 4.0 / 3.0, 1}, {k2160, 2.0, 2}};

class GameScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { game_screens::items(); }
    // A fatal failure in SetUp keeps the test's body from running, so no pixels are measured in a
    // substitute font.
    void SetUp() override { ASSERT_TRUE(gamescreen::game_font_installed()) << gamescreen::kFontFamily; }
};

TEST_F(GameScreen, DrawsTheGamesLookAtEachScale) {
    // Flat-topped capitals: their light rows are the cap height.
    const gamescreen::Item item{"id", "HEXTILE HELMET", "HXT"};
    for (const Scale& sc : kScales) {
        SCOPED_TRACE(sc.screen.height());
        const gamescreen::Stash stash(game_screens::items(), sc.screen, 3);
        EXPECT_EQ(stash.scale(), sc.scale);
        // The cell is 64 px at scale 1, lround(85.33) = 85 at 4/3 and 128 at 2.
        EXPECT_EQ(stash.cell(), std::lround(64 * sc.scale));
        const QPoint at = stash.cell_rect(stash.columns() / 3, stash.rows() / 2).center();
        const auto tip = stash.tooltip_for(item, at, Placement::Centred, 11);
        const QImage image = stash.picture(at, tip);
        // Fatal, because the pixel reads below take their coordinates from sc.screen.
        ASSERT_EQ(image.size(), sc.screen);

        // Dark all over, and around the tooltip too: darkness alone does not find it.
        EXPECT_GT(dark_share(image, image.rect()), 0.5);
        const QRect capture = game_screens::first_capture(at, sc.screen);
        EXPECT_GT(dark_share(image, capture), 0.3);

        // The frame, round(scale) px of RGB(82, 89, 90), then the dark inside.
        const QRect r = tip.rect;
        // Each turn checks one ring of the frame, from the outside in, at the middles of its four
        // sides and at two opposite corners. At scale 2 that is rings 0 and 1.
        for (int i = 0; i < sc.frame; ++i)
            for (const QPoint p : {QPoint(r.left() + i, r.center().y()), QPoint(r.right() - i, r.center().y()),
                                   QPoint(r.center().x(), r.top() + i), QPoint(r.center().x(), r.bottom() - i),
                                   r.topLeft() + QPoint(i, i), r.bottomRight() - QPoint(i, i)})
                EXPECT_EQ(QColor(image.pixel(p)), QColor(82, 89, 90)) << p.x() << "," << p.y();
        // The first pixel diagonally inside the frame: with a 2 px frame, the third column and the
        // third row of the box.
        EXPECT_EQ(QColor(image.pixel(r.left() + sc.frame, r.top() + sc.frame)), QColor(26, 26, 26));
        // One pixel further left must have another colour, or the frame would be reaching out of
        // the rectangle the tooltip reports.
        const QColor outside(image.pixel(r.left() - 1, r.center().y()));
        EXPECT_NE(outside, QColor(82, 89, 90));

        // Light text of the game's size: cap height 10-12 px at 1080p, scaled.
        int brightest = 0, top = r.bottom(), bottom = r.top(), leftmost = r.right();
        // The bounds start inside out, top at the box's bottom and bottom at its top, so the first
        // light pixel sets them all. If there is none, the height comes out negative or tiny and
        // the size check fails.
        for (int y = r.top() + sc.frame; y <= r.bottom() - sc.frame; ++y)
            for (int x = r.left() + sc.frame; x <= r.right() - sc.frame; ++x) {
                const int g = grey_at(image, x, y);
                brightest = std::max(brightest, g);
                // The commas keep all three updates under the one if. From 128 up counts as text,
                // which leaves out the frame's 86 and the fainter edges of the letters.
                if (g >= 128) top = std::min(top, y), bottom = std::max(bottom, y), leftmost = std::min(leftmost, x);
            }
        // The text is light grey, so both a dim text and a pure white one (255) fail.
        EXPECT_GE(brightest, 220);
        EXPECT_LE(brightest, 240);
        // Both end rows are inside, hence the + 1. The height may be 9 to 13 px at scale 1, 13 to
        // 17 at 4/3 and 19 to 25 at 2.
        EXPECT_GE(bottom - top + 1, 10 * sc.scale - 1);
        EXPECT_LE(bottom - top + 1, 12 * sc.scale + 1);
        EXPECT_GE(leftmost - r.left(), sc.frame + 5 * sc.scale) << "padding";

        // Short names of the cells in light text inside the capture, beside the
        // tooltip: what differs from the same stash with no short names.
        std::vector<gamescreen::Item> unlabelled = game_screens::items();
        // The items are a copy, so clearing the names leaves the shared list as it was.
        for (auto& it : unlabelled) it.short_name.clear();
        // The same seed, pointer and tooltip as above, so that the short names are the one thing
        // that differs between the two pictures.
        const QImage bare = gamescreen::Stash(unlabelled, sc.screen, 3).picture(at, tip);
        int label_pixels = 0;
        for (int y = capture.top(); y <= capture.bottom(); ++y)
            for (int x = capture.left(); x <= capture.right(); ++x)
                label_pixels +=
                    !r.contains(x, y) && image.pixel(x, y) != bare.pixel(x, y) && grey_at(image, x, y) >= 180;
        // Ink grows with the area, so the limit goes by the scale squared: 30 pixels at scale 1,
        // about 53 at 4/3 and 120 at 2.
        EXPECT_GT(label_pixels, 30 * sc.scale * sc.scale);
    }
}

TEST_F(GameScreen, WritesEveryZeroSlashedAtTheDigitsWidth) {
    const QFont font = gamescreen::game_font(40);
    QImage image(200, 60, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    image.fill(Qt::black);
    QPainter p(&image);
    p.setPen(Qt::white);
    gamescreen::draw_text(p, QPointF(10, 45), font, "0");
    // Painting ends before the pixels are read.
    p.end();
    // The glyph's middle: hollow in a plain zero, crossed by the slash here.
    auto middle = [](const QImage& img) {
        // Finds the box around the light pixels, then takes the brightest of the 3 by 3 pixels at
        // its middle; the extra pixel on each side makes up for the halves lost in the integer
        // division. A blank image leaves left at 200 and right at 0, and gives a brightness of 0.
        int left = img.width(), right = 0, top = img.height(), bottom = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (grey_at(img, x, y) > 128)
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                    bottom = std::max(bottom, y);
        int brightest = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                brightest = std::max(brightest, grey_at(img, (left + right) / 2 + dx, (top + bottom) / 2 + dy));
        return std::make_pair(brightest, right - left + 1);
    };
    QImage plain(image.size(), QImage::Format_RGB32);
    plain.fill(Qt::black);
    QPainter q(&plain);
    q.setPen(Qt::white);
    // The same font at the same spot, but through plain drawText: this shows what the font's own
    // zero looks like.
    q.setFont(font);
    q.drawText(QPointF(10, 45), "0");
    q.end();
    const auto [slashed_middle, slashed_width] = middle(image);
    EXPECT_GT(slashed_middle, 160);
    // The font's zero is hollow, so the light middle found above comes from draw_text and not from
    // the font.
    EXPECT_LT(middle(plain).first, 40);
    EXPECT_LE(slashed_width, gamescreen::text_width(font, "0") + 1);
    // Text is laid out with a digit's width for each zero, not the wider letter's.
    const int parts =
        gamescreen::text_width(font, "GSSh-") + gamescreen::text_width(font, "0") + gamescreen::text_width(font, "1");
    // Each of the three widths may have been rounded by itself, so their sum may be off by 2 px.
    EXPECT_LE(std::abs(gamescreen::text_width(font, "GSSh-01") - parts), 2);
    // 0xD8 is the letter Ø, whose width would show if the layout measured that letter in place of
    // the zero.
    EXPECT_LT(gamescreen::text_width(font, "GSSh-01"),
              gamescreen::text_width(font, QString("GSSh-") + QChar(0xD8) + "1"));
}

TEST_F(GameScreen, PlacesTheTooltipByEachRuleAndKeepsItOnTheScreen) {
    for (const Scale& sc : kScales) {
        SCOPED_TRACE(sc.screen.height());
        const double s = sc.scale;
        // The sizes lose their fraction on the way to int: at 4/3 the height is 34, from 34.67.
        const QSize box(240 * s, 26 * s);
        const QPoint at(sc.screen.width() / 3, sc.screen.height() / 2);
        // Gathers the different left edges, to show that the seed really moves the box.
        std::set<int> lefts;
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            const QRect a = gamescreen::place_tooltip(box, at, Placement::Anchored, s, sc.screen, seed);
            // Anchored goes by the scale: the left edge is 12 to 24 px right of the pointer at
            // scale 1 and 24 to 48 px at scale 2.
            EXPECT_GE(a.left() - at.x(), std::floor(12 * s));
            EXPECT_LE(a.left() - at.x(), std::ceil(24 * s));
            // QRect's center() is a whole pixel, so the half brings it near the true middle. The
            // middle sits 20 px above the pointer, times the scale, and may stray by 3 px, times
            // the scale, plus one for rounding.
            EXPECT_LE(std::abs(a.center().y() + 0.5 - (at.y() - 20 * s)), 3 * s + 1);
            lefts.insert(a.left());
            const QRect c = gamescreen::place_tooltip(box, at, Placement::Centred, s, sc.screen, seed);
            // Centred does not go by the scale: its middle is about 200 px right of the pointer
            // and 20 px above it on each screen.
            EXPECT_LE(std::abs(c.center().x() + 0.5 - (at.x() + 200)), 13);
            EXPECT_LE(std::abs(c.center().y() + 0.5 - (at.y() - 20)), 5);
            EXPECT_EQ(a.size(), box);
        }
        EXPECT_GE(lefts.size(), 8u) << "the offsets vary";
        // Three pixels from the right edge and two from the top, a box put right of and above the
        // pointer would leave the screen on both sides, so the placing has to push it back.
        const QPoint corner(sc.screen.width() - 3, 2);
        const QRect kept = gamescreen::place_tooltip(box, corner, Placement::Anchored, s, sc.screen, 1);
        EXPECT_TRUE(QRect(QPoint(0, 0), sc.screen).contains(kept));
    }
}

TEST_F(GameScreen, NamesGiveBoxesLikeTheGamesFewNarrowAndRarelyTwoLines) {
    int narrow = 0, two_lines = 0, widest = 0;
    for (const auto& it : game_screens::items()) {
        const auto lines = gamescreen::tooltip_lines(it.name, 1.0);
        const QSize size = gamescreen::tooltip_size(lines, 1.0);
        narrow += size.width() < 100;
        two_lines += lines.size() == 2;
        widest = std::max(widest, size.width());
    }
    // As a double, so that the shares below are not cut to 0 by integer division.
    const double n = static_cast<double>(game_screens::items().size());
    EXPECT_GT(narrow / n, 0.05);
    EXPECT_LT(narrow / n, 0.2);
    // Two lines must occur, but in less than one name of a hundred.
    EXPECT_GT(two_lines, 0);
    EXPECT_LT(two_lines / n, 0.01);
    EXPECT_LE(widest, 600);
    // The third argument lowers the width limit to 100, which forces a break at the space.
    const auto wrapped = gamescreen::tooltip_lines("Immobilizing splint", 1.0, 100);
    ASSERT_EQ(wrapped, QStringList({"Immobilizing", "splint"}));
    EXPECT_GT(gamescreen::tooltip_size(wrapped, 1.0).height(), gamescreen::tooltip_size({"splint"}, 1.0).height() + 12);
}

// The player's gamma and brightness reach every pixel: frame, fill, text and
// stash alike, by per channel out = clamp(255 * (in / 255) ^ (1 / gamma) + shift).
TEST_F(GameScreen, GammaAndBrightnessMoveEveryPixelByTheFormula) {
    // Worked for 82 at gamma 0.6: 255 * (82 / 255) ^ (1 / 0.6) = 38.5, rounded to 38; with a shift
    // of -25 it is 13. For 26 the curve gives 6, and the same shift takes it below zero, to 0.
    const struct {
        double gamma;
        int shift;
        QColor frame, fill;  // worked out by hand from RGB(82, 89, 90) and RGB(26, 26, 26)
    } cases[] = {
        {0.6, 0, {38, 44, 45}, {6, 6, 6}},        {1.6, 0, {125, 132, 133}, {61, 61, 61}},
        {1.0, -25, {57, 64, 65}, {1, 1, 1}},      {1.0, 25, {107, 114, 115}, {51, 51, 51}},
        {0.6, -25, {13, 19, 20}, {0, 0, 0}},  // the fill clamped at black
        {1.6, 25, {150, 157, 158}, {86, 86, 86}},
    };
    game_screens::Case plain_case{"plain", k1080, "Salewa first aid kit", Placement::Anchored};
    const auto plain = game_screens::make(plain_case);
    ASSERT_TRUE(plain.tooltip);
    const QRect r = plain.tooltip->rect;
    // OpenCV keeps a pixel as blue, green, red and is asked by row first, so both the channels and
    // the coordinates are turned round here.
    auto colour = [](const cv::Mat& m, QPoint p) {
        const auto& v = m.at<cv::Vec3b>(p.y(), p.x());
        return QColor(v[2], v[1], v[0]);
    };
    // The untouched picture must have the known colours first, as the table was worked out from
    // them. The point one pixel in is already fill, because the frame is 1 px at this size.
    ASSERT_EQ(colour(plain.image, r.topLeft()), QColor(82, 89, 90));
    ASSERT_EQ(colour(plain.image, r.topLeft() + QPoint(1, 1)), QColor(26, 26, 26));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << ", brightness " << c.shift);
        // A copy that differs in the look alone, so that each pixel has its partner at the same
        // place in the plain picture.
        game_screens::Case looked_case = plain_case;
        looked_case.look = {c.gamma, c.shift};
        const auto looked = game_screens::make(looked_case);
        ASSERT_TRUE(looked.tooltip);
        EXPECT_EQ(looked.tooltip->rect, r);
        EXPECT_EQ(colour(looked.image, r.topLeft()), c.frame);
        EXPECT_EQ(colour(looked.image, r.bottomRight()), c.frame);
        EXPECT_EQ(colour(looked.image, r.topLeft() + QPoint(1, 1)), c.fill);
        // Every pixel of the screen, through the same curve.
        auto want = [&](int v) {
            // Rounded before the shift is added and clamped after it: 26 at gamma 1.6 gives 61,
            // and with 25 more 86.
            const double lifted = std::round(255 * std::pow(v / 255.0, 1 / c.gamma));
            return std::clamp(static_cast<int>(lifted) + c.shift, 0, 255);
        };
        // Wrong channels are counted and checked once, which spares a message for each pixel. Both
        // pictures have the same channel order, so nothing is swapped here.
        long off = 0;
        for (int y = 0; y < plain.image.rows; ++y)
            for (int x = 0; x < plain.image.cols; ++x) {
                const auto& a = plain.image.at<cv::Vec3b>(y, x);
                const auto& b = looked.image.at<cv::Vec3b>(y, x);
                for (int ch = 0; ch < 3; ++ch) off += b[ch] != want(a[ch]);
            }
        EXPECT_EQ(off, 0);
    }
}

// Reads and parses the whole file at each call, so loops over many items should stop early. An id
// the locale lacks gives an empty object.
QJsonObject locale_entry(const char* code, const QString& id) {
    QFile file(QStringLiteral(BRIMLOOK_TEST_DATA "/locales/%1.json").arg(code));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object().value(id).toObject();
}

// Screens in another language: the locale's names, drawn in a font that has
// the script, in a box that fits the text.
TEST_F(GameScreen, DrawsTheLocalesNamesInAFontWithTheScript) {
    const struct {
        const char* code;
        const char* family;
    } cases[] = {
        {"ru", "Roboto Condensed"}, {"ch", "Noto Sans CJK SC"},
        {"zh", "Noto Sans CJK SC"},  // the price files' code for it
        {"jp", "Noto Sans CJK JP"}, {"kr", "Noto Sans CJK KR"},
    };
    const gamescreen::Item* english = game_screens::find_item("Portable defibrillator");
    ASSERT_TRUE(english);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const GameLanguage* language = find_game_language(c.code);
        ASSERT_TRUE(language);
        // The file is found by the language's game_code rather than by the code of the case, which
        // may be the price files' one.
        const QJsonObject entry = locale_entry(language->game_code.data(), english->id);
        // The item is asked for by its English name; the language decides what the tooltip then
        // shows.
        game_screens::Case screen{"", k1080, "Portable defibrillator", Placement::Anchored};
        screen.language = c.code;
        const auto shown = game_screens::make(screen);
        ASSERT_TRUE(shown.tooltip);
        EXPECT_EQ(shown.tooltip->name, entry.value("name").toString());
        // Without this, a name left in English could pass wherever the locale's entry happened to
        // equal it.
        EXPECT_NE(shown.tooltip->name, english->name);
        EXPECT_EQ(shown.tooltip->font_family, c.family);

        // The font is there and has every character: no boxes for missing glyphs.
        const QFont font = gamescreen::game_font(15, c.family);
        // QFont keeps the family that was asked for; QFontInfo tells the one in use, so a
        // substituted font shows here.
        EXPECT_EQ(QFontInfo(font).family(), c.family);
        const QFontMetricsF fm(font);
        // Taken as whole code points, so that a character stored as a surrogate pair is looked up
        // as one.
        for (const uint code_point : shown.tooltip->name.toUcs4())
            EXPECT_TRUE(fm.inFontUcs4(code_point)) << std::hex << code_point;

        // The framed box, beside the pointer, as wide as the text it holds.
        const QRect r = shown.tooltip->rect;
        EXPECT_GT(r.left(), shown.pointer.x());
        EXPECT_LT(r.top(), shown.pointer.y());
        EXPECT_GE(r.height(), 22);
        EXPECT_LE(r.height(), 34);
        const auto& frame = shown.image.at<cv::Vec3b>(r.top(), r.left());
        EXPECT_EQ(QColor(frame[2], frame[1], frame[0]), QColor(82, 89, 90));
        int ink = 0, leftmost = r.right(), rightmost = r.left();
        // The strict bounds and the + 1 leave out the 1 px frame.
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            for (int x = r.left() + 1; x < r.right(); ++x) {
                const auto& v = shown.image.at<cv::Vec3b>(y, x);
                // Green alone serves as the brightness: it is 89 in the frame and 26 in the fill,
                // both under 128.
                if (v[1] < 128) continue;
                ++ink;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        EXPECT_GT(ink, 8 * shown.tooltip->name.size());
        EXPECT_LE(leftmost - r.left(), 10);
        // A space at the end of a name widens the box but leaves no ink, so the right margin may
        // be larger by one space.
        EXPECT_LE(r.right() - rightmost, 12 + gamescreen::text_width(font, " ")) << "a trailing space is the locale's";
    }
}

TEST_F(GameScreen, ALanguagesScreensHoldOnlyTheItemsItsLocaleNames) {
    const GameLanguage& russian = *find_game_language("ru");
    const auto& local = game_screens::items(russian);
    EXPECT_LT(local.size(), game_screens::items().size());
    EXPECT_GT(local.size(), game_screens::items().size() * 3 / 4);
    // The two iterators come from separate calls, so items() has to return the same list each
    // time. The search ends at the first item without a Russian entry.
    const auto absent = std::find_if(game_screens::items().begin(), game_screens::items().end(),
                                     [&](const auto& it) { return locale_entry("ru", it.id).isEmpty(); });
    ASSERT_NE(absent, game_screens::items().end());
    for (const auto& it : local) ASSERT_NE(it.id, absent->id);
    game_screens::Case screen{"", k1080, absent->name.toStdString(), Placement::Anchored};
    screen.language = "ru";
    // An item the locale does not name is refused, not shown under its English name.
    EXPECT_THROW(game_screens::make(screen), std::runtime_error);

    // The cells' short names are the locale's too.
    const gamescreen::Stash stash(local, k1080, 3, 0, gamescreen::font_family(russian));
    int localized = 0;
    for (const auto& piece : stash.pieces()) {
        const auto& it = stash.item(piece);
        EXPECT_EQ(it.short_name, locale_entry("ru", it.id).value("shortName").toString());
        // Some short names may be alike in both languages, so the test asks for more than 20 that
        // differ and not for all of them.
        localized += it.short_name != game_screens::find_item(it.english_name.toStdString())->short_name;
        // Enough is known at 21, and each further piece would parse the locale file twice more or
        // so.
        if (localized > 20) break;
    }
    EXPECT_GT(localized, 20);
    game_screens::Case unknown{"", k1080, "Portable defibrillator", Placement::Anchored};
    unknown.language = "xx";
    EXPECT_THROW(game_screens::make(unknown), std::runtime_error);
}

TEST_F(GameScreen, TheSameSeedDrawsTheSameScreenAndAnotherSeedAnotherOne) {
    const auto& items = game_screens::items();
    // The third argument is the seed; the fourth is the place in the list where the filling
    // starts, 0 unless given.
    const gamescreen::Stash a(items, k1080, 5), b(items, k1080, 5), c(items, k1080, 6), d(items, k1080, 5, 100);
    EXPECT_EQ(a.image(), b.image());
    EXPECT_NE(a.image(), c.image());
    ASSERT_FALSE(d.pieces().empty());
    EXPECT_EQ(d.pieces().front().item, 100u);
    EXPECT_EQ(a.pieces()[1].item, 1u) << "items in list order";
}

}  // namespace
