#include "output/measure_peak.h"

#include "synth/cpu_features.h"

namespace {

__attribute__((always_inline)) inline std::int32_t LargestMagnitudeBody(const std::int32_t* pSamples, std::int64_t n)
{
    // A sample above hi can never also be below lo (lo <= 0 <= hi), so the running maximum and
    // minimum are independent: written this way the loop vectorises.
    std::int32_t hi = 0;
    std::int32_t lo = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t x = pSamples[i];
        hi = x > hi ? x : hi;
        lo = x < lo ? x : lo;
    }
    const std::int64_t nNegLo = -static_cast<std::int64_t>(lo);
    if (hi < nNegLo)
        return nNegLo > 0x7fffffff ? 0x7fffffff : static_cast<std::int32_t>(nNegLo);
    return hi;
}

VT_CPU_BUILDS(std::int32_t, LargestMagnitude, (const std::int32_t* pSamples, std::int64_t n), (pSamples, n))

} // namespace

std::int32_t MeasurePeak(const std::int32_t* pSamples, std::int32_t nCount, BYTE bMultiplier)
{
    const std::int64_t n = static_cast<std::int64_t>(nCount) * bMultiplier;
    return n > 0 ? LargestMagnitude(pSamples, n) : 0;
}
