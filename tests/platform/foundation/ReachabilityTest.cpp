#include "platform/foundation/Reachability.h"

#include "TestSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace reachability_test {

using namespace fnd;
using namespace Qt::StringLiterals;
using Status = Reachability::Status;
using testsupport::waitUntil;

namespace {

// Records every change notice: its sender and whether it arrived on the main thread.
class NoticeRecorder {
public:
    NoticeRecorder()
        : token_(NotificationCenter::defaultCenter().addObserverForName(
              QString::fromUtf16(kReachabilityChangedNotification), nullptr, nullptr,
              [this](const Notification& n) {
                  std::lock_guard lock(mutex_);
                  senders_.push_back(n.object);
                  if (!DispatchQueue::isMainThread())
                      offMain_ = true;
              })) {}

    std::vector<const void*> senders() const {
        std::lock_guard lock(mutex_);
        return senders_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        senders_.clear();
    }
    bool offMain() const { return offMain_; }

private:
    mutable std::mutex mutex_;
    std::vector<const void*> senders_;
    std::atomic<bool> offMain_{false};
    ObserverToken token_;
};

class ReachabilityTest : public testing::Test {
protected:
    void TearDown() override {
        Reachability::setForcedStatusForTesting(std::nullopt);
        Device::setSystemRootForTesting({});
    }
};

// A fake /sys and /proc holding one real interface of this machine that has an IPv4 address (so the
// kernel's address table agrees), whose default route the test adds and removes.
class ReachabilityOnFakeRoutes : public ReachabilityTest {
protected:
    void SetUp() override {
        const NetworkSnapshot real = NetworkSnapshot::current();
        for (const NetworkInterface& candidate : real.interfaces)
            if (candidate.up && !candidate.loopback && !candidate.ipv4Addresses.isEmpty())
                interface_ = candidate.name;
        if (interface_.isEmpty())
            GTEST_SKIP() << "no interface with an IPv4 address on this machine";
        ASSERT_TRUE(root_.isValid());
        write(u"/sys/class/net/"_s + interface_ + u"/flags"_s, "0x1003\n");
        write(u"/sys/class/net/lo/flags"_s, "0x9\n");
        setDefaultRoute(false);
        Device::setSystemRootForTesting(root_.path());
    }

    void setDefaultRoute(bool present) {
        QByteArray table =
            "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
        if (present)
            table += interface_.toUtf8() + "\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
        write(u"/proc/net/route"_s, table);
    }

    void write(const QString& path, const QByteArray& content) {
        const QString full = root_.path() + path;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QString interface_;
    QTemporaryDir root_{QDir(testsupport::dataRoot()).filePath(u"net-XXXXXX"_s)};
};

} // namespace

TEST_F(ReachabilityTest, ForcedStatusIsReportedByAllAndPostedOnceByStartedObjects) {
    NoticeRecorder notices;
    // The notice of a change comes from whichever evaluation sees it first: the forcing call's (at
    // once) or the watcher's, if it is evaluating just then (posted to this thread a moment later).
    const auto expectSenders = [&](const std::vector<const void*>& expected) {
        testsupport::waitUntil([&] { return notices.senders().size() >= expected.size(); });
        EXPECT_EQ(notices.senders(), expected);
    };
    auto started = Reachability::forInternetConnection();
    auto host = Reachability::forHostName(u"mail.example.com"_s);
    auto idle = Reachability::forInternetConnection();
    ASSERT_TRUE(started->startNotifier());
    ASSERT_TRUE(started->startNotifier()); // a second start changes nothing

    // Whether this first change posts depends on the real status; from here on it is known.
    Reachability::setForcedStatusForTesting(Status::ReachableViaWiFi);
    MainLoop::runFor(0.05);
    notices.clear();

    Reachability::setForcedStatusForTesting(Status::ReachableViaWWAN);
    for (const auto& r : {started, host, idle})
        EXPECT_EQ(r->currentStatus(), Status::ReachableViaWWAN);
    // Posted on this (the main) thread, by the started object only.
    expectSenders({started.get()});

    Reachability::setForcedStatusForTesting(Status::ReachableViaWWAN); // no change, no notice
    Reachability::setForcedStatusForTesting(Status::NotReachable);
    EXPECT_FALSE(started->isReachable());
    expectSenders({started.get(), started.get()});

    // The watcher's own evaluations report the forced status too: no change to post.
    MainLoop::runFor(0.05);
    EXPECT_EQ(notices.senders().size(), 2u);

    // Stopped and destroyed objects post nothing more.
    auto other = Reachability::forLocalWiFi();
    ASSERT_TRUE(other->startNotifier());
    started->stopNotifier();
    started->stopNotifier();
    Reachability::setForcedStatusForTesting(Status::ReachableViaWiFi);
    expectSenders({started.get(), started.get(), other.get()});
    // The watcher may hold the object a moment longer while it evaluates it: destroyed means gone.
    const std::weak_ptr<Reachability> gone = other;
    other.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return gone.expired(); }));
    Reachability::setForcedStatusForTesting(Status::NotReachable);
    MainLoop::runFor(0.05);
    EXPECT_EQ(notices.senders().size(), 3u);
    EXPECT_FALSE(notices.offMain());
}

TEST_F(ReachabilityTest, ObjectsComeAndGoWhileTheWatcherRuns) {
    // Starting, stopping and dropping objects from several threads while the watcher evaluates them.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) {
                auto r = i % 2 ? Reachability::forInternetConnection() : Reachability::forLocalWiFi();
                r->startNotifier();
                if (i % 3 == 0)
                    r->stopNotifier();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    auto last = Reachability::forInternetConnection();
    EXPECT_TRUE(last->startNotifier());
}

TEST_F(ReachabilityOnFakeRoutes, InternetAndHostsNeedADefaultRoute) {
    auto internet = Reachability::forInternetConnection();
    auto localhost = Reachability::forHostName(u"localhost"_s);
    auto literal = Reachability::forHostName(u"127.0.0.1"_s);
    auto unknown = Reachability::forHostName(u"no-such-host.invalid"_s);
    auto empty = Reachability::forHostName(u""_s);
    auto malformed = Reachability::forHostName(u"bad host name"_s);
    auto wifi = Reachability::forLocalWiFi();
    EXPECT_EQ(localhost->hostName(), u"localhost"_s);
    EXPECT_TRUE(internet->hostName().isEmpty());

    EXPECT_EQ(internet->currentStatus(), Status::NotReachable);
    EXPECT_EQ(localhost->currentStatus(), Status::NotReachable);
    // The wired interface plays Wi-Fi and has an address, route or not.
    EXPECT_EQ(wifi->currentStatus(), Status::ReachableViaWiFi);

    setDefaultRoute(true);
    EXPECT_EQ(internet->currentStatus(), Status::ReachableViaWiFi);
    EXPECT_EQ(localhost->currentStatus(), Status::ReachableViaWiFi);
    EXPECT_EQ(literal->currentStatus(), Status::ReachableViaWiFi);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(unknown->currentStatus(), Status::NotReachable);
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(int(Reachability::kResolveTimeout * 1000) + 1000));
    EXPECT_EQ(empty->currentStatus(), Status::NotReachable);
    EXPECT_EQ(malformed->currentStatus(), Status::NotReachable);

    // A wireless interface without an address takes over the Wi-Fi part: no local Wi-Fi.
    write(u"/sys/class/net/wlvqtest0/flags"_s, "0x1003\n");
    ASSERT_TRUE(QDir().mkpath(root_.path() + u"/sys/class/net/wlvqtest0/wireless"_s));
    EXPECT_EQ(wifi->currentStatus(), Status::NotReachable);
    EXPECT_EQ(internet->currentStatus(), Status::ReachableViaWiFi);
}

TEST_F(ReachabilityOnFakeRoutes, WatcherPostsChangesOnTheMainThread) {
    NoticeRecorder notices;
    auto internet = Reachability::forInternetConnection();
    auto wifi = Reachability::forLocalWiFi(); // started too, but its status does not change
    ASSERT_TRUE(internet->startNotifier());
    ASSERT_TRUE(wifi->startNotifier());
    EXPECT_EQ(internet->currentStatus(), Status::NotReachable);

    // Files change without a kernel report: the periodic evaluation finds it.
    setDefaultRoute(true);
    ASSERT_TRUE(waitUntil([&] { return !notices.senders().empty(); }, Reachability::kPollInterval + 5));
    EXPECT_EQ(notices.senders(), std::vector<const void*>{internet.get()});
    EXPECT_FALSE(notices.offMain());
    EXPECT_EQ(internet->currentStatus(), Status::ReachableViaWiFi);
}

} // namespace reachability_test
