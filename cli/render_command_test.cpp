// The render command end to end: the tool is spawned (its path in VT_TONE_BIN) on small
// settings files and its sound files are read back with libsndfile.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/sound_file_type.h"
#include "model/tone_definition.h"
#include "output/output_chain.h"
#include "platform/base/wide_text.h"
#include "platform/files/replacing_file.h"
#include "synth/tone_source.h"
#include "tests/support/tool_run.h"

namespace {

using ToolResult = ToolRun;

// Each test gets the tool path and a new temporary folder. Every helper below writes into that
// folder and runs the tool in it. TearDown removes the folder along with whatever a test or the
// tool left there.
class RenderCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path comes only from the environment. The ASSERT ends SetUp, and with it the test,
        // when VT_TONE_BIN is unset.
        const char* pszBin = std::getenv("VT_TONE_BIN");
        ASSERT_NE(pszBin, nullptr) << "VT_TONE_BIN must name the varnel-tone binary";
        m_tool = pszBin;
        // mkdtemp rewrites the six X characters in place, so the template must be a writable
        // array. The folder it makes starts empty, which the later counts of folder entries rely
        // on.
        char szDir[] = "/tmp/vt-render-test-XXXXXX";
        ASSERT_NE(::mkdtemp(szDir), nullptr);
        m_dir = szDir;
    }
    // remove_all also takes read-only files and directories that tests create inside the folder,
    // such as folder.wav.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Joins with a plain "/" and no normalizing. The tests compare this exact spelling with the
    // paths the tool prints in its messages.
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Creates or truncates the file and writes nBytes raw, then returns the path so a case can be
    // built in one expression. The stream is closed on leaving scope, before the tool runs.
    std::string WriteBytes(const std::string& name, const void* pData, std::size_t nBytes) const
    {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(static_cast<const char*>(pData), static_cast<std::streamsize>(nBytes));
        return Path(name);
    }
    // A settings file is the ToneDefinition image itself, sizeof def bytes in memory layout. The
    // record size the tool demands is therefore sizeof ToneDefinition (536 bytes, per the comment
    // on ReadsOnlySettingsFiles).
    std::string WriteDef(const std::string& name, const ToneDefinition& def) const
    {
        return WriteBytes(name, &def, sizeof def);
    }

    // RunTool is given the folder as well as the arguments. The tests use its exit code, stdout
    // text and stderr text.
    ToolResult Run(const std::vector<std::string>& args) const { return RunTool(m_tool, args, m_dir); }

    // Path of the binary under test, taken from VT_TONE_BIN in SetUp.
    std::string m_tool;
    // Per-test temporary folder; every path built by Path() lies inside it, and the tool runs
    // there.
    std::string m_dir;
};

// Holds what a test needs from a sound file: whether libsndfile could open it, its header info,
// and all its samples interleaved as 16-bit values.
struct SoundFile {
    bool bOpened = false;
    // Starts zeroed because sf_open in read mode fills it and expects a zero format on entry.
    SF_INFO info = {};
    std::vector<std::int16_t> samples;
};

// Opens the file with libsndfile and reads every frame as shorts. On an open failure it returns
// bOpened false with no samples, so callers check bOpened before looking at the frames.
SoundFile ReadSoundFile(const std::string& path)
{
    SoundFile file;
    SNDFILE* pFile = sf_open(path.c_str(), SFM_READ, &file.info);
    if (pFile == nullptr)
        return file;
    file.bOpened = true;
    // Sized as frames times channels because sf_readf_short counts frames, not samples. For
    // example, 11025 stereo frames give 22050 shorts.
    file.samples.resize(static_cast<std::size_t>(file.info.frames) * file.info.channels);
    sf_readf_short(pFile, file.samples.data(), file.info.frames);
    sf_close(pFile);
    return file;
}

// What the output chain gives for def at level nHalfDb, the player's own (output_tests compare the
// chain with the blocks the player queues); rendered in requests of another size than the tool uses.
std::vector<std::int16_t> PlayerSamples(const ToneDefinition& def, std::int32_t nFrames, int nHalfDb = kOutputLevelMax)
{
    // Builds the same chain the player uses, straight from the definition and level, without the
    // tool. A failed Build is recorded, but the buffer is still returned, so the later comparison
    // fails as well.
    LOutputChain chain;
    EXPECT_TRUE(chain.Build(LSourceRef(new LToneSource(def)), nHalfDb));
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(nFrames) * chain.Channels());
    // Renders in requests of at most 1001 frames. For 11025 frames that is 11 requests of 1001 and
    // one of 14. Equality with the tool's file therefore also shows that the output does not
    // depend on request size.
    for (std::int32_t nDone = 0; nDone < nFrames;) {
        const std::int32_t n = std::min(nFrames - nDone, 1001);
        chain.Render(pcm.data() + static_cast<std::size_t>(nDone) * chain.Channels(), n);
        nDone += n;
    }
    return pcm;
}

// Builds a timed stereo case that exercises many fields at once: 16 tones, a logarithmic sweep, a
// triangle wave and 250 ms (11025 frames at 44100 Hz). Each tone has its own right-channel sweep
// and a falling relative level.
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
        // For i from 0 to 15 this gives 0, -2, ... down to -30 dB.
        def.cRelativeDb[i] = static_cast<signed char>(-2 * i);
    }
    return def;
}

TEST_F(RenderCommandTest, WritesExactlyThePlayersSamples)
{
    // Three impulse tones. Only tones 1 and 2 get a start frequency, one of them negative and
    // fractional; tone 0 keeps its default.
    ToneDefinition impulses;
    impulses.bWaveform = WF_IMPULSE;
    impulses.bToneCount = 3;
    impulses.dStartFreq[1] = 441.0;
    impulses.dStartFreq[2] = -7000.5;
    const struct {
        const char* pszName;
        ToneDefinition def;
        std::vector<std::string> extra;
        // Expected length: seconds times 44100, or the timed duration when --seconds is absent or
        // longer.
        std::int32_t nFrames;
    } cases[] = {
        {"continuous sine", ToneDefinition{}, {"--seconds", "0.5"}, 22050},
        {"timed 16-tone stereo sweep", SixteenToneSweep(), {}, 11025},
        {"--seconds beyond a timed length", SixteenToneSweep(), {"--seconds=3"}, 11025},
        {"--seconds within a timed length", SixteenToneSweep(), {"--seconds", "0.1"}, 4410},
        {"--seconds as typed: exponent, blanks", ToneDefinition{}, {"--seconds", " 1e-1\t"}, 4410},
        {"--seconds with a capital exponent", ToneDefinition{}, {"--seconds=25E-2"}, 11025},
        {"impulses", impulses, {"--seconds", "0.2"}, 8820},
    };
    // The frame counts work out as follows. 0.5 s is 22050. 250 ms timed is 11025, and --seconds=3
    // does not stretch it. 0.1 s cuts it to 4410, " 1e-1\t" also reads as 0.1, 25E-2 is 0.25 s or
    // 11025, and 0.2 s is 8820.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Every case overwrites case.tdf and out.wav from the previous case.
        const std::string file = WriteDef("case.tdf", c.def);
        std::vector<std::string> args = {"render", file, Path("out.wav")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolResult result = Run(args);
        // An ASSERT inside the loop returns from the whole test, so the remaining cases are
        // skipped once one render fails.
        ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
        EXPECT_EQ(result.stderrText, "");
        const SoundFile sound = ReadSoundFile(Path("out.wav"));
        ASSERT_TRUE(sound.bOpened);
        EXPECT_EQ(sound.info.samplerate, 44100);
        // The channel count follows the definition's TDF_STEREO flag alone.
        EXPECT_EQ(sound.info.channels, (c.def.wFlags & TDF_STEREO) != 0 ? 2 : 1);
        // With an OUT ending in .wav and no --type, the file must be WAV with 16-bit PCM.
        EXPECT_EQ(sound.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        ASSERT_EQ(sound.info.frames, c.nFrames);
        // Compared with == inside EXPECT_TRUE, so a failure does not print thousands of samples.
        EXPECT_TRUE(sound.samples == PlayerSamples(c.def, c.nFrames)) << "samples differ";
    }
}

// --level renders at that level (0 dB the samples of no option, bit for bit; below -60 dB
// silence); anything but a number of decibels, 0 or below, is one line on stderr and exit 2, for
// render and play alike.
TEST_F(RenderCommandTest, LevelOption)
{
    // Each level maps to half-decibel steps. -6 dB is -12 and -12.5 is -25. " -0.74 " gives -1
    // (from -1.48). -60 is -120, and -1e3, below -60, is kOutputLevelMute.
    const std::string file = WriteDef("sweep.tdf", SixteenToneSweep());
    const struct {
        std::vector<std::string> option;
        int nHalfDb;
    } levels[] = {{{"--level", "0"}, 0}, {{"--level", "-6"}, -12}, {{"--level=-12.5"}, -25},
                  {{"--level", " -0.74 "}, -1}, {{"--level", "-60"}, -120}, {{"--level", "-1e3"}, kOutputLevelMute}};
    // Every level keeps the sweep's 11025 frames; only the sample values change.
    for (const auto& c : levels) {
        SCOPED_TRACE(c.option.back());
        std::vector<std::string> args = {"render", file, Path("out.wav")};
        args.insert(args.end(), c.option.begin(), c.option.end());
        const ToolResult result = Run(args);
        ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
        const SoundFile sound = ReadSoundFile(Path("out.wav"));
        ASSERT_EQ(sound.info.frames, 11025);
        EXPECT_TRUE(sound.samples == PlayerSamples(SixteenToneSweep(), 11025, c.nHalfDb)) << "samples differ";
        // Mute must also be all zeros, not merely equal to what the chain makes at that setting.
        if (c.nHalfDb == kOutputLevelMute) {
            EXPECT_TRUE(std::all_of(sound.samples.begin(), sound.samples.end(), [](std::int16_t v) { return v == 0; }));
        }
    }
    // The refused values are positive ones (even "+0"), a unit suffix, empty text, non-finite or
    // overflowing numbers, and a word. play gets no OUT; for render, bad.wav must never appear.
    for (const char* pszCommand : {"render", "play"}) {
        for (const char* pszValue : {"3", "0.1", "+0", "-6dB", "", "nan", "-inf", "-1e400", "mute"}) {
            SCOPED_TRACE(std::string(pszCommand) + " --level '" + pszValue + "'");
            std::vector<std::string> args = {pszCommand, file};
            if (std::string_view(pszCommand) == "render")
                args.push_back(Path("bad.wav"));
            args.insert(args.end(), {"--level", pszValue});
            const ToolResult result = Run(args);
            EXPECT_EQ(result.nExitCode, 2);
            EXPECT_EQ(result.stderrText, std::string("varnel-tone ") + pszCommand + ": --level: '" + pszValue
                                             + "' is not a level: give a number of decibels, 0 or below (below -60: mute)\n");
        }
    }
    // --level with no value is also a usage error with exit 2, and bad.wav is still absent
    // afterwards.
    EXPECT_EQ(Run({"render", file, Path("bad.wav"), "--level"}).nExitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(Path("bad.wav")));
}

// --channels routes the sound after the limiter: left and right put it on one side and silence
// on the other, inverted turns the right side's sign; a mono sound then has two channels, the
// sounding one today's samples. Anything else is one line and exit 2, for render and play alike.
TEST_F(RenderCommandTest, ChannelsOption)
{
    // The mono case is the same sweep with only TDF_STEREO cleared, so every other field is
    // shared.
    ToneDefinition stereo = SixteenToneSweep();
    ToneDefinition mono = stereo;
    mono.wFlags = static_cast<WORD>(mono.wFlags & ~TDF_STEREO);
    for (const ToneDefinition& def : {mono, stereo}) {
        const int nChannels = (def.wFlags & TDF_STEREO) != 0 ? 2 : 1;
        // The reference without --channels. "both" must match it exactly, and every other routing
        // is derived from these samples.
        const std::vector<std::int16_t> plain = PlayerSamples(def, 11025);
        const std::string file = WriteDef("route.tdf", def);
        for (const char* pszRoute : {"both", "left", "right", "inverted"}) {
            SCOPED_TRACE(std::to_string(nChannels) + " channels, " + pszRoute);
            const ToolResult result = Run({"render", file, Path("out.wav"), "--channels", pszRoute});
            ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
            const SoundFile sound = ReadSoundFile(Path("out.wav"));
            const bool bBoth = std::string_view(pszRoute) == "both";
            // Every routing except both yields two channels, even from a mono sound.
            ASSERT_EQ(sound.info.channels, bBoth ? nChannels : 2);
            ASSERT_EQ(sound.info.frames, 11025);
            if (bBoth) {
                EXPECT_TRUE(sound.samples == plain);
                continue;
            }
            // For mono, nChannels is 1, so left and right both read the one sample of frame f. For
            // stereo they read samples 2f and 2f+1.
            for (std::size_t f = 0; f < 11025; ++f) {
                const std::int16_t nLeft = plain[f * nChannels];
                const std::int16_t nRight = plain[f * nChannels + nChannels - 1];
                // Negation saturates because -32768 has no positive 16-bit counterpart. So -32768
                // becomes 32767, while 1200 simply becomes -1200.
                const std::int16_t nInverted = nRight == INT16_MIN ? INT16_MAX : static_cast<std::int16_t>(-nRight);
                const std::string_view route = pszRoute;
                // The ASSERT stops at the first differing frame, so only one frame number is
                // reported.
                ASSERT_EQ(sound.samples[2 * f], route == "right" ? 0 : nLeft) << "frame " << f;
                // The right side is expected to be 0 for left, the original right sample for
                // right, and the negated right sample for inverted.
                ASSERT_EQ(sound.samples[2 * f + 1], route == "left" ? 0 : route == "right" ? nRight : nInverted)
                    << "frame " << f;
            }
        }
    }
    const std::string file = WriteDef("route.tdf", mono);
    for (const char* pszCommand : {"render", "play"}) {
        // Routing names are exact and case-sensitive. "Left", "mono" and a comma list are refused
        // just like empty text.
        for (const char* pszValue : {"", "Left", "mono", "both,left"}) {
            SCOPED_TRACE(std::string(pszCommand) + " --channels '" + pszValue + "'");
            std::vector<std::string> args = {pszCommand, file};
            if (std::string_view(pszCommand) == "render")
                args.push_back(Path("bad.wav"));
            args.insert(args.end(), {"--channels", pszValue});
            const ToolResult result = Run(args);
            EXPECT_EQ(result.nExitCode, 2);
            EXPECT_EQ(result.stderrText, std::string("varnel-tone ") + pszCommand + ": --channels: '" + pszValue
                                             + "' is not a routing: give both, left, right or inverted\n");
        }
    }
}

// --fade MS: the first and the last MS milliseconds of a render follow a raised cosine (of a
// timed sound cut by --seconds too, and of a continuous one); the frames between are untouched.
TEST_F(RenderCommandTest, FadeOption)
{
    ToneDefinition timed = SixteenToneSweep();
    // Runs twice: once on the whole 250 ms sweep (11025 frames), and once cut by --seconds 0.2
    // (8820 frames), so the fade-out must end at the cut.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--seconds", "0.2"}}) {
        SCOPED_TRACE(extra.empty() ? "whole" : "cut by --seconds");
        const std::int32_t nFrames = extra.empty() ? 11025 : 8820;
        const std::vector<std::int16_t> plain = PlayerSamples(timed, nFrames);
        const std::string file = WriteDef("fade.tdf", timed);
        // 10 ms at 44100 Hz gives a 441-frame ramp at each end.
        std::vector<std::string> args = {"render", file, Path("out.wav"), "--fade", "10"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolResult result = Run(args);
        ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
        const SoundFile sound = ReadSoundFile(Path("out.wav"));
        ASSERT_EQ(sound.info.frames, nFrames);
        for (std::int32_t f = 0; f < nFrames; ++f) {
            // The expected gain is the fade-in by frame index times the fade-out by frames left to
            // the end. Both factors are 1 through the middle.
            const double dGain = LOutputChain::FadeGain(f, 441) * LOutputChain::FadeGain(nFrames - 1 - f, 441);
            for (int c = 0; c < 2; ++c) {
                const double dWant = plain[2 * f + c] * dGain;
                // One step of rounding is allowed after scaling. Where the gain is exactly 1, the
                // sample must be unchanged.
                ASSERT_NEAR(sound.samples[2 * f + c], dWant, 1.0) << "frame " << f;
                if (dGain == 1.0) {
                    ASSERT_EQ(sound.samples[2 * f + c], plain[2 * f + c]) << "frame " << f;
                }
            }
        }
        // Both end samples are zero, since FadeGain(0, 441) applies to the first frame and,
        // counted from the end, to the last.
        EXPECT_EQ(sound.samples[0], 0);
        EXPECT_EQ(sound.samples[2 * nFrames - 1], 0);
    }
    EXPECT_DOUBLE_EQ(LOutputChain::FadeGain(0, 441), 0.0);
    // Halfway through the 441-frame ramp, the raised cosine is at about one half.
    EXPECT_NEAR(LOutputChain::FadeGain(220, 441), 0.5, 0.01);
    for (const char* pszCommand : {"render", "play"}) {
        // The accepted range is 0 to 1000 ms. "-1", "1001", a word, empty text and a unit suffix
        // are all refused.
        for (const char* pszValue : {"-1", "1001", "abc", "", "10ms"}) {
            SCOPED_TRACE(std::string(pszCommand) + " --fade '" + pszValue + "'");
            // The settings file is rewritten for each run; WriteDef returns its path.
            std::vector<std::string> args = {pszCommand, WriteDef("fade.tdf", timed)};
            if (std::string_view(pszCommand) == "render")
                args.push_back(Path("bad.wav"));
            args.insert(args.end(), {"--fade", pszValue});
            const ToolResult result = Run(args);
            EXPECT_EQ(result.nExitCode, 2);
            EXPECT_EQ(result.stderrText, std::string("varnel-tone ") + pszCommand + ": --fade: '" + pszValue
                                             + "' is not a fade: give a number of milliseconds from 0 to 1000\n");
        }
    }
}

TEST_F(RenderCommandTest, FormatFollowsTheExtension)
{
    // Every case renders the same sweep, so only the container type may differ and the samples
    // must equal this reference.
    const std::string file = WriteDef("sweep.tdf", SixteenToneSweep());
    const std::vector<std::int16_t> want = PlayerSamples(SixteenToneSweep(), 11025);
    const struct {
        const char* pszName;
        int nType;
        std::vector<std::string> extra;
    } cases[] = {{"a.wav", SF_FORMAT_WAV, {}},         {"b.WAV", SF_FORMAT_WAV, {}},
                 {"c.flac", SF_FORMAT_FLAC, {}},       {"d.aiff", SF_FORMAT_AIFF, {}},
                 {"e.aif", SF_FORMAT_AIFF, {}},        {"f.rf64", SF_FORMAT_RF64, {}},
                 {"g.W64", SF_FORMAT_W64, {}},         {"h", SF_FORMAT_FLAC, {"--type", "flac"}},
                 {"i.raw", SF_FORMAT_AIFF, {"--type=AIFF"}}, {"j.wav", SF_FORMAT_WAV, {"--type", "wav"}}};
    // The extension chooses the type regardless of case (.WAV, .W64), and .aif means AIFF like
    // .aiff. --type, also case-blind, supplies a type for a name without an extension and
    // overrides one such as .raw.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render", file, Path(c.pszName)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolResult result = Run(args);
        ASSERT_EQ(result.nExitCode, 0) << c.pszName << ": " << result.stderrText;
        const SoundFile sound = ReadSoundFile(Path(c.pszName));
        ASSERT_TRUE(sound.bOpened) << c.pszName;
        EXPECT_EQ(sound.info.format & SF_FORMAT_TYPEMASK, c.nType) << c.pszName;
        // The sample format is 16-bit PCM in every container.
        EXPECT_EQ(sound.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << c.pszName;
        EXPECT_TRUE(sound.samples == want) << c.pszName;
    }
}

// A FILE is a settings file only when it is exactly 536 bytes of a record the program could
// have written; anything else (a short file, a text, random bytes, fields no menu sets) is
// refused with the reason, and nothing is rendered.
TEST_F(RenderCommandTest, ReadsOnlySettingsFiles)
{
    // A valid 100 ms timed square wave first renders normally, giving 4410 frames. The refusals
    // below are therefore about file content.
    ToneDefinition timedSquare;
    timedSquare.wFlags = TDF_DURATION;
    timedSquare.bWaveform = WF_SQUARE;
    timedSquare.dwDurationMs = 100;
    const std::string whole = WriteDef("whole.tdf", timedSquare);
    ASSERT_EQ(Run({"render", whole, Path("out.wav")}).nExitCode, 0);
    const SoundFile sound = ReadSoundFile(Path("out.wav"));
    ASSERT_EQ(sound.info.frames, 4410);
    EXPECT_TRUE(sound.samples == PlayerSamples(timedSquare, 4410));
    ::unlink(Path("out.wav").c_str());

    // out.wav was removed just above, so each refusal can be checked by out.wav not existing.
    ToneDefinition unknownWaveform = timedSquare;
    unknownWaveform.bWaveform = 8;
    ToneDefinition manyTones = timedSquare;
    manyTones.bToneCount = 200;
    // The 536 bytes come from a fixed seed, so runs repeat. Which check trips depends on those
    // bytes, so only the reason's prefix is given.
    unsigned char random[536];
    std::mt19937 rng(33);
    for (unsigned char& b : random)
        b = static_cast<unsigned char>(rng());
    // This text is 30 bytes long, the number the reason must quote.
    const std::string notes = "shopping: milk, bread, 440 Hz\n";
    const struct {
        const char* pszName;
        std::string file;
        const char* pszReason;
    } cases[] = {
        {"8 bytes", WriteBytes("short.tdf", &timedSquare, 8), "not a settings file: 8 bytes"},
        {"a text", WriteBytes("notes.txt", notes.data(), notes.size()), "not a settings file: 30 bytes"},
        {"536 random bytes", WriteBytes("random.tdf", random, sizeof random), "not a settings file: "},
        {"an unknown waveform", WriteDef("waveform.tdf", unknownWaveform), "not a settings file: unknown waveform 8"},
        {"200 tones", WriteDef("tones.tdf", manyTones), "not a settings file: tone count 200"},
    };
    // The reason is checked by prefix (rfind at position 0), so more text may follow on the line.
    // The settings file must stay byte for byte unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string before = ReadWholeFile(c.file);
        const ToolResult result = Run({"render", c.file, Path("out.wav"), "--seconds", "1"});
        EXPECT_EQ(result.nExitCode, 2);
        EXPECT_EQ(result.stderrText.rfind("varnel-tone render: " + c.file + ": cannot read settings: " + c.pszReason, 0), 0u)
            << result.stderrText;
        EXPECT_NE(::access(Path("out.wav").c_str(), F_OK), 0);
        EXPECT_EQ(ReadWholeFile(c.file), before);
    }
}

// Every failure: exit code 2, one line on stderr naming the file or argument and the reason,
// and no sound file left behind.
TEST_F(RenderCommandTest, ErrorsNameTheFileAndExitWith2)
{
    // Builds the fixtures: the default (continuous) definition, a stereo one, a directory named
    // folder.wav, and a six-byte read-only file. Also a settings record saved as settings.wav, and
    // a timed record with the largest duration.
    const ToneDefinition sineDef;
    const std::string sine = WriteDef("sine.tdf", sineDef);
    ToneDefinition stereoDef;
    stereoDef.wFlags = TDF_STEREO;
    const std::string stereo = WriteDef("stereo.tdf", stereoDef);
    const std::string out = Path("out.wav");
    // folder.wav is a directory, so rendering to it must report that it is not a regular file.
    const std::string folderOut = Path("folder.wav");
    ::mkdir(folderOut.c_str(), 0755);
    // A file without write permission (for root: without any write bit) is refused like a save's.
    const std::string readOnlyOut = WriteBytes("read-only.wav", "before", 6);
    ::chmod(readOnlyOut.c_str(), 0444);
    // Settings under a name that is not .tdf; a timed file longer than a sound can be (24.8 days).
    const std::string settingsOut = WriteDef("settings.wav", stereoDef);
    ToneDefinition longDef;
    longDef.wFlags = TDF_DURATION;
    // 2147483647 is the largest signed 32-bit value. As milliseconds it is the 24.8 days of the
    // comment above, which is too long as a whole.
    longDef.dwDurationMs = 2147483647;
    const std::string longTimed = WriteDef("long.tdf", longDef);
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
        {{"render"}, "OUT is required"},
        {{"render", sine}, "OUT is missing"},  // a lone argument is OUT, but this is a settings file
        {{"render", sine, "--type", "wav", "--seconds", "3"}, "OUT is missing"},
        {{"render", sine, Path("copy.TDF"), "--seconds", "1", "--type", "wav"}, "render never replaces"},
        {{"render", sine, settingsOut, "--seconds", "1", "--type", "wav"}, "render never replaces"},
        {{"render", settingsOut, "--seconds", "1"}, "OUT is missing"},
        {{"render", longTimed, Path("out.w64")}, "its duration of 2147483647 ms is longer than a sound can be"},
        {{"render", longTimed, "-"}, "is longer than a sound can be"},
        {{"render", Path("typo.tdf"), out, "--seconds", "1"}, "typo.tdf: no such settings file"},
        {{"render", out, "--seconds", "1", "--set", "256=1kHz"}, "--set '256=1kHz': is not a number"},
        {{"render", out, "--seconds", "1", "--set", "1280=+12"}, "outside -127 to 0 dB"},
        {{"render", out, "--seconds", "1", "--set", "1537=5"}, "--set '1537=5': CODE names no value"},
        {{"render", out, "--seconds", "1", "--set", "256"}, "CODE=TEXT is wanted"},
        {{"render", out, "--seconds", "1", "--set"}, "--set: CODE=TEXT must follow"},
        {{"render", out, "--seconds", "1", "--menu", "Loud"}, "--menu 'Loud': is no setting"},
        {{"render", out, "--seconds", "1", "--menu"}, "--menu: an ITEM must follow"},
        {{"render", sine, out, "extra"}, "extra"},
        {{"render", sine, Path("out.mp3"), "--seconds", "1"}, "out.mp3"},
        {{"render", sine, Path("no/such/dir/out.wav"), "--seconds", "1"}, "no/such/dir/out.wav"},
        {{"render", m_dir, out, "--seconds", "1"}, m_dir},
        {{"render", sine, out, "--seconds", "1 2"}, "1 2"},
        {{"render", sine, out, "--seconds", " "}, "--seconds"},
        {{"render", sine, out, "--seconds", "1", "--type", "ogg"}, "ogg"},
        {{"render", sine, out, "--seconds", "1", "--type"}, "--type"},
        {{"render", sine, out, "--seconds", "1", "--type", "flac"}, "--type says flac"},
        {{"render", sine, Path("out"), "--seconds", "1"}, "out"},
        {{"render", sine, folderOut, "--seconds", "1"}, "not a regular file"},
        {{"render", sine, readOnlyOut, "--seconds", "1"}, "Permission denied"},
        // Past 4 GiB of stereo samples, refused before anything is written.
        {{"render", stereo, out, "--seconds", "24348"}, "4 GiB"},
        {{"render", stereo, Path("out.aiff"), "--seconds", "24348"}, "flac, rf64 or w64"},
        {{"render", stereo, "-", "--seconds", "24348"}, "4 GiB"},
    };
    // Each case must exit with 2 and mention its subject. It must print exactly one line and
    // nothing on stdout, and leave none of the output names the cases use.
    for (const auto& c : cases) {
        const ToolResult result = Run(c.args);
        const std::string command = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.nExitCode, 2) << command;
        EXPECT_NE(result.stderrText.find(c.mention), std::string::npos) << command << ": " << result.stderrText;
        ASSERT_FALSE(result.stderrText.empty()) << command;
        // One line means the first newline is the last character.
        EXPECT_EQ(result.stderrText.find('\n'), result.stderrText.size() - 1) << command << ": one line";
        EXPECT_NE(::access(out.c_str(), F_OK), 0) << command;
        EXPECT_NE(::access(Path("out.aiff").c_str(), F_OK), 0) << command;
        for (const char* pszName : {"out.w64", "copy.TDF"})
            EXPECT_NE(::access(Path(pszName).c_str(), F_OK), 0) << command;
        EXPECT_EQ(result.stdoutText, "") << command;
    }
    // After all the failures, the files that existed before are byte for byte unchanged. This
    // includes the settings file that was named as OUT.
    EXPECT_EQ(ReadWholeFile(readOnlyOut), "before");
    EXPECT_EQ(ReadWholeFile(sine), std::string(reinterpret_cast<const char*>(&sineDef), sizeof sineDef));
    EXPECT_EQ(ReadWholeFile(settingsOut), std::string(reinterpret_cast<const char*>(&stereoDef), sizeof stereoDef));
    // A part of the long file is a sound like any other.
    EXPECT_EQ(Run({"render", longTimed, out, "--seconds", "0.01"}).nExitCode, 0);
}

// The 4 GiB limit of WAV and AIFF, by arithmetic: 2 bytes a sample, room left for the header.
TEST(SoundFileTypeLimit, WavAndAiffStopAt4GiB)
{
    // A stereo 16-bit frame takes 4 bytes. This is the largest stereo frame count whose samples
    // fit under the 32-bit limit once the header allowance is set aside.
    const std::int64_t nStereoMost = static_cast<std::int64_t>((kSize32Limit - kSize32HeaderAllowance) / 4);
    for (const char* pszName : {"wav", "aiff", "aif"}) {
        SCOPED_TRACE(pszName);
        const SoundFileType* pType = FindSoundFileType(pszName);
        ASSERT_NE(pType, nullptr);
        EXPECT_TRUE(FitsSoundFileType(*pType, nStereoMost, 2));
        EXPECT_FALSE(FitsSoundFileType(*pType, nStereoMost + 1, 2));
        // Mono frames take 2 bytes, so twice as many fit. The refused count is +2 rather than +1
        // because, when the room in bytes leaves remainder 2 or 3 after dividing by 4, one more
        // mono frame still fits.
        EXPECT_TRUE(FitsSoundFileType(*pType, 2 * nStereoMost, 1));
        EXPECT_FALSE(FitsSoundFileType(*pType, 2 * nStereoMost + 2, 1));
        EXPECT_FALSE(FitsSoundFileType(*pType, 0x7fffffff, 1));  // the longest sound, mono
    }
    // 24,347 s of stereo still fits; the next second does not.
    EXPECT_TRUE(FitsSoundFileType(*FindSoundFileType("wav"), 24347LL * 44100, 2));
    // 24348 s × 44100 is 1,073,746,800 frames, and × 4 that is 4,294,987,200 bytes, already above
    // 2^32 (4,294,967,296) before any header. 24347 s comes to 4,294,810,800 bytes.
    EXPECT_FALSE(FitsSoundFileType(*FindSoundFileType("wav"), 24348LL * 44100, 2));
    // These names are also found regardless of case (W64). Each accepts the largest 32-bit frame
    // count in stereo.
    for (const char* pszName : {"flac", "rf64", "W64"}) {
        SCOPED_TRACE(pszName);
        const SoundFileType* pType = FindSoundFileType(pszName);
        ASSERT_NE(pType, nullptr);
        EXPECT_TRUE(FitsSoundFileType(*pType, 0x7fffffff, 2));
    }
}

// Every command's help, asked either way, is its usage line and text; --version names the tool.
TEST_F(RenderCommandTest, HelpAndVersion)
{
    // Each pair is a command and the start of its usage. The entry for devices includes the
    // newline, so its usage line must end right after the command name.
    for (auto [pszCommand, pszUsage] : {std::pair{"show", "show [FILE]"}, std::pair{"set", "set FILE"},
                                        std::pair{"step", "step FILE"}, std::pair{"menu", "menu FILE"},
                                        std::pair{"render", "render [FILE] OUT"}, std::pair{"play", "play [FILE]"},
                                        std::pair{"devices", "devices\n"}, std::pair{"help", "help [COMMAND]"}}) {
        SCOPED_TRACE(pszCommand);
        // The reference is "help CMD" on stdout with exit 0. It must begin with the usage line and
        // contain the Exit codes text.
        const ToolResult help = Run({"help", pszCommand});
        EXPECT_EQ(help.nExitCode, 0);
        EXPECT_EQ(help.stdoutText.rfind(std::string("usage: varnel-tone ") + pszUsage, 0), 0u) << help.stdoutText;
        EXPECT_NE(help.stdoutText.find("Exit codes"), std::string::npos);
        // --help and -h, alone or after a file argument, must print exactly that text with exit 0.
        // x.tdf is never created, so help has to be given without reading it.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {pszCommand, "--help"}, {pszCommand, "-h"}, {pszCommand, "x.tdf", "--help"}}) {
            const ToolResult other = Run(args);
            EXPECT_EQ(other.nExitCode, 0);
            EXPECT_EQ(other.stdoutText, help.stdoutText);
        }
    }
    // render's usage line goes on with its options, starting with --seconds.
    EXPECT_NE(Run({"render", "--help"}).stdoutText.find("render [FILE] OUT [--seconds S]"), std::string::npos);
    const ToolResult version = Run({"--version"});
    EXPECT_EQ(version.nExitCode, 0);
    // VT_VERSION is pasted between string literals, so it must expand to a string literal.
    EXPECT_EQ(version.stdoutText, "varnel-tone " VT_VERSION "\n");
}

// Every usage error is one line "varnel-tone COMMAND: SUBJECT: REASON" that names the argument.
TEST_F(RenderCommandTest, ErrorsSpeakInOneVoice)
{
    // The exact expected texts. An unknown command, an extra argument or an unknown option quotes
    // the argument and repeats the command's usage. A missing device value points to the devices
    // command instead.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"sing"}, "varnel-tone: 'sing': no such command (varnel-tone --help lists them)\n"},
        {{"help", "sing"}, "varnel-tone help: 'sing': no such command (varnel-tone --help lists them)\n"},
        {{"help", "show", "set"}, "varnel-tone help: 'set': unexpected argument (usage: varnel-tone help [COMMAND])\n"},
        {{"play", "--bogus"}, "varnel-tone play: '--bogus': unknown option (usage: varnel-tone play [FILE] [--device DEV] "
                              "[--level DB] [--channels ROUTE] [--fade MS] [--set CODE=TEXT]... [--menu ITEM]... [--as-typed])\n"},
        {{"play", "a.tdf", "b.tdf"}, "varnel-tone play: 'b.tdf': unexpected argument (usage: varnel-tone play [FILE] "
                                     "[--device DEV] [--level DB] [--channels ROUTE] [--fade MS] [--set CODE=TEXT]... [--menu ITEM]... [--as-typed])\n"},
        {{"play", "--device"}, "varnel-tone play: --device: a device must follow (see varnel-tone devices)\n"},
        {{"devices", "extra"}, "varnel-tone devices: 'extra': unexpected argument (usage: varnel-tone devices)\n"},
        {{"show", "--seconds", "1"}, "varnel-tone show: '--seconds': unknown option (usage: varnel-tone show [FILE] "
                                     "[--set CODE=TEXT]... [--menu ITEM]... [--as-typed])\n"},
        {{"set", "x.tdf", "256", "1", "--bogus"}, "varnel-tone set: '--bogus': unknown option (usage: varnel-tone set FILE "
                                                  "CODE TEXT [--as-typed])\n"},
    };
    for (const auto& c : cases) {
        const ToolResult result = Run(c.args);
        // Every usage error here exits with 2 and leaves stdout empty.
        EXPECT_EQ(result.nExitCode, 2) << ::testing::PrintToString(c.args);
        EXPECT_EQ(result.stderrText, c.err);
        EXPECT_EQ(result.stdoutText, "");
    }
    // help knows itself.
    const ToolResult help = Run({"help", "help"});
    // "help help" is no usage error: it exits with 0 and prints help's own usage first.
    EXPECT_EQ(help.nExitCode, 0);
    EXPECT_EQ(help.stdoutText.rfind("usage: varnel-tone help [COMMAND]\n", 0), 0u) << help.stdoutText;
}

// --set and --menu edit in memory, in order, from FILE or without one from the defaults; options
// stand anywhere; FILE is never written.
TEST_F(RenderCommandTest, EditsApplyInOrderInMemory)
{
    // The sweep file's bytes are kept so the end of the test can show that no edit reached the
    // disk.
    const std::string sweep = WriteDef("sweep.tdf", SixteenToneSweep());
    const std::string before = ReadWholeFile(sweep);
    // The expected records are built directly in memory. The definitions the tool makes from its
    // edits must render the same samples as these.
    ToneDefinition tone440;
    tone440.dStartFreq[0] = 440.0;
    // Starts from the sweep, like the file this case reads. Fields the edits do not touch carry
    // over. The waveform, tone count, second tone's level and duration take the values the menu
    // items and --set values there must produce.
    ToneDefinition twoSines = SixteenToneSweep();
    twoSines.bWaveform = WF_SINE;
    twoSines.bToneCount = 2;
    twoSines.cRelativeDb[1] = -6;
    twoSines.dwDurationMs = 100;
    // The expected record for the as-typed case: a timed sweep from 2 to 1 Hz lasting 50 ms, which
    // is 2205 frames.
    ToneDefinition slowSweep;
    slowSweep.wFlags = TDF_SWEEP | TDF_DURATION;
    slowSweep.dStartFreq[0] = 2.0;
    slowSweep.dEndFreq[0] = 1.0;
    slowSweep.dwDurationMs = 50;
    const struct {
        const char* pszName;
        std::vector<std::string> args;
        ToneDefinition expected;
        std::int32_t nFrames;
    } cases[] = {
        {"defaults, then a value", {"render", Path("out.wav"), "--set", "256=440Hz", "--seconds", "0.1"}, tone440, 4410},
        {"options first, later ones win", {"render", "--seconds=0.1", "--set=256=300", "--set", "256=440", Path("out.wav")}, tone440, 4410},
        {"a file, then menu items and values",
         {"render", sweep, Path("out.wav"), "--menu", "sine", "--menu", "Number of Tones/2", "--set", "1281=-6", "--set",
          "1536=100"},
         twoSines, 4410},
        {"as typed",
         {"render", Path("out.wav"), "--as-typed", "--menu", "Sweep (Linear)", "--set", "256=2,5", "--set", "768=1kHz",
          "--set", "1536=50.9ms"},
         slowSweep, 2205},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const ToolResult result = Run(c.args);
        ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
        const SoundFile sound = ReadSoundFile(Path("out.wav"));
        ASSERT_EQ(sound.info.frames, c.nFrames);
        EXPECT_TRUE(sound.samples == PlayerSamples(c.expected, c.nFrames)) << "samples differ";
    }
    // After all four runs, the sweep file is byte for byte as it was written.
    EXPECT_EQ(ReadWholeFile(sweep), before);
}

// Runs the tool with standard output into a pipe (which cannot seek) and returns what came out.
std::string RunIntoPipe(const std::string& tool, const std::vector<std::string>& args, int& nExitCode)
{
    // The pipe has no seek position, so the tool must write its header without going back to fix
    // sizes.
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    // In the child, stdout becomes the pipe's write end and both original ends are closed before
    // exec. Exit status 127 reports that exec failed.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent closed its own write end first. read therefore returns 0 once the child's fd 1
    // closes; otherwise the loop would never end.
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    // -1 marks a child that did not exit normally, for example one killed by a signal.
    nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return bytes;
}

// Reads a 32-bit little-endian value at nAt, folding from the highest byte down. For example,
// bytes 44 AC 00 00 give 0xAC44 = 44100. nAt + 3 must lie inside bytes.
std::uint32_t Le32(const std::string& bytes, std::size_t nAt)
{
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | static_cast<unsigned char>(bytes[nAt + i]);
    return n;
}

// render FILE - into a pipe: a WAV stream whose header has the true sizes and whose samples are
// those of a file render; other types through --type; and a reader that takes a pipe accepts it.
TEST_F(RenderCommandTest, StandardOutputIsAWavStream)
{
    const std::string file = WriteDef("sweep.tdf", SixteenToneSweep());
    // A render to a file gives the byte-for-byte reference for the stream.
    ASSERT_EQ(Run({"render", file, Path("ref.wav")}).nExitCode, 0);
    const std::string reference = ReadWholeFile(Path("ref.wav"));
    int nExit = -1;
    const std::string stream = RunIntoPipe(m_tool, {"render", file, "-"}, nExit);
    ASSERT_EQ(nExit, 0);
    // A 44-byte header followed by 11025 stereo frames of 4 bytes makes 44144 bytes.
    ASSERT_EQ(stream.size(), 44u + 11025u * 4u);
    EXPECT_EQ(stream.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own tag and length field, so it is 44136. The data size at
    // offset 40 is 44100, and the sample rate sits at offset 24.
    EXPECT_EQ(Le32(stream, 4), stream.size() - 8);
    EXPECT_EQ(stream.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(stream, 24), 44100u);
    EXPECT_EQ(stream.substr(36, 4), "data");
    EXPECT_EQ(Le32(stream, 40), 11025u * 4u);
    // libsndfile's own file has the same header and samples.
    EXPECT_TRUE(stream == reference) << "stream and file differ";
    WriteBytes("stream.wav", stream.data(), stream.size());
    const SoundFile sound = ReadSoundFile(Path("stream.wav"));
    ASSERT_EQ(sound.info.frames, 11025);
    // Saved to a file and read back through libsndfile, the stream holds the player's samples.
    EXPECT_TRUE(sound.samples == PlayerSamples(SixteenToneSweep(), 11025));

    // FLAC also goes through a pipe when given by --type, since "-" has no extension. Its decoded
    // samples must equal those of the WAV stream.
    const std::string flac = RunIntoPipe(m_tool, {"render", file, "-", "--type", "flac"}, nExit);
    ASSERT_EQ(nExit, 0);
    WriteBytes("stream.flac", flac.data(), flac.size());
    const SoundFile flacSound = ReadSoundFile(Path("stream.flac"));
    EXPECT_EQ(flacSound.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_TRUE(flacSound.samples == sound.samples);

    // Python's wave module reads the pipe from its start, without seeking.
    const std::string command = "'" + m_tool + "' render '" + file + "' - | python3 -c 'import sys, wave; "
        "w = wave.open(sys.stdin.buffer); print(w.getnchannels(), w.getframerate(), w.getnframes(), "
        "len(w.readframes(1 << 20)))' > '" + Path("python.txt") + "'";
    // The shell pipes the tool into python3, which prints channels, rate, frames and bytes read.
    // 11025 frames × 4 bytes is 44100 bytes, the same number as the rate.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(Path("python.txt")), "2 44100 11025 44100\n");
}

// A render stopped by a signal leaves an existing OUT exactly as it was and nothing else behind.
TEST_F(RenderCommandTest, InterruptedRenderLeavesOutAsItWas)
{
    // 20000 s of stereo pink noise cannot finish during the 0.4 s wait, so each signal lands
    // mid-render. SIGKILL is among them, and a process cannot catch it.
    ToneDefinition noise;
    noise.wFlags = TDF_STEREO;
    noise.bWaveform = WF_PINK_NOISE;
    const std::string file = WriteDef("noise.tdf", noise);
    const std::string out = WriteBytes("out.wav", "before", 6);
    for (int nSignal : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(nSignal);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(m_tool.c_str(), m_tool.c_str(), "render", file.c_str(), out.c_str(), "--seconds", "20000", nullptr);
            ::_exit(127);
        }
        ::usleep(400000);
        ::kill(pid, nSignal);
        int nStatus = 0;
        ::waitpid(pid, &nStatus, 0);
        // WIFSIGNALED means the signal ended the render rather than a normal exit.
        EXPECT_TRUE(WIFSIGNALED(nStatus)) << "the render ended before the signal";
        EXPECT_EQ(ReadWholeFile(out), "before");
        // The folder must hold exactly noise.tdf and out.wav, so no temporary file outlives any of
        // the three signals.
        EXPECT_EQ(std::system(("test \"$(ls -A '" + m_dir + "' | wc -l)\" = 2").c_str()), 0) << "files left behind";
    }
}

// A finished render replaces OUT with the permissions OUT had, and, where the process may set
// them (as root), its owner and group; a symbolic link OUT stays a link and its target is replaced.
TEST_F(RenderCommandTest, ReplacedOutKeepsItsOwnerModeAndLink)
{
    // target.wav gets mode 0640, and owner and group 65534 when running as root. link.wav is a
    // relative symbolic link to it in the same folder.
    const std::string file = WriteDef("sine.tdf", ToneDefinition{});
    const std::string target = WriteBytes("target.wav", "before", 6);
    const bool bRoot = ::geteuid() == 0;
    if (bRoot) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    ::chmod(target.c_str(), 0640);
    ASSERT_EQ(::symlink("target.wav", Path("link.wav").c_str()), 0);
    // What a killed replacement left in the target's folder goes, as with a save.
    const std::string leftover = Path(LReplacingFile::NewTemporaryName());
    // WriteBytes takes a name relative to the folder, so the folder path and its slash are cut off
    // again.
    WriteBytes(leftover.substr(m_dir.size() + 1).c_str(), "left", 4);
    const ToolResult result = Run({"render", file, Path("link.wav"), "--seconds", "0.1"});
    ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
    struct stat st {};
    // lstat looks at the link itself, and stat at the file it points to.
    ASSERT_EQ(::lstat(Path("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (bRoot) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    // Rendering 0.1 s through the link must put 4410 frames into the target.
    EXPECT_EQ(ReadSoundFile(target).info.frames, 4410);
    EXPECT_NE(::access(leftover.c_str(), F_OK), 0);
}

// A render whose writes fail part way (here: a file size limit) reports it, exit 2, and leaves an
// existing OUT as it was and no temporary file.
TEST_F(RenderCommandTest, FailedWriteLeavesOutAsItWas)
{
    // Each pass ends with the folder holding only sine.tdf and OUT. OUT is then removed before the
    // next type.
    const std::string file = WriteDef("sine.tdf", ToneDefinition{});
    for (const char* pszName : {"out.wav", "out.flac"}) {
        SCOPED_TRACE(pszName);
        const std::string out = WriteBytes(pszName, "before", 6);
        const std::string err = Path("stderr.txt");
        const pid_t pid = ::fork();
        // The child sends stderr into stderr.txt and sets a 100000-byte file size limit before
        // exec. The 10 s render needs 441000 frames of at least 2 bytes each, well past that
        // limit.
        if (pid == 0) {
            const int nErr = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(nErr, 2);
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            const rlimit limit = {100000, 100000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::execl(m_tool.c_str(), m_tool.c_str(), "render", file.c_str(), out.c_str(), "--seconds", "10", nullptr);
            ::_exit(127);
        }
        int nStatus = 0;
        ::waitpid(pid, &nStatus, 0);
        // The render must end with a normal exit 2, not death by SIGXFSZ; the child set that
        // signal to ignored, and ignored signals stay ignored across exec.
        ASSERT_TRUE(WIFEXITED(nStatus));
        EXPECT_EQ(WEXITSTATUS(nStatus), 2);
        const std::string message = ReadWholeFile(err);
        // The message must start with the command prefix and OUT, and be one line.
        EXPECT_EQ(message.rfind("varnel-tone render: " + out + ": ", 0), 0u) << message;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
        EXPECT_EQ(ReadWholeFile(out), "before");
        ::unlink(err.c_str());
        // stderr.txt was removed just above, so the two entries must be sine.tdf and OUT.
        EXPECT_EQ(std::system(("test \"$(ls -A '" + m_dir + "' | wc -l)\" = 2").c_str()), 0) << "files left behind";
        ::unlink(out.c_str());
    }
}

// On a terminal a render of more than a second shows percentage and time left on stderr.
TEST_F(RenderCommandTest, ProgressOnATerminalOnly)
{
    // A long render, 1500 s of stereo pink noise to FLAC, gives the progress line time to appear.
    ToneDefinition noise;
    noise.wFlags = TDF_STEREO;
    noise.bWaveform = WF_PINK_NOISE;
    const std::string file = WriteDef("noise.tdf", noise);
    const std::string log = Path("typescript");
    const std::string command = "script -qec \"'" + m_tool + "' render '" + file + "' '" + Path("long.flac")
        + "' --seconds 1500\" '" + log + "' >/dev/null";
    // script -qec runs the command on a pseudo-terminal and records its screen output in the
    // typescript file. script's own stdout goes to /dev/null.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string shown = ReadWholeFile(log);
    // Only two pieces of the progress text are checked: "%, about " and " s left".
    EXPECT_NE(shown.find("%, about "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" s left"), std::string::npos) << shown;
    // Not a terminal: nothing.
    const ToolResult quiet = Run({"render", file, Path("long.flac"), "--seconds", "1500"});
    // The same render, with stderr not a terminal, still succeeds and writes nothing to stderr.
    EXPECT_EQ(quiet.nExitCode, 0);
    EXPECT_EQ(quiet.stderrText, "");
}

// Random images are no settings files: refused cleanly. Made into records the program could
// have written (the fields a menu sets, hostile frequencies, levels and durations left as they
// came), they render or fail with a message; none crashes.
TEST_F(RenderCommandTest, AnySettingsImageRendersOrFailsCleanly)
{
    // A fixed seed and 12 cases keep the results repeatable.
    std::mt19937 rng(536);
    for (int nCase = 0; nCase < 12; ++nCase) {
        ToneDefinition def;
        // The whole record is filled with random bytes. The waveform is then set to nCase % 8 and
        // the tone count to 0, and that file must be refused as not a settings file.
        auto* pImage = reinterpret_cast<unsigned char*>(&def);
        for (std::size_t i = 0; i < sizeof def; ++i)
            pImage[i] = static_cast<unsigned char>(rng());
        def.bWaveform = static_cast<BYTE>(nCase % 8);  // every waveform kind and one unknown
        def.bToneCount = 0;
        const std::string file = WriteDef("random.tdf", def);
        const ToolResult refused = Run({"render", file, Path("random.wav"), "--seconds", "0.05"});
        EXPECT_EQ(refused.nExitCode, 2) << "case " << nCase;
        EXPECT_NE(refused.stderrText.find("not a settings file: "), std::string::npos) << refused.stderrText;
        EXPECT_NE(::access(Path("random.wav").c_str(), F_OK), 0) << "case " << nCase;

        // The record is then made valid: waveform 0 to 6, tone count 1 to 16, and the sweep and
        // duration flags cleared then set by nCase % 3 (0 continuous, 1 timed sweep, 2 timed). The
        // duration becomes 1 to 100000 ms; other flag bits stay random.
        def.bWaveform = static_cast<BYTE>(nCase % 7);
        def.bToneCount = static_cast<BYTE>(1 + nCase % 16);
        def.wFlags &= static_cast<WORD>(~(TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION));
        def.wFlags |= nCase % 3 == 0 ? 0 : TDF_DURATION | (nCase % 3 == 1 ? TDF_SWEEP : 0);
        def.dwDurationMs = 1 + def.dwDurationMs % 100000;
        for (int i = 0; i < MAX_TONES; ++i) {
            // Masking to 7 bits and negating gives 0 down to -127 dB. For example, byte 0xC8 gives
            // -72.
            def.cRelativeDb[i] = static_cast<signed char>(-(def.cRelativeDb[i] & 0x7f));
            // Only NaN and infinities are replaced. Huge, negative or tiny finite frequencies stay
            // as they came.
            for (double* pHz : {&def.dStartFreq[i], &def.dEndFreq[i], &def.dStartFreqRight[i], &def.dEndFreqRight[i]}) {
                if (!std::isfinite(*pHz))
                    *pHz = 0.0;
            }
        }
        // Writes to the same path as file, so the second run reads the adjusted record.
        WriteDef("random.tdf", def);
        const ToolResult result = Run({"render", file, Path("random.wav"), "--seconds", "0.05"});
        // An exit code of -1 counts as a crash. Success must leave a readable sound file, and any
        // failure must print a message.
        ASSERT_NE(result.nExitCode, -1) << "case " << nCase << " crashed";
        if (result.nExitCode == 0)
            EXPECT_TRUE(ReadSoundFile(Path("random.wav")).bOpened) << "case " << nCase;
        else
            EXPECT_FALSE(result.stderrText.empty()) << "case " << nCase;
        ::unlink(Path("random.wav").c_str());
    }
}

} // namespace
