/*
 * Tests parameter stepping and typed-value handling on ToneDefinition records that start from
 * their defaults (1000 Hz, 0 dB, 1000 ms). Expected texts are built through Value with
 * FormatParamValue, so many cases check formatting as well. Stepping is checked one call at a time
 * and over long StepParam runs that must stop early. Typed text is checked at three levels: the
 * loose reading of ReadLong32 and ParseParam, the stricter CheckParamText, and the range rule of
 * StoreTypedParam. Several cases compare the whole record byte for byte with memcmp against a
 * copy, to prove that only the addressed field moved.
 */
#include "model/param_stepping.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/wide_text.h"

namespace {

// Formats into a kParamTextSize buffer and copies the result into a std::wstring, so the text
// outlives the buffer and compares with == against literals.
std::wstring Value(const ToneDefinition& def, ParamCode code)
{
    wchar_t sz[kParamTextSize];
    return FormatParamValue(def, code, sz);
}

TEST(StepParam, SemitoneStepsOnEveryFrequencyGroup)
{
    for (ParamCode code : {256u, 527u, 768u, 1039u}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        ToneDefinition def;
        def.wFlags = TDF_STEREO;
        IncreaseParam(def, code);
        // 1000 Hz x SEMITONE_RATIO = 1059.463..., shown with two decimals; the step down divides
        // instead: 1000 / 1.05946 = 943.874..., giving 943.87Hz.
        EXPECT_EQ(Value(def, code), L"1059.46Hz");
        // Reset to the defaults so the step down starts from 1000 Hz again, not from 1059.46 Hz.
        def = ToneDefinition{};
        def.wFlags = TDF_STEREO;
        DecreaseParam(def, code);
        EXPECT_EQ(Value(def, code), L"943.87Hz");
    }
    ToneDefinition def;
    // Twelve semitones double the frequency, 1000 x (2^(1/12))^12 = 2000, and the two-decimal text
    // hides the rounding that each multiplication adds.
    for (int i = 0; i < 12; ++i)
        IncreaseParam(def, 256);
    EXPECT_EQ(Value(def, 256), L"2000.00Hz");
    for (int i = 0; i < 12; ++i)
        DecreaseParam(def, 256);
    EXPECT_EQ(Value(def, 256), L"1000.00Hz");
    // Only the addressed entry moves.
    EXPECT_EQ(def.dStartFreq[1], 1000.0);
    EXPECT_EQ(def.dEndFreq[0], 1000.0);
}

TEST(StepParam, DurationThresholds)
{
    struct Case {
        DWORD from;
        DWORD up;
        DWORD down;
    };
    // Read from the table: the step up is 1000 ms from 1000 ms on and 100 ms below that (900 ->
    // 1000, 1999 -> 2999). The step down is 1000 ms only while the result stays at 1000 ms or more
    // (2000 -> 1000, 1999 -> 1899), and 100 ms otherwise. A value of 100 ms or less stays where it
    // is on the way down (101 -> 1, 100 -> 100). 4294967000 + 1000 passes 2^32 and wraps to 704.
    const Case cases[] = {
        {1000, 2000, 900}, {900, 1000, 800}, {2000, 3000, 1000}, {150, 250, 50},  {101, 201, 1},
        {100, 200, 100},   {50, 150, 50},    {1500, 2500, 1400}, {1400, 2400, 1300}, {1999, 2999, 1899},
        {0, 100, 0},       {4294967000u, 704u /* wraps like the field */, 4294966000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        ToneDefinition def;
        def.dwDurationMs = c.from;
        IncreaseParam(def, PC_DURATION);
        EXPECT_EQ(def.dwDurationMs, c.up) << "up";
        def.dwDurationMs = c.from;
        DecreaseParam(def, PC_DURATION);
        EXPECT_EQ(def.dwDurationMs, c.down) << "down";
    }
    // On the grid the two steps undo each other.
    ToneDefinition def;
    def.dwDurationMs = 900;
    std::vector<DWORD> seen;
    for (int i = 0; i < 3; ++i) {
        IncreaseParam(def, PC_DURATION);
        seen.push_back(def.dwDurationMs);
    }
    for (int i = 0; i < 3; ++i) {
        DecreaseParam(def, PC_DURATION);
        seen.push_back(def.dwDurationMs);
    }
    // From 900 the first step is 100 ms to reach 1000, then the steps are 1000 ms. Coming down
    // from 2000 the 1000 ms step lands on 1000, and from 1000 only a 100 ms step is left, back to
    // 900.
    EXPECT_EQ(seen, (std::vector<DWORD>{1000, 2000, 3000, 2000, 1000, 900}));
}

TEST(StepParam, RelativeAmplitudeLimits)
{
    struct Case {
        int from;
        int up;
        int down;
    };
    // Stepping up stops at 0 dB and stepping down stops at kAmpStepFloorDb (-90). A value already
    // below that floor, such as -127 or -128, stays where it is going down but still climbs by 1
    // dB going up.
    const Case cases[] = {{0, 0, -1}, {-1, 0, -2}, {-89, -88, -90}, {-90, -89, -90}, {-127, -126, -127},
                          {-128, -127, -128}, {5, 5, 4} /* from a file: above 0 stays on the way up */};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        ToneDefinition def;
        // The cast keeps -128 and 5, values that a file can hold but typed input cannot.
        def.cRelativeDb[7] = static_cast<signed char>(c.from);
        // PC_RELATIVE_AMP + 7 addresses cRelativeDb[7], the level that the assertions below read.
        IncreaseParam(def, PC_RELATIVE_AMP + 7);
        EXPECT_EQ(def.cRelativeDb[7], c.up) << "up";
        def.cRelativeDb[7] = static_cast<signed char>(c.from);
        DecreaseParam(def, PC_RELATIVE_AMP + 7);
        EXPECT_EQ(def.cRelativeDb[7], c.down) << "down";
    }
}

TEST(StepParam, CodesThatNameNothingChangeNothing)
{
    const ToneDefinition before;
    // None of these codes may change a single byte of the record, through either stepping or
    // parsing.
    for (ParamCode code : {0u, 255u, 272u, 511u, 1296u, 1535u, 1537u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        ToneDefinition def;
        IncreaseParam(def, code);
        DecreaseParam(def, code);
        // ParseParam reports 1 for "5" even though nothing is stored, because it returns the
        // result of the reading, not whether a field changed.
        EXPECT_EQ(ParseParam(def, code, L"5"), 1);
        EXPECT_EQ(std::memcmp(&def, &before, sizeof def), 0);
    }
}

TEST(StepParam, StopsOnceTheValueNoLongerChanges)
{
    struct Case {
        const char* pszName;
        ParamCode code;
        bool bUp;
        double dFrom;  // the frequency or the level (dB) to start from
        int nChanged;  // steps that changed the value; -1: some, fewer than the count
        double dTo;    // where it ends; for "down to 0", at most this (the smallest numbers stop short of it)
    };
    const double inf = std::numeric_limits<double>::infinity();
    // kMaxStepCount is far more than any of these runs needs: from 1000 Hz, roughly 13,000
    // semitone divisions reach the smallest doubles. A result below the count therefore proves
    // that the run stopped early.
    const Case cases[] = {
        {"frequency up to the highest the output carries", 256, true, 1000.0, -1, HighestCarriedFrequency(kSampleRate)},
        {"frequency down to 0", 256, false, 1000.0, -1, 1e-300},
        {"frequency at infinity", 256, true, inf, 0, inf},
        {"frequency above half the rate, from a file", 256, true, kSampleRate * 0.75, 0, kSampleRate * 0.75},
        {"frequency at 0", 256, false, 0.0, 0, 0.0},
        {"level down to its floor", 1280, false, 0.0, 90, -90.0},
        {"level at 0 dB", 1280, true, 0.0, 0, 0.0},
        {"level up from -30 dB", 1280, true, -30.0, 30, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ToneDefinition def;
        // Code 1280 is the only level case here and is written to cRelativeDb[0]; every other case
        // writes dStartFreq[0].
        const bool bLevel = c.code == 1280;
        if (bLevel)
            def.cRelativeDb[0] = static_cast<signed char>(c.dFrom);
        else
            def.dStartFreq[0] = c.dFrom;
        const int nChanged = StepParam(def, c.code, c.bUp, kMaxStepCount);
        if (c.nChanged >= 0)
            EXPECT_EQ(nChanged, c.nChanged);
        else
            EXPECT_LT(nChanged, kMaxStepCount);
        // Dividing a tiny double by the semitone ratio ends up rounding back to the same value
        // instead of reaching 0, so a frequency stepped down is only checked to be at most dTo.
        if (!c.bUp && !bLevel && c.dFrom > 0)
            EXPECT_LE(def.dStartFreq[0], c.dTo);
        else
            EXPECT_EQ(bLevel ? def.cRelativeDb[0] : def.dStartFreq[0], c.dTo);
        EXPECT_EQ(StepParam(def, c.code, c.bUp, 1), 0) << "it stopped where no step changes it";
    }
    // A NaN frequency is a value that no step changes; a duration keeps changing to the count.
    ToneDefinition def;
    def.dStartFreq[0] = std::nan("");
    // Ten steps up from a NaN report no change, even though a NaN compares unequal even to itself.
    EXPECT_EQ(StepParam(def, 256, true, 10), 0);
    EXPECT_EQ(StepParam(def, PC_DURATION, true, 7), 7);
    // Seven 1000 ms steps from the default 1000 ms give 8000. Durations have no upper stop, as the
    // wrap case above shows.
    EXPECT_EQ(def.dwDurationMs, 8000u);
}

// Fine steps move a frequency by 1 Hz or 1 % (a division by 1.01 down), within the carried range:
// up to the highest below half the rate, and 1 Hz down only while more than 0 Hz is left.
TEST(StepParam, FineStepsOfAFrequency)
{
    struct Case {
        const char* pszName;
        FrequencyStep eStep;
        bool bUp;
        double dFrom;
        int nCount;
        int nChanged;
        double dTo;
    };
    const double dHighest = HighestCarriedFrequency(kSampleRate);
    // Traces: 2.5 -> 1.5 -> 0.5, and the next 1 Hz step would leave -0.5, so two steps change the
    // value. dHighest - 1.5 -> dHighest - 0.5, then the step is cut to dHighest. 22000 x 1.01 =
    // 22220 passes half of 44100 (22050), so the one change lands on dHighest.
    const Case cases[] = {
        {"1 Hz up", FS_ONE_HERTZ, true, 1000.0, 3, 3, 1003.0},
        {"1 Hz down", FS_ONE_HERTZ, false, 1000.0, 3, 3, 997.0},
        {"1 Hz down stops above 0", FS_ONE_HERTZ, false, 2.5, 10, 2, 0.5},
        {"1 Hz up stops below half the rate", FS_ONE_HERTZ, true, dHighest - 1.5, 10, 2, dHighest},
        {"1 % up", FS_ONE_PERCENT, true, 1000.0, 2, 2, 1000.0 * 1.01 * 1.01},
        {"1 % down", FS_ONE_PERCENT, false, 1000.0, 1, 1, 1000.0 / 1.01},
        {"1 % up stops below half the rate", FS_ONE_PERCENT, true, 22000.0, 10, 1, dHighest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ToneDefinition def;
        def.dEndFreqRight[3] = c.dFrom;  // tone 4's end right frequency
        const ToneDefinition before = def;
        EXPECT_EQ(StepParam(def, 1027, c.bUp, c.nCount, c.eStep), c.nChanged);
        // The comparison allows last-place rounding differences between the product in the table
        // and the one StepParam builds.
        EXPECT_DOUBLE_EQ(def.dEndFreqRight[3], c.dTo);
        // Putting the starting value back lets one memcmp show that no other byte of the record
        // moved.
        def.dEndFreqRight[3] = c.dFrom;
        EXPECT_EQ(std::memcmp(&def, &before, sizeof def), 0) << "only that field changed";
    }
}

TEST(ReadLong32, ReadsLikeA32BitLong)
{
    struct Case {
        const wchar_t* pszText;
        std::int32_t n;
    };
    // A sign must be followed directly by digits, so "- 5" reads as 0. Reading stops at a point or
    // an exponent: "2.5" gives 2 and "1e3" gives 1. Leading zeros add nothing to the value, so a
    // long zero-padded text still reads as -12.
    const Case cases[] = {
        {L"", 0},
        {L"abc", 0},
        {L"  \t42xyz", 42},
        {L"+7", 7},
        {L"-6dB", -6},
        {L"2.5", 2},
        {L"- 5", 0},
        {L"1e3", 1},
        {L"2147483647", 2147483647},
        {L"2147483648", INT32_MAX},
        {L"-2147483648", INT32_MIN},
        {L"-2147483649", INT32_MIN},
        {L"99999999999999999999999999", INT32_MAX},
        {L"-000000000000000000000000012", -12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadLong32(c.pszText), c.n) << std::wstring(c.pszText).size();
}

TEST(ParseParam, TypedTexts)
{
    // A 300-digit number exceeds every 32-bit limit, and as a double it reads as 1e300.
    const std::wstring digits300(300, L'9');
    struct Case {
        ParamCode code;
        std::wstring text;
        int nResult;
        double dHz;      // expected frequency (code 256), ignored otherwise
        DWORD dwMs;      // expected duration (code 1536)
        int nDb;         // expected level (code 1281)
    };
    // ParseParam does not hold frequencies to the carried range: "-50" is stored as written.
    // Durations of 0 or below leave the default of 1000 ms, and a huge duration saturates through
    // ReadLong32. Levels are held to kAmpTypedFloorDb..0, so "12" becomes 0 and "-200" becomes
    // -127.
    const Case cases[] = {
        {256, L"abc", 0, 0.0, 0, 0},
        {256, L"", -1, 0.0, 0, 0},
        {256, L"   ", -1, 0.0, 0, 0},
        {256, L"1e3", 1, 1000.0, 0, 0},
        {256, L"440Hz", 1, 440.0, 0, 0},
        {256, L"-50", 1, -50.0, 0, 0},
        {256, L"1000.00Hz", 1, 1000.0, 0, 0},
        {256, L"  27.5", 1, 27.5, 0, 0},
        {256, L"12,5", 1, 12.0, 0, 0},  // a decimal comma ends the number
        {256, L"0x10", 1, 16.0, 0, 0},
        {256, L"1e-400", 1, 0.0, 0, 0},
        {256, digits300, 1, 1e300, 0, 0},
        {1536, L"0", 1, 0, 1000, 0},
        {1536, L"-5", 1, 0, 1000, 0},
        {1536, L"abc", 0, 0, 1000, 0},
        {1536, L"2.5", 1, 0, 2, 0},
        {1536, L"1000ms", 1, 0, 1000, 0},
        {1536, L"4294967296", 1, 0, 2147483647u, 0},  // saturates at 2^31 - 1, not modulo 2^32
        {1536, digits300, 1, 0, 2147483647u, 0},
        {1536, L"-" + digits300, 1, 0, 1000, 0},
        {1281, L"12", 1, 0, 0, 0},
        {1281, L"-200", 1, 0, 0, -127},
        {1281, L"abc", 0, 0, 0, 0},
        {1281, L"-6dB", 1, 0, 0, -6},
        {1281, L"-6.9", 1, 0, 0, -6},
        {1281, L"-127", 1, 0, 0, -127},
        {1281, L"-4294967295", 1, 0, 0, -127},  // would be +1 if read modulo 2^32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " text '" << Utf8FromWide(c.text.substr(0, 40))
                                        << "' (" << c.text.size() << " characters)");
        ToneDefinition def;
        // A starting level of -3 dB tells a level case that stores 0 apart from one that stores
        // nothing.
        def.cRelativeDb[1] = -3;
        EXPECT_EQ(ParseParam(def, c.code, c.text.c_str()), c.nResult);
        if (c.code == 256) {
            EXPECT_EQ(def.dStartFreq[0], c.dHz);
        } else if (c.code == 1536) {
            EXPECT_EQ(def.dwDurationMs, c.dwMs);
        } else {
            EXPECT_EQ(def.cRelativeDb[1], c.nDb);
        }
    }
}

TEST(ParseParam, NonFiniteFrequencyLeavesTheValue)
{
    // "1e999" and "-1e999" overflow to infinities when read. Each of these texts is a number to
    // the reading, so the result is 1 while the field keeps 123 Hz.
    for (const wchar_t* psz : {L"nan", L"-NaN", L"inf", L"-infinity", L"1e999", L"-1e999"}) {
        SCOPED_TRACE(Utf8FromWide(psz));
        ToneDefinition def;
        def.dEndFreqRight[4] = 123.0;
        EXPECT_EQ(ParseParam(def, PC_END_FREQ_RIGHT + 4, psz), 1);
        EXPECT_EQ(def.dEndFreqRight[4], 123.0);
    }
}

TEST(ParseParam, ValueTextsParseBackToTheirValues)
{
    // These values survive the trip through text: 1234.5 needs no more than the two decimals the
    // text shows, and the level and the duration are whole numbers.
    ToneDefinition def;
    def.wFlags = TDF_STEREO;
    def.dStartFreqRight[3] = 1234.5;
    def.cRelativeDb[2] = -42;
    def.dwDurationMs = 3700;
    for (ParamCode code : {PC_START_FREQ_RIGHT + 3, PC_RELATIVE_AMP + 2, PC_DURATION}) {
        ToneDefinition copy = def;
        const std::wstring text = Value(def, code);
        ParseParam(copy, code, text.c_str());
        // Comparing the whole record shows that the parsed text reproduces the field to the last
        // bit and touches nothing else.
        EXPECT_EQ(std::memcmp(&copy, &def, sizeof def), 0) << code;
    }
}

} // namespace

TEST(CheckParamText, AcceptsOnlyWhatParseParamStoresAsWritten)
{
    struct Case {
        ParamCode code;
        const wchar_t* pszText;
        ParamTextCheck eWanted;
        double dStored;  // what ParseParam then stores, for PTC_OK
    };
    // The check is stricter than ParseParam. It refuses hexadecimal, nan, inf, a decimal comma, a
    // bare exponent and any unit but the value's own, although ParseParam reads a number from each
    // of them. "1e999" is a number, but its infinity is out of range. Durations must lie in
    // 1..2147483647, and "1e3" is refused as not whole because it has an exponent.
    const Case cases[] = {
        {256, L"440", PTC_OK, 440.0},
        {256, L" 440Hz ", PTC_OK, 440.0},
        {256, L"440 hz", PTC_OK, 440.0},
        {256, L"-50", PTC_OUT_OF_RANGE, 0},
        {256, L"0", PTC_OUT_OF_RANGE, 0},
        {256, L"1e-300", PTC_OK, 1e-300},
        {256, L".5", PTC_OK, 0.5},
        {256, L"1e3", PTC_OK, 1000.0},
        {256, L"+2.5E-1", PTC_OK, 0.25},
        {256, L"1kHz", PTC_NOT_A_NUMBER, 0},
        {256, L"abc", PTC_NOT_A_NUMBER, 0},
        {256, L"1,5", PTC_NOT_A_NUMBER, 0},
        {256, L"", PTC_NOT_A_NUMBER, 0},
        {256, L"nan", PTC_NOT_A_NUMBER, 0},
        {256, L"inf", PTC_NOT_A_NUMBER, 0},
        {256, L"0x10", PTC_NOT_A_NUMBER, 0},
        {256, L"1e", PTC_NOT_A_NUMBER, 0},
        {256, L"440dB", PTC_NOT_A_NUMBER, 0},
        {256, L"440HzHz", PTC_NOT_A_NUMBER, 0},
        {256, L"1e999", PTC_OUT_OF_RANGE, 0},
        {256, L"1e5", PTC_OUT_OF_RANGE, 0},
        {1280, L"-6dB", PTC_OK, -6.0},
        {1280, L"0", PTC_OK, 0.0},
        {1280, L"-127", PTC_OK, -127.0},
        {1280, L"+12", PTC_OUT_OF_RANGE, 0},
        {1280, L"-128", PTC_OUT_OF_RANGE, 0},
        {1280, L"-6.5", PTC_NOT_WHOLE, 0},
        {1280, L"-6ms", PTC_NOT_A_NUMBER, 0},
        {1536, L"2500ms", PTC_OK, 2500.0},
        {1536, L"2147483647", PTC_OK, 2147483647.0},
        {1536, L"2147483648", PTC_OUT_OF_RANGE, 0},
        {1536, L"0", PTC_OUT_OF_RANGE, 0},
        {1536, L"1e3", PTC_NOT_WHOLE, 0},
        {1537, L"5", PTC_NOT_A_NUMBER, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.code) + " '" + Utf8FromWide(c.pszText) + "'";
        EXPECT_EQ(CheckParamText(c.code, c.pszText), c.eWanted) << what;
        if (c.eWanted != PTC_OK)
            continue;
        ToneDefinition def;
        ParseParam(def, c.code, c.pszText);
        // Each of the three field types is widened to double, so one comparison covers frequency,
        // level and duration cases.
        const double dStored = c.code == 1536 ? def.dwDurationMs
            : c.code == 1280                  ? def.cRelativeDb[0]
                                              : def.dStartFreq[0];
        EXPECT_EQ(dStored, c.dStored) << what;
    }
}

// The output carries what lies above 0 Hz and below half its rate, whatever the rate; a typed
// frequency is held to it, at the very edges too, and a refused one changes nothing.
TEST(CarriedFrequency, HalfTheRateIsTheLimitForTypedAndSteppedValues)
{
    // The rule holds at other rates too; at 8000 the limit falls below 4000 Hz.
    for (const std::int32_t nRate : {kSampleRate, 48000, 8000}) {
        SCOPED_TRACE(nRate);
        const double dHalf = nRate / 2.0;
        EXPECT_LT(HighestCarriedFrequency(nRate), dHalf);
        EXPECT_TRUE(IsCarriedFrequency(HighestCarriedFrequency(nRate), nRate));
        // The smallest positive double counts as carried: the lower bound excludes only 0 and
        // values below it.
        EXPECT_TRUE(IsCarriedFrequency(std::numeric_limits<double>::denorm_min(), nRate));
        for (const double dHz : {0.0, -1.0, dHalf, dHalf * 1.5, std::numeric_limits<double>::infinity(), std::nan("")})
            EXPECT_FALSE(IsCarriedFrequency(dHz, nRate)) << dHz;
    }
    const double dHalf = kSampleRate / 2.0;
    // At 44100 this is "22050", exactly half the rate and therefore refused, while "22049.99" lies
    // just below it and is taken.
    const std::wstring half = std::to_wstring(kSampleRate / 2);
    struct Case {
        std::wstring text;
        bool bStored;
    };
    const Case cases[] = {
        {half, false}, {half + L".0001", false}, {L"0", false}, {L"abc", false}, {L"-440", false},
        {std::to_wstring(kSampleRate / 2 - 1) + L".99", true}, {L"1kHz", true}, {L"0.001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8FromWide(c.text));
        // StoreTypedParam takes "1kHz" as 1 Hz because the reading stops at the unit, but
        // CheckParamText refuses the foreign unit; this is the one case where the two disagree.
        EXPECT_EQ(CheckParamText(PC_END_FREQ + 3, c.text.c_str()) == PTC_OK, c.bStored && c.text != L"1kHz");
        ToneDefinition def;
        EXPECT_EQ(StoreTypedParam(def, PC_END_FREQ + 3, c.text.c_str()), c.bStored);
        ToneDefinition read;
        ParseParam(read, PC_END_FREQ + 3, c.text.c_str());
        // A refused text leaves the default 1000 Hz, and an accepted one stores exactly what
        // ParseParam alone would.
        EXPECT_EQ(def.dEndFreq[3], c.bStored ? read.dEndFreq[3] : 1000.0);
    }
    // Levels and durations keep their own rules; a file's frequency beyond the limit stays until
    // the user types another.
    ToneDefinition def;
    // 44100 Hz is outside the range, yet storing a duration still succeeds: a store checks the
    // field it writes, not the rest of the record.
    def.dStartFreq[0] = dHalf * 2;
    EXPECT_TRUE(StoreTypedParam(def, PC_DURATION, L"5"));
    // "nan" leaves the frequency untouched at 44100 Hz, which is not carried, so the store reports
    // false.
    EXPECT_FALSE(StoreTypedParam(def, PC_START_FREQ, L"nan"));
    EXPECT_EQ(def.dStartFreq[0], dHalf * 2);
}
