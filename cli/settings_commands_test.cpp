// The show, set, step and menu commands, run as the installed program is run.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/tone_definition.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// The outcome of one shell run: the exit status (-1 when the shell did not exit normally) and
// everything written to stdout and stderr.
struct RunResult {
    int nExit;
    std::string out;
    std::string err;
};

// Wraps s in single quotes for sh, each quote inside becoming '\''; it's gives 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The byte form that the tests compare settings files against.
std::string Image(const ToneDefinition& def)
{
    return {reinterpret_cast<const char*>(&def), sizeof def};
}

// Every name under dir (links not followed), relative to it.
std::set<std::string> Tree(const fs::path& dir)
{
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        names.insert(e.path().lexically_relative(dir).string());
    return names;
}

// Each test runs the real program from VT_TONE_BIN through sh, in a folder of its own named after
// the process and the test, which SetUp empties and TearDown removes.
class SettingsCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszBin = std::getenv("VT_TONE_BIN");
        ASSERT_NE(pszBin, nullptr) << "VT_TONE_BIN names the varnel-tone program";
        m_bin = pszBin;
        m_dir = fs::temp_directory_path()
            / ("vt-cli-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same pid and test name left.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = (m_dir / "tone.tdf").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A command that waits on a file would hang the suite: timeout ends it (exit 124). prefix is
    // shell text that comes first (a cd, variables).
    RunResult Run(const std::vector<std::string>& args, const std::string& prefix = "") const
    {
        std::string command = prefix;
        // timeout sends TERM after 30 s and KILL one second later.
        command.append("timeout -k 1 30 ").append(Quote(m_bin));
        for (const std::string& a : args)
            command.append(" ").append(Quote(a));
        return RunShell(command);
    }

    RunResult RunShell(const std::string& command) const
    {
        const fs::path out = m_dir / "stdout", err = m_dir / "stderr";
        // The braces group the whole command, prefix included, so both redirections catch all of
        // its output.
        std::string line = "{ ";
        line.append(command).append("; } >").append(Quote(out.string())).append(" 2>").append(Quote(err.string()));
        const int nStatus = std::system(line.c_str());
        // A run killed by a signal counts as exit -1, which no expectation here accepts.
        RunResult r{WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1, ReadWholeFile(out), ReadWholeFile(err)};
        // The capture files are removed so they never show up in the folder listings the tests
        // check.
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    ToneDefinition Stored() const
    {
        ToneDefinition def;
        std::ifstream in(m_file, std::ios::binary);
        in.read(reinterpret_cast<char*>(&def), sizeof def);
        // A short file fails here; the fields past what was read keep the defaults.
        EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(sizeof def));
        return def;
    }

    std::string m_bin;
    fs::path m_dir;
    std::string m_file;
};

TEST_F(SettingsCommands, ShowOnlyReadsAndSetCreatesOnlyTheFile)
{
    // show: a missing file (a typo) is an error, as for render and play, and stays missing, as
    // does a missing folder.
    for (const std::string& file : {m_file, (m_dir / "no-folder" / "tone.tdf").string()}) {
        const RunResult r = Run({"show", file});
        EXPECT_EQ(r.nExit, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "varnel-tone show: " + file + ": no such settings file (leave FILE out to start from the defaults)\n");
    }
    // Without FILE, and with edits that are never saved.
    EXPECT_EQ(Run({"show"}).out, "Sine 1 Frequency\t1000.00Hz\n");
    // 257 is tone 2's start frequency (256 + 1), shown once the tone count is 2.
    const RunResult edited = Run({"show", "--menu", "Number of Tones/2", "--set", "257=2000"});
    EXPECT_EQ(edited.out, "Sine 1 Frequency\t1000.00Hz\nSine 2 Frequency\t2000.00Hz\n") << edited.err;
    // Nothing was written: the folder is still empty.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 0);

    // set, step and menu create a missing file with the usual mode of a new document, but never
    // a missing folder.
    const RunResult r = Run({"step", m_file, "256", "up", "12"});
    EXPECT_EQ(r.nExit, 0) << r.err;
    ToneDefinition expected;
    // Only the stepped field is copied into a default record, so the byte comparison checks every
    // other byte.
    expected.dStartFreq[0] = Stored().dStartFreq[0];
    EXPECT_NEAR(expected.dStartFreq[0], 2000.0, 1e-9);  // and every other byte is the default
    EXPECT_EQ(ReadWholeFile(m_file), std::string(reinterpret_cast<const char*>(&expected), sizeof expected));
    // umask has no read-only call, so it is set and then put back.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(fs::status(m_file).permissions(), static_cast<fs::perms>(0666 & ~umask));
    const std::string file = (m_dir / "no-folder" / "tone.tdf").string();
    // Each editing command on a file in a missing folder fails with the same line and creates no
    // folder.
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
    // Menu item names match whatever their case, and the items are applied in the order given.
    RunResult r = Run({"menu", m_file, "Number of Tones/3", "sweep (log)", "STEREO", "Variable Amplitude", "Triangular"});
    ASSERT_EQ(r.nExit, 0) << r.err;
    std::string expected;
    // Stereo with variable amplitude gives five rows per tone (start and end of both channels, and
    // the level), then one duration row.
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
    // The stored flags are exactly these; no other bit is set.
    EXPECT_EQ(def.wFlags, TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_STEREO | TDF_VARIABLE_AMPLITUDE);
    EXPECT_EQ(def.bToneCount, 3);
    EXPECT_EQ(def.bWaveform, WF_TRIANGULAR);

    // Later items win; the amplitude item toggles; noise hides the tone rows.
    r = Run({"menu", m_file, "variable amplitude", "Constant (Continuous)", "Pink Noise", "Constant (Specified Duration)"});
    ASSERT_EQ(r.nExit, 0) << r.err;
    // Noise shows only its duration row.
    EXPECT_EQ(r.out, "Pink Noise Duration\t1000ms\n");
    EXPECT_EQ(Stored().wFlags, TDF_DURATION | TDF_STEREO);
}

TEST_F(SettingsCommands, SetStoresNumbersAndAsTypedWhatTheDialogWould)
{
    // Each text from the defaults: what set stores (empty: refused, exit 2, the file untouched),
    // and what set --as-typed stores, as typing it into the edit dialog does.
    struct Case {
        std::string code;
        std::string text;
        std::string strict;
        std::string asTyped;
    };
    // Codes add the tone number less one: 271 is tone 16's start frequency, 1281 is tone 2's level
    // and 513 is tone 2's right start frequency; 1536 is the duration.
    const std::vector<Case> cases = {
        {"256", "440Hz", "Sine 1 Frequency\t440.00Hz\n", "Sine 1 Frequency\t440.00Hz\n"},
        {"256", "-50", "", ""},
        {"256", "0", "", ""},
        {"256", "1e5", "", ""},
        {"256", std::to_string(kSampleRate / 2), "", ""},  // half the rate and above: an alias
        {"256", std::to_string(kSampleRate / 2) + "Hz please", "", ""},
        {"256", std::to_string(kSampleRate / 2 - 1) + ".5", "Sine 1 Frequency\t" + std::to_string(kSampleRate / 2 - 1) + ".50Hz\n",
         "Sine 1 Frequency\t" + std::to_string(kSampleRate / 2 - 1) + ".50Hz\n"},
        {"271", "1e3", "Sine 16 Frequency\t1000.00Hz\n", "Sine 16 Frequency\t1000.00Hz\n"},
        {"256", "1kHz", "", "Sine 1 Frequency\t1.00Hz\n"},
        {"256", "1,5", "", "Sine 1 Frequency\t1.00Hz\n"},
        {"256", "abc", "", ""},  // 0 Hz, as the dialog reads it
        {"256", "nan", "", "Sine 1 Frequency\t1000.00Hz\n"},  // unchanged
        {"1536", "2500ms", "Sine Duration\t2500ms\n", "Sine Duration\t2500ms\n"},
        {"1536", "-5", "", "Sine Duration\t1000ms\n"},
        {"1536", "2.5", "", "Sine Duration\t2ms\n"},
        {"1536", "99999999999", "", "Sine Duration\t2147483647ms\n"},
        {"1281", "-6dB", "Sine 2 Relative Amplitude\t-6dB\n", "Sine 2 Relative Amplitude\t-6dB\n"},
        {"1281", "-200", "", "Sine 2 Relative Amplitude\t-127dB\n"},
        {"1281", "+12", "", "Sine 2 Relative Amplitude\t0dB\n"},
        {"513", "880", "\t\n", "\t\n"},  // stored, but a right channel has no row in mono
    };
    // As typed, the leading number is read and the rest dropped, so 1kHz and 1,5 both give 1 Hz;
    // abc gives 0 Hz and is refused either way; levels and durations are clamped, -200 to -127 dB
    // and 99999999999 to 2147483647 ms.
    for (const Case& c : cases) {
        for (bool bAsTyped : {false, true}) {
            // Each run starts without the file, so a refused text must leave none behind.
            fs::remove(m_file);
            std::vector<std::string> args = {"set", m_file, c.code, c.text};
            // Put at begin() + 1, the option lands between the command and FILE.
            if (bAsTyped)
                args.insert(args.begin() + 1, "--as-typed");  // an option anywhere after the command
            const std::string what = c.code + " " + c.text + (bAsTyped ? " --as-typed" : "");
            const RunResult r = Run(args);
            const std::string& wanted = bAsTyped ? c.asTyped : c.strict;
            EXPECT_EQ(r.out, wanted) << what;
            // A run that printed its row succeeded; the remaining checks cover the refusal.
            if (!wanted.empty()) {
                EXPECT_EQ(r.nExit, 0) << what << ": " << r.err;
                continue;
            }
            EXPECT_EQ(r.nExit, 2) << what;
            // rfind at position 0 checks that stderr starts with this prefix.
            EXPECT_EQ(r.err.rfind("varnel-tone set: TEXT '" + c.text + "': ", 0), 0u) << r.err;
            EXPECT_FALSE(fs::exists(m_file)) << what;
        }
    }
    // A stored right frequency, read back.
    EXPECT_EQ(Stored().dStartFreqRight[1], 880.0);
    // A frequency out of range says which range, either way of reading.
    const std::string range = "is not a frequency above 0 Hz and below " + std::to_string(kSampleRate / 2) + " Hz";
    // 30000 Hz is refused, so half the sample rate lies at or below it.
    EXPECT_EQ(Run({"set", m_file, "256", "30000"}).err, "varnel-tone set: TEXT '30000': " + range + "\n");
    // show saves nothing, yet its --set values are checked the same way, and the error names the
    // way of reading.
    EXPECT_EQ(Run({"show", "--as-typed", "--set", "256=0Hz"}).err,
              "varnel-tone show: --set '256=0Hz': " + range + " as the edit dialog reads it\n");
}

TEST_F(SettingsCommands, StepRepeatsAndKeepsItsLimits)
{
    // Duration steps are 1000 ms: 1000 up 3 gives 4000, down 1 gives 3000, and down 40 stops at
    // 100 ms instead of going below.
    EXPECT_EQ(Run({"step", m_file, "1536", "up", "3"}).out, "Sine Duration\t4000ms\n");
    EXPECT_EQ(Run({"step", m_file, "1536", "down"}).out, "Sine Duration\t3000ms\n");
    EXPECT_EQ(Run({"step", m_file, "1536", "down", "40"}).out, "Sine Duration\t100ms\n");
    EXPECT_EQ(Run({"step", m_file, "256", "up", "12"}).out, "Sine 1 Frequency\t2000.00Hz\n");
    // Fine steps of a frequency, the option anywhere after the command.
    EXPECT_EQ(Run({"step", m_file, "256", "up", "3", "--by", "1Hz"}).out, "Sine 1 Frequency\t2003.00Hz\n");
    // The --by=VALUE form and a lower-case unit are accepted too; 2003 down 1 is 2002.
    EXPECT_EQ(Run({"step", "--by=1hz", m_file, "256", "down"}).out, "Sine 1 Frequency\t2002.00Hz\n");
    // A 1% step down divides by 1.01: 2002 / 1.01 = 1982.18.
    EXPECT_EQ(Run({"step", m_file, "256", "down", "--by", "1%"}).out, "Sine 1 Frequency\t1982.18Hz\n");
    // Levels stop at -90 dB going down and at 0 dB going up.
    EXPECT_EQ(Run({"step", m_file, "1280", "down", "200"}).out, "Sine 1 Relative Amplitude\t-90dB\n");
    EXPECT_EQ(Run({"step", m_file, "1280", "up", "100"}).out, "Sine 1 Relative Amplitude\t0dB\n");
    // The most steps allowed, ended early at the highest frequency below half the rate.
    const RunResult top = Run({"step", m_file, "256", "up", "100000"});
    EXPECT_EQ(top.nExit, 0) << top.err;
    EXPECT_EQ(top.out, "Sine 1 Frequency\t" + std::to_string(kSampleRate / 2) + ".00Hz\n");
    EXPECT_EQ(Stored().dStartFreq[0], std::nextafter(kSampleRate / 2.0, 0.0));
}

TEST_F(SettingsCommands, BadArgumentsLeaveTheFileAlone)
{
    // 255 and 1537 lie just outside the codes, 1296 names a tone 17, and 4294967552 is refused
    // though its low 32 bits are 256. 2147483648 is one past 2147483647 and 100001 one past the
    // most steps. --by 2Hz is refused, as is --by on a level or a duration.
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
        {"step", m_file, "256", "up", "100001"},
        {"step", m_file, "256", "up", "--by", "2Hz"},
        {"step", m_file, "256", "up", "--by"},
        {"step", m_file, "1280", "up", "--by", "1%"},
        {"step", m_file, "1536", "up", "--by", "1Hz"},
        {"set", "", "256", "440"},
        {"step", "", "256", "up"},
        {"menu", "", "Sine"},
        {"show", ""},
        {"step", m_file, "1296", "up"},
        {"menu", m_file},
        {"menu", m_file, "Sine", "Bogus"},
        {"menu", m_file, "Stereo", "Number of Tones/17"},
        {"menu", m_file, "Increase Value"},
        {"show", m_file, m_file},
        {"set", m_file, "256", "1kHz"},
        {"set", m_file, "1280", "+12"},
        {"set", m_file, "256", "5", "--bogus"},
        {"show", m_file, "--set", "256=abc"},
        {"show", m_file, "--menu", "Bogus"},
    };
    // The cases run both with no file, which must stay missing, and with an existing one, which
    // must stay the same byte for byte.
    for (bool bExisting : {false, true}) {
        fs::remove(m_file);
        if (bExisting) {
            ToneDefinition def;
            def.wFlags = 0xFFE0;  // bits none of these commands may touch
            def.bToneCount = 16;
            std::ofstream(m_file, std::ios::binary) << Image(def);
        }
        const std::string before = bExisting ? ReadWholeFile(m_file) : std::string();
        for (const std::vector<std::string>& args : cases) {
            const RunResult r = Run(args);
            std::string joined;
            for (const std::string& a : args)
                joined += a + " ";
            EXPECT_EQ(r.nExit, 2) << joined;
            EXPECT_EQ(r.out, "") << joined;
            // Every refusal is exactly one line, starting with the program's name.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << r.err;
            EXPECT_EQ(r.err.rfind("varnel-tone ", 0), 0u) << r.err;
            // An empty FILE must not surface as the system's error for the current folder.
            EXPECT_EQ(r.err.find("Is a directory"), std::string::npos) << r.err;
            EXPECT_EQ(fs::exists(m_file), bExisting) << joined;
            if (bExisting) {
                EXPECT_EQ(ReadWholeFile(m_file), before) << joined;
            }
        }
    }
}

// The reasons that are easy to get wrong: a COUNT that is a positive number, only too large, and
// an empty FILE, which would otherwise name the current folder.
TEST_F(SettingsCommands, ArgumentErrorsGiveTheRealReason)
{
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"step", m_file, "256", "up", "2147483648"}, "varnel-tone step: COUNT '2147483648': is more than 100000\n"},
        {{"step", m_file, "256", "up", "99999999999999999999999"}, "varnel-tone step: COUNT '99999999999999999999999': is more than 100000\n"},
        {{"step", m_file, "256", "up", "-5"}, "varnel-tone step: COUNT '-5': is not a positive number\n"},
        {{"set", "", "256", "440"}, "varnel-tone set: '': cannot read settings: an empty name names no file\n"},
        {{"show", ""}, "varnel-tone show: '': cannot read settings: an empty name names no file\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.nExit, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(SettingsCommands, UnreadableFileIsAnError)
{
    // A folder at FILE's path cannot be read as settings, and the error line must name the path.
    fs::create_directories(m_file);  // a folder where the file should be
    const RunResult r = Run({"show", m_file});
    EXPECT_EQ(r.nExit, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(m_file), std::string::npos) << r.err;
}

// What a command may find at FILE, and what each kind of command must do with it.
struct SpecialFile {
    const char* pszName;
    // The case needs root: a device node or a file owned by another user.
    bool bRootOnly;
    // Makes FILE (and what it needs) in the folder; returns FILE.
    std::function<fs::path(const fs::path&)> make;
    // The expected exit code of show, and of set, step and menu.
    int nShowExit;
    int nEditExit;
    const char* pszError;  // part of the one error line, "" when the command succeeds
    // The file whose contents an edit replaces (FILE itself unless FILE is a link).
    const char* pszTarget;
};

// Uses lstat, so a link is described itself, not what it points to.
struct stat LinkStat(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

TEST_F(SettingsCommands, SpecialFilesAgainstEveryCommand)
{
    ToneDefinition stored;
    stored.bWaveform = WF_SQUARE;
    // The stored record is a square wave, so a printed Square row proves the file was read.
    const auto writeStored = [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << Image(stored); };
    const std::vector<SpecialFile> files = {
        {"FIFO", false, [](const fs::path& d) { ::mkfifo((d / "fifo.tdf").c_str(), 0644); return d / "fifo.tdf"; },
         2, 2, "not a regular file", nullptr},
        {"device node (a private /dev/null)", true,
         [](const fs::path& d) {
             // The node is made inside the test folder, not in /dev.
             EXPECT_EQ(::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             return d / "null";
         },
         2, 2, "not a regular file", nullptr},
        {"socket", false,
         [](const fs::path& d) {
             // Binding creates the socket's node; closing the descriptor leaves it on disk.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             // Copying one byte less than sun_path keeps the zero that addr{} put at its end.
             std::strncpy(addr.sun_path, (d / "sock.tdf").c_str(), sizeof addr.sun_path - 1);
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
             return d / "sock.tdf";
         },
         2, 2, "not a regular file", nullptr},
        {"symbolic link", false,
         [&](const fs::path& d) {
             fs::create_directory(d / "real");
             writeStored(d / "real" / "tone.tdf");
             // A relative link, resolved from the link's own folder.
             fs::create_symlink("real/tone.tdf", d / "link.tdf");
             return d / "link.tdf";
         },
         0, 0, "", "real/tone.tdf"},
        {"dangling symbolic link", false,
         [](const fs::path& d) {
             fs::create_directory(d / "real");
             // The link points to a file that does not exist yet: show fails, and an edit creates
             // real/new.tdf through it.
             fs::create_symlink("real/new.tdf", d / "link.tdf");
             return d / "link.tdf";
         },
         2, 0, "", "real/new.tdf"},  // show: no such settings file
        {"read-only file", false,
         [&](const fs::path& d) {
             writeStored(d / "tone.tdf");
             // The file is read-only for everyone: show reads it, and every edit fails when
             // saving.
             fs::permissions(d / "tone.tdf", static_cast<fs::perms>(0444));
             return d / "tone.tdf";
         },
         0, 2, "cannot save settings: Permission denied", nullptr},
        {"another user's file", true,
         [&](const fs::path& d) {
             writeStored(d / "tone.tdf");
             // The file gets another owner and group than the root running the test, and an edit
             // must keep them.
             EXPECT_EQ(::chown((d / "tone.tdf").c_str(), 65534, 65534), 0);
             fs::permissions(d / "tone.tdf", static_cast<fs::perms>(0640));
             return d / "tone.tdf";
         },
         0, 0, "", "tone.tdf"},
        {"name that is not UTF-8", false,
         [&](const fs::path& d) {
             // The name holds a byte that is not valid UTF-8 on its own.
             writeStored(d / "latin1-\xe9.tdf");
             return d / "latin1-\xe9.tdf";
         },
         0, 0, "", "latin1-\xe9.tdf"},
        {"254-character name", false,
         [&](const fs::path& d) {
             // 250 + 4 = 254 bytes, one under the 255-byte name limit of common Linux file
             // systems.
             const std::string name = std::string(250, 'n') + ".tdf";
             writeStored(d / name);
             return d / name;
         },
         0, 0, "", nullptr},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"show"}, {"set", "256", "440"}, {"step", "1280", "down"}, {"menu", "Stereo"}};
    for (const SpecialFile& f : files) {
        // Without root, these cases fail rather than pass unrun.
        if (f.bRootOnly && ::geteuid() != 0) {
            ADD_FAILURE() << f.pszName << ": needs root, as the tests run";
            continue;
        }
        for (const std::vector<std::string>& command : commands) {
            // A fresh folder per command, so one command's result cannot carry over to the next.
            const fs::path dir = m_dir / "case";
            fs::remove_all(dir);
            fs::create_directory(dir);
            const fs::path file = f.make(dir);
            const fs::path target = f.pszTarget != nullptr ? dir / f.pszTarget : file;
            const struct stat before = LinkStat(file);
            struct stat targetBefore {};
            // False for the dangling link, whose target is created only by an edit.
            const bool bTargetExisted = ::stat(target.c_str(), &targetBefore) == 0;
            const std::set<std::string> names = Tree(dir);
            std::vector<std::string> args = {command[0], file.string()};
            args.insert(args.end(), command.begin() + 1, command.end());

            const RunResult r = Run(args);
            const bool bEdit = command[0] != "show";
            const std::string what = std::string(f.pszName) + ", " + command[0];
            EXPECT_EQ(r.nExit, bEdit ? f.nEditExit : f.nShowExit) << what << ": " << r.err;
            // An edit prints its row before it saves: a save that then fails says so after it.
            const bool bSaveFailed = r.err.find("cannot save settings") != std::string::npos;
            if (r.nExit != 0) {
                EXPECT_EQ(r.err.rfind("varnel-tone " + command[0] + ": " + file.string() + ": ", 0), 0u) << what << r.err;
                EXPECT_NE(r.err.find(f.pszError), std::string::npos) << what << ": " << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what;
                // stdout is empty exactly when the failure came before the row.
                EXPECT_EQ(r.out.empty(), !bSaveFailed) << what;
            } else {
                EXPECT_EQ(r.err, "") << what;
            }
            // FILE is what it was: the same node, the same link, or a regular file.
            const struct stat after = LinkStat(file);
            // The same file type and device number show that the node, link or file at FILE was
            // never swapped for a new one.
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << what;
            EXPECT_EQ(after.st_rdev, before.st_rdev) << what;
            std::set<std::string> expected = names;
            if (bEdit && r.nExit == 0)
                expected.insert(target.lexically_relative(dir).string());  // a dangling link's target
            EXPECT_EQ(Tree(dir), expected) << what << ": nothing else is created or left behind";
            if (!S_ISREG(targetBefore.st_mode) && bTargetExisted)
                continue;  // a device, FIFO or socket: never read, never written
            // A show or a failed edit leaves the contents as written.
            if (!bEdit || r.nExit != 0) {
                if (bTargetExisted) {
                    EXPECT_EQ(ReadWholeFile(target), Image(stored)) << what;
                }
                if (!bSaveFailed) {
                    // The Square row appears when FILE's record was read, the default sine row
                    // when there was none.
                    EXPECT_EQ(r.out, r.nExit != 0 ? "" : bTargetExisted ? "Square 1 Frequency\t1000.00Hz\n"
                                                                         : "Sine 1 Frequency\t1000.00Hz\n") << what;
                }
                continue;
            }
            // An edit replaced the contents and kept the mode, owner and group of the old file;
            // a new file has the usual ones.
            const std::string bytes = ReadWholeFile(target);
            // The file holds a whole record, and a different one from what was stored.
            EXPECT_EQ(bytes.size(), sizeof(ToneDefinition)) << what;
            EXPECT_NE(bytes, Image(stored)) << what;
            struct stat targetAfter {};
            ASSERT_EQ(::stat(target.c_str(), &targetAfter), 0) << what;
            if (bTargetExisted) {
                EXPECT_EQ(targetAfter.st_mode, targetBefore.st_mode) << what;
                EXPECT_EQ(targetAfter.st_uid, targetBefore.st_uid) << what;
                EXPECT_EQ(targetAfter.st_gid, targetBefore.st_gid) << what;
            } else {
                // A new file has mode 0666 less the umask and belongs to the effective user.
                const mode_t umask = ::umask(0);
                ::umask(umask);
                EXPECT_EQ(targetAfter.st_mode, S_IFREG | (0666 & ~umask)) << what;
                EXPECT_EQ(targetAfter.st_uid, ::geteuid()) << what;
            }
        }
    }
}

TEST_F(SettingsCommands, RenderAndPlayRefuseAFifoAtOnce)
{
    // Render and play must refuse the FIFO without blocking on it, and render must write no
    // output.
    const fs::path fifo = m_dir / "fifo.tdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"render", fifo.string(), (m_dir / "out.wav").string(), "--seconds", "1"}, {"play", fifo.string()}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.nExit, 2) << args[0];
        EXPECT_EQ(r.err, "varnel-tone " + args[0] + ": " + fifo.string() + ": cannot read settings: not a regular file\n");
    }
    EXPECT_FALSE(fs::exists(m_dir / "out.wav"));
}

TEST_F(SettingsCommands, RenderAndPlayRefuseAMissingFile)
{
    const std::string missing = (m_dir / "typo.tdf").string();
    // For render and play, a missing FILE is a typo, not a start from the defaults.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"render", missing, (m_dir / "out.wav").string(), "--seconds", "1"}, {"play", missing}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.nExit, 2) << args[0];
        EXPECT_EQ(r.err, "varnel-tone " + args[0] + ": " + missing
                             + ": no such settings file (leave FILE out to start from the defaults)\n");
    }
    // No out.wav or other file appeared.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 0);
}

// A file that is not exactly a record the program could have written (a WAV, a text, a short
// file, fields no menu sets) is no settings file: every command refuses it, naming it and the
// reason, and leaves it as it was. An empty file is what an edit may start from.
TEST_F(SettingsCommands, EveryCommandRefusesWhatIsNoSettingsFile)
{
    // Each record breaks one rule: 200 tones, a positive level in the fourth tone, a NaN
    // frequency, or a sweep flag without a timing the program knows.
    ToneDefinition manyTones;
    manyTones.bToneCount = 200;
    ToneDefinition badLevel;
    badLevel.cRelativeDb[3] = 12;
    ToneDefinition nanFrequency;
    nanFrequency.dEndFreqRight[15] = std::nan("");
    ToneDefinition sweepWithoutDuration;
    sweepWithoutDuration.wFlags = TDF_SWEEP;
    // "RIFF" and 596 more bytes make a 600-byte file that starts like a WAV.
    const std::string wav = "RIFF" + std::string(596, '\x01');
    const std::string out = (m_dir / "out.wav").string();
    const struct {
        std::string bytes;
        std::string reason;
    } files[] = {
        {wav, "not a settings file: 600 bytes"},
        {"33 bytes of notes, not settings.\n", "not a settings file: 33 bytes"},
        {Image(ToneDefinition{}).substr(0, 8), "not a settings file: 8 bytes"},
        {Image(manyTones), "not a settings file: tone count 200"},
        {Image(badLevel), "not a settings file: tone 4: relative level 12 dB"},
        {Image(nanFrequency), "not a settings file: tone 16: a frequency that is not a number"},
        {Image(sweepWithoutDuration), "not a settings file: unknown timing 1"},
    };
    for (const auto& f : files) {
        // trunc replaces whatever the previous case left.
        std::ofstream(m_file, std::ios::binary | std::ios::trunc) << f.bytes;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"show", m_file}, {"set", m_file, "256", "440"}, {"step", m_file, "256", "up"},
                 {"menu", m_file, "Stereo"}, {"render", m_file, out, "--seconds", "1"}, {"play", m_file}}) {
            SCOPED_TRACE(args[0] + ": " + f.reason);
            const RunResult r = Run(args);
            EXPECT_EQ(r.nExit, 2);
            EXPECT_EQ(r.err, "varnel-tone " + args[0] + ": " + m_file + ": cannot read settings: " + f.reason + "\n");
            EXPECT_EQ(r.out, "");
            // Every command, edits included, leaves the bytes as they were.
            EXPECT_EQ(ReadWholeFile(m_file), f.bytes);
        }
    }
    // render never got as far as writing its output.
    EXPECT_FALSE(fs::exists(out));
    // An empty file is accepted by set, which stores 440 in it.
    std::ofstream(m_file, std::ios::binary | std::ios::trunc).flush();
    EXPECT_EQ(Run({"set", m_file, "256", "440"}).nExit, 0);
    EXPECT_EQ(Stored().dStartFreq[0], 440.0);
}

TEST_F(SettingsCommands, RelativeNamesNeedTheCurrentFolder)
{
    // With the current folder gone, a relative FILE is refused instead of landing in the window's
    // own settings folder.
    const fs::path gone = m_dir / "gone";
    fs::create_directory(gone);
    // The shell enters the folder and removes it, so the program starts in a current folder that
    // no longer exists; XDG_CONFIG_HOME points into the test folder.
    const std::string prefix = "cd " + Quote(gone.string()) + " && rmdir " + Quote(gone.string()) + " && XDG_CONFIG_HOME="
        + Quote((m_dir / "config").string()) + " ";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"show", "Current.tdf"}, {"set", "Current.tdf", "256", "5"}, {"render", "Current.tdf", "out.wav"}}) {
        // The prefix removes the folder on each run, so it is made again first.
        fs::create_directory(gone);
        const RunResult r = Run(args, prefix);
        EXPECT_EQ(r.nExit, 2) << args[0];
        EXPECT_EQ(r.err, "varnel-tone " + args[0] + ": Current.tdf: cannot read settings: the current folder no longer exists\n");
    }
    // No command fell back to the configuration folder.
    EXPECT_FALSE(fs::exists(m_dir / "config"));
}

TEST_F(SettingsCommands, ParallelEditsLoseNothing)
{
    // Four writers at once, each stepping one value 25 times: every step must count.
    ASSERT_EQ(Run({"menu", m_file, "Constant (Specified Duration)"}).nExit, 0);
    const std::string step = "timeout 120 " + Quote(m_bin) + " step " + Quote(m_file);
    std::string script;
    for (const char* pszCode : {"1536", "1536", "256", "256"})
        script += "(for i in $(seq 25); do " + step + " " + pszCode + " up >/dev/null || echo failed; done) & ";
    const RunResult r = RunShell(script + "wait");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const ToneDefinition def = Stored();
    // Fifty duration steps of 1000 ms added to 1000 ms give 51000 ms, so no step was lost.
    EXPECT_EQ(def.dwDurationMs, 1000u + 50u * 1000u);
    // The frequency's fifty steps, taken one after another on another file.
    const std::string serial = (m_dir / "serial.tdf").string();
    // Fifty frequency steps in a row on a fresh file give the value that the parallel steps must
    // reach.
    ASSERT_EQ(Run({"step", serial, "256", "up", "50"}).nExit, 0);
    std::ifstream in(serial, std::ios::binary);
    ToneDefinition expected;
    in.read(reinterpret_cast<char*>(&expected), sizeof expected);
    EXPECT_EQ(def.dStartFreq[0], expected.dStartFreq[0]);
    // Only tone.tdf and serial.tdf remain, so no temporary or lock file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2) << "nothing left behind";
}

} // namespace
