#include "platform/Timer.h"

#include "platform/SystemError.h"

#include "PumpMessages.h"

#include <gtest/gtest.h>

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
