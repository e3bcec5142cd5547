#include "synth/sample_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct MulCase {
    std::int32_t x;
    std::int32_t g;
    std::int32_t expected;
};

// Values of the 12-bit split product worked out by hand; the dropped low-by-low term makes them
// differ from x * g / 2^24 (rounded down, and by one more for negative x).
TEST(MulQ24, GoldenValues)
{
    const MulCase cases[] = {
        {18610, 8408526, 9326},          // first sine sample at -6 dB
        {36843, 8408526, 18463},
        {-18610, 8408526, -9329},        // not the mirror of the positive product
        {131070, 14952709, 116815},      // -1 dB
        {-131070, 14952709, -116818},
        {165794, 2147483647, 21221630},  // the largest gain
        {100, 8, 0},
        {-100, 8, -1},
        {4095, 4095, 0},                 // only the dropped low-by-low term is non-zero
        {-4096, 4095, -1},
        {2097088, 4193792, 524207},
        {-2097152, 4193792, -524224},
        {12345678, -8388608, -6172839},  // negative gain
        {2147483647, 2147483647, -257},  // partial products wrap as 32-bit integers
        {INT32_MIN, INT32_MIN, 0},
    };
    for (const MulCase& c : cases)
        EXPECT_EQ(MulQ24(c.x, c.g), c.expected) << c.x << " x " << c.g;
}

TEST(MulQ24, UnityGainIsExact)
{
    for (std::int32_t x : {0, 1, -1, 4095, -4096, 131070, -165784, 524272, INT32_MAX, INT32_MIN})
        EXPECT_EQ(MulQ24(x, 0x1000000), x);
    EXPECT_EQ(MulQ24(123456, 0), 0);
}

TEST(DurationToFrames, Values)
{
    const struct {
        std::uint32_t ms;
        std::int32_t frames;
    } cases[] = {
        {0, 0},
        {1, 44},
        {999, 44055},
        {1000, 44100},
        {1500, 66150},
        {48695774, 2147483633},           // the last duration that fits
        {48695775, kMaxDurationFrames},   // 2147483677 frames: clamped, not wrapped negative
        {97392000, kMaxDurationFrames},   // where (ms / 1000) x 44100 would wrap 32 bits
        {UINT32_MAX, kMaxDurationFrames},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationToFrames(c.ms), c.frames) << c.ms << " ms";
}

TEST(TruncToUint32Wrap, DefinedForEveryDouble)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double d;
        std::uint32_t expected;
    } cases[] = {
        {0.0, 0},
        {97391548.66213152, 97391548},                 // 1000 Hz
        {4294967295.9, 4294967295u},
        {4294967296.0, 0},                             // 44100 Hz: one full turn
        {4294967296.0 * 3 + 1234.5, 1234},
        {-0.9, 0},
        {-1000.7, 4294967296u - 1000u},                // two's complement, as the sweep expects
        {-4294967296.0 - 5.0, 4294967291u},
        {1e300, 0},                                    // a multiple of 2^32
        {-1e300, 0},
        {std::ldexp(1.0, 63) + std::ldexp(1.0, 20), 1u << 20},
        {std::nan(""), 0},
        {kInf, 0},
        {-kInf, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncToUint32Wrap(c.d), c.expected) << c.d;
}

} // namespace
