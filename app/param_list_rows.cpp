/*
 * Reads and writes single rows of the parameter list through list-view messages: the selection
 * bit, the ParamCode held as item data, and the value text in sub-item 1.
 */
#include "app/param_list_rows.h"

bool IsRowSelected(HWND hList, int nRow)
{
    // LVM_GETITEMSTATE returns only the state bits named in lParam, so the mask leaves true just
    // for a selected row.
    return (SendMessageW(hList, LVM_GETITEMSTATE, static_cast<WPARAM>(nRow), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

ParamCode GetRowParamCode(HWND hList, int nRow)
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = nRow;
    item.iSubItem = 0;
    SendMessageW(hList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return static_cast<ParamCode>(item.lParam);
}

void SetRowValueText(HWND hList, int nRow, LPWSTR pszValue)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = nRow;
    item.iSubItem = 1;
    item.pszText = pszValue;
    SendMessageW(hList, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void RefreshRowValue(HWND hList, int nRow, const ToneDefinition& def, ParamCode code)
{
    wchar_t szValue[kParamTextSize];
    FormatParamValue(def, code, szValue);
    SetRowValueText(hList, nRow, szValue);
}
