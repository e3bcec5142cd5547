// Noise throughput as a multiple of real time (counter "realtime": frames per second of work
// divided by the sample rate), through the limiter and the 16-bit conversion as the player runs it, and the
// cost of MakeSource for each kind of source (it runs on the user-interface thread at every
// restart). Run: build/bench/vt_bench --benchmark_filter='Noise|MakeSource'
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/tone_definition.h"
#include "output/limiter.h"
#include "output/pcm_conversion.h"
#include "synth/pink_noise_source.h"
#include "synth/source_factory.h"
#include "synth/white_noise_source.h"

namespace {

constexpr std::int32_t kFramesPerIteration = 4410;  // one player buffer, a tenth of a second

void SetRealTime(benchmark::State& state, std::int64_t nFrames)
{
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(nFrames) / kSampleRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(nFrames);
}

// A continuous source through the limiter (its declared peak exceeds full scale, so the player
// always wraps noise) and the conversion to 16 bits.
void RenderLimited(benchmark::State& state, LSoundSource* pNewSource)
{
    const LSourceRef source(pNewSource);
    LLimiter limiter(source, kFullScale);
    std::vector<std::int32_t> block(kFramesPerIteration);
    std::vector<std::int16_t> pcm(kFramesPerIteration);
    std::int64_t nFrames = 0;
    for (auto _ : state) {
        limiter.Render(block.data(), kFramesPerIteration);
        ConvertToPcm16(block.data(), pcm.data(), kFramesPerIteration);
        benchmark::DoNotOptimize(pcm.data());
        nFrames += kFramesPerIteration;
    }
    SetRealTime(state, nFrames);
}

void RenderAlone(benchmark::State& state, LSoundSource* pNewSource)
{
    const LSourceRef source(pNewSource);
    std::vector<std::int32_t> block(kFramesPerIteration);
    std::int64_t nFrames = 0;
    for (auto _ : state) {
        source->Render(block.data(), kFramesPerIteration);
        benchmark::DoNotOptimize(block.data());
        nFrames += kFramesPerIteration;
    }
    SetRealTime(state, nFrames);
}

void BM_WhiteNoiseLimited(benchmark::State& state)
{
    RenderLimited(state, new LWhiteNoiseSource(0, 12345u));
}

void BM_PinkNoiseLimited(benchmark::State& state)
{
    RenderLimited(state, new LPinkNoiseSource(0, 12345u));
}

void BM_WhiteNoiseSourceAlone(benchmark::State& state)
{
    RenderAlone(state, new LWhiteNoiseSource(0, 12345u));
}

void BM_PinkNoiseSourceAlone(benchmark::State& state)
{
    RenderAlone(state, new LPinkNoiseSource(0, 12345u));
}

// MakeSource for a waveform, the clock reading and the table work included.
void BM_MakeSource(benchmark::State& state)
{
    ToneDefinition def;
    def.bWaveform = static_cast<BYTE>(state.range(0));
    def.wFlags = TDF_DURATION;
    for (auto _ : state) {
        LSourceRef source;
        MakeSource(&source, def);
        benchmark::DoNotOptimize(source.Get());
    }
}

// The heaviest tone source for comparison: 16 stereo tones at 16 different levels.
void BM_MakeSourceSixteenStereoTones(benchmark::State& state)
{
    ToneDefinition def;
    def.wFlags = TDF_STEREO | TDF_VARIABLE_AMPLITUDE | TDF_SWEEP | TDF_DURATION;
    def.bToneCount = 16;
    for (int i = 0; i < MAX_TONES; ++i)
        def.cRelativeDb[i] = static_cast<signed char>(-i);
    for (auto _ : state) {
        LSourceRef source;
        MakeSource(&source, def);
        benchmark::DoNotOptimize(source.Get());
    }
}

} // namespace

BENCHMARK(BM_WhiteNoiseLimited);
BENCHMARK(BM_PinkNoiseLimited);
BENCHMARK(BM_WhiteNoiseSourceAlone);
BENCHMARK(BM_PinkNoiseSourceAlone);
BENCHMARK(BM_MakeSource)->ArgName("waveform")->Arg(WF_WHITE_NOISE)->Arg(WF_PINK_NOISE)->Arg(WF_SINE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeSourceSixteenStereoTones)->Unit(benchmark::kMicrosecond);
