/*
 * Checks the conversion between UTF-16 and 8-bit text in both directions against fixed bytes: lone
 * surrogates must survive the round trip, and malformed bytes must be refused.
 */
#include "core/Utf16.h"

#include <gtest/gtest.h>

using namespace core;

// The 8-bit forms are written out byte by byte from the UTF-8 tables, not taken from the code.
TEST(Utf16_Convert, EveryUnitComesBackIncludingLoneSurrogates)
{
    struct Case {
        const char* name;
        std::u16string units;
        std::string bytes;
    };
    // The NUL row passes its length, as a plain literal would end at the NUL. A low surrogate
    // before a high one is no pair, so it takes three bytes for each unit, not four for both.
    const Case cases[] = {
        {"empty", u"", ""},
        {"ASCII with NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"two-byte", u"\u00A7", "\xC2\xA7"},
        {"snowman", u"uni_\u2603", "uni_\xE2\x98\x83"},
        {"last before surrogates", u"\uD7FF", "\xED\x9F\xBF"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", std::u16string(1, char16_t(0xD800)), "\xED\xA0\x80"},
        {"lone low surrogate", std::u16string(1, char16_t(0xDFFF)), "\xED\xBF\xBF"},
        {"low before high", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
        {"highest unit", u"\uFFFF", "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8FromUtf16(c.units), c.bytes);
        std::u16string back;
        ASSERT_TRUE(utf16FromUtf8(c.bytes, back));
        EXPECT_EQ(back, c.units);
    }
}

TEST(Utf16_Convert, MalformedEightBitTextIsRefused)
{
    // Covers stray continuation bytes (80), cut-off sequences (E2 98), overlong forms (C0 80 would
    // be NUL) and F4 90 80 80, which would decode to 0x110000, one past the last code point.
    for (const char* bad : {"\x80", "\xC0\x80", "\xC2", "\xE2\x98", "\xE2\x28\x83", "\xF5\x80\x80\x80",
                            "\xF4\x90\x80\x80", "\xE0\x80\x80", "\xFF"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        std::u16string out;
        EXPECT_FALSE(utf16FromUtf8(bad, out));
    }
}
