// qxtool's changes of a series: repeat-edit rewrites its entries to come with the new text, reminder or
// rule, repeat-delete removes the series and its entries to come; an unknown id fails and changes nothing,
// a command without what it needs is bad usage.

#include "RegistryFixture.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace e2e;
using qxtest::ScratchKey;

// Drives the series commands of qxtool as separate processes and judges them by exit code and by
// what `entry list` and `entry repeats` print afterwards. The runs share nothing but the registry,
// so each step builds on the state the earlier ones left and their order matters. The series added
// first in a fresh store is addressed as id 1. Dates are counted from today, so the expected lines
// move with the clock.
ConsoleRun qxtool(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const auto& a : arguments)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return runConsole(binDir() + "\\tools\\qxtool.exe", line);
}

// A day `days` after today, as "yyyy-MM-dd": inside the horizon, so the series' entries are written.
std::string dayFromToday(int days)
{
    // The local time is treated as a plain count and never converted between zones, so a change to
    // or from summer time cannot shift the date.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME file{};
    SystemTimeToFileTime(&now, &file);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    // A file time counts units of 100 ns, so a day is 24 * 3600 * 10,000,000 = 864,000,000,000 of
    // them. The cast comes first to keep the product in 64 bits. Month ends and leap years are
    // left to the conversion back: January 30 plus 2 gives February 1.
    ticks.QuadPart += static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000ULL;
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME day{};
    FileTimeToSystemTime(&file, &day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.wYear, day.wMonth, day.wDay);
    return text;
}

// gtest builds a new fixture for every test, so each one gets its own scratch key and does not see
// the other's series.
class QxToolRepeatEditTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
};

} // namespace

TEST_F(QxToolRepeatEditTest, EditRewritesTheSeriesAndDeleteRemovesIt)
{
    const std::string day = dayFromToday(2);
    ASSERT_EQ(qxtool({"entry", "add", "--repeat", "FREQ=DAILY", day, "14:00", "Standup"}).exitCode, 0u);
    // A single entry on the same day serves as a control: it must outlive both the edits and the
    // deletion of the series.
    ASSERT_EQ(qxtool({"entry", "add", day, "09:00", "Dentist"}).exitCode, 0u);
    std::string listed = qxtool({"entry", "list", day}).output;
    ASSERT_NE(listed.find(day + "  14:00  Standup"), std::string::npos) << listed;

    const ConsoleRun edited =
        qxtool({"entry", "repeat-edit", "1", "--text", "Daily standup", "--before", "15"});
    ASSERT_EQ(edited.exitCode, 0u) << edited.output;
    listed = qxtool({"entry", "list", day}).output;
    // 15 minutes before 14:00 is 13:45, so the line now starts with the reminder's time and
    // carries the event's own time before the text.
    EXPECT_NE(listed.find(day + "  13:45  14:00 Daily standup"), std::string::npos) << listed;
    // The old line has two blanks before "Standup", while the new one reads "14:00 Daily standup",
    // so this search can match only an entry that was not rewritten.
    EXPECT_EQ(listed.find("14:00  Standup"), std::string::npos) << listed;
    EXPECT_NE(listed.find(day + "  09:00  Dentist"), std::string::npos) << listed;
    const std::string repeats = qxtool({"entry", "repeats"}).output;
    EXPECT_NE(repeats.find("15 min before  Daily standup"), std::string::npos) << repeats;

    // Only the rule is given, so the text and the 15 minutes from the earlier edit must carry
    // over. The series starts on day 2, and two weeks later is day 16; day 3, which the daily rule
    // had filled, must be empty again.
    ASSERT_EQ(qxtool({"entry", "repeat-edit", "1", "--repeat", "FREQ=WEEKLY;INTERVAL=2"}).exitCode, 0u);
    const std::string fortnight = qxtool({"entry", "list"}).output;
    EXPECT_EQ(fortnight.find(dayFromToday(3) + "  13:45"), std::string::npos) << fortnight;
    EXPECT_NE(fortnight.find(dayFromToday(16) + "  13:45  14:00 Daily standup"), std::string::npos)
        << fortnight;

    const ConsoleRun deleted = qxtool({"entry", "repeat-delete", "1"});
    ASSERT_EQ(deleted.exitCode, 0u) << deleted.output;
    listed = qxtool({"entry", "list"}).output;
    // The search is case-sensitive and looks for the edited text, "Daily standup", on any day, not
    // just the first.
    EXPECT_EQ(listed.find("standup"), std::string::npos) << listed;
    EXPECT_NE(listed.find(day + "  09:00  Dentist"), std::string::npos) << listed;
    EXPECT_NE(qxtool({"entry", "repeats"}).output.find("no repeats"), std::string::npos);
}

// Failures (1) leave the series as it is; bad usage (2) says how the command goes.
TEST_F(QxToolRepeatEditTest, UnknownIdsFailAndIncompleteCommandsAreBadUsage)
{
    ASSERT_EQ(
        qxtool({"entry", "add", "--repeat", "FREQ=DAILY", dayFromToday(2), "14:00", "Standup"}).exitCode, 0u);
    // Both listings are joined, so that a change to the stored rule shows even when the entries
    // stay the same, and the other way round.
    const std::string before = qxtool({"entry", "list"}).output + qxtool({"entry", "repeats"}).output;
    // Code 1 goes to commands of the right form with an unknown id or an unacceptable value, code
    // 2 to those with a missing id, no change given, or an option the subcommand does not take.
    // Several name the existing series 1, so a wrongly accepted one would show in the final
    // comparison.
    const struct {
        std::vector<std::string> arguments;
        unsigned exitCode;
    } cases[] = {
        {{"entry", "repeat-delete", "7"}, 1},
        {{"entry", "repeat-edit", "7", "--text", "Other"}, 1},
        {{"entry", "repeat-edit", "1", "--repeat", "FREQ=SECONDLY"}, 1},
        {{"entry", "repeat-edit", "1", "--text", ""}, 1},
        {{"entry", "repeat-edit", "1", "--before", "many"}, 1},
        {{"entry", "repeat-edit", "1"}, 2},
        {{"entry", "repeat-edit", "--text", "Other"}, 2},
        {{"entry", "repeat-delete"}, 2},
        {{"entry", "repeat-delete", "1", "--text", "Other"}, 2},
        {{"entry", "list", "--text", "Other"}, 2},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.arguments)
            line += a + " ";
        const ConsoleRun run = qxtool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << line << "\n" << run.output;
    }
    EXPECT_EQ(qxtool({"entry", "list"}).output + qxtool({"entry", "repeats"}).output, before);
}
