// An import that the registry refuses half-way leaves the entries and the series exactly as they were,
// with and without --replace.

#include "reminders/CalendarFixture.h"

#include "core/RepeatRule.h"
#include "reminders/ICalTransfer.h"
#include "reminders/Repeats.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <string>

using core::encodeDate;
using core::encodeDateTime;
using qxtest::CalendarKey;
using qxtest::ClockScope;
using qxtest::KeyAccessScope;
using qxtest::RegionalScope;

namespace {

const core::TDateTime kNow = encodeDateTime(2027, 3, 1, 9, 0, 0);

// Events on 5, 20 and 25 March: the import writes the 5th before it reaches the 20th.
constexpr const char* kFile =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:Early\r\nDTSTART:20270305T100000\r\nUID:a@t\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:Closed\r\nDTSTART:20270320T100000\r\nUID:b@t\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:Late\r\nDTSTART:20270325T100000\r\nUID:c@t\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:Weekly\r\nDTSTART:20270302T080000\r\nRRULE:FREQ=WEEKLY\r\n"
    "UID:d@t\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

class ICalImportUndoTest : public testing::Test {
protected:
    ClockScope clock{kNow};
    RegionalScope formats{"M/d/yyyy", "HH:mm:ss"};
    CalendarKey key;
    TRegistryEnhanced reg;

    qxtest::RegistryTree calendarTree() const
    {
        qxtest::RegistryTree tree;
        qxtest::dumpTree(HKEY_LOCAL_MACHINE, key.path(), tree);
        return tree;
    }
};

} // namespace

// The 20th's key takes no new value and cannot be deleted, so the import fails there, after it has written
// (and, replacing, deleted) other days. Afterwards every key and value below the calendar's key is as before.
TEST_F(ICalImportUndoTest, RefusedWriteHalfWayPutsTheStoreBack)
{
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "--replace" : "adding");
        key.addEntry(encodeDate(2027, 3, 1), "12:00", "Lunch");
        key.addEntry(encodeDate(2027, 3, 20), "09:00", "Closed day");
        key.addEntry(encodeDate(2027, 3, 30), "18:00", "Later");
        core::RepeatRule rule;
        rule.start = core::minuteOf(encodeDateTime(2027, 3, 3, 7, 0, 0));
        rule.rule = "FREQ=WEEKLY";
        rule.text = "Swim";
        AddRepeat(reg, rule, kNow);
        const qxtest::RegistryTree before = calendarTree();
        {
            KeyAccessScope closed(key.pathTo(CalendarKey::dayKey(encodeDate(2027, 3, 20))),
                                  "D:(D;;0x10002;;;WD)(A;;KA;;;WD)");
            EXPECT_THROW(WriteICalPlan(reg, PlanICalFile(kFile), replace, kNow), std::exception);
        }
        EXPECT_EQ(calendarTree(), before);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.pathTo("Entries").c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.pathTo("Repeats").c_str());
    }
}

// Replacing gives the store that the same import gives in an empty one: the old days and rules are gone,
// an old entry on a new entry's minute moves nothing, and the rules are numbered from 1.
TEST_F(ICalImportUndoTest, ReplaceGivesTheStoreOfAnEmptyImport)
{
    WriteICalPlan(reg, PlanICalFile(kFile), false, kNow);
    const qxtest::RegistryTree fresh = calendarTree();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.pathTo("Entries").c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.pathTo("Repeats").c_str());

    key.addEntry(encodeDate(2027, 3, 5), "10:00", "Old on the same minute");
    key.addEntry(encodeDate(2027, 3, 22), "09:00", "Old day");
    key.setString("Entries", "Stray", "a value outside the days");
    core::RepeatRule rule;
    rule.start = core::minuteOf(encodeDateTime(2027, 3, 2, 8, 0, 0));
    rule.rule = "FREQ=DAILY";
    rule.text = "Old series";
    AddRepeat(reg, rule, kNow);
    AddRepeat(reg, rule, kNow);
    key.setString("Repeats\\1", "Extra", "not a rule's value");

    const ICalImportResult replaced = WriteICalPlan(reg, PlanICalFile(kFile), true, kNow);
    EXPECT_EQ(replaced.entries, 3);
    EXPECT_EQ(replaced.repeats, 1);
    EXPECT_EQ(calendarTree(), fresh);
}
