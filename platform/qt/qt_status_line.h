// LQtStatusLine: the widget behind a status line ("msctls_statusbar32"): one line of plain text
// that is cut with an ellipsis where the window is narrower than the text, so that a long text
// never widens the window. The whole text stays the tooltip and the accessible name.
// User-interface thread only.
#pragma once

#include <QLabel>

class LQtStatusLine final : public QLabel {
    Q_OBJECT
public:
    explicit LQtStatusLine(const QString& text, QWidget* pParent);

    void SetFullText(const QString& text);
    const QString& FullText() const { return m_strFull; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void Elide();

    QString m_strFull;
};
