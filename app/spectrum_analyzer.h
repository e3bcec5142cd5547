// LSpectrumAnalyzer: the spectrum view's arithmetic, free of the toolkit: a Hann-windowed real FFT
// (KissFFT) of the newest samples, bin powers smoothed over a few pictures, and their levels on a
// logarithmic frequency axis from kLowHz to kHighHz. Levels are in dB relative to a full-scale
// sine, so a sine of amplitude A reads 20 log10(A) at its frequency. The window's thread only.
#pragma once

#include <complex>
#include <vector>

struct kiss_fftr_state;

class LSpectrumAnalyzer {
public:
    static constexpr int kDefaultSize = 4096;  // samples per transform: 10.8 Hz bins at 44100 Hz
    static constexpr double kLowHz = 20.0;
    static constexpr double kHighHz = 22000.0;
    static constexpr double kFloorDb = -140.0;  // silence reads this
    // The share of the previous smoothed power kept at each Analyze (0: no smoothing).
    static constexpr double kSmoothing = 0.5;
    // A bin that is higher than both its neighbours and this many times the mean power of the bins
    // around its main lobe is a tone's peak.
    static constexpr double kToneRatio = 4.0;

    explicit LSpectrumAnalyzer(int nSize = kDefaultSize);
    ~LSpectrumAnalyzer();
    LSpectrumAnalyzer(const LSpectrumAnalyzer&) = delete;
    LSpectrumAnalyzer& operator=(const LSpectrumAnalyzer&) = delete;

    int Size() const { return m_nSize; }
    // Transforms Size() samples (full scale +-1) and merges their powers into the smoothed ones.
    void Analyze(const float* pSamples);
    // Forgets the smoothed powers: the next Analyze stands alone.
    void Reset();

    // The smoothed level of bin k (0 to Size()/2), dB.
    double BinDb(int k) const;
    // The frequency of bin k at nRate frames a second.
    double BinHz(int k, int nRate) const { return static_cast<double>(k) * nRate / m_nSize; }
    // The frequency at dFraction (0 to 1) of the logarithmic axis.
    static double AxisHz(double dFraction);
    // The level of each of nColumns equal slices of the axis (dB): the highest tone whose peak
    // bin lies inside a slice, at the tone's level; else the mean power of the bins inside it
    // (noise at its density); where a slice is narrower than a bin, the levels of the two bins
    // around its middle (a tone's peak bin at the tone's level) joined by a straight line.
    void Columns(int nColumns, int nRate, std::vector<float>& levels) const;

private:
    // Where one slice of the axis lies among the bins: the bins inside it (nFirst to nLast), or,
    // when none is, the bin below its middle and the middle's distance from it (0 to 1).
    struct LSlice {
        int nFirst;
        int nLast;
        int nBelow;
        double dPart;
    };
    // A power relative to a full-scale sine in dB, kFloorDb at the least.
    static double LevelDb(double dPower);
    // Marks the tones' peak bins in m_Tone from the smoothed powers.
    void FindTones();
    // The level a column shows for bin k alone: its tone's where it is a tone's peak.
    double ShownDb(int k) const;
    // The slices for nColumns at nRate, worked out again only when either changes (each takes two
    // powers: the view asks thirty times a second).
    const std::vector<LSlice>& Slices(int nColumns, int nRate) const;

    int m_nSize;
    kiss_fftr_state* m_pPlan;
    std::vector<float> m_Window;     // Hann weights
    std::vector<float> m_Input;      // the windowed samples
    std::vector<double> m_Power;     // smoothed power of each bin, relative to a full-scale sine
    std::vector<double> m_Tone;      // the power of the tone whose peak a bin is (same scale); 0: none
    std::vector<std::complex<float>> m_Spectrum;  // the transform's output, Size()/2 + 1 bins
    double m_dScale;                 // power of a full-scale sine at its bin: (sum of weights / 2)^2
    bool m_bFresh = true;            // no Analyze since the last Reset
    mutable std::vector<LSlice> m_Slices;  // see Slices: for m_nSliceColumns at m_nSliceRate
    mutable int m_nSliceColumns = 0;
    mutable int m_nSliceRate = 0;
};
