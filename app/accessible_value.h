// LAccessibleValue: what assistive technology reads of a control that shows a level in decibels
// (the output level slider, the peak meter): the value as a number in dB, its range and step, and
// its text as the control writes it ("-2.0 dB", "Mute", "-12.0 dBFS"). Without it a reader gets
// the slider's own position, half-decibel steps ("-4" for -2.0 dB), and nothing of the meter.
// The control gives its reading with SetReading. User-interface thread only.
#pragma once

#include <QAccessibleWidget>
#include <QString>

class LAccessibleValue final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // From now on assistive technology reads pWidget through this class, as eRole, over dMinimum
    // to dMaximum (dB) in steps of dStep (dB). A slider's position is its value over dStep.
    static void Expose(QWidget* pWidget, QAccessible::Role eRole, double dMinimum, double dMaximum, double dStep);
    // pWidget's value now (dB) and its text; assistive technology is told of the change.
    static void SetReading(QWidget* pWidget, double dValue, const QString& text);

    LAccessibleValue(QWidget* pWidget, QAccessible::Role eRole);

    void* interface_cast(QAccessible::InterfaceType eType) override;
    QString text(QAccessible::Text eText) const override;

    QVariant currentValue() const override;
    // Moves a slider to the step nearest dValue, as the user would; a meter only shows.
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;
};
