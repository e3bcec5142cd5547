#include "platform/windows/resource_table.h"

#include <clocale>

#include <gtest/gtest.h>

#include "tests/support/test_locale.h"

namespace {

const wchar_t kHello[] = L"Hello";
const unsigned char kBytes[] = {1, 2, 3, 4};

HINSTANCE Instance(std::uintptr_t n)
{
    return reinterpret_cast<HINSTANCE>(n);
}

class ResourceTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A text name given as a temporary: the table keeps its own copy.
        std::wstring name = L"MyDialog";
        const RESOURCEENTRY entries[] = {
            {RT_STRING, MAKEINTRESOURCEW(201), kHello, sizeof(kHello)},
            {RT_RCDATA, MAKEINTRESOURCEW(101), kBytes, sizeof(kBytes)},
            {RT_DIALOG, name.c_str(), kBytes, 2},
        };
        RegisterResourceTable(Instance(0x1000), entries, 3);
    }
};

// The dialog registered as "MyDialog" is found whatever the case of its name's letters.
void ExpectDialogFoundInAnyCase(HINSTANCE h)
{
    for (LPCWSTR name : {L"MyDialog", L"MYDIALOG", L"mydialog"}) {
        SCOPED_TRACE(testing::Message() << name);
        EXPECT_NE(FindResourceW(h, name, RT_DIALOG), nullptr);
    }
}

TEST_F(ResourceTableTest, FindsByTypeAndNumberOrNameWithoutRegardToCase)
{
    const HINSTANCE h = Instance(0x1000);
    HRSRC hData = FindResourceW(h, MAKEINTRESOURCEW(101), RT_RCDATA);
    ASSERT_NE(hData, nullptr);
    EXPECT_EQ(LoadResource(h, hData), kBytes);
    EXPECT_EQ(SizeofResource(h, hData), 4u);

    ExpectDialogFoundInAnyCase(h);

    // Right name, wrong type; right type, wrong name; unknown instance.
    EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(101), RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceW(h, L"OtherDialog", RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(102), RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceW(Instance(0x2000), MAKEINTRESOURCEW(101), RT_RCDATA), nullptr);
    EXPECT_EQ(LoadResource(h, nullptr), nullptr);
}

// Under Turkish rules the capital of i is a dotted capital I; names must match as they do in "C".
TEST_F(ResourceTableTest, NamesMatchWithoutRegardToTheLocale)
{
    if (!UseTestLocale("tr_TR.UTF-8"))
        GTEST_SKIP() << "no Turkish locale available";
    ExpectDialogFoundInAnyCase(Instance(0x1000));
    std::setlocale(LC_ALL, "C");
}

TEST_F(ResourceTableTest, LoadStringCopiesAtMostCountMinusOneCharacters)
{
    const HINSTANCE h = Instance(0x1000);
    wchar_t buffer[8];
    EXPECT_EQ(LoadStringW(h, 201, buffer, 8), 5);
    EXPECT_STREQ(buffer, L"Hello");
    EXPECT_EQ(LoadStringW(h, 201, buffer, 3), 2);
    EXPECT_STREQ(buffer, L"He");
    EXPECT_EQ(LoadStringW(h, 202, buffer, 8), 0);
    EXPECT_STREQ(buffer, L"");
}

}  // namespace
