#include "platform/Timer.h"

#include "platform/SystemError.h"

#include "BoxWatcher.h"
#include "PumpMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

using namespace std::chrono_literals;
using platform::Timer;
using qxtest::pumpFor;
using qxtest::pumpUntil;

TEST(Timer_Ticks, EnabledTimerTicksRepeatedly)
{
    Timer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(20);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 3; }, 2s)) << ticks;
}

TEST(Timer_Ticks, DisabledTimerNeverTicks)
{
    Timer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(10);
    timer.SetEnabled(false);
    pumpFor(150ms);
    EXPECT_EQ(0, ticks);

    timer.SetEnabled(true);
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 1; }, 2s));
}

// The event check shortens a 15 s interval to 10 ms while an alert is open and expects the next
// check right after it enables the timer again: the new interval must replace the running count.
TEST(Timer_Interval, ChangingTheIntervalWhileRunningRestartsWithTheNewOne)
{
    Timer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(10000);
    pumpFor(30ms);
    timer.SetInterval(15);
    EXPECT_EQ(15u, timer.Interval());
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 2; }, 2s)) << "the 10 s count was kept";
}

TEST(Timer_Interval, LongIntervalDoesNotTickEarly)
{
    Timer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(10000);
    pumpFor(200ms);
    EXPECT_EQ(0, ticks);
}

TEST(Timer_Handler, DisablingFromTheHandlerStopsFurtherTicks)
{
    Timer timer;
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        timer.SetEnabled(false);
    };
    timer.SetInterval(10);
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 1; }, 2s));
    pumpFor(150ms);
    EXPECT_EQ(1, ticks);
    EXPECT_FALSE(timer.Enabled());
}

TEST(Timer_Handler, TwoTimersTickIndependently)
{
    Timer fast;
    Timer slow;
    int fastTicks = 0;
    int slowTicks = 0;
    fast.OnTimer = [&] { ++fastTicks; };
    slow.OnTimer = [&] { ++slowTicks; };
    fast.SetInterval(10);
    slow.SetInterval(10000);
    EXPECT_TRUE(pumpUntil([&] { return fastTicks >= 3; }, 2s));
    EXPECT_EQ(0, slowTicks);
}

// A handler that runs a nested loop (as an alert or a message box does) is not called again from that loop,
// however many intervals pass in it; the timer ticks again once the handler has returned.
TEST(Timer_Handler, NeverRunsInsideItselfWhileItsOwnLoopRuns)
{
    Timer timer;
    Timer witness;
    int witnessTicks = 0;
    witness.OnTimer = [&] { ++witnessTicks; };
    witness.SetInterval(10);
    int calls = 0, depth = 0, deepest = 0;
    bool loopTicked = false;
    timer.OnTimer = [&] {
        ++calls;
        deepest = std::max(deepest, ++depth);
        if (calls == 1) {
            const int from = witnessTicks;
            loopTicked = pumpUntil([&] { return witnessTicks >= from + 5; }, 5s);
        }
        --depth;
    };
    timer.SetInterval(10);
    EXPECT_TRUE(pumpUntil([&] { return calls >= 2 && depth == 0; }, 5s)) << calls;
    EXPECT_TRUE(loopTicked) << "the nested loop ran five intervals of the other timer";
    EXPECT_EQ(1, deepest) << "the handler ran inside itself";
}

// A handler that fails shows the error box; the intervals that pass while that box is open call the handler
// no more, so a failure that lasts adds no second box on top of the first.
TEST(Timer_Handler, FailingHandlerShowsOneBoxAtATime)
{
    Timer timer;
    Timer witness;
    std::atomic<int> witnessTicks{0}, seenAt{0};
    std::atomic<bool> failing{true};
    witness.OnTimer = [&] { ++witnessTicks; };
    witness.SetInterval(10);
    int calls = 0;
    timer.OnTimer = [&] {
        ++calls;
        if (failing)
            throw std::runtime_error("The check failed");
    };
    // Each box stays open for five intervals of the other timer; the failure ends with the first answer.
    qxtest::BoxWatcher boxes(
        [&] {
            if (witnessTicks < seenAt + 5)
                return false;
            failing = false;
            return true;
        },
        [&](int count) {
            seenAt = witnessTicks.load();
            // A second box is the fault; ending the failure keeps it from piling up without end.
            if (count >= 2)
                failing = false;
        });
    timer.SetInterval(10);
    EXPECT_TRUE(pumpUntil([&] { return calls >= 2 && !failing && boxes.open() == 0; }, 10s)) << calls;
    timer.SetEnabled(false);
    boxes.stop();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"The check failed."});
}

// A timer the system refuses (here: its window is gone) is an error with the system's reason, not a
// timer that silently never ticks.
TEST(Timer_Failure, RefusedTimerThrowsWithTheSystemsReason)
{
    HWND gone = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, gone);
    DestroyWindow(gone);
    // The reason as the system gives it: ERROR_INVALID_WINDOW_HANDLE on Windows, ERROR_INVALID_HANDLE
    // under Wine 8.
    SetLastError(0);
    ASSERT_EQ(0u, SetTimer(gone, 1, 100, nullptr));
    const DWORD reason = GetLastError();
    ASSERT_NE(0u, reason);
    try {
        platform::startWindowTimer(gone, 1, 100);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find(platform::systemErrorText(reason)))
            << error.what();
    }
}
