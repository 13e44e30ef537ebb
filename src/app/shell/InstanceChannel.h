// One running instance per data root: a second start hands its request (a URL, or a quick action)
// to the running instance over a local socket and ends.
//
// The socket lies in $XDG_RUNTIME_DIR (the temporary folder when unset), named after a digest of the
// data root, with owner-only permissions (0700); the server also refuses peers of another user.
// A request is one line of at most kMaxRequestBytes: "url <text>", "action <type>" or "push <JSON
// payload of a remote notification>"; anything else is dropped.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

class InstanceChannel : public QObject {
public:
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;

    struct Request {
        enum class Kind { Url, Action, RemoteNotification };
        Kind kind = Kind::Url;
        QString value;
    };
    using Handler = std::function<void(const Request& request)>;

    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The socket's path for the current data root.
    static QString socketPath();
    // Hands the request to a running instance; false when none answers.
    static bool sendToRunningInstance(const Request& request, int timeoutMilliseconds = 3000);
    // Whether an instance is listening.
    static bool isInstanceRunning();

    // Listens (removing a stale socket first); requests reach the handler on this thread.
    bool listen(Handler handler);
    QString listeningPath() const;

    // "url <text>" / "action <type>", or nothing for anything else.
    static std::optional<Request> parseRequest(const QByteArray& line);
    static QByteArray encodeRequest(const Request& request);

private:
    QLocalServer* server_ = nullptr;
    Handler handler_;
};
