#include "app/main_window_desktop.h"

#include <QMenuBar>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <iterator>

#include "platform/qt/qt_platform.h"

namespace {

// The freedesktop names of the toolbar's pictures, in picture order.
const LPCWSTR g_ToolbarIconNames[] = {L"media-playback-start", L"media-playback-stop", L"list-add", L"list-remove"};

constexpr int kMinimumRows = 3;

}  // namespace

void UseThemeToolbarIcons(HWND hMenuBar, int nFirstImage)
{
    if (nFirstImage >= 0)
        CommandBar_UseThemeIcons(hMenuBar, nFirstImage, g_ToolbarIconNames, static_cast<int>(std::size(g_ToolbarIconNames)));
}

void SetMinimumFrameSize(HWND hFrame, HWND hList)
{
    QWidget* pFrame = GetWindowWidget(hFrame);
    auto* pList = qobject_cast<QTreeWidget*>(GetWindowWidget(hList));
    if (pFrame == nullptr || pList == nullptr || pList->parentWidget() == nullptr)
        return;
    // The list fills the client area, so the area's minimum is the list's; the frame's layout adds
    // the bars above and the status line below.
    int nRow = pList->topLevelItemCount() > 0 ? pList->sizeHintForRow(0) : 0;
    if (nRow <= 0)
        nRow = pList->fontMetrics().lineSpacing() + 4;
    int nWidth = 0;
    if (const auto* pMenuBar = pFrame->findChild<QMenuBar*>())
        nWidth = std::max(nWidth, pMenuBar->sizeHint().width());
    if (const auto* pToolBar = pFrame->findChild<QToolBar*>())
        nWidth = std::max(nWidth, pToolBar->sizeHint().width());
    pList->parentWidget()->setMinimumSize(nWidth, kMinimumRows * nRow + 2 * pList->frameWidth());
}

void NameParamList(HWND hList)
{
    if (QWidget* pList = GetWindowWidget(hList)) {
        pList->setAccessibleName(QStringLiteral("Values"));
        pList->setAccessibleDescription(QStringLiteral(
            "Every value of the current tone: label and value. Select rows, then Ctrl+Up or Ctrl+Down "
            "steps them and Enter edits them."));
    }
}
