// Row access of the parameter list shared by the main window's step commands and the value edit
// loop: each row keeps its ParamCode as item data and shows the value text in sub-item 1.
// User-interface thread only.
#pragma once

#include "model/param_code.h"
#include "model/tone_definition.h"
#include "platform/windows/gui_api.h"

bool IsRowSelected(HWND hList, int nRow);
ParamCode GetRowParamCode(HWND hList, int nRow);
// Writes pszValue into sub-item 1 of the row.
void SetRowValueText(HWND hList, int nRow, LPWSTR pszValue);
// Writes the code's value text, made afresh from the definition, into sub-item 1 of the row.
void RefreshRowValue(HWND hList, int nRow, const ToneDefinition& def, ParamCode code);
