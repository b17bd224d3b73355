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

// The cell (c, r) whose day-number position the call was drawn at.
std::pair<int, int> cellOf(const MonthLayout& layout, const BoxText& text, int n)
{
    const BoxText::Call* call = text.day(n);
    if (!call)
        return {-1, -1};
    const TextSize s = const_cast<BoxText&>(text).measure(call->text, call->style);
    for (int r = 0; r <= 5; ++r)
        for (int c = 0; c <= 6; ++c)
            if (layout.dayNumber(c, r, s.width, s.height) == Point{call->x, call->y})
                return {c, r};
    return {-2, -2};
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
    const MonthLayout layout{10, 10, 30};
    for (int k = 1; k <= 7; ++k) {
        const auto& call = d.text.calls[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(std::string(1, letters[static_cast<std::size_t>(k - 1)]), call.text);
        EXPECT_EQ((TextStyle{8, true, kFont, kBorder}), call.style);
        EXPECT_EQ(layout.weekLetter(k, 6), (Point{call.x, call.y}));
        EXPECT_EQ(33, call.y);
    }
    EXPECT_EQ((Point{22, 33}), (Point{d.text.calls[0].x, d.text.calls[0].y}));
}

// February 2026 begins on a Sunday and has 28 days.
TEST(MonthLayout_Days, DayOneColumnByOrderAndFourRowFebruary)
{
    const MonthLayout layout{10, 10, 30};
    {
        Drawn d;
        paintMonthGrid(d.image, 10, 10, content(2026, 2, 10, 1), d.text);
        EXPECT_EQ((std::pair{0, 0}), cellOf(layout, d.text, 1));
        EXPECT_EQ((std::pair{6, 3}), cellOf(layout, d.text, 28));
        EXPECT_EQ(nullptr, d.text.day(29));
        EXPECT_EQ(8u + 28u, d.text.calls.size()); // letters, date, 28 days: rows 5 and 6 stay empty
    }
    {
        Drawn d;
        paintMonthGrid(d.image, 10, 10, content(2026, 2, 10, 0), d.text);
        EXPECT_EQ((std::pair{6, 0}), cellOf(layout, d.text, 1));
        EXPECT_EQ((std::pair{0, 1}), cellOf(layout, d.text, 2));
        EXPECT_EQ((std::pair{5, 4}), cellOf(layout, d.text, 28));
    }
}

// August 2026 begins on a Saturday, the last column with Sunday first: day 31 needs a sixth row.
TEST(MonthLayout_Days, ThirtyOneDaysFromTheLastColumnFillTheSixthRow)
{
    const MonthLayout layout{10, 10, 30};
    Drawn d;
    paintMonthGrid(d.image, 10, 10, content(2026, 8, 3, 1), d.text);
    EXPECT_EQ((std::pair{6, 0}), cellOf(layout, d.text, 1));
    EXPECT_EQ((std::pair{0, 5}), cellOf(layout, d.text, 30));
    EXPECT_EQ((std::pair{1, 5}), cellOf(layout, d.text, 31));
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
