/*
 * Reads, writes, lists and deletes registry keys and values with the ANSI Win32 calls. The methods
 * join Key with the path part of a name, open or create that key under the chosen root, and use
 * the last part as the value name. Reading takes two steps, a query for type and size and then the
 * data, with the type checked again after the second. The buffer is refilled by each binary read,
 * so fetch its bytes before reading the next binary value.
 */
#include "shared/RegistryEnhanced.h"

#include "platform/Handles.h"
#include "platform/RegistryKey.h"
#include "platform/RegistryException.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

using platform::ERegistryException;
using platform::RegKey;

// Binary values are stored in memory order; the target is little-endian like the stored format.
static_assert(std::endian::native == std::endian::little);

namespace {

// A path that begins with backslashes is absolute below the root; the Win32 calls refuse a
// leading backslash (ERROR_BAD_PATHNAME), so every one is removed. The rest stays as given,
// a trailing backslash included.
std::string belowRoot(const std::string& path)
{
    // For an empty path, or one of backslashes only, the search gives npos; the cap at the size
    // turns that into an empty result, where substr would throw.
    return path.substr(std::min(path.find_first_not_of('\\'), path.size()));
}

RegKey openKey(HKEY root, const std::string& path, REGSAM access)
{
    RegKey key;
    if (RegOpenKeyExA(root, belowRoot(path).c_str(), 0, access, key.put()) != ERROR_SUCCESS)
        key.reset();
    return key;
}

// Opens `path`, creating every missing key on the way. Creation always asks for full access.
RegKey createKey(HKEY root, const std::string& path)
{
    const std::string relative = belowRoot(path);
    // A Key of "\" with a plain value name arrives here as an empty path, which stands for the
    // root itself: there is nothing to create.
    if (relative.empty())
        return openKey(root, relative, KEY_ALL_ACCESS);
    RegKey key;
    DWORD disposition = 0;
    if (RegCreateKeyExA(root, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        key.put(), &disposition) != ERROR_SUCCESS)
        key.reset();
    return key;
}

struct ValueInfo {
    DWORD type = REG_NONE;
    DWORD size = 0;
};

// Type and size of a value; nothing when it does not exist (or cannot be queried).
std::optional<ValueInfo> queryValue(HKEY key, const std::string& name)
{
    ValueInfo info;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &info.type, nullptr, &info.size) != ERROR_SUCCESS)
        return std::nullopt;
    return info;
}

// Reads at most `size` bytes of the value into `data`. A refusal (the value went away, or holds
// more than `size` bytes) raises "Failed to get data"; the type and byte count found come back.
ValueInfo readData(HKEY key, const std::string& name, void* data, DWORD size)
{
    // The size goes in as the room in `data` and comes out as the bytes the value really has,
    // which may be fewer.
    ValueInfo read{REG_NONE, size};
    if (RegQueryValueExA(key, name.c_str(), nullptr, &read.type, static_cast<BYTE*>(data), &read.size) !=
        ERROR_SUCCESS)
        throw ERegistryException::getDataFailed(name);
    return read;
}

void writeData(HKEY key, const std::string& name, DWORD type, const void* data, std::size_t size)
{
    if (RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data),
                       static_cast<DWORD>(size)) != ERROR_SUCCESS)
        throw ERegistryException::setDataFailed(name);
}

void writeDword(HKEY key, const std::string& name, std::uint32_t value)
{
    writeData(key, name, REG_DWORD, &value, sizeof value);
}

template <typename T> void writeBinary8(HKEY key, const std::string& name, T value)
{
    static_assert(sizeof(T) == 8);
    writeData(key, name, REG_BINARY, &value, sizeof value);
}

} // namespace

REGSAM accessMask(TAccess access)
{
    switch (access) {
    case kRead:
        return KEY_READ;
    case kWrite:
        return KEY_WRITE;
    case kExecute:
        return KEY_EXECUTE;
    // An access outside the list leaves the switch as well and gets full access.
    case kAllAccess:
        break;
    }
    return KEY_ALL_ACCESS;
}

HKEY rootKeyHandle(TRootKey root)
{
    switch (root) {
    case hkClassesRoot:
        return HKEY_CLASSES_ROOT;
    case hkCurrentConfig:
        return HKEY_CURRENT_CONFIG;
    case hkCurrentUser:
        break;
    case hkDynData:
        return HKEY_DYN_DATA;
    case hkLocalMachine:
        return HKEY_LOCAL_MACHINE;
    case hkUsers:
        return HKEY_USERS;
    }
    return HKEY_CURRENT_USER;
}

TRegistryEnhanced::TRegistryEnhanced()
{
    m_splitter.BreakString = "\\";
    m_splitter.AllowEmptyString = false;
    // The 16 bytes behind the 2048 usable ones get their marker here; ReadValue copies at most
    // 2048, so a changed marker shows a write past the end.
    std::fill(m_binaryBuffer.begin() + kBinaryBufferSize, m_binaryBuffer.end(), kGuardByte);
}

bool TRegistryEnhanced::BinaryBufferGuardIntact() const
{
    return std::all_of(m_binaryBuffer.begin() + kBinaryBufferSize, m_binaryBuffer.end(),
                       [](unsigned char b) { return b == kGuardByte; });
}

// Both Extract methods read the list refilled here, so a reference to its parts holds only until
// the next split.
void TRegistryEnhanced::splitName(const std::string& name)
{
    m_splitter.BaseString = name;
    m_splitter.BreakString = "\\";
    m_splitter.AllowEmptyString = false;
    m_splitter.BreakApart();
}

std::string TRegistryEnhanced::NormalizeKey(const std::string& path)
{
    std::string result = path;
    if (!result.empty()) {
        if (result.back() == '\\')
            result.pop_back();
        // A single character is kept, so two backslashes give "\", while "\a\b\" gives "a\b".
        if (result.size() > 1 && result.front() == '\\')
            result.erase(0, 1);
    }
    return result;
}

std::string TRegistryEnhanced::ExtractKeyPath(const std::string& name)
{
    splitName(name);
    const auto& parts = m_splitter.StringList();
    std::string path;
    if (parts.size() >= 2) {
        // The last part is the value name and stays out: "a\b\c" gives "\a\b", and the leading
        // backslash lets callers append the result straight to the key.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            path += "\\" + parts[i];
    }
    return path;
}

std::string TRegistryEnhanced::ExtractValueName(const std::string& name)
{
    splitName(name);
    const auto& parts = m_splitter.StringList();
    return parts.size() >= 2 ? parts.back() : name;
}

void TRegistryEnhanced::WriteValue(const std::string& name, const core::Variant& value)
{
    if (Key.empty())
        return;
    // Key "Software\X\" and name "a\b" create "\Software\X\a" and write value "b"; normalizing Key
    // first keeps the join from doubling the backslash.
    const RegKey key = createKey(rootKeyHandle(RootKey), "\\" + NormalizeKey(Key) + ExtractKeyPath(name));
    if (!key)
        return;
    const std::string valueName = ExtractValueName(name);
    switch (value.kind()) {
    case core::VarKind::Integer:
        writeDword(key.get(), valueName, static_cast<std::uint32_t>(value.asInteger()));
        break;
    case core::VarKind::Boolean:
        writeDword(key.get(), valueName, value.asBoolean() ? 1 : 0);
        break;
    case core::VarKind::Double:
    case core::VarKind::DateTime:
        // Both kinds are stored as the same 8 bytes; ReadValue gives them back as Integer 8, with
        // the bytes in the binary buffer.
        writeBinary8(key.get(), valueName, value.asDouble());
        break;
    case core::VarKind::Currency:
        writeBinary8(key.get(), valueName, value.currencyScaledValue());
        break;
    case core::VarKind::String: {
        const std::string& text = value.asString();
        // The size counts the closing NUL: "abc" is written as 4 bytes.
        writeData(key.get(), valueName, REG_SZ, text.c_str(), text.size() + 1);
        break;
    }
    default:
        break;
    }
}

void TRegistryEnhanced::ReadValue(const std::string& name, core::Variant& value)
{
    if (Key.empty())
        return;
    const RegKey key =
        openKey(rootKeyHandle(RootKey), "\\" + NormalizeKey(Key) + ExtractKeyPath(name), accessMask(Access));
    if (!key)
        return;
    const std::string valueName = ExtractValueName(name);
    const auto info = queryValue(key.get(), valueName);
    if (!info) {
        value = core::Variant();
        return;
    }
    switch (info->type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        std::string text;
        if (info->size > 0) {
            text.assign(info->size, '\0');
            const ValueInfo read = readData(key.get(), valueName, text.data(), info->size);
            // The value may have been replaced between the query and the read, so the type that
            // came with the data decides.
            if (read.type != REG_SZ && read.type != REG_EXPAND_SZ)
                throw ERegistryException::invalidDataType(valueName);
            // Cuts at the first NUL: the bytes "ab\0cd\0" give "ab". Without any NUL, find returns
            // npos and the byte count read is the limit.
            text.resize(std::min<std::size_t>(read.size, text.find('\0')));
        }
        value = core::Variant::string(std::move(text));
        break;
    }
    case REG_DWORD: {
        std::uint32_t number = 0;
        const ValueInfo read = readData(key.get(), valueName, &number, sizeof number);
        if (read.type != REG_DWORD)
            throw ERegistryException::invalidDataType(valueName);
        value = core::Variant::integer(static_cast<std::int32_t>(number));
        break;
    }
    case REG_BINARY: {
        // The whole value is read so that a longer one is cut cleanly to the buffer's size.
        std::vector<unsigned char> data(info->size);
        const ValueInfo read = readData(key.get(), valueName, data.data(), info->size);
        if (read.type != REG_BINARY)
            throw ERegistryException::invalidDataType(valueName);
        // For a value of 3000 bytes the buffer and m_binarySize stop at 2048, while `value`
        // reports 3000.
        m_binarySize = std::min<std::size_t>(read.size, kBinaryBufferSize);
        std::copy_n(data.begin(), m_binarySize, m_binaryBuffer.begin());
        value = core::Variant::integer(static_cast<std::int32_t>(read.size));
        break;
    }
    default:
        value = core::Variant();
        break;
    }
}

platform::RegistryKey TRegistryEnhanced::openListedKey(const std::string& sub)
{
    // Unlike the reads and writes, there is no return on an empty Key: the path is then "\" and
    // stands for the root.
    std::string path = "\\" + NormalizeKey(Key);
    if (!sub.empty())
        path += "\\" + NormalizeKey(sub);
    return platform::RegistryKey::Open(rootKeyHandle(RootKey), path, accessMask(Access));
}

void TRegistryEnhanced::GetValueNames(const std::string& sub, core::StringList& list)
{
    platform::RegistryKey key = openListedKey(sub);
    if (key)
        list = key.ValueNames();
}

void TRegistryEnhanced::GetKeyNames(const std::string& sub, core::StringList& list)
{
    platform::RegistryKey key = openListedKey(sub);
    if (key)
        list = key.SubkeyNames();
}

void TRegistryEnhanced::DeleteKey(const std::string& name)
{
    if (Key.empty())
        return;
    const HKEY root = rootKeyHandle(RootKey);
    // The base key has to open even for a name that starts at the root, since this test comes
    // before the name is looked at.
    const RegKey key = openKey(root, "\\" + Key, accessMask(Access));
    if (!key)
        return;
    const bool fromRoot = !name.empty() && name.front() == '\\';
    const std::string subkey = fromRoot ? belowRoot(name) : name;
    // An empty name would stand for the base key itself, or for everything under the root.
    if (subkey.empty())
        return;
    RegDeleteTreeA(fromRoot ? root : key.get(), subkey.c_str());
}

void TRegistryEnhanced::DeleteValue(const std::string& name)
{
    if (Key.empty())
        return;
    const RegKey key = openKey(rootKeyHandle(RootKey), "\\" + Key + ExtractKeyPath(name), accessMask(Access));
    if (!key)
        return;
    RegDeleteValueA(key.get(), ExtractValueName(name).c_str());
}

// Works without a TRegistryEnhanced: root, path and value name are given apart, and the name is
// not split at backslashes.
std::int32_t ReadIntegerSetting(HKEY root, const std::string& path, const std::string& name,
                                std::int32_t defaultValue)
{
    std::int32_t result = defaultValue;
    const RegKey key = openKey(root, path, KEY_ALL_ACCESS);
    if (!key)
        return result;
    const auto info = queryValue(key.get(), name);
    if (!info)
        return result;
    if (info->type == REG_BINARY) {
        // Checked before reading so that long binary data gets the "Invalid data type" text;
        // readData would raise "Failed to get data".
        if (info->size > sizeof result)
            throw ERegistryException::invalidDataType(name);
        unsigned char bytes[sizeof result] = {};
        const ValueInfo read = readData(key.get(), name, bytes, sizeof bytes);
        if (read.type != REG_BINARY)
            throw ERegistryException::invalidDataType(name);
        // Only the bytes stored are replaced: default 0x01020304 and the single byte FF give
        // 0x010203FF, and an empty value leaves the default.
        std::memcpy(&result, bytes, read.size);
    } else {
        std::uint32_t number = 0;
        // The data is fetched before the type is judged, so a string over 4 bytes raises "Failed
        // to get data" and a shorter one "Invalid data type".
        const ValueInfo read = readData(key.get(), name, &number, sizeof number);
        if (read.type != REG_DWORD)
            throw ERegistryException::invalidDataType(name);
        result = static_cast<std::int32_t>(number);
    }
    return result;
}
