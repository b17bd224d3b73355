// qxtool's settings export and import, and its calendar entries as the real calendar finds them.

#include "RegistryFixture.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;
using qxtest::RawValue;
using qxtest::ScratchKey;

constexpr const char* kRoot = "C:\\qxt settings";

ConsoleRun qxtool(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const auto& a : arguments)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return runConsole(binDir() + "\\tools\\qxtool.exe", line);
}

// Every key and value below a key, as one text: the registry's own account of a tree, made
// without the tool, so that "nothing changed" is checked independently of its export.
std::string dumpTree(HKEY root, const std::string& path)
{
    platform::RegKey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return "(no key " + path + ")";
    std::string out = "[" + path + "]\n";
    char name[1024];
    unsigned char data[4096];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key.get(), i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        out += std::string(name, nameSize) + " " + std::to_string(type) + " " +
               std::string(reinterpret_cast<char*>(data), dataSize) + "\n";
    }
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.emplace_back(name, size);
    }
    for (const auto& c : children)
        out += dumpTree(root, path + "\\" + c);
    return out;
}

class QxToolSettingsTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};

    void SetUp() override
    {
        removeTree(kRoot);
        ASSERT_TRUE(makeDirs(kRoot));
    }
    void TearDown() override { removeTree(kRoot); }

    static std::string path(const std::string& name) { return std::string(kRoot) + "\\" + name; }
    std::string tree() const { return dumpTree(HKEY_LOCAL_MACHINE, m_qornex.path()); }

    // A tree with every kind of value the programs and the configuration program store.
    void seed()
    {
        m_qornex.setString("", "Exe", "C:\\Program Files\\Qornex \"Config\"\\Qornex.exe");
        m_qornex.setString("", "", "default text");
        m_qornex.setDword("Settings", "LogUsers", 1);
        m_qornex.setString("Settings", "TEMPWin_Age", "7 days \xA7");
        m_qornex.setDword("Settings\\Calendar", "Size", 300);
        m_qornex.setValue("Settings\\Calendar", "Left", ScratchKey::binary({1, 0, 0, 0}));
        m_qornex.setValue("Settings\\Calendar", "Multi", RawValue{REG_MULTI_SZ, {'a', 0, 'b', 0, 0}});
        m_qornex.setValue("Settings\\Calendar", "Expand", RawValue{REG_EXPAND_SZ, {'%', 'T', '%', 0}});
        m_qornex.setString("Settings\\Calendar", "Lines", "one\r\ntwo");
        m_qornex.setString("Settings\\Calendar\\Entries\\1583442048", "14:05", "Dentist");
        m_qornex.setString("Settings\\Backup\\Alternate Files", "1", "C:\\notes.txt");
        m_qornex.create("Settings\\Empty key");
    }
};

TEST_F(QxToolSettingsTest, ExportThenImportGivesBackTheSameTree)
{
    seed();
    const std::string seeded = tree();
    ConsoleRun run = qxtool({"settings", "export", path("saved.reg")});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const std::string saved = readFile(path("saved.reg")).value_or("");
    EXPECT_EQ(saved.rfind("REGEDIT4\r\n", 0), 0u) << saved;

    // Changes after the export: a value edited, one added, a key removed.
    m_qornex.setDword("Settings", "LogUsers", 0);
    m_qornex.setDword("Settings", "Added", 5);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.pathTo("Settings\\Calendar\\Entries").c_str());

    run = qxtool({"settings", "import", path("saved.reg")});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(tree(), seeded);
    run = qxtool({"settings", "export", path("again.reg")});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(readFile(path("again.reg")).value_or(""), saved);
}

TEST_F(QxToolSettingsTest, TheSystemRegistryEditorReadsTheExport)
{
    seed();
    const std::string seeded = tree();
    ASSERT_EQ(qxtool({"settings", "export", path("saved.reg")}).exitCode, 0u);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());

    Process regedit = Process::start("C:\\windows\\regedit.exe", "/S \"" + path("saved.reg") + "\"");
    ASSERT_EQ(regedit.waitExit(30s).value_or(99), 0u);
    EXPECT_EQ(tree(), seeded);
}

TEST_F(QxToolSettingsTest, MergeKeepsWhatTheFileDoesNotName)
{
    seed();
    ASSERT_TRUE(writeFile(path("part.reg"),
                          "REGEDIT4\r\n\r\n"
                          "; only the calendar's size, and one value removed\r\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings\\Calendar]\r\n"
                          "\"Size\"=dword:00000028\r\n"
                          "\"Lines\"=-\r\n"));
    ConsoleRun run = qxtool({"settings", "import", "--merge", path("part.reg")});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(m_qornex.value("Settings\\Calendar", "Size"), ScratchKey::dword(40));
    EXPECT_FALSE(m_qornex.value("Settings\\Calendar", "Lines").has_value());
    EXPECT_EQ(m_qornex.value("Settings\\Calendar\\Entries\\1583442048", "14:05"), ScratchKey::sz("Dentist"));
}

TEST_F(QxToolSettingsTest, TheExampleSettingsImport)
{
    for (const char* name : {"reminder-only.reg", "desktop-calendar.reg", "privacy-and-backup.reg"}) {
        SCOPED_TRACE(name);
        std::string file = "Z:" QX_SOURCE_DIR "/demo/";
        file += name;
        for (char& c : file)
            if (c == '/')
                c = '\\';
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());
        ConsoleRun run = qxtool({"settings", "import", file});
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_TRUE(m_qornex.keyExists("Settings"));
    }
}

// A file that is not one, or not ours: a clear message, exit code 1, the tree untouched.
TEST_F(QxToolSettingsTest, ABadFileChangesNothing)
{
    seed();
    const std::string seeded = tree();
    struct Case {
        const char* name;
        std::string content; // empty: no file at all
        std::string says;
    };
    const Case cases[] = {
        {"no such file", "", "cannot read"},
        {"a text file", "Size=300\r\n", "not a registry file"},
        {"an empty file", "\r\n", "not a registry file"},
        {"a bad line",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex]\r\n\"A\"=dword:1\r\n\"B\"=\"C:"
         "\\x\"\r\n",
         "line 4"},
        {"a key outside the tree",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex]\r\n\"A\"=dword:1\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n\"x\"=\"evil.exe\"\r\n",
         "lies outside"},
        {"a neighbour's key", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\QornexOther]\r\n",
         "lies outside"},
        {"no key at all", "REGEDIT4\r\n", "holds no key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(path("bad.reg").c_str());
        if (!c.content.empty()) {
            ASSERT_TRUE(writeFile(path("bad.reg"), c.content));
        }
        ConsoleRun run = qxtool({"settings", "import", path("bad.reg")});
        EXPECT_EQ(run.exitCode, 1u) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(tree(), seeded);
    }
    DWORD size = 0;
    EXPECT_NE(RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "x",
                           RRF_RT_ANY, nullptr, nullptr, &size),
              ERROR_SUCCESS);
}

} // namespace
