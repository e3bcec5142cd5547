#include "app/scope_trigger.h"

#include <algorithm>
#include <cmath>
#include <vector>

void LScopeTrigger::Find(const float* pSamples, int nCount, int nMinSpan, int nMaxSpan)
{
    m_bFound = false;
    m_dPeriod = 0.0;
    m_nSpan = std::min(nMaxSpan, nCount);
    m_dStart = std::max(0, nCount - m_nSpan);
    if (nCount < 2)
        return;

    const auto [itMin, itMax] = std::minmax_element(pSamples, pSamples + nCount);
    const double dMiddle = (static_cast<double>(*itMin) + *itMax) / 2.0;
    const double dBand = (static_cast<double>(*itMax) - *itMin) / 2.0 * kHysteresis;
    if (dBand <= 0.0)
        return;  // a flat line: nothing to trigger on

    // Rising crossings: the wave was below the band, and now reaches the middle.
    std::vector<double> crossings;
    bool bArmed = false;
    for (int i = 1; i < nCount; ++i) {
        if (pSamples[i - 1] < dMiddle - dBand)
            bArmed = true;
        if (bArmed && pSamples[i - 1] < dMiddle && pSamples[i] >= dMiddle) {
            const double dFraction = (dMiddle - pSamples[i - 1]) / (static_cast<double>(pSamples[i]) - pSamples[i - 1]);
            crossings.push_back(i - 1 + dFraction);
            bArmed = false;
        }
    }
    if (crossings.size() >= 2)
        m_dPeriod = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    if (m_dPeriod > 0.0)
        m_nSpan = std::clamp(static_cast<int>(std::ceil(m_dPeriod * kPeriodsShown)), nMinSpan, std::min(nMaxSpan, nCount));

    // The latest crossing whose span (and the sample after it, for the fraction) is all there.
    for (auto it = crossings.rbegin(); it != crossings.rend(); ++it) {
        if (std::floor(*it) + m_nSpan + 1 < nCount) {
            m_bFound = true;
            m_dStart = *it;
            return;
        }
    }
    m_dStart = std::max(0, nCount - m_nSpan);
}
