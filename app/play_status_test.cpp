/*
 * Checks FormatPlayStatus by applying each case's setUp to a default ToneDefinition and comparing
 * whole strings, then checks that the swept frequency it shows matches the phase increment that
 * LToneSource's first left tone holds after rendering.
 */
#include "app/play_status.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "synth/tone_source.h"

namespace {

struct LStatusCase {
    const char* pszName;
    std::function<void(ToneDefinition&)> setUp;
    std::int32_t nTime;  // ten-thousandths of a second
    const wchar_t* pszExpected;
};

// Builds a timed sweep of the first tone only; wExtraFlags adds the sweep kind or stereo, and
// every other field keeps ToneDefinition's defaults.
ToneDefinition Sweep(WORD wExtraFlags, double dStart, double dEnd, DWORD dwMs)
{
    ToneDefinition def;
    def.wFlags = TDF_DURATION | TDF_SWEEP | wExtraFlags;
    def.dStartFreq[0] = dStart;
    def.dEndFreq[0] = dEnd;
    def.dwDurationMs = dwMs;
    return def;
}

TEST(PlayStatusTest, TimeLengthAndTheFrequencyHeard)
{
    // Worked numbers: 754321 is 754 tenths, 1 minute and 15 seconds, so "1:15"; a 2500 ms length
    // reads "0:02.5"; a linear sweep from 1000 to 2000 Hz at 10000 of 2000 ms is halfway, 1500 Hz.
    const LStatusCase cases[] = {
        {"continuous: the time only", [](ToneDefinition&) {}, 754321, L"Playing 1:15"},
        {"seconds are cut, not rounded", [](ToneDefinition&) {}, 19999, L"Playing 0:01"},
        {"an hour and more", [](ToneDefinition&) {}, 37230000, L"Playing 62:03"},
        {"a position before the start reads 0:00", [](ToneDefinition&) {}, -5000, L"Playing 0:00"},
        {"timed: of its length", [](ToneDefinition& d) { d.wFlags = TDF_DURATION; d.dwDurationMs = 2500; }, 12000,
         L"Playing 0:01 of 0:02.5"},
        {"timed noise", [](ToneDefinition& d) { d.wFlags = TDF_DURATION; d.bWaveform = WF_PINK_NOISE; }, 0,
         L"Playing 0:00 of 0:01.0"},
        {"a duration flag with no length is continuous", [](ToneDefinition& d) { d.wFlags = TDF_DURATION; d.dwDurationMs = 0; },
         5000, L"Playing 0:00"},
        {"linear sweep halfway", [](ToneDefinition& d) { d = Sweep(0, 1000, 2000, 2000); }, 10000,
         L"Playing 0:01 of 0:02.0, now 1500.00Hz"},
        {"log sweep halfway", [](ToneDefinition& d) { d = Sweep(TDF_LOG_SWEEP, 1000, 2000, 2000); }, 10000,
         L"Playing 0:01 of 0:02.0, now 1377.54Hz"},
        {"falling sweep", [](ToneDefinition& d) { d = Sweep(0, 2000, 500, 4000); }, 10000,
         L"Playing 0:01 of 0:04.0, now 1625.00Hz"},
        {"at the end", [](ToneDefinition& d) { d = Sweep(0, 1000, 2000, 1000); }, 10000,
         L"Playing 0:01 of 0:01.0, now 2000.00Hz"},
        {"stereo: left and right",
         [](ToneDefinition& d) {
             // The right channel sweeps its own dStartFreqRight to dEndFreqRight at the same
             // fraction, 0.5 here, and the status shows it only because TDF_STEREO is set.
             d = Sweep(TDF_STEREO | TDF_LOG_SWEEP, 1000, 2000, 4000);
             d.dStartFreqRight[0] = 440;
             d.dEndFreqRight[0] = 880;
         },
         20000, L"Playing 0:02 of 0:04.0, now 1377.54Hz left, 606.12Hz right"},
        {"a swept noise has no frequency", [](ToneDefinition& d) { d = Sweep(0, 1000, 2000, 1000); d.bWaveform = WF_WHITE_NOISE; },
         5000, L"Playing 0:00 of 0:01.0"},
    };
    for (const LStatusCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        ToneDefinition def;
        c.setUp(def);
        EXPECT_EQ(FormatPlayStatus(def, c.nTime), c.pszExpected);
    }
}

// The frequency shown is the one the tone bank plays: its increment after the last sweep update.
TEST(PlayStatusTest, SweptFrequencyIsTheBanksIncrement)
{
    for (const WORD wSweep : {WORD{0}, TDF_LOG_SWEEP, TDF_EXP_SWEEP}) {
        SCOPED_TRACE(wSweep);
        const ToneDefinition def = Sweep(wSweep, 1000, 3000, 1000);
        LToneSource source(def);
        // The expected value is SweptFrequency at (kFrames - 1) / 44100 of the one-second sweep,
        // the last frame rendered, scaled by kPhaseIncPerHz to compare with dwInc as a double.
        constexpr int kFrames = 1378 * SWEEP_UPDATE_INTERVAL;  // the last update follows frame 44095
        std::vector<std::int32_t> out(kFrames);
        source.Render(out.data(), kFrames);
        EXPECT_DOUBLE_EQ(SweptFrequency(1000, 3000, SweepKindOf(def.wFlags), (kFrames - 1) / 44100.0) * kPhaseIncPerHz,
                         static_cast<double>(source.m_aLeft[0].dwInc));
    }
}

}  // namespace
