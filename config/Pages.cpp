#include "config/Pages.h"

#include "config/RemindersPage.h"

namespace config {

std::vector<std::unique_ptr<Page>> MakePages()
{
    std::vector<std::unique_ptr<Page>> pages;
    pages.push_back(std::make_unique<RemindersPage>());
    return pages;
}

} // namespace config
