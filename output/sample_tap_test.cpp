// The sample tap: what a reader gets back of the frames written, at the ring's wrap and the
// positions' wrap, when it asks ahead of the writer or too far behind it, and while the writer runs
// on another thread (no torn frame is ever returned).
#include "output/sample_tap.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Frame at position p of a stereo counting signal: left p, right -p (16-bit wrap).
std::vector<std::int16_t> Counting(std::int64_t nFirst, std::int32_t nFrames)
{
    std::vector<std::int16_t> frames;
    for (std::int64_t p = nFirst; p < nFirst + nFrames; ++p) {
        frames.push_back(static_cast<std::int16_t>(p));
        frames.push_back(static_cast<std::int16_t>(-p));
    }
    return frames;
}

TEST(SampleTap, GivesTheFramesItHolds)
{
    constexpr std::int32_t kStart = 0x7FFFFFFF - 2500;  // the positions wrap to 0 after 2501 frames
    LSampleTap tap;
    ASSERT_TRUE(tap.Reset(2, 1000, kStart));
    EXPECT_EQ(tap.Channels(), 2);
    EXPECT_EQ(tap.Capacity(), 1024);
    // 3000 frames in blocks of 300: the ring wraps nearly three times.
    const std::vector<std::int16_t> all = Counting(kStart, 3000);
    for (int b = 0; b < 10; ++b)
        tap.Write(all.data() + b * 600, 300);
    const auto pos = [](std::int64_t n) { return static_cast<std::int32_t>((kStart + n) & 0x7FFFFFFF); };
    EXPECT_EQ(tap.WrittenEnd(), pos(3000));

    const struct {
        const char* pszWhat;
        std::int32_t nFrames;
        std::int64_t nEnd;     // frames after kStart
        std::int32_t nGiven;
        std::int64_t nFirst;   // frames after kStart of the first one given
    } cases[] = {
        {"the newest", 500, 3000, 500, 2500},
        {"the whole ring", 1024, 3000, 1024, 1976},
        {"more than the ring", 2000, 3000, 1024, 1976},
        {"ahead of the writer", 500, 3200, 300, 2700},
        {"wholly ahead", 100, 3400, 0, 0},
        {"partly overwritten", 300, 2100, 124, 1976},
        {"wholly overwritten", 100, 1000, 0, 0},
        {"across the positions' wrap", 10, 2505, 10, 2495},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<std::int16_t> got(static_cast<std::size_t>(c.nFrames) * 2, 7);
        ASSERT_EQ(tap.ReadFrames(got.data(), c.nFrames, pos(c.nEnd)), c.nGiven);
        got.resize(static_cast<std::size_t>(c.nGiven) * 2);
        EXPECT_TRUE(got == Counting(kStart + c.nFirst, c.nGiven));
        int nPeak = -1;
        EXPECT_EQ(tap.ReadPeak(&nPeak, c.nFrames, pos(c.nEnd)), c.nGiven);
        int nWant = 0;
        for (std::int16_t v : got)
            nWant = std::max(nWant, v < 0 ? -v : v);
        EXPECT_EQ(nPeak, nWant);
    }

    // A new sound starts empty, at its own position; an impossible channel count leaves nothing.
    ASSERT_TRUE(tap.Reset(1, 100, 0));
    std::int16_t x[4];
    EXPECT_EQ(tap.ReadFrames(x, 4, 0), 0);
    EXPECT_FALSE(tap.Reset(3, 100, 0));
    EXPECT_EQ(tap.Channels(), 0);
    tap.Write(x, 4);
    EXPECT_EQ(tap.ReadFrames(x, 4, 4), 0);
}

// A writer laps a small ring again and again while the reader copies, near the newest frames and
// near the oldest: every frame returned is the frame of its position, never one of another lap.
TEST(SampleTap, NeverReturnsATornFrame)
{
    LSampleTap tap;
    ASSERT_TRUE(tap.Reset(2, 256, 0));
    std::atomic<bool> bStop{false};
    std::thread writer([&] {
        std::int32_t nNext = 0;
        while (!bStop.load(std::memory_order_relaxed)) {
            const std::vector<std::int16_t> block = Counting(nNext, 16);
            tap.Write(block.data(), 16);
            nNext += 16;
            std::this_thread::yield();
        }
    });
    while (tap.WrittenEnd() < 1024)
        std::this_thread::yield();
    std::int64_t nGiven = 0;
    std::vector<std::int16_t> got(128);
    for (int i = 0; i < 20000; ++i) {
        const std::int32_t nEnd = tap.WrittenEnd() - (i % 4) * 64;
        const std::int32_t n = tap.ReadFrames(got.data(), 64, nEnd);
        nGiven += n;
        const std::vector<std::int16_t> want = Counting(nEnd - n, n);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "read " << i;
    }
    bStop = true;
    writer.join();
    EXPECT_GT(nGiven, 0);
}

// Readers get the frames at the gain the device plays them at: scaled and rounded as the device
// scales them, the peak likewise; unity gives them untouched, 0 silence.
TEST(SampleTap, GivesTheFramesAtTheOutputGain)
{
    LSampleTap tap;
    ASSERT_TRUE(tap.Reset(2, 1000, 0));
    std::vector<std::int16_t> frames = Counting(0, 500);
    frames[2] = -32768;
    tap.Write(frames.data(), 500);
    const struct {
        std::uint32_t nGain;
    } cases[] = {{kPcmGainUnity}, {8408526}, {16777}, {0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nGain);
        tap.SetGain(c.nGain);
        std::vector<std::int16_t> got(2 * 500);
        ASSERT_EQ(tap.ReadFrames(got.data(), 500, 500), 500);
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], LPcmGain::Scale(frames[i], c.nGain)) << i;
        int nPeak = -1;
        ASSERT_EQ(tap.ReadPeak(&nPeak, 500, 500), 500);
        EXPECT_EQ(nPeak, LPcmGain::Scale(32768, c.nGain));
    }
}

} // namespace
