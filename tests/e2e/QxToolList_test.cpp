// qxtool's checksum list against the real Velmar: a list the tool writes must check clean at a
// logon, and the tool's verify must report exactly what Velmar's warning window lists.

#include "CrcOracle.h"
#include "RegistryFixture.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace e2e;
using qxtest::crcListText;
using qxtest::ScratchKey;

// Runs qxtool and the real Velmar on the same scratch files and compares both outcomes with
// checksums computed by the test's own oracle. Each test writes files under one folder, lets the
// tool write, verify or refresh the list, and then reads the list bytes, the tool's output or
// Velmar's window. The tool, Velmar and the tests meet only through the disk and the registry, so
// the fixture has to set up the folders, the copied Velmar and the Exe value before a command
// runs. Velmar's report comes from its window, the tool's from its printed lines, and both become
// plain path vectors that compare directly.
constexpr const char* kRoot = "C:\\qxt list";
constexpr const char* kLog = "C:\\Tollivandrian.dat";
constexpr char kSep = '\xA7';

void removeLog()
{
    // DeleteFileA refuses a read-only file, so the attributes are reset first. When there is no
    // log both calls fail and their results are ignored, which makes this usable before and after
    // a test.
    SetFileAttributesA(kLog, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(kLog);
}

std::string tool()
{
    return binDir() + "\\tools\\qxtool.exe";
}

ConsoleRun qxtool(const std::vector<std::string>& arguments)
{
    std::string line;
    // Each argument is quoted on its own, so paths with blanks such as "C:\qxt list\..." reach the
    // tool as one argument. The blank goes in only once the line holds something, so there is no
    // leading one.
    for (const auto& a : arguments)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return runConsole(tool(), line);
}

// Files of the scratch folder whose names begin with the temporary prefix of a replace.
std::vector<std::string> leftTemporaries(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder + "\\qxt*.tmp").c_str(), &data);
    // An invalid handle means no match but also a missing folder, and both give an empty result.
    // The callers' check for "no temporaries" therefore relies on SetUp having made the Config
    // folder.
    if (h != INVALID_HANDLE_VALUE) {
        do
            names.push_back(data.cFileName);
        while (FindNextFileA(h, &data));
        FindClose(h);
    }
    return names;
}

// The fixture gives each test an empty folder with Config, Files and Velmar below it. A fatal
// failure in SetUp skips the test body, but TearDown still runs and removes what was made.
class QxToolListTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};

    void SetUp() override
    {
        // Cleaning comes before the set-up as well as after the test, because a run that was ended
        // early leaves its folder and log behind.
        removeLog();
        removeTree(kRoot);
        ASSERT_TRUE(makeDirs(path("Config")));
        ASSERT_TRUE(makeDirs(path("Files")));
        ASSERT_TRUE(makeDirs(path("Velmar")));
        ASSERT_TRUE(copyFile(binDir() + "\\runner\\Velmar.exe", path("Velmar\\Velmar.exe")));
        // Commands without --list find the list through this value: it lies in the folder of the
        // named program, here Config\CrcList.Dat. The program itself is not created, since only
        // its path matters to these tests.
        m_qornex.setString("", "Exe", path("Config\\Qornex.exe"));
    }

    void TearDown() override
    {
        removeTree(kRoot);
        removeLog();
    }

    static std::string path(const std::string& name) { return std::string(kRoot) + "\\" + name; }
    static std::string file(const std::string& name) { return path("Files\\" + name); }
    static std::string listPath() { return path("Config\\CrcList.Dat"); }

    // One logon of Velmar: the files its warning window lists (none when it ends unseen).
    static std::vector<std::string> velmarReport()
    {
        Process velmar = Process::start(path("Velmar\\Velmar.exe"), {}, "C:\\");
        std::vector<std::string> listed;
        HWND shown = nullptr;
        std::optional<DWORD> code;
        // Two outcomes end the wait: a visible warning window, or an exit without one. The exit is
        // polled with a zero timeout so that neither outcome holds up the look for the other.
        waitUntil([&] {
            for (HWND w : findWindows("", "File CRC Check", velmar.id()))
                if (IsWindowVisible(w))
                    shown = w;
            code = velmar.waitExit(0ms);
            return shown || code;
        });
        if (shown) {
            // The items are read before the window is closed, because the list box goes with it.
            // They are taken only if there is exactly one list box.
            auto boxes = childWindows(shown, "ListBox");
            if (boxes.size() == 1)
                listed = listBoxItems(boxes[0]);
            // WM_CLOSE is posted, not sent, so the test does not hang in a window procedure that
            // is slow to return. Closing the window lets Velmar end, and the second wait collects
            // its exit code.
            PostMessageA(shown, WM_CLOSE, 0, 0);
            code = velmar.waitExit();
        }
        // EXPECT is needed here: an ASSERT returns without a value, which a function with a result
        // cannot do, and it would skip the terminate that keeps a stuck Velmar from running on
        // into the next test.
        EXPECT_TRUE(code.has_value()) << "Velmar did not end";
        velmar.terminate();
        return listed;
    }

    // The paths `list verify` printed as changed.
    static std::vector<std::string> verifyReport(const ConsoleRun& run)
    {
        std::vector<std::string> changed;
        // rfind with position 0 tests the prefix only. "changed: " is 9 characters long, so
        // substr(9) leaves the bare path; the summary "2 of 4 listed file(s) changed" does not
        // begin that way and is passed over. The order of the output is kept.
        for (const std::string& line : splitLines(run.output))
            if (line.rfind("changed: ", 0) == 0)
                changed.push_back(line.substr(9));
        return changed;
    }
};

TEST_F(QxToolListTest, AListTheToolWritesChecksCleanAtALogon)
{
    // Sizes around the checksum's first-byte rule, the separator byte in a file, a blank in a name.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.txt", ""},
        {"one byte.txt", "x"},
        {"digits.txt", "0123456789"},
        {"section.bin", std::string("a\xA7\r\n\0b", 6)},
        // After the first byte, the register preset's own bytes: a readable file whose checksum is 0.
        {"sums to zero.bin", "x\xFF\xFF\xFF\xFF"},
    };
    // The expected list is built in the order of the arguments, with CRLF after each entry, the
    // last one included, so the later comparison covers order, separator and line ends byte for
    // byte.
    std::string expected;
    std::vector<std::string> arguments = {"list", "write"};
    for (const auto& [name, content] : files) {
        ASSERT_TRUE(writeFile(file(name), content));
        arguments.push_back(file(name));
        expected += file(name) + kSep + crcListText(content) + "\r\n";
    }

    ConsoleRun run = qxtool(arguments);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(readFile(listPath()).value_or("<no list>"), expected);
    // This pins the oracle itself, so that tool and oracle cannot agree on a wrong sum. Without
    // its first byte the text is "123456789", whose standard CRC-32 is CBF43926; the list holds
    // that value without the final inversion, 340BC6D9, padded to ten digits.
    EXPECT_EQ(crcListText("0123456789"), "00340BC6D9");
    // The register starts as FFFFFFFF and each FF byte cancels its low byte, so table entry 0 is
    // used and the register only shifts: 00FFFFFF, 0000FFFF, 000000FF, 0. A sum of zero must still
    // count as a valid one.
    EXPECT_EQ(crcListText("x\xFF\xFF\xFF\xFF"), "0000000000");
    EXPECT_TRUE(leftTemporaries(path("Config")).empty());

    EXPECT_EQ(velmarReport(), std::vector<std::string>{});
    // The log may not exist at all, and the && keeps the empty optional from being dereferenced in
    // that case.
    EXPECT_FALSE(fileExists(kLog) && readFile(kLog)->find("crc has changed") != std::string::npos);

    run = qxtool({"list", "verify"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("0 of 5 listed file(s) changed"), std::string::npos) << run.output;
}

TEST_F(QxToolListTest, VerifyAndVelmarAgreeOnWhatChanged)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        ASSERT_TRUE(writeFile(file(name), std::string("content of ") + name));
    // The arguments are deliberately unsorted. In list order the changed files come as b, c, which
    // is also their sorted order, so one expected vector serves both reports below.
    ConsoleRun run = qxtool({"list", "write", file("d.txt"), file("b.txt"), file("a.txt"), file("c.txt")});
    ASSERT_EQ(run.exitCode, 0u) << run.output;

    // b changes; a changes in its first byte only, which the checksum leaves out; c is deleted.
    ASSERT_TRUE(writeFile(file("b.txt"), "content of b.txt, edited"));
    // Only the case of the first letter differs from "content of a.txt", and the length is the
    // same, so the checksum stays equal and a.txt must be missing from both reports.
    ASSERT_TRUE(writeFile(file("a.txt"), "Content of a.txt"));
    ASSERT_TRUE(DeleteFileA(file("c.txt").c_str()));

    run = qxtool({"list", "verify"});
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_EQ(verifyReport(run), (std::vector<std::string>{file("b.txt"), file("c.txt")}));
    EXPECT_NE(run.output.find("2 of 4 listed file(s) changed"), std::string::npos) << run.output;
    // Velmar's window sorts its list; the tool keeps the list's order. The same files either way.
    EXPECT_EQ(velmarReport(), (std::vector<std::string>{file("b.txt"), file("c.txt")}));
}

// Another program holds the list open: Velmar opens it unshared, cannot, and checks nothing. The
// tool's verify stands for Velmar's check, so it reports nothing either, and says why.
TEST_F(QxToolListTest, AListHeldOpenElsewhereVerifiesAsVelmarChecksIt)
{
    ASSERT_TRUE(writeFile(file("a.txt"), "content now"));
    // The entry carries the sum of other content, so a.txt counts as changed whenever the list can
    // be read. The check below proves that first; without it the empty reports in the loop would
    // show nothing.
    ASSERT_TRUE(writeFile(listPath(), file("a.txt") + kSep + crcListText("content before") + "\r\n"));
    ConsoleRun run = qxtool({"list", "verify"});
    ASSERT_EQ(verifyReport(run), std::vector<std::string>{file("a.txt")}) << "not held: a.txt changed";

    struct Holder {
        const char* name;
        DWORD access;
        DWORD share;
    };
    // Both holders share reading, so a program that opened the list with sharing could still read
    // it in the first case. An open that shares nothing conflicts with any handle already open,
    // even a reader's.
    const Holder holders[] = {
        {"a reader that lets others read", GENERIC_READ, FILE_SHARE_READ},
        {"a writer that lets others read", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.name);
        // The handle must stay open across both Velmar's run and the tool's. It closes at the end
        // of each pass, so the next holder can open the list and TearDown can delete it.
        const platform::FileHandle held(
            CreateFileA(listPath().c_str(), h.access, h.share, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        const std::vector<std::string> velmar = velmarReport();
        run = qxtool({"list", "verify"});
        // The expectation is what Velmar really listed, not a fixed value. The "0 of 0" below
        // tells an unread list from one that was read and found unchanged, which would be "0 of
        // 1".
        EXPECT_EQ(verifyReport(run), velmar) << run.output;
        EXPECT_EQ(run.exitCode, velmar.empty() ? 0u : 1u) << run.output;
        EXPECT_NE(run.output.find("0 of 0 listed file(s) changed"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("cannot be opened"), std::string::npos) << run.output;
    }
}

TEST_F(QxToolListTest, RefreshRecomputesInListOrderAndThenVelmarIsQuiet)
{
    // Z, a, B is sorted neither by bytes (B, Z, a) nor without regard to case (a, B, Z), so a
    // refresh that sorted in either way would fail the comparison.
    for (const char* name : {"Z.txt", "a.txt", "B.txt"})
        ASSERT_TRUE(writeFile(file(name), std::string("old ") + name));
    // The lines end in CRLF, LF and CR in turn, with one blank line between, and one sum is in
    // lower case. The refreshed list must have CRLF throughout and no blank line.
    const std::string stale = file("Z.txt") + kSep + "0000000001\r\n" + "\r\n" + file("a.txt") + kSep +
                              crcListText("old a.txt") + "\n" + file("B.txt") + kSep + "00abcdef01\r";
    ASSERT_TRUE(writeFile(listPath(), stale));
    // The list held the right sum for the old a.txt, so this edit is what makes it the third
    // updated checksum.
    ASSERT_TRUE(writeFile(file("a.txt"), "new a.txt"));

    ConsoleRun run = qxtool({"list", "refresh", "--list", listPath()});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("3 file(s), 3 checksum(s) updated, 1 blank line(s) dropped"), std::string::npos)
        << run.output;
    EXPECT_EQ(readFile(listPath()).value_or(""), file("Z.txt") + kSep + crcListText("old Z.txt") + "\r\n" +
                                                     file("a.txt") + kSep + crcListText("new a.txt") +
                                                     "\r\n" + file("B.txt") + kSep +
                                                     crcListText("old B.txt") + "\r\n");
    EXPECT_EQ(velmarReport(), std::vector<std::string>{});
}

// Each refused command: the exit code, a message naming the fault, and the list as it was.
TEST_F(QxToolListTest, RefusedCommandsLeaveTheListAsItWas)
{
    ASSERT_TRUE(writeFile(file("here.txt"), "here"));
    ASSERT_TRUE(makeDirs(file("folder")));
    // The file that is gone stands after one that exists, so a refresh that wrote entries as it
    // went would already have touched the list when it failed.
    const std::string before =
        file("here.txt") + kSep + "00DEADBEEF\r\n" + file("gone.txt") + kSep + "0000000000\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string list; // the list file before the command; empty: none
        DWORD exitCode;
        std::string says;
    };
    // Exit code 1 stands for a well-formed command that cannot be carried out, 2 for a command
    // line that is itself wrong. The first case also names a good file: one missing file refuses
    // the whole write.
    const Case cases[] = {
        {"a missing file",
         {"list", "write", file("here.txt"), file("missing.txt")},
         before,
         1,
         file("missing.txt") + ": "},
        {"a missing file, no list yet", {"list", "write", file("missing.txt")}, "", 1, "was not written"},
        {"a folder", {"list", "write", file("folder")}, before, 1, "it is a folder"},
        {"a name holding the separator",
         {"list", "write", file(std::string("x") + kSep + "y")},
         before,
         1,
         "separates a list entry"},
        {"refresh with a listed file gone", {"list", "refresh"}, before, 1, file("gone.txt")},
        {"refresh of a line without separator",
         {"list", "refresh"},
         file("here.txt") + "\r\n",
         1,
         "line 1 has no separator"},
        {"refresh without a list", {"list", "refresh"}, "", 1, "there is no checksum list"},
        {"verify without a list", {"list", "verify"}, "", 1, "there is no checksum list"},
        {"write without files", {"list", "write"}, before, 2, "usage: qxtool list write"},
        {"--list without a path", {"list", "write", "--list"}, before, 2, "--list needs a path"},
        {"an unknown option", {"list", "verify", "--all"}, before, 2, "unknown option --all"},
        {"an unknown subcommand", {"list", "add", file("here.txt")}, before, 2, "unknown subcommand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own list, not from what the case before left. The result is
        // ignored because there may be no list to delete.
        DeleteFileA(listPath().c_str());
        if (!c.list.empty()) {
            ASSERT_TRUE(writeFile(listPath(), c.list));
        }
        ConsoleRun run = qxtool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        if (c.list.empty()) {
            EXPECT_FALSE(fileExists(listPath()));
        } else {
            EXPECT_EQ(readFile(listPath()).value_or("<gone>"), c.list);
        }
        EXPECT_TRUE(leftTemporaries(path("Config")).empty());
    }
}

TEST_F(QxToolListTest, WithoutTheConfigurationProgramTheListNeedsAPlace)
{
    ASSERT_TRUE(writeFile(file("here.txt"), "here"));
    // This takes away the value SetUp wrote, and with it the tool's only hint of where the list
    // belongs. The command must then fail and point to --list.
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex", "Exe");
    ConsoleRun run = qxtool({"list", "write", file("here.txt")});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.output.find("--list PATH"), std::string::npos) << run.output;

    // With an explicit path the same write succeeds although the Exe value is still missing, so
    // that value is needed only for the default place.
    run = qxtool({"list", "write", "--list", path("Files\\my.lst"), file("here.txt")});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(readFile(path("Files\\my.lst")).value_or(""),
              file("here.txt") + kSep + crcListText("here") + "\r\n");
}

} // namespace
