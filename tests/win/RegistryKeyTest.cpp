/*
 * Exercises platform::RegistryKey on the real registry, below a unique key that ScratchKey creates
 * under HKEY_CURRENT_USER and deletes when the test ends. For narrow reads the fixture stores raw
 * bytes and RegistryKey interprets them; for writes the fixture fetches the raw bytes back. A
 * reader and a writer that share the same mistake therefore cannot hide it from the test. Absent
 * or unsuitable data shows as std::nullopt, while opens, writes and deletes report Win32 error
 * codes.
 */
#include "platform/RegistryKey.h"

#include "RegistryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::RegistryKey;
using qxtest::RawValue;
using qxtest::ScratchKey;

namespace {

// Each typed read answers only for its own type, and a text stops at its first NUL.
TEST(RegistryKeyTest, TypedReadsAnswerOnlyForTheirType)
{
    // Declared before the RegistryKey, so it is destroyed after it: the tree is deleted once that
    // object is gone.
    ScratchKey scratch;
    scratch.setString("", "text", "C:\\pictures");
    scratch.setValue("", "expand", {REG_EXPAND_SZ, {'%', 'A', '%', 0}});
    scratch.setValue("", "cut", {REG_SZ, {'a', 'b', 0, 'c', 0}});
    // The top bit is set, so a read that passed through a signed type or dropped high bits would
    // show.
    scratch.setDword("", "number", 0x80000012);
    scratch.setValue("", "short", {REG_DWORD, {1, 2}});
    scratch.setValue("", "bytes", {REG_BINARY, {1, 2, 3, 4}});

    const RegistryKey key = RegistryKey::Open(scratch.root(), scratch.path());
    ASSERT_TRUE(key);
    EXPECT_EQ(key.Error(), ERROR_SUCCESS);
    EXPECT_EQ(key.ReadString("text"), "C:\\pictures");
    EXPECT_EQ(key.ReadString("expand"), "%A%");
    EXPECT_EQ(key.ReadString("cut"), "ab");
    EXPECT_EQ(key.ReadString("number"), std::nullopt);
    EXPECT_EQ(key.ReadDword("number"), 0x80000012u);
    EXPECT_EQ(key.ReadDword("text"), std::nullopt);
    EXPECT_EQ(key.ReadDword("short"), std::nullopt) << "a REG_DWORD of 2 bytes is no number";
    EXPECT_EQ(key.ReadDword("bytes"), std::nullopt);
    const auto raw = key.Read("bytes");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(raw->data, (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_TRUE(key.HasValue("short"));
    EXPECT_FALSE(key.HasValue("missing"));
    EXPECT_EQ(key.Read("missing"), std::nullopt);
}

// A failed open still gives a usable object: it tests false, keeps the error code, lists nothing,
// and a write returns that same code.
TEST(RegistryKeyTest, AKeyThatDoesNotOpenSaysWhyAndAnswersNothing)
{
    ScratchKey scratch;
    const RegistryKey missing = RegistryKey::Open(scratch.root(), scratch.pathTo("absent"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Error(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(missing.ValueNames().empty());
    EXPECT_EQ(missing.ReadString("x"), std::nullopt);
    EXPECT_EQ(missing.WriteString("x", "y"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(scratch.keyExists("absent")) << "opening never creates";
    // rfind with position 0 can match only at the start, so 0 means the text begins with the
    // prefix; the rest is left unchecked.
    EXPECT_EQ(
        platform::registryFailureText("cannot open it", ERROR_FILE_NOT_FOUND).rfind("cannot open it: ", 0),
        0u);
}

TEST(RegistryKeyTest, CreateMakesThePathAndWritesExactTypes)
{
    ScratchKey scratch;
    // Neither "a" nor "b" exists yet, and the leading backslash must not change the place: the
    // fixture looks it up without one.
    const RegistryKey key = RegistryKey::Create(scratch.root(), "\\" + scratch.pathTo("a\\b"));
    ASSERT_TRUE(key) << key.Error();
    EXPECT_EQ(key.WriteString("s", "text"), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteDword("d", 7), ERROR_SUCCESS);
    EXPECT_EQ(scratch.value("a\\b", "s"), (RawValue{REG_SZ, {'t', 'e', 'x', 't', 0}}));
    EXPECT_EQ(scratch.value("a\\b", "d"), ScratchKey::dword(7));
    EXPECT_EQ(key.DeleteValue("s"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue("s"), ERROR_SUCCESS) << "a value that is gone is no error";
    EXPECT_EQ(scratch.value("a\\b", "s"), std::nullopt);
}

// Names come back whole, however long, and the wide calls keep names outside the ANSI code page.
TEST(RegistryKeyTest, ListsEveryNameExactly)
{
    ScratchKey scratch;
    // Far beyond the 255 characters a key name may have, so a buffer sized for key names would
    // fail here.
    const std::string longName(5000, 'v');
    scratch.setString("", longName, "x");
    scratch.setString("", "short", "y");
    scratch.create("k1");
    scratch.create("k2");
    const RegistryKey key = RegistryKey::Open(scratch.root(), scratch.path());
    auto values = key.ValueNames();
    // Enumeration order is not guaranteed, so the names are sorted before comparing.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"short", longName}));
    auto keys = key.SubkeyNames();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"k1", "k2"}));

    const std::wstring snow = L"uni_\u2603";
    {
        // Copying char by char into a wide string is correct only because the scratch path is
        // plain ASCII.
        const RegistryKey wide = RegistryKey::CreateWide(
            scratch.root(), std::wstring(scratch.path().begin(), scratch.path().end()) + L"\\Key \u2603");
        ASSERT_TRUE(wide);
        // Eight characters and the terminator make 9 wide characters, 18 bytes on Windows; sizeof
        // passes that byte count.
        const wchar_t data[] = L"snow\u2603man";
        ASSERT_EQ(RegSetValueExW(wide.get(), snow.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                 sizeof data),
                  ERROR_SUCCESS);
    }
    // Starts as a failure, so the success expected below must come from the call.
    LONG error = ERROR_INVALID_HANDLE;
    auto wideKeys = key.WideSubkeyNames(error);
    std::sort(wideKeys.begin(), wideKeys.end());
    // Capital "K" sorts before "k", which puts the wide name first.
    EXPECT_EQ(wideKeys, (std::vector<std::wstring>{L"Key \u2603", L"k1", L"k2"}));
    EXPECT_EQ(error, ERROR_SUCCESS);
    // Opens relative to the scratch key's handle, so the name is a single subkey and not a path
    // from the root.
    const RegistryKey child = RegistryKey::OpenWide(key.get(), L"Key \u2603");
    const auto found = child.WideValues(error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, snow);
    EXPECT_EQ(found[0].value.data.size(), sizeof(L"snow\u2603man"));
}

} // namespace
