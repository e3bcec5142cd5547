// LQtStatusLine: the widget behind a status line ("msctls_statusbar32"): one line of plain text
// that is cut with an ellipsis where the window is narrower than the text, so that a long text
// never widens the window. The whole text stays the tooltip and the accessible name (of a status
// bar, to assistive technology). Its height is the font's alone, so a new text (once a second
// while a sound plays) only repaints the line and never lays the window out again.
// User-interface thread only.
#pragma once

#include <QWidget>

class LQtStatusLine final : public QWidget {
    Q_OBJECT
    // The text as shown (the whole text, or its start and an ellipsis).
    Q_PROPERTY(QString text READ ShownText)
public:
    explicit LQtStatusLine(const QString& text, QWidget* pParent);

    void SetFullText(const QString& text);
    const QString& FullText() const { return m_strFull; }
    const QString& ShownText() const { return m_strShown; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    // Works out the text shown from the whole text and the room; repaints when it changed.
    void Elide();

    QString m_strFull;
    QString m_strShown;
};
