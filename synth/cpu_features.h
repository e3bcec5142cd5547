// The vector instruction sets the per-sample loops are built for, and the one process-wide level
// that chooses among those builds at run time (the default build targets plain x86-64). Every
// function here may be called from any thread; the level is set at start (and by tests and
// measurements) while nothing renders.
#pragma once

// In rising order; every build of a loop gives the same samples.
enum CpuLevel { CPU_PLAIN, CPU_AVX2, CPU_AVX512 };

// The level's name as VARNEL_TONE_CPU takes it: "plain", "avx2" or "avx512".
const char* GetCpuLevelName(CpuLevel eLevel);

// The best level the processor runs. AVX-512 counts only with its byte, word, double and
// quad-word instructions (F, BW and DQ).
CpuLevel GetProcessorCpuLevel();

// The level the loops use now: the processor's best, unless capped lower.
CpuLevel GetCpuLevel();

// Caps the level at eCap (a cap above the processor's best gives that best, so CPU_AVX512 lifts
// any cap) and returns the level now in use.
CpuLevel CapCpuLevel(CpuLevel eCap);

// The environment variable VARNEL_TONE_CPU (plain, avx2 or avx512) caps the level; unset leaves
// the processor's best. Any other value, the empty one included, writes one line on stderr that
// names the variable and the accepted values, changes nothing and returns false; the programs
// then exit with code 2. Called once, first thing in main.
bool ApplyCpuLevelVariable();

// The build of a loop for the level now in use.
template <typename Fn>
inline Fn ChooseCpuBuild(Fn pfnPlain, Fn pfnAvx2, Fn pfnAvx512)
{
    switch (GetCpuLevel()) {
    case CPU_AVX512: return pfnAvx512;
    case CPU_AVX2: return pfnAvx2;
    default: return pfnPlain;
    }
}

// Defines Name##Plain, Name##Avx2 and Name##Avx512, builds of an always-inlined Name##Body for
// those instruction sets (on x86-64 with GCC; elsewhere all three are the plain build), and
// Name itself, which calls the build for the level in use. Use: body first, then
// VT_CPU_BUILDS(ret, Name, (params), (args)).
#if defined(__x86_64__) && defined(__GNUC__)
#define VT_CPU_BUILDS_TARGETS(ret, name, params, args)                                                    \
    __attribute__((target("avx2"))) ret name##Avx2 params { return name##Body args; }                  \
    __attribute__((target("avx512f,avx512bw,avx512dq"))) ret name##Avx512 params { return name##Body args; }
#else
#define VT_CPU_BUILDS_TARGETS(ret, name, params, args)                 \
    ret name##Avx2 params { return name##Body args; }                 \
    ret name##Avx512 params { return name##Body args; }
#endif
#define VT_CPU_BUILDS(ret, name, params, args)                                                 \
    ret name##Plain params { return name##Body args; }                                        \
    VT_CPU_BUILDS_TARGETS(ret, name, params, args)                                            \
    ret name params { return ChooseCpuBuild(name##Plain, name##Avx2, name##Avx512) args; }
