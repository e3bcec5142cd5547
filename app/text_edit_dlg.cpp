#include "app/text_edit_dlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <cwchar>
#include <string>

#include "app/param_list_rows.h"
#include "model/param_code.h"
#include "model/param_stepping.h"
#include "platform/qt/qt_platform.h"

void LTextEditDlg::OnCreate()
{
    SetWindowTextW(m_hWnd, m_pszCaption);
    AddLines();
    SetDlgItemTextW(m_hWnd, IDC_VALUE_EDIT, m_pszText);
    // The whole text selected, so that typing replaces it.
    SendDlgItemMessageW(m_hWnd, IDC_VALUE_EDIT, EM_SETSEL, 0, static_cast<LPARAM>(std::wcslen(m_pszText)));
    UpdatePreview();
    FitAndPlace();
}

void LTextEditDlg::OnCommand(UINT nId, UINT nNotifyCode)
{
    if (nId == IDC_VALUE_EDIT && nNotifyCode == EN_CHANGE)
        UpdatePreview();
}

void LTextEditDlg::UpdatePreview()
{
    HWND hPreview = GetDlgItem(m_hWnd, IDC_VALUE_PREVIEW);
    if (hPreview == nullptr || m_pPreviewDef == nullptr)
        return;
    // The typed text through the same rule and format as OK and the row, on a copy. A frequency
    // the output cannot carry is refused: the row keeps its value, and the line says why.
    wchar_t szTyped[kParamTextSize];
    GetDlgItemTextW(m_hWnd, IDC_VALUE_EDIT, szTyped, kParamTextSize);
    ToneDefinition def = *m_pPreviewDef;
    const bool bTaken = StoreTypedParam(def, m_PreviewCode, szTyped);
    wchar_t szValue[kParamTextSize];
    FormatParamValue(def, m_PreviewCode, szValue);
    const std::wstring preview = bTaken ? std::wstring(L"gives ") + szValue
                                        : std::wstring(L"keeps ") + szValue + L": above 0 and below "
                                              + std::to_wstring(kSampleRate / 2) + L"Hz only";
    SetWindowTextW(hPreview, preview.c_str());
    if (QWidget* pEdit = GetWindowWidget(GetDlgItem(m_hWnd, IDC_VALUE_EDIT)))
        pEdit->setAccessibleDescription(QString::fromStdWString(preview));
}

void LTextEditDlg::AddLines()
{
    QWidget* pDialog = GetWindowWidget(m_hWnd);
    QWidget* pEdit = GetWindowWidget(GetDlgItem(m_hWnd, IDC_VALUE_EDIT));
    if (pDialog == nullptr || pEdit == nullptr)
        return;
    // The label above the edit box, the preview under it; what was under them moves down.
    const int nLine = QFontMetrics(pDialog->font()).height();
    const int nGap = std::max(2, nLine / 4);
    const int nLeft = pEdit->x();
    const int nLabelY = pEdit->y();
    const int nEditY = nLabelY + nLine + nGap;
    const int nPreviewY = nEditY + pEdit->height() + nGap;
    const int nShift = nPreviewY + nLine - pEdit->y() - pEdit->height();
    const auto AddLine = [&](int nId, LPCWSTR pszText, int y) {
        return CreateWindowExW(0, L"STATIC", pszText, WS_CHILD | WS_VISIBLE, nLeft, y, pEdit->width(), nLine, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(nId)), g_hInstance, nullptr);
    };
    HWND hLabel = AddLine(IDC_VALUE_LABEL, m_pszCaption, nLabelY);
    HWND hPreview = m_pPreviewDef != nullptr ? AddLine(IDC_VALUE_PREVIEW, L"", nPreviewY) : nullptr;
    for (int nId : {IDOK, IDCANCEL}) {
        if (QWidget* pButton = GetWindowWidget(GetDlgItem(m_hWnd, nId)))
            pButton->move(pButton->x(), pButton->y() + nShift);
    }
    pEdit->move(nLeft, nEditY);
    pDialog->setFixedHeight(pDialog->height() + nShift);

    // A screen reader names the box after the label; the preview becomes its description.
    pEdit->setAccessibleName(QString::fromWCharArray(m_pszCaption));
    if (auto* pLabel = qobject_cast<QLabel*>(GetWindowWidget(hLabel)))
        pLabel->setBuddy(pEdit);
    if (QWidget* pPreview = GetWindowWidget(hPreview))
        pPreview->setAccessibleName(QStringLiteral("Value after OK"));
}

void LTextEditDlg::FitAndPlace()
{
    QWidget* pDialog = GetWindowWidget(m_hWnd);
    if (pDialog == nullptr)
        return;
    // As wide as the label line (the whole caption in the dialog's own font); the edit box and the
    // lines grow with the dialog, the buttons stay where they are.
    QWidget* pEdit = GetWindowWidget(GetDlgItem(m_hWnd, IDC_VALUE_EDIT));
    const int nMargin = pEdit != nullptr ? pEdit->x() : 0;
    const int nCaption = QFontMetrics(pDialog->font()).horizontalAdvance(QString::fromWCharArray(m_pszCaption));
    const int nWidth = std::max(pDialog->width(), nCaption + 2 * nMargin + 2);
    if (nWidth > pDialog->width()) {
        const int nGrowth = nWidth - pDialog->width();
        pDialog->setFixedWidth(nWidth);
        for (int nId : {IDC_VALUE_EDIT, IDC_VALUE_LABEL, IDC_VALUE_PREVIEW}) {
            if (QWidget* pChild = GetWindowWidget(GetDlgItem(m_hWnd, nId)))
                pChild->resize(pChild->width() + nGrowth, pChild->height());
        }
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
    // The desktop's frame (title bar and borders) is not known before the dialog is shown: the
    // main window's, drawn by the same window manager, stands in for it; without one, the style's
    // title bar. A move places the frame's top left corner.
    const QWidget* pMain = pList->window();
    int nFrameExtra = pMain->frameGeometry().height() - pMain->geometry().height();
    if (nFrameExtra <= 0)
        nFrameExtra = pDialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, pDialog);
    const int nFrameHeight = pDialog->height() + nFrameExtra;
    int y = rcRow.bottom() + 1;  // below the row, else above it, else left where it is
    if (y + nFrameHeight > rcScreen.bottom() + 1)
        y = rcRow.top() - nFrameHeight;
    if (y < rcScreen.top())
        return;
    const int nFrameWidth = nWidth + pMain->frameGeometry().width() - pMain->geometry().width();
    const int x = std::clamp(pDialog->x(), rcScreen.left(), std::max(rcScreen.left(), rcScreen.right() + 1 - nFrameWidth));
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
        dlg.PreviewFor(&def, code);
        if (!dlg.RunModal(hList, kTextEditDlgName))
            break;

        bAccepted = true;
        StoreTypedParam(def, code, szValue);
        RefreshRowValue(hList, i, def, code);
    }
    return bAccepted;
}
