/*
 * Reads the whole number at the start of a text without ever failing, and words a count with its
 * noun. The two functions are independent of each other.
 */
#include "core/TextNumber.h"

#include <limits>

namespace core {

namespace {

int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // Letters are decoded whatever the base, and this test then refuses "a" (10) in a decimal
    // number. The -1 for other characters passes through unchanged.
    return v < base ? v : -1;
}

} // namespace

std::int32_t leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }

    // The magnitude saturates one past the largest positive value, which is
    // exactly the most negative one.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int v = digitValue(text[i], base);
        if (v < 0)
            break;
        magnitude = magnitude * base + v;
        // Clamping after each digit keeps the next multiplication far inside 64 bits, however long
        // the text is.
        if (magnitude > kLimit)
            magnitude = kLimit;
    }
    if (negative)
        return static_cast<std::int32_t>(-magnitude);
    // The limit 2147483648 fits only as a negative number, so "-2147483648" is exact while
    // "2147483648" gives 2147483647.
    return static_cast<std::int32_t>(magnitude == kLimit ? kLimit - 1 : magnitude);
}

std::string countText(std::uint64_t count, std::string_view singular, std::string_view plural)
{
    std::string text = std::to_string(count) + ' ';
    if (count == 1)
        text += singular;
    else if (!plural.empty())
        text += plural;
    else
        (text += singular) += 's';
    return text;
}

} // namespace core
