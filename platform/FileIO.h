#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The whole content of a file, or nullopt when it cannot be opened or read.
// shareMode is what others may do with the file while it is read (0: nothing,
// so the read fails while another program holds the file open).
std::optional<std::string> readAll(const std::string& path, DWORD shareMode = FILE_SHARE_READ);

// Writes bytes as the whole new content of path. The bytes go to a temporary
// file in the same folder, which gets `attributes` (0: none) and then replaces
// path in one move once it is completely written, so a crash or a full disk
// leaves either the old file or the new one, never a part. A file in the way
// is replaced even when it is a link (the link goes, its target stays); a
// read-only one is not. False on failure, with path untouched and no
// temporary file left behind.
bool writeAll(const std::string& path, std::string_view bytes, DWORD attributes = 0);

} // namespace platform
