#include "platform/RegistryKey.h"

#include "platform/SystemError.h"

#include <algorithm>
#include <optional>

namespace platform {

namespace {

// Value names run to 16383 characters, key names to 255; a multi-byte code page may need twice the bytes.
constexpr DWORD kMaxNameBuffer = 2 * 16384;

template <typename Text> Text belowRoot(const Text& path)
{
    return path.substr(std::min(path.find_first_not_of('\\'), path.size()));
}

// Walks a key's items by index from 0 until the registry says there are no more. `read` returns the
// result of reading one item, or nothing to read the same index again (it grew its buffers). Another
// failure ends the walk and is left in `error`.
template <typename Read> void forEachIndex(LONG& error, Read read)
{
    for (DWORD index = 0;;) {
        const std::optional<LONG> rc = read(index);
        if (!rc)
            continue;
        if (*rc == ERROR_NO_MORE_ITEMS)
            return;
        if (*rc != ERROR_SUCCESS) {
            error = *rc;
            return;
        }
        ++index;
    }
}

// Collects names by index until the registry says there are no more; a name longer than the buffer grows
// it. `enumerate` is RegEnumValue or RegEnumKeyEx reduced to (key, index, buffer, length). A key that is
// not open lists nothing.
template <typename Char, typename Enumerate>
std::vector<std::basic_string<Char>> enumerateNames(HKEY key, LONG& error, Enumerate enumerate)
{
    std::vector<std::basic_string<Char>> names;
    error = key ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    if (!key)
        return names;
    std::vector<Char> buffer(256);
    forEachIndex(error, [&](DWORD index) -> std::optional<LONG> {
        DWORD length = static_cast<DWORD>(buffer.size());
        const LONG rc = enumerate(key, index, buffer.data(), &length);
        if (rc == ERROR_MORE_DATA && buffer.size() < kMaxNameBuffer) {
            buffer.resize(std::min<std::size_t>(buffer.size() * 4, kMaxNameBuffer));
            return std::nullopt;
        }
        if (rc == ERROR_SUCCESS)
            names.emplace_back(buffer.data(), length);
        return rc;
    });
    return names;
}

// Every value of a key with its data, by index; `enumerate` is RegEnumValue. The buffers start at the size
// of most values and grow when one is longer: measuring the key first would cost a call of its own, which
// under Wine is a round trip to its server. A key that is not open (`openError`) lists nothing.
template <typename Named, typename Char, typename Enumerate>
std::vector<Named> enumerateValues(HKEY key, LONG openError, LONG& error, Enumerate enumerate)
{
    std::vector<Named> values;
    error = key ? ERROR_SUCCESS : openError;
    if (!key)
        return values;
    std::vector<Char> name(256);
    std::vector<unsigned char> data(1024);
    int growths = 0;
    forEachIndex(error, [&](DWORD i) -> std::optional<LONG> {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG rc = enumerate(key, i, name.data(), &nameSize, &type, data.data(), &dataSize);
        // A value that keeps outgrowing the buffers (it is rewritten, longer each time) ends the walk.
        if (rc == ERROR_MORE_DATA && ++growths < 32) {
            // The name or the data is longer than the buffers; a name's length is not told.
            name.resize(std::max<std::size_t>(name.size(), kMaxNameBuffer));
            data.resize(std::max<std::size_t>(data.size() * 2, dataSize + 1));
            return std::nullopt;
        }
        if (rc == ERROR_SUCCESS)
            values.push_back({std::basic_string<Char>(name.data(), nameSize),
                              {type, std::vector<unsigned char>(data.begin(), data.begin() + dataSize)}});
        return rc;
    });
    return values;
}

LONG openKeyCall(HKEY parent, const char* path, REGSAM access, HKEY* key)
{
    return RegOpenKeyExA(parent, path, 0, access, key);
}

LONG openKeyCall(HKEY parent, const wchar_t* path, REGSAM access, HKEY* key)
{
    return RegOpenKeyExW(parent, path, 0, access, key);
}

LONG createKeyCall(HKEY parent, const char* path, REGSAM access, HKEY* key)
{
    return RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
}

LONG createKeyCall(HKEY parent, const wchar_t* path, REGSAM access, HKEY* key)
{
    return RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
}

} // namespace

template <typename Char>
RegistryKey RegistryKey::openPath(HKEY parent, const std::basic_string<Char>& path, REGSAM access,
                                  bool create)
{
    const std::basic_string<Char> relative = belowRoot(path);
    RegistryKey key;
    if (create && !relative.empty())
        key.m_error = createKeyCall(parent, relative.c_str(), access, key.m_key.put());
    else
        key.m_error = openKeyCall(parent, relative.c_str(), access, key.m_key.put());
    if (key.m_error != ERROR_SUCCESS)
        key.m_key.reset();
    return key;
}

RegistryKey RegistryKey::Open(HKEY parent, const std::string& path, REGSAM access)
{
    return openPath(parent, path, access, false);
}

RegistryKey RegistryKey::Create(HKEY parent, const std::string& path, REGSAM access)
{
    return openPath(parent, path, access, true);
}

RegistryKey RegistryKey::OpenWide(HKEY parent, const std::wstring& path, REGSAM access)
{
    return openPath(parent, path, access, false);
}

RegistryKey RegistryKey::CreateWide(HKEY parent, const std::wstring& path, REGSAM access)
{
    return openPath(parent, path, access, true);
}

bool RegistryKey::HasValue(const std::string& name) const
{
    return m_key &&
           RegQueryValueExA(get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<RegistryValue> RegistryKey::Read(const std::string& name) const
{
    if (!m_key)
        return std::nullopt;
    // The value may grow between the size query and the read: ask again until it fits.
    for (int attempt = 0; attempt < 8; ++attempt) {
        RegistryValue value;
        DWORD size = 0;
        if (RegQueryValueExA(get(), name.c_str(), nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        value.data.resize(size);
        const LONG rc = RegQueryValueExA(get(), name.c_str(), nullptr, &value.type, value.data.data(), &size);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS)
            return std::nullopt;
        value.data.resize(size);
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const
{
    const auto value = Read(name);
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(value->data.data());
    const std::string text(bytes, value->data.size());
    return text.substr(0, text.find('\0'));
}

std::optional<std::uint32_t> RegistryKey::ReadDword(const std::string& name) const
{
    const auto value = Read(name);
    if (!value || value->type != REG_DWORD || value->data.size() != sizeof(std::uint32_t))
        return std::nullopt;
    std::uint32_t number = 0;
    std::copy(value->data.begin(), value->data.end(), reinterpret_cast<unsigned char*>(&number));
    return number;
}

std::vector<std::string> RegistryKey::ValueNames() const
{
    LONG error = ERROR_SUCCESS;
    return enumerateNames<char>(get(), error, [](HKEY key, DWORD i, char* buffer, DWORD* length) {
        return RegEnumValueA(key, i, buffer, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::string> RegistryKey::SubkeyNames() const
{
    LONG error = ERROR_SUCCESS;
    return enumerateNames<char>(get(), error, [](HKEY key, DWORD i, char* buffer, DWORD* length) {
        return RegEnumKeyExA(key, i, buffer, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::wstring> RegistryKey::WideSubkeyNames(LONG& error) const
{
    return enumerateNames<wchar_t>(get(), error, [](HKEY key, DWORD i, wchar_t* buffer, DWORD* length) {
        return RegEnumKeyExW(key, i, buffer, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<WideRegistryValue> RegistryKey::WideValues(LONG& error) const
{
    return enumerateValues<WideRegistryValue, wchar_t>(
        get(), m_error, error,
        [](HKEY key, DWORD i, wchar_t* name, DWORD* nameSize, DWORD* type, BYTE* data, DWORD* dataSize) {
            return RegEnumValueW(key, i, name, nameSize, nullptr, type, data, dataSize);
        });
}

std::vector<NamedRegistryValue> RegistryKey::Values(LONG& error) const
{
    return enumerateValues<NamedRegistryValue, char>(
        get(), m_error, error,
        [](HKEY key, DWORD i, char* name, DWORD* nameSize, DWORD* type, BYTE* data, DWORD* dataSize) {
            return RegEnumValueA(key, i, name, nameSize, nullptr, type, data, dataSize);
        });
}

LONG RegistryKey::Write(const std::string& name, const RegistryValue& value) const
{
    if (!m_key)
        return m_error;
    return RegSetValueExA(get(), name.c_str(), 0, value.type, value.data.data(),
                          static_cast<DWORD>(value.data.size()));
}

LONG RegistryKey::WriteString(const std::string& name, const std::string& text) const
{
    if (!m_key)
        return m_error;
    return RegSetValueExA(get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

LONG RegistryKey::WriteDword(const std::string& name, std::uint32_t number) const
{
    if (!m_key)
        return m_error;
    return RegSetValueExA(get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number);
}

LONG RegistryKey::DeleteValue(const std::string& name) const
{
    if (!m_key)
        return m_error;
    const LONG rc = RegDeleteValueA(get(), name.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

std::string registryFailureText(const std::string& what, LONG code)
{
    return what + ": " + systemErrorText(static_cast<DWORD>(code));
}

} // namespace platform
