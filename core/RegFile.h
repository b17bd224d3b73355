#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Registry export files in the two forms that registry editors read and write: the 8-bit
// "REGEDIT4" form and the UTF-16LE "Windows Registry Editor Version 5.00" form:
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
// trailing backslash.
//
// In the REGEDIT4 form names and texts are 8-bit text in the system's ANSI code page, kept byte
// for byte (no code page is applied here), and a text value's bytes are those 8-bit bytes. In
// the version 5 form (a UTF-16LE file that starts with a byte order mark) names are held here as
// UTF-8 (see core/Utf16.h) and every value's bytes are what the registry stores: a quoted text
// is its UTF-16LE units with the terminating NUL unit. So the version 5 form holds any name and
// any data exactly.
namespace core {

enum class RegFileForm { regedit4, version5 };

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
    RegFileForm form = RegFileForm::regedit4;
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

// Reads a file's bytes: a UTF-16LE file (byte order mark FF FE) in the version 5 form, whose
// first line must be "Windows Registry Editor Version 5.00", anything else in the REGEDIT4
// form, whose first non-blank line must be "REGEDIT4". Anything the form does
// not allow (a value outside a key, an unclosed text, an unknown escape, a bad hex byte, a
// dword of more than eight digits) raises RegFileError; nothing is read past such a fault.
RegFile parseRegFile(std::string_view text);

// Writes the file's bytes in its form, CR LF line ends, a blank line before each key (the
// version 5 form as UTF-16LE with its byte order mark). A text value is written in quotes
// when it is a NUL-terminated text without control characters; any other
// data keeps its exact bytes as a hex list of its type (hex(1): for an odd text, for example),
// so that reading the result gives back the same bytes and types. Raises RegFileError for what
// no file can hold: a key path with a line end, or (version 5) a name that is not UTF-8.
std::string formatRegFile(const RegFile& file);

} // namespace core
