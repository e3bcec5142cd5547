#include "app/signal_closer.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Time for a closed dialog's modal loop to return before the next step looks again, ms.
constexpr int kModalUnwindMs = 20;

// Read end and write end of the self-pipe; -1 while none is open. Only the write end is touched
// by the handler, and write() is async-signal-safe.
int g_anSignalPipe[2] = {-1, -1};
// The closer whose handlers are in place; null while none is.
LSignalCloser* g_pInstalledCloser = nullptr;

extern "C" void OnTerminationSignal(int)
{
    const int nSavedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a pending request: losing this byte loses nothing.
    [[maybe_unused]] const ssize_t n = write(g_anSignalPipe[1], &byte, 1);
    errno = nSavedErrno;
}

}  // namespace

LSignalCloser::LSignalCloser(LWindow* pWindow) : m_pWindow(pWindow)
{
    if (g_anSignalPipe[0] < 0 && pipe2(g_anSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_anSignalPipe[0] = g_anSignalPipe[1] = -1;
        return;
    }
    m_pNotifier = new QSocketNotifier(g_anSignalPipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &LSignalCloser::OnPipeReadable);

    struct sigaction sa {};
    sa.sa_handler = &OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int nSignal : kHandledSignals)
        sigaction(nSignal, &sa, nullptr);
    g_pInstalledCloser = this;
}

LSignalCloser::~LSignalCloser()
{
    // Back to the default: a signal after the window is gone simply ends the process. The pipe
    // stays open for a later closer of this process.
    if (m_pNotifier != nullptr) {
        for (int nSignal : kHandledSignals)
            signal(nSignal, SIG_DFL);
    }
    if (g_pInstalledCloser == this)
        g_pInstalledCloser = nullptr;
}

int LSignalCloser::DrainPipe()
{
    int nSignals = 0;
    char buffer[64];
    ssize_t n = 0;
    while (g_anSignalPipe[0] >= 0 && (n = read(g_anSignalPipe[0], buffer, sizeof(buffer))) > 0)
        nSignals += static_cast<int>(n);
    return nSignals;
}

bool LSignalCloser::TakePendingSignals()
{
    const int nSignals = DrainPipe();
    if (g_pInstalledCloser != nullptr)
        g_pInstalledCloser->m_nSignals += nSignals;
    return nSignals > 0;
}

void LSignalCloser::OnPipeReadable()
{
    m_nSignals += DrainPipe();
    CloseStep();
}

void LSignalCloser::CloseStep()
{
    // A WM_CLOSE dispatched inside a dialog's or an open menu's loop would destroy the window
    // under it: end those first (as Cancel or Esc), each one's loop returning before the next look.
    QWidget* pInner = QApplication::activePopupWidget();
    if (pInner == nullptr)
        pInner = QApplication::activeModalWidget();
    if (pInner != nullptr) {
        pInner->close();
        QTimer::singleShot(kModalUnwindMs, this, &LSignalCloser::CloseStep);
        return;
    }
    HWND hWnd = m_pWindow->GetHandle();
    if (hWnd != nullptr) {
        m_bWindowSeen = true;
        PostMessageW(hWnd, WM_CLOSE, 0, 0);
    } else if (!m_bWindowSeen) {
        // A signal before the window exists is kept until it does.
        QTimer::singleShot(kModalUnwindMs, this, &LSignalCloser::CloseStep);
    }
}
