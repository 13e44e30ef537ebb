// The meeting answers and the organiser's meeting mails against the scripted ActiveSync stand-in:
// every reply road of the answer operation (the statuses 2 to 4 and a reply without result that a
// real server does not give on demand, HTTP failures, the local road below protocol 14.1), the
// service's one record per meeting with its retry limit, and the meeting mails with their
// iCalendar part.
#include "ControllerTestSupport.h"
#include "LogCapture.h"
#include "activesync/services/MeetingResponseOperation.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendCalendarNotificationMail.h"
#include "calendar/CalendarItem.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/MeetingResponseItem.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "store/StoreLog.h"

#include <QtCore/QFile>

using namespace Qt::StringLiterals;

namespace meetings_stub_test {

using controllertestsupport::received;
using controllertestsupport::wbxmlTemplateReply;

namespace {

const QString kCalendarId = u"calendar-1"_s;
const QString kUid = u"meeting-uid-1"_s;
const QString kItemId = u"ev-1"_s;
// The second occurrence of the weekly series below.
const QString kInstanceId = u"2027-03-08T09:00:00.000Z"_s;

fnd::Date utcDate(const char* text) {
    return fnd::Date::fromMSecsSinceEpoch(
        QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch());
}

easstub::Reply statusReply(int status) {
    return wbxmlTemplateReply(u"MeetingResponse"_s, u"activesync/meetingresponse/reply-status.xml"_s,
                              {{u"STATUS"_s, QString::number(status)}, {u"REQUEST"_s, u"r1"_s}});
}

class MeetingsStub : public controllertestsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        CalendarModelServices::installMailModelServices();
    }
    void TearDown() override {
        waitForService();
        MeetingResponseService::resetSharedInstanceForTesting();
        SendCalendarNotificationMail::setOutboxSubmission(nullptr);
        MailModelServices::setCalendar(nullptr);
        ControllerTest::TearDown();
    }

    // A calendar folder with a weekly series (organised by bob, alice invited) and its first three
    // stored occurrences.
    void makeMeeting() {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto owner = account(context);
        const auto calendar = Folder::createFolderWithDisplayName(u"Calendar"_s, kCalendarId, u"0"_s,
                                                                  FolderTypeCalendar, u"1"_s, owner);
        ASSERT_TRUE(calendar);
        const auto series = CalendarItem::insertInManagedObjectContext(context);
        series->setExchangeAccount(owner);
        series->setFolder(calendar);
        series->setItemId(kItemId);
        series->setUid(kUid);
        series->setSubject(u"Planning"_s);
        series->setStart(utcDate("2027-03-01T09:00:00Z"));
        series->setEnd(utcDate("2027-03-01T10:00:00Z"));
        series->setBusyStatus(2);
        series->setResponseType(5);
        series->setMeetingStatus(3);
        series->setOrganizer(
            MessageEmailAddress::createWithEmailAddress(u"bob@example.test"_s, u"Bob"_s, context));
        for (const char* start : {"2027-03-01T09:00:00Z", "2027-03-08T09:00:00Z", "2027-03-15T09:00:00Z"}) {
            const auto occurrence = CalendarItem::insertInManagedObjectContext(context);
            occurrence->setExchangeAccount(owner);
            occurrence->setFolder(calendar);
            occurrence->setItemId(kItemId);
            occurrence->setUid(kUid);
            occurrence->setInstanceIdAsDate(utcDate(start));
            occurrence->setStart(utcDate(start));
            occurrence->setBusyStatus(2);
            occurrence->setResponseType(5);
        }
        ASSERT_TRUE(context->save().ok());
    }

    store::ManagedObjectID storeRecord(qint16 response, const QString& collectionId,
                                       const QString& instanceId = {}, qint16 retryCount = 0,
                                       const QString& uid = kUid, const QString& owner = {}) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto record = MeetingResponseItem::findOrCreateWithUidAccount(
            uid, TKExchangeAccount::findWithAccountId(owner.isEmpty() ? accountId : owner, context), context);
        record->setResponseValue(response);
        record->setCollectionId(collectionId);
        record->setRequestId(u"r1"_s);
        record->setInstanceId(instanceId);
        record->setRetryCountValue(retryCount);
        EXPECT_TRUE(context->save().ok());
        return record->objectID();
    }

    // Runs one operation for the record and returns its completion status.
    quint32 runOperation(const store::ManagedObjectID& id) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto record = std::dynamic_pointer_cast<MeetingResponseItem>(context->existingObjectWithID(id));
        EXPECT_TRUE(record);
        if (!record)
            return 0;
        const auto operation = std::make_shared<MeetingResponseOperation>(*record);
        fnd::OperationQueue queue;
        queue.addOperation(operation);
        // The reply may come through the main queue.
        EXPECT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }, 30));
        EXPECT_FALSE(operation->isExecuting());
        return operation->completionStatus();
    }

    // The record's retry count; nothing once it is deleted.
    std::optional<qint16> retryCount(const store::ManagedObjectID& id) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto record = std::dynamic_pointer_cast<MeetingResponseItem>(context->existingObjectWithID(id));
        if (!record)
            return std::nullopt;
        return record->retryCountValue();
    }

    CalendarItemPtr series(const store::ManagedObjectContextPtr& context) {
        return CalendarItem::findBaseOrNormalMeetingForUidAccount(kUid, account(context));
    }

    // Waits, spinning the main queue, until the service (when made) has nothing left to do.
    static void waitForService() {
        const auto service = MeetingResponseService::instance();
        EXPECT_TRUE(testsupport::waitUntil([&] { return service->isIdle(); }, 30));
    }

    int clientChanges() {
        std::lock_guard lock(services->mutex);
        return services->clientChanges;
    }
};

} // namespace

// What each reply or failure does to the record, on the road of a stored meeting answered from an
// invitation mail and on the road of a meeting not in the store (whose reply is read the same way
// instead of counting as sent).
TEST_F(MeetingsStub, EachReplyDecidesTheRecordsFate) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    struct Case {
        const char* name;
        bool meetingStored;
        std::function<easstub::Reply()> reply;
        quint32 status;
        std::optional<qint16> retryAfter; // nothing: the record is deleted
        const char* logFragment;
    };
    const std::vector<Case> cases = {
        {"accepted", true, [] { return statusReply(1); }, 1, std::nullopt, nullptr},
        {"invalid request", true, [] { return statusReply(2); }, 6, 1,
         "MeetingResponse failed with status 2 = kMeetingResponseStatusInvalidMeetingRequest"},
        {"mailbox error", true, [] { return statusReply(3); }, 6, 1,
         "MeetingResponse failed with status 3 = kMeetingResponseStatusServerMailboxError"},
        {"server error", true, [] { return statusReply(4); }, 6, 1,
         "MeetingResponse failed with status 4 = kMeetingResponseStatusServerError"},
        {"no result", true,
         [] {
             return wbxmlTemplateReply(u"MeetingResponse"_s,
                                       u"activesync/meetingresponse/reply-no-result.xml"_s);
         },
         5, 1, "Failed to get any results for meeting response operation"},
        {"server failure", true, [] { return controllertestsupport::httpReply(u"MeetingResponse"_s, 500); },
         3, 0, "asyncSendMeetingResponseForExchangeAccountId invoked error callback"},
        {"unstored, accepted", false, [] { return statusReply(1); }, 1, std::nullopt, nullptr},
        {"unstored, refused", false, [] { return statusReply(2); }, 6, 1,
         "MeetingResponse failed with status 2"},
        {"unstored, no result", false,
         [] {
             return wbxmlTemplateReply(u"MeetingResponse"_s,
                                       u"activesync/meetingresponse/reply-no-result.xml"_s);
         },
         5, 1, nullptr},
        {"unstored, server failure", false,
         [] { return controllertestsupport::httpReply(u"MeetingResponse"_s, 503); }, 3, 0,
         "MeetingResponse - inside error callback"},
        // Last: the account is in authentication lockdown afterwards.
        {"authentication failure", true,
         [] {
             return controllertestsupport::httpReply(u"MeetingResponse"_s, 401,
                                                     {{u"WWW-Authenticate"_s, u"Basic realm=\"eas\""_s}});
         },
         4, 0, nullptr},
    };
    bool meetingMade = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.meetingStored && !meetingMade) {
            ASSERT_NO_FATAL_FAILURE(makeMeeting());
            meetingMade = true;
        }
        const QString uid = c.meetingStored ? kUid : u"not-stored"_s;
        const auto before = received(u"MeetingResponse"_s).size();
        easstub::enqueue(c.reply());
        if (c.status == MeetingResponseCompletionStatusAuthFailed)
            easstub::enqueue(c.reply()); // the retry with the credentials
        const auto id = storeRecord(1, kInboxId, {}, 0, uid);
        EXPECT_EQ(runOperation(id), c.status);
        EXPECT_EQ(retryCount(id), c.retryAfter);
        const auto requests = received(u"MeetingResponse"_s);
        ASSERT_GE(requests.size(), before + 1);
        const auto body = testsupport::wbxmlToXml(requests.back().body).value_or(QString());
        EXPECT_TRUE(body.contains(u"<UserResponse>1</UserResponse>"_s)) << body.toStdString();
        EXPECT_FALSE(body.contains(u"InstanceId"_s)) << body.toStdString();
        if (c.logFragment) {
            EXPECT_FALSE(testsupport::loggedLinesContaining(QString::fromLatin1(c.logFragment)).empty());
        }
        if (c.retryAfter) {
            // Clear the record for the next case of the same meeting.
            const auto context = ManagedObjectContextUtils::createContext();
            context->deleteObject(context->existingObjectWithID(id));
            ASSERT_TRUE(context->save().ok());
        }
    }
    // An answer to a stored meeting from a mail only records the answer on the series at 14.1.
    const auto context = ManagedObjectContextUtils::createContext();
    EXPECT_EQ(series(context)->responseTypeValue(), 3);
}

TEST_F(MeetingsStub, BelowProtocol141AnswersOnCalendarItemsTravelWithTheNextSync) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.0"_s));
    ASSERT_NO_FATAL_FAILURE(makeMeeting());
    // Decline of one occurrence: an exception that deletes it; the series keeps its busy status.
    auto id = storeRecord(3, kCalendarId, kInstanceId);
    EXPECT_EQ(runOperation(id), 1u);
    EXPECT_FALSE(retryCount(id));
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto item = series(context);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isModifiedValue());
        EXPECT_EQ(item->busyStatusValue(), 2);
        ASSERT_EQ(item->exceptions().size(), 1u);
        const auto exception = *item->exceptions().begin();
        EXPECT_TRUE(exception->deletedOccurrenceValue());
        EXPECT_EQ(exception->exceptionOriginalStartTime(), utcDate("2027-03-08T09:00:00Z"));
    }
    // Tentative for the series: busy status 1 and response type 2 on it and every occurrence.
    id = storeRecord(2, kCalendarId);
    EXPECT_EQ(runOperation(id), 1u);
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto item = series(context);
        EXPECT_EQ(item->busyStatusValue(), 1);
        EXPECT_EQ(item->responseTypeValue(), 2);
        const auto occurrences =
            CalendarItem::findAllOccurrencesWithServerIdAccount(kItemId, account(context));
        ASSERT_EQ(occurrences.size(), 3u);
        for (const auto& occurrence : occurrences) {
            EXPECT_EQ(occurrence->busyStatusValue(), 1);
            EXPECT_EQ(occurrence->responseTypeValue(), 2);
        }
    }
    // Decline of the series marks it for delete with response type 4.
    id = storeRecord(3, kCalendarId);
    EXPECT_EQ(runOperation(id), 1u);
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto item = series(context);
        EXPECT_TRUE(item->isMarkedForDeleteValue());
        EXPECT_EQ(item->responseTypeValue(), 4);
    }
    EXPECT_TRUE(received(u"MeetingResponse"_s).empty());
    EXPECT_EQ(clientChanges(), 3);
}

TEST_F(MeetingsStub, FromProtocol141TheCommandCarriesTheOccurrenceFromCalendarFoldersOnly) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    ASSERT_NO_FATAL_FAILURE(makeMeeting());
    // An occurrence accepted: the instance id goes out; nothing changes locally.
    easstub::enqueue(statusReply(1));
    auto id = storeRecord(1, kCalendarId, kInstanceId);
    EXPECT_EQ(runOperation(id), 1u);
    EXPECT_FALSE(retryCount(id));
    auto body = testsupport::wbxmlToXml(received(u"MeetingResponse"_s).at(0).body).value_or(QString());
    EXPECT_TRUE(body.contains(u"<InstanceId>"_s + kInstanceId + u"</InstanceId>"_s)) << body.toStdString();
    {
        const auto context = ManagedObjectContextUtils::createContext();
        EXPECT_EQ(series(context)->responseTypeValue(), 5);
        EXPECT_TRUE(series(context)->exceptions().empty());
    }
    // The series declined: no instance id; the series and its occurrences get response type 4.
    easstub::enqueue(statusReply(1));
    id = storeRecord(3, kCalendarId);
    EXPECT_EQ(runOperation(id), 1u);
    body = testsupport::wbxmlToXml(received(u"MeetingResponse"_s).at(1).body).value_or(QString());
    EXPECT_FALSE(body.contains(u"InstanceId"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"<UserResponse>3</UserResponse>"_s)) << body.toStdString();
    const auto context = ManagedObjectContextUtils::createContext();
    EXPECT_EQ(series(context)->responseTypeValue(), 4);
    EXPECT_FALSE(series(context)->isMarkedForDeleteValue());
    for (const auto& occurrence :
         CalendarItem::findAllOccurrencesWithServerIdAccount(kItemId, account(context)))
        EXPECT_EQ(occurrence->responseTypeValue(), 4);
    EXPECT_EQ(clientChanges(), 0);
    // An answer from the calendar folder for a meeting not in the store: 8 without a request.
    id = storeRecord(1, kCalendarId, {}, 0, u"gone"_s);
    EXPECT_EQ(runOperation(id), 8u);
    EXPECT_EQ(retryCount(id), 1);
    EXPECT_EQ(received(u"MeetingResponse"_s).size(), 2u);
}

TEST_F(MeetingsStub, TheServiceKeepsOneRecordPerMeetingAndDropsItAfterTheRetryLimit) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    const auto service = MeetingResponseService::instance();
    // Unknown account: logged, nothing stored.
    service->sendMeetingResponseWithStatus(1, u"no-such-account"_s, kInboxId, u"r1"_s, kUid, {});
    waitForService();
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Unable to find accountId=no-such-account"_s).empty());

    // An answer for one occurrence, then for the whole meeting: one record, the retry count kept,
    // the instance id cleared. The server is down meanwhile (not counted).
    easstub::enqueue(controllertestsupport::httpReply(u"MeetingResponse"_s, 503));
    service->sendMeetingResponseWithStatus(2, accountId, kInboxId, u"r1"_s, kUid, kInstanceId);
    waitForService();
    const auto records = [] {
        const auto context = ManagedObjectContextUtils::createContext();
        return StoreLog::fetch<MeetingResponseItem>(
                   context, store::FetchRequest::withEntityName(MeetingResponseItem::entityName()))
            .value_or(std::vector<std::shared_ptr<MeetingResponseItem>>{});
    };
    ASSERT_EQ(records().size(), 1u);
    const auto id = records().front()->objectID();
    EXPECT_EQ(records().front()->retryCountValue(), 0);
    {
        const auto context = ManagedObjectContextUtils::createContext();
        std::dynamic_pointer_cast<MeetingResponseItem>(context->existingObjectWithID(id))
            ->setRetryCountValue(4);
        ASSERT_TRUE(context->save().ok());
    }
    easstub::enqueue(controllertestsupport::httpReply(u"MeetingResponse"_s, 503));
    service->sendMeetingResponseWithStatus(3, accountId, u"other-folder"_s, u"r2"_s, kUid, {});
    waitForService();
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records().front()->responseValue(), 3);
    EXPECT_EQ(records().front()->retryCountValue(), 4);
    EXPECT_TRUE(records().front()->instanceId().isEmpty());
    EXPECT_EQ(records().front()->requestId(), u"r2"_s);

    // The scan: a record at 10 is tried again, one at 11 is deleted without a request, and a
    // record of an account that is not logged on is left alone.
    {
        const auto context = ManagedObjectContextUtils::createContext();
        for (const auto& record :
             StoreLog::fetch<MeetingResponseItem>(
                 context, store::FetchRequest::withEntityName(MeetingResponseItem::entityName()))
                 .value_or(std::vector<std::shared_ptr<MeetingResponseItem>>{}))
            context->deleteObject(record);
        ASSERT_TRUE(context->save().ok());
    }
    const auto atLimit = storeRecord(1, kInboxId, {}, 10, u"at-limit"_s);
    const auto overLimit = storeRecord(1, kInboxId, {}, 11, u"over-limit"_s);
    QString otherAccountId;
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto other = TKExchangeAccount::createAccountWithHostname(
            u"127.0.0.1"_s, u"http"_s, 1, u"carol"_s, {}, {}, false, {}, context);
        ASSERT_TRUE(other);
        ASSERT_TRUE(context->save().ok());
        otherAccountId = other->accountId();
    }
    const auto otherRecord = storeRecord(1, kInboxId, {}, 11, u"other-account"_s, otherAccountId);
    logOn();
    const auto before = received(u"MeetingResponse"_s).size();
    easstub::enqueue(statusReply(1));
    // While the queue holds an operation for a record, a scan queues nothing more for it.
    service->meetingResponseOperationQueue()->setSuspended(true);
    service->startMeetingResponsePushProcessing();
    service->meetingResponseDispatchQueue()->async(
        [service] { service->enqueuePendingMeetingResponseItemsIntoOperationQueue(); });
    service->meetingResponseDispatchQueue()->sync([] {});
    EXPECT_EQ(service->meetingResponseOperationQueue()->operationCount(), 2u);
    service->meetingResponseOperationQueue()->setSuspended(false);
    waitForService();
    EXPECT_FALSE(retryCount(atLimit));
    EXPECT_FALSE(retryCount(overLimit));
    EXPECT_EQ(retryCount(otherRecord), 11);
    EXPECT_EQ(received(u"MeetingResponse"_s).size(), before + 1);
}

// ---- the organiser's meeting mails ----

namespace {

struct SentMail {
    QString subject;
    QStringList to;
    qint32 meetingResponseType = 0;
    QString attachmentName;
    QString attachmentType;
    QString calendarText;
};

} // namespace

class MeetingMailsStub : public MeetingsStub {
protected:
    void SetUp() override {
        MeetingsStub::SetUp();
        SendCalendarNotificationMail::setOutboxSubmission([this](const store::ManagedObjectID& id) {
            std::lock_guard lock(mutex_);
            queued_.push_back(id);
        });
    }

    // The messages handed to the outbox, read back from the store.
    std::vector<SentMail> queuedMails() {
        std::vector<store::ManagedObjectID> ids;
        {
            std::lock_guard lock(mutex_);
            ids = queued_;
        }
        std::vector<SentMail> mails;
        const auto context = ManagedObjectContextUtils::createContext();
        for (const auto& id : ids) {
            const auto message = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(id));
            EXPECT_TRUE(message);
            if (!message)
                continue;
            SentMail mail;
            mail.subject = message->subject();
            for (const auto& address : message->toRecipients())
                mail.to.append(address->emailAddress());
            mail.to.sort();
            mail.meetingResponseType = message->meetingResponseTypeValue();
            for (const auto& attachment : message->fileAttachments()) {
                mail.attachmentName = attachment->displayName();
                mail.attachmentType = attachment->mimeType();
                QFile file(attachment->absoluteFilePath());
                if (file.open(QIODevice::ReadOnly))
                    mail.calendarText = QString::fromUtf8(file.readAll());
            }
            mails.push_back(mail);
        }
        return mails;
    }

    // A meeting alice organises with the given attendees, saved.
    CalendarItemPtr organisedMeeting(const store::ManagedObjectContextPtr& context,
                                     const QStringList& attendees, const QString& subject = u"Budget"_s) {
        const auto owner = account(context);
        owner->setPrimarySMTPAddress(u"alice@example.test"_s);
        const auto calendar = Folder::createFolderWithDisplayName(u"Calendar"_s, kCalendarId, u"0"_s,
                                                                  FolderTypeCalendar, u"1"_s, owner);
        const auto item = CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(owner, calendar);
        item->setSubject(subject);
        item->setStart(utcDate("2027-04-01T09:00:00Z"));
        item->setEnd(utcDate("2027-04-01T10:00:00Z"));
        item->setMeetingStatus(1);
        item->setMeetingNotes(BodyItem::createFromText(u"Agenda: numbers"_s, context));
        for (const auto& address : attendees) {
            if (auto row =
                    AttendeeItem::createWithAddress(address, address.section(u'@', 0, 0), 1, 0, context))
                row->setCalendarItem(item);
        }
        EXPECT_TRUE(context->save().ok());
        return item;
    }

    std::mutex mutex_;
    std::vector<store::ManagedObjectID> queued_;
};

// Each mail goes to the attendees with a "meeting.ics" part whose type names the text's own
// method (an invitation or a cancellation is not typed as a reply); a cancellation above protocol
// 14.1 has no part.
TEST_F(MeetingMailsStub, EachMailCarriesTheMeetingWithItsOwnMethod) {
    struct Case {
        const char* name;
        const char* version;
        std::function<void(const CalendarItemPtr&, const store::ManagedObjectContextPtr&)> post;
        QString subject;
        QString method; // empty: no calendar part
        qint32 meetingResponseType;
    };
    const std::vector<Case> cases = {
        {"invitation", "14.1",
         [](const auto& item, const auto& context) {
             SendCalendarNotificationMail::postNotificationEmailForAddedMeeting(item, context);
         },
         u"Budget"_s, u"REQUEST"_s, 0},
        {"update of one occurrence", "14.1",
         [](const auto& item, const auto& context) {
             SendCalendarNotificationMail::postNotificationEmailForEditedMeeting(
                 item, utcDate("2027-04-01T09:00:00Z"), context);
         },
         u"Budget"_s, u"REQUEST"_s, 0},
        {"cancellation at 14.1", "14.1",
         [](const auto& item, const auto& context) {
             SendCalendarNotificationMail::postNotificationEmailForCancelledMeeting(item, std::nullopt,
                                                                                    context);
         },
         u"Canceled: Budget"_s, u"CANCEL"_s, 6},
        {"cancellation at 16.0", "16.0",
         [](const auto& item, const auto& context) {
             SendCalendarNotificationMail::postNotificationEmailForCancelledMeeting(item, std::nullopt,
                                                                                    context);
         },
         u"Canceled: Budget"_s, QString(), 6},
    };
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(mutex_);
            queued_.clear();
        }
        const auto context = ManagedObjectContextUtils::createContext();
        account(context)->setEasVersion(QString::fromLatin1(c.version));
        const auto item = organisedMeeting(context, {u"bob@example.test"_s, u"carol@example.test"_s});
        c.post(item, context);
        const auto mails = queuedMails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].subject, c.subject);
        EXPECT_EQ(mails[0].to, (QStringList{u"bob@example.test"_s, u"carol@example.test"_s}));
        EXPECT_EQ(mails[0].meetingResponseType, c.meetingResponseType);
        if (c.method.isEmpty()) {
            EXPECT_TRUE(mails[0].attachmentName.isEmpty());
            continue;
        }
        EXPECT_EQ(mails[0].attachmentName, u"meeting.ics"_s);
        EXPECT_EQ(mails[0].attachmentType, u"text/calendar; method="_s + c.method);
        EXPECT_TRUE(mails[0].calendarText.contains(u"METHOD:"_s + c.method + u"\r\n"_s))
            << mails[0].calendarText.toStdString();
        const auto events = ICSFileParser::parseEvents(mails[0].calendarText.toUtf8());
        ASSERT_TRUE(events.ok());
        ASSERT_EQ(events.value().size(), 1);
        QStringList attendees;
        for (const auto& attendee : events.value().front().attendees)
            attendees.append(attendee.email);
        attendees.sort();
        EXPECT_EQ(attendees, (QStringList{u"bob@example.test"_s, u"carol@example.test"_s}));
        // The item itself went nowhere: a second calendar is not made of the copy.
        EXPECT_EQ(CalendarItem::findBaseOrNormalMeetingForUidAccount(item->uid(), account(context)), item);
        context->deleteObject(item);
        ASSERT_TRUE(context->save().ok());
    }
}

TEST_F(MeetingMailsStub, MessagesFollowTheirOperation) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    const auto context = ManagedObjectContextUtils::createContext();
    auto item =
        organisedMeeting(context, {u"bob@example.test"_s, u"carol@example.test"_s, u"dave@example.test"_s});
    item->setOrganizer(
        MessageEmailAddress::createWithEmailAddress(u"alice@example.test"_s, u"Alice"_s, context));

    // A reply: "Accepted: <subject>" to the organiser alone, the answer recorded.
    auto reply = SendCalendarNotificationMail::messageItemForCalendarOperation({0, 1}, item, context);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->subject(), u"Accepted: Budget"_s);
    ASSERT_EQ(reply->toRecipients().size(), 1u);
    EXPECT_EQ(reply->toRecipients().front()->emailAddress(), u"alice@example.test"_s);
    EXPECT_EQ(reply->meetingResponseTypeValue(), 2);
    EXPECT_EQ(reply->itemBody()->body(), u"Agenda: numbers"_s);
    // A method out of range gives nothing; PUBLISH goes to the organiser with a log line.
    EXPECT_FALSE(SendCalendarNotificationMail::messageItemForCalendarOperation({4, 0}, item, context));
    auto publish = SendCalendarNotificationMail::messageItemForCalendarOperation({3, 0}, item, context);
    ASSERT_TRUE(publish);
    EXPECT_EQ(publish->toRecipients().size(), 1u);
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"Generating message for calendar response method 3"_s).empty());
    context->rollback();

    // A prepared cancellation to one of three attendees: its calendar text lists only that one.
    item = CalendarItem::findBaseOrNormalMeetingForUidAccount(item->uid(), account(context));
    ASSERT_TRUE(item);
    auto prepared = item->createCancelMessageItem();
    ASSERT_TRUE(prepared);
    prepared->setToRecipients(
        {MessageEmailAddress::createWithContext(context, u"carol@example.test"_s, u"Carol"_s)});
    SendCalendarNotificationMail::postNotificationEmailForCancelledMeeting(item, std::nullopt, context);
    auto mails = queuedMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, QStringList{u"carol@example.test"_s});
    const auto events = ICSFileParser::parseEvents(mails[0].calendarText.toUtf8());
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events.value().size(), 1);
    ASSERT_EQ(events.value().front().attendees.size(), 1);
    EXPECT_EQ(events.value().front().attendees.front().email, u"carol@example.test"_s);

    // Without attendees nothing is sent; without a subject the cancellation is "Canceled: ".
    const auto bare = organisedMeeting(context, {}, QString());
    SendCalendarNotificationMail::postNotificationEmailForAddedMeeting(bare, context);
    EXPECT_EQ(queuedMails().size(), 1u);
    const auto cancel = SendCalendarNotificationMail::messageItemForCalendarOperation({2, -1}, bare, context);
    EXPECT_EQ(cancel->subject(), u"Canceled: "_s);
    EXPECT_EQ(cancel->meetingResponseTypeValue(), 6);
}

// The calendar model's organiser mails after an edit go through the installed services: a
// cancellation to the removed attendee and an update to the added one, each its own mail, and the
// edit itself is not saved by them.
TEST_F(MeetingMailsStub, EditMailsGoToRemovedAndAddedAttendees) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    CalendarNotificationMails::install(std::make_shared<SendCalendarNotificationMails>());
    const auto context = ManagedObjectContextUtils::createContext();
    const auto item = organisedMeeting(context, {u"bob@example.test"_s, u"carol@example.test"_s});
    for (const auto& attendee : item->attendees()) {
        if (attendee->emailAddress()->emailAddress() == u"carol@example.test"_s) {
            item->removeAttendeesObject(attendee);
            context->deleteObject(attendee);
        }
    }
    AttendeeItem::createWithAddress(u"dave@example.test"_s, u"Dave"_s, 1, 0, context)->setCalendarItem(item);
    item->setSubject(u"Budget (moved)"_s);
    item->sendUpdateToAll(false);
    CalendarNotificationMails::install(nullptr);
    auto mails = queuedMails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].subject, u"Canceled: Budget (moved)"_s);
    EXPECT_EQ(mails[0].to, QStringList{u"carol@example.test"_s});
    EXPECT_EQ(mails[0].attachmentType, u"text/calendar; method=CANCEL"_s);
    EXPECT_EQ(mails[1].subject, u"Budget (moved)"_s);
    EXPECT_EQ(mails[1].to, QStringList{u"dave@example.test"_s});
    EXPECT_EQ(mails[1].attachmentType, u"text/calendar; method=REQUEST"_s);
    EXPECT_TRUE(mails[1].calendarText.contains(u"dave@example.test"_s));
    EXPECT_FALSE(mails[1].calendarText.contains(u"bob@example.test"_s));
    EXPECT_TRUE(context->hasChanges());
}

} // namespace meetings_stub_test
