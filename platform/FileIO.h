#pragma once

#include "platform/Handles.h"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The whole content of a file, or nullopt when it cannot be opened or read, with the
// system's error code as the last error (systemErrorText gives its text). shareMode is what others may do
// with the file while it is read (0: nothing, so the read fails while another program holds the file open).
std::optional<std::string> readAll(const std::string& path, DWORD shareMode = FILE_SHARE_READ);

// A file's new content, written piece by piece to a temporary file of its own in
// the target's folder and put in place by commit() in one move. Until then the
// target is never opened: a crash, a kill or a full disk leaves either the old
// file or the new one, never a part, and a link in the target's place is
// replaced as a name (the other names keep their content). A writer that is not
// committed removes its temporary file when it goes; so does the system when the
// process dies, except in the instants around creating and committing it: the
// file a kill leaves then ("~qx<process>-<count>.tmp", empty or whole) is removed
// by the next writer into the same folder, which removes every such file that no
// process holds open.
//
// The pieces are copied into one buffer that is reused and written out whenever
// it is full: the system then reads the same few pages over and over instead of
// every page of a large source it has never touched.
class FileReplacement {
public:
    // A target that exists as a folder or a read-only file is refused (Windows
    // refuses to move over a read-only file, Wine does not: refused on both), and
    // so is a device name (core::isDeviceName) with ERROR_INVALID_NAME.
    explicit FileReplacement(std::string target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False once anything failed: the temporary file could not be made, a write
    // failed. Every later call fails then too.
    explicit operator bool() const { return m_error == ERROR_SUCCESS; }
    // The system's error code of the first failure; ERROR_SUCCESS when none.
    DWORD error() const { return m_error; }
    // Whether the first failure came before any content could be written: the
    // temporary file could not be made or the target is refused.
    bool failedToCreate() const { return m_failedToCreate; }
    // The target's attributes when the writer was made; 0 when it did not exist.
    DWORD targetAttributes() const { return m_targetAttributes; }

    bool write(const void* data, std::size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // What commit() waits for before the move. disk: the content is on the disk,
    // so a power cut too leaves the old file or the new one. system: the content
    // is handed to the system, which is enough against a crash or a kill of the
    // program and costs no wait for the disk; after a power cut the new name may
    // hold a content that did not reach the disk. Only for files that are made
    // again from what is kept elsewhere.
    enum class Durability { disk, system };

    // Writes out what is buffered, gives the file `attributes` (0: none) and moves
    // it over the target. False on failure, with the target as it was and the
    // temporary file removed.
    bool commit(DWORD attributes = 0, Durability durability = Durability::disk);

private:
    bool fail(DWORD error);
    bool writeBuffer();

    std::string m_target;
    std::string m_temporary;
    FileHandle m_file;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    DWORD m_error = ERROR_SUCCESS;
    DWORD m_targetAttributes = 0;
    bool m_failedToCreate = false;
};

// Writes bytes as the whole new content of path through a FileReplacement,
// giving the new file `attributes` (0: none). False on failure, with path
// untouched, no temporary file left behind and the system's error code as the
// last error; a read-only target is refused with ERROR_ACCESS_DENIED.
bool writeAll(const std::string& path, std::string_view bytes, DWORD attributes = 0);

} // namespace platform
