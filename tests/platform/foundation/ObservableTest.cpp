/*
 * Checks how an observable value tells its observers about changes. Each set() calls them on the
 * calling thread, after the new value is stored, with the old and the new value. The token
 * returned by observe() keeps the registration alive: it may be reset in the middle of a delivery,
 * and it may outlive the value it came from.
 */
#include "platform/foundation/Observable.h"

#include <QtCore/QString>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace observable_test {

using namespace fnd;

TEST(Observable, DeliversOldAndNewOnTheSettersThreadForEverySet) {
    Observable<int> status(0);
    // Filled on the setter's thread and read after join(), so no lock is needed.
    std::vector<std::pair<std::optional<int>, int>> seen;
    std::thread::id deliveredOn;
    ObserverToken token = status.observe([&](const Change<int>& change) {
        seen.emplace_back(change.oldValue, change.newValue);
        deliveredOn = std::this_thread::get_id();
        EXPECT_EQ(status.get(), change.newValue); // the value is already set
    });
    std::thread::id setter;
    std::thread([&] {
        setter = std::this_thread::get_id();
        status.set(5);
        status.set(5); // the same value notifies again
        status.set(12);
    }).join();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(std::optional<int>(0), 5));
    EXPECT_EQ(seen[1], std::make_pair(std::optional<int>(5), 5));
    EXPECT_EQ(seen[2], std::make_pair(std::optional<int>(5), 12));
    EXPECT_EQ(deliveredOn, setter);
}

TEST(Observable, InitialDeliveryCarriesTheCurrentValue) {
    Observable<QString> name(QStringLiteral("first"));
    std::vector<Change<QString>> seen;
    // With the initial flag the callback also receives the value held at registration, "first",
    // marked as initial and without an old value. The later set() then reports "first" as its old
    // value.
    ObserverToken token =
        name.observe([&](const Change<QString>& c) { seen.push_back(c); }, /*initial=*/true);
    name.set(QStringLiteral("second"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].initial);
    EXPECT_FALSE(seen[0].oldValue.has_value());
    EXPECT_EQ(seen[0].newValue, QStringLiteral("first"));
    EXPECT_FALSE(seen[1].initial);
    EXPECT_EQ(seen[1].oldValue, QStringLiteral("first"));
}

TEST(Observable, RemovalDuringDeliveryStopsTheRemovedObserver) {
    Observable<int> value;
    int firstCalls = 0, secondCalls = 0;
    // Declared empty ahead of the first observer, whose callback refers to it, and filled further
    // down. The first observer is registered earlier and so runs earlier, in time to remove the
    // second.
    ObserverToken second;
    ObserverToken first = value.observe([&](const Change<int>&) {
        ++firstCalls;
        second.reset(); // removes another observer mid-delivery
        first.reset();  // and itself
    });
    second = value.observe([&](const Change<int>&) { ++secondCalls; });
    value.set(1);
    value.set(2);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(value.observerCount(), 0u);
}

TEST(Observable, TokenMayOutliveTheProperty) {
    // Lives outside the inner scope, so the value is destroyed while its registration is still
    // held.
    ObserverToken token;
    {
        Observable<int> value;
        token = value.observe([](const Change<int>&) {});
    }
    token.reset(); // no crash: the property is gone
    EXPECT_FALSE(token.isActive());
}

} // namespace observable_test
