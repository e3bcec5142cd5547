/*
 * Holds the whole text and a shorter copy cut to the current width, and paints only the shorter
 * copy. The constructor, SetFullText, resizes, and font or style changes all lead to Elide. Elide
 * repaints only when the shown copy really changed. The first line ever made installs the
 * accessibility factory for the whole process.
 */
#include "platform/qt/qt_status_line.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {

// Assistive technology sees a status bar whose name is the whole text.
QAccessibleInterface* StatusLineAccessible(const QString& className, QObject* pObject)
{
    // Qt asks the factory about every class, so any other class or a non-widget object gets null
    // and is left to other factories.
    if (className != QLatin1String(LQtStatusLine::staticMetaObject.className()) || !pObject->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(pObject), QAccessible::StatusBar);
}

}  // namespace

LQtStatusLine::LQtStatusLine(const QString& text, QWidget* pParent) : QWidget(pParent)
{
    // A function-local static initialises once, so the comma expression installs the factory on
    // the first construction only.
    static const bool s_bAccessible = (QAccessible::installFactory(&StatusLineAccessible), true);
    (void)s_bAccessible;
    setObjectName(QStringLiteral("statusLine"));
    setContentsMargins(4, 2, 4, 2);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    SetFullText(text);
}

void LQtStatusLine::SetFullText(const QString& text)
{
    // An empty text is never skipped, so the constructor's first call with an empty text still
    // sets the tooltip and runs Elide.
    if (text == m_strFull && !text.isEmpty())
        return;
    m_strFull = text;
    setToolTip(text);
    setAccessibleName(text);
    Elide();
}

QSize LQtStatusLine::minimumSizeHint() const
{
    // As high as a line, and no width of its own: the window decides the width.
    const QMargins margins = contentsMargins();
    return QSize(0, fontMetrics().height() + margins.top() + margins.bottom());
}

QSize LQtStatusLine::sizeHint() const
{
    return minimumSizeHint();
}

void LQtStatusLine::paintEvent(QPaintEvent* /*pEvent*/)
{
    QPainter painter(this);
    const auto eAlign = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(eAlign), palette(), isEnabled(), m_strShown,
                          QPalette::WindowText);
}

void LQtStatusLine::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    Elide();
}

void LQtStatusLine::changeEvent(QEvent* pEvent)
{
    QWidget::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange) {
        updateGeometry();  // the line's height follows the font
        // The same elided string may now need a new look, so clearing it makes Elide repaint.
        m_strShown.clear();
        Elide();
    }
}

void LQtStatusLine::Elide()
{
    const int nRoom = contentsRect().width();
    // With no width yet (room 0, before layout), the whole text is kept rather than an empty or
    // bare ellipsis.
    const QString shown = nRoom > 0 ? fontMetrics().elidedText(m_strFull, Qt::ElideRight, nRoom) : m_strFull;
    // An empty shown text never counts as unchanged, so it always repaints.
    if (shown == m_strShown && !m_strShown.isEmpty())
        return;
    m_strShown = shown;
    update();
}
