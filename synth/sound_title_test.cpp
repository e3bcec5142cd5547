// The words a mixer shows for what plays.
#include "synth/sound_title.h"

#include <gtest/gtest.h>

namespace {

// The default ToneDefinition yields "Sine 1000 Hz", so each case states only the fields it
// changes.
TEST(SoundTitle, SaysTheWaveformTimingAndFirstTone)
{
    const auto with = [](auto edit) {
        ToneDefinition def;
        edit(def);
        return SoundTitle(def);
    };
    EXPECT_EQ(with([](ToneDefinition&) {}), "Sine 1000 Hz");
    // Noise titles ignore the sweep and stereo flags.
    EXPECT_EQ(with([](ToneDefinition& d) { d.bWaveform = WF_PINK_NOISE; d.wFlags = TDF_SWEEP | TDF_STEREO; }),
              "Pink noise");
    EXPECT_EQ(with([](ToneDefinition& d) { d.bWaveform = WF_WHITE_NOISE; }), "White noise");
    EXPECT_EQ(with([](ToneDefinition& d) { d.bWaveform = WF_BROWN_NOISE; }), "Brown noise");
    EXPECT_EQ(with([](ToneDefinition& d) {
                  // The duration flag adds nothing to a title.
                  d.wFlags = TDF_SWEEP | TDF_DURATION | TDF_EXP_SWEEP;
                  d.dStartFreq[0] = 20;
                  d.dEndFreq[0] = 20000;
              }),
              "Exponential sweep 20-20000 Hz");
    EXPECT_EQ(with([](ToneDefinition& d) {
                  d.wFlags = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION;
                  d.dStartFreq[0] = 20;
                  d.dEndFreq[0] = 20000;
              }),
              "Log sweep 20-20000 Hz");
    // Non-sine sweeps keep the waveform name and the sweep word in lowercase.
    EXPECT_EQ(with([](ToneDefinition& d) {
                  d.bWaveform = WF_SQUARE;
                  d.wFlags = TDF_SWEEP;
                  d.dStartFreq[0] = 100;
                  d.dEndFreq[0] = 200.5;
              }),
              "Square linear sweep 100-200.5 Hz");
    EXPECT_EQ(with([](ToneDefinition& d) {
                  d.bWaveform = WF_SAW_TOOTH;
                  d.wFlags = TDF_STEREO;
                  d.dStartFreq[0] = 440;
                  d.dStartFreqRight[0] = 441;
              }),
              "Saw tooth 440/441 Hz");
    // In stereo the default right frequency matches the left, so no slash appears.
    EXPECT_EQ(with([](ToneDefinition& d) { d.wFlags = TDF_STEREO; }), "Sine 1000 Hz") << "both channels alike";
    EXPECT_EQ(with([](ToneDefinition& d) {
                  // The tone-count suffix depends on ActiveToneCount, with only the first tone's
                  // frequency in the title.
                  d.bToneCount = 16;
                  d.dStartFreq[0] = 27.5;
              }),
              "Sine 27.5 Hz, 16 tones");
}

} // namespace
