#include "core/TextNumber.h"

#include <gtest/gtest.h>

#include <string>

using core::countText;
using core::leadingInteger;

TEST(TextNumber_LeadingInteger, ReadsTheNumberAtTheStart)
{
    struct Case {
        std::string text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"14 days", 14},
        {"  -3x", -3},
        {"$1F", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"+7", 7},
        {" +5", 5},
        {"007", 7},
        {"12 34", 12},
        {"1.5", 1},
        {"0x1F", 0}, // no "0x" prefix: the 0 is read, the x ends the number
        {"$1G", 1},  // hexadecimal digits stop at the first other character
        {"9$", 9},
        // No digits where the number must start.
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"+", 0},
        {"$", 0},
        {"$g", 0},
        {"$-1", 0},
        {"+ 5", 0},
        {"--5", 0},
        {"\t5", 0}, // only spaces count as blanks
        {std::string("\0"
                     "5",
                     2),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(c.expected, leadingInteger(c.text));
    }
}

// A huge age must stay huge: wrapping would turn it into a small or negative age
// and make the cleaner delete files it was told to keep.
TEST(TextNumber_LeadingInteger, ClampsToTheSigned32BitRange)
{
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"4294967296 days", 2147483647},
        {"99999999999999999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"-99999999999999999999999999999999", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", 2147483647},
        {"$FFFFFFFFFFFFFFFFFFFF", 2147483647},
        {"-$80000000", -2147483647 - 1},
        {"00000000000000000000000000000012", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, leadingInteger(c.text));
    }
}

// "1 keys" and "1 file(s)" read wrongly; one, none and many each take their form.
TEST(TextNumber_CountText, SaysOneInTheSingularAndEveryOtherCountInThePlural)
{
    struct Case {
        std::uint64_t count;
        const char* singular;
        const char* plural;
        const char* expected;
    };
    const Case cases[] = {
        {1, "key", "", "1 key"},
        {0, "key", "", "0 keys"},
        {2, "value", "", "2 values"},
        {1, "byte", "", "1 byte"},
        {11, "file", "", "11 files"},
        {1, "entry", "entries", "1 entry"},
        {21, "entry", "entries", "21 entries"},
        {4294967296ull, "byte", "", "4294967296 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, countText(c.count, c.singular, c.plural));
    }
}
