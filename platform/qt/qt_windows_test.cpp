/*
 * Exercises a layer that offers Win32-style calls (windows, list views, menus, command bars,
 * dialogs, message boxes, the message loop, FindWindowW) on top of Qt widgets, and the per-window
 * local-socket link that lets a second process reach a running window. A fixture registers one
 * window class, whose procedure TestProc records WM_COMMAND, WM_NOTIFY and WM_COPYDATA into
 * globals, and a resource table keyed by a made-up instance handle. Each fixture test gets a fresh
 * top-level window in SetUp and loses it in TearDown. Tests drive the Qt widgets behind the
 * handles with QTest or by triggering actions, then check what TestProc recorded. The socket tests
 * use raw sockets, fork, ServerPath and SocketFolder, and run blocking clients on threads while
 * the main thread pumps the window's events.
 */
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <clocale>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <functional>
#include <poll.h>
#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/wide_text.h"
#include "platform/qt/qt_instance_link.h"
#include "platform/qt/qt_platform.h"
#include "platform/windows/window_backend.h"
#include "tests/support/dialog_script.h"
#include "tests/support/test_locale.h"

namespace {

// What the test window received: commands and notifications.
struct LReceived {
    UINT msg;
    UINT id;        // command id, or the sender's id of a notification
    UINT code;      // notification code, or the command's notification code
    // Row of an LVN_ITEMCHANGED notification; TestProc stores -1 for other notifications and 0 for
    // commands, so only item-change records carry a real row.
    int iItem;
    // Mask of what changed and the new state, copied only for LVN_ITEMCHANGED and left 0
    // otherwise.
    UINT uChanged;
    UINT uNewState;
};
// Appended to by TestProc in arrival order, cleared in SetUp and filtered by the fixture's
// Received.
std::vector<LReceived> g_received;
// When set, TestProc hands it every message at or above WM_USER instead of passing them to
// DefWindowProcW; SetUp resets it so one test's handler never sees another test's messages.
std::function<void(UINT)> g_onUserMessage;
// What WM_COPYDATA brought (its dwData and its data as wide text), and what the window answers.
struct LCopyData {
    ULONG_PTR dwData;
    std::wstring text;
};
// Filled by TestProc on WM_COPYDATA; SetUp does not clear it, so the link test clears it before
// each case.
std::vector<LCopyData> g_copyData;
// What TestProc returns for WM_COPYDATA, which the link reports back to its client as the number
// in "answered N".
LRESULT g_copyDataAnswer = TRUE;

// Window procedure of the registered test class: records the three message kinds it knows and
// returns 0 for commands and notifications, returns g_copyDataAnswer for WM_COPYDATA, routes user
// messages to g_onUserMessage when one is set, and leaves everything else to DefWindowProcW.
LRESULT TestProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        g_received.push_back({msg, LOWORD(wParam), HIWORD(wParam), 0, 0, 0});
        return 0;
    }
    if (msg == WM_NOTIFY) {
        // lParam points at the notification header and wParam carries the sending control's id,
        // which the list test expects to be 110.
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        LReceived r{msg, static_cast<UINT>(wParam), hdr->code, -1, 0, 0};
        if (hdr->code == LVN_ITEMCHANGED) {
            // For this code the same pointer is a full NMLISTVIEW, whose first member is the NMHDR
            // read above.
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            r.iItem = nm->iItem;
            r.uChanged = nm->uChanged;
            r.uNewState = nm->uNewState;
        }
        g_received.push_back(r);
        return 0;
    }
    if (msg == WM_COPYDATA) {
        const auto* pcds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // cbData counts bytes including the closing wide null, so dividing by sizeof(wchar_t) and
        // taking one away drops it; with a 4-byte wchar_t, "ab" arrives as 12 bytes, giving 3
        // units and a 2-character string.
        g_copyData.push_back({pcds->dwData, std::wstring(static_cast<const wchar_t*>(pcds->lpData),
                                                         pcds->cbData / sizeof(wchar_t) - 1)});
        return g_copyDataAnswer;
    }
    if (msg >= WM_USER && g_onUserMessage) {
        g_onUserMessage(msg);
        return 0;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// Used only as an opaque key: it names the resource table registered in SetUpTestSuite and is
// passed to window creation, LoadMenuW and the dialog calls.
const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(0x7357);

// Flat menu template: MF_POPUP opens a submenu whose items follow, and MF_END marks the last item
// of its level. The top level is File (Play, separator, Exit) and Tone (the Count submenu with 21
// to 23, a separator, Mono 31, Stereo 32, Variable 41); the radio tests rely on 21 to 23 and 31 to
// 32 forming ranges.
const MENUTEMPLATEITEM kMenu[] = {
    {MF_POPUP, 0, L"File"},
        {0, 11, L"Play"},
        {MF_SEPARATOR, 0, nullptr},
        {MF_END, 12, L"Exit"},
    {MF_POPUP | MF_END, 0, L"Tone"},
        {MF_POPUP, 0, L"Count"},
            {0, 21, L"1"}, {0, 22, L"2"}, {MF_END, 23, L"3"},
        {MF_SEPARATOR, 0, nullptr},
        {0, 31, L"Mono"},
        {0, 32, L"Stereo"},
        {MF_END, 41, L"Variable"},
};
// Command-bar description stored as RT_RCDATA 5 and read by SHCreateMenuBar for nToolBarId 5; its
// two rows refer to string ids 201 and 202, registered below as "File" and "Tone", the two
// menu-bar titles the menu-bar test expects.
const WORD kBarDescription[] = {
    5, 2,
    0xFFFE, 40000, TBSTATE_ENABLED, TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE, 201, 0, 0,
    0xFFFE, 40001, TBSTATE_ENABLED, TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE, 202, 0, 1,
};
// The edit box has id 100, which TestDialogProc fills and reads; OK comes before Cancel, and the
// Cancel case relies on that order when it clicks the second QPushButton.
const DLGITEMTEMPLATEW kDialogItems[] = {
    {L"EDIT", 100, L"", 2, 4, 104, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0},
    {L"BUTTON", IDOK, L"OK", 2, 18, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0},
    {L"BUTTON", IDCANCEL, L"Cancel", 56, 18, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0},
};
// A visible modal popup with a caption and the three items above; the menu-bar test passes the
// same instance, and the modal tests pass this template to DialogBoxIndirectParamW.
const DLGTEMPLATEW kDialog = {WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME, 0, 10, 14, 108, 36, nullptr,
                              nullptr, L"", 8, L"MS Sans Serif", 3, kDialogItems};

class QtWindowsTest : public ::testing::Test {
protected:
    // Runs once for the suite: the Qt platform must be ready before any window call, then the
    // class and the resource table are registered for every test.
    static void SetUpTestSuite()
    {
        EnsureQtPlatform();
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = L"QtTestWindow";
        RegisterClassW(&wc);

        // Static because the resource table keeps a pointer into this array, which must stay valid
        // after this function returns.
        static QByteArray s_Bitmap;
        // 32 by 16 pixels holds two 16 by 16 images side by side, which is what
        // CommandBar_AddBitmap(..., 1, 2, 16, 16) asks of bitmap 1.
        QImage strip(32, 16, QImage::Format_RGB32);
        strip.fill(Qt::gray);
        QBuffer buffer(&s_Bitmap);
        buffer.open(QIODevice::WriteOnly);
        strip.save(&buffer, "BMP");
        static const RESOURCEENTRY entries[] = {
            {RT_MENU, MAKEINTRESOURCEW(5), kMenu, sizeof(kMenu)},
            {RT_RCDATA, MAKEINTRESOURCEW(5), kBarDescription, sizeof(kBarDescription)},
            {RT_STRING, MAKEINTRESOURCEW(201), L"File", sizeof(L"File")},
            {RT_STRING, MAKEINTRESOURCEW(202), L"Tone", sizeof(L"Tone")},
            {RT_BITMAP, MAKEINTRESOURCEW(1), s_Bitmap.constData(), static_cast<DWORD>(s_Bitmap.size())},
        };
        // The count has to match the five entries above.
        RegisterResourceTable(kInstance, entries, 5);
    }

    void SetUp() override
    {
        // Recorded messages and the user-message hook start empty for each test.
        g_received.clear();
        g_onUserMessage = nullptr;
        m_hTop = CreateWindowExW(0, L"QtTestWindow", L"Test", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200,
                                 nullptr, nullptr, kInstance, nullptr);
        ASSERT_NE(m_hTop, nullptr);
        ShowWindow(m_hTop, SW_SHOW);
    }

    void TearDown() override
    {
        DestroyWindow(m_hTop);
        // Widgets queued for deferred deletion by DestroyWindow go now rather than during a later
        // test's event processing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MSG msg;
        // Drains posted messages, so a leftover post cannot reach the next test's window.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Returns the recorded messages of one kind and code in arrival order; WM_COMMAND with code 0
    // selects menu and toolbar commands.
    std::vector<LReceived> Received(UINT msg, UINT code) const
    {
        std::vector<LReceived> v;
        for (const LReceived& r : g_received) {
            if (r.msg == msg && r.code == code)
                v.push_back(r);
        }
        return v;
    }

    HWND m_hTop = nullptr;
};

// Appends a row: the index asked for is the current count, LVM_INSERTITEMW returns the row
// actually made, and that row's second column is then set through LVM_SETITEMW with iSubItem 1.
// code is kept as the item's lParam and comes back through LVIF_PARAM.
void InsertRow(HWND hList, LPCWSTR label, LPCWSTR value, LPARAM code)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<LPWSTR>(label);
    item.lParam = code;
    const auto nRow = static_cast<int>(SendMessageW(hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    LVITEMW text{};
    text.mask = LVIF_TEXT;
    text.iItem = nRow;
    text.iSubItem = 1;
    text.pszText = const_cast<LPWSTR>(value);
    SendMessageW(hList, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&text));
}

TEST_F(QtWindowsTest, ListViewRowsSelectionNotificationsAndFillingTheClientArea)
{
    RECT rc{};
    GetClientRect(m_hTop, &rc);
    // Sized to the client area at creation; the id 110 comes back as the sender id of its
    // WM_NOTIFY messages.
    HWND hList = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 0,
                                 rc.right, rc.bottom, m_hTop, reinterpret_cast<HMENU>(110), kInstance, nullptr);
    ASSERT_NE(hList, nullptr);
    // A report-style list view is backed by a QTreeWidget, and LVS_NOCOLUMNHEADER shows up as a
    // hidden header.
    auto* pTree = qobject_cast<QTreeWidget*>(GetWindowWidget(hList));
    ASSERT_NE(pTree, nullptr);
    EXPECT_TRUE(pTree->isHeaderHidden());

    LVCOLUMNW col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    col.pszText = const_cast<LPWSTR>(L"");
    col.cx = 168;
    // LVM_INSERTCOLUMNW returns the index of the new column: 0, then 1.
    EXPECT_EQ(SendMessageW(hList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col)), 0);
    col.cx = 72;
    col.iSubItem = 1;
    EXPECT_EQ(SendMessageW(hList, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)), 1);
    EXPECT_EQ(SendMessageW(hList, LVM_GETCOLUMNWIDTH, 0, 0), 168);
    EXPECT_EQ(SendMessageW(hList, LVM_GETCOLUMNWIDTH, 1, 0), 72);

    InsertRow(hList, L"Sine 1 Frequency", L"1000.00Hz", 256);
    InsertRow(hList, L"Sine 2 Frequency", L"440.13Hz", 257);
    InsertRow(hList, L"Duration", L"1000ms", 1536);
    ASSERT_EQ(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0), 3);

    // Four characters of room: "440.13Hz" comes back cut to three characters plus the terminator,
    // "440".
    wchar_t buffer[4];
    LVITEMW get{};
    get.mask = LVIF_TEXT | LVIF_PARAM;
    get.iItem = 1;
    get.iSubItem = 1;
    get.pszText = buffer;
    get.cchTextMax = 4;
    EXPECT_TRUE(SendMessageW(hList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
    EXPECT_EQ(get.lParam, 257);
    EXPECT_STREQ(buffer, L"440") << "at most cchTextMax - 1 characters";
    EXPECT_EQ(pTree->topLevelItem(1)->text(0), QStringLiteral("Sine 2 Frequency"));

    // The user selects the first row, then the third one as well.
    QCoreApplication::processEvents();
    QWidget* pViewport = pTree->viewport();
    // Row centres come from visualItemRect, which needs the rows laid out by the event processing
    // above; Ctrl keeps row 0 selected, so each click yields one LVN_ITEMCHANGED.
    QTest::mouseClick(pViewport, Qt::LeftButton, {}, pTree->visualItemRect(pTree->topLevelItem(0)).center());
    QTest::mouseClick(pViewport, Qt::LeftButton, Qt::ControlModifier,
                      pTree->visualItemRect(pTree->topLevelItem(2)).center());
    const auto changes = Received(WM_NOTIFY, LVN_ITEMCHANGED);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].id, 110u);
    EXPECT_EQ(changes[0].iItem, 0);
    EXPECT_EQ(changes[1].iItem, 2);
    for (const LReceived& r : changes) {
        EXPECT_EQ(r.uChanged & LVIF_STATE, LVIF_STATE);
        EXPECT_EQ(r.uNewState & LVIS_SELECTED, LVIS_SELECTED);
    }
    EXPECT_EQ(SendMessageW(hList, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(hList, LVM_GETITEMSTATE, 0, LVIS_SELECTED), static_cast<LRESULT>(LVIS_SELECTED));
    // Row 1 was never clicked, so its selected bit reads 0.
    EXPECT_EQ(SendMessageW(hList, LVM_GETITEMSTATE, 1, LVIS_SELECTED), 0);

    // The double click on row 1 must yield exactly one NM_DBLCLK from control 110.
    QTest::mouseDClick(pViewport, Qt::LeftButton, Qt::ControlModifier,
                       pTree->visualItemRect(pTree->topLevelItem(1)).center());
    ASSERT_EQ(Received(WM_NOTIFY, NM_DBLCLK).size(), 1u);
    EXPECT_EQ(Received(WM_NOTIFY, NM_DBLCLK)[0].id, 110u);

    // The user makes the window larger: the list keeps covering the client area.
    MoveWindow(m_hTop, 0, 0, 500, 420, TRUE);
    // Lets the resize reach the child list before its geometry is compared with the new client
    // rectangle.
    QCoreApplication::processEvents();
    RECT client{};
    GetClientRect(m_hTop, &client);
    EXPECT_EQ(pTree->geometry(), QRect(0, 0, client.right, client.bottom));
    EXPECT_GT(client.right, rc.right);

    // Removing every row also leaves no selection behind.
    EXPECT_TRUE(SendMessageW(hList, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(hList, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(QtWindowsTest, MenuItemsAreFoundByCommandInAnySubmenu)
{
    HMENU hMenu = LoadMenuW(kInstance, MAKEINTRESOURCEW(5));
    ASSERT_NE(hMenu, nullptr);
    // Two top-level popups; lookups by command below still find ids nested two levels down, such
    // as 22 in Tone, Count.
    EXPECT_EQ(GetMenuItemCount(hMenu), 2);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(hMenu, 0)), 3) << "Play, separator, Exit";
    EXPECT_EQ(GetMenuState(hMenu, 22, MF_BYCOMMAND), 0u) << "stored enabled and without a check mark";

    // EnableMenuItem returns the previous state: enabled before graying, grayed before enabling
    // again.
    EXPECT_EQ(EnableMenuItem(hMenu, 22, MF_BYCOMMAND | MF_GRAYED), static_cast<DWORD>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(hMenu, 22, MF_BYCOMMAND | MF_ENABLED), static_cast<DWORD>(MF_GRAYED));
    // No MF_BYPOSITION here, so 11 is taken as a command id just as with MF_BYCOMMAND.
    EnableMenuItem(hMenu, 11, MF_GRAYED);
    EXPECT_EQ(GetMenuState(hMenu, 11, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));

    // Every item of the range 21 to 23 gets the radio type, and only 22 gets the check mark.
    EXPECT_TRUE(CheckMenuRadioItem(hMenu, 21, 23, 22, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(hMenu, 22, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK));
    EXPECT_EQ(GetMenuState(hMenu, 21, MF_BYCOMMAND), static_cast<UINT>(MFT_RADIOCHECK));
    EXPECT_TRUE(CheckMenuRadioItem(hMenu, 21, 23, 23, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(hMenu, 22, MF_BYCOMMAND) & MF_CHECKED, 0u) << "one radio mark per range";
    EXPECT_EQ(GetMenuState(hMenu, 23, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));

    // CheckMenuItem returns the previous check state; flags of 0 mean unchecked.
    EXPECT_EQ(CheckMenuItem(hMenu, 41, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(hMenu, 41, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(hMenu, 41, MF_BYCOMMAND | 0), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(hMenu, 41, MF_BYCOMMAND), 0u);

    // An id found in no submenu gives -1 from both calls.
    EXPECT_EQ(EnableMenuItem(hMenu, 99, MF_GRAYED), static_cast<DWORD>(-1));
    EXPECT_EQ(GetMenuState(hMenu, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
    DestroyMenu(hMenu);
}

TEST_F(QtWindowsTest, MenuBarFromTheDescriptionWithToolbarButtonsSendingCommands)
{
    SHMENUBARINFO mbi{};
    mbi.cbSize = 32;
    mbi.hwndParent = m_hTop;
    // Id 5 selects both the RT_MENU and the RT_RCDATA resources registered in SetUpTestSuite.
    mbi.nToolBarId = 5;
    mbi.hInstRes = kInstance;
    ASSERT_TRUE(SHCreateMenuBar(&mbi));
    ASSERT_NE(mbi.hwndMB, nullptr);

    QWidget* pTop = GetWindowWidget(m_hTop);
    auto* pMenuBar = pTop->findChild<QMenuBar*>();
    ASSERT_NE(pMenuBar, nullptr);
    ASSERT_EQ(pMenuBar->actions().size(), 2);
    EXPECT_EQ(pMenuBar->actions()[0]->text(), QStringLiteral("File"));
    EXPECT_EQ(pMenuBar->actions()[1]->text(), QStringLiteral("Tone"));
    // The menu handle is the root QMenu itself, so a submenu handle can be compared with the QMenu
    // of a menu-bar action.
    auto hMenu = reinterpret_cast<HMENU>(SendMessageW(mbi.hwndMB, SHCMBM_GETMENU, 0, 0));
    ASSERT_NE(hMenu, nullptr);
    EXPECT_EQ(reinterpret_cast<QMenu*>(GetSubMenu(hMenu, 1)), pMenuBar->actions()[1]->menu());

    // Adds two 16 by 16 images from bitmap 1 and returns the index of the first, 0.
    EXPECT_EQ(CommandBar_AddBitmap(mbi.hwndMB, kInstance, 1, 2, 16, 16), 0);
    const TBBUTTON buttons[] = {
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {0, 0}, 0, -1},
        {0, 301, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0, -1},
        {1, 302, TBSTATE_ENABLED, TBSTYLE_BUTTON, {0, 0}, 0, -1},
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {0, 0}, 0, 0},
    };
    // The bar already counts the description's two buttons, so four more make six; only these four
    // become QToolBar actions, while the first two stay menu-bar titles.
    SendMessageW(mbi.hwndMB, TB_ADDBUTTONS, 4, reinterpret_cast<LPARAM>(buttons));
    EXPECT_EQ(SendMessageW(mbi.hwndMB, TB_BUTTONCOUNT, 0, 0), 6);
    auto* pToolBar = pTop->findChild<QToolBar*>();
    ASSERT_NE(pToolBar, nullptr);
    ASSERT_EQ(pToolBar->actions().size(), 4);
    EXPECT_TRUE(pToolBar->actions()[0]->isSeparator());
    EXPECT_TRUE(pToolBar->actions()[3]->isSeparator());
    // The third action is button 302, which uses image 1.
    EXPECT_FALSE(pToolBar->actions()[2]->icon().isNull());
    // The toolbar sits under the menu bar.
    EXPECT_GT(pToolBar->mapTo(pTop, QPoint(0, 0)).y(), pMenuBar->mapTo(pTop, QPoint(0, 0)).y());

    QCoreApplication::processEvents();
    // Clicking button 302 sends WM_COMMAND 302 to the top window, the first of the three commands
    // checked below.
    QTest::mouseClick(pToolBar->widgetForAction(pToolBar->actions()[2]), Qt::LeftButton);
    // A checked radio item chosen again keeps its mark until the program changes it.
    CheckMenuRadioItem(hMenu, 31, 32, 31, MF_BYCOMMAND);
    auto* pRoot = reinterpret_cast<QMenu*>(hMenu);
    // Menu actions carry the object name "command:<id>", so findChild reaches them in any submenu.
    pRoot->findChild<QAction*>(QStringLiteral("command:32"))->trigger();
    pRoot->findChild<QAction*>(QStringLiteral("command:31"))->trigger();
    const auto commands = Received(WM_COMMAND, 0);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].id, 302u);
    EXPECT_EQ(commands[1].id, 32u);
    EXPECT_EQ(commands[2].id, 31u);
    EXPECT_EQ(GetMenuState(hMenu, 31, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(hMenu, 32, MF_BYCOMMAND) & MF_CHECKED, 0u);

    EXPECT_TRUE(DestroyWindow(mbi.hwndMB));
    // The menu bar goes away only after the deferred deletions run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pTop->findChild<QMenuBar*>(), nullptr);
}

// The test dialog: keeps WM_INITDIALOG's parameter, ends with the button's id and reads the
// edit box with a small buffer on OK.
struct LDialogRun {
    // The lParam WM_INITDIALOG brought, here the last argument of DialogBoxIndirectParamW.
    LPARAM initParam = 0;
    // Four characters of room, so GetDlgItemTextW has to cut "typed".
    wchar_t szText[4] = {};
    UINT nReadLength = 0;
    // Stays -1 unless an OK or Cancel command reached TestDialogProc.
    LRESULT nModified = -1;
};
// Must point at a live LDialogRun before a dialog opens, since TestDialogProc writes through it
// unchecked.
LDialogRun* g_pRun = nullptr;

// Dialog procedure: on WM_INITDIALOG sets the caption and the edit text and returns TRUE; on OK or
// Cancel records the edit box's modified flag and text, then ends with 11 for OK or 22 for Cancel;
// everything else returns FALSE for default handling.
BOOL TestDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        g_pRun->initParam = lParam;
        SetWindowTextW(hDlg, L"Caption");
        SetDlgItemTextW(hDlg, 100, L"start");
        // Selects characters 0 to 5, all of "start", so typing replaces it and the box ends up
        // holding "typed".
        SendDlgItemMessageW(hDlg, 100, EM_SETSEL, 0, 5);
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        g_pRun->nModified = SendDlgItemMessageW(hDlg, 100, EM_GETMODIFY, 0, 0);
        // A four-character buffer takes at most three: "typed" comes back as "typ" with a length
        // of 3.
        g_pRun->nReadLength = GetDlgItemTextW(hDlg, 100, g_pRun->szText, 4);
        EndDialog(hDlg, LOWORD(wParam) == IDOK ? 11 : 22);
        return TRUE;
    }
    return FALSE;
}

TEST_F(QtWindowsTest, DialogFromTemplateEndsAsTheUserChooses)
{
    struct LCase {
        const char* name;
        std::function<void(QDialog*)> act;
        INT_PTR nResult;
    };
    const LCase cases[] = {
        {"Enter presses OK", TypeAndEnter(QString()), 11},
        {"Escape presses Cancel", PressEscape(), 22},
        {"the Cancel button", [](QDialog* d) { d->findChildren<QPushButton*>()[1]->click(); }, 22},
        {"the close box", [](QDialog* d) { d->close(); }, 22},
    };
    for (const LCase& c : cases) {
        SCOPED_TRACE(c.name);
        LDialogRun run;
        g_pRun = &run;
        QString caption;
        QString shown;
        // The callback gets the shown dialog, records its caption, types, reads the edit box and
        // then applies the case's way of ending it.
        LDialogScript script({[&](QDialog* pDialog) {
            caption = pDialog->windowTitle();
            // The whole starting text is selected and focused: typing replaces it.
            QTest::keyClicks(pDialog->focusWidget(), QStringLiteral("typed"));
            shown = pDialog->findChild<QLineEdit*>()->text();
            c.act(pDialog);
        }});
        // 1234 is passed as the init parameter and must reappear in run.initParam.
        const INT_PTR nResult = DialogBoxIndirectParamW(kInstance, &kDialog, m_hTop, TestDialogProc, 1234);
        EXPECT_EQ(nResult, c.nResult);
        EXPECT_EQ(run.initParam, 1234);
        EXPECT_EQ(caption, QStringLiteral("Caption"));
        EXPECT_EQ(shown, QStringLiteral("typed"));
        EXPECT_EQ(run.nModified, 1);
        EXPECT_EQ(run.nReadLength, 3u);
        EXPECT_STREQ(run.szText, L"typ");
        // No modal widget may remain after the call returns, whichever way the dialog ended.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // A null template fails at once with -1.
    EXPECT_EQ(DialogBoxIndirectParamW(kInstance, nullptr, m_hTop, TestDialogProc, 0), -1);
}

TEST_F(QtWindowsTest, PostedMessagesReachTheirWindowsDuringModalLoops)
{
    // A worker thread posts while a dialog is open, then while a message box is open; each
    // handler, running inside the modal loop, ends that loop.
    LDialogRun run;
    g_pRun = &run;
    HWND hDialog = nullptr;
    // WM_USER + 1 ends the dialog with 42; any other user message closes whatever modal widget is
    // active, here the message box.
    g_onUserMessage = [&](UINT msg) {
        if (msg == WM_USER + 1)
            EndDialog(hDialog, 42);
        else if (QWidget* pModal = QApplication::activeModalWidget())
            pModal->close();
    };
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    LDialogScript script({[&](QDialog* pModal) {
                              // EndDialog needs the handle, so the widget is mapped back to its
                              // window.
                              hDialog = GetWidgetWindow(pModal);
                              // The thread is joined before the callback returns, so the post is
                              // queued before the dialog's loop resumes; DialogBoxIndirectParamW
                              // can only return 42 if that loop dispatches it.
                              std::thread([this] { PostMessageW(m_hTop, WM_USER + 1, 0, 0); }).join();
                          },
                          [this, &icon](QDialog* pModal) {
                              icon = qobject_cast<QMessageBox*>(pModal)->icon();
                              std::thread([this] { PostMessageW(m_hTop, WM_USER + 2, 0, 0); }).join();
                          }});
    EXPECT_EQ(DialogBoxIndirectParamW(kInstance, &kDialog, m_hTop, TestDialogProc, 0), 42);
    // The box is closed by the handler, not by a button, and MB_OK still yields IDOK.
    EXPECT_EQ(MessageBoxW(m_hTop, L"Text", L"Caption", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(icon, QMessageBox::Warning);
}

// A post from another thread while GetMessageW waits only wakes the toolkit's loop; when the
// event that woke it opens a modal loop before GetMessageW looks again, the message is dispatched
// inside that loop all the same (and closes the box here).
TEST_F(QtWindowsTest, APostJustBeforeAModalLoopReachesItsWindowInThatLoop)
{
    bool bClosedByMessage = false;
    g_onUserMessage = [&](UINT msg) {
        if (msg != WM_USER + 3)
            return;
        if (QWidget* pModal = QApplication::activeModalWidget()) {
            bClosedByMessage = true;
            pModal->close();
        }
    };
    // Fires inside the GetMessageW wait below: the post from the thread lands, then the same
    // handler opens a box before GetMessageW looks at its queue again.
    QTimer::singleShot(5, [this] {
        std::thread([this] { PostMessageW(m_hTop, WM_USER + 3, 0, 0); }).join();
        QTimer::singleShot(5000, [] {  // a fault would leave the box open: close it to fail clearly
            if (QWidget* pModal = QApplication::activeModalWidget())
                pModal->close();
        });
        MessageBoxW(m_hTop, L"Text", L"Caption", MB_OK);
        PostMessageW(m_hTop, WM_USER + 4, 0, 0);  // ends the GetMessageW below
    });
    MSG msg{};
    // GetMessageW must return WM_USER + 4, posted after the box closed, because WM_USER + 3 was
    // dispatched to the hook inside the box's loop.
    EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 4);
    EXPECT_TRUE(bClosedByMessage) << "the message waited for the box to close";
}

TEST_F(QtWindowsTest, GetMessageRunsToolkitEventsUntilAPostArrives)
{
    bool bTimerRan = false;
    // The timer is due at 5 ms and the post at 100 ms, so bTimerRan is true only if GetMessageW
    // ran Qt events while it waited.
    QTimer::singleShot(5, [&bTimerRan] { bTimerRan = true; });
    std::thread poster([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PostMessageW(m_hTop, WM_USER + 7, 1, 2);
    });
    MSG msg{};
    EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(msg.message, WM_USER + 7);
    // The returned message keeps the window it was posted to.
    EXPECT_EQ(msg.hwnd, m_hTop);
    EXPECT_TRUE(bTimerRan);
}

// Class names match as ASCII whatever the user's language: under Turkish rules "I" and "i" are no
// pair, yet "QTTESTWINDOW" names the class registered as "QtTestWindow".
TEST_F(QtWindowsTest, ClassNamesMatchWithoutRegardToTheLocale)
{
    // UseTestLocale reports whether the locale could be applied; without it the case proves
    // nothing.
    if (!UseTestLocale("tr_TR.UTF-8"))
        GTEST_SKIP() << "no Turkish locale available";
    EXPECT_EQ(FindWindowW(L"QTTESTWINDOW", L"Test"), m_hTop);
    EXPECT_EQ(FindWindowW(L"qttestwindow", L"Test"), m_hTop);
    std::setlocale(LC_ALL, "C");
}

TEST_F(QtWindowsTest, SocketLeftByAnEndedProcessIsTakenOver)
{
    // A program that crashed leaves its socket file behind, bound by nobody.
    const std::wstring title = L"Stale " + std::to_wstring(getpid());
    // The path depends on both the class name and the title; the process id in the title keeps
    // concurrent runs apart.
    const QString path = LQtInstanceLink::ServerPath(QStringLiteral("QtTestWindow"), QString::fromStdWString(title));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    ASSERT_LT(static_cast<std::size_t>(bytes.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // bind creates the socket file; closing without listen leaves a file at the path that refuses
    // connections.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);

    // FindWindowW must not take a file nobody listens on for a window.
    EXPECT_EQ(FindWindowW(L"QtTestWindow", title.c_str()), nullptr) << "a dead socket is no window";
    // A window with that class and title has to take over the path despite the file left there.
    HWND hWnd = CreateWindowExW(0, L"QtTestWindow", title.c_str(), WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                                nullptr, nullptr, kInstance, nullptr);
    ShowWindow(hWnd, SW_SHOW);
    QLocalSocket probe;
    probe.connectToServer(path);
    EXPECT_TRUE(probe.waitForConnected(1000)) << "the new window answers on the old name";
    probe.abort();
    DestroyWindow(hWnd);
    QLocalSocket after;
    after.connectToServer(path);
    // After DestroyWindow nothing accepts at the path any more.
    EXPECT_FALSE(after.waitForConnected(200)) << "a destroyed window stops answering";
}

// ---- the single-instance socket: only a folder of this user alone, only a listener of this user

constexpr uid_t kOtherUser = 65534;  // "nobody": any user but ours will do

// XDG_RUNTIME_DIR as it was, back when the test ends.
class LRuntimeDirGuard {
public:
    // Remembers both whether the variable existed and its value, since set-but-empty and unset are
    // restored differently.
    LRuntimeDirGuard() : m_bWasSet(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), m_value(qgetenv("XDG_RUNTIME_DIR")) {}
    ~LRuntimeDirGuard()
    {
        if (m_bWasSet)
            qputenv("XDG_RUNTIME_DIR", m_value);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool m_bWasSet;
    QByteArray m_value;
};

// Makes a folder with exactly the given mode and owner: mkdir is filtered by the umask, so chmod
// sets the full mode afterwards, including bits like 01777; chown runs only for a foreign owner,
// which needs root. On failure the case is marked failed but the path is still returned.
QString MakeFolder(const QString& path, mode_t mode, uid_t owner = geteuid())
{
    const QByteArray name = QFile::encodeName(path);
    if (mkdir(name.constData(), 0700) != 0 || chmod(name.constData(), mode) != 0
        || (owner != geteuid() && chown(name.constData(), owner, static_cast<gid_t>(-1)) != 0))
        ADD_FAILURE() << "cannot make " << path.toStdString();
    return path;
}

struct LFolderCase {
    const char* pszName;
    bool bAsRoot;  // the case needs another user's folder
    // Makes the runtime folder (returns what XDG_RUNTIME_DIR says) and our own folder's place.
    std::function<QString(const QString& base, const QString& ownFolder)> make;
    // kRuntime: SocketFolder returns the runtime folder; kOwn: it returns the own folder, made
    // with mode 0700; kNone: it returns an empty string.
    enum { kRuntime, kOwn, kNone } expected;
};

TEST(InstanceLinkFolder, OnlyAFolderOfThisUserAloneHoldsTheSocket)
{
    const bool bRoot = geteuid() == 0;
    const LFolderCase cases[] = {
        {"private runtime folder", false, [](const QString& b, const QString&) { return MakeFolder(b + "/run", 0700); },
         LFolderCase::kRuntime},
        {"no runtime folder named", false, [](const QString&, const QString&) { return QString(); }, LFolderCase::kOwn},
        {"runtime folder missing", false, [](const QString& b, const QString&) { return b + "/none"; },
         LFolderCase::kOwn},
        {"shared runtime folder, mode 1777", false,
         [](const QString& b, const QString&) { return MakeFolder(b + "/run", 01777); }, LFolderCase::kOwn},
        {"group may enter, mode 0750", false,
         [](const QString& b, const QString&) { return MakeFolder(b + "/run", 0750); }, LFolderCase::kOwn},
        {"symbolic link to a private folder", false,
         [](const QString& b, const QString&) {
             MakeFolder(b + "/real", 0700);
             QFile::link(b + "/real", b + "/run");
             return b + "/run";
         },
         LFolderCase::kOwn},
        {"relative name", false, [](const QString&, const QString&) { return QStringLiteral("run"); },
         LFolderCase::kOwn},
        {"runtime folder of another user", true,
         [](const QString& b, const QString&) { return MakeFolder(b + "/run", 0700, kOtherUser); },
         LFolderCase::kOwn},
        {"own folder taken by another user first", true,
         [](const QString&, const QString& own) {
             MakeFolder(own, 0700, kOtherUser);
             return QString();
         },
         LFolderCase::kNone},
        {"own folder open to others", false,
         [](const QString&, const QString& own) {
             MakeFolder(own, 0777);
             return QString();
         },
         LFolderCase::kNone},
        {"own folder a symbolic link", false,
         [](const QString& b, const QString& own) {
             MakeFolder(b + "/real", 0700);
             QFile::link(b + "/real", own);
             return QString();
         },
         LFolderCase::kNone},
    };
    for (const LFolderCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Cases needing another user's folder need chown, so they are skipped unless running as
        // root.
        if (c.bAsRoot && !bRoot)
            continue;
        // A fresh base folder per case keeps folders made by one case away from the next.
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        // The fallback folder lives under the base passed to SocketFolder and carries the
        // effective user id in its name.
        const QString own = base.path() + "/varnel-tone-generator-" + QString::number(geteuid());
        const QString runtime = c.make(base.path(), own);
        const QString folder = LQtInstanceLink::SocketFolder(runtime, base.path());
        switch (c.expected) {
        case LFolderCase::kRuntime:
            EXPECT_EQ(folder, runtime);
            break;
        case LFolderCase::kOwn: {
            EXPECT_EQ(folder, own);
            struct stat st {};
            // lstat, so an own folder that were a symbolic link would fail the S_ISDIR check below
            // rather than be followed.
            ASSERT_EQ(lstat(QFile::encodeName(own).constData(), &st), 0) << "our own folder is made";
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, geteuid());
            break;
        }
        case LFolderCase::kNone:
            EXPECT_EQ(folder, QString()) << "no link rather than an unsafe one";
            break;
        }
    }
}

TEST_F(QtWindowsTest, SharedRuntimeFolderIsNotUsed)
{
    LRuntimeDirGuard guard;
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // World-writable with the sticky bit, like a shared temporary folder.
    ASSERT_EQ(chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared.path()));
    const std::wstring title = L"Shared " + std::to_wstring(getpid());
    HWND hWnd = CreateWindowExW(0, L"QtTestWindow", title.c_str(), WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                                nullptr, nullptr, kInstance, nullptr);
    ShowWindow(hWnd, SW_SHOW);
    const QString path = LQtInstanceLink::ServerPath(QStringLiteral("QtTestWindow"), QString::fromStdWString(title));
    EXPECT_FALSE(path.startsWith(shared.path())) << path.toStdString();
    // Nothing may be created in the shared folder, socket files included, which is why System
    // entries are listed too.
    EXPECT_TRUE(QDir(shared.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    QLocalSocket probe;
    probe.connectToServer(path);
    EXPECT_TRUE(probe.waitForConnected(1000)) << "the window listens in a private folder instead";
    probe.abort();
    DestroyWindow(hWnd);
}

// A listener of another user at the window's socket path: it answers every request as a running
// window would, yet it is none of ours. Needs root, to make a process of another user.
TEST_F(QtWindowsTest, ListenerOfAnotherUserIsNoRunningWindow)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    const std::wstring title = L"Foreign " + std::to_wstring(getpid());
    // Computed before forking, so parent and child use the same path.
    const QString path = LQtInstanceLink::ServerPath(QStringLiteral("QtTestWindow"), QString::fromStdWString(title));
    ASSERT_FALSE(path.isEmpty());
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(name.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    // The child writes one byte once it listens; the parent waits for it before probing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bound by root in root's folder, then listening as the other user: the credentials a
        // client sees are those of the listen call.
        signal(SIGPIPE, SIG_IGN);  // a client that hangs up early must not end the listener
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // Group before user: once setuid drops root, setgid would no longer be allowed.
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || setgid(kOtherUser) != 0
            || setuid(kOtherUser) != 0 || listen(fd, 8) != 0)
            _exit(1);
        (void)!write(ready[1], "x", 1);
        // Answers anything with the text a running window gives to "raise", so only the peer's
        // user can tell it apart.
        for (;;) {
            const int c = accept(fd, nullptr, nullptr);
            if (c < 0)
                continue;
            char buffer[16];
            (void)!read(c, buffer, sizeof buffer);
            (void)!write(c, "raised\n", 7);
            close(c);
        }
    }
    // Closing the parent's write end lets read return 0 if the child exits before writing, making
    // bListening false.
    close(ready[1]);
    char c = 0;
    const bool bListening = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    // Kills and reaps the child on every way out of the test, including failed assertions that
    // return early.
    struct LEndChild {
        pid_t pid;
        ~LEndChild()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } endChild{child};
    ASSERT_TRUE(bListening);

    EXPECT_EQ(FindWindowW(L"QtTestWindow", title.c_str()), nullptr) << "another user's listener is no window of ours";
    HWND hWnd = CreateWindowExW(0, L"QtTestWindow", title.c_str(), WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                                nullptr, nullptr, kInstance, nullptr);
    ShowWindow(hWnd, SW_SHOW);
    QLocalSocket probe;
    probe.connectToServer(path);
    ASSERT_TRUE(probe.waitForConnected(1000));
    // The connected peer belongs to this user, so the new window replaced the foreign listener at
    // that path.
    EXPECT_TRUE(LQtInstanceLink::IsPeerSameUser(probe.socketDescriptor())) << "the new window took the name over";
    probe.abort();
    DestroyWindow(hWnd);
}

// ---- the link's requests, and what it does with connections that misbehave

// Runs fn (a client of the link) on a thread of its own while this thread runs the window's loop.
template <typename F>
auto WhileTheWindowRuns(F fn) -> decltype(fn())
{
    std::atomic<bool> bDone{false};
    decltype(fn()) result{};
    std::thread client([&] {
        result = fn();
        bDone = true;
    });
    // The link is served by this thread's event loop, so it is pumped in slices of up to 10 ms
    // until the client thread is done; a blocking client on this thread would never get an answer.
    while (!bDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    client.join();
    return result;
}

int ConnectTo(const QString& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // At most sun_path minus one bytes are copied, so the zeroed last byte keeps the path
    // terminated.
    std::memcpy(addr.sun_path, name.constData(), std::min(sizeof addr.sun_path - 1, static_cast<std::size_t>(name.size())));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    // A window that never closes a connection must not hang the test.
    const timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return fd;
}

// Sends request and its zero byte, and reads until the window closes the connection.
QByteArray Request(const QString& path, const QByteArray& request)
{
    const int fd = ConnectTo(path);
    if (fd < 0)
        return "no connection";
    // The zero byte ends the request for the link.
    const QByteArray bytes = request + '\0';
    QByteArray answer;
    // Only a send that takes the whole request leads to reading; MSG_NOSIGNAL turns a connection
    // the window already closed into an error instead of SIGPIPE.
    if (send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size()) {
        char buffer[256];
        ssize_t n = 0;
        // Stops at end of file, on an error, or when the five-second receive limit set in
        // ConnectTo runs out; an answer of "no connection" is kept apart from an empty one.
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, n);
    }
    close(fd);
    return answer;
}

// True while the window keeps its end of fd open.
bool StillHeld(int fd)
{
    // A zero timeout only looks: no readable data and no hang-up means 0 ready descriptors,
    // whereas a window that closed its end makes the descriptor readable with end of file.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

TEST_F(QtWindowsTest, LinkRequestsRaiseTheWindowAndHandItData)
{
    const std::wstring title = L"Requests " + std::to_wstring(getpid());
    HWND hWnd = CreateWindowExW(0, L"QtTestWindow", title.c_str(), WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                                nullptr, nullptr, kInstance, nullptr);
    ShowWindow(hWnd, SW_SHOW);
    const QString path = LQtInstanceLink::ServerPath(QStringLiteral("QtTestWindow"), QString::fromStdWString(title));
    // File names are bytes: a newline, a space and a byte that is no UTF-8 go as they are.
    const QByteArray oddName = QByteArrayLiteral("/tmp/a b\n\xff.tdf");
    // '/' plus PATH_MAX - 2 bytes gives PATH_MAX - 1 bytes, the longest name that fits PATH_MAX
    // with its terminator; with a PATH_MAX of 4096 that is 4095 bytes, and adding "yy" makes 4097,
    // which is refused.
    const QByteArray longest = '/' + QByteArray(PATH_MAX - 2, 'x');
    struct LCase {
        const char* pszName;
        QByteArray request;
        LRESULT answerOfWindow;
        QByteArray expected;
        QByteArray delivered;  // the name WM_COPYDATA brought; empty: none was sent
    };
    // Requests are "raise" or "copydata <number> <name>"; a delivered name is answered with
    // "answered N", N being the window's WM_COPYDATA result, and a refused request gets its
    // connection closed with no answer and no WM_COPYDATA.
    const LCase cases[] = {
        {"raise", "raise", TRUE, "raised\n", ""},
        {"a file name of odd bytes", "copydata 1448363078 " + oddName, TRUE, "answered 1\n", oddName},
        {"the window refuses the file", "copydata 7 /tmp/x.tdf", FALSE, "answered 0\n", "/tmp/x.tdf"},
        {"the longest file name", "copydata 7 " + longest, TRUE, "answered 1\n", longest},
        {"a file name beyond the longest", "copydata 7 " + longest + "yy", TRUE, "", ""},
        {"an unknown request", "open /tmp/x.tdf", TRUE, "", ""},
        {"no number", "copydata x /tmp/x.tdf", TRUE, "", ""},
    };
    for (const LCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        g_copyData.clear();
        g_copyDataAnswer = c.answerOfWindow;
        EXPECT_EQ(WhileTheWindowRuns([&] { return Request(path, c.request); }), c.expected);
        if (c.delivered.isEmpty()) {
            EXPECT_TRUE(g_copyData.empty());
            continue;
        }
        ASSERT_EQ(g_copyData.size(), 1u);
        // The number is the second space-separated word even when the name itself has a space,
        // since the split takes index 1.
        EXPECT_EQ(g_copyData[0].dwData, c.request.split(' ')[1].toULongLong());
        // The wide text is turned back into bytes and must match exactly, the newline and the
        // non-UTF-8 byte included.
        EXPECT_EQ(FileNameFromWide(g_copyData[0].text), c.delivered.toStdString());
    }
    DestroyWindow(hWnd);
}

TEST_F(QtWindowsTest, LinkHoldsFewConnectionsAndDropsSilentAndLongOnes)
{
    const std::wstring title = L"Caps " + std::to_wstring(getpid());
    HWND hWnd = CreateWindowExW(0, L"QtTestWindow", title.c_str(), WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                                nullptr, nullptr, kInstance, nullptr);
    ShowWindow(hWnd, SW_SHOW);
    const QString path = LQtInstanceLink::ServerPath(QStringLiteral("QtTestWindow"), QString::fromStdWString(title));

    // Many connections that say nothing: a few are held, the rest closed at once, and those held
    // are closed after a second.
    std::vector<int> idle = WhileTheWindowRuns([&] {
        std::vector<int> fds;
        // Forty connections made while the window's loop runs; all must connect, even those the
        // window closes at once.
        for (int i = 0; i < 40; ++i)
            fds.push_back(ConnectTo(path));
        return fds;
    });
    ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);
    // Gives the window time to accept and to close the connections it will not hold.
    QTest::qWait(300);
    const auto nHeld = std::count_if(idle.begin(), idle.end(), StillHeld);
    EXPECT_GE(nHeld, 1);
    EXPECT_LE(nHeld, kMaxLinkConnections);
    // Past the request deadline every silent connection must have been closed.
    QTest::qWait(kLinkRequestDeadlineMs + 300);
    EXPECT_EQ(std::count_if(idle.begin(), idle.end(), StillHeld), 0) << "silent connections are dropped";
    for (int fd : idle)
        close(fd);

    // A message without end: the window reads no more than a request's worth and hangs up.
    const std::size_t nSent = WhileTheWindowRuns([&] {
        const int fd = ConnectTo(path);
        const QByteArray chunk(64 * 1024, 'x');
        std::size_t nTotal = 0;
        ssize_t n = 0;
        // 64 KiB chunks up to a 64 MiB ceiling; the loop ends early when the window hangs up and
        // send fails, or when the five-second send limit expires.
        while (nTotal < 64u * 1024 * 1024
               && (n = send(fd, chunk.constData(), static_cast<std::size_t>(chunk.size()), MSG_NOSIGNAL)) > 0)
            nTotal += static_cast<std::size_t>(n);
        close(fd);
        return nTotal;
    });
    EXPECT_LT(nSent, 64u * 1024 * 1024) << "the window went on reading";

    // And it still answers.
    EXPECT_EQ(WhileTheWindowRuns([&] { return Request(path, "raise"); }), QByteArray("raised\n"));
    DestroyWindow(hWnd);
}

}  // namespace
