/*
 * Turns a system error code into text that can end another message.
 */
#include "platform/SystemError.h"

namespace platform {

std::string systemErrorText(DWORD code)
{
    char buffer[512];
    // With the inserts ignored, placeholders such as %1 stay in the text; no arguments are passed
    // to fill them.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' '))
        --n;
    if (n == 0)
        return "system error " + std::to_string(code);
    return std::string(buffer, n);
}

} // namespace platform
