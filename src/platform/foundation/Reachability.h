// Network reachability: whether traffic can leave the machine, and by which kind of link.
//
// - The internet is reachable when an interface that is up, not loopback and has an address carries
//   a default route (NetworkSnapshot::internetInterface). The link counts as cellular
//   (ReachableViaWWAN) when that interface is a "wwan..." one, else as Wi-Fi (wired links included).
// - A host name is reachable when the internet is and the name resolves. Resolution runs on a thread
//   of its own; currentStatus() waits for it at most kResolveTimeout seconds and answers
//   NotReachable when it has not finished by then.
// - The local Wi-Fi is reachable when the Wi-Fi stand-in interface (Device::wifiInterfaceName) is up
//   with an IPv4 address; "is the device on Wi-Fi" asks this.
//
// Change notices: startNotifier() records the status; from then on a shared watcher thread
// re-evaluates the object whenever the kernel reports a change of links, addresses or routes (a
// netlink route socket) and in any case every kPollInterval seconds (name resolution and files can
// change without any such report). When the status differs from the last one recorded,
// kReachabilityChangedNotification is posted on the default notification centre, on the main
// thread, with the Reachability object as sender.
//
// Objects are shared (`std::shared_ptr`); any thread may use them.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <memory>
#include <mutex>
#include <optional>

namespace fnd {

inline constexpr auto kReachabilityChangedNotification = u"kReachabilityChangedNotification";

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    enum class Status { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

    static constexpr TimeInterval kResolveTimeout = 2.0;
    static constexpr TimeInterval kPollInterval = 5.0;

    static std::shared_ptr<Reachability> forInternetConnection();
    static std::shared_ptr<Reachability> forHostName(const QString& hostName);
    static std::shared_ptr<Reachability> forLocalWiFi();

    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // The status now (the forced one while a test forces one). May block up to kResolveTimeout for a
    // host name.
    Status currentStatus() const;
    bool isReachable() const { return currentStatus() != Status::NotReachable; }
    // The host name asked about; empty for the internet and local Wi-Fi objects.
    const QString& hostName() const { return hostName_; }

    // Starts or stops change notices; starting twice, or stopping when not started, does nothing.
    // Starting takes the status now (for a host name: waits for its resolution as currentStatus()
    // does). Destroying the object stops them. Returns true once notices run.
    bool startNotifier();
    void stopNotifier();

    // Makes every object report `status` (nothing: the real status again). Every object with running
    // notices whose reported status changes posts its change notice at once (on the calling thread
    // when it is the main thread).
    static void setForcedStatusForTesting(std::optional<Status> status);

private:
    enum class Kind { Internet, Host, LocalWiFi };
    struct Resolution;
    friend class ReachabilityWatcher;

    Reachability(Kind kind, QString hostName);
    Status measureStatus() const;
    bool hostResolves() const;
    // Takes the status now and, while notices run, posts when it differs from the last one recorded.
    void evaluate();

    const Kind kind_;
    const QString hostName_;

    mutable std::mutex mutex_;
    mutable std::shared_ptr<Resolution> resolution_; // the resolution in progress, if any
    bool notifying_ = false;
    Status lastStatus_ = Status::NotReachable; // while notifying_
};

} // namespace fnd
