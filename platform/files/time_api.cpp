/*
 * Provides Windows-style local time, SYSTEMTIME-to-FILETIME conversion and time zone queries on a
 * POSIX system. GetTimeZoneInformation calls FindZoneRule to get the POSIX rule string the C
 * library follows: the footer of a zone file named by TZ or /etc/localtime, or TZ itself.
 * LRuleParser parses that string into a ZoneRule, which is then mapped onto TIME_ZONE_INFORMATION.
 * If no rule is found or it fails to parse, only the offset localtime_r reports for now is
 * returned. GetLocalTime and GetTimeZoneInformation both call tzset first, so a TZ changed since
 * the last call is followed.
 */
#include "platform/files/time_api.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

bool IsLeapYear(int y)
{
    // Gregorian rule: 1900 is not a leap year but 2000 is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must already be 1..12. SystemTimeToFileTime checks the month before calling this, and the
    // short-circuit || keeps kDays from being indexed out of range.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1601-01-01 to y-m-d in the Gregorian calendar.
std::int64_t DaysSince1601(int y, int m, int d)
{
    // Shift the year to start in March so that the leap day ends it.
    const std::int64_t yy = m <= 2 ? y - 1 : y;
    // An era is a 400-year cycle of 146097 days. yy is non-negative for every accepted year, so
    // the truncating division acts as floor.
    const std::int64_t era = yy / 400;
    const std::int64_t yoe = yy - era * 400;
    // Counts months from March: March gives 0, January 10, February 11.
    const std::int64_t mp = (m + 9) % 12;
    // (153*mp+2)/5 is the number of days before month mp in a March-based year; for example, mp=10
    // gives 306.
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    // A year's own leap day falls at the end of its March-based year, so it is counted only from
    // the following year on.
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Trace for 1601-01-01: yy=1600, era=4, yoe=0, doy=306, giving 4*146097+306=584694, so the
    // function returns 0.
    const std::int64_t daysSince0000 = era * 146097 + doe;  // days from 0000-03-01
    // 1601-01-01 lies 584694 days after 0000-03-01.
    return daysSince0000 - 584694;
}

// ---- POSIX TZ rule strings ----------------------------------------------------------------

struct ZoneRule {
    std::string standardName;
    std::string daylightName;
    // TZ offsets are positive west of UTC, so "EST5" gives 18000.
    long nStdOffset = 0;  // seconds west of UTC (the sign of the TZ string)
    // Uses the same west-positive sign as nStdOffset.
    long nDstOffset = 0;
    bool bHasDaylight = false;
    // Recurring form: wMonth is the month, wDay the week (1..5, 5 meaning last), wDayOfWeek the
    // day; wYear stays 0.
    SYSTEMTIME start{};
    SYSTEMTIME end{};
};

// A single-pass cursor over a string_view, so the text must outlive the parser.
class LRuleParser {
public:
    explicit LRuleParser(std::string_view text) : m_text(text) {}

    // Grammar: std offset [dst [offset] ,start,end]. For "EST5EDT,M3.2.0,M11.1.0" this gives std
    // 18000, dst 14400, and transitions in March week 2 and November week 1, both at 02:00. A zone
    // without a daylight name succeeds with bHasDaylight false.
    bool Parse(ZoneRule& rule)
    {
        if (!ParseName(rule.standardName) || !ParseOffset(rule.nStdOffset))
            return false;
        if (AtEnd())
            return true;
        if (!ParseName(rule.daylightName))
            return false;
        // The default DST offset is one hour ahead of standard; it is kept when a comma follows
        // the name directly.
        rule.nDstOffset = rule.nStdOffset - 3600;
        if (!AtEnd() && Peek() != ',' && !ParseOffset(rule.nDstOffset))
            return false;
        // A daylight name without transition rules leaves the rules to the C library's default;
        // that is not a form mapped here.
        if (AtEnd() || Peek() != ',')
            return false;
        ++m_nPos;
        if (!ParseDate(rule.start) || AtEnd() || Peek() != ',')
            return false;
        ++m_nPos;
        // Any text after the end rule rejects the whole string.
        if (!ParseDate(rule.end) || !AtEnd())
            return false;
        rule.bHasDaylight = true;
        return true;
    }

private:
    bool AtEnd() const { return m_nPos >= m_text.size(); }
    // Valid only when !AtEnd(); every caller checks that first.
    char Peek() const { return m_text[m_nPos]; }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    bool ParseName(std::string& name)
    {
        const std::size_t nStart = m_nPos;
        // A quoted name such as <+03> may contain digits and signs, but it must not be empty.
        if (!AtEnd() && Peek() == '<') {
            const std::size_t nClose = m_text.find('>', m_nPos);
            if (nClose == std::string_view::npos)
                return false;
            name = std::string(m_text.substr(nStart + 1, nClose - nStart - 1));
            m_nPos = nClose + 1;
            return !name.empty();
        }
        while (!AtEnd() && IsAlpha(Peek()))
            ++m_nPos;
        name = std::string(m_text.substr(nStart, m_nPos - nStart));
        // Unquoted names need at least three letters.
        return name.size() >= 3;
    }

    // Requires at least one digit and stops as soon as the value exceeds nMax, so n cannot
    // overflow.
    bool ParseNumber(long& n, long nMax)
    {
        if (AtEnd() || !IsDigit(Peek()))
            return false;
        n = 0;
        while (!AtEnd() && IsDigit(Peek())) {
            n = n * 10 + (Peek() - '0');
            if (n > nMax)
                return false;
            ++m_nPos;
        }
        return true;
    }

    // [+-]hh[:mm[:ss]] in seconds.
    bool ParseTime(long& nSeconds, long nMaxHours)
    {
        long nSign = 1;
        // A sign is accepted here even for transition times; ParseDate then rejects negative
        // results.
        if (!AtEnd() && (Peek() == '+' || Peek() == '-')) {
            nSign = Peek() == '-' ? -1 : 1;
            ++m_nPos;
        }
        long h = 0, m = 0, s = 0;
        if (!ParseNumber(h, nMaxHours))
            return false;
        if (!AtEnd() && Peek() == ':') {
            ++m_nPos;
            if (!ParseNumber(m, 59))
                return false;
            if (!AtEnd() && Peek() == ':') {
                ++m_nPos;
                if (!ParseNumber(s, 59))
                    return false;
            }
        }
        // For example, "-5:30" gives -19800.
        nSeconds = nSign * (h * 3600 + m * 60 + s);
        return true;
    }

    bool ParseOffset(long& nSeconds) { return ParseTime(nSeconds, 24); }

    // Only Mm.w.d[/time] with a time of day from 0:00 up to, not including, 24:00.
    bool ParseDate(SYSTEMTIME& date)
    {
        if (AtEnd() || Peek() != 'M')
            return false;
        ++m_nPos;
        long m = 0, w = 0, d = 0;
        if (!ParseNumber(m, 12) || m < 1 || AtEnd() || Peek() != '.')
            return false;
        ++m_nPos;
        if (!ParseNumber(w, 5) || w < 1 || AtEnd() || Peek() != '.')
            return false;
        ++m_nPos;
        if (!ParseNumber(d, 6))
            return false;
        // With no /time, the transition is at 02:00:00.
        long nTime = 2 * 3600;
        if (!AtEnd() && Peek() == '/') {
            ++m_nPos;
            // The hour bound of 167 allows parsing, but only [00:00, 24:00) is kept; "/25" parses
            // to 90000 and is rejected.
            if (!ParseTime(nTime, 167) || nTime < 0 || nTime >= 24 * 3600)
                return false;
        }
        date = SYSTEMTIME{};
        date.wMonth = static_cast<WORD>(m);
        date.wDay = static_cast<WORD>(w);
        date.wDayOfWeek = static_cast<WORD>(d);
        date.wHour = static_cast<WORD>(nTime / 3600);
        date.wMinute = static_cast<WORD>(nTime / 60 % 60);
        date.wSecond = static_cast<WORD>(nTime % 60);
        return true;
    }

    std::string_view m_text;
    std::size_t m_nPos = 0;
};

// The footer of version 2 and later zone files: the last line, the zone's rule for all times
// after the file's transitions.
bool ReadZoneFileRule(const std::string& path, std::string& rule)
{
    std::FILE* pFile = std::fopen(path.c_str(), "rb");
    if (pFile == nullptr)
        return false;
    std::string data;
    char buffer[8192];
    std::size_t n;
    // Reading stops once about 4 MiB are held; a longer file is then cut, and the trailing-newline
    // check usually fails.
    while ((n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0 && data.size() < (1u << 22))
        data.append(buffer, n);
    std::fclose(pFile);
    // Needs the "TZif" magic, a version byte of '2' or higher, and a final newline.
    if (data.size() < 6 || data.compare(0, 4, "TZif") != 0 || data[4] < '2' || data.back() != '\n')
        return false;
    // The footer lies between the last two newlines; searching from size-2 skips the final one. An
    // empty footer yields an empty rule, which Parse rejects.
    const std::size_t nStart = data.rfind('\n', data.size() - 2);
    if (nStart == std::string::npos)
        return false;
    rule = data.substr(nStart + 1, data.size() - nStart - 2);
    return true;
}

std::string ZoneFilePath(const char* pszName)
{
    // pszName must not be null. An absolute path is used unchanged; anything else is looked up
    // under TZDIR or the default directory.
    if (pszName[0] == '/')
        return pszName;
    const char* pszDir = std::getenv("TZDIR");
    return std::string(pszDir != nullptr && pszDir[0] != '\0' ? pszDir : "/usr/share/zoneinfo") + "/" + pszName;
}

// The rule string the C library follows: TZ as a zone file first, then as a rule.
bool FindZoneRule(std::string& rule)
{
    const char* pszTz = std::getenv("TZ");
    // With TZ unset, the zone comes from /etc/localtime.
    if (pszTz == nullptr)
        return ReadZoneFileRule("/etc/localtime", rule);
    if (pszTz[0] == '\0') {
        rule = "UTC0";
        return true;
    }
    // A leading ':' means TZ names a zone file only. Otherwise a string such as "EST5EDT" is tried
    // as a file first, then used as a rule string.
    const bool bFileOnly = pszTz[0] == ':';
    const char* pszName = bFileOnly ? pszTz + 1 : pszTz;
    if (pszName[0] != '\0' && ReadZoneFileRule(ZoneFilePath(pszName), rule))
        return true;
    if (bFileOnly)
        return false;
    rule = pszName;
    return true;
}

void CopyName(const std::string& name, WCHAR (&target)[32])
{
    std::size_t i = 0;
    // Copies at most 31 characters, leaving room for the terminator, and widens each byte without
    // conversion.
    for (; i < name.size() && i < 31; ++i)
        target[i] = static_cast<unsigned char>(name[i]);  // zone abbreviations are ASCII
    target[i] = L'\0';
}

} // namespace

void GetLocalTime(SYSTEMTIME* pTime)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::tzset();  // follow a TZ changed since the last call
    std::tm t{};
    ::localtime_r(&now.tv_sec, &t);
    pTime->wYear = static_cast<WORD>(t.tm_year + 1900);
    pTime->wMonth = static_cast<WORD>(t.tm_mon + 1);
    pTime->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    pTime->wDay = static_cast<WORD>(t.tm_mday);
    pTime->wHour = static_cast<WORD>(t.tm_hour);
    pTime->wMinute = static_cast<WORD>(t.tm_min);
    // tm_sec can be 60 during a leap second; it is clamped to 59.
    pTime->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);  // no leap second here
    pTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* pTime, FILETIME* pFileTime)
{
    if (pTime == nullptr || pFileTime == nullptr)
        return FALSE;
    const SYSTEMTIME& st = *pTime;
    // wDayOfWeek is not checked and plays no part in the result.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1
        || st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59
        || st.wMilliseconds > 999)
        return FALSE;
    const std::int64_t nDays = DaysSince1601(st.wYear, st.wMonth, st.wDay);
    // Milliseconds since 1601; for example, 1601-01-01 00:00:00.001 gives 1.
    const std::uint64_t nMs = static_cast<std::uint64_t>(nDays) * 86400000ull
        + ((static_cast<std::uint64_t>(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000ull + st.wMilliseconds;
    // Converts to 100-nanosecond ticks, so 1 ms becomes 10000. Year 30827 still fits in 64 bits.
    const std::uint64_t nTicks = nMs * 10000ull;
    pFileTime->dwLowDateTime = static_cast<DWORD>(nTicks);
    pFileTime->dwHighDateTime = static_cast<DWORD>(nTicks >> 32);
    return TRUE;
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* pInfo)
{
    if (pInfo == nullptr)
        return TIME_ZONE_ID_INVALID;
    *pInfo = TIME_ZONE_INFORMATION{};
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);

    std::string text;
    ZoneRule rule;
    if (FindZoneRule(text) && LRuleParser(text).Parse(rule)) {
        // Bias is in minutes with the TZ sign: EST5 gives 300.
        pInfo->Bias = static_cast<LONG>(rule.nStdOffset / 60);
        CopyName(rule.standardName, pInfo->StandardName);
        if (!rule.bHasDaylight)
            return TIME_ZONE_ID_UNKNOWN;
        CopyName(rule.daylightName, pInfo->DaylightName);
        // For EST5EDT this is (14400-18000)/60 = -60.
        pInfo->DaylightBias = static_cast<LONG>((rule.nDstOffset - rule.nStdOffset) / 60);
        // DaylightDate is the rule's start of daylight time, and StandardDate is its end.
        pInfo->DaylightDate = rule.start;
        pInfo->StandardDate = rule.end;
        return t.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
    }
    // Only a seed depends on this: the offset in force now, without a daylight rule.
    pInfo->Bias = static_cast<LONG>(-t.tm_gmtoff / 60);
    // tm_zone may be null, in which case StandardName stays empty.
    if (t.tm_zone != nullptr)
        CopyName(t.tm_zone, pInfo->StandardName);
    return TIME_ZONE_ID_UNKNOWN;
}
