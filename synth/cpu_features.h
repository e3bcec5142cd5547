// The vector instruction sets of the processor, for the per-sample loops that choose a build of
// their own at run time (the default build targets plain x86-64). Any thread.
#pragma once

enum CpuLevel { CPU_BASELINE, CPU_AVX2, CPU_AVX512 };

// AVX-512 counts only with its byte, word, double and quad-word instructions (F, BW and DQ).
inline CpuLevel GetCpuLevel()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq"))
        return CPU_AVX512;
    if (__builtin_cpu_supports("avx2"))
        return CPU_AVX2;
#endif
    return CPU_BASELINE;
}

// Declares Name##Avx2 and Name##Avx512 as builds of an always-inlined body for those instruction
// sets, on x86-64 with GCC; elsewhere they are the plain build. Use: body first, then
// VT_CPU_BUILDS(ret, Name, (params), (args)). Chosen at run time with GetCpuLevel.
#if defined(__x86_64__) && defined(__GNUC__)
#define VT_CPU_BUILDS(ret, name, params, args)                                                       \
    __attribute__((target("avx2"))) ret name##Avx2 params { return name##Body args; }             \
    __attribute__((target("avx512f,avx512bw,avx512dq"))) ret name##Avx512 params { return name##Body args; } \
    ret name##Plain params { return name##Body args; }
#else
#define VT_CPU_BUILDS(ret, name, params, args)                 \
    ret name##Plain params { return name##Body args; }        \
    ret name##Avx2 params { return name##Body args; }         \
    ret name##Avx512 params { return name##Body args; }
#endif
