#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The whole number at the start of a text, as the age settings ("14 days") are
// read: blanks (spaces) at the start are skipped; then an optional "+" or "-";
// then either decimal digits, or "$" and hexadecimal digits (either case). Digits
// are read up to the first other character and what was read so far counts; a
// text without digits there gives 0. Nothing else is recognised: no tabs, no "0x".
// A number beyond the 32-bit signed range is clamped to that range (so a huge
// age stays huge instead of wrapping to a small or negative one).
std::int32_t leadingInteger(std::string_view text);

// A count with its noun as a sentence says it: "1 file", "0 files", "2 files". Without `plural` the
// plural is the singular with an "s" ("1 key", "3 keys"); a noun with another plural names it
// ("1 preference file" needs none, "1 entry" gives "entries").
std::string countText(std::uint64_t count, std::string_view singular, std::string_view plural = {});

} // namespace core
