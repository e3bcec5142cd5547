#include "platform/kernel/kernel_api.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "platform/testing/kernel_seam.h"

namespace {

struct LEventGuard {
    HANDLE h;
    explicit LEventGuard(BOOL bManual, BOOL bInitial = FALSE) : h(CreateEventW(nullptr, bManual, bInitial, nullptr)) {}
    ~LEventGuard() { CloseHandle(h); }
};

TEST(KernelEvents, ManualResetStaysSignalledUntilReset)
{
    LEventGuard e(TRUE);
    ASSERT_NE(e.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WAIT_TIMEOUT, 258u);
    EXPECT_TRUE(EventModify(e.h, 3));
    EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e.h, INFINITE), WAIT_OBJECT_0) << "a wait does not clear it";
    EXPECT_TRUE(EventModify(e.h, 2));
    EXPECT_EQ(WaitForSingleObject(e.h, 20), WAIT_TIMEOUT);
    EXPECT_FALSE(EventModify(e.h, 9));
    EXPECT_FALSE(EventModify(nullptr, EVENT_SET));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"named"), nullptr);
}

TEST(KernelEvents, AutoResetReleasesOneWait)
{
    LEventGuard e(FALSE, TRUE);
    EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_TIMEOUT);
}

// The worker's idle wait: two handles, woken by whichever is signalled, from another thread.
TEST(KernelEvents, WaitOnTwoWakesOnEither)
{
    for (int which = 0; which < 2; ++which) {
        LEventGuard stop(TRUE), done(TRUE);
        const HANDLE handles[2] = {stop.h, done.h};
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            SetEvent(handles[which]);
        });
        EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 10000), WAIT_OBJECT_0 + which);
        setter.join();
    }
    LEventGuard a(TRUE, TRUE), b(TRUE, TRUE);
    const HANDLE both[2] = {a.h, b.h};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0) << "the first in the list wins";
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
    LEventGuard c(TRUE), d(TRUE);
    const HANDLE none[2] = {c.h, d.h};
    EXPECT_EQ(WaitForMultipleObjects(2, none, FALSE, 30), WAIT_TIMEOUT);
}

// An action that signals its event and notes when, and on which thread, it ran; it may take a
// while (held) and set its next time (next) from inside.
class LSignallingAction final : public LDueAction {
public:
    explicit LSignallingAction(HANDLE hEvent) : m_hEvent(hEvent) {}
    void OnDue() override
    {
        bStarted = true;
        ranOn = std::this_thread::get_id();
        ranAt = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(held);
        ++nRuns;
        SetEvent(m_hEvent);
        if (next != std::chrono::steady_clock::time_point::max())
            EventSetDue(m_hEvent, std::exchange(next, std::chrono::steady_clock::time_point::max()), this);
    }

    std::atomic<int> nRuns{0};
    std::atomic<bool> bStarted{false};
    std::thread::id ranOn;
    std::chrono::steady_clock::time_point ranAt;
    std::chrono::milliseconds held{0};
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::time_point::max();

private:
    HANDLE m_hEvent;
};

// A time set on an event is kept by the thread that waits for it: it sleeps no longer, runs the
// action itself (no other thread is woken for it) and then finds the event as the action left it.
TEST(KernelEvents, ADueActionRunsOnTheWaitingThreadAtItsTime)
{
    using namespace std::chrono;
    LEventGuard ev(FALSE);
    LSignallingAction action(ev.h);
    const auto t0 = steady_clock::now();
    action.next = t0 + milliseconds(60);  // and once more, set from inside the first run
    ASSERT_TRUE(EventSetDue(ev.h, t0 + milliseconds(30), &action));
    EXPECT_EQ(WaitForSingleObject(ev.h, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(action.nRuns.load(), 1);
    EXPECT_EQ(action.ranOn, std::this_thread::get_id());
    EXPECT_GE(action.ranAt, t0 + milliseconds(30));
    EXPECT_EQ(WaitForSingleObject(ev.h, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(action.nRuns.load(), 2);
    EXPECT_GE(action.ranAt, t0 + milliseconds(60));
    EXPECT_EQ(WaitForSingleObject(ev.h, 20), WAIT_TIMEOUT) << "nothing more was due";

    // Due while nobody waits: run at the next look, a look that does not wait included.
    ASSERT_TRUE(EventSetDue(ev.h, steady_clock::now() - milliseconds(1), &action));
    EXPECT_EQ(action.nRuns.load(), 2);
    EXPECT_EQ(WaitForSingleObject(ev.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(action.nRuns.load(), 3);

    // Set sooner while a thread already sleeps: it wakes for the new time, not its own.
    std::thread setter([&] {
        std::this_thread::sleep_for(milliseconds(20));
        EventSetDue(ev.h, steady_clock::now() + milliseconds(10), &action);
    });
    EXPECT_EQ(WaitForSingleObject(ev.h, 10000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(action.nRuns.load(), 4);
    EXPECT_FALSE(EventSetDue(GetCurrentThread(), steady_clock::now(), &action)) << "not an event";
}

// Taken back, an action never runs again, and the taking back returns only once a run under way
// on a waiting thread is over (so its owner may go at once).
TEST(KernelEvents, ADueActionTakenBackRunsNoMore)
{
    using namespace std::chrono;
    LEventGuard ev(FALSE);
    LSignallingAction action(ev.h);
    ASSERT_TRUE(EventSetDue(ev.h, steady_clock::now() + milliseconds(20), &action));
    ASSERT_TRUE(EventSetDue(ev.h, steady_clock::time_point::max(), nullptr));
    EXPECT_EQ(WaitForSingleObject(ev.h, 60), WAIT_TIMEOUT);
    EXPECT_EQ(action.nRuns.load(), 0);

    action.held = milliseconds(80);
    ASSERT_TRUE(EventSetDue(ev.h, steady_clock::now(), &action));
    std::thread waiter([&] { WaitForSingleObject(ev.h, 5000); });
    while (!action.bStarted)  // the run has begun
        std::this_thread::yield();
    EventSetDue(ev.h, steady_clock::time_point::max(), nullptr);
    EXPECT_EQ(action.nRuns.load(), 1) << "returned before the run under way was over";
    waiter.join();
}

struct LThreadArgs {
    HANDLE hGo;
    std::atomic<int> nRan{0};
    std::vector<int> history;
};

DWORD RecordingRoutine(LPVOID p)
{
    auto* a = static_cast<LThreadArgs*>(p);
    WaitForSingleObject(a->hGo, INFINITE);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    a->history = GetThreadPriorityHistory(GetCurrentThread());
    ++a->nRan;
    return 42;
}

TEST(KernelThreads, ExitCodePriorityAndWait)
{
    LEventGuard go(TRUE);
    LThreadArgs args;
    args.hGo = go.h;
    HANDLE h = CreateThread(nullptr, 0, RecordingRoutine, &args, 0, nullptr);
    ASSERT_NE(h, nullptr);
    SetThreadPriority(h, THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(GetThreadPriority(h), 5);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(STILL_ACTIVE, 259u);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    SetEvent(go.h);
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(args.nRan.load(), 1);
    EXPECT_EQ(args.history, (std::vector<int>{5, 1}));
    EXPECT_EQ(GetThreadPriorityHistory(h), (std::vector<int>{5, 1}));
    EXPECT_FALSE(SetThreadPriority(h, 8));
    CloseHandle(h);
}

// A thread given up keeps running on its own, with its memory alive, and ends by itself; the
// handle reads as ended at once and closing it does not wait.
TEST(KernelThreads, TerminateLeavesTheThreadRunningDetached)
{
    auto pGo = std::make_shared<LEventGuard>(TRUE);
    auto pArgs = std::make_shared<LThreadArgs>();
    pArgs->hGo = pGo->h;
    struct LKeep {
        std::shared_ptr<LEventGuard> go;
        std::shared_ptr<LThreadArgs> args;
    };
    auto* pKeep = new LKeep{pGo, pArgs};  // owned by the thread from here on
    HANDLE h = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            std::unique_ptr<LKeep> keep(static_cast<LKeep*>(p));
            return RecordingRoutine(keep->args.get());
        },
        pKeep, 0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(TerminateThread(h, 7));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 7u);
    CloseHandle(h);
    SetEvent(pGo->h);
    for (int i = 0; i < 1000 && pArgs->nRan.load() == 0; ++i)
        Sleep(5);
    EXPECT_EQ(pArgs->nRan.load(), 1) << "the detached thread finished its work";
}

TEST(KernelThreads, CreationFailureGivesNull)
{
    SetCreateThreadFailure(true);
    EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr), nullptr);
    SetCreateThreadFailure(false);
    EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
}

TEST(KernelLocks, CriticalSectionIsRecursiveAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    long nCount = 0;  // plain: the lock alone keeps it consistent
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&cs);
                ++nCount;
                LeaveCriticalSection(&cs);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(nCount, 40000);
    DeleteCriticalSection(&cs);
}

// What a thread puts off while it holds critical sections runs when it leaves the last one, or
// before it waits; with none held it runs at once.
TEST(KernelLocks, DeferralsRunWhenTheLastSectionIsLeftOrBeforeAWait)
{
    std::vector<int> ran;
    auto note = [](void* p) {
        auto* pRan = static_cast<std::vector<int>*>(p);
        pRan->push_back(static_cast<int>(pRan->size()));
    };
    RunWhenCriticalSectionsLeft(note, &ran);
    EXPECT_EQ(ran.size(), 1u) << "none held: at once";

    CRITICAL_SECTION a;
    CRITICAL_SECTION b;
    InitializeCriticalSection(&a);
    InitializeCriticalSection(&b);
    EnterCriticalSection(&a);
    EnterCriticalSection(&b);
    EnterCriticalSection(&b);
    RunWhenCriticalSectionsLeft(note, &ran);
    RunWhenCriticalSectionsLeft(note, &ran);
    LeaveCriticalSection(&b);
    LeaveCriticalSection(&b);
    EXPECT_EQ(ran.size(), 1u) << "a is still held";
    LeaveCriticalSection(&a);
    EXPECT_EQ(ran.size(), 3u) << "both, once each, when the last is left";

    HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EnterCriticalSection(&a);
    RunWhenCriticalSectionsLeft(note, &ran);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    EXPECT_EQ(ran.size(), 3u) << "a look that does not wait puts nothing forward";
    EXPECT_EQ(WaitForSingleObject(hEvent, 1), WAIT_TIMEOUT);
    EXPECT_EQ(ran.size(), 4u) << "run before the thread waits, the section still held";
    LeaveCriticalSection(&a);
    EXPECT_EQ(ran.size(), 4u);
    CloseHandle(hEvent);
    DeleteCriticalSection(&a);
    DeleteCriticalSection(&b);
}

TEST(KernelMemory, LocalAllocZeroesAndFailsOnDemand)
{
    auto* p = static_cast<unsigned char*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::count(p, p + 64, 0), 64);
    EXPECT_EQ(LocalFree(p), nullptr);

    SetLocalAllocFailure(2, 2);
    std::vector<bool> got;
    for (int i = 0; i < 5; ++i) {
        void* q = LocalAlloc(LMEM_FIXED, 16);
        got.push_back(q != nullptr);
        LocalFree(q);
    }
    EXPECT_EQ(got, (std::vector<bool>{true, true, false, false, true}));
}

} // namespace
