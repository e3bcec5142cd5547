#include "output/measure_peak.h"

#include "synth/cpu_features.h"

namespace {

__attribute__((always_inline)) inline std::int32_t MeasurePeakBody(const std::int32_t* pSamples, std::int64_t n)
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

VT_CPU_BUILDS(std::int32_t, MeasurePeak, (const std::int32_t* pSamples, std::int64_t n), (pSamples, n))

using MeasurePeakFn = std::int32_t (*)(const std::int32_t*, std::int64_t);

MeasurePeakFn ChooseMeasurePeak()
{
    switch (GetCpuLevel()) {
    case CPU_AVX512: return MeasurePeakAvx512;
    case CPU_AVX2: return MeasurePeakAvx2;
    default: return MeasurePeakPlain;
    }
}

} // namespace

std::int32_t MeasurePeak(const std::int32_t* pSamples, std::int32_t nCount, BYTE bMultiplier)
{
    static const MeasurePeakFn s_pfnMeasure = ChooseMeasurePeak();
    const std::int64_t n = static_cast<std::int64_t>(nCount) * bMultiplier;
    return n > 0 ? s_pfnMeasure(pSamples, n) : 0;
}
