// Meeting answers and meeting mails against the real ActiveSync server (SOGo on loopback), on an
// account made by the set-up controller. The server's side is read independently by
// meetings.py: bob's invitations written with python3-icalendar and sent over SMTP, alice's
// calendar over CalDAV (python3-caldav), the mails of a mailbox over IMAP parsed with python3's
// email and icalendar.
//   - 14.1: the answer to an invitation mail goes out as MeetingResponse.
//   - 14.0: the answer to a meeting of the synced calendar is applied locally and carried by the
//     next calendar Sync. The calendar Sync's writer belongs to the controller's calendar area; the
//     test installs a small one (Adds stored, the change marks cleared after the Sync).
//   - The organiser's meeting mails, sent through SendMail, parsed at bob's mailbox.
#include "LogCapture.h"
#include "PeerProcess.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoPeer.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/SendMailResponse.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendCalendarNotificationMail.h"
#include "calendar/CalendarItem.h"
#include "calendar/CalendarSyncRequestBuilder.h"
#include "calendar/MeetingResponseItem.h"
#include "mail/BodyItem.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mime/Rfc822Message.h"
#include "platform/foundation/Codec.h"
#include "platform/store/Predicate.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace meetings_sogo_test {

using namespace Qt::StringLiterals;

namespace {

const QString kMeetingsScript = QStringLiteral(VESQUOR_MEETINGS_SCRIPT);

QJsonDocument meetingsTool(const QStringList& arguments) {
    const auto result =
        testsupport::runProgram(QStringList{u"/usr/bin/python3"_s, kMeetingsScript} + arguments, 90);
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << "meetings.py " << arguments.join(u' ').toStdString()
                      << " failed: " << (result ? result->errors.toStdString() : std::string("did not run"));
        return {};
    }
    return QJsonDocument::fromJson(result->output);
}

// The calendar Sync of this test: the folder's request from the calendar model, the server's Adds
// stored and its Deletes applied.
class CalendarSyncServices : public BackgroundMailServices {
public:
    CalendarSyncServices()
        : BackgroundMailServices(BackgroundMailServices::sharedInstance()->attachmentDownloadService()) {}
    std::shared_ptr<SyncRequestProtocol>
    buildSyncRequestForCalendarFolder(const std::shared_ptr<Folder>& folder, qint64 windowSize,
                                      quint64 available, bool* hasMore) override {
        return std::make_shared<SyncCalendarRequest>(
            CalendarSyncRequestBuilder::
                buildSyncRequestForCalendarFolderWindowSizeMaxAllowedChangeCommandsHasMoreChanges(
                    folder, windowSize, available, hasMore));
    }
    void processSyncCalendarResponse(const SyncCollection& collection, const SyncRequestProtocol&,
                                     const std::shared_ptr<Folder>& folder) override {
        if (collection.commands) {
            for (const auto& add : collection.commands->addedCommands())
                CalendarItem::createCalendarItemFromActiveSyncAddCommandFolder(add, folder);
            for (const auto& serverId : collection.allDeletedServerIds())
                CalendarItem::deleteAllCalendarItemsWithServerIdFolder(serverId, folder);
        }
        StoreLog::saveContext(folder->managedObjectContext());
    }
};

// ActiveSync response type and the CalDAV participation status of each answer.
struct Answer {
    qint64 status;
    const char* partstat;
};
const Answer kAnswers[] = {{1, "ACCEPTED"}, {2, "TENTATIVE"}, {3, "DECLINED"}};

} // namespace

class MeetingsSogo : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        CalendarModelServices::installMailModelServices();
        tag = u"VQmeet-"_s + fnd::createUuidString().left(8);
    }
    void TearDown() override {
        QStringList arguments{u"purge"_s, tag};
        arguments += uids;
        meetingsTool(arguments);
        if (const auto service = MeetingResponseService::instance())
            testsupport::waitUntil([&] { return service->isIdle(); }, 60);
        MeetingResponseService::resetSharedInstanceForTesting();
        SendCalendarNotificationMail::setOutboxSubmission(nullptr);
        MailModelServices::setCalendar(nullptr);
        ControllerServices::install(nullptr);
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        setuptestsupport::SetupTest::TearDown();
    }

    // The account made by the set-up, its engine at `version`, its folders synced.
    void setUpAccount(const QString& version) {
        accountId = setuptestsupport::makeSogoAccountAtVersion(version, [&](TKExchangeAccount& account) {
            account.setPrimarySMTPAddress(sogo::kAddress);
            account.setFolderSyncKey(u"0"_s);
        });
        ASSERT_FALSE(accountId.isEmpty());
        engine = ASController::sharedInstance().engineInstanceForAccountId(accountId);
        ASSERT_TRUE(engine);
        ASSERT_EQ(engine->easProtocolVersion(), version);
        TKUserManager::sharedInstance().setLoggedOnAccountId({});
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
        const auto context = ManagedObjectContextUtils::createContext();
        inboxId = Folder::getFolderForAccountId(accountId, FolderTypeInbox, context)->folderId();
        const auto calendar = Folder::getFolderForAccountId(accountId, FolderTypeCalendar, context);
        ASSERT_TRUE(calendar);
        calendarId = calendar->folderId();
    }

    // A failed Sync fails the test, unless `tolerated`: after a MeetingResponse the server may
    // refuse the Inbox's sync key once (status 3) and answer the resync oddly once, which the
    // client gets over by syncing again. Other binaries change alice's calendar meanwhile, and the
    // server answers a Sync that meets an event deleted under it with HTTP 501 (an exception of its
    // own, "does not recognize component"): such a Sync is made again.
    bool sync(const QString& folderId, bool tolerated = false) {
        fnd::Error error;
        const bool ok = setuptestsupport::syncFolderContent(accountId, {folderId}, nullptr, &error);
        if (!tolerated) {
            EXPECT_TRUE(ok) << error.description().toStdString();
        }
        return ok;
    }

    // The server id of the Inbox message with that subject, once a Sync brought it.
    QString waitForMessage(const QString& subject) {
        QString itemId;
        testsupport::waitUntil(
            [&] {
                sync(inboxId, true);
                const auto context = ManagedObjectContextUtils::createContext();
                auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
                request.predicate = store::key(_MessageItemAttributes::subject) == subject;
                if (const auto message = StoreLog::fetchFirst<MessageItem>(context, request))
                    itemId = message->itemId();
                return !itemId.isEmpty();
            },
            60);
        return itemId;
    }

    // Submits the answer and waits until the service is done with it; whether the record is gone
    // (sent) and its retry count otherwise.
    std::optional<qint16> answer(qint64 status, const QString& collectionId, const QString& requestId,
                                 const QString& uid) {
        const auto service = MeetingResponseService::instance();
        service->sendMeetingResponseWithStatus(status, accountId, collectionId, requestId, uid, {});
        EXPECT_TRUE(testsupport::waitUntil([&] { return service->isIdle(); }, 90));
        const auto context = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(MeetingResponseItem::entityName());
        request.predicate = store::key(_MeetingResponseItemAttributes::uId) == uid;
        if (const auto record = StoreLog::fetchFirst<MeetingResponseItem>(context, request))
            return record->retryCountValue();
        return std::nullopt;
    }

    QJsonObject calendarEvent(const QString& uid, const QString& user = u"alice"_s) {
        return meetingsTool({u"event"_s, uid, user}).object();
    }

    // What the outbox does with the queued messages: each written as RFC 822 and sent by SendMail.
    void sendQueued(const std::vector<store::ManagedObjectID>& queued) {
        const auto context = ManagedObjectContextUtils::createContext();
        for (const auto& id : queued) {
            const auto message = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(id));
            ASSERT_TRUE(message);
            fnd::Error error;
            const auto text = message->convertToRfc822MessageWithMessageType(0, {}, {})
                                  .rfc822MessageAsStringWithImageQuality(0, true, 0, &error);
            ASSERT_TRUE(text) << error.description().toStdString();
            auto sendMail = std::make_shared<AsyncSendMailRequest>(*text, 0, QString(), QString(), QString(),
                                                                   u"VQ"_s + fnd::createUuidString().left(12),
                                                                   QString(), false);
            std::atomic<int> outcomes{0};
            std::optional<fnd::Error> sendError;
            sendMail->setSuccessCallback([&](const auto&, const auto&) { ++outcomes; });
            sendMail->setFailureCallback([&](const auto&, const fnd::Error& failure) {
                sendError = failure;
                ++outcomes;
            });
            ASSERT_TRUE(engine->sendMailAsynchronous(sendMail, 120));
            ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.load() > 0; }, 120));
            ASSERT_FALSE(sendError) << sendError->description().toStdString();
        }
    }

    // Syncs the calendar folder until every uid has its meeting; their server ids.
    std::map<QString, QString> syncCalendarUntilStored(const QStringList& wanted) {
        std::map<QString, QString> itemIds;
        testsupport::waitUntil(
            [&] {
                sync(calendarId);
                const auto context = ManagedObjectContextUtils::createContext();
                const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
                for (const auto& uid : wanted) {
                    if (const auto item = CalendarItem::findBaseOrNormalMeetingForUidAccount(uid, account))
                        itemIds[uid] = item->itemId();
                }
                return itemIds.size() == static_cast<size_t>(wanted.size());
            },
            60);
        return itemIds;
    }

    QJsonArray mailsOf(const QString& user, const QString& subject) {
        return meetingsTool({u"mails"_s, user, subject}).array();
    }

    QString accountId;
    QString inboxId;
    QString calendarId;
    QString tag;
    QStringList uids;
    std::shared_ptr<ActiveSyncEngine> engine;
};

// 14.1: each answer to bob's invitation mail goes out as MeetingResponse; the server files alice's
// answer in her calendar and the record is deleted; the reply mail reaches bob.
TEST_F(MeetingsSogo, AnswersToAnInvitationMailGoOutAsMeetingResponse) {
    ASSERT_NO_FATAL_FAILURE(setUpAccount(u"14.1"_s));
    sync(inboxId);
    for (const auto& a : kAnswers) {
        SCOPED_TRACE(a.partstat);
        const QString uid = tag + u"-mr-"_s + QString::number(a.status);
        const QString subject = tag + u" invitation "_s + QString::number(a.status);
        uids.append(uid);
        meetingsTool(
            {u"invite"_s, uid, subject, u"2027-06-0"_s + QString::number(a.status) + u"T09:00:00Z"_s});
        const QString itemId = waitForMessage(subject);
        ASSERT_FALSE(itemId.isEmpty());
        EXPECT_EQ(answer(a.status, inboxId, itemId, uid), std::nullopt);
        const auto event = calendarEvent(uid);
        ASSERT_FALSE(event.isEmpty()) << "no calendar copy of " << uid.toStdString();
        EXPECT_EQ(event[u"attendees"_s].toObject()[u"alice@example.test"_s].toString(),
                  QString::fromLatin1(a.partstat));
    }
    // The server files the answers but sends bob no reply of its own (none arrives); the reply
    // mail is the answering screen's: composed here as it does, from the answered meeting synced
    // from the calendar, and sent by SendMail. bob reads a REPLY with alice's answer.
    EXPECT_TRUE(mailsOf(u"bob"_s, tag).isEmpty());
    ControllerServices::install(std::make_shared<CalendarSyncServices>());
    const auto itemIds = syncCalendarUntilStored(uids);
    ASSERT_EQ(itemIds.size(), 3u);
    std::vector<store::ManagedObjectID> queued;
    SendCalendarNotificationMail::setOutboxSubmission(
        [&queued](const store::ManagedObjectID& id) { queued.push_back(id); });
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    for (const auto& a : kAnswers) {
        const auto item = CalendarItem::findBaseOrNormalMeetingForUidAccount(uids.at(a.status - 1), account);
        ASSERT_TRUE(item);
        const CalendarOperationParam reply{0, static_cast<qint32>(a.status)};
        const auto message =
            SendCalendarNotificationMail::messageItemForCalendarOperation(reply, item, context);
        ASSERT_TRUE(message);
        for (const auto& attendee : item->attendees()) {
            if (attendee->emailAddress() && attendee->emailAddress()->emailAddress() == sogo::kAddress)
                attendee->setAttendeeStatus(a.status == 1 ? 3 : a.status == 2 ? 2 : 4);
        }
        SendCalendarNotificationMail::postMessage(
            message,
            ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(*item, reply,
                                                                                      std::nullopt),
            context);
    }
    ASSERT_EQ(queued.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(sendQueued(queued));
    QJsonArray replies;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            replies = mailsOf(u"bob"_s, tag);
            return replies.size() >= 3;
        },
        60));
    for (const auto& a : kAnswers) {
        SCOPED_TRACE(a.partstat);
        const QString word = ICSWriter::meetingResponseStatusAsString(a.status);
        const QString subject = word + u": "_s + tag + u" invitation "_s + QString::number(a.status);
        bool found = false;
        for (const auto& value : replies) {
            const auto mail = value.toObject();
            if (mail[u"subject"_s].toString() != subject)
                continue;
            found = true;
            EXPECT_EQ(mail[u"to"_s].toArray().at(0).toString(), u"bob@example.test"_s);
            const auto parts = mail[u"calendar"_s].toArray();
            ASSERT_EQ(parts.size(), 1);
            const auto part = parts.at(0).toObject();
            EXPECT_EQ(part[u"method"_s].toString(), u"REPLY"_s);
            EXPECT_EQ(part[u"method_param"_s].toString().toUpper(), u"REPLY"_s);
            EXPECT_EQ(part[u"attendees"_s].toObject()[u"alice@example.test"_s].toString(),
                      QString::fromLatin1(a.partstat));
        }
        EXPECT_TRUE(found) << subject.toStdString();
    }
}

// 14.0: an answer on a synced calendar meeting changes the local item (no request), and the next
// calendar Sync carries it to the server.
TEST_F(MeetingsSogo, AnswersOnTheCalendarBelow141TravelWithTheNextSync) {
    ASSERT_NO_FATAL_FAILURE(setUpAccount(u"14.0"_s));
    ControllerServices::install(std::make_shared<CalendarSyncServices>());
    for (const auto& a : kAnswers) {
        const QString uid = tag + u"-cal-"_s + QString::number(a.status);
        uids.append(uid);
        meetingsTool({u"put"_s, uid, tag + u" meeting "_s + QString::number(a.status),
                      u"2027-07-0"_s + QString::number(a.status) + u"T09:00:00Z"_s});
    }
    // The first Sync of the folder gets its key, the next ones bring the meetings.
    auto itemIds = syncCalendarUntilStored(uids);
    ASSERT_EQ(itemIds.size(), 3u);
    for (const auto& a : kAnswers) {
        SCOPED_TRACE(a.partstat);
        const QString uid = tag + u"-cal-"_s + QString::number(a.status);
        EXPECT_EQ(answer(a.status, calendarId, itemIds[uid], uid), std::nullopt);
        const auto context = ManagedObjectContextUtils::createContext();
        const auto item = CalendarItem::findBaseOrNormalMeetingForUidAccount(
            uid, TKExchangeAccount::findWithAccountId(accountId, context));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isModifiedValue());
        if (a.status == 3) {
            EXPECT_TRUE(item->isMarkedForDeleteValue());
            EXPECT_EQ(item->responseTypeValue(), 4);
        } else {
            EXPECT_EQ(item->busyStatusValue(), a.status == 1 ? 2 : 1);
        }
    }
    EXPECT_TRUE(testsupport::loggedLinesContaining(u"Sending async meeting response"_s).empty());
    // The Sync carries the three changes: the declined meeting leaves alice's calendar, the server
    // reads the other two as her answers, and bob's copy as organiser shows them.
    sync(calendarId);
    EXPECT_TRUE(calendarEvent(tag + u"-cal-3"_s).isEmpty())
        << "the declined meeting is still in the calendar";
    for (const auto& a : kAnswers) {
        if (a.status == 3)
            continue;
        SCOPED_TRACE(a.partstat);
        const QString uid = tag + u"-cal-"_s + QString::number(a.status);
        EXPECT_EQ(calendarEvent(uid)[u"attendees"_s].toObject()[u"alice@example.test"_s].toString(),
                  QString::fromLatin1(a.partstat));
        EXPECT_EQ(calendarEvent(uid, u"bob"_s)[u"attendees"_s].toObject()[u"alice@example.test"_s].toString(),
                  QString::fromLatin1(a.partstat));
    }
}

// The meeting response mail of the calendar (what a notification answer or the answering screen
// queues), made in a context other than its meeting's, reaches bob with a REPLY naming alice alone
// with her answer: for a meeting synced from alice's calendar, and for bob's invitation mail synced
// to her Inbox (its meeting request stored with the message, made into a calendar item as the
// notification answer does).
TEST_F(MeetingsSogo, TheResponseMailReachesTheOrganiserWithTheReply) {
    ASSERT_NO_FATAL_FAILURE(setUpAccount(u"14.1"_s));
    ControllerServices::install(std::make_shared<CalendarSyncServices>());
    sync(inboxId);
    const QString calendarUid = tag + u"-reply-cal"_s;
    const QString calendarSubject = tag + u" roadmap"_s;
    const QString mailUid = tag + u"-reply-mail"_s;
    const QString mailSubject = tag + u" retro"_s;
    uids << calendarUid << mailUid;
    meetingsTool({u"put"_s, calendarUid, calendarSubject, u"2027-09-06T09:00:00Z"_s});
    meetingsTool({u"invite"_s, mailUid, mailSubject, u"2027-09-07T09:00:00Z"_s});
    ASSERT_EQ(syncCalendarUntilStored({calendarUid}).size(), 1u);
    ASSERT_FALSE(waitForMessage(mailSubject).isEmpty());

    const auto itemContext = ManagedObjectContextUtils::createContext();
    const auto fromCalendar = CalendarItem::findBaseOrNormalMeetingForUidAccount(
        calendarUid, TKExchangeAccount::findWithAccountId(accountId, itemContext));
    ASSERT_TRUE(fromCalendar);
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = store::key(_MessageItemAttributes::subject) == mailSubject;
    const auto invitation = StoreLog::fetchFirst<MessageItem>(itemContext, request);
    ASSERT_TRUE(invitation);
    const auto fromMail =
        CalendarItem::calendarItemFromMessageItemManagedObjectContext(*invitation, itemContext);
    ASSERT_TRUE(fromMail);
    EXPECT_EQ(fromMail->uid(), mailUid);
    ASSERT_TRUE(fromMail->organizer());
    EXPECT_EQ(fromMail->organizer()->emailAddress(), u"bob@example.test"_s);

    struct Case {
        CalendarItemPtr item;
        qint64 status;
        QString subject;
        QString uid;
        const char* partstat;
    };
    const Case cases[] = {{fromCalendar, 2, u"Tentative: "_s + calendarSubject, calendarUid, "TENTATIVE"},
                          {fromMail, 1, u"Accepted: "_s + mailSubject, mailUid, "ACCEPTED"}};
    const auto mailContext = ManagedObjectContextUtils::createContext();
    std::vector<store::ManagedObjectID> queued;
    for (const auto& c : cases) {
        const auto message = MailModelServices::calendar().createMeetingResponseMessage(
            c.status, c.item, c.item->instanceIdAsDate().has_value(), mailContext);
        ASSERT_TRUE(message);
        ASSERT_TRUE(mailContext->save().ok());
        queued.push_back(message->objectID());
    }
    ASSERT_NO_FATAL_FAILURE(sendQueued(queued));

    std::map<QString, QJsonObject> bySubject;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (const auto& value : mailsOf(u"bob"_s, tag))
                bySubject[value.toObject()[u"subject"_s].toString()] = value.toObject();
            return bySubject.count(cases[0].subject) && bySubject.count(cases[1].subject);
        },
        60));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        const auto reply = bySubject[c.subject];
        EXPECT_EQ(reply[u"to"_s].toArray(), QJsonArray{u"bob@example.test"_s});
        const auto parts = reply[u"calendar"_s].toArray();
        ASSERT_EQ(parts.size(), 1);
        const auto part = parts.at(0).toObject();
        EXPECT_EQ(part[u"filename"_s].toString(), u"meeting.ics"_s);
        EXPECT_EQ(part[u"method"_s].toString(), u"REPLY"_s);
        EXPECT_EQ(part[u"method_param"_s].toString().toUpper(), u"REPLY"_s);
        EXPECT_EQ(part[u"uids"_s].toArray(), QJsonArray{c.uid});
        EXPECT_EQ(part[u"attendees"_s].toObject(),
                  (QJsonObject{{u"alice@example.test"_s, QString::fromLatin1(c.partstat)}}));
    }
}

// The organiser's mails reach the attendee with a "meeting.ics" part of their own method, listing
// the attendees, typed with that method.
TEST_F(MeetingsSogo, MeetingMailsReachTheAttendeeWithTheirOwnMethod) {
    ASSERT_NO_FATAL_FAILURE(setUpAccount(u"14.1"_s));
    std::vector<store::ManagedObjectID> queued;
    SendCalendarNotificationMail::setOutboxSubmission(
        [&queued](const store::ManagedObjectID& id) { queued.push_back(id); });
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    const auto item = CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(
        account, Folder::findExistingFolderWithId(calendarId, accountId, context));
    ASSERT_TRUE(item);
    const QString uid = item->uid();
    item->setSubject(tag + u" planning"_s);
    item->setStart(fnd::Date::fromMSecsSinceEpoch(
        QDateTime::fromString(u"2027-08-02T09:00:00Z"_s, Qt::ISODate).toMSecsSinceEpoch()));
    item->setEnd(item->start()->addingTimeInterval(3600));
    item->setMeetingStatus(1);
    AttendeeItem::createWithAddress(u"bob@example.test"_s, u"Bob"_s, 1, 0, context)->setCalendarItem(item);
    ASSERT_TRUE(context->save().ok());

    SendCalendarNotificationMail::postNotificationEmailForAddedMeeting(item, context);
    item->setSubject(tag + u" planning moved"_s);
    SendCalendarNotificationMail::postNotificationEmailForEditedMeeting(item, std::nullopt, context);
    SendCalendarNotificationMail::postNotificationEmailForCancelledMeeting(item, std::nullopt, context);
    ASSERT_EQ(queued.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(sendQueued(queued));
    QJsonArray received;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            received = mailsOf(u"bob"_s, tag);
            return received.size() >= 3;
        },
        60));
    std::map<QString, QJsonObject> bySubject;
    for (const auto& value : received)
        bySubject[value.toObject()[u"subject"_s].toString()] = value.toObject();
    const std::vector<std::pair<QString, QString>> expected = {
        {tag + u" planning"_s, u"REQUEST"_s},
        {tag + u" planning moved"_s, u"REQUEST"_s},
        {u"Canceled: "_s + tag + u" planning moved"_s, u"CANCEL"_s},
    };
    for (const auto& [subject, method] : expected) {
        SCOPED_TRACE(subject.toStdString());
        ASSERT_TRUE(bySubject.count(subject));
        const auto mail = bySubject[subject];
        EXPECT_EQ(mail[u"to"_s].toArray().at(0).toString(), u"bob@example.test"_s);
        const auto parts = mail[u"calendar"_s].toArray();
        ASSERT_EQ(parts.size(), 1);
        const auto part = parts.at(0).toObject();
        EXPECT_EQ(part[u"filename"_s].toString(), u"meeting.ics"_s);
        EXPECT_EQ(part[u"method"_s].toString(), method);
        EXPECT_EQ(part[u"method_param"_s].toString().toUpper(), method);
        EXPECT_TRUE(part[u"attendees"_s].toObject().contains(u"bob@example.test"_s));
        EXPECT_EQ(part[u"uids"_s].toArray().at(0).toString(), uid);
    }
}

} // namespace meetings_sogo_test
