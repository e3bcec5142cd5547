/*
 * Reads, checks, merges and writes the 536-byte image of the settings record.
 * ReadNamedSettingsFile opens a file and passes the handle to ReadNamedSettings. That function
 * checks the size, reads into a local record, and copies it to the caller only after
 * IsSettingsRecord accepts it. MergeSettingsChanges builds a record from another program's copy
 * plus the caller's own edits against a common base. ReadFileData and WriteFileData move raw
 * bytes; writes go through the file's update lock.
 */
#include "model/tone_definition.h"

#include <cmath>
#include <cstring>

#include "platform/files/file_api.h"

bool ReadFileData(LPCWSTR pszFileName, void* pBuffer, DWORD dwBytes)
{
    HANDLE hFile = CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD dwRead = 0;
    const BOOL bOk = ReadFile(hFile, pBuffer, dwBytes, &dwRead, nullptr);
    CloseHandle(hFile);
    // A short file still gives a successful read, so the byte count decides: a 100-byte file read
    // for 536 bytes gives false.
    return bOk && dwRead == dwBytes;
}

bool IsSettingsRecord(const ToneDefinition& def, std::string& reason)
{
    // TDF_EXP_SWEEP is left out of this mask, so that bit never makes a record invalid. TDF_SWEEP
    // without TDF_DURATION (value 1) is refused as "unknown timing 1".
    constexpr WORD kTiming = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION;
    const WORD wTiming = def.wFlags & kTiming;
    if (def.bWaveform > WF_BROWN_NOISE) {
        reason = "unknown waveform " + std::to_string(def.bWaveform);
        return false;
    }
    if (wTiming != 0 && wTiming != TDF_DURATION && wTiming != (TDF_SWEEP | TDF_DURATION) && wTiming != kTiming) {
        reason = "unknown timing " + std::to_string(wTiming);
        return false;
    }
    if (def.bToneCount < 1 || def.bToneCount > MAX_TONES) {
        reason = "tone count " + std::to_string(def.bToneCount);
        return false;
    }
    if (def.dwDurationMs == 0) {
        reason = "duration 0 ms";
        return false;
    }
    // All 16 entries are checked, not only the first bToneCount.
    for (int i = 0; i < MAX_TONES; ++i) {
        for (const double d : {def.dStartFreq[i], def.dEndFreq[i], def.dStartFreqRight[i], def.dEndFreqRight[i]}) {
            if (!std::isfinite(d)) {
                reason = "tone " + std::to_string(i + 1) + ": a frequency that is not a number";
                return false;
            }
        }
        if (def.cRelativeDb[i] > 0 || def.cRelativeDb[i] < -127) {
            reason = "tone " + std::to_string(i + 1) + ": relative level " + std::to_string(def.cRelativeDb[i]) + " dB";
            return false;
        }
    }
    return true;
}

ToneDefinition MergeSettingsChanges(const ToneDefinition& base, const ToneDefinition& mine, const ToneDefinition& theirs)
{
    ToneDefinition merged = theirs;
    // Fields are compared as bytes, so a NaN with unchanged bits counts as unchanged, while 0.0
    // turned into -0.0 counts as a change and is taken from mine.
    const auto take = [](auto& field, const auto& baseField, const auto& mineField) {
        if (std::memcmp(&baseField, &mineField, sizeof field) != 0)
            field = mineField;
    };
    // Unlike the check above, this timing group includes TDF_EXP_SWEEP. kMeaningless is every bit
    // outside the six named ones, that is bits 6 to 15.
    constexpr WORD kTiming = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_EXP_SWEEP;
    constexpr WORD kMeaningless = static_cast<WORD>(~(kTiming | TDF_STEREO | TDF_VARIABLE_AMPLITUDE));
    constexpr WORD kFlagGroups[] = {kTiming, TDF_STEREO, TDF_VARIABLE_AMPLITUDE, kMeaningless};
    // Example: base timing TDF_DURATION, mine TDF_SWEEP | TDF_DURATION, theirs none. The timing
    // bits become mine's 0x09, while theirs' stereo and amplitude bits stay.
    for (const WORD wGroup : kFlagGroups) {
        if (((base.wFlags ^ mine.wFlags) & wGroup) != 0)
            merged.wFlags = static_cast<WORD>((merged.wFlags & ~wGroup) | (mine.wFlags & wGroup));
    }
    take(merged.bWaveform, base.bWaveform, mine.bWaveform);
    take(merged.bToneCount, base.bToneCount, mine.bToneCount);
    take(merged.dwDurationMs, base.dwDurationMs, mine.dwDurationMs);
    for (int i = 0; i < MAX_TONES; ++i) {
        take(merged.dStartFreq[i], base.dStartFreq[i], mine.dStartFreq[i]);
        take(merged.dEndFreq[i], base.dEndFreq[i], mine.dEndFreq[i]);
        take(merged.dStartFreqRight[i], base.dStartFreqRight[i], mine.dStartFreqRight[i]);
        take(merged.dEndFreqRight[i], base.dEndFreqRight[i], mine.dEndFreqRight[i]);
        take(merged.cRelativeDb[i], base.cRelativeDb[i], mine.cRelativeDb[i]);
    }
    return merged;
}

bool ReadNamedSettings(HANDLE hFile, ToneDefinition& def, std::string& errorText)
{
    std::int64_t nSize = 0;
    if (!GetFileSizeEx(hFile, &nSize)) {
        errorText = GetLastFileErrorText();
        return false;
    }
    // The size is checked before reading, so a WAV or text file is refused with its byte count
    // rather than with a field reason.
    if (nSize != static_cast<std::int64_t>(TONE_DEFINITION_SIZE)) {
        errorText = "not a settings file: " + std::to_string(nSize) + " bytes";
        return false;
    }
    // Reading into a local record keeps def unchanged on every failure path.
    ToneDefinition read;
    DWORD dwRead = 0;
    if (!ReadFile(hFile, &read, TONE_DEFINITION_SIZE, &dwRead, nullptr)) {
        errorText = GetLastFileErrorText();
        return false;
    }
    if (dwRead != TONE_DEFINITION_SIZE) {
        // Shortened between the size and the read.
        errorText = "not a settings file: " + std::to_string(dwRead) + " bytes";
        return false;
    }
    std::string reason;
    if (!IsSettingsRecord(read, reason)) {
        errorText = "not a settings file: " + reason;
        return false;
    }
    def = read;
    return true;
}

bool ReadNamedSettingsFile(LPCWSTR pszFileName, ToneDefinition& def, std::string& errorText)
{
    HANDLE hFile = CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        errorText = GetLastFileErrorText();
        return false;
    }
    const bool bOk = ReadNamedSettings(hFile, def, errorText);
    CloseHandle(hFile);
    return bOk;
}

bool WriteFileData(LPCWSTR pszFileName, const void* pBuffer, DWORD dwBytes, DWORD dwLockWaitMs)
{
    if (pszFileName == nullptr || pszFileName[0] == L'\0')
        return false;
    // ReplaceFileContents writes through this lock handle, which is closed whether or not the
    // replacement worked.
    HANDLE hLock = LockFileForUpdate(pszFileName, TRUE, dwLockWaitMs);
    if (hLock == INVALID_HANDLE_VALUE)
        return false;
    const bool bOk = ReplaceFileContents(hLock, pBuffer, dwBytes) != FALSE;
    CloseHandle(hLock);
    return bOk;
}
