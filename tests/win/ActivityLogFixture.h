#pragma once

#include <windows.h>

#include "logon/ActivityLog.h"
#include "platform/FileIO.h"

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
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        const std::string text =
            platform::readAll(core::kActivityLogPath, FILE_SHARE_READ | FILE_SHARE_WRITE).value_or(std::string());
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            result.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return result;
    }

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
