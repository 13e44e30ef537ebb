// The calendar model on a real store: the change set and Sync request of a calendar folder (checked
// through libwbxml2), the conversion into meeting value objects, items filled from a synced reply,
// stored occurrences with their exceptions, delete marks, validation and the recurrence editor's
// question.
#include "CalendarTestSupport.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/commands/SyncResponse.h"
#include "calendar/CalendarItem.h"
#include "calendar/CalendarSyncRequestBuilder.h"
#include "calendar/CalendarUtils.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/NativeCalendarManager.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "util/UserDefaultsTKUtils.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>
#include <mutex>

using namespace Qt::StringLiterals;

namespace calendar_model_test {

namespace {

using calendartest::utc;

// Works in a single context, with one account and its calendar folder. Protocol version 16.0 is
// the starting point because the shape of the change set depends on it, and the filter value 4 is
// expected again in the request.
class CalendarModelTest : public calendartest::CalendarStoreTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(setUpStore());
        account_->setEasVersion(u"16.0"_s);
        account_->setCalendarSyncFilter(u"4"_s);
        ASSERT_TRUE(context_->save().ok());
    }

    // Makes a one-hour event in context_ without saving it. An empty item id stands for an event
    // the server does not know yet; the caller then gives it a client id.
    CalendarItemPtr item(const QString& itemId, const char* start = "2024-03-05T09:00:00Z") {
        auto i = CalendarItem::insertInManagedObjectContext(context_);
        i->setItemId(itemId);
        i->setUid(u"uid-"_s + itemId);
        i->setSubject(u"Subject of "_s + itemId);
        i->setStart(utc(start));
        i->setEnd(utc(start).addingTimeInterval(3600));
        i->setExchangeAccount(account_);
        i->setFolder(calendar_);
        return i;
    }
};

} // namespace

TEST_F(CalendarModelTest, FolderChangesBecomeTheSyncRequest) {
    // The items below cover the kinds of change a folder can send: a modified series with a
    // modified exception, a new item, a deleted item and a deleted occurrence, plus rows that must
    // not be sent.
    auto edited = item(u"srv-1"_s);
    edited->setIsModified(true);
    auto recurrence = MeetingRecurrence::createWithCalendarItem(edited, context_);
    recurrence->setMeetingReccurrenceType(1);
    recurrence->setDayOfWeek(4);
    auto changed = MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(
        utc("2024-03-12T09:00:00Z"), edited);
    changed->setSubject(u"Moved"_s);
    // The flag on the exception itself decides whether it is sent on its own. The one created next
    // has no flag and stays out of the change list, although its series is modified.
    changed->setIsModified(true);
    MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(utc("2024-03-19T09:00:00Z"), edited);

    auto added = item(QString());
    added->setClientId(u"c-1"_s);
    auto deletable = item(u"srv-2"_s);
    deletable->setIsMarkedForDelete(true);
    // The delete mark together with the exception flag and the instance date makes this the
    // removal of a single occurrence. It has to leave as an instance of srv-3, not as the deletion
    // of srv-3.
    auto occurrence = item(u"srv-3"_s, "2017-03-01T09:00:00Z");
    occurrence->setInstanceIdAsDate(utc("2017-03-01T09:00:00Z"));
    occurrence->setIsException(true);
    occurrence->setIsMarkedForDelete(true);
    item(u"srv-4"_s); // untouched
    ASSERT_TRUE(context_->save());

    // Preset to true, so the check below proves that the builder writes false.
    bool more = true;
    const SyncCalendarRequest request = CalendarSyncRequestBuilder::
        buildSyncRequestForCalendarFolderWindowSizeMaxAllowedChangeCommandsHasMoreChanges(calendar_, 25, 200,
                                                                                          &more);
    EXPECT_FALSE(more);
    ASSERT_EQ(request.changedMeetings.size(), 1);
    EXPECT_EQ(request.changedMeetings[0].itemId, u"srv-1"_s);
    ASSERT_EQ(request.addedMeetings.size(), 1);
    // The item has no server id, so its client id takes that place in the request.
    EXPECT_EQ(request.addedMeetings[0].itemId, u"c-1"_s);
    EXPECT_EQ(request.deletedMeetingsServerIds, QStringList{u"srv-2"_s});
    ASSERT_EQ(request.changedExceptions.size(), 1); // only the modified one
    // The exception is addressed by the item id of its series plus its original start, 12 March at
    // 09:00, in compact UTC form.
    EXPECT_EQ(request.changedExceptions[0].itemId, u"srv-1"_s);
    EXPECT_EQ(request.changedExceptions[0].instanceIdAsString, u"20240312T090000Z"_s);
    EXPECT_EQ(request.changedExceptions[0].meetingException.subject, u"Moved"_s);
    ASSERT_EQ(request.deletedOccurrences.size(), 1);
    EXPECT_EQ(request.deletedOccurrences[0].instanceIdAsString, u"20170301T090000Z"_s);
    EXPECT_TRUE(request.clientShouldTakePrecendenceOnConflictWithServer);
    EXPECT_EQ(request.emailFormat, 0);
    // One change, one addition, one deletion, one exception and one deleted occurrence add up to
    // five.
    EXPECT_EQ(request.clientChangeCount(), 5u);

    // The bytes are decoded by libwbxml2 and not by the program's own reader, so an error shared
    // by writer and reader cannot hide. A fragment of several elements also pins their order, but
    // the order among the commands is left open.
    const auto xml = testsupport::wbxmlToXml(request.serializeRequest(16.0));
    ASSERT_TRUE(xml);
    for (const char16_t* expected :
         {u"<SyncKey>5</SyncKey><CollectionId>calendar</CollectionId>", u"<WindowSize>25</WindowSize>",
          u"<FilterType>4</FilterType><Conflict>0</Conflict>", u"<Add><ClientId>c-1</ClientId>",
          u"<Delete><ServerId>srv-2</ServerId></Delete>",
          u"<Change><ServerId>srv-1</ServerId><InstanceId "
          u"xmlns=\"AirSyncBase:\">20240312T090000Z</InstanceId>",
          u"<Delete><ServerId>srv-3</ServerId><InstanceId "
          u"xmlns=\"AirSyncBase:\">20170301T090000Z</InstanceId>"})
        EXPECT_TRUE(xml->contains(QStringView(expected)))
            << QString::fromUtf16(expected).toStdString() << "\n"
            << xml->toStdString();

    // Below 16.0 exceptions travel inside their meeting; a budget of 0 sends nothing and says so.
    account_->setEasVersion(u"14.1"_s);
    // Also shows that the window size may be left out and that the pointer for further changes may
    // be null.
    const SyncCalendarRequest older = CalendarSyncRequestBuilder::
        buildSyncRequestForCalendarFolderWindowSizeMaxAllowedChangeCommandsHasMoreChanges(
            calendar_, std::nullopt, 200, nullptr);
    EXPECT_TRUE(older.changedExceptions.isEmpty());
    EXPECT_TRUE(older.deletedOccurrences.isEmpty());
    ASSERT_EQ(older.changedMeetings.size(), 1);
    ASSERT_TRUE(older.changedMeetings[0].exceptions);
    // Both exceptions are sent here, the unmodified one too, because the meeting carries its
    // complete list.
    EXPECT_EQ(older.changedMeetings[0].exceptions->size(), 2);
    // The changes above are still pending, so a budget of 0 has to report that more remain. The
    // serialized request then holds no Commands element at all, not an empty one.
    const SyncCalendarRequest none = CalendarSyncRequestBuilder::
        buildSyncRequestForCalendarFolderWindowSizeMaxAllowedChangeCommandsHasMoreChanges(calendar_, 25, 0,
                                                                                          &more);
    EXPECT_TRUE(more);
    EXPECT_EQ(none.clientChangeCount(), 0u);
    EXPECT_FALSE(
        testsupport::wbxmlToXml(none.serializeRequest(14.1)).value_or(QString()).contains(u"<Commands>"));
}

TEST_F(CalendarModelTest, ConversionIntoMeetingValues) {
    auto meeting = item(u"srv-1"_s);
    // A bare event separates absent from zero: reminder, body and attendees have no value, while
    // sensitivity is sent as 0.
    auto plain = ActiveSyncMeetingCalendarItem::createActiveSyncMeetingFromCalendarItem(*meeting);
    EXPECT_FALSE(plain.reminder);
    EXPECT_EQ(plain.sensitivity, 0); // missing sensitivity is 0, not nil
    EXPECT_FALSE(plain.disallowNewTimeProposal);
    EXPECT_FALSE(plain.body);
    EXPECT_FALSE(plain.attendees);

    meeting->setReminderMinutesBeforeStart(u"15"_s);
    meeting->setSensitivity(u"2"_s);
    // The sense is turned round on conversion: not allowing proposals becomes a disallow value of
    // 1.
    meeting->setAllowNewTimeProposal(false);
    // The text is empty but the body row exists, so the conversion has to look at the content and
    // not just at whether notes are set.
    meeting->setMeetingNotes(BodyItem::createFromText(QString(u""_s), context_));
    meeting->setOrganizer(
        MessageEmailAddress::createWithEmailAddress(u"olga@example.test"_s, u"Olga"_s, context_));
    AttendeeItem::createWithAddress(u"ana@example.test"_s, u"Ana"_s, 1, 3, context_)
        ->setCalendarItem(meeting);
    auto full = ActiveSyncMeetingCalendarItem::createActiveSyncMeetingFromCalendarItem(*meeting);
    EXPECT_EQ(full.reminder, 15);
    EXPECT_EQ(full.sensitivity, 2);
    EXPECT_EQ(full.disallowNewTimeProposal, 1);
    EXPECT_FALSE(full.body); // empty notes send no body
    EXPECT_EQ(full.organizerEmail, u"olga@example.test"_s);
    ASSERT_TRUE(full.attendees && full.attendees->size() == 1);
    EXPECT_EQ(full.attendees->front().attendeeStatus, 3);

    // Exceptions: an appointment's without attendees gets an empty list, a meeting's none.
    auto appointment = MeetingException::insertInManagedObjectContext(context_);
    appointment->setMeetingStatus(0);
    auto meetingException = MeetingException::insertInManagedObjectContext(context_);
    meetingException->setMeetingStatus(1);
    const auto a = ActiveSyncMeetingCalendarItem::activeSyncMeetingExceptionFromException(*appointment);
    ASSERT_TRUE(a.attendees);
    EXPECT_TRUE(a.attendees->isEmpty());
    EXPECT_FALSE(
        ActiveSyncMeetingCalendarItem::activeSyncMeetingExceptionFromException(*meetingException).attendees);

    // A deleted occurrence: two minimal records for a Lotus Notes server, one full record otherwise.
    auto deleted = MeetingException::insertInManagedObjectContext(context_);
    deleted->setDeletedOccurrence(true);
    deleted->setExceptionOriginalStartTime(utc("2024-03-12T09:00:00Z"));
    deleted->setSubject(u"gone"_s);
    // The last argument is the server type, 1 for Lotus Notes. One exception goes in and two
    // records come out: the first carries the deleted flag, the second the original start, and the
    // subject is dropped. With type 0 the subject stays.
    const auto lotus =
        ActiveSyncMeetingCalendarItem::activeSyncMeetingExceptionsFromMeetingExceptionsActiveSyncServerType(
            {deleted}, 1);
    ASSERT_EQ(lotus.size(), 2);
    EXPECT_EQ(lotus[0].deleted, 1);
    EXPECT_EQ(lotus[1].exceptionStartTime, utc("2024-03-12T09:00:00Z"));
    EXPECT_TRUE(lotus[1].subject.isNull());
    const auto exchange =
        ActiveSyncMeetingCalendarItem::activeSyncMeetingExceptionsFromMeetingExceptionsActiveSyncServerType(
            {deleted}, 0);
    ASSERT_EQ(exchange.size(), 1);
    EXPECT_EQ(exchange[0].subject, u"gone"_s);
}

TEST_F(CalendarModelTest, SyncedAddFillsTheItemAndItsSeries) {
    // The fixture goes from XML through libwbxml2 into bytes and then through the response parser,
    // so the item is filled by the same path as a real reply.
    const QString xml = testsupport::readFixture(u"activesync/elements/calendar_items.xml"_s);
    const auto wbxml = testsupport::xmlToWbxml(xml);
    ASSERT_TRUE(wbxml);
    SyncResponse response(*wbxml, 16.0);
    response.parse();
    ASSERT_EQ(response.collections().size(), 1u);
    const auto& adds = response.collections()[0]->commands->addedCommands();
    ASSERT_EQ(adds.size(), 3u);
    // Creates the item together with its related rows: organiser, attendees, categories,
    // recurrence, exceptions, notes and location. They go into the store with the save further
    // down.
    auto series = CalendarItem::createCalendarItemFromActiveSyncAddCommandFolder(adds[0], calendar_);
    ASSERT_TRUE(series);
    EXPECT_EQ(series->itemId(), u"cal:1"_s);
    EXPECT_EQ(series->subject(), u"Planning"_s);
    EXPECT_EQ(series->reminderMinutesBeforeStart(), u"15"_s);
    EXPECT_EQ(series->sensitivity(), u"0"_s);
    EXPECT_EQ(series->responseType(), 1); // meeting status 1: the user organizes it
    EXPECT_EQ(series->allowNewTimeProposal(), false);
    ASSERT_TRUE(series->organizer());
    EXPECT_EQ(series->organizer()->emailAddress(), u"olga@example.test"_s);
    EXPECT_EQ(series->attendees().size(), 4u);
    EXPECT_EQ(series->categories().size(), 2u);
    ASSERT_TRUE(series->recurrence());
    EXPECT_EQ(series->recurrence()->interval(), 2);
    EXPECT_EQ(series->exceptions().size(), 2u);
    ASSERT_TRUE(series->meetingNotes());
    EXPECT_EQ(series->meetingNotes()->bodyType(), 2);
    ASSERT_TRUE(series->meetingLocation());
    EXPECT_EQ(series->meetingLocation()->displayName(), u"Room 4"_s);
    auto noReminder = CalendarItem::createCalendarItemFromActiveSyncAddCommandFolder(adds[1], calendar_);
    // A missing reminder is stored as the text "-1", which the label shows as "None". It must stay
    // apart from a real value such as the "15" of the first item.
    EXPECT_EQ(noReminder->reminderMinutesBeforeStart(), u"-1"_s);
    EXPECT_EQ(noReminder->reminderMinutesLabelText(), u"None"_s);
    ASSERT_TRUE(context_->save());
    // The uid look-up has to return the series itself, as the same object, since it runs in the
    // same context.
    EXPECT_EQ(CalendarItem::findBaseOrNormalMeetingForUidAccount(u"uid-1"_s, account_), series);
}

TEST_F(CalendarModelTest, StoredOccurrencesAndDeleteMarks) {
    // A weekly series that started a week ago, five times, its second occurrence deleted and its
    // third moved.
    const fnd::Date now = fnd::Date::now();
    // Integer division cuts the current time down to the whole hour before 168 hours are taken
    // off: at 10:42 the series starts at 10:00 seven days ago. Minutes, seconds and milliseconds
    // are gone, so the dates below can be compared exactly.
    const fnd::Date start =
        fnd::Date::fromMSecsSinceEpoch((now.msecsSinceEpoch() / 3600000 - 7 * 24) * 3600000);
    auto series = item(u"srv-9"_s);
    series->setStart(start);
    series->setEnd(start.addingTimeInterval(1800));
    // UTC has no clock changes, so the occurrences lie exactly 7 × 86400 seconds apart. In a zone
    // with summer time, the dates computed below could be an hour off.
    series->setTimeZoneId(u"UTC"_s);
    auto recurrence = MeetingRecurrence::createWithCalendarItem(series, context_);
    recurrence->setMeetingReccurrenceType(1);
    recurrence->setInterval(1);
    recurrence->setOccurences(5);
    const fnd::Date second = start.addingTimeInterval(7 * 86400);
    const fnd::Date third = start.addingTimeInterval(14 * 86400);
    MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(second, series)
        ->setDeletedOccurrence(true);
    auto moved = MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(third, series);
    // The new start lies an hour after the original one. The exception remains filed under the
    // original date, which is also the instance id of its occurrence.
    moved->setStartTime(third.addingTimeInterval(3600));
    moved->setSubject(u"Later"_s);
    // Besides saving, this brings the stored occurrences in line with the rule and its exceptions.
    // The exceptions have to be in place before the call, or the second date would be stored as
    // usual.
    ASSERT_TRUE(series->saveAndUpdate());

    const auto dates =
        CalendarItem::sortedOccurrenceDatesForBaseMeetingWithItemIdFolder(u"srv-9"_s, calendar_);
    // Five by the rule less the deleted one gives four. The moved occurrence comes directly after
    // the first because the second is gone, and it is listed by its new start.
    ASSERT_EQ(dates.size(), 4u);
    EXPECT_EQ(dates[0], start);
    EXPECT_EQ(dates[1], third.addingTimeInterval(3600));
    // The search uses the original date, not the moved start, and finds the occurrence with the
    // subject of the exception.
    auto movedOccurrence =
        CalendarItem::findOccurrenceWithInstanceIdAsDateUidAccount(third, u"uid-srv-9"_s, account_);
    ASSERT_TRUE(movedOccurrence);
    EXPECT_EQ(movedOccurrence->subject(), u"Later"_s);
    EXPECT_TRUE(movedOccurrence->isException());

    // Deleting one occurrence: a deleted-occurrence exception, the occurrence marked.
    auto first = CalendarItem::findOccurrenceWithInstanceIdAsDateUidAccount(start, u"uid-srv-9"_s, account_);
    ASSERT_TRUE(first);
    // Nothing is removed here. The call marks the occurrence and records the deletion as an
    // exception of the series, found below by its original start, which is what the next sync
    // needs.
    first->prepareForDeleteCommit();
    EXPECT_TRUE(first->isMarkedForDeleteValue());
    EXPECT_TRUE(first->isExceptionValue());
    auto exception = MeetingException::fetchMeetingExceptionWithOriginalStartTimeItemIdInFolder(
        start, u"srv-9"_s, calendar_);
    ASSERT_TRUE(exception);
    EXPECT_TRUE(exception->deletedOccurrenceValue());
    ASSERT_TRUE(context_->save());
    // Just the occurrence deleted above is counted. The second one, left out by its exception
    // before the occurrences were stored, adds nothing to send.
    EXPECT_EQ(
        CalendarItem::fetchDeletableExceptionOccurrencesWithAccountAndFolder(account_, calendar_).size(), 1u);

    // Deleting the series marks it and every stored occurrence.
    series->prepareForDeleteCommit();
    EXPECT_TRUE(series->isMarkedForDeleteValue());
    for (const auto& occurrence : CalendarItem::findAllOccurrencesWithServerIdAccount(u"srv-9"_s, account_))
        EXPECT_TRUE(occurrence->isMarkedForDeleteValue());
    // The series is counted once here, although its occurrences are marked too; those are kept out
    // of this query.
    EXPECT_EQ(
        CalendarItem::fetchDeletableBaseOrNormalCalendarItemsWithAccountAndFolder(account_, calendar_).size(),
        1u);
}

TEST_F(CalendarModelTest, ValidationAndTheRecurrenceEditorsQuestion) {
    // Several problems come back as one error with code 1560 that holds the separate errors under
    // NSDetailedErrors. A single problem is returned as itself, as code 4 shows for the event that
    // ends a minute before it starts. A valid item gives no error.
    auto empty = CalendarItem::insertInManagedObjectContext(context_);
    const auto several = empty->validateConsistency();
    ASSERT_TRUE(several);
    EXPECT_EQ(several->code(), 1560);
    EXPECT_EQ(several->userInfo().value(u"NSDetailedErrors"_s).toList().size(), 3);
    auto backwards = item(u"srv-5"_s);
    backwards->setEnd(backwards->start()->addingTimeInterval(-60));
    const auto one = backwards->validateConsistency();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->code(), 4);
    EXPECT_FALSE(item(u"srv-6"_s)->validateConsistency());

    // Weekly: interval 1 or 2 with exactly one weekday; asking never changes the rule.
    struct Case {
        std::optional<qint32> type;
        qint32 interval;
        qint32 days;
        bool supported;
    };
    // The weekday value is a bit mask: 4 has one bit set and is accepted with interval 1 or 2,
    // while 6 is 4 + 2, two weekdays, and is refused. Interval 3 is refused as well, and so is a
    // rule without a type.
    const Case cases[] = {{0, 1, 0, true},  {2, 1, 0, true},  {5, 1, 0, true},
                          {3, 1, 4, false}, {1, 1, 4, true},  {1, 2, 4, true},
                          {1, 3, 4, false}, {1, 1, 6, false}, {std::nullopt, 1, 0, false}};
    for (const Case& c : cases) {
        auto r = MeetingRecurrence::insertInManagedObjectContext(context_);
        r->setMeetingReccurrenceType(c.type);
        r->setInterval(c.interval);
        r->setDayOfWeek(c.days);
        EXPECT_EQ(r->isEditRecurrenceSupportedByTekuMail(), c.supported)
            << c.type.value_or(-1) << " " << c.interval;
        // The question must leave the rule alone: a refused interval of 3 still has to read 3
        // afterwards.
        EXPECT_EQ(r->interval(), c.interval);
    }
}

TEST_F(CalendarModelTest, DeviceCalendarsFromAVdir) {
    // root/personal (title "Personal")/home (title "Home") with a single event and a weekly one.
    const QDir root(documents_.filePath(u"vdir"_s));
    ASSERT_TRUE(QDir().mkpath(root.filePath(u"personal/home"_s)));
    // A directory without a calendar below it; the refresh must not turn it into a source.
    ASSERT_TRUE(QDir().mkpath(root.filePath(u"empty-source"_s)));
    // The assertion ends just this lambda, so a file that cannot be opened is reported here and
    // the rest of the test goes on.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The line break at the end of the file must not become part of the title; the other name file
    // has none.
    write(root.filePath(u"personal/displayname"_s), "Personal\n");
    write(root.filePath(u"personal/home/displayname"_s), "Home");
    // Dated from today because the fetch starts now. With the first one tomorrow, the fourth
    // weekly event is 22 days away and well inside the 60 days asked for.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    const QByteArray day = tomorrow.toString(u"yyyyMMdd"_s).toLatin1();
    write(root.filePath(u"personal/home/single.ics"_s),
          "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:s\r\nSUMMARY:Dentist\r\nDTSTART:" + day +
              "T100000Z\r\nDTEND:" + day + "T110000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // Uses bare line feeds and a named zone, while the file above has CRLF and UTC times; the
    // reader has to cope with both.
    write(root.filePath(u"personal/home/weekly.ics"_s),
          "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:w\nSUMMARY:Choir\nDTSTART;TZID=Europe/Berlin:" + day +
              "T190000\nDTEND;TZID=Europe/Berlin:" + day +
              "T210000\nRRULE:FREQ=WEEKLY;COUNT=4\nEND:VEVENT\nEND:VCALENDAR\n");
    // A file that is no calendar must not spoil the others: the five events are still expected.
    write(root.filePath(u"personal/home/broken.ics"_s), "not a calendar");
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    // The manager takes the directory from the defaults, so this has to be set before the first
    // refresh.
    defaults.setStringForKey(root.path(), QString::fromUtf16(NativeCalendarManager::kNativeCalendarRootKey));
    auto& manager = NativeCalendarManager::sharedInstance();

    // Not determined: nothing happens.
    manager.refreshNativeCalendarSourcesWithManagedObjectContext(context_);
    EXPECT_TRUE(
        NativeCalendarAccountSource::findAllNativeCalendarSourcesInManagedObjectContext(context_)->empty());

    // The refresh reads the stored access status on each call. The call before this one did
    // nothing because no decision was stored.
    defaults.setStringForKey(u"authorized"_s,
                             QString::fromUtf16(NativeCalendarManager::kNativeCalendarAccessStatusKey));
    manager.refreshNativeCalendarSourcesWithManagedObjectContext(context_);
    const auto sources =
        NativeCalendarAccountSource::findAllNativeCalendarSourcesInManagedObjectContext(context_);
    ASSERT_TRUE(sources && sources->size() == 1); // a source without calendars is left out
    EXPECT_EQ(sources->front()->title(), u"Personal"_s);
    ASSERT_EQ(sources->front()->calendars().size(), 1u);
    EXPECT_EQ(sources->front()->calendars().front()->title(), u"Home"_s);
    EXPECT_TRUE(sources->front()->enabled());

    bool answered = false;
    const fnd::Date now = fnd::Date::now();
    manager.fetchNativeCalendarEventsWithStartDateEndDate(now, now.addingTimeInterval(60.0 * 86400), context_,
                                                          [&](bool ok) { answered = ok; });
    EXPECT_TRUE(answered);
    const auto events = sources->front()->calendars().front()->events();
    ASSERT_EQ(events.size(), 5u); // the single event and four weekly ones
    QStringList choir;
    for (const auto& e : events) {
        // Berlin is an hour ahead of UTC in winter and two in summer, so 19:00 there is 18:00 or
        // 17:00 UTC. Steps of a fixed number of seconds would drift to 18:00 or 20:00 local time
        // once the clocks change.
        if (e->subject() == u"Choir"_s)
            choir << e->start()->toQDateTime().toTimeZone(QTimeZone("Europe/Berlin")).toString(u"HH:mm"_s);
    }
    EXPECT_EQ(choir, QStringList(4, u"19:00"_s)); // the wall clock kept across any change
    // A range outside the window is refused.
    manager.fetchNativeCalendarEventsWithStartDateEndDate(now, now.addingTimeInterval(500.0 * 86400),
                                                          context_, [&](bool ok) { answered = ok; });
    EXPECT_FALSE(answered);

    // Denied or restricted: the overlay the calendar screens read goes off and the copies go.
    for (const QString& refusal : {u"denied"_s, u"restricted"_s}) {
        UserDefaultsTKUtils::setPersonalCalendarOverlayEnabled(true);
        // Each round first grants access again and refreshes, so there are sources to remove and
        // the overlay is on. Without this the second refusal would find nothing left to clear.
        defaults.setStringForKey(u"authorized"_s,
                                 QString::fromUtf16(NativeCalendarManager::kNativeCalendarAccessStatusKey));
        manager.refreshNativeCalendarSourcesWithManagedObjectContext(context_);
        defaults.setStringForKey(refusal,
                                 QString::fromUtf16(NativeCalendarManager::kNativeCalendarAccessStatusKey));
        manager.refreshNativeCalendarSourcesWithManagedObjectContext(context_);
        ASSERT_TRUE(context_->save());
        EXPECT_TRUE(NativeCalendarAccountSource::findAllNativeCalendarSourcesInManagedObjectContext(context_)
                        ->empty())
            << refusal.toStdString();
        EXPECT_FALSE(UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled()) << refusal.toStdString();
    }
}

TEST_F(CalendarModelTest, QueuedDeviceCalendarFetchesAndTheAccessRequest) {
    const QDir root(documents_.filePath(u"vdir"_s));
    ASSERT_TRUE(QDir().mkpath(root.filePath(u"personal/home"_s)));
    QFile file(root.filePath(u"personal/home/walk.ics"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two days ahead, so the event lies inside the 30 days fetched below.
    const QByteArray day = QDate::currentDate().addDays(2).toString(u"yyyyMMdd"_s).toLatin1();
    file.write("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:walk\r\nSUMMARY:Walk\r\nDTSTART:" + day +
               "T070000Z\r\nDTEND:" + day + "T080000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // Writes out what the file object still buffers, so the manager reads the complete calendar.
    file.close();
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setStringForKey(root.path(), QString::fromUtf16(NativeCalendarManager::kNativeCalendarRootKey));
    auto& manager = NativeCalendarManager::sharedInstance();
    auto& store = manager.eventStore();

    // Not determined: without anyone to ask, refused and stored; with a prompt, its answer is stored.
    const QString statusKey = QString::fromUtf16(NativeCalendarManager::kNativeCalendarAccessStatusKey);
    // An optional keeps three states apart: not answered yet, refused and granted.
    std::optional<bool> granted;
    store.setAccessPrompt({});
    store.requestAccessToEvents([&](bool answer) { granted = answer; });
    // Checked without waiting: with no prompt set, the answer comes before the request returns.
    EXPECT_EQ(granted, false);
    EXPECT_EQ(defaults.stringForKey(statusKey), u"denied"_s);
    // Forgets the stored refusal; otherwise the next request would be answered from it and the
    // prompt would not be reached.
    defaults.removeObjectForKey(statusKey);
    int asked = 0;
    store.setAccessPrompt([&](std::function<void(bool)> answer) {
        ++asked;
        // The answer comes from another thread than the request, which is why the test has to wait
        // for it.
        fnd::DispatchQueue::global()->async([answer] { answer(true); }); // any thread
    });
    granted.reset();
    store.requestAccessToEvents([&](bool answer) { granted = answer; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return granted.has_value(); }));
    EXPECT_EQ(granted, true);
    EXPECT_EQ(store.authorizationStatusForEvents(), NativeCalendarManager::AuthorizationStatus::Authorized);
    // Decided: answered at once from the stored status, nobody asked again.
    granted.reset();
    store.requestAccessToEvents([&](bool answer) { granted = answer; });
    EXPECT_EQ(granted, true);
    // Still one: the second request did not reach the prompt.
    EXPECT_EQ(asked, 1);
    // The store outlives this test and the prompt holds a reference to the local counter, so it
    // has to go before the test ends.
    store.setAccessPrompt({});

    // The queued fetches work in a context of their own and see just what the store holds, so the
    // device calendar must be saved first.
    manager.refreshNativeCalendarSourcesWithManagedObjectContext(context_);
    ASSERT_TRUE(context_->save());
    // Needed for the worker's save to reach context_, where the copied event is looked up below.
    // It is undone at the end of the test.
    stack_->registerForSaveMerges();
    // Three fetches queued at once: the one still waiting when the next comes is cancelled and answers
    // false; the last copies the events in a context of its own, saved into the main context.
    const fnd::Date now = fnd::Date::now();
    // The callbacks write on the fetch queue while the test thread reads, so both take this lock.
    std::mutex mutex;
    // -1 means no answer yet, 0 means refused or cancelled, and 1 means fetched.
    std::vector<int> answers(3, -1);
    // The index is captured by value because the callback may run after the loop has moved on. The
    // references remain valid because the test waits for the three answers before it goes on.
    for (int i = 0; i < 3; ++i)
        manager.fetchNativeCalendarEventsWithStartDateEndDateCompletionBlock(
            now, now.addingTimeInterval(30.0 * 86400), [&, i](bool fetched) {
                EXPECT_EQ(fnd::DispatchQueue::currentLabel(),
                          QString::fromUtf16(NativeCalendarManager::kFetchQueueName));
                std::lock_guard lock(mutex);
                answers[size_t(i)] = fetched ? 1 : 0;
            });
    // The last fetch's copy is saved on the queue's worker: under a loaded run of the whole tree that
    // took more than five seconds once, so it waits as the other store effects do.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return std::none_of(answers.begin(), answers.end(), [](int a) { return a < 0; });
        },
        30));
    // The first answer is left unchecked on purpose: that fetch may have started before the second
    // came, and then it is not cancelled. The second was still waiting, and the third had no
    // successor.
    EXPECT_EQ(answers[1], 0);
    EXPECT_EQ(answers[2], 1);
    const auto calendars =
        NativeCalendarAccount::findAllEnabledNativeCalendarAccountsInManagedObjectContext(context_);
    ASSERT_EQ(calendars.size(), 1u);
    const auto events = CalendarItem::findDisplayableCalendarItemsFromToDateAccountNativeCalendarAccounts(
        now, now.addingTimeInterval(30.0 * 86400), nullptr, context_, calendars);
    // Up to two of the fetches may have copied the event, and still there must be one. Fetching
    // again must not leave duplicates.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front()->subject(), u"Walk"_s);
    // Outside the window: false, nothing copied.
    std::optional<bool> outside;
    manager.fetchNativeCalendarEventsWithStartDateEndDateCompletionBlock(
        now, now.addingTimeInterval(800.0 * 86400), [&](bool fetched) {
            std::lock_guard lock(mutex);
            outside = fetched;
        });
    // The callback writes to a local of this test, so the test must not end before it has run.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return outside.has_value();
    }));
    EXPECT_EQ(outside, false);
    stack_->unregisterForSaveMerges();
}

TEST_F(CalendarModelTest, CalendarItemOfAMeetingRequestMail) {
    // The mail itself supplies what the request lacks: the subject, the sender as organiser, and
    // the recipients as attendees.
    auto message = MessageItem::insertInManagedObjectContext(context_);
    message->setItemId(u"inbox:7"_s);
    message->setSubject(u"Kick-off"_s);
    message->setFrom(
        MessageEmailAddress::createWithEmailAddress(u"olga@example.test"_s, u"Olga"_s, context_));
    message->addToRecipientsObject(
        MessageEmailAddress::createWithEmailAddress(u"me@example.test"_s, u"Me"_s, context_));
    message->addCcRecipientsObject(
        MessageEmailAddress::createWithEmailAddress(u"ben@example.test"_s, u"Ben"_s, context_));
    message->setExchangeAccount(account_);
    // A mail without a meeting request gives nothing.
    EXPECT_FALSE(CalendarItem::calendarItemFromMessageItemManagedObjectContext(*message, context_));

    auto request = EmailMeetingRequestItem::insertInManagedObjectContext(context_);
    request->setMessageItem(message);
    request->setUId(u"uid-kick"_s);
    request->setStartTime(utc("2024-05-06T08:00:00Z"));
    request->setEndTime(utc("2024-05-06T09:00:00Z"));
    request->setLocation(u"Room 1"_s);
    // Names the one occurrence the request is about; it becomes the instance id date of the
    // calendar item.
    request->setRecurrenceId(utc("2024-05-06T08:00:00Z"));
    auto item = CalendarItem::calendarItemFromMessageItemManagedObjectContext(*message, context_);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->subject(), u"Kick-off"_s);
    EXPECT_EQ(item->uid(), u"uid-kick"_s);
    EXPECT_EQ(item->start(), utc("2024-05-06T08:00:00Z"));
    EXPECT_EQ(item->instanceIdAsDate(), utc("2024-05-06T08:00:00Z"));
    EXPECT_EQ(item->meetingLocation()->displayName(), u"Room 1"_s);
    EXPECT_EQ(item->organizer()->emailAddress(), u"olga@example.test"_s); // the sender stands in
    // Maps each address to its attendee type, so order does not matter. A To recipient becomes
    // type 1 and a Cc recipient type 2.
    std::map<QString, qint32> types;
    for (const auto& a : item->attendees())
        types[a->emailAddress()->emailAddress()] = a->attendeeTypeValue();
    EXPECT_EQ(types, (std::map<QString, qint32>{{u"me@example.test"_s, 1}, {u"ben@example.test"_s, 2}}));
}

TEST_F(CalendarModelTest, DisplayHelpersAndRangeCopies) {
    auto timed = item(u"srv-20"_s, "2024-03-05T09:00:00Z");
    EXPECT_TRUE(timed->isEventStartsAndEndsOnSameDay());
    EXPECT_EQ(timed->endDateForDisplay(), timed->end());
    timed->setClassificationHeader(u"Internal"_s);
    // Adds the header in brackets after a space, the form that subjectByRemovingClassification
    // takes off again.
    timed->appendClassificationToSubject();
    EXPECT_EQ(timed->subject(), u"Subject of srv-20 [Internal]"_s);
    timed->setBusyStatus(4);
    EXPECT_EQ(timed->busyStatusString(), u"Busy"_s);
    AttendeeItem::createWithAddress(u"me@example.test"_s, u"Me"_s, 1, 0, context_)->setCalendarItem(timed);
    AttendeeItem::createWithAddress(u"ana@example.test"_s, u"Ana"_s, 1, 0, context_)->setCalendarItem(timed);
    // Two attendees are set and one has the account's own address, which leaves one.
    EXPECT_EQ(timed->attendeeCountNotIncludingOwnAccount(), 1);

    // A two-day event overlapping the range's start, one inside, one after.
    auto longOne = item(u"srv-21"_s, "2024-03-03T10:00:00Z");
    // Runs from 3 March 10:00 to 5 March 12:00. Its start lies before the range and its end
    // inside, so a copy that went by the start alone would miss it.
    longOne->setEnd(utc("2024-03-05T12:00:00Z"));
    auto later = item(u"srv-22"_s, "2024-03-09T10:00:00Z");
    const CalendarItem::Items source{timed, longOne, later};
    CalendarItem::Items copied;
    CalendarItem::copyCalendarItemsFromSourceContainerToDestinationContainerFromDateToDate(
        &source, &copied, utc("2024-03-05T00:00:00Z"), utc("2024-03-05T23:59:59Z"));
    // The copy keeps the order of the source: the timed event stays first although the long one
    // starts two days earlier.
    EXPECT_EQ(copied, (CalendarItem::Items{timed, longOne}));
    // Without a source the destination is left as it was, neither cleared nor extended.
    CalendarItem::copyCalendarItemsFromSourceContainerToDestinationContainerFromDateToDate(
        nullptr, &copied, utc("2024-03-05T00:00:00Z"), utc("2024-03-06T00:00:00Z"));
    EXPECT_EQ(copied.size(), 2u);
    ASSERT_TRUE(context_->save());

    // Touched meetings of the folder: modified, added on the device, marked for delete.
    longOne->setIsModified(true);
    auto added = item(QString());
    added->setClientId(u"c-9"_s);
    // The modified event and the new one make two; the other two rows carry no mark and do not
    // count.
    EXPECT_EQ(CalendarItem::touchedMeetingsWithAccountFolderIds(account_, {u"calendar"_s}).size(), 2u);
    // Finds the row that holds the same uid under another item id, which is the old copy when the
    // server sends the meeting again under a new id. Asked with the row's own id it finds nothing,
    // so a current row is not taken for an expired one.
    EXPECT_EQ(
        CalendarItem::findExpiredNonOccurrenceCalendarItemWithUidWhileNewItemIdIsAndParentFolderIdIsAccount(
            u"uid-srv-22"_s, u"srv-99"_s, u"calendar"_s, account_),
        later);
    EXPECT_FALSE(
        CalendarItem::findExpiredNonOccurrenceCalendarItemWithUidWhileNewItemIdIsAndParentFolderIdIsAccount(
            u"uid-srv-22"_s, u"srv-22"_s, u"calendar"_s, account_));
}

TEST(CalendarUtils, MappingsAndTexts) {
    EXPECT_EQ(CalendarUtils::responseTypeFromMeetingResponseStatus(1), 3);
    EXPECT_EQ(CalendarUtils::responseTypeFromMeetingResponseStatus(3), 4);
    // A value without a mapping of its own, such as 9, falls back to 5. In the same way, context 4
    // below gives "None".
    EXPECT_EQ(CalendarUtils::responseTypeFromMeetingResponseStatus(9), 5);
    EXPECT_EQ(CalendarUtils::stringForCalendarContext(3), u"Agenda"_s);
    EXPECT_EQ(CalendarUtils::stringForCalendarContext(4), u"None"_s);
    // The sign is dropped and just the largest whole unit is named: 90 seconds give "1 minute",
    // and two days and five seconds give "2 days". The singular is used for one.
    EXPECT_EQ(CalendarStrings::timeIntervalToStringWithInterval(-90), u"1 minute"_s);
    EXPECT_EQ(CalendarStrings::timeIntervalToStringWithInterval(2 * 86400 + 5), u"2 days"_s);
    EXPECT_EQ(CalendarStrings::timeIntervalToStringWithInterval(1), u"1 second"_s);
    EXPECT_EQ(CalendarStrings::inviteeConflictLabelTextForConflictCount(0), u"All Available"_s);
    EXPECT_EQ(CalendarStrings::inviteeConflictLabelTextForConflictCount(3), u"3 Conflicts"_s);
    InviteRecipient invitee(u"Ana"_s, u"ana@example.test"_s);
    // "0120" contains a 2 and gives 6, while "0011" has nothing above 1 and gives 4. A character
    // that is not a digit makes the whole string unknown, status 5, and so does a missing string.
    for (const auto& [freeBusy, status] : {std::pair{u"0011"_s, 4u}, std::pair{u"0120"_s, 6u},
                                           std::pair{u"01x2"_s, 5u}, std::pair{QString(), 5u}}) {
        invitee.setInviteStatusWithMergedFreeBusy(freeBusy);
        EXPECT_EQ(invitee.inviteStatus, status) << freeBusy.toStdString();
    }
    // The loop ends with the missing string, so this shows that unknown availability does not
    // count as a conflict.
    EXPECT_TRUE(invitee.hasConflictingMeeting() == false);
    EXPECT_EQ(InviteRecipient::inviteStatusFromActiveSyncAttendeeStatus(4), 3u);
}

} // namespace calendar_model_test
