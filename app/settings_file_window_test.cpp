// The window and its settings file: what it does when Current.tdf is a device, FIFO, socket,
// link, read-only or another user's file, and how termination signals end it in any state.
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/main_window.h"
#include "app/signal_closer.h"
#include "platform/testing/wave_out_script.h"
#include "platform/files/file_api.h"

namespace {

namespace fs = std::filesystem;

// The window as the user meets it: it opens, the user picks Saw Tooth, and Exit.
class LPickAndExitWindow : public LMainWindow {
public:
    ToneDefinition loaded;

    void OnCreate() override
    {
        LMainWindow::OnCreate();
        loaded = Definition();
        QTimer::singleShot(0, [this] {
            SendMessageW(m_hWnd, WM_COMMAND, IDM_WAVEFORM_SINE + WF_SAW_TOOTH, 0);
            SendMessageW(m_hWnd, WM_COMMAND, IDM_EXIT, 0);
        });
    }
};

// What the process writes to stderr while it lives.
class LStderrCapture {
public:
    LStderrCapture() : m_path(fs::temp_directory_path() / ("vt-stderr-" + std::to_string(::getpid())))
    {
        std::fflush(stderr);
        m_nSaved = ::dup(2);
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~LStderrCapture() { Stop(); }
    std::string Stop()
    {
        if (m_nSaved >= 0) {
            std::fflush(stderr);
            ::dup2(m_nSaved, 2);
            ::close(m_nSaved);
            m_nSaved = -1;
            std::ifstream in(m_path);
            m_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            fs::remove(m_path);
        }
        return m_text;
    }

private:
    fs::path m_path;
    int m_nSaved = -1;
    std::string m_text;
};

std::string Image(const ToneDefinition& def)
{
    return {reinterpret_cast<const char*>(&def), sizeof def};
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's own lines among what Qt's offscreen platform says.
std::string OwnLines(const std::string& text)
{
    std::string own;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        if (text.compare(start, 22, "varnel-tone-generator:") == 0)
            own += text.substr(start, end - start);
        start = end;
    }
    return own;
}

class SettingsFileWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareWindowTests(); }
    void SetUp() override { SetWaveOutScript(&m_Script); }
    void TearDown() override
    {
        SetWaveOutScript(nullptr);
        qunsetenv("XDG_CONFIG_HOME");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    LWaveOutScript m_Script;
};

// Current.tdf as the user may have set it up, and what the window must do with it.
struct SettingsFileCase {
    const char* pszName;
    bool bRootOnly;
    std::function<void(const fs::path& folder)> make;  // makes folder/Current.tdf
    bool bLoads;            // the stored settings are loaded (else the defaults, and a line says why)
    const char* pszSaveError;  // the reason on stderr when the save is refused, "" when it is done
    const char* pszTarget;  // the file a save replaces, relative to the folder
};

TEST_F(SettingsFileWindowTest, SpecialSettingsFilesAreLoadedAndSavedSafely)
{
    ToneDefinition stored;
    stored.bWaveform = WF_SQUARE;
    stored.bToneCount = 3;
    const auto writeStored = [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << Image(stored); };
    const std::vector<SettingsFileCase> cases = {
        {"FIFO", false, [](const fs::path& d) { ::mkfifo((d / "Current.tdf").c_str(), 0600); }, false,
         "not a regular file", nullptr},
        {"device node (a private /dev/null)", true,
         [](const fs::path& d) { ::mknod((d / "Current.tdf").c_str(), S_IFCHR | 0666, makedev(1, 3)); }, false,
         "not a regular file", nullptr},
        {"socket", false,
         [](const fs::path& d) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::strncpy(addr.sun_path, (d / "Current.tdf").c_str(), sizeof addr.sun_path - 1);
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
         },
         false, "not a regular file", nullptr},
        {"symbolic link (a dotfile manager's)", false,
         [&](const fs::path& d) {
             fs::create_directory(d / "dotfiles");
             writeStored(d / "dotfiles" / "tone.tdf");
             fs::create_symlink("dotfiles/tone.tdf", d / "Current.tdf");
         },
         true, "", "dotfiles/tone.tdf"},
        {"dangling symbolic link", false,
         [](const fs::path& d) {
             fs::create_directory(d / "dotfiles");
             fs::create_symlink("dotfiles/tone.tdf", d / "Current.tdf");
         },
         false, "", "dotfiles/tone.tdf"},
        {"read-only file", false,
         [&](const fs::path& d) {
             writeStored(d / "Current.tdf");
             fs::permissions(d / "Current.tdf", static_cast<fs::perms>(0444));
         },
         true, "Permission denied", "Current.tdf"},
        {"another user's file", true,
         [&](const fs::path& d) {
             writeStored(d / "Current.tdf");
             EXPECT_EQ(::chown((d / "Current.tdf").c_str(), 65534, 65534), 0);
             fs::permissions(d / "Current.tdf", static_cast<fs::perms>(0640));
         },
         true, "", "Current.tdf"},
    };
    for (const SettingsFileCase& c : cases) {
        if (c.bRootOnly && ::geteuid() != 0) {
            ADD_FAILURE() << c.pszName << ": needs root, as the tests run";
            continue;
        }
        // A folder name that is not UTF-8 as well: the bytes must be kept.
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        const fs::path home = fs::path(config.path().toStdString()) / "latin1-\xe9";
        const fs::path folder = home / "varnel-tone-generator";
        fs::create_directories(folder);
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.string()));
        c.make(folder);
        struct stat before {}, targetBefore {};
        ASSERT_EQ(::lstat((folder / "Current.tdf").c_str(), &before), 0) << c.pszName;
        const fs::path target = folder / (c.pszTarget != nullptr ? c.pszTarget : "Current.tdf");
        const bool bTargetExisted = ::lstat(target.c_str(), &targetBefore) == 0;

        LStderrCapture capture;
        LPickAndExitWindow window;
        window.Run();
        const std::string err = capture.Stop();

        const std::string path = (folder / "Current.tdf").string();
        std::string expectedErr;
        if (!c.bLoads && c.pszTarget == nullptr)
            expectedErr += "varnel-tone-generator: " + path + ": cannot read settings: not a regular file; starting from the defaults\n";
        if (c.pszSaveError[0] != '\0')
            expectedErr += "varnel-tone-generator: " + path + ": cannot save settings: " + c.pszSaveError + "\n";
        EXPECT_EQ(OwnLines(err), expectedErr) << c.pszName;
        EXPECT_EQ(Image(window.loaded), Image(c.bLoads ? stored : ToneDefinition{})) << c.pszName;
        EXPECT_EQ(window.Definition().bWaveform, WF_SAW_TOOTH) << c.pszName << ": kept in memory";

        // Current.tdf is what it was: the same node, the same link, a regular file.
        struct stat after {};
        ASSERT_EQ(::lstat((folder / "Current.tdf").c_str(), &after), 0) << c.pszName;
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.pszName;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << c.pszName;
        if (c.pszTarget == nullptr)
            continue;
        ToneDefinition saved = c.bLoads ? stored : ToneDefinition{};
        if (c.pszSaveError[0] == '\0')
            saved.bWaveform = WF_SAW_TOOTH;
        EXPECT_EQ(ReadAll(target), Image(saved)) << c.pszName;
        struct stat targetAfter {};
        ASSERT_EQ(::stat(target.c_str(), &targetAfter), 0) << c.pszName;
        if (bTargetExisted) {
            EXPECT_EQ(targetAfter.st_mode, targetBefore.st_mode) << c.pszName;
            EXPECT_EQ(targetAfter.st_uid, targetBefore.st_uid) << c.pszName;
            EXPECT_EQ(targetAfter.st_gid, targetBefore.st_gid) << c.pszName;
        }
        for (const fs::directory_entry& e : fs::directory_iterator(target.parent_path())) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "Current.tdf" || name == "dotfiles" || name == "tone.tdf"
                        || name == "varnel-tone-generator.conf") << c.pszName << ": left behind: " << name;
        }
    }
}

TEST_F(SettingsFileWindowTest, TheOwnSettingsFolderIsMadePrivate)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8() + "/new");
    LPickAndExitWindow window;
    window.Run();
    const fs::path folder = config.path().toStdString() + "/new/varnel-tone-generator";
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(fs::status(folder / "Current.tdf").permissions(), static_cast<fs::perms>(0666 & ~umask));
}

TEST_F(SettingsFileWindowTest, TerminationSignalClosesAnOpenMenuAndTheWindow)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    LMainWindow window;
    LSignalCloser closer(&window);
    ASSERT_TRUE(closer.IsInstalled());
    bool bMenuClosed = false;
    QTimer::singleShot(0, [&] {
        auto* pMenu = reinterpret_cast<QMenu*>(SendMessageW(window.GetMenuBar(), SHCMBM_GETMENU, 0, 0));
        ASSERT_NE(pMenu, nullptr);
        QTimer::singleShot(50, [] { std::raise(SIGTERM); });
        pMenu->exec(QPoint(0, 0));  // the user holds a menu open
        bMenuClosed = true;
    });
    window.Run();
    EXPECT_TRUE(bMenuClosed);
    EXPECT_EQ(closer.SignalsSeen(), 1);
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_TRUE(QFile::exists(config.path() + "/varnel-tone-generator/Current.tdf"));
}

// The program itself, with a FIFO as Current.tdf and with a signal at any moment of its start.
TEST(SettingsFileProgramTest, AFifoNeitherHoldsUpTheWindowNorItsEnd)
{
    PrepareWindowTests();
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString folder = config.path() + "/varnel-tone-generator";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/Current.tdf").constData(), 0600), 0);
    QTemporaryDir runtime;  // a window of its own, whatever other tests run
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The program gets the signals' default actions, also when this test was started with some
    // of them ignored (as a shell does for a background job).
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(nSignal, SIG_DFL);

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(VT_PROGRAM_PATH, {});
    ASSERT_TRUE(program.waitForStarted(5000));
    // The window is being made once it has said that it starts from the defaults.
    QString err;
    QDeadlineTimer deadline(10000);
    while (!err.contains("starting from the defaults") && !deadline.hasExpired()) {
        program.waitForReadyRead(100);
        err += QString::fromUtf8(program.readAllStandardError());
    }
    ASSERT_FALSE(deadline.hasExpired()) << "the window never came up: " << err.toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(5000)) << "SIGTERM did not end the window";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    err += QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains(folder + "/Current.tdf: cannot read settings: not a regular file; starting from the defaults"))
        << err.toStdString();
    EXPECT_TRUE(err.contains(folder + "/Current.tdf: cannot save settings: not a regular file")) << err.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder + "/Current.tdf").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A signal while the program is still starting ends it too: by default before the handlers
    // are in place, as a closed window after.
    for (int nDelayMs : {0, 20, 60, 150}) {
        for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
            QProcess early;
            early.setProcessEnvironment(env);
            early.start(VT_PROGRAM_PATH, {});
            ASSERT_TRUE(early.waitForStarted(5000));
            QThread::msleep(static_cast<unsigned long>(nDelayMs));
            ::kill(static_cast<pid_t>(early.processId()), nSignal);
            EXPECT_TRUE(early.waitForFinished(5000)) << "signal " << nSignal << " after " << nDelayMs << " ms";
            if (early.state() != QProcess::NotRunning) {
                early.kill();
                early.waitForFinished(5000);
            }
        }
    }
}

}  // namespace
