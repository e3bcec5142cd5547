// LSignalCloser: ends the program the way its Exit command does when the session sends SIGTERM,
// SIGINT or SIGHUP (logout, kill, Ctrl+C), so the sound stops and the settings are saved. The
// signal handler only writes a byte into a pipe; the user-interface thread reads it through a
// socket notifier, closes any open modal dialog or message box, then posts WM_CLOSE to the window.
// Construct and use on the user-interface thread, after the toolkit's application object exists.
#pragma once

#include <QObject>

#include "app/window.h"

class QSocketNotifier;

class LSignalCloser final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; pWindow is the window to close (its handle is read when a signal
    // comes, so it may be created later).
    explicit LSignalCloser(LWindow* pWindow);
    ~LSignalCloser() override;

    // True once the handlers and the pipe are in place.
    bool IsInstalled() const { return m_pNotifier != nullptr; }
    // Signals received so far.
    int SignalsSeen() const { return m_nSignals; }

private:
    void OnPipeReadable();
    // Closes the innermost modal window, or, when none is left, posts WM_CLOSE to the window.
    void CloseStep();

    LWindow* m_pWindow;
    QSocketNotifier* m_pNotifier = nullptr;
    int m_nSignals = 0;
};
