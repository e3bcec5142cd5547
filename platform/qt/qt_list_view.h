// LQtListView: the widget behind a "SysListView32" window: a report list of rows with an
// integer and a text per column, any number of rows selected at once (one with LVS_SINGLESEL),
// no header with LVS_NOCOLUMNHEADER. It tells its parent through WM_NOTIFY when a row's
// selection changes (LVN_ITEMCHANGED) and on a double-click (NM_DBLCLK); a double-click on one of
// several selected rows keeps them all selected. No row is current until the user picks one; from
// there End goes to the last row, Page Down a page down, and the other keys to the first row.
// Columns may fit their texts or fill the rest of the width (LVM_SETCOLUMNWIDTH). UI thread.
#pragma once

#include <QTreeWidget>
#include <QVector>

#include "platform/windows/gui_api.h"

class LQtListView final : public QTreeWidget {
    Q_OBJECT
public:
    LQtListView(HWND hWnd, DWORD dwStyle, QWidget* pParent);

    // The list view messages (LVM_*); false when the message is not one of them.
    bool HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

protected:
    void focusInEvent(QFocusEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    QModelIndex moveCursor(CursorAction eAction, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent* pEvent) override;

private:
    void NotifySelectionChanges();
    void Notify(NMHDR* pHeader);
    UINT StateOf(int nRow) const;
    void SetState(int nRow, UINT uState, UINT uMask);
    // Applies the columns' fitting rules (m_anFit) to the present texts and viewport width.
    void FitColumns();
    void RequestFit();

    HWND m_hWnd;
    QVector<int> m_anFit;                  // per column: 0, LVSCW_AUTOSIZE or LVSCW_AUTOSIZE_USEHEADER
    QList<QTreeWidgetItem*> m_PressSelection;  // the rows selected when a selected row was pressed
    bool m_bFitPending = false;
};
