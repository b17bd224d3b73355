#pragma once

#include <windows.h>

#include <string>

namespace platform {

// The system's text for an error code ("Access denied."), without the line end; "system error N"
// when the system has no text for it.
std::string systemErrorText(DWORD code);

} // namespace platform
