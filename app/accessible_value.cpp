/*
 * Keeps a control's decibel reading, its text, range, step and role as dynamic properties on the
 * widget itself, and installs a factory that gives assistive technology an LAccessibleValue for
 * each widget that carries the role property. Expose stores the range and role, and installs the
 * factory on its first call. SetReading stores the value and text and announces the change. The
 * interface's getters only read those properties back, so the widget holds all the state and a
 * reader sees whatever the last SetReading wrote.
 */
#include "app/accessible_value.h"

#include <QAbstractSlider>
#include <cmath>

namespace {

// The control's reading and range, kept on the widget itself.
constexpr const char* kValueProperty = "vtAccessibleValue";
constexpr const char* kTextProperty = "vtAccessibleText";
constexpr const char* kMinimumProperty = "vtAccessibleMinimum";
constexpr const char* kMaximumProperty = "vtAccessibleMaximum";
constexpr const char* kStepProperty = "vtAccessibleStep";
constexpr const char* kRoleProperty = "vtAccessibleRole";

// Comparing against the object's own class name means only the query for that exact class is
// answered, so a QSlider gets this interface in place of the toolkit's own slider interface.
QAccessibleInterface* MakeValueAccessible(const QString& className, QObject* pObject)
{
    // Asked first with the object's own class, before the toolkit's interface for a slider.
    if (!pObject->isWidgetType() || className != QLatin1String(pObject->metaObject()->className()))
        return nullptr;
    const QVariant role = pObject->property(kRoleProperty);
    // No role means Expose was never called for this widget; returning null leaves it to the
    // toolkit's usual interfaces.
    if (!role.isValid())
        return nullptr;
    return new LAccessibleValue(static_cast<QWidget*>(pObject), static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void LAccessibleValue::Expose(QWidget* pWidget, QAccessible::Role eRole, double dMinimum, double dMaximum,
                              double dStep)
{
    // The static's initialisation runs the comma expression once per process, on the first Expose;
    // later calls only set properties.
    static const bool s_bInstalled = (QAccessible::installFactory(&MakeValueAccessible), true);
    (void)s_bInstalled;
    pWidget->setProperty(kMinimumProperty, dMinimum);
    pWidget->setProperty(kMaximumProperty, dMaximum);
    pWidget->setProperty(kStepProperty, dStep);
    pWidget->setProperty(kRoleProperty, static_cast<int>(eRole));
}

void LAccessibleValue::SetReading(QWidget* pWidget, double dValue, const QString& text)
{
    pWidget->setProperty(kValueProperty, dValue);
    pWidget->setProperty(kTextProperty, text);
    // The properties are written in every case, so a reader that attaches later still finds the
    // current value; the event is only built while accessibility is active.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(pWidget, dValue);
        QAccessible::updateAccessibility(&event);
    }
}

LAccessibleValue::LAccessibleValue(QWidget* pWidget, QAccessible::Role eRole) : QAccessibleWidget(pWidget, eRole) {}

void* LAccessibleValue::interface_cast(QAccessible::InterfaceType eType)
{
    if (eType == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(eType);
}

QString LAccessibleValue::text(QAccessible::Text eText) const
{
    if (eText == QAccessible::Value)
        return widget()->property(kTextProperty).toString();
    return QAccessibleWidget::text(eText);
}

QVariant LAccessibleValue::currentValue() const
{
    return widget()->property(kValueProperty);
}

void LAccessibleValue::setCurrentValue(const QVariant& value)
{
    // The value in dB over the step gives a slider position: -3.4 / 0.5 = -6.8, rounded to -7. A
    // widget that is not a QAbstractSlider, or a step of zero or less, ignores the request.
    auto* pSlider = qobject_cast<QAbstractSlider*>(widget());
    const double dStep = minimumStepSize().toDouble();
    if (pSlider != nullptr && dStep > 0.0)
        pSlider->setValue(static_cast<int>(std::lround(value.toDouble() / dStep)));
}

QVariant LAccessibleValue::maximumValue() const
{
    return widget()->property(kMaximumProperty);
}

QVariant LAccessibleValue::minimumValue() const
{
    return widget()->property(kMinimumProperty);
}

QVariant LAccessibleValue::minimumStepSize() const
{
    return widget()->property(kStepProperty);
}
