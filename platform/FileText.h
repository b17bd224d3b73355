#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The system's text for an error code ("Access denied."), without the line end; the number
// itself when the system has no text for it.
std::string systemErrorText(DWORD code);

// The whole content of a file, opened for reading with others allowed to read. On failure
// nothing, with the reason in `error`.
std::optional<std::string> readWholeFile(const std::string& path, std::string& error);

// Puts `data` into `path` through a temporary file in the same folder, which replaces the
// file only once it is completely written and flushed; a crash, a full disk or a refused
// replace leaves the old file as it was and no temporary behind. False on failure, with the
// reason in `error`.
bool replaceFileContents(const std::string& path, std::string_view data, std::string& error);

} // namespace platform
