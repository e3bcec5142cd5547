/*
 * Gives the shell's menu bar a desktop form. SHCreateMenuBar reads a resource that describes a
 * menu and its buttons, creates the bar window, and creates an LQtMenuBar that puts a QMenuBar
 * and, when first needed, a QToolBar into the frame. Menu choices and button clicks reach the
 * frame as WM_COMMAND, and a submenu about to open first sends WM_INITMENUPOPUP. Toolbar pictures
 * are cut from bitmap strips, may get denser versions or theme icons later, and the actions
 * showing them are remembered so that a replaced picture reaches them. MenuBarProc and the
 * CommandBar functions find the object through the bar's window.
 */
#include "platform/qt/qt_menu_bar.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_top_level.h"
#include "platform/windows/window_registry.h"

// Defined with the menu functions: the item's command id, putting back the check state the program
// set, and showing or hiding an item's shortcut keys.
UINT GetMenuActionId(const QAction* pAction);
void RestoreMenuActionCheck(QAction* pAction);
void ShowMenuKeys(QMenu* pMenu, bool bShown);

// The QMenuBar is parented to the frame's widget and added as a bar only when the frame is an
// LQtTopLevel.
LQtMenuBar::LQtMenuBar(HWND hWnd, HWND hFrame, HMENU hMenu) : m_hWnd(hWnd), m_hFrame(hFrame), m_hMenu(hMenu)
{
    auto* pFrame = qobject_cast<LQtTopLevel*>(GetWindowWidget(hFrame));
    m_pMenuBar = new QMenuBar(pFrame);
    m_pMenuBar->setNativeMenuBar(false);  // inside the window, as on the device
    m_pMenuBar->setObjectName(QStringLiteral("menuBar"));
    if (pFrame != nullptr)
        pFrame->AddBar(m_pMenuBar);
    // The HMENU is the QMenu itself, as LoadMenuW makes it; a null menu connects nothing.
    ConnectItems(reinterpret_cast<QMenu*>(hMenu));
}

// A boolean property marks each menu and item once it is connected, so reopening a menu never
// connects anything twice. On show, WM_INITMENUPOPUP comes first so the program can change the
// items, and only then are new items connected and their keys shown.
void LQtMenuBar::ConnectItems(QMenu* pMenu)
{
    if (pMenu == nullptr)
        return;
    // Items the program adds while the menu opens are connected then: each item and menu once.
    constexpr const char* kConnected = "vtConnected";
    if (!pMenu->property(kConnected).toBool()) {
        pMenu->setProperty(kConnected, true);
        // The top menu gets no show or hide handlers; only its submenus send WM_INITMENUPOPUP.
        if (pMenu != reinterpret_cast<QMenu*>(m_hMenu)) {
            connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] {
                SendMessageW(m_hFrame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(pMenu), 0);
                ConnectItems(pMenu);
                ShowMenuKeys(pMenu, true);
            });
            connect(pMenu, &QMenu::aboutToHide, this, [pMenu] { ShowMenuKeys(pMenu, false); });
        }
    }
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->menu() != nullptr) {
            ConnectItems(pAction->menu());
        } else if (!pAction->isSeparator() && !pAction->property(kConnected).toBool()) {
            pAction->setProperty(kConnected, true);
            connect(pAction, &QAction::triggered, this, [this, pAction] {
                // The check state is put back before the command is sent, so a CheckMenuItem made
                // by the program's handler is the state that remains.
                RestoreMenuActionCheck(pAction);
                SendCommand(GetMenuActionId(pAction));
            });
        }
    }
}

// The bars are QPointers, so they are null if the frame has already deleted them, and deleting
// null does nothing.
LQtMenuBar::~LQtMenuBar()
{
    delete m_pToolBar;
    delete m_pMenuBar;
    DestroyMenu(m_hMenu);
}

void LQtMenuBar::SendCommand(UINT uCommand)
{
    // Command 0 is ignored; the zero high word of wParam marks the command as coming from a menu.
    if (uCommand != 0)
        SendMessageW(m_hFrame, WM_COMMAND, MAKELONG(static_cast<WORD>(uCommand), 0), 0);
}

// A button with a submenu opens it; a button without one sends uCommand. Both kinds count toward
// ButtonCount.
void LQtMenuBar::AddMenuButton(const QString& text, HMENU hSubMenu, UINT uCommand)
{
    auto* pSub = reinterpret_cast<QMenu*>(hSubMenu);
    QAction* pAction = m_pMenuBar->addAction(text);
    if (pSub != nullptr) {
        pAction->setMenu(pSub);
    } else {
        connect(pAction, &QAction::triggered, this, [this, uCommand] { SendCommand(uCommand); });
    }
    ++m_nButtons;
}

QToolBar* LQtMenuBar::ToolBar()
{
    // Created on first use, under the menu bar in the frame, with 16-by-16 icons.
    if (m_pToolBar == nullptr) {
        auto* pFrame = qobject_cast<LQtTopLevel*>(GetWindowWidget(m_hFrame));
        m_pToolBar = new QToolBar(pFrame);
        m_pToolBar->setObjectName(QStringLiteral("toolBar"));
        m_pToolBar->setMovable(false);
        m_pToolBar->setFloatable(false);
        m_pToolBar->setIconSize(QSize(16, 16));
        if (pFrame != nullptr)
            pFrame->AddBar(m_pToolBar);
    }
    return m_pToolBar;
}

namespace {

// Light grey is a strip's background, drawn as the button face: it becomes transparent.
QImage PicturesOf(const QImage& strip)
{
    QImage pictures = strip.convertToFormat(QImage::Format_ARGB32);
    // Only an exact match turns transparent: (192,192,192) does, (191,192,192) does not.
    const QRgb background = qRgb(192, 192, 192);
    for (int y = 0; y < pictures.height(); ++y) {
        auto* pLine = reinterpret_cast<QRgb*>(pictures.scanLine(y));
        for (int x = 0; x < pictures.width(); ++x) {
            if (pLine[x] == background)
                pLine[x] = qRgba(0, 0, 0, 0);
        }
    }
    return pictures;
}

}  // namespace

// Pictures are cut left to right from the top row of the strip and appended; the result is the
// index of the first. For example, with 5 pictures already stored, 3 new 16-pixel pictures become
// indices 5 to 7, picture 2 starts at x=32, and the result is 5.
int LQtMenuBar::AddImages(const QImage& strip, int nCount, int nWidth, int nHeight)
{
    const int nFirst = static_cast<int>(m_Images.size());
    const QImage pictures = PicturesOf(strip);
    for (int i = 0; i < nCount; ++i)
        m_Images.push_back(QIcon(QPixmap::fromImage(pictures.copy(i * nWidth, 0, nWidth, nHeight))));
    return nFirst;
}

// Adds larger pixmaps to icons that already exist. With nScale 2 and width 16, picture i is cut as
// 32 by 32 from x=i*32 and keeps a logical size of 16 by 16. A range beyond the stored icons, or a
// scale below 2, is refused.
bool LQtMenuBar::AddDenseImages(const QImage& strip, int nFirst, int nCount, int nWidth, int nHeight, int nScale)
{
    if (nFirst < 0 || nFirst + nCount > m_Images.size() || nScale < 2)
        return false;
    const QImage pictures = PicturesOf(strip);
    for (int i = 0; i < nCount; ++i) {
        QPixmap picture = QPixmap::fromImage(
            pictures.copy(i * nWidth * nScale, 0, nWidth * nScale, nHeight * nScale));
        picture.setDevicePixelRatio(nScale);
        m_Images[nFirst + i].addPixmap(picture);
    }
    return true;
}

bool LQtMenuBar::ReplaceImage(int nIndex, const QIcon& icon)
{
    if (nIndex < 0 || nIndex >= m_Images.size() || icon.isNull())
        return false;
    m_Images[nIndex] = icon;
    // Buttons that have been deleted read as null through QPointer and are skipped.
    for (const QPointer<QAction>& pAction : m_ImageUsers) {
        if (pAction != nullptr && pAction->property("vtImage").toInt() == nIndex)
            pAction->setIcon(icon);
    }
    return true;
}

LRESULT LQtMenuBar::AddButtons(const TBBUTTON* pButtons, int nCount)
{
    // A negative count is refused. Each entry, separators included, adds to the button count, and
    // a picture index out of range leaves the button without an icon.
    if (pButtons == nullptr || nCount < 0)
        return FALSE;
    QToolBar* pBar = ToolBar();
    for (int i = 0; i < nCount; ++i) {
        const TBBUTTON& b = pButtons[i];
        ++m_nButtons;
        if ((b.fsStyle & TBSTYLE_SEP) != 0) {
            pBar->addSeparator();
            continue;
        }
        const UINT uCommand = static_cast<UINT>(b.idCommand);
        // A text pointer in iString names the button: the toolbar shows it as the tooltip.
        const bool bText = b.iString > 0xFFFF;
        QAction* pAction = pBar->addAction(bText ? QStringFromWide(reinterpret_cast<LPCWSTR>(b.iString)) : QString());
        // For example, command 40001 names the action "button:40001".
        pAction->setObjectName(QStringLiteral("button:%1").arg(uCommand));
        if (b.iBitmap >= 0 && b.iBitmap < m_Images.size()) {
            pAction->setIcon(m_Images[b.iBitmap]);
            pAction->setProperty("vtImage", b.iBitmap);
            m_ImageUsers.push_back(pAction);
        }
        pAction->setEnabled((b.fsState & TBSTATE_ENABLED) != 0);
        connect(pAction, &QAction::triggered, this, [this, uCommand] { SendCommand(uCommand); });
    }
    return TRUE;
}

// ---- the shell

LRESULT MenuBarProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* pBar = qobject_cast<LQtMenuBar*>(GetWindowObject(hWnd));
    if (pBar != nullptr) {
        // Only the menu, toolbar buttons and button count are answered here; everything else goes
        // to the default procedure.
        switch (uMsg) {
        case SHCMBM_GETMENU:
            return reinterpret_cast<LRESULT>(pBar->Menu());
        case TB_ADDBUTTONSW:
            return pBar->AddButtons(reinterpret_cast<const TBBUTTON*>(lParam), static_cast<int>(wParam));
        case TB_BUTTONCOUNT:
            return pBar->ButtonCount();
        default:
            break;
        }
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi)
{
    if (pmbi == nullptr || !IsWindow(pmbi->hwndParent))
        return FALSE;
    EnsureQtPlatform();
    // Cleared first, so every failure leaves hwndMB null; it is set only at the end.
    pmbi->hwndMB = nullptr;
    HRSRC hRes = FindResourceW(pmbi->hInstRes, MAKEINTRESOURCEW(static_cast<WORD>(pmbi->nToolBarId)), RT_RCDATA);
    const auto* pWords = static_cast<const WORD*>(LoadResource(pmbi->hInstRes, hRes));
    // Whole words only; for example, a 46-byte resource gives 23 words, just enough for 3 buttons.
    const DWORD nWords = SizeofResource(pmbi->hInstRes, hRes) / sizeof(WORD);
    // Menu id, button count, then seven words per button.
    if (pWords == nullptr || nWords < 2 || nWords < 2 + 7u * pWords[1])
        return FALSE;
    // A missing menu gives null; the buttons then all become plain commands, since GetSubMenu of
    // null gives null.
    HMENU hMenu = LoadMenuW(pmbi->hInstRes, MAKEINTRESOURCEW(pWords[0]));

    // Not a child of the frame: like the device's, the bar outlives the frame's children and
    // is taken away by the frame's WM_DESTROY after the program's own handling.
    HWND hBar = CreateWindowExW(0, kMenuBarClassName, L"", WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr,
                                pmbi->hInstRes, nullptr);
    // If the window cannot be made, the loaded menu is released, since nothing else owns it.
    if (hBar == nullptr) {
        DestroyMenu(hMenu);
        return FALSE;
    }
    auto* pBar = new LQtMenuBar(hBar, pmbi->hwndParent, hMenu);
    // Stored with the window, so later messages and CommandBar calls on hBar find this object.
    SetWindowNative(hBar, static_cast<QObject*>(pBar));
    for (WORD i = 0; i < pWords[1]; ++i) {
        const WORD* b = pWords + 2 + 7 * i;  // image, command, state, style, string, 0, submenu
        wchar_t szText[256];
        // A string that fails to load gives the button an empty text.
        if (LoadStringW(pmbi->hInstRes, b[4], szText, 256) == 0)
            szText[0] = L'\0';
        const bool bDropDown = (b[3] & TBSTYLE_DROPDOWN) != 0;
        pBar->AddMenuButton(QStringFromWide(szText), bDropDown ? GetSubMenu(hMenu, b[6]) : nullptr, b[1]);
    }
    pmbi->hwndMB = hBar;
    return TRUE;
}

// fActive is 1 unless the low word of wParam is WA_INACTIVE.
BOOL SHHandleWMActivate(HWND, WPARAM wParam, LPARAM, SHACTIVATEINFO* psai, DWORD)
{
    // No soft input panel on a desktop: only the record of the activation is kept.
    if (psai != nullptr)
        psai->fActive = LOWORD(wParam) != 0 ? 1 : 0;
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND, WPARAM, LPARAM, SHACTIVATEINFO*)
{
    // Nothing depends on setting changes here; success is always reported.
    return TRUE;
}

int CommandBar_AddBitmap(HWND hwndCB, HINSTANCE hInst, int idBitmap, int iNumImages, int iImageWidth,
                         int iImageHeight)
{
    auto* pBar = qobject_cast<LQtMenuBar*>(GetWindowObject(hwndCB));
    QImage strip;
    // -1 when the bar is unknown, the count is not positive or the bitmap fails to load; otherwise
    // the index of the first new picture.
    if (pBar == nullptr || iNumImages <= 0 || !LoadBitmapImage(hInst, idBitmap, &strip))
        return -1;
    return pBar->AddImages(strip, iNumImages, iImageWidth, iImageHeight);
}

BOOL CommandBar_AddDenseBitmap(HWND hwndCB, HINSTANCE hInst, int idBitmap, int iFirstImage, int iNumImages,
                               int iImageWidth, int iImageHeight, int iScale)
{
    auto* pBar = qobject_cast<LQtMenuBar*>(GetWindowObject(hwndCB));
    QImage strip;
    if (pBar == nullptr || iNumImages <= 0 || !LoadBitmapImage(hInst, idBitmap, &strip))
        return FALSE;
    // TRUE only when AddDenseImages accepts the range and the scale.
    return pBar->AddDenseImages(strip, iFirstImage, iNumImages, iImageWidth, iImageHeight, iScale) ? TRUE : FALSE;
}

// Replaces pictures from iFirstImage on with named theme icons and returns how many were replaced.
// Empty names and names the theme lacks keep their bitmap; for example, the names "a", "" and "c"
// with only "c" in the theme give 1 and replace picture iFirstImage+2.
int CommandBar_UseThemeIcons(HWND hwndCB, int iFirstImage, const LPCWSTR* ppszNames, int nCount)
{
    auto* pBar = qobject_cast<LQtMenuBar*>(GetWindowObject(hwndCB));
    if (pBar == nullptr || ppszNames == nullptr || nCount < 0)
        return -1;
    int nReplaced = 0;
    for (int i = 0; i < nCount; ++i) {
        const QString name = QStringFromWide(ppszNames[i]);
        if (!name.isEmpty() && QIcon::hasThemeIcon(name) && pBar->ReplaceImage(iFirstImage + i, QIcon::fromTheme(name)))
            ++nReplaced;
    }
    return nReplaced;
}
