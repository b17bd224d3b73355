/*
 * Keeps programs from changing the settings at the same time by means of a named system mutex.
 * take() makes or opens the mutex, tries it at once, and calls busy and waits in waitFor just when
 * another holder has it. Running out of time raises nothing: the lock comes back not held. The
 * system ties a mutex to the thread that took it, so the lock must be given up on that same
 * thread.
 */
#include "platform/SettingsLock.h"

#include "platform/SystemError.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

namespace {

[[noreturn]] void lockFailure(const char* what, DWORD code)
{
    throw std::runtime_error(std::string(what) +
                             " the lock that keeps two programs from changing the settings "
                             "at the same time: " +
                             systemErrorText(code));
}

// Paints and answers what is sent to the thread's windows; input and posted messages stay queued.
void answerWindows()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// WAIT_OBJECT_0, WAIT_ABANDONED or WAIT_TIMEOUT; WAIT_FAILED raises.
DWORD waitFor(HANDLE mutex, DWORD timeoutMs, SettingsLock::Waiting waiting)
{
    if (waiting == SettingsLock::Waiting::still) {
        const DWORD result = WaitForSingleObject(mutex, timeoutMs);
        if (result == WAIT_FAILED)
            lockFailure("cannot wait for", GetLastError());
        return result;
    }
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            // The limit covers the whole wait, not one round: with 1000 ms allowed and 300 already
            // spent, the next round gets 700.
            const ULONGLONG spent = GetTickCount64() - start;
            left = spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &mutex, FALSE, left, QS_PAINT | QS_SENDMESSAGE);
        // With a single handle, index 1 reports waiting messages and not the mutex.
        if (result == WAIT_OBJECT_0 + 1) {
            answerWindows();
            continue;
        }
        if (result == WAIT_FAILED)
            lockFailure("cannot wait for", GetLastError());
        return result == WAIT_ABANDONED_0 ? WAIT_ABANDONED : result;
    }
}

} // namespace

// The source is marked as not held, so its destructor does not release the mutex that this object
// now owns.
SettingsLock::SettingsLock(SettingsLock&& other) noexcept
    : m_mutex(std::move(other.m_mutex)), m_held(std::exchange(other.m_held, false)),
      m_previousHolderEnded(other.m_previousHolderEnded)
{}

SettingsLock& SettingsLock::operator=(SettingsLock&& other) noexcept
{
    if (this != &other) {
        giveUp();
        m_mutex = std::move(other.m_mutex);
        m_held = std::exchange(other.m_held, false);
        m_previousHolderEnded = other.m_previousHolderEnded;
    }
    return *this;
}

SettingsLock::~SettingsLock()
{
    giveUp();
}

void SettingsLock::giveUp()
{
    // Release comes before the handle is dropped, because closing a handle does not give up
    // ownership.
    if (m_held)
        ReleaseMutex(m_mutex.get());
    m_held = false;
    m_mutex.reset();
}

SettingsLock SettingsLock::take(DWORD timeoutMs, const std::function<void()>& busy, Waiting waiting)
{
    SettingsLock lock;
    lock.m_mutex.reset(CreateMutexA(nullptr, FALSE, kSettingsLockName));
    if (!lock.m_mutex)
        lockFailure("cannot make", GetLastError());
    DWORD result = WaitForSingleObject(lock.m_mutex.get(), 0);
    if (result == WAIT_FAILED)
        lockFailure("cannot wait for", GetLastError());
    if (result == WAIT_TIMEOUT && timeoutMs != 0) {
        if (busy)
            busy();
        result = waitFor(lock.m_mutex.get(), timeoutMs, waiting);
    }
    // An abandoned mutex is owned by the waiter all the same, so it counts as held and gets
    // released like any other.
    lock.m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    lock.m_previousHolderEnded = result == WAIT_ABANDONED;
    return lock;
}

} // namespace platform
