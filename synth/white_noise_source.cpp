#include "synth/white_noise_source.h"

#include <cstring>
#include <new>

#include "clock/clock.h"
#include "model/tone_definition.h"
#include "platform/base/crt_random.h"
#include "synth/sample_math.h"

namespace {

// The double nearest 262144 / 32767: maps a draw of 0 to 32767 onto 0 to 262144.
constexpr double kWhiteScale = 8.000244148075808;

} // namespace

LWhiteNoiseSource::LWhiteNoiseSource(DWORD dwDurationMs)
    : LWhiteNoiseSource(dwDurationMs, static_cast<unsigned int>(SecondsSince1970()))
{
}

LWhiteNoiseSource::LWhiteNoiseSource(DWORD dwDurationMs, unsigned int nSeed)
    : LSoundSource(kSampleRate, 1, kDeclaredPeak),
      m_pNoiseTable(new (std::nothrow) std::int32_t[kNoiseTableSize]),
      m_nPosition(0),
      m_nDurationSamples(DurationToFrames(dwDurationMs)),
      m_nCursor(0),
      m_nPick(0),
      m_nMask(0)
{
    if (m_pNoiseTable == nullptr) {
        // Playback refuses an invalid source, so the user is told instead of hearing nothing.
        m_bStatus |= SRC_INVALID;
        return;
    }
    CrtSeedRandom(nSeed);
    for (std::int32_t i = 0; i < kNoiseTableSize; ++i) {
        const auto v = static_cast<std::int32_t>(CrtRandom() * kWhiteScale);
        m_pNoiseTable[i] = (v & 0x200) != 0 ? -v : v;
    }
}

LWhiteNoiseSource::~LWhiteNoiseSource()
{
    delete[] m_pNoiseTable;
}

std::int32_t LWhiteNoiseSource::GetLength()
{
    return m_nDurationSamples > 0 ? m_nDurationSamples : m_nSampleRate * 60;
}

void LWhiteNoiseSource::Render(std::int32_t* pOut, std::int32_t nFrames)
{
    if (nFrames <= 0)
        return;
    if (m_nDurationSamples > 0)  // wraps rather than overflows after 2^31 frames past the end
        m_nPosition = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nPosition) + static_cast<std::uint32_t>(nFrames));
    if (m_pNoiseTable == nullptr) {
        std::memset(pOut, 0, static_cast<std::size_t>(nFrames) * sizeof(std::int32_t));
        return;
    }
    while (nFrames > 0) {
        if (m_nCursor >= kNoiseTableSize) {
            // A new pass: its start and its mask are the next choosing entry.
            if (m_nPick >= kNoiseTableSize)
                m_nPick = 0;
            const std::int32_t e = m_pNoiseTable[m_nPick];
            m_nCursor = e & 0x7fff;
            m_nMask = e;
            ++m_nPick;
        }
        // The rest of the pass in one run: a plain read and exclusive-or per sample.
        const std::int32_t nRun = nFrames < kNoiseTableSize - m_nCursor ? nFrames : kNoiseTableSize - m_nCursor;
        const std::int32_t* pIn = m_pNoiseTable + m_nCursor;
        const std::int32_t nMask = m_nMask;
        for (std::int32_t i = 0; i < nRun; ++i)
            pOut[i] = pIn[i] ^ nMask;
        pOut += nRun;
        m_nCursor += nRun;
        nFrames -= nRun;
    }
}
