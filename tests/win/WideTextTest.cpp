#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row: the bytes, the code page they are read in, the units expected. A conversion that stops at the
// first zero byte, drops the last character or ignores the code page fails a row.
struct WidenCase {
    const char* name;
    std::string bytes;
    UINT codePage;
    std::wstring wide;
};

TEST(WideText, WidenReadsEveryByteInTheGivenCodePage)
{
    const WidenCase cases[] = {
        {"empty", "", CP_ACP, L""},
        {"plain letters", "Desktop.Bmp", CP_ACP, L"Desktop.Bmp"},
        {"embedded zero kept", std::string("a\0b", 3), CP_ACP, std::wstring(L"a\0b", 3)},
        {"western accents", "caf\xe9", 1252, L"caf\u00e9"},
        {"two-byte sequence", "\xc3\xa9t\xc3\xa9", CP_UTF8, L"\u00e9t\u00e9"},
        {"surrogate pair", "\xf0\x9f\x93\x85", CP_UTF8, L"\U0001F4C5"},
    };
    for (const WidenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::widen(c.bytes, c.codePage), c.wide);
    }
}

TEST(WideText, WidenGivesNothingForACodePageTheSystemLacks)
{
    EXPECT_EQ(platform::widen("abc", 65000 + 999), L"");
}

} // namespace
