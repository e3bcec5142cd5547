#include "platform/qt/qt_window_backend.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QVariant>
#include <QWidget>

#include "platform/qt/qt_internal.h"
#include "platform/windows/window_registry.h"

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
LQtWindowBackend* g_pBackend = nullptr;

void RegisterBuiltInClass(LPCWSTR pszName, WNDPROC pfnProc)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = pfnProc;
    wc.lpszClassName = pszName;
    RegisterClassW(&wc);  // 0 when already there, which is fine
}

}  // namespace

LQtWindowBackend::LQtWindowBackend() = default;

void LQtWindowBackend::OnWindowCreated(HWND hWnd, const CREATESTRUCTW& cs)
{
    CreateNativeWindow(hWnd, cs);
}

void LQtWindowBackend::OnWindowDestroyed(HWND hWnd)
{
    const bool bTopLevel = GetParent(hWnd) == nullptr;
    DestroyNativeWindow(hWnd);
    // A window destroyed from a toolkit event (the close box, a menu command) leaves GetMessageW
    // waiting with nothing queued: a null thread message lets the loop see that it is gone.
    if (bTopLevel && !m_Loops.empty() && m_Loops.back() == kWaiting)
        PostMessageW(nullptr, WM_NULL, 0, 0);
}

bool LQtWindowBackend::SendToOtherProcess(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return SendToRemoteWindow(hWnd, uMsg, wParam, lParam, pResult);
}

void LQtWindowBackend::Wake()
{
    // Called by a post, under the queue's backend lock: only nudge the toolkit. A GetMessageW
    // waiting in a plain turn of the loop needs no more than the loop woken (the turn ends and it
    // finds the message); otherwise (the thread is busy, or in a modal loop that must dispatch
    // the message itself) an event, once per batch of posts. Read after the message was queued:
    // a turn that begins later finds it queued before it waits.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_bPlainWait.load(std::memory_order_seq_cst) && m_pDispatcher != nullptr)
        m_pDispatcher->wakeUp();
    else
        WakeByEvent();
}

void LQtWindowBackend::WakeByEvent()
{
    if (!m_bWakePending.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
}

void LQtWindowBackend::WaitForMessages()
{
    // Whatever the turn handles (a post's wake, input, a timer), GetMessageW then looks at its
    // queue again. No loop is made and ended per message: ending one costs a wake-up of its own,
    // and a playing sound posts ten messages a second.
    if (m_pDispatcher == nullptr)
        m_pDispatcher = QAbstractEventDispatcher::instance(thread());
    m_Loops.push_back(kWaiting);
    m_bPlainWait.store(true, std::memory_order_seq_cst);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_bPlainWait.store(false, std::memory_order_seq_cst);
    m_Loops.pop_back();
}

bool LQtWindowBackend::event(QEvent* pEvent)
{
    if (pEvent->type() != kWakeEvent)
        return QObject::event(pEvent);
    m_bWakePending = false;
    // Nobody waits: the next GetMessageW finds the messages queued. A waiting GetMessageW's turn
    // ends with this event.
    if (!m_Loops.empty() && m_Loops.back() == kModal)
        DispatchPendingMessages();
    return true;
}

void EnsureQtPlatform()
{
    if (g_pBackend != nullptr) {
        // The backend serves the toolkit's thread only; other threads keep their plain queues.
        if (QThread::currentThread() == g_pBackend->thread() && GetWindowBackend() == nullptr)
            SetWindowBackend(g_pBackend);
        return;
    }
    if (QCoreApplication::instance() == nullptr) {
        // Lives for the whole process, as the toolkit expects of its application object.
        static int s_argc = 1;
        static char s_name[] = "varnel-tone-generator";
        static char* s_argv[] = {s_name, nullptr};
        new QApplication(s_argc, s_argv);
    }
    QApplication::setQuitOnLastWindowClosed(false);
    g_pBackend = new LQtWindowBackend();
    SetWindowBackend(g_pBackend);
    RegisterBuiltInClass(kDialogClassName, &DialogClassProc);
    RegisterBuiltInClass(kMenuBarClassName, &MenuBarProc);
    RegisterBuiltInClass(kEditClassName, &EditProc);
    RegisterBuiltInClass(kButtonClassName, &ButtonProc);
    RegisterBuiltInClass(kStaticClassName, &StaticProc);
    RegisterBuiltInClass(STATUSCLASSNAMEW, &StaticProc);
    RegisterBuiltInClass(WC_LISTVIEWW, &ListViewProc);
}

QObject* GetWindowObject(HWND hWnd)
{
    return static_cast<QObject*>(GetWindowNative(hWnd));
}

QWidget* GetWindowWidget(HWND hWnd)
{
    return qobject_cast<QWidget*>(GetWindowObject(hWnd));
}

HWND GetWidgetWindow(const QWidget* pWidget)
{
    if (pWidget == nullptr)
        return nullptr;
    return reinterpret_cast<HWND>(pWidget->property(kWindowProperty).value<qulonglong>());
}

void EnterModalLoop()
{
    if (g_pBackend != nullptr)
        g_pBackend->EnterModal();
}

void LeaveModalLoop()
{
    if (g_pBackend != nullptr)
        g_pBackend->LeaveModal();
}

void RunModalLoop(QEventLoop& loop)
{
    EnterModalLoop();
    // Messages queued before the loop started are due as well; they are dispatched from inside
    // the loop, so that one of them may end it.
    if (g_pBackend != nullptr)
        g_pBackend->Wake();
    loop.exec(QEventLoop::DialogExec);
    LeaveModalLoop();
}
