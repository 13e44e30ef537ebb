// The background mail services against the scripted ActiveSync stand-in, for what a real server does
// not do on demand: fetch statuses (global and per item, none, unknown), refused, dropped and slow
// replies; attachment item statuses 5, 6, 10 and 11, HTTP 503 with and without the throttling header,
// a connection dropped mid-body, a cancel during the transfer, the legacy GetAttachment; the gates
// before a request (policy, Wi-Fi for prefetch, protected data); the prefetch bookkeeping; and the
// client-change push with its ping watchdog, through recording controller calls.
#include "ControllerTestSupport.h"
#include "LogCapture.h"
#include "ServicesTestSupport.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/FetchMessageOperation.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "store/ActiveSyncPolicies.h"
#include "store/Settings.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>

namespace services_fetch_stub_test {

using namespace Qt::StringLiterals;
using namespace servicestestsupport;
using controllertestsupport::ControllerTest;
using controllertestsupport::httpReply;
using controllertestsupport::received;
using controllertestsupport::wbxmlTemplateReply;

namespace {

// Both fixtures are templates: a case fills in the status numbers, so one file serves success and
// every item error. The fetch fixture takes a global and an item status, the attachment fixture is
// filled with an item status only.
const QString kFetchFixture = u"activesync_services/itemoperations-fetch.xml"_s;
const QString kAttachmentFixture = u"activesync_services/itemoperations-attachment.xml"_s;

// Builds an ItemOperations answer as one multipart body: the filled-in XML converted to WBXML
// first, the attachment bytes behind it. The status and the bytes are independent, so a case can
// pair an error status with a body that still carries data. A non-empty chunks list sets the sizes
// of the pieces in which the body is sent.
easstub::Reply multipartReply(const QString& itemStatus, const QByteArray& attachment,
                              std::vector<int> chunks = {}) {
    QString xml = testsupport::readFixture(kAttachmentFixture);
    // The replacement works on a string read anew for this call, so the next case finds the
    // placeholder in place again. The result is dereferenced right after the conversion, so the
    // filled-in template must stay convertible to WBXML.
    xml.replace(u"{ITEM}"_s, itemStatus);
    easstub::Reply reply;
    reply.match = u"ItemOperations"_s;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.multipart"_s);
    reply.body = multipartBody(*testsupport::xmlToWbxml(xml), attachment);
    reply.chunks = std::move(chunks);
    return reply;
}

// Runs one operation on a queue of its own and returns the same pointer, so that a caller can
// create, run and inspect in one expression. A time-out after 30 seconds is recorded as a test
// failure but does not stop the caller, which then reads the state of an unfinished operation. An
// operation cancelled beforehand goes the same way: it still has to pass through the queue to
// become finished.
std::shared_ptr<FetchMessageOperation> runFetch(const std::shared_ptr<FetchMessageOperation>& operation) {
    fnd::OperationQueue queue;
    queue.addOperation(operation);
    EXPECT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }, 30));
    return operation;
}

} // namespace

// Fixture for the fetch and attachment cases. The account comes from makeAccount in each case; the
// attachment service is not made in SetUp but by makeService, because the fetch cases need none
// and the throttling case needs a new one per round. TearDown therefore has to cope with a null
// service.
class ServicesStub : public ControllerTest {
protected:
    // The forced status makes the prefetch gate independent of the network of the machine that
    // runs the tests. A case that needs another network forces it later, and TearDown lifts the
    // override.
    void SetUp() override {
        ControllerTest::SetUp();
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    }
    void TearDown() override {
        // Nothing of this case may reach the stand-in during the next one.
        if (service) {
            // The order matters. The operations are cancelled first, so that none starts a request
            // when the queue is released; the queue is then released, because a case may have left
            // it suspended and a suspended queue starts nothing, so the wait could not end. The
            // gather queue is drained last, while the service still exists.
            auto& queue = service->attachmentDownloadQueue();
            queue.cancelAllOperations();
            queue.setSuspended(false);
            queue.waitUntilAllOperationsAreFinished();
            service->drainGatherQueue();
        }
        // The service goes before the network override is lifted and before the base class takes
        // down the account and store it works on.
        service.reset();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        ControllerTest::TearDown();
    }

    // The service sending through the controller; protected data available.
    void makeService() {
        // One counting object fills both delegate parameters, so its counts cover everything the
        // service and its operations report. Each call replaces delegate and service, which gives
        // a case fresh throttling state. Protected data has to be switched on here, since a
        // download is otherwise refused before any request with StatusProtectedDataNotAvailable.
        delegate = std::make_shared<CountingDelegate>();
        service = AttachmentDownloadService::create(delegate, delegate);
        service->setProtectedDataAvailable(true);
    }

    // Creates the message and its attachment in a context that ends with the call, and so hands
    // back the object id rather than the object; callers read the row again through
    // attachmentWithId. The file reference is derived from the item id, for example att/busy-1 for
    // busy-1, so different item ids within a case also give distinguishable requests.
    store::ManagedObjectID addAttachment(const QString& itemId, qint32 estimated = 1000,
                                         const QString& folderId = kInboxId,
                                         const QString& mime = u"application/pdf"_s,
                                         qint32 prefetchAttempts = 0) {
        const auto context = ManagedObjectContextUtils::createContext();
        return makeMessageWithAttachment(context, account(context), folder(folderId, context), itemId,
                                         u"att/"_s + itemId, mime, estimated, prefetchAttempts);
    }

    // Queues a user request and waits until the operation is finished. Finished is a statement
    // about the operation, not about the recorder or the store, so cases that depend on a callback
    // or on later bookkeeping wait for that separately. With withData false the recorder supplies
    // no data callback, which lets a stored file be reported without being read.
    std::shared_ptr<AttachmentDownloadOperation> download(const store::ManagedObjectID& id,
                                                          const std::shared_ptr<DownloadRecorder>& recorder,
                                                          bool withData = true) {
        const auto attachment = attachmentWithId(id);
        auto operation =
            service->queueUserRequestForFileAttachment(attachment, recorder->callbacks(withData), accountId);
        EXPECT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }, 30));
        return operation;
    }

    std::shared_ptr<CountingDelegate> delegate;
    std::shared_ptr<AttachmentDownloadService> service;
};

// Checks how the two status levels and the transport combine into one completion status. The item
// status is looked at only when the global one is good, and a completion error exists only where
// the transport failed; a status reported by the server ends as ServerError without an error
// object.
TEST_F(ServicesStub, FetchMessageReadsGlobalAndItemStatuses) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    struct Case {
        const char* name;
        easstub::Reply reply;
        FetchMessageCompletionStatus status;
        const char16_t* logged;
    };
    // The case with global status 13 carries item status 1 on purpose: an operation that read only
    // the item would report success. An answer without items has a status of its own, apart from
    // both kinds of failure. HTTP 500 and a dropped connection end alike, as Failed with an error.
    const std::vector<Case> cases = {
        {"item fetched",
         wbxmlTemplateReply(u"ItemOperations"_s, kFetchFixture, {{u"GLOBAL"_s, u"1"_s}, {u"ITEM"_s, u"1"_s}}),
         FetchMessageCompletionStatusSuccess, u"Fetch of item completed successfully"},
        {"item not found",
         wbxmlTemplateReply(u"ItemOperations"_s, kFetchFixture, {{u"GLOBAL"_s, u"1"_s}, {u"ITEM"_s, u"6"_s}}),
         FetchMessageCompletionStatusServerError,
         u"individual item status is ITEMOPERATIONS_STATUS_NOTFOUND"},
        {"item denied",
         wbxmlTemplateReply(u"ItemOperations"_s, kFetchFixture, {{u"GLOBAL"_s, u"1"_s}, {u"ITEM"_s, u"5"_s}}),
         FetchMessageCompletionStatusServerError,
         u"individual item status is ITEMOPERATIONS_STATUS_ACCESS_DENIED"},
        {"global status unknown",
         wbxmlTemplateReply(u"ItemOperations"_s, kFetchFixture,
                            {{u"GLOBAL"_s, u"13"_s}, {u"ITEM"_s, u"1"_s}}),
         FetchMessageCompletionStatusServerError,
         u"completed with status Unknown format 13 which is an error"},
        {"no items",
         wbxmlTemplateReply(u"ItemOperations"_s, u"activesync_controller/itemoperations-no-items.xml"_s),
         FetchMessageCompletionStatusNoItems, u"but no items were returned"},
        {"server error", httpReply(u"ItemOperations"_s, 500), FetchMessageCompletionStatusFailed,
         u"failed with error fetching messageItem"},
        {"dropped connection",
         [] {
             // The status line would be that of a success, so it is the closed connection alone
             // that makes this case fail.
             auto r = httpReply(u"ItemOperations"_s, 200);
             r.close = true;
             return r;
         }(),
         FetchMessageCompletionStatusFailed, u"failed with error fetching messageItem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::reset();
        easstub::enqueue(c.reply);
        const auto operation = runFetch(FetchMessageOperation::createWithMessageItemId(
            accountId, u"inbox-1:7"_s, kInboxId, false, false, false, 1));
        EXPECT_EQ(operation->completionStatus(), c.status);
        // These two lines hold for the whole table: an item is present exactly on success, an
        // error exactly on Failed. For item status 6, for example, both are absent and only the
        // completion status tells what happened.
        EXPECT_EQ(operation->fetchedItem() != nullptr, c.status == FetchMessageCompletionStatusSuccess);
        EXPECT_EQ(operation->completionError().has_value(), c.status == FetchMessageCompletionStatusFailed);
        EXPECT_FALSE(testsupport::loggedLinesContaining(QString::fromUtf16(c.logged)).empty());
        // At least one request, not exactly one: the table fixes the outcome of a fetch and leaves
        // open how many tries a failing connection takes.
        EXPECT_GE(received(u"ItemOperations"_s).size(), 1u);
    }
    // The fetched body reaches the owner.
    easstub::reset();
    easstub::enqueue(
        wbxmlTemplateReply(u"ItemOperations"_s, kFetchFixture, {{u"GLOBAL"_s, u"1"_s}, {u"ITEM"_s, u"1"_s}}));
    const auto fetched = runFetch(FetchMessageOperation::createWithMessageItemId(
        accountId, u"inbox-1:7"_s, kInboxId, false, false, false, 1));
    ASSERT_TRUE(fetched->fetchedItem());
    // Properties and body are separate optional levels, so both are tested before anything relies
    // on them; the completion status alone does not show that a body was parsed.
    ASSERT_TRUE(fetched->fetchedItem()->fetchProperties && fetched->fetchedItem()->fetchProperties->body);
    EXPECT_EQ(fetched->fetchedItem()->serverId, u"inbox-1:7"_s);
}

// Follows the request counter through one account: two fetches that succeed, a third cancelled
// while its reply is pending, then two that must send nothing. The steps build on each other, so
// the expected counts change if a fetch is inserted or moved.
TEST_F(ServicesStub, FetchMessageByServerIdOrLongIdCancelledOrRefused) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    // Both ids set: the server id is used; the long id alone is sent as LongId.
    const auto ok = [] {
        return wbxmlTemplateReply(u"ItemOperations"_s, kFetchFixture,
                                  {{u"GLOBAL"_s, u"1"_s}, {u"ITEM"_s, u"1"_s}});
    };
    easstub::enqueue(ok());
    auto both = FetchMessageOperation::createWithMessageItemId(accountId, u"srv-77"_s, kInboxId, false, false,
                                                               false, 0);
    runFetch(both);
    easstub::enqueue(ok());
    runFetch(FetchMessageOperation::createWithSearchLongId(accountId, u"long-99"_s, false, false, false, 0));
    auto sent = received(u"ItemOperations"_s);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].body.contains("srv-77"));
    EXPECT_FALSE(sent[0].body.contains("long-99"));
    EXPECT_TRUE(sent[1].body.contains("long-99"));

    // Cancelled while the slow reply is out: status 2, no error.
    auto slow = ok();
    // The delay keeps the reply back long enough for the cancel to find the request still open;
    // without it the fetch could finish as a success first.
    slow.delay = 20;
    easstub::enqueue(slow);
    const auto cancelled = FetchMessageOperation::createWithMessageItemId(accountId, u"srv-1"_s, kInboxId,
                                                                          false, false, false, 1);
    fnd::OperationQueue queue;
    queue.addOperation(cancelled);
    // Two requests were made above, so the third one is the slow fetch. Waiting for it proves that
    // the request has left before cancel is called; cancelling earlier would test the case of an
    // operation that never started.
    ASSERT_TRUE(testsupport::waitUntil([] { return received(u"ItemOperations"_s).size() == 3; }, 10));
    cancelled->cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancelled->isFinished(); }, 10));
    EXPECT_EQ(cancelled->completionStatus(), FetchMessageCompletionStatusCancelled);
    EXPECT_FALSE(cancelled->completionError());
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Operation was cancelled during networking"_s).empty());

    // Cancelled before it starts: no request.
    const auto early = FetchMessageOperation::createWithMessageItemId(accountId, u"srv-2"_s, kInboxId, false,
                                                                      false, false, 1);
    // Cancelled before it is handed to the queue, so the operation has to notice the cancel when
    // it starts. The status is the same as for a cancel during networking; the difference shows
    // only in the request count.
    early->cancel();
    runFetch(early);
    EXPECT_EQ(early->completionStatus(), FetchMessageCompletionStatusCancelled);

    // Refused by the controller (authentication lockdown): at once, with the controller's error.
    ASController::sharedInstance().reportAuthFailedErrorForAccountId(accountId);
    const auto refused = runFetch(FetchMessageOperation::createWithMessageItemId(
        accountId, u"srv-3"_s, kInboxId, false, false, false, 1));
    EXPECT_EQ(refused->completionStatus(), FetchMessageCompletionStatusFailed);
    ASSERT_TRUE(refused->completionError());
    EXPECT_TRUE(ASControllerErrors::isControllerAuthLockdownError(*refused->completionError()));
    // Still the three requests from before: neither the fetch cancelled early nor the refused one
    // reached the network.
    EXPECT_EQ(received(u"ItemOperations"_s).size(), 3u);
    // A number without a name gets a text containing the number itself, so that a status from the
    // server is never lost in the log.
    EXPECT_EQ(FetchMessageOperation::descriptionForItemsOperationStatus(13), u"Unknown format 13"_s);
}

// Runs every outcome through one service and one account, and compares four views of it: the
// operation's status, the callback, the attachment's row and the file on disk. Since the service
// is shared, a case that left throttling or an open transfer behind would show in the checks after
// the loop.
TEST_F(ServicesStub, AttachmentItemStatusesAndHttpFailures) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    makeService();
    const QByteArray bytes = patternBytes(70000);
    // The completion status is coarse, while errorState is what the row keeps and tells the
    // failures apart: statuses 5, 6 and 11 all end as StatusFailed but store three different
    // values. A storedSize of 0 is a completed download of an empty file and must not be confused
    // with -1.
    struct Case {
        const char* name;
        easstub::Reply reply;
        AttachmentDownloadCompletionStatus status;
        qint32 errorState;
        qint64 storedSize; // -1: not downloaded
    };
    // The first case cuts the body at awkward places. A multipart body begins with a part count
    // and an offset and length per part, 20 bytes for two parts, so the first piece of 7 bytes
    // ends inside that header and the parser has to keep it until more arrives. Status 10 is
    // treated as a success with no bytes. A 503 with Retry-After but without the throttling header
    // stays an ordinary failure.
    const std::vector<Case> cases = {
        {"success in pieces", multipartReply(u"1"_s, bytes, {7, 100, 5000, 30000}), StatusSuccess, 0,
         bytes.size()},
        {"empty file", multipartReply(u"10"_s, {}), StatusSuccess, 0, 0},
        {"access denied", multipartReply(u"5"_s, {}), StatusFailed, AttachmentDownloadErrorAccessDenied, -1},
        {"not found", multipartReply(u"6"_s, {}), StatusFailed, AttachmentDownloadErrorNotFound, -1},
        {"too large", multipartReply(u"11"_s, {}), StatusFailed, AttachmentDownloadErrorTooLarge, -1},
        {"server error", httpReply(u"ItemOperations"_s, 500), StatusFailed, AttachmentDownloadErrorOther, -1},
        {"busy, no throttle header", httpReply(u"ItemOperations"_s, 503, {{u"Retry-After"_s, u"30"_s}}),
         StatusFailed, AttachmentDownloadErrorOther, -1},
        {"dropped mid-body",
         [&] {
             // The connection closes 20000 bytes before the end, so the WBXML part with its good
             // status and about 50000 of the 70000 attachment bytes have arrived. The download
             // must fail although the item status already said success.
             auto r = multipartReply(u"1"_s, bytes);
             r.closeAfter = r.body.size() - 20000;
             return r;
         }(),
         StatusFailed, AttachmentDownloadErrorOther, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::enqueue(c.reply);
        // The counter gives each case its own message and row, case-1, case-2 and so on, so
        // attempts and errors of one case cannot add up in another.
        const auto id = addAttachment(u"case-"_s + QString::number(++n), bytes.size());
        const auto recorder = std::make_shared<DownloadRecorder>();
        const auto operation = download(id, recorder);
        EXPECT_EQ(operation->completionStatus(), c.status);
        // The callback is waited for on its own, because the operation may count as finished
        // before the recorder has been called.
        ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->outcomes() == 1; }, 10));
        EXPECT_EQ(recorder->successes, c.status == StatusSuccess ? 1 : 0);
        EXPECT_EQ(recorder->failures, c.status == StatusSuccess ? 0 : 1);
        const auto stored = attachmentWithId(id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->lastDownloadErrorValue(), c.errorState);
        EXPECT_EQ(stored->downloadDidCompleteSucessfullyValue(), c.storedSize >= 0);
        if (c.storedSize >= 0) {
            // The size in the row is what really arrived, the estimate having been given
            // beforehand; for the empty file the row was created with an estimate of 70000 and has
            // to end at 0.
            EXPECT_EQ(stored->clientSizeValue(), c.storedSize);
            QFile file(stored->absoluteFilePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(sha256(file.readAll()), sha256(c.storedSize ? bytes : QByteArray()));
            EXPECT_EQ(recorder->data.size(), c.storedSize);
            // The reply itself is typed as multipart; that describes the envelope and must not
            // replace the type the row already has.
            EXPECT_EQ(stored->mimeType(), u"application/pdf"_s);
        }
        // No partial file is left behind by a failure.
        if (c.storedSize < 0) {
            EXPECT_TRUE(stored->clientFilePath().isEmpty());
        }
        // The completion bookkeeping: a failure counts an attempt, a success ends prefetching.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                // The row is read again on each try, because the bookkeeping is saved apart from
                // the completion and an object read earlier would keep showing the old values. A
                // single failure gives exactly one attempt here, as every case has a new row.
                const auto row = attachmentWithId(id);
                return c.status == StatusSuccess ? !row->prefetchRequiredValue()
                                                 : row->prefetchAttemptsValue() == 1;
            },
            10));
    }
    // Each activity shown must be hidden again, also after the failures and the dropped
    // connection; an early return that skipped the second call would leave the counts unequal.
    EXPECT_EQ(delegate->shown.load(), delegate->hidden.load());
    // The 503 without the throttling header has passed through this service too, so the state
    // shows that this answer alone does not throttle it.
    EXPECT_EQ(service->clientThrottlingHandler()->clientThrottlingState(), ClientThrottlingStateNormal);
}

// A download onto a disk that takes no more bytes: a file size limit on this process while the
// download runs (its signal ignored), so that the attachment's writes past it fail with EFBIG as they
// would with ENOSPC on a full disk. The limit leaves 1 MiB beyond the largest file the store and
// the log have, so they go on being written; the attachment is 4 MiB above it. The failure says that
// the device has no room, to the caller (the service's error, the POSIX error under it) and on the
// attachment's row (what its cell and alert show), and no partial file is left.
TEST_F(ServicesStub, ADownloadOntoAFullDiskSaysThereIsNoRoom) {
    // Order is essential: the sizes are measured once account and service exist, the attachment is
    // made and queued as a reply before the limit applies, and only the download runs under it.
    // The results are read after the limit is gone.
    constexpr qint64 kMiB = 1024 * 1024;
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    makeService();
    // The limit applies to every file this process writes, not only to the attachment, so the
    // largest file in the store's folder and in the documents folder sets the floor.
    qint64 largest = 0;
    for (const QString& folder : {QFileInfo(storePath()).path(), fnd::Paths::documentsDirectory()}) {
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            largest = std::max(largest, files.nextFileInfo().size());
    }
    // With a largest file of 3 MiB, for example, the limit is 4 MiB and the attachment 8 MiB: the
    // store can still grow by 1 MiB in any file, while the attachment fails halfway.
    const qint64 limit = largest + kMiB;
    const QByteArray bytes = patternBytes(limit + 4 * kMiB);
    easstub::enqueue(multipartReply(u"1"_s, bytes));
    const auto id = addAttachment(u"full-disk"_s, bytes.size());
    const auto recorder = std::make_shared<DownloadRecorder>();
    // Declared outside the block so that the operation can be examined after the limit has been
    // lifted.
    std::shared_ptr<AttachmentDownloadOperation> operation;
    {
        // Holds the limit for the length of a block, so that it is lifted also when an assertion
        // leaves the test early. The flag set tells whether the limit took effect; without it the
        // download would simply succeed and the case would say nothing.
        struct FileSizeLimit {
            rlimit before{};
            void (*handler)(int) = SIG_DFL;
            bool set = false;
            explicit FileSizeLimit(qint64 bytes) {
                if (::getrlimit(RLIMIT_FSIZE, &before) != 0)
                    return;
                // The default action of SIGXFSZ ends the process. Only while it is ignored does a
                // write past the limit return an error that the download can handle. The previous
                // handler is kept for the destructor.
                handler = std::signal(SIGXFSZ, SIG_IGN);
                rlimit limited = before;
                // Only the soft limit is lowered. The hard limit keeps its value, so that an
                // unprivileged process can raise the soft one again afterwards.
                limited.rlim_cur = static_cast<rlim_t>(bytes);
                set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
            }
            // The limit is put back before the handler: the other way round, a write on another
            // thread could meet the low limit with the default signal action and end the test
            // process.
            ~FileSizeLimit() {
                ::setrlimit(RLIMIT_FSIZE, &before);
                std::signal(SIGXFSZ, handler);
            }
        } fileSizeLimit(limit);
        ASSERT_TRUE(fileSizeLimit.set) << "the file size limit could not be set";
        // download returns only after the operation has finished or its wait has run out, so in
        // the normal course the whole transfer, including the removal of the partial file, takes
        // place under the limit.
        operation = download(id, recorder);
    }
    EXPECT_EQ(operation->completionStatus(), StatusFailed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->outcomes() == 1; }, 10));
    const QString noRoom = u"There is not enough space on this device to save the attachment."_s;
    {
        // The callbacks come from other threads, so the recorder is read under its own lock. The
        // block ends the lock before the store is read.
        std::lock_guard lock(recorder->mutex);
        EXPECT_EQ(recorder->failures, 1);
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->domain(), QString::fromUtf16(AttachmentDownloadErrors::kDomain));
        EXPECT_EQ(recorder->error->code(), AttachmentDownloadErrors::kNoRoom);
        EXPECT_EQ(recorder->error->localizedDescription(), noRoom);
        // The outer error carries the text for the user, the underlying one the cause from the
        // system. Here that is EFBIG, which has to be treated as lack of room in the same way as
        // ENOSPC.
        const auto underlying = recorder->error->underlyingError();
        ASSERT_TRUE(underlying);
        EXPECT_EQ(underlying->code(), EFBIG);
    }
    const auto stored = attachmentWithId(id);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->downloadDidCompleteSucessfullyValue());
    EXPECT_EQ(stored->lastDownloadErrorValue(), AttachmentDownloadErrorNoRoom);
    EXPECT_EQ(stored->lastDownloadErrorAsString(), noRoom);
    // An empty folder is a stronger check than an empty path in the row, since it also finds a
    // file that no row refers to. The failure message lists what was left.
    const QDir attachments(QFileInfo(storePath()).path() + u"/mailattachments"_s);
    EXPECT_TRUE(attachments.entryList(QDir::Files).isEmpty())
        << attachments.entryList(QDir::Files).join(u',').toStdString();
}

// With the extension the stored name would have 36 + 1 + 240 = 277 characters. The display name is
// 246 characters long and is kept as it is, so only the name on disk loses its extension.
TEST_F(ServicesStub, AnAttachmentNamedWithAnOverLongExtensionIsDownloadedAndReadBack) {
    // The stored file is a UUID with the name's extension: a 240-character one would pass the file
    // system's 255 bytes, so it is left off the stored name.
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    makeService();
    const QByteArray bytes = patternBytes(9000);
    const auto id = addAttachment(u"long-extension"_s, bytes.size());
    const QString displayName = u"notes."_s + QString(240, u'x');
    {
        // addAttachment takes no display name, so the row is changed afterwards. The change must
        // be saved before the download, which gets its attachment from a later read of the store.
        const auto context = ManagedObjectContextUtils::createContext();
        const auto row = std::dynamic_pointer_cast<FileAttachment>(context->existingObjectWithID(id));
        ASSERT_TRUE(row);
        row->setDisplayName(displayName);
        ASSERT_TRUE(context->save().ok());
    }
    easstub::enqueue(multipartReply(u"1"_s, bytes));
    const auto recorder = std::make_shared<DownloadRecorder>();
    const auto operation = download(id, recorder);
    EXPECT_EQ(operation->completionStatus(), StatusSuccess);
    const auto stored = attachmentWithId(id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->downloadDidCompleteSucessfullyValue());
    EXPECT_EQ(stored->displayName(), displayName);
    // 36 characters are the text form of a UUID, 32 hexadecimal digits and 4 hyphens, so the check
    // shows that neither a dot nor a shortened extension is appended.
    EXPECT_EQ(QFileInfo(stored->absoluteFilePath()).fileName().size(), 36);
    QFile file(stored->absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(sha256(file.readAll()), sha256(bytes));
}

// Guards the rule that an operation completes once. Failure and data are handled as steps on a
// processing queue, so a step can still be waiting when an earlier one has ended the operation; it
// has to see that and do nothing.
TEST_F(ServicesStub, StepsQueuedAfterTheOperationFinishedAreIgnored) {
    // The WBXML part says "not found" and the body follows in the same piece: the data step that was
    // already queued behind the failure must not fail the download a second time.
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    makeService();
    // Whether the data step is already queued when the failure is handled depends on timing, so
    // the sequence is repeated with a new row and recorder each time.
    for (int i = 0; i < 5; ++i) {
        easstub::enqueue(multipartReply(u"6"_s, patternBytes(4000)));
        const auto recorder = std::make_shared<DownloadRecorder>();
        const auto operation = download(addAttachment(u"late-"_s + QString::number(i)), recorder);
        EXPECT_EQ(operation->completionStatus(), StatusFailed);
        // Steps still queued behind the failure have run.
        operation->drainProcessingQueue();
        // The 4000 bytes that followed the status must appear nowhere: one failure, no other
        // outcome and no data handed to the caller.
        std::lock_guard lock(recorder->mutex);
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_EQ(recorder->successes + recorder->cancels, 0);
        EXPECT_TRUE(recorder->data.isEmpty());
    }
    // The completion has its own check that drops a second call and logs it. No such line may
    // appear, because the late steps have to stop before they try to complete the operation again.
    EXPECT_TRUE(testsupport::loggedLinesContaining(u"already finished; dropping completion"_s).empty());
}

// Covers the two moments of a cancel, which differ for the caller: once the transfer runs, the
// cancelled callback comes exactly once; before the start, no callback comes at all.
TEST_F(ServicesStub, CancelDuringTheTransferCallsCancelledOnceAndRemovesThePartialFile) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    makeService();
    const QByteArray bytes = patternBytes(400000);
    // The pieces together take about two seconds, which leaves time to cancel between the first
    // data and the end. With the body in one piece the download could finish before the cancel.
    std::vector<int> chunks(40, 10000); // 40 pieces 50 ms apart
    easstub::enqueue(multipartReply(u"1"_s, bytes, chunks));
    const auto id = addAttachment(u"slow"_s, bytes.size());
    const auto recorder = std::make_shared<DownloadRecorder>();
    const auto operation =
        service->queueUserRequestForFileAttachment(attachmentWithId(id), recorder->callbacks(), accountId);
    // Data in the recorder means that the transfer is under way, so the cancel below meets an
    // operation with something to clean up.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            std::lock_guard lock(recorder->mutex);
            return recorder->data.size() > 0;
        },
        20));
    // The cancel goes through the service by attachment id, as for a caller that no longer holds
    // the operation; the operation pointer is used only to observe the result.
    service->cancelDownloadOperationWithFileAttachmentId(id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }, 20));
    EXPECT_EQ(operation->completionStatus(), StatusCancelled);
    // Steps that were queued when the cancel arrived are run to their end before counting, so a
    // second callback from one of them would be seen.
    operation->drainProcessingQueue();
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_EQ(recorder->failures + recorder->successes, 0);
    const auto stored = attachmentWithId(id);
    EXPECT_FALSE(stored->downloadDidCompleteSucessfullyValue());
    EXPECT_EQ(stored->prefetchAttemptsValue(), 0); // a cancel changes nothing in the store
    const QDir attachments(QFileInfo(storePath()).path() + u"/mailattachments"_s);
    EXPECT_TRUE(attachments.entryList(QDir::Files).isEmpty())
        << attachments.entryList(QDir::Files).join(u',').toStdString();

    // Cancelled before it starts: no callback at all, no request.
    service->attachmentDownloadQueue().setSuspended(true);
    const auto queuedRecorder = std::make_shared<DownloadRecorder>();
    // The cancelled transfer above has already made a request, so the count is compared with this
    // value instead of zero.
    const size_t requestsBefore = received(u"ItemOperations"_s).size();
    const auto queued = service->queueUserRequestForFileAttachment(
        attachmentWithId(addAttachment(u"queued"_s)), queuedRecorder->callbacks(), accountId);
    // The queue is suspended at this point, so the operation cannot have started. It also cannot
    // finish until the queue is released on the next line.
    queued->cancel();
    service->attachmentDownloadQueue().setSuspended(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return queued->isFinished(); }, 10));
    EXPECT_EQ(queued->completionStatus(), StatusCancelled);
    EXPECT_EQ(queuedRecorder->outcomes(), 0);
    EXPECT_EQ(received(u"ItemOperations"_s).size(), requestsBefore);
}

// With protocol version 12.1 the attachment comes from the GetAttachment command: the response
// body is the file itself, with no multipart header and no item status, and its type stands in the
// Content-Type header.
TEST_F(ServicesStub, LegacyGetAttachmentBelowFourteen) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"12.1"_s));
    makeService();
    const QByteArray bytes = patternBytes(123457, 11);
    easstub::Reply reply = httpReply(u"GetAttachment"_s, 200, {{u"Content-Type"_s, u"image/png"_s}});
    reply.body = bytes;
    reply.chunks = {1, 4096, 60000};
    easstub::enqueue(reply);
    // The empty type lets the type from the server through, unlike the multipart cases where the
    // row's own type stays. The estimate of 1000 is far below the real size so that the progress
    // has to be capped: 123457 bytes of 1000 would otherwise come to over 12000 percent.
    const auto id = addAttachment(u"legacy"_s, 1000, kInboxId, QString());
    const auto recorder = std::make_shared<DownloadRecorder>();
    const auto operation = download(id, recorder);
    EXPECT_EQ(operation->completionStatus(), StatusSuccess);
    EXPECT_EQ(sha256(recorder->data), sha256(bytes));
    const auto stored = attachmentWithId(id);
    EXPECT_EQ(stored->mimeType(), u"image/png"_s); // the row had none: the server's type
    // An estimate below the real size shows 99 from then on.
    EXPECT_FLOAT_EQ(recorder->lastProgress, 99.0f);
    EXPECT_EQ(received(u"GetAttachment"_s).size(), 1u);
    EXPECT_TRUE(received(u"ItemOperations"_s).empty());
}

// Takes the service through a whole throttling cycle for each form of the waiting time: throttled
// by the 503, with one operation at a time and no prefetch, then into recovery by a successful
// user request, which also restarts the prefetch timer.
TEST_F(ServicesStub, ThrottlingAnswerStopsPrefetchAndNarrowsTheQueue) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    // Without this setting the prefetch timer would not be expected to run, and its stop by the
    // throttling answer could not be observed.
    Settings::setAutoDownloadAttachmentsOnWifi(true);
    struct Case {
        const char* name;
        QMap<QString, QString> headers;
        double retryAfter;
    };
    // The waiting time is read from Retry-After either as seconds or as an HTTP date, and falls
    // back to 1200 seconds when the header is absent. The date case spells the throttling header
    // in lower case, as header names do not depend on case.
    const std::vector<Case> cases = {
        {"no Retry-After", {{u"X-MS-ASThrottle"_s, u"CommandFrequency"_s}}, 1200},
        {"seconds", {{u"X-MS-ASThrottle"_s, u"RecentCommands"_s}, {u"Retry-After"_s, u"120"_s}}, 120},
        {"date",
         {{u"x-ms-asthrottle"_s, u"CommandFrequency"_s},
          {u"Retry-After"_s, QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(600),
                                                   u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s)}},
         600},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service starts unthrottled, with its prefetch timer running. Reusing the one from
        // the previous round would begin in the recovery state.
        makeService();
        ASSERT_TRUE(service->isPrefetchTimerRunning());
        easstub::enqueue(httpReply(u"ItemOperations"_s, 503, c.headers));
        const auto id = addAttachment(u"busy-"_s + QString::number(++n));
        const auto recorder = std::make_shared<DownloadRecorder>();
        const auto busy = download(id, recorder);
        EXPECT_EQ(busy->completionStatus(), StatusTooManyRequests);
        EXPECT_EQ(attachmentWithId(id)->lastDownloadErrorValue(), AttachmentDownloadErrorServerBusy);
        ASSERT_TRUE(recorder->error);
        EXPECT_TRUE(ErrorEasErrors::isActiveSyncServiceUnavailableErrorOfTypeThrottle(*recorder->error));
        const auto& handler = service->clientThrottlingHandler();
        EXPECT_EQ(handler->clientThrottlingState(), ClientThrottlingStateThrottled);
        ASSERT_TRUE(handler->throttledStateRecoveryDate());
        // The recovery date is absolute, so the distance to now has shrunk a little by the time of
        // the check. The date case loses more: its date was formed when the table was built,
        // before the earlier rounds ran, and is cut to whole seconds. The tolerance of 5 seconds
        // covers both.
        EXPECT_NEAR(handler->throttledStateRecoveryDate()->timeIntervalSinceNow(), c.retryAfter, 5);
        EXPECT_EQ(service->attachmentDownloadQueue().maxConcurrentOperationCount(), 1);
        EXPECT_FALSE(service->isPrefetchTimerRunning());
        EXPECT_FALSE(service->prefetchConditionsMet());
        // A user request still runs; its success moves the handler to recovery.
        easstub::enqueue(multipartReply(u"1"_s, patternBytes(100)));
        EXPECT_EQ(
            download(addAttachment(u"after-"_s + QString::number(n)), std::make_shared<DownloadRecorder>())
                ->completionStatus(),
            StatusSuccess);
        // One success leads to recovery, not straight back to normal, yet that is enough for
        // prefetching to resume.
        EXPECT_EQ(handler->clientThrottlingState(), ClientThrottlingStateRecovery);
        EXPECT_TRUE(service->isPrefetchTimerRunning());
        service.reset();
    }
    // The account itself is throttled too: its next requests get the short time-out.
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Taking default RetryAfter time - 1200"_s).empty());
}

// Shows that each gate stops the download before the network. A file already stored needs no
// request, and every refusal must leave the request list empty up to the check after the loop. The
// download at the end proves that the same service still works once the gates are open.
TEST_F(ServicesStub, GatesBeforeTheRequestAndStoredFilesInChunks) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    makeService();
    // A stored file comes back in 128 KiB chunks and a success, without a request.
    const QByteArray bytes = patternBytes(300000, 3);
    store::ManagedObjectID storedId;
    {
        // The attachment is created with its data, so the row counts as downloaded from the start
        // and the service has nothing to fetch.
        const auto context = ManagedObjectContextUtils::createContext();
        const auto stored =
            FileAttachment::createWithData(bytes, u"stored.bin"_s, {}, false, u"application/octet-stream"_s,
                                           account(context), std::nullopt, context);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(context->save().ok());
        storedId = stored->objectID();
    }
    auto recorder = std::make_shared<DownloadRecorder>();
    auto operation = download(storedId, recorder);
    EXPECT_EQ(operation->completionStatus(), StatusSuccess);
    // The last chunk is the remainder: 300000 - 262144 = 37856 bytes. It is delivered at its real
    // length, not padded to the chunk size.
    EXPECT_EQ(recorder->chunkSizes, (std::vector<qint64>{131072, 131072, 300000 - 2 * 131072}));
    EXPECT_EQ(sha256(recorder->data), sha256(bytes));
    EXPECT_EQ(recorder->successes, 1);
    // Only a success callback: at once, without reading.
    recorder = std::make_shared<DownloadRecorder>();
    operation = download(storedId, recorder, false);
    EXPECT_EQ(recorder->successes, 1);
    EXPECT_TRUE(recorder->chunkSizes.empty());

    // errorCode is what the caller receives, errorState what the row keeps, and they need not say
    // the same. Both policy cases give the caller kBlockedByPolicy, while the row tells a
    // forbidden attachment from one that is too large. The two gates that depend on the device's
    // present state leave 0 in the row, as they say nothing about the attachment.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        AttachmentDownloadReason reason;
        AttachmentDownloadCompletionStatus status;
        qint64 errorCode;
        qint32 errorState;
    };
    // Creates the policy row on first use and changes the same row afterwards. An empty optional
    // removes a restriction, which is different from setting it to false or 0.
    const auto setPolicy = [&](std::optional<bool> attachments, std::optional<qint32> maxSize) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto owner = account(context);
        auto policies = owner->activeSyncPolicies();
        if (!policies) {
            policies = std::dynamic_pointer_cast<ActiveSyncPolicies>(
                context->insertNewObject(ActiveSyncPolicies::entityName()));
            owner->setActiveSyncPolicies(policies);
        }
        policies->setAttachmentsEnabled(attachments);
        policies->setMaxAttachmentSize(maxSize);
        ASSERT_TRUE(context->save().ok());
    };
    // The cases run in this order on shared state, and an arrangement stays in force for those
    // after it. The Wi-Fi case clears the policies first, because the limit of 500 would otherwise
    // refuse its attachment with an estimate of 1000. The last case runs with the mobile network
    // still forced, which does not stop a user request.
    const std::vector<Case> cases = {
        {"attachments disabled", [&] { setPolicy(false, std::nullopt); }, DownloadReasonUserRequest,
         StatusFailed, AttachmentDownloadErrors::kBlockedByPolicy, AttachmentDownloadErrorBlockedByPolicy},
        {"larger than allowed", [&] { setPolicy(true, 500); }, DownloadReasonUserRequest, StatusFailed,
         AttachmentDownloadErrors::kBlockedByPolicy, AttachmentDownloadErrorTooLarge},
        {"prefetch off Wi-Fi",
         [&] {
             setPolicy(std::nullopt, std::nullopt);
             Settings::setAutoDownloadAttachmentsOnWifi(true);
             fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWWAN);
         },
         DownloadReasonPrefetch, StatusPrefetchDisabled, AttachmentDownloadErrors::kMayNotProceed, 0},
        {"protected data unavailable", [&] { service->setProtectedDataAvailable(false); },
         DownloadReasonUserRequest, StatusProtectedDataNotAvailable, AttachmentDownloadErrors::kMayNotProceed,
         0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto id = addAttachment(u"gate-"_s + QString::number(++n));
        const auto gateRecorder = std::make_shared<DownloadRecorder>();
        // The operation is created directly because the reason has to be chosen per case; the
        // service's user request call offers no such choice. It runs on a queue of its own but
        // asks the same service about protected data.
        const auto gated = AttachmentDownloadOperation::create(id, gateRecorder->callbacks(), delegate,
                                                               delegate, service, c.reason, 0, accountId);
        fnd::OperationQueue queue;
        queue.addOperation(gated);
        ASSERT_TRUE(testsupport::waitUntil([&] { return gated->isFinished(); }, 10));
        EXPECT_EQ(gated->completionStatus(), c.status);
        ASSERT_TRUE(gateRecorder->error);
        EXPECT_EQ(gateRecorder->error->domain(), QString::fromUtf16(AttachmentDownloadErrors::kDomain));
        EXPECT_EQ(gateRecorder->error->code(), c.errorCode);
        EXPECT_EQ(attachmentWithId(id)->lastDownloadErrorValue(), c.errorState);
    }
    // This covers the stored file and all four gates together, so it has to come before the reply
    // that is queued for the user request further down.
    EXPECT_TRUE(received(u"ItemOperations"_s).empty());

    // The controller queues nothing for an account without a running engine.
    {
        // A refusal at this level is immediate: no operation is returned and the reason arrives
        // through the error parameter, so a caller must not expect a callback.
        fnd::Error error;
        EXPECT_FALSE(ASController::sharedInstance().getAttachmentAsync(attachmentWithId(storedId), {},
                                                                       u"no-such-account"_s, &error));
        EXPECT_TRUE(ASControllerErrors::isControllerNotFoundError(error));
    }

    // A user request off Wi-Fi goes ahead.
    service->setProtectedDataAvailable(true);
    // The policies are clear and the mobile network is still forced from the table above, so once
    // protected data is back, the network is the one condition that differs from an ordinary
    // download.
    easstub::enqueue(multipartReply(u"1"_s, patternBytes(10)));
    EXPECT_EQ(
        download(addAttachment(u"user-off-wifi"_s), std::make_shared<DownloadRecorder>())->completionStatus(),
        StatusSuccess);
}

// Follows three attachments through a scan, a user request that takes over one of them, a round of
// failures and the loss of the network. The queue is suspended while its content is examined, and
// each later expectation rests on the attempts counted before.
TEST_F(ServicesStub, PrefetchSelectionPriorityAndBookkeeping) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    logOn();
    Settings::setAutoDownloadAttachmentsOnWifi(true);
    makeService();
    // Held before the scan, so that the queued operations can be looked up and compared before any
    // of them starts or disappears.
    service->attachmentDownloadQueue().setSuspended(true);
    const auto inbox = addAttachment(u"in-inbox"_s, 100, kInboxId);
    const auto other = addAttachment(u"in-other"_s, 100, kOtherId);
    // This row starts with 5 attempts: it is still selected, but its next failure is the one that
    // ends prefetching for it.
    const auto exhausted = addAttachment(u"exhausted"_s, 100, kInboxId, u"application/pdf"_s, 5);
    // Message attachments are candidates whether or not calendar attachments are included.
    for (const bool calendar : {false, true}) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto candidates = AttachmentDownloadService::attachmentsRequiringPrefetchForAccount(
            account(context), 5, 15, 30, calendar);
        ASSERT_TRUE(candidates);
        // All three rows are candidates, including the one with 5 attempts, and the calendar
        // switch must make no difference to attachments of messages.
        EXPECT_EQ(candidates->size(), 3u) << "calendar " << calendar;
    }
    service->addPendingPrefetchDownloadsToQueueAndWait();
    const auto inboxOperation = service->existingOperationWithFileAttachmentId(inbox);
    const auto otherOperation = service->existingOperationWithFileAttachmentId(other);
    ASSERT_TRUE(inboxOperation && otherOperation &&
                service->existingOperationWithFileAttachmentId(exhausted));
    // Attachments in the Inbox go ahead of those in other folders. Both stay below a user request,
    // which is queued at VeryHigh.
    EXPECT_EQ(inboxOperation->queuePriority(), fnd::Operation::QueuePriority::Normal);
    EXPECT_EQ(otherOperation->queuePriority(), fnd::Operation::QueuePriority::Low);
    // A second scan queues nothing twice.
    const size_t queued = service->attachmentDownloadQueue().operationCount();
    service->addPendingPrefetchDownloadsToQueueAndWait();
    EXPECT_EQ(service->attachmentDownloadQueue().operationCount(), queued);
    // A user request replaces the queued prefetch.
    const auto recorder = std::make_shared<DownloadRecorder>();
    // The attachment already has a prefetch at low priority. The user request gets an operation of
    // its own with callbacks and high priority, and the older one is cancelled so that the file is
    // not fetched twice.
    const auto user =
        service->queueUserRequestForFileAttachment(attachmentWithId(other), recorder->callbacks(), accountId);
    EXPECT_TRUE(testsupport::waitUntil([&] { return otherOperation->isCancelled(); }, 5));
    EXPECT_EQ(user->queuePriority(), fnd::Operation::QueuePriority::VeryHigh);

    // Every download fails: the one queued with 5 earlier attempts is never selected again.
    for (int i = 0; i < 3; ++i)
        easstub::enqueue(httpReply(u"ItemOperations"_s, 500));
    // One at a time, so that the order of the requests is the queue's.
    service->attachmentDownloadQueue().setMaxConcurrentOperationCount(1);
    service->attachmentDownloadQueue().setSuspended(false);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return service->attachmentDownloadQueue().operationCount() == 0; }, 30));
    // The failure takes the count from 5 to 6 and clears the mark that makes the row a candidate.
    // The Inbox attachment fails as well but only reaches its first attempt, so it stays marked
    // and is selected again below.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            const auto row = attachmentWithId(exhausted);
            return row->prefetchAttemptsValue() == 6 && !row->prefetchRequiredValue();
        },
        10));
    EXPECT_TRUE(attachmentWithId(inbox)->prefetchRequiredValue());
    // The user's request went first, then the Inbox's attachments.
    const auto sent = received(u"ItemOperations"_s);
    // Four operations were in the queue, yet there are three requests: the cancelled prefetch sent
    // none. This also matches the three replies prepared above.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].body.contains("in-other")); // the user's request first
    EXPECT_FALSE(sent[1].body.contains("in-other"));
    EXPECT_EQ(attachmentWithId(other)->prefetchAttemptsValue(), 1); // the cancelled prefetch changed nothing

    // Losing Wi-Fi cancels queued prefetches, not a user request.
    service->attachmentDownloadQueue().setSuspended(true);
    service->addPendingPrefetchDownloadsToQueueAndWait();
    // Found again by the new scan, since one failed attempt does not end prefetching. This is a
    // new operation; the earlier one has left the queue.
    const auto prefetch = service->existingOperationWithFileAttachmentId(inbox);
    ASSERT_TRUE(prefetch);
    const auto userAgain = service->queueUserRequestForFileAttachment(
        attachmentWithId(addAttachment(u"mine"_s)), std::make_shared<DownloadRecorder>()->callbacks(),
        accountId);
    // The forced status is what the service reads when it checks the network, and the call after
    // it delivers the change. The gather queue is then drained so that work started by the change
    // is done before the cancel is looked for.
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::NotReachable);
    service->onReachabilityChanged(fnd::Reachability::Status::NotReachable);
    service->drainGatherQueue();
    EXPECT_TRUE(testsupport::waitUntil([&] { return prefetch->isCancelled(); }, 5));
    EXPECT_FALSE(userAgain->isCancelled());
    EXPECT_FALSE(service->isPrefetchTimerRunning());
    EXPECT_EQ(AttachmentDownloadService::attachmentsRequiringPrefetchForAccount(
                  account(stack()->managedObjectContext()), 5, 0, 30, true),
              std::nullopt);
}

// ---- Client-change push ----

class ClientChangePush : public ControllerTest {
protected:
    // Gives the service recording functions in place of the controller's, so that a tick can be
    // checked by what it asks for. The service is a separate instance and not the shared one, and
    // it acts only when a test runs a tick or calls the watchdog.
    void SetUp() override {
        ControllerTest::SetUp();
        ClientChangePushService::Dependencies dependencies;
        // Counts the call before it decides on the result, so a failing push is counted too.
        // Failure is reported the way the service expects it: false as the result and the reason
        // in the error parameter.
        dependencies.pushPendingMoves = [this](const QString&, const auto&, fnd::Error* error) {
            std::lock_guard lock(mutex);
            ++moves;
            if (failMoves)
                fnd::setError(error, ASControllerErrors::controllerNetworkError());
            return !failMoves;
        };
        // The hook runs before the lock is taken, so it may call back into the service without
        // holding the recorder's mutex. The folder list is recorded even if the sync is to fail,
        // so the length of syncs is the number of attempts.
        dependencies.syncFolders = [this](const QString&, const QStringList& folderIds, fnd::Error* error) {
            if (duringSync)
                duringSync();
            std::lock_guard lock(mutex);
            syncs.push_back(folderIds);
            if (failSync)
                fnd::setError(error, ASControllerErrors::controllerNetworkError());
            return !failSync;
        };
        dependencies.requestPing = [this](const QString&) {
            std::lock_guard lock(mutex);
            ++pings;
        };
        push = ClientChangePushService::create(std::move(dependencies));
    }
    // Finds the message or creates it, then applies the edit in a second save. A new message is
    // first stored as unread on both sides, so that setting only the local read value afterwards
    // makes a difference that the service has to push. Item ids beginning with o go to the other
    // folder, the rest to the Inbox.
    void change(const QString& itemId, const std::function<void(MessageItem&)>& edit) {
        const auto context = ManagedObjectContextUtils::createContext();
        auto message = MessageItem::findItemWithItemId(itemId, accountId, context);
        if (!message) {
            message =
                std::dynamic_pointer_cast<MessageItem>(context->insertNewObject(MessageItem::entityName()));
            message->setItemId(itemId);
            message->setExchangeAccount(account(context));
            message->setParentFolder(folder(itemId.startsWith(u"o"_s) ? kOtherId : kInboxId, context));
            message->setIsReadValue(false);
            message->setIsServerReadValue(false);
            ASSERT_TRUE(context->save().ok());
        }
        edit(*message);
        ASSERT_TRUE(context->save().ok());
    }

    // Guards the counters and the list, since the recording functions may be called from a thread
    // other than the test's.
    std::mutex mutex;
    int moves = 0;
    int pings = 0;
    std::vector<QStringList> syncs;
    bool failMoves = false;
    bool failSync = false;
    std::function<void()> duringSync;
    // Declared last and so destroyed first: the functions given to the service refer to this
    // fixture, and the members they use have to outlive it.
    std::shared_ptr<ClientChangePushService> push;
};

// Works through one sequence of ticks in which the flag decides everything: it starts set, is
// cleared by a successful push, and survives any failure or a change made meanwhile. The recording
// sync never updates the server's read values, so messages once changed stay changed and each
// later push names folders again.
TEST_F(ClientChangePush, TicksPushChangedFoldersOnceAndKeepTheFlagOnFailure) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    // Without a logged-on account nothing happens at all.
    push->runTickAndWait();
    EXPECT_EQ(moves, 0);
    EXPECT_FALSE(push->lastPingWatchdogTime());
    EXPECT_TRUE(push->registerClientChangeOccurred());
    logOn();
    // The first tick pushes although nothing changed: moves, no sync, the flag cleared.
    push->runTickAndWait();
    EXPECT_EQ(moves, 1);
    EXPECT_TRUE(syncs.empty());
    EXPECT_FALSE(push->registerClientChangeOccurred());
    // A tick without the flag pushes nothing.
    change(u"i1"_s, [](MessageItem&) {});
    push->runTickAndWait();
    EXPECT_EQ(moves, 1);

    // Read, flag and delete marks in two folders: one sync naming each folder once.
    change(u"i1"_s, [](MessageItem& m) { m.setIsReadValue(true); });
    change(u"i2"_s, [](MessageItem& m) { m.setIsReadValue(true); });
    change(u"o1"_s, [](MessageItem& m) { m.setIsReadValue(true); });
    NotificationCenterUtil::sendMailReadStateChangedNotification();
    // The notification reaches the shared instance, which is checked here. The instance under test
    // is a different one, so its flag is set by hand on the next line.
    EXPECT_TRUE(ClientChangePushService::sharedInstance().registerClientChangeOccurred());
    push->setRegisterClientChangeOccurred(true);
    push->runTickAndWait();
    ASSERT_EQ(syncs.size(), 1u);
    // Three changed messages lie in two folders, so the list must have two entries. It is sorted
    // because the order of the folders is not part of the contract.
    QStringList folders = syncs[0];
    folders.sort();
    EXPECT_EQ(folders, (QStringList{kInboxId, kOtherId}));

    // A failing move push keeps the flag and skips the sync; so does a failing sync.
    failMoves = true;
    push->setRegisterClientChangeOccurred(true);
    push->runTickAndWait();
    // The count stays at 1 because moves come first and a failure there ends the tick before the
    // sync.
    EXPECT_EQ(syncs.size(), 1u);
    EXPECT_TRUE(push->registerClientChangeOccurred());
    failMoves = false;
    failSync = true;
    // The flag is not set again: the tick runs because the failed one left it set, which is how a
    // failed push is retried.
    push->runTickAndWait();
    EXPECT_EQ(syncs.size(), 2u);
    EXPECT_TRUE(push->registerClientChangeOccurred());
    failSync = false;

    // A change made while the push runs keeps the flag set for the next tick.
    duringSync = [this] { push->setRegisterClientChangeOccurred(true); };
    // The hook sets the flag in the middle of a sync that succeeds. If the service cleared the
    // flag after the sync, this change would be lost until the next one.
    push->runTickAndWait();
    EXPECT_EQ(syncs.size(), 3u);
    EXPECT_TRUE(push->registerClientChangeOccurred());
    duringSync = nullptr;
}

// The watchdog is called directly with a prepared time of the last request, so no case has to wait
// ninety seconds. The tick is not involved.
TEST_F(ClientChangePush, PingWatchdogAsksAtMostOncePerNinetySeconds) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    struct Case {
        const char* name;
        std::optional<double> lastAgo; // seconds before now; none: first run; negative: in the future
        bool asks;
    };
    // The first run only notes the time and asks for nothing. The values 89.5 and 91 lie on both
    // sides of the limit with some room for the running time. A time in the future, as after the
    // clock was set back, asks at once; otherwise the watchdog would stay silent for that hour as
    // well.
    const std::vector<Case> cases = {
        {"first run", std::nullopt, false}, {"just asked", 10, false},      {"almost ninety", 89.5, false},
        {"past ninety", 91, true},          {"in the future", -3600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sign is turned round: 10 gives a time ten seconds ago, -3600 one that is an hour
        // ahead.
        push->setLastPingWatchdogTime(
            c.lastAgo ? std::optional(fnd::Date::now().addingTimeInterval(-*c.lastAgo)) : std::nullopt);
        // The counter runs on through all cases, so each one checks its own difference.
        const int before = pings;
        push->performPingWatchdogOperationsForAccountId(accountId);
        EXPECT_EQ(pings - before, c.asks ? 1 : 0);
        ASSERT_TRUE(push->lastPingWatchdogTime());
        // Where the watchdog asked, or ran for the first time, the stored time must have been
        // replaced by the present one, within 2 seconds. The wide bound for the other cases lets
        // the earlier time stand, for example 89.5 seconds ago.
        EXPECT_LT(std::abs(push->lastPingWatchdogTime()->timeIntervalSinceNow()),
                  c.asks || !c.lastAgo ? 2.0 : 3601.0);
    }
}

} // namespace services_fetch_stub_test
