#include "shared/RegistryEnhanced.h"

#include "platform/RegistryException.h"
#include "tests/win/RegistryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

namespace {

using core::Variant;
using core::VarKind;
using qxtest::RawValue;
using qxtest::ScratchKey;

std::string describe(const Variant& v)
{
    std::ostringstream out;
    out << "kind " << static_cast<int>(v.kind()) << ": ";
    switch (v.kind()) {
    case VarKind::Integer:
    case VarKind::SmallInt:
    case VarKind::Byte:
    case VarKind::Boolean:
        out << v.asInteger();
        break;
    case VarKind::Double:
    case VarKind::DateTime:
        out << v.asDouble();
        break;
    case VarKind::Currency:
        out << v.currencyScaledValue();
        break;
    case VarKind::String:
        out << "'" << v.asString() << "'";
        break;
    default:
        break;
    }
    return out.str();
}

std::string describe(const std::optional<RawValue>& raw)
{
    if (!raw)
        return "no value";
    std::ostringstream out;
    out << "type " << raw->type << ":";
    for (unsigned char b : raw->bytes)
        out << " " << static_cast<int>(b);
    return out.str();
}

template <typename T> std::vector<unsigned char> bytesOf(T value)
{
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

core::StringList sorted(core::StringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Runs `call` and gives the text of the registry exception it raised, or "no exception".
template <typename Call> std::string raisedText(Call call)
{
    try {
        call();
    } catch (const platform::ERegistryException& e) {
        return e.what();
    }
    return "no exception";
}

// Both roots the programs use: a fault that only shows on one of them (a wrong root mapping,
// a path composed for one hive) shows here.
struct RootCase {
    TRootKey rootKey;
    HKEY root;
};
const RootCase kRoots[] = {{hkCurrentUser, HKEY_CURRENT_USER}, {hkLocalMachine, HKEY_LOCAL_MACHINE}};

TEST(RegistryEnhanced_Paths, NormalizeKeyRemovesOneBackslashAtEachEnd)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", ""},           {"\\", ""},   {"\\\\", "\\"}, {"\\a\\", "a"}, {"a", "a"}, {"\\\\a\\\\", "\\a\\"},
        {"a\\b\\", "a\\b"}, {"\\a", "a"},
    };
    TRegistryEnhanced reg;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reg.NormalizeKey(c.path), c.expected);
    }
}

TEST(RegistryEnhanced_Paths, NamesSplitIntoKeyPathAndValueName)
{
    const struct {
        const char* name;
        const char* keyPath;
        const char* valueName;
    } cases[] = {
        {"a\\b\\c", "\\a\\b", "c"},
        {"\\a\\\\b\\", "\\a", "b"},
        {"Image_01", "", "Image_01"},
        // One part only: the name comes back unchanged, backslashes included.
        {"x\\", "", "x\\"},
        {"\\x", "", "\\x"},
        {"", "", ""},
        {"\\\\", "", "\\\\"},
    };
    TRegistryEnhanced reg;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reg.ExtractKeyPath(c.name), c.keyPath);
        EXPECT_EQ(reg.ExtractValueName(c.name), c.valueName);
    }
}

// Each kind must land with its registry type and exact bytes: a wrong type or size breaks the
// readers on the other side (the configuration program and ReadIntegerSetting).
TEST(RegistryEnhanced_WriteValue, StoresEachKindWithItsTypeAndBytes)
{
    const struct {
        Variant value;
        std::optional<RawValue> stored;
    } cases[] = {
        {Variant::integer(5), ScratchKey::dword(5)},
        {Variant::integer(-2), ScratchKey::dword(0xFFFFFFFEu)},
        {Variant::boolean(true), ScratchKey::dword(1)},
        {Variant::boolean(false), ScratchKey::dword(0)},
        {Variant::real(1.5), ScratchKey::binary(bytesOf(1.5))},
        {Variant::currencyScaled(123456), ScratchKey::binary(bytesOf(std::int64_t{123456}))},
        {Variant::currencyScaled(-1), ScratchKey::binary(bytesOf(std::int64_t{-1}))},
        {Variant::dateTime(36526.75), ScratchKey::binary(bytesOf(36526.75))},
        {Variant::string("C:\\Program Files\\x.exe"), ScratchKey::sz("C:\\Program Files\\x.exe")},
        {Variant::string(""), ScratchKey::sz("")},
        {Variant::smallInt(7), std::nullopt},
        {Variant::byte(7), std::nullopt},
        {Variant(), std::nullopt},
    };
    for (const auto& root : kRoots) {
        ScratchKey scratch(root.root);
        TRegistryEnhanced reg;
        reg.RootKey = root.rootKey;
        reg.Key = scratch.path();
        int row = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "root " << int(root.rootKey) << ", " << describe(c.value));
            const std::string sub = "Row" + std::to_string(++row) + "\\Deeper";
            reg.WriteValue(sub + "\\Val", c.value);
            // The key path is created even for the kinds that write nothing.
            EXPECT_TRUE(scratch.keyExists(sub));
            EXPECT_EQ(describe(scratch.value(sub, "Val")), describe(c.stored));
        }
    }
}

// The base key may carry backslashes at either end; the value goes to the same place, and
// overwriting changes the type with the kind.
TEST(RegistryEnhanced_WriteValue, KeyWithBackslashesCreatesTheNamedPath)
{
    for (const auto& root : kRoots) {
        for (const auto& [prefix, suffix] : {std::pair{"\\", ""}, {"", "\\"}, {"\\", "\\"}}) {
            SCOPED_TRACE(testing::Message() << "root " << int(root.rootKey) << ", Key '" << prefix
                                            << "<scratch>\\X" << suffix << "'");
            ScratchKey scratch(root.root);
            TRegistryEnhanced reg;
            reg.RootKey = root.rootKey;
            reg.Key = prefix + scratch.pathTo("X") + suffix;
            reg.WriteValue("A\\B\\N", Variant::integer(5));
            EXPECT_EQ(describe(scratch.value("X\\A\\B", "N")), describe(ScratchKey::dword(5)));
            reg.WriteValue("A\\B\\N", Variant::string("five"));
            EXPECT_EQ(describe(scratch.value("X\\A\\B", "N")), describe(ScratchKey::sz("five")));
        }
    }
}

// Access governs only the plain opens: a write creates with full access even when Access says
// read, and a delete through a read-only open leaves the value (and raises nothing).
TEST(RegistryEnhanced_Access, WriteAlwaysHasFullAccessOthersFollowAccess)
{
    ScratchKey scratch;
    TRegistryEnhanced reg;
    reg.Key = scratch.path();
    reg.Access = kRead;
    reg.WriteValue("N", Variant::integer(1));
    EXPECT_EQ(describe(scratch.value("", "N")), describe(ScratchKey::dword(1)));

    Variant read;
    reg.ReadValue("N", read);
    EXPECT_EQ(describe(read), describe(Variant::integer(1)));

    reg.DeleteValue("N");
    EXPECT_TRUE(scratch.value("", "N").has_value());
    reg.Access = kAllAccess;
    reg.DeleteValue("N");
    EXPECT_FALSE(scratch.value("", "N").has_value());
}

TEST(RegistryEnhanced_WriteValue, EmptyKeyWritesNothing)
{
    ScratchKey scratch;
    TRegistryEnhanced reg;
    reg.WriteValue(scratch.path() + "\\N", Variant::integer(1));
    EXPECT_FALSE(scratch.value("", "N").has_value());
}

// A write the registry refuses (a value name beyond the registry's limit) surfaces with the
// value name, not the whole name with its subkeys.
TEST(RegistryEnhanced_WriteValue, RefusedWriteRaisesWithTheValueName)
{
    ScratchKey scratch;
    TRegistryEnhanced reg;
    reg.Key = scratch.path();
    const std::string tooLong(20000, 'v');
    EXPECT_EQ(raisedText([&] { reg.WriteValue("Sub\\" + tooLong, Variant::integer(1)); }),
              "Failed to set data for '" + tooLong + "'");
}

// Every registry type against what the variant becomes; the variant starts as a sentinel so
// that a branch that forgets to set it shows.
TEST(RegistryEnhanced_ReadValue, MapsEachRegistryType)
{
    const struct {
        const char* what;
        RawValue stored;
        Variant expected;
    } cases[] = {
        {"text", ScratchKey::sz("hello"), Variant::string("hello")},
        {"text cut at its first NUL", {REG_SZ, {'a', 'b', 0, 'c', 'd', 0}}, Variant::string("ab")},
        {"text without NUL", {REG_SZ, {'x', 'y', 'z'}}, Variant::string("xyz")},
        {"zero-size text", {REG_SZ, {}}, Variant::string("")},
        {"expandable text, not expanded",
         {REG_EXPAND_SZ, {'%', 'W', 'I', 'N', 'D', 'I', 'R', '%', 0}},
         Variant::string("%WINDIR%")},
        {"dword", ScratchKey::dword(7), Variant::integer(7)},
        {"negative dword", ScratchKey::dword(0x80000000u),
         Variant::integer(std::numeric_limits<std::int32_t>::min())},
        {"binary gives its size", ScratchKey::binary(std::vector<unsigned char>(16, 0xEE)),
         Variant::integer(16)},
        {"empty binary", ScratchKey::binary({}), Variant::integer(0)},
        {"multi-string", {REG_MULTI_SZ, {'a', 0, 'b', 0, 0}}, Variant()},
        {"none", {REG_NONE, {1, 2}}, Variant()},
        {"big-endian dword", {REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}}, Variant()},
        {"qword", {REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}}, Variant()},
    };
    for (const auto& root : kRoots) {
        ScratchKey scratch(root.root);
        TRegistryEnhanced reg;
        reg.RootKey = root.rootKey;
        reg.Key = scratch.path();
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "root " << int(root.rootKey) << ", " << c.what);
            scratch.setValue("Sub", "Val", c.stored);
            Variant value = Variant::string("sentinel");
            reg.ReadValue("Sub\\Val", value);
            EXPECT_EQ(describe(value), describe(c.expected));
        }
    }
}

TEST(RegistryEnhanced_ReadValue, MissingValueEmptiesMissingKeyKeeps)
{
    ScratchKey scratch;
    scratch.setString("", "Mixed", "text");
    scratch.setString("", "", "default");
    TRegistryEnhanced reg;
    reg.Key = scratch.path();

    Variant value = Variant::integer(42);
    reg.ReadValue("NoSuchValue", value);
    EXPECT_EQ(describe(value), describe(Variant()));

    value = Variant::integer(42);
    reg.ReadValue("NoSuchKey\\Val", value);
    EXPECT_EQ(describe(value), describe(Variant::integer(42)));

    // Value names are case-insensitive; an empty name is the key's unnamed default value.
    reg.ReadValue("mIXED", value);
    EXPECT_EQ(describe(value), describe(Variant::string("text")));
    reg.ReadValue("", value);
    EXPECT_EQ(describe(value), describe(Variant::string("default")));

    reg.Key = "";
    value = Variant::integer(42);
    reg.ReadValue(scratch.path() + "\\Mixed", value);
    EXPECT_EQ(describe(value), describe(Variant::integer(42)));
}

// A binary value longer than the 2048-byte buffer must not overrun it: the read keeps the
// first 2048 bytes, the variant still gets the true size, and the guard behind the buffer holds.
TEST(RegistryEnhanced_ReadValue, LongBinaryIsCutToTheBuffer)
{
    ScratchKey scratch;
    std::vector<unsigned char> big(4096);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7 + i / 256);
    scratch.setValue("", "Big", ScratchKey::binary(big));
    scratch.setValue("", "Small", ScratchKey::binary({1, 2, 3}));
    TRegistryEnhanced reg;
    reg.Key = scratch.path();

    Variant value;
    reg.ReadValue("Big", value);
    EXPECT_EQ(describe(value), describe(Variant::integer(4096)));
    ASSERT_EQ(reg.BinaryBufferSize(), TRegistryEnhanced::kBinaryBufferSize);
    EXPECT_TRUE(std::equal(reg.BinaryBufferView().begin(), reg.BinaryBufferView().end(), big.begin()));
    EXPECT_TRUE(reg.BinaryBufferGuardIntact());

    reg.ReadValue("Small", value);
    EXPECT_EQ(describe(value), describe(Variant::integer(3)));
    EXPECT_EQ(std::vector<unsigned char>(reg.BinaryBufferView().begin(), reg.BinaryBufferView().end()),
              (std::vector<unsigned char>{1, 2, 3}));
}

// A DWORD whose data is longer than four bytes cannot be read as one: the registry refuses and
// the error names the value.
TEST(RegistryEnhanced_ReadValue, RefusedReadRaisesWithTheValueName)
{
    ScratchKey scratch;
    scratch.setValue("Sub", "Wide", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0});
    TRegistryEnhanced reg;
    reg.Key = scratch.path();
    Variant value;
    EXPECT_EQ(raisedText([&] { reg.ReadValue("Sub\\Wide", value); }), "Failed to get data for 'Wide'");
}

TEST(RegistryEnhanced_GetNames, RefillsWhenTheKeyOpensOtherwiseKeeps)
{
    for (const auto& root : kRoots) {
        SCOPED_TRACE(testing::Message() << "root " << int(root.rootKey));
        ScratchKey scratch(root.root);
        scratch.setDword("Child", "One", 1);
        scratch.setString("Child", "Two", "2");
        scratch.setString("Child", "", "default");
        scratch.create("Child\\KeyA");
        scratch.create("Child\\KeyB\\Grandchild");
        TRegistryEnhanced reg;
        reg.RootKey = root.rootKey;
        reg.Key = "\\" + scratch.path() + "\\";

        core::StringList list{"stale"};
        reg.GetValueNames("\\Child\\", list);
        EXPECT_EQ(sorted(list), (core::StringList{"", "One", "Two"}));
        list = {"stale"};
        reg.GetKeyNames("Child", list);
        EXPECT_EQ(sorted(list), (core::StringList{"KeyA", "KeyB"}));

        // No sub-path: the names directly under Key.
        list = {"stale"};
        reg.GetKeyNames("", list);
        EXPECT_EQ(list, (core::StringList{"Child"}));
        list = {"stale"};
        reg.GetValueNames("", list);
        EXPECT_TRUE(list.empty());

        list = {"kept"};
        reg.GetValueNames("Missing", list);
        EXPECT_EQ(list, (core::StringList{"kept"}));
        reg.GetKeyNames("Missing", list);
        EXPECT_EQ(list, (core::StringList{"kept"}));

        // An empty Key is the root itself.
        reg.Key = "";
        reg.GetKeyNames("", list);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                                [](const std::string& n) { return lstrcmpiA(n.c_str(), "Software") == 0; }));
        reg.GetKeyNames(scratch.path(), list);
        EXPECT_EQ(list, (core::StringList{"Child"}));
    }
}

// DeleteKey and DeleteValue open "\" + Key exactly as given, trailing backslashes included
// (the Win32 registry accepts them), and a leading backslash only marks the path absolute.
TEST(RegistryEnhanced_Delete, UntrimmedKeyPathsReachTheKey)
{
    for (const auto& root : kRoots) {
        for (const std::string prefix : {"", "\\"}) {
            for (const std::string suffix : {"", "\\", "\\\\"}) {
                SCOPED_TRACE(testing::Message() << "root " << int(root.rootKey) << ", Key '" << prefix
                                                << "<scratch>" << suffix << "'");
                ScratchKey scratch(root.root);
                scratch.setDword("Victim\\Deep\\Deeper", "V", 1);
                scratch.setDword("Victim", "V", 1);
                scratch.setDword("Keeper", "V", 1);
                scratch.setDword("Sub", "N", 1);
                scratch.setDword("Sub", "Other", 1);
                TRegistryEnhanced reg;
                reg.RootKey = root.rootKey;
                reg.Key = prefix + scratch.path() + suffix;

                reg.DeleteKey("Victim");
                EXPECT_FALSE(scratch.keyExists("Victim"));
                EXPECT_TRUE(scratch.keyExists("Keeper"));

                reg.DeleteValue("Sub\\n");
                EXPECT_FALSE(scratch.value("Sub", "N").has_value());
                EXPECT_TRUE(scratch.value("Sub", "Other").has_value());
                // Gone already: no error.
                reg.DeleteValue("Sub\\N");
                reg.DeleteKey("Victim");
            }
        }
    }
}

TEST(RegistryEnhanced_Delete, NamesFromTheRootAndNamesThatDeleteNothing)
{
    ScratchKey scratch;
    scratch.setDword("Base\\Child", "V", 1);
    scratch.setDword("Other\\Child", "V", 1);
    scratch.setDword("Base", "V", 1);
    TRegistryEnhanced reg;
    reg.Key = scratch.pathTo("Base");

    // A leading backslash takes the name from the root, not from Key.
    reg.DeleteKey("\\" + scratch.pathTo("Other\\Child"));
    EXPECT_FALSE(scratch.keyExists("Other\\Child"));
    EXPECT_TRUE(scratch.keyExists("Other"));

    // An empty name would be Key itself, and "\" everything under the root: both leave all.
    reg.DeleteKey("");
    reg.DeleteKey("\\");
    EXPECT_TRUE(scratch.keyExists("Base\\Child"));
    EXPECT_TRUE(scratch.value("Base", "V").has_value());

    // A Key that does not open and an empty Key delete nothing either.
    reg.Key = scratch.pathTo("Missing");
    reg.DeleteKey("\\" + scratch.pathTo("Base\\Child"));
    reg.DeleteValue("\\" + scratch.pathTo("Base") + "\\V");
    reg.Key = "";
    reg.DeleteKey(scratch.pathTo("Base\\Child"));
    reg.DeleteValue(scratch.pathTo("Base") + "\\V");
    EXPECT_TRUE(scratch.keyExists("Base\\Child"));
    EXPECT_TRUE(scratch.value("Base", "V").has_value());
}

TEST(ReadIntegerSetting, ReadsFlagsAndRefusesOtherData)
{
    const struct {
        const char* what;
        std::optional<RawValue> stored;
        std::int32_t defaultValue;
        std::int32_t expected;
        const char* error;
    } cases[] = {
        {"one-byte binary 00 over default 1", ScratchKey::binary({0}), 1, 0, nullptr},
        {"two bytes over the default's low bytes", ScratchKey::binary({0xAA, 0xBB}), 0x11223344, 0x1122BBAA,
         nullptr},
        {"four-byte binary", ScratchKey::binary({1, 2, 3, 4}), -1, 0x04030201, nullptr},
        {"empty binary keeps the default", ScratchKey::binary({}), 9, 9, nullptr},
        {"dword", ScratchKey::dword(7), 1, 7, nullptr},
        {"negative dword", ScratchKey::dword(0xFFFFFFFFu), 1, -1, nullptr},
        {"missing value", std::nullopt, 1, 1, nullptr},
        {"five-byte binary", ScratchKey::binary({1, 2, 3, 4, 5}), 1, 0, "Invalid data type for 'Flag'"},
        {"short text", ScratchKey::sz("1"), 1, 0, "Invalid data type for 'Flag'"},
        {"four-byte text", ScratchKey::sz("abc"), 1, 0, "Invalid data type for 'Flag'"},
        {"five-byte text", ScratchKey::sz("abcd"), 1, 0, "Failed to get data for 'Flag'"},
        {"eight-byte dword", {{REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}}}, 1, 0, "Failed to get data for 'Flag'"},
        {"no type, no data", {{REG_NONE, {}}}, 1, 0, "Invalid data type for 'Flag'"},
    };
    for (const auto& root : kRoots) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "root " << int(root.rootKey) << ", " << c.what);
            ScratchKey scratch(root.root);
            scratch.create("Settings");
            if (c.stored)
                scratch.setValue("Settings", "Flag", *c.stored);
            const std::string path = scratch.pathTo("Settings");
            if (c.error) {
                EXPECT_EQ(raisedText([&] { ReadIntegerSetting(root.root, path, "Flag", c.defaultValue); }),
                          c.error);
            } else {
                EXPECT_EQ(ReadIntegerSetting(root.root, path, "Flag", c.defaultValue), c.expected);
                EXPECT_EQ(ReadIntegerSetting(root.root, "\\" + path, "flag", c.defaultValue), c.expected);
            }
        }
    }
}

TEST(ReadIntegerSetting, MissingKeyGivesTheDefault)
{
    ScratchKey scratch;
    EXPECT_EQ(ReadIntegerSetting(HKEY_CURRENT_USER, scratch.pathTo("Missing"), "Flag", 1), 1);
    EXPECT_EQ(ReadIntegerSetting(HKEY_CURRENT_USER, scratch.pathTo("Missing"), "Flag", -5), -5);
}

} // namespace
