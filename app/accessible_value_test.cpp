// What assistive technology reads of the output level slider and of the peak meter.
#include <QAccessible>
#include <QSlider>
#include <QWidget>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/level_control.h"
#include "app/meter_bar.h"
#include "output/output_level.h"

namespace {

class AccessibleValueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareWindowTests(); }
};

QAccessibleInterface* Reader(QWidget* pWidget)
{
    QAccessibleInterface* pReader = QAccessible::queryAccessibleInterface(pWidget);
    EXPECT_NE(pReader, nullptr);
    EXPECT_NE(pReader != nullptr ? pReader->valueInterface() : nullptr, nullptr);
    return pReader;
}

// The slider is read in dB, however the program or the reader moves it; Mute by its name.
TEST_F(AccessibleValueTest, TheLevelSliderIsReadInDecibels)
{
    QWidget parent;
    LLevelControl control(&parent);
    std::vector<int> chosen;
    control.SetOnChosen([&chosen](int nHalfDb) { chosen.push_back(nHalfDb); });
    auto* pSlider = control.findChild<QSlider*>(QStringLiteral("levelSlider"));
    ASSERT_NE(pSlider, nullptr);
    QAccessibleInterface* pReader = Reader(pSlider);
    ASSERT_NE(pReader, nullptr);
    ASSERT_NE(pReader->valueInterface(), nullptr);
    EXPECT_EQ(pReader->role(), QAccessible::Slider);
    EXPECT_EQ(pReader->text(QAccessible::Name), "Output level");
    QAccessibleValueInterface* pValue = pReader->valueInterface();
    EXPECT_DOUBLE_EQ(pValue->maximumValue().toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(pValue->minimumValue().toDouble(), -60.5);
    EXPECT_DOUBLE_EQ(pValue->minimumStepSize().toDouble(), 0.5);

    const struct {
        int nHalfDb;
        double dDb;
        const char* pszText;
    } shown[] = {{-4, -2.0, "-2.0 dB"}, {-25, -12.5, "-12.5 dB"}, {kOutputLevelMax, 0.0, "0.0 dB"},
                 {kOutputLevelMute, -60.5, "Mute"}};
    for (const auto& c : shown) {
        control.SetLevel(c.nHalfDb);
        EXPECT_DOUBLE_EQ(pValue->currentValue().toDouble(), c.dDb) << c.pszText;
        EXPECT_EQ(pReader->text(QAccessible::Value), c.pszText);
    }
    // A reader that sets a value moves the slider as the user does: the nearest half dB.
    pValue->setCurrentValue(-3.4);
    EXPECT_EQ(control.Level(), -7);
    EXPECT_EQ(chosen, std::vector<int>{-7});
    EXPECT_EQ(pReader->text(QAccessible::Value), "-3.5 dB");
}

// The meter is read as the number it writes: the held peak in dBFS.
TEST_F(AccessibleValueTest, ThePeakMeterIsReadAsItsHeldPeak)
{
    QWidget parent;
    LMeterBar meter(&parent);
    QAccessibleInterface* pReader = Reader(&meter);
    ASSERT_NE(pReader, nullptr);
    ASSERT_NE(pReader->valueInterface(), nullptr);
    EXPECT_EQ(pReader->text(QAccessible::Name), "Peak level");
    EXPECT_EQ(pReader->text(QAccessible::Value), "- dBFS") << "silence";
    meter.SetLevels(-20.0, -12.04);
    EXPECT_DOUBLE_EQ(pReader->valueInterface()->currentValue().toDouble(), -12.0);
    EXPECT_EQ(pReader->text(QAccessible::Value), "-12.0 dBFS");
    meter.SetLevels(-90.0, -90.0);
    EXPECT_EQ(pReader->text(QAccessible::Value), "- dBFS");
}

}  // namespace
