// The outbox against the scripted stand-in: every SendMail outcome the server can give (ComposeMail
// statuses, HTTP statuses at 12.1 and 14.1, 503 with and without throttling headers, a dropped
// connection, a reply slower than the time-out) recorded on the outbox item with the next scan's
// retry decision; and the service's behaviour around it (protected data, cancel, delete, retries,
// the 413 limit, automatic starts, notifications, resubmission while a send runs, attachments).
#include "FeatureFlagTestSupport.h"
#include "LogCapture.h"
#include "ServicesTestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/engine/AsyncRequests.h"
#include "mail/FileAttachment.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "util/FileManagerUtils.h"

#include <QtCore/QDir>

namespace outbox_stub_test {

using namespace Qt::StringLiterals;
using controllertestsupport::httpReply;
using controllertestsupport::received;
using controllertestsupport::wbxmlTemplateReply;
using servicestestsupport::OutboxTest;

namespace {

// The status is inside the WBXML body of the reply, so the send has to read the body to learn that
// it failed; the HTTP status does not tell it.
easstub::Reply composeStatusReply(const QString& match, int status) {
    return wbxmlTemplateReply(match, u"activesync_controller/sendmail-status.xml"_s,
                              {{u"STATUS"_s, QString::number(status)}});
}

// A reply without a body is how a successful SendMail is answered. Tests in which the command
// itself is in question pass the wildcard, so that a wrong command is answered too and then shows
// in what was received.
easstub::Reply emptySuccess(const QString& match = u"SendMail"_s) {
    return httpReply(match, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}});
}

} // namespace

using OutboxStub = OutboxTest;

// Each case sends one message on an account of its own and looks at three things: the status the
// send ended with, the same status on the stored item, and whether the next scan takes the item up
// again.
TEST_F(OutboxStub, EveryServerOutcomeIsRecordedWithTheNextScansDecision) {
    struct Case {
        const char* what;
        QString version;
        std::function<easstub::Reply()> reply; // queued twice: the HTTP layer may try again
        std::optional<qint32> status;          // nothing: sent (the item is gone)
        bool retriedByScan;
    };
    // These helpers return functions that build a reply, so each of the two enqueued copies is
    // made anew.
    auto http = [](int status, QMap<QString, QString> headers = {}) {
        return [status, headers] { return httpReply(u"SendMail"_s, status, headers); };
    };
    auto compose = [](int status) { return [status] { return composeStatusReply(u"SendMail"_s, status); }; };
    // An example of reading a row: 113 at 14.1 leaves the item with status 23, and the scan adds
    // nothing. 118 counts as sent, because the server already has the message. The version matters
    // for some HTTP statuses: 500 gives 38 without a retry at 12.1 but 6 with a retry at 14.1, and
    // 507 gives 22 at 12.1, the same as a 115 at 14.1.
    const std::vector<Case> cases{
        {"empty 200", u"14.1"_s, [] { return emptySuccess(); }, std::nullopt, false},
        {"118 already sent", u"14.1"_s, compose(118), std::nullopt, false},
        {"110", u"14.1"_s, compose(110), 38, false},
        {"113 mailbox full", u"14.1"_s, compose(113), 23, false},
        {"115 send quota", u"14.1"_s, compose(115), 22, false},
        {"150 original gone", u"14.1"_s, compose(150), 5, true},
        {"168", u"14.1"_s, compose(168), 28, true},
        {"169", u"14.1"_s, compose(169), 29, true},
        {"170", u"14.1"_s, compose(170), 25, true},
        {"171", u"14.1"_s, compose(171), 26, true},
        {"172", u"14.1"_s, compose(172), 27, true},
        {"401 at 12.1", u"12.1"_s, http(401, {{u"WWW-Authenticate"_s, u"Basic realm=\"eas\""_s}}), 4, true},
        {"401 at 14.1", u"14.1"_s, http(401, {{u"WWW-Authenticate"_s, u"Basic realm=\"eas\""_s}}), 4, true},
        {"413 at 12.1", u"12.1"_s, http(413), 2, true},
        {"413 at 14.1", u"14.1"_s, http(413), 2, true},
        {"500 at 12.1", u"12.1"_s, http(500), 38, false},
        {"500 at 14.1", u"14.1"_s, http(500), 6, true},
        {"507 at 12.1", u"12.1"_s, http(507), 22, false},
        {"507 at 14.1", u"14.1"_s, http(507), 6, true},
        {"503 plain", u"14.1"_s, http(503), 6, true},
        {"503 throttled, seconds", u"14.1"_s,
         http(503, {{u"X-MS-ASThrottle"_s, u"CommandFrequency"_s}, {u"Retry-After"_s, u"120"_s}}), 6, true},
        {"503 throttled, date", u"12.1"_s,
         http(503, {{u"X-MS-ASThrottle"_s, u"RecentCommands"_s},
                    {u"Retry-After"_s, u"Wed, 21 Oct 2037 07:28:00 GMT"_s}}),
         6, true},
        {"503 Retry-After only", u"14.1"_s, http(503, {{u"Retry-After"_s, u"5"_s}}), 6, true},
        {"dropped connection", u"14.1"_s,
         [] {
             auto reply = httpReply(u"SendMail"_s, 200);
             // The connection is closed in place of an answer, so the client cannot know whether
             // the message was accepted. The item is kept and retried.
             reply.close = true;
             return reply;
         },
         3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        easstub::reset();
        // The protocol version belongs to the account, so each case needs a new one. In the first
        // pass there is no account to remove yet.
        if (!accountId.isEmpty())
            ASController::sharedInstance().removeAllAccountsForTesting();
        ASSERT_NO_FATAL_FAILURE(makeOutboxAccount(c.version));
        easstub::enqueue(c.reply());
        easstub::enqueue(c.reply());
        const auto message = composeMessage(u"Case "_s + QString::fromUtf8(c.what));
        const qint64 status = submitAndWait(message);
        // A case without a status expects success, which is 0.
        EXPECT_EQ(status, c.status.value_or(0));
        const auto stored = record(message);
        EXPECT_EQ(stored.exists, c.status.has_value());
        if (!c.status)
            continue;
        EXPECT_EQ(stored.lastError, c.status);
        EXPECT_EQ(stored.folderType, u"6"_s) << "the message waits in the Outbox";
        // Status 150 says that the message being answered or forwarded no longer exists. The item
        // must be left as a new message (type 0), since a retry that named the original would fail
        // in the same way.
        if (QString::fromUtf8(c.what).startsWith(u"150"_s)) {
            EXPECT_EQ(stored.messageType, 0);
        }
        // The account may be locked down by the 401: the scan's decision is what matters here.
        ASController::sharedInstance().accountWithId(accountId)->setAccountErrorState(
            AccountErrorStateNormal);
        // If the HTTP layer tried only once, the second failing reply is still queued and would
        // answer the scan's send. The reset drops it before the success is put in its place.
        easstub::reset();
        easstub::enqueue(emptySuccess());
        EXPECT_EQ(scanAndCount(), c.retriedByScan ? 1u : 0u);
        waitForIdleQueue();
        // After a 401 the stand-in's credentials are taken as refused: only the decision counts.
        if (c.status != SendMailStatusAuthFailed) {
            // The only reply now queued is a success, so an item that the scan took up is gone,
            // and one that it left alone is still there.
            EXPECT_EQ(record(message).exists, !c.retriedByScan);
        }
    }
}

TEST_F(OutboxStub, AReplySlowerThanTheTimeOutIsANetworkError) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    // The throttled state shortens the send's time-out to 10 s (15 s of silence for a request with a
    // body).
    ASController::sharedInstance().accountWithId(accountId)->setAccountErrorState(AccountErrorStateThrottled);
    auto slow = emptySuccess();
    // 18 s is beyond the 15 s of silence that the client bears here, so it gives up before the
    // reply comes.
    slow.delay = 18;
    easstub::enqueue(slow);
    const auto message = composeMessage(u"Slow"_s);
    EXPECT_EQ(submitAndWait(message), SendMailStatusNetworkError);
    EXPECT_EQ(record(message).lastError, std::optional<qint32>(SendMailStatusNetworkError));
}

TEST_F(OutboxStub, TheFileIsWrittenOnceAndSentAgainAsItWas) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount(u"12.1"_s));
    // The first attempt has to fail in a way that keeps both the item and its file, and a 503 does
    // so.
    easstub::enqueue(httpReply(u"SendMail"_s, 503));
    const auto message = composeMessage(u"Twice"_s);
    ASSERT_EQ(submitAndWait(message), SendMailStatusServerError);
    const auto first = record(message);
    ASSERT_TRUE(first.relativeFilePath.startsWith(u"MailCompose/"_s));
    // The path is relative to the documents directory and has two parts, the folder and the file's
    // name, so the file lies directly in MailCompose.
    EXPECT_EQ(first.relativeFilePath.split(u'/').size(), 2);
    const auto path = FileManagerUtils::absoluteFilePathForDocumentsRelativeFilePath(first.relativeFilePath);
    ASSERT_TRUE(path);
    // Read now, because the file is gone once the second send has succeeded, and both request
    // bodies are compared with these bytes.
    const auto written = fnd::FileManager::readData(*path);
    ASSERT_TRUE(written);
    // Below 14.0 the body of the request is the file itself.
    const auto sent = received(u"SendMail"_s);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, *written);
    EXPECT_TRUE(written->contains("Subject: Twice"));

    // Protected data gone: the stored file is still sent, and then removed with the item.
    service->setProtectedDataAvailable(false);
    easstub::enqueue(emptySuccess());
    EXPECT_EQ(scanAndCount(), 1u);
    waitForIdleQueue();
    const auto again = received(u"SendMail"_s);
    // There was no reset in between, so the first request is still in the list and the second one
    // is at index 1.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].body, *written);
    EXPECT_FALSE(record(message).exists);
    // The file may disappear a moment after the queue has become idle, so its removal is waited
    // for.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(*path); }));
}

// A service takes the device's protected-data state when it is made: available, it writes and
// sends what it is given at once (a service that started as "unavailable" held every message of a
// process whose start-up never told it otherwise); unavailable, nothing is written and the scan
// retries once it is told.
TEST_F(OutboxStub, WithoutProtectedDataNothingIsWrittenAndTheScanRetries) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    // The shared service is made anew twice: first with the device's data available, then with it
    // unavailable. The state is read when the service is created, so setting the device's state on
    // an existing one would not test this.
    SendMailService::resetSharedInstanceForTesting();
    EXPECT_TRUE(SendMailService::sharedInstance()->protectedDataAvailable()) << "the device's state";
    SendMailService::resetSharedInstanceForTesting();
    fnd::Device::setProtectedDataAvailable(false);
    // The fixture's member has to follow, or the helpers would go on using the service that is no
    // longer the shared one.
    service = SendMailService::sharedInstance(); // protected data is unavailable from creation
    // The device is put back at once. The service keeps the state it started with until it is told
    // otherwise, as the next check shows.
    fnd::Device::setProtectedDataAvailable(true);
    EXPECT_FALSE(service->protectedDataAvailable());
    const auto message = composeMessage(u"Locked"_s);
    EXPECT_EQ(submitAndWait(message), SendMailProtectedDataNotAvailable);
    // The send ended before a file was written, so the retry further down must write it first.
    EXPECT_TRUE(record(message).relativeFilePath.isEmpty());
    EXPECT_TRUE(received(u"SendMail"_s).empty());
    service->setProtectedDataAvailable(true);
    easstub::enqueue(emptySuccess());
    EXPECT_EQ(scanAndCount(), 1u);
    waitForIdleQueue();
    EXPECT_FALSE(record(message).exists);
}

TEST_F(OutboxStub, TwoConsecutive413sLeaveTheItemForTheUser) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    easstub::enqueue(httpReply(u"SendMail"_s, 413));
    const auto message = composeMessage(u"Big"_s);
    ASSERT_EQ(submitAndWait(message), SendMailStatusHttp413);
    // The count on the item carries the limit from one send to the next. At 1 the scan still adds
    // a send; at 2, after the second 413, it leaves the item alone.
    EXPECT_EQ(record(message).retryCount, 1);
    easstub::enqueue(httpReply(u"SendMail"_s, 413));
    EXPECT_EQ(scanAndCount(), 1u);
    waitForIdleQueue();
    EXPECT_EQ(record(message).retryCount, 2);
    EXPECT_EQ(scanAndCount(), 0u);
    // The user's retry sends it whatever its status.
    easstub::enqueue(emptySuccess());
    // The user's own retry does not look at the count, so it is the way out for an item that the
    // scan no longer takes.
    service->retrySendOfMessageWithObjectId(message);
    service->drainServiceQueue();
    waitForIdleQueue();
    EXPECT_FALSE(record(message).exists);
}

TEST_F(OutboxStub, ACancelledSendIsPendingAndOnlyTheUserSendsItAgain) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    auto slow = emptySuccess();
    // Three seconds in which the request is open, so that the cancel below reaches a send that is
    // under way.
    slow.delay = 3;
    easstub::enqueue(slow);
    const auto message = composeMessage(u"Cancelled"_s);
    service->queueMessageForDeliveryWithMessageId(message);
    service->drainServiceQueue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return received(u"SendMail"_s).size() == 1; }, 10));
    const auto itemId = outboxItemOf(message);
    EXPECT_TRUE(service->outboxItemIsBeingSent(itemId));
    EXPECT_EQ(service->outboxStateForOutboxItemWithObjectId(itemId), OutboxStateSending);
    // Made after the send has begun, so it records only what the cancel brings about. Cancelling
    // is the user's own act and must not be announced as a failed send.
    controllertestsupport::NotificationRecorder notifications;
    service->cancelMessageWithObjectId(message);
    ASSERT_TRUE(waitForIdleQueue());
    EXPECT_EQ(record(message).lastError, std::optional<qint32>(SendMailStatusSendCancelled));
    // The item has a last error, yet it counts as pending and not as failed, and the error state
    // is empty as well. Code that took any recorded status for an error would show a cancelled
    // message as a failure.
    EXPECT_EQ(service->outboxStateForOutboxItemWithObjectId(itemId), OutboxStatePending);
    EXPECT_FALSE(service->outboxErrorStateForItemWithObjectId(itemId));
    EXPECT_TRUE(notifications.names().isEmpty()) << notifications.names().join(u',').toStdString();
    EXPECT_EQ(scanAndCount(), 0u);
    easstub::enqueue(emptySuccess());
    // This covers the cancelled item too, although its state is pending: it is the user's request,
    // which the scan never stands in for.
    service->retryAllOutboxItemsInErrorState();
    service->drainServiceQueue();
    waitForIdleQueue();
    EXPECT_FALSE(record(message).exists);
}

TEST_F(OutboxStub, AnOperationCancelledBeforeItStartsNeverExecutes) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    const auto message = composeMessage(u"Never"_s);
    // Holds the operation between being queued and being started, so that the cancel is certain to
    // come first.
    service->setOperationQueueSuspendedForTesting(true);
    service->queueMessageForDeliveryWithMessageId(message);
    service->drainServiceQueue();
    ASSERT_EQ(service->operations().size(), 1u);
    // Kept here because the service may let go of the operation once it has finished, and its
    // status is read after that.
    const auto operation = service->operations().front();
    bool everExecuted = false;
    const auto token =
        operation->observeValueForKey(u"isExecuting", [&](const QString&, fnd::KeyValuePhase phase) {
            // Only the notice after the change counts, since the one before it still goes with the
            // old value. The final state would not be enough: an operation that ran for a moment
            // is no longer executing when the test looks.
            if (phase == fnd::KeyValuePhase::DidChange && operation->isExecuting())
                everExecuted = true;
        });
    EXPECT_EQ(service->outboxStateForOutboxItemWithObjectId(outboxItemOf(message)), OutboxStatePending);
    service->cancelMessageWithObjectId(message);
    // The cancel passes through the service's queue as well. If the operation queue were released
    // before the cancel was dealt with, the operation could start.
    service->drainServiceQueue();
    service->setOperationQueueSuspendedForTesting(false);
    // A cancelled operation still has to finish once it is released, without having executed.
    // Otherwise it would stay in the queue and its status would never be written to the item.
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }));
    EXPECT_FALSE(everExecuted);
    EXPECT_EQ(operation->completionStatus(), SendMailStatusSendCancelled);
    waitForIdleQueue();
    EXPECT_EQ(record(message).lastError, std::optional<qint32>(SendMailStatusSendCancelled));
    EXPECT_TRUE(received(u"SendMail"_s).empty());
}

TEST_F(OutboxStub, DeletingAMessageBeingSentRemovesItsItemMessageAndFile) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    auto slow = emptySuccess();
    slow.delay = 3;
    easstub::enqueue(slow);
    const auto message = composeMessage(u"Deleted while sending"_s);
    service->queueMessageForDeliveryWithMessageId(message);
    service->drainServiceQueue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return received(u"SendMail"_s).size() == 1; }, 10));
    // The path has to be read while the item exists: after the delete, nothing in the store leads
    // to the file.
    const auto path =
        FileManagerUtils::absoluteFilePathForDocumentsRelativeFilePath(record(message).relativeFilePath);
    ASSERT_TRUE(path && QFile::exists(*path));
    service->deleteMessageWithObjectId(message);
    ASSERT_TRUE(waitForIdleQueue());
    // A new context, so that the answer comes from the store and not from a message object read
    // earlier.
    const auto context = ManagedObjectContextUtils::createContext();
    EXPECT_FALSE(context->existingObjectWithID(message));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(*path); }));
    // The send ends after its item has been deleted, and this line in the log shows that its
    // completion ran, found nothing to record and went on without it.
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"Couldn't find outbox item in completion block"_s).empty());
}

TEST_F(OutboxStub, AutomaticStartsReachabilityAndTheTimer) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    // A message that the scan would retry. It shows at each of the steps below whether automatic
    // processing is at work.
    const auto failing = composeMessage(u"Waiting"_s);
    easstub::enqueue(httpReply(u"SendMail"_s, 503));
    ASSERT_EQ(submitAndWait(failing), SendMailStatusServerError);

    // While automatic starts are off a scan adds nothing, but a submission is sent at once.
    service->setAllowQueueAutoStart(false);
    EXPECT_FALSE(service->isTimerRunning());
    EXPECT_EQ(scanAndCount(), 0u);
    // There is one reply, and the direct message is meant to use it. Had the waiting message been
    // picked up as well, the two would compete for it.
    easstub::enqueue(emptySuccess());
    const auto direct = composeMessage(u"Direct"_s);
    EXPECT_EQ(submitAndWait(direct), SendMailStatusSuccess);

    // Setting the same value again changes nothing; YES starts the timer and scans at once.
    service->setAllowQueueAutoStart(false);
    EXPECT_FALSE(service->isTimerRunning());
    // Meant for the waiting message, which the scan started by the next line sends.
    easstub::enqueue(emptySuccess());
    service->setAllowQueueAutoStart(true);
    EXPECT_TRUE(service->isTimerRunning());
    service->drainServiceQueue();
    waitForIdleQueue();
    EXPECT_FALSE(record(failing).exists);

    // Losing the network stops only the timer; its return restarts processing.
    const auto internet = fnd::Reachability::forInternetConnection();
    // The forced status replaces the real network, and the handler is called by hand, so the test
    // does not depend on the machine's connection or on when a change is noticed.
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::NotReachable);
    service->onReachabilityChanged(*internet);
    EXPECT_FALSE(service->isTimerRunning());
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    service->onReachabilityChanged(*internet);
    EXPECT_TRUE(service->isTimerRunning());
    // Turned off before the network goes and comes back: its return must not overrule the setting.
    service->setAllowQueueAutoStart(false);
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::NotReachable);
    service->onReachabilityChanged(*internet);
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    service->onReachabilityChanged(*internet);
    EXPECT_FALSE(service->isTimerRunning()) << "no automatic start while they are off";
    // The forced status holds for the whole process, so the real one is put back for the tests
    // that follow.
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

// The same 503 is announced when the user's submission meets it and passes in silence when a scan
// does. A 401 is announced as a failure to sign in and not as a failed send.
TEST_F(OutboxStub, OnlyTheUsersOwnFailedSendsAreAnnounced) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    struct Case {
        int http;
        bool byScan;
        const char16_t* expected; // null: nothing posted
    };
    const std::vector<Case> cases{
        {503, false, NotificationDispatcher::kSendMailError},
        {401, false, NotificationDispatcher::kAuthFailure},
        {503, true, nullptr},
    };
    const QMap<QString, QString> challenge{{u"WWW-Authenticate"_s, u"Basic realm=\"eas\""_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.http);
        easstub::reset();
        // The 401 case may leave the account in an error state that would change how the next case
        // is sent.
        ASController::sharedInstance().accountWithId(accountId)->setAccountErrorState(
            AccountErrorStateNormal);
        const auto message = composeMessage(u"Announced "_s + QString::number(c.http));
        if (c.byScan) {
            // The scan needs an item that has already failed in a way it retries, so this case
            // begins with a submission of its own.
            easstub::enqueue(httpReply(u"SendMail"_s, 500)); // 6 at 14.1: the scan retries
            submitAndWait(message);
            // That first attempt's own announcement comes before the recording starts.
            testsupport::waitUntil([] { return false; }, 0.5);
            testsupport::drainMainQueue();
            easstub::reset();
        }
        std::mutex mutex;
        QStringList names;
        // Declared after the mutex and the list that the observers refer to, so at the end of the
        // scope the observers are destroyed first.
        std::vector<fnd::ObserverToken> tokens;
        for (const char16_t* name :
             {NotificationDispatcher::kSendMailError, NotificationDispatcher::kAuthFailure}) {
            tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserverForName(
                QString::fromUtf16(name), nullptr, nullptr, [&](const fnd::Notification& notification) {
                    std::lock_guard lock(mutex);
                    names.append(notification.name);
                }));
        }
        // The main queue is drained before the lock is taken. A notification delivered during the
        // drain makes the observer lock the same mutex, which cannot be locked twice by one
        // thread.
        auto posted = [&] {
            testsupport::drainMainQueue();
            std::lock_guard lock(mutex);
            return names;
        };
        for (int i = 0; i < 2; ++i)
            easstub::enqueue(
                httpReply(u"SendMail"_s, c.http, c.http == 401 ? challenge : QMap<QString, QString>()));
        if (c.byScan) {
            EXPECT_EQ(scanAndCount(), 1u);
            waitForIdleQueue();
        } else {
            submitAndWait(message);
        }
        if (c.expected) {
            EXPECT_TRUE(testsupport::waitUntil([&] {
                return posted().contains(QString::fromUtf16(c.expected));
            })) << posted().join(u',').toStdString();
        } else {
            // That something does not happen cannot be waited for. The condition that is never
            // true is a plain pause of half a second, in which a wrong announcement would arrive.
            testsupport::waitUntil([] { return false; }, 0.5);
            EXPECT_TRUE(posted().isEmpty()) << posted().join(u',').toStdString();
        }
        // Ends the observing before the delete below, so nothing it causes is added to the names.
        tokens.clear();
        // A failed message left in the Outbox would be taken up by the scan of the last case,
        // which expects to count its own message only.
        service->deleteMessageWithObjectId(message);
        waitForIdleQueue();
    }
}

TEST_F(OutboxStub, AResubmissionWhileTheSendRunsAddsNoSecondSendAndKeepsTheFile) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    auto slow = emptySuccess();
    slow.delay = 3;
    easstub::enqueue(slow);
    // The second success is there for a send that should not happen: it would be answered and
    // counted at the end, and not go unnoticed for lack of a reply.
    easstub::enqueue(emptySuccess());
    const auto message = composeMessage(u"Resubmitted"_s);
    service->queueMessageForDeliveryWithMessageId(message);
    service->drainServiceQueue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return received(u"SendMail"_s).size() == 1; }, 10));
    // Noted while the send is running. A resubmission that wrote a new file would change the path
    // and take away the file the running send depends on.
    const QString relative = record(message).relativeFilePath;
    std::atomic<int> callbacks{0};
    std::atomic<bool> saved{false};
    service->queueMessageForDeliveryWithMessageId(message, QString(), QString(), QString(), 0, 0, {}, 1,
                                                  [&](bool ok, const fnd::Error&) {
                                                      // Stored before the count goes up, because the test
                                                      // reads `saved` once it has seen the count reach 1.
                                                      saved = ok;
                                                      ++callbacks;
                                                  });
    service->drainServiceQueue();
    // The resubmission is accepted and its callback answers that it was saved, but the running
    // operation stands for both.
    EXPECT_EQ(service->operations().size(), 1u);
    EXPECT_EQ(record(message).relativeFilePath, relative);
    ASSERT_TRUE(testsupport::waitUntil([&] { return callbacks.load() == 1; }));
    EXPECT_TRUE(saved.load());
    ASSERT_TRUE(waitForIdleQueue());
    EXPECT_FALSE(record(message).exists);
    testsupport::waitUntil([] { return false; }, 0.5);
    EXPECT_EQ(received(u"SendMail"_s).size(), 1u);
}

// The counterpart of the test before it: no send is running, so the message may have been edited
// since, and the file is written again under another name. The old one is removed, or each
// resubmission would leave a file behind.
TEST_F(OutboxStub, AResubmissionAfterAFailureWritesANewFile) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    easstub::enqueue(httpReply(u"SendMail"_s, 503));
    const auto message = composeMessage(u"Rewritten"_s);
    ASSERT_EQ(submitAndWait(message), SendMailStatusServerError);
    const QString first = record(message).relativeFilePath;
    const auto firstPath = FileManagerUtils::absoluteFilePathForDocumentsRelativeFilePath(first);
    easstub::enqueue(httpReply(u"SendMail"_s, 503));
    ASSERT_EQ(submitAndWait(message), SendMailStatusServerError);
    const auto second = record(message);
    EXPECT_FALSE(second.relativeFilePath.isEmpty());
    EXPECT_NE(second.relativeFilePath, first);
    EXPECT_EQ(second.retryCount, 2) << "the item is reused with its history";
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(*firstPath); }));
}

// Below 14.0 a complete reply or forward stays SendMail: ReplaceMime has no form there, and the
// server would append the replied or forwarded message to the complete message once more.
TEST_F(OutboxStub, ForwardsAndRepliesArePromotedToSmartOperationsByTheFlag) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    struct Case {
        qint32 type;
        bool flag;
        QString command;
        bool replaceMime;
    };
    // Types 4 and 5 are a complete reply and a complete forward. With the flag on they become
    // smart commands with ReplaceMime, which tells the server not to append the original again.
    // With it off, type 5 goes out as a plain SendMail. Type 3 is a smart forward in any case and
    // has no ReplaceMime, because there the server is to add the original.
    const std::vector<Case> cases{
        {5, true, u"SmartForward"_s, true},
        {4, true, u"SmartReply"_s, true},
        {5, false, u"SendMail"_s, false},
        {3, true, u"SmartForward"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        easstub::reset();
        auto client = std::make_shared<mgmttest::ScriptedClient>();
        client->flags = {{QString::fromUtf16(mgmt::kFlagAllowReplaceMimeInSmartOperations), c.flag}};
        // The feature manager is shared by the whole process and is replaced for each case, before
        // the submission, so that the flag is in place when the command is chosen.
        LaunchDarklyFeatureManager::setGlobalInstance(LaunchDarklyFeatureManager::create(
            u"mob-key"_s, u"device"_s, u"user"_s, {}, 30, 0, {}, {}, client));
        easstub::enqueue(emptySuccess(u"*"_s));
        const auto message = composeMessage(u"Promoted"_s);
        // No message with the id 7:1 is in the store. The submission is accepted all the same, and
        // the id goes to the server as it was given.
        service->queueMessageForDeliveryWithMessageId(message, u"7:1"_s, kInboxId, QString(), c.type, 0, {},
                                                      1, nullptr);
        service->drainServiceQueue();
        ASSERT_TRUE(waitForIdleQueue());
        const auto sent = received(c.command);
        ASSERT_EQ(sent.size(), 1u);
        const auto xml = testsupport::wbxmlToXml(sent[0].body);
        ASSERT_TRUE(xml);
        EXPECT_EQ(xml->contains(u"ReplaceMime"_s), c.replaceMime) << xml->toStdString();
        // A smart command has to name its source, and SendMail has no place for one, so the id
        // must be absent there.
        EXPECT_EQ(xml->contains(u"7:1"_s), c.command != u"SendMail"_s) << xml->toStdString();
        EXPECT_FALSE(record(message).exists);
    }
}

TEST_F(OutboxStub, CompleteRepliesAndForwardsStaySendMailBelowFourteen) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount(u"12.1"_s));
    auto client = std::make_shared<mgmttest::ScriptedClient>();
    // The flag is on, so the protocol version alone keeps these messages from becoming smart
    // commands.
    client->flags = {{QString::fromUtf16(mgmt::kFlagAllowReplaceMimeInSmartOperations), true}};
    LaunchDarklyFeatureManager::setGlobalInstance(
        LaunchDarklyFeatureManager::create(u"mob-key"_s, u"device"_s, u"user"_s, {}, 30, 0, {}, {}, client));
    for (const qint32 type : {4, 5}) {
        SCOPED_TRACE(type);
        easstub::reset();
        easstub::enqueue(emptySuccess(u"*"_s));
        const auto message = composeMessage(u"Complete"_s);
        service->queueMessageForDeliveryWithMessageId(message, u"7:1"_s, kInboxId, QString(), type, 0, {}, 1,
                                                      nullptr);
        service->drainServiceQueue();
        ASSERT_TRUE(waitForIdleQueue());
        EXPECT_EQ(received(u"SendMail"_s).size(), 1u);
        EXPECT_TRUE(received(u"SmartReply"_s).empty());
        EXPECT_TRUE(received(u"SmartForward"_s).empty());
        EXPECT_FALSE(record(message).exists);
    }
}

// The forward of one occurrence of a meeting, as the event screen queues it, on the scripted
// stand-in (the real server on loopback keeps only the text of such a forward): a smart forward whose
// Source names the event, its calendar and the occurrence, without ReplaceMime, and whose MIME holds
// the user's text only; the server builds the meeting request it forwards.
TEST_F(OutboxStub, AMeetingOccurrenceForwardNamesTheEventItsCalendarAndTheOccurrence) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    const QString instance = u"2027-03-08T09:00:00.000Z"_s;
    easstub::enqueue(emptySuccess(u"*"_s));
    const auto message = composeMessage(u"Forwarded standup"_s);
    // The event's id and its calendar's id already hold a percent-encoded slash. They must reach
    // the server exactly as given: encoding or decoding them once more would name something else.
    service->queueMessageForDeliveryWithMessageId(message, u"vevent%2Fstandup.ics"_s, u"vevent%2Fpersonal"_s,
                                                  instance, MESSAGE_TYPE_SMARTFORWARD, 0, {}, 1, nullptr);
    service->drainServiceQueue();
    ASSERT_TRUE(waitForIdleQueue());
    const auto sent = received(u"SmartForward"_s);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(received(u"SendMail"_s).empty());
    const auto xml = testsupport::wbxmlToXml(sent[0].body);
    ASSERT_TRUE(xml);
    // The last expected piece has no closing bracket, so it is found whichever way the decoder
    // writes an empty element.
    for (const QString& expected :
         {u"<ItemId>vevent%2Fstandup.ics</ItemId>"_s, u"<FolderId>vevent%2Fpersonal</FolderId>"_s,
          QString(u"<InstanceId>"_s + instance + u"</InstanceId>"_s), u"<SaveInSentItems"_s})
        EXPECT_TRUE(xml->contains(expected)) << expected.toStdString() << "\n" << xml->toStdString();
    EXPECT_FALSE(xml->contains(u"ReplaceMime"_s)) << xml->toStdString();
    const auto start = xml->indexOf(u"<MIME>"_s);
    const auto end = xml->indexOf(u"</MIME>"_s);
    ASSERT_TRUE(start >= 0 && end > start) << xml->toStdString();
    // The opening tag is 6 characters long. With the tag at 100 and the closing tag at 150, the
    // content starts at 106 and has 150 - 100 - 6 = 44 characters.
    QString mime = xml->mid(start + 6, end - start - 6).trimmed();
    // The decoder may show the opaque bytes as text or as base64. If the subject cannot be read
    // directly, the content is decoded before the checks below.
    if (!mime.contains(u"Forwarded standup"_s)) // the opaque text as the decoder shows it
        mime = QString::fromUtf8(QByteArray::fromBase64(mime.toLatin1()));
    EXPECT_TRUE(mime.contains(u"Forwarded standup"_s)) << mime.toStdString();
    // A calendar part in the message would give the recipients a second meeting request beside the
    // one the server builds.
    EXPECT_FALSE(mime.contains(u"text/calendar"_s, Qt::CaseInsensitive)) << mime.toStdString();
    EXPECT_FALSE(record(message).exists);
}

// A recipient value that holds a second address (as a server's reply or a contact card can hand
// it over) is not sent as two recipients: the send ends with its own status before anything goes to
// the server, and the message waits for the user, whom the scan does not retry for it.
TEST_F(OutboxStub, ARecipientHoldingASecondAddressIsRefusedBeforeSending) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    // A success is waiting, so that an empty list of requests shows a refusal by the outbox and
    // not a server that did not answer.
    easstub::enqueue(emptySuccess());
    const auto message = composeMessage(u"Two in one"_s, u"bob@example.test>, <eve@evil.test"_s);
    EXPECT_EQ(submitAndWait(message), SendMailStatusInvalidAddress);
    EXPECT_TRUE(received(u"SendMail"_s).empty());
    const auto stored = record(message);
    EXPECT_EQ(stored.lastError, std::optional<qint32>(SendMailStatusInvalidAddress));
    EXPECT_TRUE(stored.relativeFilePath.isEmpty()) << "no message file is left";
    EXPECT_EQ(stored.folderType, u"6"_s);
    EXPECT_EQ(scanAndCount(), 0u);
    // The folder itself is looked at as well as the path on the item, since a file begun and then
    // abandoned would not be named by the item.
    EXPECT_TRUE(QDir(SendMailOperation::outboxFolderPath()).isEmpty(QDir::Files | QDir::NoDotAndDotDot));
}

} // namespace outbox_stub_test
