/*
 * Paints a month calendar into an image and works out the rectangle that painting covers.
 * paintMonthGrid takes positions from MonthLayout and text sizes from the TextPainter, working
 * from the background through header and day cells to the entries. monthGridExtent runs the same
 * function with an empty image and a painter that only records text boxes, so both share one set
 * of text positions.
 */
#include "core/MonthLayout.h"

#include "core/DateTime.h"

#include <algorithm>

namespace core {

int firstColumn(int firstDayOfWeek, int order)
{
    if (order != 0)
        return firstDayOfWeek;
    // Monday (2) moves to column 1 and Sunday (1) wraps round to column 7.
    return firstDayOfWeek == 1 ? 7 : firstDayOfWeek - 1;
}

int headerLetterIndex(int k, int order)
{
    if (order == 0)
        return k - 1;
    // Sunday's letter is the last of the seven, so column 1 takes index 6 and columns 2 to 7 take
    // 0 to 5.
    return k == 1 ? 6 : k - 2;
}

void paintMonthGrid(Image& image, int x, int y, const MonthGridContent& content, TextPainter& text)
{
    const MonthLayout layout{x, y, content.size};
    const int s = content.size;

    // Must come first: the fill stops at black pixels, and does nothing if (1, 1) is already
    // black.
    floodFill(image, 1, 1, kBlack, kBlack);

    // Header: the band in the border colour, then its black outline.
    fillRect(image, layout.headerBand(), content.borderColour);
    const Rect outline = layout.bandOutline();
    fillRect(image, outline, content.borderColour);
    frameRect(image, outline, kBlack);

    const TextStyle header{8, true, content.fontColour, content.borderColour};
    for (int k = 1; k <= 7; ++k) {
        const int index = headerLetterIndex(k, content.order);
        const std::string letter =
            index < static_cast<int>(content.weekLetters.size()) ? content.weekLetters.substr(index, 1) : "";
        const Point at = layout.weekLetter(k, text.measure(letter, header).width);
        text.draw(at.x, at.y, letter, header);
    }
    const Point dateAt = layout.dateLine(text.measure("M", header).width);
    text.draw(dateAt.x, dateAt.y, content.longDate, header);

    const int o = firstColumn(dayOfWeek(encodeDate(content.year, content.month, 1)), content.order);
    const int length = daysInMonth(content.year, content.month);
    const int points = s / 4;
    for (int c = 0; c <= 6; ++c) {
        for (int r = 0; r <= 5; ++r) {
            // With o = 4, row 0 gives n = c - 2, so c = 3 holds day 1. Even o = 7 with 31 days
            // ends in the 37th of the 42 cells.
            const int n = dayOfCell(c, r, o);
            if (n < 1 || n > length)
                continue;
            TextStyle style{points, false, content.fontColour, kBlack};
            if (n == content.day) {
                // Set before the number is measured below, so that it is centred by its bold
                // width.
                style.bold = true;
                style.colour = content.highlightFontColour;
                frameRect(image, layout.todayOuterFrame(c, r), content.highlightColour);
                frameRect(image, layout.todayInnerFrame(c, r), content.borderColour);
            }
            const std::string number = std::to_string(n);
            const TextSize size = text.measure(number, style);
            const Point at = layout.dayNumber(c, r, size.width, size.height);
            text.draw(at.x, at.y, number, style);
            if (content.frameIt)
                frameRect(image, layout.dayCell(c, r), content.borderColour);
        }
    }

    const TextStyle note{points, true, content.noteFontColour, kBlack};
    // 43 - o is the number cell (6, 5) would have, 36 to 42, so the anchor text has two digits in
    // every month.
    const TextSize anchor = text.measure(std::to_string(43 - o), note);
    for (std::size_t i = 0; i < content.entries.size(); ++i) {
        const auto& [name, line] = content.entries[i];
        const int lineHeight = text.measure(name, note).height;
        const Point at = layout.entryLine(static_cast<int>(i), anchor.width, anchor.height, lineHeight);
        text.draw(at.x, at.y, line, note);
    }
}

namespace {

// Measures as another painter does and draws nothing, keeping the box of every text drawn.
class TextExtent : public TextPainter {
public:
    TextExtent(TextPainter& measurer, Rect start) : extent(start), m_measurer(measurer) {}

    TextSize measure(const std::string& text, const TextStyle& style) override
    {
        return m_measurer.measure(text, style);
    }
    void draw(int x, int y, const std::string& text, const TextStyle& style) override
    {
        const TextSize size = measure(text, style);
        extent.left = std::min(extent.left, x);
        extent.top = std::min(extent.top, y);
        extent.right = std::max(extent.right, x + size.width);
        extent.bottom = std::max(extent.bottom, y + size.height);
    }

    Rect extent;

private:
    TextPainter& m_measurer;
};

} // namespace

Rect monthGridExtent(int x, int y, const MonthGridContent& content, TextPainter& measurer)
{
    // The band and the six rows of cells, whatever the sign of the cell size.
    const int right = x + 7 * content.size;
    const int bottom = y + 40 + 6 * content.size;
    // Fills and frames are not recorded by TextExtent, so this starting rectangle must cover them:
    // {0, 0, 210, 220} for size 30 at (0, 0). A shape painted outside it has to be added here.
    TextExtent text(measurer,
                    {std::min(x, right), std::min(y, bottom), std::max(x, right), std::max(y + 41, bottom)});
    Image nothing; // every fill and frame falls outside it
    paintMonthGrid(nothing, x, y, content, text);
    return text.extent;
}

} // namespace core
