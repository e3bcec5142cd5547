/*
 * Checks the parameter code helpers through their public functions: which codes VisibleParams
 * lists for each mix of flags, waveform and tone count, the label each code gets, and the value
 * texts with their rounding, signed durations, non-finite numbers and the cut at the buffer end.
 * The helpers format into a stack buffer of exactly kParamTextSize characters and copy the result
 * into a std::wstring, so each check compares whole texts.
 */
#include "model/param_code.h"

#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::wstring Label(const ToneDefinition& def, ParamCode code)
{
    // Exactly the size the formatters are told to fill.
    wchar_t sz[kParamTextSize];
    return FormatParamLabel(def, code, sz);
}

std::wstring Value(const ToneDefinition& def, ParamCode code)
{
    wchar_t sz[kParamTextSize];
    return FormatParamValue(def, code, sz);
}

std::vector<ParamCode> Codes(const ToneDefinition& def)
{
    const VisibleParamList list = VisibleParams(def);
    return {list.begin(), list.end()};
}

std::vector<std::wstring> Labels(const ToneDefinition& def)
{
    std::vector<std::wstring> out;
    // VisibleParamList has begin and end, so a range for walks its nCount codes.
    for (ParamCode c : VisibleParams(def))
        out.push_back(Label(def, c));
    return out;
}

TEST(VisibleParams, DefaultsShowOneFrequencyRow)
{
    // A default definition shows one sine tone at 1000 Hz with no flags set, so only the start
    // frequency row, code 256, is listed.
    const ToneDefinition def;
    EXPECT_EQ(Codes(def), (std::vector<ParamCode>{256}));
    EXPECT_EQ(Label(def, 256), L"Sine 1 Frequency");
    EXPECT_EQ(Value(def, 256), L"1000.00Hz");
}

TEST(VisibleParams, StereoSweepWithAmplitudeListsEachToneThenTheDuration)
{
    ToneDefinition def;
    def.bToneCount = 2;
    def.wFlags = TDF_STEREO | TDF_SWEEP | TDF_VARIABLE_AMPLITUDE | TDF_DURATION;
    // Two tones with every flag: five codes for tone 0, the same five plus one for tone 1, then
    // the duration, eleven in all.
    EXPECT_EQ(Codes(def), (std::vector<ParamCode>{256, 768, 512, 1024, 1280, 257, 769, 513, 1025, 1281, 1536}));
    EXPECT_EQ(Labels(def), (std::vector<std::wstring>{
                               L"Sine 1 Start Left Frequency", L"Sine 1 End Left Frequency",
                               L"Sine 1 Start Right Frequency", L"Sine 1 End Right Frequency",
                               L"Sine 1 Relative Amplitude", L"Sine 2 Start Left Frequency",
                               L"Sine 2 End Left Frequency", L"Sine 2 Start Right Frequency",
                               L"Sine 2 End Right Frequency", L"Sine 2 Relative Amplitude", L"Sine Duration"}));
}

TEST(VisibleParams, ThreeLogSweepStereoTonesGiveSixteenRows)
{
    ToneDefinition def;
    def.bToneCount = 3;
    def.bWaveform = WF_TRIANGULAR;
    def.wFlags = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_STEREO | TDF_VARIABLE_AMPLITUDE;
    std::vector<ParamCode> expected;
    // Three tones of five rows plus the duration make sixteen; TDF_LOG_SWEEP adds no row of its
    // own.
    for (ParamCode i = 0; i < 3; ++i)
        expected.insert(expected.end(), {256 + i, 768 + i, 512 + i, 1024 + i, 1280 + i});
    expected.push_back(1536);
    EXPECT_EQ(Codes(def), expected);
    // 1026 is 1024 plus tone index 2, shown as tone 3.
    EXPECT_EQ(Label(def, 1026), L"Triangular 3 End Right Frequency");
}

TEST(VisibleParams, NoiseShowsAtMostTheDuration)
{
    for (BYTE wf : {WF_WHITE_NOISE, WF_PINK_NOISE}) {
        ToneDefinition def;
        def.bWaveform = wf;
        // Four tones and every per-tone flag still list nothing for a noise waveform.
        def.bToneCount = 4;
        def.wFlags = TDF_STEREO | TDF_SWEEP | TDF_VARIABLE_AMPLITUDE;
        EXPECT_TRUE(Codes(def).empty());
        def.wFlags |= TDF_DURATION;
        EXPECT_EQ(Codes(def), (std::vector<ParamCode>{1536}));
    }
    ToneDefinition pink;
    pink.bWaveform = WF_PINK_NOISE;
    EXPECT_EQ(Label(pink, 1536), L"Pink Noise Duration");
}

TEST(VisibleParams, OddFlagsAndCountsFromAFile)
{
    ToneDefinition def;
    def.wFlags = TDF_SWEEP;  // sweep without duration: end rows, no duration row
    EXPECT_EQ(Codes(def), (std::vector<ParamCode>{256, 768}));

    def.wFlags = TDF_DURATION;
    // A count of zero lists no tone rows, unlike the default definition with its one tone.
    def.bToneCount = 0;
    EXPECT_EQ(Codes(def), (std::vector<ParamCode>{1536}));

    // A count beyond the arrays lists 16 tones and nothing past them.
    def.bToneCount = 255;
    def.wFlags = TDF_STEREO | TDF_SWEEP | TDF_VARIABLE_AMPLITUDE | TDF_DURATION;
    const std::vector<ParamCode> codes = Codes(def);
    ASSERT_EQ(codes.size(), static_cast<std::size_t>(kMaxVisibleParams));
    // 81 codes: sixteen tones of five and the duration; the code before the duration is 1295, the
    // relative amplitude of tone index 15.
    EXPECT_EQ(codes[codes.size() - 2], 1295u);
    EXPECT_EQ(codes.back(), 1536u);
}

TEST(FormatParamLabel, TableOfModes)
{
    struct Case {
        WORD wFlags;
        ParamCode code;
        const wchar_t* pszLabel;
    };
    // 271 and 1039 are index 15 of their groups and show as tone 16; 272, 1296 and 1535 lie just
    // past a group, 1537 just past the duration.
    const Case cases[] = {
        {0, 256, L"Square 1 Frequency"},
        {TDF_SWEEP, 256, L"Square 1 Start Frequency"},
        {TDF_STEREO, 256, L"Square 1 Left Frequency"},
        {TDF_STEREO | TDF_SWEEP, 271, L"Square 16 Start Left Frequency"},
        {0, 512, L""},
        {TDF_SWEEP, 512, L""},
        {TDF_STEREO, 513, L"Square 2 Right Frequency"},
        {TDF_STEREO | TDF_SWEEP, 513, L"Square 2 Start Right Frequency"},
        {0, 768, L""},
        {TDF_SWEEP, 768, L"Square 1 End Frequency"},
        {TDF_STEREO, 768, L""},
        {TDF_STEREO | TDF_SWEEP, 768, L"Square 1 End Left Frequency"},
        {TDF_SWEEP, 1024, L""},
        {TDF_STEREO, 1024, L""},
        {TDF_STEREO | TDF_SWEEP | TDF_LOG_SWEEP, 1039, L"Square 16 End Right Frequency"},
        {0, 1280, L"Square 1 Relative Amplitude"},  // shown text does not depend on the amplitude bit
        {TDF_STEREO | TDF_SWEEP, 1295, L"Square 16 Relative Amplitude"},
        {0, 1536, L"Square Duration"},
        // Codes that name nothing.
        {TDF_STEREO | TDF_SWEEP, 0, L""},
        {TDF_STEREO | TDF_SWEEP, 255, L""},
        {TDF_STEREO | TDF_SWEEP, 272, L""},
        {TDF_STEREO | TDF_SWEEP, 1296, L""},
        {TDF_STEREO | TDF_SWEEP, 1535, L""},
        {TDF_STEREO | TDF_SWEEP, 1537, L""},
        {TDF_STEREO | TDF_SWEEP, 0xFFFFFFFFu, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.wFlags << " code " << c.code);
        ToneDefinition def;
        def.bWaveform = WF_SQUARE;
        def.wFlags = c.wFlags;
        EXPECT_EQ(Label(def, c.code), c.pszLabel);
        // Codes 512, 768 and 1024 are left out of the value check because their values follow
        // other flags than their labels: an end value shows without a sweep, and a right value
        // shows in stereo without a sweep.
        if (c.pszLabel[0] == L'\0' && c.code != 512 && c.code != 768 && c.code != 1024) {
            EXPECT_EQ(Value(def, c.code), L"");
        }
    }
}

TEST(FormatParamLabel, KindNamesAndUnknownWaveform)
{
    const wchar_t* const names[] = {L"Sine", L"Square", L"Triangular", L"Saw Tooth", L"Impulse", L"White Noise",
                                    L"Pink Noise", L"Brown Noise"};
    // All eight indices have a name, and the duration label is that name plus " Duration".
    for (BYTE wf = 0; wf < 8; ++wf) {
        ToneDefinition def;
        def.bWaveform = wf;
        EXPECT_EQ(Label(def, 1536), std::wstring(names[wf]) + L" Duration");
    }
    ToneDefinition def;
    def.bWaveform = 8;
    def.wFlags = TDF_DURATION;
    // Waveform 8 is not treated as noise, so its one tone row is listed, and with an empty name
    // each label starts with a space.
    EXPECT_EQ(Codes(def), (std::vector<ParamCode>{256, 1536}));
    EXPECT_EQ(Label(def, 256), L" 1 Frequency");
    EXPECT_EQ(Label(def, 1536), L" Duration");
}

TEST(FormatParamValue, TableOfValues)
{
    ToneDefinition def;
    def.dStartFreq[0] = 27.5;
    def.dStartFreq[15] = 1000000.0;
    def.dEndFreq[2] = 440.125;  // shown even without a sweep
    def.dStartFreqRight[1] = 0.004;
    def.dEndFreqRight[3] = -50.0;
    def.cRelativeDb[0] = -127;
    def.cRelativeDb[1] = -6;
    def.dwDurationMs = 250;
    struct Case {
        WORD wFlags;
        ParamCode code;
        const wchar_t* pszValue;
    };
    // 0.004 rounds to 0.00Hz, a tone whose level was never set shows 0dB, and right-channel codes
    // stay empty unless TDF_STEREO is set.
    const Case cases[] = {
        {0, 256, L"27.50Hz"},
        {0, 271, L"1000000.00Hz"},
        {0, 770, L"440.12Hz"},  // 440.125 is exact in binary: round half to even
        {0, 513, L""},          // right channel in mono: empty
        {TDF_STEREO, 513, L"0.00Hz"},
        {0, 1027, L""},
        {TDF_STEREO, 1027, L"-50.00Hz"},
        {0, 1280, L"-127dB"},
        {0, 1281, L"-6dB"},
        {0, 1282, L"0dB"},
        {0, 1536, L"250ms"},
    };
    for (const Case& c : cases) {
        def.wFlags = c.wFlags;
        EXPECT_EQ(Value(def, c.code), c.pszValue) << c.code;
    }
    // The duration shows as a signed 32-bit number.
    def.dwDurationMs = 3000000000u;
    // 3000000000 minus 2^32 is -1294967296.
    EXPECT_EQ(Value(def, 1536), L"-1294967296ms");
}

TEST(FormatParamValue, HugeFrequencyIsCutAtTheBufferEnd)
{
    ToneDefinition def;
    def.dStartFreq[0] = 1e300;
    def.dStartFreq[1] = -1.7976931348623157e308;
    // Eight guard characters past the buffer, filled with '#', reveal any write beyond
    // kParamTextSize.
    wchar_t sz[kParamTextSize + 8];
    for (ParamCode code : {256u, 257u}) {
        std::wmemset(sz, L'#', kParamTextSize + 8);
        FormatParamValue(def, code, sz);
        // 1e300 prints 301 integer digits and the negative maximum 310 characters before ".00Hz",
        // so both are cut to 259 characters.
        EXPECT_EQ(std::wcslen(sz), static_cast<std::size_t>(kParamTextSize - 1));
        for (int i = kParamTextSize; i < kParamTextSize + 8; ++i)
            EXPECT_EQ(sz[i], L'#') << "written past the buffer at " << i;
    }
    // The cut keeps the start of the number, so its leading digits still read as expected.
    EXPECT_EQ(std::wstring(FormatParamValue(def, 256, sz)).substr(0, 4), L"1000");
    EXPECT_EQ(std::wstring(FormatParamValue(def, 257, sz)).substr(0, 5), L"-1797");

    // Just below the cut the whole text fits: 253 digits, ".00Hz" -> 258 characters.
    def.dStartFreq[2] = 1e252;
    // Were the cut one character earlier, the size would be 257 and the final 'z' would be
    // missing.
    EXPECT_EQ(std::wstring(FormatParamValue(def, 258, sz)).size(), 258u);
    EXPECT_EQ(std::wstring(sz).substr(253), L".00Hz");
}

TEST(FormatParamValue, NonFiniteFrequenciesFromAFile)
{
    ToneDefinition def;
    def.dStartFreq[0] = std::nan("");
    def.dStartFreq[1] = INFINITY;
    // Under %f swprintf writes NaN and infinity as "nan" and "inf", and the formatter appends the
    // unit as usual.
    EXPECT_EQ(Value(def, 256), L"nanHz");
    EXPECT_EQ(Value(def, 257), L"infHz");
}

} // namespace
