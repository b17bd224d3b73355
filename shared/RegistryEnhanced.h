#pragma once

#include <windows.h>

#include "core/StringList.h"
#include "platform/Handles.h"
#include "platform/RegistryKey.h"
#include "core/Variant.h"
#include "shared/BrkApart.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The access mask used when a key is opened without creating it.
enum TAccess : unsigned char { kRead, kWrite, kExecute, kAllAccess };

// The predefined key under which `Key` lies.
enum TRootKey : unsigned char {
    hkClassesRoot,
    hkCurrentConfig,
    hkCurrentUser,
    hkDynData,
    hkLocalMachine,
    hkUsers
};

// KEY_READ, KEY_WRITE, KEY_EXECUTE (the same mask as KEY_READ) or KEY_ALL_ACCESS.
REGSAM accessMask(TAccess access);
// The predefined HKEY that `root` stands for.
HKEY rootKeyHandle(TRootKey root);

// Typed registry reads and writes below a base key. Callers set RootKey and Key, then call one
// operation; a name may carry subkeys in front of the value name, separated by backslashes.
//
// No handle is kept between calls: every operation opens and closes its own key. An empty Key,
// a key that does not open and a missing value are not errors (the operation does nothing or
// reports "nothing"); a read or write that the registry refuses once the key is open raises
// platform::ERegistryException with the value name in its text. Not re-entrant: the splitter
// and the binary buffer are scratch state shared by all calls.
class TRegistryEnhanced {
public:
    // Bytes of binary data that ReadValue keeps; the rest of a longer value is cut off.
    static constexpr std::size_t kBinaryBufferSize = 2048;

    TRegistryEnhanced();

    TAccess Access = kAllAccess;
    // Base key path below the root; may carry a leading or trailing backslash.
    std::string Key;
    TRootKey RootKey = hkCurrentUser;

    // Removes one trailing and then, if more than one character is left, one leading backslash.
    std::string NormalizeKey(const std::string& path);
    // "\a\b" for a\b\c: every non-empty part but the last, each preceded by a backslash;
    // empty when the name has fewer than two parts.
    std::string ExtractKeyPath(const std::string& name);
    // The last non-empty part of a name with two or more parts; otherwise the name unchanged.
    std::string ExtractValueName(const std::string& name);

    // Creates the key path (always with full access) and writes the value by its kind:
    // Integer and Boolean as REG_DWORD, Double, Currency (value x 10000 as int64) and DateTime
    // as 8 bytes of REG_BINARY, String as REG_SZ; other kinds write nothing, the keys stay.
    // A key that cannot be created is skipped silently.
    void WriteValue(const std::string& name, const core::Variant& value);

    // Strings (REG_SZ, REG_EXPAND_SZ unexpanded) up to their first NUL, REG_DWORD as Integer,
    // REG_BINARY as Integer holding its byte count (the bytes go into the binary buffer); any
    // other type or a missing value gives Empty. On an empty Key or a key that does not open
    // `value` keeps what the caller passed.
    void ReadValue(const std::string& name, core::Variant& value);

    // Refill `list` with the value names (or direct subkey names) of Key\sub in the registry's
    // order when that key opens; otherwise `list` is untouched. An empty Key means the root.
    void GetValueNames(const std::string& sub, core::StringList& list);
    void GetKeyNames(const std::string& sub, core::StringList& list);

    // Removes the subkey `name` of Key (taken as given, trailing backslash included) with
    // everything below it; a name that begins with a backslash lies below the root instead.
    // A name that is empty (after that backslash) removes nothing.
    void DeleteKey(const std::string& name);
    // Removes a value; a missing one is no error.
    void DeleteValue(const std::string& name);

    // Bytes held by the last binary read: its size, at most kBinaryBufferSize.
    std::size_t BinaryBufferSize() const { return m_binarySize; }
    // For tests: the bytes held, and whether the guard behind the buffer is still intact.
    std::span<const unsigned char> BinaryBufferView() const { return {m_binaryBuffer.data(), m_binarySize}; }
    bool BinaryBufferGuardIntact() const;

private:
    static constexpr std::size_t kGuardSize = 16;
    static constexpr unsigned char kGuardByte = 0xA5;

    // Splits `name` at backslashes into m_splitter's list.
    void splitName(const std::string& name);
    // Opens Key\sub (Key alone for an empty sub) for listing, without creating it.
    platform::RegistryKey openListedKey(const std::string& sub);

    TBrkApart m_splitter;
    std::array<unsigned char, kBinaryBufferSize + kGuardSize> m_binaryBuffer{};
    std::size_t m_binarySize = 0;
};

// Reads a flag or other 32-bit setting, `defaultValue` when the key or the value is missing.
// A REG_BINARY of up to 4 bytes is copied little-endian over the default's low bytes; otherwise
// the value is read as a REG_DWORD. Other data raises platform::ERegistryException:
// "Invalid data type for '<name>'", or "Failed to get data for '<name>'" when a value that is
// not binary holds more than 4 bytes.
std::int32_t ReadIntegerSetting(HKEY root, const std::string& path, const std::string& name,
                                std::int32_t defaultValue);
