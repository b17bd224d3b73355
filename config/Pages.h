#pragma once

#include "config/ConfigPage.h"

#include <memory>
#include <vector>

namespace config {

// The pages of the sheet, in the order of their tabs. A new page is one line in MakePages.
std::vector<std::unique_ptr<Page>> MakePages();

} // namespace config
