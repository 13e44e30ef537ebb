// A plain HTTP listener on 127.0.0.1 for tests of what a page fetches: it answers every GET with
// the body registered for its path (404 otherwise) and records each request's path, in order.
// Main thread; answers from the main loop.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace testsupport {

// Answers HTTP requests from registered bodies, one request per connection, driven by socket
// signals on the event loop. Bytes gather per socket in pending_ until the blank line that ends
// the request head; then the path is recorded, looked up in bodies_ and answered, and the
// connection is closed. A body must be registered before its request arrives, or the reply is 404.
class LoopbackListener {
public:
    LoopbackListener() {
        // No port is given, so the system picks a free one, which url() reads back.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One signal can stand for several waiting connections.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }
    bool isListening() const { return server_.isListening(); }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    void serve(const QString& path, const QByteArray& mimeType, const QByteArray& body) {
        bodies_.insert(path, {mimeType, body});
    }
    const QStringList& requestedPaths() const { return paths_; }

private:
    void answer(QTcpSocket* socket) {
        QByteArray& pending = pending_[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        // "GET /a?x=1 HTTP/1.1" gives "/a?x=1": the query is part of the key. The line is copied
        // out before the removal below, which ends the reference pending.
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        pending_.remove(socket);
        const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine.at(1)) : QString();
        paths_ << path;
        const auto found = bodies_.constFind(path);
        QByteArray reply;
        if (found == bodies_.constEnd()) {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            reply = "HTTP/1.1 200 OK\r\nContent-Type: " + found->first +
                    "\r\nContent-Length: " + QByteArray::number(found->second.size()) +
                    "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + found->second;
        }
        socket->write(reply);
        // Closes only after the written reply has been sent.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QString, std::pair<QByteArray, QByteArray>> bodies_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QStringList paths_;
};

} // namespace testsupport
