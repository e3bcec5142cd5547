#include "synth/tone_source.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "synth/sample_math.h"

namespace {

constexpr std::int32_t kUnity = 16777216;

ToneDefinition MakeDef(BYTE bWaveform, double dFreq, WORD wFlags = 0)
{
    ToneDefinition def;
    def.bWaveform = bWaveform;
    def.wFlags = wFlags;
    def.dStartFreq[0] = def.dEndFreq[0] = def.dStartFreqRight[0] = def.dEndFreqRight[0] = dFreq;
    return def;
}

std::vector<std::int32_t> RenderFrames(LSoundSource& source, int nFrames)
{
    std::vector<std::int32_t> out(static_cast<std::size_t>(nFrames) * source.m_bChannels + 1, 0x5a5a5a5a);
    source.Render(out.data(), nFrames);
    EXPECT_EQ(out.back(), 0x5a5a5a5a) << "wrote past the requested frames";
    out.pop_back();
    return out;
}

TEST(ToneSource, WaveTableEntries)
{
    const struct {
        BYTE bWaveform;
        int n;
        std::int32_t value;
    } cases[] = {
        {WF_SINE, 0, 0},          {WF_SINE, 1, 25},         {WF_SINE, 2, 50},
        {WF_SINE, 3, 75},         {WF_SINE, 743, 18610},    {WF_SINE, 8192, 131070},
        {WF_SINE, 24576, -131070},
        {WF_SQUARE, 0, 92682},    {WF_SQUARE, 16383, 92682}, {WF_SQUARE, 16384, -92682},
        {WF_SQUARE, 32767, -92682},
        {WF_TRIANGULAR, 0, 0},    {WF_TRIANGULAR, 1, 20},   {WF_TRIANGULAR, 2, 40},
        {WF_TRIANGULAR, 3, 60},   {WF_TRIANGULAR, 8192, 165794}, {WF_TRIANGULAR, 24576, -165794},
        {WF_SAW_TOOTH, 0, 0},     {WF_SAW_TOOTH, 1, 10},    {WF_SAW_TOOTH, 2, 20},
        {WF_SAW_TOOTH, 3, 30},    {WF_SAW_TOOTH, 16384, 165794}, {WF_SAW_TOOTH, 16385, -165784},
        {WF_SAW_TOOTH, 32767, -10},
    };
    for (const auto& c : cases) {
        LToneSource source(MakeDef(c.bWaveform, 1000.0));
        EXPECT_EQ(source.m_pWaveTable[c.n], c.value) << "waveform " << int(c.bWaveform) << " entry " << c.n;
    }
    // Tables without content: the impulse, the noise kinds and unknown values.
    for (BYTE bWaveform : {BYTE(WF_IMPULSE), BYTE(WF_WHITE_NOISE), BYTE(7), BYTE(255)}) {
        LToneSource source(MakeDef(bWaveform, 1000.0));
        for (int n = 0; n < WAVETABLE_SIZE; ++n)
            ASSERT_EQ(source.m_pWaveTable[n], 0) << "waveform " << int(bWaveform);
    }
}

TEST(ToneSource, DescribesItsStream)
{
    LToneSource mono(MakeDef(WF_SINE, 1000.0));
    EXPECT_TRUE(mono.IsValid());
    EXPECT_EQ(mono.m_nSampleRate, 44100);
    EXPECT_EQ(mono.m_bChannels, 1);
    EXPECT_EQ(mono.m_nPeak, 2097152);
    LToneSource stereo(MakeDef(WF_SINE, 1000.0, TDF_STEREO));
    EXPECT_EQ(stereo.m_bChannels, 2);
}

TEST(ToneSource, FirstSamplesOfA1000HzSine)
{
    ToneDefinition def = MakeDef(WF_SINE, 1000.0, TDF_VARIABLE_AMPLITUDE);
    LToneSource full(def);
    EXPECT_EQ(full.m_aLeft[0].dwInc, 97391548u);
    EXPECT_EQ(full.m_aLeft[0].nGain, kUnity);
    EXPECT_EQ(RenderFrames(full, 5), (std::vector<std::int32_t>{18610, 36843, 54330, 70716, 85669}));

    def.cRelativeDb[0] = -6;
    LToneSource half(def);
    EXPECT_EQ(half.m_aLeft[0].nGain, 8408526);
    EXPECT_EQ(RenderFrames(half, 5), (std::vector<std::int32_t>{9326, 18463, 27229, 35441, 42935}));
}

TEST(ToneSource, GainsFollowTheVariableAmplitudeBit)
{
    ToneDefinition def = MakeDef(WF_SQUARE, 0.0);
    def.bToneCount = 3;
    def.cRelativeDb[0] = -20;
    def.cRelativeDb[1] = -127;
    def.cRelativeDb[2] = -128;
    LToneSource fixed(def);  // variable amplitude off: cRelativeDb is ignored
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fixed.m_aLeft[i].nGain, kUnity);
    EXPECT_EQ(RenderFrames(fixed, 1)[0], 3 * 92682);

    def.wFlags = TDF_VARIABLE_AMPLITUDE;
    LToneSource variable(def);
    EXPECT_EQ(variable.m_aLeft[0].nGain, 1677722);
    EXPECT_EQ(variable.m_aLeft[1].nGain, 0);
    // The two silent tones add nothing; the first is the square's level at -20 dB.
    EXPECT_EQ(RenderFrames(variable, 1)[0], MulQ24(92682, 1677722));
}

TEST(ToneSource, ImpulsesIgnoreGainAndFireOnPhaseWrap)
{
    ToneDefinition def = MakeDef(WF_IMPULSE, 22050.0, TDF_VARIABLE_AMPLITUDE);
    def.cRelativeDb[0] = -128;
    LToneSource source(def);
    EXPECT_TRUE(source.m_aLeft[0].bImpulse);
    EXPECT_EQ(source.m_aLeft[0].dwInc, 2147483648u);
    EXPECT_EQ(RenderFrames(source, 6), (std::vector<std::int32_t>{0, 185364, 0, 185364, 0, 185364}));
}

TEST(ToneSource, ZeroHertzHoldsThePhase)
{
    const struct {
        BYTE bWaveform;
        std::int32_t value;
    } cases[] = {{WF_SINE, 0}, {WF_TRIANGULAR, 0}, {WF_SQUARE, 92682}, {WF_SAW_TOOTH, 0}, {WF_IMPULSE, 0}};
    for (const auto& c : cases) {
        LToneSource source(MakeDef(c.bWaveform, 0.0));
        for (std::int32_t v : RenderFrames(source, 100))
            ASSERT_EQ(v, c.value) << "waveform " << int(c.bWaveform);
    }
}

TEST(ToneSource, SixteenTrianglesInPhaseExceedTheDeclaredPeak)
{
    ToneDefinition def = MakeDef(WF_TRIANGULAR, 2756.25);  // increment 2^28: index 8192 at frame 3
    def.bToneCount = 16;
    for (int i = 0; i < 16; ++i)
        def.dStartFreq[i] = 2756.25;
    LToneSource source(def);
    EXPECT_EQ(RenderFrames(source, 4)[3], 2652704);
}

TEST(ToneSource, StereoInterleavesLeftFirst)
{
    ToneDefinition def = MakeDef(WF_SQUARE, 0.0, TDF_STEREO);
    def.dStartFreq[0] = 22050.0;  // left: 92682 then -92682 alternately (index 16384 first)
    def.dStartFreqRight[0] = 0.0; // right: a constant 92682
    LToneSource source(def);
    EXPECT_EQ(RenderFrames(source, 3), (std::vector<std::int32_t>{-92682, 92682, 92682, 92682, -92682, 92682}));
}

TEST(ToneSource, LengthAndPosition)
{
    const struct {
        WORD wFlags;
        DWORD dwMs;
        std::int32_t nLength;
        std::int32_t nPositionAfter;
    } cases[] = {
        {0, 1500, 2646000, 0},                        // continuous: position stays 0
        {TDF_DURATION, 1500, 66150, 1000},
        {TDF_DURATION, 999, 44055, 1000},
        {TDF_DURATION, 1, 44, 1000},                  // position runs past the length
        {TDF_DURATION, 0, 2646000, 0},                // 0 ms: continuous
        {TDF_DURATION, 0xFFFFFFFFu, 0x7fffffff, 1000},// clamped, not wrapped
    };
    for (const auto& c : cases) {
        ToneDefinition def = MakeDef(WF_SINE, 1000.0, c.wFlags);
        def.dwDurationMs = c.dwMs;
        LToneSource source(def);
        EXPECT_EQ(source.GetLength(), c.nLength) << c.dwMs << " ms";
        RenderFrames(source, 400);
        RenderFrames(source, 600);
        EXPECT_EQ(source.GetPosition(), c.nPositionAfter) << c.dwMs << " ms";
    }
}

TEST(ToneSource, SweepUpdatesEvery32FramesFromFrame31)
{
    // 1 ms: 44 frames, one update at frame 31 with the fraction 31/44.
    ToneDefinition def = MakeDef(WF_SINE, 1000.0, TDF_SWEEP | TDF_DURATION);
    def.dwDurationMs = 1;
    def.dEndFreq[0] = 2000.0;
    LToneSource source(def);
    const DWORD dwStart = source.m_aLeft[0].dwStartInc;
    EXPECT_EQ(source.m_nSweepCountdown, 32);
    RenderFrames(source, 31);
    EXPECT_EQ(source.m_aLeft[0].dwInc, dwStart);
    RenderFrames(source, 1);
    const DWORD dwAt31 = dwStart + static_cast<DWORD>(31.0 / 44.0 * (194783097.32426304 - dwStart));
    EXPECT_EQ(source.m_aLeft[0].dwInc, dwAt31);
    RenderFrames(source, 12);  // frames 32 to 43 keep the fraction 31/44
    EXPECT_EQ(source.m_aLeft[0].dwInc, dwAt31);
    EXPECT_EQ(source.GetPosition(), 44);
    // Past the length the increment goes on beyond the end frequency along the same line.
    RenderFrames(source, 20);
    EXPECT_GT(source.m_aLeft[0].dwInc, 194783097u);
}

// An exponential sweep spends equal time on every octave: 20 Hz to 20 kHz over 10 s passes 113,
// 632 and 3557 Hz after 2.5, 5 and 7.5 s, and falling it passes them the other way round; in both
// channels, for every tone, with the phase running on (no step in the wave at an update).
TEST(ToneSource, ExponentialSweepsKeepConstantOctavesPerSecond)
{
    const double adExpected[] = {20.0, 112.47, 632.46, 3556.56, 20000.0};  // 20 x 1000^(k/4)
    for (const bool bRising : {true, false}) {
        SCOPED_TRACE(bRising ? "rising" : "falling");
        ToneDefinition def = MakeDef(WF_SINE, 0.0, TDF_SWEEP | TDF_DURATION | TDF_EXP_SWEEP | TDF_STEREO);
        def.bToneCount = 2;
        def.dwDurationMs = 10000;
        for (int i = 0; i < 2; ++i) {
            def.dStartFreq[i] = def.dStartFreqRight[i] = bRising ? 20.0 : 20000.0;
            def.dEndFreq[i] = def.dEndFreqRight[i] = bRising ? 20000.0 : 20.0;
        }
        LToneSource source(def);
        for (int k = 1; k <= 4; ++k) {
            // Render up to just past the update after frame k x 2.5 s; the increment then holds
            // the frequency at that moment.
            const std::int32_t nTarget = k * 110250;
            const std::int32_t nUpdate = (nTarget / SWEEP_UPDATE_INTERVAL + 1) * SWEEP_UPDATE_INTERVAL;
            RenderFrames(source, nUpdate - source.GetPosition());
            const double dWant = adExpected[bRising ? k : 4 - k];
            for (int i = 0; i < 2; ++i) {
                EXPECT_NEAR(source.m_aLeft[i].dwInc / kPhaseIncPerHz, dWant, dWant * 0.01) << k * 2.5 << " s";
                EXPECT_EQ(source.m_aRight[i].dwInc, source.m_aLeft[i].dwInc);
            }
        }
    }
}

// The exponential curve needs two positive frequencies; a tone without them (0 Hz or a negative
// value from a file) sweeps along the straight line as the linear sweep would.
TEST(ToneSource, ExponentialSweepsWithoutARatioFollowTheLine)
{
    for (const double dStart : {0.0, -500.0}) {
        ToneDefinition exp = MakeDef(WF_SINE, dStart, TDF_SWEEP | TDF_DURATION | TDF_EXP_SWEEP);
        exp.dEndFreq[0] = 3000.0;
        exp.dwDurationMs = 100;
        ToneDefinition lin = exp;
        lin.wFlags = TDF_SWEEP | TDF_DURATION;
        LToneSource a(exp);
        LToneSource b(lin);
        EXPECT_EQ(RenderFrames(a, 5000), RenderFrames(b, 5000)) << dStart << " Hz";
    }
}

TEST(ToneSource, FallingSweepsFallToTheEndFrequency)
{
    for (WORD wLog : {WORD(0), TDF_LOG_SWEEP, TDF_EXP_SWEEP}) {
        ToneDefinition def = MakeDef(WF_SINE, 2000.0, TDF_SWEEP | TDF_DURATION | wLog);
        def.dwDurationMs = 1000;
        def.dEndFreq[0] = 1000.0;
        LToneSource source(def);
        std::vector<std::int32_t> buffer(44100);
        source.Render(buffer.data(), 44100);
        // The last update, at frame 44095, is just short of the end frequency: a negative
        // offset entered as its two's complement, not clamped to 0 or wrapped to a high pitch.
        const double dHz = source.m_aLeft[0].dwInc / kPhaseIncPerHz;
        EXPECT_GT(dHz, 1000.0);
        EXPECT_LT(dHz, 1001.0) << "log " << wLog;
    }
}

TEST(ToneSource, SweepNeedsADuration)
{
    ToneDefinition def = MakeDef(WF_SINE, 1000.0, TDF_SWEEP | TDF_LOG_SWEEP);
    def.dEndFreq[0] = 5000.0;
    LToneSource source(def);
    EXPECT_EQ(source.m_nSweepCountdown, -1);
    RenderFrames(source, 1000);
    EXPECT_EQ(source.m_aLeft[0].dwInc, 97391548u);
}

TEST(ToneSource, HostileFrequenciesGiveDefinedIncrements)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double dHz;
        DWORD dwInc;
    } cases[] = {
        {-1000.0, 4294967296u - 97391548u},
        {44100.0, 0},
        {44100.0 + 1000.0, 97391548u},
        {1e300, 0},
        {std::nan(""), 0},
        {kInf, 0},
        {-kInf, 0},
    };
    for (const auto& c : cases) {
        ToneDefinition def = MakeDef(WF_SAW_TOOTH, c.dHz, TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_STEREO);
        def.dwDurationMs = 10;
        def.dEndFreq[0] = -c.dHz;
        LToneSource source(def);
        EXPECT_EQ(source.m_aLeft[0].dwInc, c.dwInc) << c.dHz << " Hz";
        EXPECT_EQ(source.m_aRight[0].dwInc, c.dwInc) << c.dHz << " Hz";
        RenderFrames(source, 2000);  // sweeps with NaN, infinite and huge offsets, past the end
    }
}

TEST(ToneSource, NeverUsesMoreThan16Tones)
{
    ToneDefinition def = MakeDef(WF_SQUARE, 0.0, TDF_STEREO);
    def.bToneCount = 255;
    LToneSource source(def);
    EXPECT_EQ(source.m_nToneCount, 16);
    EXPECT_EQ(RenderFrames(source, 2), std::vector<std::int32_t>(4, 16 * 92682));

    def.bToneCount = 0;
    LToneSource empty(def);
    EXPECT_EQ(RenderFrames(empty, 2), std::vector<std::int32_t>(4, 0));
}

TEST(ToneSource, RenderOfNothingChangesNothing)
{
    ToneDefinition def = MakeDef(WF_SINE, 1000.0, TDF_DURATION | TDF_SWEEP);
    LToneSource source(def);
    std::int32_t nGuard = 42;
    source.Render(&nGuard, 0);
    source.Render(&nGuard, -5);
    EXPECT_EQ(nGuard, 42);
    EXPECT_EQ(source.GetPosition(), 0);
    EXPECT_EQ(source.m_aLeft[0].dwPhase, 0u);
}

} // namespace
