/*
 * Draws a horizontal peak meter with a level bar, a thin hold line and the held peak in dBFS as
 * text. SetLevels converts both levels to pixel widths and tenths of a dB, and stores them. It
 * asks for a repaint only when something visible changed. paintEvent draws from those stored
 * values alone, and the held number is also published through LAccessibleValue.
 */
#include "app/meter_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/accessible_value.h"
#include "app/peak_meter.h"

namespace {

constexpr int kBarWidth = 100;  // pixels
constexpr int kBarHeight = 10;
constexpr double kWarnDb = -6.0;  // from here the bar turns amber, red at full scale

}  // namespace

LMeterBar::LMeterBar(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("peakMeter"));
    LAccessibleValue::Expose(this, QAccessible::ProgressBar, LPeakMeter::kFloorDb, 0.0, 0.1);
    // The text area is sized for the widest expected reading plus a gap, so the widget keeps one
    // fixed size as the number changes.
    const int nText = fontMetrics().horizontalAdvance(QStringLiteral("-00.0 dBFS")) + 6;
    setFixedSize(kBarWidth + nText + 4, std::max(kBarHeight + 6, fontMetrics().height()));
    setToolTip(QStringLiteral("Peak level heard, dBFS; the line and the number hold the highest peak for 1.5 s"));
    LAccessibleValue::SetReading(this, LPeakMeter::kFloorDb, HoldText());
    setAccessibleName(QStringLiteral("Peak level"));
}

QString LMeterBar::HoldText() const
{
    // A hold at or below the floor shows a dash instead of a number.
    return m_nHoldTenths <= static_cast<int>(LPeakMeter::kFloorDb * 10.0)
               ? QStringLiteral("- dBFS")
               : QString::number(m_nHoldTenths / 10.0, 'f', 1) + QStringLiteral(" dBFS");
}

QRect LMeterBar::BarRect() const
{
    return QRect(2, (height() - kBarHeight) / 2, kBarWidth, kBarHeight);
}

int LMeterBar::Pixels(double dDb) const
{
    // The scale is linear in dB: kLowDb maps to 0 pixels and 0 dB to the full width, and values
    // outside that range are clamped.
    const double dPart = std::clamp((dDb - kLowDb) / -kLowDb, 0.0, 1.0);
    return static_cast<int>(std::lround(dPart * kBarWidth));
}

void LMeterBar::SetLevels(double dBarDb, double dHoldDb)
{
    const int nBar = Pixels(dBarDb);
    const int nHold = Pixels(dHoldDb);
    // The hold is rounded to tenths, so the text and accessible reading change only in 0.1 dB
    // steps; for example, -3.456 dB gives -35, shown as -3.5 dBFS.
    const int nTenths = static_cast<int>(std::lround(std::max(dHoldDb, LPeakMeter::kFloorDb) * 10.0));
    // Skips the repaint when neither bar, line nor number would change.
    if (nBar == m_nBar && nHold == m_nHold && nTenths == m_nHoldTenths)
        return;
    m_nBar = nBar;
    m_nHold = nHold;
    if (nTenths != m_nHoldTenths) {
        m_nHoldTenths = nTenths;
        LAccessibleValue::SetReading(this, nTenths / 10.0, HoldText());
    }
    update();
}

void LMeterBar::paintEvent(QPaintEvent* /*pEvent*/)
{
    QPainter painter(this);
    const QRect rc = BarRect();
    painter.fillRect(rc, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rc.adjusted(0, 0, -1, -1));
    const int nWarn = Pixels(kWarnDb);
    painter.fillRect(QRect(rc.left(), rc.top() + 1, std::min(m_nBar, nWarn), rc.height() - 2), QColor(40, 170, 60));
    if (m_nBar > nWarn)
        painter.fillRect(QRect(rc.left() + nWarn, rc.top() + 1, m_nBar - nWarn, rc.height() - 2), QColor(230, 160, 20));
    if (m_nHoldTenths > static_cast<int>(LPeakMeter::kFloorDb * 10.0)) {
        // The hold line turns red once the held peak reaches 0.0 dBFS. It is 2 pixels wide and
        // ends at its pixel, so it stays inside the bar.
        const QColor hold = m_nHoldTenths >= 0 ? QColor(220, 40, 40) : palette().color(QPalette::Text);
        painter.fillRect(QRect(rc.left() + std::max(m_nHold - 2, 0), rc.top(), 2, rc.height()), hold);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(rc.right() + 5, 0, width() - rc.right() - 5, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     HoldText());
}
