// Fixed-point and conversion helpers shared by the per-sample paths (tone bank, noise, limiter)
// and by the code that builds sources. Pure functions; any thread.
#pragma once

#include <cmath>
#include <cstdint>

// A Q24 gain of 1.0: tone levels at 0 dB, and the limiter's gain while nothing needs limiting.
inline constexpr std::int32_t kUnityGain = 0x1000000;

// x times a Q24 gain g (16777216 = 1.0), split into 12-bit halves so that every partial product
// fits 32 bits; the product of the two low halves is dropped. Exact at g = 16777216.
// Products are formed in unsigned arithmetic: they wrap like the 32-bit integers they stand for,
// without the undefined behaviour of signed overflow.
inline std::int32_t MulQ24(std::int32_t x, std::int32_t g)
{
    const std::int32_t xh = x >> 12;
    const std::int32_t gh = g >> 12;
    const std::int32_t xl = x & 0xfff;
    const std::int32_t gl = g & 0xfff;
    const auto hh = static_cast<std::uint32_t>(xh) * static_cast<std::uint32_t>(gh);
    const auto lh = static_cast<std::int32_t>(static_cast<std::uint32_t>(xl) * static_cast<std::uint32_t>(gh)) >> 12;
    const auto hl = static_cast<std::int32_t>(static_cast<std::uint32_t>(xh) * static_cast<std::uint32_t>(gl)) >> 12;
    return static_cast<std::int32_t>(hh + static_cast<std::uint32_t>(lh) + static_cast<std::uint32_t>(hl));
}

// Frames per second of every source.
inline constexpr std::int32_t kSourceFrameRate = 44100;

// The longest sound a signed 32-bit frame count can hold: about 13.5 hours at 44100 Hz.
inline constexpr std::int32_t kMaxDurationFrames = 0x7fffffff;

// Frames of a duration in milliseconds at 44100 Hz: (ms / 1000) x 44100 + ((ms mod 1000) x 44100)
// / 1000 with truncating division. Counts beyond 2^31 - 1 (from 48695775 ms) are clamped instead
// of wrapping into a negative or short count.
inline std::int32_t DurationToFrames(std::uint32_t ms)
{
    const std::uint64_t frames = static_cast<std::uint64_t>(ms / 1000) * 44100u
        + (static_cast<std::uint64_t>(ms % 1000) * 44100u) / 1000u;
    return frames > static_cast<std::uint64_t>(kMaxDurationFrames) ? kMaxDurationFrames
                                                                   : static_cast<std::int32_t>(frames);
}

// A double truncated toward zero and taken modulo 2^32: a negative value enters as its two's
// complement (-1000.7 gives 2^32 - 1000), as the sweep arithmetic expects; NaN and infinities
// give 0. A plain cast is undefined outside 0 to 2^32 - 1.
inline std::uint32_t TruncToUint32Wrap(double d)
{
    // Within +-2^63 the conversion to 64 bits is defined and truncates; its low 32 bits are the
    // value modulo 2^32. This is the path of every audible frequency and of falling sweeps.
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0)
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(d));
    if (!std::isfinite(d))
        return 0;
    double r = std::fmod(std::trunc(d), 4294967296.0);  // exact for integral values
    if (r < 0.0)
        r += 4294967296.0;
    return static_cast<std::uint32_t>(r);
}
