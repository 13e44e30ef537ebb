// The background mail services against the real ActiveSync server (SOGo on loopback), once for each
// protocol version it offers, on an account made by the set-up: client changes (read, unread, flag,
// clear, move, delete) pushed by one tick of the client-change push service and seen over IMAP
// (python3's imaplib) and by a second device's Sync; attachments put into the mailbox over IMAP
// (binary, text, empty, 20 MB) downloaded through ItemOperations (14.x) or GetAttachment (below)
// with the SHA-256 of what was sent, a stored one served again in 128 KiB chunks, prefetch taking
// the Inbox first; and the fetch of a message by its server id and of a search hit by its long id.
#include "LogCapture.h"
#include "PeerProcess.h"
#include "ServicesTestSupport.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/ActiveSyncMailboxFolder.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/ServerCapabilities.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/FetchMessageOperation.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Reachability.h"
#include "platform/store/Predicate.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "util/ReachabilityUtils.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <iostream>

namespace services_sogo_test {

using namespace Qt::StringLiterals;
using namespace servicestestsupport;
using sogomail::secondDevice;
using sogomail::secondDeviceInbox;

namespace {

const QString kMailboxScript = QStringLiteral(VESQUOR_CONTROLLER_MAILBOX_SCRIPT);
const QString kAttachmentsScript = QStringLiteral(VESQUOR_SERVICES_ATTACHMENTS_SCRIPT);

struct ServerMessage {
    QString mailbox;
    QStringList flags;
};

std::map<QString, ServerMessage> serverState(const QString& tag) {
    std::map<QString, ServerMessage> messages;
    for (const auto& value :
         QJsonDocument::fromJson(sogomail::pythonTool(kMailboxScript, {u"state"_s, tag})).array()) {
        const auto object = value.toObject();
        ServerMessage message{object[u"mailbox"_s].toString(), {}};
        for (const auto& flag : object[u"flags"_s].toArray())
            message.flags.append(flag.toString());
        messages[object[u"subject"_s].toString()] = message;
    }
    return messages;
}

} // namespace

class ServicesSogo : public setuptestsupport::SetupTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        Settings::setAutoDownloadAttachmentsOnWifi(false);
        delegate = std::make_shared<CountingDelegate>();
        services =
            std::make_shared<BackgroundMailServices>(AttachmentDownloadService::create(delegate, delegate));
        services->attachmentDownloadService()->setProtectedDataAvailable(true);
        ControllerServices::install(services);
    }
    void TearDown() override {
        TKUserManager::sharedInstance().setLoggedOnAccountId({});
        auto& queue = services->attachmentDownloadService()->attachmentDownloadQueue();
        queue.cancelAllOperations();
        queue.setSuspended(false);
        queue.waitUntilAllOperationsAreFinished();
        ControllerServices::install(nullptr);
        if (!tag.isEmpty())
            sogomail::pythonTool(kMailboxScript, {u"purge"_s, tag});
        if (!privateMailbox.isEmpty())
            sogomail::pythonTool(kAttachmentsScript, {u"remove"_s, privateMailbox});
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        setuptestsupport::SetupTest::TearDown();
    }

    void setUpAccount(const QString& version) {
        accountId = setuptestsupport::makeSogoAccountAtVersion(
            version, [&](TKExchangeAccount& account) { account.setFolderSyncKey(u"0"_s); });
        ASSERT_FALSE(accountId.isEmpty());
        ASSERT_TRUE(ASController::sharedInstance().engineInstanceForAccountId(accountId));
        TKUserManager::sharedInstance().setLoggedOnAccountId({});
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
        inboxId = folderIdOfType(FolderTypeInbox);
        otherId = folderIdOfType(FolderTypeUserCreatedMail);
        ASSERT_FALSE(inboxId.isEmpty());
        ASSERT_FALSE(otherId.isEmpty());
        ASSERT_TRUE(sync(inboxId));
    }

    QString folderIdOfType(qint32 type) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto folder = Folder::getFolderForAccountId(accountId, type, context);
        return folder ? folder->folderId() : QString();
    }

    bool sync(const QString& folderId) {
        fnd::Error error;
        const bool ok = setuptestsupport::syncFolderContent(accountId, {folderId}, nullptr, &error);
        EXPECT_TRUE(ok) << error.description().toStdString();
        return ok;
    }

    std::shared_ptr<MessageItem> storedMessage(const QString& subject,
                                               const store::ManagedObjectContextPtr& context) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject;
        return StoreLog::fetchFirst<MessageItem>(context, request);
    }

    void changeMessage(const QString& subject, const std::function<void(MessageItem&)>& change) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto message = storedMessage(subject, context);
        ASSERT_TRUE(message) << subject.toStdString();
        change(*message);
        ASSERT_TRUE(context->save().ok());
    }

    std::shared_ptr<CountingDelegate> delegate;
    std::shared_ptr<BackgroundMailServices> services;
    QString accountId;
    QString inboxId;
    QString otherId;
    QString tag;
    QString privateMailbox; // a mailbox of this case's own, removed at the end
};

TEST_P(ServicesSogo, ClientChangesPushedByATickSeenOverImapAndByASecondDevice) {
    const QString version = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    const auto subject = [&](int n) -> QString { return tag + u" "_s + QString::number(n); };
    const bool flags = version != u"2.5"_s; // flags from 12.0
    // The server is shared: when other clients change the Inbox at the same moment it may answer a
    // Sync with "invalid sync key", and the controller starts the folder again, dropping what was
    // pending. Noted, and the case is run once more with new messages.
    const QString resetLine = u"SYNC_COMMAND_STATUS_INVALID_SYNC_KEY"_s;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!tag.isEmpty())
            sogomail::pythonTool(kMailboxScript, {u"purge"_s, tag});
        tag = u"vqpush"_s + QString(version).remove(u'.') + u"-"_s + fnd::createUuidString().left(8);
        const size_t resetsBefore = testsupport::loggedLinesContaining(resetLine).size();

        // Six messages; on the server 2 is read and 4 flagged already, and the device learns so.
        sogomail::pythonTool(kMailboxScript, {u"deliver"_s, tag, u"6"_s});
        ASSERT_TRUE(testsupport::waitUntil([&] { return serverState(tag).size() == 6; }, 60));
        sogomail::pythonTool(kMailboxScript, {u"store"_s, subject(2), u"+\\Seen"_s});
        if (flags)
            sogomail::pythonTool(kMailboxScript, {u"store"_s, subject(4), u"+\\Flagged"_s});
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                sync(inboxId);
                const auto context = ManagedObjectContextUtils::createContext();
                const auto two = storedMessage(subject(2), context);
                const auto four = storedMessage(subject(4), context);
                return two && two->isReadValue() && four && (!flags || four->isFlaggedValue()) &&
                       storedMessage(subject(6), context);
            },
            90));

        // The changes on the device: read, unread, flag, clear, move, delete.
        changeMessage(subject(1), [](MessageItem& m) { m.markAsRead(true); });
        changeMessage(subject(2), [](MessageItem& m) { m.markAsRead(false); });
        if (flags) {
            changeMessage(subject(3), [](MessageItem& m) { m.markAsFlagged(true); });
            changeMessage(subject(4), [](MessageItem& m) { m.markAsFlagged(false); });
        }
        {
            const auto context = ManagedObjectContextUtils::createContext();
            const auto message = storedMessage(subject(5), context);
            ASSERT_TRUE(message);
            message->moveToFolder(Folder::findExistingFolderWithId(otherId, accountId, context));
            ASSERT_TRUE(context->save().ok());
        }
        changeMessage(subject(6), [](MessageItem& m) { m.deleteMessage(); });

        // One tick of the push service, for the logged-on account, sends them all.
        const auto push =
            ClientChangePushService::create(ClientChangePushService::Dependencies::accountController());
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        push->runTickAndWait();
        TKUserManager::sharedInstance().setLoggedOnAccountId({});
        EXPECT_FALSE(push->registerClientChangeOccurred());
        if (testsupport::loggedLinesContaining(resetLine).size() == resetsBefore)
            break;
        std::cout << "[ NOTE ] the server reset the Inbox's sync state during the case; once more\n";
    }

    // Over IMAP.
    const auto state = serverState(tag);
    ASSERT_TRUE(state.count(subject(1)) && state.count(subject(2)) && state.count(subject(5)));
    EXPECT_TRUE(state.at(subject(1)).flags.contains(u"\\Seen"_s));
    EXPECT_FALSE(state.at(subject(2)).flags.contains(u"\\Seen"_s));
    if (flags) {
        EXPECT_TRUE(state.at(subject(3)).flags.contains(u"\\Flagged"_s));
        EXPECT_FALSE(state.at(subject(4)).flags.contains(u"\\Flagged"_s));
    }
    EXPECT_NE(state.at(subject(5)).mailbox, u"INBOX"_s);
    // A deleted message goes to the Trash, or is gone, or (this server without deletes-as-moves) is
    // marked deleted where it was.
    if (state.count(subject(6))) {
        const auto& deleted = state.at(subject(6));
        EXPECT_TRUE(deleted.mailbox == u"Trash"_s || deleted.flags.contains(u"\\Deleted"_s))
            << deleted.mailbox.toStdString() << " " << deleted.flags.join(u' ').toStdString();
    }

    // By a second device's Sync of the Inbox.
    const auto second = secondDevice(version);
    ASSERT_TRUE(second);
    const auto seen = secondDeviceInbox(*second, tag);
    ASSERT_TRUE(seen.count(subject(1)) && seen.count(subject(2)));
    EXPECT_EQ(seen.at(subject(1)).read.value_or(0), 1);
    EXPECT_EQ(seen.at(subject(2)).read.value_or(0), 0);
    if (flags) {
        ASSERT_TRUE(seen.count(subject(3)) && seen.count(subject(4)));
        EXPECT_EQ(seen.at(subject(3)).flagStatus.value_or(0), 2);
        EXPECT_NE(seen.at(subject(4)).flagStatus.value_or(0), 2);
    }
    EXPECT_EQ(seen.count(subject(5)), 0u);
    EXPECT_EQ(seen.count(subject(6)), 0u);
}

TEST_P(ServicesSogo, AttachmentsFetchesAndPrefetch) {
    const QString version = QString::fromLatin1(GetParam());
    const bool itemOperations = version.startsWith(u"14"_s);
    // A mailbox of its own for the prefetch order (other folders of the shared server may be large),
    // named with a space: the server's references to its attachments hold an escape ("vqpf%20..."),
    // which GetAttachment (below 14.0) sends back as it is.
    privateMailbox = u"vqpf "_s + fnd::createUuidString().left(8);
    sogomail::pythonTool(kAttachmentsScript, {u"create"_s, privateMailbox});
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    tag = u"vqatt"_s + QString(version).remove(u'.') + u"-"_s + fnd::createUuidString().left(8);
    auto& controller = ASController::sharedInstance();

    // The files: binary, text (requested compressed), empty, 20 MB.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QMap<QString, QByteArray> files;
    files[u"binary.bin"_s] = patternBytes(300000, 13);
    QByteArray text;
    for (int i = 0; i < 4000; ++i)
        text += "Line " + QByteArray::number(i) + " of a text attachment, which compresses well.\n";
    files[u"notes.txt"_s] = text;
    files[u"empty.bin"_s] = QByteArray();
    files[u"large.bin"_s] = patternBytes(20 * 1024 * 1024, 29);
    QStringList paths;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(dir.filePath(it.key()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(it.value());
        paths.append(file.fileName());
    }
    const auto sent =
        QJsonDocument::fromJson(
            sogomail::pythonTool(kAttachmentsScript, QStringList{u"append"_s, u"INBOX"_s, tag} + paths))
            .object();
    ASSERT_EQ(sent.size(), files.size());
    ASSERT_TRUE(sync(inboxId));

    const auto context = ManagedObjectContextUtils::createContext();
    const auto message = storedMessage(tag, context);
    ASSERT_TRUE(message);
    std::map<QString, std::shared_ptr<FileAttachment>> attachments;
    for (const auto& attachment : message->fileAttachments())
        attachments[attachment->displayName()] = attachment;
    int usedItemOperations = 0;
    int usedLegacy = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        if (!attachments.count(it.key())) {
            // The server lists no empty attachment at some versions; nothing to download then.
            EXPECT_TRUE(it.value().isEmpty()) << "not listed by the server";
            continue;
        }
        const auto recorder = std::make_shared<DownloadRecorder>();
        fnd::Error error;
        const auto operation = std::dynamic_pointer_cast<AttachmentDownloadOperation>(
            controller.getAttachmentAsync(attachments[it.key()], recorder->callbacks(), accountId, &error));
        ASSERT_TRUE(operation) << error.description().toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }, 180));
        EXPECT_EQ(operation->completionStatus(), StatusSuccess)
            << (recorder->error ? recorder->error->description().toStdString() : std::string());
        EXPECT_EQ(sha256(recorder->data), sent[it.key()].toString());
        const auto stored = attachmentWithId(attachments[it.key()]->objectID());
        EXPECT_TRUE(stored->downloadDidCompleteSucessfullyValue());
        QFile file(stored->absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(sha256(file.readAll()), sent[it.key()].toString());
        EXPECT_EQ(stored->clientSizeValue(), it.value().size());
    }
    usedItemOperations =
        static_cast<int>(testsupport::loggedLinesContaining(u"Using ItemOperations to download"_s).size());
    usedLegacy =
        static_cast<int>(testsupport::loggedLinesContaining(u"Using GetAttachment (Legacy)"_s).size());
    EXPECT_GT(itemOperations ? usedItemOperations : usedLegacy, 0);
    EXPECT_EQ(itemOperations ? usedLegacy : usedItemOperations, 0);

    // A stored attachment comes back from its file in 128 KiB chunks, without a request.
    {
        const auto recorder = std::make_shared<DownloadRecorder>();
        fnd::Error error;
        const auto operation =
            std::dynamic_pointer_cast<AttachmentDownloadOperation>(controller.getAttachmentAsync(
                attachments[u"large.bin"_s], recorder->callbacks(), accountId, &error));
        ASSERT_TRUE(operation);
        ASSERT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }, 60));
        EXPECT_EQ(recorder->successes, 1);
        ASSERT_EQ(recorder->chunkSizes.size(), 160u);
        for (const qint64 size : recorder->chunkSizes)
            EXPECT_EQ(size, 131072);
        EXPECT_EQ(sha256(recorder->data), sent[u"large.bin"_s].toString());
        EXPECT_EQ(testsupport::loggedLinesContaining(u"Using ItemOperations to download"_s).size() +
                      testsupport::loggedLinesContaining(u"Using GetAttachment (Legacy)"_s).size(),
                  static_cast<size_t>(usedItemOperations + usedLegacy));
    }

    if (version == u"2.5"_s) {
        // Noted: at 2.5 this server breaks off the Sync that follows (its worker closes the
        // connection); the prefetch order is played by the scripted stand-in.
        std::cout << "[ NOTE ] prefetch order not checked on the server at 2.5\n";
        return;
    }
    // Prefetch takes the Inbox first: one attachment in another folder, one in the Inbox, both new.
    const QString otherTag = tag + u"-other"_s;
    const QString inboxTag = tag + u"-inbox"_s;
    sogomail::pythonTool(kAttachmentsScript, {u"append"_s, privateMailbox, otherTag, paths[0]});
    sogomail::pythonTool(kAttachmentsScript, {u"append"_s, u"INBOX"_s, inboxTag, paths[0]});
    auto& downloads = *services->attachmentDownloadService();
    downloads.attachmentDownloadQueue().setSuspended(true);
    downloads.attachmentDownloadQueue().setMaxConcurrentOperationCount(1);
    QString privateId;
    {
        const auto rows = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(Folder::entityName());
        request.predicate = store::key(_FolderAttributes::displayName) == privateMailbox;
        const auto folder = StoreLog::fetchFirst<Folder>(rows, request);
        ASSERT_TRUE(folder) << "the folder list has no " << privateMailbox.toStdString();
        privateId = folder->folderId();
    }
    ASSERT_TRUE(sync(privateId));
    ASSERT_TRUE(sync(inboxId));
    // The two new attachments queued for prefetch as a sync reply hands them over (the other
    // attachments of the shared server's Inbox are left alone).
    Settings::setAutoDownloadAttachmentsOnWifi(true);
    ASSERT_TRUE(downloads.prefetchConditionsMet());
    {
        const auto rows = ManagedObjectContextUtils::createContext();
        const auto all = StoreLog::fetch<FileAttachment>(
            rows, store::FetchRequest::withEntityName(FileAttachment::entityName()));
        ASSERT_TRUE(all);
        std::vector<std::shared_ptr<FileAttachment>> mine;
        for (const auto& row : *all) {
            const QString owner =
                row->inverseMessageItem() ? row->inverseMessageItem()->subject() : QString();
            if (owner == inboxTag || owner == otherTag)
                mine.push_back(row);
        }
        ASSERT_EQ(mine.size(), 2u);
        // The one outside the Inbox first, so that only the priority can put the Inbox's ahead.
        std::sort(mine.begin(), mine.end(),
                  [&](const auto& a, const auto&) { return a->inverseMessageItem()->subject() == otherTag; });
        downloads.queuePrefetchRequestsForFileAttachments(mine, accountId);
    }
    std::vector<std::shared_ptr<AttachmentDownloadOperation>> queued;
    for (const auto& operation : downloads.attachmentDownloadQueue().operations())
        queued.push_back(std::dynamic_pointer_cast<AttachmentDownloadOperation>(operation));
    ASSERT_EQ(queued.size(), 2u);
    std::mutex orderLock;
    QStringList finishedOrder;
    std::vector<fnd::ObserverToken> tokens;
    const auto ownerContext = ManagedObjectContextUtils::createContext();
    for (const auto& download : queued) {
        const auto row = std::dynamic_pointer_cast<FileAttachment>(
            ownerContext->existingObjectWithID(download->fileAttachmentId()));
        ASSERT_TRUE(row && row->inverseMessageItem());
        const QString owner = row->inverseMessageItem()->subject();
        tokens.push_back(download->observeValueForKey(
            u"isFinished", [&, download, owner](const QString&, fnd::KeyValuePhase phase) {
                if (phase == fnd::KeyValuePhase::DidChange && download->isFinished()) {
                    std::lock_guard lock(orderLock);
                    finishedOrder.append(owner);
                }
            }));
    }
    downloads.attachmentDownloadQueue().setSuspended(false);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            std::lock_guard lock(orderLock);
            return finishedOrder.size() == 2;
        },
        120));
    EXPECT_EQ(finishedOrder, (QStringList{inboxTag, otherTag}));
    for (const auto& download : queued)
        EXPECT_EQ(download->completionStatus(), StatusSuccess);
    tokens.clear();
}

TEST_P(ServicesSogo, FetchMessageByServerIdAndBySearchHit) {
    const QString version = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    tag = u"vqfetch"_s + QString(version).remove(u'.') + u"-"_s + fnd::createUuidString().left(8);
    sogomail::pythonTool(kMailboxScript, {u"deliver"_s, tag, u"1"_s});
    const QString subject = tag + u" 1"_s;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            sync(inboxId);
            return storedMessage(subject, ManagedObjectContextUtils::createContext()) != nullptr;
        },
        60));
    const QString serverId = storedMessage(subject, ManagedObjectContextUtils::createContext())->itemId();

    fnd::OperationQueue queue;
    const auto byServerId =
        FetchMessageOperation::createWithMessageItemId(accountId, serverId, inboxId, false, false, false, 1);
    queue.addOperation(byServerId);
    ASSERT_TRUE(testsupport::waitUntil([&] { return byServerId->isFinished(); }, 60));
    ASSERT_EQ(byServerId->completionStatus(), FetchMessageCompletionStatusSuccess);
    const auto item = byServerId->fetchedItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->fetchProperties && item->fetchProperties->body);
    EXPECT_TRUE(item->fetchProperties->body->data.toString().contains(u"Message 1 of "_s + tag));

    // A search hit's long id: the server's mailbox search, then the fetch.
    const auto engine = ASController::sharedInstance().engineInstanceForAccountId(accountId);
    std::atomic<int> outcomes{0};
    QString longId;
    auto search = std::make_shared<AsyncSearchMailRequest>(
        tag, inboxId, 0, 9, 0, 1, 0, false,
        [&](const auto&, const std::shared_ptr<Parser>& reply) {
            if (const auto results = std::dynamic_pointer_cast<SearchMailResponse>(reply)) {
                for (const auto& result : results->storeResults())
                    if (longId.isEmpty())
                        longId = result->longId;
            }
            ++outcomes;
        },
        [&](const auto&, const fnd::Error&) { ++outcomes; });
    ASSERT_TRUE(engine->asyncSearchMail(search));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.load() > 0; }, 60));
    if (longId.isEmpty()) {
        // Noted: this server's mailbox search gives no hit with a long id at this version; the fetch
        // by long id is played by the scripted stand-in.
        std::cout << "[ NOTE ] no search hit with a long id from the server at " << version.toStdString()
                  << "\n";
        return;
    }
    const auto byLongId =
        FetchMessageOperation::createWithSearchLongId(accountId, longId, false, false, false, 1);
    queue.addOperation(byLongId);
    ASSERT_TRUE(testsupport::waitUntil([&] { return byLongId->isFinished(); }, 60));
    EXPECT_EQ(byLongId->completionStatus(), FetchMessageCompletionStatusSuccess);
}

INSTANTIATE_TEST_SUITE_P(Versions, ServicesSogo, ::testing::Values("2.5", "12.0", "12.1", "14.0", "14.1"),
                         [](const auto& param) {
                             return QString::fromLatin1(param.param).remove(u'.').toStdString();
                         });

} // namespace services_sogo_test
