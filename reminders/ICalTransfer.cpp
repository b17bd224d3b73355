/*
 * Moves entries and repeat series between iCalendar files and the store. An import has two stages:
 * PlanICalFile parses and checks the whole text without touching the store, then WriteICalPlan
 * writes the plan under the settings lock and goes back to a snapshot if a write fails. An export
 * runs the other way, with BuildICalExport collecting days and series into one text. File texts
 * are UTF-8 and stored texts use the system's ANSI code page, so they pass through ICalTextToAnsi
 * or ICalTextToUtf8 on the way.
 */
#include "reminders/ICalTransfer.h"

#include "core/SettingsKeys.h"
#include "platform/Regional.h"
#include "platform/SettingsLock.h"
#include "reminders/EntryStore.h"
#include "reminders/Repeats.h"
#include "reminders/StoreSnapshot.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

std::wstring wide(const std::string& text, UINT codePage)
{
    // Windows treats a length of zero as an error, so empty text is answered here. Otherwise a
    // first call measures and a second converts; as the length is passed explicitly, no
    // terminating zero is counted.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string narrow(const std::wstring& text, UINT codePage)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

void checkYears(core::Minute when, int line)
{
    // The year is checked in local time, since the plan's minutes have already been converted. The
    // error is marked as not malformed: the file is readable, but the store has no place for such
    // a day.
    const int year = core::decodeDate(core::fromMinute(when)).year;
    if (year < core::kDosFirstYear || year > core::kDosLastYear)
        throw ICalImportError(line, "calendar keeps entries only for days from 1980 to 2099", false);
}

} // namespace

std::string ICalTextToAnsi(const std::string& utf8, int& unfit)
{
    const std::wstring text = wide(utf8, CP_UTF8);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A surrogate pair is converted as one character. U+1F600 is the two units D83D DE00, and
        // gives one '?' and one count in `unfit`, not two.
        const std::size_t length = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        char bytes[8];
        BOOL usedDefault = FALSE;
        // Without WC_NO_BEST_FIT_CHARS Windows could substitute a similar character without
        // setting usedDefault, and the loss would not be counted.
        const int n =
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data() + i, static_cast<int>(length),
                                bytes, sizeof bytes, nullptr, &usedDefault);
        if (usedDefault || n <= 0) {
            ++unfit;
            out += '?';
        } else {
            out.append(bytes, static_cast<std::size_t>(n));
        }
        i += length;
    }
    return out;
}

std::string ICalTextToUtf8(const std::string& ansi)
{
    return narrow(wide(ansi, CP_ACP), CP_UTF8);
}

core::Minute ICalUtcToLocal(core::Minute utc)
{
    const core::TDateTime value = core::fromMinute(utc);
    const core::DateParts d = core::decodeDate(value);
    const core::TimeParts t = core::decodeTime(value);
    // The third field of SYSTEMTIME is the day of the week, which the conversion does not need;
    // the day of the month comes fourth.
    SYSTEMTIME u{static_cast<WORD>(d.year), static_cast<WORD>(d.month),  0, static_cast<WORD>(d.day),
                 static_cast<WORD>(t.hour), static_cast<WORD>(t.minute), 0, 0};
    SYSTEMTIME l{};
    // A null zone means the machine's current one. If the conversion fails, the UTC minute is
    // returned unchanged.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &u, &l))
        return utc;
    return core::minuteOf(core::encodeDateTime(l.wYear, l.wMonth, l.wDay, l.wHour, l.wMinute, 0));
}

core::LocalZone ICalMachineZone()
{
    TIME_ZONE_INFORMATION info{};
    GetTimeZoneInformation(&info);
    core::LocalZone zone;
    zone.tzid = narrow(info.StandardName, CP_UTF8);
    if (zone.tzid.empty())
        zone.tzid = "Local";
    // Windows gives the bias as UTC minus local time, the zone here as local minus UTC, hence the
    // sign. For Central Europe, Bias -60 with StandardBias 0 and DaylightBias -60 gives 60 and
    // 120.
    zone.standardOffset = -static_cast<int>(info.Bias + info.StandardBias);
    zone.daylightOffset = -static_cast<int>(info.Bias + info.DaylightBias);
    // Windows marks a zone without daylight saving by a month of 0 in these dates.
    zone.hasDaylight = info.DaylightDate.wMonth != 0 && info.StandardDate.wMonth != 0;
    auto change = [](const SYSTEMTIME& s) {
        // In a yearly rule wDay is not a date but the occurrence of the weekday in the month, from
        // 1 to 5, where 5 means the last. A change at 03:00 becomes minute 180.
        return core::ZoneChange{s.wMonth, s.wDay, s.wDayOfWeek, s.wHour * 60 + s.wMinute};
    };
    zone.toStandard = change(info.StandardDate);
    zone.toDaylight = change(info.DaylightDate);
    return zone;
}

ICalImportError::ICalImportError(int line, const std::string& message, bool malformed)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message), m_line(line),
      m_malformed(malformed)
{}

ICalImportPlan PlanICalFile(std::string_view text, int allDayMinute)
{
    ICalImportPlan result;
    try {
        result.plan = core::planICalImport(text, {allDayMinute, ICalUtcToLocal});
    } catch (const core::ICalError& error) {
        throw ICalImportError(0, error.what(), true);
    }
    // One entry outside the years rejects the whole file, while nothing has been written yet.
    // `unfit` adds up over all entries and series.
    for (core::ICalEntry& e : result.plan.entries) {
        checkYears(e.when, e.line);
        e.text = ICalTextToAnsi(e.text, result.unfit);
    }
    for (core::ICalRepeat& r : result.plan.repeats) {
        checkYears(r.rule.start, r.line);
        r.rule.text = ICalTextToAnsi(r.rule.text, result.unfit);
    }
    return result;
}

ICalImportResult WriteICalPlan(TRegistryEnhanced& Reg, const ICalImportPlan& plan, bool replace,
                               core::TDateTime now)
{
    // Taken before the snapshot and held to the end, so that going back cannot undo a change that
    // another holder of the lock made in between.
    const platform::SettingsLock lock = platform::SettingsLock::take(platform::kSettingsLockPatienceMs);
    if (!lock)
        throw std::runtime_error("Another program is changing the settings; nothing was imported.");
    ICalImportResult result;
    std::vector<EntryToPlace> entries;
    entries.reserve(plan.plan.entries.size());
    for (const core::ICalEntry& e : plan.plan.entries)
        entries.push_back({e.when, e.text});
    std::vector<core::RepeatRule> rules;
    for (const core::ICalRepeat& r : plan.plan.repeats)
        rules.push_back(r.rule);
    // All or nothing: the store as it is now comes back when the registry refuses a write half-way.
    const StoreSnapshot before = StoreSnapshot::take();
    try {
        if (replace) {
            const StoreReplaced replaced = ReplaceStore(Reg, entries, std::move(rules), now);
            result.entries = replaced.entries;
            result.repeats = static_cast<int>(replaced.ids.size());
        } else {
            // One batch for the entries and one for the series: each day's key is read and written once,
            // so the time grows with the file and not with the entries already on its days.
            result.entries = PlaceEntries(Reg, entries);
            if (!rules.empty())
                result.repeats = static_cast<int>(AddRepeats(Reg, std::move(rules), now).size());
        }
    } catch (const std::exception& error) {
        // The message may say that nothing was imported only after the restore has succeeded. If
        // that fails as well, both errors are reported together.
        try {
            before.restore();
        } catch (const std::exception& undo) {
            throw std::runtime_error(std::string(error.what()) +
                                     "; putting the entries back as they were failed too: " + undo.what());
        }
        throw std::runtime_error(std::string(error.what()) + "; nothing was imported");
    }
    return result;
}

ICalExportFile BuildICalExport(TRegistryEnhanced& Reg, std::optional<core::TDateTime> from,
                               std::optional<core::TDateTime> to)
{
    const core::SlotFormat format = platform::userSlotFormat();
    std::vector<core::ICalExportEntry> entries;
    std::vector<core::TDateTime> days = EntryDaysWithValues(Reg);
    // The days arrive in no particular order; sorting them puts the file's entries in order of
    // time.
    std::sort(days.begin(), days.end());
    for (core::TDateTime day : days) {
        // Both limits are inclusive, and a missing one leaves that side open.
        if ((from && day < *from) || (to && day > *to))
            continue;
        for (const StoredEntry& e : ReadDayEntries(Reg, day, format)) {
            if (!e.isText || e.minutes.empty() || e.text.empty())
                continue;
            // A name that stands for two minutes is exported once, at the earlier: "2:05:" with
            // 125 and 845 goes out at 02:05.
            const core::Minute when = core::minuteOf(day) + e.minutes.front();
            const std::string text = ICalTextToUtf8(e.text);
            entries.push_back({when, text, core::entryUid(when, text)});
        }
    }
    std::vector<core::ICalExportRepeat> repeats;
    // The series are exported whole, whatever `from` and `to` say. The "repeat " in the
    // identifier's source sets a series apart from a single entry with the same start and text.
    for (StoredRepeat& r : ReadRepeats()) {
        r.rule.text = ICalTextToUtf8(r.rule.text);
        repeats.push_back(
            {r.rule, core::entryUid(r.rule.start, "repeat " + r.rule.rule + " " + r.rule.text)});
    }
    ICalExportFile file;
    file.text = core::writeICal(entries, repeats, ICalMachineZone());
    file.entries = static_cast<int>(entries.size());
    file.repeats = static_cast<int>(repeats.size());
    return file;
}

std::string ReadICalFile(const std::string& path)
{
    // Binary mode keeps the line ends exactly as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void SaveICalFile(const std::string& path, const std::string& text)
{
    // The temporary file lies beside the target, so the final move stays on one volume, and an
    // existing file is untouched until the new one is complete.
    const std::string temporary = path + ".~qx.tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // The flush brings out errors still held back by buffering, such as a full disk, and also
        // catches a file that did not open. The block then closes the stream before the move.
        if (!out.flush())
            throw std::runtime_error("cannot write " + path);
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}
