#include "synth/pink_noise_source.h"

#include <cstring>
#include <new>

#include "clock/clock.h"
#include "model/tone_definition.h"
#include "platform/base/crt_random.h"
#include "synth/sample_math.h"

namespace {

// The double nearest 0.56 x 32768 / 32767: a draw of 0 to 32767 becomes 0 to 0.56 x 32768.
constexpr double kPinkScale = 0.5600170903653066;

} // namespace

LPinkNoiseSource::LPinkNoiseSource(DWORD dwDurationMs)
    : LPinkNoiseSource(dwDurationMs, static_cast<unsigned int>(SecondsSince1970()))
{
}

LPinkNoiseSource::LPinkNoiseSource(DWORD dwDurationMs, unsigned int nSeed)
    : LSoundSource(kSampleRate, 1, kDeclaredPeak),
      m_pNoiseTable(new (std::nothrow) double[kNoiseTableSize]),
      m_nPosition(0),
      m_nDurationSamples(DurationToFrames(dwDurationMs)),
      m_nCursor(0),
      m_nSegmentEnd(kNoiseTableSize),
      m_nPick(0),
      m_adFilter{}
{
    if (m_pNoiseTable == nullptr) {
        // Playback refuses an invalid source, so the user is told instead of hearing nothing.
        m_bStatus |= SRC_INVALID;
        return;
    }
    CrtSeedRandom(nSeed);
    for (std::int32_t i = 0; i < kNoiseTableSize; ++i) {
        const int s = CrtRandom();  // the sign is drawn before the magnitude
        const int m = CrtRandom();
        m_pNoiseTable[i] = (s & 1) != 0 ? m * kPinkScale : m * -kPinkScale;
    }
}

LPinkNoiseSource::~LPinkNoiseSource()
{
    delete[] m_pNoiseTable;
}

std::int32_t LPinkNoiseSource::GetLength()
{
    return m_nDurationSamples > 0 ? m_nDurationSamples : m_nSampleRate * 60;
}

void LPinkNoiseSource::Render(std::int32_t* pOut, std::int32_t nFrames)
{
    if (nFrames <= 0)
        return;
    if (m_nDurationSamples > 0)  // wraps rather than overflows after 2^31 frames past the end
        m_nPosition = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nPosition) + static_cast<std::uint32_t>(nFrames));
    if (m_pNoiseTable == nullptr) {
        std::memset(pOut, 0, static_cast<std::size_t>(nFrames) * sizeof(std::int32_t));
        return;
    }
    // The filter runs in locals for the whole call and is stored back at the end.
    double b0 = m_adFilter[0], b1 = m_adFilter[1], b2 = m_adFilter[2], b3 = m_adFilter[3];
    double b4 = m_adFilter[4], b5 = m_adFilter[5], b6 = m_adFilter[6];
    while (nFrames > 0) {
        if (m_nCursor >= m_nSegmentEnd) {
            // A new segment, chosen by two entries: start 0 to 16383, end 16384 to 32767. A
            // negative product enters as the low bits of its two's complement.
            if (m_nPick >= kNoiseTableSize)
                m_nPick = 0;
            m_nCursor = static_cast<std::int32_t>(TruncToUint32Wrap(m_pNoiseTable[m_nPick] * 10.0) & 0x3fff);
            ++m_nPick;
            m_nSegmentEnd = static_cast<std::int32_t>(TruncToUint32Wrap(m_pNoiseTable[m_nPick] * 10.0) & 0x3fff) + 0x4000;
            ++m_nPick;
        }
        const std::int32_t nRun = nFrames < m_nSegmentEnd - m_nCursor ? nFrames : m_nSegmentEnd - m_nCursor;
        const double* pIn = m_pNoiseTable + m_nCursor;
        for (std::int32_t i = 0; i < nRun; ++i) {
            const double w = pIn[i];
            b0 = 0.99886 * b0 + 0.0555179 * w;
            b1 = 0.99332 * b1 + 0.0750759 * w;
            b2 = 0.969 * b2 + 0.153852 * w;
            b3 = 0.8665 * b3 + 0.3104856 * w;
            b4 = 0.55 * b4 + 0.5329522 * w;
            b5 = -0.7616 * b5 - 0.016898 * w;
            const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * w;
            b6 = 0.115926 * w;
            // |w| <= 18350.08 keeps |pink| below 1.3 million: the conversion cannot overflow.
            pOut[i] = static_cast<std::int32_t>(pink);
        }
        pOut += nRun;
        m_nCursor += nRun;
        nFrames -= nRun;
    }
    m_adFilter[0] = b0;
    m_adFilter[1] = b1;
    m_adFilter[2] = b2;
    m_adFilter[3] = b3;
    m_adFilter[4] = b4;
    m_adFilter[5] = b5;
    m_adFilter[6] = b6;
}
