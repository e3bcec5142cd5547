// The settings record: every setting of the sound to generate, and at the same time the byte
// image of the settings file "Current.tdf" (536 bytes, little-endian, no header). Owned and
// changed by the user-interface thread; sources copy what they need when they are built.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win_types.h"

inline constexpr int MAX_TONES = 16;
inline constexpr DWORD TONE_DEFINITION_SIZE = 536;
// Frames per second of every sound made from the record, tones and noise alike: the one place
// the rate is written down.
inline constexpr std::int32_t kSampleRate = 44100;

// Option bits of wFlags. Bits 6 to 15 have no meaning and are kept as they are.
inline constexpr WORD TDF_SWEEP = 0x01;
inline constexpr WORD TDF_LOG_SWEEP = 0x02;
inline constexpr WORD TDF_STEREO = 0x04;
inline constexpr WORD TDF_DURATION = 0x08;
inline constexpr WORD TDF_VARIABLE_AMPLITUDE = 0x10;
// With TDF_SWEEP and TDF_DURATION and without TDF_LOG_SWEEP: the sweep is exponential (a constant
// number of octaves a second). Releases before it had no meaning for this bit and kept it as it
// was, so they play such a record as the linear sweep its other bits say; the menu's other
// timings clear it.
inline constexpr WORD TDF_EXP_SWEEP = 0x20;

enum WaveformKind : BYTE {
    WF_SINE = 0,
    WF_SQUARE = 1,
    WF_TRIANGULAR = 2,
    WF_SAW_TOOTH = 3,
    WF_IMPULSE = 4,
    WF_WHITE_NOISE = 5,
    WF_PINK_NOISE = 6,
    WF_BROWN_NOISE = 7,  // releases before it rendered this value as silence and never wrote it
};

// The sources without a frequency: white, pink and brown noise.
inline constexpr bool IsNoiseWaveform(BYTE bWaveform)
{
    return bWaveform >= WF_WHITE_NOISE && bWaveform <= WF_BROWN_NOISE;
}

// How a swept sound moves from its start to its end frequency over its duration T: along a
// straight line, along the curve (e^(t/T) - 1) / (e - 1) of the way, or exponentially
// (f_start x (f_end / f_start)^(t/T)).
enum SweepKind { SWEEP_LINEAR, SWEEP_LOG, SWEEP_EXPONENTIAL };
// The sweep def's flags ask for (only meaningful while TDF_SWEEP is set).
inline SweepKind SweepKindOf(WORD wFlags)
{
    if ((wFlags & TDF_LOG_SWEEP) != 0)
        return SWEEP_LOG;
    return (wFlags & TDF_EXP_SWEEP) != 0 ? SWEEP_EXPONENTIAL : SWEEP_LINEAR;
}

struct ToneDefinition {
    WORD wFlags = 0;
    BYTE bWaveform = WF_SINE;
    BYTE bToneCount = 1;          // 1 to 16 when set by the program; a file may hold anything
    DWORD dwDurationMs = 1000;    // used only while TDF_DURATION is set
    double dStartFreq[MAX_TONES] = {1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0,
                                    1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0};  // Hz
    double dEndFreq[MAX_TONES] = {1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0,
                                  1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0};    // Hz
    double dStartFreqRight[MAX_TONES] = {1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0,
                                         1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0};
    double dEndFreqRight[MAX_TONES] = {1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0,
                                       1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0};
    signed char cRelativeDb[MAX_TONES] = {};  // whole dB, 0 = full level

    // The number of tones that anything may index: bToneCount, but never more than the 16
    // entries the arrays hold (a file can store up to 255).
    int ActiveToneCount() const { return bToneCount > MAX_TONES ? MAX_TONES : bToneCount; }
};

// The record is its own file format: the layout below is fixed.
static_assert(std::endian::native == std::endian::little, "the settings image is little-endian");
static_assert(sizeof(ToneDefinition) == TONE_DEFINITION_SIZE);
static_assert(offsetof(ToneDefinition, wFlags) == 0);
static_assert(offsetof(ToneDefinition, bWaveform) == 2);
static_assert(offsetof(ToneDefinition, bToneCount) == 3);
static_assert(offsetof(ToneDefinition, dwDurationMs) == 4);
static_assert(offsetof(ToneDefinition, dStartFreq) == 8);
static_assert(offsetof(ToneDefinition, dEndFreq) == 136);
static_assert(offsetof(ToneDefinition, dStartFreqRight) == 264);
static_assert(offsetof(ToneDefinition, dEndFreqRight) == 392);
static_assert(offsetof(ToneDefinition, cRelativeDb) == 520);

// Whether def holds only what the program itself can write: a known waveform, one of the four
// timings the Tone menu sets (none, duration, linear sweep, log sweep), 1 to 16 tones, finite
// frequencies in every field, relative levels of -127 to 0 dB and a duration of at least 1 ms.
// The exponential-sweep bit and the meaningless flag bits 6 to 15 are not looked at (they are kept as they are). False with the
// first field that is not, in words ("unknown waveform 9", "tone count 0", ...).
bool IsSettingsRecord(const ToneDefinition& def, std::string& reason);

// The record that keeps both of two edits of base: theirs (what another program saved), with each
// field that mine changed from base taken from mine. A field is a value of the record (a
// frequency, a level, the duration, the tone count, the waveform) or a group of flag bits that
// one command sets together: the timing (TDF_SWEEP, TDF_LOG_SWEEP, TDF_DURATION, TDF_EXP_SWEEP),
// TDF_STEREO, TDF_VARIABLE_AMPLITUDE, and the meaningless bits 6 to 15. Fields are compared as
// bytes (a NaN equals itself). When all three records are ones IsSettingsRecord takes, so is the result.
ToneDefinition MergeSettingsChanges(const ToneDefinition& base, const ToneDefinition& mine, const ToneDefinition& theirs);

// Reads up to dwBytes of an existing file into pBuffer; true exactly when dwBytes came.
// A file that cannot be opened reads nothing: GetLastError then says why (ERROR_FILE_NOT_FOUND
// for a missing file, ERROR_NOT_REGULAR_FILE for a device, FIFO or socket, which is never waited
// on); after a short file it is ERROR_SUCCESS.
bool ReadFileData(LPCWSTR pszFileName, void* pBuffer, DWORD dwBytes);

// Reads a settings file the user named (a file dialog, a drop, the command line) through an open
// handle into def. It is a settings file only when it is exactly 536 bytes and IsSettingsRecord
// holds for them; otherwise def is left as it was and errorText says "not a settings file: N
// bytes" (any other size: a WAV, a text) or "not a settings file: REASON" (the fields). A read
// error gives false with its reason, def again unchanged.
bool ReadNamedSettings(HANDLE hFile, ToneDefinition& def, std::string& errorText);
// The same for the file pszFileName (an absolute name), opened for reading: a missing or special
// file gives false with the reason.
bool ReadNamedSettingsFile(LPCWSTR pszFileName, ToneDefinition& def, std::string& errorText);

// Replaces the named file with dwBytes from pBuffer; true exactly when all were written.
// The old file stays intact until the new content is complete and on disk: the bytes go to a
// new file in the same folder, which is flushed and then renamed over the old one, under the
// file's update lock (ReplaceFileContents). Only a regular file is replaced; a symbolic link is
// followed and stays; the old file's mode, owner and group are kept. On any failure nothing is
// left behind, the old file is left as it was, and GetLastError says why.
// An edit of the same file by another program (its update lock) is waited for dwLockWaitMs at
// most, then the save fails with ERROR_LOCK_VIOLATION.
inline constexpr DWORD kSaveLockWaitMs = 500;
bool WriteFileData(LPCWSTR pszFileName, const void* pBuffer, DWORD dwBytes, DWORD dwLockWaitMs = kSaveLockWaitMs);
