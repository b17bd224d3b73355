#pragma once

#include "logon/RunnerSettings.h"
#include "shared/RegistryEnhanced.h"

#include <functional>
#include <optional>
#include <string>

// The name of the logged-on user as the system reports it, or nothing when the
// system reports none.
using UserNameQuery = std::function<std::optional<std::string>()>;

// Asks the system with the two-call form of GetUserNameA: first for the length
// it needs, then with a buffer of that length.
std::optional<std::string> systemUserName();

// Logs who logged on, then presets and/or blanks the system's logon name
// ("Network\Logon" value "UserName" below HKEY_LOCAL_MACHINE), each by its flag.
// The stored name is read before any write, so the fallback line shows the
// name as it was at logon.
void RecordLogon(TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                 const UserNameQuery& userName = systemUserName);
