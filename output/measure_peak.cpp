#include "output/measure_peak.h"

// Built for several instruction sets, the best chosen at load time.
__attribute__((target_clones("avx512f", "avx2", "default")))
std::int32_t MeasurePeak(const std::int32_t* pSamples, std::int32_t nCount, BYTE bMultiplier)
{
    const std::int64_t n = static_cast<std::int64_t>(nCount) * bMultiplier;
    if (n <= 0)
        return 0;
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
