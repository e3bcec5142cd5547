// Time operations of the platform layer over the C library and the system's time-zone data: the
// local wall-clock time, date-to-tick conversion and the zone's description with its daylight
// rule. Any thread (GetTimeZoneInformation reads TZ and the zone files; callers that change TZ
// while it runs must not).
#pragma once

#include "platform/win_types.h"

struct TIME_ZONE_INFORMATION {
    LONG Bias;              // minutes, UTC = local time + Bias
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;  // end of daylight time; wMonth 0 when the zone has no daylight rule
    LONG StandardBias;      // minutes, added to Bias during standard time (always 0 here)
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;  // start of daylight time; wMonth 0 when the zone has no daylight rule
    LONG DaylightBias;      // minutes, added to Bias during daylight time (-60 for most zones)
};

inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;

// FILETIME ticks: 100 ns since 1601-01-01 00:00:00.
inline constexpr unsigned long long kFileTimeTicksPerSecond = 10000000ull;

// The local date and time (the zone of TZ, else /etc/localtime), milliseconds included.
void GetLocalTime(SYSTEMTIME* pTime);

// The date and time as ticks; wDayOfWeek is ignored. FALSE for a field out of range (years 1601
// to 30827).
BOOL SystemTimeToFileTime(const SYSTEMTIME* pTime, FILETIME* pFileTime);

// The zone's rule is the POSIX TZ string: the TZ variable (a zone name or ":file" is looked up as
// a zone file), else the last line of the zone data behind /etc/localtime. Rules of the form
// Mm.w.d[/time] map onto the transition dates (wMonth m, wDay w from 1 to 5, wDayOfWeek d, the
// time of day); Bias is the standard offset and DaylightBias the daylight offset minus the
// standard one. Rules in other forms (Jn, n, times outside 0 to 24 h, no rule) and data that
// cannot be read give the current offset with no daylight rule. Never fails.
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* pInfo);
