#include "app/main_window.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/signal_closer.h"
#include "app/window_settings.h"
#include "model/param_code.h"
#include "platform/files/file_api.h"
#include "platform/audio/wave_out_script.h"

namespace {

// The real main window; the test's steps run once its message loop is running, and Exit is
// always the last step.
class LTestMainWindow : public LMainWindow {
public:
    std::function<void(LTestMainWindow&)> steps;
    std::vector<std::string> events;

    void OnCreate() override
    {
        LMainWindow::OnCreate();
        QTimer::singleShot(0, GetWindowWidget(m_hWnd), [this] {
            // As on screen before the user's first click: the bars have been laid out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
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

    bool Enabled(UINT nId) const { return (GetMenuState(HMENU(Menu()), nId, MF_BYCOMMAND) & MF_GRAYED) == 0; }
    bool Checked(UINT nId) const { return (GetMenuState(HMENU(Menu()), nId, MF_BYCOMMAND) & MF_CHECKED) != 0; }
    // The checked items among the radio groups and the amplitude switch, in menu order.
    std::vector<UINT> CheckedItems() const
    {
        std::vector<UINT> ids;
        for (UINT id = IDM_TONES_FIRST; id <= IDM_TONES_LAST; ++id)
            if (Checked(id))
                ids.push_back(id);
        for (UINT id : {IDM_CONSTANT, IDM_CONSTANT_DURATION, IDM_SWEEP_LINEAR, IDM_SWEEP_LOG, IDM_MONO, IDM_STEREO,
                        IDM_VARIABLE_AMPLITUDE})
            if (Checked(id))
                ids.push_back(id);
        for (UINT id = IDM_WAVEFORM_FIRST; id <= IDM_WAVEFORM_LAST; ++id)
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

LDialogScript::Action TypeValueAndEnter(const QString& text)
{
    return [text](QDialog* pDialog) {
        QTest::keyClicks(pDialog->focusWidget(), text);
        QTest::keyClick(pDialog->focusWidget(), Qt::Key_Return);
    };
}

LDialogScript::Action PressEscape()
{
    return [](QDialog* pDialog) { QTest::keyClick(pDialog->focusWidget(), Qt::Key_Escape); };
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
        RECT rc{};
        GetClientRect(w.List(), &rc);
        const LRESULT nLabel = SendMessageW(w.List(), LVM_GETCOLUMNWIDTH, 0, 0);
        EXPECT_EQ(nLabel, rc.right * 70 / 100);
        EXPECT_EQ(SendMessageW(w.List(), LVM_GETCOLUMNWIDTH, 1, 0), rc.right - nLabel);
        // Menu 101 as stored until the first command: everything enabled, nothing checked.
        EXPECT_TRUE(w.Enabled(IDM_PLAY) && w.Enabled(IDM_STOP) && w.Enabled(IDM_EDIT_VALUE));
        EXPECT_TRUE(w.CheckedItems().empty());
        // Three menu buttons, then the six toolbar entries.
        EXPECT_EQ(SendMessageW(w.GetMenuBar(), TB_BUTTONCOUNT, 0, 0), 9);
        for (UINT id : {IDT_PLAY, IDT_STOP, IDT_INCREASE, IDT_DECREASE}) {
            auto* pAction = GetWindowWidget(w.GetHandle())->findChild<QAction*>(QStringLiteral("button:%1").arg(id));
            ASSERT_NE(pAction, nullptr);
            EXPECT_TRUE(pAction->isEnabled());
            EXPECT_FALSE(pAction->icon().isNull()) << id;
        }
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
        {"white noise, continuous", {3046}, {}, {2101, IDM_CONSTANT, IDM_MONO, 3046}},
        {"pink noise with a duration", {3047, IDM_CONSTANT_DURATION}, {PC_DURATION},
         {2101, IDM_CONSTANT_DURATION, IDM_MONO, 3047}},
        {"three tones, log sweep, stereo, variable amplitude",
         {2103, IDM_SWEEP_LOG, IDM_STEREO, IDM_VARIABLE_AMPLITUDE},
         {256, 768, 512, 1024, 1280, 257, 769, 513, 1025, 1281, 258, 770, 514, 1026, 1282, 1536},
         {2103, IDM_SWEEP_LOG, IDM_STEREO, IDM_VARIABLE_AMPLITUDE, 3041}},
        {"linear sweep adds the end frequency and the duration", {IDM_SWEEP_LINEAR}, {256, 768, 1536},
         {2101, IDM_SWEEP_LINEAR, IDM_MONO, 3041}},
        {"continuous afterwards removes both", {IDM_SWEEP_LINEAR, IDM_CONSTANT}, {256},
         {2101, IDM_CONSTANT, IDM_MONO, 3041}},
        {"variable amplitude twice", {IDM_VARIABLE_AMPLITUDE, IDM_VARIABLE_AMPLITUDE}, {256},
         {2101, IDM_CONSTANT, IDM_MONO, 3041}},
        {"sixteen tones, square, back to mono", {2116, 3042, IDM_STEREO, IDM_MONO},
         {256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271},
         {2116, IDM_CONSTANT, IDM_MONO, 3042}},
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

        // The toolbar's Increase with no row selected changes nothing but restarts the sound.
        w.Press(IDT_INCREASE);
        EXPECT_EQ(w.Row(0), "Sine 1 Frequency | 1000.00Hz");
        EXPECT_EQ(Opens(), 3);
        w.Press(IDT_DECREASE);
        EXPECT_EQ(Opens(), 4);

        // A setting while playing rebuilds the list and restarts with the new setting.
        w.Pick(IDM_STEREO);
        EXPECT_EQ(w.Codes(), (std::vector<ParamCode>{256, 512}));
        ASSERT_EQ(Opens(), 5);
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
        EXPECT_EQ(Opens(), 5);
        EXPECT_FALSE(w.Player().IsPlaying());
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
            LDialogScript script({TypeValueAndEnter("440")});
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
            LDialogScript script({TypeValueAndEnter("523.25")});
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

TEST_F(MainWindowTest, ToneCountFromAFileOutsideTheMenuChecksNoCountItem)
{
    ToneDefinition stored;
    stored.bToneCount = 40;
    ASSERT_TRUE(WriteFileData(kSettingsFileName, &stored, TONE_DEFINITION_SIZE));
    LTestMainWindow window;
    window.steps = [](LTestMainWindow& w) {
        EXPECT_EQ(w.Codes().size(), 16u) << "rows never go past the sixteen tones";
        w.ClickRow(0);
        EXPECT_EQ(w.CheckedItems(), (std::vector<UINT>{IDM_CONSTANT, IDM_MONO, 3041}));
    };
    window.Run();
    EXPECT_EQ(SavedSettings().bToneCount, 40) << "kept as loaded";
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
    m_Script.m_devices = {{3, "USB Audio CODEC", "ALSA", false}, {7, "pulse", "ALSA", true}};
    auto openMenu = [](LTestMainWindow& w) {
        QMenu* pMenu = nullptr;
        for (QMenu* p : w.Menu()->findChildren<QMenu*>())
            if (p->title() == "Output Device")
                pMenu = p;
        EXPECT_NE(pMenu, nullptr);
        QStringList texts;
        if (pMenu != nullptr) {
            emit pMenu->aboutToShow();
            for (QAction* pAction : pMenu->actions())
                texts << pAction->text();
        }
        return texts;
    };
    {
        LTestMainWindow window;
        window.steps = [&](LTestMainWindow& w) {
            EXPECT_EQ(openMenu(w), (QStringList{"Default Output", "USB Audio CODEC", "pulse"}));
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
    EXPECT_EQ(LWindowSettings().OutputDevice(), "USB Audio CODEC");

    m_Script.Clear();
    m_Script.m_devices = {{7, "pulse", "ALSA", true}};
    std::vector<LBoxSeen> boxes;
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        LDialogScript script({NoteBoxAndPressOk(&boxes)});
        w.Press(IDT_PLAY);
        w.Press(IDT_PLAY);
        ASSERT_EQ(Opens(), 2);
        EXPECT_EQ(m_Script.Opens().back().uDeviceID, 0u) << "the default output";
        EXPECT_EQ(openMenu(w), (QStringList{"Default Output", "pulse"}));
        EXPECT_TRUE(w.Checked(IDM_OUTPUT_DEFAULT));
    };
    window.Run();
    ASSERT_EQ(boxes.size(), 1u) << "said once";
    EXPECT_EQ(boxes[0].text, "The output device \"USB Audio CODEC\" is not available. The default output is used.");
}

TEST_F(MainWindowTest, HelpAndAboutBoxes)
{
    std::vector<LBoxSeen> boxes;
    LTestMainWindow window;
    window.steps = [&](LTestMainWindow& w) {
        LDialogScript script({NoteBoxAndPressOk(&boxes), NoteBoxAndPressOk(&boxes), NoteBoxAndPressOk(&boxes)});
        w.Pick(IDM_QUICK_START);
        SendMessageW(w.GetHandle(), WM_HELP, 0, 0);
        w.Pick(IDM_ABOUT);
    };
    window.Run();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, "Varnel Tone Generator Help");
    EXPECT_EQ(boxes[1].text, boxes[0].text);
    const QStringList help = boxes[0].text.split("\r\n");
    ASSERT_EQ(help.size(), 5);
    EXPECT_EQ(help[0], "Step 1. Select the tone type using the Tone menu.");
    EXPECT_EQ(help[2], "Step 3. Click play.");
    EXPECT_TRUE(help[4].startsWith("The full manual is available with the download of the Windows version of this "
                                   "software at "));
    EXPECT_TRUE(help[4].endsWith("."));
    EXPECT_EQ(boxes[2].caption, "About Varnel Tone Generator");
    const QStringList about = boxes[2].text.split("\r\n");
    ASSERT_EQ(about.size(), 6);
    EXPECT_EQ(about[0], "Varnel Tone Generator");
    EXPECT_EQ(about[1], "Version: 2.00");
    EXPECT_EQ(about[3], "");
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
