// qxtool's settings export and import, and its calendar entries as the real calendar finds them.

#include "RegistryFixture.h"
#include "config/DesktopPageIds.h"
#include "config/RemindersIds.h"
#include "core/DateTime.h"
#include "core/EntryNames.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <commctrl.h>

#include <algorithm>
#include <map>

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

std::wstring widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// UTF-8 for the dump's text, so that a name the ANSI calls would turn into "?" stays itself.
std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

// Every key and value below a key, as one text: the registry's own account of a tree, made
// without the tool and with the wide calls (names in UTF-8, data as hex bytes), so that
// "nothing changed" is checked exactly and independently of the tool's export.
std::string dumpTree(HKEY root, const std::wstring& path)
{
    platform::RegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return "(no key " + utf8(path) + ")";
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxName,
                     &maxData, nullptr, nullptr);
    std::string out = "[" + utf8(path) + "]\n";
    std::vector<wchar_t> name(std::max(maxName, maxSubkey) + 2);
    std::vector<unsigned char> data(maxData + 1);
    std::vector<std::string> lines;
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()),
              type = 0;
        if (RegEnumValueW(key.get(), i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) !=
            ERROR_SUCCESS)
            break;
        std::string line = utf8(std::wstring(name.data(), nameSize)) + " " + std::to_string(type) + " ";
        static const char digits[] = "0123456789abcdef";
        for (DWORD b = 0; b < dataSize; ++b) {
            line += digits[data[b] >> 4];
            line += digits[data[b] & 15];
        }
        lines.push_back(line + "\n");
    }
    std::sort(lines.begin(), lines.end());
    for (const auto& line : lines)
        out += line;
    std::vector<std::wstring> children;
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key.get(), i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        children.emplace_back(name.data(), size);
    }
    std::sort(children.begin(), children.end());
    for (const auto& c : children)
        out += dumpTree(root, path + L"\\" + c);
    return out;
}

// A text's bytes as the wide calls store it, with the terminating NUL.
std::vector<unsigned char> wsz(std::wstring_view text)
{
    std::vector<unsigned char> bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    bytes.insert(bytes.end(), 2, 0);
    return bytes;
}

// Where the tool keeps the undo record of an import while it runs.
std::string undoRecord()
{
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::string(folder) + "\\Vondrel\\Qornex\\qxtool import undo.reg";
}

// Where an interrupted import keeps, beside its undo record, what it was to write.
std::string changesRecord()
{
    const std::string undo = undoRecord();
    return undo.substr(0, undo.rfind('\\')) + "\\qxtool import changes.reg";
}

class QxToolSettingsTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};

    void SetUp() override
    {
        removeTree(kRoot);
        DeleteFileA(undoRecord().c_str());
        DeleteFileA(changesRecord().c_str());
        ASSERT_TRUE(makeDirs(kRoot));
    }
    void TearDown() override
    {
        removeTree(kRoot);
        DeleteFileA(undoRecord().c_str());
        DeleteFileA(changesRecord().c_str());
    }

    static std::string path(const std::string& name) { return std::string(kRoot) + "\\" + name; }
    std::string tree() const { return dumpTree(HKEY_LOCAL_MACHINE, widen(m_qornex.path())); }

    // A value written with the wide calls, as a program with a name outside the ANSI code page would.
    // A text is passed with a non-NUL unit after it: the system adds a NUL unit to a text
    // followed by one in memory, and the value must be exactly these bytes.
    void setWide(const std::wstring& sub, const std::wstring& name, DWORD type,
                 std::vector<unsigned char> bytes) const
    {
        const DWORD size = static_cast<DWORD>(bytes.size());
        bytes.insert(bytes.end(), 3, 0xFF);
        const std::wstring full = widen(m_qornex.path()) + (sub.empty() ? L"" : L"\\" + sub);
        platform::RegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key.get(), name.c_str(), 0, type, bytes.data(), size), ERROR_SUCCESS);
    }

    // What the ANSI calls cannot hold: a name and a text outside the code page, and a text of an
    // odd number of bytes.
    void seedWideValues() const
    {
        setWide(L"Settings", L"uni_\u2603", REG_SZ, wsz(L"snow\u2603man"));
        setWide(L"Settings", L"Seven", REG_SZ, {'a', 0, 'b', 0, 'c', 0, 0});
        platform::RegKey key;
        DWORD size = 0;
        ASSERT_EQ(
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_qornex.pathTo("Settings").c_str(), 0, KEY_READ, key.put()),
            ERROR_SUCCESS);
        ASSERT_EQ(RegQueryValueExW(key.get(), L"Seven", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        ASSERT_EQ(size, 7u) << "the seeded text is not the odd size the tests need";
    }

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

// Both forms the tool writes: REGEDIT4, and Unicode for names outside the code page.
TEST_F(QxToolSettingsTest, TheSystemRegistryEditorReadsTheExport)
{
    for (const bool wideNames : {false, true}) {
        SCOPED_TRACE(wideNames ? "Unicode" : "REGEDIT4");
        seed();
        if (wideNames)
            setWide(L"Settings\\Calendar\\Entries\\Key \u2603", L"uni_\u2603", REG_SZ, wsz(L"snow\u2603man"));
        const std::string seeded = tree();
        ASSERT_EQ(qxtool({"settings", "export", path("saved.reg")}).exitCode, 0u);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());

        Process regedit = Process::start("C:\\windows\\regedit.exe", "/S \"" + path("saved.reg") + "\"");
        ASSERT_EQ(regedit.waitExit(30s).value_or(99), 0u);
        EXPECT_EQ(tree(), seeded);
    }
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

// A key and a value named outside the ANSI code page, and an odd-sized text: the export holds
// them (as a Unicode file), the import brings them back byte for byte, with and without --merge.
TEST_F(QxToolSettingsTest, NamesAndTextsOutsideTheCodePageComeBackExactly)
{
    seed();
    seedWideValues();
    setWide(L"Settings\\Calendar\\Entries\\Key \u2603", L"14:05", REG_SZ, wsz(L"caf\u00e9 \u2603"));
    const std::string seeded = tree();
    ConsoleRun run = qxtool({"settings", "export", path("wide.reg")});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("Unicode"), std::string::npos) << run.output;
    const std::string saved = readFile(path("wide.reg")).value_or("");
    EXPECT_EQ(saved.rfind(std::string("\xFF\xFEW\0i\0n\0", 8), 0), 0u);

    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merge" : "replace");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.pathTo("Settings").c_str());
        run = merge ? qxtool({"settings", "import", "--merge", path("wide.reg")})
                    : qxtool({"settings", "import", path("wide.reg")});
        ASSERT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_EQ(tree(), seeded);
    }
    run = qxtool({"settings", "export", path("again.reg")});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(readFile(path("again.reg")).value_or(""), saved);

    // The key that blocked every command before can be removed with the tool.
    ASSERT_TRUE(writeFile(path("remove.reg"), "REGEDIT4\r\n[-HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\"
                                              "Settings\\Calendar\\Entries]\r\n"));
    run = qxtool({"settings", "import", "--merge", path("remove.reg")});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_FALSE(m_qornex.keyExists("Settings\\Calendar\\Entries"));
}

// A write the registry refuses half-way: the tree comes back byte for byte, names outside the
// code page and odd-sized texts included, and no undo record is left behind.
TEST_F(QxToolSettingsTest, ARefusedWritePutsTheTreeBackExactly)
{
    const std::string head =
        "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex]\r\n\"A\"=dword:1\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings\\Calendar]\r\n"
        "\"Size\"=dword:5\r\n";
    struct Case {
        const char* name;
        std::string tail;
    };
    const Case cases[] = {
        {"a 300-character key name",
         "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\" + std::string(300, 'k') + "]\r\n"},
        {"a 17,000-character value name", "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings]\r\n\"" +
                                              std::string(17000, 'v') + "\"=dword:1\r\n"},
    };
    seed();
    seedWideValues();
    const std::string seeded = tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool merge : {false, true}) {
            SCOPED_TRACE(merge ? "merge" : "replace");
            ASSERT_TRUE(writeFile(path("refused.reg"), head + c.tail));
            ConsoleRun run = merge ? qxtool({"settings", "import", "--merge", path("refused.reg")})
                                   : qxtool({"settings", "import", path("refused.reg")});
            EXPECT_EQ(run.exitCode, 1u) << run.output;
            EXPECT_NE(run.output.find("put back as they were"), std::string::npos) << run.output;
            EXPECT_EQ(tree(), seeded);
            EXPECT_FALSE(fileExists(undoRecord()));
        }
    }
}

// A merged removal says what it removed: every key and value below a removed key, and each
// removed value that existed.
TEST_F(QxToolSettingsTest, ARemovalReportsWhatItDeleted)
{
    struct Case {
        const char* name;
        std::string content;
        std::string says;
    };
    const Case cases[] = {
        {"the whole tree", "REGEDIT4\r\n[-HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex]\r\n",
         "imported 0 key(s) and 0 value(s)"},
        {"the whole tree", "REGEDIT4\r\n[-HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex]\r\n",
         "deleted 8 key(s) and 11 value(s)"},
        // Settings\Calendar, its Entries and one day: 3 keys with 6 values, then one of two
        // named values that exists.
        {"a key and values",
         "REGEDIT4\r\n[-HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings\\Calendar]\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings]\r\n\"LogUsers\"=-\r\n\"Missing\"=-\r\n",
         "deleted 3 key(s) and 7 value(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());
        seed();
        ASSERT_TRUE(writeFile(path("removal.reg"), c.content));
        ConsoleRun run = qxtool({"settings", "import", "--merge", path("removal.reg")});
        ASSERT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST_F(QxToolSettingsTest, ExportOntoAReadOnlyFileIsRefused)
{
    seed();
    ASSERT_TRUE(writeFile(path("kept.reg"), "kept"));
    ASSERT_TRUE(SetFileAttributesA(path("kept.reg").c_str(), FILE_ATTRIBUTE_READONLY));
    ConsoleRun run = qxtool({"settings", "export", path("kept.reg")});
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("read-only"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(path("kept.reg")).value_or(""), "kept");
    EXPECT_TRUE(GetFileAttributesA(path("kept.reg").c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(path("kept.reg").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An import ended by a kill at several moments: afterwards, once the next run has done its
// work, the tree is exactly the old one or exactly the new one.
TEST_F(QxToolSettingsTest, AKilledImportLeavesTheOldOrTheNewTree)
{
    constexpr int kEntries = 6000;
    std::string big =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex]\r\n\"Exe\"=\"new.exe\"\r\n";
    for (int i = 0; i < kEntries; ++i)
        big += "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings\\Calendar\\Entries\\" +
               std::to_string(1600000000 + i) + "]\r\n\"14:05\"=\"entry " + std::to_string(i) + "\"\r\n";
    ASSERT_TRUE(writeFile(path("big.reg"), big));
    ConsoleRun run = runConsole(binDir() + "\\tools\\qxtool.exe",
                                "settings import " + quoteArgument(path("big.reg")), {}, 300s);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const std::string newTree = tree();

    auto entries = [&] {
        platform::RegKey key;
        DWORD count = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_qornex.pathTo("Settings\\Calendar\\Entries").c_str(), 0,
                          KEY_READ, key.put()) == ERROR_SUCCESS)
            RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
        return count;
    };
    struct Moment {
        const char* name;
        std::function<bool()> reached;
    };
    const Moment moments[] = {
        {"at once", [] { return true; }},
        {"as the old tree goes", [&] { return !m_qornex.keyExists("Settings\\Backup"); }},
        {"with a tenth of the new entries", [&] { return entries() >= kEntries / 10; }},
        {"half-way", [&] { return entries() >= kEntries / 2; }},
    };
    int killedMidway = 0;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());
        seed();
        seedWideValues();
        const std::string oldTree = tree();

        Process import = Process::start(binDir() + "\\tools\\qxtool.exe",
                                        "settings import " + quoteArgument(path("big.reg")));
        waitUntil([&] { return m.reached() || !import.running(); }, 120s, 1ms);
        const bool wasRunning = import.running();
        import.terminate();
        ASSERT_TRUE(import.waitExit(30s).has_value());
        // A record left behind: the import had begun its work on the tree.
        const bool interrupted = fileExists(undoRecord());
        if (wasRunning && interrupted)
            ++killedMidway;

        run = qxtool({"settings", "export", path("after.reg")});
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        const std::string after = tree();
        EXPECT_TRUE(after == oldTree || after == newTree) << "neither the old nor the new tree";
        if (interrupted) {
            EXPECT_TRUE(after == oldTree) << "an interrupted import was completed or left half-done";
            EXPECT_NE(run.output.find("interrupted settings import"), std::string::npos) << run.output;
        }
        EXPECT_FALSE(fileExists(undoRecord()));
    }
    EXPECT_GT(killedMidway, 0) << "no kill came while the import was under way; make the file larger";
}

// Every thread of a process held still, so that what it holds (here the settings lock) stays held
// for as long as the test needs; the threads go on when this ends.
class HeldStill {
public:
    explicit HeldStill(DWORD processId)
    {
        platform::KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot.get(), &entry); more;
             more = Thread32Next(snapshot.get(), &entry)) {
            if (entry.th32OwnerProcessID != processId)
                continue;
            platform::KernelHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
            if (thread && SuspendThread(thread.get()) != static_cast<DWORD>(-1))
                m_threads.push_back(std::move(thread));
        }
    }
    ~HeldStill()
    {
        for (const auto& thread : m_threads)
            ResumeThread(thread.get());
    }
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;
    bool holdsAny() const { return !m_threads.empty(); }

private:
    std::vector<platform::KernelHandle> m_threads;
};

// Starts qxtool with its output going into `outputFile`, so that the test reads what it has said
// while it still runs.
Process startQxtoolInto(const std::string& arguments, const std::string& outputFile)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    platform::FileHandle output(CreateFileA(outputFile.c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0,
                                            nullptr));
    if (!output)
        throw std::runtime_error("cannot create " + outputFile);
    const std::string program = binDir() + "\\tools\\qxtool.exe";
    std::string commandLine = "\"" + program + "\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = output.get();
    si.hStdError = output.get();
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
        throw std::runtime_error("cannot start " + program);
    platform::KernelHandle process(pi.hProcess), thread(pi.hThread);
    return Process::attach(pi.dwProcessId); // the handle above keeps the id from being reused
}

// Another run of the tool during an import waits for it, rather than taking the running
// import's undo record for an interrupted one. The import is held still while it holds the
// settings lock, so the other run meets it under way however the machine schedules the two.
TEST_F(QxToolSettingsTest, AnotherRunWaitsForARunningImport)
{
    std::string big =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings\\Calendar]\r\n";
    for (int i = 0; i < 5000; ++i)
        big += "\"v" + std::to_string(i) + "\"=dword:1\r\n";
    ASSERT_TRUE(writeFile(path("big.reg"), big));

    // The undo record exists only while the import holds the lock: seen after the import is held
    // still, the lock is held. An import that ended first is run again.
    bool metUnderWay = false;
    for (int attempt = 0; attempt < 10 && !metUnderWay; ++attempt) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());
        seed();
        Process import = Process::start(binDir() + "\\tools\\qxtool.exe",
                                        "settings import --merge " + quoteArgument(path("big.reg")));
        ASSERT_TRUE(waitUntil([&] { return fileExists(undoRecord()) || !import.running(); }, 60s, 1ms));
        std::optional<Process> lister;
        {
            HeldStill held(import.id());
            if (!held.holdsAny() || !fileExists(undoRecord())) {
                ASSERT_EQ(import.waitExit(60s).value_or(99), 0u);
                continue;
            }
            metUnderWay = true;
            lister = startQxtoolInto("entry list", path("list.txt"));
            EXPECT_TRUE(waitUntil(
                [&] {
                    return readFile(path("list.txt")).value_or("").find("waiting") != std::string::npos ||
                           !lister->running();
                },
                60s))
                << "the other run neither waited nor ended";
            EXPECT_TRUE(lister->running())
                << "the other run did not wait for the import: " << readFile(path("list.txt")).value_or("");
        }
        ASSERT_EQ(import.waitExit(60s).value_or(99), 0u);
        ASSERT_EQ(lister->waitExit(60s).value_or(99), 0u);
        const std::string output = readFile(path("list.txt")).value_or("");
        EXPECT_NE(output.find("waiting"), std::string::npos) << output;
        EXPECT_EQ(output.find("interrupted"), std::string::npos) << output;
        EXPECT_NE(output.find("Dentist"), std::string::npos) << output;
    }
    ASSERT_TRUE(metUnderWay)
        << "the import ended each time before the test saw it under way; make the file larger";
    EXPECT_EQ(m_qornex.value("Settings\\Calendar", "v4999"), ScratchKey::dword(1));
    EXPECT_EQ(m_qornex.value("Settings\\Calendar\\Entries\\1583442048", "14:05"), ScratchKey::sz("Dentist"));
}

// A tree as a map of keys (UTF-8 paths) to their values, each value's line of dumpTree by its name, so
// that two trees can be compared and combined key by key and value by value.
using TreeMap = std::map<std::string, std::map<std::string, std::string>>;

TreeMap treeMap(const std::string& dump)
{
    TreeMap tree;
    std::map<std::string, std::string>* key = nullptr;
    std::size_t at = 0;
    while (at < dump.size()) {
        std::size_t end = dump.find('\n', at);
        if (end == std::string::npos)
            end = dump.size();
        const std::string line = dump.substr(at, end - at);
        at = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            key = &tree[line.substr(1, line.size() - 2)];
        } else if (key && !line.empty()) {
            // "name type hex": the name may hold blanks, the type and the data never do.
            const std::size_t data = line.rfind(' ');
            const std::size_t type = line.rfind(' ', data - 1);
            (*key)[line.substr(0, type)] = line;
        }
    }
    return tree;
}

// Each key and value of `a` that `b` lacks or holds otherwise, one line each.
std::string treeDifferences(const TreeMap& a, const TreeMap& b)
{
    std::string out;
    for (const auto& [path, values] : a) {
        const auto other = b.find(path);
        if (other == b.end()) {
            out += "  key [" + path + "] missing\n";
            continue;
        }
        for (const auto& [name, line] : values) {
            const auto v = other->second.find(name);
            if (v == other->second.end())
                out += "  [" + path + "] " + line + " missing\n";
            else if (v->second != line)
                out += "  [" + path + "] " + line + " is " + v->second + "\n";
        }
    }
    return out;
}

// Sends a message whose lParam points to `data`, placed in the window's own process: the common controls'
// messages carry pointers that are not carried across processes.
template <typename T> void sendWithData(HWND window, UINT message, WPARAM wParam, const T& data)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    platform::KernelHandle process(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    void* remote = process ? VirtualAllocEx(process.get(), nullptr, sizeof data, MEM_COMMIT | MEM_RESERVE,
                                            PAGE_READWRITE)
                           : nullptr;
    if (!remote)
        return;
    WriteProcessMemory(process.get(), remote, &data, sizeof data, nullptr);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000,
                        &result);
    VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
}

// The configuration program as a person uses it, from outside: its sheet, its Desktop calendar page and its
// Reminders page.
class ConfigProgram {
public:
    ConfigProgram() : m_process(Process::start(binDir() + "\\config\\Tollivandrian.exe", {}, "C:\\"))
    {
        waitUntil([&] {
            for (HWND window : findWindows("#32770", "Tollivandrian", m_process.id()))
                if (IsWindowVisible(window) && FindWindowExA(window, nullptr, WC_TABCONTROLA, nullptr))
                    m_sheet = window;
            return m_sheet != nullptr;
        });
    }
    ~ConfigProgram()
    {
        if (m_process.running())
            m_process.terminate();
        m_process.waitExit(30s);
    }
    ConfigProgram(const ConfigProgram&) = delete;
    ConfigProgram& operator=(const ConfigProgram&) = delete;

    HWND sheet() const { return m_sheet; }
    DWORD id() const { return m_process.id(); }

    // Shows the page at `index` of the sheet and gives its window, the one that holds `control`.
    HWND page(int index, int control) const
    {
        HWND found = nullptr;
        PostMessageA(m_sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
        waitUntil([&] {
            for (HWND child : childWindows(m_sheet, "#32770"))
                if (GetDlgItem(child, control) && IsWindowVisible(child))
                    found = child;
            return found != nullptr;
        });
        return found;
    }

    // Types into an edit field of a page, as the keyboard would (the page hears of the change).
    static void type(HWND page, int control, const std::string& text)
    {
        SendMessageTimeoutA(GetDlgItem(page, control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
    }

    // Presses the sheet's Apply; returns at once.
    void apply() const { clickButton(m_sheet, 0x3021); }

    // Adds an entry through the Reminders page's dialog.
    bool addEntry(core::TDateTime day, int hour, int minute, const std::string& text) const
    {
        const HWND reminders = page(0, IDC_REMINDERS_ADD);
        if (!reminders)
            return false;
        clickButton(reminders, IDC_REMINDERS_ADD);
        const HWND dialog = waitForWindow("#32770", "Add entry", m_process.id());
        if (!dialog || !waitUntil([&] { return IsWindowVisible(dialog) != FALSE; }))
            return false;
        const core::DateParts d = core::decodeDate(day);
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(d.year);
        st.wMonth = static_cast<WORD>(d.month);
        st.wDay = static_cast<WORD>(d.day);
        sendWithData(GetDlgItem(dialog, IDC_ENTRY_DATE), DTM_SETSYSTEMTIME, GDT_VALID, st);
        st.wHour = static_cast<WORD>(hour);
        st.wMinute = static_cast<WORD>(minute);
        sendWithData(GetDlgItem(dialog, IDC_ENTRY_TIME), DTM_SETSYSTEMTIME, GDT_VALID, st);
        SendMessageA(GetDlgItem(dialog, IDC_ENTRY_TEXT), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(text.c_str()));
        clickButton(dialog, IDOK);
        return waitUntil([&] { return !IsWindow(dialog); });
    }

    // The text of the sheet's line that says it waits for the settings, or "" when there is none.
    std::string waitingWord() const
    {
        for (HWND child : childWindows(m_sheet, "Static"))
            if (const std::string text = windowText(child); text.find("Waiting for another program") == 0)
                return IsWindowVisible(child) ? text : std::string();
        return {};
    }

    // Saves the sheet as the screen shows it to QX_SCREENSHOT_DIR\`name`.bmp, when that is set.
    void screenshot(const std::string& name) const
    {
        char folder[MAX_PATH] = {};
        if (!GetEnvironmentVariableA("QX_SCREENSHOT_DIR", folder, sizeof folder))
            return;
        RECT r{};
        GetWindowRect(m_sheet, &r);
        const int w = r.right - r.left, h = r.bottom - r.top;
        const HDC screen = GetDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        platform::GdiObject bitmap(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        platform::MemoryDC memory(CreateCompatibleDC(screen));
        const HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        GdiFlush();
        SelectObject(memory.get(), old);
        ReleaseDC(nullptr, screen);
        const DWORD size = static_cast<DWORD>((w * 3 + 3) / 4 * 4 * h);
        BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof file + sizeof info.bmiHeader + size), 0, 0,
                              static_cast<DWORD>(sizeof file + sizeof info.bmiHeader)};
        std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
        bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
        bytes.append(static_cast<const char*>(bits), size);
        writeFile(std::string(folder) + "\\" + name + ".bmp", bytes);
    }

private:
    Process m_process;
    HWND m_sheet = nullptr;
};

core::TDateTime today()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return core::encodeDateTime(st.wYear, st.wMonth, st.wDay, 0, 0, 0, 0);
}

// A file that replaces the tree with a path for the configuration program and many calendar entries: an
// import of it takes long enough to be met under way.
std::string bigImport(int entries)
{
    std::string big =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex]\r\n\"Exe\"=\"new.exe\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings\\Calendar]\r\n\"Left\"=dword:00000007\r\n";
    for (int i = 0; i < entries; ++i)
        big += "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings\\Calendar\\Entries\\" +
               std::to_string(1600000000 + i) + "]\r\n\"14:05\"=\"entry " + std::to_string(i) + "\"\r\n";
    return big;
}

// A Unicode registry file (the form of the tool's records) of ASCII lines.
std::string unicodeRegFile(const std::string& lines)
{
    std::string out = "\xFF\xFE";
    for (const char c : "Windows Registry Editor Version 5.00\r\n\r\n" + lines) {
        out += c;
        out += '\0';
    }
    return out;
}

// The records of an import ended at a chosen moment, and the tree as it was found then, written by hand:
// each value of the tree shows one rule of the recovery. The tree before the import (the undo record):
//   Qornex: Exe; Settings: A=1 B=2 C=3 D=4; Settings\Gone: x, with an empty key Settings\Gone\Empty;
//   Settings\Calendar\Entries\1583442048: "09:30".
TEST_F(QxToolSettingsTest, ARecoveryUndoesTheImportsOwnWorkAndNothingElse)
{
    const std::string root = "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex";
    const std::string undo =
        "[-HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex]\r\n\r\n" + root +
        "]\r\n\"Exe\"=\"old.exe\"\r\n\r\n" + root +
        "\\Settings]\r\n\"A\"=dword:00000001\r\n\"B\"=dword:00000002\r\n"
        "\"C\"=dword:00000003\r\n\"D\"=dword:00000004\r\n\r\n" +
        root + "\\Settings\\Calendar]\r\n\r\n" + root + "\\Settings\\Calendar\\Entries]\r\n\r\n" + root +
        "\\Settings\\Calendar\\Entries\\1583442048]\r\n\"09:30\"=\"Dentist\"\r\n\r\n" + root +
        "\\Settings\\Gone]\r\n\"x\"=\"1\"\r\n\r\n" + root + "\\Settings\\Gone\\Empty]\r\n";
    const auto before = [&] {
        m_qornex.setString("", "Exe", "old.exe");
        m_qornex.setDword("Settings", "A", 1);
        m_qornex.setDword("Settings", "B", 2);
        m_qornex.setDword("Settings", "C", 3);
        m_qornex.setDword("Settings", "D", 4);
        m_qornex.setString("Settings\\Calendar\\Entries\\1583442048", "09:30", "Dentist");
        m_qornex.setString("Settings\\Gone", "x", "1");
        m_qornex.create("Settings\\Gone\\Empty");
    };
    struct Case {
        const char* name;
        std::optional<std::string> changes; // nothing: an undo record of an earlier tool, alone
        std::function<void()> found;        // the tree as the next run finds it
        std::function<void()> expected;     // the tree after that run
        std::vector<std::string> says;
        std::vector<std::string> saysNot;
    };
    const Case cases[] = {
        {"a merging import, half done, and work since",
         // A set, B not reached yet, D removed, Gone removed, Made made; C is never the import's.
         root + "\\Settings]\r\n\"A\"=dword:0000000a\r\n\"B\"=dword:00000014\r\n\"D\"=-\r\n\r\n[-" +
             root.substr(1) + "\\Settings\\Gone]\r\n\r\n" + root + "\\Made]\r\n\"m\"=dword:00000001\r\n",
         [&] {
             m_qornex.setString("", "Exe", "old.exe");
             m_qornex.setDword("Settings", "A", 10);
             m_qornex.setDword("Settings", "B", 2);
             m_qornex.setDword("Settings", "C", 33);         // changed since
             m_qornex.setString("Settings", "E", "new");     // added since
             m_qornex.create("Settings\\Calendar\\Entries"); // "09:30" removed since
             m_qornex.setDword("Made", "m", 1);
             m_qornex.setString("Made", "n", "since"); // added since, in a key the import made
         },
         [&] {
             before();
             m_qornex.setDword("Settings", "C", 33);
             m_qornex.setString("Settings", "E", "new");
             RegDeleteTreeA(HKEY_LOCAL_MACHINE,
                            m_qornex.pathTo("Settings\\Calendar\\Entries\\1583442048").c_str());
             m_qornex.setString("Made", "n", "since");
         },
         {"put back as they were before it, except 4 value(s) written since",
          "Settings \"C\" (changed since)", "Settings \"E\" (added since)",
          "1583442048 \"09:30\" (removed since)", "Made \"n\" (added since)"},
         {"\"A\"", "\"B\"", "\"D\"", "\"m\"", "\"x\""}},
        {"a replacing import, killed after its first values, and a value added since",
         "[-" + root.substr(1) + "]\r\n\r\n" + root + "]\r\n\"Exe\"=\"new.exe\"\r\n\r\n" + root +
             "\\Settings]\r\n\"A\"=dword:0000000a\r\n\r\n" + root + "\\Other]\r\n\"o\"=dword:00000001\r\n",
         [&] {
             m_qornex.setString("", "Exe", "new.exe");
             m_qornex.setDword("Settings", "A", 10);
             m_qornex.setString("Settings", "E", "new");
         },
         [&] {
             before();
             m_qornex.setString("Settings", "E", "new");
         },
         {"except 1 value(s) written since", "Settings \"E\" (added since)"},
         {"\"A\"", "\"Exe\""}},
        {"an undo record of an earlier tool, nothing written since",
         std::nullopt,
         before,
         before,
         {"as they were before it"},
         {"kept"}},
        {"an undo record of an earlier tool, and work since",
         std::nullopt,
         [&] {
             before();
             m_qornex.setString("Settings", "E", "new");
         },
         [&] {
             before();
             m_qornex.setString("Settings", "E", "new");
         },
         {"does not say what the import wrote", "were left as they are", "kept in"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());
        c.expected();
        const std::string expected = tree();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());
        c.found();
        ASSERT_TRUE(makeDirs(undoRecord().substr(0, undoRecord().rfind('\\'))));
        ASSERT_TRUE(writeFile(undoRecord(), unicodeRegFile(undo)));
        if (c.changes) {
            ASSERT_TRUE(writeFile(changesRecord(), unicodeRegFile(*c.changes)));
        }

        const ConsoleRun run = qxtool({"entry", "list"});
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_NE(run.output.find("interrupted settings import"), std::string::npos) << run.output;
        for (const std::string& said : c.says)
            EXPECT_NE(run.output.find(said), std::string::npos) << "not said: " << said << "\n" << run.output;
        for (const std::string& said : c.saysNot)
            EXPECT_EQ(run.output.find(said), std::string::npos) << "said: " << said << "\n" << run.output;
        EXPECT_EQ(tree(), expected);
        EXPECT_FALSE(fileExists(undoRecord()));
        EXPECT_FALSE(fileExists(changesRecord()));
        // A record kept aside holds the tree of before the import, for the user to import.
        if (const std::size_t at = run.output.find("kept in \""); at != std::string::npos) {
            const std::string kept = run.output.substr(at + 9, run.output.find('"', at + 9) - at - 9);
            EXPECT_EQ(readFile(kept).value_or(""), unicodeRegFile(undo));
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());
            before();
            const std::string old = tree();
            ASSERT_EQ(qxtool({"settings", "import", kept}).exitCode, 0u);
            EXPECT_EQ(tree(), old);
            DeleteFileA(kept.c_str());
        }
    }

    // The changes of an import ended before its undo record was written: the tree was never touched.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());
    before();
    const std::string untouched = tree();
    ASSERT_TRUE(writeFile(changesRecord(), unicodeRegFile(root + "]\r\n\"Exe\"=\"new.exe\"\r\n")));
    const ConsoleRun run = qxtool({"entry", "list"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output.find("interrupted"), std::string::npos) << run.output;
    EXPECT_EQ(tree(), untouched);
    EXPECT_FALSE(fileExists(changesRecord()));
}

// The steps that lost a person's work: an import is killed; the configuration program's Apply then sets a
// picture and its Reminders page adds an entry; the next run of the tool undoes the import. That run must
// undo the import's work only: the picture, the entry and everything else the program wrote since stay,
// the rest of the tree is as before the import, and the tool names what it left alone.
TEST_F(QxToolSettingsTest, RecoveryFromAKilledImportKeepsWhatWasWrittenSince)
{
    constexpr int kEntries = 6000;
    ASSERT_TRUE(writeFile(path("big.reg"), bigImport(kEntries)));
    // A small picture that the Desktop calendar page takes.
    std::string bmp("BM", 2);
    const std::uint32_t header[] = {70, 0, 54, 40, 2, 2, 0x00180001, 0, 16, 0, 0, 0, 0};
    bmp.append(reinterpret_cast<const char*>(header), sizeof header);
    bmp.append(16, '\x40');
    ASSERT_TRUE(writeFile(path("holiday.bmp"), bmp));

    bool killed = false;
    std::string oldTree;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_qornex.path().c_str());
        DeleteFileA(undoRecord().c_str());
        seed();
        seedWideValues();
        oldTree = tree();
        Process import = Process::start(binDir() + "\\tools\\qxtool.exe",
                                        "settings import " + quoteArgument(path("big.reg")));
        waitUntil(
            [&] {
                return m_qornex.keyExists("Settings\\Calendar\\Entries\\1600000300") || !import.running();
            },
            120s, 1ms);
        import.terminate();
        ASSERT_TRUE(import.waitExit(30s).has_value());
        killed = fileExists(undoRecord());
    }
    ASSERT_TRUE(killed) << "the import ended each time before it was killed; make the file larger";
    const std::string afterKill = tree();
    ASSERT_NE(afterKill, oldTree);

    const core::TDateTime tomorrow = today() + 1;
    {
        ConfigProgram program;
        ASSERT_TRUE(program.sheet()) << "no sheet appeared";
        const HWND desktop = program.page(1, IDC_DESK_PICTURE);
        ASSERT_TRUE(desktop) << "no Desktop calendar page";
        ConfigProgram::type(desktop, IDC_DESK_PICTURE, path("holiday.bmp"));
        ConfigProgram::type(desktop, IDC_DESK_LEFT, "123");
        program.apply();
        ASSERT_TRUE(waitUntil(
            [&] { return m_qornex.value("Settings\\Calendar", "Left") == ScratchKey::dword(123); }, 60s))
            << "Apply wrote nothing";
        ASSERT_TRUE(program.addEntry(tomorrow, 9, 30, "Pick up the tickets"));
    }
    const auto picture = m_qornex.value("Settings\\Calendar", "DefaultImage");
    ASSERT_TRUE(picture && picture->type == REG_SZ) << "the page set no picture";
    const std::string day = "Settings\\Calendar\\Entries\\" + core::entryKeyName(tomorrow);
    ASSERT_EQ(m_qornex.value(day, "09:30"), ScratchKey::sz("Pick up the tickets"));
    const std::string written = tree();

    // What the tree must be: the one of before the import, with every value the program changed since.
    const TreeMap killedMap = treeMap(afterKill), writtenMap = treeMap(written);
    TreeMap expected = treeMap(oldTree);
    std::vector<std::string> since;
    for (const auto& [key, values] : writtenMap) {
        const auto was = killedMap.find(key);
        if (was == killedMap.end())
            expected[key];
        for (const auto& [name, line] : values)
            if (was == killedMap.end() || !was->second.count(name) || was->second.at(name) != line) {
                expected[key][name] = line;
                since.push_back(name);
            }
    }

    ConsoleRun run = qxtool({"entry", "list"});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("interrupted settings import"), std::string::npos) << run.output;
    const TreeMap after = treeMap(tree());
    EXPECT_EQ(treeDifferences(expected, after), "") << "expected, then what the tool left";
    EXPECT_EQ(treeDifferences(after, expected), "") << "left by the tool, then what was expected";
    EXPECT_EQ(m_qornex.value(day, "09:30"), ScratchKey::sz("Pick up the tickets"));
    EXPECT_EQ(m_qornex.value("Settings\\Calendar", "DefaultImage"), picture);
    for (const char* named : {"\"DefaultImage\"", "\"09:30\"", "\"Left\""})
        EXPECT_NE(run.output.find(named), std::string::npos) << "not named: " << named << "\n" << run.output;
    EXPECT_EQ(run.output.find("1600000"), std::string::npos) << "the import's own entries were named";
    EXPECT_FALSE(fileExists(undoRecord()));
    EXPECT_GT(since.size(), 2u);
}

// The configuration program's Apply during an import waits for it, with a word on the sheet, and writes
// after it: the page's values never land in the middle of an import that replaces the tree.
TEST_F(QxToolSettingsTest, ApplyOnAPageWaitsForARunningImport)
{
    ASSERT_TRUE(writeFile(path("big.reg"), bigImport(3000)));
    seed();
    ConfigProgram program;
    ASSERT_TRUE(program.sheet()) << "no sheet appeared";
    const HWND desktop = program.page(1, IDC_DESK_LEFT);
    ASSERT_TRUE(desktop) << "no Desktop calendar page";
    ConfigProgram::type(desktop, IDC_DESK_LEFT, "123");

    bool metUnderWay = false;
    for (int attempt = 0; attempt < 10 && !metUnderWay; ++attempt) {
        Process import = Process::start(binDir() + "\\tools\\qxtool.exe",
                                        "settings import " + quoteArgument(path("big.reg")));
        ASSERT_TRUE(waitUntil([&] { return fileExists(undoRecord()) || !import.running(); }, 60s, 1ms));
        {
            HeldStill held(import.id());
            if (!held.holdsAny() || !fileExists(undoRecord())) {
                ASSERT_EQ(import.waitExit(60s).value_or(99), 0u);
                continue;
            }
            metUnderWay = true;
            const auto leftBefore = m_qornex.value("Settings\\Calendar", "Left");
            program.apply();
            EXPECT_TRUE(waitUntil([&] { return !program.waitingWord().empty(); }, 20s))
                << "the sheet did not say that it waits";
            program.screenshot("config-waiting-for-settings");
            DWORD_PTR answer = 0;
            EXPECT_NE(SendMessageTimeoutA(program.sheet(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer), 0)
                << "the sheet does not answer while it waits";
            EXPECT_EQ(m_qornex.value("Settings\\Calendar", "Left"), leftBefore)
                << "the page wrote while an import was under way";
        }
        ASSERT_EQ(import.waitExit(60s).value_or(99), 0u);
    }
    ASSERT_TRUE(metUnderWay) << "the import ended each time before the test saw it under way";
    EXPECT_TRUE(waitUntil(
        [&] { return m_qornex.value("Settings\\Calendar", "Left") == ScratchKey::dword(123); }, 60s))
        << "the page's value is not in the imported tree";
    EXPECT_TRUE(waitUntil([&] { return program.waitingWord().empty(); }));
    // The import's tree is whole, the seed's is gone.
    EXPECT_EQ(m_qornex.value("", "Exe"), ScratchKey::sz("new.exe"));
    EXPECT_EQ(m_qornex.value("Settings\\Calendar\\Entries\\1600002999", "14:05"),
              ScratchKey::sz("entry 2999"));
    EXPECT_FALSE(m_qornex.keyExists("Settings\\Backup"));
}

} // namespace
