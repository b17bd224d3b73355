#include "core/MonthLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace core;

namespace {

// Text as a box: 5 pixels a character (6 when bold), points + 4 high. Drawing fills the
// box with the background colour and records the call.
class BoxText : public TextPainter {
public:
    struct Call {
        int x, y;
        std::string text;
        TextStyle style;
    };
    explicit BoxText(Image& image) : m_image(image) {}

    TextSize measure(const std::string& text, const TextStyle& style) override
    {
        return {static_cast<int>(text.size()) * (style.bold ? 6 : 5), style.points + 4};
    }
    void draw(int x, int y, const std::string& text, const TextStyle& style) override
    {
        const TextSize s = measure(text, style);
        fillRect(m_image, {x, y, x + s.width, y + s.height}, style.background);
        calls.push_back({x, y, text, style});
    }
    // The drawing of a day number, or null.
    const Call* day(int n) const
    {
        const auto it = std::find_if(calls.begin() + 8, calls.end(),
                                     [&](const Call& c) { return c.text == std::to_string(n); });
        return it == calls.end() ? nullptr : &*it;
    }

    std::vector<Call> calls;

private:
    Image& m_image;
};

const Colour kBorder = 0x808080, kFont = 0xC0C0C0, kHighlight = rgb(255, 0, 0), kHighlightFont = 0xFFFFFF,
             kNote = rgb(0, 0, 255);

MonthGridContent content(int year, int month, int day, int order)
{
    MonthGridContent c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.order = order;
    c.longDate = "Sunday, February 1, 2026";
    c.weekLetters = "MTWTFSS";
    c.highlightColour = kHighlight;
    c.noteFontColour = kNote;
    return c;
}

struct Drawn {
    Image image{400, 400, PixelFormat::pf8bit};
    BoxText text{image};
};

// The pixels of one line of the image as runs: "8. 10B 11." is black from 8, border from 10, black
// from 11 on. '.' black, 'B' border, 'H' highlight, 'F' font colour, '?' anything else. The line is
// row y from x0 to x1 inclusive, or with `column` set, column x0 from row y to row x1.
std::string runs(const Image& image, int x0, int y, int x1, bool column = false)
{
    std::string out;
    char last = 0;
    for (int i = column ? y : x0; i <= x1; ++i) {
        const Colour c = column ? image.pixel(x0, i) : image.pixel(i, y);
        const char k = c == kBlack       ? '.'
                       : c == kBorder    ? 'B'
                       : c == kHighlight ? 'H'
                       : c == kFont      ? 'F'
                                         : '?';
        if (k != last)
            out += (out.empty() ? "" : " ") + std::to_string(i) + k;
        last = k;
    }
    return out;
}

} // namespace

TEST(MonthLayout_FirstColumn, ByOrderAndWeekday)
{
    struct Case {
        int weekday, order, column;
    };
    const Case cases[] = {
        {1, 1, 1}, {1, 0, 7}, {2, 1, 2}, {2, 0, 1}, {7, 1, 7}, {7, 0, 6}, {1, -5, 1}, {4, 2, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.column, firstColumn(c.weekday, c.order)) << c.weekday << " order " << c.order;
}

TEST(MonthLayout_Header, LettersForBothOrders)
{
    const std::string letters = "MTWTFSS";
    std::string sundayFirst, mondayFirst;
    for (int k = 1; k <= 7; ++k) {
        sundayFirst += letters[headerLetterIndex(k, 1)];
        mondayFirst += letters[headerLetterIndex(k, 0)];
    }
    EXPECT_EQ("SMTWTFS", sundayFirst);
    EXPECT_EQ("MTWTFSS", mondayFirst);

    // And as drawn: seven bold 8-point letters at y + 23, centred on their columns.
    Drawn d;
    paintMonthGrid(d.image, 10, 10, content(2026, 2, 10, 0), d.text);
    // Column k: x + k S - S div 2 - 6 div 2 with x = 10 and S = 30.
    const int lefts[] = {22, 52, 82, 112, 142, 172, 202};
    for (int k = 1; k <= 7; ++k) {
        const auto& call = d.text.calls[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(std::string(1, letters[static_cast<std::size_t>(k - 1)]), call.text);
        EXPECT_EQ((TextStyle{8, true, kFont, kBorder}), call.style);
        EXPECT_EQ((Point{lefts[k - 1], 33}), (Point{call.x, call.y})) << "column " << k;
    }
}

// Day numbers where the layout table puts them, written out for months that begin on different
// days of the week, in both orders and at two cell sizes: the number n of cell (c, r) stands at
// (x + (c + 1) S - S div 2 - tw div 2 - 1, y + r S + S div 2 - th div 2 + 39). The stand-in text is
// 5 pixels a digit (6 bold) and S div 4 + 4 high: for S = 30 at (10, 20) a one-digit number stands at
// x 22 + 30c, a two-digit one at 19 + 30c (bold 18 + 30c), all at y 69 + 30r; for S = 25 at (5, 7)
// at x 15 + 25c, 12 + 25c (bold 11 + 25c) and y 53 + 25r.
TEST(MonthLayout_Days, NumbersStandWhereTheLayoutTablePutsThem)
{
    struct At {
        int n, x, y;
    };
    struct Case {
        const char* what;
        int year, month, order, today, left, top, size;
        std::size_t days;
        std::vector<At> at;
    };
    const Case cases[] = {
        {"February 2026 begins on a Sunday: column 1, four rows",
         2026,
         2,
         1,
         10,
         10,
         20,
         30,
         28,
         {{1, 22, 69}, {7, 202, 69}, {9, 52, 99}, {10, 78, 99}, {28, 199, 159}}},
        {"the same February with Monday first: column 7",
         2026,
         2,
         0,
         10,
         10,
         20,
         30,
         28,
         {{1, 202, 69}, {2, 22, 99}, {10, 48, 129}, {28, 169, 189}}},
        {"August 2026 begins on a Saturday: day 31 in the sixth row",
         2026,
         8,
         1,
         3,
         10,
         20,
         30,
         31,
         {{1, 202, 69}, {3, 51, 99}, {30, 19, 219}, {31, 49, 219}}},
        {"April 2026 begins on a Wednesday, Monday first",
         2026,
         4,
         0,
         15,
         10,
         20,
         30,
         30,
         {{1, 82, 69}, {15, 78, 129}, {30, 109, 189}}},
        {"September 2026 begins on a Tuesday; cells of 25 at (5, 7)",
         2026,
         9,
         1,
         22,
         5,
         7,
         25,
         30,
         {{1, 65, 53}, {5, 165, 53}, {22, 61, 128}, {30, 87, 153}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Drawn d;
        MonthGridContent c = content(k.year, k.month, k.today, k.order);
        c.size = k.size;
        paintMonthGrid(d.image, k.left, k.top, c, d.text);
        EXPECT_EQ(8u + k.days, d.text.calls.size()); // letters, date, one call a day: no other month's days
        EXPECT_EQ(nullptr, d.text.day(static_cast<int>(k.days) + 1));
        for (const At& a : k.at) {
            const BoxText::Call* call = d.text.day(a.n);
            ASSERT_NE(nullptr, call) << "day " << a.n;
            EXPECT_EQ((Point{a.x, a.y}), (Point{call->x, call->y})) << "day " << a.n;
        }
    }
}

// Every text of the header and under the grid at its place from the layout table, for S = 30 at
// (10, 20) and S = 25 at (5, 7): the letters at x + k S - S div 2 - 3 and y + 23, the date where an
// "M" (6 wide) centred on column 1 would start, at y + 3; the entry lines anchored on the bold
// text of 43 - o (12 wide, S div 4 + 4 high) at x + S - S div 2 - 7, y + 6 S + S div 2 - th2 div 2 + 42,
// one name's height apart.
TEST(MonthLayout_Grid, HeaderAndEntryTextWhereTheLayoutTablePutsIt)
{
    struct Case {
        int left, top, size;
        int letters[7];
        Point date;
        Point entries[2];
    };
    const Case cases[] = {
        {10, 20, 30, {22, 52, 82, 112, 142, 172, 202}, {22, 23}, {{18, 252}, {18, 263}}},
        {5, 7, 25, {15, 40, 65, 90, 115, 140, 165}, {15, 10}, {{11, 206}, {11, 216}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "S " << k.size << " at " << k.left << "," << k.top);
        Drawn d;
        MonthGridContent c = content(2026, 9, 22, 1);
        c.size = k.size;
        c.entries = {{"09:30", "09:30 Standup"}, {"14:00", "14:00 Dentist"}};
        paintMonthGrid(d.image, k.left, k.top, c, d.text);
        ASSERT_EQ(8u + 30u + 2u, d.text.calls.size());
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ((Point{k.letters[i], k.top + 23}), (Point{d.text.calls[i].x, d.text.calls[i].y}))
                << "letter " << i + 1;
        EXPECT_EQ(k.date, (Point{d.text.calls[7].x, d.text.calls[7].y}));
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(k.entries[i], (Point{d.text.calls[38 + i].x, d.text.calls[38 + i].y})) << "entry " << i;
    }
}

// Every edge of the band, its outline, the cell frames and today's two frames, as runs of pixels
// along lines through them: a frame one pixel off moves a run's start. Grid at (10, 20), S = 30,
// February 2026 Sunday first (four rows of days), today the 10th in cell (2, 1), every cell framed.
TEST(MonthLayout_Grid, EdgesWhereTheLayoutTablePutsThem)
{
    Drawn d;
    MonthGridContent c = content(2026, 2, 10, 1);
    c.frameIt = true;
    paintMonthGrid(d.image, 10, 20, c, d.text);
    const Image& img = d.image;
    // Band x 10..219, y 20..60; outline x 11..218, y 21..59 (row 58 lies under the letters).
    EXPECT_EQ("8. 10B 11. 12B 218. 219B 220.", runs(img, 8, 58, 221));
    // Row 0 of cells (y 60..89): each cell framed at its first and last column, 10 + 30c and 39 + 30c.
    EXPECT_EQ("8. 10B 11. 39B 41. 69B 71. 99B 101. 129B 131. 159B 161. 189B 191. 219B 220.",
              runs(img, 8, 75, 221));
    // Row 1 through today's cell x 70..99: outer frame 71..98, inner frame 72..97.
    EXPECT_EQ("8. 10B 11. 39B 41. 69B 71H 72B 73. 97B 98H 99B 101. 129B 131. 159B 161. 189B 191. 219B 220.",
              runs(img, 8, 105, 221));
    // Column x = 85 through the band, the letter of column 3 (border on border) and today's cell
    // y 90..119: outer frame 91..118, inner frame 92..117; no row 4 of days, so no frame from y 180.
    EXPECT_EQ("18. 20B 21. 22B 59. 60B 61. 89B 91H 92B 93. 117B 118H 119B 121. 149B 151. 179B 180.",
              runs(img, 85, 18, 232, true));
}

TEST(MonthLayout_Today, BoldInTheHighlightFontWithTwoFrames)
{
    Drawn d;
    MonthGridContent c = content(2026, 2, 10, 1); // day 10: column 2, row 1
    paintMonthGrid(d.image, 10, 10, c, d.text);
    for (int n = 1; n <= 28; ++n) {
        SCOPED_TRACE(n);
        const auto* call = d.text.day(n);
        ASSERT_NE(nullptr, call);
        const TextStyle expected = n == 10 ? TextStyle{7, true, kHighlightFont, kBlack} : TextStyle{7, false, kFont, kBlack};
        EXPECT_EQ(expected, call->style);
    }
    // Cell (2, 1) spans x 70..99, y 80..109: outer frame 71..98 x 81..108, inner 72..97 x 82..107.
    const Image& img = d.image;
    EXPECT_EQ(kHighlight, img.pixel(71, 81));
    EXPECT_EQ(kHighlight, img.pixel(98, 108));
    EXPECT_EQ(kHighlight, img.pixel(85, 81));
    EXPECT_EQ(kBorder, img.pixel(72, 82));
    EXPECT_EQ(kBorder, img.pixel(97, 107));
    EXPECT_EQ(kBlack, img.pixel(70, 80));
    EXPECT_EQ(kBlack, img.pixel(99, 109));
    EXPECT_EQ(kBlack, img.pixel(73, 83));
    // No other cell is framed (FrameIT off).
    EXPECT_EQ(kBlack, img.pixel(41, 81));
    EXPECT_EQ(kBlack, img.pixel(40, 80));
}

TEST(MonthLayout_Grid, SizeThirtyGivesA210PixelBandOnRowsYToYPlus40)
{
    Drawn d;
    paintMonthGrid(d.image, 10, 20, content(2026, 2, 27, 1), d.text);
    const Image& img = d.image;
    // Band: x 10..219, y 20..60; its black outline: x 11..218, y 21..59.
    EXPECT_EQ(kBorder, img.pixel(10, 20));
    EXPECT_EQ(kBorder, img.pixel(219, 60));
    EXPECT_EQ(kBorder, img.pixel(10, 60));
    EXPECT_EQ(kBlack, img.pixel(220, 20));
    EXPECT_EQ(kBlack, img.pixel(9, 20));
    EXPECT_EQ(kBlack, img.pixel(10, 19));
    EXPECT_EQ(kBlack, img.pixel(11, 21));
    EXPECT_EQ(kBlack, img.pixel(218, 59));
    EXPECT_EQ(kBlack, img.pixel(100, 21));
    EXPECT_EQ(kBorder, img.pixel(12, 58));
    EXPECT_EQ(kBlack, img.pixel(12, 61)); // the cells from y + 40 on are black
    EXPECT_EQ(kBlack, img.pixel(399, 399));
    EXPECT_EQ(kBlack, img.pixel(0, 0));
    // The day numbers are 7-point text.
    EXPECT_EQ(7, d.text.day(1)->style.points);
}

TEST(MonthLayout_Grid, FrameItFramesEveryDayCell)
{
    Drawn d;
    MonthGridContent c = content(2026, 2, 10, 1);
    c.frameIt = true;
    paintMonthGrid(d.image, 10, 10, c, d.text);
    // Cell (0, 0): x 10..39, y 50..79; cell (6, 3): x 190..219, y 140..169.
    for (Point p : {Point{10, 50}, Point{39, 79}, Point{25, 50}, Point{190, 140}, Point{219, 169}})
        EXPECT_EQ(kBorder, d.image.pixel(p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(kBlack, d.image.pixel(11, 51));
    EXPECT_EQ(kBlack, d.image.pixel(10, 171)); // row 5 has no days in this February
}

// The long date's left edge depends only on S and the width of "M", not on the date text.
TEST(MonthLayout_Grid, DateLineIsNotCentred)
{
    for (const char* date : {"x", "Wednesday, September 30, 2026"}) {
        Drawn d;
        MonthGridContent c = content(2026, 2, 10, 1);
        c.longDate = date;
        paintMonthGrid(d.image, 10, 10, c, d.text);
        const auto& call = d.text.calls[7];
        EXPECT_EQ(date, call.text);
        EXPECT_EQ((Point{10 + 30 - 15 - 3, 13}), (Point{call.x, call.y}));
        EXPECT_EQ(kFont, call.style.colour);
        EXPECT_EQ(kBorder, call.style.background);
    }
}

TEST(MonthLayout_Entries, LinesUnderTheGridInTheGivenOrder)
{
    Drawn d;
    MonthGridContent c = content(2026, 2, 10, 1); // o = 1: the anchor text is "42"
    c.entries = {{"09:30", "09:30 Standup"}, {"14:00", "14:00 Dentist"}};
    paintMonthGrid(d.image, 10, 10, c, d.text);
    ASSERT_EQ(8u + 28u + 2u, d.text.calls.size());
    const auto& first = d.text.calls[36];
    const auto& second = d.text.calls[37];
    EXPECT_EQ("09:30 Standup", first.text);
    EXPECT_EQ("14:00 Dentist", second.text);
    EXPECT_EQ((TextStyle{7, true, kNote, kBlack}), first.style);
    // x + S - S div 2 - 12 div 2 - 1 = 18; y + 6S + S div 2 - 11 div 2 + 42 = 242; the next 11 lower.
    EXPECT_EQ((Point{18, 242}), (Point{first.x, first.y}));
    EXPECT_EQ((Point{18, 253}), (Point{second.x, second.y}));
}

// A cell size of 0 draws no band and stacks every day at the grid's corner; nothing breaks.
TEST(MonthLayout_Grid, SizeZeroAndAGridOffTheImage)
{
    Drawn d;
    MonthGridContent c = content(2026, 2, 10, 1);
    c.size = 0;
    paintMonthGrid(d.image, 10, 10, c, d.text);
    EXPECT_EQ(kBlack, d.image.pixel(10, 10));
    Drawn off;
    paintMonthGrid(off.image, 300, 380, content(2026, 2, 10, 1), off.text);
    EXPECT_EQ(kBorder, off.image.pixel(399, 399));
    Drawn before;
    paintMonthGrid(before.image, -500, -500, content(2026, 2, 10, 1), before.text);
    EXPECT_EQ(kBlack, before.image.pixel(0, 0));
}

namespace {

// Text as a box in the text's own colour, so that every text leaves pixels to find.
class InkText : public BoxText {
public:
    explicit InkText(Image& image) : BoxText(image), m_image(image) {}
    void draw(int x, int y, const std::string& text, const TextStyle& style) override
    {
        const TextSize s = measure(text, style);
        fillRect(m_image, {x, y, x + s.width, y + s.height}, style.colour);
    }

private:
    Image& m_image;
};

} // namespace

// The extent holds every pixel the grid draws but the black, for grids with and without
// entries, of every cell size, and reaching past the image's edges.
TEST(MonthLayout_Extent, HoldsEverythingDrawn)
{
    struct Case {
        int x, y, size, entries;
    };
    const Case cases[] = {{10, 10, 30, 0}, {10, 10, 30, 3},  {50, 20, 12, 9},
                          {10, 10, 0, 2},  {40, 300, -5, 1}, {300, 380, 30, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.x << "," << k.y << " size " << k.size << ", " << k.entries << " entries");
        MonthGridContent c = content(2026, 2, 10, 1);
        c.size = k.size;
        c.frameIt = true;
        for (int i = 0; i < k.entries; ++i)
            c.entries.push_back(
                {"name" + std::to_string(i), "name" + std::to_string(i) + " a long line of text"});
        Image image(400, 400, PixelFormat::pf8bit);
        InkText text(image);
        paintMonthGrid(image, k.x, k.y, c, text);
        const Rect extent = monthGridExtent(k.x, k.y, c, text);
        int outside = 0, inside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kBlack) {
                    const bool in =
                        x >= extent.left && x < extent.right && y >= extent.top && y < extent.bottom;
                    (in ? inside : outside) += 1;
                }
        EXPECT_EQ(0, outside);
        EXPECT_GT(inside, 0);
    }
}
