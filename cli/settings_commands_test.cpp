// The show, set, step and menu commands, run as the installed program is run.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/tone_definition.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int nExit;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SettingsCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszBin = std::getenv("VT_TONE_BIN");
        ASSERT_NE(pszBin, nullptr) << "VT_TONE_BIN names the varnel-tone program";
        m_bin = pszBin;
        m_dir = fs::temp_directory_path()
            / ("vt-cli-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = (m_dir / "tone.tdf").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    RunResult Run(const std::vector<std::string>& args) const
    {
        std::string command = Quote(m_bin);
        for (const std::string& a : args)
            command += " " + Quote(a);
        const fs::path out = m_dir / "stdout", err = m_dir / "stderr";
        command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
        const int nStatus = std::system(command.c_str());
        RunResult r{WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1, ReadAll(out), ReadAll(err)};
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    ToneDefinition Stored() const
    {
        ToneDefinition def;
        std::ifstream in(m_file, std::ios::binary);
        in.read(reinterpret_cast<char*>(&def), sizeof def);
        EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(sizeof def));
        return def;
    }

    std::string m_bin;
    fs::path m_dir;
    std::string m_file;
};

TEST_F(SettingsCommands, ShowOnlyReadsAndSetCreatesOnlyTheFile)
{
    // show: the defaults of a missing file, which stays missing, as does a missing folder.
    for (const std::string& file : {m_file, (m_dir / "no-folder" / "tone.tdf").string()}) {
        const RunResult r = Run({"show", file});
        EXPECT_EQ(r.nExit, 0) << r.err;
        EXPECT_EQ(r.out, "Sine 1 Frequency\t1000.00Hz\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 0);

    // set, step and menu create a missing file with the usual mode of a new document, but never
    // a missing folder.
    const RunResult r = Run({"step", m_file, "256", "up", "12"});
    EXPECT_EQ(r.nExit, 0) << r.err;
    ToneDefinition expected;
    expected.dStartFreq[0] = Stored().dStartFreq[0];
    EXPECT_NEAR(expected.dStartFreq[0], 2000.0, 1e-9);  // and every other byte is the default
    EXPECT_EQ(ReadAll(m_file), std::string(reinterpret_cast<const char*>(&expected), sizeof expected));
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(fs::status(m_file).permissions(), static_cast<fs::perms>(0666 & ~umask));
    const std::string file = (m_dir / "no-folder" / "tone.tdf").string();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set", file, "256", "5"}, {"step", file, "256", "up"}, {"menu", file, "Sine"}}) {
        const RunResult failed = Run(args);
        EXPECT_EQ(failed.nExit, 2) << args[0];
        EXPECT_EQ(failed.err, "varnel-tone " + args[0] + ": " + file + ": cannot create settings: No such file or directory\n");
        EXPECT_FALSE(fs::exists(m_dir / "no-folder")) << args[0];
    }
}

TEST_F(SettingsCommands, MenuItemsApplyInOrderAndShowTheRows)
{
    RunResult r = Run({"menu", m_file, "Number of Tones/3", "sweep (log)", "STEREO", "Variable Amplitude", "Triangular"});
    ASSERT_EQ(r.nExit, 0) << r.err;
    std::string expected;
    for (int i = 1; i <= 3; ++i) {
        const std::string t = "Triangular " + std::to_string(i);
        expected += t + " Start Left Frequency\t1000.00Hz\n" + t + " End Left Frequency\t1000.00Hz\n" + t
            + " Start Right Frequency\t1000.00Hz\n" + t + " End Right Frequency\t1000.00Hz\n" + t
            + " Relative Amplitude\t0dB\n";
    }
    expected += "Triangular Duration\t1000ms\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(Run({"show", m_file}).out, expected);
    const ToneDefinition def = Stored();
    EXPECT_EQ(def.wFlags, TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_STEREO | TDF_VARIABLE_AMPLITUDE);
    EXPECT_EQ(def.bToneCount, 3);
    EXPECT_EQ(def.bWaveform, WF_TRIANGULAR);

    // Later items win; the amplitude item toggles; noise hides the tone rows.
    r = Run({"menu", m_file, "variable amplitude", "Constant (Continuous)", "Pink Noise", "Constant (Specified Duration)"});
    ASSERT_EQ(r.nExit, 0) << r.err;
    EXPECT_EQ(r.out, "Pink Noise Duration\t1000ms\n");
    EXPECT_EQ(Stored().wFlags, TDF_DURATION | TDF_STEREO);
}

TEST_F(SettingsCommands, SetStoresTypedTextsAndPrintsTheRow)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"1536", "-5"}, "Sine Duration\t1000ms\n"},
        {{"1536", "2.5"}, "Sine Duration\t2ms\n"},
        {{"1536", "99999999999"}, "Sine Duration\t2147483647ms\n"},
        {{"256", "440Hz"}, "Sine 1 Frequency\t440.00Hz\n"},
        {{"256", "-50"}, "Sine 1 Frequency\t-50.00Hz\n"},
        {{"256", "nan"}, "Sine 1 Frequency\t-50.00Hz\n"},  // unchanged
        {{"256", "abc"}, "Sine 1 Frequency\t0.00Hz\n"},
        {{"271", "1e3"}, "Sine 16 Frequency\t1000.00Hz\n"},
        {{"1281", "-200"}, "Sine 2 Relative Amplitude\t-127dB\n"},
        {{"1281", "12"}, "Sine 2 Relative Amplitude\t0dB\n"},
        {{"513", "880"}, "\t\n"},  // stored, but a right channel has no row in mono
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set", m_file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.nExit, 0) << c.args[1] << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1];
    }
    const ToneDefinition def = Stored();
    EXPECT_EQ(def.dStartFreq[0], 0.0);
    EXPECT_EQ(def.dStartFreq[15], 1000.0);
    EXPECT_EQ(def.dStartFreqRight[1], 880.0);
    EXPECT_EQ(def.cRelativeDb[1], 0);
    EXPECT_EQ(def.dwDurationMs, 2147483647u);
}

TEST_F(SettingsCommands, StepRepeatsAndKeepsItsLimits)
{
    EXPECT_EQ(Run({"step", m_file, "1536", "up", "3"}).out, "Sine Duration\t4000ms\n");
    EXPECT_EQ(Run({"step", m_file, "1536", "down"}).out, "Sine Duration\t3000ms\n");
    EXPECT_EQ(Run({"step", m_file, "1536", "down", "40"}).out, "Sine Duration\t100ms\n");
    EXPECT_EQ(Run({"step", m_file, "256", "up", "12"}).out, "Sine 1 Frequency\t2000.00Hz\n");
    EXPECT_EQ(Run({"step", m_file, "1280", "down", "200"}).out, "Sine 1 Relative Amplitude\t-90dB\n");
    EXPECT_EQ(Run({"step", m_file, "1280", "up", "100"}).out, "Sine 1 Relative Amplitude\t0dB\n");
}

TEST_F(SettingsCommands, BadArgumentsLeaveTheFileAlone)
{
    const std::vector<std::vector<std::string>> cases = {
        {"set", m_file, "1537", "5"},
        {"set", m_file, "255", "5"},
        {"set", m_file, "abc", "5"},
        {"set", m_file, "+256", "5"},
        {"set", m_file, "4294967552", "5"},  // 256 + 2^32
        {"set", m_file, "256"},
        {"set", m_file, "256", "5", "6"},
        {"step", m_file, "256", "sideways"},
        {"step", m_file, "256", "UP"},
        {"step", m_file, "256", "up", "0"},
        {"step", m_file, "256", "up", "-1"},
        {"step", m_file, "256", "up", "2.5"},
        {"step", m_file, "256", "up", "x"},
        {"step", m_file, "256", "up", "2147483648"},
        {"step", m_file, "1296", "up"},
        {"menu", m_file},
        {"menu", m_file, "Sine", "Bogus"},
        {"menu", m_file, "Stereo", "Number of Tones/17"},
        {"menu", m_file, "Increase Value"},
        {"show"},
        {"show", m_file, m_file},
    };
    for (bool bExisting : {false, true}) {
        fs::remove(m_file);
        if (bExisting) {
            ToneDefinition def;
            def.wFlags = 0xFFE0;  // meaningless bits that nothing may touch
            def.bToneCount = 200;
            std::ofstream(m_file, std::ios::binary).write(reinterpret_cast<const char*>(&def), 300);  // short file
        }
        const std::string before = bExisting ? ReadAll(m_file) : std::string();
        for (const std::vector<std::string>& args : cases) {
            const RunResult r = Run(args);
            std::string joined;
            for (const std::string& a : args)
                joined += a + " ";
            EXPECT_EQ(r.nExit, 2) << joined;
            EXPECT_EQ(r.out, "") << joined;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << r.err;
            EXPECT_EQ(r.err.rfind("varnel-tone ", 0), 0u) << r.err;
            EXPECT_EQ(fs::exists(m_file), bExisting) << joined;
            if (bExisting) {
                EXPECT_EQ(ReadAll(m_file), before) << joined;
            }
        }
    }
}

TEST_F(SettingsCommands, UnreadableFileIsAnError)
{
    fs::create_directories(m_file);  // a folder where the file should be
    const RunResult r = Run({"show", m_file});
    EXPECT_EQ(r.nExit, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(m_file), std::string::npos) << r.err;
}

TEST_F(SettingsCommands, ShortFileAndHugeToneCount)
{
    // A file of 8 bytes sets flags, waveform, count and duration; a count of 200 shows 16 tones.
    const unsigned char head[8] = {TDF_DURATION | TDF_VARIABLE_AMPLITUDE, 0, WF_SQUARE, 200, 0xF4, 0x01, 0, 0};
    std::ofstream(m_file, std::ios::binary).write(reinterpret_cast<const char*>(head), sizeof head);
    const RunResult r = Run({"show", m_file});
    ASSERT_EQ(r.nExit, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 33);
    EXPECT_NE(r.out.find("Square 16 Relative Amplitude\t0dB\nSquare Duration\t500ms\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(m_file), std::string(reinterpret_cast<const char*>(head), sizeof head)) << "show writes nothing";
}

} // namespace
