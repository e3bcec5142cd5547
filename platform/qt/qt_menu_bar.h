// LQtMenuBar: the object behind the shell's menu-bar window. It shows, the desktop way, a menu
// bar on top of its frame window (one menu per button of the menu-bar description) and a
// toolbar under it for the buttons added with TB_ADDBUTTONS; every choice and click reaches the
// frame as WM_COMMAND, and every popup menu about to open as WM_INITMENUPOPUP. User-interface
// thread only.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QVector>

#include "platform/windows/gui_api.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;

class LQtMenuBar final : public QObject {
    Q_OBJECT
public:
    LQtMenuBar(HWND hWnd, HWND hFrame, HMENU hMenu);
    ~LQtMenuBar() override;

    // A button of the description: a menu (its submenu) or a plain command.
    void AddMenuButton(const QString& text, HMENU hSubMenu, UINT uCommand);
    int AddImages(const QImage& strip, int nCount, int nWidth, int nHeight);
    // The same pictures drawn nScale times larger, for screens of that pixel density.
    bool AddDenseImages(const QImage& strip, int nFirst, int nCount, int nWidth, int nHeight, int nScale);
    // Picture nIndex becomes icon, also on the buttons that show it already.
    bool ReplaceImage(int nIndex, const QIcon& icon);
    LRESULT AddButtons(const TBBUTTON* pButtons, int nCount);
    int ButtonCount() const { return m_nButtons; }
    HMENU Menu() const { return m_hMenu; }

private:
    void ConnectItems(QMenu* pMenu);
    void SendCommand(UINT uCommand);
    QToolBar* ToolBar();

    HWND m_hWnd;
    HWND m_hFrame;
    HMENU m_hMenu;
    QPointer<QMenuBar> m_pMenuBar;
    QPointer<QToolBar> m_pToolBar;
    QVector<QIcon> m_Images;
    QVector<QPointer<QAction>> m_ImageUsers;  // buttons with a picture, its index in "vtImage"
    int m_nButtons = 0;
};
