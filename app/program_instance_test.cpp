// The window program as a user starts it: its command line, one window for any number of
// simultaneous starts, a second start handing its FILE to the running window, and a running
// window that idle or flooding connections to its socket cannot keep from ending on a signal.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/frame_window.h"
#include "model/tone_definition.h"
#include "platform/base/wide_text.h"

namespace {

// A settings folder and a runtime folder of the test's own, so that the program finds no window
// but those the test makes.
class ProgramInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareWindowTests(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_Config.isValid());
        ASSERT_TRUE(m_Runtime.isValid());
        m_Env = QProcessEnvironment::systemEnvironment();
        m_Env.insert("XDG_CONFIG_HOME", m_Config.path());
        m_Env.insert("XDG_RUNTIME_DIR", m_Runtime.path());
        m_Env.insert("QT_QPA_PLATFORM", "offscreen");
        for (int nSignal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(nSignal, SIG_DFL);
    }

    std::unique_ptr<QProcess> Start(const QStringList& args, const QString& folder = QString())
    {
        auto pProgram = std::make_unique<QProcess>();
        pProgram->setProcessEnvironment(m_Env);
        if (!folder.isEmpty())
            pProgram->setWorkingDirectory(folder);
        pProgram->start(VT_PROGRAM_PATH, args);
        return pProgram;
    }

    // The socket a running window answers on, once there is one.
    QString SocketPath() const
    {
        const QStringList names = QDir(m_Runtime.path()).entryList({"varnel-window-*"}, QDir::System);
        for (const QString& name : names) {
            if (!name.endsWith(".lock"))
                return m_Runtime.path() + '/' + name;
        }
        return QString();
    }

    bool WaitForListener(int nMs = 15000) const
    {
        QDeadlineTimer deadline(nMs);
        while (SocketPath().isEmpty() && !deadline.hasExpired())
            QThread::msleep(20);
        return !SocketPath().isEmpty();
    }

    // Ends a window with SIGTERM, as a session's end does.
    static void Terminate(QProcess& program)
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_TRUE(program.waitForFinished(10000)) << "SIGTERM did not end the window";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    QTemporaryDir m_Config;
    QTemporaryDir m_Runtime;
    QProcessEnvironment m_Env;
};

TEST_F(ProgramInstanceTest, CommandLine)
{
    struct LCase {
        const char* pszName;
        QStringList args;
        bool bDisplay;
        int nExit;
        QString stderrText;  // all of it, or its first line when the case's text ends with "\n"
        bool bFullOutput = false;  // standard output is /dev/full
    };
    const QString noDisplay = "varnel-tone-generator: no display: set DISPLAY or WAYLAND_DISPLAY, or use varnel-tone play\n";
    const QString unknown = "varnel-tone-generator: --bogus: unknown option\nusage: varnel-tone-generator [FILE]\n";
    const QString twoFiles = "varnel-tone-generator: b.tdf: only one FILE is taken\nusage: varnel-tone-generator [FILE]\n";
    const QString full = "varnel-tone-generator: standard output: cannot write: No space left on device\n";
    const LCase cases[] = {
        {"no display", {}, false, 1, noDisplay},
        {"unknown option", {"--bogus"}, true, 2, unknown},
        {"two files", {"a.tdf", "b.tdf"}, true, 2, twoFiles},
        // The command line is checked before the display is looked for; the toolkit's own
        // options and their values are no usage error.
        {"unknown option without a display", {"--bogus"}, false, 2, unknown},
        {"two files without a display", {"a.tdf", "-reverse", "b.tdf"}, false, 2, twoFiles},
        {"toolkit options without a display", {"-style", "fusion", "--stylesheet=x.qss", "-display", ":9", "a.tdf"}, false, 1, noDisplay},
        {"a toolkit option's form it does not take", {"-platform=offscreen"}, false, 2,
         "varnel-tone-generator: -platform=offscreen: unknown option\n"},
        {"version without a display", {"--version"}, false, 0, ""},
        {"version into a full output", {"--version"}, false, 1, full, true},
        {"help into a full output", {"--help"}, true, 1, full, true},
    };
    for (const LCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        QProcessEnvironment env = m_Env;
        if (!c.bDisplay) {
            for (const char* pszName : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(pszName);
        }
        QProcess program;
        program.setProcessEnvironment(env);
        if (c.bFullOutput)
            program.setStandardOutputFile("/dev/full");
        program.start(VT_PROGRAM_PATH, c.args);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "no abort";
        EXPECT_EQ(program.exitCode(), c.nExit);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        if (c.stderrText.isEmpty())
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        else
            EXPECT_TRUE(err.startsWith(c.stderrText)) << err.toStdString();
    }
    // A closed standard output, said as the command-line tool says it.
    const QString errFile = m_Config.filePath("stderr");
    const std::string command = std::string("'") + VT_PROGRAM_PATH + "' --version >&- 2>'" + errFile.toStdString() + "'";
    const int nStatus = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 1) << nStatus;
    QFile err(errFile);
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    EXPECT_EQ(err.readAll().toStdString(), "varnel-tone-generator: standard output: cannot write: it is closed\n");
}

// Both starts in the same instant, again and again: one window, and the other start ends after
// bringing it to the front.
TEST_F(ProgramInstanceTest, SimultaneousStartsOpenOneWindow)
{
    for (int nRound = 0; nRound < 20; ++nRound) {
        SCOPED_TRACE(testing::Message() << "round " << nRound);
        std::unique_ptr<QProcess> starts[] = {Start({}), Start({})};
        QDeadlineTimer deadline(20000);
        int nEnded = -1;
        while (nEnded < 0 && !deadline.hasExpired()) {
            for (int i = 0; i < 2; ++i) {
                if (starts[i]->waitForFinished(10))
                    nEnded = i;
            }
        }
        ASSERT_GE(nEnded, 0) << "neither start ended: two windows";
        EXPECT_EQ(starts[nEnded]->exitCode(), 0) << starts[nEnded]->readAllStandardError().toStdString();
        QProcess& window = *starts[1 - nEnded];
        EXPECT_FALSE(window.waitForFinished(300)) << "the window ended too";
        EXPECT_TRUE(WaitForListener());
        Terminate(window);
    }
}

// The test is the running window: what the program's second start hands it is what it records.
std::vector<std::wstring> g_Opened;
LRESULT g_OpenAnswer = TRUE;

LRESULT RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_COPYDATA) {
        const auto* pcds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (pcds->dwData == kCopyDataOpenFile && pcds->cbData >= sizeof(wchar_t)
            && static_cast<const wchar_t*>(pcds->lpData)[pcds->cbData / sizeof(wchar_t) - 1] == L'\0')
            g_Opened.emplace_back(static_cast<const wchar_t*>(pcds->lpData));
        return g_OpenAnswer;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

TEST_F(ProgramInstanceTest, SecondStartHandsItsFileToTheRunningWindow)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_Runtime.path()));
    UnregisterClassW(kMainClassName, nullptr);  // as an earlier window of this process left it
    WNDCLASSW wc{};
    wc.lpfnWndProc = &RecordingProc;
    wc.lpszClassName = kMainClassName;
    RegisterClassW(&wc);
    HWND hWnd = CreateWindowExW(0, kMainClassName, kProgramTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                                nullptr, nullptr, g_hInstance, nullptr);
    ShowWindow(hWnd, SW_SHOW);
    qputenv("XDG_RUNTIME_DIR", runtime);

    QTemporaryDir here;
    ASSERT_TRUE(here.isValid());
    const std::string folder = QFile::encodeName(here.path()).toStdString();
    struct LCase {
        const char* pszName;
        QStringList args;
        LRESULT answer;
        int nExit;
        std::string opened;  // the name the window got
    };
    const LCase cases[] = {
        {"a relative name, made absolute here", {"sub/x y.tdf"}, TRUE, 0, folder + "/sub/x y.tdf"},
        {"an absolute name, with the toolkit's options", {"-style", "fusion", "-reverse", "/tmp/a.tdf"}, TRUE, 0,
         "/tmp/a.tdf"},
        {"a name after --", {"--", "-x.tdf"}, TRUE, 0, folder + "/-x.tdf"},
        {"a file the window refuses", {"/tmp/big.wav"}, FALSE, 1, "/tmp/big.wav"},
    };
    for (const LCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        g_Opened.clear();
        g_OpenAnswer = c.answer;
        std::unique_ptr<QProcess> pSecond = Start(c.args, here.path());
        QDeadlineTimer deadline(20000);
        while (pSecond->state() != QProcess::NotRunning && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(pSecond->state(), QProcess::NotRunning);
        EXPECT_EQ(pSecond->exitCode(), c.nExit) << pSecond->readAllStandardError().toStdString();
        ASSERT_EQ(g_Opened.size(), 1u);
        EXPECT_EQ(FileNameFromWide(g_Opened[0]), c.opened);
    }
    DestroyWindow(hWnd);
    UnregisterClassW(kMainClassName, nullptr);
}

// Connections that say nothing, and one that never ends its message: the window still ends on
// SIGTERM, and saves.
TEST_F(ProgramInstanceTest, IdleAndFloodingConnectionsLeaveTheSignalsWorking)
{
    std::unique_ptr<QProcess> pWindow = Start({});
    ASSERT_TRUE(WaitForListener());
    const QByteArray path = QFile::encodeName(SocketPath());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EINPROGRESS
            || errno == EAGAIN)
            idle.push_back(fd);
        else
            ::close(fd);
    }
    // 100 MB without an end, sent while the signal comes.
    std::thread flood([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const std::vector<char> chunk(1 << 16, 'x');
            for (int i = 0; i < 1600 && ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0; ++i) {
            }
        }
        ::close(fd);
    });
    QThread::msleep(200);
    Terminate(*pWindow);
    flood.join();
    for (int fd : idle)
        ::close(fd);
    EXPECT_EQ(QFileInfo(m_Config.path() + "/varnel-tone-generator/Current.tdf").size(),
              static_cast<qint64>(TONE_DEFINITION_SIZE))
        << "saved at the signal";
}

}  // namespace
