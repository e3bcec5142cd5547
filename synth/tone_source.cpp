#include "synth/tone_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "synth/cpu_features.h"
#include "synth/gain_table.h"
#include "synth/sample_math.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VT_TONE_X86_PATHS 1
#endif

namespace {

constexpr int kChunkFrames = 256;                // frames summed per pass over the oscillators

// One cycle of the waveform; every double is truncated toward zero. Kinds without a table
// (impulse, noise, unknown values) give zeros.
void FillWaveTable(std::int32_t* pTable, BYTE bWaveform)
{
    switch (bWaveform) {
    case WF_SINE:
        for (int n = 0; n < WAVETABLE_SIZE; ++n)
            pTable[n] = static_cast<std::int32_t>(std::sin(n * 0.00019174759848570515) * 131070.8844);
        break;
    case WF_SQUARE:
        for (int n = 0; n < WAVETABLE_SIZE; ++n)
            pTable[n] = n < WAVETABLE_SIZE / 2 ? 92682 : -92682;
        break;
    case WF_TRIANGULAR:
        for (int n = 0; n < 8192; ++n)
            pTable[n] = static_cast<std::int32_t>(n * 20.238549279785158);
        for (int n = 8192; n < 16384; ++n)
            pTable[n] = static_cast<std::int32_t>((16384 - n) * 20.238549279785158);
        for (int n = 16384; n < WAVETABLE_SIZE; ++n)
            pTable[n] = -pTable[n - 16384];
        break;
    case WF_SAW_TOOTH:
        for (int n = 0; n <= 16384; ++n)
            pTable[n] = static_cast<std::int32_t>(n * 10.119274639892579);
        for (int n = 16385; n < WAVETABLE_SIZE; ++n)
            pTable[n] = -pTable[WAVETABLE_SIZE - n];
        break;
    default:
        std::memset(pTable, 0, WAVETABLE_SIZE * sizeof(std::int32_t));
        break;
    }
}

// Frequencies come unchecked from typed text and files: anything outside 0 to 44100 Hz, NaN and
// infinities included, is taken modulo 2^32 (NaN and infinities as 0) rather than converted with
// undefined behaviour.
void SetUpOscillator(ToneOscillator& osc, double dStartFreq, double dEndFreq, std::int32_t nGain, bool bImpulse)
{
    osc.bImpulse = bImpulse;
    osc.dwStartInc = TruncToUint32Wrap(dStartFreq * kPhaseIncPerHz);
    osc.dwInc = osc.dwStartInc;
    osc.dDelta = dEndFreq * kPhaseIncPerHz - static_cast<double>(osc.dwStartInc);
    osc.dwPhase = 0;
    osc.nGain = nGain;
    const bool bPositive = dStartFreq > 0.0 && dEndFreq > 0.0 && std::isfinite(dStartFreq) && std::isfinite(dEndFreq);
    osc.dStartIncExact = dStartFreq * kPhaseIncPerHz;
    osc.dLogRatio = bPositive ? std::log(dEndFreq / dStartFreq) : std::nan("");
}

// The increment of an exponentially swept oscillator after dFraction of the sound: the start
// increment times (end / start)^dFraction, truncated modulo 2^32 as every increment is (exactly
// the start increment at 0). An oscillator without a ratio sweeps along the straight line.
std::uint32_t ExponentialIncrement(const ToneOscillator& osc, double dFraction)
{
    if (std::isnan(osc.dLogRatio))
        return osc.dwStartInc + TruncToUint32Wrap(dFraction * osc.dDelta);
    if (dFraction == 0.0)
        return osc.dwStartInc;
    return TruncToUint32Wrap(osc.dStartIncExact * std::exp(osc.dLogRatio * dFraction));
}

constexpr int kMaxRuns = kChunkFrames / SWEEP_UPDATE_INTERVAL + 2;  // runs of constant increment per chunk

// The kernels below add one wavetable oscillator's output over the frames of one chunk to pAcc.
// The frames fall into nRuns runs of constant increment (pnRunFrames); after run r < nUpdates
// the increment becomes pRunIncs[r x MAX_TONES] (a column of the bank's table of increments).
// The oscillator's phase and increment are left as the frame-by-frame algorithm leaves them.

// The increments of n oscillators at a sweep fraction: dwStartInc + fraction x dDelta truncated
// modulo 2^32. While every product lies within +-2^63 the 64-bit conversion gives that directly
// and the loop vectorises; otherwise (huge or non-finite values from a file) the full
// conversion runs per oscillator.
__attribute__((always_inline)) inline void SweptIncrementsBody(const double* pdDelta, const std::uint32_t* pdwStart,
                                                               double dFraction, std::uint32_t* pdwOut, int n)
{
    bool bInRange = true;
    for (int i = 0; i < n; ++i) {
        const double d = dFraction * pdDelta[i];
        bInRange &= d > -9223372036854775808.0 && d < 9223372036854775808.0;  // false for NaN
    }
    if (bInRange) {
        for (int i = 0; i < n; ++i)
            pdwOut[i] = pdwStart[i] + static_cast<std::uint32_t>(static_cast<std::int64_t>(dFraction * pdDelta[i]));
    } else {
        for (int i = 0; i < n; ++i)
            pdwOut[i] = pdwStart[i] + TruncToUint32Wrap(dFraction * pdDelta[i]);
    }
}

VT_CPU_BUILDS(void, SweptIncrements,
              (const double* pdDelta, const std::uint32_t* pdwStart, double dFraction, std::uint32_t* pdwOut, int n),
              (pdDelta, pdwStart, dFraction, pdwOut, n))

// The plain kernel: pTable is already scaled by the oscillator's gain.
void AccumulatePlain(const std::int32_t* pTable, ToneOscillator& osc, std::uint32_t* pAcc, const int* pnRunFrames,
                     int nRuns, const std::uint32_t* pRunIncs, int nUpdates)
{
    std::uint32_t dwPhase = osc.dwPhase;
    std::uint32_t dwInc = osc.dwInc;
    for (int r = 0; r < nRuns; ++r) {
        for (int k = 0; k < pnRunFrames[r]; ++k) {
            dwPhase += dwInc;
            pAcc[k] += static_cast<std::uint32_t>(pTable[dwPhase >> 17]);
        }
        pAcc += pnRunFrames[r];
        if (r < nUpdates)
            dwInc = pRunIncs[r * MAX_TONES];
    }
    osc.dwPhase = dwPhase;
    osc.dwInc = dwInc;
}

// Impulses: 185364 on each frame in which the phase wraps; the gain never applies.
void AccumulateImpulses(ToneOscillator& osc, std::uint32_t* pAcc, const int* pnRunFrames, int nRuns,
                        const std::uint32_t* pRunIncs, int nUpdates)
{
    std::uint32_t dwPhase = osc.dwPhase;
    std::uint32_t dwInc = osc.dwInc;
    for (int r = 0; r < nRuns; ++r) {
        for (int k = 0; k < pnRunFrames[r]; ++k) {
            const std::uint32_t dwOld = dwPhase;
            dwPhase += dwInc;
            pAcc[k] += dwPhase < dwOld ? static_cast<std::uint32_t>(kImpulseHeight) : 0u;
        }
        pAcc += pnRunFrames[r];
        if (r < nUpdates)
            dwInc = pRunIncs[r * MAX_TONES];
    }
    osc.dwPhase = dwPhase;
    osc.dwInc = dwInc;
}

// Entry n of a table kept as a quarter wave: entries 0 to 8192 hold the first quarter, the second
// quarter mirrors it, and the second half is the first negated.
inline std::int32_t QuarterWaveEntry(const std::int32_t* pQuarter, std::uint32_t n)
{
    const std::uint32_t q = n & 0x3fff;
    const std::int32_t v = pQuarter[q <= 8192 ? q : 16384 - q];
    return (n & 0x4000) != 0 ? -v : v;
}

// True when the table is such a quarter wave (the sine, square and triangle tables are): its
// first 8193 entries, 32 KiB, then stand for all 32768 and stay in the first-level cache, which
// the reads of up to 32 oscillators at high frequencies otherwise miss at nearly every frame.
bool IsQuarterWave(const std::int32_t* pTable)
{
    for (std::uint32_t n = 0; n < WAVETABLE_SIZE; ++n) {
        if (QuarterWaveEntry(pTable, n) != pTable[n])
            return false;
    }
    return true;
}

#ifdef VT_TONE_X86_PATHS
// MulQ24 on eight samples at once, lane for lane the scalar function: the 32-bit products wrap
// alike and the shifts are arithmetic.
__attribute__((target("avx2"))) inline __m256i MulQ24Avx2(__m256i vX, __m256i vGainHigh, __m256i vGainLow)
{
    const __m256i vXHigh = _mm256_srai_epi32(vX, 12);
    const __m256i vXLow = _mm256_and_si256(vX, _mm256_set1_epi32(0xfff));
    const __m256i vHH = _mm256_mullo_epi32(vXHigh, vGainHigh);
    const __m256i vLH = _mm256_srai_epi32(_mm256_mullo_epi32(vXLow, vGainHigh), 12);
    const __m256i vHL = _mm256_srai_epi32(_mm256_mullo_epi32(vXHigh, vGainLow), 12);
    return _mm256_add_epi32(_mm256_add_epi32(vHH, vLH), vHL);
}

// MulQ24(v, g) for a table value v (|v| < 2^19) and a gain g from 0 to 2^24: then no partial
// product wraps, and xh x gh + ((xl x gh) >> 12) is exactly (v x gh) >> 12, since v x gh =
// (xh x gh) x 4096 + xl x gh. Two multiplications instead of three, one of them 16-bit.
__attribute__((target("avx2"))) inline __m256i MulQ24FractionAvx2(__m256i vX, __m256i vGainHigh, __m256i vGainLow)
{
    const __m256i vHigh = _mm256_srai_epi32(_mm256_mullo_epi32(vX, vGainHigh), 12);
    // x >> 12 lies within +-46: its low 16 bits times the 12-bit gl, its upper half times 0.
    const __m256i vLow = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_srai_epi32(vX, 12), vGainLow), 12);
    return _mm256_add_epi32(vHigh, vLow);
}

// Gains of the vector kernel: exactly 1.0; from 0 up to 1.0 (every level the program sets);
// anything else (above 0 dB, possible from a file).
enum { GAIN_UNITY, GAIN_FRACTION, GAIN_ANY };

// Adds the table reads at the eight phases of vPhase, scaled by the gain, to pAcc[0..7]. With
// bQuarter, pTable holds only the first quarter wave (QuarterWaveEntry).
template <bool bQuarter, int kGain>
__attribute__((target("avx2"))) inline void AddEightFramesAvx2(const std::int32_t* pTable, __m256i vPhase,
                                                               __m256i vGainHigh, __m256i vGainLow, std::uint32_t* pAcc)
{
    const int* const pTableInt = reinterpret_cast<const int*>(pTable);
    __m256i vSample;
    if constexpr (bQuarter) {
        const __m256i vQ = _mm256_and_si256(_mm256_srli_epi32(vPhase, 17), _mm256_set1_epi32(0x3fff));
        const __m256i vMirror = _mm256_min_epu32(vQ, _mm256_sub_epi32(_mm256_set1_epi32(16384), vQ));
        const __m256i vSign = _mm256_srai_epi32(vPhase, 31);  // second half of the cycle: all ones
        vSample = _mm256_i32gather_epi32(pTableInt, vMirror, 4);
        vSample = _mm256_sub_epi32(_mm256_xor_si256(vSample, vSign), vSign);
    } else {
        vSample = _mm256_i32gather_epi32(pTableInt, _mm256_srli_epi32(vPhase, 17), 4);
    }
    if constexpr (kGain == GAIN_FRACTION)
        vSample = MulQ24FractionAvx2(vSample, vGainHigh, vGainLow);
    else if constexpr (kGain == GAIN_ANY)
        vSample = MulQ24Avx2(vSample, vGainHigh, vGainLow);
    __m256i* pDst = reinterpret_cast<__m256i*>(pAcc);
    _mm256_storeu_si256(pDst, _mm256_add_epi32(_mm256_loadu_si256(pDst), vSample));
}

// Eight frames at a time: the phases of frames k + 1 to k + 8 of a run are dwPhase + (k + 1) x
// dwInc to dwPhase + (k + 8) x dwInc modulo 2^32, exactly those of the plain loop; the eight
// table reads are one gather from the unscaled table and the gain is applied in vector form.
// The frames of a run beyond the last multiple of eight take the scalar path.
template <bool bQuarter, int kGain>
__attribute__((target("avx2"))) inline void AccumulateAvx2Runs(const std::int32_t* pTable, ToneOscillator& osc,
                                                               std::uint32_t* pAcc, const int* pnRunFrames, int nRuns,
                                                               const std::uint32_t* pRunIncs, int nUpdates)
{
    const std::int32_t nGain = osc.nGain;
    const __m256i vGainHigh = _mm256_set1_epi32(nGain >> 12);
    const __m256i vGainLow = _mm256_set1_epi32(nGain & 0xfff);
    const __m256i vOneToEight = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    std::uint32_t dwPhase = osc.dwPhase;
    std::uint32_t dwInc = osc.dwInc;
    for (int r = 0; r < nRuns; ++r) {
        const int nFrames = pnRunFrames[r];
        const int nVector = nFrames & ~7;
        if (nVector > 0) {
            const __m256i vInc = _mm256_set1_epi32(static_cast<int>(dwInc));
            const __m256i vStep = _mm256_slli_epi32(vInc, 3);  // 8 x dwInc modulo 2^32
            __m256i vPhase = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(dwPhase)), _mm256_mullo_epi32(vInc, vOneToEight));
            if (nFrames == SWEEP_UPDATE_INTERVAL) {
                // The usual run between two sweep updates, without a loop to mispredict.
                const __m256i vPhase2 = _mm256_add_epi32(vPhase, _mm256_slli_epi32(vInc, 4));
                AddEightFramesAvx2<bQuarter, kGain>(pTable, vPhase, vGainHigh, vGainLow, pAcc);
                AddEightFramesAvx2<bQuarter, kGain>(pTable, _mm256_add_epi32(vPhase, vStep), vGainHigh, vGainLow, pAcc + 8);
                AddEightFramesAvx2<bQuarter, kGain>(pTable, vPhase2, vGainHigh, vGainLow, pAcc + 16);
                AddEightFramesAvx2<bQuarter, kGain>(pTable, _mm256_add_epi32(vPhase2, vStep), vGainHigh, vGainLow, pAcc + 24);
            } else {
                for (int k = 0; k < nVector; k += 8) {
                    AddEightFramesAvx2<bQuarter, kGain>(pTable, vPhase, vGainHigh, vGainLow, pAcc + k);
                    vPhase = _mm256_add_epi32(vPhase, vStep);
                }
            }
            dwPhase += dwInc * static_cast<std::uint32_t>(nVector);
        }
        for (int k = nVector; k < nFrames; ++k) {
            dwPhase += dwInc;
            const std::int32_t v = bQuarter ? QuarterWaveEntry(pTable, dwPhase >> 17) : pTable[dwPhase >> 17];
            pAcc[k] += static_cast<std::uint32_t>(MulQ24(v, nGain));
        }
        pAcc += nFrames;
        if (r < nUpdates)
            dwInc = pRunIncs[r * MAX_TONES];
    }
    osc.dwPhase = dwPhase;
    osc.dwInc = dwInc;
}

// The vector kernel, chosen at run time on processors with AVX2; pTable is the unscaled table.
template <bool bQuarter>
__attribute__((target("avx2"))) void AccumulateAvx2(const std::int32_t* pTable, ToneOscillator& osc, std::uint32_t* pAcc,
                                                    const int* pnRunFrames, int nRuns, const std::uint32_t* pRunIncs,
                                                    int nUpdates)
{
    if (osc.nGain == kUnityGain)
        AccumulateAvx2Runs<bQuarter, GAIN_UNITY>(pTable, osc, pAcc, pnRunFrames, nRuns, pRunIncs, nUpdates);
    else if (osc.nGain >= 0 && osc.nGain < kUnityGain)
        AccumulateAvx2Runs<bQuarter, GAIN_FRACTION>(pTable, osc, pAcc, pnRunFrames, nRuns, pRunIncs, nUpdates);
    else
        AccumulateAvx2Runs<bQuarter, GAIN_ANY>(pTable, osc, pAcc, pnRunFrames, nRuns, pRunIncs, nUpdates);
}

// GCC 12 warns about the "undefined" vectors inside its own AVX-512 shift intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The same sixteen frames at a time, with masked gathers and stores for the frames of a run past
// the last multiple of sixteen. Chosen at run time on processors with AVX-512.
__attribute__((target("avx512f,avx512bw"))) inline __m512i MulQ24Avx512(__m512i vX, __m512i vGainHigh, __m512i vGainLow)
{
    const __m512i vXHigh = _mm512_srai_epi32(vX, 12);
    const __m512i vXLow = _mm512_and_si512(vX, _mm512_set1_epi32(0xfff));
    const __m512i vHH = _mm512_mullo_epi32(vXHigh, vGainHigh);
    const __m512i vLH = _mm512_srai_epi32(_mm512_mullo_epi32(vXLow, vGainHigh), 12);
    const __m512i vHL = _mm512_srai_epi32(_mm512_mullo_epi32(vXHigh, vGainLow), 12);
    return _mm512_add_epi32(_mm512_add_epi32(vHH, vLH), vHL);
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i MulQ24FractionAvx512(__m512i vX, __m512i vGainHigh, __m512i vGainLow)
{
    const __m512i vHigh = _mm512_srai_epi32(_mm512_mullo_epi32(vX, vGainHigh), 12);
    const __m512i vLow = _mm512_srai_epi32(_mm512_madd_epi16(_mm512_srai_epi32(vX, 12), vGainLow), 12);
    return _mm512_add_epi32(vHigh, vLow);
}

// The table entries at the phases of vPhase, in the lanes of mLanes (0 elsewhere). With
// bQuarter, pTable holds only the first quarter wave (QuarterWaveEntry).
template <bool bQuarter>
__attribute__((target("avx512f,avx512bw"))) inline __m512i GatherAvx512(const std::int32_t* pTable, __m512i vPhase,
                                                                       __mmask16 mLanes)
{
    if constexpr (bQuarter) {
        const __m512i vQ = _mm512_and_si512(_mm512_srli_epi32(vPhase, 17), _mm512_set1_epi32(0x3fff));
        const __m512i vMirror = _mm512_min_epu32(vQ, _mm512_sub_epi32(_mm512_set1_epi32(16384), vQ));
        const __m512i vSign = _mm512_srai_epi32(vPhase, 31);  // the second half of the cycle: all ones
        const __m512i v = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), mLanes, vMirror, pTable, 4);
        return _mm512_sub_epi32(_mm512_xor_si512(v, vSign), vSign);
    } else {
        return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), mLanes, _mm512_srli_epi32(vPhase, 17), pTable, 4);
    }
}

// Adds the table reads at the phases of vPhase (lanes of mLanes), scaled by the gain, to pAcc.
template <bool bQuarter, int kGain>
__attribute__((target("avx512f,avx512bw"))) inline void AddFramesAvx512(const std::int32_t* pTable, __m512i vPhase,
                                                                       __m512i vGainHigh, __m512i vGainLow,
                                                                       std::uint32_t* pAcc, __mmask16 mLanes)
{
    __m512i vSample = GatherAvx512<bQuarter>(pTable, vPhase, mLanes);
    if constexpr (kGain == GAIN_FRACTION)
        vSample = MulQ24FractionAvx512(vSample, vGainHigh, vGainLow);
    else if constexpr (kGain == GAIN_ANY)
        vSample = MulQ24Avx512(vSample, vGainHigh, vGainLow);
    if (mLanes == 0xffff) {
        _mm512_storeu_si512(pAcc, _mm512_add_epi32(_mm512_loadu_si512(pAcc), vSample));
    } else {
        const __m512i vAcc = _mm512_maskz_loadu_epi32(mLanes, pAcc);
        _mm512_mask_storeu_epi32(pAcc, mLanes, _mm512_add_epi32(vAcc, vSample));
    }
}

template <bool bQuarter, int kGain>
__attribute__((target("avx512f,avx512bw"))) inline void AccumulateAvx512Runs(const std::int32_t* pTable, ToneOscillator& osc,
                                                                           std::uint32_t* pAcc, const int* pnRunFrames,
                                                                           int nRuns, const std::uint32_t* pRunIncs, int nUpdates)
{
    const std::int32_t nGain = osc.nGain;
    const __m512i vGainHigh = _mm512_set1_epi32(nGain >> 12);
    const __m512i vGainLow = _mm512_set1_epi32(nGain & 0xfff);
    const __m512i vOneToSixteen = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    std::uint32_t dwPhase = osc.dwPhase;
    std::uint32_t dwInc = osc.dwInc;
    for (int r = 0; r < nRuns; ++r) {
        const int nFrames = pnRunFrames[r];
        const __m512i vInc = _mm512_set1_epi32(static_cast<int>(dwInc));
        const __m512i vStep = _mm512_slli_epi32(vInc, 4);  // 16 x dwInc modulo 2^32
        __m512i vPhase = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(dwPhase)), _mm512_mullo_epi32(vInc, vOneToSixteen));
        if (nFrames == SWEEP_UPDATE_INTERVAL) {
            // The usual run between two sweep updates, without a loop to mispredict.
            AddFramesAvx512<bQuarter, kGain>(pTable, vPhase, vGainHigh, vGainLow, pAcc, 0xffff);
            AddFramesAvx512<bQuarter, kGain>(pTable, _mm512_add_epi32(vPhase, vStep), vGainHigh, vGainLow, pAcc + 16, 0xffff);
        } else {
            for (int k = 0; k < nFrames; k += 16) {
                const __mmask16 mLanes = nFrames - k >= 16 ? 0xffff : static_cast<__mmask16>((1u << (nFrames - k)) - 1u);
                AddFramesAvx512<bQuarter, kGain>(pTable, vPhase, vGainHigh, vGainLow, pAcc + k, mLanes);
                vPhase = _mm512_add_epi32(vPhase, vStep);
            }
        }
        dwPhase += dwInc * static_cast<std::uint32_t>(nFrames);
        pAcc += nFrames;
        if (r < nUpdates)
            dwInc = pRunIncs[r * MAX_TONES];
    }
    osc.dwPhase = dwPhase;
    osc.dwInc = dwInc;
}

template <bool bQuarter>
__attribute__((target("avx512f,avx512bw"))) void AccumulateAvx512(const std::int32_t* pTable, ToneOscillator& osc,
                                                                 std::uint32_t* pAcc, const int* pnRunFrames, int nRuns,
                                                                 const std::uint32_t* pRunIncs, int nUpdates)
{
    if (osc.nGain == kUnityGain)
        AccumulateAvx512Runs<bQuarter, GAIN_UNITY>(pTable, osc, pAcc, pnRunFrames, nRuns, pRunIncs, nUpdates);
    else if (osc.nGain >= 0 && osc.nGain < kUnityGain)
        AccumulateAvx512Runs<bQuarter, GAIN_FRACTION>(pTable, osc, pAcc, pnRunFrames, nRuns, pRunIncs, nUpdates);
    else
        AccumulateAvx512Runs<bQuarter, GAIN_ANY>(pTable, osc, pAcc, pnRunFrames, nRuns, pRunIncs, nUpdates);
}
#pragma GCC diagnostic pop
#endif

} // namespace

LToneSource::LToneSource(const ToneDefinition& def)
    : LSoundSource(kSampleRate, (def.wFlags & TDF_STEREO) != 0 ? 2 : 1, kDeclaredPeak),
      m_pWaveTable(nullptr),
      m_nPosition(0),
      m_nDurationSamples((def.wFlags & TDF_DURATION) != 0 ? DurationToFrames(def.dwDurationMs) : 0),
      m_aLeft{},
      m_aRight{},
      m_nSweepCountdown(-1),
      m_eSweep(SWEEP_LINEAR),
      m_nToneCount(0),
      m_bStereo((def.wFlags & TDF_STEREO) != 0),
      m_pfnAccumulate(AccumulatePlain),
      m_apToneTable{},
      m_apScaledTables{},
      m_nScaledTables(0)
{
    m_pWaveTable = new (std::nothrow) std::int32_t[WAVETABLE_SIZE];
    if (m_pWaveTable == nullptr) {
        m_bStatus |= SRC_INVALID;
        return;
    }
    FillWaveTable(m_pWaveTable, def.bWaveform);
    const bool bImpulse = def.bWaveform == WF_IMPULSE;
    const bool bVariable = (def.wFlags & TDF_VARIABLE_AMPLITUDE) != 0;

    // A file may claim up to 255 tones; the banks hold 16.
    m_nToneCount = def.ActiveToneCount();
    for (int i = 0; i < m_nToneCount; ++i) {
        const std::int32_t nGain = g_GainTable.GainQ24(bVariable ? def.cRelativeDb[i] : 0);
        SetUpOscillator(m_aLeft[i], def.dStartFreq[i], def.dEndFreq[i], nGain, bImpulse);
        if (m_bStereo)
            SetUpOscillator(m_aRight[i], def.dStartFreqRight[i], def.dEndFreqRight[i], nGain, bImpulse);
    }

#ifdef VT_TONE_X86_PATHS
    if (GetCpuLevel() != CPU_PLAIN) {
        const bool bQuarter = IsQuarterWave(m_pWaveTable);
        m_pfnAccumulate = ChooseCpuBuild<AccumulateFn>(AccumulatePlain,
                                                       bQuarter ? AccumulateAvx2<true> : AccumulateAvx2<false>,
                                                       bQuarter ? AccumulateAvx512<true> : AccumulateAvx512<false>);
    }
#endif
    // The plain kernel reads pre-scaled tables: the tones of one gain share one (at most 16 gains
    // exist). The vector kernels scale as they read and need none.
    std::int32_t anGains[MAX_TONES] = {};  // gain of each scaled table
    for (int i = 0; i < m_nToneCount; ++i) {
        const std::int32_t nGain = m_aLeft[i].nGain;
        const std::int32_t* pTable = m_pWaveTable;
        if (m_pfnAccumulate == AccumulatePlain && !bImpulse && nGain != kUnityGain) {
            int t = 0;
            while (t < m_nScaledTables && anGains[t] != nGain)
                ++t;
            if (t == m_nScaledTables) {
                std::int32_t* pScaled = new (std::nothrow) std::int32_t[WAVETABLE_SIZE];
                if (pScaled == nullptr) {
                    m_bStatus |= SRC_INVALID;
                    m_nToneCount = 0;
                    return;
                }
                for (int n = 0; n < WAVETABLE_SIZE; ++n)
                    pScaled[n] = MulQ24(m_pWaveTable[n], nGain);
                anGains[t] = nGain;
                m_apScaledTables[t] = pScaled;
                ++m_nScaledTables;
            }
            pTable = m_apScaledTables[t];
        }
        m_apToneTable[i] = pTable;
    }

    if ((def.wFlags & TDF_SWEEP) != 0 && m_nDurationSamples > 0) {
        m_nSweepCountdown = SWEEP_UPDATE_INTERVAL;
        m_eSweep = SweepKindOf(def.wFlags);
    }
}

LToneSource::~LToneSource()
{
    for (int t = 0; t < m_nScaledTables; ++t)
        delete[] m_apScaledTables[t];
    delete[] m_pWaveTable;
}

std::int32_t LToneSource::GetLength()
{
    return m_nDurationSamples > 0 ? m_nDurationSamples : m_nSampleRate * 60;
}

// Sums the bank's oscillators over nFrames frames into pSum, one oscillator at a time. The frames
// fall into nRuns runs of constant increment; after run r < nUpdates the sweep sets the
// increment from pdFractions[r] (every run but the last is followed by one). 32-bit wrapping
// sums do not depend on their order, so the result equals the frame-by-frame sum of the plain
// algorithm.
void LToneSource::RenderBank(ToneOscillator* pBank, std::int32_t* pSum, int nFrames, const int* pnRunFrames, int nRuns,
                             const double* pdFractions, int nUpdates)
{
    std::uint32_t* const pAcc = reinterpret_cast<std::uint32_t*>(pSum);  // wrapping sums
    std::memset(pAcc, 0, static_cast<std::size_t>(nFrames) * sizeof(std::uint32_t));
    // The increments after each sweep update, for all oscillators at once: row r holds those
    // that follow run r.
    std::uint32_t aRunIncs[kMaxRuns][MAX_TONES];
    if (nUpdates > 0 && m_eSweep == SWEEP_EXPONENTIAL) {
        for (int r = 0; r < nUpdates; ++r) {
            for (int i = 0; i < m_nToneCount; ++i)
                aRunIncs[r][i] = ExponentialIncrement(pBank[i], pdFractions[r]);
        }
    } else if (nUpdates > 0) {
        double adDelta[MAX_TONES];
        std::uint32_t adwStart[MAX_TONES];
        for (int i = 0; i < m_nToneCount; ++i) {
            adDelta[i] = pBank[i].dDelta;
            adwStart[i] = pBank[i].dwStartInc;
        }
        for (int r = 0; r < nUpdates; ++r)
            SweptIncrements(adDelta, adwStart, pdFractions[r], aRunIncs[r], m_nToneCount);
    }
    for (int i = 0; i < m_nToneCount; ++i) {
        if (pBank[i].bImpulse)
            AccumulateImpulses(pBank[i], pAcc, pnRunFrames, nRuns, &aRunIncs[0][i], nUpdates);
        else
            m_pfnAccumulate(m_apToneTable[i], pBank[i], pAcc, pnRunFrames, nRuns, &aRunIncs[0][i], nUpdates);
    }
}

void LToneSource::Render(std::int32_t* pOut, std::int32_t nFrames)
{
    if (nFrames <= 0)
        return;
    if (m_pWaveTable == nullptr) {
        std::memset(pOut, 0, static_cast<std::size_t>(nFrames) * m_bChannels * sizeof(std::int32_t));
        return;
    }
    std::int32_t anLeft[kChunkFrames];
    std::int32_t anRight[kChunkFrames];
    int anRunFrames[kMaxRuns];
    double adFractions[kMaxRuns];  // the sweep fraction after each run that ends in an update
    std::int32_t f = 0;
    while (f < nFrames) {
        // While sweeping, chunks end on sweep updates so that runs are whole 32 frames long.
        const int nChunk = m_nSweepCountdown < 0
            ? kChunkFrames
            : m_nSweepCountdown + (kChunkFrames - m_nSweepCountdown) / SWEEP_UPDATE_INTERVAL * SWEEP_UPDATE_INTERVAL;
        const int n = std::min<std::int32_t>(nFrames - f, nChunk);
        // Split the chunk where sweep updates fall; the fractions depend only on the frame
        // index, so they are worked out once for both banks.
        int nRuns = 0;
        int nUpdates = 0;
        if (m_nSweepCountdown < 0) {
            anRunFrames[nRuns++] = n;
        } else {
            int nDone = 0;
            while (nDone < n) {
                const int nRun = std::min(n - nDone, static_cast<int>(m_nSweepCountdown));
                nDone += nRun;
                m_nSweepCountdown -= nRun;
                anRunFrames[nRuns++] = nRun;
                if (m_nSweepCountdown == 0) {
                    adFractions[nUpdates++] = SweepFraction(f + nDone - 1);
                    m_nSweepCountdown = SWEEP_UPDATE_INTERVAL;
                }
            }
        }
        if (!m_bStereo) {
            RenderBank(m_aLeft, pOut + f, n, anRunFrames, nRuns, adFractions, nUpdates);
        } else {
            RenderBank(m_aLeft, anLeft, n, anRunFrames, nRuns, adFractions, nUpdates);
            RenderBank(m_aRight, anRight, n, anRunFrames, nRuns, adFractions, nUpdates);
            std::int32_t* pFrame = pOut + 2 * static_cast<std::ptrdiff_t>(f);
            for (int k = 0; k < n; ++k) {
                pFrame[2 * k] = anLeft[k];
                pFrame[2 * k + 1] = anRight[k];
            }
        }
        f += n;
    }
    // The limiter reads past the end of a sound of 2^31 - 1 frames; the count wraps there
    // instead of overflowing, and the limiter's own position arithmetic wraps back.
    if (m_nDurationSamples > 0)
        m_nPosition = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nPosition) + static_cast<std::uint32_t>(nFrames));
}

// The fraction of the sound played at frame nFrameIndex of the current call, along the sweep's
// curve. Past the length it exceeds 1 and the increments go on along the same line or curve.
double LToneSource::SweepFraction(std::int32_t nFrameIndex) const
{
    // The position only ever grows, so read as unsigned it stays right even where the signed
    // count has wrapped (frames read ahead past a sound of 2^31 - 1 frames).
    const std::int64_t nFrame = static_cast<std::int64_t>(static_cast<std::uint32_t>(m_nPosition)) + nFrameIndex;
    return SweepCurve(static_cast<double>(nFrame) / static_cast<double>(m_nDurationSamples), m_eSweep);
}

double SweptFrequency(double dStartFreq, double dEndFreq, SweepKind eSweep, double dFraction)
{
    ToneOscillator osc{};
    SetUpOscillator(osc, dStartFreq, dEndFreq, 0, false);
    const std::uint32_t dwStart = osc.dwStartInc;
    std::uint32_t dwInc = 0;
    if (eSweep == SWEEP_EXPONENTIAL)
        dwInc = ExponentialIncrement(osc, dFraction);
    else
        SweptIncrements(&osc.dDelta, &dwStart, SweepCurve(dFraction, eSweep), &dwInc, 1);
    return static_cast<double>(dwInc) / kPhaseIncPerHz;
}
