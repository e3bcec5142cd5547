// Base of every object that a HANDLE stands for in the platform layer (files, events, threads),
// and CloseHandle, which releases any of them. Any thread may close a handle it owns.
#pragma once

#include "platform/win_types.h"

class LKernelObject {
public:
    LKernelObject() = default;
    LKernelObject(const LKernelObject&) = delete;
    LKernelObject& operator=(const LKernelObject&) = delete;
    virtual ~LKernelObject() = default;

    // Called by CloseHandle. The default destroys the object; an object that must outlive its
    // handle (a thread still running) overrides this and arranges its own end.
    virtual void CloseFromHandle() { delete this; }

    static HANDLE ToHandle(LKernelObject* pObject) { return static_cast<HANDLE>(pObject); }
    static LKernelObject* FromHandle(HANDLE h)
    {
        if (h == nullptr || h == INVALID_HANDLE_VALUE)
            return nullptr;
        return static_cast<LKernelObject*>(h);
    }
};

// Releases the object behind h. FALSE for a null or invalid handle.
BOOL CloseHandle(HANDLE h);
