/*
 * Maps parameter codes to the fields of a ToneDefinition and writes their label and value texts.
 * ClassifyParam turns a code into a field kind and a tone index, and every other function here
 * starts from it: FrequencyField picks the array element, VisibleParams lists the codes the flags
 * show, and the formatters pick a text by kind and flags. Each text is printed into a large
 * scratch buffer first and then cut by CopyCut into the caller's kParamTextSize buffer.
 */
#include "model/param_code.h"

#include <cwchar>

#include "model/c_numeric_locale.h"

namespace {

// Large enough for any formatted value: "%.2f" of the largest double has 309 integer digits.
constexpr int kScratchSize = 512;

// Copies at most kParamTextSize - 1 characters and always terminates.
LPWSTR CopyCut(const wchar_t* pszFrom, LPWSTR pszText)
{
    // pszText must hold kParamTextSize characters: a 300-character source gives 259 characters and
    // the terminating zero at index 259.
    int n = 0;
    while (n < kParamTextSize - 1 && pszFrom[n] != L'\0') {
        pszText[n] = pszFrom[n];
        ++n;
    }
    pszText[n] = L'\0';
    return pszText;
}

LPWSTR FormatFrequency(double dHz, LPWSTR pszText)
{
    wchar_t szScratch[kScratchSize];
    int nWritten;
    {
        // The locale switch covers only the swprintf, so the decimal point is '.' and the thread's
        // own locale is back before CopyCut runs.
        const LCNumericScope cNumbers;
        nWritten = std::swprintf(szScratch, kScratchSize, L"%.2fHz", dHz);
    }
    // swprintf gives a negative count when the text does not fit the scratch buffer; the value
    // then shows as empty.
    if (nWritten < 0)
        szScratch[0] = L'\0';
    return CopyCut(szScratch, pszText);
}

} // namespace

ParamFieldKind ClassifyParam(ParamCode code, int* pnTone)
{
    if (pnTone != nullptr)
        *pnTone = 0;
    // The duration is one code, not a group, so it is checked before the group table.
    if (code == PC_DURATION)
        return PFK_DURATION;
    struct Group {
        ParamCode base;
        ParamFieldKind kind;
    };
    static constexpr Group kGroups[] = {
        {PC_START_FREQ, PFK_START_FREQ}, {PC_START_FREQ_RIGHT, PFK_START_FREQ_RIGHT}, {PC_END_FREQ, PFK_END_FREQ},
        {PC_END_FREQ_RIGHT, PFK_END_FREQ_RIGHT}, {PC_RELATIVE_AMP, PFK_RELATIVE_AMP},
    };
    for (const Group& g : kGroups) {
        // Half-open range per group: 1283 falls in base 1280 and gives tone 3, while 272 to 511
        // match no group and give PFK_NONE.
        if (code >= g.base && code < g.base + kParamGroupSize) {
            if (pnTone != nullptr)
                *pnTone = static_cast<int>(code - g.base);
            return g.kind;
        }
    }
    return PFK_NONE;
}

const double* FrequencyField(const ToneDefinition& def, ParamCode code)
{
    // nTone comes from ClassifyParam, so it lies in 0 to kParamGroupSize - 1.
    int nTone = 0;
    switch (ClassifyParam(code, &nTone)) {
    case PFK_START_FREQ: return &def.dStartFreq[nTone];
    case PFK_START_FREQ_RIGHT: return &def.dStartFreqRight[nTone];
    case PFK_END_FREQ: return &def.dEndFreq[nTone];
    case PFK_END_FREQ_RIGHT: return &def.dEndFreqRight[nTone];
    default: return nullptr;
    }
}

double* FrequencyField(ToneDefinition& def, ParamCode code)
{
    // The returned element belongs to the non-const def, so writing through the pointer is
    // allowed.
    return const_cast<double*>(FrequencyField(static_cast<const ToneDefinition&>(def), code));
}

LPCWSTR WaveformKindName(BYTE bWaveform)
{
    static constexpr LPCWSTR kNames[] = {L"Sine", L"Square", L"Triangular", L"Saw Tooth",
                                         L"Impulse", L"White Noise", L"Pink Noise", L"Brown Noise"};
    // Eight names, indices 0 to 7; any byte from 8 up gives an empty name, and the labels then
    // begin with a space.
    return bWaveform < sizeof kNames / sizeof kNames[0] ? kNames[bWaveform] : L"";
}

VisibleParamList VisibleParams(const ToneDefinition& def)
{
    VisibleParamList list{};
    const bool bSweep = (def.wFlags & TDF_SWEEP) != 0;
    const bool bStereo = (def.wFlags & TDF_STEREO) != 0;
    const bool bVariable = (def.wFlags & TDF_VARIABLE_AMPLITUDE) != 0;
    // Noise waveforms get no tone rows; only the duration row can follow.
    if (!IsNoiseWaveform(def.bWaveform)) {
        for (int i = 0; i < def.ActiveToneCount(); ++i) {
            const auto tone = static_cast<ParamCode>(i);
            // Per tone the order is start, end, start right, end right, relative amplitude; tone
            // index 2 gives 258 for its start frequency.
            list.aCodes[list.nCount++] = PC_START_FREQ + tone;
            if (bSweep)
                list.aCodes[list.nCount++] = PC_END_FREQ + tone;
            if (bStereo)
                list.aCodes[list.nCount++] = PC_START_FREQ_RIGHT + tone;
            if (bStereo && bSweep)
                list.aCodes[list.nCount++] = PC_END_FREQ_RIGHT + tone;
            if (bVariable)
                list.aCodes[list.nCount++] = PC_RELATIVE_AMP + tone;
        }
    }
    if ((def.wFlags & TDF_DURATION) != 0)
        list.aCodes[list.nCount++] = PC_DURATION;
    return list;
}

LPWSTR FormatParamLabel(const ToneDefinition& def, ParamCode code, LPWSTR pszText)
{
    const bool bSweep = (def.wFlags & TDF_SWEEP) != 0;
    const bool bStereo = (def.wFlags & TDF_STEREO) != 0;
    const LPCWSTR pszKind = WaveformKindName(def.bWaveform);
    int nTone = 0;
    LPCWSTR pszFormat = nullptr;  // filled with the kind name and the tone number
    // Rows the flags hide leave pszFormat null and end as an empty text; the relative amplitude
    // label ignores TDF_VARIABLE_AMPLITUDE.
    switch (ClassifyParam(code, &nTone)) {
    case PFK_START_FREQ:
        // In stereo the start frequency is the left channel, and the word Start appears only with
        // a sweep.
        pszFormat = bStereo ? (bSweep ? L"%ls %d Start Left Frequency" : L"%ls %d Left Frequency")
                            : (bSweep ? L"%ls %d Start Frequency" : L"%ls %d Frequency");
        break;
    case PFK_START_FREQ_RIGHT:
        if (bStereo)
            pszFormat = bSweep ? L"%ls %d Start Right Frequency" : L"%ls %d Right Frequency";
        break;
    case PFK_END_FREQ:
        if (bSweep)
            pszFormat = bStereo ? L"%ls %d End Left Frequency" : L"%ls %d End Frequency";
        break;
    case PFK_END_FREQ_RIGHT:
        if (bStereo && bSweep)
            pszFormat = L"%ls %d End Right Frequency";
        break;
    case PFK_RELATIVE_AMP:
        pszFormat = L"%ls %d Relative Amplitude";
        break;
    case PFK_DURATION: {
        // The duration has no tone number, so it takes its own format with the kind name alone.
        wchar_t szScratch[kScratchSize];
        if (std::swprintf(szScratch, kScratchSize, L"%ls Duration", pszKind) < 0)
            szScratch[0] = L'\0';
        return CopyCut(szScratch, pszText);
    }
    case PFK_NONE:
        break;
    }
    if (pszFormat == nullptr)
        return CopyCut(L"", pszText);
    wchar_t szScratch[kScratchSize];
    // Tone numbers are shown from 1: code 1026 on a triangular stereo sweep reads "Triangular 3
    // End Right Frequency".
    if (std::swprintf(szScratch, kScratchSize, pszFormat, pszKind, nTone + 1) < 0)
        szScratch[0] = L'\0';
    return CopyCut(szScratch, pszText);
}

LPWSTR FormatParamValue(const ToneDefinition& def, ParamCode code, LPWSTR pszText)
{
    const bool bStereo = (def.wFlags & TDF_STEREO) != 0;
    int nTone = 0;
    wchar_t szScratch[kScratchSize];
    switch (ClassifyParam(code, &nTone)) {
    case PFK_DURATION:
        // The unsigned duration is printed through a signed 32-bit cast, so 3000000000 shows as
        // -1294967296.
        if (std::swprintf(szScratch, kScratchSize, L"%dms", static_cast<std::int32_t>(def.dwDurationMs)) < 0)
            szScratch[0] = L'\0';
        return CopyCut(szScratch, pszText);
    case PFK_RELATIVE_AMP:
        if (std::swprintf(szScratch, kScratchSize, L"%ddB", static_cast<int>(def.cRelativeDb[nTone])) < 0)
            szScratch[0] = L'\0';
        return CopyCut(szScratch, pszText);
    case PFK_START_FREQ:
    case PFK_END_FREQ:
        // The end frequency shows its value whether or not a sweep is set.
        return FormatFrequency(*FrequencyField(def, code), pszText);
    case PFK_START_FREQ_RIGHT:
    case PFK_END_FREQ_RIGHT:
        // Right-channel values need TDF_STEREO; unlike the label, the sweep flag is not checked.
        if (bStereo)
            return FormatFrequency(*FrequencyField(def, code), pszText);
        break;
    case PFK_NONE:
        break;
    }
    return CopyCut(L"", pszText);
}
