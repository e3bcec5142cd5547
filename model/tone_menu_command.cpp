/*
 * Turns Tone-menu command ids into edits of a ToneDefinition and finds the id for an item's text.
 * Ids in the tone-count and waveform ranges become field values by subtraction, the timing ids
 * replace the four timing bits as one group, and the channel and amplitude ids change one bit
 * each. The text lookup tries the fixed kItems table, then parses the "Number of Tones/N" form.
 */
#include "model/tone_menu_command.h"

#include <string_view>

#include "platform/base/ascii_case.h"

namespace {

struct MenuItem {
    LPCWSTR pszText;
    UINT nCommandId;
};

// Waveform items use IDM_WAVEFORM_SINE plus the waveform value, so ApplyToneMenuCommand gets the
// waveform back by subtracting the base.
constexpr MenuItem kItems[] = {
    {L"Constant (Continuous)", IDM_CONSTANT_CONTINUOUS},
    {L"Constant (Specified Duration)", IDM_CONSTANT_DURATION},
    {L"Sweep (Linear)", IDM_SWEEP_LINEAR},
    {L"Sweep (Log)", IDM_SWEEP_LOG},
    {L"Sweep (Exponential)", IDM_SWEEP_EXPONENTIAL},
    {L"Mono", IDM_MONO},
    {L"Stereo", IDM_STEREO},
    {L"Variable Amplitude", IDM_VARIABLE_AMPLITUDE},
    {L"Sine", IDM_WAVEFORM_SINE},
    {L"Square", IDM_WAVEFORM_SINE + WF_SQUARE},
    {L"Triangular", IDM_WAVEFORM_SINE + WF_TRIANGULAR},
    {L"Saw Tooth", IDM_WAVEFORM_SINE + WF_SAW_TOOTH},
    {L"Impulse", IDM_WAVEFORM_SINE + WF_IMPULSE},
    {L"White Noise", IDM_WAVEFORM_SINE + WF_WHITE_NOISE},
    {L"Pink Noise", IDM_WAVEFORM_SINE + WF_PINK_NOISE},
    {L"Brown Noise", IDM_WAVEFORM_BROWN_NOISE},
};

} // namespace

bool ApplyToneMenuCommand(ToneDefinition& def, UINT nCommandId)
{
    constexpr WORD kTiming = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_EXP_SWEEP;
    if (nCommandId >= IDM_TONE_COUNT_1 && nCommandId <= IDM_TONE_COUNT_16) {
        // The id minus 2100 gives the count, so 2105 gives 5.
        def.bToneCount = static_cast<BYTE>(nCommandId - (IDM_TONE_COUNT_1 - 1));
        return true;
    }
    if (nCommandId >= IDM_WAVEFORM_SINE && nCommandId <= IDM_WAVEFORM_BROWN_NOISE) {
        def.bWaveform = static_cast<BYTE>(nCommandId - IDM_WAVEFORM_SINE);
        return true;
    }
    switch (nCommandId) {
    case IDM_CONSTANT_CONTINUOUS:
        // Each timing clears the four timing bits before setting its own, so no two timings mix.
        def.wFlags = static_cast<WORD>(def.wFlags & ~kTiming);
        return true;
    case IDM_CONSTANT_DURATION:
        def.wFlags = static_cast<WORD>((def.wFlags & ~kTiming) | TDF_DURATION);
        return true;
    case IDM_SWEEP_LINEAR:
        def.wFlags = static_cast<WORD>((def.wFlags & ~kTiming) | TDF_SWEEP | TDF_DURATION);
        return true;
    case IDM_SWEEP_LOG:
        // Clearing only the exponential bit gives the same result as clearing all four, since the
        // other three timing bits are set right after.
        def.wFlags = static_cast<WORD>((def.wFlags & ~TDF_EXP_SWEEP) | TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION);
        return true;
    case IDM_SWEEP_EXPONENTIAL:
        def.wFlags = static_cast<WORD>((def.wFlags & ~kTiming) | TDF_SWEEP | TDF_DURATION | TDF_EXP_SWEEP);
        return true;
    case IDM_MONO:
        def.wFlags = static_cast<WORD>(def.wFlags & ~TDF_STEREO);
        return true;
    case IDM_STEREO:
        def.wFlags = static_cast<WORD>(def.wFlags | TDF_STEREO);
        return true;
    case IDM_VARIABLE_AMPLITUDE:
        // Toggled, so a second command turns it back off.
        def.wFlags = static_cast<WORD>(def.wFlags ^ TDF_VARIABLE_AMPLITUDE);
        return true;
    default:
        return false;
    }
}

UINT FindToneMenuCommand(LPCWSTR pszItemText)
{
    if (pszItemText == nullptr)
        return 0;
    for (const MenuItem& item : kItems) {
        if (AsciiEqualNoCase(pszItemText, item.pszText))
            return item.nCommandId;
    }
    // "Number of Tones/N": the submenu's name, then the item "1" to "16" as it is shown.
    constexpr std::wstring_view kCountMenu = L"Number of Tones/";
    if (!AsciiStartsWithNoCase(pszItemText, kCountMenu))
        return 0;
    LPCWSTR pszNumber = pszItemText + kCountMenu.size();
    // An empty number, a sign or a leading zero is refused here.
    if (pszNumber[0] < L'1' || pszNumber[0] > L'9')
        return 0;
    UINT nCount = static_cast<UINT>(pszNumber[0] - L'0');
    // At most one more digit, then the text must end: "100" and "1x" give 0, and "16" gives 1 * 10
    // + 6 = 16, so 2116.
    if (pszNumber[1] != L'\0') {
        if (pszNumber[1] < L'0' || pszNumber[1] > L'9' || pszNumber[2] != L'\0')
            return 0;
        nCount = nCount * 10 + static_cast<UINT>(pszNumber[1] - L'0');
    }
    return nCount >= 1 && nCount <= 16 ? IDM_TONE_COUNT_1 - 1 + nCount : 0;
}
