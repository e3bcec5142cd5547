// Value texts and typed values must use a decimal point even when the process runs in a locale
// with a decimal comma. A German locale is used when the system has one; otherwise one is built
// from the system's locale sources into a private folder. Without either the tests are skipped.
#include <clocale>
#include <cwchar>

#include <gtest/gtest.h>

#include "model/param_code.h"
#include "model/param_stepping.h"
#include "tests/support/test_locale.h"

namespace {

bool CommaLocaleActive()
{
    wchar_t sz[16];
    std::swprintf(sz, 16, L"%.1f", 1.5);
    return std::wcscmp(sz, L"1,5") == 0;
}

bool SwitchToDecimalCommaLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr && CommaLocaleActive())
            return true;
    }
    return UseTestLocale("de_DE.UTF-8") && CommaLocaleActive();
}

class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SwitchToDecimalCommaLocale())
            GTEST_SKIP() << "no locale with a decimal comma available";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(DecimalCommaLocale, ValueTextsKeepTheDecimalPoint)
{
    ToneDefinition def;
    def.dStartFreq[0] = 1234.5;
    wchar_t sz[kParamTextSize];
    EXPECT_STREQ(FormatParamValue(def, 256, sz), L"1234.50Hz");
    IncreaseParam(def, 768);
    EXPECT_STREQ(FormatParamValue(def, 768, sz), L"1059.46Hz");
    def.dwDurationMs = 1500;
    EXPECT_STREQ(FormatParamValue(def, 1536, sz), L"1500ms");
}

TEST_F(DecimalCommaLocale, TypedValuesReadTheDecimalPoint)
{
    ToneDefinition def;
    EXPECT_EQ(ParseParam(def, 256, L"1000.75Hz"), 1);
    EXPECT_EQ(def.dStartFreq[0], 1000.75);
    // The comma is not a decimal separator here either: "12,5" is 12.
    EXPECT_EQ(ParseParam(def, 257, L"12,5"), 1);
    EXPECT_EQ(def.dStartFreq[1], 12.0);
    EXPECT_EQ(ParseParam(def, 1536, L"2.5"), 1);
    EXPECT_EQ(def.dwDurationMs, 2u);
    // The locale of the thread is back as it was afterwards.
    EXPECT_TRUE(CommaLocaleActive());
}

} // namespace
