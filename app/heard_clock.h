// LHeardClock: where the sound heard is at any moment, in frames since the source's start. The
// player reports heard positions about ten times a second; between reports the position moves on
// at the frame rate by a monotonic clock, never backwards and never more than kMaxAheadMs past the
// last report (a stalled output stops it there). Free of the toolkit; the window's thread only.
#pragma once

#include <cstdint>

class LHeardClock {
public:
    static constexpr std::int64_t kMaxAheadMs = 250;

    // A new sound at nRate frames a second, heard from frame 0 at nNowNs (monotonic nanoseconds).
    void Start(std::int32_t nRate, std::int64_t nNowNs);
    // The player reports nFrames heard; nNowNs is when the report arrived.
    void Report(std::int64_t nFrames, std::int64_t nNowNs);
    // The position heard at nNowNs, frames.
    std::int64_t At(std::int64_t nNowNs);
    std::int32_t Rate() const { return m_nRate; }

    // Monotonic nanoseconds now (std::chrono::steady_clock).
    static std::int64_t NowNs();

private:
    std::int32_t m_nRate = 0;
    std::int64_t m_nReported = 0;      // frames at the last report
    std::int64_t m_nReportedNs = 0;    // when it arrived
    std::int64_t m_nLastGiven = 0;     // the last answer of At, which later answers never go below
};
