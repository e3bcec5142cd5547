#include "platform/qt/qt_instance_link.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/ascii_case.h"
#include "platform/base/wide_text.h"
#include "platform/qt/qt_internal.h"
#include "platform/windows/window_registry.h"

namespace {

constexpr int kConnectTimeoutMs = 1000;
// How long a start waits for the answer to each request, ms: the window may take a moment to
// open a file (a sound restarts with it).
constexpr int kRaiseAnswerMs = 3000;
constexpr int kCopyDataAnswerMs = 5000;
// How long a start waits for another one that holds the instance lock to answer, ms: that one is
// making its window, or its window is ending and saving.
constexpr int kLockHolderWaitMs = 10000;
constexpr int kRetryPauseMs = 20;
const QByteArray kRaiseRequest = QByteArrayLiteral("raise");
const QByteArray kCopyDataRequest = QByteArrayLiteral("copydata ");
const QByteArray kRaisedAnswer = QByteArrayLiteral("raised\n");
const QByteArray kAnsweredAnswer = QByteArrayLiteral("answered ");
// How often a request to open a file looks whether the dialogs and menus it waits for are closed, ms.
constexpr int kDialogPollMs = 50;
// A connection whose request is being answered: the deadline no longer applies.
constexpr char kAnsweringProperty[] = "vtAnswering";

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

// The instance locks this process holds, by socket path: the descriptor of the locked file.
std::map<QString, int>& HeldLocks()
{
    static auto* s_pLocks = new std::map<QString, int>();
    return *s_pLocks;
}

// Says why something was passed over, once per process for each text.
void Notice(const QString& text)
{
    static QSet<QString> s_told;
    if (s_told.contains(text))
        return;
    s_told.insert(text);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.toLocal8Bit().constData());
}

enum class LockState { kHeld, kBusy, kNone };

// Takes the instance lock of path without waiting: kHeld when this process holds it (now or
// already), kBusy when another process does, kNone when no lock file can be had (the link then
// works as it can without one).
LockState TakeInstanceLock(const QString& path)
{
    if (HeldLocks().count(path) != 0)
        return LockState::kHeld;
    const QByteArray name = QFile::encodeName(path + QStringLiteral(".lock"));
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int nErrno = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        Notice(QStringLiteral("%1: cannot use the single-instance lock: %2")
                   .arg(QFile::decodeName(name), QString::fromLocal8Bit(std::strerror(nErrno))));
        return LockState::kNone;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return LockState::kBusy;
    }
    HeldLocks()[path] = fd;
    return LockState::kHeld;
}

void ReleaseInstanceLock(const QString& path)
{
    auto it = HeldLocks().find(path);
    if (it == HeldLocks().end())
        return;
    ::close(it->second);  // closing the only descriptor of the open file releases the lock
    HeldLocks().erase(it);
}

// Sends one request to the window that listens at path and gives its answer line; empty when no
// window of this user answered within nAnswerMs. A window that has all its connections taken
// closes a new one at once: asked again until the time is up.
QByteArray Ask(const QString& path, const QByteArray& request, int nAnswerMs)
{
    const QDeadlineTimer deadline(nAnswerMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(kConnectTimeoutMs) || !LQtInstanceLink::IsPeerSameUser(socket.socketDescriptor()))
            return QByteArray();
        socket.write(request + '\0');
        socket.waitForBytesWritten(kConnectTimeoutMs);
        while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState
               && socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
        }
        if (socket.canReadLine())
            return socket.readLine();
        socket.abort();
        if (deadline.hasExpired())
            return QByteArray();
        QThread::msleep(kRetryPauseMs);
    }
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

HWND RemoteHandle(const QString& path)
{
    for (const auto& [hWnd, pRemote] : Remotes()) {
        if (pRemote->path == path)
            return hWnd;
    }
    auto pRemote = std::make_unique<LRemoteWindow>(LRemoteWindow{path});
    HWND hWnd = reinterpret_cast<HWND>(pRemote.get());
    Remotes()[hWnd] = std::move(pRemote);
    return hWnd;
}

void Drop(QLocalSocket* pSocket)
{
    pSocket->abort();
    pSocket->deleteLater();
}

// A folder no one but this user can enter or change: a real folder, not a symbolic link, owned by
// the effective user, mode 0700.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 07777) == 0700;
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

LQtInstanceLink::LQtInstanceLink(HWND hWnd, const QString& serverPath, bool bLocked)
    : m_hWnd(hWnd), m_path(serverPath), m_bLocked(bLocked), m_pServer(new QLocalServer(this))
{
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Under the lock a socket file can only be one left by a process that ended without closing
    // it. Without a lock, one that answers belongs to a running program.
    if (bLocked)
        QLocalServer::removeServer(serverPath);
    if (!m_pServer->listen(serverPath) && !bLocked && m_pServer->serverError() == QAbstractSocket::AddressInUseError
        && !Answers(serverPath)) {
        QLocalServer::removeServer(serverPath);
        m_pServer->listen(serverPath);
    }
    connect(m_pServer, &QLocalServer::newConnection, this, &LQtInstanceLink::OnNewConnection);
}

LQtInstanceLink::~LQtInstanceLink()
{
    Close();
}

void LQtInstanceLink::Close()
{
    m_pServer->close();
    if (m_bLocked)
        ReleaseInstanceLock(m_path);
    m_bLocked = false;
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
    // Every pending connection is taken at once, so none waits in the toolkit's queue; those
    // beyond the few held at once, and those of another user, are closed right away.
    while (QLocalSocket* pSocket = m_pServer->nextPendingConnection()) {
        if (m_nHeld >= kMaxLinkConnections || !IsPeerSameUser(pSocket->socketDescriptor())) {
            Drop(pSocket);
            continue;
        }
        ++m_nHeld;
        connect(pSocket, &QObject::destroyed, this, [this] { --m_nHeld; });
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        // The toolkit reads no more than this ahead, so a long message costs no memory.
        pSocket->setReadBufferSize(kMaxLinkRequestBytes);
        QTimer::singleShot(kLinkRequestDeadlineMs, pSocket, [pSocket] {
            if (!pSocket->property(kAnsweringProperty).toBool())
                Drop(pSocket);
        });
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] { OnReadable(pSocket); });
        if (pSocket->bytesAvailable() > 0)
            OnReadable(pSocket);
    }
}

void LQtInstanceLink::OnReadable(QLocalSocket* pSocket)
{
    if (pSocket->property(kAnsweringProperty).toBool())
        return;
    const QByteArray data = pSocket->peek(kMaxLinkRequestBytes);
    const qsizetype nEnd = data.indexOf('\0');
    if (nEnd < 0) {
        if (data.size() >= kMaxLinkRequestBytes)
            Drop(pSocket);  // longer than any request
        return;
    }
    pSocket->setProperty(kAnsweringProperty, true);
    pSocket->read(nEnd + 1);
    // Answered from the event loop, once this signal has returned: an answer may run a modal loop
    // (a message box about the file), and one run here would let that loop delete the socket
    // (disconnected, then deleteLater) under the toolkit's own frames for it. The socket is the
    // context: a connection gone before then is never answered.
    const QByteArray request = data.left(nEnd);
    QTimer::singleShot(0, pSocket, [this, pSocket, request] { Respond(pSocket, request); });
}

void LQtInstanceLink::Respond(QLocalSocket* pSocket, const QByteArray& request)
{
    // A file opened under an open dialog or menu would change the settings it works on (a value
    // typed there would land in the file just opened): it waits until they are closed, as long
    // as the asker waits.
    if (request.startsWith(kCopyDataRequest)
        && (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr)) {
        QTimer::singleShot(kDialogPollMs, pSocket, [this, pSocket, request] { Respond(pSocket, request); });
        return;
    }
    // The answer's modal loop may see this connection, or this link with its window, go away;
    // nothing of either is touched after it but through the guard.
    const QPointer<QLocalSocket> socket(pSocket);
    const QByteArray answer = Answer(request);
    if (socket.isNull())
        return;
    if (!answer.isEmpty())
        socket->write(answer);
    socket->disconnectFromServer();
}

QByteArray LQtInstanceLink::Answer(const QByteArray& request)
{
    if (!IsWindow(m_hWnd))
        return QByteArray();
    if (request == kRaiseRequest) {
        SetForegroundWindow(m_hWnd);
        return kRaisedAnswer;
    }
    if (!request.startsWith(kCopyDataRequest))
        return QByteArray();
    const qsizetype nSpace = request.indexOf(' ', kCopyDataRequest.size());
    bool bNumber = false;
    const ULONG_PTR dwData = request.mid(kCopyDataRequest.size(), nSpace - kCopyDataRequest.size()).toULongLong(&bNumber);
    if (nSpace < 0 || !bNumber)
        return QByteArray();
    const QByteArray name = request.mid(nSpace + 1);
    if (name.size() >= PATH_MAX)
        return QByteArray();  // longer than any file name
    std::wstring text = WideFromFileName(std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
    COPYDATASTRUCT cds{dwData, static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), text.data()};
    const LRESULT result = SendMessageW(m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    return kAnsweredAnswer + QByteArray::number(static_cast<qlonglong>(result)) + '\n';
}

void ListenForOtherInstances(HWND hWnd)
{
    if (Links().count(hWnd) != 0)
        return;
    const QString path = LQtInstanceLink::ServerPath(QStringFromWide(GetWindowClassName(hWnd)),
                                                     QStringFromWide(GetWindowTitle(hWnd)));
    if (path.isEmpty())
        return;
    for (const auto& [hOther, pLink] : Links()) {
        if (pLink->Path() == path)
            return;  // another window of this process answers for the name
    }
    const LockState lock = TakeInstanceLock(path);
    if (lock == LockState::kBusy)
        return;  // another process's window holds the name
    Links()[hWnd] = std::make_unique<LQtInstanceLink>(hWnd, path, lock == LockState::kHeld);
}

void StopListening(HWND hWnd)
{
    auto it = Links().find(hWnd);
    if (it == Links().end())
        return;
    // Closed now, deleted from the event loop: this may run inside one of the link's own answers.
    LQtInstanceLink* pLink = it->second.release();
    Links().erase(it);
    pLink->Close();
    pLink->deleteLater();
}

HWND FindRemoteWindow(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    const QString path = LQtInstanceLink::ServerPath(QStringFromWide(lpClassName), QStringFromWide(lpWindowName));
    if (path.isEmpty())
        return nullptr;
    // Either this start takes the lock, and no window can be running, or another process holds
    // it: its window answers, or will once it is made (or gone, and the lock free again).
    const QDeadlineTimer deadline(kLockHolderWaitMs);
    for (;;) {
        const LockState lock = TakeInstanceLock(path);
        if (lock == LockState::kHeld)
            return nullptr;
        if (Answers(path))
            return RemoteHandle(path);
        if (lock == LockState::kNone)
            return nullptr;
        if (deadline.hasExpired()) {
            Notice(QStringLiteral("another start holds %1.lock but its window does not answer; going on without it")
                       .arg(path));
            return nullptr;
        }
        QThread::msleep(kRetryPauseMs);
    }
}

bool RaiseRemoteWindow(HWND hWnd, bool* pbResult)
{
    auto it = Remotes().find(hWnd);
    if (it == Remotes().end())
        return false;
    *pbResult = Ask(it->second->path, kRaiseRequest, kRaiseAnswerMs) == kRaisedAnswer;
    return true;
}

bool SendToRemoteWindow(HWND hWnd, UINT uMsg, WPARAM /*wParam*/, LPARAM lParam, LRESULT* pResult)
{
    auto it = Remotes().find(hWnd);
    if (it == Remotes().end())
        return false;
    *pResult = 0;
    const auto* pcds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (uMsg != WM_COPYDATA || pcds == nullptr || pcds->lpData == nullptr || pcds->cbData < sizeof(wchar_t)
        || pcds->cbData % sizeof(wchar_t) != 0)
        return true;
    // Zero-terminated wide text with no zero inside: a file name, carried as its bytes.
    const std::wstring_view text(static_cast<const wchar_t*>(pcds->lpData), pcds->cbData / sizeof(wchar_t) - 1);
    if (text.data()[text.size()] != L'\0' || text.find(L'\0') != std::wstring_view::npos)
        return true;
    const std::string name = FileNameFromWide(text);
    const QByteArray request = kCopyDataRequest + QByteArray::number(static_cast<qulonglong>(pcds->dwData)) + ' '
                               + QByteArray(name.data(), static_cast<qsizetype>(name.size()));
    if (request.size() >= kMaxLinkRequestBytes)
        return true;
    const QByteArray answer = Ask(it->second->path, request, kCopyDataAnswerMs);
    if (answer.startsWith(kAnsweredAnswer) && answer.endsWith('\n'))
        *pResult = static_cast<LRESULT>(answer.mid(kAnsweredAnswer.size()).trimmed().toLongLong());
    return true;
}
