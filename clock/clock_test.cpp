#include "clock/clock.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

SYSTEMTIME Rule(int month, int week, int weekday, int hour, int minute = 0)
{
    SYSTEMTIME st{};
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(week);
    st.wDayOfWeek = static_cast<WORD>(weekday);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    return st;
}

std::tm Local(int year, int yday, int hour, int minute = 0, int second = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_yday = yday;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Each test runs in a zone of its own, set through TZ; the clock forgets the zone between tests.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* psz = std::getenv("TZ"))
            m_oldTz = psz;
    }
    void TearDown() override
    {
        g_bUseDST = 1;
        if (m_oldTz)
            ::setenv("TZ", m_oldTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ResetClockZoneCache();
    }
    static void UseZone(const char* pszTz)
    {
        ::setenv("TZ", pszTz, 1);
        ::tzset();
        ResetClockZoneCache();
    }
    std::optional<std::string> m_oldTz;
};

TEST_F(ClockTest, TransitionDays)
{
    UseZone("EST5EDT,M4.1.0,M10.5.0");  // daylight bias -3600 s
    struct Case {
        DstTransitionKind kind;
        int year;
        SYSTEMTIME rule;
        int day;
        std::int64_t ms;
    };
    const Case cases[] = {
        {DST_START, 2002, Rule(4, 1, 0, 2), 96, 7200000},      // April 7
        {DST_END, 2002, Rule(10, 5, 0, 2), 299, 3600000},      // October 27, 1:00 in standard time
        {DST_END, 2002, Rule(10, 5, 0, 0, 30), 298, 84600000}, // 0:30 moves to the day before
        {DST_START, 2002, Rule(3, 5, 0, 2), 89, 7200000},      // March 2002 has five Sundays
        {DST_START, 2002, Rule(10, 5, 0, 2), 299, 7200000},    // October 2002 has four: the last one
        // Weekday of the month's first day: Thursday in January 1970, Tuesday 2002, Saturday 2000.
        {DST_START, 1970, Rule(1, 1, 0, 0), 3, 0},
        {DST_START, 1970, Rule(1, 1, 4, 0), 0, 0},
        {DST_START, 2002, Rule(1, 1, 0, 0), 5, 0},
        {DST_START, 2002, Rule(1, 1, 2, 0), 0, 0},
        {DST_START, 2000, Rule(1, 1, 0, 0), 1, 0},
        {DST_START, 2000, Rule(1, 1, 6, 0), 0, 0},
        {DST_START, 2000, Rule(3, 1, 0, 0), 64, 0},  // leap year: March 5, 2000
        // The rule's own leap years: 2100 counts as one, so March starts at day 60.
        {DST_START, 2100, Rule(3, 1, 2, 0), 60, 0},
    };
    for (const Case& c : cases) {
        const DstTransition t = ComputeTransition(c.kind, c.year - 1900, c.rule);
        EXPECT_EQ(t.nYear, c.year - 1900);
        EXPECT_EQ(t.nDay, c.day) << c.year << " month " << c.rule.wMonth;
        EXPECT_EQ(t.nMs, c.ms) << c.year << " month " << c.rule.wMonth;
    }
    // Without a daylight offset the end is not moved.
    UseZone("UTC0");
    EXPECT_EQ(ComputeTransition(DST_END, 102, Rule(10, 5, 0, 2)).nMs, 7200000);
}

struct DaylightCase {
    int yday;
    int hour;
    int minute;
    int second;
    bool bDaylight;
};

void ExpectDaylight(int year, const DaylightCase* cases, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const DaylightCase& c = cases[i];
        EXPECT_EQ(IsDaylightTime(Local(year, c.yday, c.hour, c.minute, c.second)), c.bDaylight)
            << "day " << c.yday << " " << c.hour << ":" << c.minute << ":" << c.second;
    }
}

TEST_F(ClockTest, NorthernDaylightPeriod)
{
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");  // 2002: from day 89 at 2:00 to day 299 at 3:00 - 1 h
    const DaylightCase cases[] = {
        {0, 12, 0, 0, false},  {88, 23, 59, 59, false}, {89, 1, 59, 59, false}, {89, 2, 0, 0, true},
        {90, 0, 0, 0, true},   {200, 12, 0, 0, true},   {299, 1, 59, 59, true}, {299, 2, 0, 0, false},
        {300, 0, 0, 0, false}, {364, 23, 59, 59, false},
    };
    ExpectDaylight(2002, cases, std::size(cases));

    g_bUseDST = 0;
    for (int day : {0, 150, 200, 364})
        EXPECT_FALSE(IsDaylightTime(Local(2002, day, 12)));
}

TEST_F(ClockTest, SouthernDaylightPeriod)
{
    UseZone("AEST-10AEDT,M10.1.0,M4.1.0/3");  // 2002: ends day 96 at 2:00, starts day 278 at 2:00
    const DaylightCase cases[] = {
        {0, 0, 0, 0, true},    {95, 23, 0, 0, true},    {96, 1, 59, 59, true},  {96, 2, 0, 0, false},
        {150, 12, 0, 0, false}, {278, 1, 59, 59, false}, {278, 2, 0, 0, true}, {364, 23, 59, 59, true},
    };
    ExpectDaylight(2002, cases, std::size(cases));
}

TEST_F(ClockTest, ZonesWithoutDaylightRules)
{
    for (const char* psz : {"UTC0", "JST-9", "XST3XDT,J60,J300"}) {
        UseZone(psz);
        for (int day : {0, 100, 200, 300})
            EXPECT_FALSE(IsDaylightTime(Local(2002, day, 12))) << psz;
        std::int32_t nDaylight = -1;
        GetZoneBiases(nullptr, &nDaylight);
        EXPECT_EQ(nDaylight, 0) << psz;
    }
    UseZone("EST5EDT,M3.2.0,M11.1.0");
    std::int32_t nZone = 0, nDaylight = 0;
    GetZoneBiases(&nZone, &nDaylight);
    EXPECT_EQ(nZone, 18000);
    EXPECT_EQ(nDaylight, -3600);
}

TEST_F(ClockTest, DayOfYear)
{
    auto date = [](int y, int m, int d, int h = 0) {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(y);
        st.wMonth = static_cast<WORD>(m);
        st.wDay = static_cast<WORD>(d);
        st.wHour = static_cast<WORD>(h);
        return st;
    };
    EXPECT_EQ(DayOfYear(date(2002, 1, 1, 23)), 0);
    EXPECT_EQ(DayOfYear(date(2002, 4, 7)), 96);
    EXPECT_EQ(DayOfYear(date(2002, 12, 31, 23)), 364);
    EXPECT_EQ(DayOfYear(date(2000, 12, 31)), 365);
    EXPECT_EQ(DayOfYear(date(2100, 12, 31)), 364);  // the calendar's own rule here
}

// SecondsSince1970 against the C library's clock, retried when a second boundary is crossed.
std::optional<std::int64_t> SecondsMinusTime()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const std::int32_t n = SecondsSince1970();
        if (std::time(nullptr) == before)
            return static_cast<std::int64_t>(n) - static_cast<std::int64_t>(before);
    }
    return std::nullopt;
}

bool DaylightNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return t.tm_isdst > 0;
}

TEST_F(ClockTest, SecondsSince1970MatchesUtcInFixedZones)
{
    for (const char* psz : {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                            "UTC0", "JST-9", "XST3XDT,J60,J300" /* falls back to the current offset */}) {
        UseZone(psz);
        const std::optional<std::int64_t> diff = SecondsMinusTime();
        ASSERT_TRUE(diff.has_value());
        EXPECT_EQ(*diff, 0) << psz;
    }
    // Without the daylight adjustment a time in daylight time comes out one hour late.
    UseZone("AEST-10AEDT,M10.1.0,M4.1.0/3");
    g_bUseDST = 0;
    const std::optional<std::int64_t> diff = SecondsMinusTime();
    ASSERT_TRUE(diff.has_value());
    EXPECT_EQ(*diff, DaylightNow() ? 3600 : 0);
}

} // namespace
