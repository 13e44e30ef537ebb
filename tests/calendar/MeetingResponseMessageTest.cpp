// The meeting response mail on a real store: made in another context than the item's (as the
// notification answers do), to the organiser, with the answer in its subject and state, and its
// "meeting.ics" REPLY read back by python3-icalendar and by libical; an occurrence answered
// through its series with a RECURRENCE-ID; the series missing; what makes no mail.
#include "calendar/MeetingResponseMessage.h"

#include "CalendarTestSupport.h"
#include "LogCapture.h"
#include "PeerProcess.h"
#include "TestSupport.h"
#include "activesync/elements/EmailParser.h"
#include "calendar/AttendeeItem.h"
#include "calendar/CalendarItem.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/MeetingRecurrence.h"
#include "mail/FileAttachment.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <libical/ical.h>

using namespace Qt::StringLiterals;

namespace meeting_response_message_test {

namespace {

// What libical reads of a reply: the method, the first event's UID and RECURRENCE-ID (seconds,
// 0 when absent), and each attendee as "address PARTSTAT".
struct LibicalReply {
    QString method;
    QString uid;
    qint64 recurrenceId = 0;
    QStringList attendees;
};

LibicalReply readWithLibical(const QByteArray& text) {
    LibicalReply out;
    icalcomponent* root = icalparser_parse_string(text.constData());
    if (!root)
        return out;
    if (const char* method = icalproperty_method_to_string(icalcomponent_get_method(root)))
        out.method = QString::fromUtf8(method);
    if (icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT)) {
        if (const char* uid = icalcomponent_get_uid(event))
            out.uid = QString::fromUtf8(uid);
        if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
            out.recurrenceId = static_cast<qint64>(icaltime_as_timet_with_zone(
                icalcomponent_get_recurrenceid(event), icaltimezone_get_utc_timezone()));
        }
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
            const char* partstat = icalproperty_get_parameter_as_string(p, "PARTSTAT");
            out.attendees << QString::fromUtf8(icalproperty_get_attendee(p)) + u' ' +
                                 QString::fromUtf8(partstat ? partstat : "");
        }
    }
    icalcomponent_free(root);
    return out;
}

class MeetingResponseMessageTest : public calendartest::CalendarStoreTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(setUpStore());
        account_->setEasVersion(u"14.1"_s);
        ASSERT_TRUE(context_->save().ok());
    }

    CalendarItemPtr meeting(const store::ManagedObjectContextPtr& context, const QString& uid,
                            const QString& subject) {
        auto item = CalendarItem::insertInManagedObjectContext(context);
        item->setItemId(u"srv-"_s + uid);
        item->setUid(uid);
        item->setSubject(subject);
        item->setStart(calendartest::utc("2027-05-03T09:00:00Z"));
        item->setEnd(calendartest::utc("2027-05-03T10:00:00Z"));
        item->setExchangeAccount(TKExchangeAccount::findWithAccountId(account_->accountId(), context));
        item->setFolder(
            Folder::findExistingFolderWithId(calendar_->folderId(), account_->accountId(), context));
        item->setMeetingStatus(3);
        item->setOrganizer(
            MessageEmailAddress::createWithEmailAddress(u"boss@example.test"_s, u"The Boss"_s, context));
        AttendeeItem::createWithAddress(u"ann@example.test"_s, u"Ann"_s, 1, 3, context)
            ->setCalendarItem(item);
        return item;
    }

    // The one "meeting.ics" part of the message and its text.
    QByteArray calendarPart(const MessageItem& message) {
        const auto attachments = message.fileAttachments();
        EXPECT_EQ(attachments.size(), 1u);
        if (attachments.size() != 1)
            return {};
        const auto& part = *attachments.begin();
        EXPECT_EQ(part->displayName(), u"meeting.ics"_s);
        EXPECT_EQ(part->mimeType(), u"text/calendar; method=REPLY"_s);
        QFile file(part->absoluteFilePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << part->absoluteFilePath().toStdString();
        return file.readAll();
    }

    QJsonObject readWithPython(const QByteArray& text) {
        const QString path = documents_.filePath(u"reply.ics"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const auto run = testsupport::runProgram(
            {u"/usr/bin/python3"_s, testsupport::testDataPath(u"calendar/ics_tool.py"_s), u"read"_s, path});
        EXPECT_TRUE(run && run->exitCode == 0) << (run ? run->errors.toStdString() : "python3 did not run");
        return run ? QJsonDocument::fromJson(run->output).object() : QJsonObject();
    }
};

} // namespace

// Each answer to a single meeting the account is invited to, made in a context of its own: the mail
// goes to the organiser alone and carries the account's own attendee with the answer.
TEST_F(MeetingResponseMessageTest, EachAnswerGoesToTheOrganiserWithItsReply) {
    struct Case {
        qint64 status;
        const char16_t* subject;
        const char16_t* partstat;
    };
    const Case cases[] = {{1, u"Accepted: Budget; review", u"ACCEPTED"},
                          {2, u"Tentative: Budget; review", u"TENTATIVE"},
                          {3, u"Declined: Budget; review", u"DECLINED"}};
    const auto item = meeting(context_, u"uid-single@example.test"_s, u"Budget; review"_s);
    item->setClassificationHeader(u"OFFICIAL"_s);
    item->setReminderMinutesBeforeStart(u"15"_s);
    // The account's own attendee, under its address written in capitals.
    AttendeeItem::createWithAddress(u"ME@example.test"_s, u"Me Myself"_s, 2, 0, context_)
        ->setCalendarItem(item);
    ASSERT_TRUE(context_->save().ok());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const auto worker = ManagedObjectContextUtils::createContext();
        const auto message = MeetingResponseMessage::create(c.status, item, false, worker);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->managedObjectContext(), worker);
        ASSERT_TRUE(message->exchangeAccount());
        EXPECT_EQ(message->exchangeAccount()->managedObjectContext(), worker); // re-read there
        EXPECT_EQ(message->exchangeAccount()->accountId(), account_->accountId());
        EXPECT_EQ(message->subject(), QString::fromUtf16(c.subject));
        const auto to = message->toRecipients();
        ASSERT_EQ(to.size(), 1u);
        EXPECT_EQ((*to.begin())->emailAddress(), u"boss@example.test"_s);
        EXPECT_EQ((*to.begin())->displayName(), u"The Boss"_s);
        EXPECT_EQ(message->emailClassification(), u"OFFICIAL"_s);
        EXPECT_EQ(message->meetingResponseTypeValue(), c.status + 1);

        const QByteArray ics = calendarPart(*message);
        const QJsonObject python = readWithPython(ics);
        EXPECT_EQ(python[u"method"_s].toString(), u"REPLY"_s);
        EXPECT_EQ(python[u"uid"_s].toString(), u"uid-single@example.test"_s);
        EXPECT_EQ(python[u"summary"_s].toString(), u"Budget; review"_s);
        EXPECT_EQ(python[u"organizer"_s].toString(), u"mailto:boss@example.test"_s);
        EXPECT_EQ(python[u"recurrence_id"_s].toString(), u""_s);
        // Only the one answering, with the answer; nobody else's status and no alarm.
        const QJsonArray attendees = python[u"attendees"_s].toArray();
        ASSERT_EQ(attendees.size(), 1);
        EXPECT_EQ(attendees[0].toArray()[0].toString(), u"mailto:ME@example.test"_s);
        EXPECT_EQ(attendees[0].toArray()[1].toString(), u"Me Myself"_s);
        EXPECT_EQ(attendees[0].toArray()[2].toString(), QString::fromUtf16(c.partstat));
        EXPECT_FALSE(ics.contains("VALARM"));

        const auto lib = readWithLibical(ics);
        EXPECT_EQ(lib.method, u"REPLY"_s);
        EXPECT_EQ(lib.uid, u"uid-single@example.test"_s);
        EXPECT_EQ(lib.recurrenceId, 0);
        EXPECT_EQ(lib.attendees, QStringList{u"mailto:ME@example.test "_s + QString::fromUtf16(c.partstat)});

        // The mail saves with its context: every row it refers to lives there.
        EXPECT_TRUE(worker->save().ok());
    }
}

// An occurrence, as a notification answer has it (an unsaved item in another context): the reply
// of its series with the occurrence's RECURRENCE-ID and times; the account, not among the
// series' attendees, answers under its primary address. Without the series in the store the part
// is empty and the failure is logged.
TEST_F(MeetingResponseMessageTest, AnOccurrenceIsAnsweredThroughItsSeries) {
    const auto series = meeting(context_, u"uid-series@example.test"_s, u"Weekly sync"_s);
    auto recurrence = MeetingRecurrence::createWithCalendarItem(series, context_);
    recurrence->setMeetingReccurrenceType(1);
    recurrence->setInterval(1);
    recurrence->setDayOfWeek(2);
    recurrence->setOccurences(10);
    ASSERT_TRUE(context_->save().ok());

    const auto worker = ManagedObjectContextUtils::createContext();
    const auto occurrence = meeting(worker, u"uid-series@example.test"_s, u"Weekly sync (moved room)"_s);
    occurrence->setStart(calendartest::utc("2027-05-17T09:00:00Z"));
    occurrence->setEnd(calendartest::utc("2027-05-17T10:00:00Z"));
    occurrence->setInstanceIdAsDate(calendartest::utc("2027-05-17T09:00:00Z"));

    const auto message = MeetingResponseMessage::create(3, occurrence, true, context_);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->subject(), u"Declined: Weekly sync (moved room)"_s);
    const QByteArray ics = calendarPart(*message);
    const QJsonObject python = readWithPython(ics);
    EXPECT_EQ(python[u"method"_s].toString(), u"REPLY"_s);
    EXPECT_EQ(python[u"uid"_s].toString(), u"uid-series@example.test"_s);
    EXPECT_EQ(python[u"recurrence_id"_s].toString(), u"2027-05-17T09:00:00Z"_s);
    EXPECT_EQ(python[u"start"_s].toString(), u"2027-05-17T09:00:00Z"_s);
    EXPECT_EQ(python[u"end"_s].toString(), u"2027-05-17T10:00:00Z"_s);
    EXPECT_EQ(python[u"rrule"_s].toString(), u""_s);
    const QJsonArray attendees = python[u"attendees"_s].toArray();
    ASSERT_EQ(attendees.size(), 1);
    EXPECT_EQ(attendees[0].toArray()[0].toString(), u"mailto:me@example.test"_s);
    EXPECT_EQ(attendees[0].toArray()[2].toString(), u"DECLINED"_s);
    const auto lib = readWithLibical(ics);
    EXPECT_EQ(lib.method, u"REPLY"_s);
    EXPECT_EQ(lib.uid, u"uid-series@example.test"_s);
    EXPECT_EQ(lib.recurrenceId, calendartest::utc("2027-05-17T09:00:00Z").msecsSinceEpoch() / 1000);
    EXPECT_EQ(lib.attendees, QStringList{u"mailto:me@example.test DECLINED"_s});
    EXPECT_TRUE(context_->save().ok());

    // An occurrence of a series the store does not hold.
    const auto stray = meeting(worker, u"uid-unknown@example.test"_s, u"Stray"_s);
    stray->setInstanceIdAsDate(calendartest::utc("2027-05-17T09:00:00Z"));
    const auto orphan = MeetingResponseMessage::create(1, stray, true, context_);
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->subject(), u"Accepted: Stray"_s);
    EXPECT_TRUE(calendarPart(*orphan).isEmpty());
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  u"Responding an occurrence for which base meeting not found in DB!!!"_s)
                  .size(),
              1u);
}

// The meeting request of a synced invitation mail, stored by the calendar's side of the mail model
// (again on a later change, still one row), is what the notification answer turns into a calendar
// item and answers; the message is found again by UID and occurrence.
TEST_F(MeetingResponseMessageTest, TheRequestOfASyncedInvitationIsStoredAndAnswered) {
    CalendarModelServices::installMailModelServices();
    const auto restore = qScopeGuard([] { MailModelServices::setCalendar(nullptr); });
    const auto inbox = Folder::createFolderWithDisplayName(u"Inbox"_s, u"inbox"_s, u"0"_s, FolderTypeInbox,
                                                           u"1"_s, account_);
    struct Case {
        const char16_t* organizer;
        const char16_t* recurrenceId;
        const char16_t* expectedAddress;
        const char16_t* expectedName;
        std::optional<fnd::Date> expectedInstance;
    };
    const Case cases[] = {
        {u"\"Boss, The\" <boss@example.test>", u"", u"boss@example.test", u"Boss, The", std::nullopt},
        {u"boss@example.test", u"20270517T090000Z", u"boss@example.test", u"boss@example.test",
         calendartest::utc("2027-05-17T09:00:00Z")},
        {u"Boss <boss@example.test>", u"2027-05-24T09:00:00.000Z", u"boss@example.test", u"Boss",
         calendartest::utc("2027-05-24T09:00:00Z")},
        {u"Boss <boss@example.test>", u"not a date", u"boss@example.test", u"Boss", std::nullopt},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(number);
        const QString uid = u"uid-invite-"_s + QString::number(++number);
        auto message = MessageItem::insertInManagedObjectContext(context_);
        message->setItemId(u"mail-"_s + uid);
        message->setSubject(u"Invite "_s + QString::number(number));
        message->setItemClass(u"IPM.Schedule.Meeting.Request"_s);
        message->setExchangeAccount(account_);
        message->setParentFolder(inbox);
        auto request = std::make_shared<EmailMeetingRequestParser>();
        request->globalObjId = uid;
        request->startTime = calendartest::utc("2027-05-17T09:00:00Z");
        request->endTime = calendartest::utc("2027-05-17T10:00:00Z");
        request->organizer = QString::fromUtf16(c.organizer);
        request->recurrenceId = QString::fromUtf16(c.recurrenceId);
        request->location = u"Room 7"_s;
        request->responseRequested = 1;
        request->busyStatus = 1;
        // Stored twice (an Add, then a Change): one row, the later values.
        MailModelServices::calendar().setMeetingRequest(*message,
                                                        std::make_shared<EmailMeetingRequestParser>());
        MailModelServices::calendar().setMeetingRequest(*message, request);
        ASSERT_TRUE(context_->save().ok());
        auto rows = store::FetchRequest::withEntityName(EmailMeetingRequestItem::entityName());
        rows.predicate = store::key(_EmailMeetingRequestItemRelationships::messageItem) ==
                         std::static_pointer_cast<store::ManagedObject>(message);
        EXPECT_EQ(context_->countForFetchRequest(rows).valueOr(0), 1);

        // As the notification answer does: the item in a worker context, the mail in the main one.
        const auto worker = ManagedObjectContextUtils::createContext();
        const auto mine =
            std::dynamic_pointer_cast<MessageItem>(worker->existingObjectWithID(message->objectID()));
        ASSERT_TRUE(mine);
        const auto item = CalendarItem::calendarItemFromMessageItemManagedObjectContext(*mine, worker);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->uid(), uid);
        EXPECT_TRUE(item->isResponseRequestedValue());
        EXPECT_EQ(item->instanceIdAsDate(), c.expectedInstance);
        ASSERT_TRUE(item->organizer());
        EXPECT_EQ(item->organizer()->emailAddress(), QString::fromUtf16(c.expectedAddress));
        EXPECT_EQ(item->organizer()->displayName(), QString::fromUtf16(c.expectedName));
        EXPECT_EQ(MessageItem::findMessageItemNotifyingMeetingWithUid(uid, c.expectedInstance,
                                                                      account_->accountId(), context_),
                  message);
        const auto response = MailModelServices::calendar().createMeetingResponseMessage(
            1, item, item->instanceIdAsDate().has_value(), context_);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->subject(), u"Accepted: Invite "_s + QString::number(number));
        ASSERT_EQ(response->toRecipients().size(), 1u);
        EXPECT_EQ((*response->toRecipients().begin())->emailAddress(), u"boss@example.test"_s);
        ASSERT_TRUE(context_->save().ok());
        // The message goes away (a server delete): its request goes with it.
        if (number == 1) {
            context_->deleteObject(message);
            ASSERT_TRUE(context_->save().ok());
            auto all = store::FetchRequest::withEntityName(EmailMeetingRequestItem::entityName());
            EXPECT_EQ(context_->countForFetchRequest(all).valueOr(-1), 0);
        }
    }
    auto all = store::FetchRequest::withEntityName(EmailMeetingRequestItem::entityName());
    EXPECT_EQ(context_->countForFetchRequest(all).valueOr(0), 3);
}

// No mail for a status outside 1 to 3, an organiser without address, no item or an item without
// account; nothing is left in the context.
TEST_F(MeetingResponseMessageTest, WhatMakesNoMail) {
    const auto good = meeting(context_, u"uid-good"_s, u"Good"_s);
    const auto noOrganizer = meeting(context_, u"uid-no-organizer"_s, u"No organizer"_s);
    noOrganizer->organizer()->setEmailAddress(u"  "_s);
    const auto noAccount = meeting(context_, u"uid-no-account"_s, u"No account"_s);
    noAccount->setExchangeAccount(nullptr);
    ASSERT_TRUE(context_->save().ok());
    const std::pair<qint64, CalendarItemPtr> cases[] = {{0, good},        {4, good},      {-1, good},
                                                        {1, noOrganizer}, {1, noAccount}, {1, nullptr}};
    const auto worker = ManagedObjectContextUtils::createContext();
    for (const auto& [status, item] : cases) {
        SCOPED_TRACE(status);
        EXPECT_FALSE(MeetingResponseMessage::create(status, item, false, worker));
    }
    EXPECT_FALSE(worker->hasChanges());
    EXPECT_FALSE(MeetingResponseMessage::create(1, good, false, nullptr));
}

} // namespace meeting_response_message_test
