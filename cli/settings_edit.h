// Shared parts of the commands that show and edit a settings file: the row lines as the
// window's list shows them, argument checks, and load and save with one-line error reports.
// Main thread only.
#pragma once

#include <string>

#include "cli/settings_file.h"
#include "model/param_code.h"
#include "model/tone_definition.h"

// "label<TAB>value" of one row, UTF-8, without the line end.
std::string ParamRowLine(const ToneDefinition& def, ParamCode code);
// Every row of VisibleParams, one line each, to stdout.
void PrintParamRows(const ToneDefinition& def);

// A decimal ParamCode that names a value (a frequency, level or the duration of a tone).
bool ParseParamCodeArg(const char* pszText, ParamCode& code);
// A decimal count from 1 to 2^31 - 1.
bool ParsePositiveCount(const char* pszText, int& nCount);

// Loads FILE for editing under its update lock, held by edit until it goes: a missing file is
// created and gives the defaults. False (reported) when the file cannot be read or created.
bool LoadForEdit(const char* pszCommand, const char* pszPath, LSettingsFileEdit& edit, ToneDefinition& def);
// Saves with the safe replace. False (reported) on failure; the old file then stays as it was.
bool SaveEdited(const char* pszCommand, const char* pszPath, LSettingsFileEdit& edit, const ToneDefinition& def);
