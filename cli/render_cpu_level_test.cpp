// VARNEL_TONE_CPU in the command-line tool (its path in VT_TONE_BIN): render gives the same file
// at every processor level this machine has, and a value the tool does not accept ends any
// command with one line and exit code 2.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "model/tone_definition.h"
#include "synth/cpu_features.h"
#include "tests/support/tool_run.h"

namespace {

// Each test gets the tool's path from VT_TONE_BIN and a fresh mkdtemp folder, which TearDown
// removes with everything the runs wrote.
class RenderCpuLevelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszBin = std::getenv("VT_TONE_BIN");
        ASSERT_NE(pszBin, nullptr) << "VT_TONE_BIN must name the varnel-tone binary";
        m_tool = pszBin;
        // mkdtemp rewrites the X's in place, so the template must be a writable array.
        char szDir[] = "/tmp/vt-cpu-level-test-XXXXXX";
        ASSERT_NE(::mkdtemp(szDir), nullptr);
        m_dir = szDir;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // The record's raw bytes, sizeof(ToneDefinition) of them, are the settings file the tool
    // reads.
    std::string WriteDef(const std::string& name, const ToneDefinition& def) const
    {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(&def), sizeof def);
        return Path(name);
    }

    // Runs the tool with VARNEL_TONE_CPU set to cpu (unset without a value).
    ToolRun Run(const std::optional<std::string>& cpu, const std::vector<std::string>& args) const
    {
        return RunTool(m_tool, args, m_dir, {{"VARNEL_TONE_CPU", cpu}});
    }

    std::string m_tool;
    std::string m_dir;
};

// nTones tones from dStart to dEnd Hz (right channel: the other way round), at levels falling
// by nDbStep per tone when nDbStep is not 0.
ToneDefinition Tones(WORD wFlags, BYTE bWaveform, int nTones, double dStart, double dEnd, int nDbStep)
{
    ToneDefinition def;
    // Variable amplitude is set only when nDbStep makes the levels differ.
    def.wFlags = static_cast<WORD>(wFlags | (nDbStep != 0 ? TDF_VARIABLE_AMPLITUDE : 0));
    def.bWaveform = bWaveform;
    def.bToneCount = static_cast<BYTE>(nTones);
    def.dwDurationMs = 300;
    // All MAX_TONES slots are filled, also those past nTones, so unused slots hold non-default
    // values at every level alike.
    for (int i = 0; i < MAX_TONES; ++i) {
        // Tone 3 (i = 2) from 110 Hz starts at 110 × 3 + 7.4 = 337.4 Hz, which is not an exact
        // multiple of the first tone.
        def.dStartFreq[i] = dStart * (i + 1) + 3.7 * i;
        def.dEndFreq[i] = dEnd * (i + 1) + 1.3 * i;
        def.dStartFreqRight[i] = dEnd * (i + 1) + 2.9 * i;
        def.dEndFreqRight[i] = dStart * (i + 1) + 0.7 * i;
        // With nDbStep 6, tone 5 (i = 4) sits at -24 dB.
        def.cRelativeDb[i] = static_cast<signed char>(-nDbStep * i);
    }
    return def;
}

TEST_F(RenderCpuLevelTest, EveryLevelRendersThePlainLevelsFile)
{
    constexpr WORD kTimed = TDF_DURATION;
    constexpr WORD kLinear = TDF_DURATION | TDF_SWEEP;
    constexpr WORD kLog = TDF_DURATION | TDF_SWEEP | TDF_LOG_SWEEP;
    const struct {
        const char* pszName;
        ToneDefinition def;
    } cases[] = {
        {"16 loud sines, limited", Tones(kTimed, WF_SINE, 16, 110.0, 110.0, 0)},
        {"stereo linear sweeps up and down, limited", Tones(kLinear | TDF_STEREO, WF_SINE, 12, 200.0, 1500.0, 0)},
        {"stereo log sweeps with levels", Tones(kLog | TDF_STEREO, WF_TRIANGULAR, 16, 3000.0, 40.0, 1)},
        {"mono falling log sweep, quiet levels", Tones(kLog, WF_SAW_TOOTH, 5, 900.0, 60.0, 6)},
        {"stereo squares with levels, limited", Tones(kTimed | TDF_STEREO, WF_SQUARE, 9, 55.0, 55.0, 2)},
        {"impulses swept up", Tones(kLinear, WF_IMPULSE, 4, 30.0, 400.0, 3)},
    };
    std::vector<std::string> levels;
    // A level is tried when it does not exceed the processor's own, by the order of the CpuLevel
    // values.
    for (CpuLevel eLevel : {CPU_AVX2, CPU_AVX512}) {
        if (eLevel <= GetProcessorCpuLevel())
            levels.push_back(GetCpuLevelName(eLevel));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string file = WriteDef("case.tdf", c.def);
        // The plain render gives the reference bytes for this case.
        ASSERT_EQ(Run(std::string("plain"), {"render", file, Path("plain.wav")}).nExitCode, 0);
        const std::string plain = ReadWholeFile(Path("plain.wav"));
        // 13230 frames for 300 ms is 44100 a second: 26460 bytes mono or 52920 stereo, with room
        // left for the header.
        ASSERT_GE(plain.size(), 13230u * ((c.def.wFlags & TDF_STEREO) != 0 ? 4 : 2)) << "0.3 s of 16-bit samples";
        for (const std::string& level : levels) {
            SCOPED_TRACE(level);
            const ToolRun run = Run(level, {"render", file, Path(level + ".wav")});
            ASSERT_EQ(run.nExitCode, 0) << run.stderrText;
            // EXPECT_TRUE reports a mismatch without printing both files' bytes, as EXPECT_EQ
            // would.
            EXPECT_TRUE(ReadWholeFile(Path(level + ".wav")) == plain);
        }
    }
}

// Any value but the three names stops every command, before it reads or writes anything, with
// the same one line naming the variable and the accepted values. Unset is the processor's best.
TEST_F(RenderCpuLevelTest, AnyOtherValueExitsWith2WhateverTheCommand)
{
    // A default record suffices, since no command may get as far as reading it.
    const std::string sine = WriteDef("sine.tdf", ToneDefinition{});
    const std::string out = Path("out.wav");
    // The list runs from no arguments and --help to an unknown command and both file writers.
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"--help"},
        {"no-such-command"},
        {"render", sine, out, "--seconds", "0.1"},
        {"show", sine},
        {"set", Path("new.tdf"), "256", "440"},
    };
    std::string line;
    // The values are near misses: empty (set, not unset), upper case, unknown names, a trailing
    // space, a list and a word for the best.
    for (const char* pszValue : {"", "AVX2", "avx", "sse2", "avx512 ", "plain,avx2", "best"}) {
        for (const auto& args : commands) {
            SCOPED_TRACE(::testing::PrintToString(args) + " with VARNEL_TONE_CPU='" + pszValue + "'");
            const ToolRun run = Run(std::string(pszValue), args);
            EXPECT_EQ(run.nExitCode, 2);
            EXPECT_EQ(run.stdoutText, "");
            // The first stderr becomes the line that all 42 runs (7 values × 6 commands) must
            // repeat.
            if (line.empty())
                line = run.stderrText;
            EXPECT_EQ(run.stderrText, line) << "the same line every time";
            // render would write out.wav and set would write new.tdf; neither may appear.
            EXPECT_NE(::access(out.c_str(), F_OK), 0);
            EXPECT_NE(::access(Path("new.tdf").c_str(), F_OK), 0);
        }
    }
    ASSERT_FALSE(line.empty());
    // The only newline must be the last character.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    for (const char* pszName : {"VARNEL_TONE_CPU", "plain", "avx2", "avx512"})
        EXPECT_NE(line.find(pszName), std::string::npos) << pszName;

    // As controls, unset and avx512 both let show succeed silently, and avx512 does so even where
    // the processor lacks it.
    for (const std::optional<std::string>& cpu : {std::optional<std::string>(), std::optional<std::string>("avx512")}) {
        const ToolRun run = Run(cpu, {"show", sine});
        EXPECT_EQ(run.nExitCode, 0) << run.stderrText;
        EXPECT_EQ(run.stderrText, "");
    }
}

} // namespace
