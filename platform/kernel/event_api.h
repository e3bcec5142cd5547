// Events of the kernel layer: unnamed, manual or automatic reset. Implemented in event_object.cpp.
// Any thread.
#pragma once

#include <chrono>

#include "platform/kernel/kernel_object.h"

struct SECURITY_ATTRIBUTES;

inline constexpr DWORD EVENT_PULSE = 1;
inline constexpr DWORD EVENT_RESET = 2;
inline constexpr DWORD EVENT_SET = 3;

// Unnamed events only: a name makes the call fail (null).
HANDLE CreateEventW(SECURITY_ATTRIBUTES* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
// EVENT_SET signals, EVENT_RESET clears. EVENT_PULSE is not supported; it and any other code, or a
// handle that is not an event, give FALSE.
BOOL EventModify(HANDLE hEvent, DWORD func);
inline BOOL SetEvent(HANDLE h) { return EventModify(h, EVENT_SET); }
inline BOOL ResetEvent(HANDLE h) { return EventModify(h, EVENT_RESET); }

// This platform's own: what a thread waiting for an event does at a set time (EventSetDue).
class LDueAction {
public:
    // On the waiting thread, with no lock of the kernel's held; it may set the event, and set the
    // action's next time (EventSetDue), but not take it back.
    virtual void OnDue() = 0;

protected:
    ~LDueAction() = default;
};

// This platform's own: from `at` on, a thread that waits for hEvent (WaitForSingleObject,
// WaitForMultipleObjects) runs pAction->OnDue() once before it looks at the event again, and
// sleeps no longer than until then; with nobody waiting it runs at the next such wait. It lets
// whoever signals an event at a known time (a device handing back a block once it has been heard)
// leave the waking to the waiting thread instead of waking a thread of its own first. One action
// per event; at time_point::max() nothing is due. pAction null takes the action back: once this
// returns no run of it is under way (so not from the action itself). FALSE for a handle that is
// not an event.
BOOL EventSetDue(HANDLE hEvent, std::chrono::steady_clock::time_point at, LDueAction* pAction);
