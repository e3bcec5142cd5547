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
// A decimal count from 1 to nMost: kCountOk with nCount set, kCountTooLarge for a larger one
// (whatever its number of digits), kCountNotPositive for anything else.
enum class CountText { kCountOk, kCountNotPositive, kCountTooLarge };
CountText ParseCount(const char* pszText, int nMost, int& nCount);

// Loads FILE for editing under its update lock, held by edit until it goes: a missing file is
// created and gives the defaults. False (reported) when the file cannot be read or created.
bool LoadForEdit(const char* pszCommand, const char* pszPath, LSettingsFileEdit& edit, ToneDefinition& def);
// Saves with the safe replace once what the command printed has reached standard output, so that
// a command that fails has changed nothing. The exit code: kExitFailure when standard output
// cannot be written (main says so) and nothing is saved; kExitUsage (reported) when the save
// fails, the old file then staying as it was; else kExitOk.
int SaveEdited(const char* pszCommand, const char* pszPath, LSettingsFileEdit& edit, const ToneDefinition& def);
