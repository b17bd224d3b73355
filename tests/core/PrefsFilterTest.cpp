/*
 * Checks the filter that removes visited-address entries from a browser preferences text, going
 * from its smallest rule to the whole result. The first test decides which single lines count as
 * history, the second where one line ends and the next begins. The removal tests then combine both
 * rules: history lines vanish, the others keep their bytes, and each kept line is written with CR
 * LF whatever end it had. Texts are treated as raw bytes throughout, so NUL and bytes above 127
 * appear in the inputs.
 */
#include "core/PrefsFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::isAddressHistoryLine;
using core::removeAddressHistory;
using core::splitLines;
using core::StringList;

// A history line in any letter case must go; a near miss must stay, or the
// cleaner either leaves addresses behind or eats unrelated preferences.
TEST(PrefsFilter_HistoryLine, MatchesTheKeyInAnyCaseAnywhereInTheLine)
{
    struct Case {
        const char* line;
        bool history;
    };
    // The last row uses 0xDF because it is the underscore, 0x5F, with its top bit set: a
    // comparison that drops that bit would take it for the end of the key.
    const Case cases[] = {
        {"user_pref(\"browser.url_history.URL_1\", \"http://a.example/\");", true},
        {"USER_PREF(\"BROWSER.URL_HISTORY.URL_2\", \"HTTP://B.EXAMPLE/\");", true},
        {"user_pref(\"Browser.Url_History.Url_10\", \"x\");", true},
        {"  // browser.url_history.url_ in a comment", true},
        {"browser.url_history.url_", true},
        {"user_pref(\"browser.url_history.url\", 1);", false}, // no trailing underscore
        {"user_pref(\"browser.url_history.size\", 20);", false},
        {"user_pref(\"browser.url-history.url_1\", \"x\");", false},
        {"user_pref(\"browser.startup.homepage\", \"http://c.example/\");", false},
        {"", false},
        // Only a to z fold: a byte above 127 must not be taken for a letter of the key.
        {"browser.url_history.url\xDF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(isAddressHistoryLine(c.line), c.history);
    }
}

TEST(PrefsFilter_SplitLines, EndsLinesAtCrLfOrLoneCrOrLoneLf)
{
    struct Case {
        std::string text;
        StringList lines;
    };
    // An end closes a line and does not open another, so "a\r\n" gives one line and "" gives none.
    // In "a\r\r\nb" the first CR stands alone and the second pairs with the LF, which leaves one
    // blank line between. The NUL row passes a length of 6, since a bare literal would stop after
    // "a".
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {std::string("a\0b\r\nc", 6), {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(splitLines(c.text), c.lines);
    }
}

// The fault this catches: a filter that touches the bytes of the lines it
// keeps (trimming, case folding, re-encoding) corrupts the user's preferences.
TEST(PrefsFilter_Remove, KeepsOtherLinesByteForByteWithCrLfEnds)
{
    // All three kinds of line end occur here, and the last line has none. The name is in
    // single-byte Latin letters that are not valid UTF-8, so re-encoding would show.
    const std::string text = "// Netscape User Preferences\r\n"
                             "user_pref(\"browser.url_history.URL_1\", \"http://one.example/\");\r\n"
                             "user_pref(\"Browser.Startup.Page\", 1);  \t\r\n"
                             "USER_PREF(\"BROWSER.URL_HISTORY.URL_2\", \"http://two.example/\");\n"
                             "\r\n"
                             "user_pref(\"mail.identity.username\", \"J\xF6rg \xC9lise\");\n"
                             "user_pref(\"browser.URL_History.url_3\", \"http://three.example/\");\r"
                             "   trailing text without end";
    const std::string expected = "// Netscape User Preferences\r\n"
                                 "user_pref(\"Browser.Startup.Page\", 1);  \t\r\n"
                                 "\r\n"
                                 "user_pref(\"mail.identity.username\", \"J\xF6rg \xC9lise\");\r\n"
                                 "   trailing text without end\r\n";
    EXPECT_EQ(removeAddressHistory(text), expected);
}

TEST(PrefsFilter_Remove, EdgeTexts)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // An empty text gains no CR LF, although an unfinished last line does.
    const Case cases[] = {
        {"empty file stays empty", "", ""},
        {"only history lines leave an empty file",
         "browser.url_history.url_1\r\nBROWSER.URL_HISTORY.URL_2\r\n", ""},
        {"last line without end gets CR LF", "a\r\nb", "a\r\nb\r\n"},
        {"lone LF ends become CR LF", "a\nb\n", "a\r\nb\r\n"},
        {"blank lines are kept", "\r\n\r\n", "\r\n\r\n"},
        {"history line without end at the end", "a\r\nbrowser.url_history.url_9", "a\r\n"},
        {"NUL bytes do not end the text", std::string("a\0b\r\nc", 6), std::string("a\0b\r\nc\r\n", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removeAddressHistory(c.text), c.expected);
    }
}

} // namespace
