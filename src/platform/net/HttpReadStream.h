// An HTTP read stream over libcurl: one transfer of one request message, the stand-in for the
// platform's HTTP read stream.
//
// The stream is created over a message (and a body source), configured (TLS, proxy, connection
// group), scheduled on a run loop in a mode and opened. From then on its client receives events on
// the loop's thread: kStreamEventHasBytesAvailable while body bytes wait to be read (once per arrival
// or read), then exactly one of kStreamEventEndEncountered (after every byte was read) or
// kStreamEventErrorOccurred. The response head is available once the body starts or the transfer
// ended; for the transport's own authentication legs and tunnels only the last response counts.
//
// What the transport does by itself is kept to the wire: HTTP/1.1 (or 1.0), no redirects, no content
// decoding, no cookies, no proxy but the one set (never from the environment), no "Expect:", no
// default "Accept:" or "Content-Type:". Unscheduling pauses the transfer in both directions.
//
// Connection reuse: a stream given a `ConnectionGroup` reuses the group's open connection and leaves
// its own connection there when it ends; streams of different groups never share a connection. A
// stream without a group always opens a fresh connection and closes it at the end.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/HttpMessage.h"
#include "platform/net/RunLoop.h"
#include "platform/net/TlsIdentity.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace net {

enum StreamEvent : int {
    kStreamEventNone = 0,
    kStreamEventHasBytesAvailable = 2,
    kStreamEventErrorOccurred = 8,
    kStreamEventEndEncountered = 16,
};

// Error domains of the stream's failures, as the platform names them.
inline constexpr auto kCFErrorDomainCFNetwork = u"kCFErrorDomainCFNetwork";
inline constexpr auto kOSStatusErrorDomain = u"NSOSStatusErrorDomain";
// User-info keys: libcurl's result code and, for certificate failures, OpenSSL's verify result.
inline constexpr auto kCurlResultKey = u"curlResult";
inline constexpr auto kSslVerifyResultKey = u"sslVerifyResult";
// The status (kOSStatusErrorDomain) of a TLS handshake that met a peer not speaking TLS at all, such
// as a plain-HTTP port: OpenSSL's "wrong version number", "packet length too long" or "unknown
// protocol" on the first record.
inline constexpr qint64 kStatusPeerNotSpeakingTls = -9800;

// The body of a request, read by the transport and rewound for authentication legs.
class BodySource {
public:
    // A read that asks the transport to wait: the stream retries it a little later.
    static constexpr qint64 kReadPause = -2;

    virtual ~BodySource() = default;
    // Up to `max` bytes into `buffer`: the count, 0 at the end, -1 on an error, or kReadPause.
    virtual qint64 read(char* buffer, qint64 max) = 0;
    // Back to the first byte; false when it cannot.
    virtual bool rewind() = 0;
};

struct ConfiguredHandle;

// A pool entry's connection: the connection cache that the streams of one group share. The group
// also keeps the transport handles of its finished streams configured as they were, so that the
// next request on the connection sets only what differs (usually its URL and header fields).
class ConnectionGroup {
public:
    ConnectionGroup();
    ~ConnectionGroup();
    ConnectionGroup(const ConnectionGroup&) = delete;
    ConnectionGroup& operator=(const ConnectionGroup&) = delete;

    // Closes the group's open connection: at once when no stream uses the group, else when the last
    // one lets go of it.
    void closeConnections();

    // For the streams.
    void* attach();
    void detach();
    // A handle a finished stream of the group left, configured as it had it; null when none waits.
    std::unique_ptr<ConfiguredHandle> takeHandle();
    // Keeps a finished stream's handle for the next stream (a few at most).
    void keepHandle(std::unique_ptr<ConfiguredHandle> handle);

private:
    void resetLocked();
    std::mutex mutex_;
    void* share_ = nullptr;
    std::vector<std::unique_ptr<ConfiguredHandle>> idleHandles_;
    int attached_ = 0;
    bool closeWhenFree_ = false;
};

// TLS settings of a stream.
struct TlsSettings {
    enum class MinimumVersion { TLSv1_2, TLSv1_3 };
    MinimumVersion minimumVersion = MinimumVersion::TLSv1_2;
    // Verify the chain against the trusted roots and the name against the URL's host.
    bool validatesCertificateChain = true;
    std::shared_ptr<ClientIdentity> identity;
    std::vector<Certificate> extraCertificates;
};

struct ProxySettings {
    enum class Type { Http, Socks };
    QString host;
    int port = 0;
    Type type = Type::Http;

    bool operator==(const ProxySettings&) const = default;
};

// Body pieces handed back by whoever was done with them, for their stream to fill again: a long body
// is then received into the same few pieces instead of fresh memory for every one. Any thread.
class PiecePool {
public:
    // Keeps `piece` for reuse when nobody else holds it and it has a full piece's capacity.
    void giveBack(QByteArray&& piece);
    // An empty piece of a full piece's capacity, when one was given back.
    std::optional<QByteArray> take();

private:
    std::mutex mutex_;
    std::vector<QByteArray> pieces_;
};

// A stream belongs to the thread of the loop it is scheduled on: every call but the settings before
// scheduling is made there, and when the last reference goes elsewhere the stream is closed and
// destroyed there all the same.
class HttpReadStream : public RunLoopSource, public std::enable_shared_from_this<HttpReadStream> {
public:
    using Client = std::function<void(int event)>;

    // A stream for `message` (shared with the caller, who changes it no more while the stream
    // holds it); `body` (may be null) with `bodyLength` bytes.
    static std::shared_ptr<HttpReadStream> create(std::shared_ptr<const HttpMessage> message,
                                                  std::shared_ptr<BodySource> body, quint64 bodyLength);
    ~HttpReadStream() override;

    // Settings, before open().
    void setTlsSettings(TlsSettings settings) { tls_ = std::move(settings); }
    void setProxy(std::optional<ProxySettings> proxy) { proxy_ = std::move(proxy); }
    void setConnectionGroup(std::shared_ptr<ConnectionGroup> group);
    // The size of the transport's reads of the response (0: libcurl's 16 KiB). A transfer with a
    // larger one does not give its handle to the next stream: the handle keeps the buffer.
    void setReceiveBufferSize(int bytes) { receiveBufferSize_ = bytes; }
    const std::shared_ptr<ConnectionGroup>& connectionGroup() const { return group_; }
    // The most body bytes the transfer takes as they come on the wire (0: no bound). A declared
    // Content-Length above it ends the transfer before the body; a body that grows past it ends
    // the transfer at once. Either way the stream fails and bodyLimitExceeded() answers true.
    void setMaximumBodyBytes(quint64 bytes) { maximumBodyBytes_ = bytes; }
    bool bodyLimitExceeded() const { return bodyLimitExceeded_; }

    void setClient(Client client) {
        if (!client) {
            clearClient();
            return;
        }
        auto held = std::make_shared<const Client>(std::move(client));
        client_ = held;
        heldClient_ = std::move(held);
        callClient_ = [](const void* function, int event) { (*static_cast<const Client*>(function))(event); };
    }
    // The events go to `Handler` of `receiver`, which the stream holds weakly (as a client function
    // holding a weak reference would, without the function's allocations): the events of a receiver
    // that is gone are dropped, and it is held for the length of each delivery.
    template <auto Handler, typename Receiver> void setClient(const std::weak_ptr<Receiver>& receiver) {
        heldClient_.reset();
        client_ = receiver;
        callClient_ = [](const void* object, int event) {
            (const_cast<Receiver*>(static_cast<const Receiver*>(object))->*Handler)(event);
        };
    }
    // Schedules on `loop` in `mode`: events flow and the transfer moves. Unscheduling pauses it.
    void scheduleInRunLoop(const std::shared_ptr<RunLoop>& loop, const QString& mode);
    void unscheduleFromRunLoop();
    bool isScheduled() const { return scheduled_; }

    // Makes this stream, whose transfer over a connection group ended, the stream of the next
    // request on that connection: its transport handle stays configured as it was (it is taken out
    // of the loop's transfers and added again by open()) and the head's texts are kept to be written
    // over, instead of a new stream taking the group's handle and the old one being closed. Every
    // setting and all state of the last transfer go back to a new stream's (the caller sets the
    // settings again; the group is kept). Only on the loop's thread, and only for a stream whose
    // transfer ended without an error, whose end was delivered and whose body was read, that no
    // event is being delivered by, and whose transfer did not have a larger receive buffer: false
    // otherwise, the stream unchanged (the caller then makes a new one and closes this one).
    bool restart(std::shared_ptr<const HttpMessage> message, std::shared_ptr<BodySource> body,
                 quint64 bodyLength);
    // Starts the transfer (once scheduled); false when the transfer cannot be set up.
    bool open();
    // Ends the transfer; no event follows.
    void close();

    bool hasBytesAvailable() const { return buffered_ > 0; }
    // Up to `max` waiting body bytes, copied into `buffer`.
    qint64 read(char* buffer, qint64 max);
    // Up to `max` waiting body bytes as an array of their own: the bytes arrive in pieces of up to
    // kChunkBytes, and a whole piece no longer than `max` is handed over as it is, without a copy.
    // Empty when nothing waits.
    QByteArray takeBytes(qint64 max);
    // How many body bytes wait to be read.
    qint64 bytesWaiting() const { return buffered_; }
    // The largest piece the body is kept in (and so handed over by takeBytes).
    static constexpr qsizetype kChunkBytes = 256 * 1024;
    // Where the pieces takeBytes handed over may be given back (PiecePool::giveBack); made on first
    // use (a short body is never given back).
    const std::shared_ptr<PiecePool>& piecePool() const;
    // Waiting bytes beyond which the transfer is paused until the reader catches up.
    static constexpr qsizetype kBackpressureLimit = 1024 * 1024;
    // The response head, once available.
    std::optional<HttpResponseHead> responseHeader() const;
    // The same without a copy: null until available and once the stream is closed; valid while the
    // stream is open and no further response arrives.
    const HttpResponseHead* availableResponseHead() const;
    // The failure, after kStreamEventErrorOccurred.
    const std::optional<fnd::Error>& error() const { return error_; }
    // Body bytes handed to the transport so far in the current leg.
    quint64 requestBytesWritten() const { return bytesWritten_.load(); }

    // The file of trusted root certificates (PEM); empty: the system's bundle.
    static void setTrustedCertificatesFile(const QString& path);
    static QString trustedCertificatesFile();
    // Where connections to a host and port really go, in libcurl's CURLOPT_CONNECT_TO form
    // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" (an empty HOST or PORT matches any). The request
    // keeps its own host name for TLS (SNI and the certificate check) and the Host field; only the
    // connection goes elsewhere. Empty: every name is resolved as usual.
    static void setConnectToMap(const QStringList& entries);
    static QStringList connectToMap();
    // Where a connection to `host` and `port` really goes under that map (the first entry that
    // matches): the host and port to connect to; the pair itself when no entry matches.
    static std::pair<QString, int> connectTarget(const QString& host, int port);

    // RunLoopSource
    const QString& runLoopMode() const override { return mode_; }
    bool hasPendingEvent() const override;
    void deliverPendingEvent() override;
    void transferDone(int result) override;
    void* easyHandle() const override { return easy_; }

private:
    HttpReadStream(std::shared_ptr<const HttpMessage> message, std::shared_ptr<BodySource> body,
                   quint64 bodyLength);
    bool configure();
    // Gives the transport handle back (to the group, configured, or to the idle ones) and lets go of
    // the group's connection cache.
    void releaseHandle();
    // The options that stay the same from one request of a connection to the next.
    void setConnectionOptions(void* easy);
    void addToMulti();
    void removeFromMulti();
    void setPaused(bool paused);
    // Wakes the loop from its wait for a change it must see; not needed on its own thread.
    void wakeLoop();

    static size_t headerCallback(char* data, size_t size, size_t count, void* stream);
    static size_t writeCallback(char* data, size_t size, size_t count, void* stream);
    static size_t readCallback(char* data, size_t size, size_t count, void* stream);
    static int seekCallback(void* stream, long long offset, int origin);
    static int sslContextCallback(void* curl, void* sslContext, void* stream);

    std::shared_ptr<const HttpMessage> message_;
    std::shared_ptr<BodySource> body_;
    quint64 bodyLength_;
    TlsSettings tls_;
    std::optional<ProxySettings> proxy_;
    std::shared_ptr<ConnectionGroup> group_;
    bool groupAttached_ = false;
    // The group's connection cache while attached.
    void* share_ = nullptr;
    int receiveBufferSize_ = 0;
    quint64 maximumBodyBytes_ = 0;
    bool bodyLimitExceeded_ = false;
    // Where the events go: the client function (held by the stream in heldClient_) or a receiver
    // (held by its owners), called through callClient_ with the object client_ refers to. An event's
    // delivery holds it for the call without copying it.
    std::weak_ptr<const void> client_;
    std::shared_ptr<const Client> heldClient_;
    void (*callClient_)(const void* object, int event) = nullptr;
    bool hasClient() const { return callClient_ != nullptr; }
    void clearClient() {
        client_.reset();
        heldClient_.reset();
        callClient_ = nullptr;
    }
    // Delivers `event` to the client, if it is still there.
    void deliverToClient(int event);

    std::unique_ptr<ConfiguredHandle> handle_;
    void* easy_ = nullptr;
    char errorBuffer_[256] = {};
    std::shared_ptr<RunLoop> loop_;
    QString mode_;
    bool scheduled_ = false;
    bool opened_ = false;
    bool inMulti_ = false;
    bool paused_ = false;
    bool closed_ = false;

    HttpResponseHead head_;
    bool headAvailable_ = false;
    void appendBody(const char* data, qsizetype length);
    void afterRead();

    // Pieces in the order received, read from the front: no memory is taken before the first
    // piece (a double-ended queue takes some as it is made, for every stream).
    class PieceQueue {
    public:
        bool empty() const { return first_ == pieces_.size(); }
        QByteArray& front() { return pieces_[first_]; }
        QByteArray& back() { return pieces_.back(); }
        void push_back(QByteArray&& piece) { pieces_.push_back(std::move(piece)); }
        void pop_front() {
            pieces_[first_] = QByteArray();
            if (++first_ == pieces_.size()) {
                pieces_.clear();
                first_ = 0;
            } else if (first_ >= 32 && first_ * 2 >= pieces_.size()) {
                pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(first_));
                first_ = 0;
            }
        }

    private:
        std::vector<QByteArray> pieces_;
        std::size_t first_ = 0;
    };

    // The body bytes not read yet, in pieces; the first one read up to readOffset_.
    PieceQueue chunks_;
    qsizetype readOffset_ = 0;
    qint64 buffered_ = 0;
    mutable std::shared_ptr<PiecePool> piecePool_;
    quint64 bodyBytesReceived_ = 0;
    bool bytesEventArmed_ = false;
    bool pausedForBackpressure_ = false;
    bool bodyPausePending_ = false;
    std::uint64_t bodyRetryTimer_ = 0;
    bool done_ = false;
    bool terminalDelivered_ = false;
    // Events being delivered now (a client may start the next request from its event).
    int delivering_ = 0;
    std::optional<fnd::Error> error_;
    std::atomic<quint64> bytesWritten_{0};
};

} // namespace net
