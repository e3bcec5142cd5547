#include "app/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QSlider>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/settings_watch.h"
#include "app/signal_closer.h"
#include "app/sound_view.h"
#include "app/window_settings.h"
#include "model/param_code.h"
#include "model/param_stepping.h"
#include "output/output_level.h"
#include "platform/base/wide_text.h"
#include "platform/files/file_api.h"
#include "platform/testing/wave_out_script.h"

namespace {

// The real main window; the test's steps run once its message loop is running, and Exit is
// always the last step.
class LTestMainWindow : public LMainWindow {
public:
    std::function<void(LTestMainWindow&)> steps;
    std::function<void()> beforeDestroy;  // another program's act just before the window's end
    std::vector<std::string> events;

    void OnCreate() override
    {
        LMainWindow::OnCreate();
        QTimer::singleShot(0, GetWindowWidget(m_hWnd), [this] {
            // As on screen before the user's first click: the bars have been laid out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Keys reach the window's shortcuts only while it is the active window.
            QWidget* pFrame = GetWindowWidget(m_hWnd);
            pFrame->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(pFrame));
            if (steps)
                steps(*this);
            Pick(IDM_EXIT);
        });
    }
    void OnPlayStopped(DWORD nCookie) override
    {
        events.push_back(SettingsFileExists() ? "stopped, file written" : "stopped, no file yet");
        LMainWindow::OnPlayStopped(nCookie);
    }
    void OnDestroy() override
    {
        if (beforeDestroy)
            beforeDestroy();
        LMainWindow::OnDestroy();
        events.push_back(SettingsFileExists() ? "destroyed, file written" : "destroyed, no file");
    }

    static bool SettingsFileExists() { return std::ifstream(ResolveFilePath(kSettingsFileName)).good(); }

    QMenu* Menu() const { return reinterpret_cast<QMenu*>(SendMessageW(m_hMenuBar, SHCMBM_GETMENU, 0, 0)); }
    HWND List() const { return GetDlgItem(m_hWnd, IDC_PARAM_LIST); }
    QTreeWidget* ListWidget() const { return qobject_cast<QTreeWidget*>(GetWindowWidget(List())); }

    // A menu item chosen by the user.
    void Pick(UINT nId) const
    {
        QAction* pAction = Menu()->findChild<QAction*>(QStringLiteral("command:%1").arg(nId));
        ASSERT_NE(pAction, nullptr) << nId;
        pAction->trigger();
    }
    // A toolbar button clicked with the mouse.
    void Press(UINT nId) const
    {
        QWidget* pFrame = GetWindowWidget(m_hWnd);
        auto* pAction = pFrame->findChild<QAction*>(QStringLiteral("button:%1").arg(nId));
        ASSERT_NE(pAction, nullptr) << nId;
        QWidget* pButton = pFrame->findChild<QToolBar*>()->widgetForAction(pAction);
        ASSERT_NE(pButton, nullptr);
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    // A click on a row; with Ctrl it adds to the selection.
    void ClickRow(int nRow, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTreeWidget* pTree = ListWidget();
        const QPoint at = pTree->visualItemRect(pTree->topLevelItem(nRow)).center();
        QTest::mouseClick(pTree->viewport(), Qt::LeftButton, modifiers, at);
    }
    void DoubleClickRow(int nRow) const
    {
        QTreeWidget* pTree = ListWidget();
        const QPoint at = pTree->visualItemRect(pTree->topLevelItem(nRow)).center();
        QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    std::vector<ParamCode> Codes() const
    {
        std::vector<ParamCode> codes;
        const int nCount = static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < nCount; ++i) {
            LVITEMW item{};
            item.mask = LVIF_PARAM;
            item.iItem = i;
            SendMessageW(List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            codes.push_back(static_cast<ParamCode>(item.lParam));
        }
        return codes;
    }
    // What row nRow shows: "label | value".
    QString Row(int nRow) const
    {
        QTreeWidgetItem* pItem = ListWidget()->topLevelItem(nRow);
        return pItem == nullptr ? QString() : pItem->text(0) + " | " + pItem->text(1);
    }
    int Selected() const { return static_cast<int>(SendMessageW(List(), LVM_GETSELECTEDCOUNT, 0, 0)); }
    QString StatusText() const
    {
        wchar_t sz[256];
        GetWindowTextW(GetDlgItem(m_hWnd, IDC_STATUS_LINE), sz, 256);
        return QString::fromWCharArray(sz);
    }
    // A key pressed while the window is active.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        // As the desktop makes it again when a dialog closes (the offscreen screen does not).
        QApplication::setActiveWindow(GetWindowWidget(m_hWnd));
        QTest::keyClick(ListWidget(), key, modifiers);
    }
    // The values fit their widest text, the labels take the rest, and nothing scrolls sideways.
    void ExpectColumnsFit(const char* pszWhen) const
    {
        SCOPED_TRACE(pszWhen);
        QTreeWidget* pTree = ListWidget();
        QTest::qWait(20);  // the view lays its rows out and sets its scroll bars on a timer
        const int nLabel = static_cast<int>(SendMessageW(List(), LVM_GETCOLUMNWIDTH, 0, 0));
        const int nValue = static_cast<int>(SendMessageW(List(), LVM_GETCOLUMNWIDTH, 1, 0));
        int nWidest = 0;
        for (int i = 0; i < pTree->topLevelItemCount(); ++i)
            nWidest = std::max(nWidest, pTree->fontMetrics().horizontalAdvance(pTree->topLevelItem(i)->text(1)));
        EXPECT_GE(nValue, nWidest);
        EXPECT_LE(nValue, nWidest + 24) << "no more than the text and its margins";
        EXPECT_EQ(nLabel + nValue, pTree->viewport()->width());
        EXPECT_FALSE(pTree->horizontalScrollBar()->isVisible());
    }

    // Opens the submenu called title (as the user reads it) as the menu bar would, and returns
    // its items' texts without access marks.
    QStringList OpenSubmenu(const QString& title) const
    {
        QMenu* pMenu = nullptr;
        for (QMenu* p : Menu()->findChildren<QMenu*>())
            if (QString(p->title()).remove('&') == title)
                pMenu = p;
        EXPECT_NE(pMenu, nullptr) << title.toStdString();
        QStringList texts;
        if (pMenu != nullptr) {
            emit pMenu->aboutToShow();
            for (QAction* pAction : pMenu->actions()) {
                // Without the access mark; "&&" is a plain "&".
                QString text = pAction->text();
                for (qsizetype i = text.indexOf('&'); i >= 0; i = text.indexOf('&', i + 1))
                    text.remove(i, 1);
                texts << text;
            }
        }
        return texts;
    }
    QString Title() const
    {
        wchar_t szTitle[256];
        GetWindowTextW(m_hWnd, szTitle, 256);
        return QString::fromWCharArray(szTitle);
    }

    bool Enabled(UINT nId) const { return (GetMenuState(HMENU(Menu()), nId, MF_BYCOMMAND) & MF_GRAYED) == 0; }
    bool Checked(UINT nId) const { return (GetMenuState(HMENU(Menu()), nId, MF_BYCOMMAND) & MF_CHECKED) != 0; }
    // The checked items among the radio groups and the amplitude switch, in menu order.
    std::vector<UINT> CheckedItems() const
    {
        std::vector<UINT> ids;
        for (UINT id = IDM_TONE_COUNT_1; id <= IDM_TONE_COUNT_16; ++id)
            if (Checked(id))
                ids.push_back(id);
        for (UINT id : {IDM_CONSTANT_CONTINUOUS, IDM_CONSTANT_DURATION, IDM_SWEEP_LINEAR, IDM_SWEEP_LOG, IDM_MONO, IDM_STEREO,
                        IDM_VARIABLE_AMPLITUDE})
            if (Checked(id))
                ids.push_back(id);
        for (UINT id = IDM_WAVEFORM_SINE; id <= IDM_WAVEFORM_PINK_NOISE; ++id)
            if (Checked(id))
                ids.push_back(id);
        return ids;
    }
};

// What a message box showed, and a press of its default button.
struct LBoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

LDialogScript::Action NoteBoxAndPressOk(std::vector<LBoxSeen>* pSeen)
{
    return [pSeen](QDialog* pDialog) {
        auto* pBox = qobject_cast<QMessageBox*>(pDialog);
        ASSERT_NE(pBox, nullptr);
        pSeen->push_back({pBox->windowTitle(), pBox->text(), pBox->icon()});
        pBox->accept();
    };
}

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareWindowTests(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_Config.isValid());
        qputenv("XDG_CONFIG_HOME", m_Config.path().toUtf8());
        SetWaveOutScript(&m_Script);
    }
    void TearDown() override
    {
        SetWaveOutScript(nullptr);
        qunsetenv("XDG_CONFIG_HOME");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int Opens() { return static_cast<int>(m_Script.Opens().size()); }

    static std::string ReadFileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    ToneDefinition SavedSettings()
    {
        ToneDefinition def;
        EXPECT_TRUE(ReadFileData(kSettingsFileName, &def, TONE_DEFINITION_SIZE));
        return def;
    }

    QTemporaryDir m_Config;
    LWaveOutScript m_Script;  // a device that takes every block and keeps it: playback never ends
};

TEST_F(MainWindowTest, DefaultWindowShowsOneRowStoredMenusAndTheToolbar)
{
    LTestMainWindow window;
    std::vector<std::string> seen;
    window.steps = [&](LTestMainWindow& w) {
        EXPECT_EQ(w.Codes(), std::vector<ParamCode>{PC_START_FREQ});
        EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 1000.00Hz");
        w.ExpectColumnsFit("at start");
        EXPECT_EQ(w.ListWidget()->currentItem(), nullptr) << "no row looks picked before the user picks one";
        // The menu's state is computed when the window is made, not first at a selection change.
        EXPECT_TRUE(w.Enabled(IDM_PLAY));
        EXPECT_FALSE(w.Enabled(IDM_STOP) || w.Enabled(IDM_INCREASE) || w.Enabled(IDM_DECREASE)
                     || w.Enabled(IDM_EDIT_VALUE));
        EXPECT_EQ(w.CheckedItems(), (std::vector<UINT>{2101, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3041}));
        EXPECT_EQ(w.StatusText(), "Stopped");
        // Four menu buttons, then the four toolbar buttons, named with their keys.
        EXPECT_EQ(SendMessageW(w.GetMenuBar(), TB_BUTTONCOUNT, 0, 0), 8);
        const std::pair<UINT, const char*> buttons[] = {{IDT_PLAY, "Play (Space)"},
                                                        {IDT_STOP, "Stop (Space)"},
                                                        {IDT_INCREASE, "Increase Value (Ctrl+Up)"},
                                                        {IDT_DECREASE, "Decrease Value (Ctrl+Down)"}};
        for (const auto& [id, tip] : buttons) {
            auto* pAction = GetWindowWidget(w.GetHandle())->findChild<QAction*>(QStringLiteral("button:%1").arg(id));
            ASSERT_NE(pAction, nullptr);
            EXPECT_TRUE(pAction->isEnabled());
            EXPECT_FALSE(pAction->icon().isNull()) << id;
            EXPECT_EQ(pAction->toolTip(), tip);
            // Crisp at twice the density: a picture of its own, not the small one stretched.
            EXPECT_EQ(pAction->icon().pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32)) << id;
        }
        // After the buttons the output level and the peak meter, and no separators.
        const QList<QAction*> tools = GetWindowWidget(w.GetHandle())->findChildren<QToolBar*>().front()->actions();
        ASSERT_EQ(tools.size(), 6);
        EXPECT_TRUE(std::none_of(tools.begin(), tools.end(), [](QAction* p) { return p->isSeparator(); }));
        EXPECT_EQ(GetWindowWidget(w.GetHandle())->size(), QSize(kFirstWindowWidth, kFirstWindowHeight));
        wchar_t szTitle[64];
        GetWindowTextW(w.GetHandle(), szTitle, 64);
        EXPECT_STREQ(szTitle, L"Varnel Tone Generator");
    };
    window.Run();

    EXPECT_EQ(window.GetHandle(), nullptr);
    const ToneDefinition saved = SavedSettings();
    EXPECT_EQ(std::memcmp(&saved, &window.Definition(), sizeof saved), 0);
    const ToneDefinition defaults;
    EXPECT_EQ(std::memcmp(&saved, &defaults, sizeof saved), 0) << "an empty settings folder gives the defaults";
    EXPECT_EQ(Opens(), 0);
}

// Settings commands in turn: the rows they leave and the menu's checks after the last one.
struct LSettingsCase {
    const char* pszName;
    std::vector<UINT> commands;
    std::vector<ParamCode> rows;
    std::vector<UINT> checked;
};

TEST_F(MainWindowTest, SettingsCommandsRebuildTheListAndTheMenuChecks)
{
    const LSettingsCase cases[] = {
        {"white noise, continuous", {3046}, {}, {2101, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3046}},
        {"pink noise with a duration", {3047, IDM_CONSTANT_DURATION}, {PC_DURATION},
         {2101, IDM_CONSTANT_DURATION, IDM_MONO, 3047}},
        {"three tones, log sweep, stereo, variable amplitude",
         {2103, IDM_SWEEP_LOG, IDM_STEREO, IDM_VARIABLE_AMPLITUDE},
         {256, 768, 512, 1024, 1280, 257, 769, 513, 1025, 1281, 258, 770, 514, 1026, 1282, 1536},
         {2103, IDM_SWEEP_LOG, IDM_STEREO, IDM_VARIABLE_AMPLITUDE, 3041}},
        {"linear sweep adds the end frequency and the duration", {IDM_SWEEP_LINEAR}, {256, 768, 1536},
         {2101, IDM_SWEEP_LINEAR, IDM_MONO, 3041}},
        {"continuous afterwards removes both", {IDM_SWEEP_LINEAR, IDM_CONSTANT_CONTINUOUS}, {256},
         {2101, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3041}},
        {"variable amplitude twice", {IDM_VARIABLE_AMPLITUDE, IDM_VARIABLE_AMPLITUDE}, {256},
         {2101, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3041}},
        {"sixteen tones, square, back to mono", {2116, 3042, IDM_STEREO, IDM_MONO},
         {256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271},
         {2116, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3042}},
    };
    for (const LSettingsCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        QTemporaryDir config;  // each case starts from the defaults
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        LTestMainWindow window;
        std::vector<int> selectedAfter;
        window.steps = [&](LTestMainWindow& w) {
            for (UINT id : c.commands) {
                if (SendMessageW(w.List(), LVM_GETITEMCOUNT, 0, 0) > 0)
                    w.ClickRow(0);
                w.Pick(id);
                selectedAfter.push_back(w.Selected());
            }
            EXPECT_EQ(w.Codes(), c.rows);
            EXPECT_EQ(w.CheckedItems(), c.checked);
            EXPECT_FALSE(w.Player().IsPlaying()) << "a setting while stopped starts nothing";
        };
        window.Run();
        EXPECT_EQ(selectedAfter, std::vector<int>(c.commands.size(), 0)) << "every setting rebuilds the list";
        EXPECT_EQ(Opens(), 0);
    }
}

// The output level from the keys, the View menu and the slider acts on what plays without a
// restart; the meter reads what is heard; the views draw only while shown and playing; the level
// and the views chosen are there at the next start.
TEST_F(MainWindowTest, OutputLevelMeterAndViewsLiveAndKept)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        QWidget* pFrame = GetWindowWidget(w.GetHandle());
        auto* pSlider = pFrame->findChild<QSlider*>(QStringLiteral("levelSlider"));
        auto* pValue = pFrame->findChild<QLabel*>(QStringLiteral("levelValue"));
        LSoundView* pView = w.Monitor().View();
        ASSERT_TRUE(pSlider != nullptr && pValue != nullptr && pView != nullptr);
        EXPECT_EQ(w.Player().OutputLevel(), kOutputLevelMax) << "the first start plays at 0 dB";
        EXPECT_EQ(pValue->text(), "0.0 dB");
        EXPECT_FALSE(pView->isVisible());

        w.Press(IDT_PLAY);
        // The player's report of half a second heard (its own reports wait for the window's loop),
        // once the worker has rendered that far.
        QDeadlineTimer rendered(5000);
        while (w.Player().Tap().WrittenEnd() < 22050 && !rendered.hasExpired())
            QTest::qWait(5);
        w.OnPlayPosition(5000, 0);
        EXPECT_NEAR(w.Monitor().Meter().HoldDb(), -12.04, 0.01) << "the default sine peaks at -12 dBFS";
        EXPECT_FALSE(pView->IsRunning()) << "hidden: nothing drawn";

        struct Step {
            Qt::Key key;    // with Ctrl; Qt::Key_unknown: the menu's Mute
            int nLevel;     // the player's level afterwards, half-decibels
            const char* pszText;
        };
        const Step steps[] = {
            {Qt::Key_PageDown, -2, "-1.0 dB"}, {Qt::Key_PageDown, -4, "-2.0 dB"}, {Qt::Key_PageUp, -2, "-1.0 dB"},
            {Qt::Key_PageUp, 0, "0.0 dB"},     {Qt::Key_PageUp, 0, "0.0 dB"},     {Qt::Key_M, kOutputLevelMute, "Mute"},
            {Qt::Key_M, 0, "0.0 dB"},          {Qt::Key_unknown, kOutputLevelMute, "Mute"},
            {Qt::Key_PageUp, kOutputLevelFloor, "-60.0 dB"}, {Qt::Key_PageDown, kOutputLevelMute, "Mute"},
            {Qt::Key_PageDown, kOutputLevelMute, "Mute"},    {Qt::Key_PageUp, kOutputLevelFloor, "-60.0 dB"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.pszText) + " after key " + std::to_string(step.key));
            if (step.key == Qt::Key_unknown)
                w.Pick(IDM_MUTE);
            else
                w.Key(step.key, Qt::ControlModifier);
            EXPECT_EQ(w.Player().OutputLevel(), step.nLevel);
            EXPECT_EQ(pSlider->value(), step.nLevel);
            EXPECT_EQ(pValue->text(), step.pszText);
            EXPECT_EQ(w.Checked(IDM_MUTE), step.nLevel == kOutputLevelMute);
        }
        pSlider->setValue(-25);  // as a drag of the slider does
        EXPECT_EQ(w.Player().OutputLevel(), -25);
        EXPECT_EQ(pValue->text(), "-12.5 dB");
        EXPECT_EQ(Opens(), 1) << "no change of level restarted the sound";

        w.Pick(IDM_VIEW_SPECTRUM);
        EXPECT_TRUE(pView->isVisible());
        EXPECT_TRUE(w.Checked(IDM_VIEW_SPECTRUM));
        EXPECT_TRUE(pView->IsRunning());
        const int nBefore = pView->PictureCount();
        QTest::qWait(400);
        EXPECT_GE(pView->PictureCount() - nBefore, 5) << "about 30 pictures a second";
        w.Pick(IDM_VIEW_SCOPE);
        w.Pick(IDM_VIEW_SPECTRUM);
        EXPECT_TRUE(pView->isVisible() && pView->ScopeShown() && !pView->SpectrumShown());
        EXPECT_TRUE(w.Checked(IDM_VIEW_SCOPE) && !w.Checked(IDM_VIEW_SPECTRUM));
        w.Press(IDT_STOP);
        EXPECT_FALSE(pView->IsRunning()) << "stopped: nothing drawn";
        w.Pick(IDM_VIEW_SCOPE);
        EXPECT_FALSE(pView->isVisible());
        w.Pick(IDM_VIEW_SCOPE);
        w.Press(IDT_PLAY);
        EXPECT_TRUE(pView->IsRunning());
    };
    window.Run();
    const LWindowSettings settings;
    EXPECT_EQ(settings.OutputLevel(), -25);
    EXPECT_TRUE(settings.ScopeShown());
    EXPECT_FALSE(settings.SpectrumShown());

    LTestMainWindow again;
    again.steps = [&](LTestMainWindow& w) {
        EXPECT_EQ(w.Player().OutputLevel(), -25);
        EXPECT_EQ(GetWindowWidget(w.GetHandle())->findChild<QLabel*>(QStringLiteral("levelValue"))->text(), "-12.5 dB");
        EXPECT_TRUE(w.Monitor().View()->isVisible());
        EXPECT_TRUE(w.Checked(IDM_VIEW_SCOPE));
        w.Key(Qt::Key_M, Qt::ControlModifier);
    };
    again.Run();
    EXPECT_EQ(LWindowSettings().OutputLevel(), -25) << "muted, the level is kept for the next Ctrl+M";
    EXPECT_TRUE(LWindowSettings().OutputMuted());
}

TEST_F(MainWindowTest, PlayStopAndTheRestartRule)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Press(IDT_STOP);  // idle: nothing
        EXPECT_EQ(m_Script.m_nResets, 0);

        w.Press(IDT_PLAY);
        ASSERT_TRUE(w.Player().IsPlaying());
        EXPECT_EQ(Opens(), 1);
        EXPECT_FALSE(w.Enabled(IDM_PLAY));
        EXPECT_TRUE(w.Enabled(IDM_STOP));
        EXPECT_FALSE(w.Enabled(IDM_INCREASE)) << "no row selected";
        EXPECT_FALSE(w.Enabled(IDM_EDIT_VALUE));

        w.Press(IDT_PLAY);  // Play while playing starts the sound again
        EXPECT_EQ(Opens(), 2);

        // A step that changes nothing (no row selected) leaves the sound playing as it was.
        w.Press(IDT_INCREASE);
        EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 1000.00Hz");
        EXPECT_EQ(Opens(), 2);
        w.Press(IDT_DECREASE);
        EXPECT_EQ(Opens(), 2);

        // A setting while playing rebuilds the list and restarts with the new setting.
        w.Pick(IDM_STEREO);
        EXPECT_EQ(w.Codes(), (std::vector<ParamCode>{256, 512}));
        ASSERT_EQ(Opens(), 3);
        EXPECT_EQ(m_Script.Opens().back().format.nChannels, 2);
        EXPECT_TRUE(w.Player().IsPlaying());

        w.Pick(IDM_STOP);
        EXPECT_FALSE(w.Player().IsPlaying());
        EXPECT_TRUE(w.Enabled(IDM_PLAY));
        EXPECT_FALSE(w.Enabled(IDM_STOP));

        // Stepped while stopped: the value changes, nothing starts.
        w.ClickRow(1);
        w.Press(IDT_INCREASE);
        EXPECT_EQ(w.Row(1), "Sine 1 Right Frequency | 1059.46Hz");
        EXPECT_EQ(Opens(), 3);
        EXPECT_FALSE(w.Player().IsPlaying());
    };
    window.Run();
}

// A step of a value already at the end of its range leaves the record as it was: the sound plays
// on, not restarted (a restart is a jump of the phase); the step back the other way restarts it.
TEST_F(MainWindowTest, AStepThatChangesNothingDoesNotRestart)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(IDM_VARIABLE_AMPLITUDE);
        w.Press(IDT_PLAY);
        ASSERT_EQ(Opens(), 1);
        w.ClickRow(1);
        const QString top = w.Row(1);  // 0 dB, the most
        ASSERT_TRUE(top.endsWith("0dB") || top.endsWith("0 dB")) << top.toStdString();
        w.Press(IDT_INCREASE);
        w.Key(Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(w.Row(1), top);
        EXPECT_EQ(Opens(), 1) << "nothing changed: the sound plays on";
        w.Press(IDT_DECREASE);
        EXPECT_NE(w.Row(1), top);
        EXPECT_EQ(Opens(), 2) << "a real change restarts";
    };
    window.Run();
}

TEST_F(MainWindowTest, SelectionDrivesTheStepAndEditItems)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(2103);
        w.ClickRow(0);
        EXPECT_TRUE(w.Enabled(IDM_INCREASE) && w.Enabled(IDM_DECREASE) && w.Enabled(IDM_EDIT_VALUE));
        w.ClickRow(2, Qt::ControlModifier);
        ASSERT_EQ(w.Selected(), 2);
        EXPECT_TRUE(w.Enabled(IDM_INCREASE) && w.Enabled(IDM_DECREASE));
        EXPECT_FALSE(w.Enabled(IDM_EDIT_VALUE)) << "editing is for one row";

        w.Pick(IDM_INCREASE);
        EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 1059.46Hz");
        EXPECT_EQ(w.Row(1), "Sine 2 Frequency | 1000.00Hz");
        EXPECT_EQ(w.Row(2), "Sine 3 Frequency | 1059.46Hz");
        EXPECT_EQ(w.Selected(), 2) << "stepping keeps the selection";
        w.Pick(IDM_DECREASE);
        w.Pick(IDM_DECREASE);
        EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 943.87Hz");
        EXPECT_EQ(w.Row(2), "Sine 3 Frequency | 943.87Hz");
    };
    window.Run();
    EXPECT_NEAR(SavedSettings().dStartFreq[0], 943.87, 0.01);
    EXPECT_EQ(SavedSettings().bToneCount, 3);
}

TEST_F(MainWindowTest, EditingThroughTheDialogRestartsOnlyWhenAValueWasTaken)
{
    LTestMainWindow window;
    int nDialogs = 0;
    window.steps = [&](LTestMainWindow& w) {
        w.Press(IDT_PLAY);
        ASSERT_EQ(Opens(), 1);
        {
            // Cancelled at the first dialog, from the menu and by a double-click: nothing changes.
            LDialogScript script({PressEscape(), PressEscape()});
            w.ClickRow(0);
            w.Pick(IDM_EDIT_VALUE);
            w.DoubleClickRow(0);
            nDialogs += script.DialogsSeen();
        }
        EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 1000.00Hz");
        EXPECT_EQ(Opens(), 1) << "a cancelled edit does not restart";
        {
            LDialogScript script({TypeAndEnter("440")});
            w.DoubleClickRow(0);
            nDialogs += script.DialogsSeen();
        }
        EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 440.00Hz");
        EXPECT_EQ(Opens(), 2) << "an accepted edit restarts the sound";
        EXPECT_TRUE(w.Player().IsPlaying());
        EXPECT_TRUE(w.Enabled(IDM_EDIT_VALUE)) << "one row stays selected";

        // Stopped: an accepted edit changes the value and starts nothing.
        w.Press(IDT_STOP);
        {
            LDialogScript script({TypeAndEnter("523.25")});
            w.Pick(IDM_EDIT_VALUE);
            nDialogs += script.DialogsSeen();
        }
        EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 523.25Hz");
        EXPECT_FALSE(w.Player().IsPlaying());
        EXPECT_EQ(Opens(), 2);
    };
    window.Run();
    EXPECT_EQ(nDialogs, 4);
    EXPECT_DOUBLE_EQ(SavedSettings().dStartFreq[0], 523.25);
}

TEST_F(MainWindowTest, ExitWhilePlayingStopsTheSoundThenWritesTheSettings)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(3042);
        w.Pick(IDM_PLAY);
        ASSERT_TRUE(w.Player().IsPlaying());
    };
    window.Run();
    EXPECT_EQ(window.events, (std::vector<std::string>{"stopped, no file yet", "destroyed, file written"}));
    EXPECT_FALSE(window.Player().IsPlaying());
    EXPECT_FALSE(m_Script.IsOpen());
    EXPECT_EQ(SavedSettings().bWaveform, WF_SQUARE);
}

TEST_F(MainWindowTest, SettingsAreLoadedWhenTheWindowIsCreated)
{
    // A short file: what it holds is taken, the defaults fill the rest.
    ToneDefinition stored;
    stored.wFlags = TDF_DURATION;
    stored.bWaveform = WF_TRIANGULAR;
    stored.bToneCount = 2;
    stored.dwDurationMs = 2500;
    ASSERT_TRUE(WriteFileData(kSettingsFileName, &stored, 8));

    LTestMainWindow window;
    window.steps = [](LTestMainWindow& w) {
        EXPECT_EQ(w.Codes(), (std::vector<ParamCode>{256, 257, 1536}));
        EXPECT_EQ(w.Row(0), "Triangular 1 Frequency | 1000.00Hz");
        EXPECT_EQ(w.Row(2).section(" | ", 1), "2500ms");
        w.ClickRow(0);  // a row state change runs the menu rules
        EXPECT_EQ(w.CheckedItems(), (std::vector<UINT>{2102, IDM_CONSTANT_DURATION, IDM_MONO, 3043}));
    };
    window.Run();
    EXPECT_EQ(SavedSettings().dwDurationMs, 2500u);
}

TEST_F(MainWindowTest, AnotherProgramsEditOfTheSettingsFileIsTakenOver)
{
    ToneDefinition other;  // what a command-line edit leaves in the file
    other.wFlags = TDF_STEREO;
    other.bWaveform = WF_SQUARE;
    other.dStartFreq[0] = 440.0;
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(IDM_PLAY);
        ASSERT_EQ(Opens(), 1);
        // Saved as the command line saves: under the lock, by a rename.
        ASSERT_TRUE(WriteFileData(kSettingsFileName, &other, TONE_DEFINITION_SIZE));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Definition().bWaveform == WF_SQUARE; }, 5000)) << "not reloaded";
        EXPECT_EQ(w.Codes(), (std::vector<ParamCode>{256, 512}));
        EXPECT_EQ(w.Row(0), "Square 1 Left Frequency | 440.00Hz");
        w.ClickRow(0);
        EXPECT_EQ(w.CheckedItems(), (std::vector<UINT>{2101, IDM_CONSTANT_CONTINUOUS, IDM_STEREO, 3042}));
        EXPECT_EQ(Opens(), 2) << "the sound restarts with the new settings";
        EXPECT_EQ(m_Script.Opens().back().format.nChannels, 2);

        // The same content again, or a change elsewhere in the folder, is nothing new.
        ASSERT_TRUE(WriteFileData(kSettingsFileName, &other, TONE_DEFINITION_SIZE));
        ASSERT_TRUE(WriteFileData(L"Other.tdf", &other, 8));
        QTest::qWait(400);
        EXPECT_EQ(Opens(), 2);

        // The window's own edit stands until the file changes again; then the file's wins, also
        // when it is written in place.
        w.Pick(IDM_MONO);
        EXPECT_EQ(Opens(), 3);
        QTest::qWait(400);
        EXPECT_EQ(w.Codes(), (std::vector<ParamCode>{256}));
        {
            std::ofstream inPlace(ResolveFilePath(kSettingsFileName), std::ios::binary | std::ios::in | std::ios::out);
            inPlace.seekp(2);
            inPlace.put(static_cast<char>(WF_TRIANGULAR));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Definition().bWaveform == WF_TRIANGULAR; }, 5000));
        EXPECT_EQ(w.Codes(), (std::vector<ParamCode>{256, 512}));
        EXPECT_EQ(Opens(), 4);
        w.Pick(IDM_WAVEFORM_SINE);  // the last word is the window's
    };
    window.Run();
    const ToneDefinition saved = SavedSettings();
    EXPECT_EQ(saved.bWaveform, WF_SINE);
    EXPECT_EQ(saved.wFlags, TDF_STEREO);
    EXPECT_EQ(saved.dStartFreq[0], 440.0);
}

TEST_F(MainWindowTest, EditsThroughALinkedSettingsFileAreTakenOverEachTime)
{
    // Current.tdf links to a file in another folder; each save replaces that file.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.path() + "/kept.tdf";
    ASSERT_TRUE(CreateDataFolder());
    ASSERT_TRUE(QFile::link(target, QString::fromStdString(ResolveFilePath(kSettingsFileName))));
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        for (BYTE bWaveform : {WF_SQUARE, WF_TRIANGULAR, WF_SINE}) {
            SCOPED_TRACE(testing::Message() << "waveform " << int(bWaveform));
            ToneDefinition other;
            other.bWaveform = bWaveform;
            other.dStartFreq[0] = 500.0;  // never the window's own value
            ASSERT_TRUE(WriteFileData(kSettingsFileName, &other, TONE_DEFINITION_SIZE));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return w.Definition().bWaveform == bWaveform && w.Definition().dStartFreq[0] == 500.0; }, 5000));
        }
    };
    window.Run();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(ResolveFilePath(kSettingsFileName))).isSymLink());
}

TEST_F(MainWindowTest, ExitWaitsForAnotherProgramsLockAndSaysSo)
{
    ToneDefinition stored;
    ASSERT_TRUE(WriteFileData(kSettingsFileName, &stored, TONE_DEFINITION_SIZE));
    // Another program holds the file's update lock, and lets it go after a while.
    int nHolder = ::open(ResolveFilePath(kSettingsFileName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(nHolder, 0);
    ASSERT_EQ(::flock(nHolder, LOCK_EX), 0);
    std::wstring titleWhileWaiting;
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(3042);
        QTimer::singleShot(LSettingsWatch::kQuietLockWaitMs + 500, qApp, [&] {
            wchar_t szTitle[256] = L"";
            GetWindowTextW(w.GetHandle(), szTitle, 256);
            titleWhileWaiting = szTitle;
            ::close(nHolder);
            nHolder = -1;
        });
    };
    window.Run();
    EXPECT_EQ(nHolder, -1) << "the window ended before the lock came";
    if (nHolder >= 0)
        ::close(nHolder);
    EXPECT_EQ(titleWhileWaiting, L"Varnel Tone Generator \u2014 waiting for another program to release Current.tdf");
    EXPECT_EQ(SavedSettings().bWaveform, WF_SQUARE) << "the settings were kept";
}

// A lock that is never let go: the window ends all the same, and what the user changed is kept
// in Current-unsaved.tdf.
TEST_F(MainWindowTest, ExitWaitsForAnotherProgramsLockTwoSecondsAtMost)
{
    ToneDefinition stored;
    stored.dStartFreq[0] = 440.0;
    ASSERT_TRUE(WriteFileData(kSettingsFileName, &stored, TONE_DEFINITION_SIZE));
    const int nHolder = ::open(ResolveFilePath(kSettingsFileName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(nHolder, 0);
    ASSERT_EQ(::flock(nHolder, LOCK_EX), 0);
    const QString unsaved = QString::fromStdString(ResolveFilePath(L"Current-unsaved.tdf"));
    for (const bool bUserChanges : {false, true}) {
        SCOPED_TRACE(bUserChanges ? "the user changed the waveform" : "the user changed nothing");
        QElapsedTimer ending;
        LTestMainWindow window;
        window.steps = [&](LTestMainWindow& w) {
            if (bUserChanges)
                w.Pick(3042);
        };
        window.beforeDestroy = [&] { ending.start(); };
        window.Run();
        EXPECT_GE(ending.elapsed(), static_cast<qint64>(LSettingsWatch::kExitLockWaitMs));
        EXPECT_LT(ending.elapsed(), static_cast<qint64>(LSettingsWatch::kExitLockWaitMs) + 1000);
        const ToneDefinition saved = SavedSettings();
        EXPECT_EQ(std::memcmp(&saved, &stored, sizeof stored), 0) << "the locked file was written";
        ASSERT_EQ(QFileInfo::exists(unsaved), bUserChanges);
        if (bUserChanges) {
            ToneDefinition kept;
            ASSERT_TRUE(ReadFileData(L"Current-unsaved.tdf", &kept, TONE_DEFINITION_SIZE));
            EXPECT_EQ(kept.bWaveform, WF_SQUARE);
            EXPECT_EQ(kept.dStartFreq[0], 440.0);
        }
    }
    ::close(nHolder);
}

// Another program saves Current.tdf just before the window's end, after the window last looked.
TEST_F(MainWindowTest, TheEndKeepsWhatAnotherProgramSavedAndTheUsersOwnChanges)
{
    ToneDefinition other;  // what a command-line edit leaves in the file
    other.wFlags = TDF_STEREO;
    other.dStartFreq[0] = 440.0;
    other.dStartFreqRight[0] = 441.0;
    struct Case {
        const char* pszName;
        std::function<void(LTestMainWindow&)> user;
        std::function<void()> outside;
        std::function<void(ToneDefinition&)> expected;  // applied to other
    };
    const auto save = [&] { ASSERT_TRUE(WriteFileData(kSettingsFileName, &other, TONE_DEFINITION_SIZE)); };
    const std::vector<Case> cases = {
        {"the user changed nothing", [](LTestMainWindow&) {}, save, [](ToneDefinition&) {}},
        {"the user changed another value", [](LTestMainWindow& w) { w.Pick(3042); }, save,
         [](ToneDefinition& d) { d.bWaveform = WF_SQUARE; }},
        {"both changed the same value",
         [](LTestMainWindow& w) {
             w.ClickRow(0);
             w.Key(Qt::Key_Up, Qt::ControlModifier);
         },
         save, [](ToneDefinition& d) { d.dStartFreq[0] = 1000.0 * SEMITONE_RATIO; }},
        {"the file was emptied", [](LTestMainWindow& w) { w.Pick(3042); },
         [] { std::ofstream(ResolveFilePath(kSettingsFileName), std::ios::trunc); },
         [](ToneDefinition& d) { d = ToneDefinition{}; d.bWaveform = WF_SQUARE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(QFile::remove(QString::fromStdString(ResolveFilePath(kSettingsFileName)))
                    || !LTestMainWindow::SettingsFileExists());
        LTestMainWindow window;
        window.steps = c.user;
        window.beforeDestroy = c.outside;
        window.Run();
        ToneDefinition expected = other;
        c.expected(expected);
        const ToneDefinition saved = SavedSettings();
        EXPECT_EQ(std::memcmp(&saved, &expected, sizeof saved), 0)
            << "waveform " << int(saved.bWaveform) << ", flags " << saved.wFlags << ", " << saved.dStartFreq[0] << " Hz";
    }
}

// A Current.tdf that is no settings file is neither read nor overwritten; the status line says so
// and what the user set goes to Current-unsaved.tdf.
TEST_F(MainWindowTest, ACurrentFileThatIsNoSettingsFileIsLeftAsItIs)
{
    QTemporaryDir elsewhere;  // a dotfile manager's folder
    ASSERT_TRUE(elsewhere.isValid());
    struct Case {
        const char* pszName;
        bool bWhileRunning;                            // moved in while the window runs
        std::function<void(const std::string&)> make;  // makes the file at the path
        const char* pszReason;
    };
    const auto writeBytes = [](const std::string& path, const std::string& bytes) {
        const std::string temp = path + ".new";
        std::ofstream(temp, std::ios::binary) << bytes;
        ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
    };
    ToneDefinition manyTones;
    manyTones.bToneCount = 40;
    const std::vector<Case> cases = {
        {"a text of 1092 bytes", false, [&](const std::string& p) { writeBytes(p, std::string(1092, 'x')); },
         "not a settings file: 1092 bytes"},
        {"2 MB through a link", false,
         [&](const std::string& p) {
             const std::string target = elsewhere.filePath("big.bin").toStdString();
             writeBytes(target, std::string(2 << 20, '\0'));
             ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
         },
         "not a settings file: 2097152 bytes"},
        {"a record the program never writes", false,
         [&](const std::string& p) {
             writeBytes(p, std::string(reinterpret_cast<const char*>(&manyTones), sizeof manyTones));
         },
         "not a settings file: tone count 40"},
        {"a short file that starts no record", false, [&](const std::string& p) { writeBytes(p, std::string("\0\0\x09", 3)); },
         "not a settings file: unknown waveform 9"},
        {"700 KB moved in while it runs", true, [&](const std::string& p) { writeBytes(p, std::string(700 << 10, 'y')); },
         "not a settings file: 716800 bytes"},
    };
    int nCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        qputenv("XDG_CONFIG_HOME", m_Config.filePath(QString::number(++nCase)).toUtf8());
        ASSERT_TRUE(CreateDataFolder());
        const std::string path = ResolveFilePath(kSettingsFileName);
        ToneDefinition stored;  // what the window runs with when the file comes later
        stored.bWaveform = WF_TRIANGULAR;
        if (c.bWhileRunning)
            ASSERT_TRUE(WriteFileData(kSettingsFileName, &stored, TONE_DEFINITION_SIZE));
        else
            c.make(path);
        std::string bytesBefore;
        QString status;
        LTestMainWindow window;
        window.steps = [&](LTestMainWindow& w) {
            if (c.bWhileRunning) {
                c.make(path);
                ASSERT_TRUE(QTest::qWaitFor([&] { return w.StatusText().contains("not read"); }, 5000));
            }
            const ToneDefinition expected = c.bWhileRunning ? stored : ToneDefinition{};
            EXPECT_EQ(std::memcmp(&w.Definition(), &expected, sizeof expected), 0) << "taken from the file";
            status = w.StatusText();
            bytesBefore = ReadFileBytes(path);
            w.Pick(3042);
        };
        window.Run();
        EXPECT_EQ(status, QString("Stopped \u2014 Current.tdf was not read (%1) and will be left as it is.").arg(c.pszReason));
        EXPECT_EQ(ReadFileBytes(path), bytesBefore) << "overwritten";
        EXPECT_FALSE(bytesBefore.empty());
        ToneDefinition unsaved;
        ASSERT_TRUE(ReadFileData(L"Current-unsaved.tdf", &unsaved, TONE_DEFINITION_SIZE));
        EXPECT_EQ(unsaved.bWaveform, WF_SQUARE);
        EXPECT_EQ(unsaved.bToneCount, 1);
    }
}

TEST_F(MainWindowTest, PlaybackThatCannotStartShowsTheWarning)
{
    m_Script.m_bRefuseDirect = true;
    m_Script.m_bRefuseMapped = true;
    std::vector<LBoxSeen> boxes;
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        LDialogScript script({NoteBoxAndPressOk(&boxes), NoteBoxAndPressOk(&boxes)});
        w.Press(IDT_PLAY);
        EXPECT_FALSE(w.Player().IsPlaying());
        EXPECT_TRUE(w.Enabled(IDM_PLAY));
        EXPECT_FALSE(w.Enabled(IDM_STOP));
        w.Pick(IDM_PLAY);
    };
    window.Run();
    ASSERT_EQ(boxes.size(), 2u);
    for (const LBoxSeen& box : boxes) {
        EXPECT_EQ(box.caption, "Sound Play Error");
        EXPECT_EQ(box.text, "Unable to start playback.");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
    }
}

// File > Output Device lists the devices when it opens, radio-marks the one in use, restarts a
// playing sound on the one chosen and remembers it in the window's settings file; a remembered
// device that is gone later means the default output, said once.
TEST_F(MainWindowTest, OutputDeviceMenuChoosesAndRemembersTheDevice)
{
    m_Script.m_devices = {{3, "USB Audio CODEC", "alsa_output.usb-codec", "alsa_output.usb-codec", false},
                          {7, "Speakers", "speakers", "speakers", true}};
    auto openMenu = [](LTestMainWindow& w) { return w.OpenSubmenu("Output Device"); };
    {
        LTestMainWindow window;
        window.steps = [&](LTestMainWindow& w) {
            EXPECT_EQ(openMenu(w), (QStringList{"Default Output", "USB Audio CODEC", "Speakers (default)"}));
            EXPECT_TRUE(w.Checked(IDM_OUTPUT_DEFAULT));
            w.Press(IDT_PLAY);
            ASSERT_EQ(Opens(), 1);
            EXPECT_EQ(m_Script.Opens().back().uDeviceID, 0u);
            w.Pick(IDM_OUTPUT_FIRST);
            EXPECT_TRUE(w.Player().IsPlaying()) << "restarted on the device chosen";
            ASSERT_EQ(Opens(), 2);
            EXPECT_EQ(m_Script.Opens().back().uDeviceID, WaveOutDeviceId(3));
            openMenu(w);
            EXPECT_TRUE(w.Checked(IDM_OUTPUT_FIRST));
            EXPECT_FALSE(w.Checked(IDM_OUTPUT_DEFAULT));
        };
        window.Run();
    }
    EXPECT_EQ(LWindowSettings().OutputDevice(), "alsa_output.usb-codec") << "remembered by its stable name";

    m_Script.Clear();
    m_Script.m_devices = {{7, "Speakers", "speakers", "speakers", true}};
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Press(IDT_PLAY);
        const QString note = QString::fromWCharArray(
            L"\u2014 The output device \"alsa_output.usb-codec\" is not available. The default output is used.");
        EXPECT_TRUE(w.StatusText().endsWith(note)) << w.StatusText().toStdString();
        w.Press(IDT_STOP);
        w.Press(IDT_PLAY);
        EXPECT_FALSE(w.StatusText().contains("not available")) << "said once";
        ASSERT_EQ(Opens(), 2);
        EXPECT_EQ(m_Script.Opens().back().uDeviceID, 0u) << "the default output";
        EXPECT_EQ(openMenu(w), (QStringList{"Default Output", "Speakers (default)"}));
        EXPECT_TRUE(w.Checked(IDM_OUTPUT_DEFAULT));
    };
    window.Run();
}

// Where the audio layer says the sound went (a user's move in a mixer, the server's when the device
// went) is the device in use: the menu marks it, the next Play plays there, the status line says
// it; the device gone and back again replaces the note that it is gone, the menu marking where the
// sound still plays.
TEST_F(MainWindowTest, TheSoundsMovesAreFollowed)
{
    m_Script.m_devices = {{3, "USB Audio CODEC", "usb", "usb", false}, {7, "Speakers", "speakers", "speakers", true}};
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        auto tell = [](const char* pszText, const char* pszDevice, bool bFollowsDefault) {
            WaveOutNotice({pszText, pszDevice, bFollowsDefault});
            // The notice is posted to the window, as from the backend's thread.
            MSG msg{};
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        };
        w.Press(IDT_PLAY);
        tell("the sound moved to the output device \"USB Audio CODEC\"", "usb", false);
        EXPECT_TRUE(w.StatusText().endsWith("The sound moved to the output device \"USB Audio CODEC\".")) << w.StatusText().toStdString();
        w.OpenSubmenu("Output Device");
        EXPECT_TRUE(w.Checked(IDM_OUTPUT_FIRST));
        w.Press(IDT_PLAY);
        ASSERT_EQ(Opens(), 2);
        EXPECT_EQ(m_Script.Opens().back().uDeviceID, WaveOutDeviceId(3)) << "the next Play plays where the sound went";

        tell("the output device \"USB Audio CODEC\" is gone; the sound moved to the default output", "", true);
        EXPECT_TRUE(w.StatusText().contains("is gone")) << w.StatusText().toStdString();
        tell("the output device \"USB Audio CODEC\" is back; the sound stays on \"Speakers\"", "speakers", true);
        EXPECT_FALSE(w.StatusText().contains("is gone")) << w.StatusText().toStdString();
        EXPECT_TRUE(w.StatusText().contains("is back")) << w.StatusText().toStdString();
        w.OpenSubmenu("Output Device");
        EXPECT_TRUE(w.Checked(IDM_OUTPUT_DEFAULT)) << "the sound plays on the default output, not on the device back";
        EXPECT_FALSE(w.Checked(IDM_OUTPUT_FIRST));
        w.Press(IDT_PLAY);
        ASSERT_EQ(Opens(), 3);
        EXPECT_EQ(m_Script.Opens().back().uDeviceID, 0u);
    };
    window.Run();
}

// ---- settings files under the user's names

// Writes the first nBytes of def's record to path (more: padded with 0xAB).
void WriteSettings(const QString& path, const ToneDefinition& def, qsizetype nBytes = TONE_DEFINITION_SIZE)
{
    QByteArray bytes(reinterpret_cast<const char*>(&def), TONE_DEFINITION_SIZE);
    bytes.resize(nBytes, '\xAB');
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Chooses path in a file dialog, as typed into its name field, and takes it.
LDialogScript::Action ChooseFile(const QString& path)
{
    return [path](QDialog* pDialog) {
        auto* pFiles = qobject_cast<QFileDialog*>(pDialog);
        ASSERT_NE(pFiles, nullptr);
        pFiles->selectFile(path);
        pDialog->accept();  // the file dialog's own accept, which checks the name typed
    };
}

// WM_COPYDATA as the program sends it to open a file; the window's answer.
LRESULT SendOpenFile(HWND hWnd, const std::wstring& name)
{
    COPYDATASTRUCT data{kCopyDataOpenFile, static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)),
                        const_cast<wchar_t*>(name.c_str())};
    return SendMessageW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// Drags files onto the window and drops them there, as the desktop does: the drop goes where the
// drag was taken. False when either was refused.
bool DropFiles(HWND hWnd, const QList<QUrl>& urls)
{
    QWidget* pTop = GetWindowWidget(hWnd)->window();
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pTop, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pTop, &drop);
    QCoreApplication::processEvents();  // the window opens what came after the drop has returned
    return drop.isAccepted();
}

std::wstring Wide(const QString& path)
{
    return WideFromFileName(QFile::encodeName(path).toStdString());
}

// Open... replaces the settings and restarts what plays; Save As writes the record where the user
// says; both name the file in the title and put it first in Recent, which the next start keeps;
// Current.tdf is still what the window saves at exit.
TEST_F(MainWindowTest, OpenSaveAsAndRecentFollowTheFileInUse)
{
    QTemporaryDir files;
    ToneDefinition square;
    square.bWaveform = WF_SQUARE;
    square.bToneCount = 3;
    const QString a = files.filePath("speaker check.tdf");
    WriteSettings(a, square);
    const QString b = files.filePath("sweep");
    {
        LTestMainWindow window;
        window.steps = [&](LTestMainWindow& w) {
            EXPECT_EQ(w.OpenSubmenu("Recent"), QStringList{"(none)"});
            EXPECT_FALSE(w.Enabled(IDM_RECENT_NONE));
            w.Pick(IDM_PLAY);
            LDialogScript script({ChooseFile(a), ChooseFile(b)});
            w.Pick(IDM_OPEN);
            EXPECT_EQ(w.Codes(), (std::vector<ParamCode>{256, 257, 258}));
            EXPECT_EQ(w.Row(0), "Square 1 Frequency | 1000.00Hz");
            EXPECT_EQ(w.Title(), "speaker check.tdf - Varnel Tone Generator");
            EXPECT_TRUE(w.Player().IsPlaying());
            EXPECT_EQ(Opens(), 2) << "the sound restarted with the file's settings";
            w.Pick(IDM_SWEEP_LOG);
            w.Pick(IDM_SAVE_AS);
            EXPECT_EQ(script.DialogsSeen(), 2);
            EXPECT_EQ(w.Title(), "sweep.tdf - Varnel Tone Generator") << "the dialog adds the extension";
            EXPECT_EQ(w.OpenSubmenu("Recent"), (QStringList{"1 " + b + ".tdf", "2 " + a}));
        };
        window.Run();
    }
    QFile saved(b + ".tdf");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(TONE_DEFINITION_SIZE));
    const ToneDefinition current = SavedSettings();
    EXPECT_EQ(std::memcmp(bytes.constData(), &current, TONE_DEFINITION_SIZE), 0);
    EXPECT_EQ(current.bWaveform, WF_SQUARE);
    EXPECT_EQ(current.wFlags, TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION);

    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        EXPECT_EQ(w.Title(), "Varnel Tone Generator") << "no file named at a start";
        EXPECT_EQ(w.OpenSubmenu("Recent").size(), 2);
        w.Pick(IDM_RECENT_FIRST + 1);
        EXPECT_EQ(w.Title(), "speaker check.tdf - Varnel Tone Generator");
        EXPECT_EQ(w.CheckedItems(), (std::vector<UINT>{2103, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3042}));
        EXPECT_EQ(w.OpenSubmenu("Recent"), (QStringList{"1 " + a, "2 " + b + ".tdf"})) << "the one opened moves first";
    };
    window.Run();
}

// WM_COPYDATA opens a file as Open... does and answers TRUE; Recent keeps the last five, each
// name byte for byte; a message that is not a whole zero-terminated name is refused unread.
TEST_F(MainWindowTest, CopyDataOpensFilesAndRecentKeepsTheLastFive)
{
    QTemporaryDir files;
    std::vector<QByteArray> names;
    for (int i = 0; i < 6; ++i) {
        ToneDefinition def;
        def.bToneCount = static_cast<BYTE>(i + 1);
        names.push_back(QFile::encodeName(files.path()) + "/" + QByteArray::number(i) + ".tdf");
        WriteSettings(QFile::decodeName(names.back()), def);
    }
    // A name that is no UTF-8 and holds an access mark.
    names.push_back(QFile::encodeName(files.path()) + "/R&D \xff.tdf");
    {
        ToneDefinition def;
        def.bWaveform = WF_WHITE_NOISE;
        std::ofstream(names.back().toStdString(), std::ios::binary).write(reinterpret_cast<const char*>(&def), 536);
    }
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        LDialogScript script({});
        for (const QByteArray& name : names)
            EXPECT_EQ(SendOpenFile(w.GetHandle(), WideFromFileName(name.toStdString())), TRUE) << name.data();
        EXPECT_EQ(w.Codes(), std::vector<ParamCode>{}) << "white noise has no rows";
        EXPECT_EQ(w.DocumentName(), WideFromFileName(names.back().toStdString()));
        const QStringList recent = w.OpenSubmenu("Recent");
        ASSERT_EQ(recent.size(), 5);
        EXPECT_TRUE(recent[0].startsWith("1 " + files.path() + "/R&D ")) << recent[0].toStdString();
        EXPECT_EQ(recent[4], "5 " + files.filePath("2.tdf"));

        const std::wstring name = WideFromFileName(names[0].toStdString());
        const std::pair<const char*, COPYDATASTRUCT> refused[] = {
            {"another request", {kCopyDataOpenFile + 1, static_cast<DWORD>((name.size() + 1) * 4),
                                 const_cast<wchar_t*>(name.c_str())}},
            {"no zero at the end", {kCopyDataOpenFile, static_cast<DWORD>(name.size() * 4),
                                    const_cast<wchar_t*>(name.c_str())}},
            {"part of a character", {kCopyDataOpenFile, static_cast<DWORD>((name.size() + 1) * 4 - 1),
                                     const_cast<wchar_t*>(name.c_str())}},
            {"no data", {kCopyDataOpenFile, 8, nullptr}},
        };
        for (const auto& [pszWhat, data] : refused)
            EXPECT_EQ(SendMessageW(w.GetHandle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), FALSE) << pszWhat;
        EXPECT_EQ(w.DocumentName(), WideFromFileName(names.back().toStdString()));
        EXPECT_EQ(script.DialogsSeen(), 0);
    };
    window.Run();
    const QList<QByteArray> kept = LWindowSettings().RecentFiles();
    ASSERT_EQ(kept.size(), 5);
    EXPECT_EQ(kept.front(), names.back()) << "byte for byte";
    ::unlink(names.back().constData());  // a name that is no UTF-8 is beyond QTemporaryDir
}

// One file named in several ways ("..", ".", a doubled slash, a link) is one entry in Recent, under
// its canonical name, also when the list already holds another spelling of it.
TEST_F(MainWindowTest, RecentKeepsOneEntryPerFile)
{
    QTemporaryDir files;
    ASSERT_TRUE(QDir(files.path()).mkdir("sub"));
    const QString x = files.filePath("sub/x.tdf");
    const QString y = files.filePath("y.tdf");
    WriteSettings(x, ToneDefinition{});
    WriteSettings(y, ToneDefinition{});
    ASSERT_TRUE(QFile::link(x, files.filePath("link.tdf")));
    const QString canonicalX = QFileInfo(x).canonicalFilePath();
    const QString canonicalY = QFileInfo(y).canonicalFilePath();
    LWindowSettings().SetRecentFiles({QFile::encodeName(files.path() + "/sub/../sub/x.tdf")});
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        for (const QString& name : {x, files.path() + "/sub/../sub/x.tdf", files.path() + "/./sub//x.tdf",
                                    files.filePath("link.tdf"), y, files.path() + "/sub/./x.tdf"}) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(SendOpenFile(w.GetHandle(), Wide(name)), TRUE);
        }
        EXPECT_EQ(w.OpenSubmenu("Recent").join('\n').toStdString(), ("1 " + canonicalX + "\n2 " + canonicalY).toStdString());
    };
    window.Run();
}

// A file the user names that cannot be read, or is no settings file (another size, fields no menu
// sets), is refused by every route in a box that names it and says why; the settings, title and
// Recent stay.
TEST_F(MainWindowTest, FilesThatAreNoSettingsAreRefusedAndTheSettingsStay)
{
    QTemporaryDir files;
    ToneDefinition square;
    square.bWaveform = WF_SQUARE;
    const QString big = files.filePath("tone.wav");
    WriteSettings(big, square, 537);
    const QString fifo = files.filePath("pipe.tdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A text of 33 bytes, and 536 bytes with a field no menu sets.
    const QString notes = files.filePath("notes.txt");
    WriteSettings(notes, square, 33);
    ToneDefinition tooMany;
    tooMany.bToneCount = 17;
    const QString fields = files.filePath("fields.tdf");
    WriteSettings(fields, tooMany);
    struct LCase {
        const char* pszRoute;
        QString name;
        QString reason;
    };
    const LCase cases[] = {
        {"open", big, "not a settings file: 537 bytes"},
        {"drop", big, "not a settings file: 537 bytes"},
        {"copy", big, "not a settings file: 537 bytes"},
        {"open", notes, "not a settings file: 33 bytes"},
        {"drop", fields, "not a settings file: tone count 17"},
        {"copy", notes, "not a settings file: 33 bytes"},
        {"copy", fifo, "not a regular file"},
        {"copy", files.filePath("gone.tdf"), "No such file or directory"},
        {"copy", files.path(), "Is a directory"},
        {"copy", "relative.tdf", "not an absolute file name"},
    };
    std::vector<LBoxSeen> boxes;
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        for (const LCase& c : cases) {
            SCOPED_TRACE(std::string(c.pszRoute) + " " + c.name.toStdString());
            const std::size_t nBoxes = boxes.size();
            if (std::string(c.pszRoute) == "open") {
                LDialogScript script({ChooseFile(c.name), NoteBoxAndPressOk(&boxes)});
                w.Pick(IDM_OPEN);
            } else if (std::string(c.pszRoute) == "drop") {
                LDialogScript script({NoteBoxAndPressOk(&boxes)});
                EXPECT_TRUE(DropFiles(w.GetHandle(), {QUrl::fromLocalFile(c.name)}));
            } else {
                LDialogScript script({NoteBoxAndPressOk(&boxes)});
                EXPECT_EQ(SendOpenFile(w.GetHandle(), Wide(c.name)), FALSE);
            }
            ASSERT_EQ(boxes.size(), nBoxes + 1);
            EXPECT_EQ(boxes.back().caption, "Varnel Tone Generator");
            EXPECT_EQ(boxes.back().icon, QMessageBox::Warning);
            EXPECT_EQ(boxes.back().text, "Cannot open " + c.name + ":\r\n" + c.reason);
            EXPECT_EQ(w.Codes(), std::vector<ParamCode>{PC_START_FREQ});
            EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 1000.00Hz");
            EXPECT_EQ(w.Title(), "Varnel Tone Generator");
        }
        EXPECT_EQ(w.OpenSubmenu("Recent"), QStringList{"(none)"});
    };
    window.Run();
    EXPECT_EQ(SavedSettings().bWaveform, WF_SINE);
}

// Dropping a settings file on the window opens it; a drag of anything but local files is not
// taken.
TEST_F(MainWindowTest, DroppedSettingsFileOpens)
{
    QTemporaryDir files;
    ToneDefinition pink;
    pink.bWaveform = WF_PINK_NOISE;
    const QString file = files.filePath("pink.tdf");
    WriteSettings(file, pink);
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        QWidget* pTop = GetWindowWidget(w.GetHandle())->window();
        QMimeData text;
        text.setText("pink.tdf");
        QDragEnterEvent enterText(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pTop, &enterText);
        EXPECT_FALSE(enterText.isAccepted());
        EXPECT_FALSE(DropFiles(w.GetHandle(), {QUrl::fromLocalFile(file), QUrl("https://example.org/a.tdf")}))
            << "not all local files";
        EXPECT_EQ(w.Title(), "Varnel Tone Generator");
        EXPECT_TRUE(DropFiles(w.GetHandle(), {QUrl::fromLocalFile(file)}));
        EXPECT_EQ(w.Title(), "pink.tdf - Varnel Tone Generator");
        EXPECT_EQ(w.CheckedItems(), (std::vector<UINT>{2101, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3047}));
    };
    window.Run();
    EXPECT_EQ(SavedSettings().bWaveform, WF_PINK_NOISE);
}

// The presets the build made, found beside the program as they are when installed: listed by
// name and each opened with its settings.
TEST_F(MainWindowTest, PresetsMenuOpensThePresetsMadeByTheBuild)
{
    struct LPresetCase {
        const char* pszName;
        std::vector<QString> rows;  // what the list shows, "label | value", first rows only
        std::vector<UINT> checked;
    };
    const LPresetCase cases[] = {
        {"1 kHz reference", {"Sine 1 Frequency | 1000.00Hz"}, {2101, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3041}},
        {"16-tone A major chord",
         {"Sine 1 Frequency | 110.00Hz", "Sine 2 Frequency | 138.59Hz", "Sine 3 Frequency | 164.81Hz",
          "Sine 4 Frequency | 220.00Hz"},
         {2116, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3041}},
        {"A4 440 Hz", {"Sine 1 Frequency | 440.00Hz"}, {2101, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3041}},
        {"Log sweep 20 Hz - 20 kHz, 10 s",
         {"Sine 1 Start Frequency | 20.00Hz", "Sine 1 End Frequency | 20000.00Hz", "Sine Duration | 10000ms"},
         {2101, IDM_SWEEP_LOG, IDM_MONO, 3041}},
        {"Pink noise", {}, {2101, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3047}},
        {"Stereo beat 440 Hz - 441 Hz",
         {"Sine 1 Left Frequency | 440.00Hz", "Sine 1 Right Frequency | 441.00Hz"},
         {2101, IDM_CONSTANT_CONTINUOUS, IDM_STEREO, 3041}},
        {"White noise", {}, {2101, IDM_CONSTANT_CONTINUOUS, IDM_MONO, 3046}},
    };
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        QStringList names;
        for (const LPresetCase& c : cases)
            names << c.pszName;
        ASSERT_EQ(w.OpenSubmenu("Presets"), names);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const LPresetCase& c = cases[i];
            SCOPED_TRACE(c.pszName);
            w.Pick(IDM_PRESET_FIRST + static_cast<UINT>(i));
            EXPECT_EQ(w.Title(), QString(c.pszName) + ".tdf - Varnel Tone Generator");
            for (std::size_t nRow = 0; nRow < c.rows.size(); ++nRow)
                EXPECT_EQ(w.Row(static_cast<int>(nRow)), c.rows[nRow]);
            EXPECT_EQ(w.CheckedItems(), c.checked);
        }
    };
    window.Run();
}

// The absolute folder the build installs the manual into.
QString DocFolder()
{
    return QStringLiteral(VT_DOC_DIR);
}

TEST_F(MainWindowTest, HelpAndAboutBoxes)
{
    std::vector<LBoxSeen> boxes;
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        LDialogScript script({NoteBoxAndPressOk(&boxes), NoteBoxAndPressOk(&boxes), NoteBoxAndPressOk(&boxes)});
        w.Pick(IDM_HELP);
        SendMessageW(w.GetHandle(), WM_HELP, 0, 0);
        w.Pick(IDM_ABOUT);
    };
    window.Run();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, "Varnel Tone Generator Help");
    EXPECT_EQ(boxes[1].text, boxes[0].text);
    // The three steps stay; the manual's sentence (broken before its address, which then never
    // wraps) points only to what is installed here: the README by its path and the manual pages.
    const QStringList help = boxes[0].text.split("\r\n");
    ASSERT_EQ(help.size(), 7);
    EXPECT_EQ(help[0], "Step 1. Select the tone type using the Tone menu.");
    EXPECT_EQ(help[1], "Step 2. Edit the details (frequency or duration) of the tone(s) by double-clicking on the "
                       "main list.");
    EXPECT_EQ(help[2], "Step 3. Click play.");
    EXPECT_EQ(help[3], "");
    EXPECT_EQ(help[4] + " " + help[5], "The full manual is installed with this program at " + DocFolder() + "/README.md.");
    EXPECT_EQ(help[6], "Manual pages: man varnel-tone-generator, man varnel-tone");
    EXPECT_FALSE(boxes[0].text.contains("Windows")) << "a Linux program's help";
    EXPECT_EQ(boxes[2].caption, "About Varnel Tone Generator");
    const QStringList about = boxes[2].text.split("\r\n");
    ASSERT_EQ(about.size(), 7);
    EXPECT_EQ(about[0], "Varnel Tone Generator");
    EXPECT_EQ(about[1], "Version: " VT_VERSION);
    EXPECT_EQ(about[3], "");
    EXPECT_EQ(about[4], "Manual: " + DocFolder() + "/README.md");
    EXPECT_EQ(about[6], "E-mail: none");
    for (const QString& line : about + help) {
        EXPECT_FALSE(line.contains("source folder") || line.contains("issue tracker")) << line.toStdString();
        EXPECT_FALSE(line.contains("2.00")) << line.toStdString();
    }
}

// A screen reader reads a shown menu item's words as its name and its keys as its shortcut, which
// the menu shows; a closed menu's items claim no key. A device name with "&" is shown and read as
// it is, not as an access letter.
TEST_F(MainWindowTest, MenuItemsAreNamedByTheirWordsAndDeviceNamesKeepTheirAmpersand)
{
    m_Script.m_devices = {{3, "Desk & Studio", "ALSA", "desk_studio", false}};
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        QMenu* pDevices = nullptr;
        for (QMenu* p : w.Menu()->findChildren<QMenu*>())
            if (QString(p->title()).remove('&') == "Output Device")
                pDevices = p;
        ASSERT_NE(pDevices, nullptr);
        // Name and shortcut of every item as a screen reader gets them with its menu shown.
        std::map<UINT, std::pair<QString, QString>> read;
        for (QMenu* pMenu : w.Menu()->findChildren<QMenu*>()) {
            emit pMenu->aboutToShow();
            QAccessibleInterface* pMenuReader = QAccessible::queryAccessibleInterface(pMenu);
            ASSERT_NE(pMenuReader, nullptr);
            for (int i = 0; i < pMenuReader->childCount(); ++i) {
                QAccessibleInterface* pItem = pMenuReader->child(i);
                const UINT nId = pMenu->actions().value(i)->property("vtCommand").toUInt();
                if (pItem != nullptr && nId != 0)
                    read[nId] = {pItem->text(QAccessible::Name), pItem->text(QAccessible::Accelerator)};
            }
        }
        const std::pair<UINT, std::pair<QString, QString>> expected[] = {
            {IDM_PLAY, {"Play", "Space"}},           {IDM_EXIT, {"Exit", "Ctrl+Q"}},
            {IDM_INCREASE, {"Increase Value", "Ctrl+Up"}}, {IDM_EDIT_VALUE, {"Edit Value...", "Enter"}},
            {IDM_HELP, {"Quick Start Guide..", "F1"}}, {IDM_OUTPUT_FIRST, {"Desk & Studio", ""}}};
        for (const auto& [nId, names] : expected) {
            EXPECT_EQ(read[nId].first, names.first) << nId;
            if (!names.second.isEmpty()) {
                EXPECT_EQ(read[nId].second, names.second) << nId;
            }
        }
        // Shown with the keys after the words; once the menu is closed the keys act through the
        // window alone.
        QAction* pPlay = w.Menu()->findChild<QAction*>(QStringLiteral("command:%1").arg(IDM_PLAY));
        ASSERT_NE(pPlay, nullptr);
        EXPECT_EQ(pPlay->shortcut().toString(), "Space");
        for (QMenu* pMenu : w.Menu()->findChildren<QMenu*>())
            emit pMenu->aboutToHide();
        EXPECT_TRUE(pPlay->shortcut().isEmpty());
        w.Key(Qt::Key_Space);
        EXPECT_TRUE(w.Player().IsPlaying()) << "Space plays";
        w.Key(Qt::Key_Space);
        EXPECT_FALSE(w.Player().IsPlaying()) << "Space stops";
        w.Pick(IDM_OUTPUT_FIRST);
    };
    window.Run();
    EXPECT_EQ(LWindowSettings().OutputDevice(), "desk_studio") << "remembered by its stable name";
}

// A long status text (a stereo sweep's frequencies, a note about a device) is cut to the window's
// width and never widens it; the whole text stays the line's text.
TEST_F(MainWindowTest, LongStatusTextsNeverWidenTheWindow)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        QWidget* pFrame = GetWindowWidget(w.GetHandle());
        pFrame->resize(360, 400);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int nWidth = pFrame->width();
        w.Pick(IDM_SWEEP_LOG);
        w.Pick(IDM_STEREO);
        w.Press(IDT_PLAY);
        w.ShowStatusNote(L"The output device \"A very long device name from a docking station's own sound card\" "
                         L"is not available. The default output is used.");
        QTest::qWait(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(pFrame->width(), nWidth);
        EXPECT_TRUE(w.StatusText().contains(" right")) << w.StatusText().toStdString();
        EXPECT_TRUE(w.StatusText().endsWith("The default output is used.")) << "the whole text is kept";
        auto* pLine = pFrame->findChild<QWidget*>(QStringLiteral("statusLine"));
        ASSERT_NE(pLine, nullptr);
        const QString shown = pLine->property("text").toString();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(pLine->fontMetrics().horizontalAdvance(shown), pLine->contentsRect().width());
        QAccessibleInterface* pReader = QAccessible::queryAccessibleInterface(pLine);
        ASSERT_NE(pReader, nullptr);
        EXPECT_EQ(pReader->role(), QAccessible::StatusBar);
        EXPECT_EQ(pReader->text(QAccessible::Name), w.StatusText()) << "a reader hears the whole text";
    };
    window.Run();
}

// Shrunk as far as it goes, the window still shows the toolbar's buttons, three rows and the
// status line.
TEST_F(MainWindowTest, TheSmallestWindowShowsToolbarThreeRowsAndStatus)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(IDM_SWEEP_LOG);  // four rows
        QWidget* pFrame = GetWindowWidget(w.GetHandle());
        pFrame->resize(40, 40);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::qWait(20);
        EXPECT_GT(pFrame->width(), 40);
        QTreeWidget* pTree = w.ListWidget();
        EXPECT_GE(pTree->viewport()->height(), 3 * pTree->sizeHintForRow(0));
        auto* pBar = pFrame->findChild<QToolBar*>();
        ASSERT_NE(pBar, nullptr);
        for (QAction* pAction : pBar->actions()) {
            if (QWidget* pButton = pBar->widgetForAction(pAction)) {
                EXPECT_TRUE(pButton->isVisible() && pBar->rect().contains(pButton->geometry()))
                    << pAction->objectName().toStdString();
            }
        }
        auto* pLine = pFrame->findChild<QWidget*>(QStringLiteral("statusLine"));
        ASSERT_NE(pLine, nullptr);
        EXPECT_GT(pLine->height(), 0);
        EXPECT_LE(pLine->mapTo(pFrame, QPoint(0, pLine->height())).y(), pFrame->height());
    };
    window.Run();
}

// From no current row, End goes to the last row, Page Down a page down, Down and Home to the first.
TEST_F(MainWindowTest, KeysFromNoCurrentRow)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(IDM_TONE_COUNT_1 + 15);
        w.Pick(IDM_SWEEP_LOG);
        w.Pick(IDM_STEREO);  // 65 rows
        QWidget* pFrame = GetWindowWidget(w.GetHandle());
        pFrame->resize(360, 240);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::qWait(20);
        QTreeWidget* pTree = w.ListWidget();
        const int nLast = pTree->topLevelItemCount() - 1;
        const int nPage = pTree->viewport()->height() / pTree->sizeHintForRow(0);
        ASSERT_LT(nPage, nLast) << "a page is less than the list";
        const std::pair<Qt::Key, int> cases[] = {
            {Qt::Key_End, nLast}, {Qt::Key_PageDown, nPage}, {Qt::Key_Down, 0}, {Qt::Key_Home, 0}};
        for (const auto& [key, nRow] : cases) {
            SCOPED_TRACE(key);
            pTree->clearSelection();
            pTree->selectionModel()->clearCurrentIndex();
            pTree->setFocus();
            w.Key(key);
            EXPECT_EQ(pTree->indexOfTopLevelItem(pTree->currentItem()), nRow);
            EXPECT_EQ(w.Selected(), 1);
            EXPECT_TRUE(pTree->topLevelItem(nRow)->isSelected());
        }
        EXPECT_EQ(pTree->accessibleName(), "Values");
        EXPECT_FALSE(pTree->accessibleDescription().isEmpty());
    };
    window.Run();
}

TEST_F(MainWindowTest, ColumnsFollowEveryResize)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        QWidget* pFrame = GetWindowWidget(w.GetHandle());
        for (int nWidth : {800, 250, 480}) {
            pFrame->resize(nWidth, 600);
            w.ExpectColumnsFit(nWidth == 800 ? "800 wide" : nWidth == 250 ? "250 wide" : "480 wide");
        }
        // 81 rows: a vertical scroll bar narrows the list, and still nothing scrolls sideways.
        for (UINT id : {2116u, IDM_SWEEP_LOG, IDM_STEREO, IDM_VARIABLE_AMPLITUDE})
            w.Pick(id);
        ASSERT_EQ(w.Codes().size(), 81u);
        QTRY_VERIFY(w.ListWidget()->verticalScrollBar()->isVisible());
        w.ExpectColumnsFit("81 rows");
        // A longer value widens its column.
        const int nBefore = static_cast<int>(SendMessageW(w.List(), LVM_GETCOLUMNWIDTH, 1, 0));
        w.ClickRow(0);
        LDialogScript script({TypeAndEnter("12345.67")});
        w.Pick(IDM_EDIT_VALUE);
        EXPECT_GT(SendMessageW(w.List(), LVM_GETCOLUMNWIDTH, 1, 0), nBefore);
        w.ExpectColumnsFit("a longer value");
    };
    window.Run();
}

// The status text while a timed sound plays, from the positions the player reports.
TEST_F(MainWindowTest, StatusLineFollowsThePlayer)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(IDM_SWEEP_LINEAR);  // 1000 Hz to 1000 Hz over a second
        w.Pick(IDM_PLAY);
        EXPECT_EQ(w.StatusText(), "Playing 0:00 of 0:01.0, now 1000.00Hz");
        w.OnPlayPosition(10000, 0);
        EXPECT_EQ(w.StatusText(), "Playing 0:01 of 0:01.0, now 1000.00Hz");
        w.ShowStatusNote(L"remembered device gone, using the default output");
        EXPECT_EQ(w.StatusText(), QString::fromWCharArray(L"Playing 0:01 of 0:01.0, now 1000.00Hz \u2014 remembered "
                                                          L"device gone, using the default output"));
        // A continuous sound: the time heard, with no length.
        w.Pick(IDM_CONSTANT_CONTINUOUS);
        EXPECT_EQ(w.StatusText(), "Playing 0:00");
        w.OnPlayPosition(612345, 0);
        EXPECT_EQ(w.StatusText(), "Playing 1:01");
        w.ShowStatusNote(L"remembered device gone, using the default output");
        w.Pick(IDM_STOP);
        EXPECT_TRUE(w.StatusText().startsWith("Stopped \u2014 remembered")) << "the note stays until the next Play";
        // Playback that ends on its own says why, until the next Play.
        for (auto [eFault, pszText] : {std::pair{PF_NOT_RESPONDING, "Stopped: the audio output stopped responding"},
                                       std::pair{PF_LOST, "Stopped: the audio output was lost"}}) {
            SCOPED_TRACE(pszText);
            w.Key(Qt::Key_Space);
            EXPECT_EQ(w.StatusText(), "Playing 0:00");
            w.OnPlayFault(eFault, 0);
            w.Player().Stop();
            EXPECT_EQ(w.StatusText(), pszText);
        }
        w.Key(Qt::Key_Space);
        EXPECT_EQ(w.StatusText(), "Playing 0:00") << "a new Play clears the reason";
    };
    window.Run();
}

TEST_F(MainWindowTest, KeysGiveTheirCommands)
{
    std::vector<LBoxSeen> boxes;
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(2103);
        w.Key(Qt::Key_Space);
        EXPECT_TRUE(w.Player().IsPlaying()) << "Space plays";
        w.Key(Qt::Key_Space);
        EXPECT_FALSE(w.Player().IsPlaying()) << "and stops";

        w.ClickRow(1);
        const std::pair<QKeyCombination, const char*> steps[] = {
            {QKeyCombination(Qt::ControlModifier, Qt::Key_Up), "1059.46Hz"},
            {QKeyCombination(Qt::Key_Plus), "1122.46Hz"},
            {QKeyCombination(Qt::ControlModifier, Qt::Key_Down), "1059.46Hz"},
            {QKeyCombination(Qt::Key_Minus), "1000.00Hz"},
        };
        for (const auto& [keys, value] : steps) {
            w.Key(keys.key(), keys.keyboardModifiers());
            EXPECT_EQ(w.Row(1).section(" | ", 1), value) << QKeySequence(keys).toString().toStdString();
        }
        w.Key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(w.Selected(), 3) << "Ctrl+A";
        {
            // Enter edits every selected row in turn, F2 as well.
            LDialogScript script({TypeAndEnter("440"), TypeAndEnter("550"), TypeAndEnter("660"),
                                  PressEscape()});
            w.Key(Qt::Key_Return);
            EXPECT_EQ(script.DialogsSeen(), 3);
            w.Key(Qt::Key_F2);
            EXPECT_EQ(script.DialogsSeen(), 4);
        }
        EXPECT_EQ(w.Row(2), "Sine 3 Frequency | 660.00Hz");
        {
            LDialogScript script({NoteBoxAndPressOk(&boxes)});
            w.Key(Qt::Key_F1);
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Varnel Tone Generator Help");
        {
            // Ctrl+O and Ctrl+Shift+S open the file dialogs.
            std::vector<QString> captions;
            auto noteAndCancel = [&captions](QDialog* pDialog) {
                captions.push_back(pDialog->windowTitle());
                auto* pFiles = qobject_cast<QFileDialog*>(pDialog);
                ASSERT_NE(pFiles, nullptr);
                EXPECT_EQ(pFiles->nameFilters(), (QStringList{"Settings files (*.tdf)", "All files (*)"}));
                pDialog->reject();
            };
            LDialogScript script({noteAndCancel, noteAndCancel});
            w.Key(Qt::Key_O, Qt::ControlModifier);
            w.Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(captions, (std::vector<QString>{"Open Settings", "Save Settings As"}));
        }

        // Alt+F opens File, F10 the first menu as well.
        QWidget* pFrame = GetWindowWidget(w.GetHandle());
        for (auto [key, modifiers] : {std::pair{Qt::Key_F, Qt::AltModifier}, std::pair{Qt::Key_F10, Qt::NoModifier}}) {
            QTest::keyClick(pFrame, key, modifiers);
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(pMenu, nullptr);
            EXPECT_EQ(pMenu->title(), "&File");
            pMenu->close();
        }
        w.Key(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(IsWindow(w.GetHandle())) << "Ctrl+Q closes through the message queue, as Exit does";
    };
    window.Run();
    EXPECT_EQ(window.events.back(), "destroyed, file written");
    EXPECT_DOUBLE_EQ(SavedSettings().dStartFreq[0], 440.0);
}

// A menu opened from the keyboard and closed with Escape (one for each menu open) leaves the menu
// bar holding the focus; the window's keys act then as ever, each with one owner: a key that an
// item also named was claimed twice, and neither acted.
TEST_F(MainWindowTest, KeysActAfterAMenuWasClosedWithEscape)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        QWidget* pFrame = GetWindowWidget(w.GetHandle());
        const struct {
            const char* pszName;
            QKeyCombination opening;
            Qt::Key submenu;  // an access letter pressed in the menu first opened
        } openings[] = {{"Alt+F", QKeyCombination(Qt::AltModifier, Qt::Key_F), Qt::Key_unknown},
                        {"F10", QKeyCombination(Qt::Key_F10), Qt::Key_unknown},
                        {"Alt+V", QKeyCombination(Qt::AltModifier, Qt::Key_V), Qt::Key_unknown},
                        {"Alt+F, O", QKeyCombination(Qt::AltModifier, Qt::Key_F), Qt::Key_O}};
        for (const auto& o : openings) {
            SCOPED_TRACE(o.pszName);
            QApplication::setActiveWindow(pFrame);
            QTest::keyClick(pFrame, o.opening.key(), o.opening.keyboardModifiers());
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            if (o.submenu != Qt::Key_unknown) {
                QWidget* pFirst = QApplication::activePopupWidget();
                QTest::keyClick(pFirst, o.submenu);
                QTRY_VERIFY(QApplication::activePopupWidget() != pFirst);
            }
            while (QWidget* pPopup = QApplication::activePopupWidget())
                QTest::keyClick(pPopup, Qt::Key_Escape);
            EXPECT_NE(qobject_cast<QMenuBar*>(QApplication::focusWidget()), nullptr) << "the bar keeps the focus";

            const bool bMuted = w.Monitor().IsMuted();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::ControlModifier);
            EXPECT_NE(w.Monitor().IsMuted(), bMuted) << "Ctrl+M";
            const bool bPlaying = w.Player().IsPlaying();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            EXPECT_NE(w.Player().IsPlaying(), bPlaying) << "Space";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // the bar lets go
        }
        w.Player().Stop();
    };
    window.Run();
}

TEST_F(MainWindowTest, DoubleClickOnOneOfSeveralSelectedRowsEditsThemAll)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        w.Pick(2103);
        w.ClickRow(0);
        w.ClickRow(2, Qt::ControlModifier);
        LDialogScript script({TypeAndEnter("300"), TypeAndEnter("500")});
        w.DoubleClickRow(2);
        EXPECT_EQ(script.DialogsSeen(), 2);
        EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 300.00Hz");
        EXPECT_EQ(w.Row(1), "Sine 2 Frequency | 1000.00Hz");
        EXPECT_EQ(w.Row(2), "Sine 3 Frequency | 500.00Hz");
        EXPECT_EQ(w.Selected(), 2);
    };
    window.Run();
}

// Each dialog shows its whole caption and leaves the row it edits in sight.
TEST_F(MainWindowTest, TheEditDialogShowsItsCaptionBesideItsRow)
{
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        for (UINT id : {2102u, IDM_SWEEP_LINEAR, IDM_STEREO})
            w.Pick(id);
        w.Key(Qt::Key_A, Qt::ControlModifier);
        std::vector<QString> captions;
        auto check = [&](QDialog* pDialog) {
            const int nRow = static_cast<int>(captions.size());
            SCOPED_TRACE(nRow);
            captions.push_back(pDialog->windowTitle());
            const int nCaption = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                                     .horizontalAdvance(pDialog->windowTitle());
            EXPECT_GT(pDialog->width(), nCaption);
            QTreeWidget* pTree = w.ListWidget();
            const QRect rcItem = pTree->visualItemRect(pTree->topLevelItem(nRow));
            const QRect rcRow(pTree->viewport()->mapToGlobal(rcItem.topLeft()), rcItem.size());
            EXPECT_FALSE(pDialog->frameGeometry().intersects(rcRow));
            QTest::keyClick(pDialog->focusWidget(), Qt::Key_Return);
        };
        LDialogScript script(std::deque<LDialogScript::Action>(9, check));
        w.Key(Qt::Key_Return);
        EXPECT_EQ(script.DialogsSeen(), 9);
        EXPECT_EQ(captions.front(), "Sine 1 Start Left Frequency");
        EXPECT_EQ(captions.back(), "Sine Duration");
    };
    window.Run();
}

TEST_F(MainWindowTest, TheWindowKeepsItsFrameBetweenStarts)
{
    QRect rcLeft;
    {
        LTestMainWindow window;
        window.steps = [&](LTestMainWindow& w) {
            QWidget* pFrame = GetWindowWidget(w.GetHandle());
            // Sixteen rows fit the first size without scrolling.
            w.Pick(2116);
            EXPECT_FALSE(w.ListWidget()->verticalScrollBar()->isVisible());
            pFrame->setGeometry(40, 50, 640, 420);
            rcLeft = pFrame->geometry();
        };
        window.Run();
    }
    const QString conf = m_Config.path() + "/varnel-tone-generator/varnel-tone-generator.conf";
    EXPECT_TRUE(QFileInfo::exists(conf));
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) { EXPECT_EQ(GetWindowWidget(w.GetHandle())->geometry(), rcLeft); };
    window.Run();
    EXPECT_EQ(SavedSettings().bToneCount, 16) << "the tone settings stay in Current.tdf";
}

TEST_F(MainWindowTest, TerminationSignalClosesDialogsAndTheWindowLikeExit)
{
    std::vector<std::string> events;
    LMainWindow window;
    LSignalCloser closer(&window);
    ASSERT_TRUE(closer.IsInstalled());
    bool bBoxClosed = false;
    QTimer::singleShot(0, [&] {
        SendMessageW(window.GetHandle(), WM_COMMAND, IDM_PLAY, 0);
        // The About box is open when the signal comes.
        QTimer::singleShot(50, [] { std::raise(SIGTERM); });
        SendMessageW(window.GetHandle(), WM_COMMAND, IDM_ABOUT, 0);
        bBoxClosed = true;
    });
    window.Run();
    EXPECT_TRUE(bBoxClosed);
    EXPECT_EQ(closer.SignalsSeen(), 1);
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_FALSE(window.Player().IsPlaying());
    EXPECT_TRUE(LTestMainWindow::SettingsFileExists());
}

}  // namespace

namespace {

// The program itself: a second start and the end of a session.
TEST(ProgramTest, SecondStartLeavesTheSettingsAloneAndSigtermSavesThem)
{
    PrepareWindowTests();  // a private runtime folder, inherited by the processes
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString folder = config.path() + "/varnel-tone-generator";
    const QString file = folder + "/Current.tdf";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // A short file: no flags, Square, three tones; the rest comes from the defaults.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x00\x00\x01\x03", 4));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString runtime = env.value("XDG_RUNTIME_DIR");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(VT_PROGRAM_PATH, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // Running once it answers other starts: its socket is in the runtime folder.
    QDeadlineTimer deadline(10000);
    while (QDir(runtime).entryList({"varnel-window-*"}, QDir::System).isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(deadline.hasExpired()) << "the first instance never listened";

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(VT_PROGRAM_PATH, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(QFileInfo(file).size(), 4) << "the second start writes nothing";
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    ToneDefinition saved;
    saved.bToneCount = 0;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(TONE_DEFINITION_SIZE)) << "saved at the signal";
    std::memcpy(static_cast<void*>(&saved), bytes.constData(), TONE_DEFINITION_SIZE);
    EXPECT_EQ(saved.bWaveform, WF_SQUARE);
    EXPECT_EQ(saved.bToneCount, 3);
    EXPECT_EQ(saved.dwDurationMs, 1000u);
}

}  // namespace
