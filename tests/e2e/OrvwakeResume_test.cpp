// Orvwake as the system meets it: started from a folder whose path has blanks,
// beside a stand-in monitor that records its start, then sent power broadcasts.

#include "driver/Driver.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

constexpr const char* kRoot = "C:\\qx e2e";
constexpr const char* kFolder = "C:\\qx e2e\\Orv wake dir";

// Owns the test layout: Orvwake.exe and orv4.exe (the recorder) in a folder with
// blanks, and recorders planted at the prefixes that an unquoted command line
// would make the system try first.
class OrvwakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeDirs(kFolder));
        ASSERT_TRUE(copyFile(binDir() + "\\resume\\Orvwake.exe", folder("Orvwake.exe")));
        ASSERT_TRUE(copyFile(binDir() + "\\tests\\e2e\\record_start.exe", folder("orv4.exe")));
        for (const char* planted : {"C:\\qx.exe", "C:\\qx e2e\\Orv.exe"})
            ASSERT_TRUE(copyFile(binDir() + "\\tests\\e2e\\record_start.exe", planted));
    }

    void TearDown() override
    {
        if (m_orvwake)
            m_orvwake->terminate();
        m_orvwake.reset();
        for (const char* planted : {"C:\\qx.exe", "C:\\qx.exe.log"})
            DeleteFileA(planted);
        removeTree(kRoot);
    }

    static std::string folder(const std::string& name) { return std::string(kFolder) + "\\" + name; }

    // Starts Orvwake and returns its hidden window once it exists.
    HWND startOrvwake()
    {
        m_orvwake = Process::start(folder("Orvwake.exe"), {}, "C:\\");
        HWND wnd = waitForWindow("Orv_Hibernation", "Orv Hibernation", m_orvwake->id());
        EXPECT_NE(wnd, nullptr) << "Orvwake's window did not appear";
        return wnd;
    }

    void expectNothingPlantedRan()
    {
        EXPECT_FALSE(fileExists("C:\\qx.exe.log"));
        EXPECT_FALSE(fileExists("C:\\qx e2e\\Orv.exe.log"));
    }

    std::optional<Process> m_orvwake;
};

TEST_F(OrvwakeTest, WindowIsHiddenDisabledAndShapedAsRegistered)
{
    HWND wnd = startOrvwake();
    ASSERT_NE(wnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(wnd));
    // The system adds WS_CLIPSIBLINGS to every top-level window with a caption.
    DWORD style = static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE));
    EXPECT_EQ(style & ~static_cast<DWORD>(WS_CLIPSIBLINGS), 0x08CC0000u);
    EXPECT_TRUE(GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_WINDOWEDGE);
    EXPECT_EQ(GetClassLongA(wnd, GCL_STYLE), static_cast<DWORD>(CS_CLASSDC | CS_PARENTDC));
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.left, 363);
    EXPECT_EQ(r.top, 278);
    EXPECT_EQ(r.right - r.left, 305);
    // The system may raise a captioned window to its minimum height.
    EXPECT_GE(r.bottom - r.top, 18);
}

TEST_F(OrvwakeTest, OtherPowerEventsKeepItWaiting)
{
    HWND wnd = startOrvwake();
    ASSERT_NE(wnd, nullptr);
    for (WPARAM event : {0, 1, 2, 3, 4, 5, 9, 10, 11, 18}) {
        SCOPED_TRACE(event);
        // SendMessage returns only after the window procedure has handled it.
        SendMessageTimeoutA(wnd, WM_POWERBROADCAST, event, 0, SMTO_BLOCK, 5000, nullptr);
        EXPECT_TRUE(m_orvwake->running());
    }
    EXPECT_FALSE(fileExists(folder("orv4.exe.log")));
    expectNothingPlantedRan();
}

class OrvwakeResumeTest : public OrvwakeTest, public ::testing::WithParamInterface<int> {};

TEST_P(OrvwakeResumeTest, StartsTheMonitorOnceQuotedWithNosplashAndEnds)
{
    HWND wnd = startOrvwake();
    ASSERT_NE(wnd, nullptr);
    PostMessageA(wnd, WM_POWERBROADCAST, GetParam(), 0);

    auto code = m_orvwake->waitExit();
    ASSERT_TRUE(code.has_value()) << "Orvwake did not end after the resume broadcast";
    EXPECT_EQ(*code, 0u);

    std::string log;
    ASSERT_TRUE(waitUntil([&] {
        auto text = readFile(folder("orv4.exe.log"));
        return text && !(log = *text).empty();
    })) << "the monitor program was not started";
    // Orvwake is gone, so no further start can follow; the monitor ran once.
    auto lines = splitLines(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_EQ(lines[0], "\"" + folder("orv4.exe") + "\" nosplash\t" + std::to_string(SW_SHOW));
    expectNothingPlantedRan();
}

INSTANTIATE_TEST_SUITE_P(ResumeEvents, OrvwakeResumeTest, ::testing::Values(6, 7, 8));

TEST_F(OrvwakeTest, CloseEndsItWithoutStartingAnything)
{
    HWND wnd = startOrvwake();
    ASSERT_NE(wnd, nullptr);
    PostMessageA(wnd, WM_CLOSE, 0, 0);
    auto code = m_orvwake->waitExit();
    ASSERT_TRUE(code.has_value()) << "Orvwake did not end after WM_CLOSE";
    EXPECT_EQ(*code, 0u);
    EXPECT_FALSE(fileExists(folder("orv4.exe.log")));
    expectNothingPlantedRan();
}

TEST_F(OrvwakeTest, MissingMonitorIsNotReportedAndItStillEnds)
{
    ASSERT_TRUE(DeleteFileA(folder("orv4.exe").c_str()));
    HWND wnd = startOrvwake();
    ASSERT_NE(wnd, nullptr);
    PostMessageA(wnd, WM_POWERBROADCAST, 7, 0);
    auto code = m_orvwake->waitExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
    expectNothingPlantedRan();
}

} // namespace
