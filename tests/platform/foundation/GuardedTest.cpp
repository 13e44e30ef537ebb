/*
 * Exercises a value kept behind a lock through its ways in: get and set on the whole value or one
 * member, and an access from lock() that holds the lock while it lives. The tests check that
 * writes stay whole across threads, that a replaced value dies after unlocking, and that a
 * condition variable can wait on the access.
 */
#include "platform/foundation/Guarded.h"

#include <QtCore/QString>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace guarded_test {

using fnd::Guarded;

namespace {

struct Fields {
    QString host;
    int port = 0;
    std::function<void()> block;
};

} // namespace

TEST(Guarded, MembersAreReadAndWrittenWholeAndTogether) {
    Guarded<Fields> fields;
    fields.set(&Fields::host, QStringLiteral("mail.example.test"));
    fields.set(&Fields::port, 443);
    EXPECT_EQ(fields.get(&Fields::host), QStringLiteral("mail.example.test"));
    EXPECT_EQ(fields.get().port, 443);

    // Writers that change both members under one lock never leave a reader a mix of two writes.
    fields.set(&Fields::host, QStringLiteral("443"));
    std::vector<std::thread> writers;
    for (int w = 1; w <= 4; ++w) {
        writers.emplace_back([&fields, w] {
            for (int i = 0; i < 2000; ++i) {
                auto access = fields.lock();
                access->host = QString::number(w);
                access->port = w;
            }
        });
    }
    int torn = 0;
    for (int i = 0; i < 2000; ++i) {
        // One get copies both members at the same moment. Before a writer has run, the copy holds
        // "443" and 443, which also match.
        const Fields seen = fields.get();
        torn += seen.host != QString::number(seen.port);
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(Guarded, AReplacedValueIsDestroyedOutsideTheLock) {
    // A block whose captures read the guarded value again when they are destroyed: destroying the
    // replaced block under the lock would deadlock.
    struct ReadsOnDestruction {
        ReadsOnDestruction(Guarded<Fields>& fields, int& seen)
            : fields(fields)
            , seen(seen) {}
        ~ReadsOnDestruction() { seen = fields.get(&Fields::port); }
        Guarded<Fields>& fields;
        int& seen;
    };
    Guarded<Fields> fields;
    int seen = -1;
    fields.set(&Fields::port, 7);
    // std::function needs a copyable callable, so the reader sits in a shared_ptr and its
    // destructor runs once, when the last copy of the block goes.
    fields.set(&Fields::block, [reader = std::make_shared<ReadsOnDestruction>(fields, seen)] {});
    EXPECT_EQ(seen, -1);
    fields.set(&Fields::block, std::function<void()>());
    EXPECT_EQ(seen, 7);
}

TEST(Guarded, AnAccessLendsItsLockToAConditionVariable) {
    Guarded<Fields> fields;
    std::condition_variable changed;
    std::thread setter([&] {
        for (int port = 1; port <= 3; ++port) {
            // The temporary access unlocks at the end of this statement, before the notification.
            fields.lock()->port = port;
            changed.notify_all();
        }
    });
    {
        auto access = fields.lock();
        // The predicate is tested before sleeping, so a port that already reached 3 is not missed.
        changed.wait(access.lock(), [&] { return access->port == 3; });
        EXPECT_EQ(access->port, 3);
    }
    setter.join();
}

} // namespace guarded_test
