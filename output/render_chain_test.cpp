// The whole render chain the player runs (tone bank with its sweep, peak limiter with its peak
// measure, 16-bit conversion) against the same chain written the plain way, frame by frame, at
// every processor level this machine has: every build of every loop gives the same samples.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "output/limiter_factory.h"
#include "output/pcm_conversion.h"
#include "synth/cpu_features.h"
#include "synth/gain_table.h"
#include "synth/sample_math.h"
#include "synth/tone_source.h"

namespace {

// The tone bank written the plain way, frame by frame, scaling every table read: the reference
// against which the optimised source must be bit-identical.
class RefToneBank {
public:
    // Builds the wave table the plain way and sets up one oscillator per tone on each side; the
    // right bank is built even for mono, whose samples Render never reads.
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
        // At most 16 tones, the size of each oscillator array.
        m_nTones = def.bToneCount > 16 ? 16 : def.bToneCount;
        for (int i = 0; i < m_nTones; ++i) {
            // Without TDF_VARIABLE_AMPLITUDE every tone gets the gain of 0.
            const std::int32_t g = g_GainTable.GainQ24((def.wFlags & TDF_VARIABLE_AMPLITUDE) != 0 ? def.cRelativeDb[i] : 0);
            Init(m_left[i], def.dStartFreq[i], def.dEndFreq[i], g, def.bWaveform == WF_IMPULSE);
            Init(m_right[i], def.dStartFreqRight[i], def.dEndFreqRight[i], g, def.bWaveform == WF_IMPULSE);
        }
        if ((def.wFlags & TDF_SWEEP) != 0 && m_nDuration > 0) {
            // The first sweep step falls on the 32nd frame, then every 32 frames after it.
            m_nCountdown = 32;
            m_bLog = (def.wFlags & TDF_LOG_SWEEP) != 0;
            // When both sweep flags are set, the log sweep wins.
            m_bExp = !m_bLog && (def.wFlags & TDF_EXP_SWEEP) != 0;
        }
    }

    void Render(std::int32_t* pOut, std::int32_t nCount)
    {
        for (std::int32_t f = 0; f < nCount; ++f) {
            *pOut++ = Sum(m_left);
            if (m_bStereo)
                *pOut++ = Sum(m_right);
            // A countdown of -1 never reaches 0, so untimed or unswept banks keep their start
            // increments.
            if (m_nCountdown >= 0 && --m_nCountdown == 0) {
                // The fraction is taken at the frame's place in the whole sound, with frames from
                // earlier calls counted through m_nPosition.
                double fraction = static_cast<double>(m_nPosition + f) / m_nDuration;
                if (m_bLog)
                    fraction = (std::exp(fraction) - 1.0) / 1.718281828459045;
                for (int i = 0; i < m_nTones; ++i) {
                    Sweep(m_left[i], fraction);
                    Sweep(m_right[i], fraction);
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
        double start = 0, end = 0;  // Hz
    };

    static void Init(Osc& o, double dStart, double dEnd, std::int32_t g, bool bImpulse)
    {
        o.impulse = bImpulse;
        // delta is the whole span from start to end in increment units, kept as a double so a
        // sweep can take any fraction of it.
        o.startInc = o.inc = TruncToUint32Wrap(dStart * 97391.54866213152);
        o.delta = dEnd * 97391.54866213152 - static_cast<double>(o.startInc);
        o.gain = g;
        o.start = dStart;
        o.end = dEnd;
    }

    // An exponential sweep multiplies the start increment by (end / start)^fraction; tones
    // without two positive finite frequencies sweep along the straight line.
    void Sweep(Osc& o, double fraction) const
    {
        const bool bRatio = o.start > 0 && o.end > 0 && std::isfinite(o.start) && std::isfinite(o.end);
        if (m_bExp && bRatio)
            o.inc = fraction == 0.0 ? o.startInc
                                    : TruncToUint32Wrap(o.start * 97391.54866213152 * std::exp(std::log(o.end / o.start) * fraction));
        else
            o.inc = o.startInc + TruncToUint32Wrap(fraction * o.delta);
    }

    std::int32_t Sum(Osc* bank)
    {
        // Summed as unsigned, so tones whose sum overflows wrap as defined arithmetic before the
        // cast back to signed.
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
    bool m_bExp = false;
    std::int32_t m_nDuration = 0;
    std::int32_t m_nPosition = 0;
    std::int32_t m_nCountdown = -1;
};

// The peak limiter written the plain way over the reference bank: blocks of 1260 frames read
// three ahead, each block's Q24 gain from its peak, the gain for the next frame moving by a
// fixed step from block to block.
class RefLimiter {
public:
    // Renders the first three blocks ahead. The previous gain starts equal to the current block's
    // gain, and so does the running gain before the first ramp is set.
    RefLimiter(RefToneBank& bank, int nChannels) : m_bank(bank), m_nChannels(nChannels)
    {
        for (auto& block : m_blocks) {
            block.resize(static_cast<std::size_t>(kBlock) * nChannels);
            m_bank.Render(block.data(), kBlock);
        }
        m_nCurGain = Gain(m_blocks[0]);
        m_nPrevGain = m_nCurGain;
        m_nNextGain = Gain(m_blocks[1]);
        m_nFarGain = Gain(m_blocks[2]);
        m_nGain = m_nCurGain;
        UpdateRamp();
    }

    void Render(std::int32_t* pOut, std::int32_t nFrames)
    {
        for (std::int32_t f = 0; f < nFrames; ++f) {
            // At or above unity with no ramp, samples pass untouched instead of through MulQ24.
            const bool bUnity = m_nGain >= (1 << 24) && m_nStep == 0;
            for (int c = 0; c < m_nChannels; ++c) {
                const std::int32_t x = m_blocks[0][static_cast<std::size_t>(m_nIndex) * m_nChannels + c];
                *pOut++ = bUnity ? x : MulQ24(x, m_nGain);
            }
            m_nGain += m_nStep;
            if (++m_nIndex == kBlock) {
                // next becomes current and far becomes next; the old current buffer is reused for
                // the newly rendered far block.
                std::rotate(m_blocks, m_blocks + 1, m_blocks + 3);
                m_bank.Render(m_blocks[2].data(), kBlock);
                m_nPrevGain = m_nCurGain;
                m_nCurGain = m_nNextGain;
                m_nNextGain = m_nFarGain;
                m_nFarGain = Gain(m_blocks[2]);
                m_nIndex = 0;
                UpdateRamp();
            }
        }
    }

private:
    static constexpr std::int32_t kBlock = 1260;         // 44100 / 35
    static constexpr std::int64_t kThreshold = 0x7fff0;

    static std::int32_t Gain(const std::vector<std::int32_t>& block)
    {
        // The magnitude is taken in 64 bits so that INT32_MIN's fits, then capped to INT32_MAX.
        std::int64_t nPeak = 0;
        for (std::int32_t x : block)
            nPeak = std::max<std::int64_t>(nPeak, std::abs(static_cast<std::int64_t>(x)));
        nPeak = std::min<std::int64_t>(nPeak, INT32_MAX);
        if (kThreshold >= nPeak)
            return 1 << 24;
        // Threshold over peak in Q24, in two steps of 512 around a peak rounded to 64ths. For a
        // peak of 1048544, twice 524272: (1048544 + 64) >> 6 = 16384, 524272 x 512 / 16384 =
        // 16383, and 16383 x 512 = 8388096, just under half of 1 << 24.
        return static_cast<std::int32_t>(kThreshold * 512 / ((nPeak + 64) >> 6) * 512);
    }

    void UpdateRamp()
    {
        // The target is the lowest of the four-block average and the current and next gains, so a
        // ramp never ends above either of those two.
        const std::int32_t nTarget = std::min({(m_nPrevGain + m_nCurGain + m_nNextGain + m_nFarGain) >> 2, m_nCurGain, m_nNextGain});
        // The step truncates toward zero and the remainder is applied at once, so the gain lands
        // on the target after kBlock frames. From 16777216 to 8388096 the difference is -8389120,
        // the step -6658 and the remainder -40, and 16777176 - 1260 x 6658 = 8388096.
        m_nStep = (nTarget - m_nGain) / kBlock;
        m_nGain += (nTarget - m_nGain) % kBlock;
    }

    RefToneBank& m_bank;
    int m_nChannels;
    std::vector<std::int32_t> m_blocks[3];  // the current, next and far blocks
    std::int32_t m_nIndex = 0;
    std::int32_t m_nPrevGain = 0, m_nCurGain = 0, m_nNextGain = 0, m_nFarGain = 0;
    std::int32_t m_nGain = 0, m_nStep = 0;
};

// The 16-bit conversion the plain way: (x + 8) >> 4 in 64 bits, its low 16 bits.
std::int16_t RefPcm16(std::int32_t x)
{
    // The + 8 in 64 bits cannot overflow, so this is the plain form of the wrapping addition in
    // the conversion under test.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((static_cast<std::int64_t>(x) + 8) >> 4));
}

class RenderChainTest : public ::testing::TestWithParam<CpuLevel> {
protected:
    void SetUp() override
    {
        // A level the processor lacks comes back capped lower; the test is then skipped rather
        // than run twice at a lower level.
        if (CapCpuLevel(GetParam()) != GetParam())
            GTEST_SKIP() << "the processor lacks this instruction set";
    }
    // Lifts the cap back to the highest level so that later tests are not held to this one.
    void TearDown() override { CapCpuLevel(CPU_AVX512); }
};

INSTANTIATE_TEST_SUITE_P(Levels, RenderChainTest, ::testing::Values(CPU_PLAIN, CPU_AVX2, CPU_AVX512),
                         [](const ::testing::TestParamInfo<CpuLevel>& info) { return GetCpuLevelName(info.param); });

// Random definitions, hostile ones included (frequencies beyond the audible range, NaN and
// infinities; levels far above 0 dB, whose samples wrap and reach the limiter's extremes),
// rendered in random request sizes also past the length: the tone bank alone, then the chain
// as the player builds it, then its 16-bit conversion, each sample for sample the reference.
TEST_P(RenderChainTest, BitIdenticalToThePlainAlgorithm)
{
    // One fixed seed per level: runs repeat exactly, and each level gets its own cases.
    std::mt19937 rng(20261213 + GetParam());
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto freq = [&]() -> double {
        // Half the draws are hostile: negative, at or above 44100, NaN, infinite or 1e30, or zero.
        // The rest lie between 1 and 22050.
        switch (pick(0, 9)) {
        case 0: return -pick(1, 30000) * 1.37;
        case 1: return pick(44100, 200000) + 0.25;
        case 2: return std::nan("");
        case 3: return pick(0, 1) ? std::numeric_limits<double>::infinity() : 1e30;
        case 4: return 0.0;
        default: return std::uniform_real_distribution<double>(1.0, 22050.0)(rng);
        }
    };
    // Renders nTotal frames from source in requests of random sizes.
    auto renderInPieces = [&](LSoundSource& source, std::int32_t nTotal) {
        std::vector<std::int32_t> out(static_cast<std::size_t>(nTotal) * source.m_bChannels);
        for (std::int32_t nDone = 0; nDone < nTotal;) {
            // A quarter of the requests are 1 to 40 frames, so request edges also fall inside the
            // 32-frame sweep steps and the limiter's blocks.
            const std::int32_t n = std::min(nTotal - nDone, pick(0, 3) == 0 ? pick(1, 40) : pick(1, 1500));
            source.Render(out.data() + static_cast<std::size_t>(nDone) * source.m_bChannels, n);
            nDone += n;
        }
        return out;
    };
    for (int nCase = 0; nCase < 300; ++nCase) {
        ToneDefinition def;
        def.wFlags = static_cast<WORD>(pick(0, 0xffff));
        def.bWaveform = static_cast<BYTE>(pick(0, 8));
        // Tone counts above 16 a fifth of the time, which the cap of 16 must hold.
        def.bToneCount = static_cast<BYTE>(pick(0, 4) == 0 ? pick(17, 255) : pick(0, 16));
        def.dwDurationMs = static_cast<DWORD>(pick(0, 3) == 0 ? pick(0, 40) : pick(0, 3000));
        for (int i = 0; i < 16; ++i) {
            def.dStartFreq[i] = freq();
            def.dEndFreq[i] = freq();
            def.dStartFreqRight[i] = freq();
            def.dEndFreqRight[i] = freq();
            // A quarter of the relative levels span the whole signed byte; the others lie from -30
            // to 0.
            def.cRelativeDb[i] = static_cast<signed char>(pick(0, 3) == 0 ? pick(-128, 127) : pick(-30, 0));
        }
        SCOPED_TRACE(::testing::Message() << "case " << nCase << ": flags " << def.wFlags << ", waveform "
                                          << int(def.bWaveform) << ", tones " << int(def.bToneCount) << ", "
                                          << def.dwDurationMs << " ms");
        const int nChannels = (def.wFlags & TDF_STEREO) != 0 ? 2 : 1;
        LToneSource bank(def);
        // Renders 3780 frames beyond at most 6000 frames of the sound's length, three reference
        // blocks of 1260, so timed sounds run past their end.
        const std::int32_t nTotal = std::min<std::int32_t>(bank.GetLength(), 6000) + 3780;
        RefToneBank refBank(def);
        std::vector<std::int32_t> want(static_cast<std::size_t>(nTotal) * nChannels);
        // The reference renders in a single request; the source under test gets random pieces.
        refBank.Render(want.data(), nTotal);
        ASSERT_TRUE(renderInPieces(bank, nTotal) == want) << "tone bank";

        LSourceRef tone(new LToneSource(def));
        LSoundSource* pChain = nullptr;
        LLimiterFactory(kFullScale).Wrap(&pChain, tone);
        LSourceRef chain;
        chain.Assign(pChain);
        // The count Wrap handed back is released once chain holds its own.
        pChain->Release();
        ASSERT_NE(chain.Get(), tone.Get()) << "every tone source is limited";
        // The limiter's reference needs a fresh bank, since refBank has already been rendered.
        RefToneBank refLimited(def);
        RefLimiter refLimiter(refLimited, nChannels);
        refLimiter.Render(want.data(), nTotal);
        const std::vector<std::int32_t> got = renderInPieces(*chain, nTotal);
        ASSERT_TRUE(got == want) << "limiter";

        std::vector<std::int16_t> pcm(got.size());
        // Pieces count samples, not frames, so a stereo frame can be split between two calls.
        for (std::size_t nDone = 0; nDone < got.size();) {
            const std::size_t n = std::min<std::size_t>(got.size() - nDone, pick(1, 3000));
            ConvertToPcm16(got.data() + nDone, pcm.data() + nDone, static_cast<std::int32_t>(n));
            nDone += n;
        }
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(pcm[i], RefPcm16(got[i])) << "16-bit sample " << i;
    }
}

} // namespace
