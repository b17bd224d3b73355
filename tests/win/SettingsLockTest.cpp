#include "platform/SettingsLock.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using platform::SettingsLock;

namespace {

// Runs `work` on a thread of its own and waits for it to end: a mutex belongs to the thread that took it.
template <typename Work> void onAnotherThread(Work work)
{
    std::thread(work).join();
}

} // namespace

// A writer that ended while it held the lock (killed, or its thread gone) leaves it to the next one, who
// hears that the last writer may have stopped half-way; the wait's answer is never taken for a failure.
TEST(SettingsLock, AWriterThatEndedHoldingTheLockLeavesItToTheNext)
{
    onAnotherThread([] {
        SettingsLock lock = SettingsLock::take(1000);
        ASSERT_TRUE(lock.held());
        // The thread ends without giving the lock up, as a killed writer does.
        new SettingsLock(std::move(lock));
    });
    bool waited = false;
    const SettingsLock next = SettingsLock::take(1000, [&] { waited = true; });
    EXPECT_TRUE(next.held());
    EXPECT_TRUE(next.previousHolderEnded());
    EXPECT_FALSE(waited);
    const SettingsLock again = SettingsLock::take(0);
    EXPECT_TRUE(again.held()) << "the thread that holds the lock may take it again";
    EXPECT_FALSE(again.previousHolderEnded());
}

// While one writer holds the lock, another waits no longer than it was told, says once that it waits, and
// is not given the lock; once the first gives it up, it is free.
TEST(SettingsLock, AWaitEndsAtItsBoundAndTheLockIsFreeOnceGivenUp)
{
    for (const auto waiting : {SettingsLock::Waiting::still, SettingsLock::Waiting::answeringWindows}) {
        SCOPED_TRACE(waiting == SettingsLock::Waiting::still ? "still" : "answering windows");
        std::optional<SettingsLock> held = SettingsLock::take(1000);
        ASSERT_TRUE(held->held());
        onAnotherThread([&] {
            int said = 0;
            const SettingsLock other = SettingsLock::take(
                50, [&] { ++said; }, waiting);
            EXPECT_FALSE(other.held());
            EXPECT_EQ(said, 1);
        });
        held.reset();
        onAnotherThread([&] {
            int said = 0;
            const SettingsLock other = SettingsLock::take(
                1000, [&] { ++said; }, waiting);
            EXPECT_TRUE(other.held());
            EXPECT_EQ(said, 0);
        });
    }
}
