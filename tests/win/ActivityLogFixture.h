#pragma once

#include <windows.h>

#include "logon/ActivityLog.h"
#include "TestFiles.h"

#include <string>
#include <vector>

namespace qxtest {

// Starts a test with no activity log and removes the one it leaves behind.
class FreshActivityLog {
public:
    FreshActivityLog() { remove(); }
    ~FreshActivityLog() { remove(); }
    FreshActivityLog(const FreshActivityLog&) = delete;
    FreshActivityLog& operator=(const FreshActivityLog&) = delete;

    // The log's lines without their CR LF ends.
    std::vector<std::string> lines() const { return fileLines(core::kActivityLogPath); }

    // The lines with the date-time text and " : " taken off the front; lines
    // without that separator stay whole.
    std::vector<std::string> events() const
    {
        std::vector<std::string> result;
        for (const std::string& line : lines()) {
            size_t sep = line.find(" : ");
            result.push_back(sep == std::string::npos ? line : line.substr(sep + 3));
        }
        return result;
    }

private:
    static void remove()
    {
        SetFileAttributesA(core::kActivityLogPath, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(core::kActivityLogPath);
    }
};

} // namespace qxtest
