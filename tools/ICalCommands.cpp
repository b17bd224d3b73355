#include "tools/ICalCommands.h"

#include "core/EntryNames.h"
#include "core/ICalFile.h"
#include "core/SettingsKeys.h"
#include "platform/Regional.h"
#include "reminders/EntryStore.h"
#include "reminders/Repeats.h"
#include "shared/RegistryEnhanced.h"
#include "tools/ToolErrors.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qxtool {

namespace {

std::wstring wide(const std::string& text, UINT codePage)
{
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

// UTF-8 to the ANSI code page; every character that has no exact form there counts in `unfit` (and is
// written as the code page's default character).
std::string toAnsi(const std::string& utf8, int& unfit)
{
    const std::wstring text = wide(utf8, CP_UTF8);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        char bytes[8];
        BOOL usedDefault = FALSE;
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

std::string toUtf8(const std::string& ansi)
{
    return narrow(wide(ansi, CP_ACP), CP_UTF8);
}

core::Minute utcToLocal(core::Minute utc)
{
    const core::TDateTime value = core::fromMinute(utc);
    const core::DateParts d = core::decodeDate(value);
    const core::TimeParts t = core::decodeTime(value);
    SYSTEMTIME u{static_cast<WORD>(d.year), static_cast<WORD>(d.month),  0, static_cast<WORD>(d.day),
                 static_cast<WORD>(t.hour), static_cast<WORD>(t.minute), 0, 0};
    SYSTEMTIME l{};
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &u, &l))
        return utc;
    return core::minuteOf(core::encodeDateTime(l.wYear, l.wMonth, l.wDay, l.wHour, l.wMinute, 0));
}

core::LocalZone localZone()
{
    TIME_ZONE_INFORMATION info{};
    GetTimeZoneInformation(&info);
    core::LocalZone zone;
    zone.tzid = narrow(info.StandardName, CP_UTF8);
    if (zone.tzid.empty())
        zone.tzid = "Local";
    zone.standardOffset = -static_cast<int>(info.Bias + info.StandardBias);
    zone.daylightOffset = -static_cast<int>(info.Bias + info.DaylightBias);
    zone.hasDaylight = info.DaylightDate.wMonth != 0 && info.StandardDate.wMonth != 0;
    auto change = [](const SYSTEMTIME& s) {
        return core::ZoneChange{s.wMonth, s.wDay, s.wDayOfWeek, s.wHour * 60 + s.wMinute};
    };
    zone.toStandard = change(info.StandardDate);
    zone.toDaylight = change(info.DaylightDate);
    return zone;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void checkYears(core::Minute when, int line)
{
    const int year = core::decodeDate(core::fromMinute(when)).year;
    if (year < core::kDosFirstYear || year > core::kDosLastYear)
        throw Failure("line " + std::to_string(line) +
                      ": calendar keeps entries only for days from 1980 to 2099");
}

} // namespace

void entryImport(const std::string& path, bool replace)
{
    const std::string text = readFile(path);
    core::ICalPlan plan;
    try {
        plan = core::planICalImport(text, {9 * 60, utcToLocal});
    } catch (const core::ICalError& error) {
        throw Failure(path + ": " + error.what() + "; nothing was imported");
    }
    int unfit = 0;
    for (core::ICalEntry& e : plan.entries) {
        checkYears(e.when, e.line);
        e.text = toAnsi(e.text, unfit);
    }
    for (core::ICalRepeat& r : plan.repeats) {
        checkYears(r.rule.start, r.line);
        r.rule.text = toAnsi(r.rule.text, unfit);
    }
    TRegistryEnhanced Reg;
    if (replace) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEntriesKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRepeatsKey);
    }
    const core::TDateTime now = platform::now();
    int written = 0;
    try {
        for (const core::ICalEntry& e : plan.entries)
            written += PlaceEntry(Reg, e.when, e.text) ? 1 : 0;
        for (const core::ICalRepeat& r : plan.repeats)
            AddRepeat(Reg, r.rule, now);
    } catch (const std::exception& error) {
        throw Failure(std::string("the registry refused a write: ") + error.what());
    }
    std::printf("imported %d entries and %d series from %s\n", written, static_cast<int>(plan.repeats.size()),
                path.c_str());
    if (unfit > 0)
        std::printf("%d characters do not fit the ANSI code page and were written as ?\n", unfit);
}

void entryExport(const std::string& path, std::optional<core::TDateTime> from,
                 std::optional<core::TDateTime> to)
{
    TRegistryEnhanced Reg;
    const core::SlotFormat format = platform::userSlotFormat();
    std::vector<core::ICalExportEntry> entries;
    std::vector<core::TDateTime> days = EntryDaysWithValues(Reg);
    std::sort(days.begin(), days.end());
    for (core::TDateTime day : days) {
        if ((from && day < *from) || (to && day > *to))
            continue;
        for (const StoredEntry& e : ReadDayEntries(Reg, day, format)) {
            if (!e.isText || e.minutes.empty() || e.text.empty())
                continue;
            const core::Minute when = core::minuteOf(day) + e.minutes.front();
            const std::string text = toUtf8(e.text);
            entries.push_back({when, text, core::entryUid(when, text)});
        }
    }
    std::vector<core::ICalExportRepeat> repeats;
    for (StoredRepeat& r : ReadRepeats()) {
        r.rule.text = toUtf8(r.rule.text);
        repeats.push_back(
            {r.rule, core::entryUid(r.rule.start, "repeat " + r.rule.rule + " " + r.rule.text)});
    }
    const std::string file = core::writeICal(entries, repeats, localZone());
    const std::string temporary = path + ".~qx.tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << file;
        if (!out.flush())
            throw Failure("cannot write " + path);
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        throw Failure("cannot write " + path);
    }
    std::printf("exported %d entries and %d series to %s\n", static_cast<int>(entries.size()),
                static_cast<int>(repeats.size()), path.c_str());
}

} // namespace qxtool
