// Stepping a value up or down and storing a typed value, for the field a ParamCode names.
// Frequencies step by a semitone, relative levels by 1 dB (down to -90 dB), the duration by
// 100 ms below 1000 ms and by 1000 ms above. User-interface thread (and the command-line tool).
#pragma once

#include <cstdint>

#include "model/param_code.h"
#include "model/tone_definition.h"

// The double nearest 2^(1/12).
inline constexpr double SEMITONE_RATIO = 1.0594630943592953;

// Relative-level limits: stepping stops at 0 dB and -90 dB; typed values are held to -127..0 dB.
inline constexpr int kAmpStepFloorDb = -90;
inline constexpr int kAmpTypedFloorDb = -127;

// The frequencies a sound of nSampleRate frames per second (kSampleRate for every sound the
// record makes) can carry: above 0 Hz and below half the rate; anything else plays as silence or
// as an alias. Typed and stepped frequencies are held to it; files that hold others still load.
bool IsCarriedFrequency(double dHz, std::int32_t nSampleRate);
// The highest frequency below half of nSampleRate, Hz: where stepping up stops.
double HighestCarriedFrequency(std::int32_t nSampleRate);

// A code that names nothing changes nothing. Neither looks at the flags. A frequency steps up to
// HighestCarriedFrequency(kSampleRate) at most; one already there or above it stays.
void IncreaseParam(ToneDefinition& def, ParamCode code);
void DecreaseParam(ToneDefinition& def, ParamCode code);

// The most steps one StepParam call takes (the command line's COUNT).
inline constexpr int kMaxStepCount = 100000;
// How far one step moves a frequency: the semitone of Increase and Decrease, or a fine step of
// 1 Hz or 1 % (a division by 1.01 down). Fine steps stay within the carried range: up to
// HighestCarriedFrequency(kSampleRate), and a 1 Hz step down only while it leaves more than 0 Hz.
enum FrequencyStep { FS_SEMITONE, FS_ONE_HERTZ, FS_ONE_PERCENT };
// Steps the value up (bUp) or down nCount times, a frequency by eStep (levels and durations
// always by their own step), and stops as soon as a step leaves the definition as it was (a
// frequency at 0, at the highest carried one or NaN; a level at its limit), so that a large count
// costs no more than the steps that change something. Returns the steps that did.
int StepParam(ToneDefinition& def, ParamCode code, bool bUp, int nCount, FrequencyStep eStep = FS_SEMITONE);

// Stores the value read from pszText in the field code names; returns what the "%lf" reading
// returned: 1 when the text begins with a number, 0 when it does not, -1 when it is empty or blank.
// Durations and levels take the whole-number reading (ReadLong32), frequencies the "%lf" reading,
// both with a decimal point whatever the locale. A frequency that reads as NaN or an infinity
// leaves the stored frequency unchanged: it could only make a silent, meaningless row.
int ParseParam(ToneDefinition& def, ParamCode code, LPCWSTR pszText);
// The edit dialog's rule: ParseParam, unless the frequency it leaves is not IsCarriedFrequency at
// kSampleRate; then def stays as it was and the result is false.
bool StoreTypedParam(ToneDefinition& def, ParamCode code, LPCWSTR pszText);

// The command line's stricter reading of a typed value, checked before ParseParam stores it: a
// decimal number (a sign, a point and an exponent allowed; whole numbers only for levels and
// durations) optionally followed by the value's own unit (ParamUnit, any case), blanks around
// either allowed. PTC_OK means ParseParam then stores exactly the number written.
enum ParamTextCheck {
    PTC_OK,
    PTC_NOT_A_NUMBER,  // anything else: no number, other text after it, another unit
    PTC_NOT_WHOLE,     // a fraction or an exponent for a level or a duration
    PTC_OUT_OF_RANGE,  // a level outside kAmpTypedFloorDb..0 dB, a duration outside 1..2^31 - 1 ms,
                       // a frequency that is not IsCarriedFrequency at kSampleRate
};
ParamTextCheck CheckParamText(ParamCode code, LPCWSTR pszText);
// The unit of the value code names: L"Hz", L"dB" or L"ms"; L"" when it names none.
LPCWSTR ParamUnit(ParamCode code);

// Optional leading white space and sign, then decimal digits up to the first other character;
// 0 when there are none. Values beyond the 32-bit range saturate at -2^31 and 2^31 - 1 (the
// reading of a 32-bit long, whatever the width of long here).
std::int32_t ReadLong32(LPCWSTR pszText);
