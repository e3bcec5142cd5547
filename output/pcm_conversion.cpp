#include "output/pcm_conversion.h"

#include "synth/cpu_features.h"

namespace {

// (x + 8) >> 4 with the addition wrapping as on a 32-bit machine, so that samples near the ends
// of the 32-bit range (possible only without a limiter) stay defined.
inline std::int16_t ToPcm16(std::int32_t x)
{
    const auto nRounded = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + 8u);
    return static_cast<std::int16_t>(nRounded >> 4);
}

__attribute__((always_inline)) inline void ConvertBody(const std::int32_t* pIn, std::int16_t* pOut, std::int32_t nSamples)
{
    std::int32_t i = 0;
    // Groups of eight first: a fixed-length body the compiler turns into vector code.
    for (; i + 8 <= nSamples; i += 8) {
        for (int k = 0; k < 8; ++k)
            pOut[i + k] = ToPcm16(pIn[i + k]);
    }
    for (; i < nSamples; ++i)
        pOut[i] = ToPcm16(pIn[i]);
}

VT_CPU_BUILDS(void, Convert, (const std::int32_t* pIn, std::int16_t* pOut, std::int32_t nSamples), (pIn, pOut, nSamples))

} // namespace

void ConvertToPcm16(const std::int32_t* pIn, std::int16_t* pOut, std::int32_t nSamples)
{
    Convert(pIn, pOut, nSamples);
}
