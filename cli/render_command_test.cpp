// The render command end to end: the tool is spawned (its path in VT_TONE_BIN) on small
// settings files and its sound files are read back with libsndfile.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "model/tone_definition.h"
#include "output/limiter_factory.h"
#include "output/pcm_conversion.h"
#include "synth/tone_source.h"

namespace {

struct ToolResult {
    int nExitCode = -1;      // -1 when the tool died of a signal
    std::string stdoutText;
    std::string stderrText;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RenderCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszBin = std::getenv("VT_TONE_BIN");
        ASSERT_NE(pszBin, nullptr) << "VT_TONE_BIN must name the varnel-tone binary";
        m_tool = pszBin;
        char szDir[] = "/tmp/vt-render-test-XXXXXX";
        ASSERT_NE(::mkdtemp(szDir), nullptr);
        m_dir = szDir;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::string WriteBytes(const std::string& name, const void* pData, std::size_t nBytes) const
    {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(static_cast<const char*>(pData), static_cast<std::streamsize>(nBytes));
        return Path(name);
    }
    std::string WriteDef(const std::string& name, const ToneDefinition& def) const
    {
        return WriteBytes(name, &def, sizeof def);
    }

    ToolResult Run(const std::vector<std::string>& args) const
    {
        ToolResult result;
        const std::string outPath = Path("stdout.txt");
        const std::string errPath = Path("stderr.txt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int nOut = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int nErr = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(nOut, 1);
            ::dup2(nErr, 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(m_tool.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(m_tool.c_str(), argv.data());
            ::_exit(127);
        }
        int nStatus = 0;
        ::waitpid(pid, &nStatus, 0);
        if (WIFEXITED(nStatus))
            result.nExitCode = WEXITSTATUS(nStatus);
        result.stdoutText = ReadAll(outPath);
        result.stderrText = ReadAll(errPath);
        return result;
    }

    std::string m_tool;
    std::string m_dir;
};

struct SoundFile {
    bool bOpened = false;
    SF_INFO info = {};
    std::vector<std::int16_t> samples;
};

SoundFile ReadSoundFile(const std::string& path)
{
    SoundFile file;
    SNDFILE* pFile = sf_open(path.c_str(), SFM_READ, &file.info);
    if (pFile == nullptr)
        return file;
    file.bOpened = true;
    file.samples.resize(static_cast<std::size_t>(file.info.frames) * file.info.channels);
    sf_readf_short(pFile, file.samples.data(), file.info.frames);
    sf_close(pFile);
    return file;
}

// What the player would queue for def: the tone bank, wrapped when its peak exceeds full scale,
// converted to 16 bits; rendered in requests of another size than the tool uses.
std::vector<std::int16_t> PlayerSamples(const ToneDefinition& def, std::int32_t nFrames)
{
    LSourceRef source(new LToneSource(def));
    if (source->m_nPeak > kFullScale) {
        LSoundSource* pLimited = nullptr;
        LLimiterFactory(kFullScale).Wrap(&pLimited, source);
        source.Assign(pLimited);
        pLimited->Release();
    }
    const int nChannels = source->m_bChannels;
    std::vector<std::int32_t> internal(static_cast<std::size_t>(nFrames) * nChannels);
    for (std::int32_t nDone = 0; nDone < nFrames;) {
        const std::int32_t n = std::min(nFrames - nDone, 1001);
        source->Render(internal.data() + static_cast<std::size_t>(nDone) * nChannels, n);
        nDone += n;
    }
    std::vector<std::int16_t> pcm(internal.size());
    ConvertToPcm16(internal.data(), pcm.data(), static_cast<std::int32_t>(internal.size()));
    return pcm;
}

ToneDefinition SixteenToneSweep()
{
    ToneDefinition def;
    def.wFlags = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_STEREO | TDF_VARIABLE_AMPLITUDE;
    def.bWaveform = WF_TRIANGULAR;
    def.bToneCount = 16;
    def.dwDurationMs = 250;
    for (int i = 0; i < 16; ++i) {
        def.dStartFreq[i] = 100.0 * (i + 1);
        def.dEndFreq[i] = 900.0 * (i + 1);
        def.dStartFreqRight[i] = 3000.0 - 150.0 * i;
        def.dEndFreqRight[i] = 50.0 + i;
        def.cRelativeDb[i] = static_cast<signed char>(-2 * i);
    }
    return def;
}

TEST_F(RenderCommandTest, WritesExactlyThePlayersSamples)
{
    ToneDefinition impulses;
    impulses.bWaveform = WF_IMPULSE;
    impulses.bToneCount = 3;
    impulses.dStartFreq[1] = 441.0;
    impulses.dStartFreq[2] = -7000.5;
    ToneDefinition silent;
    silent.bWaveform = 7;
    silent.wFlags = TDF_DURATION;
    silent.dwDurationMs = 20;
    const struct {
        const char* pszName;
        ToneDefinition def;
        std::vector<std::string> extra;
        std::int32_t nFrames;
    } cases[] = {
        {"continuous sine", ToneDefinition{}, {"--seconds", "0.5"}, 22050},
        {"timed 16-tone stereo sweep", SixteenToneSweep(), {}, 11025},
        {"--seconds beyond a timed length", SixteenToneSweep(), {"--seconds=3"}, 11025},
        {"--seconds within a timed length", SixteenToneSweep(), {"--seconds", "0.1"}, 4410},
        {"impulses", impulses, {"--seconds", "0.2"}, 8820},
        {"unknown waveform", silent, {}, 882},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string file = WriteDef("case.tdf", c.def);
        std::vector<std::string> args = {"render", file, Path("out.wav")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolResult result = Run(args);
        ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
        EXPECT_EQ(result.stderrText, "");
        const SoundFile sound = ReadSoundFile(Path("out.wav"));
        ASSERT_TRUE(sound.bOpened);
        EXPECT_EQ(sound.info.samplerate, 44100);
        EXPECT_EQ(sound.info.channels, (c.def.wFlags & TDF_STEREO) != 0 ? 2 : 1);
        EXPECT_EQ(sound.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        ASSERT_EQ(sound.info.frames, c.nFrames);
        EXPECT_TRUE(sound.samples == PlayerSamples(c.def, c.nFrames)) << "samples differ";
    }
}

TEST_F(RenderCommandTest, FormatFollowsTheExtension)
{
    const std::string file = WriteDef("sweep.tdf", SixteenToneSweep());
    const std::vector<std::int16_t> want = PlayerSamples(SixteenToneSweep(), 11025);
    const struct {
        const char* pszName;
        int nType;
    } cases[] = {{"a.wav", SF_FORMAT_WAV}, {"b.WAV", SF_FORMAT_WAV}, {"c.flac", SF_FORMAT_FLAC},
                 {"d.aiff", SF_FORMAT_AIFF}, {"e.aif", SF_FORMAT_AIFF}};
    for (const auto& c : cases) {
        const ToolResult result = Run({"render", file, Path(c.pszName)});
        ASSERT_EQ(result.nExitCode, 0) << c.pszName << ": " << result.stderrText;
        const SoundFile sound = ReadSoundFile(Path(c.pszName));
        ASSERT_TRUE(sound.bOpened) << c.pszName;
        EXPECT_EQ(sound.info.format & SF_FORMAT_TYPEMASK, c.nType) << c.pszName;
        EXPECT_EQ(sound.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << c.pszName;
        EXPECT_TRUE(sound.samples == want) << c.pszName;
    }
}

// A settings file is read as the program reads its own: missing means the defaults, a short file
// fills only the first bytes, a long one counts with its first 536 bytes.
TEST_F(RenderCommandTest, ReadsSettingsLikeTheProgram)
{
    ToneDefinition timedSquare;
    timedSquare.wFlags = TDF_DURATION;
    timedSquare.bWaveform = WF_SQUARE;
    timedSquare.dwDurationMs = 100;

    std::vector<unsigned char> longFile(600, 0xEE);
    std::memcpy(longFile.data(), &timedSquare, sizeof timedSquare);
    const struct {
        const char* pszName;
        std::string file;
        ToneDefinition expected;
        std::vector<std::string> extra;
        std::int32_t nFrames;
    } cases[] = {
        {"missing", Path("none.tdf"), ToneDefinition{}, {"--seconds", "0.1"}, 4410},
        {"8 bytes", WriteBytes("short.tdf", &timedSquare, 8), timedSquare, {}, 4410},
        {"600 bytes", WriteBytes("long.tdf", longFile.data(), longFile.size()), timedSquare, {}, 4410},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::string> args = {"render", c.file, Path("out.wav")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolResult result = Run(args);
        ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
        const SoundFile sound = ReadSoundFile(Path("out.wav"));
        ASSERT_EQ(sound.info.frames, c.nFrames);
        EXPECT_TRUE(sound.samples == PlayerSamples(c.expected, c.nFrames));
    }
}

// Every failure: exit code 2, one line on stderr naming the file or argument and the reason,
// and no sound file left behind.
TEST_F(RenderCommandTest, ErrorsNameTheFileAndExitWith2)
{
    const std::string sine = WriteDef("sine.tdf", ToneDefinition{});
    const std::string out = Path("out.wav");
    const struct {
        std::vector<std::string> args;
        std::string mention;
    } cases[] = {
        {{"render", sine, out}, "continuous"},
        {{"render", sine, out, "--seconds"}, "--seconds"},
        {{"render", sine, out, "--seconds", "abc"}, "abc"},
        {{"render", sine, out, "--seconds", "0"}, "--seconds"},
        {{"render", sine, out, "--seconds", "-1"}, "--seconds"},
        {{"render", sine, out, "--seconds", "1,5"}, "1,5"},
        {{"render", sine, out, "--seconds", "nan"}, "nan"},
        {{"render", sine, out, "--seconds", "1e9"}, "--seconds"},
        {{"render", sine, out, "--seconds", "0.00001"}, "one frame"},
        {{"render", sine, out, "--loud"}, "--loud"},
        {{"render", sine}, "FILE and OUT"},
        {{"render", sine, out, "extra"}, "extra"},
        {{"render", sine, Path("out.mp3"), "--seconds", "1"}, "out.mp3"},
        {{"render", sine, Path("no/such/dir/out.wav"), "--seconds", "1"}, "no/such/dir/out.wav"},
        {{"render", m_dir, out, "--seconds", "1"}, m_dir},
    };
    for (const auto& c : cases) {
        const ToolResult result = Run(c.args);
        const std::string command = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.nExitCode, 2) << command;
        EXPECT_NE(result.stderrText.find(c.mention), std::string::npos) << command << ": " << result.stderrText;
        ASSERT_FALSE(result.stderrText.empty()) << command;
        EXPECT_EQ(result.stderrText.find('\n'), result.stderrText.size() - 1) << command << ": one line";
        EXPECT_NE(::access(out.c_str(), F_OK), 0) << command;
    }
}

TEST_F(RenderCommandTest, HelpPrintsTheUsage)
{
    for (const char* pszHelp : {"--help", "-h"}) {
        const ToolResult result = Run({"render", pszHelp});
        EXPECT_EQ(result.nExitCode, 0);
        EXPECT_NE(result.stdoutText.find("render FILE OUT [--seconds S]"), std::string::npos);
    }
}

// Arbitrary images, hostile frequencies, tone counts and durations included, render or fail
// with a message; none crashes.
TEST_F(RenderCommandTest, AnySettingsImageRendersOrFailsCleanly)
{
    std::mt19937 rng(536);
    for (int nCase = 0; nCase < 12; ++nCase) {
        unsigned char image[536];
        for (unsigned char& b : image)
            b = static_cast<unsigned char>(rng());
        image[2] = static_cast<unsigned char>(nCase % 9);  // every waveform kind and one unknown
        const std::string file = WriteBytes("random.tdf", image, sizeof image);
        const ToolResult result = Run({"render", file, Path("random.wav"), "--seconds", "0.05"});
        ASSERT_NE(result.nExitCode, -1) << "case " << nCase << " crashed";
        if (result.nExitCode == 0)
            EXPECT_TRUE(ReadSoundFile(Path("random.wav")).bOpened) << "case " << nCase;
        else
            EXPECT_FALSE(result.stderrText.empty()) << "case " << nCase;
    }
}

} // namespace
