/*
 * Builds the mixer title from a tone definition. Each noise waveform returns a fixed name,
 * ignoring every other field. Otherwise the title combines a waveform name, an optional sweep word
 * and the first tone's frequencies, formatted with %.6g, with the right channel's frequencies
 * added only in stereo when they read differently. A count of tones is appended when more than one
 * is active.
 */
#include "synth/sound_title.h"

#include <cstdio>
#include <iterator>

namespace {

// A frequency in Hz as a user would type it: 1000, 440.5, 27.5.
std::string Hz(double dHz)
{
    char sz[32];
    // %.6g keeps six significant digits and drops trailing zeros, giving "1000", "200.5" and
    // "27.5". A value such as 1234567 prints as 1.23457e+06.
    std::snprintf(sz, sizeof sz, "%.6g", dHz);
    return sz;
}

// One channel's first tone: "1000" or, swept, "20-20000".
std::string Frequencies(double dStart, double dEnd, bool bSweep)
{
    return bSweep ? Hz(dStart) + "-" + Hz(dEnd) : Hz(dStart);
}

} // namespace

std::string SoundTitle(const ToneDefinition& def)
{
    switch (def.bWaveform) {
    case WF_WHITE_NOISE:
        return "White noise";
    case WF_PINK_NOISE:
        return "Pink noise";
    case WF_BROWN_NOISE:
        return "Brown noise";
    default:
        break;
    }
    static const char* const kWaves[] = {"Sine", "Square", "Triangular", "Saw tooth", "Impulse"};
    // Waveform values past the five named ones fall back to "Tone".
    const std::string wave = def.bWaveform < std::size(kWaves) ? kWaves[def.bWaveform] : "Tone";
    const bool bSweep = (def.wFlags & TDF_SWEEP) != 0;
    static const char* const kSweeps[] = {"linear sweep ", "log sweep ", "exponential sweep "};
    // The sweep word is looked up even without a sweep but is used only when TDF_SWEEP is set.
    const std::string sweep = kSweeps[SweepKindOf(def.wFlags)];
    std::string title;
    if (!bSweep)
        title = wave + " ";
    else if (def.bWaveform == WF_SINE)
        title = static_cast<char>(sweep[0] - 'a' + 'A') + sweep.substr(1);
    else
        title = wave + " " + sweep;
    const std::string left = Frequencies(def.dStartFreq[0], def.dEndFreq[0], bSweep);
    const std::string right = Frequencies(def.dStartFreqRight[0], def.dEndFreqRight[0], bSweep);
    title += left;
    // The formatted strings are compared, not the doubles, so 440 and 440.0000001 both print "440"
    // and show once.
    if ((def.wFlags & TDF_STEREO) != 0 && right != left)
        title += "/" + right;
    title += " Hz";
    if (def.ActiveToneCount() > 1)
        title += ", " + std::to_string(def.ActiveToneCount()) + " tones";
    return title;
}
