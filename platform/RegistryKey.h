#pragma once

#include <windows.h>

#include "platform/Handles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A stored value as the registry holds it: its type and its raw bytes.
struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<unsigned char> data;
};

// One value of a key with its name, as the ANSI calls see it.
struct NamedRegistryValue {
    std::string name;
    RegistryValue value;
};

// One value of a key, with its exact name, as the wide-character calls see it.
struct WideRegistryValue {
    std::wstring name;
    RegistryValue value;
};

// An open registry key that closes itself. Open or create it once, then make typed reads and writes from
// it. A key that did not open is empty (`!key`), and Error() tells why; reads from it give nothing and
// writes return that error. Every read leaves its out-values alone on failure: "nothing" is the answer.
class RegistryKey {
public:
    RegistryKey() = default;

    // Opens `path` below `parent`; leading backslashes are ignored, an empty path opens `parent` itself.
    static RegistryKey Open(HKEY parent, const std::string& path, REGSAM access = KEY_READ);
    // Opens `path`, creating every missing key on the way.
    static RegistryKey Create(HKEY parent, const std::string& path, REGSAM access = KEY_ALL_ACCESS);
    // The same for names outside the ANSI code page.
    static RegistryKey OpenWide(HKEY parent, const std::wstring& path, REGSAM access = KEY_READ);
    static RegistryKey CreateWide(HKEY parent, const std::wstring& path, REGSAM access = KEY_ALL_ACCESS);

    explicit operator bool() const { return static_cast<bool>(m_key); }
    HKEY get() const { return m_key.get(); }
    // ERROR_SUCCESS once open; otherwise the code of the open or create that failed.
    LONG Error() const { return m_error; }
    void Close() { m_key.reset(); }

    bool HasValue(const std::string& name) const;
    // Type and bytes of a value; nothing when it is missing or cannot be read.
    std::optional<RegistryValue> Read(const std::string& name) const;
    // The text of a REG_SZ or REG_EXPAND_SZ value (unexpanded) up to its first NUL; nothing for another type.
    std::optional<std::string> ReadString(const std::string& name) const;
    // A REG_DWORD; nothing for another type.
    std::optional<std::uint32_t> ReadDword(const std::string& name) const;

    // Names of the key's values or direct subkeys, in the registry's order; none when the key is not open.
    std::vector<std::string> ValueNames() const;
    std::vector<std::string> SubkeyNames() const;
    // Every value with its exact name and data; the subkeys by their exact names. A refusal raises nothing:
    // it comes back in `error` (ERROR_SUCCESS when all were read).
    std::vector<WideRegistryValue> WideValues(LONG& error) const;
    // Every value with its name and data, in one pass over the key (one call per value, where ValueNames
    // and Read take three).
    std::vector<NamedRegistryValue> Values(LONG& error) const;
    std::vector<std::wstring> WideSubkeyNames(LONG& error) const;

    // Writes return the registry's code: ERROR_SUCCESS when the value is stored.
    LONG WriteString(const std::string& name, const std::string& text) const;
    LONG WriteDword(const std::string& name, std::uint32_t number) const;
    LONG Write(const std::string& name, const RegistryValue& value) const;
    // Removing a value that is not there is no error.
    LONG DeleteValue(const std::string& name) const;

private:
    template <typename Char>
    static RegistryKey openPath(HKEY parent, const std::basic_string<Char>& path, REGSAM access, bool create);

    RegKey m_key;
    LONG m_error = ERROR_INVALID_HANDLE;
};

// "what: the system's text for code", the one form every program gives a registry failure.
std::string registryFailureText(const std::string& what, LONG code);

} // namespace platform
