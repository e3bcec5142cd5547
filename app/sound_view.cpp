/*
 * Draws an oscilloscope and a spectrum of the sound being heard, either alone or side by side.
 * While a sound plays and the widget is visible, a timer calls Refresh. Refresh reads the
 * analyzer-sized block of frames that ends at the heard clock's position, finds the scope's
 * trigger and updates the spectrum from the first channel, then asks for a repaint. paintEvent
 * lays a cached pixmap of grids and labels under the traces and rebuilds it when the layout or the
 * size changes.
 */
#include "app/sound_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/heard_clock.h"
#include "output/sample_tap.h"

namespace {

constexpr int kScopeMinSpan = 44;     // frames: 1 ms at 44100 Hz
constexpr int kScopeMaxSpan = 2048;   // frames: about 46 ms, three periods of 65 Hz
constexpr double kSpectrumTopDb = 0.0;
constexpr double kSpectrumBottomDb = -120.0;
constexpr int kMargin = 4;            // pixels around each picture
const QColor kBackground(24, 28, 32);
const QColor kGrid(70, 78, 86);
const QColor kLabel(170, 178, 186);
const QColor kTraces[] = {QColor(90, 220, 110), QColor(240, 170, 60)};

}  // namespace

LSoundView::LSoundView(QWidget* pParent, const LSampleTap& tap, LHeardClock& clock)
    : QWidget(pParent), m_Tap(tap), m_Clock(clock)
{
    setObjectName(QStringLiteral("soundView"));
    setAccessibleName(QStringLiteral("Oscilloscope and spectrum of the sound heard"));
    setFixedHeight(kViewHeight);
    // Opaque painting holds because paintEvent covers the whole widget with the background pixmap
    // before drawing traces.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_Timer.setTimerType(Qt::PreciseTimer);
    m_Timer.setInterval(kFrameIntervalMs);
    connect(&m_Timer, &QTimer::timeout, this, &LSoundView::Refresh);
    hide();
}

void LSoundView::SetShown(bool bScope, bool bSpectrum)
{
    m_bScope = bScope;
    m_bSpectrum = bSpectrum;
    // Dropping the cache makes the next paint redraw the grids for the new arrangement of areas.
    m_Background = QPixmap();
    setVisible(bScope || bSpectrum);
    update();
    UpdateTimer();
}

void LSoundView::SetPlaying(bool bPlaying)
{
    // Only a change from stopped to playing clears the analyzer, so a new sound's spectrum starts
    // with nothing from the last one.
    if (bPlaying && !m_bPlaying)
        m_Analyzer.Reset();
    m_bPlaying = bPlaying;
    UpdateTimer();
}

void LSoundView::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    UpdateTimer();
}

void LSoundView::hideEvent(QHideEvent* pEvent)
{
    QWidget::hideEvent(pEvent);
    UpdateTimer();
}

void LSoundView::UpdateTimer()
{
    // start() is skipped while the timer is active, so a running interval is not restarted.
    const bool bRun = m_bPlaying && isVisible();
    if (bRun && !m_Timer.isActive())
        m_Timer.start();
    else if (!bRun)
        m_Timer.stop();
}

void LSoundView::Refresh()
{
    // A minimized window is not hidden, yet nobody sees it.
    if (window()->isMinimized())
        return;
    const int nChannels = m_Tap.Channels();
    const int nFrames = m_Analyzer.Size();
    m_Frames.resize(static_cast<std::size_t>(nFrames * std::max(nChannels, 1)));
    // The block ends at the frame heard now, limited to 31 bits for the tap's int32 position.
    const auto nEnd = static_cast<std::int32_t>(m_Clock.At(LHeardClock::NowNs()) & 0x7FFFFFFF);
    const std::int32_t nGot = nChannels > 0 ? m_Tap.ReadFrames(m_Frames.data(), nFrames, nEnd) : 0;
    // Missing frames (the sound's first moments) are silence before those there are.
    if (nGot < nFrames && nGot > 0) {
        // The newest frame stays last. For example, if 1000 stereo frames of 4096 came in, their
        // 2000 samples move to the back and the 6192 before them become zero.
        std::copy_backward(m_Frames.begin(), m_Frames.begin() + nGot * nChannels, m_Frames.end());
        std::fill(m_Frames.begin(), m_Frames.end() - nGot * nChannels, std::int16_t{0});
    }
    if (nGot <= 0)
        std::fill(m_Frames.begin(), m_Frames.end(), std::int16_t{0});
    m_nChannels = std::max(nChannels, 1);

    m_Channel.resize(static_cast<std::size_t>(nFrames));
    // Only the first channel feeds the trigger and the spectrum, scaled from 16-bit samples to the
    // range -1 to just under 1.
    for (int i = 0; i < nFrames; ++i)
        m_Channel[static_cast<std::size_t>(i)] = m_Frames[static_cast<std::size_t>(i * m_nChannels)] / 32768.0f;
    // A picture is worked out only while shown, and a hidden one keeps its last state.
    if (m_bScope)
        m_Trigger.Find(m_Channel.data(), nFrames, kScopeMinSpan, kScopeMaxSpan);
    if (m_bSpectrum)
        m_Analyzer.Analyze(m_Channel.data());
    ++m_nPictures;
    update();
}

// Both areas are the widget less the margin. When both are shown, the scope takes the left two
// fifths: at 1000 pixels wide the scope ends at x 398 and the spectrum starts at x 402.
void LSoundView::Areas(QRect* pScope, QRect* pSpectrum) const
{
    *pScope = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    *pSpectrum = *pScope;
    if (m_bScope && m_bSpectrum) {
        pScope->setRight(rect().width() * 2 / 5 - kMargin / 2);
        pSpectrum->setLeft(pScope->right() + kMargin);
    }
}

namespace {

// Where the spectrum's levels (dB) and frequencies (Hz) lie in rc.
double SpectrumY(const QRect& rc, double dDb)
{
    // Fraction of the way down: 0 dB gives 0 and -60 dB gives 0.5. At -120 dB and below it is 1,
    // and height - 1 puts that on the bottom row.
    const double dPart = (kSpectrumTopDb - std::clamp(dDb, kSpectrumBottomDb, kSpectrumTopDb))
                         / (kSpectrumTopDb - kSpectrumBottomDb);
    return rc.top() + dPart * (rc.height() - 1);
}

double SpectrumX(const QRect& rc, double dHz)
{
    return rc.left() + std::log(dHz / LSpectrumAnalyzer::kLowHz)
                           / std::log(LSpectrumAnalyzer::kHighHz / LSpectrumAnalyzer::kLowHz) * (rc.width() - 1);
}

}  // namespace

void LSoundView::PaintBackground()
{
    // Sized in device pixels but drawn in logical ones, so the grid stays sharp on scaled screens.
    m_Background = QPixmap(size() * devicePixelRatioF());
    m_Background.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(&m_Background);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QRect rcScope;
    QRect rcSpectrum;
    Areas(&rcScope, &rcSpectrum);
    if (m_bScope) {
        painter.fillRect(rcScope, kBackground);
        painter.setPen(kGrid);
        painter.drawLine(rcScope.left(), rcScope.center().y(), rcScope.right(), rcScope.center().y());
        for (int i = 1; i < 4; ++i) {
            const int x = rcScope.left() + rcScope.width() * i / 4;
            painter.drawLine(x, rcScope.top(), x, rcScope.bottom());
        }
    }
    if (m_bSpectrum) {
        const QRect& rc = rcSpectrum;
        painter.fillRect(rc, kBackground);
        painter.setPen(kGrid);
        // Level lines every 20 dB from -20 to -100; the loop stops before the bottom edge.
        for (double dDb = -20.0; dDb > kSpectrumBottomDb; dDb -= 20.0)
            painter.drawLine(QPointF(rc.left(), SpectrumY(rc, dDb)), QPointF(rc.right(), SpectrumY(rc, dDb)));
        // Lines at 1 to 9 times 10, 100 and 1000 Hz, which spans 10 Hz to 9 kHz. Those under
        // kLowHz would fall left of the area and are skipped.
        for (double dDecade : {100.0, 1000.0, 10000.0}) {
            for (int m = 1; m < 10; ++m) {
                const double dHz = dDecade / 10.0 * m;
                if (dHz >= LSpectrumAnalyzer::kLowHz)
                    painter.drawLine(QPointF(SpectrumX(rc, dHz), rc.top()), QPointF(SpectrumX(rc, dHz), rc.bottom()));
            }
        }
        painter.setPen(kLabel);
        const struct {
            double dHz;
            const char* pszText;
        } marks[] = {{100.0, "100"}, {1000.0, "1k"}, {10000.0, "10k Hz"}};
        for (const auto& mark : marks)
            painter.drawText(QPointF(SpectrumX(rc, mark.dHz) + 3, rc.bottom() - 3), QString::fromLatin1(mark.pszText));
        for (double dDb = -20.0; dDb > kSpectrumBottomDb; dDb -= 40.0)
            painter.drawText(QPointF(rc.left() + 3, SpectrumY(rc, dDb) - 2), QStringLiteral("%1 dB").arg(dDb, 0, 'f', 0));
    }
}

void LSoundView::paintEvent(QPaintEvent* /*pEvent*/)
{
    // Rebuilt when the cache is missing, as after SetShown, or when the widget's size no longer
    // matches it.
    if (m_Background.isNull() || m_Background.deviceIndependentSize() != QSizeF(size()))
        PaintBackground();
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_Background);
    QRect rcScope;
    QRect rcSpectrum;
    Areas(&rcScope, &rcSpectrum);
    if (m_bScope)
        PaintScope(painter, rcScope);
    if (m_bSpectrum)
        PaintSpectrum(painter, rcSpectrum);
}

void LSoundView::PaintScope(QPainter& painter, const QRect& rc)
{
    // Nothing is drawn before the first Refresh has filled the channel.
    if (m_Channel.empty())
        return;
    const int nSpan = m_Trigger.Span();
    painter.setPen(kLabel);
    // The time the span covers: 2048 frames at 44100 Hz reads 46.4 ms. The rate is taken as at
    // least 1 before any sound has started the clock.
    painter.drawText(rc.adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignLeft,
                     QStringLiteral("%1 ms").arg(nSpan * 1000.0 / std::max(m_Clock.Rate(), 1), 0, 'f', 1));
    if (nSpan < 2)
        return;
    const double dHalf = (rc.height() - 2) / 2.0;
    const int nTraces = std::min(m_nChannels, 2);
    const int nAvailable = static_cast<int>(m_Frames.size()) / m_nChannels;
    // At most two traces are drawn, last first, so the first channel lies on top.
    for (int c = nTraces - 1; c >= 0; --c) {
        QPainterPath path;
        // One point per pixel column at most: the sample nearest the column, with the trigger's fraction.
        const int nPoints = std::min(nSpan, rc.width());
        // nPoints + 1 points run from the trigger's start to the span's end: a 2048-frame span
        // over 400 pixels gives 401 points, 5.12 frames apart.
        for (int p = 0; p <= nPoints; ++p) {
            const double dAt = m_Trigger.Start() + static_cast<double>(p) * nSpan / nPoints;
            // Kept at most nAvailable - 2 so that the neighbour n + 1 stays inside the block.
            const int n = std::min(static_cast<int>(dAt), nAvailable - 2);
            const double dPart = dAt - n;
            const double v0 = m_Frames[static_cast<std::size_t>(n * m_nChannels + c)];
            const double v1 = m_Frames[static_cast<std::size_t>((n + 1) * m_nChannels + c)];
            const double v = (v0 + dPart * (v1 - v0)) / 32768.0;
            const QPointF pt(rc.left() + static_cast<double>(p) * rc.width() / nPoints, rc.center().y() - v * dHalf);
            if (p == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        painter.setPen(QPen(kTraces[c], 1.2));
        painter.drawPath(path);
    }
}

void LSoundView::PaintSpectrum(QPainter& painter, const QRect& rc)
{
    const int nColumns = rc.width();
    // Until a sound has started the clock there is no rate to place the bins by.
    if (nColumns < 2 || m_Clock.Rate() <= 0)
        return;
    m_Analyzer.Columns(nColumns, m_Clock.Rate(), m_Columns);
    QPolygonF line;
    line.reserve(nColumns);
    for (int x = 0; x < nColumns; ++x)
        line << QPointF(rc.left() + x, SpectrumY(rc, m_Columns[static_cast<std::size_t>(x)]));
    painter.setPen(QPen(QColor(110, 180, 255), 1.0));
    painter.drawPolyline(line);
}
