// LScopeTrigger: where the oscilloscope starts drawing, so that a steady wave stands still from one
// picture to the next: the last rising crossing of the wave's middle (with a little hysteresis
// against noise) that still leaves a whole span after it, with its fraction of a sample, and the
// span itself (a few periods of the wave). Free of the toolkit; any thread.
#pragma once

class LScopeTrigger {
public:
    static constexpr int kPeriodsShown = 3;
    // Crossings closer than this to the middle, as a fraction of the wave's half height, are noise.
    static constexpr double kHysteresis = 0.1;

    // Looks at nCount samples of one channel. Afterwards Found, Start and Span tell where to draw.
    // nMinSpan, nMaxSpan: the span's bounds in samples; nMaxSpan also serves when no period is found.
    void Find(const float* pSamples, int nCount, int nMinSpan, int nMaxSpan);

    // A crossing was found that leaves a whole span after it; otherwise the caller draws the last
    // Span samples untriggered.
    bool Found() const { return m_bFound; }
    // The first sample to draw, with its fraction: the wave crosses its middle rising there.
    double Start() const { return m_dStart; }
    // Samples to draw: kPeriodsShown periods of the wave, within the bounds given.
    int Span() const { return m_nSpan; }
    // The wave's period in samples, the mean distance of its rising crossings; 0 when fewer than two.
    double Period() const { return m_dPeriod; }

private:
    bool m_bFound = false;
    double m_dStart = 0.0;
    int m_nSpan = 0;
    double m_dPeriod = 0.0;
};
