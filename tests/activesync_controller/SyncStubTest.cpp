// The sync cycle, FolderSync, pending moves and the ping against the scripted stand-in, for the
// statuses a real server does not give on demand: whole-request and folder Sync statuses, a folder
// answered 3 again and again (once per sync, then pending), FolderSync status 9 twice, MoveItems
// statuses, Ping statuses 5 to 8 and a 409 sent again after a growing back-off, a 503 throttle, and a
// 451 whose location hides a control character in its host; and what only the request itself shows
// (a server answers the same whatever it is): the change budget shared by the folders of one Sync
// and the Inbox's place first in it.
#include "ControllerTestSupport.h"
#include "LogCapture.h"
#include "SqliteQuery.h"
#include "activesync/ascontroller/ServerFolderClaims.h"
#include "activesync/engine/EasErrors.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "mail/ManagedObjectMoveRequest.h"
#include "mail/MessageItem.h"
#include "store/StoreLog.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace sync_stub_test {

using namespace Qt::StringLiterals;
using controllertestsupport::ControllerTest;
using controllertestsupport::httpReply;
using controllertestsupport::received;
using controllertestsupport::wbxmlTemplateReply;

namespace {

const QString kData = u"activesync_controller/"_s;

easstub::Reply syncGlobal(qint64 status) {
    return wbxmlTemplateReply(u"Sync"_s, kData + u"sync-global-status.xml"_s,
                              {{u"STATUS"_s, QString::number(status)}});
}

easstub::Reply syncCollection(const QString& folderId, qint64 status, const QString& key = u"2"_s) {
    return wbxmlTemplateReply(u"Sync"_s, kData + u"sync-collection-status.xml"_s,
                              {{u"STATUS"_s, QString::number(status)}, {u"ID"_s, folderId}, {u"KEY"_s, key}});
}

easstub::Reply emptySync() {
    return httpReply(u"Sync"_s, 200);
}

// A thread joined when the scope ends, also when an assertion leaves it early.
class JoinedThread {
public:
    explicit JoinedThread(std::function<void()> work)
        : thread_(std::move(work)) {}
    ~JoinedThread() { thread_.join(); }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

private:
    std::thread thread_;
};

} // namespace

class SyncStub : public ControllerTest {
protected:
    bool sync(const QStringList& folders, fnd::Error* error, bool* data = nullptr) {
        return ASController::sharedInstance().syncFolderContentForAccountId(accountId, folders, data, error);
    }
    bool pending(const QString& folderId) {
        const auto context = ManagedObjectContextUtils::createContext();
        return folder(folderId, context)->hasPendingSyncValue();
    }
    QString syncKey(const QString& folderId) {
        const auto context = ManagedObjectContextUtils::createContext();
        return folder(folderId, context)->folderSyncKey();
    }
};

TEST_F(SyncStub, WholeRequestStatusesFailTheSyncAndActAsTheirRowSays) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    logOn();
    struct Case {
        qint64 status;
        const char16_t* notification; // null: none
        bool analytics;
    };
    const std::vector<Case> cases{
        {5, NotificationDispatcher::kSyncError, true},
        {15, NotificationDispatcher::kTooManyFoldersBeingSynced, true},
        {16, nullptr, false},
        {126, NotificationDispatcher::kAccessDenied, true},
        {141, NotificationDispatcher::kAccessDenied, true},
        {177, NotificationDispatcher::kTooManyDevicePartnerships, true},
        {4, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        easstub::reset();
        services->analytics.clear();
        controllertestsupport::NotificationRecorder notifications;
        easstub::enqueue(syncGlobal(c.status));
        fnd::Error error;
        EXPECT_FALSE(sync({kInboxId}, &error));
        EXPECT_TRUE(ErrorEasErrors::isUnexpectedStatusError(error)) << error.description().toStdString();
        EXPECT_TRUE(pending(kInboxId));
        EXPECT_EQ(received(u"Sync"_s).size(), 1u);
        if (c.notification) {
            EXPECT_TRUE(notifications.contains(c.notification));
        }
        EXPECT_EQ(services->analytics.size(), c.analytics ? 1 : 0);
    }
}

TEST_F(SyncStub, ProvisioningStatusesReprovisionAgainstARealPolicy) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    logOn();
    controllertestsupport::NotificationRecorder notifications;
    easstub::enqueue(syncGlobal(142));
    easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-temporary-key.xml"_s));
    easstub::enqueue(
        easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-final-key-with-document.xml"_s));
    easstub::enqueue(easstub::wbxmlReply(u"Settings"_s, u"activesync_engine/settings-ok.xml"_s));
    fnd::Error error;
    EXPECT_FALSE(sync({kInboxId}, &error));
    EXPECT_EQ(received(u"Provision"_s).size(), 2u);
    const auto context = ManagedObjectContextUtils::createContext();
    const auto stored = account(context);
    EXPECT_EQ(stored->provisionKey(), engine->policyKey());
    EXPECT_NE(stored->provisionKey(), u"0"_s);
    EXPECT_TRUE(stored->activeSyncPolicies());
    EXPECT_FALSE(notifications.contains(NotificationDispatcher::kUnableToProvision));

    // A failed re-provisioning posts the unable-to-provision notification.
    easstub::reset();
    easstub::enqueue(syncGlobal(144));
    easstub::enqueue(httpReply(u"Provision"_s, 500));
    EXPECT_FALSE(sync({kInboxId}, &error));
    EXPECT_TRUE(notifications.contains(NotificationDispatcher::kUnableToProvision));
}

TEST_F(SyncStub, AFolderAnsweredInvalidKeyAgainAndAgainIsAskedOncePerSyncThenLeftPending) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    for (int i = 0; i < 4; ++i)
        easstub::enqueue(syncCollection(kInboxId, 3));
    fnd::Error error;
    EXPECT_TRUE(sync({kInboxId}, &error)) << error.description().toStdString();
    EXPECT_EQ(received(u"Sync"_s).size(), 2u);
    EXPECT_TRUE(pending(kInboxId));
    EXPECT_EQ(syncKey(kInboxId), u"0"_s);
}

// An account removed or replaced while its sync runs (its engine registration withdrawn) asks no
// more: the next account of the device would otherwise share its sync state on the server, and each
// would be answered the other's changes.
TEST_F(SyncStub, ASyncStopsBeforeItsNextRequestOnceItsAccountIsWithdrawn) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    const auto more = [](const QString& key) {
        return wbxmlTemplateReply(u"Sync"_s, kData + u"sync-collection-more.xml"_s,
                                  {{u"ID"_s, kInboxId}, {u"KEY"_s, key}});
    };
    auto first = more(u"2"_s);
    first.delay = 1; // answered once the withdrawal is made
    easstub::enqueue(first);
    for (int key = 3; key < 7; ++key)
        easstub::enqueue(more(QString::number(key)));
    fnd::Error error;
    bool synced = true;
    std::atomic<bool> done{false};
    std::thread syncing([&] {
        synced = sync({kInboxId}, &error);
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return received(u"Sync"_s).size() == 1; }));
    ASController& controller = ASController::sharedInstance();
    EXPECT_TRUE(controller.withdrawEngineInstanceForAccountId(
        accountId, controller.engineInstanceForAccountId(accountId)));
    const bool ended = testsupport::waitUntil([&] { return done.load(); }, 30);
    syncing.join();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(synced);
    EXPECT_EQ(error.code(), ASControllerErrors::controllerAccountNotFoundError().code());
    EXPECT_EQ(received(u"Sync"_s).size(), 1u) << "no request after the withdrawal";
}

// One loop at a time per folder of the server's sync state, which the account's sync lock alone does
// not give for two accounts: an account a passed run replaced (its registration withdrawn, its last
// request still out) and the account that replaced it, of the same server, user and device, asking
// for the same Inbox. The second asks the server only once the first loop ended, and from its own
// keys. (The stand-in holds the first reply, which the real server answers at once.)
TEST_F(SyncStub, AFolderIsSyncedByOneLoopAtATimeAcrossAccountsOfOneServerState) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    const QString replaced = accountId;
    const auto replacedEngine = engine;
    ASSERT_NO_FATAL_FAILURE(makeAccount()); // the same server, user and device; its own Inbox row
    const QString replacing = accountId;
    ASSERT_NE(replaced, replacing);
    auto slow = syncCollection(kInboxId, 1, u"5"_s);
    slow.delay = 2;
    easstub::enqueue(slow);
    easstub::enqueue(syncCollection(kInboxId, 1, u"2"_s));

    std::atomic<int> ended{0};
    const auto syncOf = [&ended](const QString& id) {
        return [&ended, id] {
            fnd::Error error;
            ASController::sharedInstance().syncFolderContentForAccountId(id, {kInboxId}, nullptr, &error);
            ++ended;
        };
    };
    JoinedThread first(syncOf(replaced));
    ASSERT_TRUE(testsupport::waitUntil([&] { return received(u"Sync"_s).size() == 1; }));
    ASController& controller = ASController::sharedInstance();
    EXPECT_TRUE(controller.withdrawEngineInstanceForAccountId(replaced, replacedEngine));
    JoinedThread second(syncOf(replacing));
    ASSERT_TRUE(testsupport::waitUntil([] { return ServerFolderClaims::shared().waitingCount() == 1; }))
        << "the second loop waits for the first";
    EXPECT_EQ(received(u"Sync"_s).size(), 1u) << "nothing asked while the first loop's request is out";
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended == 2; }, 30));
    const auto requests = received(u"Sync"_s);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(
        testsupport::wbxmlToXml(requests[1].body).value_or(QString()).contains(u"<SyncKey>1</SyncKey>"_s))
        << "the replacing account's own key";
    EXPECT_EQ(syncKey(kInboxId), u"2"_s);
}

// A request that waited for a loop of the same folder syncs from the keys that loop stored; what
// that loop fetched after the request was made counts as received by the request (the diagnostics
// run's probe asks whether its test mail came in, whichever loop brought it). A request made once
// the loops ended and answered nothing new has received nothing.
TEST_F(SyncStub, ARequestThatWaitedSyncsFromTheKeysOfTheLoopBeforeAndCountsItsData) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    auto slow = syncCollection(kInboxId, 1, u"5"_s);
    slow.delay = 2;
    easstub::enqueue(slow);
    easstub::enqueue(emptySync());
    easstub::enqueue(emptySync());
    std::atomic<bool> firstDone{false};
    std::atomic<bool> waitedDone{false};
    bool waitedData = false;
    fnd::Error waitedError;
    const auto registered = ASController::sharedInstance().accountWithId(accountId);
    ASSERT_TRUE(registered);
    {
        JoinedThread first([&] {
            fnd::Error error;
            (void)sync({kInboxId}, &error);
            firstDone = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return received(u"Sync"_s).size() == 1; }));
        JoinedThread waited([&] {
            EXPECT_TRUE(sync({kInboxId}, &waitedError, &waitedData));
            waitedDone = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return registered->waitingSyncThreadCount() == 2; }))
            << "the second request waits for the first loop";
    }
    ASSERT_TRUE(firstDone && waitedDone);
    const auto requests = received(u"Sync"_s);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(
        testsupport::wbxmlToXml(requests[1].body).value_or(QString()).contains(u"<SyncKey>5</SyncKey>"_s))
        << "from the keys the first loop stored";
    EXPECT_TRUE(waitedData) << "the first loop's data came in after the request was made";

    bool laterData = true;
    fnd::Error laterError;
    EXPECT_TRUE(sync({kInboxId}, &laterError, &laterData));
    EXPECT_FALSE(laterData);
}

TEST_F(SyncStub, FolderStatusesLeaveTheFolderPendingAndTheOthersGoOn) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    // The Inbox goes first (priority); the other folder fails with 8, the Inbox completes.
    auto reply = wbxmlTemplateReply(u"Sync"_s, kData + u"sync-collection-status.xml"_s,
                                    {{u"STATUS"_s, u"8"_s}, {u"ID"_s, kOtherId}, {u"KEY"_s, u"2"_s}});
    easstub::enqueue(reply);
    fnd::Error error;
    bool data = false;
    EXPECT_TRUE(sync({kOtherId, kInboxId}, &error, &data));
    EXPECT_TRUE(data);
    EXPECT_TRUE(pending(kOtherId));
    // The Inbox had no collection in the reply: completed, not pending.
    EXPECT_FALSE(pending(kInboxId));
    const auto body = testsupport::wbxmlToXml(received(u"Sync"_s).at(0).body).value_or(QString());
    ASSERT_GE(body.indexOf(kOtherId), 0) << body.toStdString();
    EXPECT_LT(body.indexOf(kInboxId), body.indexOf(kOtherId)) << body.toStdString();
}

TEST_F(SyncStub, TheDraftsFolderIsNeverSynced) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    logOn();
    controllertestsupport::NotificationRecorder notifications;
    fnd::Error error;
    EXPECT_FALSE(sync({kDraftsId}, &error));
    EXPECT_EQ(error.code(), 14);
    EXPECT_EQ(error.domain(), u"ascontroller"_s);
    EXPECT_TRUE(easstub::requests().empty());
    EXPECT_EQ(ASController::sharedInstance().accountWithId(accountId)->waitingSyncThreadCount(), 0u);
    EXPECT_TRUE(notifications.contains(NotificationDispatcher::kSyncStoppedForFolders));
}

TEST_F(SyncStub, MailRepliesAreWrittenAndChangeAnswersCommitUndoOrKeepPending) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    // Stored messages: r7 and r6 marked read on the device, gone-1 to be soft-deleted.
    {
        const auto context = stack()->managedObjectContext();
        const auto inbox = folder(kInboxId, context);
        for (const QString& id : {u"r7"_s, u"r6"_s, u"gone-1"_s}) {
            const auto message = MessageItem::insertInManagedObjectContext(context);
            message->setItemId(id);
            message->setSubject(id);
            message->setParentFolder(inbox);
            message->setExchangeAccount(account(context));
            message->setIsReadValue(id != u"gone-1"_s);
        }
        ASSERT_TRUE(context->save().ok());
    }
    easstub::enqueue(wbxmlTemplateReply(u"Sync"_s, kData + u"sync-mail-changes.xml"_s));
    fnd::Error error;
    EXPECT_TRUE(sync({kInboxId}, &error)) << error.description().toStdString();
    // The request carried both read changes.
    const auto body = testsupport::wbxmlToXml(received(u"Sync"_s).at(0).body).value_or(QString());
    EXPECT_TRUE(body.contains(u"<ServerId>r7</ServerId>"_s)) << body.toStdString();
    const auto rows = testsupport::querySqliteFile(
        storePath(),
        u"SELECT itemId, isRead, isServerRead, inverseConversation FROM MessageItem ORDER BY itemId"_s);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4u); // a1, a2, r6, r7; gone-1 deleted
    EXPECT_EQ(rows->at(0).at(0), u"a1"_s);
    EXPECT_EQ(rows->at(0).at(3), rows->at(1).at(3)); // one conversation for the thread topic
    EXPECT_EQ(rows->at(2), (QStringList{u"r6"_s, u"0"_s, u"0"_s, rows->at(2).at(3)})); // undone
    EXPECT_EQ(rows->at(3), (QStringList{u"r7"_s, u"1"_s, u"0"_s, rows->at(3).at(3)})); // still pending
    EXPECT_EQ(services->clientChanges, 1);
    EXPECT_EQ(syncKey(kInboxId), u"2"_s);
}

// One Sync request carries at most 200 client changes, shared by its folders in the order the
// folders were asked for; a folder whose changes did not all fit says so, and its changes wait for
// the next request. In the request the Inbox comes first, then contacts and calendar folders, then
// the other mail folders, whatever the order asked.
TEST_F(SyncStub, TheChangeBudgetIsSharedInTheOrderAskedAndTheInboxGoesFirst) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    const QString thirdId = u"third-1"_s;
    const QString calendarId = u"calendar-1"_s;
    {
        const auto context = stack()->managedObjectContext();
        const auto owner = account(context);
        for (const auto& [id, type] : std::vector<std::pair<QString, qint64>>{
                 {thirdId, FolderTypeUserCreatedMail}, {calendarId, FolderTypeCalendar}}) {
            const auto made = Folder::createFolderWithDisplayName(id, id, u"0"_s, type, u"1"_s, owner);
            made->setFolderExistsOnServerValue(true);
        }
        // Read on the device, not yet on the server: one change each.
        const std::pair<QString, int> pending[] = {{kOtherId, 150}, {thirdId, 100}, {kInboxId, 20}};
        for (const auto& [folderId, count] : pending) {
            const auto parent = folder(folderId, context);
            for (int n = 0; n < count; ++n) {
                const auto message = MessageItem::insertInManagedObjectContext(context);
                message->setItemId(folderId + u':' + QString::number(n));
                message->setSubject(message->itemId());
                message->setParentFolder(parent);
                message->setExchangeAccount(owner);
                message->setIsReadValue(true);
            }
        }
        ASSERT_TRUE(context->save().ok());
    }

    // The map: 150, then the 50 left for the second folder, none for the third.
    const QStringList asked = {kOtherId, thirdId, kInboxId, calendarId};
    const auto context = ManagedObjectContextUtils::createContext();
    bool more = false;
    const auto map =
        ASController::buildSyncMapForFolderIds(asked, SyncModeForeground, accountId, context, &more);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at(kOtherId)->clientChangeCount(), 150u);
    EXPECT_EQ(map.at(thirdId)->clientChangeCount(), 50u);
    EXPECT_EQ(map.at(kInboxId)->clientChangeCount(), 0u);
    EXPECT_EQ(map.at(calendarId)->clientChangeCount(), 0u);
    EXPECT_TRUE(more);
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  u"Email FolderID third-1 has more changes to send after this sync"_s)
                  .size(),
              1u);
    QStringList order;
    for (const auto& request : ASController::foldersSortedByPriority(map))
        order << request->folder().serverId;
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order.mid(0, 2), (QStringList{kInboxId, calendarId}));
    EXPECT_EQ(QSet<QString>(order.begin() + 2, order.end()), (QSet<QString>{kOtherId, thirdId}));

    // The request on the wire: the collections in that order, each with its share of the changes.
    for (int n = 0; n < 4; ++n)
        easstub::enqueue(emptySync());
    fnd::Error error;
    sync(asked, &error);
    const auto sent = received(u"Sync"_s);
    ASSERT_FALSE(sent.empty());
    const QString body = testsupport::wbxmlToXml(sent.at(0).body).value_or(QString());
    QStringList collections;
    QList<int> changes;
    for (const QString& collection : body.split(u"<Collection>"_s).mid(1)) {
        const qsizetype id = collection.indexOf(u"<CollectionId>"_s);
        collections << collection.mid(id + 14, collection.indexOf(u"</CollectionId>"_s) - id - 14);
        changes << int(collection.count(u"<Change>"_s));
    }
    ASSERT_EQ(collections.size(), 4) << body.left(2000).toStdString();
    EXPECT_EQ(collections.mid(0, 2), (QStringList{kInboxId, calendarId}));
    for (qsizetype at = 0; at < collections.size(); ++at) {
        SCOPED_TRACE(collections[at].toStdString());
        const int expected = collections[at] == kOtherId ? 150 : collections[at] == thirdId ? 50 : 0;
        EXPECT_EQ(changes[at], expected);
    }
}

TEST_F(SyncStub, FolderSyncStatusNineTwiceFails) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    logOn();
    const auto status = [](qint64 value) {
        return wbxmlTemplateReply(u"FolderSync"_s, kData + u"foldersync-status.xml"_s,
                                  {{u"STATUS"_s, QString::number(value)}});
    };
    easstub::enqueue(status(9));
    easstub::enqueue(status(9));
    fnd::Error error;
    EXPECT_FALSE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error));
    EXPECT_EQ(error.code(), ErrorEasErrors::activeSyncFolderSyncFailedError().code());
    const auto requests = received(u"FolderSync"_s);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(
        testsupport::wbxmlToXml(requests[1].body).value_or(QString()).contains(u"<SyncKey>0</SyncKey>"_s));

    // Status 9 then a reply: the hierarchy from key "0", with an Outbox made on the device.
    easstub::reset();
    easstub::enqueue(status(9));
    easstub::enqueue(easstub::wbxmlReply(u"FolderSync"_s, u"activesync_engine/foldersync-inbox.xml"_s));
    controllertestsupport::NotificationRecorder notifications;
    EXPECT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
        << error.description().toStdString();
    const auto context = ManagedObjectContextUtils::createContext();
    EXPECT_TRUE(Folder::findExistingFolderWithId(u"mail%2FINBOX"_s, accountId, context));
    EXPECT_TRUE(Folder::outboxFolderForAccountId(accountId, context));
    EXPECT_EQ(account(context)->folderSyncKey(), u"1"_s);
    EXPECT_TRUE(notifications.contains(NotificationDispatcher::kRefreshFoldersListUI));

    // Access denied.
    easstub::enqueue(status(129));
    EXPECT_FALSE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error));
    EXPECT_TRUE(ErrorEasErrors::isActiveSyncAccessDeniedError(error));
}

TEST_F(SyncStub, PendingMovesAreSentFirstAndTheirStatusesApplied) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    {
        const auto context = stack()->managedObjectContext();
        const auto inbox = folder(kInboxId, context);
        const auto other = folder(kOtherId, context);
        for (const QString& id : {u"m1"_s, u"m2"_s, u"m3"_s}) {
            const auto message = MessageItem::insertInManagedObjectContext(context);
            message->setItemId(id);
            message->setSubject(id);
            message->setParentFolder(inbox);
            message->setExchangeAccount(account(context));
        }
        ASSERT_TRUE(context->save().ok());
        for (const auto& message : inbox->inverseMessageItem())
            std::static_pointer_cast<MessageItem>(message)->moveToFolder(other);
        ASSERT_TRUE(context->save().ok());
    }
    easstub::enqueue(wbxmlTemplateReply(u"MoveItems"_s, kData + u"moveitems-three.xml"_s));
    easstub::enqueue(emptySync());
    fnd::Error error;
    EXPECT_TRUE(sync({kInboxId}, &error)) << error.description().toStdString();
    const auto requests = easstub::requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].path.contains(u"Cmd=MoveItems"_s));
    const auto rows = testsupport::querySqliteFile(
        storePath(),
        u"SELECT m.itemId, f.folderId FROM MessageItem m JOIN Folder f ON m.parentFolder = f._pk "
        u"ORDER BY m.subject"_s);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows,
              (std::vector<QStringList>{{u"m1-new"_s, kOtherId}, {u"m2"_s, kInboxId}, {u"m3"_s, kOtherId}}));
    const auto records =
        testsupport::querySqliteFile(storePath(), u"SELECT COUNT(*) FROM ManagedObjectMoveRequest"_s);
    EXPECT_EQ(records->at(0).at(0), u"0"_s);
}

TEST_F(SyncStub, A503ThrottleSetsTheThrottledState) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    easstub::enqueue(httpReply(u"Sync"_s, 503,
                               {{u"X-MS-ASThrottle"_s, u"CommandFrequency"_s}, {u"Retry-After"_s, u"60"_s}}));
    fnd::Error error;
    EXPECT_FALSE(sync({kInboxId}, &error));
    EXPECT_TRUE(ErrorEasErrors::isActiveSyncServiceUnavailableError(error));
    const auto account = ASController::sharedInstance().accountWithId(accountId);
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateThrottled);
    EXPECT_TRUE(account->hasAutoResetTimer());
    // A later reply clears it.
    easstub::enqueue(emptySync());
    EXPECT_TRUE(sync({kInboxId}, &error));
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateNormal);
    EXPECT_FALSE(account->hasAutoResetTimer());
}

// A hostile 451 (no real server sends one): X-MS-Location's host holds an escaped NUL or CR LF but
// ends in the mailbox's domain. The redirect is refused with its own error before the domain rule,
// nothing of it reaches the account or the engine, and the next sync goes to the same server.
TEST_F(SyncStub, A451ToAHostHidingAControlCharacterIsRefusedAndTheAccountStaysUsable) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    setPrimaryAddress(u"alice@example.test"_s);
    const auto stored = [&] {
        const auto context = ManagedObjectContextUtils::createContext();
        return account(context)->hostName();
    };
    const QString port = QString::number(easstub::port());
    for (const QString& host : {u"eas%00.example.test"_s, u"eas%0D%0A.example.test"_s}) {
        SCOPED_TRACE(host.toStdString());
        easstub::enqueue(httpReply(
            u"Sync"_s, 451,
            {{u"X-MS-Location"_s, u"http://"_s + host + u":"_s + port + u"/Microsoft-Server-ActiveSync"_s}}));
        fnd::Error error;
        EXPECT_FALSE(sync({kInboxId}, &error));
        EXPECT_TRUE(ErrorEasErrors::isActiveSyncRedirectRefusedError(error))
            << error.description().toStdString();
        EXPECT_TRUE(error.localizedDescription().contains(u"not a valid server name"_s))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(stored(), u"127.0.0.1"_s);
        EXPECT_EQ(engine->hostName(), u"127.0.0.1"_s);

        easstub::enqueue(emptySync());
        EXPECT_TRUE(sync({kInboxId}, &error)) << error.description().toStdString();
    }
    EXPECT_EQ(received(u"Sync"_s).size(), 4u) << "every sync reached the stand-in";
}

class PingStub : public ControllerTest {
protected:
    std::shared_ptr<ASAccount> pingAccount() {
        return ASController::sharedInstance().accountWithId(accountId);
    }
    easstub::Reply pingStatus(qint64 status, qint64 heartbeat = 10) {
        return wbxmlTemplateReply(
            u"Ping"_s, kData + u"ping-status.xml"_s,
            {{u"STATUS"_s, QString::number(status)}, {u"HEARTBEAT"_s, QString::number(heartbeat)}});
    }
    // Waits until the ping is idle and `count` Pings were received.
    bool pingsReceived(size_t count) {
        return testsupport::waitUntil(
            [&] { return received(u"Ping"_s).size() >= count && !pingAccount()->pingRequest(); }, 20);
    }
};

// A Ping answered before the ping queue has stored its handle leaves no Ping standing: the next
// Ping is sent (the answer's clearing had come first, and the handle stored after it stood for a Ping
// still out, holding back every later one).
TEST_F(PingStub, APingAnsweredBeforeItsHandleIsStoredLeavesNoneStanding) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    logOn();
    auto& controller = ASController::sharedInstance();
    // The answer (8 stops) is handled on its own queue while the ping queue waits here.
    controller.setAfterPingStartedForTesting([] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
    easstub::enqueue(pingStatus(8));
    controller.asyncPingFoldersForAccountId(accountId);
    ASSERT_TRUE(testsupport::waitUntil([&] { return received(u"Ping"_s).size() == 1; }));
    controller.pingDispatchQueue()->sync([] {}); // the handle is stored (the hook has returned)
    controller.setAfterPingStartedForTesting(nullptr);
    ASSERT_TRUE(pingsReceived(1)) << "the answered Ping still stands as the account's Ping request";
    easstub::enqueue(pingStatus(8));
    controller.asyncPingFoldersForAccountId(accountId);
    EXPECT_TRUE(pingsReceived(2));
}

TEST_F(PingStub, StatusesAskAgainOrStop) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    logOn();
    controllertestsupport::NotificationRecorder notifications;
    auto& controller = ASController::sharedInstance();
    // 5: the new heartbeat is stored and the next Ping carries it; 6 then stops.
    easstub::enqueue(pingStatus(5, 900));
    easstub::enqueue(pingStatus(6));
    controller.asyncPingFoldersForAccountId(accountId);
    ASSERT_TRUE(pingsReceived(2));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return notifications.contains(NotificationDispatcher::kTooManyFoldersBeingSynced); }));
    const auto pings = received(u"Ping"_s);
    EXPECT_EQ(pings.size(), 2u);
    EXPECT_TRUE(
        testsupport::wbxmlToXml(pings[1].body).value_or(QString()).contains(u"<HeartbeatInterval>900<"_s));
    const auto context = ManagedObjectContextUtils::createContext();
    EXPECT_EQ(account(context)->heartBeatIntervalValue(), 900);

    // 7: FolderSync, then ask again; 8 stops.
    easstub::reset();
    easstub::enqueue(pingStatus(7));
    easstub::enqueue(easstub::wbxmlReply(u"FolderSync"_s, u"activesync_engine/foldersync-inbox.xml"_s));
    easstub::enqueue(pingStatus(8));
    controller.asyncPingFoldersForAccountId(accountId);
    ASSERT_TRUE(pingsReceived(2));
    EXPECT_EQ(received(u"FolderSync"_s).size(), 1u);

    // 1: expired, asked again; a second Ping while one is out sends nothing.
    easstub::reset();
    auto slow = pingStatus(1);
    slow.delay = 1;
    easstub::enqueue(slow);
    easstub::enqueue(pingStatus(8));
    controller.asyncPingFoldersForAccountId(accountId);
    controller.asyncPingFoldersForAccountId(accountId);
    ASSERT_TRUE(pingsReceived(2));
    EXPECT_EQ(received(u"Ping"_s).size(), 2u);
    EXPECT_TRUE(notifications.contains(NotificationDispatcher::kPingExpiredForFolders));
}

TEST_F(PingStub, A409IsSentAgainAfterABackOffThatDoubles) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    logOn();
    for (int i = 0; i < 3; ++i)
        easstub::enqueue(httpReply(u"Ping"_s, 409));
    easstub::enqueue(pingStatus(8));
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> seen;
    ASController::sharedInstance().asyncPingFoldersForAccountId(accountId);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const size_t count = received(u"Ping"_s).size();
            while (seen.size() < count)
                seen.push_back(Clock::now());
            return count >= 4;
        },
        30));
    const auto gap = [&](size_t i) { return std::chrono::duration<double>(seen[i] - seen[i - 1]).count(); };
    EXPECT_GE(gap(1), 0.8);
    EXPECT_GE(gap(2), 1.8);
    EXPECT_GE(gap(3), 3.6);
}

TEST_F(PingStub, APingIsNotSentForAnAccountThatIsNotLoggedOnAndCancelRunsNoCallback) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    TKUserManager::sharedInstance().setLoggedOnAccountId(u"someone-else"_s);
    ASController::sharedInstance().asyncPingFoldersForAccountId(accountId);
    testsupport::waitUntil([] { return false; }, 0.5);
    EXPECT_TRUE(received(u"Ping"_s).empty());

    logOn();
    controllertestsupport::NotificationRecorder notifications;
    auto slow = pingStatus(1);
    slow.delay = 3;
    easstub::enqueue(slow);
    ASController::sharedInstance().asyncPingFoldersForAccountId(accountId);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pingAccount()->pingRequest() != nullptr; }));
    ASController::sharedInstance().cancelPingForAccountId(accountId);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pingAccount()->pingRequest() == nullptr; }));
    testsupport::waitUntil([] { return false; }, 4);
    EXPECT_FALSE(notifications.contains(NotificationDispatcher::kPingExpiredForFolders));
    EXPECT_LE(received(u"Ping"_s).size(), 1u); // no new Ping followed
}

} // namespace sync_stub_test
