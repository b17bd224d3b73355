#pragma once

#include "core/StringList.h"

#include <string>
#include <string_view>

namespace core {

// The browser's preferences file keeps the typed-address history as ordinary
// preference lines. The cleaner reads the file as lines, drops those lines and
// writes the rest back, so the splitting and joining here decide which bytes
// survive.

// Splits text into lines the way the settings files are read: a line ends at
// CR, at LF, or at CR LF taken as one end. The end of the text also ends a line
// unless it follows a line end directly, so "a\r\n" and "a" both give one line
// and an empty text gives none. Every other byte, NUL included, stays in its line.
StringList splitLines(std::string_view text);

// Each line followed by CR LF.
std::string joinLinesCrLf(const StringList& lines);

// True when the line, with the letters a to z made upper case, contains the
// address-history preference name "BROWSER.URL_HISTORY.URL_".
bool isAddressHistoryLine(std::string_view line);

// The file text with every address-history line removed and every other line
// kept byte for byte, in order, each ended by CR LF.
std::string removeAddressHistory(std::string_view text);

} // namespace core
