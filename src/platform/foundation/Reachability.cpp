/*
 * Measures whether the internet, a host or the local Wi-Fi can be reached, and reports when that
 * answer changes. A status comes from a network snapshot and, for a host, a name lookup on its own
 * thread; a forced status in a process-wide atomic goes ahead of both. startNotifier() records a
 * baseline and registers the object with one shared watcher thread, which wakes on route messages,
 * an eventfd or a timeout and calls evaluate(). That queues a notice for the main thread when the
 * status has moved. Measuring can block and may lock mutex_ itself, so it is started without that
 * mutex held.
 */
#include "platform/foundation/Reachability.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QtCore/QUrl>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fnd {

namespace {

std::atomic<int> g_forcedStatus{-1}; // a Status, or -1 for none

// The atomic is loaded once, so the test for -1 and the cast see the same value even if another
// thread changes it in between.
std::optional<Reachability::Status> forcedStatus() {
    const int value = g_forcedStatus.load();
    return value < 0 ? std::nullopt : std::optional(static_cast<Reachability::Status>(value));
}

std::chrono::milliseconds toMilliseconds(TimeInterval seconds) {
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

// A socket that becomes readable when links, addresses or routes change; -1 when none can be had.
int openRouteSocket() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Binding with these group bits subscribes the socket to the kernel's multicast reports;
    // without them it would hear nothing unasked.
    address.nl_groups =
        RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads every pending message; false when the socket is broken.
bool drainRouteSocket(int fd) {
    // The contents are thrown away, so a message cut short by the buffer does no harm: its arrival
    // is all that counts.
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        // ENOBUFS: messages were lost, which only means "something changed".
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS);
    }
}

} // namespace

// ---- The watcher thread ------------------------------------------------------------------------------

// Re-evaluates every object with running notices on one thread. The thread starts with the first
// such object and ends after the last one stops.
class ReachabilityWatcher {
public:
    static ReachabilityWatcher& instance() {
        static auto* watcher = new ReachabilityWatcher; // used until the very end of the process
        return *watcher;
    }

    void add(const std::shared_ptr<Reachability>& target) {
        std::lock_guard lock(mutex_);
        entries_.emplace_back(target.get(), target);
        if (running_) {
            wake();
            return;
        }
        running_ = true;
        // Assigning to a joinable std::thread would end the process. run() detaches the old handle
        // under the same lock that clears running_, so thread_ is free here.
        thread_ = std::thread([this] { run(); });
    }

    void remove(const Reachability* target) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const auto& entry) { return entry.first == target; });
        wake();
    }

    std::vector<std::shared_ptr<Reachability>> started() const {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Reachability>> result;
        for (const auto& entry : entries_)
            if (auto target = entry.second.lock())
                result.push_back(std::move(target));
        return result;
    }

private:
    ReachabilityWatcher()
        : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void wake() {
        const std::uint64_t one = 1;
        if (wakeFd_ >= 0)
            (void)!::write(wakeFd_, &one, sizeof one);
    }

    void run() {
        // Opened before the first evaluation: a change that arrives while the targets are being
        // measured waits in the socket and ends the next wait at once.
        int routeSocket = openRouteSocket();
        for (;;) {
            std::vector<std::shared_ptr<Reachability>> targets;
            {
                std::lock_guard lock(mutex_);
                if (entries_.empty()) {
                    // Nothing left to watch: the thread ends on its own, and nobody waits for it (a
                    // later start makes a new one), so it lets go of its handle.
                    running_ = false;
                    thread_.detach();
                    break;
                }
                for (const auto& entry : entries_)
                    if (auto target = entry.second.lock())
                        targets.push_back(std::move(target));
            }
            // Runs outside the lock, on strong references that keep the objects alive. The targets
            // take turns, so a host whose lookup is slow can delay those after it by up to
            // kResolveTimeout.
            for (const auto& target : targets)
                target->evaluate();
            // If one of these is the last reference, the destructor runs here and calls remove(),
            // which locks mutex_; inside the locked block above that would deadlock.
            targets.clear(); // drop the references before waiting
            waitForChange(routeSocket);
        }
        if (routeSocket >= 0)
            ::close(routeSocket);
    }

    // Returns after a change report, a wake-up or kPollInterval.
    void waitForChange(int& routeSocket) {
        // poll() ignores a negative descriptor, so without an eventfd the loop still runs on route
        // messages and the timeout (5.0 s becomes 5000 ms).
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {routeSocket, POLLIN, 0}};
        const nfds_t count = routeSocket >= 0 ? 2 : 1;
        if (::poll(fds, count, static_cast<int>(toMilliseconds(Reachability::kPollInterval).count())) <= 0)
            return;
        // Reading sets the eventfd's count back to zero; left unread, it would make every later
        // poll() return at once.
        std::uint64_t value = 0;
        if (fds[0].revents & POLLIN)
            (void)!::read(wakeFd_, &value, sizeof value);
        // A bare wake-up returns straight away. Error bits count as well as POLLIN, so that
        // drainRouteSocket() can tell lost messages from a broken socket.
        if (count < 2 || fds[1].revents == 0)
            return;
        // One change comes as a burst of messages: let it settle briefly.
        for (int round = 0; round < 10; ++round) {
            if (!drainRouteSocket(routeSocket)) {
                ::close(routeSocket); // carry on by polling alone
                routeSocket = -1;
                return;
            }
            // 100 ms of silence ends the burst. Ten rounds cap the settling at about a second, so
            // a steady stream of messages cannot hold off the evaluation.
            pollfd settle = {routeSocket, POLLIN, 0};
            if (::poll(&settle, 1, 100) <= 0)
                return;
        }
    }

    mutable std::mutex mutex_;
    // The weak reference keeps a listed object from being held alive. The raw address lets
    // remove() find the entry from the destructor, when the weak reference has already expired.
    std::vector<std::pair<const Reachability*, std::weak_ptr<Reachability>>> entries_;
    std::thread thread_;
    bool running_ = false;
    const int wakeFd_;
};

// ---- Reachability ------------------------------------------------------------------------------------

struct Reachability::Resolution {
    // Guards both flags; resolved has a meaning only once finished is true. Lookup thread and
    // waiters share the struct through shared_ptr, so it lasts until the later of them is done.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool resolved = false;
};

Reachability::Reachability(Kind kind, QString hostName)
    : kind_(kind)
    , hostName_(std::move(hostName)) {}

Reachability::~Reachability() {
    stopNotifier();
}

std::shared_ptr<Reachability> Reachability::forInternetConnection() {
    return std::shared_ptr<Reachability>(new Reachability(Kind::Internet, {}));
}

std::shared_ptr<Reachability> Reachability::forHostName(const QString& hostName) {
    return std::shared_ptr<Reachability>(new Reachability(Kind::Host, hostName));
}

std::shared_ptr<Reachability> Reachability::forLocalWiFi() {
    return std::shared_ptr<Reachability>(new Reachability(Kind::LocalWiFi, {}));
}

Reachability::Status Reachability::currentStatus() const {
    if (const auto forced = forcedStatus())
        return *forced;
    return measureStatus();
}

Reachability::Status Reachability::measureStatus() const {
    const NetworkSnapshot network = NetworkSnapshot::current();
    if (kind_ == Kind::LocalWiFi) {
        const auto name = network.wifiInterfaceName();
        const NetworkInterface* wifi = name ? network.find(*name) : nullptr;
        return wifi && wifi->up && !wifi->ipv4Addresses.isEmpty() ? Status::ReachableViaWiFi
                                                                  : Status::NotReachable;
    }
    const auto internet = network.internetInterface();
    if (!internet)
        return Status::NotReachable;
    // Asked last because it may block: with no internet interface the lookup is skipped
    // altogether.
    if (kind_ == Kind::Host && !hostResolves())
        return Status::NotReachable;
    return internet->startsWith(u"wwan") ? Status::ReachableViaWWAN : Status::ReachableViaWiFi;
}

bool Reachability::hostResolves() const {
    const QByteArray name = QUrl::toAce(hostName_);
    if (name.isEmpty())
        return false;
    std::shared_ptr<Resolution> resolution;
    {
        std::lock_guard lock(mutex_);
        if (!resolution_) {
            // A resolution that outlives its wait keeps running and is waited for by the next call.
            resolution_ = std::make_shared<Resolution>();
            try {
                // Captures the shared state and the name but not the Reachability object, which
                // may be destroyed while getaddrinfo() is still running.
                std::thread([resolution = resolution_, name] {
                    addrinfo hints{};
                    hints.ai_family = AF_UNSPEC;
                    hints.ai_socktype = SOCK_STREAM;
                    addrinfo* result = nullptr;
                    const bool resolved = ::getaddrinfo(name.constData(), nullptr, &hints, &result) == 0;
                    if (result)
                        ::freeaddrinfo(result);
                    std::lock_guard resolutionLock(resolution->mutex);
                    resolution->finished = true;
                    resolution->resolved = resolved;
                    resolution->done.notify_all();
                }).detach();
            } catch (const std::system_error&) {
                // Nobody would ever finish this resolution, so it is dropped and the next call
                // tries a new thread.
                resolution_.reset();
                return false;
            }
        }
        resolution = resolution_;
    }
    bool resolved = false;
    {
        std::unique_lock lock(resolution->mutex);
        // On a timeout resolution_ stays set. With a lookup of 3 s, the first call gives up after
        // 2 s and a second call made right then gets the result 1 s later.
        if (!resolution->done.wait_for(lock, toMilliseconds(kResolveTimeout),
                                       [&] { return resolution->finished; }))
            return false;
        resolved = resolution->resolved;
    }
    std::lock_guard lock(mutex_);
    // Several callers may wait for one lookup. The first to get here clears it, and the comparison
    // stops a later one from discarding a newer lookup started since.
    if (resolution_ == resolution)
        resolution_.reset();
    return resolved;
}

bool Reachability::startNotifier() {
    {
        std::lock_guard lock(mutex_);
        if (notifying_)
            return true;
    }
    // Measured unlocked, as hostResolves() locks mutex_ itself. Another thread may have started
    // notices meanwhile, hence the second check of notifying_ below.
    const Status status = currentStatus();
    {
        std::lock_guard lock(mutex_);
        if (notifying_)
            return true;
        // Set before the object is registered, or the watcher's first evaluate() could find it
        // false and ignore a change.
        notifying_ = true;
        lastStatus_ = forcedStatus().value_or(status);
    }
    ReachabilityWatcher::instance().add(shared_from_this());
    return true;
}

// Does not wait for the watcher: an evaluate() already under way, or a notice already queued,
// finds notifying_ false and posts nothing.
void Reachability::stopNotifier() {
    {
        std::lock_guard lock(mutex_);
        if (!notifying_)
            return;
        notifying_ = false;
    }
    ReachabilityWatcher::instance().remove(this);
}

void Reachability::evaluate() {
    Status status = currentStatus();
    {
        std::lock_guard lock(mutex_);
        // A status forced while this one was measured wins over the measurement.
        if (const auto forced = forcedStatus())
            status = *forced;
        if (!notifying_ || lastStatus_ == status)
            return;
        // Compared and recorded under one lock, so when the watcher and a forcing thread see the
        // same change, just one of them posts.
        lastStatus_ = status;
    }
    // A queued notice must not prolong the object's life, so it holds a weak reference until it
    // runs.
    std::weak_ptr<Reachability> weak = weak_from_this();
    dispatchMainAsyncSafe([weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        {
            // Notices may have been stopped since this was queued. The lock is released before
            // posting, so an observer can call back into the object.
            std::lock_guard lock(self->mutex_);
            if (!self->notifying_)
                return;
        }
        NotificationCenter::defaultCenter().post(QString::fromUtf16(kReachabilityChangedNotification),
                                                 self.get());
    });
}

void Reachability::setForcedStatusForTesting(std::optional<Status> status) {
    // Stored before the loop, since each evaluate() reads it. The loop works on strong references
    // copied by started(), with the watcher's lock already released.
    g_forcedStatus = status ? static_cast<int>(*status) : -1;
    for (const auto& target : ReachabilityWatcher::instance().started())
        target->evaluate();
}

} // namespace fnd
