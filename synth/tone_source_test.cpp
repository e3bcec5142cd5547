#include "synth/tone_source.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "synth/gain_table.h"
#include "synth/sample_math.h"

namespace {

constexpr std::int32_t kUnity = 16777216;

// The tone bank written the plain way, frame by frame, scaling every table read: the reference
// against which the optimised source must be bit-identical.
class RefToneBank {
public:
    explicit RefToneBank(const ToneDefinition& def) : m_table(WAVETABLE_SIZE, 0)
    {
        m_bStereo = (def.wFlags & TDF_STEREO) != 0;
        m_nDuration = (def.wFlags & TDF_DURATION) != 0 ? DurationToFrames(def.dwDurationMs) : 0;
        for (int n = 0; n < WAVETABLE_SIZE; ++n) {
            double v = 0.0;
            switch (def.bWaveform) {
            case WF_SINE: v = std::sin(n * 0.00019174759848570515) * 131070.8844; break;
            case WF_SQUARE: v = n < 16384 ? 92682 : -92682; break;
            case WF_TRIANGULAR:
                v = n < 8192 ? n * 20.238549279785158
                  : n < 16384 ? (16384 - n) * 20.238549279785158
                  : n < 24576 ? -((n - 16384) * 20.238549279785158)
                              : -((32768 - n) * 20.238549279785158);
                break;
            case WF_SAW_TOOTH: v = n <= 16384 ? n * 10.119274639892579 : -((32768 - n) * 10.119274639892579); break;
            default: break;
            }
            m_table[n] = static_cast<std::int32_t>(std::trunc(v));
        }
        m_nTones = def.bToneCount > 16 ? 16 : def.bToneCount;
        for (int i = 0; i < m_nTones; ++i) {
            const std::int32_t g = g_GainTable.GainQ24((def.wFlags & TDF_VARIABLE_AMPLITUDE) != 0 ? def.cRelativeDb[i] : 0);
            Init(m_left[i], def.dStartFreq[i], def.dEndFreq[i], g, def.bWaveform == WF_IMPULSE);
            Init(m_right[i], def.dStartFreqRight[i], def.dEndFreqRight[i], g, def.bWaveform == WF_IMPULSE);
        }
        if ((def.wFlags & TDF_SWEEP) != 0 && m_nDuration > 0) {
            m_nCountdown = 32;
            m_bLog = (def.wFlags & TDF_LOG_SWEEP) != 0;
        }
    }

    void Render(std::int32_t* pOut, std::int32_t nCount)
    {
        for (std::int32_t f = 0; f < nCount; ++f) {
            *pOut++ = Sum(m_left);
            if (m_bStereo)
                *pOut++ = Sum(m_right);
            if (m_nCountdown >= 0 && --m_nCountdown == 0) {
                double fraction = static_cast<double>(m_nPosition + f) / m_nDuration;
                if (m_bLog)
                    fraction = (std::exp(fraction) - 1.0) / 1.718281828459045;
                for (int i = 0; i < m_nTones; ++i) {
                    m_left[i].inc = m_left[i].startInc + TruncToUint32Wrap(fraction * m_left[i].delta);
                    m_right[i].inc = m_right[i].startInc + TruncToUint32Wrap(fraction * m_right[i].delta);
                }
                m_nCountdown = 32;
            }
        }
        if (m_nDuration > 0)
            m_nPosition += nCount;
    }

private:
    struct Osc {
        bool impulse = false;
        std::uint32_t startInc = 0, inc = 0, phase = 0;
        double delta = 0;
        std::int32_t gain = 0;
    };

    static void Init(Osc& o, double dStart, double dEnd, std::int32_t g, bool bImpulse)
    {
        o.impulse = bImpulse;
        o.startInc = o.inc = TruncToUint32Wrap(dStart * 97391.54866213152);
        o.delta = dEnd * 97391.54866213152 - static_cast<double>(o.startInc);
        o.gain = g;
    }

    std::int32_t Sum(Osc* bank)
    {
        std::uint32_t sum = 0;
        for (int i = 0; i < m_nTones; ++i) {
            Osc& o = bank[i];
            const std::uint32_t old = o.phase;
            o.phase += o.inc;
            if (o.impulse)
                sum += o.phase < old ? 185364u : 0u;
            else
                sum += static_cast<std::uint32_t>(MulQ24(m_table[o.phase >> 17], o.gain));
        }
        return static_cast<std::int32_t>(sum);
    }

    std::vector<std::int32_t> m_table;
    Osc m_left[16], m_right[16];
    int m_nTones = 0;
    bool m_bStereo = false;
    bool m_bLog = false;
    std::int32_t m_nDuration = 0;
    std::int32_t m_nPosition = 0;
    std::int32_t m_nCountdown = -1;
};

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

TEST(ToneSource, FallingSweepsFallToTheEndFrequency)
{
    for (WORD wLog : {WORD(0), TDF_LOG_SWEEP}) {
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

// Random definitions, hostile ones included, rendered in random request sizes: every sample
// equals the plain frame-by-frame algorithm, also past the length, with every kernel this
// processor runs.
class ToneKernelTest : public ::testing::TestWithParam<ToneKernel> {
protected:
    void SetUp() override
    {
        if (LimitToneKernel(GetParam()) != GetParam())
            GTEST_SKIP() << "the processor lacks this instruction set";
    }
    void TearDown() override { LimitToneKernel(TK_AVX512); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, ToneKernelTest, ::testing::Values(TK_PLAIN, TK_AVX2, TK_AVX512));

TEST_P(ToneKernelTest, BitIdenticalToThePlainAlgorithm)
{
    std::mt19937 rng(20261213 + GetParam());
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto freq = [&]() -> double {
        switch (pick(0, 9)) {
        case 0: return -pick(1, 30000) * 1.37;
        case 1: return pick(44100, 200000) + 0.25;
        case 2: return std::nan("");
        case 3: return pick(0, 1) ? std::numeric_limits<double>::infinity() : 1e30;
        case 4: return 0.0;
        default: return std::uniform_real_distribution<double>(1.0, 22050.0)(rng);
        }
    };
    for (int nCase = 0; nCase < 300; ++nCase) {
        ToneDefinition def;
        def.wFlags = static_cast<WORD>(pick(0, 0xffff));
        def.bWaveform = static_cast<BYTE>(pick(0, 7));
        def.bToneCount = static_cast<BYTE>(pick(0, 4) == 0 ? pick(17, 255) : pick(0, 16));
        def.dwDurationMs = static_cast<DWORD>(pick(0, 3) == 0 ? pick(0, 40) : pick(0, 3000));
        for (int i = 0; i < 16; ++i) {
            def.dStartFreq[i] = freq();
            def.dEndFreq[i] = freq();
            def.dStartFreqRight[i] = freq();
            def.dEndFreqRight[i] = freq();
            def.cRelativeDb[i] = static_cast<signed char>(pick(-128, 127));
        }
        LToneSource source(def);
        RefToneBank reference(def);
        const int nChannels = source.m_bChannels;
        const std::int32_t nTotal = std::min<std::int32_t>(source.GetLength(), 6000) + 3780;
        std::vector<std::int32_t> got(static_cast<std::size_t>(nTotal) * nChannels);
        std::vector<std::int32_t> want(got.size());
        std::int32_t nDone = 0;
        while (nDone < nTotal) {
            const std::int32_t n = std::min(nTotal - nDone, pick(0, 3) == 0 ? pick(1, 40) : pick(1, 1500));
            source.Render(got.data() + static_cast<std::size_t>(nDone) * nChannels, n);
            nDone += n;
        }
        reference.Render(want.data(), nTotal);
        ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(std::int32_t)), 0)
            << "case " << nCase << ": flags " << def.wFlags << ", waveform " << int(def.bWaveform)
            << ", tones " << int(def.bToneCount) << ", " << def.dwDurationMs << " ms";
    }
}

} // namespace
