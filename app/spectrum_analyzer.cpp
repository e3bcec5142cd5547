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

double LSpectrumAnalyzer::LevelDb(double dPower)
{
    // In single precision: a picture takes a level for every column thirty times a second, and
    // the double logarithm was a tenth of the window's work; a float's 7 digits are far more than
    // a picture shows.
    if (dPower <= 0.0)
        return kFloorDb;
    return std::max(kFloorDb, 10.0 * static_cast<double>(std::log10(static_cast<float>(dPower))));
}

double LSpectrumAnalyzer::BinDb(int k) const
{
    return LevelDb(m_Power[static_cast<std::size_t>(k)]);
}

double LSpectrumAnalyzer::AxisHz(double dFraction)
{
    return kLowHz * std::pow(kHighHz / kLowHz, dFraction);
}

const std::vector<LSpectrumAnalyzer::LSlice>& LSpectrumAnalyzer::Slices(int nColumns, int nRate) const
{
    if (nColumns == m_nSliceColumns && nRate == m_nSliceRate)
        return m_Slices;
    m_Slices.resize(static_cast<std::size_t>(std::max(nColumns, 0)));
    const double dBinsPerHz = static_cast<double>(m_nSize) / nRate;
    const int nLastBin = m_nSize / 2;
    for (int c = 0; c < nColumns; ++c) {
        const double dLow = AxisHz(static_cast<double>(c) / nColumns) * dBinsPerHz;
        const double dHigh = AxisHz(static_cast<double>(c + 1) / nColumns) * dBinsPerHz;
        LSlice& slice = m_Slices[static_cast<std::size_t>(c)];
        slice.nFirst = static_cast<int>(std::ceil(dLow));
        slice.nLast = std::min(static_cast<int>(std::floor(dHigh)), nLastBin);
        const double dMiddle = std::min((dLow + dHigh) / 2.0, static_cast<double>(nLastBin));
        slice.nBelow = std::min(static_cast<int>(dMiddle), nLastBin - 1);
        slice.dPart = dMiddle - slice.nBelow;
    }
    m_nSliceColumns = nColumns;
    m_nSliceRate = nRate;
    return m_Slices;
}

void LSpectrumAnalyzer::Columns(int nColumns, int nRate, std::vector<float>& levels) const
{
    levels.assign(static_cast<std::size_t>(std::max(nColumns, 0)), static_cast<float>(kFloorDb));
    const std::vector<LSlice>& slices = Slices(nColumns, nRate);
    for (int c = 0; c < nColumns; ++c) {
        const LSlice& slice = slices[static_cast<std::size_t>(c)];
        double dLevel = kFloorDb;
        if (slice.nFirst <= slice.nLast) {
            // Noise at its density (the bins' mean power), so that it keeps its slope however
            // many bins a slice holds; a tone standing well out of it at its own level.
            double dSum = 0.0;
            double dMax = 0.0;
            for (int k = slice.nFirst; k <= slice.nLast; ++k) {
                dSum += m_Power[static_cast<std::size_t>(k)];
                dMax = std::max(dMax, m_Power[static_cast<std::size_t>(k)]);
            }
            const double dMean = dSum / (slice.nLast - slice.nFirst + 1);
            dLevel = LevelDb(dMax > kToneRatio * dMean ? dMax : dMean);
        } else {
            // No bin inside: between the two around the slice's middle.
            dLevel = (1.0 - slice.dPart) * BinDb(slice.nBelow) + slice.dPart * BinDb(slice.nBelow + 1);
        }
        levels[static_cast<std::size_t>(c)] = static_cast<float>(dLevel);
    }
}
