/*
 * Tests the base constructor's corrections, the silent placeholder and the reference counting of
 * LSourceRef. LProbeSource sets a caller-owned flag in its destructor, so a test can see exactly
 * when the last Release deletes a source. The handle tests walk one probe through self-assignment,
 * sharing between two handles, assignment between handles of the same source and two resets. At
 * each step they check the count, and they check that destruction happens only on the final
 * release, including when a handle simply goes out of scope.
 */
#include "synth/sound_source.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// A source that reports its own destruction.
class LProbeSource final : public LSoundSource {
public:
    LProbeSource(std::int32_t nRate, BYTE bChannels, bool* pbDestroyed)
        : LSoundSource(nRate, bChannels, kDeclaredPeak), m_pbDestroyed(pbDestroyed) {}
    // The flag outlives the probe, so it can be read after deletion.
    ~LProbeSource() override { *m_pbDestroyed = true; }
    void Render(std::int32_t*, std::int32_t) override {}
    std::int32_t GetPosition() override { return 0; }
    std::int32_t GetLength() override { return 0; }

private:
    bool* m_pbDestroyed;
};

TEST(SoundSource, ConstructionCorrectsRateAndChannels)
{
    const struct {
        std::int32_t nRate;
        BYTE bChannels;
        std::int32_t nExpectedRate;
        BYTE bExpectedChannels;
        bool bValid;
    } cases[] = {
        {44100, 2, 44100, 2, true},
        {8000, 1, 8000, 1, true},
        {0, 1, 44100, 1, false},
        {-5, 2, 44100, 2, false},
        {22050, 0, 22050, 1, false},
        {0, 0, 44100, 1, false},
    };
    // Each case gets a fresh probe on the stack with count 0, which no handle ever releases.
    for (const auto& c : cases) {
        bool bDestroyed = false;
        LProbeSource source(c.nRate, c.bChannels, &bDestroyed);
        EXPECT_EQ(source.m_nSampleRate, c.nExpectedRate);
        EXPECT_EQ(source.m_bChannels, c.bExpectedChannels);
        EXPECT_EQ(source.IsValid(), c.bValid) << c.nRate << " Hz, " << int(c.bChannels) << " channels";
        EXPECT_EQ(source.m_wRefCount, 0);
    }
}

TEST(NullSource, SilentInvalidAndWritesExactlyCountWords)
{
    LNullSource source;
    EXPECT_FALSE(source.IsValid());
    EXPECT_EQ(source.m_nSampleRate, 11025);
    EXPECT_EQ(source.m_bChannels, 1);
    EXPECT_EQ(source.m_nPeak, kDeclaredPeak);
    EXPECT_EQ(source.GetPosition(), 0);
    EXPECT_EQ(source.GetLength(), 0);

    // The 77s on both sides of the ten rendered words catch any write before or past the requested
    // count.
    std::vector<std::int32_t> buffer(12, 77);
    source.Render(buffer.data() + 1, 10);
    EXPECT_EQ(buffer.front(), 77);
    EXPECT_EQ(buffer.back(), 77);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(buffer[i], 0);
    // Zero and negative counts must leave the buffer untouched.
    source.Render(buffer.data(), 0);
    source.Render(buffer.data(), -3);
    EXPECT_EQ(buffer.front(), 77);
}

TEST(SourceRef, CountsAndLifetime)
{
    bool bDestroyed = false;
    {
        LSourceRef ref(new LProbeSource(44100, 1, &bDestroyed));
        LSoundSource* pSource = ref.Get();
        EXPECT_EQ(pSource->m_wRefCount, 1);

        ref.Assign(ref);  // self-assignment keeps the source alive with the same count
        EXPECT_FALSE(bDestroyed);
        EXPECT_EQ(ref.Get(), pSource);
        EXPECT_EQ(pSource->m_wRefCount, 1);

        // other starts with its own placeholder, and Assign releases it.
        LSourceRef other;
        other.Assign(ref);
        EXPECT_EQ(pSource->m_wRefCount, 2);
        // The AddRef comes before the Release, so the count stays at 2 instead of dipping to 1.
        ref.Assign(other);  // a handle of the same source
        EXPECT_EQ(pSource->m_wRefCount, 2);

        ref.ResetToSilence();  // another handle still holds it
        EXPECT_FALSE(bDestroyed);
        EXPECT_EQ(pSource->m_wRefCount, 1);
        EXPECT_FALSE(ref->IsValid());

        // This drops the count from 1 to 0, so Release deletes the probe here.
        other.ResetToSilence();  // the last reference
        EXPECT_TRUE(bDestroyed);
    }

    bDestroyed = false;
    {
        // Only the destructor releases this probe.
        LSourceRef ref(new LProbeSource(44100, 1, &bDestroyed));
    }
    EXPECT_TRUE(bDestroyed);
}

TEST(SourceRef, NeverEmpty)
{
    LSourceRef ref;
    ASSERT_NE(ref.Get(), nullptr);
    EXPECT_FALSE(ref->IsValid());
    EXPECT_EQ(ref->m_wRefCount, 1);

    // The cast selects the pointer constructor, which is then given null.
    LSourceRef fromNull(static_cast<LSoundSource*>(nullptr));
    ASSERT_NE(fromNull.Get(), nullptr);
    EXPECT_FALSE(fromNull->IsValid());
}

} // namespace
