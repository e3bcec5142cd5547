#include "app/level_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include "app/accessible_value.h"
#include "output/output_level.h"

namespace {

constexpr int kSliderWidth = 110;  // pixels: about one pixel per step

}  // namespace

LLevelControl::LLevelControl(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("levelControl"));
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(6, 0, 2, 0);
    pLayout->setSpacing(4);
    m_pSlider = new QSlider(Qt::Horizontal, this);
    // Read in dB: the slider's own steps are half-decibels, Mute the step below -60 dB. (Before
    // anything that tells assistive technology of the slider, which would settle how it is read.)
    LAccessibleValue::Expose(m_pSlider, QAccessible::Slider, kOutputLevelMute / 2.0, kOutputLevelMax / 2.0, 0.5);
    m_pSlider->setObjectName(QStringLiteral("levelSlider"));
    m_pSlider->setRange(kOutputLevelMute, kOutputLevelMax);
    m_pSlider->setSingleStep(1);
    m_pSlider->setPageStep(2 * 6);
    m_pSlider->setFixedWidth(kSliderWidth);
    m_pSlider->setValue(kOutputLevelMax);
    const QString tip = QStringLiteral("Output level (Ctrl+PgUp louder, Ctrl+PgDn quieter, Ctrl+M mute)");
    m_pSlider->setToolTip(tip);
    m_pSlider->setAccessibleName(QStringLiteral("Output level"));
    m_pValue = new QLabel(this);
    m_pValue->setObjectName(QStringLiteral("levelValue"));
    m_pValue->setToolTip(tip);
    // As wide as the widest text, so that the toolbar never moves as the level changes.
    m_pValue->setMinimumWidth(m_pValue->fontMetrics().horizontalAdvance(LevelText(-119)) + 4);
    ShowLevel(kOutputLevelMax);
    pLayout->addWidget(m_pSlider);
    pLayout->addWidget(m_pValue);
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int nValue) {
        ShowLevel(nValue);
        if (!m_bSetting && m_OnChosen)
            m_OnChosen(nValue);
    });
}

void LLevelControl::SetLevel(int nHalfDb)
{
    m_bSetting = true;
    m_pSlider->setValue(nHalfDb);
    m_bSetting = false;
}

void LLevelControl::ShowLevel(int nHalfDb)
{
    m_pValue->setText(LevelText(nHalfDb));
    LAccessibleValue::SetReading(m_pSlider, nHalfDb / 2.0, m_pValue->text());
}

int LLevelControl::Level() const
{
    return m_pSlider->value();
}

QString LLevelControl::LevelText(int nHalfDb)
{
    if (nHalfDb <= kOutputLevelMute)
        return QStringLiteral("Mute");
    return QString::number(nHalfDb / 2.0, 'f', 1) + QStringLiteral(" dB");
}
