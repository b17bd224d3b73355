/*
 * Splits and joins Windows path texts and recognises reserved device names. folderOf and nameOf
 * cut at the same place, so their results put together give the path back. joinPath does not undo
 * the split for "D:notes.doc": it turns "D:" into "D:\", the root of the drive.
 */
#include "core/Path.h"

namespace core {

namespace {

constexpr std::string_view kSeparators = "\\:";

} // namespace

std::string folderOf(std::string_view path)
{
    const std::size_t cut = path.find_last_of(kSeparators);
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string nameOf(std::string_view path)
{
    const std::size_t cut = path.find_last_of(kSeparators);
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string withTrailingBackslash(std::string_view path)
{
    std::string result(path);
    if (result.empty() || result.back() != '\\')
        result += '\\';
    return result;
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    return withTrailingBackslash(folder).append(name);
}

bool isDeviceName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The drive goes before the cut at a dot or colon, which would otherwise leave only "C".
    if (slash == std::string_view::npos && name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2); // "C:NUL"
    name = name.substr(0, name.find_first_of(".:"));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    std::string upper;
    // Only ASCII letters change, so the superscript bytes tested below survive.
    for (const char c : name)
        upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device)
            return true;
    if (upper.size() != 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
        return false;
    // The digits 1 to 9, and the superscripts one, two and three (0xB9, 0xB2, 0xB3 in the ANSI code page).
    const unsigned char digit = static_cast<unsigned char>(upper[3]);
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

} // namespace core
