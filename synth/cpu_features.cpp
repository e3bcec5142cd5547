#include "synth/cpu_features.h"

#include <atomic>
#include <cerrno>  // program_invocation_short_name
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

CpuLevel DetectProcessorCpuLevel()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq"))
        return CPU_AVX512;
    if (__builtin_cpu_supports("avx2"))
        return CPU_AVX2;
#endif
    return CPU_PLAIN;
}

// The cap set by CapCpuLevel; constant-initialised, so it holds before any static constructor
// runs. Atomic because the player's worker reads it while tests may have set it on another
// thread.
std::atomic<CpuLevel> g_eCpuCap{CPU_AVX512};

} // namespace

const char* GetCpuLevelName(CpuLevel eLevel)
{
    switch (eLevel) {
    case CPU_AVX512: return "avx512";
    case CPU_AVX2: return "avx2";
    default: return "plain";
    }
}

CpuLevel GetProcessorCpuLevel()
{
    static const CpuLevel s_eLevel = DetectProcessorCpuLevel();
    return s_eLevel;
}

CpuLevel GetCpuLevel()
{
    const CpuLevel eCap = g_eCpuCap.load(std::memory_order_relaxed);
    const CpuLevel eBest = GetProcessorCpuLevel();
    return eCap < eBest ? eCap : eBest;
}

CpuLevel CapCpuLevel(CpuLevel eCap)
{
    g_eCpuCap.store(eCap, std::memory_order_relaxed);
    return GetCpuLevel();
}

bool ApplyCpuLevelVariable()
{
    const char* const pszValue = std::getenv("VARNEL_TONE_CPU");
    if (pszValue == nullptr)
        return true;
    for (CpuLevel eLevel : {CPU_PLAIN, CPU_AVX2, CPU_AVX512}) {
        if (std::strcmp(pszValue, GetCpuLevelName(eLevel)) == 0) {
            CapCpuLevel(eLevel);
            return true;
        }
    }
    // In the voice of the program's other errors: its name first.
    std::fprintf(stderr, "%s: VARNEL_TONE_CPU: must be plain, avx2 or avx512 (or unset for the best the processor has)\n",
                 program_invocation_short_name);
    return false;
}
