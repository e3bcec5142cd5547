// The meter's, the scope's and the spectrum's arithmetic on signals of known shape and level.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "app/heard_clock.h"
#include "app/peak_meter.h"
#include "app/scope_trigger.h"
#include "app/spectrum_analyzer.h"

namespace {

constexpr int kRate = 44100;

std::vector<float> Sine(double dHz, double dAmplitude, int nCount, double dPhase = 0.0)
{
    std::vector<float> samples(static_cast<std::size_t>(nCount));
    for (int i = 0; i < nCount; ++i)
        samples[static_cast<std::size_t>(i)] =
            static_cast<float>(dAmplitude * std::sin(2.0 * std::numbers::pi * dHz * i / kRate + dPhase));
    return samples;
}

// ---- the peak meter

TEST(PeakMeterTest, ReadsThePeakOfKnownLevelsInDbfs)
{
    struct Case {
        int nPeak;
        double dDb;
    };
    for (const Case& c : {Case{8192, -12.04}, Case{16384, -6.02}, Case{32768, 0.0}, Case{33, -59.94}, Case{1, -90.0},
                          Case{0, -90.0}}) {
        SCOPED_TRACE(c.nPeak);
        EXPECT_NEAR(LPeakMeter::ToDbfs(c.nPeak), c.dDb, 0.01);
    }
}

TEST(PeakMeterTest, HoldStaysThenFallsAndTheBarFallsSteadily)
{
    constexpr int loud = 16384;  // -6 dBFS
    constexpr int quiet = 328;   // -40 dBFS
    LPeakMeter meter;
    meter.Add(loud, 10000);
    EXPECT_NEAR(meter.BarDb(), -6.02, 0.01);
    EXPECT_NEAR(meter.HoldDb(), -6.02, 0.01);

    meter.Add(quiet, 10500);  // the bar has fallen 10 dB, the hold stays
    EXPECT_NEAR(meter.BarDb(), -16.02, 0.01);
    EXPECT_NEAR(meter.HoldDb(), -6.02, 0.01);
    meter.Add(quiet, 11500);  // the hold's time is just over
    EXPECT_NEAR(meter.BarDb(), -36.02, 0.01);
    EXPECT_NEAR(meter.HoldDb(), -6.02, 0.01);
    meter.Add(quiet, 12000);  // half a second of falling
    EXPECT_NEAR(meter.BarDb(), -40.0, 0.1);
    EXPECT_NEAR(meter.HoldDb(), -16.02, 0.01);
    meter.Add(0, 20000);  // nothing heard for long: both at the floor
    EXPECT_EQ(meter.BarDb(), LPeakMeter::kFloorDb);
    EXPECT_EQ(meter.HoldDb(), LPeakMeter::kFloorDb);

    meter.Add(loud, 21000);  // a new peak raises both at once
    EXPECT_NEAR(meter.HoldDb(), -6.02, 0.01);
    meter.Reset();
    EXPECT_EQ(meter.HoldDb(), LPeakMeter::kFloorDb);
}

// ---- the scope's trigger

// Pictures of a steady wave taken at unrelated moments start at the same phase: the values drawn
// at the same offsets from the start agree.
TEST(ScopeTriggerTest, ASteadyWaveStandsStill)
{
    struct Case {
        const char* pszName;
        double dHz;
        double dNoise;  // white noise added, full scale 1
    };
    for (const Case& c : {Case{"1 kHz sine", 1000.0, 0.0}, Case{"97.3 Hz sine", 97.3, 0.0},
                          Case{"1 kHz sine with noise 30 dB down", 1000.0, 0.03}}) {
        SCOPED_TRACE(c.pszName);
        const std::vector<float> wave = Sine(c.dHz, 0.5, kRate);
        std::vector<float> noisy = wave;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(static_cast<float>(-c.dNoise), static_cast<float>(c.dNoise));
        for (float& f : noisy)
            f += noise(random);
        std::vector<double> firstPicture;
        for (int nEnd : {4096, 5000, 9999, 17123, 30011}) {
            const float* pBuffer = noisy.data() + nEnd - 4096;
            LScopeTrigger trigger;
            trigger.Find(pBuffer, 4096, 44, 2048);
            ASSERT_TRUE(trigger.Found());
            EXPECT_NEAR(trigger.Period(), kRate / c.dHz, kRate / c.dHz * 0.01);
            EXPECT_EQ(trigger.Span(), std::clamp(static_cast<int>(std::ceil(3 * kRate / c.dHz)), 44, 2048));
            EXPECT_LE(trigger.Start() + trigger.Span(), 4096);
            // The clean wave at the offsets drawn, so that noise does not hide a shift.
            std::vector<double> picture;
            for (int j = 0; j < trigger.Span(); j += trigger.Span() / 8) {
                const double dAt = nEnd - 4096 + trigger.Start() + j;
                const auto n = static_cast<std::size_t>(dAt);
                picture.push_back(wave[n] + (dAt - static_cast<double>(n)) * (wave[n + 1] - wave[n]));
            }
            if (firstPicture.empty())
                firstPicture = picture;
            for (std::size_t j = 0; j < picture.size(); ++j)
                EXPECT_NEAR(picture[j], firstPicture[j], c.dNoise > 0 ? 0.05 : 0.002) << "point " << j;
        }
    }
}

TEST(ScopeTriggerTest, SilenceDrawsTheLastSpanUntriggered)
{
    const std::vector<float> silence(1000, 0.0f);
    LScopeTrigger trigger;
    trigger.Find(silence.data(), 1000, 44, 800);
    EXPECT_FALSE(trigger.Found());
    EXPECT_EQ(trigger.Span(), 800);
    EXPECT_EQ(trigger.Start(), 200.0);

}

// ---- the spectrum

// A sine reads its level at its frequency, on any bin or between two (Hann's worst loss between
// bins is 1.42 dB), and the strongest column of the axis is where the sine is, so a sweep's peak
// moves along it.
TEST(SpectrumAnalyzerTest, ASineReadsItsLevelAtItsFrequency)
{
    struct Case {
        double dHz;
        double dDb;
    };
    for (const Case& c : {Case{1000.0, -12.0}, Case{5000.3, -6.0}, Case{52.0, -20.0}, Case{15007.0, 0.0},
                          Case{100.5 * kRate / 4096.0, -30.0}}) {
        SCOPED_TRACE(c.dHz);
        LSpectrumAnalyzer analyzer;
        const std::vector<float> wave = Sine(c.dHz, std::pow(10.0, c.dDb / 20.0), analyzer.Size(), 0.3);
        analyzer.Analyze(wave.data());

        int nBest = 0;
        for (int k = 1; k <= analyzer.Size() / 2; ++k) {
            if (analyzer.BinDb(k) > analyzer.BinDb(nBest))
                nBest = k;
        }
        EXPECT_NEAR(analyzer.BinHz(nBest, kRate), c.dHz, analyzer.BinHz(1, kRate) / 2 + 0.01);
        EXPECT_NEAR(analyzer.BinDb(nBest), c.dDb, 1.45);
        EXPECT_LE(analyzer.BinDb(nBest), c.dDb + 0.01);

        std::vector<float> columns;
        analyzer.Columns(600, kRate, columns);
        const auto itPeak = std::max_element(columns.begin(), columns.end());
        const double dPeakHz = LSpectrumAnalyzer::AxisHz((static_cast<double>(itPeak - columns.begin()) + 0.5) / 600);
        EXPECT_NEAR(std::log2(dPeakHz / c.dHz), 0.0, c.dHz < 100 ? 0.2 : 0.03) << dPeakHz << " Hz";
        EXPECT_NEAR(*itPeak, c.dDb, 1.45);

        // A narrower view (the window resized), and back: each width gets slices of its own.
        std::vector<float> narrow;
        analyzer.Columns(150, kRate, narrow);
        const auto itNarrowPeak = std::max_element(narrow.begin(), narrow.end());
        const double dNarrowHz =
            LSpectrumAnalyzer::AxisHz((static_cast<double>(itNarrowPeak - narrow.begin()) + 0.5) / 150);
        EXPECT_NEAR(std::log2(dNarrowHz / c.dHz), 0.0, c.dHz < 100 ? 0.4 : 0.06) << dNarrowHz << " Hz";
        std::vector<float> again;
        analyzer.Columns(600, kRate, again);
        EXPECT_EQ(again, columns);
    }
}

// The view's widths (280 columns by default, 1270 on a wide screen) hold a tone's few bins in one
// column, or give each bin several columns: either way the column over the tone reads the tone's
// level, on a bin (1076.66 Hz) or between two (5000 Hz lies 0.4 of a bin from its nearest), and
// lies within a bin of it.
TEST(SpectrumAnalyzerTest, AToneReadsItsLevelAtEveryViewWidth)
{
    constexpr double kLevelDb = -12.0;
    for (double dHz : {100.0, 440.0, 1000.0, 1076.66, 5000.0}) {
        LSpectrumAnalyzer analyzer;
        const std::vector<float> wave = Sine(dHz, std::pow(10.0, kLevelDb / 20.0), analyzer.Size(), 0.7);
        analyzer.Analyze(wave.data());
        for (int nColumns : {280, 1270}) {
            SCOPED_TRACE(testing::Message() << dHz << " Hz, " << nColumns << " columns");
            std::vector<float> columns;
            analyzer.Columns(nColumns, kRate, columns);
            const auto itPeak = std::max_element(columns.begin(), columns.end());
            EXPECT_NEAR(*itPeak, kLevelDb, 0.5);
            const double dPeakHz =
                LSpectrumAnalyzer::AxisHz((static_cast<double>(itPeak - columns.begin()) + 0.5) / nColumns);
            const double dColumnHz = dPeakHz * (std::pow(LSpectrumAnalyzer::kHighHz / LSpectrumAnalyzer::kLowHz,
                                                         1.0 / nColumns) - 1.0);
            EXPECT_NEAR(dPeakHz, dHz, analyzer.BinHz(1, kRate) + dColumnHz);
        }
    }
}

// Pink noise (Kellet's filter on white noise, within 0.05 dB of -3 dB per octave above 10 Hz)
// lies on a line falling 3 dB per octave, fitted over the axis from 100 Hz to 10 kHz.
TEST(SpectrumAnalyzerTest, PinkNoiseFallsThreeDbPerOctave)
{
    LSpectrumAnalyzer analyzer;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<float> block(static_cast<std::size_t>(analyzer.Size()));
    for (int nPicture = 0; nPicture < 60; ++nPicture) {
        for (float& f : block) {
            const double w = white(random);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            f = static_cast<float>((b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * 0.05);
            b6 = w * 0.115926;
        }
        analyzer.Analyze(block.data());
    }

    std::vector<float> columns;
    analyzer.Columns(600, kRate, columns);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int c = 0; c < 600; ++c) {
        const double dHz = LSpectrumAnalyzer::AxisHz((c + 0.5) / 600);
        if (dHz < 100.0 || dHz > 10000.0)
            continue;
        const double x = std::log2(dHz);
        const double y = columns[static_cast<std::size_t>(c)];
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++n;
    }
    const double dSlope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    EXPECT_NEAR(dSlope, -3.0, 0.25) << "dB per octave";
}

TEST(SpectrumAnalyzerTest, AxisRunsFrom20HzTo22kHzAndSilenceReadsTheFloor)
{
    EXPECT_DOUBLE_EQ(LSpectrumAnalyzer::AxisHz(0.0), 20.0);
    EXPECT_NEAR(LSpectrumAnalyzer::AxisHz(1.0), 22000.0, 1e-6);
    EXPECT_NEAR(LSpectrumAnalyzer::AxisHz(0.5), std::sqrt(20.0 * 22000.0), 1e-6);
    LSpectrumAnalyzer analyzer(1024);
    const std::vector<float> silence(1024, 0.0f);
    analyzer.Analyze(silence.data());
    std::vector<float> columns;
    analyzer.Columns(10, kRate, columns);
    EXPECT_EQ(columns, std::vector<float>(10, static_cast<float>(LSpectrumAnalyzer::kFloorDb)));
}

// ---- the heard position between reports

TEST(HeardClockTest, MovesOnAtTheRateBetweenReportsNeverBackNorFarAhead)
{
    constexpr std::int64_t kMs = 1000000;
    LHeardClock clock;
    clock.Start(44100, 1000 * kMs);
    EXPECT_EQ(clock.At(1000 * kMs), 0);
    EXPECT_EQ(clock.At(1050 * kMs), 2205);
    clock.Report(4410, 1100 * kMs);
    EXPECT_EQ(clock.At(1120 * kMs), 4410 + 882);
    EXPECT_EQ(clock.At(5000 * kMs), 4410 + 11025) << "a stalled output: no further than 250 ms past the report";
    clock.Report(8820, 5000 * kMs);  // behind what was already given
    EXPECT_EQ(clock.At(5000 * kMs), 4410 + 11025);
    EXPECT_EQ(clock.At(5200 * kMs), 8820 + 8820);
    clock.Start(44100, 6000 * kMs);  // a new sound starts from 0
    EXPECT_EQ(clock.At(6000 * kMs), 0);
}

}  // namespace
