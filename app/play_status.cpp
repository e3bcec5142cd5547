#include "app/play_status.h"

#include <cwchar>

#include "model/c_numeric_locale.h"
#include "synth/sample_math.h"
#include "synth/tone_source.h"

namespace {

constexpr std::int64_t kTimeUnitsPerSecond = 10000;  // the player's positions
constexpr std::int64_t kFrameRate = kSampleRate;  // frames per second of every source

std::wstring FormatHz(double dHz)
{
    wchar_t sz[64];
    const LCNumericScope cNumbers;
    if (std::swprintf(sz, std::size(sz), L"%.2fHz", dHz) < 0)
        return std::wstring();
    return sz;
}

}  // namespace

std::wstring FormatPlayTime(std::int32_t nTime, bool bTenths)
{
    // Put together by hand: the status line asks ten times a second while a sound plays, and the
    // wide printf (which copies the locale's converters at each call) was most of that work.
    const std::int64_t nTenths = nTime < 0 ? 0 : nTime / (kTimeUnitsPerSecond / 10);
    const std::string minutes = std::to_string(nTenths / 600);
    std::wstring text(minutes.begin(), minutes.end());
    const auto nSeconds = static_cast<int>(nTenths / 10 % 60);
    text += L':';
    text += static_cast<wchar_t>(L'0' + nSeconds / 10);
    text += static_cast<wchar_t>(L'0' + nSeconds % 10);
    if (bTenths) {
        text += L'.';
        text += static_cast<wchar_t>(L'0' + nTenths % 10);
    }
    return text;
}

std::wstring FormatPlayStatus(const ToneDefinition& def, std::int32_t nTime)
{
    // The time heard in whole seconds: the text, and so the window, changes once a second.
    std::wstring text = L"Playing " + FormatPlayTime(nTime, false);
    const bool bTimed = (def.wFlags & TDF_DURATION) != 0 && def.dwDurationMs > 0;
    if (!bTimed)
        return text;
    const std::int32_t nLengthFrames = DurationToFrames(def.dwDurationMs);
    text += L" of " + FormatPlayTime(static_cast<std::int32_t>(nLengthFrames * kTimeUnitsPerSecond / kFrameRate), true);

    // Only the tone bank sweeps: noise has no frequency to show.
    const bool bSweep = (def.wFlags & TDF_SWEEP) != 0 && !IsNoiseWaveform(def.bWaveform) && def.ActiveToneCount() > 0;
    if (!bSweep)
        return text;
    const SweepKind eSweep = SweepKindOf(def.wFlags);
    const double dFraction = static_cast<double>(std::max<std::int32_t>(nTime, 0)) * kFrameRate / kTimeUnitsPerSecond
                             / static_cast<double>(nLengthFrames);
    text += L", now " + FormatHz(SweptFrequency(def.dStartFreq[0], def.dEndFreq[0], eSweep, dFraction));
    if ((def.wFlags & TDF_STEREO) != 0) {
        text += L" left, " + FormatHz(SweptFrequency(def.dStartFreqRight[0], def.dEndFreqRight[0], eSweep, dFraction))
                + L" right";
    }
    return text;
}
