#pragma once

#include <string>
#include <string_view>

// Conversions between UTF-16 (the registry's and the system's wide texts) and 8-bit text that
// keep every 16-bit unit: a surrogate without its partner is written as its own three-byte
// sequence (the "WTF-8" generalisation of UTF-8), so that any wide name, valid or not, comes
// back unit for unit. Proper UTF-16 gives proper UTF-8.
namespace core {

std::string utf8FromUtf16(std::u16string_view text);

// The units of an 8-bit text written by utf8FromUtf16, or of any UTF-8 text. A byte that does
// not belong to a well-formed sequence gives nothing (a caller reports the text as invalid).
bool utf16FromUtf8(std::string_view text, std::u16string& out);

} // namespace core
