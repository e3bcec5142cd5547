/*
 * Works out the current UTC time in seconds since 1970 from the local clock. The ticks of the
 * local time minus the ticks of 1970-01-01 give local seconds. The zone bias is then added, and
 * the daylight bias too when IsDaylightTime says the local time is in daylight time. The zone
 * description is read once and cached in g_zone until ResetClockZoneCache, and the 1970 ticks are
 * cached as well. ComputeTransition finds the day on which a daylight rule takes effect using its
 * own weekday arithmetic, not a calendar library.
 */
#include "clock/clock.h"

#include "platform/files/time_api.h"

extern "C" {
// The switch has C linkage, so other code can set it by name. At 0, IsDaylightTime returns false
// whatever the zone says.
std::int32_t g_bUseDST = 1;
}

namespace {

// Day of the year before each month's first day, minus one; index 12 is the year's last day.
constexpr int kCommonYearDays[13] = {-1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333, 364};
// 1 + D[m - 1] is the 0-based day of month m's first day, and D[m] is its last day. For example,
// March 1 in a common year is 1 + 58 = 59.
constexpr int kLeapYearDays[13] = {-1, 30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

TIME_ZONE_INFORMATION g_zone{};
bool g_bZoneRead = false;
FILETIME g_ft1970{};
bool g_bFt1970Known = false;

bool ReadZone()
{
    // A failed read leaves the flag false, so the zone is read again on the next call.
    if (!g_bZoneRead && GetTimeZoneInformation(&g_zone) != TIME_ZONE_ID_INVALID)
        g_bZoneRead = true;
    return g_bZoneRead;
}

std::uint64_t Ticks(const FILETIME& ft)
{
    // Joins the two 32-bit halves of a FILETIME into one 64-bit tick count.
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::uint64_t TicksOf(const SYSTEMTIME& st)
{
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);  // an invalid date counts as tick 0, like an untouched result
    return Ticks(ft);
}

} // namespace

void ResetClockZoneCache()
{
    g_zone = TIME_ZONE_INFORMATION{};
    g_bZoneRead = false;
}

int DayOfYear(const SYSTEMTIME& date)
{
    SYSTEMTIME jan1{};
    jan1.wYear = date.wYear;
    jan1.wMonth = 1;
    jan1.wDay = 1;
    const std::uint64_t nDiff = TicksOf(date) - TicksOf(jan1);  // with borrow, as 64-bit ticks
    // The whole-day quotient drops the time of day. For example, noon on February 1 is 31.5 days
    // after January 1 and gives 31.
    return static_cast<int>(static_cast<std::int64_t>(nDiff) / static_cast<std::int64_t>(kFileTimeTicksPerSecond) / 86400);
}

void GetZoneBiases(std::int32_t* pnZoneBias, std::int32_t* pnDaylightBias)
{
    std::int32_t nZone = 0;
    std::int32_t nDaylight = 0;
    if (ReadZone()) {
        // The biases are in minutes and are multiplied by 60 to give seconds. The standard bias
        // counts only when the zone has a standard rule.
        nZone = g_zone.Bias * 60;
        if (g_zone.StandardDate.wMonth != 0)
            nZone += g_zone.StandardBias * 60;
        // The daylight bias is taken relative to the standard bias, because nZone already includes
        // the standard bias.
        if (g_zone.DaylightDate.wMonth != 0 && g_zone.DaylightBias != 0)
            nDaylight = (g_zone.DaylightBias - g_zone.StandardBias) * 60;
    }
    if (pnZoneBias != nullptr)
        *pnZoneBias = nZone;
    if (pnDaylightBias != nullptr)
        *pnDaylightBias = nDaylight;
}

DstTransition ComputeTransition(DstTransitionKind kind, int nYear, const SYSTEMTIME& rule)
{
    // nYear counts from 1900, so 124 (2024) is a leap year, and so is 0 (1900).
    const int* D = (nYear & 3) == 0 ? kLeapYearDays : kCommonYearDays;
    // Months outside 1 to 12 come only from a broken description; keep the table index in range.
    const int m = rule.wMonth < 1 ? 1 : rule.wMonth > 12 ? 12 : rule.wMonth;
    const int k = rule.wDay;
    const int d = rule.wDayOfWeek;
    // The result uses 0 for Sunday. For January 2024 (nYear 124, m 1): -1 + 45260 + 30 - 25562 =
    // 19727, and 19727 % 7 is 1, a Monday.
    const int first = (D[m - 1] + 365 * nYear + ((nYear - 1) >> 2) - 25562) % 7;  // weekday of the 1st
    // Example, the second Sunday of March 2024: the 1st falls on day 5, a Friday. Since 5 > 0, the
    // day is 1 + 59 + (0 - 5) + 7 * 2 = 69, which is March 10.
    int day = first <= d ? 1 + D[m - 1] + (d - first) + 7 * (k - 1) : 1 + D[m - 1] + (d - first) + 7 * k;
    // Occurrence 5 means the last one, so when it runs past the month's last day it moves back a
    // week.
    if (k == 5 && day > D[m])
        day -= 7;
    std::int64_t ms = rule.wMilliseconds
        + 1000LL * (rule.wSecond + 60LL * (rule.wMinute + 60LL * rule.wHour));
    // Only the end is shifted by the daylight bias. A shift past midnight carries into the
    // previous or next day.
    if (kind == DST_END) {
        std::int32_t nDaylightBias = 0;
        GetZoneBiases(nullptr, &nDaylightBias);
        ms += static_cast<std::int64_t>(nDaylightBias) * 1000;
        if (ms < 0) {
            ms += 86400000;
            day -= 1;
        } else if (ms >= 86400000) {
            ms -= 86400000;
            day += 1;
        }
    }
    return DstTransition{nYear, day, ms};
}

bool IsDaylightTime(const std::tm& t)
{
    if (g_bUseDST == 0)
        return false;
    if (!ReadZone())
        return false;
    const SYSTEMTIME& startRule = g_zone.DaylightDate;
    const SYSTEMTIME& endRule = g_zone.StandardDate;
    // Rules given as absolute dates (wYear not 0) are not handled, so they count as no daylight
    // time.
    if (startRule.wYear != 0 || endRule.wYear != 0)
        return false;
    if (startRule.wMonth == 0 || endRule.wMonth == 0 || startRule.wMonth > 12 || endRule.wMonth > 12)
        return false;
    const DstTransition start = ComputeTransition(DST_START, t.tm_year, startRule);
    const DstTransition end = ComputeTransition(DST_END, t.tm_year, endRule);
    const int day = t.tm_yday;
    // Days strictly between the transitions, or strictly outside them, are decided here. Only a
    // transition day falls through to the time-of-day test.
    if (start.nDay < end.nDay) {
        // Northern ordering: daylight time lies inside the year.
        if (day < start.nDay || day > end.nDay)
            return false;
        if (day > start.nDay && day < end.nDay)
            return true;
    } else {
        // Southern ordering: daylight time spans the turn of the year.
        if (day < end.nDay || day > start.nDay)
            return true;
        if (day > end.nDay && day < start.nDay)
            return false;
    }
    const std::int64_t ms = 1000LL * (t.tm_sec + 60LL * t.tm_min + 3600LL * t.tm_hour);
    // At this point day is a transition day. On the start day daylight time begins at start.nMs;
    // otherwise it is the end day, and daylight time lasts until end.nMs.
    if (day == start.nDay)
        return ms >= start.nMs;
    return ms < end.nMs;
}

std::int32_t SecondsSince1970()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Milliseconds are zeroed so that they never affect the seconds count.
    now.wMilliseconds = 0;

    // The 1970 tick count is computed once and kept for the whole run.
    if (!g_bFt1970Known) {
        SYSTEMTIME epoch{};
        epoch.wYear = 1970;
        epoch.wMonth = 1;
        epoch.wDay = 1;
        SystemTimeToFileTime(&epoch, &g_ft1970);
        g_bFt1970Known = true;
    }
    // Local seconds only; the zone and daylight offsets are added below.
    const std::uint64_t nLocal = (TicksOf(now) - Ticks(g_ft1970)) / kFileTimeTicksPerSecond;

    std::tm t{};
    t.tm_sec = now.wSecond;
    t.tm_min = now.wMinute;
    t.tm_hour = now.wHour;
    t.tm_mday = now.wDay;
    t.tm_mon = now.wMonth - 1;
    t.tm_year = now.wYear - 1900;
    t.tm_wday = now.wDayOfWeek;
    // tm_year counts from 1900 and tm_yday from 0, the same conventions ComputeTransition and
    // IsDaylightTime use.
    t.tm_yday = DayOfYear(now);
    t.tm_isdst = 0;

    std::int32_t nZoneBias = 0;
    std::int32_t nDaylightBias = 0;
    GetZoneBiases(&nZoneBias, &nDaylightBias);
    if (IsDaylightTime(t))
        nZoneBias += nDaylightBias;
    // 32-bit wrapping sum, like the counter it stands for.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(nLocal) + static_cast<std::uint32_t>(nZoneBias));
}
