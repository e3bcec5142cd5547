#include "platform/base/ascii_case.h"

#include <clocale>
#include <cwctype>

#include <gtest/gtest.h>

#include "tests/support/test_locale.h"

namespace {

struct LNamePair {
    const wchar_t* pszA;
    const wchar_t* pszB;
    bool bEqual;
};

// Only A-Z and a-z fold: the Turkish dotted capital and dotless small i, and accented letters,
// stay themselves, as they would not under a locale's own rules.
constexpr LNamePair kPairs[] = {
    {L"EDIT", L"edit", true},
    {L"SysListView32", L"SYSLISTVIEW32", true},
    {L"Number of Tones/16", L"number OF tones/16", true},
    {L"", L"", true},
    {L"EDIT", L"EDİT", false},   // U+0130, what towupper(i) gives under Turkish rules
    {L"edit", L"edıt", false},   // U+0131, what towlower(I) gives under Turkish rules
    {L"É", L"é", false},
    {L"EDIT", L"EDITS", false},
    {L"@[`{", L"`{@[", false},  // the neighbours of the letters are not letters
};

void ExpectAsciiRules()
{
    for (const LNamePair& pair : kPairs) {
        SCOPED_TRACE(testing::Message() << "'" << pair.pszA << "' vs '" << pair.pszB << "'");
        EXPECT_EQ(AsciiEqualNoCase(pair.pszA, pair.pszB), pair.bEqual);
        EXPECT_EQ(AsciiEqualNoCase(pair.pszB, pair.pszA), pair.bEqual);
        EXPECT_EQ(AsciiToLower(pair.pszA) == AsciiToLower(pair.pszB), pair.bEqual);
    }
    EXPECT_TRUE(AsciiStartsWithNoCase(L"NUMBER OF TONES/7", L"Number of Tones/"));
    EXPECT_FALSE(AsciiStartsWithNoCase(L"Number", L"Number of Tones/"));
    EXPECT_EQ(AsciiToLower(L"MiXeD İI"), L"mixed İi");
}

TEST(AsciiCase, FoldsOnlyAsciiLetters)
{
    ExpectAsciiRules();
}

TEST(AsciiCase, TurkishLocaleChangesNothing)
{
    if (!UseTestLocale("tr_TR.UTF-8"))
        GTEST_SKIP() << "no Turkish locale available";
    // The locale is really in force: its own rules fold I to the dotless i.
    EXPECT_EQ(std::towlower(L'I'), static_cast<wint_t>(L'ı'));
    ExpectAsciiRules();
    std::setlocale(LC_ALL, "C");
}

} // namespace
