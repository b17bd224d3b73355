#pragma once

#include <windows.h>

#include "platform/Handles.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qxtest {

// A value as the registry holds it: its type and its raw bytes.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<unsigned char> bytes;

    friend bool operator==(const RawValue&, const RawValue&) = default;
};

// A key that one test owns under `root`. The default form makes a fresh, unique key below
// "Software\QxTest"; the other takes a fixed path (for code that reads a path of its own), and
// first removes what a crashed run may have left there. Either way the key and everything below
// it are deleted when the object goes. `sub` arguments are relative to the scratch key; an empty
// one means the scratch key itself.
class ScratchKey {
public:
    explicit ScratchKey(HKEY root = HKEY_CURRENT_USER) : m_root(root), m_path(uniquePath()) { create(""); }

    ScratchKey(HKEY root, std::string path) : m_root(root), m_path(std::move(path))
    {
        RegDeleteTreeA(m_root, m_path.c_str());
        create("");
    }

    ~ScratchKey()
    {
        RegDeleteTreeA(m_root, m_path.c_str());
        // Removes the shared parent only when no other scratch key lives there.
        RegDeleteKeyA(m_root, kParent);
    }

    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    HKEY root() const { return m_root; }
    // The scratch key's path below the root, without leading or trailing backslash.
    const std::string& path() const { return m_path; }
    std::string pathTo(const std::string& sub) const { return sub.empty() ? m_path : m_path + "\\" + sub; }

    // Creates `sub` (and the keys on the way) when missing.
    void create(const std::string& sub) const
    {
        platform::RegKey key;
        RegCreateKeyExA(m_root, pathTo(sub).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, key.put(), nullptr);
    }

    bool keyExists(const std::string& sub) const
    {
        platform::RegKey key;
        return RegOpenKeyExA(m_root, pathTo(sub).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
    }

    // Stores exactly these bytes with this type, creating `sub` when missing.
    void setValue(const std::string& sub, const std::string& name, DWORD type,
                  const std::vector<unsigned char>& bytes) const
    {
        platform::RegKey key;
        RegCreateKeyExA(m_root, pathTo(sub).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, key.put(), nullptr);
        RegSetValueExA(key.get(), name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    void setValue(const std::string& sub, const std::string& name, const RawValue& value) const
    {
        setValue(sub, name, value.type, value.bytes);
    }
    void setDword(const std::string& sub, const std::string& name, std::uint32_t value) const
    {
        setValue(sub, name, dword(value));
    }
    void setString(const std::string& sub, const std::string& name, const std::string& text) const
    {
        setValue(sub, name, sz(text));
    }

    // The stored value, or nothing when the key or the value is missing.
    std::optional<RawValue> value(const std::string& sub, const std::string& name) const
    {
        platform::RegKey key;
        if (RegOpenKeyExA(m_root, pathTo(sub).c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
            return std::nullopt;
        RawValue raw;
        DWORD size = 0;
        if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &raw.type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        raw.bytes.resize(size);
        if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &raw.type, raw.bytes.data(), &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        raw.bytes.resize(size);
        return raw;
    }

    // Raw values in their stored form, for tables of expectations.
    static RawValue dword(std::uint32_t v)
    {
        return {REG_DWORD,
                {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                 static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)}};
    }
    // REG_SZ with its terminating NUL, as the Win32 calls store a text.
    static RawValue sz(const std::string& text)
    {
        RawValue raw{REG_SZ, {text.begin(), text.end()}};
        raw.bytes.push_back(0);
        return raw;
    }
    static RawValue binary(std::vector<unsigned char> bytes) { return {REG_BINARY, std::move(bytes)}; }

private:
    static constexpr const char* kParent = "Software\\QxTest";

    static std::string uniquePath()
    {
        static unsigned counter = 0;
        return std::string(kParent) + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount()) + "-" + std::to_string(++counter);
    }

    HKEY m_root;
    std::string m_path;
};

// Every key and value below a key, by path and name (a key's own entry ends in a backslash), to compare
// the registry before and after a run. Values of up to 4096 bytes, names of up to 255 characters.
using RegistryTree = std::map<std::string, RawValue>;

inline void dumpTree(HKEY root, const std::string& path, RegistryTree& out)
{
    platform::RegKey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return;
    out[path + "\\"] = RawValue{};
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        unsigned char data[4096];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key.get(), i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        out[path + "\\" + std::string(name, nameSize)] = RawValue{type, {data, data + dataSize}};
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key.get(), i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name, nameSize);
    }
    for (const std::string& sub : subkeys)
        dumpTree(root, path + "\\" + sub, out);
}

// The whole settings tree below HKEY_LOCAL_MACHINE.
inline RegistryTree qornexTree()
{
    RegistryTree tree;
    dumpTree(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex", tree);
    return tree;
}

} // namespace qxtest
