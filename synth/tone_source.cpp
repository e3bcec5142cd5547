#include "synth/tone_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "synth/gain_table.h"
#include "synth/sample_math.h"

namespace {

constexpr std::int32_t kUnityGain = 0x1000000;  // Q24 1.0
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
}

} // namespace

LToneSource::LToneSource(const ToneDefinition& def)
    : LSoundSource(44100, (def.wFlags & TDF_STEREO) != 0 ? 2 : 1, kDeclaredPeak),
      m_pWaveTable(nullptr),
      m_nPosition(0),
      m_nDurationSamples((def.wFlags & TDF_DURATION) != 0 ? DurationToFrames(def.dwDurationMs) : 0),
      m_aLeft{},
      m_aRight{},
      m_nSweepCountdown(-1),
      m_bLogSweep(false),
      m_nToneCount(0),
      m_bStereo((def.wFlags & TDF_STEREO) != 0),
      m_apLeftTable{},
      m_apRightTable{},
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

    // Pre-scaled tables: the oscillators of one gain share one table (at most 16 gains exist).
    std::int32_t anGains[MAX_TONES] = {};  // gain of each scaled table
    for (int i = 0; i < m_nToneCount; ++i) {
        const std::int32_t nGain = m_aLeft[i].nGain;
        const std::int32_t* pTable = m_pWaveTable;
        if (!bImpulse && nGain != kUnityGain) {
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
        m_apLeftTable[i] = pTable;
        m_apRightTable[i] = pTable;
    }

    if ((def.wFlags & TDF_SWEEP) != 0 && m_nDurationSamples > 0) {
        m_nSweepCountdown = SWEEP_UPDATE_INTERVAL;
        m_bLogSweep = (def.wFlags & TDF_LOG_SWEEP) != 0;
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

// Sums the bank's oscillators over nFrames frames into pSum, one oscillator at a time: within a
// run the increments are constant (sweep updates fall between runs), and 32-bit wrapping sums do
// not depend on their order, so the result equals the frame-by-frame sum.
void LToneSource::RenderBank(ToneOscillator* pBank, const std::int32_t* const* ppTables, std::int32_t* pSum, int nFrames)
{
    std::uint32_t* const pAcc = reinterpret_cast<std::uint32_t*>(pSum);  // wrapping sums
    std::memset(pAcc, 0, static_cast<std::size_t>(nFrames) * sizeof(std::uint32_t));
    for (int i = 0; i < m_nToneCount; ++i) {
        ToneOscillator& osc = pBank[i];
        std::uint32_t dwPhase = osc.dwPhase;
        const std::uint32_t dwInc = osc.dwInc;
        if (osc.bImpulse) {
            for (int k = 0; k < nFrames; ++k) {
                const std::uint32_t dwOld = dwPhase;
                dwPhase += dwInc;
                pAcc[k] += dwPhase < dwOld ? static_cast<std::uint32_t>(kImpulseHeight) : 0u;
            }
        } else {
            const std::int32_t* const pTable = ppTables[i];
            for (int k = 0; k < nFrames; ++k) {
                dwPhase += dwInc;
                pAcc[k] += static_cast<std::uint32_t>(pTable[dwPhase >> 17]);
            }
        }
        osc.dwPhase = dwPhase;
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
    std::int32_t f = 0;
    while (f < nFrames) {
        int n = std::min<std::int32_t>(nFrames - f, kChunkFrames);
        if (m_nSweepCountdown >= 0)
            n = std::min<int>(n, m_nSweepCountdown);
        if (!m_bStereo) {
            RenderBank(m_aLeft, m_apLeftTable, pOut + f, n);
        } else {
            RenderBank(m_aLeft, m_apLeftTable, anLeft, n);
            RenderBank(m_aRight, m_apRightTable, anRight, n);
            std::int32_t* pFrame = pOut + 2 * static_cast<std::ptrdiff_t>(f);
            for (int k = 0; k < n; ++k) {
                pFrame[2 * k] = anLeft[k];
                pFrame[2 * k + 1] = anRight[k];
            }
        }
        if (m_nSweepCountdown >= 0) {
            m_nSweepCountdown -= n;
            if (m_nSweepCountdown == 0) {
                UpdateSweep(f + n - 1);
                m_nSweepCountdown = SWEEP_UPDATE_INTERVAL;
            }
        }
        f += n;
    }
    // The limiter reads past the end of a sound of 2^31 - 1 frames; the count wraps there
    // instead of overflowing, and the limiter's own position arithmetic wraps back.
    if (m_nDurationSamples > 0)
        m_nPosition = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nPosition) + static_cast<std::uint32_t>(nFrames));
}

// New increments for the next 32 frames, from the fraction of the sound played at frame
// nFrameIndex of the current call. Past the length the fraction exceeds 1 and the increments go
// on along the same line or curve.
void LToneSource::UpdateSweep(std::int32_t nFrameIndex)
{
    // The position only ever grows, so read as unsigned it stays right even where the signed
    // count has wrapped (frames read ahead past a sound of 2^31 - 1 frames).
    const std::int64_t nFrame = static_cast<std::int64_t>(static_cast<std::uint32_t>(m_nPosition)) + nFrameIndex;
    double dFraction = static_cast<double>(nFrame) / static_cast<double>(m_nDurationSamples);
    if (m_bLogSweep)
        dFraction = (std::exp(dFraction) - 1.0) / 1.718281828459045;
    for (int i = 0; i < m_nToneCount; ++i)
        m_aLeft[i].dwInc = m_aLeft[i].dwStartInc + TruncToUint32Wrap(dFraction * m_aLeft[i].dDelta);
    if (m_bStereo) {
        for (int i = 0; i < m_nToneCount; ++i)
            m_aRight[i].dwInc = m_aRight[i].dwStartInc + TruncToUint32Wrap(dFraction * m_aRight[i].dDelta);
    }
}
