// VARNEL_TONE_CPU in the window program: a value it does not accept ends it with one line and
// exit code 2 before any window opens; an accepted one lets it run.
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <string>
#include <sys/types.h>

#include <gtest/gtest.h>

#include "app/app_test_support.h"

namespace {

TEST(ProgramCpuLevelTest, AnyOtherValueExitsWith2BeforeAWindowOpens)
{
    PrepareWindowTests();  // a private runtime folder, inherited by the processes
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString runtime = env.value("XDG_RUNTIME_DIR");
    auto listening = [&] { return !QDir(runtime).entryList({"varnel-window-*"}, QDir::System).isEmpty(); };

    for (const char* pszValue : {"", "AVX512", "avx-2"}) {
        SCOPED_TRACE(std::string("VARNEL_TONE_CPU='") + pszValue + "'");
        env.insert("VARNEL_TONE_CPU", pszValue);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(VT_PROGRAM_PATH, {});
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_EQ(program.readAllStandardError().toStdString(),
                  "varnel-tone-generator: VARNEL_TONE_CPU: must be plain, avx2 or avx512 (or unset for the best the "
                  "processor has)\n");
        EXPECT_FALSE(listening()) << "no window ran";
        EXPECT_TRUE(QDir(config.path()).isEmpty()) << "no settings were written";
    }

    // An accepted value: the program runs until told to end.
    env.insert("VARNEL_TONE_CPU", "plain");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(VT_PROGRAM_PATH, {});
    ASSERT_TRUE(program.waitForStarted(5000));
    QDeadlineTimer deadline(10000);
    while (!listening() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(deadline.hasExpired()) << "the program never listened";
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
