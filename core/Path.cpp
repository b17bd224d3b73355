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

} // namespace core
