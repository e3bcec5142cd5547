// LPeakMeter: the level meter's arithmetic, free of the toolkit: the peak magnitude of each stretch
// of heard 16-bit samples in dBFS (full scale 32768 = 0 dB), a bar that falls slowly after a peak
// and a peak hold that stays a while and then falls. Any one thread at a time (the window's).
#pragma once

#include <cstdint>

class LPeakMeter {
public:
    static constexpr double kFloorDb = -90.0;         // silence and anything quieter reads this
    static constexpr std::int64_t kHoldMs = 1500;     // a peak hold stays this long
    static constexpr double kFallDbPerSecond = 20.0;  // then it (and the bar) falls this fast

    // A peak magnitude of 16-bit samples (0 to 32768) in dBFS; kFloorDb for silence.
    static double ToDbfs(int nPeak);

    // The peak magnitude (0 to 32768) of the samples heard since the last Add, up to nNowMs (a
    // monotonic clock, milliseconds); 0 when time passed with nothing new heard.
    void Add(int nPeak, std::int64_t nNowMs);
    // Back to silence, hold dropped.
    void Reset();

    double BarDb() const { return m_dBarDb; }
    double HoldDb() const { return m_dHoldDb; }

private:
    double m_dBarDb = kFloorDb;
    double m_dHoldDb = kFloorDb;
    std::int64_t m_nLastMs = 0;       // the time of the last Add
    std::int64_t m_nHoldSinceMs = 0;  // when the hold was last raised
    bool m_bStarted = false;          // an Add has been made since the last Reset
};
