/*
 * Checks calendar import and export against an independent reader and writer, Python's icalendar
 * and dateutil, run as a child process. For import, a script writes a calendar file and prints the
 * lines it expects; the C++ side plans the same file, renders the plan as lines of that form and
 * compares the two as sets. For export, a written file is checked for folding, imported again and
 * compared field by field, then read by Python. The remaining tests feed literal calendar text
 * straight to the importer, for malformed input and for a very long repeat. The Python comparisons
 * need python3 with both packages and a writable /tmp.
 */
#include "core/ICalFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace core;

namespace {

// A literal that does not parse makes value() throw, so a mistyped time fails its test instead of
// comparing a wrong minute.
Minute at(const char* text)
{
    return parseMinuteText(text).value();
}

// The machine's zone in these tests: UTC, so that the oracle's UTC times are the local ones.
Minute sameMinute(Minute m)
{
    return m;
}

std::string readAll(const std::string& path)
{
    // Binary mode keeps the CR LF pairs, which the test's search for a folded line relies on.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a file as another calendar program would, with Python's icalendar, and prints what it holds as
// the oracle sees it: each single entry ("ENTRY minute|text") and each occurrence of the repeats in
// March and April 2027 by dateutil ("OCC minute|text"), all in UTC.
constexpr const char* kWriter = R"PY(
import sys
from datetime import datetime, date, timedelta
from dateutil import rrule, tz
import icalendar

berlin = tz.gettz('Europe/Berlin')
cal = icalendar.Calendar()
cal.add('prodid', '-//Other program//EN')
cal.add('version', '2.0')
vtz = icalendar.Timezone()
vtz.add('tzid', 'Europe/Berlin')
std = icalendar.TimezoneStandard()
std.add('dtstart', datetime(1970, 10, 25, 3, 0))
std.add('tzoffsetfrom', timedelta(hours=2))
std.add('tzoffsetto', timedelta(hours=1))
std.add('rrule', {'freq': 'yearly', 'bymonth': 10, 'byday': '-1SU'})
dst = icalendar.TimezoneDaylight()
dst.add('dtstart', datetime(1970, 3, 29, 2, 0))
dst.add('tzoffsetfrom', timedelta(hours=1))
dst.add('tzoffsetto', timedelta(hours=2))
dst.add('rrule', {'freq': 'yearly', 'bymonth': 3, 'byday': '-1SU'})
vtz.add_component(std)
vtz.add_component(dst)
cal.add_component(vtz)
out = []
def fmt(d):
    return d.strftime('%Y-%m-%d %H:%M')
def utc(d):
    return d.astimezone(tz.UTC).replace(tzinfo=None)

# Before and after the change to summer time: TZID times through the file's VTIMEZONE.
for day, text in ((datetime(2027, 3, 10, 14, 0), 'Dentist, 2nd floor; bring card'),
                  (datetime(2027, 4, 10, 14, 0), 'Zahnarzt \u00fcbermorgen')):
    e = icalendar.Event()
    e.add('uid', text)
    e.add('summary', text)
    e.add('dtstart', day, parameters={'TZID': 'Europe/Berlin'})
    a = icalendar.Alarm()
    a.add('action', 'DISPLAY')
    a.add('trigger', timedelta(minutes=-30))
    e.add_component(a)
    cal.add_component(e)
    start = utc(day.replace(tzinfo=berlin))
    out.append('ENTRY %s|%s %s' % (fmt(start - timedelta(minutes=30)), start.strftime('%H:%M'), text))

e = icalendar.Event()
e.add('summary', 'Geburtstag \u6771\u4eac')
e.add('dtstart', date(2027, 3, 12))
cal.add_component(e)
out.append('ENTRY 2027-03-12 09:00|Geburtstag \u6771\u4eac')

long = 'A long summary with umlauts \u00e4\u00f6\u00fc and more words to pass seventy-five octets by far'
e = icalendar.Event()
e.add('summary', long)
e.add('dtstart', datetime(2027, 3, 5, 7, 15, tzinfo=tz.UTC))
cal.add_component(e)
out.append('ENTRY 2027-03-05 07:15|' + long)

t = icalendar.Todo()
t.add('summary', 'Pay the bill')
t.add('due', datetime(2027, 3, 20, 17, 0, tzinfo=tz.UTC))
cal.add_component(t)
out.append('ENTRY 2027-03-20 17:00|Pay the bill')

weekly_start = datetime(2027, 3, 1, 8, 0, tzinfo=tz.UTC)
e = icalendar.Event()
e.add('summary', 'Standup')
e.add('dtstart', weekly_start)
e.add('rrule', {'freq': 'weekly', 'byday': ['MO', 'WE'], 'until': datetime(2027, 4, 21, 8, 0, tzinfo=tz.UTC)})
e.add('exdate', datetime(2027, 3, 10, 8, 0, tzinfo=tz.UTC))
cal.add_component(e)
r = rrule.rrule(rrule.WEEKLY, byweekday=(rrule.MO, rrule.WE), dtstart=weekly_start.replace(tzinfo=None),
                until=datetime(2027, 4, 21, 8, 0))
for d in r:
    if d != datetime(2027, 3, 10, 8, 0):
        out.append('OCC %s|Standup' % fmt(d))

e = icalendar.Event()
e.add('summary', 'Team lunch')
e.add('dtstart', datetime(2027, 1, 29, 12, 30))
e.add('rrule', {'freq': 'monthly', 'byday': '-1FR', 'count': 3})
cal.add_component(e)
for d in rrule.rrule(rrule.MONTHLY, byweekday=rrule.FR(-1), dtstart=datetime(2027, 1, 29, 12, 30), count=3):
    if datetime(2027, 3, 1) <= d <= datetime(2027, 4, 30, 23, 59):
        out.append('OCC %s|Team lunch' % fmt(d))

open(sys.argv[1], 'wb').write(cal.to_ical())
print('\n'.join(out))
)PY";

// Saves the script to a temporary file, runs it with the argument as sys.argv[1] and returns what
// it prints to standard output, one element a line. The checks are EXPECT, not ASSERT, because
// ASSERT can't be used in a function that returns a value. The argument is put between single
// quotes for the shell, so it must not contain one itself.
std::vector<std::string> runPython(const std::string& script, const std::string& argument)
{
    // mkstemp replaces the X's in place, so the name has to be a writable array.
    char path[] = "/tmp/qx-ical-script-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(path) << script;
    std::vector<std::string> lines;
    FILE* pipe = popen(("/usr/bin/python3 " + std::string(path) + " '" + argument + "'").c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    // fgets takes at most 511 characters at a time; a longer line would come back as two elements
    // and match nothing expected.
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    // pclose waits for the child and returns its status, so a missing package or a Python
    // exception shows up here as a nonzero value.
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << "python3 with icalendar and dateutil did not run";
    unlink(path);
    return lines;
}

// Owns a file in /tmp for the length of a test: created empty, so that the name is taken, and
// removed on destruction. A copy would remove the same path a second time.
struct TempFile {
    std::string path;
    TempFile()
    {
        char name[] = "/tmp/qx-ical-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        path = name;
    }
    ~TempFile() { unlink(path.c_str()); }
};

// Renders a plan as the oracle's ENTRY and OCC lines. As a set it ignores order, but it also hides
// an entry planned twice.
std::set<std::string> planned(const ICalPlan& plan)
{
    std::set<std::string> got;
    for (const ICalEntry& e : plan.entries)
        got.insert("ENTRY " + minuteText(e.when) + "|" + e.text);
    // The window has to match the months the script prints. The monthly lunch, for example, falls
    // on 29 January, 26 February and 26 March, so of its three occurrences one yields a line.
    for (const ICalRepeat& r : plan.repeats)
        for (Minute m : repeatOccurrences(r.rule, at("2027-03-01 00:00"), at("2027-04-30 23:59")))
            got.insert("OCC " + minuteText(m) + "|" + r.rule.text);
    return got;
}

} // namespace

// A file as another program writes it (VTIMEZONE, folded lines, escaped commas and semicolons, VALARM,
// all-day event, UTC and TZID times on both sides of a change of summer time, RRULE with BYDAY, UNTIL,
// COUNT and EXDATE, a VTODO, non-Latin text): the entries and the occurrences are the oracle's.
TEST(ICalImport, FileOfAnotherProgramMatchesTheOracle)
{
    TempFile file;
    const std::vector<std::string> expected = runPython(kWriter, file.path);
    ASSERT_FALSE(expected.empty());
    const std::string text = readAll(file.path);
    ASSERT_NE(text.find("\r\n "), std::string::npos) << "the file should hold a folded line";
    // 9 * 60 is the minute of the day given to all-day events: the birthday on 12 March is
    // expected at 09:00. The alarm of 30 minutes moves the dentist's entry too: 14:00 in Berlin on
    // 10 March is 13:00 UTC, so the entry stands at 12:30 and its text begins with 13:00.
    const ICalPlan plan = planICalImport(text, {9 * 60, sameMinute});
    EXPECT_EQ(planned(plan), std::set<std::string>(expected.begin(), expected.end()));
}

// A malformed file is refused as a whole, naming its line.
TEST(ICalImport, MalformedFilesNameTheirLine)
{
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {head +
             "BEGIN:VEVENT\r\nDTSTART:20270301T100000\r\nthis is no line\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         5},
        {head + "BEGIN:VEVENT\r\nDTSTART:20270301T100000\r\nEND:VCALENDAR\r\n", 5},
        {head +
             "BEGIN:VEVENT\r\nDTSTART;TZID=Nowhere/Land:20270301T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         3},
        {head + "BEGIN:VEVENT\r\nDTSTART:20270301T100000\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\nEND:"
                "VCALENDAR\r\n",
         3},
        {head + "BEGIN:VEVENT\r\nSUMMARY:no start\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", 3},
        {"BEGIN:VEVENT\r\nEND:VEVENT\r\n", 1},
        {" folded first\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            planICalImport(c.text, {9 * 60, sameMinute});
            ADD_FAILURE() << "read without a fault";
        } catch (const ICalError& error) {
            EXPECT_EQ(error.line(), c.line) << error.what();
        }
    }
}

// A rule of a billion occurrences imports as a rule; its entries stop at the horizon.
TEST(ICalImport, HugeRepeatsCostNothing)
{
    const ICalPlan plan =
        planICalImport("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nDTSTART:20270301T100000\r\n"
                       "RRULE:FREQ=DAILY;COUNT=1000000000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                       {9 * 60, sameMinute});
    ASSERT_EQ(plan.repeats.size(), 1u);
    // One entry a day at 10:00 from 1 March to 9 April, both included: 31 + 9 = 40.
    EXPECT_EQ(planRepeatEntries(plan.repeats[0].rule, at("2027-03-01 00:00"), at("2027-04-09 23:59")).size(),
              40u);
}

// Export then import gives the same entries and rules; the file folds at 75 octets between characters
// and reads in Python's icalendar with the same events.
TEST(ICalExport, RoundTripsAndReadsElsewhere)
{
    const LocalZone zone{"Qornex Local", 60, 60, false, {}, {}};
    // toLocal adds the same 60 minutes the zone is given; if the two differed, times converted on
    // import could come back shifted.
    const auto toLocal = [](Minute m) { return m + 60; };
    // Longer than 75 bytes, with two- and three-byte characters and with a comma and a semicolon,
    // so that folding and escaping are both exercised.
    const std::string longText = "Sehr langer Text mit \u00e4\u00f6\u00fc\u00df und \u6771\u4eac, der weit "
                                 "\u00fcber f\u00fcnfundsiebzig Bytes hinausgeht; mit Komma, Semikolon";
    const std::vector<ICalExportEntry> entries = {{at("2027-03-01 14:00"), "Dentist, room 2", ""},
                                                  {at("2027-03-02 09:05"), longText, ""}};
    RepeatRule rule{at("2027-03-03 08:00"),
                    canonicalRepeatRule("FREQ=WEEKLY;BYDAY=WE,FR;UNTIL=20270501T080000"),
                    {at("2027-03-10")},
                    "Standup",
                    15,
                    0};
    std::vector<ICalExportEntry> withUids = entries;
    for (ICalExportEntry& e : withUids)
        e.uid = entryUid(e.when, e.text);
    const std::string file = writeICal(withUids, {{rule, "repeat-1@qornex"}}, zone);
    EXPECT_EQ(writeICal(withUids, {{rule, "repeat-1@qornex"}}, zone), file)
        << "the same store, the same file";

    std::size_t pos = 0;
    while (pos < file.size()) {
        const std::size_t end = file.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - pos, 75u) << file.substr(pos, end - pos);
        if (end < file.size() - 2 && file[end + 2] == ' ') {
            EXPECT_NE(static_cast<unsigned char>(file[end + 3]) & 0xC0, 0x80u)
                << "a character split at a fold";
        }
        pos = end + 2;
    }

    const ICalPlan plan = planICalImport(file, {9 * 60, toLocal});
    ASSERT_EQ(plan.entries.size(), 2u);
    EXPECT_EQ(minuteText(plan.entries[0].when), "2027-03-01 14:00");
    EXPECT_EQ(plan.entries[0].text, "Dentist, room 2");
    EXPECT_EQ(plan.entries[1].text, longText);
    ASSERT_EQ(plan.repeats.size(), 1u);
    // A freshly imported rule has no entries written yet, which is expressed as the minute before
    // its start, here 07:59 on 3 March. The exported rule held 0, so it is adjusted before the
    // comparison of the whole struct.
    rule.writtenThrough = rule.start - 1;
    const RepeatRule& read = plan.repeats[0].rule;
    // Fields are compared one by one first, so that a failure names the field that differs; the
    // final comparison covers the rest.
    EXPECT_EQ(minuteText(read.start), minuteText(rule.start));
    EXPECT_EQ(read.rule, rule.rule);
    EXPECT_EQ(read.excludedDays, rule.excludedDays);
    EXPECT_EQ(read.beforeMinutes, rule.beforeMinutes);
    EXPECT_EQ(read, rule);

    TempFile saved;
    std::ofstream(saved.path, std::ios::binary) << file;
    const std::vector<std::string> seen = runPython(R"PY(
import sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
for e in cal.walk('VEVENT'):
    print('%s|%s|%s' % (e.decoded('dtstart').strftime('%Y-%m-%d %H:%M'), str(e['summary']), e.get('rrule').to_ical().decode() if e.get('rrule') else ''))
)PY",
                                                    saved.path);
    // Single entries have no rule and end in a bare bar. The parts of the rule are in the order
    // icalendar prints them, UNTIL before BYDAY, unlike the text passed to canonicalRepeatRule.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "2027-03-01 14:00|Dentist, room 2|", "2027-03-02 09:05|" + longText + "|",
                        "2027-03-03 08:00|Standup|FREQ=WEEKLY;UNTIL=20270501T080000;BYDAY=WE,FR"}));
}
