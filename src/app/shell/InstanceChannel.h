// One running instance per data root: a second start hands its request (a URL, or a quick action)
// to the running instance over a local socket and ends.
//
// The socket lives only in a folder of the user's own, checked with lstat before every use (a
// folder, not a symbolic link, owned by the user, mode 0700): $XDG_RUNTIME_DIR, named after a digest
// of the data root ("vesquor-<digest>.sock"); without it (or when it fails the check) the folder
// Library/Instance under the data root, made 0700 ("channel.sock"). A path longer than a socket
// address holds (107 bytes) is reached through the folder's open descriptor (/proc/self/fd/<n>/...).
// Both ends check the other's user: the server refuses a client of another user, and the client
// checks the listener's user (SO_PEERCRED) after connecting, before it sends a byte.
//
// A request is one line of at most kMaxRequestBytes, its newline included: "url <text>", "action
// <type>" or "push <JSON payload of a remote notification>". The instance answers "ok" when it took
// it, "refused" for any other line and "too-long" for a longer one. A connection that has not
// delivered its line within kRequestDeadlineMs is closed, and at most kMaxConnections are served at
// once (more are closed at once). docs/ARCHITECTURE.md ("The instance channel and the session bus").
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

class InstanceChannel : public QObject {
public:
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;
    static constexpr int kRequestDeadlineMs = 5000;
    static constexpr int kMaxConnections = 32;

    struct Request {
        enum class Kind { Url, Action, RemoteNotification };
        Kind kind = Kind::Url;
        QString value;
    };
    using Handler = std::function<void(const Request& request)>;

    // What a start found at the socket, or what became of its request.
    struct Outcome {
        enum class Kind {
            Taken,       // the running instance took the request
            NoInstance,  // nothing listens at the socket
            Running,     // an instance of this user listens (no request was sent)
            OtherUser,   // a listener of another user holds the socket: nothing was sent to it
            NoFolder,    // no folder of the user's own can hold the socket
            NotAnswered, // the instance did not answer in time: a later try may succeed
            TooLong,     // the request is longer than kMaxRequestBytes: it can never be taken
            Refused,     // the instance refused the request: it can never be taken
        };
        Kind kind = Kind::NoInstance;
        QString why; // in words, for the log and the terminal (empty for Taken and Running)
        bool neverTakes() const { return kind == Kind::TooLong || kind == Kind::Refused; }
    };

    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The socket's path for the current data root (empty when no folder of the user's own can hold
    // it; socketProblem() says why).
    static QString socketPath();
    static QString socketProblem();
    // Whether an instance of this user is listening, and what else was found there.
    static Outcome findRunningInstance(int timeoutMilliseconds = 1000);
    static bool isInstanceRunning();
    // Hands the request to a running instance of this user.
    static Outcome handOver(const Request& request, int timeoutMilliseconds = 3000);
    static bool sendToRunningInstance(const Request& request, int timeoutMilliseconds = 3000);

    // Listens (replacing a stale socket, and reporting one of another user); requests reach the
    // handler on this thread. False, with the reason in the log, when it cannot.
    bool listen(Handler handler);
    QString listeningPath() const;

    // "url <text>" / "action <type>", or nothing for anything else.
    static std::optional<Request> parseRequest(const QByteArray& line);
    static QByteArray encodeRequest(const Request& request);

private:
    void serve(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    Handler handler_;
    int folderDescriptor_ = -1;
    QString path_;
    int connections_ = 0;
    bool toldOfSilence_ = false;
    bool toldOfCrowd_ = false;
};
