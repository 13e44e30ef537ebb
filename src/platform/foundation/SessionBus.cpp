/*
 * Finds the session bus from the environment and speaks just enough D-Bus over a plain socket to
 * learn whether it replies. settleAtStart ties the parts together: it takes the address, has probe
 * split it into entries and try them in order, and writes the disabled address when none replies.
 * Each try passes through connect, login and Hello, and they all wait in await against one common
 * deadline. The state shared between the public functions is the process environment, so once
 * DBUS_SESSION_BUS_ADDRESS is overwritten, addressKnown and address give different answers than
 * before.
 */
#include "platform/foundation/SessionBus.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QtGlobal>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace fnd::SessionBus {

namespace {

using Clock = std::chrono::steady_clock;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// One entry of an address: where to connect.
struct Entry {
    QString name; // for the reasons: the path, "@name" or "host:port"
    sockaddr_storage peer = {};
    socklen_t length = 0;
    // The unix branch of probedEntries relies on this default; the tcp branch replaces it with the
    // family getaddrinfo found, IPv4 or IPv6.
    int family = AF_UNIX;
};

// Applied to a value only after the address was split at ";" and ",", so an escaped separator
// stays part of the value: "path=/tmp/a%2Cb" gives "/tmp/a,b".
QByteArray unescaped(const QByteArray& value) {
    return QByteArray::fromPercentEncoding(value);
}

// The entries of `address` that can be probed, in order.
std::vector<Entry> probedEntries(const QByteArray& address) {
    std::vector<Entry> entries;
    for (const QByteArray& text : address.split(';')) {
        const qsizetype colon = text.indexOf(':');
        // Skips an entry without a transport name, such as the empty text after a trailing ";".
        if (colon <= 0)
            continue;
        const QByteArray transport = text.left(colon);
        QByteArray path, abstract, host, port;
        for (const QByteArray& pair : text.mid(colon + 1).split(',')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals <= 0)
                continue;
            const QByteArray key = pair.left(equals);
            const QByteArray value = unescaped(pair.mid(equals + 1));
            if (key == "path")
                path = value;
            else if (key == "abstract")
                abstract = value;
            else if (key == "host")
                host = value;
            else if (key == "port")
                port = value;
        }
        Entry entry;
        if (transport == "unix" && (!path.isEmpty() || !abstract.isEmpty())) {
            auto* unix = reinterpret_cast<sockaddr_un*>(&entry.peer);
            unix->sun_family = AF_UNIX;
            const QByteArray& name = path.isEmpty() ? abstract : path;
            const qsizetype offset = path.isEmpty() ? 1 : 0; // an abstract name starts with a zero byte
            // The name must leave at least one byte of sun_path free for the terminating zero.
            // With the 108 bytes Linux has there, a path may be 107 bytes long and an abstract
            // name 106, since its leading zero takes one more.
            if (name.size() + offset >= qsizetype(sizeof unix->sun_path))
                continue;
            std::memcpy(unix->sun_path + offset, name.constData(), size_t(name.size()));
            // A path counts its terminating zero, already there because peer starts zeroed; an
            // abstract name does not, as every counted byte is part of the name. With sun_path at
            // offset 2, "/run/user/1000/bus" gives 2 + 0 + 18 + 1 = 21 and the abstract name "abc"
            // gives 2 + 1 + 3 = 6.
            entry.length =
                socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() + (offset ? 0 : 1));
            entry.name =
                path.isEmpty() ? u"@"_s + QString::fromLocal8Bit(abstract) : QString::fromLocal8Bit(path);
            entries.push_back(entry);
        } else if (transport == "tcp" && !port.isEmpty()) {
            // Only an address that needs no name lookup, which could take any time.
            if (host.isEmpty() || host == "localhost")
                host = "127.0.0.1";
            addrinfo hints = {};
            hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found)
                continue;
            std::memcpy(&entry.peer, found->ai_addr, found->ai_addrlen);
            entry.length = found->ai_addrlen;
            entry.family = found->ai_family;
            entry.name = QString::fromLatin1(host + ':' + port);
            ::freeaddrinfo(found);
            entries.push_back(entry);
        }
    }
    return entries;
}

// Writes the lowest byte first whatever the host's byte order, to agree with the "l" that opens
// the message: 110 becomes 6e 00 00 00.
void appendU32(QByteArray& message, quint32 value) {
    for (int shift = 0; shift < 32; shift += 8)
        message.append(char((value >> shift) & 0xff));
}

// Alignment counts from the start of the message, so the buffer must hold the message alone;
// probeEntry puts "BEGIN" in front only after it is built.
void pad(QByteArray& message, int alignment) {
    while (message.size() % alignment)
        message.append('\0');
}

// The method call org.freedesktop.DBus.Hello, little-endian, serial 1, no body.
QByteArray helloMessage() {
    // The length is passed because the literal holds a zero byte, at which the text would
    // otherwise end.
    QByteArray message("l\x01\x00\x01", 4); // endianness, method call, no flags, protocol version 1
    appendU32(message, 0);                  // body length
    appendU32(message, 1);                  // serial
    appendU32(message, 0);                  // the header fields' length, set below
    const qsizetype fieldsStart = message.size();
    // Each field starts on a multiple of 8: its code, a one-letter type signature with its length
    // and closing zero, then the text with its length and closing zero. Those first four bytes
    // leave the text's length aligned to 4 without more padding.
    const auto field = [&](char code, char type, const QByteArray& value) {
        pad(message, 8);
        message.append(code);
        message.append('\x01');
        message.append(type);
        message.append('\0');
        appendU32(message, quint32(value.size()));
        message.append(value);
        message.append('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    // Taken before the final padding, which the length must not count. The four fields end at byte
    // 126 and start at 16, so 110 is written at offset 12, and the padding then brings the message
    // to 128 bytes.
    const auto length = quint32(message.size() - fieldsStart);
    for (int i = 0; i < 4; ++i)
        message[12 + i] = char((length >> (8 * i)) & 0xff);
    pad(message, 8);
    return message;
}

// Owns the descriptor, so every early return in probeEntry closes it. Copying is deleted because
// two owners would close the same number twice, the second time perhaps after it was reused.
class Socket {
public:
    explicit Socket(int descriptor)
        : descriptor_(descriptor) {}
    ~Socket() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// Waits for `events` on `descriptor` until `deadline`: true when they came.
bool await(int descriptor, short events, Clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each round, so an interrupted poll goes on with the time left instead
        // of starting over. The cast drops fractions, so less than a millisecond counts as
        // expired.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry = {descriptor, events, 0};
        const int ready = ::poll(&entry, 1, int(left));
        // poll also wakes for an error or a hang-up, so true means only that the next call will
        // not block; the callers learn the outcome from SO_ERROR, send or recv.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool sendAll(int descriptor, const QByteArray& data, Clock::time_point deadline) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        if (!await(descriptor, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a connection closed by the bus into an error return; without it
        // SIGPIPE could end the process. A partial write moves sent forward and the loop sends the
        // rest.
        const ssize_t written =
            ::send(descriptor, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (written > 0)
            sent += written;
    }
    return true;
}

// Reads into `received` until `complete` holds; false at the deadline or the connection's end.
template <typename Complete>
bool receiveUntil(int descriptor, QByteArray& received, Complete complete, Clock::time_point deadline) {
    // Tested before the first wait, so data that already suffices costs no time. received may end
    // up holding more than was asked for, since whole chunks are appended.
    while (!complete(received)) {
        if (!await(descriptor, POLLIN, deadline))
            return false;
        char buffer[512];
        const ssize_t got = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (got == 0)
            return false;
        if (got < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (got > 0)
            received.append(buffer, got);
    }
    return true;
}

// One entry probed: nothing when it answered, else why not.
std::optional<QString> probeEntry(const Entry& entry, Clock::time_point deadline, int deadlineMs) {
    // Non-blocking, so connect, send and recv return at once and await does all the waiting.
    // Close-on-exec keeps the descriptor out of programs started meanwhile.
    const Socket socket(::socket(entry.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return u"no socket for %1: %2"_s.arg(entry.name, systemError(errno));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&entry.peer), entry.length) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return u"connecting to %1 failed: %2"_s.arg(entry.name, systemError(errno));
        if (!await(socket.get(), POLLOUT, deadline))
            return u"connecting to %1 did not end within %2 ms"_s.arg(entry.name).arg(deadlineMs);
        // Writable means that connecting has ended, not that it succeeded; SO_ERROR holds the
        // result.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            return u"connecting to %1 failed: %2"_s.arg(entry.name, systemError(error));
    }
    // EXTERNAL takes the user id as the hex of its decimal digits: 1000 is sent as "31303030".
    const QByteArray user = QByteArray::number(::geteuid()).toHex();
    QByteArray received;
    const auto lineEnds = [](const QByteArray& data) { return data.contains("\r\n"); };
    if (!sendAll(socket.get(), QByteArray(1, '\0') + "AUTH EXTERNAL " + user + "\r\n", deadline) ||
        !receiveUntil(socket.get(), received, lineEnds, deadline))
        return u"%1 did not finish the login exchange within %2 ms"_s.arg(entry.name).arg(deadlineMs);
    // A bus that refuses this way of logging in still answers: it is not hung.
    if (!received.startsWith("OK "))
        return std::nullopt;
    // Drops the login line, so that the 16 bytes awaited next, the fixed start of a message, are
    // counted from the reply itself.
    received.clear();
    // The reply to Hello (or an error) is the first message a bus sends after the login.
    const auto messageCame = [](const QByteArray& data) { return data.size() >= 16; };
    if (!sendAll(socket.get(), "BEGIN\r\n" + helloMessage(), deadline) ||
        !receiveUntil(socket.get(), received, messageCame, deadline))
        return u"%1 logged in but did not answer within %2 ms"_s.arg(entry.name).arg(deadlineMs);
    // Accepts either byte order and the types 2 to 4: method return, error and signal. An error
    // reply to Hello still shows that the bus is alive.
    if ((received[0] != 'l' && received[0] != 'B') || received[1] < 2 || received[1] > 4)
        return u"%1 answered with no D-Bus message"_s.arg(entry.name);
    return std::nullopt;
}

} // namespace

bool addressKnown() {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set decides alone; the runtime folder's socket is then not looked at.
    if (!address.isEmpty())
        return address != kDisabledAddress;
    // libdbus takes this socket only when it is one and belongs to the user; anything else there
    // would still have it launch a bus.
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty())
        return false;
    struct stat status = {};
    const QByteArray path = runtimeDir + "/bus";
    return ::stat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

QByteArray address() {
    if (!addressKnown())
        return {};
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return named;
    return "unix:path=" + qgetenv("XDG_RUNTIME_DIR") + "/bus";
}

bool disableAutoLaunch() {
    if (addressKnown())
        return false;
    // addressKnown is false from here on, so a second call returns true again.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray(kDisabledAddress));
    return true;
}

ProbeResult probe(const QByteArray& address, int deadlineMs) {
    const std::vector<Entry> entries = probedEntries(address);
    if (entries.empty())
        return {true, {}};
    // One deadline for all entries together: they share deadlineMs, so a slow entry leaves less
    // time to those after it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    QStringList reasons;
    for (const Entry& entry : entries) {
        const std::optional<QString> failed = probeEntry(entry, deadline, deadlineMs);
        if (!failed)
            return {true, {}};
        reasons << *failed;
    }
    return {false, reasons.join(u"; "_s)};
}

StartupBus settleAtStart() {
    StartupBus settled;
    if (disableAutoLaunch())
        return settled;
    // Read before the variable can be overwritten below, after which address() would return
    // nothing.
    settled.address = address();
    // On a worker, so that the wait is bounded here whatever the probe meets; the probe keeps to the
    // deadline itself (no name lookups, every wait polled), so the worker is always joined.
    std::packaged_task<ProbeResult()> task(
        [address = settled.address] { return probe(address, kProbeDeadlineMs); });
    std::future<ProbeResult> result = task.get_future();
    std::thread worker(std::move(task));
    worker.join();
    const ProbeResult probed = result.get();
    if (probed.answered) {
        settled.state = StartupBus::State::Answered;
        return settled;
    }
    settled.state = StartupBus::State::Disabled;
    settled.why = probed.why;
    // Written only after the worker was joined, so the probe's thread cannot be running while the
    // environment changes.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray(kDisabledAddress));
    return settled;
}

} // namespace fnd::SessionBus
