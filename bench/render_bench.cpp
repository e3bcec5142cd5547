// Render throughput as a multiple of real time (counter "realtime"): frames rendered per second
// of work divided by 44100. Run: build/bench/vt_bench --benchmark_filter=Render
// The argument of the 16-tone cases caps the processor level of every loop (0 plain, 1 AVX2,
// 2 AVX-512); a level the processor lacks is reported as skipped.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "output/output_chain.h"
#include "synth/cpu_features.h"
#include "synth/source_factory.h"
#include "synth/tone_source.h"

namespace {

constexpr std::int32_t kFramesPerIteration = 4410;  // one player buffer, a tenth of a second

ToneDefinition OneSine()
{
    return ToneDefinition{};  // the defaults: one 1000 Hz sine, mono, continuous
}

// 16 tones per channel, each swept over a minute along the exponential curve, each at its own
// level: the heaviest load the tone bank takes.
ToneDefinition SixteenTonesLogSweep()
{
    ToneDefinition def;
    def.wFlags = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_STEREO | TDF_VARIABLE_AMPLITUDE;
    def.bWaveform = WF_SINE;
    def.bToneCount = 16;
    def.dwDurationMs = 60000;
    for (int i = 0; i < MAX_TONES; ++i) {
        def.dStartFreq[i] = 40.0 * (i + 1);
        def.dEndFreq[i] = 1200.0 * (i + 1);
        def.dStartFreqRight[i] = 45.0 * (i + 1);
        def.dEndFreqRight[i] = 1150.0 * (i + 1);
        def.cRelativeDb[i] = static_cast<signed char>(-i);
    }
    return def;
}

void SetRealTime(benchmark::State& state, std::int64_t nFrames)
{
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(nFrames) / 44100.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(nFrames);
}

// Through the limiter and the 16-bit conversion, as the player does it. A timed sound is built
// anew (outside the timing) when it reaches its end, so that every frame is a frame of the sweep.
void RenderThroughLimiter(benchmark::State& state, const ToneDefinition& def)
{
    const auto makeChain = [&def] {
        auto pChain = std::make_unique<LOutputChain>();
        pChain->Build(LSourceRef(new LToneSource(def)), kOutputLevelMax);
        return pChain;
    };
    auto pRenderer = makeChain();
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(kFramesPerIteration) * pRenderer->Channels());
    std::int64_t nFrames = 0;
    for (auto _ : state) {
        if (IsTimedDefinition(def) && pRenderer->RemainingFrames() < kFramesPerIteration) {
            state.PauseTiming();
            pRenderer = makeChain();
            state.ResumeTiming();
        }
        pRenderer->Render(pcm.data(), kFramesPerIteration);
        benchmark::DoNotOptimize(pcm.data());
        nFrames += kFramesPerIteration;
    }
    SetRealTime(state, nFrames);
}

void BM_RenderSineMonoLimited(benchmark::State& state)
{
    RenderThroughLimiter(state, OneSine());
}

// Caps the processor level at the benchmark's argument; false (and the case skipped) when the
// processor lacks that level. The cases lift the cap again when done (CapCpuLevel(CPU_AVX512)).
bool UseCpuLevel(benchmark::State& state)
{
    const auto eLevel = static_cast<CpuLevel>(state.range(0));
    if (CapCpuLevel(eLevel) != eLevel) {
        state.SkipWithError("the processor lacks this level");
        return false;
    }
    state.SetLabel(GetCpuLevelName(eLevel));
    return true;
}

void BM_RenderSixteenTonesToneBankAlone(benchmark::State& state)
{
    if (!UseCpuLevel(state))
        return;
    const ToneDefinition def = SixteenTonesLogSweep();
    auto pSource = std::make_unique<LToneSource>(def);
    std::vector<std::int32_t> out(static_cast<std::size_t>(kFramesPerIteration) * 2);
    std::int64_t nFrames = 0;
    for (auto _ : state) {
        if (pSource->GetLength() - pSource->GetPosition() < kFramesPerIteration) {
            state.PauseTiming();
            pSource = std::make_unique<LToneSource>(def);
            state.ResumeTiming();
        }
        pSource->Render(out.data(), kFramesPerIteration);
        benchmark::DoNotOptimize(out.data());
        nFrames += kFramesPerIteration;
    }
    SetRealTime(state, nFrames);
    CapCpuLevel(CPU_AVX512);
}

void BM_RenderSixteenTonesLimited(benchmark::State& state)
{
    if (UseCpuLevel(state))
        RenderThroughLimiter(state, SixteenTonesLogSweep());
    CapCpuLevel(CPU_AVX512);
}

} // namespace

BENCHMARK(BM_RenderSineMonoLimited);
BENCHMARK(BM_RenderSixteenTonesToneBankAlone)->Arg(CPU_AVX512)->Arg(CPU_AVX2)->Arg(CPU_PLAIN);
BENCHMARK(BM_RenderSixteenTonesLimited)->Arg(CPU_AVX512)->Arg(CPU_AVX2)->Arg(CPU_PLAIN);
