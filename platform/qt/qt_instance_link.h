// LQtInstanceLink: lets a second process of the same user find a running program's top-level
// window and bring it to the front. The running window listens on a local socket named from the
// window's class and title, in a folder that belongs to this user alone (SocketFolder); a
// FindWindowW that finds no window of its own process asks there, and believes only a listener
// of the same user. User-interface thread only.
#pragma once

#include <QObject>
#include <QString>

#include "platform/win_types.h"

class QLocalServer;

class LQtInstanceLink final : public QObject {
    Q_OBJECT
public:
    // Starts listening for hWnd at serverPath; not listening when the name is held by a running
    // window of this user.
    LQtInstanceLink(HWND hWnd, const QString& serverPath);
    ~LQtInstanceLink() override;

    bool IsListening() const;

    // The socket path for a class and a title, in SocketFolder(); empty when there is no folder.
    static QString ServerPath(const QString& className, const QString& title);

    // The folder the sockets live in: runtimeDir (the user's $XDG_RUNTIME_DIR) when it is a real
    // folder (not a symbolic link) owned by this user with mode 0700; otherwise the folder
    // tempDir/varnel-tone-generator-UID, made so if missing and checked the same way. Empty when
    // neither qualifies: the program then runs without the link. Each refusal is told once on
    // stderr.
    static QString SocketFolder(const QString& runtimeDir, const QString& tempDir);
    // The same for this process: $XDG_RUNTIME_DIR and /tmp.
    static QString SocketFolder();

    // True when the process at the other end of the connected local socket fd runs as this
    // process's user (SO_PEERCRED).
    static bool IsPeerSameUser(qintptr fd);

private:
    void OnNewConnection();

    HWND m_hWnd;
    QLocalServer* m_pServer;
};
