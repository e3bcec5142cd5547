// The window's own settings file and folder: special files in place of the .conf, remembered
// frames that do not fit the screen, and a settings folder another user could tamper with.
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/main_window.h"
#include "app/window_settings.h"
#include "output/output_level.h"
#include "platform/testing/wave_out_script.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A window that notes its frame as it opens, picks Saw Tooth and exits.
class LOpenAndExitWindow : public LMainWindow {
public:
    QRect openedFrame;

    void OnCreate() override
    {
        LMainWindow::OnCreate();
        openedFrame = GetWindowWidget(m_hWnd)->geometry();
        QTimer::singleShot(0, [this] {
            SendMessageW(m_hWnd, WM_COMMAND, IDM_WAVEFORM_SINE + WF_SAW_TOOTH, 0);
            SendMessageW(m_hWnd, WM_COMMAND, IDM_EXIT, 0);
        });
    }
};

// The program's own lines of what it wrote to stderr while fn ran.
std::string OwnStderrOf(const std::function<void()>& fn)
{
    const std::string path = fs::temp_directory_path() / ("vt-conf-stderr-" + std::to_string(::getpid()));
    std::fflush(stderr);
    const int nSaved = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    fn();
    std::fflush(stderr);
    ::dup2(nSaved, 2);
    ::close(nSaved);
    std::ifstream in(path);
    std::string own, line;
    while (std::getline(in, line)) {
        if (line.rfind("varnel-tone-generator:", 0) == 0)
            own += line + "\n";
    }
    fs::remove(path);
    return own;
}

class WindowSettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareWindowTests(); }
    void SetUp() override
    {
        SetWaveOutScript(&m_Script);
        ASSERT_TRUE(m_Config.isValid());
        UseConfigFolder("config");
    }
    // A settings folder of its own: a run says each file's fault once.
    void UseConfigFolder(const std::string& name)
    {
        const fs::path config = fs::path(m_Config.path().toStdString()) / name;
        m_folder = config / "varnel-tone-generator";
        fs::create_directories(m_folder);
        fs::permissions(m_folder, fs::perms::owner_all);
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
    }
    void TearDown() override
    {
        SetWaveOutScript(nullptr);
        qunsetenv("XDG_CONFIG_HOME");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    fs::path Conf() const { return m_folder / "varnel-tone-generator.conf"; }

    LWaveOutScript m_Script;
    QTemporaryDir m_Config;
    fs::path m_folder;
};

// A FIFO, a device node, a link to one, a folder or an oversized file in place of the .conf: the
// window opens without waiting, says in one line that it cannot read it (its save at the end is
// refused for the same reason, unsaid), and leaves the entry as it was at its end.
TEST_F(WindowSettingsTest, SpecialFilesInPlaceOfTheConfAreLeftAlone)
{
    struct Case {
        const char* pszName;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
        const char* pszReason;
    };
    const char kNotRegular[] = "not a regular file";
    const std::vector<Case> cases = {
        {"FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, kNotRegular},
        {"device node", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; },
         kNotRegular},
        {"link to a device node",
         [](const fs::path& p) {
             return ::mknod((p.string() + ".dev").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0
                 && ::symlink((p.string() + ".dev").c_str(), p.c_str()) == 0;
         },
         kNotRegular},
        {"folder", [](const fs::path& p) { return fs::create_directory(p); }, "Is a directory"},
        {"oversized file",
         [](const fs::path& p) {
             std::ofstream(p) << "[output]\ndevice=x\n" << std::string(1 << 20, '#');
             return fs::file_size(p) > (1u << 20);
         },
         "larger than 1 MiB: not a settings file of this program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        UseConfigFolder(c.pszName);
        if (!c.make(Conf())) {
            ADD_FAILURE() << "cannot make it (needs root, as the tests run)";
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(Conf().c_str(), &before), 0);
        LOpenAndExitWindow window;
        const std::string err = OwnStderrOf([&] { window.Run(); });
        EXPECT_EQ(err, "varnel-tone-generator: " + Conf().string() + ": cannot read the window's settings: "
                           + c.pszReason + "\n");
        struct stat after {};
        ASSERT_EQ(::lstat(Conf().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

// A .conf the user set up keeps its mode and the keys another program wrote; what the window
// could not save stays for the rest of the run.
TEST_F(WindowSettingsTest, TheConfKeepsItsModeAndOtherKeys)
{
    {
        std::ofstream(Conf()) << "[other]\nkey=kept\n";
    }
    ::chmod(Conf().c_str(), 0640);
    LWindowSettings settings(QString::fromStdString(Conf().string()));
    settings.SetOutputDevice("USB Audio CODEC");
    EXPECT_EQ(LWindowSettings().OutputDevice(), "USB Audio CODEC");
    const std::string text = ReadAll(Conf());
    EXPECT_NE(text.find("key=kept"), std::string::npos) << text;
    EXPECT_NE(text.find("device=USB Audio CODEC"), std::string::npos) << text;
    EXPECT_EQ(fs::status(Conf()).permissions(), static_cast<fs::perms>(0640));

    // A folder that refuses the new file: the value is kept in memory, said once.
    if (::geteuid() != 0) {
        ::chmod(m_folder.c_str(), 0500);
        const std::string err = OwnStderrOf([&] {
            settings.SetOutputDevice("HDMI");
            settings.SetOutputDevice("HDMI 2");
        });
        ::chmod(m_folder.c_str(), 0700);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(settings.OutputDevice(), "HDMI 2");
        EXPECT_NE(ReadAll(Conf()).find("device=USB Audio CODEC"), std::string::npos);
    }
}

// A remembered frame is used only when it fits the available area of the screen and is not tiny;
// anything else opens the first-start frame.
TEST_F(WindowSettingsTest, RememberedFramesAreClampedToTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize first(kFirstWindowWidth, kFirstWindowHeight);
    ASSERT_TRUE(area.width() >= first.width() && area.height() >= first.height()) << "the test screen is too small";
    struct Case {
        const char* pszName;
        QRect frame;
        bool bKept;
    };
    const Case cases[] = {
        {"fits", QRect(area.topLeft() + QPoint(10, 10), QSize(300, 320)), true},
        {"nearly the whole area", area.adjusted(10, 10, -10, -10), true},
        {"huge", QRect(0, 0, 99999, 99999), false},
        {"tiny", QRect(area.topLeft() + QPoint(10, 10), QSize(119, 68)), false},
        {"negative", QRect(area.topLeft(), QSize(-40, -30)), false},
        {"wider than the area", QRect(area.topLeft(), QSize(area.width() + 200, 400)), false},
        {"off the screen (moved onto it)", QRect(-5000, -5000, 400, 500), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        QWidget model;
        model.setGeometry(c.frame);
        LWindowSettings().SetWindowGeometry(model.saveGeometry());
        LOpenAndExitWindow window;
        window.Run();
        EXPECT_EQ(window.openedFrame.size(), c.bKept ? c.frame.size() : first);
        EXPECT_TRUE(area.contains(window.openedFrame)) << window.openedFrame.x() << "," << window.openedFrame.y();
    }
}

// A settings folder that is not the user's own or that others may write is not used for saves:
// one line says so, the settings stay in memory, and what a link there points to is untouched.
TEST_F(WindowSettingsTest, ASharedSettingsFolderIsNotUsedForSaves)
{
    const fs::path victim = fs::path(m_Config.path().toStdString()) / "victim";
    std::ofstream(victim) << "precious";
    ASSERT_EQ(::symlink(victim.c_str(), (m_folder / "Current.tdf").c_str()), 0);
    for (bool bOtherOwner : {false, true}) {
        SCOPED_TRACE(bOtherOwner ? "another user's folder" : "a world-writable folder");
        if (bOtherOwner) {
            if (::geteuid() != 0) {
                ADD_FAILURE() << "needs root, as the tests run";
                continue;
            }
            ASSERT_EQ(::chown(m_folder.c_str(), 65534, 65534), 0);
            ::chmod(m_folder.c_str(), 0700);
        } else {
            ::chmod(m_folder.c_str(), 0777);
        }
        LOpenAndExitWindow window;
        const std::string err = OwnStderrOf([&] { window.Run(); });
        EXPECT_EQ(err, "varnel-tone-generator: " + (m_folder / "Current.tdf").string() + ": cannot save settings: the settings folder "
                           + m_folder.string() + " belongs to another user or others may write it: not used for saves\n");
        EXPECT_EQ(window.Definition().bWaveform, WF_SAW_TOOTH) << "kept in memory";
        EXPECT_EQ(ReadAll(victim), "precious");
        EXPECT_FALSE(fs::exists(Conf()));
    }
}

} // namespace

// The output level as the file holds it: written as decibels, read back the same, and any text
// that is no level read as 0 dB (the first start's level).
namespace {

TEST(WindowSettingsLevelTest, OutputLevelTextsReadAndWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("varnel-tone-generator.conf");
    LWindowSettings settings(path);
    EXPECT_EQ(settings.OutputLevel(), kOutputLevelMax) << "nothing kept";
    EXPECT_FALSE(settings.OutputMuted());

    struct Case {
        const char* pszText;
        int nLevel;
    };
    for (const Case& c : {Case{"-12.5", -25}, Case{"0", 0}, Case{"mute", kOutputLevelMute}, Case{"-60", -120},
                          Case{"-61", kOutputLevelMute}, Case{"3", 0}, Case{"-0.3", -1}, Case{"loud", 0},
                          Case{"nan", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.pszText);
        {
            QSettings file(path, QSettings::IniFormat);
            file.setValue("output/level", QString::fromLatin1(c.pszText));
        }
        EXPECT_EQ(settings.OutputLevel(), c.nLevel);
    }

    for (int nLevel : {-25, 0, -120, kOutputLevelMute}) {
        settings.SetOutputLevel(nLevel);
        EXPECT_EQ(settings.OutputLevel(), nLevel);
    }
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("output/level").toString(), "mute");
    settings.SetOutputLevel(-25);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("output/level").toString(), "-12.5");
}


// Held changes: read back at once, the file untouched until SaveChanges, which writes them all in
// one replacement beside the keys already there.
TEST(WindowSettingsHeldTest, HeldChangesAreWrittenInOneReplacement)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("held.conf");
    const fs::path file = path.toStdString();
    std::ofstream(file) << "[other]\nkey=kept\n";
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    LWindowSettings settings(path);
    settings.HoldChanges();
    settings.SetOutputDevice("Headphones");
    settings.SetOutputLevel(-25);
    settings.SetSpectrumShown(true);
    EXPECT_EQ(LWindowSettings(path).OutputDevice(), "Headphones") << "another reader of the file sees it";
    EXPECT_EQ(ReadAll(file), "[other]\nkey=kept\n") << "written before SaveChanges";

    settings.SaveChanges();
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
    QSettings written(path, QSettings::IniFormat);
    EXPECT_EQ(written.value("other/key").toString(), "kept");
    EXPECT_EQ(written.value("output/device").toString(), "Headphones");
    EXPECT_EQ(written.value("output/level").toString(), "-12.5");
    EXPECT_EQ(written.value("view/spectrum").toString(), "true");

    // Not held any more: the next change is written at once.
    settings.SetScopeShown(true);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("view/oscilloscope").toString(), "true");
}

// The working copy goes to the runtime folder and is gone afterwards; a runtime folder that takes
// no file leaves the temporary folder to hold it, and the save still happens.
TEST(WindowSettingsHeldTest, TheWorkingCopyFallsBackToTheTemporaryFolder)
{
    QTemporaryDir folder;
    QTemporaryDir runtime;
    ASSERT_TRUE(folder.isValid() && runtime.isValid());
    const bool bWasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString path = folder.filePath("copy.conf");
    struct Case {
        const char* pszWhat;
        QString runtimeDir;
    };
    for (const Case& c : {Case{"a runtime folder", runtime.path()}, Case{"a missing one", runtime.filePath("none")}}) {
        SCOPED_TRACE(c.pszWhat);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtimeDir));
        LWindowSettings(path).SetOutputDevice(c.pszWhat);
        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("output/device").toString(), c.pszWhat);
        EXPECT_TRUE(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << "a working copy was left behind";
    }
    if (bWasSet)
        qputenv("XDG_RUNTIME_DIR", saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
