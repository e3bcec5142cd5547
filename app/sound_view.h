// LSoundView: the pictures of the sound heard under the list (View > Oscilloscope, View >
// Spectrum): the last few periods of the first channel(s), triggered so that a steady tone
// stands still, and the spectrum on a logarithmic axis from 20 Hz to 22 kHz in dB. Both read the
// player's tap at the position heard now and redraw about 30 times a second, only while they are
// shown and a sound plays. User-interface thread only.
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "app/scope_trigger.h"
#include "app/spectrum_analyzer.h"

class LHeardClock;
class LSampleTap;

class LSoundView final : public QWidget {
public:
    static constexpr int kFrameIntervalMs = 33;  // about 30 pictures a second
    static constexpr int kViewHeight = 180;      // pixels

    LSoundView(QWidget* pParent, const LSampleTap& tap, LHeardClock& clock);

    // Which pictures to show; the view hides itself when neither is.
    void SetShown(bool bScope, bool bSpectrum);
    bool ScopeShown() const { return m_bScope; }
    bool SpectrumShown() const { return m_bSpectrum; }
    // A sound plays (redraws run) or not (the last pictures stay).
    void SetPlaying(bool bPlaying);
    // Reads the tap and redraws now; the timer's work, open to tests.
    void Refresh();
    // Pictures drawn since the view was made, for tests.
    int PictureCount() const { return m_nPictures; }
    bool IsRunning() const { return m_Timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void UpdateTimer();
    // The two pictures' places in the view.
    void Areas(QRect* pScope, QRect* pSpectrum) const;
    // The grids and labels, drawn once per size into m_Background.
    void PaintBackground();
    void PaintScope(QPainter& painter, const QRect& rc);
    void PaintSpectrum(QPainter& painter, const QRect& rc);

    const LSampleTap& m_Tap;
    LHeardClock& m_Clock;
    QTimer m_Timer;
    QPixmap m_Background;                 // the grids and labels; null when they must be drawn again
    bool m_bScope = false;
    bool m_bSpectrum = false;
    bool m_bPlaying = false;
    int m_nPictures = 0;

    std::vector<std::int16_t> m_Frames;   // the newest heard frames, interleaved
    int m_nChannels = 0;                  // of m_Frames; 0 while there is nothing to draw
    std::vector<float> m_Channel;         // one channel of m_Frames, full scale +-1
    LScopeTrigger m_Trigger;
    LSpectrumAnalyzer m_Analyzer;
    std::vector<float> m_Columns;         // the spectrum's levels, one per pixel column
};
