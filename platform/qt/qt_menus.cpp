// Menus over QMenu: an HMENU is a QMenu; an item is a QAction whose data is its command id.
// Check marks keep the state the program set: a click never toggles them by itself. An item's
// text "words\tkeys" becomes the action's words and, while its menu is shown, its shortcut, so
// that a screen reader reads the words as the name and the keys as the shortcut; the menu shows
// both.
#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <set>

#include "platform/qt/qt_internal.h"

namespace {

std::set<QMenu*>& LiveMenus()
{
    // Never destroyed, so that menus still alive at exit stay reachable.
    static auto* s_pMenus = new std::set<QMenu*>();
    return *s_pMenus;
}

QMenu* MenuOf(HMENU hMenu)
{
    auto* pMenu = reinterpret_cast<QMenu*>(hMenu);
    return LiveMenus().count(pMenu) != 0 ? pMenu : nullptr;
}

constexpr const char* kCheckedProperty = "vtChecked";
constexpr const char* kIdProperty = "vtCommand";
constexpr const char* kKeysProperty = "vtKeys";  // the keys' text as the program wrote it

void SetItemText(QAction* pAction, LPCWSTR pszText)
{
    const QString text = QStringFromWide(pszText);
    const qsizetype nTab = text.indexOf(QLatin1Char('\t'));
    pAction->setText(nTab < 0 ? text : text.left(nTab));
    if (nTab >= 0)
        pAction->setProperty(kKeysProperty, text.mid(nTab + 1));
}

QAction* FindItem(QMenu* pMenu, UINT uId, UINT uFlags)
{
    if (pMenu == nullptr)
        return nullptr;
    const QList<QAction*> actions = pMenu->actions();
    if ((uFlags & MF_BYPOSITION) != 0)
        return uId < static_cast<UINT>(actions.size()) ? actions[static_cast<int>(uId)] : nullptr;
    for (QAction* pAction : actions) {
        if (pAction->menu() == nullptr && !pAction->isSeparator() && pAction->property(kIdProperty).toUInt() == uId)
            return pAction;
        if (QAction* pFound = FindItem(pAction->menu(), uId, uFlags))
            return pFound;
    }
    return nullptr;
}

void SetCheck(QAction* pAction, bool bChecked)
{
    pAction->setCheckable(bChecked || pAction->actionGroup() != nullptr);
    pAction->setChecked(bChecked);
    pAction->setProperty(kCheckedProperty, bChecked);
}

// Builds the items of one level from pItem on; returns the item after the level's last.
const MENUTEMPLATEITEM* BuildLevel(QMenu* pMenu, const MENUTEMPLATEITEM* pItem, const MENUTEMPLATEITEM* pEnd)
{
    while (pItem < pEnd) {
        const MENUTEMPLATEITEM& item = *pItem++;
        if ((item.wFlags & MF_POPUP) != 0) {
            auto* pSub = new QMenu(QStringFromWide(item.lpszText), pMenu);
            LiveMenus().insert(pSub);
            QObject::connect(pSub, &QObject::destroyed, [pSub] { LiveMenus().erase(pSub); });
            pMenu->addMenu(pSub);
            pItem = BuildLevel(pSub, pItem, pEnd);
        } else if ((item.wFlags & MF_SEPARATOR) != 0) {
            pMenu->addSeparator();
        } else {
            QAction* pAction = pMenu->addAction(QString());
            SetItemText(pAction, item.lpszText);
            pAction->setProperty(kIdProperty, static_cast<uint>(item.wId));
            pAction->setObjectName(QStringLiteral("command:%1").arg(item.wId));
            pAction->setEnabled((item.wFlags & (MF_GRAYED | MF_DISABLED)) == 0);
            if ((item.wFlags & MF_CHECKED) != 0)
                SetCheck(pAction, true);
        }
        if ((item.wFlags & MF_END) != 0)
            break;
    }
    return pItem;
}

}  // namespace

// The command id of a menu item (0 for separators and submenus); used by the menu bar.
UINT GetMenuActionId(const QAction* pAction)
{
    return pAction->property(kIdProperty).toUInt();
}

// The keys act through the window's own key table alone (Space plays or stops, Enter edits every
// selected row, and either works whether its item is greyed or not), so an item's shortcut only
// names its keys, and only while its menu is shown. A shortcut kept while the menus are closed
// would claim the key beside the window's: Qt calls that ambiguous and gives the key to neither,
// as happened whenever the menu bar held the focus after a menu was closed with Escape. While a
// menu is shown no shortcut of the window acts, and the item's (window-wide) shortcut does not
// either: shortcuts of the window are out of reach while a popup is active.
void ShowMenuKeys(QMenu* pMenu, bool bShown)
{
    for (QAction* pAction : pMenu->actions()) {
        const QString keys = pAction->property(kKeysProperty).toString();
        if (!keys.isEmpty())
            pAction->setShortcut(bShown ? QKeySequence(keys, QKeySequence::PortableText) : QKeySequence());
    }
}

// A click on a checkable item has toggled it: put the state the program set back.
void RestoreMenuActionCheck(QAction* pAction)
{
    if (pAction->isCheckable())
        pAction->setChecked(pAction->property(kCheckedProperty).toBool());
}

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName)
{
    HRSRC hRes = FindResourceW(hInstance, lpMenuName, RT_MENU);
    const auto* pItems = static_cast<const MENUTEMPLATEITEM*>(LoadResource(hInstance, hRes));
    if (pItems == nullptr)
        return nullptr;
    EnsureQtPlatform();
    const DWORD nCount = SizeofResource(hInstance, hRes) / sizeof(MENUTEMPLATEITEM);
    auto* pMenu = new QMenu();
    LiveMenus().insert(pMenu);
    BuildLevel(pMenu, pItems, pItems + nCount);
    return reinterpret_cast<HMENU>(pMenu);
}

BOOL DestroyMenu(HMENU hMenu)
{
    QMenu* pMenu = MenuOf(hMenu);
    if (pMenu == nullptr)
        return FALSE;
    LiveMenus().erase(pMenu);
    for (QMenu* pSub : pMenu->findChildren<QMenu*>())
        LiveMenus().erase(pSub);
    pMenu->deleteLater();
    return TRUE;
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    QMenu* pMenu = MenuOf(hMenu);
    if (pMenu == nullptr || (uFlags & MF_POPUP) != 0)
        return FALSE;
    if ((uFlags & MF_SEPARATOR) != 0) {
        pMenu->addSeparator();
        return TRUE;
    }
    QAction* pAction = pMenu->addAction(QString());
    SetItemText(pAction, lpNewItem);
    pAction->setProperty(kIdProperty, static_cast<uint>(uIDNewItem));
    pAction->setObjectName(QStringLiteral("command:%1").arg(static_cast<uint>(uIDNewItem)));
    pAction->setEnabled((uFlags & (MF_GRAYED | MF_DISABLED)) == 0);
    if ((uFlags & MF_CHECKED) != 0)
        SetCheck(pAction, true);
    return TRUE;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    QMenu* pRoot = MenuOf(hMenu);
    QAction* pAction = FindItem(pRoot, uPosition, uFlags);
    if (pAction == nullptr)
        return FALSE;
    if (QMenu* pSub = pAction->menu()) {
        LiveMenus().erase(pSub);
        pSub->deleteLater();
    }
    delete pAction;  // leaves its menu and its radio group with it
    return TRUE;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    QMenu* pMenu = MenuOf(hMenu);
    if (pMenu == nullptr || nPos < 0 || nPos >= pMenu->actions().size())
        return nullptr;
    return reinterpret_cast<HMENU>(pMenu->actions()[nPos]->menu());
}

int GetMenuItemCount(HMENU hMenu)
{
    QMenu* pMenu = MenuOf(hMenu);
    return pMenu != nullptr ? static_cast<int>(pMenu->actions().size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    QMenu* pMenu = MenuOf(hMenu);
    if (pMenu == nullptr || nPos < 0 || nPos >= pMenu->actions().size())
        return 0xFFFFFFFFu;
    const QAction* pAction = pMenu->actions()[nPos];
    if (pAction->menu() != nullptr)
        return 0xFFFFFFFFu;
    return pAction->isSeparator() ? 0u : pAction->property(kIdProperty).toUInt();
}

DWORD EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    QAction* pAction = FindItem(MenuOf(hMenu), uIDEnableItem, uEnable);
    if (pAction == nullptr)
        return static_cast<DWORD>(-1);
    const DWORD dwOld = pAction->isEnabled() ? MF_ENABLED : MF_GRAYED;
    pAction->setEnabled((uEnable & (MF_GRAYED | MF_DISABLED)) == 0);
    return dwOld;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    QAction* pAction = FindItem(MenuOf(hMenu), uIDCheckItem, uCheck);
    if (pAction == nullptr)
        return static_cast<DWORD>(-1);
    const DWORD dwOld = pAction->property(kCheckedProperty).toBool() ? MF_CHECKED : MF_UNCHECKED;
    SetCheck(pAction, (uCheck & MF_CHECKED) != 0);
    return dwOld;
}

BOOL CheckMenuRadioItem(HMENU hMenu, UINT idFirst, UINT idLast, UINT idCheck, UINT uFlags)
{
    QMenu* pRoot = MenuOf(hMenu);
    QAction* pFirst = FindItem(pRoot, idFirst, uFlags);
    QAction* pLast = FindItem(pRoot, idLast, uFlags);
    if (pFirst == nullptr || pLast == nullptr)
        return FALSE;
    // The range is the items between first and last in the menu that holds them.
    QMenu* pMenu = nullptr;
    for (QMenu* pCandidate : pRoot->findChildren<QMenu*>()) {
        if (pCandidate->actions().contains(pFirst))
            pMenu = pCandidate;
    }
    if (pMenu == nullptr)
        pMenu = pRoot;
    const QList<QAction*> actions = pMenu->actions();
    const qsizetype nFirst = actions.indexOf(pFirst);
    const qsizetype nLast = actions.indexOf(pLast);
    if (nFirst < 0 || nLast < nFirst)
        return FALSE;
    // One exclusive group per range, so that the toolkit draws radio marks.
    QActionGroup* pGroup = pFirst->actionGroup();
    if (pGroup == nullptr) {
        pGroup = new QActionGroup(pMenu);
        pGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    bool bFound = false;
    for (qsizetype i = nFirst; i <= nLast; ++i) {
        QAction* pAction = actions[i];
        if (pAction->isSeparator() || pAction->menu() != nullptr)
            continue;
        if (pAction->actionGroup() != pGroup)
            pGroup->addAction(pAction);
        const bool bCheck = (uFlags & MF_BYPOSITION) != 0 ? static_cast<UINT>(i) == idCheck
                                                          : pAction->property(kIdProperty).toUInt() == idCheck;
        bFound = bFound || bCheck;
        SetCheck(pAction, bCheck);
    }
    return bFound ? TRUE : FALSE;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    QAction* pAction = FindItem(MenuOf(hMenu), uId, uFlags);
    if (pAction == nullptr)
        return 0xFFFFFFFFu;
    UINT uState = 0;
    if (!pAction->isEnabled())
        uState |= MF_GRAYED;
    if (pAction->property(kCheckedProperty).toBool())
        uState |= MF_CHECKED;
    if (pAction->actionGroup() != nullptr && pAction->actionGroup()->isExclusive())
        uState |= MFT_RADIOCHECK;
    if (pAction->menu() != nullptr)
        uState |= MF_POPUP;
    if (pAction->isSeparator())
        uState |= MF_SEPARATOR;
    return uState;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags)
{
    QAction* pAction = FindItem(MenuOf(hMenu), uIDItem, flags);
    if (pAction == nullptr) {
        if (lpString != nullptr && cchMax > 0)
            lpString[0] = L'\0';
        return 0;
    }
    const QString keys = pAction->property(kKeysProperty).toString();
    return CopyToBuffer(keys.isEmpty() ? pAction->text() : pAction->text() + QLatin1Char('\t') + keys, lpString,
                        cchMax);
}
