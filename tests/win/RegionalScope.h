#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace qxtest {

// Pins the user's short date and long time formats for one test and puts the previous
// ones back afterwards. They are set through the locale call, which also updates what the
// process has cached of them (Wine reads the registry values once per process).
class RegionalScope {
public:
    RegionalScope(const char* shortDate, const char* timeFormat)
        : m_shortDate(read(LOCALE_SSHORTDATE)), m_timeFormat(read(LOCALE_STIMEFORMAT))
    {
        EXPECT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, shortDate));
        EXPECT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, timeFormat));
    }
    ~RegionalScope()
    {
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, m_shortDate.c_str());
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, m_timeFormat.c_str());
    }
    RegionalScope(const RegionalScope&) = delete;
    RegionalScope& operator=(const RegionalScope&) = delete;

private:
    static std::string read(LCTYPE type)
    {
        char buffer[128] = {};
        GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
        return buffer;
    }
    std::string m_shortDate, m_timeFormat;
};

} // namespace qxtest
