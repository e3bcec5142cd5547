/*
 * Checks that the process-wide cap can lower the level the loops use but never raise it above the
 * processor's best, and that VARNEL_TONE_CPU is taken only as one of the three exact names. Each
 * test changes both the cap and the variable, so the fixture restores them afterwards and later
 * tests in the process see the level they started with.
 */
#include "synth/cpu_features.h"

#include <cerrno>  // program_invocation_short_name
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Keeps VARNEL_TONE_CPU and the cap as the test found them.
class CpuLevelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* psz = std::getenv("VARNEL_TONE_CPU"))
            m_saved = psz;
    }
    void TearDown() override
    {
        if (m_saved)
            ::setenv("VARNEL_TONE_CPU", m_saved->c_str(), 1);
        else
            ::unsetenv("VARNEL_TONE_CPU");
        // CPU_AVX512 lifts any cap, so the level goes back to the processor's best whatever cap
        // the test left.
        CapCpuLevel(CPU_AVX512);
    }

    std::optional<std::string> m_saved;
};

// The expected level is the lower of the cap and the processor's best: on a processor with only
// AVX2, a cap of avx512 gives avx2.
CpuLevel Lesser(CpuLevel a, CpuLevel b)
{
    return a < b ? a : b;
}

TEST_F(CpuLevelTest, TheCapLowersTheLevelButNeverRaisesItAboveTheProcessor)
{
    const CpuLevel eBest = GetProcessorCpuLevel();
    for (CpuLevel eCap : {CPU_PLAIN, CPU_AVX2, CPU_AVX512}) {
        EXPECT_EQ(CapCpuLevel(eCap), Lesser(eCap, eBest)) << GetCpuLevelName(eCap);
        EXPECT_EQ(GetCpuLevel(), Lesser(eCap, eBest)) << GetCpuLevelName(eCap);
    }
    CapCpuLevel(CPU_PLAIN);
    EXPECT_EQ(CapCpuLevel(CPU_AVX512), eBest) << "lifting the cap gives the processor's best again";
}

TEST_F(CpuLevelTest, TheVariableCapsTheLevel)
{
    const CpuLevel eBest = GetProcessorCpuLevel();
    for (CpuLevel eLevel : {CPU_PLAIN, CPU_AVX2, CPU_AVX512}) {
        CapCpuLevel(CPU_AVX512);
        ::setenv("VARNEL_TONE_CPU", GetCpuLevelName(eLevel), 1);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(ApplyCpuLevelVariable()) << GetCpuLevelName(eLevel);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(GetCpuLevel(), Lesser(eLevel, eBest)) << GetCpuLevelName(eLevel);
    }
    CapCpuLevel(CPU_AVX512);
    ::unsetenv("VARNEL_TONE_CPU");
    EXPECT_TRUE(ApplyCpuLevelVariable());
    EXPECT_EQ(GetCpuLevel(), eBest) << "unset: the processor's best";
}

TEST_F(CpuLevelTest, AnyOtherValueIsRefusedWithOneLine)
{
    // Each value differs from an accepted name only by case, spelling, spaces or a newline, or is
    // empty, because the match is exact.
    for (const char* pszValue : {"", "AVX2", "Plain", "avx", "avx-512", " avx2", "plain\n", "sse4.2", "0"}) {
        // Setting the cap to plain first means a refused value that still set or lifted the cap
        // would show up as a change of level.
        CapCpuLevel(CPU_PLAIN);
        ::setenv("VARNEL_TONE_CPU", pszValue, 1);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(ApplyCpuLevelVariable()) << "'" << pszValue << "'";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string(program_invocation_short_name)
                      + ": VARNEL_TONE_CPU: must be plain, avx2 or avx512 (or unset for the best the processor has)\n")
            << "'" << pszValue << "'";
        EXPECT_EQ(GetCpuLevel(), CPU_PLAIN) << "the level stays as it was";
    }
}

} // namespace
