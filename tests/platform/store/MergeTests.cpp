// Did-save notifications, merging them into other contexts, refreshing, resetting and rolling back.
#include "StoreTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/StoreError.h"
#include "storetest/Account.h"
#include "storetest/Folder.h"
#include "storetest/Message.h"

#include <atomic>
#include <thread>

namespace merge_tests {

using namespace store;
using storetest::StoreTest;

namespace {

// The row is looked up by the ID of an object that belongs to another context, so the result is
// the given context's own instance and can be edited there without touching the original. The cast
// yields null when the lookup finds nothing or the object has another class. Most callers
// dereference the result at once, so the row must already be saved.
template <typename T>
std::shared_ptr<T> refetch(const ManagedObjectContextPtr& context, const ManagedObjectPtr& object) {
    return std::dynamic_pointer_cast<T>(context->objectWithID(object->objectID()));
}

// This saves the whole context, not just the new account, so call it before making edits that are
// meant to stay pending. The save is checked with EXPECT because ASSERT can't be used in a
// function that returns a value.
std::shared_ptr<Account> savedAccount(const ManagedObjectContextPtr& context, const QString& id) {
    auto account = Account::insertInManagedObjectContext(context);
    account->setAccountId(id);
    account->setDisplayName(QStringLiteral("Original"));
    EXPECT_TRUE(context->save().ok());
    return account;
}

} // namespace

TEST_F(StoreTest, DidSaveIsPostedOnTheSavingThreadBeforeSaveReturns) {
    auto setup = newContext();
    auto account = savedAccount(setup, QStringLiteral("a"));
    auto doomed = savedAccount(setup, QStringLiteral("b"));

    std::thread::id postedOn;
    std::shared_ptr<const SaveChanges> received;
    const void* sender = nullptr;
    // The observer is added after both setup saves, so neither of them can fill the captured
    // variables. It names no sender because the worker's context doesn't exist yet; the sender is
    // recorded and compared at the end instead.
    auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kContextDidSaveNotification), nullptr, nullptr, [&](const fnd::Notification& n) {
            postedOn = std::this_thread::get_id();
            received = saveChanges(n);
            sender = n.object;
        });

    std::thread::id workerId;
    bool seenBeforeReturn = false;
    ManagedObjectID insertedId;
    const void* workerContext = nullptr;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        auto context = newContext();
        workerContext = context.get();
        refetch<Account>(context, account)->setPortValue(25);
        context->deleteObject(context->objectWithID(doomed->objectID()));
        auto fresh = Account::insertInManagedObjectContext(context);
        fresh->setAccountId(QStringLiteral("c"));
        // A failed ASSERT inside the lambda leaves only the lambda. The test then carries on after
        // the join, where the flag that is still false fails it again.
        ASSERT_TRUE(context->save().ok());
        // This runs on the worker straight after the save, so the pointer is set only if the
        // observer was called before save() returned.
        seenBeforeReturn = received != nullptr;
        insertedId = fresh->objectID();
    });
    // The captured variables are plain, not atomic. The join orders the worker's writes before the
    // reads below.
    worker.join();

    EXPECT_TRUE(seenBeforeReturn);
    EXPECT_EQ(postedOn, workerId);
    // The context was local to the worker, so its address is only compared here and never
    // dereferenced.
    EXPECT_EQ(sender, workerContext);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->storeIdentifier, coordinator_->storeIdentifier());
    EXPECT_EQ(received->inserted, std::vector<ManagedObjectID>{insertedId});
    EXPECT_EQ(received->updated, std::vector<ManagedObjectID>{account->objectID()});
    EXPECT_EQ(received->deleted, std::vector<ManagedObjectID>{doomed->objectID()});
    // Only the port was set on the refetched account, so the untouched displayName and accountId
    // must not be listed.
    EXPECT_EQ(received->updatedKeys.value(account->objectID()), QStringList{QStringLiteral("port")});
}

TEST_F(StoreTest, MergingASaveRefreshesObjectsAndAnnouncesTheirChanges) {
    auto main = newContext();
    auto account = savedAccount(main, QStringLiteral("a"));
    auto other = savedAccount(main, QStringLiteral("b"));
    account->setPortValue(110); // an unsaved change of its own, which must survive the merge

    QStringList announced;
    QString valueSeenAtDidChange;
    // Reading the property inside the DidChange phase shows that the merged value is already in
    // place when observers hear of it, not set afterwards.
    auto observation =
        account->observeValueForKey(u"displayName", [&](const QString& key, fnd::KeyValuePhase phase) {
            announced << key + (phase == fnd::KeyValuePhase::WillChange ? QStringLiteral(":will")
                                                                        : QStringLiteral(":did"));
            if (phase == fnd::KeyValuePhase::DidChange)
                valueSeenAtDidChange = account->displayName();
        });
    std::shared_ptr<const ObjectChanges> changes;
    auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kObjectsDidChangeNotification), main.get(), nullptr,
        [&](const fnd::Notification& n) { changes = objectChanges(n); });

    std::shared_ptr<const SaveChanges> saved;
    auto saveToken = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kContextDidSaveNotification), nullptr, nullptr, [&](const fnd::Notification& n) {
            // The observer hears every sender, and main saves too at the end of the test. This
            // check keeps main's own changes out of the variable that is merged.
            if (n.object != main.get())
                saved = saveChanges(n);
        });
    auto worker = newContext();
    refetch<Account>(worker, account)->setDisplayName(QStringLiteral("Renamed"));
    worker->deleteObject(worker->objectWithID(other->objectID()));
    auto fresh = Account::insertInManagedObjectContext(worker);
    fresh->setAccountId(QStringLiteral("c"));
    ASSERT_TRUE(worker->save().ok());
    ASSERT_TRUE(saved);

    // Without a merge the main context keeps what it had ...
    EXPECT_EQ(account->displayName(), QStringLiteral("Original"));
    // ... and a new fetch finds the new row.
    auto fetched = main->fetch<Account>(FetchRequest::withEntityName(QStringLiteral("Account")));
    ASSERT_TRUE(fetched.ok());
    // The store began with a and b; the worker deleted b and inserted c, which leaves 2.
    EXPECT_EQ(fetched->size(), 2u);

    // Earlier activity in main may already have filled this, so it is cleared to make sure that
    // what is checked below came from the merge.
    changes.reset();
    main->mergeChanges(*saved);
    EXPECT_EQ(announced,
              (QStringList{QStringLiteral("displayName:will"), QStringLiteral("displayName:did")}));
    EXPECT_EQ(valueSeenAtDidChange, QStringLiteral("Renamed"));
    EXPECT_EQ(account->displayName(), QStringLiteral("Renamed"));
    EXPECT_EQ(account->portValue(), 110); // the context's own change wins where it has one
    EXPECT_TRUE(account->isUpdated());
    EXPECT_EQ(other->managedObjectContext(), nullptr);
    EXPECT_EQ(main->objectRegisteredForID(other->objectID()), nullptr);
    ASSERT_TRUE(changes);
    // The three counts match the worker's three edits: a was renamed, b was deleted and c was
    // inserted.
    EXPECT_EQ(changes->updated.size(), 1u);
    EXPECT_EQ(changes->deleted.size(), 1u);
    ASSERT_EQ(changes->inserted.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Account>(changes->inserted.front())->accountId(),
              QStringLiteral("c"));

    // Saving main now must write its port of 110 without putting back the old name. The check
    // reads through a new context, so it sees the stored row and not main's objects.
    ASSERT_TRUE(main->save().ok());
    auto check = refetch<Account>(newContext(), account);
    EXPECT_EQ(check->displayName(), QStringLiteral("Renamed"));
    EXPECT_EQ(check->portValue(), 110);
}

TEST_F(StoreTest, MergingInvalidatesToManySidesThatChanged) {
    auto main = newContext();
    auto folder = Folder::insertInManagedObjectContext(main);
    folder->setFolderId(QStringLiteral("f"));
    ASSERT_TRUE(main->save().ok());
    // The set is read before the worker saves, so a set left stale by the merge would still count
    // 0 at the end.
    EXPECT_EQ(folder->messagesSet().count(), 0);

    int announcements = 0;
    auto observation = folder->observeValueForKey(u"messages", [&](const QString&, fnd::KeyValuePhase phase) {
        // The comparison adds 1 for DidChange and 0 for WillChange, so one will/did pair counts as
        // a single announcement.
        announcements += phase == fnd::KeyValuePhase::DidChange;
    });
    std::shared_ptr<const SaveChanges> saved;
    auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kContextDidSaveNotification), nullptr, nullptr,
        [&](const fnd::Notification& n) { saved = saveChanges(n); });
    auto worker = newContext();
    auto message = Message::insertInManagedObjectContext(worker);
    // Only the message's side of the relationship is set, and the link is stored with the message.
    // Main therefore has to work out from the message that its folder's set has changed.
    message->setFolder(refetch<Folder>(worker, folder));
    ASSERT_TRUE(worker->save().ok());

    // The notification is built by hand to go through the entry point that takes a whole
    // notification. The changes travel as a shared pointer under the "changes" key.
    main->mergeChangesFromContextDidSaveNotification(
        fnd::Notification{QString::fromUtf16(kContextDidSaveNotification),
                          worker.get(),
                          {{QStringLiteral("changes"), QVariant::fromValue(saved)}}});
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(folder->messagesSet().count(), 1);
}

TEST_F(StoreTest, ASavesOwnNotificationAndOtherStoresAreNotMerged) {
    auto main = newContext();
    auto account = savedAccount(main, QStringLiteral("a"));
    SaveChanges foreign;
    foreign.storeIdentifier = QStringLiteral("00000000-0000-4000-8000-000000000000");
    // The object ID is real and registered in main, so only the differing store identifier can
    // keep the account from being detached as deleted.
    foreign.deleted = {account->objectID()};
    main->mergeChanges(foreign);
    EXPECT_EQ(account->managedObjectContext(), main);
}

TEST_F(StoreTest, RefreshWithoutMergingDropsChangesAndRereadsLater) {
    auto context = newContext();
    auto account = savedAccount(context, QStringLiteral("a"));
    account->setDisplayName(QStringLiteral("Unsaved"));
    context->deleteObject(account);
    // The account carries both an edit and a pending deletion here, and one refresh without
    // merging has to undo the two together. They are the context's only pending work, so it must
    // report no changes afterwards.
    context->refreshObject(account, false);
    EXPECT_FALSE(account->hasChanges());
    EXPECT_FALSE(account->isDeleted());
    EXPECT_TRUE(account->isFault());
    EXPECT_FALSE(context->hasChanges());

    auto worker = newContext();
    refetch<Account>(worker, account)->setDisplayName(QStringLiteral("Stored"));
    ASSERT_TRUE(worker->save().ok());
    EXPECT_EQ(account->displayName(), QStringLiteral("Stored")); // the fault reads the current row
    EXPECT_FALSE(account->isFault());
}

// Both sides edit the port, 1 here and 2 in the worker, while only the worker edits the name. The
// name is therefore taken from the store and the port stays 1.
TEST_F(StoreTest, RefreshWithMergingKeepsUnsavedChangesOnTop) {
    auto context = newContext();
    auto account = savedAccount(context, QStringLiteral("a"));
    account->setPortValue(1);
    auto worker = newContext();
    auto theirs = refetch<Account>(worker, account);
    theirs->setDisplayName(QStringLiteral("Theirs"));
    theirs->setPortValue(2);
    ASSERT_TRUE(worker->save().ok());
    context->refreshObject(account, true);
    EXPECT_EQ(account->displayName(), QStringLiteral("Theirs"));
    EXPECT_EQ(account->portValue(), 1);
    // The committed value moves to the worker's 2 although the current value is 1, so the local
    // edit now counts as a change against the newer row.
    EXPECT_EQ(account->committedValuesForKeys({QStringLiteral("port")}).value(QStringLiteral("port")),
              QVariant(qint64(2)));
}

TEST_F(StoreTest, ResetAndRollbackForgetUnsavedWork) {
    auto context = newContext();
    auto kept = savedAccount(context, QStringLiteral("kept"));
    kept->setDisplayName(QStringLiteral("Changed"));
    auto added = Account::insertInManagedObjectContext(context);
    added->setAccountId(QStringLiteral("added"));
    // The two objects part ways here: the saved one stays and gets its stored name back, while the
    // one never saved loses its context.
    context->rollback();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(added->managedObjectContext(), nullptr);
    EXPECT_EQ(kept->displayName(), QStringLiteral("Original"));

    context->reset();
    EXPECT_EQ(kept->managedObjectContext(), nullptr);
    EXPECT_TRUE(context->registeredObjects().empty());
    // The detached object must still give its ID after the reset. As it is still held, its address
    // can't be reused, so the inequality below proves that a new instance was made.
    auto again = refetch<Account>(context, kept);
    ASSERT_TRUE(again);
    EXPECT_NE(again, kept);
}

TEST_F(StoreTest, ExistingObjectWithIDChecksTheStore) {
    auto context = newContext();
    auto account = savedAccount(context, QStringLiteral("a"));
    fnd::Error error;
    EXPECT_EQ(context->existingObjectWithID(account->objectID(), &error), account);

    auto worker = newContext();
    worker->deleteObject(worker->objectWithID(account->objectID()));
    ASSERT_TRUE(worker->save().ok());
    // No merge has run, so this context still has the account registered. A null result shows that
    // the call asks the store and doesn't trust the registered object.
    EXPECT_EQ(context->existingObjectWithID(account->objectID(), &error), nullptr);
    EXPECT_EQ(error.code(), kManagedObjectReferentialIntegrityError);
    EXPECT_EQ(newContext()->objectWithID(account->objectID()), nullptr);
    // The object still held reads its last values; a refresh finds its row gone.
    context->refreshObject(account, false);
    EXPECT_TRUE(account->displayName().isNull());
}

TEST_F(StoreTest, ChangesToARowDeletedElsewhereAreDroppedNotResurrected) {
    auto context = newContext();
    auto account = savedAccount(context, QStringLiteral("a"));
    auto worker = newContext();
    worker->deleteObject(worker->objectWithID(account->objectID()));
    ASSERT_TRUE(worker->save().ok());
    account->setDisplayName(QStringLiteral("Late"));
    // The save succeeds although the edited row is gone: the late edit is dropped and the object
    // is detached, with no error and no new row.
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(account->managedObjectContext(), nullptr);
    // The count is read from the database file itself, past any context, and comes back as text.
    EXPECT_EQ(storetest::queryFile(path_, QStringLiteral("SELECT count(*) FROM Account"))->front().front(),
              QStringLiteral("0"));
}

TEST_F(StoreTest, PrivateQueueContextsWorkInsidePerform) {
    auto context = ManagedObjectContext::create(ConcurrencyType::PrivateQueue);
    context->setPersistentStoreCoordinator(coordinator_);
    // Both flags start at the opposite of what is expected, so a block that never ran fails the
    // test. They are atomic because the queue's thread writes them.
    std::atomic<bool> saved{false};
    std::atomic<bool> onMain{true};
    context->perform([&] {
        onMain = fnd::DispatchQueue::isMainThread();
        auto account = Account::insertInManagedObjectContext(context);
        account->setAccountId(QStringLiteral("queued"));
        saved = context->save().ok();
    });
    // performAndWait runs after the block queued before it.
    qint64 count = -1;
    // The wait also keeps the locals captured by reference alive until both blocks have finished.
    // A count of -1 would mean that this block never ran, and -2 that the request failed.
    context->performAndWait([&] {
        auto result = context->countForFetchRequest(FetchRequest::withEntityName(QStringLiteral("Account")));
        count = result.ok() ? *result : -2;
    });
    EXPECT_TRUE(saved.load());
    EXPECT_FALSE(onMain.load());
    EXPECT_EQ(count, 1);
}

TEST_F(StoreTest, WorkersOnSeveralThreadsSaveIntoOneStore) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the shared
        // counters are captured by reference and outlive the threads thanks to the joins below.
        threads.emplace_back([&, t] {
            // Each thread creates a context of its own, so the store is the only thing they share.
            auto context = newContext();
            for (int i = 0; i < kPerThread; ++i) {
                auto account = Account::insertInManagedObjectContext(context);
                // The IDs run from t0-0 to t3-49, so no two accounts have the same one.
                account->setAccountId(QStringLiteral("t%1-%2").arg(t).arg(i));
                if (!context->save().ok())
                    ++failures;
                // Counting after every insert mixes reads with the other threads' writes. The
                // number itself depends on timing, so only success is checked here.
                auto count =
                    context->countForFetchRequest(FetchRequest::withEntityName(QStringLiteral("Account")));
                if (!count.ok())
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    auto count = newContext()->countForFetchRequest(FetchRequest::withEntityName(QStringLiteral("Account")));
    ASSERT_TRUE(count.ok());
    // With 4 threads of 50 inserts the total must be 200; a save that reported success but lost
    // its row would show up here.
    EXPECT_EQ(*count, kThreads * kPerThread);
}

} // namespace merge_tests
