// Helpers of the window tests: a private runtime folder (so that parallel test processes never
// find each other's windows), the program's resources, and a script of actions that drives the
// modal dialogs the code under test opens, one action per dialog. User-interface thread.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <functional>

#include "app/program_resources.h"
#include "platform/qt/qt_platform.h"

inline void PrepareWindowTests()
{
    // A child test process inherits its parent's folder through the environment. The folder
    // goes away when the process ends.
    if (qEnvironmentVariableIsEmpty("VT_TEST_RUNTIME_DIR")) {
        static QTemporaryDir s_Runtime;
        qputenv("XDG_RUNTIME_DIR", s_Runtime.path().toUtf8());
        qputenv("VT_TEST_RUNTIME_DIR", s_Runtime.path().toUtf8());
    }
    EnsureQtPlatform();
    RegisterProgramResources(g_hInstance);
}

// Runs the actions on the modal dialogs (or message boxes) that open from now on, one action
// per dialog, in order, from inside each dialog's modal loop.
class LDialogScript {
public:
    using Action = std::function<void(QDialog*)>;

    explicit LDialogScript(std::deque<Action> actions) : m_Actions(std::move(actions))
    {
        m_Timer.setInterval(5);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Step(); });
        m_Timer.start();
    }

    int DialogsSeen() const { return m_nSeen; }

private:
    void Step()
    {
        auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (pDialog == nullptr || !pDialog->isVisible() || pDialog == m_pLast)
            return;
        m_pLast = pDialog;
        ++m_nSeen;
        if (m_Actions.empty())
            return;
        Action action = std::move(m_Actions.front());
        m_Actions.pop_front();
        action(pDialog);
    }

    std::deque<Action> m_Actions;
    QTimer m_Timer;
    QPointer<QDialog> m_pLast;
    int m_nSeen = 0;
};
