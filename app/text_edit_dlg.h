// LTextEditDlg: the small modal dialog in which the user types a new value for one row of the
// parameter list: the row's label as its caption and again as a line above the edit box (the
// dialog as wide as that line, whatever the desktop's title bar shows), a line under the box with
// the value the typed text gives, and placed clear of the row. EditSelected is the loop that
// offers it for every selected row.
// User-interface thread only.
#pragma once

#include "app/window.h"
#include "model/param_code.h"
#include "model/tone_definition.h"

inline constexpr LPCWSTR kTextEditDlgName = L"LTextEditDlg";
inline constexpr int IDC_VALUE_EDIT = 100;
inline constexpr int IDC_VALUE_LABEL = 101;    // the caption again, above the edit box
inline constexpr int IDC_VALUE_PREVIEW = 102;  // "gives ..." or "keeps ...": what OK would store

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

    // While the user types, the dialog shows the value the text gives for code of def, as the
    // row would show it after OK. def must outlive the dialog.
    void PreviewFor(const ToneDefinition* pDef, ParamCode code)
    {
        m_pPreviewDef = pDef;
        m_PreviewCode = code;
    }

    // Also adds the label and preview lines, sizes the dialog to them and places it.
    void OnCreate() override;
    bool OnOK() override;
    bool OnCancel() override { return true; }
    // EN_CHANGE of the edit box: the preview follows the text.
    void OnCommand(UINT nId, UINT nNotifyCode) override;

    // Runs the dialog made from the template named pszTemplate; true exactly when closed with OK.
    // False at once while this object's dialog is already open.
    bool RunModal(HWND hParent, LPCWSTR pszTemplate);

private:
    void AddLines();
    void FitAndPlace();
    void UpdatePreview();

    LPWSTR m_pszText;
    LPCWSTR m_pszCaption;
    HWND m_hRowList = nullptr;
    int m_nRow = -1;
    const ToneDefinition* m_pPreviewDef = nullptr;
    ParamCode m_PreviewCode{};
};

// Offers the dialog for every selected row of the list, in list order, until one is not closed
// with OK; each accepted text is stored in def by StoreTypedParam (a frequency the output cannot
// carry leaves the old value) and the row's value text rewritten. True when at least one dialog
// was closed with OK.
bool EditSelected(HWND hList, ToneDefinition& def);
