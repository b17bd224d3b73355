#pragma once

#include "core/PixelImage.h"

#include <string>
#include <utility>
#include <vector>

namespace core {

// The geometry of the desktop month calendar: a header band 7 cells wide and 41
// pixels high with the long date and the week-day letters, six rows of seven day
// cells of `size` pixels below it, and today's entries under the grid. x and y are
// the grid's top-left corner. Rectangles follow the Rect convention (right and
// bottom exclusive).
struct MonthLayout {
    int x = 0;
    int y = 0;
    int size = 30; // the cell size S

    Rect headerBand() const { return {x, y, x + 7 * size, y + 41}; }
    Rect bandOutline() const { return {x + 1, y + 1, x + 7 * size - 1, y + 40}; }
    Rect dayCell(int c, int r) const
    {
        return {x + c * size, y + 40 + r * size, x + (c + 1) * size, y + 40 + (r + 1) * size};
    }
    Rect todayOuterFrame(int c, int r) const
    {
        return {x + c * size + 1, y + r * size + 41, x + (c + 1) * size - 1, y + (r + 1) * size + 39};
    }
    Rect todayInnerFrame(int c, int r) const
    {
        return {x + c * size + 2, y + r * size + 42, x + (c + 1) * size - 2, y + (r + 1) * size + 38};
    }
    // Where a text of the given width starts when it is centred on column k (1..7).
    int columnTextLeft(int k, int textWidth) const { return x + k * size - size / 2 - textWidth / 2; }
    // The long date starts where an "M" of width mWidth would, centred on the first column.
    Point dateLine(int mWidth) const { return {columnTextLeft(1, mWidth), y + 3}; }
    Point weekLetter(int k, int letterWidth) const { return {columnTextLeft(k, letterWidth), y + 23}; }
    Point dayNumber(int c, int r, int textWidth, int textHeight) const
    {
        return {x + (c + 1) * size - size / 2 - textWidth / 2 - 1, y + r * size + size / 2 - textHeight / 2 + 39};
    }
    // Entry line i: w2 and h2 are the size of the text of 43 - firstColumn, lineHeight the
    // height of the i-th entry's name.
    Point entryLine(int i, int w2, int h2, int lineHeight) const
    {
        return {x + size - size / 2 - w2 / 2 - 1, y + 6 * size + size / 2 - h2 / 2 + 42 + i * lineHeight};
    }
};

// The column (1..7) of a month's first day from its day of the week (1 Sunday ..
// 7 Saturday): weeks begin on Sunday unless `order` is 0, when they begin on Monday.
int firstColumn(int firstDayOfWeek, int order);
// The index into the week-day letters (Monday first) that header column k (1..7) shows.
int headerLetterIndex(int k, int order);
// The day number n of cell (c, r) when the first day stands in column o; it belongs
// to the month when 1 <= n <= the month's length.
inline int dayOfCell(int c, int r, int o) { return 7 * r + c + 2 - o; }

// Text as the grid draws it: size in points, bold or regular, colour on an opaque
// background colour.
struct TextStyle {
    int points = 8;
    bool bold = false;
    Colour colour = kBlack;
    Colour background = kBlack;
    bool operator==(const TextStyle&) const = default;
};

struct TextSize {
    int width = 0;
    int height = 0;
};

// Measures and draws text into the image the grid is painted on. The platform does
// it with GDI into the image's own memory; tests use a stand-in.
class TextPainter {
public:
    virtual ~TextPainter() = default;
    virtual TextSize measure(const std::string& text, const TextStyle& style) = 0;
    // Draws with the text's top-left corner at (x, y). Pixels drawn by the painter and
    // by the core drawing functions must be ordered: the painter finishes each call.
    virtual void draw(int x, int y, const std::string& text, const TextStyle& style) = 0;
};

// Everything the month grid shows, with colours already resolved to plain RGB.
struct MonthGridContent {
    int year = 2000;
    int month = 1;
    int day = 1;
    std::string longDate;    // today in the user's long date format
    std::string weekLetters; // seven letters, Monday first
    int order = 1;
    int size = 30;
    bool frameIt = false;
    Colour borderColour = 0x808080;
    Colour fontColour = 0xC0C0C0;
    Colour noteFontColour = 0x808080;
    Colour highlightColour = 0xC0C0C0;
    Colour highlightFontColour = 0xFFFFFF;
    // Today's entries in drawing order: the entry's name and its whole line.
    std::vector<std::pair<std::string, std::string>> entries;
};

// Paints the month grid over the whole image: black everywhere, the header band, the
// letters, the date, the days of the month with today framed and bold, the entries.
void paintMonthGrid(Image& image, int x, int y, const MonthGridContent& content, TextPainter& text);

// The rectangle that holds every pixel paintMonthGrid draws at (x, y) but its black
// background: the band and the cells, and each text as `measurer` measures it. Found by a
// run of paintMonthGrid that draws nothing.
Rect monthGridExtent(int x, int y, const MonthGridContent& content, TextPainter& measurer);

} // namespace core
