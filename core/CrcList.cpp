/*
 * Turns checksum list text into entries and entries back into text. Reading goes through
 * splitTextLines, then splitCrcEntry for each line; writing joins path, separator, stored text and
 * CR LF. The formatters don't check the path, so crcListPathProblem has to be asked first.
 */
#include "core/CrcList.h"

namespace core {

StringList splitTextLines(std::string_view text)
{
    StringList lines;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] != '\0') {
        const std::size_t start = i;
        while (i < n && text[i] != '\0' && text[i] != '\r' && text[i] != '\n')
            ++i;
        // Blank lines are kept as empty strings, but a final line end adds none: "a\r\n\r\nb\r\n"
        // gives "a", "", "b".
        lines.emplace_back(text.substr(start, i - start));
        if (i < n && text[i] == '\r')
            ++i;
        if (i < n && text[i] == '\n')
            ++i;
    }
    return lines;
}

CrcListEntry splitCrcEntry(std::string_view line)
{
    const std::size_t at = line.find(kCrcSeparator);
    // Without a separator the whole line becomes the second part.
    if (at == std::string_view::npos)
        return {std::string(), std::string(line)};
    return {std::string(line.substr(0, at)), std::string(line.substr(at + 1))};
}

std::string formatCrcText(std::uint32_t crc)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(10, '0');
    // Lowest four bits go in last place, so small values keep their leading zeros.
    for (int i = 9; i >= 2; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[crc & 0xF];
        crc >>= 4;
    }
    return text;
}

std::optional<std::string> crcListPathProblem(std::string_view path)
{
    if (path.find_first_of("\r\n") != std::string_view::npos)
        return "a line end in the name cannot be stored";
    // splitTextLines stops at a NUL, which would lose every later entry too.
    if (path.find('\0') != std::string_view::npos)
        return "a NUL in the name cannot be stored";
    if (path.find(kCrcSeparator) != std::string_view::npos)
        return "the name holds the character \xA7 (0xA7), which separates a list entry";
    return std::nullopt;
}

std::string formatCrcListLine(std::string_view path, std::uint32_t crc)
{
    return formatCrcListEntry(path, formatCrcText(crc));
}

std::string formatCrcListEntry(std::string_view path, std::string_view storedText)
{
    std::string line(path);
    line += kCrcSeparator;
    line += storedText;
    line += "\r\n";
    return line;
}

} // namespace core
