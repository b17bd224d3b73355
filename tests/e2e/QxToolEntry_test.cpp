// qxtool's calendar entries: the registry form it writes, its readings of dates and times in
// ISO and in the user's regional forms, and the real calendar finding the days it wrote.

#include "RegistryFixture.h"
#include "core/EntryNames.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace e2e;
using qxtest::ScratchKey;

// Relative to the Qornex key that the fixture holds: one subkey for each day, named by the day's
// number, with one string value for each entry, named by its time.
constexpr const char* kEntries = "Settings\\Calendar\\Entries";
constexpr const char* kInternational = "Control Panel\\International";

// Starts a new qxtool process for each call, so the formats and entries a test has written are in
// place before the tool starts. Each argument is quoted separately, which keeps a text with
// blanks, such as "Dentist, moved", one argument.
ConsoleRun qxtool(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const auto& a : arguments)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return runConsole(binDir() + "\\tools\\qxtool.exe", line);
}

// Reads one regional format of the user. A missing value gives nothing rather than an empty
// string, and setUserValue turns that back into a deletion.
std::optional<std::string> userValue(const char* name)
{
    char buffer[256];
    DWORD size = sizeof buffer;
    if (RegGetValueA(HKEY_CURRENT_USER, kInternational, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::string(buffer);
}

// The counterpart of userValue: writes the string with its terminating null counted in the size,
// or removes the value when there was none to save.
void setUserValue(const char* name, const std::optional<std::string>& value)
{
    if (value)
        RegSetKeyValueA(HKEY_CURRENT_USER, kInternational, name, REG_SZ, value->c_str(),
                        static_cast<DWORD>(value->size() + 1));
    else
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kInternational, name);
}

class QxToolEntryTest : public ::testing::Test {
protected:
    // The tool and calendar work on this key in the registry, while the tests use the same key to
    // plant older entries, set calendar's options and check the stored values directly.
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
    // The user's regional formats, put back after each test.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;

    // Saves the formats before a test body can change them. GoogleTest builds a new fixture for
    // each test, so m_saved starts empty, and the names it keeps are string literals that outlive
    // it.
    void SetUp() override
    {
        for (const char* name : {"sShortDate", "sDate", "sTimeFormat", "sTime", "s1159", "s2359"})
            m_saved.emplace_back(name, userValue(name));
    }
    // Runs even when an ASSERT ends the test body early, so the user's own formats come back after
    // a failed test too.
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            setUserValue(name, value);
    }

    // Writes the real user settings, so call it only after SetUp has saved them, and before the
    // qxtool run that is to read them. The morning and afternoon markers, s1159 and s2359, are
    // saved as well but left as they are here.
    void setFormats(const std::string& shortDate, const std::string& dateSep, const std::string& time,
                    const std::string& timeSep)
    {
        setUserValue("sShortDate", shortDate);
        setUserValue("sDate", dateSep);
        setUserValue("sTimeFormat", time);
        setUserValue("sTime", timeSep);
    }

    // Reads the registry directly instead of asking qxtool, so a mistake shared by the tool's
    // writing and listing would still show. The result is empty when the value does not exist.
    std::optional<qxtest::RawValue> entry(const std::string& key, const std::string& slot) const
    {
        return m_qornex.value(std::string(kEntries) + "\\" + key, slot);
    }
};

// Adds one entry per case, then checks it twice: as the raw registry value under the expected key
// and slot, and as a line of the tool's own list.
TEST_F(QxToolEntryTest, AddWritesTheDayKeyAndSlotThatCalendarLooksUp)
{
    struct Case {
        const char* name;
        const char* shortDate;
        const char* dateSep;
        const char* timeFormat;
        const char* date;
        const char* time;
        const char* key;  // the day's entry key number
        const char* slot; // the time as HH:MM on the 24-hour clock, whatever the format
    };
    // Every key here equals ((year - 1980) * 512 + month * 32 + day) * 65536 + 26752, read as a
    // signed 32-bit number. For 2027-03-01 that is (47 * 512 + 3 * 32 + 1) = 24161, and 24161 *
    // 65536 + 26752 = 1583442048. From 2044 on the year part reaches 64 * 512 = 32768, which sets
    // the sign bit and makes the number negative.
    const Case cases[] = {
        {"ISO, 24-hour format", "M/d/yyyy", "/", "HH:mm:ss", "2027-03-01", "14:05", "1583442048", "14:05"},
        {"ISO, one-digit hour", "M/d/yyyy", "/", "HH:mm:ss", "2027-3-1", "7:30", "1583442048", "07:30"},
        {"regional date", "dd.MM.yyyy", ".", "HH:mm:ss", "01.03.2027", "14:05", "1583442048", "14:05"},
        {"regional US date, 12-hour time", "M/d/yyyy", "/", "h:mm:ss tt", "3/1/2027", "9:30 PM", "1583442048",
         "21:30"},
        {"1 January 2000", "M/d/yyyy", "/", "HH:mm:ss", "2000-01-01", "00:00", "673278080", "00:00"},
        {"31 December 2043", "M/d/yyyy", "/", "HH:mm:ss", "2043-12-31", "23:59", "2141153408", "23:59"},
        {"2044 and later are negative", "M/d/yyyy", "/", "HH:mm:ss", "2044-01-01", "08:00", "-2145294208",
         "08:00"},
        {"31 December 2099", "M/d/yyyy", "/", "HH:mm:ss", "2099-12-31", "08:00", "-274765696", "08:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share a day and time, such as the first and third, both 14:05 on 1 March
        // 2027. Without clearing the entries the later one would be refused because its slot is
        // taken.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.pathTo(kEntries).c_str());
        setFormats(c.shortDate, c.dateSep, c.timeFormat, ":");
        ConsoleRun run = qxtool({"entry", "add", c.date, c.time, std::string("text of ") + c.name});
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_EQ(entry(c.key, c.slot), ScratchKey::sz(std::string("text of ") + c.name));
        run = qxtool({"entry", "list"});
        EXPECT_NE(run.output.find(c.slot + std::string("  text of ") + c.name), std::string::npos)
            << run.output;
    }
}

// Under a 12-hour format an afternoon entry is stored as "14:05", which names one minute; an entry an older
// writer stored as "2:05:" (2:05 or 14:05) is found at that time, replaced by --replace and deleted.
TEST_F(QxToolEntryTest, TwelveHourFormatStoresUnambiguousNamesAndFindsOlderOnes)
{
    setFormats("M/d/yyyy", "/", "h:mm:ss tt", ":");
    ConsoleRun run = qxtool({"entry", "add", "2027-03-01", "14:05", "Meeting"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(entry("1583442048", "14:05"), ScratchKey::sz("Meeting"));
    EXPECT_EQ(run.output, "added 2027-03-01 14:05: Meeting\r\n");

    // Planted directly in the registry, since the tool itself writes only the HH:MM form.
    m_qornex.setString(std::string(kEntries) + "\\1583442048", "3:10:", "Stored by an older writer");
    run = qxtool({"entry", "add", "2027-03-01", "15:10", "Train"});
    // "3:10:" may mean 03:10 or 15:10, so it counts as taking the slot at 15:10 although the value
    // names differ.
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("already: \"Stored by an older writer\""), std::string::npos) << run.output;
    run = qxtool({"entry", "list", "2027-03-01"});
    // The older name is listed as stored and sorted as 3:10 in the morning, ahead of 14:05. Plain
    // text order would put "14:05" first.
    EXPECT_EQ(run.output, "2027-03-01  3:10:  Stored by an older writer\r\n2027-03-01  14:05  Meeting\r\n");
    run = qxtool({"entry", "add", "--replace", "2027-03-01", "15:10", "Train"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    // Replacing must remove the old value as well as write "15:10"; otherwise the same minute
    // would hold two entries under different names.
    EXPECT_FALSE(entry("1583442048", "3:10:"));
    EXPECT_EQ(entry("1583442048", "15:10"), ScratchKey::sz("Train"));

    // 21:45 is 9:45 on the 12-hour clock, so the deletion has to match this value by its meaning
    // and not by its name.
    m_qornex.setString(std::string(kEntries) + "\\1583442048", "9:45:", "Older");
    run = qxtool({"entry", "delete", "2027-03-01", "21:45"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_FALSE(entry("1583442048", "9:45:"));
}

TEST_F(QxToolEntryTest, ListAndDeleteByDay)
{
    setFormats("M/d/yyyy", "/", "HH:mm:ss", ":");
    // Added out of order on purpose, the later time before the earlier and the earlier day last,
    // so the lists below show that the output is sorted by day and then by time.
    ASSERT_EQ(qxtool({"entry", "add", "2027-03-01", "14:05", "Dentist"}).exitCode, 0u);
    ASSERT_EQ(qxtool({"entry", "add", "2027-03-01", "08:15", "Train"}).exitCode, 0u);
    ASSERT_EQ(qxtool({"entry", "add", "2027-02-28", "23:00", "Call"}).exitCode, 0u);

    ConsoleRun run = qxtool({"entry", "list"});
    EXPECT_EQ(run.output,
              "2027-02-28  23:00  Call\r\n2027-03-01  08:15  Train\r\n2027-03-01  14:05  Dentist\r\n");
    run = qxtool({"entry", "list", "3/1/2027"});
    EXPECT_EQ(run.output, "2027-03-01  08:15  Train\r\n2027-03-01  14:05  Dentist\r\n");

    // The hour is given with one digit while the value is named "08:15"; the time is normalised
    // before the lookup.
    run = qxtool({"entry", "delete", "2027-03-01", "8:15"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_FALSE(entry("1583442048", "08:15"));
    // The last entry of a day takes its key along.
    run = qxtool({"entry", "delete", "2027-02-28", "23:00"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_FALSE(m_qornex.keyExists(std::string(kEntries) + "\\1583114368"));
    // Deleting the same entry again is an error that names the day and time, not a silent success.
    run = qxtool({"entry", "delete", "2027-02-28", "23:00"});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.output.find("there is no entry at 2027-02-28 23:00"), std::string::npos) << run.output;
}

// Each refused input: exit code 1 (2 for bad usage), a message naming the fault, and the
// entries exactly as they were.
TEST_F(QxToolEntryTest, BadInputChangesNothing)
{
    setFormats("M/d/yyyy", "/", "HH:mm:ss", ":");
    ASSERT_EQ(qxtool({"entry", "add", "2027-03-01", "14:05", "Dentist"}).exitCode, 0u);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        DWORD exitCode;
        // A fragment that may stand anywhere in the output.
        const char* says;
    };
    // The messages tell two faults apart: "is not a valid date" for a readable form that names no
    // real day, such as 2027-02-30, and "is not a date" for a form that cannot be read, such as
    // "tomorrow". Times follow the same pattern with "24:00" and "noon".
    const Case cases[] = {
        {"no such day", {"entry", "add", "2027-02-30", "10:00", "x"}, 1, "'2027-02-30' is not a valid date"},
        {"not a date", {"entry", "add", "tomorrow", "10:00", "x"}, 1, "'tomorrow' is not a date"},
        {"day before month in a M/d/yyyy locale",
         {"entry", "add", "31/12/2027", "10:00", "x"},
         1,
         "is not a date"},
        {"before 1980", {"entry", "add", "1979-12-31", "10:00", "x"}, 1, "from 1980 to 2099"},
        {"after 2099", {"entry", "add", "2100-01-01", "10:00", "x"}, 1, "from 1980 to 2099"},
        {"hour 24", {"entry", "add", "2027-03-01", "24:00", "x"}, 1, "'24:00' is not a valid time"},
        {"not a time", {"entry", "add", "2027-03-01", "noon", "x"}, 1, "'noon' is not a time"},
        {"seconds", {"entry", "add", "2027-03-01", "10:00:30", "x"}, 1, "kept to the minute"},
        {"empty text", {"entry", "add", "2027-03-01", "10:00", ""}, 1, "text is empty"},
        {"a taken slot", {"entry", "add", "2027-03-01", "14:05", "other"}, 1, "already: \"Dentist\""},
        {"list of a bad day", {"entry", "list", "2027-13-01"}, 1, "not a valid date"},
        {"delete with a bad time", {"entry", "delete", "2027-03-01", "14h05"}, 1, "is not a time"},
        {"add without text", {"entry", "add", "2027-03-01", "10:00"}, 2, "usage: qxtool entry add"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleRun run = qxtool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(entry("1583442048", "14:05"), ScratchKey::sz("Dentist"));
        // Comparing the whole list also catches an entry written under some other day or time,
        // which the check of the one value above would miss.
        EXPECT_EQ(qxtool({"entry", "list"}).output, "2027-03-01  14:05  Dentist\r\n");
    }
    // The slot that refused "other" in the cases above accepts a new text once --replace is given.
    ConsoleRun run = qxtool({"entry", "add", "--replace", "2027-03-01", "14:05", "Dentist, moved"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(entry("1583442048", "14:05"), ScratchKey::sz("Dentist, moved"));
}

// calendar reads the day keys the tool wrote: at its end, with clean-up on, it deletes the days
// before today and keeps a later one (2098 has a negative key name).
TEST_F(QxToolEntryTest, CalendarFindsTheDaysTheToolWrote)
{
    if (!fileExists(binDir() + "\\calendar\\calendar.exe"))
        GTEST_SKIP() << "calendar.exe is not built in this tree";
    setFormats("M/d/yyyy", "/", "HH:mm:ss", ":");
    ASSERT_EQ(qxtool({"entry", "add", "2001-02-03", "10:00", "long past"}).exitCode, 0u);
    ASSERT_EQ(qxtool({"entry", "add", "2/4/2001", "11:00", "long past, regional"}).exitCode, 0u);
    // This day's key number is negative, hence smaller than today's as a plain signed number. A
    // clean-up that compared the numbers that way would delete it as past.
    ASSERT_EQ(qxtool({"entry", "add", "2098-12-31", "10:00", "far ahead"}).exitCode, 0u);
    m_qornex.setDword("Settings\\Calendar", "CleanUP", 1);
    m_qornex.setDword("Settings\\Calendar", "Wallpaper", 0);
    ASSERT_TRUE(makeDirs("C:\\Tollivandrian")); // where calendar writes its bitmap

    // With the tray off calendar ends after its start; where it stays, it is closed as a logoff
    // or the tray's Exit closes it. Either way its close handling runs the clean-up.
    Process calendar = Process::start(binDir() + "\\calendar\\calendar.exe");
    // No exit code within three seconds means that calendar stayed running, and it is then closed
    // through its main window.
    auto code = calendar.waitExit(3s);
    if (!code) {
        HWND main = waitForWindow("", "Tollivandrian Calendar", calendar.id());
        ASSERT_NE(main, nullptr) << "calendar shows no main window";
        PostMessageA(main, WM_CLOSE, 0, 0);
        code = calendar.waitExit(20s);
    }
    // Comes before the assertion, so a calendar that did not end is not left running when the test
    // fails.
    calendar.terminate();
    ASSERT_TRUE(code.has_value()) << "calendar did not end";
    EXPECT_EQ(qxtool({"entry", "list"}).output, "2098-12-31  10:00  far ahead\r\n");
}

std::string isoDay(const SYSTEMTIME& t)
{
    // Room for ten characters and the terminating null. SYSTEMTIME counts months from 1, so wMonth
    // needs no adjustment.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

// calendar alerts an entry the tool added for this minute, and "&Dismiss" deletes exactly the
// value the tool wrote. (An entry for the next minute covers a minute that ends meanwhile.)
TEST_F(QxToolEntryTest, CalendarAlertsAnEntryTheToolAdded)
{
    if (!fileExists(binDir() + "\\calendar\\calendar.exe"))
        GTEST_SKIP() << "calendar.exe is not built in this tree";
    setFormats("M/d/yyyy", "/", "HH:mm:ss", ":");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The next minute would come out as 24:00 of the same day, which the tool refuses as a time.
    if (now.wHour == 23 && now.wMinute == 59)
        GTEST_SKIP() << "the next minute lies on another day";
    char slot[2][8];
    std::snprintf(slot[0], sizeof slot[0], "%02d:%02d", now.wHour, now.wMinute);
    // Counting in minutes of the day carries into the hour: 10:59 gives 10 * 60 + 59 + 1 = 660,
    // which is 11:00.
    const int next = now.wHour * 60 + now.wMinute + 1;
    std::snprintf(slot[1], sizeof slot[1], "%02d:%02d", next / 60, next % 60);
    for (const char* time : slot)
        ASSERT_EQ(qxtool({"entry", "add", isoDay(now), time, "Call the tool's author"}).exitCode, 0u);
    // Keeps calendar running with its tray icon, so that it is still there when the entry falls
    // due.
    m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
    m_qornex.setDword("Settings\\Calendar", "Wallpaper", 0);
    ASSERT_TRUE(makeDirs("C:\\Tollivandrian"));

    Process calendar = Process::start(binDir() + "\\calendar\\calendar.exe", {}, "C:\\");
    HWND alert = nullptr;
    // The limit of 75 seconds covers a wait of up to a full minute for the second entry, with some
    // time to spare. Hidden windows with the alert's title are passed over.
    waitUntil(
        [&] {
            for (HWND w : findWindows("", "Event alert!", calendar.id()))
                if (IsWindowVisible(w))
                    alert = w;
            return alert != nullptr;
        },
        75s, 100ms);
    ASSERT_NE(alert, nullptr) << "no alert within a minute";
    HWND dismiss = nullptr;
    for (HWND child : childWindows(alert))
        if (windowText(child) == "&Dismiss")
            dismiss = child;
    ASSERT_NE(dismiss, nullptr);
    // The day is today's, so its key is computed with the core functions instead of being written
    // out as in the other tests.
    const std::string key =
        std::string(kEntries) + "\\" + core::entryKeyName(core::encodeDate(now.wYear, now.wMonth, now.wDay));
    // Counts how many of the two entries are left: 2 before the click and 1 once the dismissed one
    // is gone, whichever of them was alerted.
    auto remaining = [&] {
        return int(m_qornex.value(key, slot[0]).has_value()) + int(m_qornex.value(key, slot[1]).has_value());
    };
    // A click made of posted messages, at a point relative to the button's own client area.
    // Posting returns at once, so the test does not wait inside calendar's handling and can poll
    // the registry for the result.
    PostMessageA(dismiss, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(dismiss, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(waitUntil([&] { return remaining() == 1; })) << "the dismissed entry was not deleted";
    calendar.terminate();
}

} // namespace
