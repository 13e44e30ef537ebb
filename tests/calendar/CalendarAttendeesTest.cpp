// The calendar model's look-ups across contexts on a real store: the attendees an edited copy
// shows, the attendees' answers after an edit, occurrences by instance id, exceptions of
// occurrences, displayable events with device calendars, the location queries and the meeting key
// of a location; and the date, time and availability lines of the event screens.
#include "CalendarTestSupport.h"
#include "TestSupport.h"
#include "calendar/CalendarItem.h"
#include "calendar/CalendarUtils.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/NativeCalendarAccount.h"
#include "calendar/ParlaneUrlParser.h"
#include "mail/MessageEmailAddress.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "util/DateParser.h"

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace calendar_attendees_test {

namespace {

using calendartest::utc;

// Builds a wall-clock hour in the machine's own zone. Nine and ten o'clock made this way share a
// local day wherever the tests run, while fixed UTC instants need not: in a zone 14 hours ahead of
// UTC, 09:00 UTC is 23:00 and 10:00 UTC is already midnight of the next day.
fnd::Date local(int year, int month, int day, int hour) {
    return fnd::Date::fromMSecsSinceEpoch(
        QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

// The result is sorted, so the order in which attendees come back does not matter and expected
// lists have to be written in alphabetical order. An attendee without an address row adds an empty
// string instead of being skipped, so it still shows up in a comparison.
QStringList addresses(const std::vector<AttendeeItemPtr>& attendees) {
    QStringList out;
    for (const auto& attendee : attendees)
        out << (attendee->emailAddress() ? attendee->emailAddress()->emailAddress() : QString());
    out.sort();
    return out;
}

// Keeps the order of the query, unlike addresses, so a comparison with this list also pins how the
// result is sorted.
QStringList itemIds(const CalendarItem::Items& items) {
    QStringList out;
    for (const auto& item : items)
        out << item->itemId();
    return out;
}

// The tests write rows through context_, save, and then mostly look at them through a second
// context, as an editor or a reader would. The base fixture supplies context_, account_ and
// calendar_.
class CalendarAttendeesTest : public calendartest::CalendarStoreTest {
protected:
    // A fatal assertion inside setUpStore leaves just that function. The wrapper carries the
    // failure up to here, and GoogleTest then skips the test body instead of running it on a
    // half-built store.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(setUpStore()); }

    // Makes a one-hour event in the context given and leaves saving to the caller. The uid is
    // derived from the item id, so two calls with "srv-s" both give "uid-srv-s": that is how a
    // copy in another context matches the stored event without being the same row.
    CalendarItemPtr item(const store::ManagedObjectContextPtr& context, const QString& itemId,
                         fnd::Date start, const QStringList& attendees = {}) {
        auto i = CalendarItem::insertInManagedObjectContext(context);
        i->setItemId(itemId);
        i->setUid(u"uid-"_s + itemId);
        i->setSubject(u"Subject of "_s + itemId);
        i->setStart(start);
        i->setEnd(start.addingTimeInterval(3600));
        // The account and the folder are fetched again by object id because an object may be
        // related only to objects of its own context. For an editor context this gives that
        // context's instances instead of account_ and calendar_ themselves.
        i->setExchangeAccount(
            std::dynamic_pointer_cast<TKExchangeAccount>(context->objectWithID(account_->objectID())));
        i->setFolder(std::dynamic_pointer_cast<Folder>(context->objectWithID(calendar_->objectID())));
        // The 3 is the attendee's answer. AnswersAreResetOrPutBackAfterAnEdit counts on it as the
        // saved value that a replaced attendee gets back.
        for (const QString& address : attendees)
            i->addAttendeesObject(AttendeeItem::createWithAddress(address, QString(), 1, 3, context));
        return i;
    }
};

} // namespace

// An edited copy in another context shows the attendees the store holds for the event it copies.
TEST_F(CalendarAttendeesTest, AnEditedCopyShowsTheStoredAttendees) {
    const fnd::Date seriesStart = utc("2024-03-05T09:00:00Z");
    // Seven days after the series start at the same hour, so it lies on the weekly rule
    // (recurrence type 1) set below.
    const fnd::Date occurrenceStart = utc("2024-03-12T09:00:00Z");
    auto series = item(context_, u"srv-s"_s, seriesStart, {u"a@example.test"_s, u"b@example.test"_s});
    MeetingRecurrence::createWithCalendarItem(series, context_)->setMeetingReccurrenceType(1);
    // The occurrence carries the item id and the uid of its series. Its start and instance id date
    // are what set the two rows apart, so a look-up by item id alone could return the wrong
    // attendees.
    auto occurrence = item(context_, u"srv-s"_s, occurrenceStart, {u"c@example.test"_s});
    occurrence->setUid(series->uid());
    occurrence->setInstanceIdAsDate(occurrenceStart);
    item(context_, u"srv-n"_s, seriesStart, {u"single@example.test"_s});
    ASSERT_TRUE(context_->save());

    auto editor = ManagedObjectContextUtils::createContext();
    // The count has its own column because it comes from a different method than the list; the two
    // have to agree in each row of the table.
    struct Case {
        const char* name;
        CalendarItemPtr copy;
        QStringList expected;
        qint64 count;
    };
    // The series' copy without attendees of its own; a copy of the single event; an occurrence's copy
    // without attendees; one with its own; an unknown event keeps its own.
    auto seriesCopy = item(editor, u"srv-s"_s, seriesStart);
    // The editor is not saved in this test. Its copies exist next to the stored rows, and what a
    // copy lacks has to come from the store.
    auto singleCopy = item(editor, u"srv-n"_s, seriesStart);
    auto bareOccurrence = item(editor, u"srv-s"_s, occurrenceStart);
    bareOccurrence->setUid(series->uid());
    bareOccurrence->setInstanceIdAsDate(occurrenceStart);
    auto ownOccurrence = item(editor, u"srv-s"_s, occurrenceStart, {u"own@example.test"_s});
    ownOccurrence->setUid(series->uid());
    ownOccurrence->setInstanceIdAsDate(occurrenceStart);
    auto unknown = item(editor, u"srv-x"_s, seriesStart, {u"x@example.test"_s, u"y@example.test"_s});
    auto empty = item(editor, u"srv-y"_s, seriesStart);
    const std::vector<Case> cases = {
        {"series", seriesCopy, {u"a@example.test"_s, u"b@example.test"_s}, 2},
        {"single", singleCopy, {u"single@example.test"_s}, 1},
        {"bare occurrence", bareOccurrence, {u"c@example.test"_s}, 1},
        {"own occurrence", ownOccurrence, {u"own@example.test"_s}, 1},
        {"unknown", unknown, {u"x@example.test"_s, u"y@example.test"_s}, 2},
        {"nothing anywhere", empty, {}, 0},
    };
    // The context passed in is the one searched for the stored event, not the copy's own. For the
    // bare occurrence that search must end at the row of 12 March with its one attendee, not at
    // the series with two. The copy with an attendee of its own shows that one and ignores the
    // stored row.
    for (const Case& c : cases) {
        EXPECT_EQ(addresses(c.copy->actualAttendeeArrayWithManagedContext(context_)), c.expected) << c.name;
        EXPECT_EQ(c.copy->attendeeCountwithManagedContext(context_), c.count) << c.name;
    }
    // A series copy whose start moved finds no series: its own attendees, and the count falls back to them.
    auto moved = item(editor, u"srv-s"_s, utc("2024-03-06T09:00:00Z"), {u"m@example.test"_s});
    EXPECT_EQ(addresses(moved->actualAttendeeArrayWithManagedContext(context_)),
              QStringList{u"m@example.test"_s});
}

TEST_F(CalendarAttendeesTest, AnswersAreResetOrPutBackAfterAnEdit) {
    // One address is saved in mixed case so that putting answers back has to compare addresses
    // without regard to case.
    auto meeting = item(context_, u"srv-1"_s, utc("2024-03-05T09:00:00Z"),
                        {u"Ann@Example.test"_s, u"bob@example.test"_s});
    // Compares without regard to case, so it also finds the replacement row added later. It gives
    // null for an unknown address and the callers use the result directly, so ask only for
    // attendees the meeting holds at that moment.
    const auto find = [&meeting](const QString& address) -> AttendeeItemPtr {
        for (const auto& attendee : meeting->attendees()) {
            if (attendee->emailAddress()->emailAddress().compare(address, Qt::CaseInsensitive) == 0)
                return attendee;
        }
        return nullptr;
    };
    // The saved answers are now 3 for the first attendee and 4 for the second. Being different,
    // they show whether an answer was put back on the right row.
    find(u"bob@example.test"_s)->setAttendeeStatusValue(4);
    ASSERT_TRUE(context_->save());

    // The editor changed answers, replaced Ann by a new row with her address in another case, added Cy.
    find(u"bob@example.test"_s)->setAttendeeStatusValue(2);
    // The replacement is a new object with answer 5, so nothing but the address links it to the
    // saved 3.
    meeting->removeAttendeesObject(find(u"ann@example.test"_s));
    meeting->addAttendeesObject(
        AttendeeItem::createWithAddress(u"ANN@example.test"_s, QString(), 1, 5, context_));
    meeting->addAttendeesObject(
        AttendeeItem::createWithAddress(u"cy@example.test"_s, QString(), 1, 5, context_));
    // With false, the answers from the last save come back: 5 becomes 3 for the replaced row and 2
    // becomes 4 for the changed one. Saving before this call would make the edited answers the
    // saved ones and leave nothing to put back.
    meeting->updateAttendeesStatusForRecurrenceChanged(false);
    EXPECT_EQ(find(u"ann@example.test"_s)->attendeeStatusValue(), 3);
    EXPECT_EQ(find(u"bob@example.test"_s)->attendeeStatusValue(), 4);
    EXPECT_EQ(find(u"cy@example.test"_s)->attendeeStatusValue(), 5) << "no saved answer to put back";

    // With true, the saved answers are ignored and the current attendees go to 0, including the
    // one added since the save.
    meeting->updateAttendeesStatusForRecurrenceChanged(true);
    for (const auto& attendee : meeting->attendees())
        EXPECT_EQ(attendee->attendeeStatusValue(), 0);
}

TEST_F(CalendarAttendeesTest, OccurrencesByInstanceIdAndTheirExceptions) {
    const fnd::Date instance = utc("2024-03-12T09:00:00Z");
    auto series = item(context_, u"srv-s"_s, utc("2024-03-05T09:00:00Z"));
    MeetingRecurrence::createWithCalendarItem(series, context_)->setMeetingReccurrenceType(1);
    auto occurrence = item(context_, u"srv-s"_s, instance);
    occurrence->setUid(series->uid());
    occurrence->setInstanceIdAsDate(instance);
    // Has an instance id, but no series is stored under its item id; it serves the case further
    // down where no exception can be made.
    auto orphan = item(context_, u"srv-gone"_s, instance);
    orphan->setInstanceIdAsDate(instance);
    ASSERT_TRUE(context_->save());

    // A fresh context shows that the look-up reads the store and returns this context's own
    // instance: the object id equals that of the occurrence while the context differs.
    const auto other = ManagedObjectContextUtils::createContext();
    const auto found = CalendarItem::calendarItemWithInstanceIdUidItemId(u"20240312T090000Z"_s, series->uid(),
                                                                         u"srv-s"_s, other);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->objectID(), occurrence->objectID());
    EXPECT_EQ(found->managedObjectContext(), other);
    // Each row changes one argument of the successful call above: the uid, the item id, the
    // instance (a week later), and last an instance id that does not parse. None of them may fall
    // back to a near match.
    for (const auto& [instanceId, uid, itemId] : std::vector<std::tuple<QString, QString, QString>>{
             {u"20240312T090000Z"_s, u"uid-other"_s, u"srv-s"_s},
             {u"20240312T090000Z"_s, series->uid(), u"srv-t"_s},
             {u"20240319T090000Z"_s, series->uid(), u"srv-s"_s},
             {u"not a date"_s, series->uid(), u"srv-s"_s}})
        EXPECT_FALSE(CalendarItem::calendarItemWithInstanceIdUidItemId(instanceId, uid, itemId, other))
            << instanceId.toStdString() << " " << uid.toStdString() << " " << itemId.toStdString();

    // The first call creates the exception, takes the occurrence's instance date as its original
    // start and attaches it to the series. The second call must return that same object; otherwise
    // the series would collect duplicates for one date.
    const auto exception = MeetingException::meetingExceptionForOccurrence(occurrence);
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception->exceptionOriginalStartTime(), instance);
    EXPECT_EQ(exception->calendarItem(), series);
    EXPECT_EQ(MeetingException::meetingExceptionForOccurrence(occurrence), exception)
        << "found, not made again";
    EXPECT_EQ(series->exceptions().size(), 1u);
    EXPECT_FALSE(MeetingException::meetingExceptionForOccurrence(orphan)) << "no series";
    EXPECT_FALSE(MeetingException::meetingExceptionForOccurrence(series)) << "no occurrence";
}

TEST_F(CalendarAttendeesTest, DisplayableEventsIncludeTheDeviceCalendarsGiven) {
    // Of the two device calendars just this one is enabled, so the query for enabled calendars
    // below returns it alone.
    auto shown = NativeCalendarAccount::insertInManagedObjectContext(context_);
    shown->setCalendarIdentifier(u"personal"_s);
    shown->setEnabled(true);
    auto hidden = NativeCalendarAccount::insertInManagedObjectContext(context_);
    hidden->setCalendarIdentifier(u"holidays"_s);
    // Starts from an ordinary event and takes away account and folder, which leaves the device
    // calendar as the one way for the query to reach it.
    const auto device = [&](const QString& id, const char* start,
                            const std::shared_ptr<NativeCalendarAccount>& on) {
        auto event = item(context_, id, utc(start));
        event->setExchangeAccount(nullptr);
        event->setFolder(nullptr);
        event->setNativeCalendarAccount(on);
    };
    item(context_, u"exchange"_s, utc("2024-03-05T09:00:00Z"));
    // Starts at 23:30 on 4 March and lasts an hour, so it ends at 00:30 inside the range. A query
    // that compared starts alone would miss it.
    item(context_, u"overlapping"_s, utc("2024-03-04T23:30:00Z"));
    // This event and the next two start inside the range and are left out for another reason:
    // response type 4, the delete mark, and being a series with a recurrence rule.
    item(context_, u"declined"_s, utc("2024-03-05T10:00:00Z"))->setResponseTypeValue(4);
    item(context_, u"deleted"_s, utc("2024-03-05T11:00:00Z"))->setIsMarkedForDelete(true);
    auto series = item(context_, u"series"_s, utc("2024-03-05T12:00:00Z"));
    MeetingRecurrence::createWithCalendarItem(series, context_);
    item(context_, u"later"_s, utc("2024-03-07T09:00:00Z"));
    device(u"device"_s, "2024-03-05T08:00:00Z", shown);
    device(u"device-hidden"_s, "2024-03-05T08:30:00Z", hidden);
    ASSERT_TRUE(context_->save());

    const auto reader = ManagedObjectContextUtils::createContext();
    const fnd::Date from = utc("2024-03-05T00:00:00Z");
    const fnd::Date to = utc("2024-03-06T00:00:00Z");
    // The order is by start across both kinds of calendar: 23:30 on the 4th, then 08:00 and 09:00
    // on the 5th.
    EXPECT_EQ(itemIds(CalendarItem::findDisplayableCalendarItemsFromToDateAccountNativeCalendarAccounts(
                  from, to, account_, reader,
                  NativeCalendarAccount::findAllEnabledNativeCalendarAccountsInManagedObjectContext(reader))),
              (QStringList{u"overlapping"_s, u"device"_s, u"exchange"_s}));
    EXPECT_EQ(itemIds(CalendarItem::findDisplayableCalendarItemsFromToDateAccountNativeCalendarAccounts(
                  from, to, account_, reader, {})),
              (QStringList{u"overlapping"_s, u"exchange"_s}));
    // Without an account the exchange events drop out. The list given decides which device events
    // appear, not the enabled flag, so the event of the hidden calendar is returned as well.
    EXPECT_EQ(itemIds(CalendarItem::findDisplayableCalendarItemsFromToDateAccountNativeCalendarAccounts(
                  from, to, nullptr, reader, {shown, hidden})),
              (QStringList{u"device"_s, u"device-hidden"_s}));
}

TEST_F(CalendarAttendeesTest, LocationQueriesAndTheMeetingKeyOfALocation) {
    // An empty location and one that was not set both count as no location. The exceptions and the
    // meeting requests below are checked against the same rule.
    item(context_, u"room"_s, utc("2024-03-05T09:00:00Z"))->setLocation(u"Room 1"_s);
    item(context_, u"blank"_s, utc("2024-03-05T10:00:00Z"))->setLocation(u""_s);
    auto series = item(context_, u"none"_s, utc("2024-03-05T11:00:00Z"));
    MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(utc("2024-03-12T11:00:00Z"), series)
        ->setLocation(u"Hall"_s);
    MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(utc("2024-03-19T11:00:00Z"), series);
    auto request = EmailMeetingRequestItem::insertInManagedObjectContext(context_);
    request->setLocation(u"Lobby"_s);
    EmailMeetingRequestItem::insertInManagedObjectContext(context_)->setLocation(u""_s);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(itemIds(CalendarItem::allCalendarItemsWithNonEmptyLocationInManagedObjectContext(context_)),
              QStringList{u"room"_s});
    const auto exceptions =
        MeetingException::allExceptionsWithNonEmptyLocationInManagedObjectContext(context_);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0]->location(), u"Hall"_s);
    const auto requests =
        EmailMeetingRequestItem::allEmailMeetingsWithNonEmptyLocationInManagedObjectContext(context_);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->location(), u"Lobby"_s);

    // An empty join domain means that join links are not recognised, and an empty key means that
    // the location names no meeting.
    struct Case {
        QString location;
        QString joinDomain;
        QString key;
    };
    // Separators inside the nine digits are dropped, so "123 456.789" gives 123456789. A host in
    // front of the join domain is accepted. In the last row a dot treated as a wildcard would
    // match the X and give 987654321.
    const std::vector<Case> cases = {
        {u"PLN: 123-456-789"_s, QString(), u"123456789"_s},
        {u"Call p2n=123 456.789 now"_s, QString(), u"123456789"_s},
        {u"PLN 1234567890"_s, QString(), QString()}, // ten digits: no id
        {u"Room 5, building 123456789"_s, QString(), QString()},
        {u"PLN 111222333 https://eu.meet.example.test/r/join/987654321"_s, u"meet.example.test"_s,
         u"987654321"_s}, // a join link wins over a written id
        {u"PLN 111222333 https://eu.meet.example.test/r/join/987654321"_s, QString(), u"111222333"_s},
        {u"https://meetXexample.test/join/987654321"_s, u"meet.example.test"_s, QString()}, // dots are dots
    };
    auto located = item(context_, u"pln"_s, utc("2024-03-05T09:00:00Z"));
    EXPECT_TRUE(located->plnKeyFromLocation().isNull()) << "no location";
    for (const Case& c : cases) {
        // The join domain is shared by the whole process, so it is set again for each row, even
        // where it is empty.
        ParlaneUrlParser::setJoinDomain(c.joinDomain);
        located->setMeetingLocation(
            MeetingLocation::createMeetingLocationFromLocationString(c.location, context_));
        EXPECT_EQ(located->plnKeyFromLocation(), c.key) << c.location.toStdString();
    }
    // Cleared so that the last row's domain does not reach the parser call below or later tests.
    ParlaneUrlParser::setJoinDomain(QString());
    const auto parser = ParlaneUrlParser::meetingInText(u"PLN-123-456-789"_s);
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->joinUrlString(), u"kvl-p2n-2://EPLaunch?MeetingID=123456789"_s);
}

TEST(CalendarLabels, DateTimeAndAvailabilityLines) {
    const fnd::Date nine = local(2024, 3, 5, 9);
    const fnd::Date ten = local(2024, 3, 5, 10);
    const fnd::Date nextDay = local(2024, 3, 6, 11);
    // The expected texts come from DateParser itself, so the table checks which parts a label
    // joins and in what order, not how a date is spelled.
    const QString fullStart = DateParser::dateToDayNameAndMonthDayAndYearString(nine);
    const QString shortStart = DateParser::dateToMonthDayAndYearString(nine);
    const QString startTime = DateParser::dateToTimeString(nine);
    struct Case {
        const char* name;
        std::optional<fnd::Date> start, end;
        bool allDay;
        QString date, recurringDate, time;
    };
    // When the event ends on another day, the date line closes with the start time and a dash, and
    // the time line goes on with the end's day and time. The all-day flag takes precedence over
    // that split. Without a start the three labels are empty, although an end is given.
    const std::vector<Case> cases = {
        {"same day", nine, ten, false, fullStart, shortStart,
         startTime + u" to "_s + DateParser::dateToTimeString(ten)},
        {"into the next day", nine, nextDay, false, fullStart + u", "_s + startTime + u"-"_s,
         shortStart + u", "_s + startTime + u"-"_s,
         DateParser::dateToDayNameAndMonthDayAndYearString(nextDay) + u", "_s +
             DateParser::dateToTimeString(nextDay)},
        {"all day over two days", nine, nextDay, true, fullStart, shortStart, u"All Day Event"_s},
        {"no start", std::nullopt, ten, false, u""_s, u""_s, u""_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalendarStrings::eventStartDateLabelText(c.start, c.end, c.allDay), c.date) << c.name;
        EXPECT_EQ(CalendarStrings::recurringEventStartDateLabelText(c.start, c.end, c.allDay),
                  c.recurringDate)
            << c.name;
        EXPECT_EQ(CalendarStrings::startAndEndTimeLabel(c.start, c.end, c.allDay), c.time) << c.name;
    }
    // Guards the table above: if the formatter returned nothing, empty labels would compare equal
    // to empty expectations.
    EXPECT_FALSE(fullStart.isEmpty());

    // A status outside 0 to 2 gives no text, whether the meeting recurs or not.
    const std::vector<std::tuple<qint64, bool, QString>> availability = {
        {0, false, u"You are available"_s},
        {0, true, u"You are available for the next meeting in the series"_s},
        {1, false, u"This event is adjacent to another event"_s},
        {1, true, u"The next meeting in the series is adjacent to another event"_s},
        {2, false, u"This event conflicts with another event"_s},
        {2, true, u"The next meeting in the series conflicts with another event"_s},
        {3, false, QString()},
        {-1, true, QString()},
    };
    for (const auto& [status, recurring, text] : availability)
        EXPECT_EQ(CalendarStrings::messageLabelForMeetingInviteStatus(status, recurring), text)
            << status << " " << recurring;
}

} // namespace calendar_attendees_test
