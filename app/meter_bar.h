// LMeterBar: the toolbar's peak meter: a bar from -60 dBFS to 0 dBFS for the peak heard, a line at
// the peak hold and the hold's value in dBFS. It repaints only when what it shows changes, so a
// steady tone costs nothing to show. User-interface thread only.
#pragma once

#include <QWidget>

class LMeterBar final : public QWidget {
public:
    static constexpr double kLowDb = -60.0;  // the bar's left end

    explicit LMeterBar(QWidget* pParent);

    // The bar's and the hold's levels, dBFS (anything at or below LPeakMeter::kFloorDb: silence).
    void SetLevels(double dBarDb, double dHoldDb);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    // Pixels from the bar's left end for dDb.
    int Pixels(double dDb) const;
    QRect BarRect() const;
    // The hold's value as written ("-12.0 dBFS"; "- dBFS" for silence), also what a reader hears.
    QString HoldText() const;

    int m_nBar = 0;          // pixels drawn
    int m_nHold = 0;
    int m_nHoldTenths = -900;  // the hold's value as written, tenths of a dB
};
