// qxtool's calendar files: a file that another program wrote (Python's icalendar) is imported with its
// times, alarms, all-day event and series; a malformed one changes nothing; export then import into an
// empty store gives the same store and the same file.

#include "RegistryFixture.h"
#include "core/DateTime.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using namespace e2e;
using qxtest::ScratchKey;

constexpr const char* kFolder = "C:\\qx ical";

// Written by Python's icalendar 4: escaped comma and semicolon, UTC time with a VALARM 15 minutes before,
// an all-day event, a weekly series with COUNT and BYDAY, and text outside the ANSI code page.
constexpr const char* kOtherProgram =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other program//EN\r\nBEGIN:VEVENT\r\nSUMMARY:Zahnarzt\\, 2. "
    "Stock\\; Karte \xC3\xBC"
    "ber "
    "\xE6\x9D\xB1\xE4\xBA\xAC\r\nDTSTART;VALUE=DATE-TIME:20270310T140000Z\r\nUID:a@x\r\nBEGIN:"
    "VALARM\r\nACTION:"
    "DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:Geburtstag\r\nDTSTART;"
    "VALUE="
    "DATE:20270312\r\nUID:b@x\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:Standup\r\nDTSTART;VALUE=DATE-TIME:"
    "20270301T080000Z\r\nUID:c@x\r\nRRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO,WE\r\nEND:VEVENT\r\nEND:"
    "VCALENDAR\r\n";

ConsoleRun qxtool(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const auto& a : arguments)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return runConsole(binDir() + "\\tools\\qxtool.exe", line);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A UTC time as the machine's local "yyyy-MM-dd  HH:mm" of `qxtool entry list`.
std::string localListed(int year, int month, int day, int hour, int minute)
{
    SYSTEMTIME utc{static_cast<WORD>(year), static_cast<WORD>(month),  0, static_cast<WORD>(day),
                   static_cast<WORD>(hour), static_cast<WORD>(minute), 0, 0};
    SYSTEMTIME local{};
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d", local.wYear, local.wMonth, local.wDay,
                  local.wHour, local.wMinute);
    return text;
}

// The series as `entry repeats` lists them, without how far each is written (that moves with the clock).
std::string seriesOf(const std::string& listed)
{
    std::string out;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);)
        out += line.substr(0, line.find("(written through")) + "\n";
    return out;
}

class QxToolICalTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};

    void SetUp() override
    {
        removeTree(kFolder);
        ASSERT_TRUE(makeDirs(kFolder));
    }
    void TearDown() override { removeTree(kFolder); }

    std::string path(const char* name) const { return std::string(kFolder) + "\\" + name; }
    void write(const char* name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
};

} // namespace

TEST_F(QxToolICalTest, FileOfAnotherProgramIsImported)
{
    write("other.ics", kOtherProgram);
    const ConsoleRun run = qxtool({"entry", "import", path("other.ics")});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("imported 2 entries and 1 series"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2 characters do not fit"), std::string::npos) << run.output;

    const std::string listed = qxtool({"entry", "list"}).output;
    const std::string start = localListed(2027, 3, 10, 14, 0);
    EXPECT_NE(listed.find(localListed(2027, 3, 10, 13, 45) + "  " + start.substr(12) +
                          " Zahnarzt, 2. Stock; Karte \xFC"
                          "ber ??"),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("2027-03-12  09:00  Geburtstag"), std::string::npos) << listed;
    const std::string repeats = qxtool({"entry", "repeats"}).output;
    EXPECT_NE(repeats.find("FREQ=WEEKLY;COUNT=10;BYDAY=MO,WE"), std::string::npos) << repeats;
    EXPECT_NE(repeats.find("Standup"), std::string::npos) << repeats;
}

// A malformed file is named with its line, and nothing is written.
TEST_F(QxToolICalTest, MalformedFileWritesNothing)
{
    std::string broken = kOtherProgram;
    broken.replace(broken.find("UID:b@x"), 7, "UID b@x");
    write("broken.ics", broken);
    const ConsoleRun run = qxtool({"entry", "import", path("broken.ics")});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.output.find("line 16"), std::string::npos) << run.output;
    EXPECT_NE(qxtool({"entry", "list"}).output.find("no entries"), std::string::npos);
    EXPECT_NE(qxtool({"entry", "repeats"}).output.find("no repeats"), std::string::npos);
}

// Export, import into an empty store, export again: the same entries, series and file.
TEST_F(QxToolICalTest, ExportThenImportRoundTrips)
{
    ASSERT_EQ(qxtool({"entry", "add", "2027-03-01", "14:00", "Dentist, room 2"}).exitCode, 0u);
    ASSERT_EQ(qxtool({"entry", "add", "2027-03-02", "09:05", "Caf\xE9 with Ren\xE9"}).exitCode, 0u);
    ASSERT_EQ(qxtool({"entry", "add", "--repeat", "FREQ=MONTHLY;BYDAY=-1FR", "--before", "30", "2027-01-29",
                      "17:00", "Rent"})
                  .exitCode,
              0u);
    const std::string entries = qxtool({"entry", "list"}).output;
    const std::string repeats = seriesOf(qxtool({"entry", "repeats"}).output);
    const ConsoleRun exported = qxtool({"entry", "export", path("a.ics")});
    ASSERT_EQ(exported.exitCode, 0u) << exported.output;

    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex\\Settings\\Calendar");
    const ConsoleRun imported = qxtool({"entry", "import", path("a.ics")});
    ASSERT_EQ(imported.exitCode, 0u) << imported.output;
    EXPECT_EQ(qxtool({"entry", "list"}).output, entries);
    EXPECT_EQ(seriesOf(qxtool({"entry", "repeats"}).output), repeats);
    ASSERT_EQ(qxtool({"entry", "export", path("b.ics")}).exitCode, 0u);
    EXPECT_EQ(readAll(path("b.ics")), readAll(path("a.ics")));
}
