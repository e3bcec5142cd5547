/*
 * Builds modal dialogs from in-memory templates on the window layer, with each dialog window
 * backed by an LQtDialog widget. DialogBoxIndirectParamW creates the dialog window hidden, adds
 * its controls in dialog units, installs the dialog procedure and sends WM_INITDIALOG. It then
 * runs a local event loop until EndDialog records a result and quits that loop. Qt's own close,
 * Escape and Enter actions are turned into WM_CLOSE or button-click WM_COMMAND messages, so the
 * dialog procedure decides every outcome through DialogClassProc. The control procedures keep the
 * Qt widgets of edits, buttons and static texts in step with the window text, and they answer the
 * edit messages.
 */
#include "platform/qt/qt_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_status_line.h"
#include "platform/windows/window_registry.h"

LQtDialog::LQtDialog(HWND hWnd, QWidget* pParent) : QDialog(pParent), m_hWnd(hWnd)
{
    setModal(true);
}

void LQtDialog::End(INT_PTR nResult)
{
    // The flag is what IsEnded reports, so an EndDialog during WM_INITDIALOG, before any loop
    // exists, still stops the loop from starting.
    m_bEnded = true;
    m_nResult = nResult;
    // Before the loop is set, or after it is cleared, only the flag and the result are recorded.
    if (m_pLoop != nullptr)
        m_pLoop->quit();
}

void LQtDialog::PressButton(int nId)
{
    // This looks like a click from control nId: the id goes in the low word, BN_CLICKED in the
    // high word, and the control's window in lParam (null if no such control exists).
    SendMessageW(m_hWnd, WM_COMMAND, MAKELONG(static_cast<WORD>(nId), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_hWnd, nId)));
}

void LQtDialog::reject()
{
    // Qt's own rejection is routed through the Cancel button, so the dialog procedure decides
    // whether the dialog ends.
    PressButton(IDCANCEL);
}

void LQtDialog::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Escape:
        PressButton(IDCANCEL);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A focused push button is the one Enter presses; otherwise OK.
        auto* pButton = qobject_cast<QPushButton*>(focusWidget());
        // Only a focused push button that has a window contributes its child id. For example, with
        // an edit focused, Enter presses IDOK.
        HWND hButton = pButton != nullptr ? GetWidgetWindow(pButton) : nullptr;
        PressButton(hButton != nullptr ? GetWindowChildId(hButton) : IDOK);
        return;
    }
    default:
        QDialog::keyPressEvent(pEvent);
    }
}

void LQtDialog::closeEvent(QCloseEvent* pEvent)
{
    // The close is refused on the Qt side; WM_CLOSE reaches DialogClassProc, which turns it into a
    // Cancel click.
    pEvent->ignore();
    SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

// ---- dialogs

namespace {

LQtDialog* DialogOf(HWND hDlg)
{
    // Gives null when hDlg has no widget or its widget is not an LQtDialog.
    return qobject_cast<LQtDialog*>(GetWindowWidget(hDlg));
}

// Dialog units: a quarter of the average character width, an eighth of the character height.
struct LDialogUnits {
    int nBaseX;
    int nBaseY;
    // With nBaseX 8, X(100) = 100 * 8 / 4 = 200 pixels.
    int X(int n) const { return n * nBaseX / 4; }
    // With a 16-pixel font height, Y(8) = 8 * 16 / 8 = 16 pixels.
    int Y(int n) const { return n * nBaseY / 8; }
};

LDialogUnits DialogUnitsFor(const QFont& font)
{
    const QFontMetrics fm(font);
    const int nAlphabet = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // For a 390-pixel alphabet: 390 / 26 = 15, then (15 + 1) / 2 = 8 for nBaseX; nBaseY is the
    // font height.
    return {(nAlphabet / 26 + 1) / 2, fm.height()};
}

}  // namespace

LRESULT DialogClassProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto pfnProc = reinterpret_cast<DLGPROC>(GetWindowLongW(hDlg, DWL_DLGPROC));
    // WM_CREATE never reaches the dialog procedure, which instead gets WM_INITDIALOG once the
    // controls exist.
    if (pfnProc != nullptr && uMsg != WM_CREATE) {
        const BOOL bHandled = pfnProc(hDlg, uMsg, wParam, lParam);
        // For WM_INITDIALOG the procedure's own answer is returned; nonzero asks
        // DialogBoxIndirectParamW to focus the first tab stop.
        if (uMsg == WM_INITDIALOG)
            return bHandled;
        // A handled message returns the result the procedure stored under DWL_MSGRESULT; an
        // unhandled one falls through to the defaults below.
        if (bHandled)
            return GetWindowLongW(hDlg, DWL_MSGRESULT);
    }
    switch (uMsg) {
    case WM_CLOSE:
        // A dialog closes as its Cancel button would.
        SendMessageW(hDlg, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        return 0;
    case WM_SETTEXT: {
        // The default procedure stores the new title first, and the widget title is then refreshed
        // from it.
        const LRESULT r = DefWindowProcW(hDlg, uMsg, wParam, lParam);
        if (QWidget* pWidget = GetWindowWidget(hDlg))
            pWidget->setWindowTitle(QStringFromWide(GetWindowTitle(hDlg)));
        return r;
    }
    default:
        return DefWindowProcW(hDlg, uMsg, wParam, lParam);
    }
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    // -1 is the failure result, also used when the dialog widget cannot be made.
    if (hDialogTemplate == nullptr || lpDialogFunc == nullptr)
        return -1;
    EnsureQtPlatform();
    const DLGTEMPLATEW& t = *hDialogTemplate;
    // The window starts hidden and zero-sized; it is sized and placed in dialog units below and
    // shown only once the modal loop is about to run.
    HWND hDlg = CreateWindowExW(t.dwExtendedStyle, t.lpszClass != nullptr ? t.lpszClass : kDialogClassName,
                                t.lpszTitle != nullptr ? t.lpszTitle : L"", t.style & ~WS_VISIBLE, 0, 0, 0, 0,
                                hWndParent, nullptr, hInstance, nullptr);
    // The QPointer turns null if the widget is deleted during WM_INITDIALOG or the loop, and the
    // later checks rely on that.
    QPointer<LQtDialog> pDialog = DialogOf(hDlg);
    if (pDialog == nullptr) {
        DestroyWindow(hDlg);
        return -1;
    }

    const LDialogUnits du = DialogUnitsFor(pDialog->font());
    // For example, a template 200 units wide with nBaseX 8 gives a fixed width of 200 * 8 / 4 =
    // 400 pixels.
    pDialog->setFixedSize(du.X(t.cx), du.Y(t.cy));
    // With an owner, the template position is taken relative to the owner's client container (or
    // the owner widget itself) and mapped to screen coordinates; without one it is used as a
    // screen position.
    if (QWidget* pOwner = GetOwnerWidget(hWndParent)) {
        QWidget* pOrigin = pOwner;
        if (HWND hOwner = GetWidgetWindow(pOwner))
            pOrigin = GetClientContainer(hOwner);
        pDialog->move(pOrigin->mapToGlobal(QPoint(du.X(t.x), du.Y(t.y))));
    } else {
        pDialog->move(du.X(t.x), du.Y(t.y));
    }

    for (WORD i = 0; i < t.cdit; ++i) {
        const DLGITEMTEMPLATEW& item = t.pItems[i];
        // WS_CHILD is forced on so GetDlgItem finds the control, and the item id travels in the
        // menu argument.
        CreateWindowExW(item.dwExtendedStyle, item.lpszClass, item.lpszText != nullptr ? item.lpszText : L"",
                        item.style | WS_CHILD, du.X(item.x), du.Y(item.y), du.X(item.cx), du.Y(item.cy), hDlg,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), hInstance, nullptr);
    }

    // The procedure is installed only after the controls exist, so it sees none of their creation.
    SetWindowLongW(hDlg, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(lpDialogFunc));
    // dwInitParam reaches the procedure as lParam.
    const LRESULT bFocusFirst = SendMessageW(hDlg, WM_INITDIALOG, 0, dwInitParam);
    // The procedure may have destroyed the window or deleted the widget while handling
    // WM_INITDIALOG.
    if (pDialog != nullptr && IsWindow(hDlg)) {
        if (bFocusFirst) {
            // Focus goes to the first enabled child with WS_TABSTOP, in child order.
            for (HWND hChild : GetWindowChildren(hDlg)) {
                QWidget* pChild = GetWindowWidget(hChild);
                if (pChild != nullptr && (GetWindowStyle(hChild) & WS_TABSTOP) != 0 && pChild->isEnabled()) {
                    pChild->setFocus(Qt::OtherFocusReason);
                    break;
                }
            }
        }
        if (!pDialog->IsEnded()) {
            QEventLoop loop;
            pDialog->SetLoop(&loop);
            // A template without WS_VISIBLE runs its loop with the dialog never shown.
            if ((t.style & WS_VISIBLE) != 0)
                pDialog->show();
            RunModalLoop(loop);
            // The dialog may have been deleted while the loop ran.
            if (pDialog != nullptr)
                pDialog->SetLoop(nullptr);
        }
    }
    // The result is 0 if the widget is gone.
    const INT_PTR nResult = pDialog != nullptr ? pDialog->Result() : 0;
    // The procedure may already have destroyed the window.
    if (IsWindow(hDlg))
        DestroyWindow(hDlg);
    return nResult;
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    LQtDialog* pDialog = DialogOf(hDlg);
    if (pDialog == nullptr)
        return FALSE;
    pDialog->End(nResult);
    return TRUE;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    for (HWND hChild : GetWindowChildren(hDlg)) {
        // Only windows with WS_CHILD count, and the first match in child order wins.
        if ((GetWindowStyle(hChild) & WS_CHILD) != 0 && GetWindowChildId(hChild) == nIDDlgItem)
            return hChild;
    }
    return nullptr;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString)
{
    HWND hItem = GetDlgItem(hDlg, nIDDlgItem);
    return hItem != nullptr ? SetWindowTextW(hItem, lpString) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax)
{
    HWND hItem = GetDlgItem(hDlg, nIDDlgItem);
    if (hItem == nullptr) {
        // A missing control still leaves an empty string when the buffer has room.
        if (lpString != nullptr && cchMax > 0)
            lpString[0] = L'\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(hItem, lpString, cchMax));
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND hItem = GetDlgItem(hDlg, nIDDlgItem);
    // A missing control gives 0, with no message sent.
    return hItem != nullptr ? SendMessageW(hItem, Msg, wParam, lParam) : 0;
}

// ---- controls

LRESULT EditProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* pEdit = qobject_cast<QLineEdit*>(GetWindowWidget(hWnd));
    if (pEdit == nullptr)
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    switch (uMsg) {
    case WM_SETTEXT:
        pEdit->setText(QStringFromWide(reinterpret_cast<LPCWSTR>(lParam)));  // clears the modified flag
        return TRUE;
    case WM_GETTEXT:
        // wParam is the buffer's capacity in wide characters.
        return CopyToBuffer(pEdit->text(), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        // The length is counted after conversion to a wide string.
        return static_cast<LRESULT>(WideFromQString(pEdit->text()).size());
    case EM_SETSEL: {
        const int nLength = static_cast<int>(pEdit->text().size());
        // The value passes through INT_PTR so that a start of -1 reads as negative.
        const int nStart = static_cast<int>(static_cast<INT_PTR>(wParam));
        int nEnd = static_cast<int>(lParam);
        // A negative start removes the selection and leaves the text alone.
        if (nStart < 0) {
            pEdit->deselect();
            return 0;
        }
        // An end of -1 or past the text means the end of the text. For example, on "hello", (2,
        // -1) selects from 2 to 5, a length of 3.
        if (nEnd < 0 || nEnd > nLength)
            nEnd = nLength;
        // A start beyond the text is clamped to the text's length.
        const int nFrom = std::min(nStart, nLength);
        pEdit->setSelection(nFrom, nEnd - nFrom);
        return 0;
    }
    case EM_GETSEL: {
        // With no selection, start and end are both the caret position.
        const int nStart = pEdit->hasSelectedText() ? pEdit->selectionStart() : pEdit->cursorPosition();
        const int nEnd = pEdit->hasSelectedText() ? pEdit->selectionEnd() : pEdit->cursorPosition();
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(nStart), static_cast<WORD>(nEnd)));
    }
    case EM_GETMODIFY:
        return pEdit->isModified() ? TRUE : FALSE;
    case EM_SETMODIFY:
        // Any nonzero wParam marks the text modified.
        pEdit->setModified(wParam != 0);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

LRESULT ButtonProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_SETTEXT) {
        // The default procedure stores the text first, so GetWindowTitle reads the new value.
        const LRESULT r = DefWindowProcW(hWnd, uMsg, wParam, lParam);
        if (auto* pButton = qobject_cast<QPushButton*>(GetWindowWidget(hWnd)))
            pButton->setText(QStringFromWide(GetWindowTitle(hWnd)));
        return r;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// A static text and a status line show the text they are given; the status line keeps it whole
// and shows as much as fits.
LRESULT StaticProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Every message first goes to the default procedure; only WM_SETTEXT is then mirrored to the
    // widget, with the status line tried first so it gets SetFullText rather than a plain setText.
    const LRESULT r = DefWindowProcW(hWnd, uMsg, wParam, lParam);
    if (uMsg == WM_SETTEXT) {
        const QString text = QStringFromWide(GetWindowTitle(hWnd));
        if (auto* pLine = qobject_cast<LQtStatusLine*>(GetWindowWidget(hWnd)))
            pLine->SetFullText(text);
        else if (auto* pLabel = qobject_cast<QLabel*>(GetWindowWidget(hWnd)))
            pLabel->setText(text);
    }
    return r;
}
