// The identity map's table: random registrations, removals and look-ups against a standard map,
// with enough keys that entries collide and removals move their neighbours back.
#include "platform/store/detail/ContextCore.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace object_registry_tests {

using store::ManagedObject;
using store::ManagedObjectPtr;
using store::detail::ObjectKey;
using store::detail::ObjectRegistry;

// Two table roots: only their addresses matter to the registry.
alignas(8) const char kRoots[2][8] = {};

ObjectKey keyFor(int n) {
    return ObjectKey{reinterpret_cast<const store::EntityDescription*>(kRoots[n % 2]), n / 2 - 300};
}

ManagedObjectPtr newObject() {
    return std::make_shared<ManagedObject>(store::detail::Access::init(nullptr));
}

TEST(ObjectRegistry, RandomChangesMatchAStandardMap) {
    std::mt19937 random(20261218);
    ObjectRegistry registry;
    std::map<int, ManagedObjectPtr> expected;
    for (int step = 0; step < 40000; ++step) {
        const int n = static_cast<int>(random() % 1500);
        switch (random() % 4) {
        case 0:
        case 1: {
            auto o = newObject();
            registry.assign(keyFor(n), o);
            expected[n] = o;
            break;
        }
        case 2:
            EXPECT_EQ(registry.erase(keyFor(n)), expected.erase(n) == 1) << "step " << step;
            break;
        default:
            EXPECT_EQ(registry.lock(keyFor(n)), expected.count(n) ? expected[n] : nullptr) << "step " << step;
        }
        ASSERT_EQ(registry.size(), expected.size()) << "step " << step;
    }
    // Every entry is still reachable, and the visit meets each once.
    for (const auto& [n, o] : expected)
        EXPECT_EQ(registry.lock(keyFor(n)), o);
    size_t visited = 0;
    for (const auto& [key, weak] : registry) {
        ++visited;
        EXPECT_FALSE(key.isNull());
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_EQ(visited, expected.size());

    // Entries whose objects are gone are dropped; the others stay.
    size_t kept = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (it->first % 3 == 0)
            it->second.reset();
        else
            ++kept;
    }
    registry.removeExpired();
    EXPECT_EQ(registry.size(), kept);
    for (const auto& [n, o] : expected)
        EXPECT_EQ(registry.lock(keyFor(n)), o);
    registry.clear();
    EXPECT_TRUE(registry.empty());
    EXPECT_EQ(registry.lock(keyFor(1)), nullptr);
}

// A slot asked for holds no object until it is filled; one asked for again is the same entry, also
// after the table grew.
TEST(ObjectRegistry, SlotForMakesOneEntryPerKey) {
    ObjectRegistry registry;
    auto first = newObject();
    registry.slotFor(keyFor(7)) = first;
    std::weak_ptr<ManagedObject>& empty = registry.slotFor(keyFor(8));
    EXPECT_TRUE(empty.expired());
    EXPECT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.lock(keyFor(8)), nullptr);

    std::vector<ManagedObjectPtr> more;
    for (int n = 100; n < 400; ++n) { // grows the table several times
        more.push_back(newObject());
        registry.slotFor(keyFor(n)) = more.back();
    }
    EXPECT_EQ(registry.slotFor(keyFor(7)).lock(), first);
    EXPECT_EQ(registry.size(), 302u);
    auto second = newObject();
    registry.slotFor(keyFor(8)) = second;
    EXPECT_EQ(registry.size(), 302u);
    EXPECT_EQ(registry.lock(keyFor(8)), second);
    EXPECT_EQ(registry.lock(keyFor(399)), more.back());
}

// The entries are visited in the order they were registered (a fetch's objects in the order they were
// made), also after the table grew, after removals (whose holes are packed away) and after a purge.
TEST(ObjectRegistry, VisitsEntriesInTheOrderTheyWereRegistered) {
    ObjectRegistry registry;
    std::vector<ManagedObjectPtr> objects;
    std::vector<int> expected;
    for (int n = 0; n < 3000; ++n) {     // grows the table several times
        const int k = (n * 7919) % 3000; // keys not in their own order
        objects.push_back(newObject());
        registry.assign(keyFor(k), objects.back());
        expected.push_back(k);
    }
    const auto visited = [&registry] {
        std::vector<int> keys;
        for (const auto& [key, weak] : registry)
            keys.push_back(static_cast<int>(key.value + 300) * 2 + (key.root == keyFor(1).root ? 1 : 0));
        return keys;
    };
    EXPECT_EQ(visited(), expected);

    // Registered again: the entry keeps its place. Removed: the others keep their order, through the
    // packing of the holes removals leave.
    registry.assign(keyFor(expected[10]), objects[10]);
    std::vector<int> kept;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i % 3 != 1) // two of three: the holes are packed on the way
            EXPECT_TRUE(registry.erase(keyFor(expected[i])));
        else
            kept.push_back(expected[i]);
    }
    EXPECT_EQ(visited(), kept);
    EXPECT_EQ(registry.size(), kept.size());
    for (const int k : kept)
        EXPECT_TRUE(registry.lock(keyFor(k))) << k;

    // Purged: the live ones stay in their order.
    std::vector<int> live;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i % 3 != 1)
            continue;
        if (i % 2 == 0)
            objects[i].reset();
        else
            live.push_back(expected[i]);
    }
    registry.removeExpired();
    EXPECT_EQ(visited(), live);

    // Registered under another key (a saved object's permanent one): the entry keeps its place, the
    // old key finds nothing, and no entry is added.
    const int moved = live[1];
    const ManagedObjectPtr movedObject = registry.lock(keyFor(moved));
    ASSERT_TRUE(movedObject);
    registry.rekey(keyFor(moved), keyFor(5001), movedObject);
    live[1] = 5001;
    EXPECT_EQ(visited(), live);
    EXPECT_EQ(registry.lock(keyFor(moved)), nullptr);
    EXPECT_EQ(registry.lock(keyFor(5001)), movedObject);
    EXPECT_EQ(registry.size(), live.size());
    const int added = 3001;
    auto last = newObject();
    registry.assign(keyFor(added), last);
    live.push_back(added);
    EXPECT_EQ(visited(), live);
}

} // namespace object_registry_tests
