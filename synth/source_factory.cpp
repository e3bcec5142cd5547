/*
 * Turns a settings record into a counted sound source. The duration reaches noise sources only
 * with TDF_DURATION, each of the three noise waveforms gets its own class, and every other value
 * goes to the tone bank with the whole record. Allocation failures do not throw, and the handle's
 * Assign turns a null result into silence.
 */
#include "synth/source_factory.h"

#include <new>

#include "synth/brown_noise_source.h"
#include "synth/pink_noise_source.h"
#include "synth/sample_math.h"
#include "synth/tone_source.h"
#include "synth/white_noise_source.h"

LSourceRef* MakeSource(LSourceRef* pResult, const ToneDefinition& def)
{
    // Without TDF_DURATION the noise is continuous, whatever dwDurationMs holds.
    const DWORD dwDurationMs = (def.wFlags & TDF_DURATION) != 0 ? def.dwDurationMs : 0;
    LSoundSource* pSource;
    switch (def.bWaveform) {
    case WF_WHITE_NOISE:
        pSource = new (std::nothrow) LWhiteNoiseSource(dwDurationMs);
        break;
    case WF_PINK_NOISE:
        pSource = new (std::nothrow) LPinkNoiseSource(dwDurationMs);
        break;
    case WF_BROWN_NOISE:
        pSource = new (std::nothrow) LBrownNoiseSource(dwDurationMs);
        break;
    default:
        pSource = new (std::nothrow) LToneSource(def);
        break;
    }
    // Assign takes the first reference; a null source leaves an invalid silent one in its place.
    pResult->Assign(pSource);
    return pResult;
}

bool IsTimedDefinition(const ToneDefinition& def)
{
    // 0 ms gives 0 frames and so is untimed; 1 ms gives 44 frames and is timed.
    return (def.wFlags & TDF_DURATION) != 0 && DurationToFrames(def.dwDurationMs) > 0;
}
