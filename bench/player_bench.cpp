// The sound player on the real audio output (run scripts/bench_playback.sh, which starts a private
// sound server; without a server these benchmarks skip). Each runs a fixed workload once and
// reports its figures as counters:
//   PlayerRestart  Stop, MakeSource and Play while a sound plays, to the first block queued on the
//                  device: p50_ms, p90_ms, max_ms over VT_BENCH_RESTARTS cycles (200)
//   PlayerStop     Stop after a random 0-100 ms of playback: p50_ms, p99_ms, max_ms over
//                  VT_BENCH_STOPS cycles (1000)
//   PlayerStopFrozen  Stop while the server is stopped with SIGSTOP (VT_PULSE_PID names it):
//                  max_ms over 5 cycles, and how long a Play takes to fail while it is frozen
//   PlayerCpu      16 stereo tones with a log sweep for VT_BENCH_CPU_SECONDS (60): process CPU
//                  time over wall time, cpu_percent of one core
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/tone_definition.h"
#include "output/sound_player.h"
#include "platform/audio/wave_out_api.h"
#include "synth/source_factory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the variable only when it parses to a positive number. Unset, zero, negative or non-numeric
// text falls back to nDefault, so "0" gives the default.
int EnvInt(const char* pszName, int nDefault)
{
    const char* psz = std::getenv(pszName);
    return psz != nullptr && std::atoi(psz) > 0 ? std::atoi(psz) : nDefault;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes v by value, so sorting leaves the caller's samples untouched, and picks the nearest rank.
// With 200 samples and p = 0.9, 0.9 * 199 + 0.5 = 179.6 truncates to index 179, and p = 1.0 gives
// the maximum. An empty vector yields 0.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Drains every queued message without waiting, so notifications posted to this thread are
// delivered between measurements.
void Pump()
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Serves messages for d.
void PumpFor(Clock::duration d)
{
    const auto end = Clock::now() + d;
    while (Clock::now() < end) {
        Pump();
        // The 2 ms sleep keeps the wait from spinning a core while it polls.
        Sleep(2);
    }
}

// The restart benchmark compares this value with FirstWriteNs, so both must share one time base.
std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::int64_t FirstWriteNs()
{
    WAVEOUTCOUNTERS c{};
    GetWaveOutCounters(&c);
    return c.nFirstWriteNs;
}

// Four stereo tones without TDF_DURATION: left at 220, 440, 660 and 880 Hz, right at 330, 660, 990
// and 1320 Hz.
ToneDefinition ContinuousTone()
{
    ToneDefinition def;
    def.wFlags = TDF_STEREO;
    def.bToneCount = 4;
    for (int i = 0; i < 4; ++i) {
        def.dStartFreq[i] = 220.0 * (i + 1);
        def.dStartFreqRight[i] = 330.0 * (i + 1);
    }
    return def;
}

// Counts stop notifications; PlayerCpu loops until this count becomes nonzero.
class LStopCounter final : public LPlayerListener {
public:
    void OnPlayStopped(DWORD) override { ++nStopped; }
    int nStopped = 0;
};

void PlayerRestart(benchmark::State& state)
{
    const int nCycles = EnvInt("VT_BENCH_RESTARTS", 200);
    const ToneDefinition def = ContinuousTone();
    std::vector<double> latencies;
    for (auto _ : state) {
        LSoundPlayer player;
        LSourceRef first;
        MakeSource(&first, def);
        if (!player.Play(first)) {
            state.SkipWithError("no audio output (run scripts/bench_playback.sh)");
            return;
        }
        // A first sound runs for 300 ms before the cycles begin, so each timed Stop interrupts a
        // sound that is already playing.
        PumpFor(std::chrono::milliseconds(300));
        for (int i = 0; i < nCycles; ++i) {
            const std::int64_t t0 = NowNs();
            player.Stop();
            LSourceRef source;
            MakeSource(&source, def);
            if (!player.Play(source)) {
                state.SkipWithError("Play failed during the restarts");
                return;
            }
            // Yields until the device reports a first write later than t0, which can only come
            // from this Play. The latency is that write time minus t0, in milliseconds.
            while (FirstWriteNs() < t0)
                std::this_thread::yield();
            latencies.push_back(static_cast<double>(FirstWriteNs() - t0) / 1e6);
            // Lets the new sound play and serves its messages for 50 ms before the next restart.
            PumpFor(std::chrono::milliseconds(50));
        }
        player.Stop();
    }
    state.counters["p50_ms"] = Percentile(latencies, 0.5);
    state.counters["p90_ms"] = Percentile(latencies, 0.9);
    state.counters["max_ms"] = Percentile(latencies, 1.0);
    state.counters["cycles"] = static_cast<double>(latencies.size());
}

void PlayerStop(benchmark::State& state)
{
    const int nCycles = EnvInt("VT_BENCH_STOPS", 1000);
    const ToneDefinition def = ContinuousTone();
    // The fixed seed repeats the same sequence of playback lengths on every run.
    std::mt19937 rng(4);
    std::vector<double> stops;
    for (auto _ : state) {
        LSoundPlayer player;
        for (int i = 0; i < nCycles; ++i) {
            LSourceRef source;
            MakeSource(&source, def);
            if (!player.Play(source)) {
                state.SkipWithError("no audio output (run scripts/bench_playback.sh)");
                return;
            }
            // rng() % 101 gives 0 to 100 ms of playback before the timed Stop.
            PumpFor(std::chrono::milliseconds(rng() % 101));
            const auto t0 = Clock::now();
            player.Stop();
            stops.push_back(Ms(Clock::now() - t0));
        }
    }
    state.counters["p50_ms"] = Percentile(stops, 0.5);
    state.counters["p99_ms"] = Percentile(stops, 0.99);
    state.counters["max_ms"] = Percentile(stops, 1.0);
    state.counters["cycles"] = static_cast<double>(stops.size());
}

void PlayerStopFrozen(benchmark::State& state)
{
    const char* pszPid = std::getenv("VT_PULSE_PID");
    if (pszPid == nullptr) {
        state.SkipWithError("VT_PULSE_PID is not set (run scripts/bench_playback.sh)");
        return;
    }
    const pid_t nServer = static_cast<pid_t>(std::atoi(pszPid));
    const ToneDefinition def = ContinuousTone();
    std::vector<double> stops;
    double dPlayFrozenMs = 0.0;
    bool bPlayFrozen = false;
    for (auto _ : state) {
        LSoundPlayer player;
        for (int i = 0; i < 5; ++i) {
            LSourceRef source;
            MakeSource(&source, def);
            if (!player.Play(source)) {
                state.SkipWithError("no audio output");
                return;
            }
            PumpFor(std::chrono::milliseconds(1000));
            ::kill(nServer, SIGSTOP);
            PumpFor(std::chrono::milliseconds(500));
            const auto t0 = Clock::now();
            player.Stop();
            stops.push_back(Ms(Clock::now() - t0));
            // Only on the last cycle is Play also tried while the server is still stopped; its
            // result and duration become the play_while_frozen counters.
            if (i == 4) {
                const auto t1 = Clock::now();
                LSourceRef again;
                MakeSource(&again, def);
                bPlayFrozen = player.Play(again);
                dPlayFrozenMs = Ms(Clock::now() - t1);
                player.Stop();
            }
            ::kill(nServer, SIGCONT);
            WaveOutWaitIdle(10000);
        }
    }
    state.counters["max_ms"] = Percentile(stops, 1.0);
    state.counters["play_while_frozen_ms"] = dPlayFrozenMs;
    state.counters["play_while_frozen_ok"] = bPlayFrozen ? 1 : 0;
}

void PlayerCpu(benchmark::State& state)
{
    const int nSeconds = EnvInt("VT_BENCH_CPU_SECONDS", 60);
    ToneDefinition def;
    def.wFlags = TDF_STEREO | TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION;
    def.bToneCount = 16;
    // The duration is nSeconds in milliseconds: 60 seconds gives 60000.
    def.dwDurationMs = static_cast<DWORD>(nSeconds) * 1000;
    for (int i = 0; i < 16; ++i) {
        def.dStartFreq[i] = 50.0 * (i + 1);
        def.dEndFreq[i] = 1000.0 * (i + 1);
        def.dStartFreqRight[i] = 60.0 * (i + 1);
        def.dEndFreqRight[i] = 900.0 * (i + 1);
    }
    double dPercent = 0.0;
    for (auto _ : state) {
        LStopCounter listener;
        LSoundPlayer player;
        // Registers the counter, so the loop below can see when the timed sound ends.
        player.SetListener(&listener, 0);
        timespec cpu0{}, cpu1{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        const auto t0 = Clock::now();
        LSourceRef source;
        MakeSource(&source, def);
        if (!player.Play(source)) {
            state.SkipWithError("no audio output (run scripts/bench_playback.sh)");
            return;
        }
        // GetMessageW blocks between messages, so waiting for the stop costs this thread no CPU of
        // its own.
        while (listener.nStopped == 0) {
            MSG msg{};
            GetMessageW(&msg, nullptr, 0, 0);
            DispatchMessageW(&msg);
        }
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
        const double dWall = std::chrono::duration<double>(Clock::now() - t0).count();
        // Process CPU time covers every thread, so the result is a share of one core: 0.6 s of CPU
        // over 60 s of wall time gives 1 percent.
        const double dCpu = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
        dPercent = 100.0 * dCpu / dWall;
        state.counters["wall_s"] = dWall;
    }
    state.counters["cpu_percent"] = dPercent;
}

// Iterations(1) runs each workload once; the reported figures come from the counters, not from the
// framework's own timing.
BENCHMARK(PlayerRestart)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerStop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerStopFrozen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
