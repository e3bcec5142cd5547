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
      m_Tone(static_cast<std::size_t>(nSize / 2 + 1)), m_Spectrum(static_cast<std::size_t>(nSize / 2 + 1))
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
    FindTones();
}

void LSpectrumAnalyzer::FindTones()
{
    // A tone fills its bin and the two on each side (the Hann window's main lobe); its sidelobes
    // lie 31 dB and more below it. The bins from 3 to 8 away from a peak tell the noise around it.
    constexpr int kLobe = 2;     // bins on each side of the peak
    constexpr int kAround = 8;   // bins on each side looked at for the noise
    const int nLast = static_cast<int>(m_Power.size()) - 1;
    std::fill(m_Tone.begin(), m_Tone.end(), 0.0);
    for (int k = 1; k < nLast; ++k) {
        const double dPeak = m_Power[static_cast<std::size_t>(k)];
        const double dBelow = m_Power[static_cast<std::size_t>(k - 1)];
        const double dAbove = m_Power[static_cast<std::size_t>(k + 1)];
        if (dPeak <= 0.0 || dPeak < dBelow || dPeak <= dAbove)
            continue;
        double dSum = 0.0;
        int nCount = 0;
        for (int d = kLobe + 1; d <= kAround; ++d) {
            for (int j : {k - d, k + d}) {
                if (j >= 0 && j <= nLast) {
                    dSum += m_Power[static_cast<std::size_t>(j)];
                    ++nCount;
                }
            }
        }
        if (nCount == 0 || dPeak <= kToneRatio * dSum / nCount)
            continue;
        // Between two bins the window reads the tone low, by up to 1.42 dB half-way. For Hann the
        // larger neighbour's amplitude over the peak's, r, places the tone delta = (2r - 1) / (1 + r)
        // of a bin from the peak, where the window's response is sinc(delta) / (1 - delta^2).
        const double r = std::sqrt(std::max(dBelow, dAbove) / dPeak);
        const double dDelta = std::clamp((2.0 * r - 1.0) / (1.0 + r), 0.0, 0.5);
        double dGain = 1.0;
        if (dDelta > 0.0)
            dGain = std::sin(std::numbers::pi * dDelta) / (std::numbers::pi * dDelta) / (1.0 - dDelta * dDelta);
        m_Tone[static_cast<std::size_t>(k)] = dPeak / (dGain * dGain);
    }
}

void LSpectrumAnalyzer::Reset()
{
    std::fill(m_Power.begin(), m_Power.end(), 0.0);
    std::fill(m_Tone.begin(), m_Tone.end(), 0.0);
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

double LSpectrumAnalyzer::ShownDb(int k) const
{
    const double dTone = m_Tone[static_cast<std::size_t>(k)];
    return dTone > 0.0 ? LevelDb(dTone) : BinDb(k);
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
            // A tone at its own level, however its lobe's bins fall among the slices (the mean of
            // the two or three a slice holds read a tone up to 3 dB low); noise at its density
            // (the bins' mean power), so that it keeps its slope however many bins a slice holds.
            double dSum = 0.0;
            double dTone = 0.0;
            for (int k = slice.nFirst; k <= slice.nLast; ++k) {
                dSum += m_Power[static_cast<std::size_t>(k)];
                dTone = std::max(dTone, m_Tone[static_cast<std::size_t>(k)]);
            }
            dLevel = LevelDb(dTone > 0.0 ? dTone : dSum / (slice.nLast - slice.nFirst + 1));
        } else {
            // No bin inside: between the two around the slice's middle.
            dLevel = (1.0 - slice.dPart) * ShownDb(slice.nBelow) + slice.dPart * ShownDb(slice.nBelow + 1);
        }
        levels[static_cast<std::size_t>(c)] = static_cast<float>(dLevel);
    }
}
