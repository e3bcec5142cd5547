// The per-block costs of the output level and the sample tap: one block of a tenth of a second
// (4410 stereo frames) through the device's gain stage at -6 dB, through a ramp, and into the
// tap, as the worker writes it whether or not a view reads. Times per block.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "output/sample_tap.h"
#include "platform/audio/pcm_gain.h"

namespace {

constexpr std::int32_t kBlockFrames = 4410;

void BM_PcmGainBlock(benchmark::State& state)
{
    std::vector<std::int16_t> block(2 * kBlockFrames, 12345);
    LPcmGain gain;
    gain.Reset(8408526, 441);  // -6 dB
    const bool bRamp = state.range(0) != 0;
    std::uint32_t nGain = 8408526;
    for (auto _ : state) {
        if (bRamp) {
            nGain = nGain == 8408526 ? 6679245 : 8408526;  // -6 and -7 dB: every block ramps 441 of its frames
            gain.SetTarget(nGain);
        }
        gain.Apply(block.data(), kBlockFrames, 2);
        benchmark::DoNotOptimize(block.data());
    }
}

void BM_SampleTapBlock(benchmark::State& state)
{
    std::vector<std::int16_t> block(2 * kBlockFrames, 1234);
    LSampleTap tap;
    tap.Reset(2, 70 * kBlockFrames + 16384, 0);
    for (auto _ : state) {
        tap.Write(block.data(), kBlockFrames);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_PcmGainBlock)->ArgName("ramp")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleTapBlock)->Unit(benchmark::kMicrosecond);
