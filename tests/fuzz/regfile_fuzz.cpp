// Fuzzes the registry file reader, which reads files that users pick: any bytes either read as a file
// or raise RegFileError, and a file that reads is written and read back to the same keys and values.
#include "core/RegFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    core::RegFile file;
    try {
        file = core::parseRegFile(text);
    } catch (const core::RegFileError&) {
        return 0;
    }
    std::string written;
    try {
        written = core::formatRegFile(file);
    } catch (const core::RegFileError&) {
        // What no file can hold (a name that is no UTF-8 in the Unicode form) is refused in words.
        return 0;
    }
    core::RegFile again;
    try {
        again = core::parseRegFile(written);
    } catch (const core::RegFileError& error) {
        std::fprintf(stderr, "a written file does not read back: %s\n", error.what());
        std::abort();
    }
    if (!(again == file)) {
        std::fprintf(stderr, "a written file reads back different keys or values\n");
        std::abort();
    }
    return 0;
}
