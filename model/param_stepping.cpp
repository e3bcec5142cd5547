/*
 * Changes the values that parameter codes name in a ToneDefinition: single steps up and down,
 * repeated steps, typed text parsed into a field, and typed text checked before it is stored.
 * StepParam repeats FineStep or IncreaseParam and DecreaseParam and stops at the first step that
 * changes nothing; StoreTypedParam runs ParseParam on a copy and keeps it only when a frequency
 * stays carried; CheckParamText judges text without touching a definition. Decimals are read under
 * LCNumericScope or with from_chars, so the point is '.' in every locale.
 */
#include "model/param_stepping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "model/c_numeric_locale.h"
#include "platform/base/ascii_case.h"

namespace {

// White space as the C locale knows it.
bool IsCSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

} // namespace

bool IsCarriedFrequency(double dHz, std::int32_t nSampleRate)
{
    // Open range: 0 and half the sample rate are themselves not carried; a rate of 44100 carries
    // values above 0 and below 22050.
    return dHz > 0.0 && dHz < nSampleRate / 2.0;
}

double HighestCarriedFrequency(std::int32_t nSampleRate)
{
    // The largest double below half the rate, the highest value IsCarriedFrequency accepts.
    return std::nextafter(nSampleRate / 2.0, 0.0);
}

void IncreaseParam(ToneDefinition& def, ParamCode code)
{
    int nTone = 0;
    switch (ClassifyParam(code, &nTone)) {
    case PFK_DURATION:
        // Steps of 100 ms below one second, then of 1000 ms: 900 goes to 1000, and 1000 to 2000.
        def.dwDurationMs += def.dwDurationMs < 1000 ? 100u : 1000u;  // wraps like the 32-bit field
        break;
    case PFK_RELATIVE_AMP:
        if (def.cRelativeDb[nTone] < 0)
            ++def.cRelativeDb[nTone];
        break;
    case PFK_NONE:
        break;
    default: {
        // Only the four frequency kinds reach here, so the pointer is not null.
        double& dHz = *FrequencyField(def, code);
        const double dHighest = HighestCarriedFrequency(kSampleRate);
        // A value at or above the top, or NaN, is left as it is; otherwise it rises one semitone,
        // capped at the top.
        if (dHz < dHighest)
            dHz = std::min(dHz * SEMITONE_RATIO, dHighest);
        break;
    }
    }
}

void DecreaseParam(ToneDefinition& def, ParamCode code)
{
    int nTone = 0;
    switch (ClassifyParam(code, &nTone)) {
    case PFK_DURATION:
        // Mirrors the increase: 2000 goes to 1000, 1000 to 900, 200 to 100, and 100 no longer
        // moves.
        if (def.dwDurationMs > 100)
            def.dwDurationMs -= def.dwDurationMs >= 2000 ? 1000u : 100u;
        break;
    case PFK_RELATIVE_AMP:
        // Levels below -89 dB (typed or from a file) stay where they are.
        if (def.cRelativeDb[nTone] >= kAmpStepFloorDb + 1)
            --def.cRelativeDb[nTone];
        break;
    case PFK_NONE:
        break;
    default:
        *FrequencyField(def, code) /= SEMITONE_RATIO;
        break;
    }
}

namespace {

// One fine step of the frequency dHz (FS_ONE_HERTZ or FS_ONE_PERCENT).
void FineStep(double& dHz, bool bUp, FrequencyStep eStep)
{
    const double dHighest = HighestCarriedFrequency(kSampleRate);
    // Capped like IncreaseParam; a one-hertz step down is taken only while the result stays above
    // 0, so 1.0 stays at 1.0.
    if (bUp) {
        if (dHz < dHighest)
            dHz = std::min(eStep == FS_ONE_HERTZ ? dHz + 1.0 : dHz * 1.01, dHighest);
    } else if (eStep == FS_ONE_PERCENT) {
        dHz /= 1.01;
    } else if (dHz - 1.0 > 0.0) {
        dHz -= 1.0;
    }
}

} // namespace

int StepParam(ToneDefinition& def, ParamCode code, bool bUp, int nCount, FrequencyStep eStep)
{
    // Fine steps apply only to frequency codes; other codes, and every semitone step, go through
    // IncreaseParam and DecreaseParam.
    double* pdHz = eStep == FS_SEMITONE ? nullptr : FrequencyField(def, code);
    int nChanged = 0;
    for (; nChanged < nCount; ++nChanged) {
        // Compared as bytes: a NaN frequency equals itself here, as it does not as a double.
        const ToneDefinition before = def;
        if (pdHz != nullptr)
            FineStep(*pdHz, bUp, eStep);
        else if (bUp)
            IncreaseParam(def, code);
        else
            DecreaseParam(def, code);
        // A step that changed nothing ends the loop, so the result counts real changes: a level of
        // -2 stepped up 5 times reaches 0 and returns 2.
        if (std::memcmp(&before, &def, sizeof def) == 0)
            break;
    }
    return nChanged;
}

std::int32_t ReadLong32(LPCWSTR pszText)
{
    // Null, or text with no digits, reads as 0; reading stops at the first character that is not a
    // digit.
    if (pszText == nullptr)
        return 0;
    const wchar_t* p = pszText;
    while (IsCSpace(*p))
        ++p;
    bool bNegative = false;
    if (*p == L'+' || *p == L'-') {
        bNegative = *p == L'-';
        ++p;
    }
    // Accumulate the magnitude and stop growing once it passes 2^31, so any number of digits is
    // read without overflow.
    constexpr std::int64_t kLimit = 2147483648LL;
    std::int64_t nMagnitude = 0;
    while (*p >= L'0' && *p <= L'9') {
        if (nMagnitude <= kLimit)
            nMagnitude = nMagnitude * 10 + (*p - L'0');
        ++p;
    }
    if (bNegative)
        return nMagnitude >= kLimit ? INT32_MIN : static_cast<std::int32_t>(-nMagnitude);
    return nMagnitude >= kLimit ? INT32_MAX : static_cast<std::int32_t>(nMagnitude);
}

int ParseParam(ToneDefinition& def, ParamCode code, LPCWSTR pszText)
{
    if (pszText == nullptr)
        pszText = L"";
    // The text is read twice, as a saturated integer for durations and levels and as a double for
    // frequencies, so "12.7" gives a duration of 12.
    const std::int32_t n = ReadLong32(pszText);
    double d = 0.0;
    int nCount;
    {
        const LCNumericScope cNumbers;
        nCount = std::swscanf(pszText, L"%lf", &d);
    }
    // Text with no number leaves d at 0.0, which is still stored into a frequency field; the
    // returned count is swscanf's, -1 for empty text.
    if (nCount != 1)
        d = 0.0;

    int nTone = 0;
    switch (ClassifyParam(code, &nTone)) {
    case PFK_DURATION:
        // Zero, a negative number or unreadable text sets 1000 ms.
        def.dwDurationMs = n > 0 ? static_cast<DWORD>(n) : 1000u;
        break;
    case PFK_RELATIVE_AMP:
        // Clamped to kAmpTypedFloorDb through 0, so "5" stores 0.
        def.cRelativeDb[nTone] = static_cast<signed char>(n > 0 ? 0 : n < kAmpTypedFloorDb ? kAmpTypedFloorDb : n);
        break;
    case PFK_NONE:
        break;
    default:
        if (std::isfinite(d))
            *FrequencyField(def, code) = d;
        break;
    }
    return nCount;
}

bool StoreTypedParam(ToneDefinition& def, ParamCode code, LPCWSTR pszText)
{
    ToneDefinition typed = def;
    ParseParam(typed, code, pszText);
    const double* pHz = FrequencyField(typed, code);
    // Only frequencies are checked; the other kinds were already clamped by ParseParam and are
    // always stored.
    if (pHz != nullptr && !IsCarriedFrequency(*pHz, kSampleRate))
        return false;
    def = typed;
    return true;
}

LPCWSTR ParamUnit(ParamCode code)
{
    switch (ClassifyParam(code)) {
    case PFK_NONE:
        return L"";
    case PFK_RELATIVE_AMP:
        return L"dB";
    case PFK_DURATION:
        return L"ms";
    default:
        return L"Hz";
    }
}

ParamTextCheck CheckParamText(ParamCode code, LPCWSTR pszText)
{
    const ParamFieldKind eKind = ClassifyParam(code);
    if (eKind == PFK_NONE || pszText == nullptr)
        return PTC_NOT_A_NUMBER;
    const bool bWhole = eKind == PFK_RELATIVE_AMP || eKind == PFK_DURATION;
    const wchar_t* p = pszText;
    while (IsCSpace(*p))
        ++p;
    // The number's characters, ASCII by construction, for from_chars (which takes no '+').
    std::string number;
    bool bFraction = false;
    if (*p == L'+' || *p == L'-') {
        if (*p == L'-')
            number += '-';
        ++p;
    }
    const auto takeDigits = [&p, &number] {
        std::size_t n = 0;
        for (; *p >= L'0' && *p <= L'9'; ++p, ++n)
            number += static_cast<char>(*p);
        return n;
    };
    std::size_t nDigits = takeDigits();
    if (*p == L'.') {
        number += '.';
        ++p;
        bFraction = true;
        // Digits before or after the point both count, so "5." and ".5" are numbers and "." is
        // not.
        nDigits += takeDigits();
    }
    if (nDigits == 0)
        return PTC_NOT_A_NUMBER;
    if (*p == L'e' || *p == L'E') {
        number += 'e';
        ++p;
        // An exponent also marks a fraction, so a duration typed as "1e3" is PTC_NOT_WHOLE.
        bFraction = true;
        if (*p == L'+' || *p == L'-')
            number += static_cast<char>(*p++);
        if (takeDigits() == 0)
            return PTC_NOT_A_NUMBER;
    }
    while (IsCSpace(*p))
        ++p;
    const std::wstring_view unit = ParamUnit(code);
    // The unit is optional and may follow spaces, as in " 440 Hz ".
    if (AsciiStartsWithNoCase(p, unit))
        p += unit.size();
    while (IsCSpace(*p))
        ++p;
    if (*p != L'\0')
        return PTC_NOT_A_NUMBER;
    if (bWhole && bFraction)
        return PTC_NOT_WHOLE;

    double d = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), d);
    // A value beyond the range of double, such as "1e400", makes from_chars report an error and
    // counts as out of range.
    if (result.ec != std::errc() || !std::isfinite(d))
        return PTC_OUT_OF_RANGE;
    if (!bWhole && !IsCarriedFrequency(d, kSampleRate))
        return PTC_OUT_OF_RANGE;
    if (eKind == PFK_RELATIVE_AMP && (d > 0.0 || d < kAmpTypedFloorDb))
        return PTC_OUT_OF_RANGE;
    // The range 1 to INT32_MAX matches the values ParseParam stores unchanged.
    if (eKind == PFK_DURATION && (d < 1.0 || d > 2147483647.0))
        return PTC_OUT_OF_RANGE;
    return PTC_OK;
}
