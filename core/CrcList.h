#pragma once

#include "core/StringList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Separator between the path and the stored checksum text in a checksum list
// entry: the byte 0xA7.
inline constexpr char kCrcSeparator = '\xA7';

// Splits a text file's content into lines the way a text file is loaded line by
// line: CR LF, a lone CR and a lone LF each end a line; a NUL byte ends the text;
// a last line without an end is still a line. A line end at the very end of the
// text adds no empty line after it, so "a\r\n" is one line and "" none at all.
StringList splitTextLines(std::string_view text);

struct CrcListEntry {
    std::string path;       // text before the first separator; empty without one
    std::string storedText; // text after the first separator (later separators included)
    bool operator==(const CrcListEntry&) const = default;
};

// Splits one line at its first separator. A line without one has an empty path
// and the whole line as its stored text.
CrcListEntry splitCrcEntry(std::string_view line);

// The checksum's text form: 10 upper-case hexadecimal digits with leading zeros,
// so always "00" and eight digits ("00340BC6D9").
std::string formatCrcText(std::uint32_t crc);

// Why `path` cannot be stored in a list entry, or nothing when it can: a line end or a NUL
// would end the line early and a separator would move the split, so the entry would read back
// as another path.
std::optional<std::string> crcListPathProblem(std::string_view path);

// One list entry as the check reads it back: the path, the separator, formatCrcText(crc) and
// CR LF. `path` must be one that crcListPathProblem accepts.
std::string formatCrcListLine(std::string_view path, std::uint32_t crc);

// One list entry with its stored text as it stands (an entry kept from a list, whatever its text):
// the path, the separator, `storedText` and CR LF. Split again, the line gives back the path and the
// stored text. `path` must be one that crcListPathProblem accepts, and `storedText` may hold no line
// end and no NUL.
std::string formatCrcListEntry(std::string_view path, std::string_view storedText);

} // namespace core
