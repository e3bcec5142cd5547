#include "platform/qt/qt_top_level.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "platform/windows/window_api.h"

LQtTopLevel::LQtTopLevel(HWND hWnd) : m_hWnd(hWnd)
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pBars = new QWidget(this);
    m_pBarLayout = new QVBoxLayout(m_pBars);
    m_pBarLayout->setContentsMargins(0, 0, 0, 0);
    m_pBarLayout->setSpacing(0);
    m_pBars->hide();
    m_pClient = new QWidget(this);
    m_pClient->installEventFilter(this);
    pLayout->addWidget(m_pBars);
    pLayout->addWidget(m_pClient, 1);
}

void LQtTopLevel::AddBar(QWidget* pBar)
{
    m_pBarLayout->addWidget(pBar);
    pBar->show();  // a widget added to a visible parent stays hidden until shown
    m_pBars->show();
    LayOut();
}

void LQtTopLevel::AddStatusLine(QWidget* pLine)
{
    layout()->addWidget(pLine);
    LayOut();
}

void LQtTopLevel::LayOut()
{
    // Outside in: the bar area gets its height first, then the bars are placed inside it.
    layout()->activate();
    m_pBarLayout->activate();
}

QPoint LQtTopLevel::Origin() const
{
    return m_bShown ? m_ptOrigin : pos();
}

void LQtTopLevel::changeEvent(QEvent* pEvent)
{
    // The window procedure hears of activation as WM_ACTIVATE (low word 1 active, 0 inactive).
    if (pEvent->type() == QEvent::ActivationChange)
        SendMessageW(m_hWnd, WM_ACTIVATE, isActiveWindow() ? 1 : 0, 0);
    QWidget::changeEvent(pEvent);
}

void LQtTopLevel::closeEvent(QCloseEvent* pEvent)
{
    // The window procedure decides; DestroyWindow takes the widget away if it agrees.
    pEvent->ignore();
    SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void LQtTopLevel::showEvent(QShowEvent* pEvent)
{
    if (!m_bShown) {
        m_bShown = true;
        m_ptOrigin = pos();
    }
    QWidget::showEvent(pEvent);
}

bool LQtTopLevel::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pClient && pEvent->type() == QEvent::Resize) {
        for (QObject* pChild : m_pClient->children()) {
            auto* pWidget = qobject_cast<QWidget*>(pChild);
            if (pWidget != nullptr && pWidget->property(kFillsClientProperty).toBool())
                pWidget->setGeometry(m_pClient->rect());
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}
