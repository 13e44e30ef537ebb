/*
 * Checks that a notification centre delivers to the right observers, on the right thread and in
 * order, and that a removed registration stays silent. Observers register either under an address,
 * to be removed by that address, or through a token that ends the registration when reset or
 * destroyed. Most tests post from one thread and compare counters directly, since delivery without
 * a queue finishes before post() returns. The last test keeps several threads posting while
 * registrations come and go, and uses counts of completed posts to tell when earlier deliveries
 * must have ended.
 */
#include "platform/foundation/NotificationCenter.h"

#include "TestSupport.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace notification_center_test {

using namespace fnd;
using testsupport::waitUntil;

namespace {
const QString kName = QStringLiteral("TestNotification");
}

TEST(NotificationCenter, DeliversSynchronouslyOnPosterThreadInRegistrationOrder) {
    NotificationCenter center;
    // The observers' values are never read; their addresses serve as the identities of the
    // registrations.
    int observerA = 0, observerB = 0;
    // Neither this nor deliveredOn needs a lock: the callbacks run on the posting thread, and the
    // main thread reads the results after join().
    std::vector<QString> calls;
    std::thread::id deliveredOn;
    center.addObserver(&observerA, kName, nullptr, [&](const Notification& n) {
        calls.push_back(QStringLiteral("A:") + n.userInfo.value(QStringLiteral("k")).toString());
        deliveredOn = std::this_thread::get_id();
    });
    center.addObserver(&observerB, kName, nullptr,
                       [&](const Notification&) { calls.push_back(QStringLiteral("B")); });

    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post(kName, nullptr, {{QStringLiteral("k"), QStringLiteral("v")}});
        // Synchronous: both observers ran before post returned.
        EXPECT_EQ(calls.size(), 2u);
    });
    t.join();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], QStringLiteral("A:v"));
    EXPECT_EQ(calls[1], QStringLiteral("B"));
    EXPECT_EQ(deliveredOn, poster);
}

TEST(NotificationCenter, FiltersByNameAndSender) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    int byName = 0, bySender = 0, everything = 0;
    int o1 = 0, o2 = 0, o3 = 0;
    // A null sender matches any sender and an empty name any name. The post from senderA under
    // kName reaches all three, the one from senderB misses o2, and "Other" reaches o3 alone, which
    // gives 2, 1 and 3.
    center.addObserver(&o1, kName, nullptr, [&](const Notification&) { ++byName; });
    center.addObserver(&o2, kName, &senderA, [&](const Notification&) { ++bySender; });
    center.addObserver(&o3, QString(), nullptr, [&](const Notification&) { ++everything; });

    center.post(kName, &senderA);
    center.post(kName, &senderB);
    center.post(QStringLiteral("Other"), &senderA);

    EXPECT_EQ(byName, 2);
    EXPECT_EQ(bySender, 1);
    EXPECT_EQ(everything, 3);
}

TEST(NotificationCenter, RemovalByObserverNameAndSender) {
    NotificationCenter center;
    int observer = 0, sender = 0;
    int count = 0;
    center.addObserver(&observer, kName, nullptr, [&](const Notification&) { ++count; });
    center.addObserver(&observer, QStringLiteral("Other"), nullptr, [&](const Notification&) { ++count; });
    // Naming the notification ends that one registration and leaves the observer's other one in
    // place, so of the next two posts "Other" alone is counted. The later call without a name ends
    // what remains.
    center.removeObserver(&observer, kName);
    center.post(kName, &sender);
    center.post(QStringLiteral("Other"), &sender);
    EXPECT_EQ(count, 1);
    center.removeObserver(&observer);
    center.post(QStringLiteral("Other"), &sender);
    EXPECT_EQ(count, 1);
}

TEST(NotificationCenter, RemovalFromWithinACallbackStopsLaterDeliveries) {
    NotificationCenter center;
    int first = 0, second = 0;
    int firstCalls = 0, secondCalls = 0;
    // The first observer removes the second while a post is in progress: the second must not run.
    center.addObserver(&first, kName, nullptr, [&](const Notification&) {
        ++firstCalls;
        center.removeObserver(&second);
        center.removeObserver(&first); // and itself
    });
    // Registered second on purpose: delivery follows registration order, so the first callback
    // gets to remove this one before its turn comes.
    center.addObserver(&second, kName, nullptr, [&](const Notification&) { ++secondCalls; });
    center.post(kName);
    center.post(kName);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, BlockObserverRunsOnItsQueueAndEndsWithItsToken) {
    NotificationCenter center;
    auto queue = DispatchQueue::createSerial(QStringLiteral("com.example.observer"));
    std::atomic<int> calls{0};
    QString label;
    ObserverToken token = center.addObserverForName(kName, nullptr, queue, [&](const Notification&) {
        // Written before calls is raised, so once the main thread has seen the count reach 1 it
        // can read the label without a lock.
        label = DispatchQueue::currentLabel();
        ++calls;
    });
    center.post(kName);
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(label, QStringLiteral("com.example.observer"));

    token.reset();
    center.post(kName);
    // The queue is serial, so a callback wrongly queued by the post above would have to run before
    // this empty block. When sync() returns, the count is final.
    queue->sync([] {});
    EXPECT_EQ(calls.load(), 1);

    // A token that goes out of scope ends its registration.
    {
        ObserverToken scoped =
            center.addObserverForName(kName, nullptr, nullptr, [&](const Notification&) { ++calls; });
        center.post(kName);
    }
    center.post(kName);
    EXPECT_EQ(calls.load(), 2);
}

namespace {

// Threads that post kName to a centre as fast as they can until the object goes.
class Posters {
public:
    static constexpr int kCount = 4;

    explicit Posters(NotificationCenter& center) {
        for (int t = 0; t < kCount; ++t) {
            // The index is captured by value, so each thread raises its own slot in completed_.
            // The captured this means the object must stay where it is while the threads run,
            // which is why copying is deleted.
            threads_.emplace_back([this, &center, t] {
                while (!stop_) {
                    center.post(kName);
                    ++completed_[t];
                }
            });
        }
    }
    ~Posters() { stop(); }
    Posters(const Posters&) = delete;
    Posters& operator=(const Posters&) = delete;

    // May be called more than once: threads already joined are skipped, so the destructor can
    // follow an explicit stop.
    void stop() {
        stop_ = true;
        for (auto& thread : threads_) {
            if (thread.joinable())
                thread.join();
        }
    }

    // Waits until every poster has completed a post it started after this call.
    bool waitForPostsStartedFromNow() const {
        std::array<quint64, kCount> before{};
        for (int t = 0; t < kCount; ++t)
            before[t] = completed_[t].load();
        return waitUntil([&] {
            for (int t = 0; t < kCount; ++t) {
                // One more completion is not enough, because that post may have begun before this
                // call. With 10 completed, number 11 may already be under way, but number 12
                // starts after 11 ends and so after the call.
                if (completed_[t].load() < before[t] + 2)
                    return false;
            }
            return true;
        });
    }

private:
    std::atomic<bool> stop_{false};
    std::array<std::atomic<quint64>, kCount> completed_{};
    std::vector<std::thread> threads_;
};

} // namespace

TEST(NotificationCenter, ConcurrentPostsReachARegistrationUntilItsRemovalAndNeverAfter) {
    NotificationCenter center;
    // The counters outlive their registrations: a post under way at a removal may still deliver.
    std::vector<std::shared_ptr<std::atomic<int>>> counters;
    // Declared after the centre, so on an early return from a failed assertion the threads are
    // joined before the centre is destroyed.
    Posters posters(center);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const auto byToken = std::make_shared<std::atomic<int>>(0);
        const auto byObserver = std::make_shared<std::atomic<int>>(0);
        counters.push_back(byToken);
        counters.push_back(byObserver);
        // The callback holds its counter by value through a shared pointer, so a delivery still
        // running after the removal has a live counter to raise.
        ObserverToken token = center.addObserverForName(kName, nullptr, nullptr,
                                                        [byToken](const Notification&) { ++*byToken; });
        int observer = 0;
        center.addObserver(&observer, kName, nullptr, [byObserver](const Notification&) { ++*byObserver; });
        ASSERT_TRUE(waitUntil([&] { return byToken->load() > 0 && byObserver->load() > 0; }))
            << "a registration made while others post hears nothing";

        token.reset();
        center.removeObserver(&observer);
        // Posts under way at the removal end; posts that begin after it deliver nothing.
        ASSERT_TRUE(posters.waitForPostsStartedFromNow());
        // By now each poster has finished whatever post it was in at the removal, so the counts
        // can no longer grow. The second wait lets more posts go by, and a delivery from one of
        // them would show as a difference.
        const int settledToken = byToken->load();
        const int settledObserver = byObserver->load();
        ASSERT_TRUE(posters.waitForPostsStartedFromNow());
        EXPECT_EQ(byToken->load(), settledToken) << "delivered after its token was reset";
        EXPECT_EQ(byObserver->load(), settledObserver) << "delivered after removeObserver returned";
    }
    posters.stop();

    // Nothing is left registered.
    std::vector<int> before;
    for (const auto& counter : counters)
        before.push_back(counter->load());
    // The posters have stopped, so this is the one post that could still change a counter. It
    // covers all 200 registrations made in the 100 rounds.
    center.post(kName);
    for (size_t i = 0; i < counters.size(); ++i)
        EXPECT_EQ(counters[i]->load(), before[i]);
}

} // namespace notification_center_test
