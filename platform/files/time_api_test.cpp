/*
 * Checks the time functions against the C library under chosen TZ values. Date conversion is
 * compared with timegm plus the tick count of 1970, and out-of-range fields must give FALSE. Zone
 * descriptions are read with TZ set through the ZoneTest fixture, which saves TZ in SetUp and
 * restores it in TearDown so later tests see the old zone. Rule strings, fallback forms, zone
 * files including a temporary one, and the local clock under a fixed offset are each checked.
 */
#include "platform/files/time_api.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Joins the two 32-bit halves into one count of 100 ns ticks.
std::uint64_t Ticks(const FILETIME& ft)
{
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// wDayOfWeek stays 0; the conversion ignores it, as the test below shows.
SYSTEMTIME Date(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    st.wMilliseconds = static_cast<WORD>(ms);
    return st;
}

TEST(SystemTimeToFileTime, DatesAgainstTheCLibrary)
{
    // Ticks at 1970-01-01 00:00, where timegm gives 0, so any Unix time converts as kEpoch1970 +
    // seconds * 10000000.
    constexpr std::uint64_t kEpoch1970 = 116444736000000000ull;
    FILETIME ft{};
    const SYSTEMTIME first = Date(1601, 1, 1);
    ASSERT_TRUE(SystemTimeToFileTime(&first, &ft) == TRUE);
    EXPECT_EQ(Ticks(ft), 0u);
    // Covers a leap day, a date before 1970 (negative Unix time, hence the signed sums below),
    // 2100, which is not a leap year, and one second past the 32-bit time_t range.
    const SYSTEMTIME dates[] = {Date(1970, 1, 1), Date(2000, 2, 29, 23, 59, 59, 999), Date(2002, 4, 7, 2, 0, 0, 500),
                                Date(2002, 10, 27, 3), Date(2100, 3, 1), Date(1900, 12, 31, 12), Date(2038, 1, 19, 3, 14, 8)};
    for (const SYSTEMTIME& st : dates) {
        SCOPED_TRACE(testing::Message() << st.wYear << "-" << st.wMonth << "-" << st.wDay);
        std::tm t{};
        t.tm_year = st.wYear - 1900;
        t.tm_mon = st.wMonth - 1;
        t.tm_mday = st.wDay;
        t.tm_hour = st.wHour;
        t.tm_min = st.wMinute;
        t.tm_sec = st.wSecond;
        // timegm drops milliseconds; they are added back at 10000 ticks each, so 999 ms adds
        // 9990000.
        const std::int64_t nUnix = ::timegm(&t);
        ASSERT_TRUE(SystemTimeToFileTime(&st, &ft) == TRUE);
        EXPECT_EQ(static_cast<std::int64_t>(Ticks(ft)),
                  static_cast<std::int64_t>(kEpoch1970) + nUnix * 10000000 + st.wMilliseconds * 10000LL);
    }
    // The day of the week does not matter.
    SYSTEMTIME st = Date(2002, 4, 7);
    st.wDayOfWeek = 5;
    FILETIME ft2{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft2) == TRUE);
    const SYSTEMTIME plain = Date(2002, 4, 7);
    ASSERT_TRUE(SystemTimeToFileTime(&plain, &ft) == TRUE);
    EXPECT_EQ(Ticks(ft), Ticks(ft2));

    // A year before 1601, February 29 of 2001 and of 2100 (divisible by 100 but not 400), month 13
    // or 0, April 31, day 0, and an hour, minute, second or millisecond one past its range.
    for (const SYSTEMTIME& bad : {Date(1600, 12, 31), Date(2001, 2, 29), Date(2100, 2, 29), Date(2002, 13, 1),
                                  Date(2002, 0, 1), Date(2002, 4, 31), Date(2002, 4, 0), Date(2002, 4, 7, 24),
                                  Date(2002, 4, 7, 0, 60), Date(2002, 4, 7, 0, 0, 60), Date(2002, 4, 7, 0, 0, 0, 1000)})
        EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft) == TRUE) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
}

// Sets TZ for one test and puts the old value back.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset TZ stays nullopt, so TearDown unsets it rather than setting it empty.
        const char* psz = std::getenv("TZ");
        if (psz != nullptr)
            m_oldTz = psz;
    }
    // tzset after restoring TZ so the C library's zone state matches it for the next test.
    void TearDown() override
    {
        if (m_oldTz)
            ::setenv("TZ", m_oldTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    static TIME_ZONE_INFORMATION Zone(const char* pszTz, DWORD* pnResult = nullptr)
    {
        ::setenv("TZ", pszTz, 1);
        TIME_ZONE_INFORMATION tzi;
        const DWORD n = GetTimeZoneInformation(&tzi);
        if (pnResult != nullptr)
            *pnResult = n;
        return tzi;
    }
    // The offset the C library applies now under the current TZ, in minutes east of UTC; tm_gmtoff
    // is in seconds, so +3600 gives 60, matching a Bias of -60.
    static long CurrentOffsetMinutes()
    {
        ::tzset();
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        ::localtime_r(&now, &t);
        return t.tm_gmtoff / 60;
    }
    std::optional<std::string> m_oldTz;
};

struct RuleCase {
    const char* pszTz;
    LONG nBias;
    LONG nDaylightBias;
    // Left empty, both stay zero: no daylight rule is expected.
    WORD start[4];  // month, week, weekday, hour of DaylightDate
    WORD end[4];    // the same of StandardDate
};

TEST_F(ZoneTest, PosixRulesMapOntoTheTransitionDates)
{
    // POSIX offsets count west of UTC, so CET-1 gives Bias -60; a rule time left out is 2 h, so
    // M3.5.0 gives {3, 5, 0, 2} and M10.5.0/3 hour 3. For LHDT-11 the daylight offset -660 minus
    // the standard -630 gives DaylightBias -30.
    const RuleCase cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, {3, 5, 0, 2}, {10, 5, 0, 3}},
        {"EST5EDT,M3.2.0,M11.1.0", 300, -60, {3, 2, 0, 2}, {11, 1, 0, 2}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, -60, {10, 1, 0, 2}, {4, 1, 0, 3}},
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", -630, -30, {10, 1, 0, 2}, {4, 1, 0, 2}},
        {"UTC0", 0, 0, {}, {}},
        {"<+0530>-5:30", -330, 0, {}, {}},
        {"", 0, 0, {}, {}},
    };
    for (const RuleCase& c : cases) {
        DWORD nResult = 0;
        const TIME_ZONE_INFORMATION tzi = Zone(c.pszTz, &nResult);
        SCOPED_TRACE(c.pszTz);
        EXPECT_EQ(tzi.Bias, c.nBias);
        EXPECT_EQ(tzi.StandardBias, 0);
        EXPECT_EQ(tzi.DaylightBias, c.nDaylightBias);
        const SYSTEMTIME& s = tzi.DaylightDate;
        const SYSTEMTIME& e = tzi.StandardDate;
        EXPECT_EQ(s.wYear, 0);
        EXPECT_EQ(e.wYear, 0);
        EXPECT_EQ((std::array<WORD, 4>{s.wMonth, s.wDay, s.wDayOfWeek, s.wHour}),
                  (std::array<WORD, 4>{c.start[0], c.start[1], c.start[2], c.start[3]}));
        EXPECT_EQ((std::array<WORD, 4>{e.wMonth, e.wDay, e.wDayOfWeek, e.wHour}),
                  (std::array<WORD, 4>{c.end[0], c.end[1], c.end[2], c.end[3]}));
        EXPECT_NE(nResult, TIME_ZONE_ID_INVALID);
        // Without a daylight rule the result is TIME_ZONE_ID_UNKNOWN.
        if (c.start[0] == 0) {
            EXPECT_EQ(nResult, TIME_ZONE_ID_UNKNOWN);
        }
    }
    const TIME_ZONE_INFORMATION cet = Zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(std::wstring(cet.StandardName), L"CET");
    EXPECT_EQ(std::wstring(cet.DaylightName), L"CEST");
    // A transition time may carry minutes and seconds, and 0 h is within range.
    const TIME_ZONE_INFORMATION odd = Zone("XST-1XDT,M3.5.0/1:30:15,M10.5.0/0");
    EXPECT_EQ(odd.DaylightDate.wMinute, 30);
    EXPECT_EQ(odd.DaylightDate.wSecond, 15);
    EXPECT_EQ(odd.StandardDate.wHour, 0);
}

TEST_F(ZoneTest, OtherRuleFormsFallBackToTheCurrentOffset)
{
    // Julian and day-number rules, a zone with no rule, a time of 26 h, negative times, an
    // unreadable zone file and trailing text after a rule.
    for (const char* psz : {"XST3XDT,J60,J300", "XST3XDT,60,300", "XST3XDT", "IST-2IDT,M3.4.4/26,M10.5.0",
                            "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", ":/nonexistent/zone", "XST3XDT,M3.2.0,M11.1.0junk"}) {
        const TIME_ZONE_INFORMATION tzi = Zone(psz);
        SCOPED_TRACE(psz);
        // The fallback Bias is the C library's current offset under the same TZ, negated.
        EXPECT_EQ(tzi.Bias, -CurrentOffsetMinutes());
        EXPECT_EQ(tzi.DaylightDate.wMonth, 0);
        EXPECT_EQ(tzi.StandardDate.wMonth, 0);
        EXPECT_EQ(tzi.DaylightBias, 0);
    }
}

TEST_F(ZoneTest, ZoneFilesGiveTheirLastLine)
{
    if (::access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0 || ::access("/usr/share/zoneinfo/Australia/Sydney", R_OK) != 0)
        GTEST_SKIP() << "no zone database";
    TIME_ZONE_INFORMATION tzi = Zone("Europe/Berlin");
    EXPECT_EQ(tzi.Bias, -60);
    EXPECT_EQ(tzi.DaylightDate.wMonth, 3);
    EXPECT_EQ(tzi.StandardDate.wMonth, 10);
    EXPECT_EQ(tzi.StandardDate.wHour, 3);
    tzi = Zone(":Australia/Sydney");
    EXPECT_EQ(tzi.Bias, -600);
    EXPECT_EQ(tzi.DaylightDate.wMonth, 10);
    EXPECT_EQ(tzi.StandardDate.wMonth, 4);

    // Only the last line of the file counts; a file without one falls back.
    const std::string path = ::testing::TempDir() + "vt-zone-" + std::to_string(::getpid());
    {
        std::ofstream out(path, std::ios::binary);
        // A header and binary bytes come before the rule line; only that last line is read, so
        // Bias -180 and end hour 4.
        out << "TZif2" << std::string(40, '\0') << "binary part\nXST-3XDT,M4.1.0,M9.5.0/4\n";
    }
    tzi = Zone((":" + path).c_str());
    EXPECT_EQ(tzi.Bias, -180);
    EXPECT_EQ(tzi.StandardDate.wHour, 4);
    {
        std::ofstream out(path, std::ios::binary);
        out << "TZif\0" << std::string(40, 'x');  // version 1 data has no rule line
    }
    tzi = Zone((":" + path).c_str());
    EXPECT_EQ(tzi.DaylightDate.wMonth, 0);
    // No rule line: the current offset and no daylight rule.
    EXPECT_EQ(tzi.Bias, -CurrentOffsetMinutes());
    std::remove(path.c_str());
}

TEST_F(ZoneTest, LocalTimeFollowsTZ)
{
    ::setenv("TZ", "JST-9", 1);
    // A read that crosses a second boundary cannot be matched to one expected time, so up to three
    // tries are made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        SYSTEMTIME st{};
        GetLocalTime(&st);
        if (std::time(nullptr) != before)
            continue;  // crossed a second: try again
        // JST-9 is nine hours east of UTC, so the Unix time plus 9 h through gmtime gives the
        // expected local fields.
        const std::time_t shifted = before + 9 * 3600;
        std::tm t{};
        ::gmtime_r(&shifted, &t);
        EXPECT_EQ(st.wYear, t.tm_year + 1900);
        EXPECT_EQ(st.wMonth, t.tm_mon + 1);
        EXPECT_EQ(st.wDay, t.tm_mday);
        EXPECT_EQ(st.wDayOfWeek, t.tm_wday);
        EXPECT_EQ(st.wHour, t.tm_hour);
        EXPECT_EQ(st.wMinute, t.tm_min);
        EXPECT_EQ(st.wSecond, t.tm_sec);
        EXPECT_LT(st.wMilliseconds, 1000);
        return;
    }
    FAIL() << "the clock kept crossing seconds";
}

} // namespace
