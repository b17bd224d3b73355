#include "shared/BrkApart.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* base;
    const char* separator;
    bool allowEmpty;
    core::StringList expected;
};

// Every row names the fault it catches in its comment: lost or invented empty parts, a
// separator that is consumed wrongly, or a search that restarts inside the last separator.
const SplitCase kSplitCases[] = {
    // Adjacent separators make one empty part, dropped unless asked for.
    {"a,b,,c", ",", false, {"a", "b", "c"}},
    {"a,b,,c", ",", true, {"a", "b", "", "c"}},
    // A trailing separator still counts one more (empty) part.
    {"a,", ",", false, {"a"}},
    {"a,", ",", true, {"a", ""}},
    // A leading separator gives an empty first part.
    {",a", ",", false, {"a"}},
    {",a", ",", true, {"", "a"}},
    // No text: nothing, or exactly one empty part.
    {"", ",", false, {}},
    {"", ",", true, {""}},
    // Only separators: separators + 1 empty parts.
    {",,", ",", true, {"", "", ""}},
    {",,", ",", false, {}},
    // No separator in the text: the text itself.
    {"abc", ",", false, {"abc"}},
    // An empty separator is never found, even in an empty text.
    {"a,b", "", false, {"a,b"}},
    {"", "", false, {}},
    {"", "", true, {""}},
    // A multi-character separator is consumed whole and the search goes on after it.
    {"a--b", "--", false, {"a", "b"}},
    {"a---b", "--", false, {"a", "-b"}},
    {"a----b", "--", true, {"a", "", "b"}},
    // The match is exact and case-sensitive.
    {"aXbxc", "x", false, {"aXb", "c"}},
    // The registry component's use: value names split at backslashes.
    {"\\a\\\\b\\", "\\", false, {"a", "b"}},
    {"Image_01", "\\", false, {"Image_01"}},
};

TEST(BrkApart_BreakApart, SplitsAtEverySeparator)
{
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(testing::Message() << "base '" << c.base << "' separator '" << c.separator
                                        << "' allowEmpty " << c.allowEmpty);
        TBrkApart splitter;
        splitter.BaseString = c.base;
        splitter.BreakString = c.separator;
        splitter.AllowEmptyString = c.allowEmpty;
        splitter.BreakApart();
        EXPECT_EQ(splitter.StringList(), c.expected);
        EXPECT_EQ(splitter.BaseString, c.base);
    }
}

// A list that is not cleared first would double on the second run or keep parts of an
// earlier, longer text.
TEST(BrkApart_BreakApart, ReplacesThePreviousParts)
{
    TBrkApart splitter;
    splitter.BreakString = ",";
    splitter.SetStringList({"left", "over"});
    splitter.BaseString = "a,b";
    splitter.BreakApart();
    splitter.BreakApart();
    EXPECT_EQ(splitter.StringList(), (core::StringList{"a", "b"}));

    splitter.BaseString = "z";
    splitter.BreakApart();
    EXPECT_EQ(splitter.StringList(), (core::StringList{"z"}));
}

// Reading StringList gives the owned list itself; assigning copies and leaves the source alone.
TEST(BrkApart_StringList, ReadGivesTheListAssignCopies)
{
    TBrkApart splitter;
    core::StringList source{"x", "y"};
    splitter.SetStringList(source);
    source.push_back("z");
    EXPECT_EQ(splitter.StringList(), (core::StringList{"x", "y"}));

    splitter.StringList().push_back("w");
    EXPECT_EQ(splitter.StringList(), (core::StringList{"x", "y", "w"}));

    splitter.SetStringList(splitter.StringList());
    EXPECT_EQ(splitter.StringList(), (core::StringList{"x", "y", "w"}));
    EXPECT_EQ(source, (core::StringList{"x", "y", "z"}));
}

} // namespace
