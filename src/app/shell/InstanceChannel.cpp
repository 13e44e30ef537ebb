/*
 * Passes the request of a later start to the instance already running, over a local socket both
 * find by the same steps. SocketFolder picks and checks the folder and gives the address;
 * connectToInstance uses it for the client calls, listen for the server. encodeRequest and
 * parseRequest are the two ends of the line format, and serve takes each accepted connection
 * through limit, user check, deadline and answer. The client calls block up to their timeouts,
 * while the server works from event-loop signals. listen removes whatever holds the socket's name
 * without probing it, so findRunningInstance has to come first.
 */
#include "app/shell/InstanceChannel.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Outcome = InstanceChannel::Outcome;

// The longest path a socket address holds (its last byte is the terminating zero).
constexpr qsizetype kMaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why `path` is not a folder of this user's own (a folder, no symbolic link, owned by the user, mode
// 0700); empty when it is. `status` gets what lstat said.
QString ownFolderProblem(const QString& path, struct stat& status) {
    // lstat describes a link itself; stat would report the link's target, and the next check could
    // never match.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return u"%1 cannot be examined: %2"_s.arg(path, systemError(errno));
    if (S_ISLNK(status.st_mode))
        return u"%1 is a symbolic link"_s.arg(path);
    if (!S_ISDIR(status.st_mode))
        return u"%1 is not a folder"_s.arg(path);
    if (status.st_uid != ::geteuid())
        return u"%1 belongs to another user (uid %2)"_s.arg(path).arg(status.st_uid);
    // The mask keeps the set-id and sticky bits, so only a bare 0700 passes: 0755 is refused, and
    // so is 02700.
    if ((status.st_mode & 07777) != S_IRWXU)
        return u"%1 has mode %2, not 0700"_s.arg(path, u"0"_s + QString::number(status.st_mode & 07777, 8));
    return {};
}

// The folder that holds the socket, checked, and held open while it is used.
class SocketFolder {
public:
    SocketFolder() {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty()) {
            if (open(runtime)) {
                // The runtime folder is shared by the instances of different data roots, so the
                // name carries 24 hex digits (96 bits) of the root's hash. Changing this
                // derivation would keep a new start from finding an instance that uses the old
                // one.
                const QByteArray digest =
                    QCryptographicHash::hash(QDir(fnd::Paths::dataRoot()).absolutePath().toUtf8(),
                                             QCryptographicHash::Sha256)
                        .toHex()
                        .left(24);
                name_ = u"vesquor-%1.sock"_s.arg(QString::fromLatin1(digest));
                return;
            }
            // Copied now because the second open() overwrites problem_.
            passedOver_ = u"XDG_RUNTIME_DIR is no folder of the user's own (%1)"_s.arg(problem_);
        }
        // A folder of its own under the data root, made private when it is not.
        const QString own = fnd::Paths::join(fnd::Paths::libraryDirectory(), u"Instance"_s);
        const QByteArray encoded = QFile::encodeName(own);
        // Makes only the last path component, so a missing parent ends here as a problem. EEXIST
        // also covers a file or link of that name, which open() then refuses.
        if (::mkdir(encoded.constData(), S_IRWXU) != 0 && errno != EEXIST) {
            problem_ = u"%1 cannot be made: %2"_s.arg(own, systemError(errno));
            return;
        }
        struct stat status = {};
        // An existing folder of the user with, say, mode 0755 becomes 0700; a link or another
        // user's folder is left as it is. The result of chmod needs no check, since open()
        // examines the mode again.
        if (::lstat(encoded.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
            status.st_uid == ::geteuid() && (status.st_mode & 07777) != S_IRWXU)
            ::chmod(encoded.constData(), S_IRWXU);
        // A fixed name is enough here: the folder already belongs to one data root.
        if (open(own))
            name_ = u"channel.sock"_s;
    }
    ~SocketFolder() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    bool usable() const { return descriptor_ >= 0; }
    // Why no folder can hold the socket (when !usable()).
    const QString& problem() const { return problem_; }
    // Why $XDG_RUNTIME_DIR was passed over for the folder under the data root (empty when it was not).
    const QString& passedOver() const { return passedOver_; }
    const QString& name() const { return name_; }
    int descriptor() const { return descriptor_; }
    // The socket's path.
    QString path() const { return usable() ? folder_ + u'/' + name_ : QString(); }
    // What to listen at and connect to: the path, or through the open folder when it is too long.
    QString address() const {
        const QString real = path();
        // Counts encoded bytes, not characters, since a non-ASCII letter takes several. The /proc
        // form, such as /proc/self/fd/7/channel.sock, means something only in this process and
        // while the descriptor is open, so the folder must outlive the call that uses the address.
        if (QFile::encodeName(real).size() <= kMaxSocketPathBytes)
            return real;
        return u"/proc/self/fd/%1/%2"_s.arg(descriptor_).arg(name_);
    }
    // Hands the open folder over to the caller.
    int release() { return std::exchange(descriptor_, -1); }

private:
    bool open(const QString& folder) {
        struct stat checked = {};
        problem_ = ownFolderProblem(folder, checked);
        if (!problem_.isEmpty())
            return false;
        // O_PATH gives a handle that only names the folder, which is enough for the *at calls and
        // the /proc address.
        const int descriptor =
            ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened = {};
        // Device and inode must match what lstat saw; otherwise the folder was swapped between
        // check and open, and the checks say nothing about the one now held.
        if (descriptor < 0 || ::fstat(descriptor, &opened) != 0 || opened.st_dev != checked.st_dev ||
            opened.st_ino != checked.st_ino) {
            problem_ = u"%1 changed while it was checked"_s.arg(folder);
            if (descriptor >= 0)
                ::close(descriptor);
            return false;
        }
        descriptor_ = descriptor;
        folder_ = QDir::cleanPath(folder);
        return true;
    }

    int descriptor_ = -1;
    QString folder_;
    QString name_;
    QString problem_;
    QString passedOver_;
};

// The user of the other end of a connected local socket, when it can be told.
std::optional<uid_t> peerUser(QLocalSocket& socket) {
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    // A closed socket has descriptor -1. The callers treat an unknown user like a foreign one.
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

// Connects `socket` to the instance of this user; Running when it did, else what was found.
Outcome connectToInstance(QLocalSocket& socket, int timeoutMilliseconds) {
    // Must live until the connection stands, as the address may lead through its descriptor;
    // closing it afterwards does not disturb the connected socket.
    const SocketFolder folder;
    if (!folder.usable())
        return {Outcome::Kind::NoFolder,
                u"no folder of the user's own can hold the socket: "_s + folder.problem()};
    socket.connectToServer(folder.address());
    // A stale socket file that nobody listens on also ends here, as NoInstance.
    if (!socket.waitForConnected(timeoutMilliseconds))
        return {Outcome::Kind::NoInstance, u"nothing listens at %1"_s.arg(folder.path())};
    // Nothing is sent before the listener is known to be this user's.
    const std::optional<uid_t> user = peerUser(socket);
    if (!user || *user != ::geteuid()) {
        socket.abort();
        return {Outcome::Kind::OtherUser,
                user ? u"the socket %1 is held by a listener of another user (uid %2)"_s.arg(folder.path())
                           .arg(*user)
                     : u"the user of the listener at %1 cannot be told"_s.arg(folder.path())};
    }
    return {Outcome::Kind::Running, {}};
}

} // namespace

InstanceChannel::InstanceChannel(QObject* parent)
    : QObject(parent) {}

// server_ is a child of this object, but the base destructor would delete it only after the
// descriptor was closed. Accepted sockets are children of the server and go with it.
InstanceChannel::~InstanceChannel() {
    // The server removes its socket through the folder, which stays open until it went.
    delete server_;
    server_ = nullptr;
    if (folderDescriptor_ >= 0)
        ::close(folderDescriptor_);
}

// Gives the real path, never the /proc form. Asking is not free of effects: building a
// SocketFolder may create the fallback folder or change its mode.
QString InstanceChannel::socketPath() {
    return SocketFolder().path();
}

QString InstanceChannel::socketProblem() {
    const SocketFolder folder;
    return folder.usable() ? QString() : folder.problem();
}

// Splits at the first space only, so "url  a b" gives the value "a b". Trimming first takes off
// the line end and makes "url " a line without a space, which is refused. Kinds are matched with
// their case.
std::optional<InstanceChannel::Request> InstanceChannel::parseRequest(const QByteArray& line) {
    const QString text = QString::fromUtf8(line).trimmed();
    const qsizetype space = text.indexOf(u' ');
    if (space <= 0)
        return std::nullopt;
    const QString kind = text.left(space);
    const QString value = text.mid(space + 1).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (kind == u"url")
        return Request{Request::Kind::Url, value};
    if (kind == u"action")
        return Request{Request::Kind::Action, value};
    if (kind == u"push")
        return Request{Request::Kind::RemoteNotification, value};
    return std::nullopt;
}

// A line break inside the value would end the request early, so "a\nb" is sent as "a b". JSON
// loses nothing by this, because its strings hold no raw line breaks.
QByteArray InstanceChannel::encodeRequest(const Request& request) {
    QString value = request.value;
    value.replace(u'\n', u' ').replace(u'\r', u' ');
    const QString kind = request.kind == Request::Kind::Url      ? u"url "_s
                         : request.kind == Request::Kind::Action ? u"action "_s
                                                                 : u"push "_s;
    return kind.toUtf8() + value.toUtf8() + '\n';
}

// The probe connects and leaves without a request; on the other side it takes up a connection
// until it is closed.
InstanceChannel::Outcome InstanceChannel::findRunningInstance(int timeoutMilliseconds) {
    QLocalSocket socket;
    const Outcome found = connectToInstance(socket, timeoutMilliseconds);
    socket.abort();
    return found;
}

// False also stands for OtherUser and NoFolder, not just for an absent instance.
bool InstanceChannel::isInstanceRunning() {
    return findRunningInstance().kind == Outcome::Kind::Running;
}

InstanceChannel::Outcome InstanceChannel::handOver(const Request& request, int timeoutMilliseconds) {
    const QByteArray data = encodeRequest(request);
    // Measured after encoding, prefix and newline included: of 65536 bytes, "url " and the newline
    // leave 65531 for the text.
    if (data.size() > kMaxRequestBytes)
        return {Outcome::Kind::TooLong,
                u"the request is %1 bytes long, and a hand-over carries at most %2 bytes"_s.arg(data.size())
                    .arg(kMaxRequestBytes)};
    QLocalSocket socket;
    if (Outcome connected = connectToInstance(socket, timeoutMilliseconds);
        connected.kind != Outcome::Kind::Running)
        return connected;
    socket.write(data);
    // One outcome for three cases: the write stalled, no answer came, or the answer is an unknown
    // word.
    const Outcome unanswered{Outcome::Kind::NotAnswered,
                             u"the running instance did not answer within %1 ms"_s.arg(timeoutMilliseconds)};
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return unanswered;
    // Each wait gets the full timeout, as do connecting and writing, so the whole call can last
    // longer than timeoutMilliseconds.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            break;
    }
    const QByteArray answer = socket.readLine().trimmed();
    socket.disconnectFromServer();
    if (answer == "ok")
        return {Outcome::Kind::Taken, {}};
    if (answer == "too-long")
        return {Outcome::Kind::TooLong,
                u"the running instance takes at most %1 bytes in a request"_s.arg(kMaxRequestBytes)};
    if (answer == "refused")
        return {Outcome::Kind::Refused, u"the running instance refused the request as malformed"_s};
    return unanswered;
}

// Folds passing and lasting failures into false; a caller that may retry needs handOver and
// neverTakes().
bool InstanceChannel::sendToRunningInstance(const Request& request, int timeoutMilliseconds) {
    return handOver(request, timeoutMilliseconds).kind == Outcome::Kind::Taken;
}

bool InstanceChannel::listen(Handler handler) {
    handler_ = std::move(handler);
    SocketFolder folder;
    if (!folder.usable()) {
        TVN_LOG(TVNLOG_ERROR,
                u"Cannot listen for other starts: no folder of the user's own can hold the socket: %@",
                folder.problem());
        return false;
    }
    if (!folder.passedOver().isEmpty())
        TVN_LOG(TVNLOG_WARNING, u"%@: the socket for other starts is kept in %@", folder.passedOver(),
                folder.path());
    const QString path = folder.path();
    const QByteArray name = QFile::encodeName(folder.name());
    struct stat status = {};
    // Looks up the name relative to the checked folder and does not follow a link, so the link
    // itself is judged and removed, not its target.
    if (::fstatat(folder.descriptor(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        // What is there is no instance of this user (one was looked for before): a stale socket of an
        // earlier run, or something of another user's, which is said.
        if (status.st_uid != ::geteuid())
            TVN_LOG(TVNLOG_WARNING,
                    u"A %@ of another user (uid %@) was at %@, where this user's socket belongs",
                    S_ISSOCK(status.st_mode) ? u"socket"_s : u"file"_s, QString::number(status.st_uid), path);
        // The name must be free, or binding fails. A directory needs AT_REMOVEDIR and goes only
        // when empty; a full one makes listen fail.
        if (::unlinkat(folder.descriptor(), name.constData(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) !=
            0) {
            TVN_LOG(
                TVNLOG_ERROR,
                u"Cannot listen for other starts at %@: what is there cannot be removed (%@); other starts "
                u"cannot hand their requests to this one",
                path, systemError(errno));
            return false;
        }
    }
    server_ = new QLocalServer(this);
    // The folder is the user's own: the socket needs no options of its own.
    server_->setSocketOptions(QLocalServer::NoOptions);
    server_->setMaxPendingConnections(kMaxConnections);
    if (!server_->listen(folder.address())) {
        TVN_LOG(TVNLOG_ERROR, u"Cannot listen for other starts at %@: %@", path, server_->errorString());
        // Back to null, so listeningPath() stays empty after a failure.
        delete std::exchange(server_, nullptr);
        return false;
    }
    ::fchmodat(folder.descriptor(), name.constData(), S_IRWXU, 0);
    path_ = path;
    // The server may be bound through this descriptor number, so it must stay open past this
    // function. After release() the folder's path() is empty, which is why the path was taken
    // earlier.
    folderDescriptor_ = folder.release();
    // One signal may stand for several waiting connections, hence the loop.
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void InstanceChannel::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (connections_ >= kMaxConnections) {
        if (!std::exchange(toldOfCrowd_, true))
            TVN_LOG(TVNLOG_WARNING, u"More than %@ starts connected at once: the others are closed",
                    QString::number(kMaxConnections));
        socket->abort();
        socket->deleteLater();
        return;
    }
    const std::optional<uid_t> user = peerUser(*socket);
    if (!user || *user != ::geteuid()) {
        TVN_LOG(TVNLOG_WARNING, u"A start of another user was refused");
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++connections_;
    // Connected only after the increment, so sockets turned away above never lower the count. A
    // place is freed when the socket is destroyed, not when it disconnects.
    connect(socket, &QObject::destroyed, this, [this] { --connections_; });
    // Nothing past the longest line is read in: a longer one fills the buffer without a line end.
    socket->setReadBufferSize(kMaxRequestBytes + 1);
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [this, socket] {
        if (!std::exchange(toldOfSilence_, true))
            TVN_LOG(TVNLOG_INFO, u"A start sent no request within %@ ms: its connection was closed",
                    QString::number(kRequestDeadlineMs));
        socket->abort();
        socket->deleteLater();
    });
    // Runs once for the whole line; partial data does not restart it.
    deadline->start(kRequestDeadlineMs);
    const auto answer = [socket, deadline](const char* text) {
        // The stopped timer doubles as the "answered" mark that the readyRead handler tests, so
        // later data on the connection is ignored.
        deadline->stop();
        socket->write(text);
        socket->flush();
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, deadline, answer] {
        if (!deadline->isActive())
            return; // answered
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxRequestBytes) {
                TVN_LOG(TVNLOG_WARNING, u"A start's request longer than %@ bytes was refused",
                        QString::number(kMaxRequestBytes));
                answer("too-long\n");
            }
            return;
        }
        const QByteArray line = socket->readLine();
        // Still needed: a line whose newline is byte 65537 fits the buffer and is readable, but is
        // one byte too long.
        if (line.size() > kMaxRequestBytes) {
            TVN_LOG(TVNLOG_WARNING, u"A start's request longer than %@ bytes was refused",
                    QString::number(kMaxRequestBytes));
            answer("too-long\n");
            return;
        }
        const auto request = parseRequest(line);
        // Answered before the handler runs, so a slow handler does not use up the client's
        // timeout. "ok" therefore means taken, not carried out.
        answer(request ? "ok\n" : "refused\n");
        if (request && handler_)
            handler_(*request);
    });
}

QString InstanceChannel::listeningPath() const {
    return server_ ? path_ : QString();
}
