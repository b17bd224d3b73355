/*
 * Derives the running program's folder from its own path and starts other programs without waiting
 * for them; the two functions share no state.
 */
#include "platform/Process.h"

#include "core/Path.h"
#include "platform/Handles.h"

#include <windows.h>

namespace platform {

std::string programFolder()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        // A result as large as the buffer means the path was cut, so the buffer doubles (260, 520,
        // 1040, ...) until there is room to spare.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    return core::folderOf(path);
}

bool startProgram(const std::string& program, const std::string& arguments, int show)
{
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        return false;
    // These owners drop both handles on return; the started program runs on regardless.
    KernelHandle thread(pi.hThread), process(pi.hProcess);
    return true;
}

} // namespace platform
