// LTextEditDlg: the small modal dialog in which the user types a new value for one row of the
// parameter list (wide enough for its caption, the row's label, and placed beside the row), and
// EditSelected, the loop that offers it for every selected row.
// User-interface thread only.
#pragma once

#include "app/window.h"
#include "model/param_code.h"
#include "model/tone_definition.h"

inline constexpr LPCWSTR kTextEditDlgName = L"LTextEditDlg";
inline constexpr int IDC_VALUE_EDIT = 100;

class LTextEditDlg : public LWindow {
public:
    // pszText: a buffer of kParamTextSize characters owned by the caller, shown on entry and
    // holding the typed text after OK when the user changed it. pszCaption: the dialog's title.
    LTextEditDlg(LPWSTR pszText, LPCWSTR pszCaption) : m_pszText(pszText), m_pszCaption(pszCaption) {}

    // The dialog opens out of the way of this row of the list where the screen has room.
    void AvoidRow(HWND hList, int nRow)
    {
        m_hRowList = hList;
        m_nRow = nRow;
    }

    // Also widens the dialog to show the whole caption and places it.
    void OnCreate() override;
    bool OnOK() override;
    bool OnCancel() override { return true; }

    // Runs the dialog made from the template named pszTemplate; true exactly when closed with OK.
    // False at once while this object's dialog is already open.
    bool RunModal(HWND hParent, LPCWSTR pszTemplate);

private:
    void FitAndPlace();

    LPWSTR m_pszText;
    LPCWSTR m_pszCaption;
    HWND m_hRowList = nullptr;
    int m_nRow = -1;
};

// Offers the dialog for every selected row of the list, in list order, until one is not closed
// with OK; each accepted text is parsed into def and the row's value text rewritten. True when
// at least one dialog was closed with OK.
bool EditSelected(HWND hList, ToneDefinition& def);
