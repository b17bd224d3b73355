/*
 * Checks the text form of a checksum list in both directions. Tables of literal input first fix
 * how a text is cut into lines and how a line is cut at the byte 0xA7 into path and stored text.
 * The forming tests then send their output back through splitTextLines and splitCrcEntry, which
 * holds writer and reader to one format. The last test covers paths that this format can't carry.
 */
#include "core/CrcList.h"

#include <gtest/gtest.h>

#include <string>

using namespace core;

namespace {

// The length is passed in because building a std::string from a plain literal stops at the first
// NUL, the very byte some rows are about. n leaves out the literal's own terminator: a, NUL, b,
// CR, LF, c is 6.
std::string bytes(const char* s, std::size_t n)
{
    return std::string(s, n);
}

} // namespace

// A line end closes a line and does not open another, so "a\r\n" is one line and "\n\n" is two
// empty ones. A NUL ends the whole text: what stands before it on its line is kept if there is
// anything, so "a\r\n\0b" gives just "a".
TEST(CrcList_SplitTextLines, LineEndsAndTheEndOfText)
{
    struct Case {
        const char* name;
        std::string text;
        StringList expected;
    };
    const Case cases[] = {
        {"empty text", "", {}},
        {"one line without end", "a", {"a"}},
        {"final CR LF adds no empty line", "a\r\n", {"a"}},
        {"final lone LF", "a\n", {"a"}},
        {"final lone CR", "a\r", {"a"}},
        {"CR LF between lines", "a\r\nb", {"a", "b"}},
        {"mixed ends", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF is two ends", "a\r\r\nb", {"a", "", "b"}},
        {"empty line before the final end", "a\r\n\r\n", {"a", ""}},
        {"only a line end", "\r\n", {""}},
        {"two lone LFs", "\n\n", {"", ""}},
        {"NUL first", bytes("\0abc", 4), {}},
        {"NUL ends the text", bytes("a\0b\r\nc", 6), {"a"}},
        {"NUL after CR", bytes("a\r\0b", 4), {"a"}},
        {"NUL at the start of a line", bytes("a\r\n\0b", 5), {"a"}},
        {"8-bit bytes kept", "\xA7\xFF\x80 x", {"\xA7\xFF\x80 x"}},
        {"blanks kept", " a \t\r\n\tb ", {" a \t", "\tb "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, splitTextLines(c.text));
    }
}

TEST(CrcList_SplitEntry, FirstSeparatorSplits)
{
    struct Case {
        const char* line;
        CrcListEntry expected;
    };
    // The literals are broken after \xA7 because a hex escape swallows every hex digit that
    // follows; \xA7 directly before 00, b, c or abc would become one oversized escape. Without a
    // separator the whole line is the stored text and the path is empty, the same result as for a
    // line that starts with the separator.
    const Case cases[] = {
        {"C:\\Windows\\win.ini\xA7"
         "00340BC6D9",
         {"C:\\Windows\\win.ini", "00340BC6D9"}},
        {"a\xA7"
         "b\xA7"
         "c",
         {"a", "b\xA7"
               "c"}},
        {"no separator", {"", "no separator"}},
        {"0000000000", {"", "0000000000"}},
        {"", {"", ""}},
        {"\xA7", {"", ""}},
        {"\xA7"
         "abc",
         {"", "abc"}},
        {"abc\xA7", {"abc", ""}},
        {"C:\\a b.txt\xA7"
         "00ffffffff ",
         {"C:\\a b.txt", "00ffffffff "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.expected, splitCrcEntry(c.line));
    }
}

// The 32-bit sum takes eight digits behind a fixed "00". Leading zeros stay, so 1 becomes
// 0000000001.
TEST(CrcList_FormatCrcText, TenUpperCaseDigits)
{
    struct Case {
        std::uint32_t crc;
        const char* expected;
    };
    const Case cases[] = {
        {0x340BC6D9u, "00340BC6D9"}, {0xFFFFFFFFu, "00FFFFFFFF"}, {0u, "0000000000"},
        {1u, "0000000001"},          {0xABCDEF01u, "00ABCDEF01"}, {0x80000000u, "0080000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, formatCrcText(c.crc));
    }
}

// A line the writer forms reads back, through the reader's own split, as the same path and text.
TEST(CrcList_FormatCrcListLine, ReadsBackAsThePathAndTheChecksumText)
{
    struct Case {
        std::string path;
        std::uint32_t crc;
        const char* expectedText;
    };
    const Case cases[] = {
        {"C:\\a b.txt", 0x340BC6D9u, "00340BC6D9"},
        {"C:\\zero.bin", 0u, "0000000000"},
        {"D:rel\\x", 0xFFFFFFFFu, "00FFFFFFFF"},
        {"", 1u, "0000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string line = formatCrcListLine(c.path, c.crc);
        EXPECT_EQ(line, c.path + "\xA7" + c.expectedText + "\r\n");
        // Doubling the line shows that its CR LF really ends it: without one, both copies would
        // run together and the count would not be 2.
        const StringList lines = splitTextLines(line + line);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(splitCrcEntry(lines[1]), (CrcListEntry{c.path, c.expectedText}));
    }
}

// An entry kept as it stands, whatever its stored text, reads back as the same entry: a line that had
// no separator, a text in lower case or with blanks, a text holding later separators.
TEST(CrcList_FormatCrcListEntry, KeptEntriesReadBackUnchanged)
{
    const CrcListEntry cases[] = {
        {"C:\\a.txt", "00340BC6D9"},
        {"C:\\a.txt", "00340bc6d9 "},
        {"C:\\a.txt", ""},
        {"", "no separator here"},
        {"", ""},
        {"C:\\b.txt", "00\xA7"
                      "12"},
    };
    for (const CrcListEntry& c : cases) {
        SCOPED_TRACE(c.path + "|" + c.storedText);
        const std::string line = formatCrcListEntry(c.path, c.storedText);
        const StringList lines = splitTextLines(line + line);
        ASSERT_EQ(lines.size(), 2u);
        // Only the entry read back is fixed here, not the bytes written. With an empty path, a
        // line with a leading separator and one without any would both pass.
        EXPECT_EQ(splitCrcEntry(lines[0]), c);
        EXPECT_EQ(splitCrcEntry(lines[1]), c);
    }
}

// Names that would read back as another path are refused; the rest are stored as they are.
TEST(CrcList_CrcListPathProblem, RefusesWhatWouldReadBackAsAnotherPath)
{
    struct Case {
        std::string path;
        bool refused;
    };
    // CR, LF and NUL would end the line inside the path, and 0xA7 would cut it there: C:\a, 0xA7,
    // b would come back as the path C:\a. Other 8-bit bytes, blanks and an empty path do no harm.
    const Case cases[] = {
        {"C:\\a\rb", true},
        {"C:\\a\nb", true},
        {bytes("C:\\a\0b", 6), true},
        {"C:\\a\xA7"
         "b",
         true},
        {"C:\\a b.txt", false},
        {"C:\\\xE9t\xE9.txt", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(crcListPathProblem(c.path).has_value(), c.refused);
    }
}
