/*
 * Drives LFrameWindow through complete Run calls with a subclass that records its callbacks. Each
 * test arranges in OnCreate what should happen once the loop runs, usually by posting WM_CLOSE.
 * After Run returns, it checks the order of the recorded calls and the window's state. Timers
 * started in OnCreate fire inside Run's loop, and that is how menu triggers, delayed closes and a
 * child process are scheduled. The second-instance case starts this same test binary as a child,
 * filtered to SecondInstanceChild, which must find the parent's window.
 */
#include "app/frame_window.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "platform/windows/window_registry.h"

namespace {

// A small frame window whose operations record what happens and run the test's own steps.
class LTestFrame : public LFrameWindow {
public:
    // Names of the overridden callbacks in the order they ran; the tests compare whole sequences,
    // so an extra or missing callback fails them.
    std::vector<std::string> calls;
    std::vector<UINT> pretranslated;
    std::function<void(LTestFrame&)> onCreate;
    bool bAllowClose = true;
    bool bMenuBarAliveInOnDestroy = false;
    RECT rcAtCreate{};
    QSize sizeAtCreate;
    bool bIconAtCreate = false;
    QString titleAtCreate;

    HWND MenuBar() const { return m_hMenuBar; }

    void OnCreate() override
    {
        calls.push_back("OnCreate");
        // Recorded inside OnCreate, after WM_CREATE has already moved the window to make room for
        // the bar, so these are the adjusted size and place.
        GetWindowRect(m_hWnd, &rcAtCreate);
        sizeAtCreate = GetWindowWidget(m_hWnd)->size();
        bIconAtCreate = !GetWindowWidget(m_hWnd)->windowIcon().isNull();
        titleAtCreate = GetWindowWidget(m_hWnd)->windowTitle();
        if (onCreate)
            onCreate(*this);
    }
    bool OnCancel() override
    {
        calls.push_back("OnCancel");
        return bAllowClose;
    }
    void OnHelp() override { calls.push_back("OnHelp"); }
    void OnUpdateUI() override { calls.push_back("OnUpdateUI"); }
    void OnCommand(UINT nId, UINT) override { calls.push_back("OnCommand " + std::to_string(nId)); }
    void OnDestroy() override
    {
        calls.push_back("OnDestroy");
        // A nonzero answer from the bar for its menu shows that the bar was still alive when
        // OnDestroy ran.
        bMenuBarAliveInOnDestroy = IsWindow(m_hMenuBar) != FALSE
            && SendMessageW(m_hMenuBar, SHCMBM_GETMENU, 0, 0) != 0;
    }
    bool OnPreTranslate(HWND, UINT uMsg, WPARAM, LPARAM) override
    {
        pretranslated.push_back(uMsg);
        // False lets every message still be translated and dispatched; only the message numbers
        // are kept.
        return false;
    }
};

class FrameWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareWindowTests(); }
    // Deletes the objects whose deletion was deferred during the test before the next test starts.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(FrameWindowTest, LoopEndsAfterTheWindowIsDestroyedWithoutAQuitMessage)
{
    LTestFrame frame;
    HWND hWnd = nullptr;
    frame.onCreate = [&hWnd](LTestFrame& f) {
        hWnd = f.GetHandle();
        // Posted rather than sent, so that the close is retrieved by Run's loop and passes through
        // OnPreTranslate, which the test checks.
        PostMessageW(hWnd, WM_CLOSE, 0, 0);
    };
    frame.Run();

    EXPECT_EQ(frame.calls, (std::vector<std::string>{"OnCreate", "OnCancel", "OnDestroy"}));
    EXPECT_TRUE(frame.bMenuBarAliveInOnDestroy) << "OnDestroy runs while the menu bar exists";
    EXPECT_EQ(frame.GetHandle(), nullptr);
    EXPECT_EQ(frame.MenuBar(), nullptr);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_NE(std::find(frame.pretranslated.begin(), frame.pretranslated.end(), WM_CLOSE), frame.pretranslated.end())
        << "posted messages are offered to OnPreTranslate";
    MSG msg;
    // PM_NOREMOVE only looks; finding no WM_QUIT shows that the loop ended through WM_DESTROY
    // alone.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "no quit message was posted";
}

TEST_F(FrameWindowTest, WindowShowsTheClassIconAndTitleAndTheBarAdjustmentNeitherGrowsNorMovesIt)
{
    LTestFrame frame;
    frame.onCreate = [](LTestFrame& f) { PostMessageW(f.GetHandle(), WM_CLOSE, 0, 0); };
    frame.Run();
    // The layer's screen starts at the window's place; the width stays, the height leaves room
    // for the device's bar.
    EXPECT_EQ(frame.rcAtCreate.left, 0);
    EXPECT_EQ(frame.rcAtCreate.top, 0);
    // The screen is 360 by 480 at the origin (the next test sees exactly that without a bar); with
    // the bar the height is 480 - 26 = 454 and the width stays 360.
    EXPECT_EQ(frame.rcAtCreate.right, 360);
    EXPECT_EQ(frame.rcAtCreate.bottom, 480 - kMenuBarHeight);
    EXPECT_EQ(frame.sizeAtCreate, QSize(360, 480 - kMenuBarHeight));
    EXPECT_TRUE(frame.bIconAtCreate);
    EXPECT_EQ(frame.titleAtCreate, QStringLiteral("Varnel Tone Generator"));
}

TEST_F(FrameWindowTest, WithoutAMenuBarTheWindowKeepsThePlatformsSizeAndPlace)
{
    // Only the icon is left in the table: with no menu-bar description the bar cannot be made.
    HRSRC hIcon = FindResourceW(g_hInstance, MAKEINTRESOURCEW(IDI_PROGRAM_ICON), RT_GROUP_ICON);
    // The entry reuses the program's own icon resource; RegisterProgramResources after Run
    // registers the full table again, so that later tests get their menu bar back.
    const RESOURCEENTRY iconOnly{RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_PROGRAM_ICON), LoadResource(g_hInstance, hIcon),
                                 SizeofResource(g_hInstance, hIcon)};
    RegisterResourceTable(g_hInstance, &iconOnly, 1);
    LTestFrame frame;
    bool bNoBarAtCreate = false;
    frame.onCreate = [&bNoBarAtCreate](LTestFrame& f) {
        bNoBarAtCreate = f.MenuBar() == nullptr;
        PostMessageW(f.GetHandle(), WM_CLOSE, 0, 0);
    };
    frame.Run();
    RegisterProgramResources(g_hInstance);

    EXPECT_TRUE(bNoBarAtCreate);
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"OnCreate", "OnCancel", "OnDestroy"}));
    EXPECT_EQ(frame.rcAtCreate.left, 0);
    EXPECT_EQ(frame.rcAtCreate.top, 0);
    EXPECT_EQ(frame.rcAtCreate.right, 360);
    EXPECT_EQ(frame.rcAtCreate.bottom, 480) << "no room is taken for a bar that is not there";
}

TEST_F(FrameWindowTest, CloseBoxAndMenuCommandsReachTheFrame)
{
    LTestFrame frame;
    frame.onCreate = [](LTestFrame& f) {
        // The bar's menu is asked for with the same message OnDestroy uses; its actions are named
        // after their command ids.
        auto* pMenu = reinterpret_cast<QMenu*>(SendMessageW(f.MenuBar(), SHCMBM_GETMENU, 0, 0));
        QWidget* pWidget = GetWindowWidget(f.GetHandle());
        // Once the loop runs: the user picks two menu items, then closes the window's box.
        QTimer::singleShot(0, pWidget, [pMenu, pWidget] {
            pMenu->findChild<QAction*>(QStringLiteral("command:1001"))->trigger();
            pMenu->findChild<QAction*>(QStringLiteral("command:9"))->trigger();
            // Closing the widget is expected to reach the frame as WM_CLOSE, hence the OnCancel
            // that follows the commands in the expected calls.
            pWidget->close();
        });
    };
    frame.Run();
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"OnCreate", "OnCommand 1001", "OnUpdateUI", "OnHelp",
                                                     "OnCancel", "OnDestroy"}));
    EXPECT_EQ(frame.GetHandle(), nullptr);
}

TEST_F(FrameWindowTest, RefusedCloseKeepsTheWindow)
{
    LTestFrame frame;
    // The first WM_CLOSE is refused, so WindowProc must keep the window.
    frame.bAllowClose = false;
    bool bAliveAfterRefusal = false;
    frame.onCreate = [&bAliveAfterRefusal](LTestFrame& f) {
        HWND hWnd = f.GetHandle();
        PostMessageW(hWnd, WM_CLOSE, 0, 0);
        // After 20 ms the timer checks that the same handle is still alive and attached, then
        // allows closing and posts a second WM_CLOSE.
        QTimer::singleShot(20, GetWindowWidget(hWnd), [&f, hWnd, &bAliveAfterRefusal] {
            bAliveAfterRefusal = IsWindow(hWnd) != FALSE && f.GetHandle() == hWnd;
            f.bAllowClose = true;
            PostMessageW(hWnd, WM_CLOSE, 0, 0);
        });
    };
    frame.Run();
    EXPECT_TRUE(bAliveAfterRefusal);
    // One OnCancel for each posted close, and a single OnDestroy: the refused close destroyed
    // nothing.
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"OnCreate", "OnCancel", "OnCancel", "OnDestroy"}));
}

// Run in a child process by the test below: a second instance must find the first, bring it to
// the front and return without creating anything.
TEST_F(FrameWindowTest, SecondInstanceChild)
{
    // In a normal run this case is skipped; only the parent test puts VT_SECOND_INSTANCE_CHILD
    // into the child's environment.
    if (qEnvironmentVariableIsEmpty("VT_SECOND_INSTANCE_CHILD"))
        GTEST_SKIP() << "runs only as the child of SecondInstanceBringsTheFirstToTheFront";
    LTestFrame frame;
    // Run finds the parent's window by class and title, brings it forward and returns before
    // registering or creating anything, so no callback is recorded.
    frame.Run();
    EXPECT_TRUE(frame.calls.empty());
    EXPECT_EQ(frame.GetHandle(), nullptr);
    EXPECT_TRUE(GetTopLevelWindows().empty()) << "no window was created";
}

TEST_F(FrameWindowTest, SecondInstanceBringsTheFirstToTheFront)
{
    LTestFrame frame;
    int nChildExit = -1;
    QString childOutput;
    bool bForegroundBefore = true;
    bool bForegroundAfter = false;
    QWidget other;
    frame.onCreate = [&](LTestFrame& f) {
        HWND hWnd = f.GetHandle();
        QTimer::singleShot(0, GetWindowWidget(hWnd), [&, hWnd] {
            // Another window has the focus when the second instance starts.
            other.show();
            other.activateWindow();
            QCoreApplication::processEvents();
            bForegroundBefore = GetForegroundWindow() == hWnd;
            auto* pChild = new QProcess(GetWindowWidget(hWnd));
            // The child inherits the whole environment, VT_TEST_RUNTIME_DIR included, so
            // PrepareWindowTests in the child keeps the parent's runtime folder and the two
            // processes see each other's windows.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VT_SECOND_INSTANCE_CHILD"), QStringLiteral("1"));
            pChild->setProcessEnvironment(env);
            pChild->setProcessChannelMode(QProcess::MergedChannels);
            // Runs within the parent's Run loop; the close is posted only here, so the parent's
            // window exists for the child's whole life.
            QObject::connect(pChild, &QProcess::finished, [&, pChild, hWnd](int nExit) {
                nChildExit = nExit;
                childOutput = QString::fromUtf8(pChild->readAll());
                QCoreApplication::processEvents();
                bForegroundAfter = GetForegroundWindow() == hWnd;
                PostMessageW(hWnd, WM_CLOSE, 0, 0);
            });
            // The same test executable, limited by the filter to the child case.
            pChild->start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--gtest_filter=FrameWindowTest.SecondInstanceChild")});
        });
    };
    frame.Run();
    EXPECT_EQ(nChildExit, 0) << childOutput.toStdString();
    // A skipped child would also exit with 0; the OK line shows that the child case actually ran.
    EXPECT_TRUE(childOutput.contains(QStringLiteral("[       OK ] FrameWindowTest.SecondInstanceChild"))) << childOutput.toStdString();
    EXPECT_FALSE(bForegroundBefore);
    EXPECT_TRUE(bForegroundAfter);
}

}  // namespace
