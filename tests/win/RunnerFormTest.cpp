// The runner window itself (TForm1): its design as built, and the checksum
// check's results in its real controls.

#include "ActivityLogFixture.h"
#include "CrcOracle.h"
#include "RegistryFixture.h"
#include "TestFiles.h"
#include "platform/Application.h"
#include "runner/RunnerForm.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kRoot = "C:\\qx-form";
const std::string kConfig = kRoot + "\\Config";
const std::string kList = kConfig + "\\CrcList.Dat";
constexpr char kSep = '\xA7';

class RunnerFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.Initialize();
        app.SetTitle("Zembrowick");
        qxtest::removeTree(kRoot);
        ASSERT_TRUE(qxtest::makeFolders(kConfig));
        m_qornex.setString("", "Exe", kConfig + "\\Qornex.exe");
    }
    void TearDown() override { qxtest::removeTree(kRoot); }

    // The form without its logon sequence: tests call its steps themselves.
    TForm1& form()
    {
        auto& f = app.CreateForm<TForm1>();
        f.OnShow = nullptr;
        return f;
    }

    // One file per name with its content; the list stores `stored` for it.
    static std::string entry(const std::string& name, const std::string& stored)
    {
        return kRoot + "\\" + name + kSep + stored + "\r\n";
    }
    static std::string unchanged(const std::string& name)
    {
        const std::string content = "content of " + name;
        EXPECT_TRUE(qxtest::writeFile(kRoot + "\\" + name, content));
        return entry(name, qxtest::crcListText(content));
    }

    platform::Application app;
    qxtest::ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
    qxtest::FreshActivityLog m_log;
};

// Only the two title labels have a fixed size; the two warning labels size
// themselves to their text, each keeping its right edge (they are right-aligned).
TEST_F(RunnerFormTest, WarningLabelsSizeThemselvesTitlesKeepTheirBoxes)
{
    TForm1& f = form();
    auto& probe = f.AddControl<platform::Label>();
    probe.SetFont(f.Label3.Font());
    probe.SetCaption("CRC WARNING");
    ASSERT_LT(probe.Width(), 108) << "the text is narrower than the designed box";

    for (platform::Label* label : {&f.Label3, &f.Label4}) {
        SCOPED_TRACE(label->Caption());
        EXPECT_EQ(label->Width(), probe.Width());
        EXPECT_EQ(label->Height(), probe.Height());
    }
    EXPECT_EQ(f.Label3.Left() + f.Label3.Width(), 213 + 108);
    EXPECT_EQ(f.Label3.Top(), 30);
    EXPECT_EQ(f.Label4.Left() + f.Label4.Width(), 215 + 108);
    EXPECT_EQ(f.Label4.Top(), 32);
    for (platform::Label* label : {&f.Label1, &f.Label2}) {
        EXPECT_EQ(label->Width(), 319);
        EXPECT_EQ(label->Height(), 37);
    }
}

// The caption counts the list box's items, 0 included: every file unchanged,
// or a list that exists but cannot be read. With no list at all it stays.
TEST_F(RunnerFormTest, CaptionCountsFindingsZeroIncluded)
{
    {
        TForm1& f = form();
        f.CheckCRCList();
        EXPECT_EQ(f.Label5.Caption(), "Label5") << "no list: no check";
    }
    ASSERT_TRUE(qxtest::writeFile(kList, unchanged("one.txt") + unchanged("two.txt")));
    {
        TForm1& f = form();
        f.CheckCRCList();
        EXPECT_EQ(f.ListBox1.Items.Count(), 0);
        EXPECT_EQ(f.Label5.Caption(), "0 Corrupted file(s) found!");
    }
    {
        // Held open by another program: the list reads as empty.
        const platform::FileHandle held(
            CreateFileA(kList.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        TForm1& f = form();
        f.CheckCRCList();
        EXPECT_EQ(f.ListBox1.Items.Count(), 0);
        EXPECT_EQ(f.Label5.Caption(), "0 Corrupted file(s) found!");
    }
    EXPECT_TRUE(m_log.lines().empty());
}

// A non-empty line without a separator is a path of nothing with the whole line
// as its stored text: reported as a change with an empty path, in the list box
// and in the log.
TEST_F(RunnerFormTest, ALineWithoutSeparatorIsAChangeWithAnEmptyPath)
{
    ASSERT_TRUE(qxtest::writeFile(kList, unchanged("one.txt") + "no separator here\r\n"));
    TForm1& f = form();
    f.CheckCRCList();
    EXPECT_EQ(f.ListBox1.Items.ToList(), std::vector<std::string>{""});
    EXPECT_EQ(f.Label5.Caption(), "1 Corrupted file(s) found!");
    const std::vector<std::string> lines = m_log.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string tail = " :  crc has changed!";
    ASSERT_GT(lines[0].size(), tail.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << lines[0];
}

// Not a check: shows the real runner window with findings, for a screenshot
// (QX_DEMO_MS milliseconds, default 5000).
TEST_F(RunnerFormTest, DISABLED_Demo_RunnerWindow)
{
    ASSERT_TRUE(qxtest::writeFile(kList, entry("Zeta.dll", "0012345678") +
                                             entry("autoexec.bat", "00ABCDEF01") +
                                             entry("Boot.ini", "0000000001")));
    TForm1& f = form();
    f.CheckCRCList();
    f.SetHeight(405);
    f.SetWidth(347);
    f.RestoreWindowShape();
    f.Show();
    const char* ms = std::getenv("QX_DEMO_MS");
    const DWORD until = GetTickCount() + (ms ? std::atoi(ms) : 5000);
    while (GetTickCount() < until && !app.Terminated()) {
        app.ProcessMessages();
        Sleep(20);
    }
}

} // namespace
