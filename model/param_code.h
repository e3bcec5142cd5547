// Parameter codes: the numbers that name each editable value of a ToneDefinition (a frequency,
// relative level or the duration of one tone), which codes a definition shows and in which order,
// and their label and value texts. User-interface thread (and the command-line tool); no state.
#pragma once

#include "model/tone_definition.h"
#include "platform/win_types.h"

using ParamCode = DWORD;

// Per-tone groups of 16 codes: group base + tone index (0 to 15).
inline constexpr ParamCode PC_START_FREQ = 256;        // dStartFreq[i]; left channel in stereo
inline constexpr ParamCode PC_START_FREQ_RIGHT = 512;  // dStartFreqRight[i]
inline constexpr ParamCode PC_END_FREQ = 768;          // dEndFreq[i]
inline constexpr ParamCode PC_END_FREQ_RIGHT = 1024;   // dEndFreqRight[i]
inline constexpr ParamCode PC_RELATIVE_AMP = 1280;     // cRelativeDb[i]
inline constexpr ParamCode PC_DURATION = 1536;         // dwDurationMs
inline constexpr ParamCode kParamGroupSize = MAX_TONES;

// Label and value texts are written into buffers of this many wide characters, the terminating
// zero included. A longer text is cut at kParamTextSize - 1 characters.
inline constexpr int kParamTextSize = 260;

// The codes a definition shows, in list order: per tone up to five, then the duration.
inline constexpr int kMaxVisibleParams = MAX_TONES * 5 + 1;

struct VisibleParamList {
    ParamCode aCodes[kMaxVisibleParams];
    int nCount;

    const ParamCode* begin() const { return aCodes; }
    const ParamCode* end() const { return aCodes + nCount; }
};

// What a code names; PFK_NONE for any number outside the six groups.
enum ParamFieldKind {
    PFK_NONE,
    PFK_START_FREQ,
    PFK_START_FREQ_RIGHT,
    PFK_END_FREQ,
    PFK_END_FREQ_RIGHT,
    PFK_RELATIVE_AMP,
    PFK_DURATION,
};

// The field kind of a code and, for per-tone codes, the tone index 0 to 15 in *pnTone.
ParamFieldKind ClassifyParam(ParamCode code, int* pnTone = nullptr);

// The frequency a code names, or nullptr when it names none. Never past the 16 entries.
double* FrequencyField(ToneDefinition& def, ParamCode code);
const double* FrequencyField(const ToneDefinition& def, ParamCode code);

// Display name of a waveform kind; empty for 7 and above.
LPCWSTR WaveformKindName(BYTE bWaveform);

// Lists at most 16 tones whatever bToneCount holds.
VisibleParamList VisibleParams(const ToneDefinition& def);

// Write the label or the value text of code into pszText (kParamTextSize characters) and return
// pszText. A code that names nothing, or a row the flags hide, gives an empty text.
LPWSTR FormatParamLabel(const ToneDefinition& def, ParamCode code, LPWSTR pszText);
LPWSTR FormatParamValue(const ToneDefinition& def, ParamCode code, LPWSTR pszText);
