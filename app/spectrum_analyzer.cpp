#include "app/spectrum_analyzer.h"

#include <algorithm>
#include <cmath>
#include <kiss_fftr.h>
#include <numbers>
#include <cstdlib>
#include <new>

static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>), "the transform writes complex floats");

LSpectrumAnalyzer::LSpectrumAnalyzer(int nSize)
    : m_nSize(nSize), m_pPlan(kiss_fftr_alloc(nSize, 0, nullptr, nullptr)), m_Window(static_cast<std::size_t>(nSize)),
      m_Input(static_cast<std::size_t>(nSize)), m_Power(static_cast<std::size_t>(nSize / 2 + 1)),
      m_Spectrum(static_cast<std::size_t>(nSize / 2 + 1))
{
    if (m_pPlan == nullptr)
        throw std::bad_alloc();
    double dSum = 0.0;
    for (int i = 0; i < nSize; ++i) {
        m_Window[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / nSize));
        dSum += m_Window[static_cast<std::size_t>(i)];
    }
    m_dScale = (dSum / 2.0) * (dSum / 2.0);
}

LSpectrumAnalyzer::~LSpectrumAnalyzer()
{
    kiss_fftr_free(m_pPlan);
}

void LSpectrumAnalyzer::Analyze(const float* pSamples)
{
    for (std::size_t i = 0; i < m_Input.size(); ++i)
        m_Input[i] = pSamples[i] * m_Window[i];
    kiss_fftr(m_pPlan, m_Input.data(), reinterpret_cast<kiss_fft_cpx*>(m_Spectrum.data()));
    const double dKeep = m_bFresh ? 0.0 : kSmoothing;
    m_bFresh = false;
    for (std::size_t k = 0; k < m_Power.size(); ++k)
        m_Power[k] = dKeep * m_Power[k] + (1.0 - dKeep) * std::norm(m_Spectrum[k]) / m_dScale;
}

void LSpectrumAnalyzer::Reset()
{
    std::fill(m_Power.begin(), m_Power.end(), 0.0);
    m_bFresh = true;
}

double LSpectrumAnalyzer::BinDb(int k) const
{
    const double dPower = m_Power[static_cast<std::size_t>(k)];
    return dPower > 0.0 ? std::max(kFloorDb, 10.0 * std::log10(dPower)) : kFloorDb;
}

double LSpectrumAnalyzer::AxisHz(double dFraction)
{
    return kLowHz * std::pow(kHighHz / kLowHz, dFraction);
}

void LSpectrumAnalyzer::Columns(int nColumns, int nRate, std::vector<float>& levels) const
{
    levels.assign(static_cast<std::size_t>(std::max(nColumns, 0)), static_cast<float>(kFloorDb));
    const double dBinsPerHz = static_cast<double>(m_nSize) / nRate;
    const int nLastBin = m_nSize / 2;
    for (int c = 0; c < nColumns; ++c) {
        const double dLow = AxisHz(static_cast<double>(c) / nColumns) * dBinsPerHz;
        const double dHigh = AxisHz(static_cast<double>(c + 1) / nColumns) * dBinsPerHz;
        const int nFirst = static_cast<int>(std::ceil(dLow));
        const int nLast = std::min(static_cast<int>(std::floor(dHigh)), nLastBin);
        double dLevel = kFloorDb;
        if (nFirst <= nLast) {
            // Noise at its density (the bins' mean power), so that it keeps its slope however
            // many bins a slice holds; a tone standing well out of it at its own level.
            double dSum = 0.0;
            double dMax = 0.0;
            for (int k = nFirst; k <= nLast; ++k) {
                dSum += m_Power[static_cast<std::size_t>(k)];
                dMax = std::max(dMax, m_Power[static_cast<std::size_t>(k)]);
            }
            const double dMean = dSum / (nLast - nFirst + 1);
            const double dPower = dMax > kToneRatio * dMean ? dMax : dMean;
            if (dPower > 0.0)
                dLevel = std::max(kFloorDb, 10.0 * std::log10(dPower));
        } else {
            // No bin inside: between the two around the slice's middle.
            const double dMiddle = std::min((dLow + dHigh) / 2.0, static_cast<double>(nLastBin));
            const int nBelow = std::min(static_cast<int>(dMiddle), nLastBin - 1);
            const double dPart = dMiddle - nBelow;
            dLevel = (1.0 - dPart) * BinDb(nBelow) + dPart * BinDb(nBelow + 1);
        }
        levels[static_cast<std::size_t>(c)] = static_cast<float>(dLevel);
    }
}
