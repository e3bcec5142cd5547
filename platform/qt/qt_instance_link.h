// LQtInstanceLink: lets a second process of the same user find a running program's top-level
// window, bring it to the front and hand it a file name (WM_COPYDATA). The running window holds
// an exclusive lock (flock) on a file beside its socket for its whole life and listens on a local
// socket named from the window's class and title, in a folder that belongs to this user alone
// (SocketFolder); a FindWindowW that finds no window of its own process takes that lock or, when
// another process holds it, asks there, and believes only a listener of the same user.
// User-interface thread only.
#pragma once

#include <QObject>
#include <QString>
#include <climits>

#include "platform/win_types.h"

class QLocalServer;
class QLocalSocket;

// The protocol: one request per connection, ended by a zero byte; the answer is one line.
//   "raise"                        -> "raised\n" once the window was brought to the front
//   "copydata DWDATA FILENAME"     -> "answered RESULT\n", RESULT what WM_COPYDATA returned
// FILENAME is the file name's bytes (never a zero byte); DWDATA and RESULT are decimal.
// A request is answered from the event loop after the socket's signal has returned; "copydata"
// waits while a dialog or menu of the program is open.
// The longest request the window reads, bytes: a file name of PATH_MAX - 1 bytes and its header.
inline constexpr int kMaxLinkRequestBytes = PATH_MAX + 64;
// Connections the window holds at once; more are closed as they come.
inline constexpr int kMaxLinkConnections = 4;
// A connection that has not sent its whole request in this time is closed, ms.
inline constexpr int kLinkRequestDeadlineMs = 1000;

class LQtInstanceLink final : public QObject {
    Q_OBJECT
public:
    // Starts listening for hWnd at serverPath. bLocked: this process holds the instance lock of
    // the path, so a socket file there is a stale one; otherwise (no lock could be made) the name
    // is taken over only when no running window answers there.
    LQtInstanceLink(HWND hWnd, const QString& serverPath, bool bLocked);
    ~LQtInstanceLink() override;

    bool IsListening() const;
    const QString& Path() const { return m_path; }
    // Stops listening and lets the instance lock go; the object may then be deleted later.
    void Close();

    // The socket path for a class and a title, in SocketFolder(); empty when there is no folder.
    // The instance lock is the file of the same name with ".lock" appended.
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
    void OnReadable(QLocalSocket* pSocket);
    // Answers a whole request from the event loop, never inside a signal of the socket.
    void Respond(QLocalSocket* pSocket, const QByteArray& request);
    // What the window answers to one request; empty for none.
    QByteArray Answer(const QByteArray& request);

    HWND m_hWnd;
    QString m_path;
    bool m_bLocked;
    QLocalServer* m_pServer;
    int m_nHeld = 0;  // connections open now
};
