/*
 * Exercises the window manager through its public calls: class registration, creation and
 * destruction order, window words, default processing, queue filtering, cross-thread posting and
 * the backend hooks. The first SetUp registers one class that every later test reuses; it routes
 * each message to TestProc, which logs the call and its thread in g_calls. Tests then compare
 * those logs. Each test starts from an empty log and a drained main-thread queue and destroys the
 * windows it made. The backend tests install LFakeBackend on the main thread and remove it before
 * it goes out of scope.
 */
#include "platform/windows/window_manager.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/kernel_api.h"
#include "platform/windows/window_backend.h"
#include "platform/windows/window_registry.h"

namespace {

// Every call to the test procedure, in order, with the thread it ran on.
struct LCall {
    HWND hWnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
};
std::vector<LCall> g_calls;  // read only when no other thread runs a procedure
// Guards pushes from procedures; reads on the test thread skip it.
std::mutex g_callsMutex;
// What TestProc answers to WM_CREATE; -1 makes creation fail.
LRESULT g_nCreateAnswer = 0;
// lpCreateParams of the last WM_CREATE, to check that CreateWindowExW passes lpParam through.
LPVOID g_pCreateParams = nullptr;

// Logs each call before handling it, then falls back to DefWindowProcW so WM_SETTEXT, WM_GETTEXT
// and WM_CLOSE get default behaviour.
LRESULT TestProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        g_calls.push_back({hWnd, msg, wParam, lParam, std::this_thread::get_id()});
    }
    if (msg == WM_CREATE) {
        g_pCreateParams = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
        return g_nCreateAnswer;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_nCreateAnswer = 0;
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = L"TestWindow";
        RegisterClassW(&wc);  // already there after the first test
        // Leave no stale posts from an earlier test.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    static HWND Make(HWND hParent = nullptr, DWORD style = 0, int id = 0, LPCWSTR title = L"t")
    {
        // The lower-case class name exercises case-insensitive lookup on every creation; the
        // creation test checks bounds 1, 2, 3, 4 and the id carried in hMenu.
        return CreateWindowExW(0, L"testwindow", title, style, 1, 2, 3, 4, hParent,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), g_hInstance, nullptr);
    }
    static std::vector<UINT> Messages(HWND h)
    {
        std::vector<UINT> v;
        for (const LCall& c : g_calls) {
            if (c.hWnd == h)
                v.push_back(c.msg);
        }
        return v;
    }
};

TEST_F(WindowManagerTest, ClassesAreFoundWithoutRegardToCaseAndRegisteredOnce)
{
    WNDCLASSW wc{};
    ASSERT_TRUE(GetClassInfoW(nullptr, L"TESTWINDOW", &wc));
    EXPECT_EQ(wc.lpfnWndProc, &TestProc);
    // The name comes back as registered, not as asked.
    EXPECT_STREQ(wc.lpszClassName, L"TestWindow");
    EXPECT_EQ(RegisterClassW(&wc), 0) << "a second class of the same name";
    EXPECT_FALSE(GetClassInfoW(nullptr, L"NoSuchClass", &wc));
    // An unknown class leaves no record and gives null.
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);

    WNDCLASSW other{};
    other.lpfnWndProc = TestProc;
    other.lpszClassName = L"Transient";
    ASSERT_NE(RegisterClassW(&other), 0);
    HWND h = CreateWindowExW(0, L"transient", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Refused while h lives; accepted after the destroy, with the name's case ignored.
    EXPECT_FALSE(UnregisterClassW(L"Transient", nullptr)) << "in use by a window";
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClassW(L"TRANSIENT", nullptr));
    EXPECT_FALSE(GetClassInfoW(nullptr, L"Transient", &wc));
}

TEST_F(WindowManagerTest, CreateSendsWmCreateBeforeReturningAndRecordsTheWindow)
{
    int tag = 0;
    HWND hParent = CreateWindowExW(0, L"TestWindow", L"Parent", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, nullptr, nullptr, g_hInstance, &tag);
    ASSERT_NE(hParent, nullptr);
    // WM_CREATE is the only message sent before CreateWindowExW returns.
    EXPECT_EQ(Messages(hParent), std::vector<UINT>{WM_CREATE});
    EXPECT_EQ(g_pCreateParams, &tag);
    HWND hChild = Make(hParent, WS_CHILD | WS_VISIBLE, 77, L"Child");
    HWND hOwned = Make(hParent, WS_POPUP, 5);

    EXPECT_EQ(GetWindowClassName(hChild), L"TestWindow");
    EXPECT_EQ(GetWindowTitle(hParent), L"Parent");
    EXPECT_EQ(GetWindowStyle(hChild), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(GetWindowChildId(hChild), 77);
    EXPECT_EQ(GetWindowChildId(hOwned), 0) << "hMenu of a window that is not a child is no id";
    EXPECT_EQ(GetParent(hChild), hParent);
    const LWindowBounds b = GetWindowBounds(hChild);
    EXPECT_EQ((std::vector<int>{b.x, b.y, b.cx, b.cy}), (std::vector<int>{1, 2, 3, 4}));
    const LWindowBounds d = GetWindowBounds(hParent);
    // With no backend, CW_USEDEFAULT everywhere leaves all stored bounds at zero.
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.cx, d.cy}), (std::vector<int>{0, 0, 0, 0}));
    // Creation order, since handles increase.
    EXPECT_EQ(GetWindowChildren(hParent), (std::vector<HWND>{hChild, hOwned}));
    int native = 0;
    SetWindowNative(hChild, &native);
    EXPECT_EQ(GetWindowNative(hChild), &native);
    // Destroying the parent takes both of its children with it.
    DestroyWindow(hParent);
}

TEST_F(WindowManagerTest, CreateAnsweredWithMinusOneGivesNullAndDestroys)
{
    g_nCreateAnswer = -1;
    EXPECT_EQ(Make(), nullptr);
    // Exactly two calls, WM_CREATE answered -1 and then WM_DESTROY; the handle is read from the
    // first.
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].msg, static_cast<UINT>(WM_DESTROY));
    EXPECT_FALSE(IsWindow(g_calls[0].hWnd));
}

TEST_F(WindowManagerTest, DestroyReachesChildrenDeepestFirstAndForgetsEveryone)
{
    HWND hTop = Make();
    HWND hA = Make(hTop, WS_CHILD, 1);
    HWND hA1 = Make(hA, WS_CHILD, 2);
    HWND hB = Make(hTop, WS_CHILD, 3);
    g_calls.clear();
    // A post is left pending for the deepest child so the destroy must drop it.
    ASSERT_TRUE(PostMessageW(hA1, WM_USER, 0, 0));
    ASSERT_TRUE(DestroyWindow(hTop));

    std::vector<HWND> order;
    for (const LCall& c : g_calls) {
        EXPECT_EQ(c.msg, static_cast<UINT>(WM_DESTROY));
        order.push_back(c.hWnd);
    }
    EXPECT_EQ(order, (std::vector<HWND>{hA1, hA, hB, hTop}));
    for (HWND h : {hTop, hA, hA1, hB})
        EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindow(nullptr));
    // Once destroyed, every call treats the handles as unknown.
    EXPECT_FALSE(DestroyWindow(hTop));
    EXPECT_FALSE(PostMessageW(hA1, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageW(hTop, WM_USER, 0, 0), 0);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "the post to a destroyed window went with it";
    EXPECT_EQ(GetWindowTitle(hTop), L"");
}

TEST_F(WindowManagerTest, WindowWordsArePointerSizedAndSeparate)
{
    HWND h = Make();
    // Wider than 32 bits, so losing the upper half of the word would show.
    const auto big = static_cast<LONG_PTR>(0x123456789abcdefLL);
    EXPECT_EQ(SetWindowLongW(h, GWL_USERDATA, big), 0);
    // Free slots are separate from each other and from GWL_USERDATA.
    EXPECT_EQ(SetWindowLongW(h, DWL_USER, 11), 0);
    EXPECT_EQ(SetWindowLongW(h, DWL_MSGRESULT, 22), 0);
    EXPECT_EQ(GetWindowLongW(h, GWL_USERDATA), big);
    EXPECT_EQ(GetWindowLongW(h, DWL_USER), 11);
    EXPECT_EQ(SetWindowLongW(h, DWL_MSGRESULT, 23), 22) << "answers the old value";
    // An unknown negative index answers 0.
    EXPECT_EQ(GetWindowLongW(h, -99), 0);
    DestroyWindow(h);
    EXPECT_EQ(GetWindowLongW(h, GWL_USERDATA), 0);
}

TEST_F(WindowManagerTest, DefaultProcessingKeepsTheTitleAndClosesTheWindow)
{
    HWND h = Make();
    EXPECT_TRUE(SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Hello")));
    EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), 5);
    wchar_t buf[4] = {L'x', L'x', L'x', L'x'};
    // Room for 4 characters copies 3 plus the terminator.
    EXPECT_EQ(SendMessageW(h, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buf)), 3);
    EXPECT_STREQ(buf, L"Hel");
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowManagerTest, QueueFiltersPeeksAndEndsWithQuit)
{
    HWND h1 = Make();
    HWND h2 = Make();
    PostMessageW(h1, WM_USER + 1, 1, 0);
    PostMessageW(h2, WM_USER + 2, 2, 0);
    PostMessageW(h1, WM_COMMAND, 3, 0);
    MSG m{};
    // PM_NOREMOVE shows the oldest post and leaves it queued.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 1u);
    // Filtering by h2 passes over h1's earlier post.
    ASSERT_TRUE(PeekMessageW(&m, h2, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u);
    // The range filter passes over WM_USER+1, leaving it as the only post.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&m, h2, 0, 0, PM_REMOVE));
    PostQuitMessage(7);
    g_calls.clear();
    // WM_USER+1 was posted before the quit, so it comes out first and dispatch answers 0 from
    // DefWindowProcW.
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(DispatchMessageW(&m), 0);
    EXPECT_EQ(Messages(h1), std::vector<UINT>{WM_USER + 1});
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
    DestroyWindow(h1);
    DestroyWindow(h2);
}

// Posts from other threads wake a waiting GetMessageW and run on the window's own thread, each
// poster's messages in its order; SendMessageW and DestroyWindow from a foreign thread do nothing.
TEST_F(WindowManagerTest, PostsFromOtherThreadsRunOnTheWindowsThread)
{
    HWND h = Make();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::thread> posters;
    std::atomic<LRESULT> foreignSend{-1};
    std::atomic<BOOL> foreignDestroy{-1};
    for (int t = 0; t < kThreads; ++t) {
        // Each poster tags its posts with its index in wParam and a running count in lParam, so
        // next[t] can check each poster's order while the posters interleave.
        posters.emplace_back([=, &foreignSend, &foreignDestroy] {
            if (t == 0) {
                // Thread 0 tries a send and a destroy from a foreign thread first; both must do
                // nothing.
                foreignSend = SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"no"));
                foreignDestroy = DestroyWindow(h);
            }
            for (int i = 0; i < kPerThread; ++i) {
                PostMessageW(h, WM_USER, static_cast<WPARAM>(t), i);
                // Yields now and then so the posters interleave.
                if (i % 50 == 0)
                    std::this_thread::yield();
            }
        });
    }
    // Cleared after the posters start; they only post, so no procedure runs on them to race the
    // clear.
    g_calls.clear();
    std::vector<int> next(kThreads, 0);
    MSG m{};
    for (int n = 0; n < kThreads * kPerThread; ++n) {
        // Blocks when the queue runs dry until a post wakes it.
        ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
        DispatchMessageW(&m);
        const int t = static_cast<int>(m.wParam);
        EXPECT_EQ(m.lParam, next[t]++);
    }
    for (auto& p : posters)
        p.join();
    EXPECT_EQ(foreignSend.load(), 0);
    EXPECT_EQ(foreignDestroy.load(), FALSE);
    // The foreign WM_SETTEXT never ran, so the title is unchanged.
    EXPECT_EQ(GetWindowTitle(h), L"t");
    ASSERT_EQ(g_calls.size(), static_cast<std::size_t>(kThreads * kPerThread));
    for (const LCall& c : g_calls)
        EXPECT_EQ(c.thread, std::this_thread::get_id());
    DestroyWindow(h);
}

// A window made on a worker thread gets the messages posted from the main thread on that worker.
TEST_F(WindowManagerTest, EachThreadHasItsOwnQueue)
{
    std::atomic<HWND> hWorker{nullptr};
    std::atomic<bool> bGot{false};
    std::thread::id workerId;
    std::thread worker([&] {
        // Written before hWorker is stored and read only after join.
        workerId = std::this_thread::get_id();
        hWorker = Make();
        MSG m{};
        while (GetMessageW(&m, nullptr, 0, 0)) {
            DispatchMessageW(&m);
            if (m.message == WM_USER)
                break;
        }
        bGot = true;
        DestroyWindow(hWorker);
    });
    // Waits until the worker's window exists so the post has a target.
    while (hWorker.load() == nullptr)
        std::this_thread::yield();
    HWND hMain = Make();
    // Goes to the main thread's queue and must stay there.
    PostMessageW(hMain, WM_USER + 5, 0, 0);
    PostMessageW(hWorker, WM_USER, 0, 0);
    worker.join();
    EXPECT_TRUE(bGot);
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 5);
    for (const LCall& c : g_calls) {
        if (c.msg == WM_USER) {
            EXPECT_EQ(c.thread, workerId);
        }
    }
    DestroyWindow(hMain);
}

// A stand-in toolkit: its WaitForMessages runs a "modal dialog" the first time, which must keep
// serving posted messages through DispatchPendingMessages.
class LFakeBackend final : public LWindowBackend {
public:
    // Records the handle and sets the bounds itself, turning a raw CW_USEDEFAULT width into 240.
    void OnWindowCreated(HWND hWnd, const CREATESTRUCTW& cs) override
    {
        created.push_back(hWnd);
        // While the last logged call belongs to another window, WM_CREATE has not yet reached this
        // one.
        bSawCreateBeforeWmCreate = g_calls.empty() || g_calls.back().hWnd != hWnd;
        SetWindowBounds(hWnd, {10, 20, cs.cx == CW_USEDEFAULT ? 240 : cs.cx, 320});
    }
    void OnWindowDestroyed(HWND hWnd) override
    {
        destroyed.push_back(hWnd);
        // A non-empty class name means the record still answered when the hook ran.
        bRecordAliveAtDestroy = !GetWindowClassName(hWnd).empty();
    }
    // Posting threads call this with the queue's lock held, so it only sets the flag and notifies
    // under its own mutex.
    void Wake() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++nWakes;
        m_bWoken = true;
        m_cv.notify_all();
    }
    void WaitForMessages() override
    {
        // Blocks until a Wake and clears the flag; a Wake that comes before the wait is not lost,
        // because the flag stays set.
        ++nWaits;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_bWoken; });
        m_bWoken = false;
    }

    // Locked, because posting threads write nWakes.
    int Wakes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return nWakes;
    }

    std::vector<HWND> created, destroyed;
    bool bSawCreateBeforeWmCreate = false;
    bool bRecordAliveAtDestroy = false;
    int nWakes = 0;  // under m_mutex
    // Atomic, so it can be read without m_mutex.
    std::atomic<int> nWaits{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bWoken = false;
};

TEST_F(WindowManagerTest, BackendIsToldOfWindowsAndWaitsForPosts)
{
    LFakeBackend backend;
    SetWindowBackend(&backend);
    ASSERT_EQ(GetWindowBackend(), &backend);
    HWND h = CreateWindowExW(0, L"TestWindow", L"", 0, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, nullptr,
                             nullptr);
    EXPECT_EQ(backend.created, std::vector<HWND>{h});
    EXPECT_TRUE(backend.bSawCreateBeforeWmCreate);
    EXPECT_EQ(GetWindowBounds(h).cx, 240);

    std::thread poster([h] {
        // The delay makes GetMessageW find the queue empty and wait in the backend.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessageW(h, WM_USER, 42, 0);
    });
    MSG m{};
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(m.wParam, 42u);
    EXPECT_GE(backend.nWaits.load(), 1) << "an empty queue waits in the toolkit, not on the condition";

    DestroyWindow(h);
    EXPECT_EQ(backend.destroyed, std::vector<HWND>{h});
    EXPECT_TRUE(backend.bRecordAliveAtDestroy);
    // Removed before the backend goes out of scope, as SetWindowBackend requires.
    SetWindowBackend(nullptr);
}

// A thread that posts while it holds a critical section wakes the owner only once it has let go
// of it (the owner would wait for that lock); the message itself is queued at once.
TEST_F(WindowManagerTest, APostUnderACriticalSectionWakesTheOwnerWhenTheSectionIsLeft)
{
    LFakeBackend backend;
    SetWindowBackend(&backend);
    HWND h = CreateWindowExW(0, L"TestWindow", L"", 0, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, nullptr,
                             nullptr);
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    int nWakesHeld = -1;
    int nWakesLeft = -1;
    std::thread poster([&] {
        EnterCriticalSection(&cs);
        PostMessageW(h, WM_USER, 7, 0);
        // Read on the poster's own thread, before and after the leave, so the second count shows
        // the deferred wake ran by the time LeaveCriticalSection returned.
        nWakesHeld = backend.Wakes();
        LeaveCriticalSection(&cs);
        nWakesLeft = backend.Wakes();
    });
    poster.join();
    EXPECT_EQ(nWakesHeld, 0) << "woken while the poster still held the section";
    EXPECT_EQ(nWakesLeft, 1);
    MSG m{};
    // The message was queued even though its wake was put off.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
    DeleteCriticalSection(&cs);
    DestroyWindow(h);
    SetWindowBackend(nullptr);
}

// While a modal loop of the toolkit runs inside a window procedure, posts from a worker thread
// still reach their window through DispatchPendingMessages; a quit stays queued for the outer loop.
TEST_F(WindowManagerTest, PostedMessagesReachWindowsDuringAModalLoop)
{
    HWND h = Make();
    // Queued first, so DispatchPendingMessages has to pass over it on every round.
    PostQuitMessage(0);
    std::atomic<int> nServed{0};
    std::thread worker([h] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            PostMessageW(h, WM_USER, 0, 0);
        }
    });
    // The "modal loop": spins the toolkit (here: sleeps) and serves posts, as a dialog's exec would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline ends the loop if a post never arrives, so a failure shows as a count mismatch
    // rather than a hang.
    while (nServed < 3 && std::chrono::steady_clock::now() < deadline) {
        nServed += DispatchPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_EQ(nServed.load(), 3);
    // The procedure saw its creation and all three posts, each on this thread.
    EXPECT_EQ(Messages(h), (std::vector<UINT>{WM_CREATE, WM_USER, WM_USER, WM_USER}));
    MSG m{};
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0)) << "WM_QUIT is left for the program's own loop";
    DestroyWindow(h);
}

} // namespace
