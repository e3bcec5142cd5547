// Settings files named on the command line: read as every file a user names is (exactly 536
// bytes that hold a record the program could have written, ReadNamedSettings) and saved with the
// window's safe replace, under the file's update lock so that edits running at the same time
// lose nothing. Main thread only.
#pragma once

#include <string>

#include "model/tone_definition.h"
#include "platform/win_types.h"

// A command-line path made absolute against the current folder, byte for byte, as a wide name
// for the platform's file operations (which resolve relative names in the program's data
// folder). False with the reason when the name is empty, or relative and the current folder is
// gone.
bool AbsoluteFileName(const char* pszPath, std::wstring& name, std::string& errorText);

// Reading only: starts from the defaults. A missing file leaves them (and *pbExisted false); a
// file that exists and cannot be read (a device, FIFO or socket among them) or is no settings file
// gives false with the reason in errorText. Never creates anything.
bool LoadSettingsFile(const char* pszPath, ToneDefinition& def, std::string& errorText, bool* pbExisted = nullptr);

// LSettingsFileEdit: one read-modify-write of a settings file (set, step, menu). Load takes the
// file's update lock, which is held until Save is done and the object goes.
class LSettingsFileEdit {
public:
    LSettingsFileEdit() = default;
    LSettingsFileEdit(const LSettingsFileEdit&) = delete;
    LSettingsFileEdit& operator=(const LSettingsFileEdit&) = delete;
    ~LSettingsFileEdit();

    // Locks and loads as LoadSettingsFile does; a missing file is created (never a missing
    // folder) and gives the defaults, as an empty file does. False with a reason that names the
    // step that failed ("cannot read settings: ...", "cannot create settings: ...", and "cannot
    // save settings: ..." in a folder not used for saves).
    bool Load(const char* pszPath, ToneDefinition& def, std::string& errorText);
    // Replaces the file with def. False with the reason; the old file then stays as it was.
    bool Save(const ToneDefinition& def, std::string& errorText);

private:
    HANDLE m_hLock = INVALID_HANDLE_VALUE;
};
