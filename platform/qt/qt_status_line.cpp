#include "platform/qt/qt_status_line.h"

#include <QFontMetrics>

LQtStatusLine::LQtStatusLine(const QString& text, QWidget* pParent) : QLabel(pParent)
{
    setObjectName(QStringLiteral("statusLine"));
    setContentsMargins(4, 2, 4, 2);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    SetFullText(text);
}

void LQtStatusLine::SetFullText(const QString& text)
{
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
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize LQtStatusLine::sizeHint() const
{
    return QSize(0, QLabel::sizeHint().height());
}

void LQtStatusLine::resizeEvent(QResizeEvent* pEvent)
{
    QLabel::resizeEvent(pEvent);
    Elide();
}

void LQtStatusLine::Elide()
{
    const int nRoom = contentsRect().width();
    const QString shown = nRoom > 0 ? fontMetrics().elidedText(m_strFull, Qt::ElideRight, nRoom) : m_strFull;
    if (shown != text())
        setText(shown);
}
