#include "platform/Regional.h"

#include <windows.h>

namespace platform {

namespace {

// Replaces target with the locale's value when the locale has one.
void readLocaleText(LCTYPE type, std::string& target)
{
    char buffer[256];
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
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

std::function<core::TDateTime()>& clockOverride()
{
    static std::function<core::TDateTime()> clock;
    return clock;
}

} // namespace

core::TDateTime now()
{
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
