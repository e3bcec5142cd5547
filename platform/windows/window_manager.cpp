/*
 * Keeps the process-wide tables of window classes and windows and routes messages through
 * per-thread queues, in the shape of the Win32 window API. Each window belongs to the thread that
 * created it and shares that thread's queue: only that thread may send to or destroy it, while any
 * thread may post to it. Calls hold the manager's mutex only while they read or change records,
 * copy what they need, and release it before any window procedure or backend hook runs, so
 * procedures may call back into these functions. A thread's queue is made on its first call that
 * needs one and dropped from the table when the thread ends. A backend installed on that queue
 * replaces the condition-variable wait and is told when windows are created and destroyed.
 */
#include "platform/windows/window_manager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "platform/base/ascii_case.h"
#include "platform/kernel/kernel_api.h"
#include "platform/windows/window_backend.h"

HINSTANCE g_hInstance = nullptr;

namespace {

// Milliseconds of the steady clock, truncated to 32 bits, so the stamp wraps about every 49.7 days
// (2^32 ms).
DWORD MessageTime()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Removes the thread's queue from the table when the thread ends.
struct LQueueOwner {
    // Set by CurrentQueue; windows hold their own shared_ptr to the queue, so it outlives the
    // thread while any of them does.
    std::shared_ptr<LMessageQueue> pQueue;
    // Runs at thread exit; a thread that never made a queue never touches the table.
    ~LQueueOwner()
    {
        if (pQueue)
            LWindowManager::Instance().ForgetQueue(std::this_thread::get_id());
    }
};
thread_local LQueueOwner t_queueOwner;

} // namespace

LWindowManager& LWindowManager::Instance()
{
    static LWindowManager* s_pInstance = new LWindowManager();
    return *s_pInstance;
}

// Null for an unknown or destroyed handle; the pointer is valid only while Mutex() is held,
// because DestroyWindow erases the record.
LWindowManager::LWindowRecord* LWindowManager::FindLocked(HWND hWnd)
{
    auto it = m_windows.find(reinterpret_cast<std::uintptr_t>(hWnd));
    return it == m_windows.end() ? nullptr : it->second.get();
}

// Linear search with ASCII case folding, so "testwindow" finds a class registered as "TestWindow";
// a null name matches nothing.
std::shared_ptr<LWindowManager::LClassRecord> LWindowManager::FindClassLocked(LPCWSTR pszName)
{
    if (pszName == nullptr)
        return nullptr;
    for (const auto& p : m_classes) {
        if (AsciiEqualNoCase(p->name, pszName))
            return p;
    }
    return nullptr;
}

// Handles step by 4 from 0x10000: the first window gets 0x10000 and the second 0x10004. They are
// never null, never reused, and they increase with creation order, which is the order m_windows
// iterates in.
HWND LWindowManager::NewHandleLocked()
{
    const std::uintptr_t n = m_nNextHandle;
    m_nNextHandle += 4;
    return reinterpret_cast<HWND>(n);
}

// The fast path reads the thread_local without the lock. The slow path takes Mutex(), so callers
// must not hold it.
std::shared_ptr<LMessageQueue> LWindowManager::CurrentQueue()
{
    if (t_queueOwner.pQueue)
        return t_queueOwner.pQueue;
    auto pQueue = std::make_shared<LMessageQueue>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queues[std::this_thread::get_id()] = pQueue;
    }
    t_queueOwner.pQueue = pQueue;
    return pQueue;
}

void LWindowManager::ForgetQueue(std::thread::id id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues.erase(id);
}

// ---- classes

ATOM RegisterClassW(const WNDCLASSW* lpWndClass)
{
    // A missing procedure or an empty name fails with 0, the same answer as a duplicate.
    if (lpWndClass == nullptr || lpWndClass->lpfnWndProc == nullptr || lpWndClass->lpszClassName == nullptr
        || lpWndClass->lpszClassName[0] == L'\0')
        return 0;
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    // The duplicate check ignores case too, so registering "TESTWINDOW" after "TestWindow" fails.
    if (wm.FindClassLocked(lpWndClass->lpszClassName))
        return 0;
    auto p = std::make_shared<LWindowManager::LClassRecord>();
    p->wc = *lpWndClass;
    // The record owns its copy of the name and wc.lpszClassName is repointed at it, so the
    // caller's string may die after the call.
    p->name = lpWndClass->lpszClassName;
    p->wc.lpszClassName = p->name.c_str();
    // A resource name is copied too; a numeric one (MAKEINTRESOURCE) is kept as it is.
    if (reinterpret_cast<std::uintptr_t>(lpWndClass->lpszMenuName) > 0xFFFF) {
        p->menuName = lpWndClass->lpszMenuName;
        p->wc.lpszMenuName = p->menuName.c_str();
    }
    // The atom comes from the table size after the push: the first class gets 0xC001 and the third
    // 0xC003.
    wm.ClassesLocked().push_back(p);
    // Atoms start at 0xC000, as string atoms do on the original platform.
    return static_cast<ATOM>(0xC000 + (wm.ClassesLocked().size() & 0x3FFF));
}

// Fails for an unknown name or while any live window refers to the class; hInstance is not
// consulted.
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE /*hInstance*/)
{
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    auto p = wm.FindClassLocked(lpClassName);
    if (!p)
        return FALSE;
    // Compares record pointers, so a window created under a differently cased name still counts.
    for (const auto& w : wm.WindowsLocked()) {
        if (w.second->pClass == p)
            return FALSE;  // still in use
    }
    std::erase(wm.ClassesLocked(), p);
    return TRUE;
}

// lpWndClass may be null, which only tests whether the class exists; the returned lpszClassName
// points into the record.
BOOL GetClassInfoW(HINSTANCE /*hInstance*/, LPCWSTR lpClassName, WNDCLASSW* lpWndClass)
{
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    auto p = wm.FindClassLocked(lpClassName);
    if (!p)
        return FALSE;
    if (lpWndClass != nullptr)
        *lpWndClass = p->wc;
    return TRUE;
}

// ---- windows

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int x, int y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    LWindowManager& wm = LWindowManager::Instance();
    // Fetched before taking Mutex(): the slow path of CurrentQueue locks it, and std::mutex is not
    // recursive.
    std::shared_ptr<LMessageQueue> pQueue = wm.CurrentQueue();
    HWND hWnd = nullptr;
    {
        std::lock_guard<std::mutex> lock(wm.Mutex());
        auto pClass = wm.FindClassLocked(lpClassName);
        if (!pClass)
            return nullptr;
        if (hWndParent != nullptr && wm.FindLocked(hWndParent) == nullptr)
            return nullptr;
        auto rec = std::make_unique<LWindowManager::LWindowRecord>();
        // The record goes into the table before WM_CREATE, so IsWindow and the registry getters
        // already work inside the WM_CREATE handler.
        hWnd = wm.NewHandleLocked();
        rec->hWnd = hWnd;
        rec->pClass = pClass;
        rec->pfnProc = pClass->wc.lpfnWndProc;
        rec->title = lpWindowName != nullptr ? lpWindowName : L"";
        rec->dwStyle = dwStyle;
        rec->dwExStyle = dwExStyle;
        rec->hParent = hWndParent;
        rec->hMenu = hMenu;
        // Stored bounds turn each CW_USEDEFAULT field into 0, e.g. (CW_USEDEFAULT, 5, 100,
        // CW_USEDEFAULT) becomes {0, 5, 100, 0}. cs below keeps the raw values so a backend can
        // choose its own.
        rec->bounds = {x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                       nWidth == CW_USEDEFAULT ? 0 : nWidth, nHeight == CW_USEDEFAULT ? 0 : nHeight};
        // Fixes the owning thread; SendMessageW and DestroyWindow refuse any other thread.
        rec->thread = std::this_thread::get_id();
        rec->pQueue = pQueue;
        wm.WindowsLocked().emplace(reinterpret_cast<std::uintptr_t>(hWnd), std::move(rec));
    }

    // cs.lpszClass points at this copy, which lives until the function returns.
    std::wstring className = lpClassName;
    CREATESTRUCTW cs{};
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.cy = nHeight;
    cs.cx = nWidth;
    cs.y = y;
    cs.x = x;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpWindowName;
    cs.lpszClass = className.c_str();
    cs.dwExStyle = dwExStyle;

    // Called outside the lock, so the backend may call SetWindowBounds or SetWindowNative on the
    // new handle.
    if (LWindowBackend* pBackend = pQueue->GetBackend())
        pBackend->OnWindowCreated(hWnd, cs);
    const LRESULT r = SendMessageW(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    // An answer of -1 still gets WM_DESTROY through DestroyWindow, then yields null.
    if (r == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    return IsWindow(hWnd) ? hWnd : nullptr;  // WM_CREATE may have destroyed it
}

BOOL DestroyWindow(HWND hWnd)
{
    LWindowManager& wm = LWindowManager::Instance();
    std::vector<HWND> children;
    std::shared_ptr<LMessageQueue> pQueue;
    {
        std::lock_guard<std::mutex> lock(wm.Mutex());
        LWindowManager::LWindowRecord* rec = wm.FindLocked(hWnd);
        // FALSE for an unknown window, one already being destroyed, or one owned by another
        // thread. The flag stops re-entry, e.g. a WM_DESTROY handler that calls DestroyWindow on
        // its own window.
        if (rec == nullptr || rec->bDestroying || rec->thread != std::this_thread::get_id())
            return FALSE;
        rec->bDestroying = true;
        pQueue = rec->pQueue;
        // Children are gathered under the lock but destroyed after it is released, since each
        // destroy sends WM_DESTROY; the map's handle order puts siblings in creation order.
        for (const auto& w : wm.WindowsLocked()) {
            if (w.second->hParent == hWnd)
                children.push_back(w.second->hWnd);
        }
    }
    // The recursion makes the order deepest-first: for Top with children A (which has child A1)
    // and B, WM_DESTROY reaches A1, A, B and then Top.
    for (HWND hChild : children)
        DestroyWindow(hChild);
    SendMessageW(hWnd, WM_DESTROY, 0, 0);
    if (LWindowBackend* pBackend = pQueue->GetBackend())
        pBackend->OnWindowDestroyed(hWnd);
    {
        // The record is erased only after WM_DESTROY and the backend hook, so both can still read
        // the title, class and native pointer.
        std::lock_guard<std::mutex> lock(wm.Mutex());
        wm.WindowsLocked().erase(reinterpret_cast<std::uintptr_t>(hWnd));
    }
    // Last and outside the manager's lock; afterwards no post for hWnd is left in the queue, as
    // the destroy test checks.
    pQueue->RemoveWindow(hWnd);
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    if (hWnd == nullptr)
        return FALSE;
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    return wm.FindLocked(hWnd) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND hWnd)
{
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    LWindowManager::LWindowRecord* rec = wm.FindLocked(hWnd);
    return rec != nullptr ? rec->hParent : nullptr;
}

// Default handling covers only closing and the title; every other message answers 0.
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    switch (Msg) {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SETTEXT: {
        if (!IsWindow(hWnd))
            return FALSE;
        const auto* psz = reinterpret_cast<LPCWSTR>(lParam);
        // A null text sets an empty title.
        SetWindowTitle(hWnd, psz != nullptr ? psz : L"");
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* pBuffer = reinterpret_cast<LPWSTR>(lParam);
        // wParam is the buffer capacity in characters including the terminator; zero leaves the
        // buffer untouched.
        if (pBuffer == nullptr || wParam == 0)
            return 0;
        const std::wstring title = GetWindowTitle(hWnd);
        // Copies at most wParam - 1 characters: title "Hello" with wParam 4 gives n = 3, buffer
        // "Hel" and answer 3.
        const std::size_t n = std::min<std::size_t>(title.size(), wParam - 1);
        std::wmemcpy(pBuffer, title.data(), n);
        pBuffer[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        // Length without terminator, e.g. 5 for "Hello"; an unknown window answers 0.
        return static_cast<LRESULT>(GetWindowTitle(hWnd).size());
    default:
        return 0;
    }
}

// The named negative indices select record fields. Any other negative index changes nothing and
// answers 0. A non-negative index is a free slot in words, created on first write with 0 as its
// previous value.
LONG_PTR SetWindowLongW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    LWindowManager::LWindowRecord* rec = wm.FindLocked(hWnd);
    if (rec == nullptr)
        return 0;
    LONG_PTR old = 0;
    switch (nIndex) {
    case GWL_USERDATA:
        old = rec->nUserData;
        rec->nUserData = dwNewLong;
        break;
    case GWL_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(rec->pfnProc);
        // A zero procedure is refused, but the current one is still answered.
        if (dwNewLong != 0)
            rec->pfnProc = reinterpret_cast<WNDPROC>(dwNewLong);
        break;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(rec->dwStyle);
        rec->dwStyle = static_cast<DWORD>(dwNewLong);
        break;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(rec->dwExStyle);
        rec->dwExStyle = static_cast<DWORD>(dwNewLong);
        break;
    // GWL_ID shares hMenu, which GetWindowChildId reads as the child id.
    case GWL_ID:
        old = reinterpret_cast<LONG_PTR>(rec->hMenu);
        rec->hMenu = reinterpret_cast<HMENU>(dwNewLong);
        break;
    default:
        if (nIndex < 0)
            return 0;
        old = rec->words[nIndex];
        rec->words[nIndex] = dwNewLong;
        break;
    }
    return old;
}

LONG_PTR GetWindowLongW(HWND hWnd, int nIndex)
{
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    LWindowManager::LWindowRecord* rec = wm.FindLocked(hWnd);
    if (rec == nullptr)
        return 0;
    switch (nIndex) {
    case GWL_USERDATA: return rec->nUserData;
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(rec->pfnProc);
    case GWL_STYLE: return static_cast<LONG_PTR>(rec->dwStyle);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(rec->dwExStyle);
    case GWL_ID: return reinterpret_cast<LONG_PTR>(rec->hMenu);
    default: {
        if (nIndex < 0)
            return 0;
        // find rather than operator[], so a read never adds a slot; an unset slot answers 0.
        auto it = rec->words.find(nIndex);
        return it == rec->words.end() ? 0 : it->second;
    }
    }
}

// ---- messages

namespace {
// Queues this thread posted to and has not woken yet (see PostMessageW).
thread_local std::vector<std::shared_ptr<LMessageQueue>> t_postedQueues;

void WakePostedQueues(void* /*pContext*/)
{
    // A wake posts nothing, so the list stays as it is while it is walked; cleared, it keeps its
    // room, and later posts allocate nothing.
    for (const std::shared_ptr<LMessageQueue>& pQueue : t_postedQueues)
        pQueue->Wake();
    // A queue posted to several times in one batch is listed, and woken, once per post.
    t_postedQueues.clear();
}
}  // namespace

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    LWindowManager& wm = LWindowManager::Instance();
    std::shared_ptr<LMessageQueue> pQueue;
    // A null window posts to the calling thread's own queue, as PostQuitMessage does;
    // DispatchMessageW skips such messages.
    if (hWnd == nullptr) {
        pQueue = wm.CurrentQueue();
    } else {
        std::lock_guard<std::mutex> lock(wm.Mutex());
        LWindowManager::LWindowRecord* rec = wm.FindLocked(hWnd);
        // An unknown or destroyed window gets FALSE and nothing is queued.
        if (rec == nullptr)
            return FALSE;
        pQueue = rec->pQueue;
    }
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = Msg;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = MessageTime();
    // Queued at once, whatever critical sections are held; only the wake is deferred.
    pQueue->Add(msg);
    // A thread that posts while it holds a critical section wakes the owner once it has let go of
    // them all: the owner's first act is often to take the same lock (a player's position), and
    // woken now it would preempt this thread only to wait for it.
    const bool bFirst = t_postedQueues.empty();  // the wake of the first one wakes them all
    // Only the first post of a batch registers the callback; later posts join the list and are
    // woken by that same call, which clears it.
    t_postedQueues.push_back(std::move(pQueue));
    if (bFirst)
        RunWhenCriticalSectionsLeft(&WakePostedQueues, nullptr);
    return TRUE;
}

// Calls the procedure directly on the calling thread, not through a queue; a window of another
// thread answers 0 and its procedure never runs.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC pfnProc = nullptr;
    {
        LWindowManager& wm = LWindowManager::Instance();
        std::lock_guard<std::mutex> lock(wm.Mutex());
        LWindowManager::LWindowRecord* rec = wm.FindLocked(hWnd);
        if (rec != nullptr && rec->thread != std::this_thread::get_id())
            return 0;
        if (rec != nullptr)
            pfnProc = rec->pfnProc;
    }
    // The procedure was copied under the lock and is called after the lock is released, so it may
    // re-enter any function here.
    if (pfnProc != nullptr)
        return pfnProc(hWnd, Msg, wParam, lParam);
    // Perhaps another process's window, which only the backend can reach.
    LRESULT result = 0;
    // GetWindowBackend reads the calling thread's queue and makes one if needed; a null hWnd never
    // reaches the backend.
    LWindowBackend* pBackend = GetWindowBackend();
    if (hWnd != nullptr && pBackend != nullptr && pBackend->SendToOtherProcess(hWnd, Msg, wParam, lParam, &result))
        return result;
    return 0;
}

// Loops until a matching message is taken and answers FALSE only for WM_QUIT, whose wParam carries
// the exit code.
BOOL GetMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    std::shared_ptr<LMessageQueue> pQueue = LWindowManager::Instance().CurrentQueue();
    for (;;) {
        std::uint64_t nSerial = 0;
        // true removes the message; the serial Take fills in is passed to WaitForPost below.
        if (pQueue->Take(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, &nSerial))
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        RunCriticalSectionDeferrals();  // posts this thread made wake their owners before it waits
        // With a backend, the wait runs the toolkit's events until Wake. Either way the loop tries
        // Take again, so an early return only costs another pass.
        if (LWindowBackend* pBackend = pQueue->GetBackend())
            pBackend->WaitForMessages();
        else
            pQueue->WaitForPost(nSerial);
    }
}

BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    std::shared_ptr<LMessageQueue> pQueue = LWindowManager::Instance().CurrentQueue();
    // Never waits; only the PM_REMOVE bit decides removal, so PM_NOREMOVE leaves the message for
    // the next call.
    return pQueue->Take(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* /*lpMsg*/)
{
    // Produces no character messages.
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* lpMsg)
{
    // Thread messages, whose hwnd is null (WM_QUIT among them), are not dispatched and answer 0.
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr)
        return 0;
    return SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void PostQuitMessage(int nExitCode)
{
    // Goes to this thread's own queue with the exit code in wParam; GetMessageW then answers
    // FALSE.
    PostMessageW(nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}

// ---- backend

void SetWindowBackend(LWindowBackend* pBackend)
{
    // Stored on the calling thread's queue, so only that thread's GetMessageW and windows see it.
    LWindowManager::Instance().CurrentQueue()->SetBackend(pBackend);
}

LWindowBackend* GetWindowBackend()
{
    return LWindowManager::Instance().CurrentQueue()->GetBackend();
}

int DispatchPendingMessages()
{
    std::shared_ptr<LMessageQueue> pQueue = LWindowManager::Instance().CurrentQueue();
    // The count is taken first, so posts that arrive during dispatch wait for a later call: with 2
    // queued at the start and a third posted by a handler, 2 are dispatched. The loop also stops
    // once TakeNonQuit finds nothing but WM_QUIT.
    std::size_t nPending = pQueue->Size();
    int nDispatched = 0;
    MSG msg{};
    while (nPending-- > 0 && pQueue->TakeNonQuit(&msg)) {
        DispatchMessageW(&msg);
        ++nDispatched;
    }
    return nDispatched;
}

// ---- registry accessors

namespace {

// Runs read on the record under the lock and answers fallback for an unknown handle; read must not
// call back into the manager, which would lock the non-recursive mutex again.
template <typename T, typename F>
T ReadRecord(HWND hWnd, T fallback, F read)
{
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    const LWindowManager::LWindowRecord* rec = wm.FindLocked(hWnd);
    return rec != nullptr ? read(*rec) : fallback;
}

// An unknown handle is ignored without a trace.
template <typename F>
void WriteRecord(HWND hWnd, F write)
{
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    if (LWindowManager::LWindowRecord* rec = wm.FindLocked(hWnd))
        write(*rec);
}

using Rec = LWindowManager::LWindowRecord;

} // namespace

void* GetWindowNative(HWND hWnd)
{
    return ReadRecord<void*>(hWnd, nullptr, [](const Rec& r) { return r.pNative; });
}

void SetWindowNative(HWND hWnd, void* pNative)
{
    WriteRecord(hWnd, [pNative](Rec& r) { r.pNative = pNative; });
}

std::wstring GetWindowClassName(HWND hWnd)
{
    // An empty name stands for no such window, which the backend test relies on.
    return ReadRecord<std::wstring>(hWnd, {}, [](const Rec& r) { return r.pClass->name; });
}

bool GetWindowClass(HWND hWnd, WNDCLASSW* pClass)
{
    return ReadRecord<bool>(hWnd, false, [pClass](const Rec& r) {
        if (pClass != nullptr)
            *pClass = r.pClass->wc;
        return true;
    });
}

std::wstring GetWindowTitle(HWND hWnd)
{
    return ReadRecord<std::wstring>(hWnd, {}, [](const Rec& r) { return r.title; });
}

void SetWindowTitle(HWND hWnd, const std::wstring& title)
{
    WriteRecord(hWnd, [&title](Rec& r) { r.title = title; });
}

DWORD GetWindowStyle(HWND hWnd)
{
    return ReadRecord<DWORD>(hWnd, 0, [](const Rec& r) { return r.dwStyle; });
}

int GetWindowChildId(HWND hWnd)
{
    return ReadRecord<int>(hWnd, 0, [](const Rec& r) {
        // hMenu counts as the child id only with WS_CHILD, so a popup created with id 5 answers 0.
        return (r.dwStyle & WS_CHILD) != 0 ? static_cast<int>(reinterpret_cast<std::intptr_t>(r.hMenu)) : 0;
    });
}

std::thread::id GetWindowThread(HWND hWnd)
{
    return ReadRecord<std::thread::id>(hWnd, {}, [](const Rec& r) { return r.thread; });
}

LWindowBounds GetWindowBounds(HWND hWnd)
{
    return ReadRecord<LWindowBounds>(hWnd, {}, [](const Rec& r) { return r.bounds; });
}

void SetWindowBounds(HWND hWnd, const LWindowBounds& bounds)
{
    WriteRecord(hWnd, [&bounds](Rec& r) { r.bounds = bounds; });
}

std::vector<HWND> GetWindowChildren(HWND hWnd)
{
    std::vector<HWND> result;
    // A null parent answers an empty list rather than the top-level windows.
    if (hWnd == nullptr)
        return result;
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    // Map order is handle order, so children come in creation order.
    for (const auto& w : wm.WindowsLocked()) {
        if (w.second->hParent == hWnd)
            result.push_back(w.second->hWnd);
    }
    return result;
}

std::vector<HWND> GetTopLevelWindows()
{
    std::vector<HWND> result;
    LWindowManager& wm = LWindowManager::Instance();
    std::lock_guard<std::mutex> lock(wm.Mutex());
    for (const auto& w : wm.WindowsLocked()) {
        // Only windows with no parent; a popup given a parent is not listed here.
        if (w.second->hParent == nullptr)
            result.push_back(w.second->hWnd);
    }
    return result;
}
