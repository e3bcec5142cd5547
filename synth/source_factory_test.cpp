/*
 * Tests source selection. Every byte value is checked for the expected source class, a valid
 * result and a single reference. The noise tests check that only the duration flag and value reach
 * noise and that stereo stays mono. The clock-seeding test compares output with sources built from
 * an explicitly given seed. The memory test makes either the source object's allocation or its
 * table's fail and expects an invalid but renderable silent source, never a crash.
 */
#include "synth/source_factory.h"

#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "clock/clock.h"
#include "synth/brown_noise_source.h"
#include "synth/pink_noise_source.h"
#include "synth/tone_source.h"
#include "synth/white_noise_source.h"
#include "tests/support/failing_nothrow_new.h"

namespace {

// A duration of 1000 ms is set by default, but it takes effect only if wFlags carries
// TDF_DURATION.
ToneDefinition Definition(BYTE bWaveform, WORD wFlags = 0, DWORD dwDurationMs = 1000)
{
    ToneDefinition def;
    def.bWaveform = bWaveform;
    def.wFlags = wFlags;
    def.dwDurationMs = dwDurationMs;
    return def;
}

TEST(MakeSource, WaveformChoosesTheSource)
{
    // All 256 waveform bytes are tried, so any value other than the three noise values must yield
    // a tone source.
    for (int wf = 0; wf < 256; ++wf) {
        LSourceRef ref;
        LSourceRef* pResult = MakeSource(&ref, Definition(static_cast<BYTE>(wf)));
        ASSERT_EQ(pResult, &ref);
        EXPECT_EQ(ref->m_wRefCount, 1) << wf;
        EXPECT_TRUE(ref->IsValid()) << wf;
        LSoundSource* p = ref.Get();
        if (wf == WF_WHITE_NOISE)
            EXPECT_NE(dynamic_cast<LWhiteNoiseSource*>(p), nullptr);
        else if (wf == WF_PINK_NOISE)
            EXPECT_NE(dynamic_cast<LPinkNoiseSource*>(p), nullptr);
        else if (wf == WF_BROWN_NOISE)
            EXPECT_NE(dynamic_cast<LBrownNoiseSource*>(p), nullptr);
        else
            EXPECT_NE(dynamic_cast<LToneSource*>(p), nullptr) << wf;
    }
}

TEST(MakeSource, NoiseTakesOnlyTheDuration)
{
    struct Case {
        BYTE wf;
        WORD flags;
        DWORD ms;
        std::int32_t length;
    };
    // The lengths are 5000 ms giving 220500 frames, 1500 ms giving 66150, and 2646000, a minute,
    // for continuous noise.
    const Case cases[] = {
        {WF_WHITE_NOISE, 0, 5000, 2646000},  // no duration bit: continuous whatever the field holds
        {WF_WHITE_NOISE, TDF_DURATION, 5000, 220500},
        {WF_PINK_NOISE, TDF_SWEEP | TDF_STEREO, 1500, 2646000},
        {WF_PINK_NOISE, TDF_DURATION | TDF_STEREO | TDF_SWEEP, 1500, 66150},
        {WF_BROWN_NOISE, TDF_DURATION | TDF_STEREO | TDF_SWEEP, 1500, 66150},
    };
    for (const Case& c : cases) {
        LSourceRef ref;
        MakeSource(&ref, Definition(c.wf, c.flags, c.ms));
        EXPECT_EQ(ref->GetLength(), c.length);
        EXPECT_EQ(ref->m_bChannels, 1) << "stereo has no effect on noise";
    }
}

TEST(MakeSource, NoiseIsSeededFromTheClock)
{
    // If the seconds change between reading the clock and building both sources, the seed is
    // unknown, so the attempt is retried up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::int32_t nSeconds = SecondsSince1970();
        LSourceRef white, pink;
        MakeSource(&white, Definition(WF_WHITE_NOISE));
        MakeSource(&pink, Definition(WF_PINK_NOISE));
        if (SecondsSince1970() != nSeconds)
            continue;
        // These are built with the seed that MakeSource is expected to have read from the clock.
        LWhiteNoiseSource whiteSeeded(0, static_cast<unsigned int>(nSeconds));
        LPinkNoiseSource pinkSeeded(0, static_cast<unsigned int>(nSeconds));
        std::vector<std::int32_t> a(5000), b(5000);
        white->Render(a.data(), 5000);
        whiteSeeded.Render(b.data(), 5000);
        EXPECT_EQ(a, b);
        pink->Render(a.data(), 5000);
        pinkSeeded.Render(b.data(), 5000);
        EXPECT_EQ(a, b);
        return;
    }
    FAIL() << "the clock kept changing seconds";
}

TEST(MakeSource, MemoryShortageGivesAnInvalidSourceNotACrash)
{
    for (BYTE wf : {WF_WHITE_NOISE, WF_PINK_NOISE}) {
        // 0 fails the allocation of the source object itself. 1 lets it through and fails the next
        // one, the noise table.
        for (int nAfter : {0 /* the source object */, 1 /* its table */}) {
            LSourceRef ref;
            {
                // The guard is scoped, so allocations behave normally again for the checks below.
                const LFailNothrowAllocations fail(nAfter);
                MakeSource(&ref, Definition(wf, TDF_DURATION));
            }
            EXPECT_FALSE(ref->IsValid()) << int{wf} << " failing allocation " << nAfter;
            EXPECT_EQ(ref->m_wRefCount, 1);
            // Rendering it anyway is harmless: silence of the asked length.
            std::vector<std::int32_t> out(100, 7);
            // Only 99 of the 100 words are rendered, so out[99] keeping its 7 shows that nothing
            // past the count is written.
            ref->Render(out.data(), 99);
            EXPECT_EQ(out[0], 0);
            EXPECT_EQ(out[98], 0);
            EXPECT_EQ(out[99], 7);
        }
    }
}

} // namespace
