/*
 * Logs a logon under the name the query returns, or under the registry's stored name in
 * parentheses, then updates that stored name as the settings ask.
 */
#include "logon/LogonRecorder.h"

#include "logon/ActivityLog.h"
#include "logon/Settings.h"

#include <vector>

std::optional<std::string> systemUserName()
{
    DWORD length = 0;
    GetUserNameA(nullptr, &length);
    if (length == 0)
        return std::nullopt;
    std::vector<char> buffer(length);
    if (!GetUserNameA(buffer.data(), &length))
        return std::nullopt;
    // The length includes the terminating null, so "anna" needs 5; building from the pointer stops
    // there and keeps 4.
    return std::string(buffer.data());
}

void RecordLogon(TRegistryEnhanced& Reg, const TRunnerSettings& Settings, const UserNameQuery& userName)
{
    Reg.RootKey = hkLocalMachine;
    Reg.Key = "Network\\Logon";
    core::Variant stored;
    Reg.ReadValue("UserName", stored);
    const std::string storedName = stored.text();

    if (Settings.LogUsers == 1) {
        if (auto name = userName())
            WriteActivityLog(DateTimeText() + " : " + *name + " logged in");
        else
            WriteActivityLog(DateTimeText() + " : (" + storedName + ") logged in");
    }
    if (Settings.DefaultUser == 1)
        Reg.WriteValue("UserName", core::Variant::string(Settings.UserName));
    // Comes after the preset, so with both flags at 1 the value ends up blank.
    if (Settings.ClearUserName == 1)
        Reg.WriteValue("UserName", core::Variant::string(""));
}
