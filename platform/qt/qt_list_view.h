// LQtListView: the widget behind a "SysListView32" window: a report list of rows with an
// integer and a text per column, any number of rows selected at once (one with LVS_SINGLESEL),
// no header with LVS_NOCOLUMNHEADER. It tells its parent through WM_NOTIFY when a row's
// selection changes (LVN_ITEMCHANGED) and on a double-click (NM_DBLCLK). User-interface thread.
#pragma once

#include <QTreeWidget>

#include "platform/windows/gui_api.h"

class LQtListView final : public QTreeWidget {
    Q_OBJECT
public:
    LQtListView(HWND hWnd, DWORD dwStyle, QWidget* pParent);

    // The list view messages (LVM_*); false when the message is not one of them.
    bool HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

protected:
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

private:
    void NotifySelectionChanges();
    void Notify(NMHDR* pHeader);
    UINT StateOf(int nRow) const;
    void SetState(int nRow, UINT uState, UINT uMask);

    HWND m_hWnd;
};
