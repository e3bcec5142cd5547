#include "app/text_edit_dlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <cwchar>

#include "app/param_list_rows.h"
#include "model/param_code.h"
#include "model/param_stepping.h"
#include "platform/qt/qt_platform.h"

void LTextEditDlg::OnCreate()
{
    SetWindowTextW(m_hWnd, m_pszCaption);
    SetDlgItemTextW(m_hWnd, IDC_VALUE_EDIT, m_pszText);
    // The whole text selected, so that typing replaces it.
    SendDlgItemMessageW(m_hWnd, IDC_VALUE_EDIT, EM_SETSEL, 0, static_cast<LPARAM>(std::wcslen(m_pszText)));
    FitAndPlace();
}

void LTextEditDlg::FitAndPlace()
{
    QWidget* pDialog = GetWindowWidget(m_hWnd);
    if (pDialog == nullptr)
        return;
    // The caption in the title font, with room for the frame's icon and buttons; the text box
    // grows with the dialog, the buttons stay where they are.
    const QStyle* pStyle = pDialog->style();
    const int nTitleHeight = pStyle->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, pDialog);
    const int nCaption = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(
        QString::fromWCharArray(m_pszCaption));
    const int nWidth = std::max(pDialog->width(), nCaption + 4 * nTitleHeight);
    if (nWidth > pDialog->width()) {
        const int nGrowth = nWidth - pDialog->width();
        pDialog->setFixedWidth(nWidth);
        if (QWidget* pEdit = GetWindowWidget(GetDlgItem(m_hWnd, IDC_VALUE_EDIT)))
            pEdit->resize(pEdit->width() + nGrowth, pEdit->height());
    }

    auto* pList = qobject_cast<QTreeWidget*>(GetWindowWidget(m_hRowList));
    QTreeWidgetItem* pRow = pList != nullptr ? pList->topLevelItem(m_nRow) : nullptr;
    QScreen* pScreen = pList != nullptr ? pList->screen() : nullptr;
    if (pRow == nullptr || pScreen == nullptr)
        return;
    pList->scrollToItem(pRow);
    const QRect rcRow(pList->viewport()->mapToGlobal(pList->visualItemRect(pRow).topLeft()),
                      pList->visualItemRect(pRow).size());
    const QRect rcScreen = pScreen->availableGeometry();
    // The frame adds a title bar above the dialog's own area; it is not known before showing.
    const int nFrameHeight = pDialog->height() + nTitleHeight;
    int y = rcRow.bottom() + 1;  // below the row, else above it, else left where it is
    if (y + nFrameHeight > rcScreen.bottom() + 1)
        y = rcRow.top() - nFrameHeight;
    if (y < rcScreen.top())
        return;
    const int x = std::clamp(pDialog->x(), rcScreen.left(), std::max(rcScreen.left(), rcScreen.right() + 1 - nWidth));
    pDialog->move(x, y);
}

bool LTextEditDlg::OnOK()
{
    if (SendDlgItemMessageW(m_hWnd, IDC_VALUE_EDIT, EM_GETMODIFY, 0, 0) != 0) {
        m_pszText[0] = L'\0';
        GetDlgItemTextW(m_hWnd, IDC_VALUE_EDIT, m_pszText, kParamTextSize);
    }
    return true;
}

bool LTextEditDlg::RunModal(HWND hParent, LPCWSTR pszTemplate)
{
    if (m_hWnd != nullptr)
        return false;
    HRSRC hRes = FindResourceW(g_hInstance, pszTemplate, RT_DIALOG);
    auto pTemplate = static_cast<LPCDLGTEMPLATEW>(LoadResource(g_hInstance, hRes));
    const INT_PTR nResult = DialogBoxIndirectParamW(g_hInstance, pTemplate, hParent, &LWindow::DialogProc,
                                                    reinterpret_cast<LPARAM>(this));
    return nResult == IDOK;
}

bool EditSelected(HWND hList, ToneDefinition& def)
{
    bool bAccepted = false;
    const int nCount = static_cast<int>(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i) {
        if (!IsRowSelected(hList, i))
            continue;
        const ParamCode code = GetRowParamCode(hList, i);

        wchar_t szLabel[kParamTextSize];
        wchar_t szValue[kParamTextSize];
        FormatParamLabel(def, code, szLabel);
        FormatParamValue(def, code, szValue);
        LTextEditDlg dlg(szValue, szLabel);
        dlg.AvoidRow(hList, i);
        if (!dlg.RunModal(hList, kTextEditDlgName))
            break;

        bAccepted = true;
        ParseParam(def, code, szValue);
        RefreshRowValue(hList, i, def, code);
    }
    return bAccepted;
}
