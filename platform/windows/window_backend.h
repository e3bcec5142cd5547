// The hook by which a toolkit (the Qt half of the platform layer) backs windows and runs the
// message queue inside its own event loop. A backend is installed per thread, on the thread
// whose windows it backs; without one, GetMessageW sleeps on a condition variable.
#pragma once

#include "platform/windows/window_api.h"

class LWindowBackend {
public:
    virtual ~LWindowBackend() = default;

    // The owning thread. Told after the window is in the registry and before WM_CREATE is sent:
    // the backend may build its native object, store it with SetWindowNative and fix the bounds
    // (cs carries the caller's raw values, CW_USEDEFAULT included).
    virtual void OnWindowCreated(HWND /*hWnd*/, const CREATESTRUCTW& /*cs*/) {}
    // The owning thread. Told after WM_DESTROY, while the registry still answers for the window;
    // children are told before their parent.
    virtual void OnWindowDestroyed(HWND /*hWnd*/) {}
    // The calling thread, from SendMessageW for a handle that names no window of this process:
    // true when the backend carried the message to another process's window (FindWindowW may
    // return such handles), with that window's answer in *pResult.
    virtual bool SendToOtherProcess(HWND /*hWnd*/, UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                    LRESULT* /*pResult*/)
    {
        return false;
    }

    // Any thread: a message was posted to the backend's thread. Called with the queue's lock held,
    // so it must only nudge the toolkit (post an event, wake its loop) and never call back into the
    // window layer.
    virtual void Wake() = 0;
    // The backend's thread, from GetMessageW when its queue holds nothing that matches: runs the
    // toolkit's events until Wake is called (or returns early; GetMessageW simply asks again).
    virtual void WaitForMessages() = 0;
};

// Installs pBackend for the calling thread (null removes it). The caller keeps ownership and must
// remove the backend before destroying it.
void SetWindowBackend(LWindowBackend* pBackend);
LWindowBackend* GetWindowBackend();

// Dispatches the calling thread's posted messages that are queued now (not those posted while
// this runs), so that posted messages keep reaching their windows while a modal dialog or a
// message box runs the toolkit's own loop. WM_QUIT stays queued. Returns the number dispatched.
int DispatchPendingMessages();
