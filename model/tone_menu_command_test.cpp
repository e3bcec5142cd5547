/*
 * Checks ApplyToneMenuCommand and FindToneMenuCommand against the numbers the header documents:
 * each timing from several starting flag words, the channel, amplitude, waveform and count
 * commands in turn, ids just outside each range, and item texts with other cases, near misses and
 * bad counts.
 */
#include "model/tone_menu_command.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// The timings change only the sweep, log, duration and exponential bits; every other bit,
// meaningless ones included, stays.
TEST(ToneMenuCommand, TimingModesChangeOnlyTheirBits)
{
    struct Case {
        UINT id;
        WORD bits;  // resulting sweep, log, duration and exponential bits
    };
    const Case cases[] = {
        {IDM_CONSTANT_CONTINUOUS, 0},
        {IDM_CONSTANT_DURATION, TDF_DURATION},
        {IDM_SWEEP_LINEAR, TDF_SWEEP | TDF_DURATION},
        {IDM_SWEEP_LOG, TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION},
        {IDM_SWEEP_EXPONENTIAL, TDF_SWEEP | TDF_DURATION | TDF_EXP_SWEEP},
    };
    // The expected flags are the start with the timing bits cleared and the case's bits set;
    // IsSettingsRecord must take the result even when every other bit is set.
    constexpr WORD kTiming = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_EXP_SWEEP;
    for (const Case& c : cases) {
        for (WORD start : {WORD{0}, WORD{0xFFFF}, WORD{TDF_STEREO | TDF_LOG_SWEEP | 0x8020}}) {
            SCOPED_TRACE(testing::Message() << "command " << c.id << " from flags " << start);
            ToneDefinition def;
            def.wFlags = start;
            EXPECT_TRUE(ApplyToneMenuCommand(def, c.id));
            EXPECT_EQ(def.wFlags, static_cast<WORD>((start & ~kTiming) | c.bits));
            std::string reason;
            EXPECT_TRUE(IsSettingsRecord(def, reason)) << reason;
        }
    }
}

TEST(ToneMenuCommand, ChannelsAmplitudeWaveformAndCount)
{
    ToneDefinition def;
    // 0x8000 is a bit no command here changes; it must survive every step.
    def.wFlags = 0x8000 | TDF_DURATION;
    ASSERT_TRUE(ApplyToneMenuCommand(def, IDM_STEREO));
    EXPECT_EQ(def.wFlags, 0x8000 | TDF_DURATION | TDF_STEREO);
    ASSERT_TRUE(ApplyToneMenuCommand(def, IDM_STEREO));  // applying again changes nothing
    EXPECT_EQ(def.wFlags, 0x8000 | TDF_DURATION | TDF_STEREO);
    ASSERT_TRUE(ApplyToneMenuCommand(def, IDM_MONO));
    EXPECT_EQ(def.wFlags, 0x8000 | TDF_DURATION);

    ASSERT_TRUE(ApplyToneMenuCommand(def, IDM_VARIABLE_AMPLITUDE));
    EXPECT_EQ(def.wFlags, 0x8000 | TDF_DURATION | TDF_VARIABLE_AMPLITUDE);
    ASSERT_TRUE(ApplyToneMenuCommand(def, IDM_VARIABLE_AMPLITUDE));
    EXPECT_EQ(def.wFlags, 0x8000 | TDF_DURATION);

    // The ids are written as numbers to check the ranges the header documents, not only the
    // constants.
    for (UINT id = 3041; id <= 3047; ++id) {
        ASSERT_TRUE(ApplyToneMenuCommand(def, id));
        EXPECT_EQ(def.bWaveform, id - 3041);
    }
    for (UINT id = 2101; id <= 2116; ++id) {
        ASSERT_TRUE(ApplyToneMenuCommand(def, id));
        EXPECT_EQ(def.bToneCount, id - 2100);
    }
    // The waveform and count commands left the flags alone.
    EXPECT_EQ(def.wFlags, 0x8000 | TDF_DURATION);
}

TEST(ToneMenuCommand, OtherIdsChangeNothing)
{
    // Ids just below and above each range, and in the gaps between the command groups.
    for (UINT id : {0u, 9u, 301u, 1001u, 1099u, 2011u, 2013u, 2100u, 2117u, 3020u, 3026u, 3030u, 3033u, 3040u, 3049u,
                    3050u, 3052u}) {
        SCOPED_TRACE(testing::Message() << "command " << id);
        ToneDefinition def;
        const ToneDefinition before = def;
        EXPECT_FALSE(ApplyToneMenuCommand(def, id));
        // A refused id must not change a single byte.
        EXPECT_EQ(std::memcmp(&def, &before, sizeof def), 0);
    }
}

TEST(ToneMenuCommand, ItemTextLookup)
{
    struct Case {
        const wchar_t* pszText;
        UINT id;
    };
    const Case cases[] = {
        {L"Sine", 3041}, {L"square", 3042}, {L"TRIANGULAR", 3043}, {L"Saw Tooth", 3044}, {L"impulse", 3045},
        {L"White Noise", 3046}, {L"pink noise", 3047}, {L"Brown Noise", 3048}, {L"Constant (Continuous)", 3021},
        {L"constant (specified duration)", 3022}, {L"Sweep (Linear)", 3023}, {L"Sweep (Log)", 3024},
        {L"sweep (exponential)", 3025},
        {L"Mono", 3031}, {L"STEREO", 3032}, {L"Variable Amplitude", 3051},
        {L"Number of Tones/1", 2101}, {L"number of tones/9", 2109}, {L"Number of Tones/10", 2110},
        {L"Number of Tones/16", 2116},
        // Not settings of the Tone menu, or not as the menu shows them.
        {L"", 0}, {L"Saw", 0}, {L"SawTooth", 0}, {L"Sine ", 0}, {L" Sine", 0}, {L"Sweep", 0}, {L"Play", 0},
        {L"Increase Value", 0}, {L"Number of Tones", 0}, {L"Number of Tones/", 0}, {L"Number of Tones/0", 0},
        {L"Number of Tones/17", 0}, {L"Number of Tones/01", 0}, {L"Number of Tones/-1", 0},
        {L"Number of Tones/100", 0}, {L"Number of Tones/1x", 0},
        {L"\u0160ine", 0},  // non-ASCII letters are not folded
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindToneMenuCommand(c.pszText), c.id) << std::wstring(c.pszText).size();
    // A null text gives 0.
    EXPECT_EQ(FindToneMenuCommand(nullptr), 0u);
}

} // namespace
