#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

// The wide (UTF-16) form of an 8-bit text read in `codePage` (the ANSI code page unless told). A byte
// the code page does not define becomes the code page's default character, as the system's own
// conversions do. Empty for an empty text and for one the conversion refuses (a code page the system
// lacks): a caller that must tell these apart checks `text.empty()`.
std::wstring widen(std::string_view text, UINT codePage = CP_ACP);

} // namespace platform
