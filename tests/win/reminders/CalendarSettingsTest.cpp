/*
 * Runs LoadCalendarSettings against a real registry key and checks the record, the wallpaper day
 * and the entry dates it gives back. load() hands it a record with several values already changed,
 * and expectDefaults() holds what must come out when nothing is stored. The table stores one value
 * per row and looks only at the field that value belongs to. A refused flag makes the loader raise
 * after it has filled its results, so the last test calls the loader directly and examines them
 * after catching the error. ClockScope fixes today where the day or the dates are checked.
 */
#include "reminders/CalendarFixture.h"

#include "platform/RegistryException.h"
#include "reminders/CalendarSettings.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using qxtest::CalendarKey;
using qxtest::ClockScope;
using qxtest::RawValue;
using qxtest::ScratchKey;

namespace {

// entryDates starts with an entry that no load produces, so an empty list afterwards proves that
// the loader cleared it and did not merely add nothing.
struct Loaded {
    TCalendarSettings settings;
    core::DateParts wallpaperDay;
    core::StringList entryDates{"stale"};
};

// An exception from the loader leaves this function and the results are lost with it, so it suits
// only stored values that the loader accepts.
Loaded load()
{
    TRegistryEnhanced reg;
    Loaded out;
    // A record holding other values than the defaults: the load must set every field.
    out.settings.WeekLetters = "xxxxxxx";
    out.settings.Order = 77;
    out.settings.Wallpaper = false;
    out.settings.PopUP = true;
    out.settings.Size = 1;
    LoadCalendarSettings(reg, out.settings, out.wallpaperDay, out.entryDates);
    return out;
}

// The expected values are written out as literals, so a changed default makes this fail until it
// is changed here too.
void expectDefaults(const TCalendarSettings& s)
{
    const TCalendarSettings d;
    EXPECT_EQ("MTWTFSS", s.WeekLetters);
    EXPECT_EQ(1, s.Order);
    EXPECT_TRUE(s.Wallpaper);
    EXPECT_FALSE(s.Enabled);
    EXPECT_FALSE(s.Background);
    EXPECT_FALSE(s.ImageShift);
    EXPECT_EQ("", s.DefaultImage);
    EXPECT_EQ(3, s.ImagePos);
    EXPECT_EQ(30, s.Size);
    EXPECT_EQ(10, s.Left);
    EXPECT_EQ(10, s.Top);
    EXPECT_FALSE(s.FrameIT);
    EXPECT_FALSE(s.PopUP);
    EXPECT_FALSE(s.CleanUP);
    EXPECT_EQ(0x000000u, s.Backgroundcolor);
    EXPECT_EQ(0x808080u, s.Bordercolor);
    EXPECT_EQ(0xC0C0C0u, s.Fontcolor);
    EXPECT_EQ(0x808080u, s.NoteFontcolor);
    EXPECT_EQ(0xC0C0C0u, s.HighLightcolor);
    EXPECT_EQ(0xFFFFFFu, s.HighLightFont);
}

} // namespace

TEST(CalendarSettings_Load, NoKeyGivesEveryDefault)
{
    {
        CalendarKey gone; // removes what a crashed run may have left, and goes again at once
    }
    // The time of day plays no part in the expected result: 09:30 on 16 December gives just the
    // date parts 2026, 12, 16.
    ClockScope clock(core::encodeDateTime(2026, 12, 16, 9, 30, 0));
    const Loaded l = load();
    expectDefaults(l.settings);
    EXPECT_EQ((core::DateParts{2026, 12, 16}), l.wallpaperDay);
    EXPECT_TRUE(l.entryDates.empty());
}

// One row per stored value and what the record holds after the load.
TEST(CalendarSettings_Load, Table)
{
    using S = TCalendarSettings;
    struct Case {
        const char* name;
        RawValue stored;
        std::function<void(const S&)> check;
    };
    const auto binary = [](std::vector<unsigned char> b) { return ScratchKey::binary(std::move(b)); };
    // Days is brought to seven characters, cut or filled up with underscores, while a dword there
    // keeps MTWTFSS. Order and Left are signed, so 0xFFFFFFFF gives -1. Size keeps only the low
    // byte: 300 - 256 = 44. Binary data under Size gives its byte count, 4, and not its content.
    // Colours keep all 32 bits, and a number stored as text counts as the wrong type, so the
    // default stays.
    const Case cases[] = {
        {"Days", ScratchKey::sz("ABC"), [](const S& s) { EXPECT_EQ("ABC____", s.WeekLetters); }},
        {"Days", ScratchKey::sz("ABCDEFGHI"), [](const S& s) { EXPECT_EQ("ABCDEFG", s.WeekLetters); }},
        {"Days", ScratchKey::sz(""), [](const S& s) { EXPECT_EQ("_______", s.WeekLetters); }},
        {"Days", ScratchKey::sz("SMTWTFS"), [](const S& s) { EXPECT_EQ("SMTWTFS", s.WeekLetters); }},
        {"Days", ScratchKey::dword(5), [](const S& s) { EXPECT_EQ("MTWTFSS", s.WeekLetters); }},
        {"Order", ScratchKey::dword(0), [](const S& s) { EXPECT_EQ(0, s.Order); }},
        {"Order", ScratchKey::sz("0"), [](const S& s) { EXPECT_EQ(1, s.Order); }},
        {"Order", ScratchKey::dword(0xFFFFFFFF), [](const S& s) { EXPECT_EQ(-1, s.Order); }},
        {"Size", ScratchKey::dword(300), [](const S& s) { EXPECT_EQ(44, s.Size); }},
        {"Size", ScratchKey::dword(0), [](const S& s) { EXPECT_EQ(0, s.Size); }},
        {"Size", binary({9, 9, 9, 9}), [](const S& s) { EXPECT_EQ(4, s.Size); }},
        {"Size", ScratchKey::sz("40"), [](const S& s) { EXPECT_EQ(30, s.Size); }},
        {"Left", ScratchKey::dword(static_cast<std::uint32_t>(-20)),
         [](const S& s) { EXPECT_EQ(-20, s.Left); }},
        {"Top", ScratchKey::dword(500), [](const S& s) { EXPECT_EQ(500, s.Top); }},
        {"ImagePos", ScratchKey::dword(7), [](const S& s) { EXPECT_EQ(7, s.ImagePos); }},
        {"DefaultImage", ScratchKey::sz("C:\\Pictures\\sea.bmp"),
         [](const S& s) { EXPECT_EQ("C:\\Pictures\\sea.bmp", s.DefaultImage); }},
        {"DefaultImage", ScratchKey::sz(std::string(300, 'p')),
         [](const S& s) { EXPECT_EQ(std::string(255, 'p'), s.DefaultImage); }},
        {"DefaultImage", ScratchKey::dword(1), [](const S& s) { EXPECT_EQ("", s.DefaultImage); }},
        {"Wallpaper", ScratchKey::dword(0), [](const S& s) { EXPECT_FALSE(s.Wallpaper); }},
        {"Enabled", binary({1}), [](const S& s) { EXPECT_TRUE(s.Enabled); }},
        {"Background", ScratchKey::dword(2), [](const S& s) { EXPECT_TRUE(s.Background); }},
        {"ImageShift", ScratchKey::dword(1), [](const S& s) { EXPECT_TRUE(s.ImageShift); }},
        {"FrameIT", binary({0, 0, 0, 1}), [](const S& s) { EXPECT_TRUE(s.FrameIT); }},
        {"PopUP", ScratchKey::dword(1), [](const S& s) { EXPECT_TRUE(s.PopUP); }},
        {"CleanUP", ScratchKey::dword(1), [](const S& s) { EXPECT_TRUE(s.CleanUP); }},
        {"CleanUP", ScratchKey::dword(0), [](const S& s) { EXPECT_FALSE(s.CleanUP); }},
        // Value names are matched without regard to case.
        {"BorderColor", ScratchKey::dword(0x0000FF), [](const S& s) { EXPECT_EQ(0x0000FFu, s.Bordercolor); }},
        {"FontColor", ScratchKey::dword(0x00FF00), [](const S& s) { EXPECT_EQ(0x00FF00u, s.Fontcolor); }},
        {"Backgroundcolor", ScratchKey::dword(0x123456),
         [](const S& s) { EXPECT_EQ(0x123456u, s.Backgroundcolor); }},
        {"NoteFontcolor", ScratchKey::dword(0xFF000000),
         [](const S& s) { EXPECT_EQ(0xFF000000u, s.NoteFontcolor); }},
        {"HighLightcolor", ScratchKey::dword(1), [](const S& s) { EXPECT_EQ(1u, s.HighLightcolor); }},
        {"HighLightFont", ScratchKey::sz("255"), [](const S& s) { EXPECT_EQ(0xFFFFFFu, s.HighLightFont); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so that the loader finds this row's value alone and nothing from
        // the row before.
        CalendarKey key;
        key.setValue("", c.name, c.stored);
        const Loaded l = load();
        c.check(l.settings);
    }
}

// A flag stored as text makes the flag reader raise. The load goes on: that flag keeps its default,
// every later setting is read, today's entries are listed, and only then the error surfaces.
TEST(CalendarSettings_Load, FlagOfAnotherTypeKeepsItsDefaultAndTheRestLoads)
{
    struct Case {
        const char* flag;
        RawValue stored;
    };
    // The binary row has five bytes. Length is what makes it unacceptable, since the table above
    // has flags of one and four bytes being read.
    const Case cases[] = {
        {"Wallpaper", ScratchKey::sz("1")},
        {"Enabled", ScratchKey::sz("1")},
        {"PopUP", ScratchKey::sz("1")},
        {"CleanUP", ScratchKey::binary({1, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        ClockScope clock(core::encodeDateTime(2026, 12, 16, 12, 0, 0));
        qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
        CalendarKey key;
        key.setValue("", c.flag, c.stored);
        // Size and HighLightFont are given values other than their defaults, 30 and 0xFFFFFF, so
        // finding them in the record proves that they were read in spite of the refused flag.
        key.setDword("", "Size", 20);
        key.setDword("", "HighLightFont", 0x00FFFF);
        key.setDword("", "Wallpaper", 0);
        // In the Wallpaper row the dword written just above has replaced the refused text, so the
        // text is stored again. In the other rows Wallpaper stays 0. That is why the check below
        // expects true, the default, for the Wallpaper row alone.
        key.setValue("", c.flag, c.stored);
        key.addEntry(core::encodeDate(2026, 12, 15), "08:00", "yesterday");

        TRegistryEnhanced reg;
        TCalendarSettings s;
        // These three flags default to false. Starting them at true shows that the loader writes
        // the default itself, also for the flag it refuses.
        s.PopUP = true;
        s.CleanUP = true;
        s.Enabled = true;
        core::DateParts day;
        core::StringList dates;
        try {
            LoadCalendarSettings(reg, s, day, dates);
            // ADD_FAILURE records the failure without returning, so the checks on the record below
            // still run.
            ADD_FAILURE() << "the registry error was swallowed";
        } catch (const platform::ERegistryException& e) {
            EXPECT_EQ(std::string("Invalid data type for '") + c.flag + "'", e.what());
        }
        EXPECT_EQ(std::string(c.flag) == "Wallpaper", s.Wallpaper);
        EXPECT_FALSE(s.Enabled);
        EXPECT_FALSE(s.PopUP);
        EXPECT_FALSE(s.CleanUP);
        EXPECT_EQ(20, s.Size);
        EXPECT_EQ(0x00FFFFu, s.HighLightFont);
        EXPECT_EQ((core::DateParts{2026, 12, 16}), day);
        // The list starts empty here, so the one date shows that the entries were listed despite
        // the error. Its text follows the M/d/yyyy format set above.
        EXPECT_EQ(core::StringList{"12/15/2026"}, dates);
    }
}
