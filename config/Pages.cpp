/*
 * Creates a fresh object for each page of the sheet and passes ownership of them to the caller;
 * the order of the push_back lines is the order of the returned vector.
 */
#include "config/Pages.h"

#include "config/BackupPage.h"
#include "config/DesktopPage.h"
#include "config/FileCheckPage.h"
#include "config/LogPage.h"
#include "config/LogonPage.h"
#include "config/RemindersPage.h"

namespace config {

std::vector<std::unique_ptr<Page>> MakePages()
{
    std::vector<std::unique_ptr<Page>> pages;
    pages.push_back(std::make_unique<RemindersPage>());
    pages.push_back(std::make_unique<DesktopPage>());
    pages.push_back(std::make_unique<LogonPage>());
    pages.push_back(std::make_unique<BackupPage>());
    pages.push_back(std::make_unique<FileCheckPage>());
    pages.push_back(std::make_unique<LogPage>());
    return pages;
}

} // namespace config
