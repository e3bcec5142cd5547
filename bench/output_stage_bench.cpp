// The per-block costs the output level and the sample tap add to the player's worker: one block
// of a tenth of a second (4410 stereo frames) through the level stage at -6 dB, through a ramp,
// and into the tap, as the worker writes it whether or not a view reads. Times per block.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "output/level_stage.h"
#include "output/sample_tap.h"

namespace {

constexpr std::int32_t kBlockFrames = 4410;

void BM_LevelStageBlock(benchmark::State& state)
{
    std::vector<std::int32_t> block(2 * kBlockFrames, 123456);
    LLevelStage stage;
    stage.Reset(-12, 441);
    const bool bRamp = state.range(0) != 0;
    int nLevel = -12;
    for (auto _ : state) {
        if (bRamp)
            nLevel = nLevel == -12 ? -14 : -12;  // every block ramps 441 of its frames
        stage.Apply(block.data(), kBlockFrames, 2, nLevel);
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

BENCHMARK(BM_LevelStageBlock)->ArgName("ramp")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleTapBlock)->Unit(benchmark::kMicrosecond);
