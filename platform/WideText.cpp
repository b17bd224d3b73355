/*
 * Converts 8-bit text to UTF-16 in two passes: one measures, one fills.
 */
#include "platform/WideText.h"

namespace platform {

std::wstring widen(std::string_view text, UINT codePage)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The explicit size means that no terminator is needed or counted: "abc" gives 3.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length) != length)
        return {};
    return wide;
}

} // namespace platform
