#include "platform/qt/qt_instance_link.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <map>
#include <memory>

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

bool Answers(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool bConnected = socket.waitForConnected(kConnectTimeoutMs);
    socket.abort();
    return bConnected;
}

}  // namespace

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
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) {
        // The toolkit's own private folder for this user (made with owner-only access); asked
        // once, as it warns each time that the variable is missing.
        static const QString s_fallback = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        folder = s_fallback;
    }
    const QByteArray key = (className.toLower() + QLatin1Char('\n') + title).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QDir(folder).filePath(QStringLiteral("varnel-window-") + QString::fromLatin1(hash));
}

void LQtInstanceLink::OnNewConnection()
{
    while (QLocalSocket* pSocket = m_pServer->nextPendingConnection()) {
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
    Links()[hWnd] = std::make_unique<LQtInstanceLink>(hWnd, path);
}

void StopListening(HWND hWnd)
{
    Links().erase(hWnd);
}

HWND FindRemoteWindow(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    const QString path = LQtInstanceLink::ServerPath(QStringFromWide(lpClassName), QStringFromWide(lpWindowName));
    if (!Answers(path))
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
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        socket.write(kRaiseRequest);
        socket.waitForBytesWritten(kConnectTimeoutMs);
        while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerTimeoutMs)) {
        }
        *pbResult = socket.canReadLine() && socket.readLine() == kRaisedAnswer;
        socket.disconnectFromServer();
    }
    return true;
}
