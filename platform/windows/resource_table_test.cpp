#include "platform/windows/resource_table.h"

#include <gtest/gtest.h>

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

TEST_F(ResourceTableTest, FindsByTypeAndNumberOrNameWithoutRegardToCase)
{
    const HINSTANCE h = Instance(0x1000);
    HRSRC hData = FindResourceW(h, MAKEINTRESOURCEW(101), RT_RCDATA);
    ASSERT_NE(hData, nullptr);
    EXPECT_EQ(LoadResource(h, hData), kBytes);
    EXPECT_EQ(SizeofResource(h, hData), 4u);

    for (LPCWSTR name : {L"MyDialog", L"MYDIALOG", L"mydialog"})
        EXPECT_NE(FindResourceW(h, name, RT_DIALOG), nullptr) << name;

    // Right name, wrong type; right type, wrong name; unknown instance.
    EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(101), RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceW(h, L"OtherDialog", RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(102), RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceW(Instance(0x2000), MAKEINTRESOURCEW(101), RT_RCDATA), nullptr);
    EXPECT_EQ(LoadResource(h, nullptr), nullptr);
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
