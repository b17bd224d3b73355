/*
 * Drops the typed-address lines from a preferences text: the text is split into lines, those that
 * contain the key are erased, and the rest are joined again. Line ends are not preserved but
 * rewritten, so a text using bare LF comes back with CR LF, and a last line without an end gains
 * one.
 */
#include "core/PrefsFilter.h"

#include <algorithm>

namespace core {

namespace {

constexpr std::string_view kAddressHistoryKey = "BROWSER.URL_HISTORY.URL_";

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

StringList splitLines(std::string_view text)
{
    StringList lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
        // Testing CR and then LF takes "\r\n" as one end, while "\n\r" counts as two and yields an
        // empty line between.
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

std::string joinLinesCrLf(const StringList& lines)
{
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

bool isAddressHistoryLine(std::string_view line)
{
    // Only the line's characters are folded, so the key itself has to stay in upper case.
    auto match = std::search(line.begin(), line.end(), kAddressHistoryKey.begin(), kAddressHistoryKey.end(),
                             [](char a, char b) { return asciiUpper(a) == b; });
    return match != line.end();
}

std::string removeAddressHistory(std::string_view text)
{
    StringList lines = splitLines(text);
    std::erase_if(lines, [](const std::string& line) { return isAddressHistoryLine(line); });
    return joinLinesCrLf(lines);
}

} // namespace core
