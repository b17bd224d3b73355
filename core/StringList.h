#pragma once

#include <string>
#include <vector>

namespace core {

// An ordered list of 8-bit texts. Sorting with a particular collation lives
// with the code that needs it (the locale-aware one needs Win32).
using StringList = std::vector<std::string>;

} // namespace core
