/*
 * Turns typed text into a floating-point date or time, guided by a format picture and a separator.
 * For dates, the picture is first reduced to a field order and the text allowed between fields; a
 * cursor then walks the input and collects up to three values, which are sorted into day, month
 * and year at the end. Calendar and clock limits are left to tryEncodeDate and tryEncodeTime,
 * apart from the 1 to 12 hours of an AM or PM time. Bad input to either reader ends in an
 * EConvertError that quotes the whole text.
 */
#include "core/DateParse.h"

#include <cctype>
#include <optional>
#include <vector>

namespace core {

namespace {

enum class Field { Day, Month, Year };

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    // std::tolower is undefined for negative values other than EOF, so a byte above 127 has to
    // pass through unsigned char first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// A small reader over the text being parsed.
struct Cursor {
    std::string_view text;
    // Stays at or below text.size(): the moves check the remaining text first, and takeWord's
    // subtraction relies on that.
    std::size_t pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    void skipBlanks()
    {
        while (!atEnd() && isBlank(text[pos]))
            ++pos;
    }
    // Up to maxDigits decimal digits; nothing when there is no digit here.
    std::optional<int> number(std::size_t maxDigits)
    {
        std::size_t n = 0;
        int value = 0;
        while (!atEnd() && isDigit(text[pos]) && n < maxDigits) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++n;
        }
        // A digit left over after maxDigits fails the read instead of splitting the number: "123"
        // with a limit of 2 gives nothing, not 12. The digits stay consumed, so callers give up
        // here. They pass at most 4, which keeps value far from overflow.
        if (n == 0 || (!atEnd() && isDigit(text[pos])))
            return std::nullopt;
        return value;
    }
    bool take(char c)
    {
        if (!atEnd() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Takes `word` when the text goes on with it (case ignored).
    bool takeWord(std::string_view word)
    {
        // An empty word must not match, or an empty AM text would succeed at once without
        // consuming anything.
        if (word.empty() || text.size() - pos < word.size())
            return false;
        if (!equalIgnoringCase(text.substr(pos, word.size()), word))
            return false;
        pos += word.size();
        return true;
    }
};

// What parseDate needs from a format picture. Once pictureOf returns, `order` holds three
// different fields.
struct Picture {
    std::vector<Field> order;
    bool monthNames = false;
    // The characters the picture writes between its fields, blanks excepted ("," of "MMMM d, yyyy").
    std::string literals;
};

// The order in which a short date picture writes day, month and year.
Picture pictureOf(std::string_view format)
{
    Picture p;
    bool quoted = false;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        // "M/d/yyyy" gives "//" here, so the picture's own slash is accepted even when the
        // configured separator differs. Text in quotes or ahead of the first field is not
        // collected.
        if (!quoted && c != 'd' && c != 'M' && c != 'y' && c != 'g' && c != ' ' && !p.order.empty())
            p.literals.append(run, c);
        if (!quoted) {
            // A field that appears twice keeps its first place, so `order` has no duplicates.
            auto add = [&](Field f) {
                for (Field seen : p.order)
                    if (seen == f)
                        return;
                p.order.push_back(f);
            };
            // Day names (ddd, dddd) are no field of a date that can be read.
            if (c == 'd' && run <= 2)
                add(Field::Day);
            else if (c == 'M') {
                add(Field::Month);
                if (run >= 3)
                    p.monthNames = true;
            } else if (c == 'y')
                add(Field::Year);
        }
        i += run;
    }
    // A picture that lacks a field, such as "MMM yyyy", falls back to month, day, year, because
    // parseDate indexes `order` up to its third place.
    if (p.order.size() != 3)
        p.order = {Field::Month, Field::Day, Field::Year};
    return p;
}

// The cursor does not move when no name fits, which lets parseDate try a number at the same place.
std::optional<int> monthByName(Cursor& c, const FormatNames& names)
{
    // Long names first, so that "June" is not read as "Jun" followed by "e".
    for (int m = 0; m < 12; ++m)
        if (c.takeWord(names.longMonthNames[m]))
            return m + 1;
    for (int m = 0; m < 12; ++m)
        if (c.takeWord(names.shortMonthNames[m]))
            return m + 1;
    return std::nullopt;
}

// With currentYear 2024 the window is 1974 to 2073: 73 becomes 2073, while 74 first becomes 2074
// and then drops to 1974. More than two digits are taken as written, so "0024" is the year 24.
int fullYear(int year, std::size_t digits, int currentYear)
{
    if (digits > 2)
        return year;
    int full = currentYear / 100 * 100 + year;
    if (full < currentYear - 50)
        full += 100;
    else if (full > currentYear + 49)
        full -= 100;
    return full;
}

} // namespace

std::string invalidDateMessage(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid date";
}

std::string invalidTimeMessage(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid time";
}

namespace {

// The first character outside quotes that follows a field letter and is none itself.
std::optional<char> firstAfterField(std::string_view picture, std::string_view fieldLetters)
{
    bool quoted = false;
    bool fieldSeen = false;
    for (char c : picture) {
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (fieldLetters.find(c) != std::string_view::npos) {
            fieldSeen = true;
            continue;
        }
        if (fieldSeen)
            return c;
    }
    return std::nullopt;
}

} // namespace

char dateSeparatorOf(std::string_view format, char fallback)
{
    return firstAfterField(format, "dMyg").value_or(fallback);
}

char timeSeparatorOf(std::string_view format, char fallback)
{
    const auto c = firstAfterField(format, "hH");
    // A blank after the hour, as in "h tt", is no usable separator because it only sets off the AM
    // or PM text.
    return c && *c != ' ' ? *c : fallback;
}

TDateTime parseDate(std::string_view text, const DateReadFormat& format, int currentYear)
{
    // Throws and never returns; the declared result type merely lets `return fail();` stand in the
    // function.
    const auto fail = [&]() -> TDateTime { throw EConvertError(invalidDateMessage(text)); };
    const Picture picture = pictureOf(format.shortDate);

    Cursor c{text};
    // The digit count is kept beside the value because "05" and "0005" are the same number but
    // different years.
    struct Read {
        int value;
        std::size_t digits;
        bool isName;
    };
    std::vector<Read> fields;
    c.skipBlanks();
    while (fields.size() < 3) {
        const Field expected = picture.order[fields.size()];
        const std::size_t start = c.pos;
        if (expected == Field::Month && picture.monthNames) {
            if (auto m = monthByName(c, format.names)) {
                fields.push_back({*m, 0, true});
            } else if (auto n = c.number(2)) {
                fields.push_back({*n, c.pos - start, false});
            } else {
                return fail();
            }
        } else if (auto n = c.number(expected == Field::Year ? 4 : 2)) {
            fields.push_back({*n, c.pos - start, false});
        } else {
            return fail();
        }
        // Marks the end of the field so that blanks skipped next can still be recognised as the
        // separator. When the separator is a blank, skipBlanks has already consumed it and only
        // the moved position shows it was there.
        const std::size_t afterField = c.pos;
        c.skipBlanks();
        // Has to come before the separator test, which reads text[pos]. It also ends a two-field
        // date.
        if (c.atEnd())
            break;
        // Between two fields: the separator, or the picture's own text there, with blanks around.
        const bool separated =
            c.take(format.separator) ||
            (picture.literals.find(c.text[c.pos]) != std::string::npos && c.take(c.text[c.pos])) ||
            (format.separator == ' ' && c.pos > afterField);
        if (!separated)
            return fail();
        c.skipBlanks();
        // A separator must be followed by another field, so "3/4/" is refused.
        if (c.atEnd())
            return fail();
    }
    // Catches a fourth field, as in "3/4/2024/5", and a lone number.
    if (!c.atEnd() || fields.size() < 2)
        return fail();

    int day = 0;
    int month = 0;
    int year = currentYear;
    if (fields.size() == 3) {
        for (std::size_t i = 0; i < 3; ++i) {
            switch (picture.order[i]) {
            case Field::Day:
                day = fields[i].value;
                break;
            case Field::Month:
                month = fields[i].value;
                break;
            case Field::Year:
                year = fullYear(fields[i].value, fields[i].digits, currentYear);
                break;
            }
        }
    } else {
        // Two fields: day and month in the order the picture gives them.
        std::size_t i = 0;
        // The year's place is passed over without moving i: with the order year, month, day the
        // text "3/4" is 4 March of currentYear.
        for (Field f : picture.order) {
            if (f == Field::Year)
                continue;
            (f == Field::Day ? day : month) = fields[i++].value;
        }
    }
    // Syntax is settled by now; this refuses day 0, month 13 or 30 February.
    const auto date = tryEncodeDate(year, month, day);
    if (!date)
        return fail();
    return *date;
}

TDateTime parseTime(std::string_view text, const TimeReadFormat& format)
{
    const auto fail = [&]() -> TDateTime { throw EConvertError(invalidTimeMessage(text)); };
    Cursor c{text};
    enum class Half { None, Am, Pm } half = Half::None;
    auto takeHalf = [&] {
        // One AM or PM text is enough: in "AM 3:00 PM" the second stays unread and the end check
        // fails.
        if (half != Half::None)
            return false;
        if (c.takeWord(format.amText)) {
            half = Half::Am;
            return true;
        }
        if (c.takeWord(format.pmText)) {
            half = Half::Pm;
            return true;
        }
        return false;
    };

    c.skipBlanks();
    if (takeHalf())
        c.skipBlanks();
    const auto hour = c.number(2);
    // The minutes are required, and no blank is allowed before the separator.
    if (!hour || !c.take(format.separator))
        return fail();
    const auto minute = c.number(2);
    if (!minute)
        return fail();
    int second = 0;
    int millisecond = 0;
    if (c.take(format.separator)) {
        const auto s = c.number(2);
        if (!s)
            return fail();
        second = *s;
        if (c.take('.')) {
            const std::size_t start = c.pos;
            const auto ms = c.number(3);
            if (!ms)
                return fail();
            // ".5" is half a second, as a decimal fraction reads.
            millisecond = *ms;
            // Scales by the digits typed, not by the value: "5" becomes 500, but "05" becomes 50.
            for (std::size_t d = c.pos - start; d < 3; ++d)
                millisecond *= 10;
        }
    }
    c.skipBlanks();
    if (takeHalf())
        c.skipBlanks();
    if (!c.atEnd())
        return fail();

    int h = *hour;
    if (half != Half::None) {
        // With an AM or PM text the hours 0 and 13 are errors, although both are fine on the
        // 24-hour clock.
        if (h < 1 || h > 12)
            return fail();
        // Turns 12 into 0 before the afternoon shift, so 12 AM is hour 0, 12 PM is hour 12 and 3
        // PM is hour 15.
        h %= 12;
        if (half == Half::Pm)
            h += 12;
    }
    const auto time = tryEncodeTime(h, *minute, second, millisecond);
    if (!time)
        return fail();
    return *time;
}

} // namespace core
