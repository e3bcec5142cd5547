#include "platform/qt/qt_instance_link.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/ascii_case.h"
#include "platform/qt/qt_internal.h"
#include "platform/windows/window_registry.h"

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 3000;
const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");
const QByteArray kRaisedAnswer = QByteArrayLiteral("raised\n");

std::map<HWND, std::unique_ptr<LQtInstanceLink>>& Links()
{
    // Never destroyed: the toolkit's objects must not go away during static destruction.
    static auto* s_pLinks = new std::map<HWND, std::unique_ptr<LQtInstanceLink>>();
    return *s_pLinks;
}

// Another process's window: the socket path it answers on. The handle is the record's address.
struct LRemoteWindow {
    QString path;
};

std::map<HWND, std::unique_ptr<LRemoteWindow>>& Remotes()
{
    static auto* s_pRemotes = new std::map<HWND, std::unique_ptr<LRemoteWindow>>();
    return *s_pRemotes;
}

// True when a running window of this user answers at path: a listener of another user is no
// window of ours, whatever it answers.
bool Answers(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool bConnected = socket.waitForConnected(kConnectTimeoutMs)
                            && LQtInstanceLink::IsPeerSameUser(socket.socketDescriptor());
    socket.abort();
    return bConnected;
}

// A folder no one but this user can enter or change: a real folder, not a symbolic link, owned by
// the effective user, mode 0700.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 07777) == 0700;
}

// Says why a folder was passed over, once per process for each text.
void Notice(const QString& text)
{
    static QSet<QString> s_told;
    if (s_told.contains(text))
        return;
    s_told.insert(text);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.toLocal8Bit().constData());
}

}  // namespace

QString LQtInstanceLink::SocketFolder(const QString& runtimeDir, const QString& tempDir)
{
    if (!runtimeDir.isEmpty()) {
        if (QDir::isAbsolutePath(runtimeDir) && IsPrivateFolder(QFile::encodeName(runtimeDir)))
            return runtimeDir;
        Notice(QStringLiteral("XDG_RUNTIME_DIR (%1) is missing or not this user's alone (owner, mode 0700, no "
                              "symbolic link); not used")
                   .arg(runtimeDir));
    }
    // Our own: the same name at every start of this user, so that a second start finds the first.
    const QString folder = QDir(tempDir).filePath(QStringLiteral("varnel-tone-generator-%1").arg(::geteuid()));
    const QByteArray name = QFile::encodeName(folder);
    // mkdir gives 0700 less the umask; the mode is set in full only on a folder we have just made.
    if (::mkdir(name.constData(), 0700) == 0)
        ::chmod(name.constData(), 0700);
    if (IsPrivateFolder(name))
        return folder;
    Notice(QStringLiteral("%1 is not this user's alone (owner, mode 0700, no symbolic link); running without the "
                          "single-instance link")
               .arg(folder));
    return QString();
}

QString LQtInstanceLink::SocketFolder()
{
    return SocketFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"));
}

bool LQtInstanceLink::IsPeerSameUser(qintptr fd)
{
    struct ucred cred {};
    socklen_t nSize = sizeof cred;
    return fd >= 0 && ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &nSize) == 0
           && nSize == sizeof cred && cred.uid == ::geteuid();
}

LQtInstanceLink::LQtInstanceLink(HWND hWnd, const QString& serverPath) : m_hWnd(hWnd), m_pServer(new QLocalServer(this))
{
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_pServer->listen(serverPath)) {
        // A socket file left by a process that ended without closing it is taken over; one
        // that answers belongs to a running program.
        if (m_pServer->serverError() == QAbstractSocket::AddressInUseError && !Answers(serverPath)) {
            QLocalServer::removeServer(serverPath);
            m_pServer->listen(serverPath);
        }
    }
    connect(m_pServer, &QLocalServer::newConnection, this, &LQtInstanceLink::OnNewConnection);
}

LQtInstanceLink::~LQtInstanceLink()
{
    m_pServer->close();
}

bool LQtInstanceLink::IsListening() const
{
    return m_pServer->isListening();
}

QString LQtInstanceLink::ServerPath(const QString& className, const QString& title)
{
    const QString folder = SocketFolder();
    if (folder.isEmpty())
        return QString();
    // Class names compare without regard to ASCII case: one spelling for the key.
    const QString key = QString::fromStdWString(AsciiToLower(className.toStdWString())) + QLatin1Char('\n') + title;
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QDir(folder).filePath(QStringLiteral("varnel-window-") + QString::fromLatin1(hash));
}

void LQtInstanceLink::OnNewConnection()
{
    while (QLocalSocket* pSocket = m_pServer->nextPendingConnection()) {
        if (!IsPeerSameUser(pSocket->socketDescriptor())) {
            pSocket->abort();
            pSocket->deleteLater();
            continue;
        }
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] {
            if (!pSocket->canReadLine())
                return;
            const QByteArray request = pSocket->readLine();
            if (request == kRaiseRequest && IsWindow(m_hWnd)) {
                SetForegroundWindow(m_hWnd);
                pSocket->write(kRaisedAnswer);
                pSocket->flush();
            }
            pSocket->disconnectFromServer();
        });
    }
}

void ListenForOtherInstances(HWND hWnd)
{
    if (Links().count(hWnd) != 0)
        return;
    const QString path = LQtInstanceLink::ServerPath(QStringFromWide(GetWindowClassName(hWnd)),
                                                     QStringFromWide(GetWindowTitle(hWnd)));
    if (path.isEmpty())
        return;
    Links()[hWnd] = std::make_unique<LQtInstanceLink>(hWnd, path);
}

void StopListening(HWND hWnd)
{
    Links().erase(hWnd);
}

HWND FindRemoteWindow(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    const QString path = LQtInstanceLink::ServerPath(QStringFromWide(lpClassName), QStringFromWide(lpWindowName));
    if (path.isEmpty() || !Answers(path))
        return nullptr;
    for (const auto& [hWnd, pRemote] : Remotes()) {
        if (pRemote->path == path)
            return hWnd;
    }
    auto pRemote = std::make_unique<LRemoteWindow>(LRemoteWindow{path});
    HWND hWnd = reinterpret_cast<HWND>(pRemote.get());
    Remotes()[hWnd] = std::move(pRemote);
    return hWnd;
}

bool RaiseRemoteWindow(HWND hWnd, bool* pbResult)
{
    auto it = Remotes().find(hWnd);
    if (it == Remotes().end())
        return false;
    QLocalSocket socket;
    socket.connectToServer(it->second->path);
    *pbResult = false;
    if (socket.waitForConnected(kConnectTimeoutMs) && LQtInstanceLink::IsPeerSameUser(socket.socketDescriptor())) {
        socket.write(kRaiseRequest);
        socket.waitForBytesWritten(kConnectTimeoutMs);
        while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerTimeoutMs)) {
        }
        *pbResult = socket.canReadLine() && socket.readLine() == kRaisedAnswer;
        socket.disconnectFromServer();
    }
    return true;
}
