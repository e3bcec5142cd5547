// LQtTopLevel: the widget behind a top-level window: an area for the menu bar and toolbar on
// top, the client area under it and an optional status line at the bottom; the client area which holds the child windows. A list that fills the
// client area keeps filling it as the user resizes the window. User-interface thread only.
#pragma once

#include <QPoint>
#include <QWidget>

#include "platform/win_types.h"

class QVBoxLayout;

class LQtTopLevel final : public QWidget {
    Q_OBJECT
public:
    explicit LQtTopLevel(HWND hWnd);

    QWidget* Client() const { return m_pClient; }
    // Adds a bar (menu bar or toolbar) under those already there.
    void AddBar(QWidget* pBar);
    // Puts the status line under the client area.
    void AddStatusLine(QWidget* pLine);
    // Lays the window out now, so that the client size is known before the window is shown.
    void LayOut();

    // The layer's screen starts at the window's first place: until it is first shown the origin
    // follows the window, afterwards it stays where the window was shown.
    QPoint Origin() const;

protected:
    void changeEvent(QEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    HWND m_hWnd;
    QWidget* m_pBars;
    QVBoxLayout* m_pBarLayout;
    QWidget* m_pClient;
    bool m_bShown = false;
    QPoint m_ptOrigin;
};

// The property that marks a child widget as filling its parent's client area.
inline constexpr const char* kFillsClientProperty = "vtFillsClient";
