#include "app/peak_meter.h"

#include <algorithm>
#include <cmath>

double LPeakMeter::ToDbfs(int nPeak)
{
    if (nPeak <= 0)
        return kFloorDb;
    return std::max(kFloorDb, 20.0 * std::log10(nPeak / 32768.0));
}

void LPeakMeter::Add(int nPeak, std::int64_t nNowMs)
{
    const std::int64_t nSinceMs = m_bStarted ? m_nLastMs : nNowMs;
    m_bStarted = true;
    m_nLastMs = nNowMs;
    const double dPeak = ToDbfs(nPeak);

    // The bar jumps up to a new peak and falls back at a steady rate.
    const double dElapsed = static_cast<double>(std::max<std::int64_t>(nNowMs - nSinceMs, 0)) / 1000.0;
    m_dBarDb = std::max(dPeak, std::max(kFloorDb, m_dBarDb - kFallDbPerSecond * dElapsed));

    // The hold stays for kHoldMs after it was raised, then falls at the same rate, never below the bar.
    if (dPeak >= m_dHoldDb) {
        m_dHoldDb = dPeak;
        m_nHoldSinceMs = nNowMs;
        return;
    }
    const std::int64_t nFallFromMs = std::max(nSinceMs, m_nHoldSinceMs + kHoldMs);
    if (nNowMs > nFallFromMs)
        m_dHoldDb -= kFallDbPerSecond * static_cast<double>(nNowMs - nFallFromMs) / 1000.0;
    m_dHoldDb = std::max(m_dHoldDb, m_dBarDb);
}

void LPeakMeter::Reset()
{
    *this = LPeakMeter();
}
