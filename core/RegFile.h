#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Registry export files in the 8-bit "REGEDIT4" form that registry editors read and write:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Example]
//   "Text"="C:\\Folder \"quoted\""
//   "Flag"=dword:00000001
//   "Bytes"=hex:01,02,ff
//   "Other"=hex(2):25,00
//   @="the key's default value"
//   "Gone"=-
//   [-HKEY_LOCAL_MACHINE\Software\Removed]
//
// Lines that begin with ";" are comments; a hex list continues on the next line after a
// trailing backslash. Texts are kept byte for byte: no code page is applied.
namespace core {

// Value types as the registry numbers them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

struct RegFileValue {
    std::string name;    // empty for the key's default value ("@")
    bool remove = false; // "name"=- : the value is to be deleted
    std::uint32_t type = kRegNone;
    std::vector<unsigned char> bytes; // the data as stored; a text keeps its terminating NUL
    bool operator==(const RegFileValue&) const = default;
};

struct RegFileKey {
    std::string path;    // the full path with its root name, as written between the brackets
    bool remove = false; // [-path] : the key and everything below it are to be deleted
    std::vector<RegFileValue> values;
    bool operator==(const RegFileKey&) const = default;
};

struct RegFile {
    std::vector<RegFileKey> keys; // in file order
    bool operator==(const RegFile&) const = default;
};

// Raised by parseRegFile; what() names the line ("line 4: ...") or says why the text is no
// registry file at all.
class RegFileError : public std::runtime_error {
public:
    RegFileError(int line, const std::string& message);
    // 0 when the fault concerns the file as a whole.
    int line() const { return m_line; }

private:
    int m_line;
};

// Reads a REGEDIT4 text. The first non-blank line must be "REGEDIT4". Anything the form does
// not allow (a value outside a key, an unclosed text, an unknown escape, a bad hex byte, a
// dword of more than eight digits) raises RegFileError; nothing is read past such a fault.
RegFile parseRegFile(std::string_view text);

// Writes the REGEDIT4 text, CR LF line ends, a blank line before each key. A text value is
// written in quotes when it is a NUL-terminated text without control characters; any other
// data keeps its exact bytes as a hex list of its type (hex(1): for an odd text, for example),
// so that reading the result gives back the same bytes and types.
std::string formatRegFile(const RegFile& file);

} // namespace core
