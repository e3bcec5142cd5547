#include "platform/base/wide_text.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(WideText, FileNamesRoundTripByteForByte)
{
    const std::string names[] = {
        "plain.tdf",
        "caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x8e\xb5.tdf",  // valid UTF-8 of 2, 3 and 4 bytes
        "latin1-\xe9.tdf",                               // a stray byte
        "\xed\xb2\x80",                                  // U+DC80 written as UTF-8: not valid UTF-8
        "\xc0\xaf overlong, \xf4\x90\x80\x80 beyond U+10FFFF, cut at the end \xe2\x82",
    };
    for (const std::string& name : names)
        EXPECT_EQ(FileNameFromWide(WideFromFileName(name)), name);
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        std::string bytes(rng() % 12, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng() % 255 + 1);
        ASSERT_EQ(FileNameFromWide(WideFromFileName(bytes)), bytes);
    }
    // Valid UTF-8 decodes as it always did; a stray byte becomes its lone surrogate.
    EXPECT_EQ(WideFromFileName("caf\xc3\xa9"), L"caf\u00e9");
    EXPECT_EQ(WideFromFileName("a\xe9" "b"), std::wstring(L"a") + wchar_t(0xDCE9) + L"b");
    // Texts for people are unchanged: ill-formed input and lone surrogates become U+FFFD.
    EXPECT_EQ(WideFromUtf8("a\xe9xyz"), L"a\uFFFDxyz");
    EXPECT_EQ(Utf8FromWide(std::wstring(1, wchar_t(0xDCE9))), "\xef\xbf\xbd");
}

} // namespace
