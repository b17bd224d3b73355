// Fuzzes the checksum list parsing: line splitting, entry splitting and the
// checksum text. Aborts on any broken invariant.
#include "core/CrcList.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const core::StringList lines = core::splitTextLines(text);

    // What the lines can see: the text up to its first NUL.
    const std::string_view visible = text.substr(0, text.find('\0'));

    // The lines, laid end to end, are the visible text without its CR and LF bytes.
    std::string withoutEnds;
    for (char c : visible)
        if (c != '\r' && c != '\n')
            withoutEnds += c;
    std::string joined;
    for (const std::string& line : lines) {
        check(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
              "a line holds CR, LF or NUL");
        joined += line;
    }
    check(joined == withoutEnds, "lines do not cover the text");

    // One line per line end (CR LF counting once), plus an unended last line.
    std::size_t ends = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (visible[i] == '\n' || visible[i] == '\r') {
            ++ends;
            if (visible[i] == '\r' && i + 1 < visible.size() && visible[i + 1] == '\n')
                ++i;
        }
    }
    const bool unended = !visible.empty() && visible.back() != '\r' && visible.back() != '\n';
    check(lines.size() == ends + (unended ? 1 : 0), "wrong number of lines");

    // Writing the lines back with CR LF and reading them again gives the same lines.
    std::string rewritten;
    for (const std::string& line : lines)
        rewritten += line + "\r\n";
    check(core::splitTextLines(rewritten) == lines, "rewritten lines read back differently");

    for (const std::string& line : lines) {
        const core::CrcListEntry entry = core::splitCrcEntry(line);
        check(entry.path.find(core::kCrcSeparator) == std::string::npos, "path holds a separator");
        const bool separated = line.find(core::kCrcSeparator) != std::string::npos;
        check(separated || entry.path.empty(), "path without a separator");
        check(entry.path + (separated ? std::string(1, core::kCrcSeparator) : std::string()) +
                      entry.storedText ==
                  line,
              "entry does not rebuild its line");
    }

    if (size >= 4) {
        const std::uint32_t crc =
            static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
            static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        const std::string crcText = core::formatCrcText(crc);
        check(crcText.size() == 10 && crcText.compare(0, 2, "00") == 0, "checksum text not 00 + 8 digits");
        check(crcText.find_first_not_of("0123456789ABCDEF") == std::string::npos,
              "checksum text not upper hex");
        check(std::strtoul(crcText.c_str(), nullptr, 16) == crc, "checksum text does not read back");
    }
    return 0;
}
