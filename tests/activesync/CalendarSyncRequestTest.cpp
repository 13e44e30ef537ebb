// The calendar and tasks Sync collections, with the meeting and task writers inside them, decoded
// by libwbxml2 and compared with readable fixtures for every protocol version.
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/commands/ActiveSyncMeetingSerializer.h"
#include "activesync/commands/SyncCalendarRequest.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "platform/foundation/TimeZone.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace calendar_sync_request_test {

namespace {

// A failed decode is recorded without ending the test. The caller then gets an empty string from
// value_or, so its own comparison fails as well and no empty optional is dereferenced.
QString decoded(const QByteArray& wbxml) {
    const auto xml = testsupport::wbxmlToXml(wbxml);
    EXPECT_TRUE(xml) << "libwbxml2 could not decode the request";
    return xml.value_or(QString());
}

// An empty text counts as a failure, since a comparison against nothing would prove nothing. Only
// the fixture passes through normaliseXml here; the decoded side is compared exactly as wbxmlToXml
// returns it, so both have to arrive in the same form.
QString fixture(const QString& name) {
    const QString text = testsupport::readFixture(QStringLiteral("activesync/calendar/") + name);
    EXPECT_FALSE(text.isEmpty()) << name.toStdString();
    return testsupport::normaliseXml(text);
}

// Writes the decoded text next to the build when it differs, to compare by hand.
void expectFixture(const QByteArray& wbxml, const char* name) {
    const QString actual = decoded(wbxml);
    const QString expected = fixture(QString::fromLatin1(name));
    EXPECT_EQ(actual, expected) << name;
    // EXPECT_EQ does not return on a mismatch, so this branch is still reached. The output name
    // comes from the fixture name alone: when several versions share a fixture, a later mismatch
    // overwrites the file of an earlier one.
    if (actual != expected) {
        QFile out(QStringLiteral("/tmp/vesquor-actual-") + QString::fromLatin1(name));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
    }
}

// The text has to end in Z. Qt::ISODate reads a time without an offset as local time, and the
// result would then move with the zone that inZone sets.
fnd::Date utc(const char* text) {
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    EXPECT_TRUE(dt.isValid()) << text;
    return fnd::Date::fromMSecsSinceEpoch(dt.toMSecsSinceEpoch());
}

// A folder in the middle of its sync life: the key is not "0", so Options and Commands may be
// written. Tests of the first sync replace syncKey, and the filter comes back as FilterType 4.
SyncRequestFolder calendarFolder() {
    SyncRequestFolder folder;
    folder.serverId = QStringLiteral("calendar/personal");
    folder.syncKey = QStringLiteral("42");
    folder.filter = QStringLiteral("4");
    folder.itemCountWindowSize = 50;
    folder.type = SyncRequestFolder::kTypeDefaultCalendar;
    return folder;
}

// The ampersand is plain text in a WBXML string but must be escaped in XML, so the name checks
// that it survives the round trip. The coordinates are fractions, which a conversion to whole
// numbers would visibly damage.
ActiveSyncMeetingLocation room() {
    ActiveSyncMeetingLocation location;
    location.displayName = QStringLiteral("Room 4 & Lobby");
    location.city = QStringLiteral("Berlin");
    location.latitude = 52.52;
    location.longitude = 13.405;
    return location;
}

// A weekly series with everything a meeting carries, one deleted and one changed occurrence.
ActiveSyncMeeting richMeeting() {
    ActiveSyncMeeting meeting(ActiveSyncBody(2, QStringLiteral("<p>Agenda</p>")));
    meeting.itemId = QStringLiteral("srv-1");
    meeting.timezone = QStringLiteral("xP///w==");
    meeting.allDayEvent = 0;
    meeting.startTime = utc("2024-03-05T09:00:00Z");
    meeting.endTime = utc("2024-03-05T10:00:00Z");
    meeting.subject = QStringLiteral("Planning; Q2");
    meeting.reminder = 15;
    // The dates of the series agree with each other. DayOfWeek is a bit mask that starts with
    // Sunday as 1, so 4 is Tuesday. 5 March 2024 is a Tuesday, and 25 June, sixteen weeks later at
    // the same hour, is too. The occurrences changed below, on 12, 19 and 26 March, also fall on
    // it.
    ActiveSyncMeetingRecurrence recurrence;
    recurrence.type = 1;
    recurrence.interval = 1;
    recurrence.dayOfWeek = 4;
    recurrence.until = utc("2024-06-25T09:00:00Z");
    recurrence.calendarType = 0;
    recurrence.isLeapMonth = 0;
    recurrence.firstDayOfWeek = 1;
    meeting.recurrence = recurrence;
    meeting.categories = QStringList{QStringLiteral("Work"), QStringLiteral("Q2")};
    // The initialiser order is address, name, status, type, although the elements are written with
    // the type before the status. Ana therefore has status 3 and type 1, Ben status 0 and type 2.
    // The values differ within each record, so a swap shows in the fixtures.
    meeting.attendees =
        QList<ActiveSyncMeetingAttendee>{{QStringLiteral("ana@example.test"), QStringLiteral("Ana"), 3, 1},
                                         {QStringLiteral("ben@example.test"), QStringLiteral("Ben"), 0, 2}};
    meeting.busyStatus = 2;
    meeting.meetingStatus = 1;
    meeting.sensitivity = 0;
    meeting.responseRequested = 1;
    meeting.disallowNewTimeProposal = 0;
    meeting.dtStamp = utc("2024-03-01T08:00:00Z");
    meeting.meetingLocation = room();
    // A marker text. Both the structured and the plain location are set, and these words would
    // turn up in the fixture comparison if the serializer ever picked the plain one.
    meeting.location = QStringLiteral("never written");
    meeting.organizerEmail = QStringLiteral("olga@example.test");
    meeting.organizerName = QStringLiteral("Olga");
    meeting.uID = QStringLiteral("uid-1");
    meeting.responseType = 1;
    // Another marker: the link is set only to show that it does not reach the request.
    meeting.onlineMeetingConfLink = QStringLiteral("https://meet.example.test/never");

    // A deleted occurrence needs no more than the flag and its original start, which says which
    // occurrence of the series is meant.
    ActiveSyncMeetingException deleted;
    deleted.deleted = 1;
    deleted.exceptionStartTime = utc("2024-03-12T09:00:00Z");
    ActiveSyncMeetingException moved;
    moved.deleted = 0;
    // exceptionStartTime keeps the original slot at 09:00 while startTime holds the new one at
    // 13:00. The first finds the occurrence and the second moves it, so the two must not be
    // merged.
    moved.exceptionStartTime = utc("2024-03-19T09:00:00Z");
    moved.startTime = utc("2024-03-19T13:00:00Z");
    moved.endTime = utc("2024-03-19T14:00:00Z");
    moved.subject = QStringLiteral("Planning (moved)");
    moved.meetingStatus = 1;
    moved.reminder = -1;
    moved.dtStamp = utc("2024-03-02T08:00:00Z");
    moved.attendees =
        QList<ActiveSyncMeetingAttendee>{{QStringLiteral("ana@example.test"), QStringLiteral("Ana"), 2, 1}};
    moved.meetingLocation = room();
    meeting.exceptions = QList<ActiveSyncMeetingException>{deleted, moved};
    return meeting;
}

// Created on the device (in Berlin): all day on 8 March, no reminder, no attendees.
ActiveSyncMeeting addedMeeting() {
    ActiveSyncMeeting meeting;
    meeting.itemId = QStringLiteral("client-7");
    meeting.allDayEvent = 1;
    // Berlin is one hour ahead of UTC in early March, so 23:00Z on the 7th is midnight at the
    // start of the 8th, and the end is the midnight that closes it. The day can only be recovered
    // with the local zone, which is why the version test runs in Europe/Berlin.
    meeting.startTime = utc("2024-03-07T23:00:00Z");
    meeting.endTime = utc("2024-03-08T23:00:00Z");
    meeting.timezone = QStringLiteral("AAAAAA==");
    meeting.subject = QStringLiteral("Day off");
    meeting.reminder = -1;
    meeting.busyStatus = 3;
    meeting.meetingStatus = 0;
    meeting.body = ActiveSyncBody(1, QStringLiteral(""));
    return meeting;
}

// Holds one change of each kind: a changed meeting, a deleted id, an added meeting, a changed
// occurrence and a deleted occurrence. That makes clientChangeCount 1+1+1+1+1 = 5.
SyncCalendarRequest fullCalendarRequest() {
    MeetingExceptionForSyncRequest changed;
    changed.itemId = QStringLiteral("srv-1");
    // The instance date and exceptionStartTime name the same original slot. The start is unchanged
    // and the end moves from 10:00 to 11:00, so this occurrence is longer but not moved.
    changed.instanceIdAsDate = utc("2024-03-26T09:00:00Z");
    changed.meetingException.subject = QStringLiteral("Planning (longer)");
    changed.meetingException.startTime = utc("2024-03-26T09:00:00Z");
    changed.meetingException.endTime = utc("2024-03-26T11:00:00Z");
    changed.meetingException.meetingStatus = 1;
    changed.meetingException.exceptionStartTime = utc("2024-03-26T09:00:00Z");
    SyncCalendarRequest request(calendarFolder(), {richMeeting()}, {QStringLiteral("srv-2")},
                                {addedMeeting()}, {changed}, true);
    MeetingOccurrenceForSyncRequest occurrence;
    occurrence.itemId = QStringLiteral("srv-3");
    occurrence.instanceIdAsDate = utc("2017-03-01T09:00:00Z");
    // Deleted occurrences are not passed to the constructor here; they are assigned to the field
    // afterwards.
    request.deletedOccurrences = {occurrence};
    return request;
}

// Runs the body with the device in the given zone.
template <typename Body> void inZone(const char* zone, Body&& body) {
    // qgetenv gives a null array when TZ is not set. Keeping that apart from a set value lets the
    // end of the function either remove the variable or put the old text back, so later tests see
    // the zone they started with.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    // The reset has to follow the change of TZ, or the body could still run with the zone read
    // earlier. The second reset below does the same for the restored value.
    fnd::TimeZone::resetSystemTimeZone();
    body();
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    fnd::TimeZone::resetSystemTimeZone();
}

} // namespace

// Serializes the same set of changes once per protocol version and compares each result with its
// own fixture, so a difference between two fixtures comes from the version or from the two
// settings in the table.
TEST(SyncCalendarRequest, EachProtocolVersionAsLibwbxml2ReadsIt) {
    // clientWins is false in exactly the rows whose fixtures have no Conflict. emailFormat takes
    // both values among the versions below 14.0 and again among those from 14.0 on.
    struct Case {
        const char* fixture;
        double version;
        qint32 emailFormat;
        bool clientWins;
    };
    // 2.5 and 12.1: no Conflict, no CalendarType/IsLeapMonth/FirstDayOfWeek, exceptions without
    // attendees; 14.0: attendees in exceptions, CalendarType and IsLeapMonth; 14.1: FirstDayOfWeek
    // and the exceptions' MeetingStatus; 16.0: structured locations, no UID, organizer, DtStamp or
    // Exceptions, empty Reminder, no attendee status, all-day dates at UTC midnight, and the
    // occurrence commands.
    const Case cases[] = {
        {"calendar-2.5.xml", 2.5, 0, false},  {"calendar-12.1.xml", 12.1, 1, false},
        {"calendar-14.0.xml", 14.0, 0, true}, {"calendar-14.1.xml", 14.1, 1, true},
        {"calendar-16.0.xml", 16.0, 0, true},
    };
    inZone("Europe/Berlin", [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.fixture);
            SyncCalendarRequest request = fullCalendarRequest();
            // Both settings are assigned after construction, so the values from the table hold
            // whatever fullCalendarRequest passed in.
            request.emailFormat = c.emailFormat;
            request.clientShouldTakePrecendenceOnConflictWithServer = c.clientWins;
            // The count takes no version. It stays 5 at 2.5 too, where the occurrence commands are
            // not written.
            EXPECT_EQ(request.clientChangeCount(), 5u);
            expectFixture(request.serializeRequest(c.version), c.fixture);
        }
    });
}

// With the key "0" a collection shrinks to its key and id: no Options, no window size and no
// Commands, even though five changes are waiting. With a real key and no changes, the Options
// return and only Commands stays away.
TEST(SyncCalendarRequest, SyncKeyZeroAndNothingToSend) {
    SyncRequestFolder initial = calendarFolder();
    initial.syncKey = QStringLiteral("0");
    for (double version : {2.5, 14.1, 16.0}) {
        const SyncCalendarRequest request = [&] {
            SyncCalendarRequest r = fullCalendarRequest();
            // Only the folder is replaced and the changes stay in the request. The exact match
            // below therefore shows that the key alone holds them back.
            r.setFolder(initial);
            return r;
        }();
        EXPECT_EQ(decoded(request.serializeRequest(version)),
                  u"<Sync xmlns=\"AirSync:\"><Collections><Collection><SyncKey>0</SyncKey>"
                  u"<CollectionId>calendar/personal</CollectionId></Collection></Collections></Sync>")
            << version;
    }
    // No changes: Options but no Commands, at every version.
    const SyncCalendarRequest quiet(calendarFolder());
    EXPECT_EQ(quiet.clientChangeCount(), 0u);
    for (double version : {2.5, 16.0}) {
        const QString xml = decoded(quiet.serializeRequest(version));
        EXPECT_TRUE(xml.contains(u"<FilterType>4</FilterType>")) << xml.toStdString();
        EXPECT_FALSE(xml.contains(u"<Commands>")) << xml.toStdString();
        // Conflict is absent at 16.0 as well, so the version by itself does not bring it in.
        EXPECT_FALSE(xml.contains(u"<Conflict>")) << xml.toStdString();
    }
}

// Shows that counting and writing are separate steps: the count includes a deleted occurrence at
// every version, while the writer has a command for it only from 16.0 on.
TEST(SyncCalendarRequest, OccurrenceRecordsBelow16AreCountedButNotWritten) {
    SyncCalendarRequest request(calendarFolder());
    MeetingOccurrenceForSyncRequest occurrence;
    occurrence.itemId = QStringLiteral("srv-3");
    occurrence.instanceIdAsDate = utc("2017-03-01T09:00:00Z");
    request.deletedOccurrences = {occurrence};
    EXPECT_EQ(request.clientChangeCount(), 1u);
    // Commands is still opened (the count is not zero) but stays empty below 16.0.
    EXPECT_TRUE(decoded(request.serializeRequest(14.1)).contains(u"<Commands/>"));
    // The date loses its punctuation on the way out: 2017-03-01T09:00:00Z becomes
    // 20170301T090000Z. The InstanceId limits the Delete to one occurrence; a ServerId alone names
    // the whole item.
    EXPECT_TRUE(decoded(request.serializeRequest(16.0))
                    .contains(u"<Delete><ServerId>srv-3</ServerId><InstanceId xmlns=\"AirSyncBase:\">"
                              u"20170301T090000Z</InstanceId></Delete>"));
}

TEST(ActiveSyncMeetingSerializer, BodiesRemindersAndAttendeesWithoutAddress) {
    // A document needs a single root element, so the fragment under test is written inside
    // ApplicationData. The tag has to be closed before done(), and the buffer is read only after
    // that. A fragment that writes nothing leaves a bare ApplicationData element.
    const auto write = [](const std::function<void(Serializer&)>& body) {
        Serializer s;
        s.startTag(astag::SyncApplicationData);
        body(s);
        s.endTag();
        s.done();
        return decoded(s.getDataBuffer());
    };
    // A null body text writes nothing; an empty one an empty Data; a missing type "0".
    EXPECT_EQ(write([](Serializer& s) {
                  ActiveSyncBaseSerializer::serializeBodyWithSerializer(ActiveSyncBody(2, QString()), s);
              }),
              u"<ApplicationData xmlns=\"AirSync:\"/>");
    EXPECT_EQ(write([](Serializer& s) {
                  ActiveSyncBaseSerializer::serializeBodyWithSerializer(ActiveSyncBody(std::nullopt, u""_s),
                                                                        s);
              }),
              u"<ApplicationData xmlns=\"AirSync:\"><Body xmlns=\"AirSyncBase:\"><Type>0</Type><Data/></Body>"
              u"</ApplicationData>");
    // Reminder -1 clears the reminder from 16.0 on and is left out below; 0 is a reminder.
    for (const auto& [reminder, version, expected] :
         {std::tuple{qint64(-1), 16.0, u"<Reminder xmlns=\"Calendar:\"/>"}, std::tuple{qint64(-1), 14.1, u""},
          std::tuple{qint64(0), 14.1, u"<Reminder xmlns=\"Calendar:\">0</Reminder>"}}) {
        // The loop variables are structured bindings, which a lambda could not capture before
        // C++20, so they are copied into captures with names of their own.
        const QString xml = write([&, reminderValue = reminder, protocolVersion = version](Serializer& s) {
            ActiveSyncMeetingSerializer::serializeReminderWithSerializerForEASProtocolVersion(
                reminderValue, s, protocolVersion);
        });
        // An element without children reads back as a self-closing tag. The case that expects no
        // Reminder therefore needs its own expected text; joining an opening and a closing tag
        // would not match.
        EXPECT_EQ(xml, QString::fromUtf16(expected).isEmpty()
                           ? u"<ApplicationData xmlns=\"AirSync:\"/>"_s
                           : u"<ApplicationData xmlns=\"AirSync:\">"_s + QString::fromUtf16(expected) +
                                 u"</ApplicationData>"_s)
            << reminder << " " << version;
    }
    // An attendee without an address keeps its other fields.
    const QString attendees = write([](Serializer& s) {
        // The null address drops only its own element. Status 5 and type 1 change places in the
        // output, and because the expected text starts with the name directly after the Attendee
        // tag, an empty address element would fail the check.
        ActiveSyncMeetingSerializer::serializeAttendeesWithSerializerForEASProtocolVersion(
            QList<ActiveSyncMeetingAttendee>{{QString(), u"Nobody"_s, 5, 1}}, s, 14.1);
    });
    EXPECT_TRUE(
        attendees.contains(u"<Attendee><Attendee_Name>Nobody</Attendee_Name><Attendee_Type>1</Attendee_Type>"
                           u"<Attendee_Status>5</Attendee_Status></Attendee>"))
        << attendees.toStdString();
    // A location record with nothing set is still written, empty.
    const QString location = write([](Serializer& s) {
        ActiveSyncMeetingSerializer::serializeMeetingLocationWithSerializerForEASProtocolVersion(
            ActiveSyncMeetingLocation(), s, 16.0);
    });
    EXPECT_TRUE(location.contains(u"<Location xmlns=\"AirSyncBase:\"/>")) << location.toStdString();
}

// Puts three tasks and one deletion into a single request: one task with few fields, one with
// nearly all of them, and one whose recurrence carries fields that its type does not use.
TEST(SyncTasksRequest, TasksCollectionAsLibwbxml2ReadsIt) {
    // A new task: no Importance (1), no Sensitivity, no ReminderSet, Complete "0".
    ActiveSyncTask plain(ActiveSyncBody(1, u"Buy milk"_s));
    plain.itemId = u"client-task-1"_s;
    plain.subject = u"Shopping"_s;

    // Everything set; a weekly recurrence with until and occurrences (Until left out).
    ActiveSyncTask weekly(ActiveSyncBody(2, u"<b>Report</b>"_s), 2);
    weekly.itemId = u"task:5"_s;
    weekly.subject = u"Weekly report"_s;
    weekly.importance = 2;
    // The UTC and plain dates lie one hour apart, here 08:00 and 09:00 and below 16:00 and 17:00,
    // so a serializer that confuses the two fields cannot match the fixture.
    weekly.utcStartDate = utc("2024-03-04T08:00:00Z");
    weekly.startDate = utc("2024-03-04T09:00:00Z");
    weekly.utcDueDate = utc("2024-03-08T16:00:00Z");
    weekly.dueDate = utc("2024-03-08T17:00:00Z");
    weekly.categories = QStringList{};
    ActiveSyncTaskRecurrence recurrence;
    recurrence.type = 1;
    recurrence.start = utc("2024-03-04T00:00:00Z");
    recurrence.until = utc("2024-06-01T00:00:00Z");
    recurrence.occurrences = 5;
    recurrence.interval = 1;
    // With the same mask as in the calendar, 2 is Monday, the weekday of the recurrence start on 4
    // March 2024.
    recurrence.dayOfWeek = 2;
    recurrence.weekOfMonth = 2; // not for weekly
    recurrence.regenerate = 0;
    recurrence.deadOccur = 0;
    weekly.recurrence = recurrence;
    weekly.complete = 1;
    weekly.dateCompleted = utc("2024-03-08T15:00:00Z");
    weekly.sensitivity = 2;
    weekly.reminderTime = utc("2024-03-08T08:00:00Z");
    weekly.reminderSet = 1;
    weekly.ordinalDate = utc("2024-03-01T00:00:00Z");
    weekly.subOrdinalDate = u"5"_s;

    // Yearly on 14 February: DayOfMonth and MonthOfYear, not WeekOfMonth; no start of its own.
    ActiveSyncTask yearly(ActiveSyncBody(1, u""_s));
    yearly.itemId = u"task:6"_s;
    yearly.importance = 0;
    yearly.categories = QStringList{u"Home"_s};
    yearly.startDate = utc("2024-02-14T00:00:00Z");
    // No start is set on the recurrence, so it has to come from the task, where startDate is the
    // only date given.
    ActiveSyncTaskRecurrence annual;
    annual.type = 5;
    annual.dayOfMonth = 14;
    annual.monthOfYear = 2;
    // Set on purpose although this recurrence goes by day and month. The value must not appear in
    // the fixture.
    annual.weekOfMonth = 3;
    annual.isLeapMonth = 0;
    yearly.recurrence = annual;

    SyncRequestFolder folder;
    folder.serverId = u"tasks"_s;
    folder.syncKey = u"7"_s;
    folder.filter = u"0"_s;
    folder.itemCountWindowSize = 30; // never written for tasks
    folder.type = 7;
    // The lists are given in the order changed, deleted, added, which makes 2+1+1 = 4 changes.
    const SyncTasksRequest request(folder, {weekly, yearly}, {u"task:9"_s}, {plain});
    EXPECT_EQ(request.clientChangeCount(), 4u);
    // The collection is the same at every version.
    for (double version : {2.5, 12.1, 14.0, 14.1, 16.0}) {
        // All five versions share one fixture name, so the trace is what tells which version
        // failed.
        SCOPED_TRACE(version);
        expectFixture(request.serializeRequest(version), "tasks.xml");
    }
}

TEST(ActiveSyncTaskSerializer, DailyDayOfWeekAndMissingStart) {
    // The recurrence is taken by value, so the test can go on changing its own copy between calls.
    // The second parameter is the date of the task, used only when the recurrence has no start.
    const auto recurrenceXml = [](ActiveSyncTaskRecurrence recurrence, std::optional<fnd::Date> fallback) {
        Serializer s;
        s.startTag(astag::SyncApplicationData);
        ActiveSyncTaskSerializer::serializeRecurrenceWithSerializer(recurrence, s, fallback);
        s.endTag();
        s.done();
        return decoded(s.getDataBuffer());
    };
    ActiveSyncTaskRecurrence daily;
    daily.type = 0;
    daily.start = utc("2024-03-04T00:00:00Z");
    daily.interval = 1;
    // The interval alone makes the difference, as the test never sets dayOfWeek: at 1 the element
    // is left out, at 2 it is written as 0.
    EXPECT_FALSE(recurrenceXml(daily, std::nullopt).contains(u"DayOfWeek"));
    daily.interval = 2;
    EXPECT_TRUE(
        recurrenceXml(daily, std::nullopt).contains(u"<Recurrence_DayOfWeek>0</Recurrence_DayOfWeek>"));
    // No start of its own: the task's date stands in; with none the recurrence is left out.
    daily.start.reset();
    // Task dates keep their punctuation and carry milliseconds, unlike the compact form of the
    // calendar's InstanceId.
    EXPECT_TRUE(recurrenceXml(daily, utc("2024-05-01T00:00:00Z"))
                    .contains(u"<Recurrence_Start>2024-05-01T00:00:00.000Z</Recurrence_Start>"));
    // Type and interval are still set here, yet nothing of the recurrence is written: without a
    // start date it is dropped as a whole, not written in part.
    EXPECT_EQ(recurrenceXml(daily, std::nullopt), u"<ApplicationData xmlns=\"AirSync:\"/>");
}

} // namespace calendar_sync_request_test

namespace contacts_sync_request_test {

TEST(SyncContactsRequest, ContactsCollectionAsLibwbxml2ReadsIt) {
    using calendar_sync_request_test::decoded;
    ActiveSyncContact ana;
    ana.firstName = u"Ana"_s;
    ana.lastName = u"Lind"_s;
    ana.email1Address = u"ana@example.test"_s;
    ana.categories = QStringList{u"Friends"_s};
    // The number is in milliseconds and stands for 14 November 2023, 22:13:20 UTC. The lookup by
    // server id below has to return exactly this value.
    ContactForSyncRequest changed{u"contacts:1"_s, fnd::Date::fromMSecsSinceEpoch(1'700'000'000'000), ana};
    ActiveSyncContact ben;
    ben.firstName = u"Ben"_s;
    ben.mobilePhoneNumber = u"+49 30 1234"_s;
    // The added contact goes by a client id and has no modification date, which is why that field
    // is optional.
    ContactForSyncRequest added{u"client-contact-1"_s, std::nullopt, ben};

    SyncRequestFolder folder;
    folder.serverId = u"contacts"_s;
    folder.syncKey = u"9"_s;
    folder.filter = u"0"_s;
    folder.itemCountWindowSize = 100;
    folder.type = 9;
    const SyncContactsRequest request(folder, {changed}, {u"contacts:2"_s}, {added});
    EXPECT_EQ(request.clientChangeCount(), 3u);
    EXPECT_EQ(request.modifiedDateForChangedContactWithServerId(u"contacts:1"_s),
              fnd::Date::fromMSecsSinceEpoch(1'700'000'000'000));
    // An id that is not among the changed contacts gives an empty result, not a default date.
    EXPECT_FALSE(request.modifiedDateForChangedContactWithServerId(u"contacts:9"_s));
    // Only 2.5 has a fixture of its own. The five versions from 12.0 on share the other, so they
    // must produce identical text.
    calendar_sync_request_test::expectFixture(request.serializeRequest(2.5), "contacts-2.5.xml");
    for (double version : {12.0, 12.1, 14.0, 14.1, 16.0}) {
        SCOPED_TRACE(version);
        calendar_sync_request_test::expectFixture(request.serializeRequest(version), "contacts.xml");
    }
    // Nothing to send: the body options and no Commands.
    const QString quiet = decoded(SyncContactsRequest(folder).serializeRequest(12.0));
    EXPECT_TRUE(quiet.contains(
        u"<Options><BodyPreference xmlns=\"AirSyncBase:\"><Type>1</Type></BodyPreference></Options>"_s))
        << quiet.toStdString();
    EXPECT_FALSE(quiet.contains(u"<Commands>"_s));
}

// A 2.5 session asks for whole bodies with AirSync's Truncation: the AirSyncBase page, which that
// version does not have, stays out of the options of calendar and contacts collections. From 12.0 on
// they carry a BodyPreference.
TEST(SyncContactsRequest, BodyOptionsByVersionForCalendarAndContacts) {
    using calendar_sync_request_test::decoded;
    // The key must not be "0" here, because a first sync has no Options to look at. The writers
    // below capture this folder by reference and build a new request, without changes, for each
    // version.
    SyncRequestFolder folder;
    folder.serverId = u"vcard%2Fpersonal"_s;
    folder.syncKey = u"9"_s;
    folder.filter = u"0"_s;
    const std::pair<const char*, std::function<QByteArray(double)>> collections[] = {
        {"contacts", [&](double version) { return SyncContactsRequest(folder).serializeRequest(version); }},
        {"calendar", [&](double version) { return SyncCalendarRequest(folder).serializeRequest(version); }},
    };
    for (const auto& [name, write] : collections) {
        for (const double version : {2.5, 12.0, 14.1}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(version));
            const QString xml = decoded(write(version));
            // Without an Options element indexOf gives -1 and mid returns the whole document. That
            // begins with another tag, so the assertion catches it and ends the test before the
            // checks below search the wrong text.
            const QString options = xml.mid(xml.indexOf(u"<Options>"_s));
            ASSERT_TRUE(options.startsWith(u"<Options>"_s)) << xml.toStdString();
            if (version < 12.0) {
                // Including the closing tag in the text shows that Truncation is the last option.
                // The check for AirSyncBase looks at the whole document, so the page may not
                // appear outside the options either.
                EXPECT_TRUE(options.contains(u"<Truncation>9</Truncation></Options>"_s)) << xml.toStdString();
                EXPECT_FALSE(xml.contains(u"AirSyncBase"_s)) << xml.toStdString();
            } else {
                EXPECT_TRUE(options.contains(u"<BodyPreference xmlns=\"AirSyncBase:\"><Type>"_s))
                    << xml.toStdString();
                EXPECT_FALSE(xml.contains(u"<Truncation>"_s)) << xml.toStdString();
            }
        }
    }
}

} // namespace contacts_sync_request_test
