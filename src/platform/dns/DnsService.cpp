/*
 * Runs one DNS query on a worker thread and hands its answers to a callback on a queue the caller
 * chooses. queryRecord checks the arguments and builds the shared State; setDispatchQueue starts
 * the worker, whose run() drives a c-ares channel until there is an outcome or a release. The
 * answer message becomes a list of RecordReply values, which deliver() queues as one block. That
 * block holds State by shared pointer, so it can still look at the released flag after the
 * RecordQuery is gone. Servers and time-out are process-wide settings, read when a worker runs.
 */
#include "platform/dns/DnsService.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <ares.h>
#include <arpa/nameser.h>
#include <atomic>
#include <mutex>
#include <poll.h>
#include <resolv.h>
#include <thread>
#include <vector>

namespace dns {

namespace {

// Allocated once and not freed, like the server string below, so a thread still running while the
// process exits does not meet a destroyed object. The setting accessors return bare references:
// hold this mutex while using them.
std::mutex& settingsMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
QString& serversSetting() {
    static auto* value = new QString;
    return *value;
}
double& timeoutSetting() {
    static double value = 5.0;
    return value;
}

// ares_library_init is not thread-safe, so call_once lets one caller run it while others wait for
// it to finish.
void ensureAresInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

// A missing name and a name without records of the type stay apart, while the two statuses for a
// malformed name or query both become BadParam.
ServiceErrorType errorForAresStatus(int status) {
    switch (status) {
    case ARES_ETIMEOUT:
        return kDNSServiceErr_Timeout;
    case ARES_ENOTFOUND:
        return kDNSServiceErr_NoSuchName;
    case ARES_ENODATA:
        return kDNSServiceErr_NoSuchRecord;
    case ARES_ENOMEM:
        return kDNSServiceErr_NoMemory;
    case ARES_EBADNAME:
    case ARES_EBADQUERY:
        return kDNSServiceErr_BadParam;
    default:
        return kDNSServiceErr_Unknown;
    }
}

// The length of an uncompressed wire-form name at the start of `name` (at most `max` bytes), or 0.
int uncompressedNameLength(const unsigned char* name, int max) {
    // Each label is a length byte followed by that many bytes, and a zero byte ends the name: 3
    // 'f' 'o' 'o' 0 moves offset from 0 to 4 and gives 5. A name that runs past max leaves the
    // loop and gives 0.
    int offset = 0;
    while (offset < max) {
        const int label = name[offset];
        if (label == 0)
            return offset + 1;
        // Label lengths stop at 63, so a set bit among the top two marks a compression pointer or
        // another special form, not a length.
        if ((label & 0xC0) != 0)
            return 0;
        offset += 1 + label;
    }
    return 0;
}

// The record data as the platform hands it over: for SRV the fixed part followed by the target with
// the answer's compression resolved; other types unchanged.
QByteArray recordData(const ns_msg& message, const ns_rr& record) {
    const unsigned char* rdata = ns_rr_rdata(record);
    const int rdlen = ns_rr_rdlen(record);
    QByteArray raw(reinterpret_cast<const char*>(rdata), rdlen);
    if (ns_rr_type(record) != ns_t_srv || rdlen <= 6)
        return raw;
    unsigned char name[NS_MAXCDNAME];
    // Compression pointers count from the start of the whole message, so unpacking needs the
    // message's bounds and not just the record's.
    if (ns_name_unpack(ns_msg_base(message), ns_msg_end(message), rdata + 6, name, sizeof name) < 0)
        return raw; // left for the reader to refuse
    const int length = uncompressedNameLength(name, static_cast<int>(sizeof name));
    if (length == 0)
        return raw;
    // A target stored as a two-byte pointer makes 8 bytes of rdata. If it points at example.com,
    // 1+7+1+3+1 = 13 bytes in wire form, the result has 6 + 13 = 19.
    return raw.left(6) + QByteArray(reinterpret_cast<const char*>(name), length);
}

// Returns at least one reply: the matching records, or a single error reply when the message
// cannot be parsed or holds no match.
std::vector<RecordReply> repliesForAnswer(const unsigned char* answer, int length, std::uint16_t rrtype,
                                          std::uint16_t rrclass) {
    std::vector<RecordReply> replies;
    ns_msg message;
    if (ns_initparse(answer, length, &message) < 0) {
        RecordReply failure;
        failure.errorCode = kDNSServiceErr_Unknown;
        replies.push_back(failure);
        return replies;
    }
    const int count = ns_msg_count(message, ns_s_an);
    for (int index = 0; index < count; ++index) {
        ns_rr record;
        // An unreadable record ends the walk, but the replies gathered before it are still handed
        // over.
        if (ns_parserr(&message, ns_s_an, index, &record) < 0)
            break;
        if (ns_rr_type(record) != rrtype || ns_rr_class(record) != rrclass)
            continue; // a CNAME on the way, say
        RecordReply reply;
        reply.flags = kDNSServiceFlagsAdd;
        reply.fullname = QString::fromUtf8(ns_rr_name(record));
        reply.rrtype = ns_rr_type(record);
        reply.rrclass = ns_rr_class(record);
        reply.rdata = recordData(message, record);
        reply.ttl = ns_rr_ttl(record);
        replies.push_back(std::move(reply));
    }
    if (replies.empty()) {
        RecordReply none;
        none.errorCode = kDNSServiceErr_NoSuchRecord;
        replies.push_back(none);
        return replies;
    }
    // Of three replies, the first two end with flags 0x3 and the last keeps 0x2, which tells the
    // callback that the set is complete.
    for (std::size_t index = 0; index + 1 < replies.size(); ++index)
        replies[index].flags |= kDNSServiceFlagsMoreComing;
    return replies;
}

} // namespace

void setServers(const QString& servers) {
    std::lock_guard lock(settingsMutex());
    // Text of nothing but spaces becomes empty here and so selects the system's servers.
    serversSetting() = servers.trimmed();
}

QString servers() {
    std::lock_guard lock(settingsMutex());
    return serversSetting();
}

void setQueryTimeout(double seconds) {
    std::lock_guard lock(settingsMutex());
    // Zero, negative values and NaN all fail the comparison and restore the default.
    timeoutSetting() = seconds > 0 ? seconds : 5.0;
}

double queryTimeout() {
    std::lock_guard lock(settingsMutex());
    return timeoutSetting();
}

// The name, type, class and callback are set before the worker starts and stay unchanged, so they
// are read without the lock. queue and released need the mutex; stop is atomic because the polling
// loop reads it each round.
struct RecordQuery::State : std::enable_shared_from_this<RecordQuery::State> {
    QString fullname;
    std::uint16_t rrtype = 0;
    std::uint16_t rrclass = 0;
    Callback callback;
    fnd::DispatchQueuePtr queue;
    std::mutex mutex;
    bool released = false;
    std::atomic<bool> stop{false};
    std::thread worker;

    // Runs on the worker thread: one exchange with the name servers, then the callbacks queued.
    void run();
    void deliver(std::vector<RecordReply> replies);
};

void RecordQuery::State::run() {
    ares_channel channel = nullptr;
    ares_options options{};
    const double seconds = queryTimeout();
    // c-ares takes whole milliseconds: 2.5 s gives 2500, while 0.0004 s would be cut to 0 and is
    // raised to 1.
    options.timeout = static_cast<int>(std::max(1.0, seconds * 1000.0));
    options.tries = 1;
    std::vector<RecordReply> replies;
    if (ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS) {
        RecordReply failure;
        failure.errorCode = kDNSServiceErr_Unknown;
        deliver({failure});
        return;
    }
    const QString configured = servers();
    if (!configured.isEmpty() &&
        ares_set_servers_ports_csv(channel, configured.toUtf8().constData()) != ARES_SUCCESS) {
        ares_destroy(channel);
        RecordReply failure;
        failure.errorCode = kDNSServiceErr_BadParam;
        deliver({failure});
        return;
    }
    // Lives on this stack frame while c-ares holds a pointer to it, so the channel must be
    // destroyed before the frame ends.
    struct Outcome {
        State* state;
        bool done = false;
        std::vector<RecordReply> replies;
    } outcome{this};
    const QByteArray name = fullname.toUtf8();
    // The callback can run before ares_query returns, for instance on a malformed name; done is
    // then already set and the loop below is skipped.
    ares_query(
        channel, name.constData(), rrclass, rrtype,
        [](void* argument, int status, int, unsigned char* answer, int length) {
            auto* result = static_cast<Outcome*>(argument);
            result->done = true;
            // These statuses come from tearing the channel down. The replies stay empty, so
            // nothing is delivered.
            if (status == ARES_ECANCELLED || status == ARES_EDESTRUCTION)
                return;
            if (status != ARES_SUCCESS) {
                RecordReply failure;
                failure.errorCode = errorForAresStatus(status);
                failure.fullname = result->state->fullname;
                result->replies.push_back(failure);
                return;
            }
            result->replies = repliesForAnswer(answer, length, result->state->rrtype, result->state->rrclass);
        },
        &outcome);
    // The channel's sockets are watched in short rounds, so a release is noticed quickly.
    while (!outcome.done && !stop.load()) {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> fds;
        for (int index = 0; index < ARES_GETSOCK_MAXNUM; ++index) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, index))
                events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(bits, index))
                events |= POLLOUT;
            if (events)
                fds.push_back(pollfd{sockets[index], events, 0});
        }
        // A round lasts 50 ms at most, or less when c-ares has an earlier time-out due. The floor
        // of 1 ms keeps a remainder below a millisecond from becoming a busy loop.
        timeval maximum{0, 50 * 1000};
        timeval wait{};
        const timeval* next = ares_timeout(channel, &maximum, &wait);
        const int milliseconds = static_cast<int>(next->tv_sec * 1000 + next->tv_usec / 1000);
        const int ready = ::poll(fds.data(), fds.size(), std::max(milliseconds, 1));
        if (ready <= 0) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD); // time-outs
            continue;
        }
        for (const pollfd& fd : fds) {
            // Errors and hang-ups count as readable, so c-ares meets the failure when it reads the
            // socket.
            const ares_socket_t readable =
                (fd.revents & (POLLIN | POLLERR | POLLHUP)) ? fd.fd : ARES_SOCKET_BAD;
            const ares_socket_t writable = (fd.revents & POLLOUT) ? fd.fd : ARES_SOCKET_BAD;
            if (readable != ARES_SOCKET_BAD || writable != ARES_SOCKET_BAD)
                ares_process_fd(channel, readable, writable);
        }
    }
    ares_destroy(channel); // a query still waiting ends as cancelled, without a reply
    if (!outcome.replies.empty())
        deliver(std::move(outcome.replies));
}

void RecordQuery::State::deliver(std::vector<RecordReply> replies) {
    fnd::DispatchQueuePtr target;
    {
        std::lock_guard lock(mutex);
        if (released || !queue)
            return;
        target = queue;
    }
    // A query released before the block runs (or while it runs) gets no further callback.
    target->async([self = shared_from_this(), replies = std::move(replies)] {
        for (const RecordReply& reply : replies) {
            {
                std::lock_guard lock(self->mutex);
                if (self->released)
                    return;
            }
            // Called without the mutex, because the callback may destroy the RecordQuery, whose
            // destructor locks the same mutex. self keeps State alive for the next check.
            self->callback(reply);
        }
    });
}

RecordQuery::RecordQuery(QString fullname, std::uint16_t rrtype, std::uint16_t rrclass, Callback callback)
    : state_(std::make_shared<State>()) {
    state_->fullname = std::move(fullname);
    state_->rrtype = rrtype;
    state_->rrclass = rrclass;
    state_->callback = std::move(callback);
}

ServiceErrorType RecordQuery::queryRecord(std::unique_ptr<RecordQuery>* query, ServiceFlags flags,
                                          std::uint32_t interfaceIndex, const QString& fullname,
                                          std::uint16_t rrtype, std::uint16_t rrclass, Callback callback) {
    // Masking leaves any flag other than the time-out one: 0x10001 leaves 0x1 and is refused,
    // while 0 and 0x10000 pass.
    if (!query || !callback || fullname.isEmpty() || interfaceIndex != 0 ||
        (flags & ~kDNSServiceFlagsTimeout))
        return kDNSServiceErr_BadParam;
    ensureAresInitialised();
    // A query already held by the pointer is destroyed here, which waits for its worker to end.
    query->reset(new RecordQuery(fullname, rrtype, rrclass, std::move(callback)));
    return kDNSServiceErr_NoError;
}

ServiceErrorType RecordQuery::setDispatchQueue(const fnd::DispatchQueuePtr& queue) {
    if (!queue)
        return kDNSServiceErr_BadParam;
    std::lock_guard lock(state_->mutex);
    // A set queue doubles as the mark that the query was started, so a second call cannot replace
    // a running worker.
    if (state_->queue)
        return kDNSServiceErr_BadReference;
    state_->queue = queue;
    state_->worker = std::thread([state = state_] { state->run(); });
    return kDNSServiceErr_NoError;
}

// released is set first, so that a worker about to deliver queues nothing more. stop then ends the
// polling loop at its next check, and the join must come after both. It runs outside the mutex
// because deliver() needs that mutex to finish.
RecordQuery::~RecordQuery() {
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->stop = true;
    if (state_->worker.joinable())
        state_->worker.join();
}

} // namespace dns
