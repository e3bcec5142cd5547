// LSignalCloser: SIGTERM, SIGINT and SIGHUP close the window the way Exit does (sound stopped,
// settings saved). The handler only writes to a self-pipe; the user-interface thread, which alone
// constructs and runs this object, closes open dialogs and then posts WM_CLOSE. A wait of the
// window's end, where no socket notifier runs, asks TakePendingSignals instead.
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

    // True when a signal came that nothing has taken yet; it is taken (and counted by the
    // installed closer). For a wait on the user-interface thread that lets no socket notifier run.
    static bool TakePendingSignals();

private:
    void OnPipeReadable();
    // Empties the pipe; the number of signals it held.
    static int DrainPipe();
    // Closes the innermost open menu or modal window, or, when none is left, posts WM_CLOSE to
    // the window (once it exists).
    void CloseStep();

    LWindow* m_pWindow;
    QSocketNotifier* m_pNotifier = nullptr;
    int m_nSignals = 0;
    bool m_bWindowSeen = false;  // the window has been asked to close once
};
