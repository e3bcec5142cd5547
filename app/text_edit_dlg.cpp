#include "app/text_edit_dlg.h"

#include <cwchar>

#include "app/param_list_rows.h"
#include "model/param_code.h"
#include "model/param_stepping.h"

void LTextEditDlg::OnCreate()
{
    SetWindowTextW(m_hWnd, m_pszCaption);
    SetDlgItemTextW(m_hWnd, IDC_VALUE_EDIT, m_pszText);
    // The whole text selected, so that typing replaces it.
    SendDlgItemMessageW(m_hWnd, IDC_VALUE_EDIT, EM_SETSEL, 0, static_cast<LPARAM>(std::wcslen(m_pszText)));
}

bool LTextEditDlg::OnOK()
{
    if (SendDlgItemMessageW(m_hWnd, IDC_VALUE_EDIT, EM_GETMODIFY, 0, 0) != 0) {
        m_pszText[0] = L'\0';
        GetDlgItemTextW(m_hWnd, IDC_VALUE_EDIT, m_pszText, kTextBufferSize);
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

        wchar_t szLabel[kTextBufferSize];
        wchar_t szValue[kTextBufferSize];
        FormatParamLabel(def, code, szLabel);
        FormatParamValue(def, code, szValue);
        LTextEditDlg dlg(szValue, szLabel);
        if (!dlg.RunModal(hList, kTextEditDlgName))
            break;

        bAccepted = true;
        ParseParam(def, code, szValue);
        RefreshRowValue(hList, i, def, code);
    }
    return bAccepted;
}
