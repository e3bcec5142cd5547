/*
 * Estimates the heard position by going on from the last report at the frame rate, clamped in time
 * and never decreasing.
 */
#include "app/heard_clock.h"

#include <algorithm>
#include <chrono>

void LHeardClock::Start(std::int32_t nRate, std::int64_t nNowNs)
{
    m_nRate = nRate;
    m_nReported = 0;
    m_nReportedNs = nNowNs;
    m_nLastGiven = 0;
}

void LHeardClock::Report(std::int64_t nFrames, std::int64_t nNowNs)
{
    m_nReported = nFrames;
    m_nReportedNs = nNowNs;
}

std::int64_t LHeardClock::At(std::int64_t nNowNs)
{
    // At 48000 frames a second, a report of 96000 frames with 100 ms elapsed gives 96000 + 4800 =
    // 100800; a 1 s stall is clamped to 250 ms, giving 108000; a clock before the report counts as
    // 0.
    const std::int64_t nElapsedNs = std::clamp<std::int64_t>(nNowNs - m_nReportedNs, 0, kMaxAheadMs * 1000000);
    const std::int64_t nFrames = m_nReported + nElapsedNs * m_nRate / 1000000000;
    m_nLastGiven = std::max(m_nLastGiven, nFrames);
    return m_nLastGiven;
}

std::int64_t LHeardClock::NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
