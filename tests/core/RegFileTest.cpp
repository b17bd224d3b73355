/*
 * Checks the conversion between registry export text and the RegFile structure, in the single-byte
 * REGEDIT4 form and the UTF-16 version 5 form. Parse tests compare parseRegFile's result with a
 * structure built by hand, or expect a RegFileError with a line number and message. Format tests
 * compare formatRegFile's output with exact text, or parse it again and expect an equal structure.
 * Value data is held as raw bytes, terminators included, and the small builders at the top produce
 * those bytes. The structure also carries its form, so a version 5 expectation has to set it
 * before comparing.
 */
#include "core/RegFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace core;

namespace {

// The terminating NUL is part of a REG_SZ value's data, so "x" becomes the two bytes 0x78 and 0.
// Without it the expected value would differ from what a quoted text parses to.
std::vector<unsigned char> sz(const std::string& text)
{
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The second field is the removal flag: false means the value is set, true that the file deletes
// it. An empty name stands for the key's default value, written as @.
RegFileValue text(const std::string& name, const std::string& data)
{
    return {name, false, kRegSz, sz(data)};
}

RegFileValue dword(const std::string& name, std::uint32_t n)
{
    // A dword is stored low byte first: 300 is 0x12C and becomes 2C 01 00 00. The shifts fix that
    // order whatever machine runs the test.
    return {name,
            false,
            kRegDword,
            {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
             static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)}};
}

} // namespace

TEST(RegFile_Parse, TheFormsEditorsWrite)
{
    // The input mixes CR LF with lone LF, indented lines, blanks around the equals sign,
    // upper-case DWORD and a comment after a value. Numbers may be shorter than full width: 12c is
    // 300, and the final 0 of the hex list is one byte. A backslash after a comma carries the list
    // on to the next line.
    const std::string input = "REGEDIT4\r\n"
                              "\r\n"
                              "; a comment\r\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex]\r\n"
                              "\"Exe\"=\"C:\\\\Qornex\\\\Qornex.exe\"\r\n"
                              "@=\"default\"\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings]\n"
                              "  \"PopUP\" = dword:00000001\n"
                              "\"Size\"=DWORD:12c\n"
                              "\"Quote \\\"q\\\"\"=\"a\\\"b\"   ; trailing comment\n"
                              "\"Bin\"=hex:01,02,\\\n"
                              "  ff,0\n"
                              "\"Empty\"=hex:\n"
                              "\"Expand\"=hex(2):25,00\n"
                              "\"Gone\"=-\n"
                              "[-HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Old]\n";
    RegFile expected;
    expected.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex",
                             false,
                             {text("Exe", "C:\\Qornex\\Qornex.exe"), text("", "default")}});
    // The doubled backslashes and escaped quotes of the file are single characters here. An empty
    // hex list is a present value with no data, which differs from the "-" form, where the removal
    // flag is set and the type is kRegNone.
    expected.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings",
                             false,
                             {dword("PopUP", 1),
                              dword("Size", 300),
                              text("Quote \"q\"", "a\"b"),
                              {"Bin", false, kRegBinary, {1, 2, 0xFF, 0}},
                              {"Empty", false, kRegBinary, {}},
                              {"Expand", false, kRegExpandSz, {0x25, 0}},
                              {"Gone", true, kRegNone, {}}}});
    expected.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Old", true, {}});
    EXPECT_EQ(parseRegFile(input), expected);
}

// Hex digits count in either case: in dwords, hex lists and the type of hex(N).
TEST(RegFile_Parse, HexDigitsInEitherCase)
{
    struct Case {
        const char* line;
        RegFileValue value;
    };
    // The number in hex(N) is itself hexadecimal, so hex(B) gives type 11. The fourth row contains
    // its own line break, to take a mixed-case list across a continuation.
    const Case cases[] = {
        {"\"a\"=dword:0000FFFF", dword("a", 0xFFFF)},
        {"\"a\"=dword:AbCdEf09", dword("a", 0xABCDEF09)},
        {"\"a\"=hex:AB,CD", {"a", false, kRegBinary, {0xAB, 0xCD}}},
        {"\"a\"=hex:aB,Cd,\\\r\n  EF", {"a", false, kRegBinary, {0xAB, 0xCD, 0xEF}}},
        {"\"a\"=hex(B):0A,00,00,00,00,00,00,F0", {"a", false, 0xB, {0x0A, 0, 0, 0, 0, 0, 0, 0xF0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const RegFile file = parseRegFile(std::string("REGEDIT4\r\n[K]\r\n") + c.line + "\r\n");
        // Stops the test when no key was read, because the next line indexes the first one.
        ASSERT_EQ(1u, file.keys.size());
        EXPECT_EQ(file.keys[0].values, std::vector<RegFileValue>{c.value});
    }
}

TEST(RegFile_Parse, FaultsNameTheirLine)
{
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"empty file", "", 0, "empty"},
        {"no header", "[HKEY_LOCAL_MACHINE\\A]\r\n", 0, "first line is not REGEDIT4"},
        {"a text file", "hello world\r\n", 0, "first line is not REGEDIT4"},
        {"version 5 header", "Windows Registry Editor Version 5.00\r\n", 1, "version 5"},
        {"UTF-16", std::string("\xFF\xFEW\0i\0", 6), 0, "Unicode"},
        {"value before a key", "REGEDIT4\r\n\"a\"=\"b\"\r\n", 2, "before the first key"},
        {"unclosed bracket", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A\r\n", 2, "must end with"},
        {"empty key", "REGEDIT4\r\n[]\r\n", 2, "names no key"},
        {"unclosed text", "REGEDIT4\r\n[K]\r\n\"a\"=\"b\r\n", 3, "no closing quote"},
        {"single backslash", "REGEDIT4\r\n[K]\r\n\"a\"=\"C:\\Temp\"\r\n", 3, "no escape"},
        {"nine-digit dword", "REGEDIT4\r\n[K]\r\n\"a\"=dword:000000001\r\n", 3, "one to eight"},
        {"dword without digits", "REGEDIT4\r\n[K]\r\n\"a\"=dword:\r\n", 3, "one to eight"},
        {"bad hex byte", "REGEDIT4\r\n[K]\r\n\"a\"=hex:01,zz\r\n", 3, "not a list of hex bytes"},
        {"hex without commas", "REGEDIT4\r\n[K]\r\n\"a\"=hex:01 02\r\n", 3, "separated by commas"},
        {"continuation at the end", "REGEDIT4\r\n[K]\r\n\"a\"=hex:01,\\\r\n", 3, "past the end"},
        {"fault after a continuation", "REGEDIT4\r\n[K]\r\n\"a\"=hex:01,\\\r\n 02\r\n\"b\"=x\r\n", 5,
         "unknown data"},
        {"no equals sign", "REGEDIT4\r\n[K]\r\n\"a\" \"b\"\r\n", 3, "\"=\" expected"},
        {"stray line", "REGEDIT4\r\n[K]\r\nPopUP=1\r\n", 3, "neither a key"},
        {"text after a value", "REGEDIT4\r\n[K]\r\n\"a\"=dword:1 x\r\n", 3, "unexpected text"},
        {"value under a removed key", "REGEDIT4\r\n[-K]\r\n\"a\"=\"b\"\r\n", 3, "being removed"},
        {"NUL byte", std::string("REGEDIT4\r\n[K]\0\r\n", 14), 2, "NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseRegFile(c.text);
            // Reached only when parsing did not throw. It records a failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const RegFileError& e) {
            EXPECT_EQ(e.line(), c.line);
            // Only a fragment of the message is compared, which leaves its wording free to change
            // around that fragment. The full message is printed when the fragment is absent.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(RegFile_Format, WritesTheFormEditorsRead)
{
    // The form is left at its default, which writes the REGEDIT4 header.
    RegFile file;
    file.keys.push_back(
        {"HKEY_LOCAL_MACHINE\\Software\\Q", false, {text("", "x"), text("Dir", "C:\\A \"B\"")}});
    file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Q\\S",
                         false,
                         {dword("Size", 0x12C),
                          {"Bin", false, kRegBinary, {0, 0xAB}},
                          {"M", false, kRegMultiSz, {0x61, 0, 0}}}});
    // The layout is compared exactly: a blank line before each key, none after the last, and @ for
    // the empty name. Dwords take eight lower-case digits and hex bytes two, so 0x12C is 0000012c.
    // A type without a notation of its own carries its number, here hex(7) for kRegMultiSz.
    EXPECT_EQ(formatRegFile(file), "REGEDIT4\r\n"
                                   "\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Q]\r\n"
                                   "@=\"x\"\r\n"
                                   "\"Dir\"=\"C:\\\\A \\\"B\\\"\"\r\n"
                                   "\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Q\\S]\r\n"
                                   "\"Size\"=dword:0000012c\r\n"
                                   "\"Bin\"=hex:00,ab\r\n"
                                   "\"M\"=hex(7):61,00,00\r\n");
}

TEST(RegFile_Format, EveryValueReadsBackWithItsBytesAndType)
{
    // Multiplying by 7 and keeping the low byte gives 200 different values, for instance 37 * 7 =
    // 259 becomes 3. A lost, repeated or swapped byte therefore shows, and the list is long enough
    // to need several lines.
    std::vector<unsigned char> long_(200);
    for (std::size_t i = 0; i < long_.size(); ++i)
        long_[i] = static_cast<unsigned char>(i * 7);
    // Several rows do not fit the short notations: a text without its NUL or with one inside, an
    // empty REG_SZ, a dword of three bytes. Their exact bytes and type must still return, so they
    // cannot be padded, cut or terminated on the way.
    const std::vector<RegFileValue> values = {
        text("plain", "Hello, \xA7 world"),
        text("empty text", ""),
        text("quote \" and \\ in the name", "x"),
        text("line end in the text", "a\r\nb"),
        {"text without NUL", false, kRegSz, {'a', 'b'}},
        {"text with inner NUL", false, kRegSz, {'a', 0, 'b', 0}},
        {"empty REG_SZ", false, kRegSz, {}},
        dword("dword", 0xFFFFFFFF),
        {"short dword", false, kRegDword, {1, 2, 3}},
        {"long binary", false, kRegBinary, long_},
        {"empty binary", false, kRegBinary, {}},
        {"qword", false, 0xB, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"none", false, kRegNone, {9}},
        {"name\nwith line end", false, kRegBinary, {1}},
    };
    RegFile file;
    file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Q", false, values});
    file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Q\\Old", true, {}});
    file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Q\\R", false, {{"gone", true, kRegNone, {}}}});
    const std::string written = formatRegFile(file);
    EXPECT_EQ(parseRegFile(written), file) << written;
    // Walks through the written text from one CR LF to the next and measures each line without its
    // end; adding 2 steps over the CR LF.
    for (std::size_t at = 0, end; (end = written.find("\r\n", at)) != std::string::npos; at = end + 2)
        EXPECT_LE(end - at, 80u) << "a line longer than editors write";
}

namespace {

// Bytes of a UTF-16LE file with its byte order mark, from a wide literal.
std::string utf16File(std::u16string_view text)
{
    // FF FE is the byte order mark for low byte first. The loop follows the same order, so U+2603
    // becomes 03 26.
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

std::vector<unsigned char> utf16Bytes(std::u16string_view text)
{
    std::vector<unsigned char> bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<unsigned char>(u & 0xFF));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    }
    return bytes;
}

} // namespace

TEST(RegFile_Version5, ReadsTheUnicodeFormEditorsWrite)
{
    const std::string input = utf16File(u"Windows Registry Editor Version 5.00\r\n"
                                        u"\r\n"
                                        u"[HKEY_LOCAL_MACHINE\\Software\\Q\\Key \u2603]\r\n"
                                        u"\"uni_\u2603\"=\"snow\u2603man\"\r\n"
                                        u"@=\"\"\r\n"
                                        u"\"Expand\"=hex(2):25,00,54,00,\\\r\n"
                                        u"  25,00,00,00\r\n"
                                        u"\"Size\"=dword:0000012c\r\n");
    RegFile expected;
    // Needed for the comparison to hold, since the form is part of what the parser returns.
    expected.form = RegFileForm::version5;
    // Names and key paths are UTF-8 in the structure, where U+2603 is E2 98 83, while the data of
    // a version 5 text stays UTF-16 bytes. The empty default text is therefore one two-byte
    // terminator.
    expected.keys.push_back(
        {"HKEY_LOCAL_MACHINE\\Software\\Q\\Key \xE2\x98\x83",
         false,
         {{"uni_\xE2\x98\x83", false, kRegSz, utf16Bytes(std::u16string_view(u"snow\u2603man", 9))},
          {"", false, kRegSz, {0, 0}},
          {"Expand", false, kRegExpandSz, {0x25, 0, 0x54, 0, 0x25, 0, 0, 0}},
          dword("Size", 300)}});
    EXPECT_EQ(parseRegFile(input), expected);
}

// What a REGEDIT4 file cannot hold: names outside the code page, texts of odd length or
// with lone surrogates. The version 5 file gives back every name and byte.
TEST(RegFile_Version5, EveryNameAndByteReadsBack)
{
    // These three bytes are U+D800 in the UTF-8 bit pattern, although strict UTF-8 does not allow
    // it. The value named with it below holds the same unit as data, 00 D8.
    const std::string lone = "\xED\xA0\x80"; // a high surrogate without its partner
    RegFile file;
    file.form = RegFileForm::version5;
    // The same path is first removed and then filled again. Both entries must survive in this
    // order: reversed, the file would delete what it had just written.
    file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Q", true, {}});
    file.keys.push_back(
        {"HKEY_LOCAL_MACHINE\\Software\\Q",
         false,
         {{"uni_\xE2\x98\x83", false, kRegSz, utf16Bytes(std::u16string_view(u"snow\u2603man", 9))},
          {"seven bytes", false, kRegSz, {'a', 0, 'b', 0, 'c', 0, 0}},
          {"no terminator", false, kRegSz, {'a', 0}},
          {"inner NUL", false, kRegSz, {'a', 0, 0, 0, 'b', 0, 0, 0}},
          {"lone" + lone, false, kRegSz, {0x00, 0xD8, 0, 0}},
          {"line end", false, kRegSz, utf16Bytes(std::u16string_view(u"a\r\nb\0", 5))},
          {"emoji \xF0\x9F\x98\x80 \" \\", false, kRegBinary, {1, 2, 3}},
          {"", false, kRegSz, {0, 0}},
          {"multi", false, kRegMultiSz, utf16Bytes(std::u16string_view(u"a\0b\0\0", 5))},
          dword("dword", 7),
          {"gone", true, kRegNone, {}}}});
    // The path contains a closing bracket of its own, so a reader that ended the key at the first
    // "]" would cut it short.
    file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Q\\Key \xE2\x98\x83]" + lone, false, {}});
    const std::string written = formatRegFile(file);
    // Checks for the byte order mark and a two-byte "W" first; the length of 4 keeps the literal's
    // last NUL.
    ASSERT_EQ(written.substr(0, 4), std::string("\xFF\xFEW\0", 4));
    EXPECT_EQ(parseRegFile(written), file);
}

TEST(RegFile_Version5, FaultsOfTheUnicodeForm)
{
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* says;
    };
    // The extra "x" leaves an odd number of bytes, which cannot be split into two-byte units. A
    // REGEDIT4 header behind a byte order mark is refused too, with a message that names the
    // header expected there.
    const Case cases[] = {
        {"odd size", utf16File(u"Windows Registry Editor Version 5.00\r\n") + "x", 0, "half a character"},
        {"REGEDIT4 header in UTF-16", utf16File(u"REGEDIT4\r\n"), 0, "Windows Registry Editor Version 5.00"},
        {"fault on a later line", utf16File(u"Windows Registry Editor Version 5.00\r\n[K]\r\n\"a\"=x\r\n"), 3,
         "unknown data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseRegFile(c.text);
            ADD_FAILURE() << "no error";
        } catch (const RegFileError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    RegFile file;
    // A key path with a line end is refused when writing, whereas a value name with one has to
    // read back in the earlier test.
    file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Q\\a\nb", false, {}});
    EXPECT_THROW(formatRegFile(file), RegFileError);
}

// A REG_SZ is written in quotes only when every character before its NUL is printable (0x20 and up); with a
// control character, up to 0x1F, it becomes a hex(1): list of its exact bytes, in both forms.
TEST(RegFile_Format, ATextWithAControlCharacterIsAHexList)
{
    struct Case {
        const char* what;
        RegFileValue value;
        RegFileForm form;
        std::u16string line;
    };
    // Each form gets the last control character and the first printable one, so a limit that is
    // off by one fails a row. The version 5 lists have two bytes per character: "a" and U+001F
    // become 61,00,1f,00, followed by the terminator 00,00.
    const Case cases[] = {
        {"0x1F", text("t", "a\x1F"), RegFileForm::regedit4, u"\"t\"=hex(1):61,1f,00"},
        {"0x20", text("t", "a "), RegFileForm::regedit4, u"\"t\"=\"a \""},
        {"U+001F",
         {"t", false, kRegSz, {'a', 0, 0x1F, 0, 0, 0}},
         RegFileForm::version5,
         u"\"t\"=hex(1):61,00,1f,00,00,00"},
        {"U+0020", {"t", false, kRegSz, {'a', 0, 0x20, 0, 0, 0}}, RegFileForm::version5, u"\"t\"=\"a \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegFile file;
        file.form = c.form;
        file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Q", false, {c.value}});
        const std::string written = formatRegFile(file);
        std::string line;
        // The expected line sits in the middle of the file, so the two bytes of the byte order
        // mark are cut off before searching. In the other form each character is plain ASCII and
        // narrows to one byte without loss.
        if (c.form == RegFileForm::version5)
            line = utf16File(c.line + u"\r\n").substr(2);
        else
            for (char16_t u : c.line + u"\r\n")
                line += static_cast<char>(u);
        // The search text includes the CR LF, so anything written after the value would make it
        // fail.
        EXPECT_NE(written.find(line), std::string::npos) << written;
        EXPECT_EQ(parseRegFile(written), file);
    }
}

// Hex lists wrap as the registry editor exports them: a line takes every "xx," that fits while it stays
// within 80 columns with its trailing backslash, and the lines after it begin with two blanks. The expected
// lines are those the editor exported for the same values (the names' lengths put the first break at 78, 80
// and 80 columns).
TEST(RegFile_Format, HexListsWrapAtEightyColumnsAsTheEditorWrites)
{
    // Each byte equals its index, 00 to 77 in hex, so the expected lines show directly where a
    // break falls.
    std::vector<unsigned char> bytes(120);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    // A full continuation line has 2 blanks, 25 bytes of 3 columns and the backslash, 78 in all; a
    // 26th byte would make 81. The last line ends without comma or backslash.
    const std::string rest =
        "  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,\\\r\n"
        "  30,31,32,33,34,35,36,37,38,39,3a,3b,3c,3d,3e,3f,40,41,42,43,44,45,46,47,48,\\\r\n"
        "  49,4a,4b,4c,4d,4e,4f,50,51,52,53,54,55,56,57,58,59,5a,5b,5c,5d,5e,5f,60,61,\\\r\n"
        "  62,63,64,65,66,67,68,69,6a,6b,6c,6d,6e,6f,70,71,72,73,74,75,76,77\r\n";
    struct Case {
        const char* name;
        std::string lines;
    };
    // For "B" the prefix takes 8 columns, and 23 bytes with the backslash make 8 + 69 + 1 = 78.
    // "Bin" has a prefix of 10 and reaches exactly 80 with the same bytes, so both share the lines
    // that follow. "BinaryValueX" has a prefix of 19, which leaves room for 20 bytes: 19 + 60 + 1
    // = 80.
    const Case cases[] = {
        {"B", "\"B\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n" + rest},
        {"Bin",
         "\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n" + rest},
        {"BinaryValueX",
         "\"BinaryValueX\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\\r\n"
         "  14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,\\\r\n"
         "  2d,2e,2f,30,31,32,33,34,35,36,37,38,39,3a,3b,3c,3d,3e,3f,40,41,42,43,44,45,\\\r\n"
         "  46,47,48,49,4a,4b,4c,4d,4e,4f,50,51,52,53,54,55,56,57,58,59,5a,5b,5c,5d,5e,\\\r\n"
         "  5f,60,61,62,63,64,65,66,67,68,69,6a,6b,6c,6d,6e,6f,70,71,72,73,74,75,76,77\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegFile file;
        file.keys.push_back(
            {"HKEY_CURRENT_USER\\Software\\QxWrap", false, {{c.name, false, kRegBinary, bytes}}});
        EXPECT_EQ(formatRegFile(file), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\QxWrap]\r\n" + c.lines);
    }
}
