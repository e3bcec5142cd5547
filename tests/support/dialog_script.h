// The one driver of modal dialogs and message boxes for the window tests: a script of actions run
// on the dialogs that open from now on, one action per dialog, in order, from inside each
// dialog's modal loop; and the actions the tests share. User-interface thread.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>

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

// Escape in the focused control.
inline LDialogScript::Action PressEscape()
{
    return [](QDialog* pDialog) { QTest::keyClick(pDialog->focusWidget(), Qt::Key_Escape); };
}

// Typing into the focused control, then Enter.
inline LDialogScript::Action TypeAndEnter(const QString& text)
{
    return [text](QDialog* pDialog) {
        QTest::keyClicks(pDialog->focusWidget(), text);
        QTest::keyClick(pDialog->focusWidget(), Qt::Key_Return);
    };
}
