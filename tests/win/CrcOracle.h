#pragma once

// The text a checksum list stores for a file's content, worked out bit by bit
// and independently of the code under test: register preset to all ones, no
// final inversion, over the content less its first byte, written as "00" and
// eight upper-case hex digits.

#include <cstdint>
#include <cstdio>
#include <string>

namespace qxtest {

inline std::string crcListText(const std::string& content)
{
    std::uint32_t reg = 0xFFFFFFFF;
    for (std::size_t i = 1; i < content.size(); ++i) {
        reg ^= static_cast<unsigned char>(content[i]);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0u);
    }
    char text[11];
    std::snprintf(text, sizeof text, "00%08X", static_cast<unsigned>(reg));
    return text;
}

} // namespace qxtest
