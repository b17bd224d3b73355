// What the sheet and the settings writer do for every page: a page is applied only when the user changed
// something on it, and a writer makes a key only for a value it writes and names the step that failed.
// What every page's job does: one progress message waiting at most, the done message only once the
// worker has ended, and no worker left behind a page that is gone. How the pages read a number.

#include "PageSheet.h"
#include "RegistryFixture.h"
#include "config/ConfigPage.h"
#include "config/LogIds.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>

namespace {

using namespace std::chrono_literals;

using qxtest::PageSheet;
using qxtest::ScratchKey;

constexpr const char* kParent = "Software\\QxTest\\KeyWriter";
constexpr const char* kKey = "Software\\QxTest\\KeyWriter\\Made";

bool keyExists(const char* path)
{
    platform::RegKey key;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// A page that counts its Apply calls and answers as told. It borrows the "Activity log" template.
class CountingPage : public config::Page {
public:
    int TemplateId() const override { return IDD_LOG; }
    std::string Title() const override { return "Counting"; }
    void Load(HWND) override {}
    bool Apply(HWND) override
    {
        ++applied;
        return accept;
    }
    int applied = 0;
    bool accept = false;
};

TEST(ConfigSheet, APageIsAppliedOnlyWhileItHasChanges)
{
    CountingPage page;
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    // Only looked at: the sheet goes through without asking the page, which would refuse.
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(page.applied, 0);
    EXPECT_FALSE(page.HasChanges());

    config::Page::MarkChanged(sheet.page());
    EXPECT_TRUE(page.HasChanges());
    EXPECT_FALSE(sheet.apply()) << "the page refused";
    EXPECT_EQ(page.applied, 1);
    EXPECT_TRUE(page.HasChanges()) << "a refused Apply keeps the changes";
    page.accept = true;
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(page.applied, 2);
    EXPECT_FALSE(page.HasChanges());
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(page.applied, 2) << "applied again with nothing new";
}

class KeyWriterTest : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kParent); }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kParent);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\QxTest");
    }
};

// A writer that writes nothing, or removes a value from a key that is not there, leaves the tree as it
// was; the first write makes the key.
TEST_F(KeyWriterTest, TheKeyIsMadeOnlyForAValueWritten)
{
    {
        config::KeyWriter writer(kKey);
        EXPECT_FALSE(writer.has("Some"));
        writer.remove("Some");
    }
    EXPECT_FALSE(keyExists(kParent));
    config::KeyWriter writer(kKey);
    writer.dword("Some", 7);
    EXPECT_TRUE(keyExists(kKey));
    EXPECT_TRUE(writer.has("Some"));
    writer.remove("Some");
    EXPECT_FALSE(writer.has("Some"));
}

// A removal the registry refuses (here the key was deleted under the writer) says that the value could
// not be deleted, and why; a write says that the data could not be set.
TEST_F(KeyWriterTest, ARefusedRemovalSaysSo)
{
    config::KeyWriter writer(kKey);
    writer.text("Some", "text");
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, kParent), ERROR_SUCCESS);
    try {
        writer.remove("Some");
        FAIL() << "no error";
    } catch (const std::exception& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("delete"), std::string::npos) << text;
        EXPECT_NE(text.find("'Some'"), std::string::npos) << text;
        EXPECT_EQ(text.find("set data"), std::string::npos) << text;
    }
    try {
        writer.dword("Some", 1);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Failed to set data for 'Some'"), std::string::npos)
            << error.what();
    }
}

// A page whose only work is its job's. It borrows the "Activity log" template.
class JobPage : public config::Page {
public:
    explicit JobPage(std::chrono::milliseconds interval = 0ms) : job(*this, interval)
    {
        job.showProgress = [this](HWND) { ++progressShown; };
        job.finished = [this](HWND) {
            ++finished;
            busyWhenFinished = job.busy();
            resultWhenFinished = result;
        };
    }
    int TemplateId() const override { return IDD_LOG; }
    std::string Title() const override { return "Job"; }
    void Load(HWND) override {}
    bool Apply(HWND) override { return true; }
    INT_PTR Handle(HWND page, UINT message, WPARAM, LPARAM) override
    {
        return job.handle(page, message) ? TRUE : FALSE;
    }

    int progressShown = 0;
    int finished = 0;
    bool busyWhenFinished = true;
    int result = 0; // written by the work, read when it has finished
    int resultWhenFinished = 0;
    config::PageJob job;
};

// Waits without answering messages, so that whatever the worker posts meanwhile waits in the queue.
bool waitWithoutPumping(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!flag) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Sleep(2);
    }
    return true;
}

// A worker that tells of its progress many times while the page is busy elsewhere costs the page one
// repaint, not one per step; the page hears that the work is done only once the worker has ended, and
// then reads what it left. A second job on the same page is heard again.
TEST(PageJob, OneProgressMessageWaitsAtMostAndDoneComesAfterTheWorker)
{
    JobPage page;
    PageSheet sheet(page);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> told{false}, release{false};
        page.job.start(sheet.page(), [&](std::stop_token stop) {
            for (int i = 0; i < 1000; ++i)
                page.job.tellProgress();
            told = true;
            while (!release && !stop.stop_requested())
                Sleep(1);
            Sleep(20);
            page.result = round * 10;
        });
        EXPECT_TRUE(page.job.busy());
        const bool wasTold = waitWithoutPumping(told);
        release = true;
        ASSERT_TRUE(wasTold);
        ASSERT_TRUE(qxtest::pumpUntil([&] { return page.finished == round; }, 20s));
        EXPECT_EQ(page.progressShown, round);
        EXPECT_FALSE(page.busyWhenFinished);
        EXPECT_EQ(page.resultWhenFinished, round * 10);
    }
}

// With an interval, a second figure soon after the first is not posted: the page reads the latest one at
// the next message, or the work's end shows the whole.
TEST(PageJob, ProgressGoesAtMostOnceAnInterval)
{
    JobPage page(std::chrono::hours(1));
    PageSheet sheet(page);
    std::atomic<bool> shown{false};
    page.job.start(sheet.page(), [&](std::stop_token stop) {
        page.job.tellProgress();
        while (!shown && !stop.stop_requested())
            Sleep(1);
        page.job.tellProgress();
        page.job.tellProgress();
    });
    const bool first = qxtest::pumpUntil([&] { return page.progressShown == 1; }, 20s);
    shown = true;
    ASSERT_TRUE(first);
    ASSERT_TRUE(qxtest::pumpUntil([&] { return page.finished == 1; }, 20s));
    EXPECT_EQ(page.progressShown, 1);
}

// Closing the page asks the work to stop and waits for the worker: nothing runs on, or posts to, a page
// that is gone, and the page hears of no end.
TEST(PageJob, ClosingThePageStopsTheWorkAndWaitsForIt)
{
    JobPage page;
    std::optional<PageSheet> sheet(std::in_place, page);
    std::atomic<bool> running{false}, ended{false};
    page.job.start(sheet->page(), [&](std::stop_token stop) {
        running = true;
        while (!stop.stop_requested())
            Sleep(1);
        Sleep(50);
        page.job.tellProgress();
        ended = true;
    });
    ASSERT_TRUE(waitWithoutPumping(running));
    sheet.reset();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(page.job.busy());
    EXPECT_TRUE(page.job.stopRequested());
    qxtest::pumpFor(100ms);
    EXPECT_EQ(page.finished, 0);
    EXPECT_EQ(page.progressShown, 0);
}

// A job that gets no thread raises the system's error and leaves nothing running or posted.
TEST(PageJob, AJobThatGetsNoThreadRunsNothing)
{
    JobPage page;
    page.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    PageSheet sheet(page);
    bool ran = false;
    EXPECT_THROW(page.job.start(sheet.page(), [&](std::stop_token) { ran = true; }), std::system_error);
    EXPECT_FALSE(page.job.busy());
    qxtest::pumpFor(100ms);
    EXPECT_FALSE(ran);
    EXPECT_EQ(page.finished, 0);
}

// What the pages take for a number: digits, with a minus in front for a negative one, within the field's
// range; nothing else, so that a stray blank or sign is shown to the user rather than read as something.
TEST(PageNumber, OnlyAWholeDecimalNumberInItsRangeIsTaken)
{
    struct Case {
        const char* text;
        long long low, high;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        {"0", 0, 99999, 0},
        {"99999", 0, 99999, 99999},
        {"00042", 0, 99999, 42},
        {"100000", 0, 99999, std::nullopt},
        {"-1", 0, 99999, std::nullopt},
        {"-1", -5, 5, -1},
        {"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN},
        {"2147483648", INT32_MIN, INT32_MAX, std::nullopt},
        {"99999999999999999999", 0, 99999, std::nullopt},
        {"", 0, 99999, std::nullopt},
        {"+3", 0, 99999, std::nullopt},
        {" 3", 0, 99999, std::nullopt},
        {"3 ", 0, 99999, std::nullopt},
        {"3x", 0, 99999, std::nullopt},
        {"0x10", 0, 99999, std::nullopt},
        {"1.5", 0, 99999, std::nullopt},
        {"-", -5, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(config::wholeNumber(c.text, c.low, c.high), c.expected);
    }
}

} // namespace
