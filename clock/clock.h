// The clock: the current time as seconds since 1970-01-01 00:00:00 UTC, worked out from the local
// wall-clock time and the zone's description with its own daylight-saving arithmetic. It seeds
// the noise generators. User-interface thread only: the zone cache has no lock.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/win_types.h"

// The daylight-saving switch, initially 1; 0 turns every daylight adjustment off.
extern "C" std::int32_t g_bUseDST;

enum DstTransitionKind {
    DST_START,  // start of daylight time (the zone's DaylightDate)
    DST_END,    // end of daylight time (the zone's StandardDate), moved by the daylight bias
};

struct DstTransition {
    int nYear;          // years since 1900
    int nDay;           // day of the year, 0 = January 1
    std::int64_t nMs;   // milliseconds into that day
};

// Local seconds since 1970 plus the zone's offset to UTC, the daylight offset included when the
// local time falls in daylight time; 32-bit arithmetic. Milliseconds never matter.
std::int32_t SecondsSince1970();

// Whether a broken-down local time (tm_year, tm_yday, tm_hour, tm_min, tm_sec) falls in the
// zone's daylight time. Rules given as absolute dates (wYear not 0) are not supported: false.
bool IsDaylightTime(const std::tm& t);

// The zone bias (Bias, plus StandardBias when the zone has a standard rule) and the daylight
// bias (DaylightBias - StandardBias, or 0 without a daylight rule), both in seconds; either
// pointer may be null. Both are 0 while the zone description cannot be read.
void GetZoneBiases(std::int32_t* pnZoneBias, std::int32_t* pnDaylightBias);

// The day and time of a transition in year nYear (since 1900) for a rule of month wMonth (1 to
// 12), occurrence wDay (1 to 5, 5 = the last) of weekday wDayOfWeek, and its time of day. A year
// is a leap year here when nYear & 3 is 0. The end is moved by the daylight bias.
DstTransition ComputeTransition(DstTransitionKind kind, int nYear, const SYSTEMTIME& rule);

// Day of the year of a date, 0 for January 1.
int DayOfYear(const SYSTEMTIME& date);

// Forgets the zone description read so far, so that the next call reads it again (the clock
// otherwise keeps it for the whole run). For tests.
void ResetClockZoneCache();
