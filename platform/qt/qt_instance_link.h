// LQtInstanceLink: lets a second process of the same user find a running program's top-level
// window and bring it to the front. The running window listens on a local socket in the user's
// runtime folder ($XDG_RUNTIME_DIR), named from the window's class and title and reachable only
// by that user; a FindWindowW that finds no window of its own process asks there.
// User-interface thread only.
#pragma once

#include <QObject>
#include <QString>

#include "platform/win_types.h"

class QLocalServer;

class LQtInstanceLink final : public QObject {
    Q_OBJECT
public:
    // Starts listening for hWnd; false when the name is held by a live process.
    LQtInstanceLink(HWND hWnd, const QString& serverPath);
    ~LQtInstanceLink() override;

    bool IsListening() const;

    // The socket path for a class and a title.
    static QString ServerPath(const QString& className, const QString& title);

private:
    void OnNewConnection();

    HWND m_hWnd;
    QLocalServer* m_pServer;
};
