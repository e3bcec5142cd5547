// Base of the kernel objects a thread can wait for (events, threads). Every signal state lives
// under one process-wide kernel lock with one condition variable: waits over several handles
// then need no per-object bookkeeping, and the handful of objects this program uses makes the
// shared wake-ups cheap. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/kernel/kernel_object.h"

class LWaitableObject : public LKernelObject {
public:
    static std::mutex& KernelMutex();
    // Notified (all) whenever any object may have become signalled.
    static std::condition_variable& KernelSignal();

    // With KernelMutex held.
    virtual bool IsSignalledLocked() const = 0;
    // A wait was satisfied by this object (an auto-reset event clears itself).
    virtual void OnWaitSatisfiedLocked() {}
    // When a waiting thread has something to run for this object (EventSetDue); max when nothing.
    virtual std::chrono::steady_clock::time_point DueLocked() const
    {
        return std::chrono::steady_clock::time_point::max();
    }
    // Runs what is due (see DueLocked) on the calling thread, letting go of lock meanwhile.
    virtual void RunDue(std::unique_lock<std::mutex>& /*lock*/) {}

    static LWaitableObject* FromWaitHandle(HANDLE h);
};
