/*
 * Turns the user's locale settings into format records and uses them to write, read and compare
 * texts. userRegionalFormats asks the system on each call and nothing is cached here, so the
 * functions that write dates and times or build read formats work from a fresh record. Parsing
 * passes those read formats to the core parsers. The one piece of shared state is the replaceable
 * clock: now() consults it first, and today() and strToDate follow it through now().
 */
#include "platform/Regional.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

// Replaces target with the locale's value when the locale has one.
void readLocaleText(LCTYPE type, std::string& target)
{
    char buffer[256];
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
    // The returned length counts the closing NUL, so 1 means an empty text, which leaves the
    // target's default in place just as a failure (0) does.
    if (n > 1)
        target.assign(buffer, static_cast<std::size_t>(n - 1));
}

std::string format(const std::string& picture, core::TDateTime value, const core::FormatNames& names)
{
    return core::formatDateTime(picture, value, names);
}

} // namespace

RegionalFormats userRegionalFormats()
{
    RegionalFormats f;
    readLocaleText(LOCALE_SSHORTDATE, f.shortDate);
    readLocaleText(LOCALE_STIMEFORMAT, f.longTime);
    readLocaleText(LOCALE_SLONGDATE, f.longDate);
    // The locale numbers days from Monday (1) to Sunday (7); ours start at Sunday.
    for (int i = 0; i < 7; ++i) {
        // Monday (i = 0) lands in slot 1, Saturday (i = 5) in slot 6 and Sunday (i = 6) wraps to
        // slot 0.
        const int slot = (i + 1) % 7;
        readLocaleText(LOCALE_SDAYNAME1 + i, f.names.longDayNames[slot]);
        readLocaleText(LOCALE_SABBREVDAYNAME1 + i, f.names.shortDayNames[slot]);
    }
    for (int i = 0; i < 12; ++i) {
        readLocaleText(LOCALE_SMONTHNAME1 + i, f.names.longMonthNames[i]);
        readLocaleText(LOCALE_SABBREVMONTHNAME1 + i, f.names.shortMonthNames[i]);
    }
    // An empty AM/PM text is a valid setting (24-hour locales), so it is taken as it is.
    char buffer[64];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_S1159, buffer, sizeof buffer) > 0)
        f.names.amText = buffer;
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_S2359, buffer, sizeof buffer) > 0)
        f.names.pmText = buffer;
    return f;
}

std::string dateText(core::TDateTime value)
{
    const RegionalFormats f = userRegionalFormats();
    return format(f.shortDate, value, f.names);
}

std::string timeText(core::TDateTime value)
{
    const RegionalFormats f = userRegionalFormats();
    return format(f.longTime, value, f.names);
}

std::string dateTimeText(core::TDateTime value)
{
    const RegionalFormats f = userRegionalFormats();
    return format(f.shortDate, value, f.names) + " " + format(f.longTime, value, f.names);
}

namespace {

char localeChar(LCTYPE type, char fallback)
{
    char buffer[8];
    // More than 1 means at least one character before the NUL; of a longer separator just the
    // first character is used.
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) > 1)
        return buffer[0];
    return fallback;
}

} // namespace

core::DateReadFormat userDateReadFormat()
{
    const RegionalFormats f = userRegionalFormats();
    core::DateReadFormat r;
    r.shortDate = f.shortDate;
    r.separator = core::dateSeparatorOf(f.shortDate, localeChar(LOCALE_SDATE, '/'));
    r.names = f.names;
    return r;
}

core::TimeReadFormat userTimeReadFormat()
{
    const RegionalFormats f = userRegionalFormats();
    core::TimeReadFormat r;
    r.separator = core::timeSeparatorOf(f.longTime, localeChar(LOCALE_STIME, ':'));
    r.amText = f.names.amText;
    r.pmText = f.names.pmText;
    return r;
}

core::SlotFormat userSlotFormat()
{
    const RegionalFormats f = userRegionalFormats();
    core::SlotFormat r;
    r.longTime = f.longTime;
    r.names = f.names;
    r.read = userTimeReadFormat();
    return r;
}

core::TDateTime strToDate(const std::string& text)
{
    // The year comes from now(), so a clock set through setClock also decides the year of a text
    // that has none.
    return core::parseDate(text, userDateReadFormat(), core::decodeDate(now()).year);
}

core::TDateTime strToTime(const std::string& text)
{
    return core::parseTime(text, userTimeReadFormat());
}

int compareTextIgnoringCase(const std::string& a, const std::string& b)
{
    // The system answers 1, 2 or 3 for less, equal or greater; taking off CSTR_EQUAL (2) turns
    // that into -1, 0 or 1.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                          b.c_str(), static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

void sortTextIgnoringCase(core::StringList& list)
{
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return compareTextIgnoringCase(a, b) < 0;
    });
}

namespace {

std::function<core::TDateTime()>& clockOverride()
{
    // A function-local static is built at first use, so it is ready even for a caller that runs
    // during static initialisation.
    static std::function<core::TDateTime()> clock;
    return clock;
}

} // namespace

core::TDateTime now()
{
    // An empty function tests false here, which is how setClock({}) brings the system clock back.
    if (const auto& clock = clockOverride())
        return clock();
    SYSTEMTIME st;
    GetLocalTime(&st);
    return core::encodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                st.wMilliseconds);
}

core::TDateTime today()
{
    return core::dateOf(now());
}

void setClock(std::function<core::TDateTime()> clock)
{
    clockOverride() = std::move(clock);
}

} // namespace platform
