// varnel-tone against outputs it cannot write and files others may have set up: a full or closed
// standard output, links planted in shared folders, a removed working folder and the window's
// settings folder in another user's hands.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli_command.h"
#include "platform/testing/wave_out_script.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

class FileSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszBin = std::getenv("VT_TONE_BIN");
        ASSERT_NE(pszBin, nullptr) << "VT_TONE_BIN names the varnel-tone program";
        m_bin = pszBin;
        char szTemplate[] = "/tmp/vt-safety-XXXXXX";
        ASSERT_NE(::mkdtemp(szTemplate), nullptr);
        m_dir = szTemplate;
        // The settings the renders below start from (render refuses a FILE that does not exist).
        ASSERT_EQ(RunShell("menu tone.tdf Sine", ">/dev/null").first, 0);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Runs the tool through the shell with stdout redirected as redirect says; exit code and stderr.
    std::pair<int, std::string> RunShell(const std::string& args, const std::string& redirect) const
    {
        const std::string err = (m_dir / "stderr").string();
        const std::string command = "cd '" + m_dir.string() + "' && XDG_CONFIG_HOME='" + m_dir.string() + "' timeout 20 '"
            + m_bin + "' " + args + " " + redirect + " 2>'" + err + "'";
        const int nStatus = std::system(command.c_str());
        std::pair<int, std::string> result{WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1, ReadWholeFile(err)};
        fs::remove(err);
        return result;
    }

    std::string m_bin;
    fs::path m_dir;
};

// Every command that writes to standard output says so when it is full or closed, in one line
// naming the command, and exits 1; an edit that exits 1 has saved nothing, so a caller that
// retries does not apply it twice.
TEST_F(FileSafety, OutputThatCannotBeWrittenIsAnError)
{
    const std::string settings = ReadWholeFile((m_dir / "tone.tdf").string());
    const char* const commands[] = {"show tone.tdf", "set tone.tdf 256 440", "step tone.tdf 256 up",
                                    "menu tone.tdf stereo", "help", "help render", "render --help", "--version",
                                    "render tone.tdf - --seconds 0.5", "render tone.tdf - --seconds 0.5 --type flac"};
    for (const char* pszCommand : commands) {
        const std::string name = pszCommand;
        const bool bOwnVoice = !name.starts_with("-");
        const std::string voice = bOwnVoice ? "varnel-tone " + name.substr(0, name.find(' ')) : "varnel-tone";
        for (const char* pszRedirect : {">/dev/full", ">&-"}) {
            SCOPED_TRACE(name + " " + pszRedirect);
            const auto [nExit, err] = RunShell(name, pszRedirect);
            EXPECT_EQ(nExit, 1);
            EXPECT_EQ(err.rfind(voice + ": standard output: cannot write: ", 0), 0u) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
            EXPECT_EQ(ReadWholeFile((m_dir / "tone.tdf").string()), settings) << "nothing saved";
        }
    }
    // A pipe whose reader is gone, with SIGPIPE ignored, is the same failure.
    const std::string err = (m_dir / "stderr").string(), status = (m_dir / "status").string();
    const std::string command = "cd '" + m_dir.string() + "' && trap '' PIPE && { timeout 20 '" + m_bin
        + "' render tone.tdf - --seconds 5 2>'" + err + "'; echo $? >'" + status + "'; } | true";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(status), "1\n");
    EXPECT_EQ(ReadWholeFile(err), "varnel-tone render: standard output: cannot write: Broken pipe\n");
}

// play stops as soon as a position cannot be written: a continuous sound into a full standard
// output ends by itself, and the failure is there for main to report. Played on the scripted
// device, in a child whose standard output is /dev/full.
TEST_F(FileSafety, PlayEndsWhenItsPositionsCannotBeWritten)
{
    const std::string file = (m_dir / "endless.tdf").string();
    ASSERT_EQ(RunShell("menu '" + file + "' 'Constant (Continuous)'", ">/dev/null").first, 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        LWaveOutScript script;
        script.m_mode = LWaveOutScript::kPaced;
        script.m_dwPaceMs = 25;
        SetWaveOutScript(&script);
        const int fd = ::open("/dev/full", O_WRONLY);
        ::dup2(fd, STDOUT_FILENO);
        char* argv[] = {const_cast<char*>("play"), const_cast<char*>(file.c_str()), nullptr};
        kPlayCommand.pfnRun(2, argv);
        ::_exit(FlushStandardOutput() ? 10 : StandardOutputError() == "No space left on device" ? 0 : 11);
    }
    int nStatus = 0;
    const auto start = std::chrono::steady_clock::now();
    while (::waitpid(pid, &nStatus, WNOHANG) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        ::usleep(10000);
    if (::waitpid(pid, &nStatus, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &nStatus, 0);
        FAIL() << "play went on with its positions unwritten";
    }
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "10: the failure was lost, 11: another reason";
}

// The example of a stranger's link in a shared folder: render and step refuse it with exit 2 and
// one line naming the link, and the file it points to stays as it was.
TEST_F(FileSafety, AStrangersLinkInASharedFolderIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a link owned by another user";
    const fs::path shared = m_dir / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const fs::path victim = m_dir / "profile";
    std::ofstream(victim) << "export PATH\n";
    for (const char* pszName : {"vt-song.wav", "vt-share.tdf"}) {
        const fs::path link = shared / pszName;
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), 4242, 4242), 0);
    }
    const std::string song = (shared / "vt-song.wav").string(), share = (shared / "vt-share.tdf").string();
    for (const auto& [args, subject] : std::vector<std::pair<std::string, std::string>>{
             {"render tone.tdf '" + song + "' --seconds 0.01", song}, {"step '" + share + "' 256 up", share}}) {
        SCOPED_TRACE(args);
        const auto [nExit, err] = RunShell(args, ">/dev/null");
        EXPECT_EQ(nExit, 2);
        EXPECT_NE(err.find(subject + ": "), std::string::npos) << err;
        EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(ReadWholeFile(victim.string()), "export PATH\n");
    }
}

// Messages name the real cause: OUT in a working folder removed meanwhile (FILE given in full).
TEST_F(FileSafety, ARemovedWorkingFolderIsNamedAsTheCause)
{
    const std::string command = "mkdir gone && cd gone && rmdir ../gone && '" + m_bin + "' render '"
        + (m_dir / "tone.tdf").string() + "' out.wav --seconds 0.01";
    const auto [nExit, err] = RunShell("--version >/dev/null && " + command, "");
    EXPECT_EQ(nExit, 2);
    EXPECT_EQ(err, "varnel-tone render: out.wav: cannot write: the folder it is in no longer exists\n");
}

// A FILE in the window's settings folder is edited only while that folder is the user's own and
// nobody else may write it; shared folders elsewhere (such as /tmp) stay usable.
TEST_F(FileSafety, TheSettingsFolderMustBePrivateForEdits)
{
    const fs::path folder = m_dir / "varnel-tone-generator";
    fs::create_directory(folder);
    const std::string file = "'" + (folder / "Current.tdf").string() + "'";
    for (mode_t nMode : {0777, 0770, 0700}) {
        SCOPED_TRACE(nMode);
        ::chmod(folder.c_str(), nMode);
        const auto [nExit, err] = RunShell("set " + file + " 256 440", ">/dev/null");
        EXPECT_EQ(nExit, nMode == 0700 ? 0 : 2) << err;
        if (nMode != 0700) {
            EXPECT_NE(err.find(": cannot save settings: "), std::string::npos) << err;
            EXPECT_NE(err.find("not used for saves"), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(folder / "Current.tdf"));
        }
    }
    fs::create_directory(m_dir / "tmp");
    ::chmod((m_dir / "tmp").c_str(), 01777);
    const auto [nExit, err] = RunShell("render tone.tdf tmp/out.wav --seconds 0.01", "");
    EXPECT_EQ(nExit, 0) << err;
}

} // namespace
