#pragma once

// The read-ahead's size lookup (for a check's totals) replaced, while this object lives, by one that
// stands for a path on a server that answers slowly: each call waits until the test opens the gate
// (or a long bound passes, so that a fault fails the test instead of hanging it). The calls that
// began and ended are counted, so a test can tell whether a stop waited for the slow path.

#include "logon/CRCCheck.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qxtest {

class SlowSizeLookup {
public:
    // A call held longer than this ends on its own.
    static constexpr std::chrono::seconds kHeldAtMost{10};

    explicit SlowSizeLookup(bool slow = true) : m_gate(std::make_shared<Gate>())
    {
        m_gate->open = !slow;
        setAheadSizeLookup([gate = m_gate](const std::string& name) {
            {
                std::unique_lock<std::mutex> lock(gate->mutex);
                ++gate->entered;
                gate->changed.notify_all();
                gate->changed.wait_for(lock, kHeldAtMost, [&] { return gate->open; });
            }
            const std::uint64_t size = directoryFileSize(name);
            ++gate->left;
            return size;
        });
    }
    ~SlowSizeLookup()
    {
        open();
        setAheadSizeLookup({});
    }
    SlowSizeLookup(const SlowSizeLookup&) = delete;
    SlowSizeLookup& operator=(const SlowSizeLookup&) = delete;

    // Waits until a call has begun; false after `bound`.
    bool waitEntered(std::chrono::milliseconds bound) const
    {
        std::unique_lock<std::mutex> lock(m_gate->mutex);
        return m_gate->changed.wait_for(lock, bound, [&] { return m_gate->entered > 0; });
    }
    void open() const
    {
        std::lock_guard<std::mutex> lock(m_gate->mutex);
        m_gate->open = true;
        m_gate->changed.notify_all();
    }
    int entered() const
    {
        std::lock_guard<std::mutex> lock(m_gate->mutex);
        return m_gate->entered;
    }
    int left() const { return m_gate->left; }

private:
    // Shared with the lookup, which a stopped check may leave running after this object is gone.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int entered = 0;
        std::atomic<int> left{0};
    };
    std::shared_ptr<Gate> m_gate;
};

} // namespace qxtest
