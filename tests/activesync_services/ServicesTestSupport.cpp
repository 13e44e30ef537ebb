/*
 * Drives the shared send service through a whole outbox send, for tests that check the outcome. A
 * test first makes the account, then composes a message and passes its ID to the submit or scan
 * helpers, which hold the operation queue while they look at it. Messages travel between the
 * helpers as object IDs, and the helpers that read or write them open a context of their own, so
 * results are read from what was saved.
 */
#include "ServicesTestSupport.h"

#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "store/Folder.h"

using namespace Qt::StringLiterals;

namespace servicestestsupport {

void OutboxTest::SetUp() {
    controllertestsupport::ControllerTest::SetUp();
    SendMailService::resetSharedInstanceForTesting();
    OutboxAttachmentDownloads::install(nullptr);
    service = SendMailService::sharedInstance();
    service->setProtectedDataAvailable(true);
}

void OutboxTest::TearDown() {
    SendMailService::resetSharedInstanceForTesting();
    service.reset();
    OutboxAttachmentDownloads::install(nullptr);
    controllertestsupport::ControllerTest::TearDown();
}

// The assertions leave only this function when they fail, so a caller has to wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop there too. Logging on comes last, after the addresses, commands
// and folders are saved.
void OutboxTest::makeOutboxAccount(const QString& version) {
    makeAccount(version);
    const auto context = stack()->managedObjectContext();
    const auto created = account(context);
    ASSERT_TRUE(created);
    created->setPrimarySMTPAddress(u"alice@example.test"_s);
    created->setSupportedCommands(u"Sync,FolderSync,SendMail,SmartReply,SmartForward,ItemOperations"_s);
    Folder::createFolderWithDisplayName(u"Outbox"_s, kOutboxId, u"0"_s, FolderTypeOutbox, u"0"_s, created);
    const auto deleted = Folder::createFolderWithDisplayName(u"Deleted Items"_s, kDeletedId, u"0"_s,
                                                             FolderTypeDeletedItems, u"1"_s, created);
    deleted->setFolderExistsOnServerValue(true);
    ASSERT_TRUE(context->save().ok());
    logOn();
}

// The message is filed in the drafts folder, which has to exist already. The save is checked with
// EXPECT because ASSERT cannot be used in a function that returns a value.
store::ManagedObjectID OutboxTest::composeMessage(const QString& subject, const QString& to) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto owner = account(context);
    const auto body = BodyItem::createFromText(u"Body of "_s + subject + u"\r\n"_s, context);
    const MessageItem::Addresses toList = {MessageEmailAddress::createWithContext(context, to, u"Bob"_s)};
    const auto message = MessageItem::createWithManagedContext(context, owner, body, subject, toList, {}, {});
    message->setFrom(MessageEmailAddress::createWithContext(context, u"alice@example.test"_s, u"Alice"_s));
    message->setParentFolder(folder(kDraftsId, context));
    EXPECT_TRUE(context->save().ok());
    return message->objectID();
}

// Returns the operation's completion status, or -1 with a recorded test failure when nothing was
// queued or the send did not finish within 40 seconds.
qint64 OutboxTest::submitAndWait(const store::ManagedObjectID& message, qint32 messageType) {
    std::shared_ptr<SendMailOperation> operation;
    // Held until it is taken: an operation that ends at once (no protected data) would otherwise
    // leave the queue before the look below.
    service->setOperationQueueSuspendedForTesting(true);
    service->queueMessageForDeliveryWithMessageId(message, QString(), QString(), QString(), messageType, 0,
                                                  {}, 1, nullptr);
    service->drainServiceQueue();
    const auto operations = service->operations();
    service->setOperationQueueSuspendedForTesting(false);
    if (operations.empty()) {
        ADD_FAILURE() << "no send operation was queued";
        return -1;
    }
    // The newest operation is the one just submitted. Holding the pointer keeps its status
    // readable after it has left the queue.
    operation = operations.back();
    if (!testsupport::waitUntil([&] { return operation->isFinished(); }, 40)) {
        ADD_FAILURE() << "the send did not finish";
        return -1;
    }
    waitForIdleQueue();
    return operation->completionStatus();
}

bool OutboxTest::waitForIdleQueue(double seconds) {
    const bool idle = testsupport::waitUntil([&] { return service->operations().empty(); }, seconds);
    // Drained even after a timeout; the result tells only whether the queue emptied in time.
    service->drainServiceQueue();
    return idle;
}

OutboxRecord OutboxTest::record(const store::ManagedObjectID& message) {
    OutboxRecord result;
    const auto context = ManagedObjectContextUtils::createContext();
    const auto found = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(message));
    if (!found)
        return result;
    // Filled in before the outbox item is looked up, so a message without one still reports its
    // folder, with exists left unset.
    if (const auto parent = found->parentFolder())
        result.folderType = QString::number(parent->folderTypeValue());
    const auto item = found->inverseOutboxItem();
    if (!item)
        return result;
    result.exists = true;
    result.lastError = item->lastSendMailAttemptError();
    result.retryCount = item->retryCountValue();
    result.messageType = item->messageTypeValue();
    result.relativeFilePath = item->relativeFilePath();
    return result;
}

store::ManagedObjectID OutboxTest::outboxItemOf(const store::ManagedObjectID& message) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto found = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(message));
    const auto item = found ? found->inverseOutboxItem() : nullptr;
    return item ? item->objectID() : store::ManagedObjectID();
}

// Counts only what the scan adds: with two operations queued before and three after, it returns 1.
// The added sends are released on return and not waited for.
size_t OutboxTest::scanAndCount() {
    service->setOperationQueueSuspendedForTesting(true);
    const size_t before = service->operations().size();
    service->timerCallback();
    service->drainServiceQueue();
    const size_t added = service->operations().size() - before;
    service->setOperationQueueSuspendedForTesting(false);
    return added;
}

} // namespace servicestestsupport
