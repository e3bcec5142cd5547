// Settings files named on the command line: loaded the way the window program loads
// "Current.tdf" (missing file = defaults, short file fills the first bytes, only the first 536
// bytes count) and saved with the same safe replace. Main thread only.
#pragma once

#include <string>

#include "model/tone_definition.h"

// A command-line path made absolute against the current folder, as a wide name for the
// platform's file operations (which resolve relative names in the program's data folder).
std::wstring AbsoluteFileName(const char* pszPath);

// Starts from the defaults. A missing file leaves them (and *pbExisted false); an existing file
// that cannot be read gives false with the reason in errorText.
bool LoadSettingsFile(const char* pszPath, ToneDefinition& def, std::string& errorText, bool* pbExisted = nullptr);
bool SaveSettingsFile(const char* pszPath, const ToneDefinition& def, std::string& errorText);
