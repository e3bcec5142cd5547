// Events of the kernel layer: unnamed, manual or automatic reset. Implemented in event_object.cpp.
// Any thread.
#pragma once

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
