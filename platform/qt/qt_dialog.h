// LQtDialog: the widget behind a dialog window, with the state of its modal loop. Enter presses
// OK (or the focused button), Escape and the close box press Cancel. User-interface thread only.
#pragma once

#include <QDialog>

#include "platform/win_types.h"

class QEventLoop;

class LQtDialog final : public QDialog {
    Q_OBJECT
public:
    LQtDialog(HWND hWnd, QWidget* pParent);

    // EndDialog: keeps the result and ends the modal loop.
    void End(INT_PTR nResult);
    bool IsEnded() const { return m_bEnded; }
    INT_PTR Result() const { return m_nResult; }
    void SetLoop(QEventLoop* pLoop) { m_pLoop = pLoop; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void PressButton(int nId);

    HWND m_hWnd;
    bool m_bEnded = false;
    INT_PTR m_nResult = 0;
    QEventLoop* m_pLoop = nullptr;
};
