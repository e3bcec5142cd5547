/*
 * Runs the list-view window messages on a QTreeWidget that is used as a flat report list.
 * ListViewProc hands each message to HandleMessage, which turns it into row and column operations.
 * Each row keeps its item data and its last reported selection in two data roles of column 0.
 * Selection changes go from the itemSelectionChanged signal to NotifySelectionChanges, which sends
 * LVN_ITEMCHANGED to the parent through Notify. Column widths follow the per-column rules in
 * m_anFit; FitColumns applies them at once, or RequestFit applies them once when the event loop is
 * next idle.
 */
#include "platform/qt/qt_list_view.h"

#include <algorithm>

#include <QHeaderView>
#include <QMouseEvent>

#include "platform/qt/qt_internal.h"
#include "platform/windows/window_registry.h"

namespace {

// Per row: the item data (LVITEMW lParam) and the selection last reported to the parent.
constexpr int kParamRole = Qt::UserRole;
// Only column 0 holds these roles, and a new row starts as not reported, so a row inserted already
// selected is still reported once.
constexpr int kReportedRole = Qt::UserRole + 1;

}  // namespace

// LVS_SINGLESEL gives single selection, otherwise extended; LVS_NOCOLUMNHEADER hides the header;
// without WS_BORDER there is no frame. The list starts with no columns, and LVM_INSERTCOLUMNW adds
// them.
LQtListView::LQtListView(HWND hWnd, DWORD dwStyle, QWidget* pParent) : QTreeWidget(pParent), m_hWnd(hWnd)
{
    // No root decoration and no expanding, so the tree looks and acts as plain rows.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setColumnCount(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode((dwStyle & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::ExtendedSelection);
    setHeaderHidden((dwStyle & LVS_NOCOLUMNHEADER) != 0);
    // Stretching is off so that FitColumns alone decides how wide the last column is.
    header()->setStretchLastSection(false);
    if ((dwStyle & WS_BORDER) == 0)
        setFrameShape(QFrame::NoFrame);
    // Every selection change goes through NotifySelectionChanges, whether the user made it or
    // SetState did. LVM_DELETEALLITEMS blocks this signal.
    connect(this, &QTreeWidget::itemSelectionChanged, this, &LQtListView::NotifySelectionChanges);
}

// The message is sent, not posted, so the parent's handler has finished when this returns; callers
// must check afterwards that the window and its rows still exist.
void LQtListView::Notify(NMHDR* pHeader)
{
    HWND hParent = GetParent(m_hWnd);
    pHeader->hwndFrom = m_hWnd;
    pHeader->idFrom = static_cast<UINT_PTR>(GetWindowChildId(m_hWnd));
    SendMessageW(hParent, WM_NOTIFY, static_cast<WPARAM>(pHeader->idFrom), reinterpret_cast<LPARAM>(pHeader));
}

// The signal does not say which rows changed, so every row is compared with what was last
// reported. For example, when the selection moves from row 1 to row 3, two notifications go out in
// row order: row 1 with old state LVIS_SELECTED and new state 0, then row 3 the other way round.
void LQtListView::NotifySelectionChanges()
{
    // A local copy, so the liveness check after a notification reads no member of a list the
    // parent may have destroyed.
    HWND hWnd = m_hWnd;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* pItem = topLevelItem(i);
        const bool bSelected = pItem->isSelected();
        const bool bReported = pItem->data(0, kReportedRole).toBool();
        if (bSelected == bReported)
            continue;
        // Recorded before sending, so a selection change made by the parent's handler, which calls
        // this again, does not report the same row twice.
        pItem->setData(0, kReportedRole, bSelected);
        NMLISTVIEW nm{};
        nm.hdr.code = LVN_ITEMCHANGED;
        nm.iItem = i;
        nm.uNewState = bSelected ? LVIS_SELECTED : 0;
        nm.uOldState = bSelected ? 0 : LVIS_SELECTED;
        nm.uChanged = LVIF_STATE;
        nm.lParam = static_cast<LPARAM>(pItem->data(0, kParamRole).toLongLong());
        Notify(&nm.hdr);
        // The parent may have destroyed the list or rebuilt its rows.
        if (!IsWindow(hWnd) || i >= topLevelItemCount())
            return;
    }
}

// The item view's own focus handler is bypassed, so the viewport is repainted here to show the
// focus change.
void LQtListView::focusInEvent(QFocusEvent* pEvent)
{
    // The item view would make the first row current (drawn as if picked) without selecting it.
    QAbstractScrollArea::focusInEvent(pEvent);
    viewport()->update();
}

void LQtListView::mousePressEvent(QMouseEvent* pEvent)
{
    // A plain press on one of several selected rows reduces the selection to it on release; kept
    // aside so that a double-click that follows acts on them all.
    QTreeWidgetItem* pItem = itemAt(pEvent->position().toPoint());
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Only a plain left press on a row that is already selected, while at least two rows are
    // selected, saves the selection. For example, with rows 2, 4 and 5 selected, a press on 4
    // saves all three.
    if (pEvent->button() == Qt::LeftButton && pEvent->modifiers() == Qt::NoModifier && pItem != nullptr
        && pItem->isSelected() && selected.size() > 1)
        m_PressSelection = selected;
    else if (pEvent->type() != QEvent::MouseButtonDblClick)
        m_PressSelection.clear();
    QTreeWidget::mousePressEvent(pEvent);
}

// If the double-clicked row was among the saved rows, exactly those rows are selected again; that
// sends LVN_ITEMCHANGED for every row that changes. NM_DBLCLK follows for any left double-click,
// including one below the last row.
void LQtListView::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    QTreeWidget::mouseDoubleClickEvent(pEvent);
    // Only left double-clicks restore the selection or notify.
    if (pEvent->button() != Qt::LeftButton)
        return;
    QTreeWidgetItem* pItem = itemAt(pEvent->position().toPoint());
    if (pItem != nullptr && m_PressSelection.contains(pItem)) {
        for (int i = 0; i < topLevelItemCount(); ++i)
            topLevelItem(i)->setSelected(m_PressSelection.contains(topLevelItem(i)));
    }
    m_PressSelection.clear();
    // The restored selection's notifications may have destroyed the window, so a local copy is
    // checked before NM_DBLCLK.
    HWND hWnd = m_hWnd;
    if (!IsWindow(hWnd))
        return;
    NMHDR hdr{};
    hdr.code = NM_DBLCLK;
    Notify(&hdr);
}

QModelIndex LQtListView::moveCursor(CursorAction eAction, Qt::KeyboardModifiers modifiers)
{
    // The item view would start every key from the first row, as if it were current.
    const int nCount = topLevelItemCount();
    // Once a row is current, or when there are no rows, the item view's own movement applies.
    if (currentIndex().isValid() || nCount == 0)
        return QTreeWidget::moveCursor(eAction, modifiers);
    int nRow = 0;
    // With no current row, End gives the last row, Page Down a page's worth of rows, and every
    // other key row 0. For example, a 200-pixel viewport with 18-pixel rows gives row 11, or row 4
    // when there are only 5 rows.
    if (eAction == MoveEnd) {
        nRow = nCount - 1;
    } else if (eAction == MovePageDown) {
        // As from the first row: the row a viewport's height further down.
        const int nRowHeight = std::max(1, rowHeight(model()->index(0, 0)));
        nRow = std::min(nCount - 1, viewport()->height() / nRowHeight);
    }
    return model()->index(nRow, 0);
}

bool LQtListView::viewportEvent(QEvent* pEvent)
{
    // Also when a scroll bar comes or goes, which changes the viewport but not the list.
    if (pEvent->type() == QEvent::Resize)
        FitColumns();
    // Every event, the resize included, still goes to the item view.
    return QTreeWidget::viewportEvent(pEvent);
}

void LQtListView::RequestFit()
{
    // Once for a whole run of changes (a list rebuilt row by row), when the loop is next idle, or
    // at once when a width is asked for.
    if (m_bFitPending)
        return;
    // The queued call checks the flag again: if LVM_SETCOLUMNWIDTH, LVM_GETCOLUMNWIDTH or a resize
    // has fitted the columns in the meantime, the flag is clear and nothing is done twice. With
    // this as context, the call is dropped if the list is destroyed first.
    m_bFitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_bFitPending)
                FitColumns();
        },
        Qt::QueuedConnection);
}

// Clears the pending flag first, so a queued fit that runs later does nothing. Columns with rule 0
// keep their width, LVSCW_AUTOSIZE columns take their content's width, and the filling column gets
// what is left. For example, with a 400-pixel viewport and columns of 120 and 80, the filling
// column gets 200.
void LQtListView::FitColumns()
{
    m_bFitPending = false;
    int nFill = -1;
    int nOthers = 0;
    for (int c = 0; c < columnCount(); ++c) {
        // m_anFit grows only through LVM_SETCOLUMNWIDTH, so it may be shorter than the column
        // count; a missing entry counts as 0.
        const int nRule = c < m_anFit.size() ? m_anFit[c] : 0;
        if (nRule == LVSCW_AUTOSIZE_USEHEADER) {
            // When several columns ask to fill, the last one wins; the earlier ones keep their
            // widths, and those widths are not counted in nOthers.
            nFill = c;
            continue;
        }
        if (nRule == LVSCW_AUTOSIZE)
            setColumnWidth(c, std::max(sizeHintForColumn(c), 0));  // every row (up to 1000) counts
        nOthers += columnWidth(c);
    }
    // The filling column never shrinks below a few characters; narrower than that the list scrolls.
    if (nFill >= 0)
        setColumnWidth(nFill, std::max(viewport()->width() - nOthers, fontMetrics().averageCharWidth() * 4));
}

// Reports only LVIS_SELECTED and LVIS_FOCUSED; a row out of range gives 0.
UINT LQtListView::StateOf(int nRow) const
{
    QTreeWidgetItem* pItem = topLevelItem(nRow);
    if (pItem == nullptr)
        return 0;
    UINT uState = pItem->isSelected() ? LVIS_SELECTED : 0;
    if (currentItem() == pItem)
        uState |= LVIS_FOCUSED;
    return uState;
}

// Focus can only be given: clearing LVIS_FOCUSED leaves the current row as it is. NoUpdate moves
// the current row without touching the selection. A selection change here emits the signal and so
// reaches the parent as LVN_ITEMCHANGED.
void LQtListView::SetState(int nRow, UINT uState, UINT uMask)
{
    QTreeWidgetItem* pItem = topLevelItem(nRow);
    if (pItem == nullptr)
        return;
    if ((uMask & LVIS_FOCUSED) != 0 && (uState & LVIS_FOCUSED) != 0)
        setCurrentItem(pItem, 0, QItemSelectionModel::NoUpdate);
    if ((uMask & LVIS_SELECTED) != 0)
        pItem->setSelected((uState & LVIS_SELECTED) != 0);
}

// The result starts at 0, which is what every early return reports, such as a missing row or a
// column out of range.
bool LQtListView::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    switch (uMsg) {
    case LVM_GETITEMCOUNT:
        *pResult = topLevelItemCount();
        return true;
    // Signals are blocked so that removing selected rows sends no LVN_ITEMCHANGED. The saved press
    // rows are cleared because they point at rows that are about to be deleted.
    case LVM_DELETEALLITEMS: {
        const QSignalBlocker block(this);
        m_PressSelection.clear();
        clear();
        *pResult = TRUE;
        return true;
    }
    case LVM_INSERTCOLUMNW: {
        const auto* pCol = reinterpret_cast<const LVCOLUMNW*>(lParam);
        if (pCol == nullptr)
            return *pResult = -1, true;
        // An index past the end is clamped to the column count; for example, wParam 10 with 2
        // columns gives 2.
        const int nIndex = std::min(static_cast<int>(wParam), columnCount());
        setColumnCount(columnCount() + 1);
        if ((pCol->mask & LVCF_WIDTH) != 0)
            setColumnWidth(nIndex, pCol->cx);
        if ((pCol->mask & LVCF_TEXT) != 0 && pCol->pszText != nullptr)
            headerItem()->setText(nIndex, QStringFromWide(pCol->pszText));
        *pResult = nIndex;
        return true;
    }
    // LVSCW_AUTOSIZE and LVSCW_AUTOSIZE_USEHEADER are kept as rules. Any other value becomes a
    // fixed width with rule 0, and a negative width becomes 0. The columns are fitted at once, so
    // an LVM_GETCOLUMNWIDTH that follows sees the result.
    case LVM_SETCOLUMNWIDTH: {
        const int nColumn = static_cast<int>(wParam);
        if (nColumn < 0 || nColumn >= columnCount())
            return true;
        const int nWidth = static_cast<int>(lParam);
        // Entries added by growing the list start at 0, so the other columns keep fixed widths.
        m_anFit.resize(columnCount());
        m_anFit[nColumn] = nWidth == LVSCW_AUTOSIZE || nWidth == LVSCW_AUTOSIZE_USEHEADER ? nWidth : 0;
        if (m_anFit[nColumn] == 0)
            setColumnWidth(nColumn, std::max(nWidth, 0));
        FitColumns();
        *pResult = TRUE;
        return true;
    }
    case LVM_GETCOLUMNWIDTH:
        // A fit still waiting is done first, so the width read here includes rows added since.
        if (m_bFitPending)
            FitColumns();
        *pResult = static_cast<int>(wParam) < columnCount() ? columnWidth(static_cast<int>(wParam)) : 0;
        return true;
    // A negative iItem, or any iSubItem other than 0, is refused with -1. An index past the end
    // appends; for example, iItem 50 with 3 rows gives row 3. The row is inserted before SetState,
    // because SetState finds the row by its index.
    case LVM_INSERTITEMW: {
        const auto* pItem = reinterpret_cast<const LVITEMW*>(lParam);
        if (pItem == nullptr || pItem->iItem < 0 || pItem->iSubItem != 0)
            return *pResult = -1, true;
        const int nRow = std::min(pItem->iItem, topLevelItemCount());
        auto* pNew = new QTreeWidgetItem();
        if ((pItem->mask & LVIF_TEXT) != 0 && pItem->pszText != nullptr)
            pNew->setText(0, QStringFromWide(pItem->pszText));
        pNew->setData(0, kParamRole, static_cast<qlonglong>((pItem->mask & LVIF_PARAM) != 0 ? pItem->lParam : 0));
        pNew->setData(0, kReportedRole, false);
        insertTopLevelItem(nRow, pNew);
        if ((pItem->mask & LVIF_STATE) != 0)
            SetState(nRow, pItem->state, pItem->stateMask);
        // Deferred, so a list filled row by row is fitted once rather than once per row.
        RequestFit();
        *pResult = nRow;
        return true;
    }
    // Sub-item text past the last column is ignored, lParam is only taken for sub-item 0, and a
    // missing row gives 0.
    case LVM_SETITEMW: {
        const auto* pItem = reinterpret_cast<const LVITEMW*>(lParam);
        QTreeWidgetItem* pRow = pItem != nullptr ? topLevelItem(pItem->iItem) : nullptr;
        if (pRow == nullptr || pItem->iSubItem < 0)
            return true;
        if ((pItem->mask & LVIF_TEXT) != 0) {
            // Sub-item 0 always takes its text, even before any column has been inserted.
            if (pItem->iSubItem >= columnCount() && pItem->iSubItem > 0)
                return true;
            pRow->setText(pItem->iSubItem, QStringFromWide(pItem->pszText));
            RequestFit();
        }
        if ((pItem->mask & LVIF_PARAM) != 0 && pItem->iSubItem == 0)
            pRow->setData(0, kParamRole, static_cast<qlonglong>(pItem->lParam));
        if ((pItem->mask & LVIF_STATE) != 0)
            SetState(pItem->iItem, pItem->state, pItem->stateMask);
        *pResult = TRUE;
        return true;
    }
    // Text is read from the given sub-item, lParam from column 0, and the state is masked by
    // stateMask. A missing row leaves the structure untouched and gives 0.
    case LVM_GETITEMW: {
        auto* pItem = reinterpret_cast<LVITEMW*>(lParam);
        QTreeWidgetItem* pRow = pItem != nullptr ? topLevelItem(pItem->iItem) : nullptr;
        if (pRow == nullptr)
            return true;
        if ((pItem->mask & LVIF_TEXT) != 0)
            CopyToBuffer(pRow->text(pItem->iSubItem), pItem->pszText, pItem->cchTextMax);
        if ((pItem->mask & LVIF_PARAM) != 0)
            pItem->lParam = static_cast<LPARAM>(pRow->data(0, kParamRole).toLongLong());
        if ((pItem->mask & LVIF_STATE) != 0)
            pItem->state = StateOf(pItem->iItem) & pItem->stateMask;
        *pResult = TRUE;
        return true;
    }
    // wParam selects the row; a missing row copies an empty text. The result is what CopyToBuffer
    // returns.
    case LVM_GETITEMTEXTW: {
        auto* pItem = reinterpret_cast<LVITEMW*>(lParam);
        QTreeWidgetItem* pRow = topLevelItem(static_cast<int>(wParam));
        if (pItem == nullptr)
            return true;
        *pResult = CopyToBuffer(pRow != nullptr ? pRow->text(pItem->iSubItem) : QString(), pItem->pszText,
                                pItem->cchTextMax);
        return true;
    }
    // lParam is the mask applied to the row's state.
    case LVM_GETITEMSTATE:
        *pResult = static_cast<LRESULT>(StateOf(static_cast<int>(wParam)) & static_cast<UINT>(lParam));
        return true;
    case LVM_SETITEMSTATE: {
        const auto* pItem = reinterpret_cast<const LVITEMW*>(lParam);
        if (pItem == nullptr)
            return true;
        // Going through INT_PTR turns a WPARAM holding -1 back into -1. For example, state 0 with
        // mask LVIS_SELECTED and row -1 deselects every row, each change being reported on its
        // own.
        const int nRow = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (nRow == -1) {
            for (int i = 0; i < topLevelItemCount(); ++i)
                SetState(i, pItem->state, pItem->stateMask);
        } else {
            SetState(nRow, pItem->state, pItem->stateMask);
        }
        *pResult = TRUE;
        return true;
    }
    // The number of selected rows, whatever the selection mode.
    case LVM_GETSELECTEDCOUNT:
        *pResult = static_cast<LRESULT>(selectedItems().size());
        return true;
    // Messages not handled here go to DefWindowProcW through ListViewProc.
    default:
        return false;
    }
}

LRESULT ListViewProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    // The cast gives null when the window's widget is not a list, and the default procedure then
    // handles the message.
    if (auto* pList = qobject_cast<LQtListView*>(GetWindowWidget(hWnd))) {
        if (pList->HandleMessage(uMsg, wParam, lParam, &r))
            return r;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
