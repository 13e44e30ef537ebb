#include "platform/foundation/NotificationCenter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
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
    int observerA = 0, observerB = 0;
    std::vector<QString> calls;
    std::thread::id deliveredOn;
    center.addObserver(&observerA, kName, nullptr, [&](const Notification& n) {
        calls.push_back(QStringLiteral("A:") + n.userInfo.value(QStringLiteral("k")).toString());
        deliveredOn = std::this_thread::get_id();
    });
    center.addObserver(&observerB, kName, nullptr, [&](const Notification&) { calls.push_back(QStringLiteral("B")); });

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
        label = DispatchQueue::currentLabel();
        ++calls;
    });
    center.post(kName);
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(label, QStringLiteral("com.example.observer"));

    token.reset();
    center.post(kName);
    queue->sync([] {});
    EXPECT_EQ(calls.load(), 1);

    // A token that goes out of scope ends its registration.
    {
        ObserverToken scoped = center.addObserverForName(kName, nullptr, nullptr, [&](const Notification&) { ++calls; });
        center.post(kName);
    }
    center.post(kName);
    EXPECT_EQ(calls.load(), 2);
}

TEST(NotificationCenter, ConcurrentPostsAndRemovalsAreSafe) {
    NotificationCenter center;
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (!stop)
                center.post(kName);
        });
    }
    for (int i = 0; i < 500; ++i) {
        ObserverToken token =
            center.addObserverForName(kName, nullptr, nullptr, [&](const Notification&) { ++delivered; });
        int observer = 0;
        center.addObserver(&observer, kName, nullptr, [&](const Notification&) { ++delivered; });
        center.removeObserver(&observer);
    }
    stop = true;
    for (auto& t : threads)
        t.join();
    SUCCEED();
}

} // namespace notification_center_test
