#include "app/shell/InstanceChannel.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool peerIsSameUser(QLocalSocket* socket) {
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket->socketDescriptor());
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

InstanceChannel::InstanceChannel(QObject* parent)
    : QObject(parent) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::socketPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir(runtime).exists())
        runtime = QDir::tempPath();
    const QByteArray digest = QCryptographicHash::hash(QDir(fnd::Paths::dataRoot()).absolutePath().toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(24);
    return QDir(runtime).filePath(u"vesquor-%1.sock"_s.arg(QString::fromLatin1(digest)));
}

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

QByteArray InstanceChannel::encodeRequest(const Request& request) {
    QString value = request.value;
    value.replace(u'\n', u' ').replace(u'\r', u' ');
    const QString kind = request.kind == Request::Kind::Url      ? u"url "_s
                         : request.kind == Request::Kind::Action ? u"action "_s
                                                                 : u"push "_s;
    return kind.toUtf8() + value.toUtf8() + '\n';
}

bool InstanceChannel::sendToRunningInstance(const Request& request, int timeoutMilliseconds) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    const QByteArray data = encodeRequest(request);
    if (data.size() > kMaxRequestBytes)
        return false;
    socket.write(data);
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    // The instance answers "ok" once it has taken the request.
    const bool answered = socket.waitForReadyRead(timeoutMilliseconds) && socket.readLine().startsWith("ok");
    socket.disconnectFromServer();
    return answered;
}

bool InstanceChannel::isInstanceRunning() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

bool InstanceChannel::listen(Handler handler) {
    handler_ = std::move(handler);
    const QString path = socketPath();
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        TVN_LOG(TVNLOG_ERROR, u"Cannot listen for other starts at %@: %@", path, server_->errorString());
        return false;
    }
    ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsSameUser(socket)) {
                TVN_LOG(TVNLOG_WARNING, u"A start of another user was refused");
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxRequestBytes)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(kMaxRequestBytes);
                const auto request = parseRequest(line);
                socket->write(request ? "ok\n" : "refused\n");
                socket->flush();
                socket->disconnectFromServer();
                if (request && handler_)
                    handler_(*request);
            });
        }
    });
    return true;
}

QString InstanceChannel::listeningPath() const {
    return server_ ? server_->fullServerName() : QString();
}
