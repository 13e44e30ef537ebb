// iCalendar: what the writer produces is read back by python3-icalendar and by libical; files
// written by both are read by our reader; hostile values add no property and damaged files give a
// clear failure.
#include "calendar/ICalendar.h"

#include "CalendarTestSupport.h"
#include "LogCapture.h"
#include "PeerProcess.h"
#include "TestSupport.h"
#include "calendar/CalendarItem.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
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
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <libical/ical.h>

using namespace Qt::StringLiterals;

namespace icalendar_test {

namespace {

using calendartest::utc;

// libical's view of the first event: property values by name (several joined by "|").
QMap<QString, QString> libicalFields(const QByteArray& text) {
    QMap<QString, QString> fields;
    // A text libical cannot parse gives an empty map, so the caller's comparisons fail by value
    // instead of on a null pointer. Otherwise the tree belongs to this function until the free
    // below.
    icalcomponent* root = icalparser_parse_string(text.constData());
    if (!root)
        return fields;
    icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    // The search looks at the children of the root, so a text that is a bare VEVENT without a
    // VCALENDAR around it needs the root itself taken as the event.
    if (!event && icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT)
        event = root;
    // METHOD is a property of the surrounding calendar, not of the event, so the loop over the
    // event's properties would not see it.
    if (const char* method = icalproperty_method_to_string(icalcomponent_get_method(root)))
        fields[u"METHOD"_s] = QString::fromUtf8(method);
    // libical keeps the position of this walk inside the event, so nothing in the body may start
    // another property walk on it. Properties of nested components such as an alarm are not
    // visited. Without an event the loop does not run.
    for (icalproperty* p = event ? icalcomponent_get_first_property(event, ICAL_ANY_PROPERTY) : nullptr; p;
         p = icalcomponent_get_next_property(event, ICAL_ANY_PROPERTY)) {
        const QString name = QString::fromUtf8(icalproperty_get_property_name(p));
        QString value;
        // Times are stored as seconds since 1970, which compares without regard to text format:
        // 2024-03-05T09:00:00Z becomes "1709629200". The clock fields are taken as UTC and a TZID
        // is not applied, so this fits times written in UTC.
        if (icalproperty_isa(p) == ICAL_DTSTART_PROPERTY || icalproperty_isa(p) == ICAL_DTEND_PROPERTY ||
            icalproperty_isa(p) == ICAL_RECURRENCEID_PROPERTY) {
            const icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(p));
            value = QString::number(
                static_cast<qint64>(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone())));
        } else {
            value = QString::fromUtf8(icalproperty_get_value_as_string(p));
        }
        // A property that occurs twice gives "first|second", so the number of bars is one less
        // than the number of occurrences, as long as no value holds a bar itself.
        fields[name] = fields.contains(name) ? fields[name] + u'|' + value : value;
    }
    if (event) {
        // The loop stored SUMMARY in its escaped iCalendar form. This getter gives the decoded
        // text, which is what can be compared with the item's subject. An absent summary becomes a
        // null string.
        fields[u"SUMMARY-TEXT"_s] = QString::fromUtf8(icalcomponent_get_summary(event));
        if (const char* location = icalcomponent_get_location(event))
            fields[u"LOCATION-TEXT"_s] = QString::fromUtf8(location);
    }
    // Frees the event and its properties along with the root. Every value has been copied into a
    // QString by now, so the map holds no pointer into the tree.
    icalcomponent_free(root);
    return fields;
}

// Gives each test its own store in a temporary directory, with one account and one calendar
// folder. The store is also installed as the process-wide instance, so tests of this fixture
// cannot share a process in parallel.
class ICalendarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body but still runs
        // TearDown, which therefore has to cope with null members.
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        // The shared stack, the user manager and the settings cache outlive a single test. They
        // are replaced or dropped before the account is made, so that nothing from an earlier
        // test's store is picked up.
        StoreStack::setSharedInstance(stack_);
        TKUserManager::resetSharedInstanceForTesting();
        Settings::clearCachedSettings();
        context_ = stack_->managedObjectContext();
        account_ =
            TKExchangeAccount::createAccountWithHostname(u"mail.example.test"_s, u"https"_s, 443, u"me"_s,
                                                         u"CORP"_s, QString(), false, QString(), context_);
        calendar_ = Folder::createFolderWithDisplayName(u"Calendar"_s, u"calendar"_s, u"0"_s,
                                                        FolderTypeCalendar, u"5"_s, account_);
    }
    void TearDown() override {
        // The shared instance is cleared first, so nobody can fetch a stack whose directory
        // disappears when the fixture is destroyed.
        StoreStack::setSharedInstance(nullptr);
        context_.reset();
        stack_.reset();
    }

    // A weekly meeting whose subject, location and notes hold every character that needs escaping.
    CalendarItemPtr meeting() {
        auto item = CalendarItem::insertInManagedObjectContext(context_);
        item->setUid(u"uid-1@example.test"_s);
        // If the line break were written raw, the text after it would start a new content line and
        // count as a third attendee. The dash and the "Ü" take three and two bytes in UTF-8, so
        // folding that counted characters instead of octets would show up as an overlong line.
        item->setSubject(u"Plan; Q2, \"final\"\r\nATTENDEE:mailto:evil@example.test\\ – Überblick"_s);
        item->setStart(utc("2024-03-05T09:00:00Z"));
        item->setEnd(utc("2024-03-05T10:30:00Z"));
        item->setBusyStatus(2);
        item->setMeetingStatus(1);
        item->setReminderMinutesBeforeStart(u"15"_s);
        item->setMeetingLocation(
            MeetingLocation::createMeetingLocationFromLocationString(u"Room 4, Floor 2"_s, context_));
        // 41 characters four times make 164, more than two full lines of 75 octets, so the notes
        // must be folded. The trailing space has to survive the round trip too.
        item->setMeetingNotes(BodyItem::createFromText(
            QString(u"Line one\nLine two; with a very long tail "_s).repeated(4), context_));
        // The colon in the name matters because the name travels as a parameter: unquoted, it
        // would end the parameters early and become part of the address.
        item->setOrganizer(MessageEmailAddress::createWithEmailAddress(u"olga@example.test"_s,
                                                                       u"Olga: Organizer"_s, context_));
        // The two numbers are the attendee's type and status. Ana's 1 and 3 are a required
        // attendee who accepted; Ben's 2 makes him optional, read back as OPT-PARTICIPANT.
        AttendeeItem::createWithAddress(u"ana@example.test"_s, u"Ana"_s, 1, 3, context_)
            ->setCalendarItem(item);
        AttendeeItem::createWithAddress(u"ben@example.test"_s, u"Ben"_s, 2, 0, context_)
            ->setCalendarItem(item);
        // Weekly, every week, ten times. The day is a bit mask with Sunday as 1 and Monday as 2,
        // so 4 is Tuesday, the weekday of the start on 5 March 2024; it must come out as BYDAY=TU.
        auto r = MeetingRecurrence::createWithCalendarItem(item, context_);
        r->setMeetingReccurrenceType(1);
        r->setInterval(1);
        r->setDayOfWeek(4);
        r->setOccurences(10);
        // The second occurrence, one week after the start, is deleted. The rule still counts ten,
        // and the gap is expected as an EXDATE.
        auto gone = MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(
            utc("2024-03-12T09:00:00Z"), item);
        gone->setDeletedOccurrence(true);
        return item;
    }

    // Runs the script on the text and returns its JSON. The checks are non-fatal because ASSERT
    // macros need a void function; after a failed run the object is usually empty and the caller's
    // comparisons fail as well. Each call overwrites the same file.
    QJsonObject readWithPython(const QString& text) {
        const QString path = documents_.filePath(u"written.ics"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        // Closing flushes the buffer; the child process could otherwise read an incomplete file.
        file.close();
        const auto run = testsupport::runProgram(
            {u"/usr/bin/python3"_s, testsupport::testDataPath(u"calendar/ics_tool.py"_s), u"read"_s, path});
        EXPECT_TRUE(run && run->exitCode == 0) << (run ? run->errors.toStdString() : "python3 did not run");
        return run ? QJsonDocument::fromJson(run->output).object() : QJsonObject();
    }

    // Declared first and so destroyed last: the directory is removed after the other members have
    // let go of the store.
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    TKExchangeAccountPtr account_;
    FolderPtr calendar_;
};

} // namespace

TEST_F(ICalendarTest, WriterOutputAsPythonIcalendarAndLibicalReadIt) {
    const auto item = meeting();
    // With no instance date the whole series is written. The pair {1, 5} leads to METHOD:REQUEST
    // here, and {2, 0} further down to CANCEL.
    const QString ics = ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(
        *item, {1, 5}, std::nullopt);
    // Every line ends in CRLF and no line is longer than 75 octets.
    for (const QString& line : ics.split(u"\r\n"_s))
        EXPECT_LE(line.toUtf8().size(), 75) << line.toStdString();
    // The split above breaks at CRLF alone, so a bare line feed would stay hidden inside a line;
    // this finds one that has no carriage return before it.
    EXPECT_FALSE(ics.contains(QRegularExpression(u"[^\r]\n"_s)));

    const QJsonObject python = readWithPython(ics);
    EXPECT_EQ(python[u"method"_s].toString(), u"REQUEST"_s);
    EXPECT_EQ(python[u"count"_s].toInt(), 1);
    // iCalendar text has a single escape for a line break, so the CRLF of the subject comes back
    // as one "\n".
    EXPECT_EQ(python[u"summary"_s].toString(),
              u"Plan; Q2, \"final\"\nATTENDEE:mailto:evil@example.test\\ – Überblick"_s);
    EXPECT_EQ(python[u"location"_s].toString(), u"Room 4, Floor 2"_s);
    EXPECT_EQ(python[u"description"_s].toString(),
              QString(u"Line one\nLine two; with a very long tail "_s).repeated(4));
    EXPECT_EQ(python[u"start"_s].toString(), u"2024-03-05T09:00:00Z"_s);
    EXPECT_EQ(python[u"end"_s].toString(), u"2024-03-05T10:30:00Z"_s);
    EXPECT_EQ(python[u"status"_s].toString(), u"CONFIRMED"_s);
    EXPECT_EQ(python[u"intended"_s].toString(), u"BUSY"_s);
    EXPECT_EQ(python[u"organizer"_s].toString(), u"mailto:olga@example.test"_s);
    EXPECT_EQ(python[u"rrule"_s].toString(), u"FREQ=WEEKLY;COUNT=10;INTERVAL=1;BYDAY=TU;WKST=SU"_s);
    EXPECT_EQ(python[u"exdates"_s].toArray(), QJsonArray{u"2024-03-12T09:00:00Z"_s});
    const QJsonArray attendees = python[u"attendees"_s].toArray();
    ASSERT_EQ(attendees.size(), 2); // the subject's "ATTENDEE:" stays inside the subject
    // Each attendee is an array of address, name, participation status and role.
    const QJsonArray ana = attendees[0].toArray();
    EXPECT_EQ(ana[0].toString() + ana[1].toString() + ana[2].toString(),
              u"mailto:ana@example.testAnaACCEPTED"_s);
    EXPECT_EQ(attendees[1].toArray()[3].toString(), u"OPT-PARTICIPANT"_s);

    const auto lib = libicalFields(ics.toUtf8());
    EXPECT_EQ(lib.value(u"METHOD"_s), u"REQUEST"_s);
    EXPECT_EQ(lib.value(u"SUMMARY-TEXT"_s), python[u"summary"_s].toString());
    EXPECT_EQ(lib.value(u"LOCATION-TEXT"_s), u"Room 4, Floor 2"_s);
    EXPECT_EQ(lib.value(u"DTSTART"_s).toLongLong(), utc("2024-03-05T09:00:00Z").msecsSinceEpoch() / 1000);
    EXPECT_EQ(lib.value(u"ATTENDEE"_s).count(u'|'), 1);
    EXPECT_EQ(lib.value(u"STATUS"_s), u"CONFIRMED"_s);
    EXPECT_TRUE(lib.value(u"RRULE"_s).contains(u"FREQ=WEEKLY"_s));

    // One occurrence, cancelled: RECURRENCE-ID and no RRULE; no alarm in a cancellation.
    const QString one = ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(
        *item, {2, 0}, utc("2024-03-19T09:00:00Z"));
    const QJsonObject cancel = readWithPython(one);
    EXPECT_EQ(cancel[u"method"_s].toString(), u"CANCEL"_s);
    EXPECT_EQ(cancel[u"status"_s].toString(), u"CANCELLED"_s);
    EXPECT_EQ(cancel[u"recurrence_id"_s].toString(), u"2024-03-19T09:00:00Z"_s);
    // A missing key also passes, since it converts to a null string and Qt treats null and empty
    // strings as equal.
    EXPECT_EQ(cancel[u"rrule"_s].toString(), u""_s);
    EXPECT_FALSE(one.contains(u"VALARM"_s));
    EXPECT_EQ(libicalFields(one.toUtf8()).value(u"RECURRENCE-ID"_s).toLongLong(),
              utc("2024-03-19T09:00:00Z").msecsSinceEpoch() / 1000);
}

TEST_F(ICalendarTest, OurReaderReadsFilesWrittenByPythonIcalendarAndLibical) {
    // python3-icalendar: zoned times (TZID), parameters with quotes.
    const QJsonObject input{
        {u"uid"_s, u"py-1"_s},
        {u"summary"_s, u"Review; part 2, final"_s},
        {u"location"_s, u"Room \"A\""_s},
        {u"description"_s, u"First line\nSecond line"_s},
        {u"zone"_s, u"Europe/Berlin"_s},
        {u"start"_s, u"2024-07-01T14:00:00"_s},
        {u"end"_s, u"2024-07-01T15:00:00"_s},
        {u"organizer"_s, u"olga@example.test"_s},
        {u"organizer_name"_s, u"Olga, Organizer"_s},
        {u"attendees"_s,
         QJsonArray{QJsonArray{u"ana@example.test"_s, u"Ana"_s, u"TENTATIVE"_s, u"REQ-PARTICIPANT"_s},
                    QJsonArray{u"ben@example.test"_s, u"Ben"_s, u"DECLINED"_s, u"OPT-PARTICIPANT"_s}}}};
    const QString pyPath = documents_.filePath(u"python.ics"_s);
    QFile jsonFile(documents_.filePath(u"input.json"_s));
    ASSERT_TRUE(jsonFile.open(QIODevice::WriteOnly));
    jsonFile.write(QJsonDocument(input).toJson());
    jsonFile.close();
    // The shell is there for the input redirection. The paths are passed as "$0", "$1" and "$2"
    // rather than pasted into the command, so spaces in them need no escaping. The shell exits
    // with python's status, which the next line checks.
    const auto run = testsupport::runProgram(
        {u"/bin/sh"_s, u"-c"_s, u"/usr/bin/python3 \"$0\" write \"$1\" < \"$2\""_s,
         testsupport::testDataPath(u"calendar/ics_tool.py"_s), pyPath, jsonFile.fileName()});
    ASSERT_TRUE(run && run->exitCode == 0) << (run ? run->errors.toStdString() : "");
    auto fromPython = ICSFileParser::createCalendarItemFromICSFileAtFilePath(pyPath, u"item-1"_s, calendar_,
                                                                             account_, context_);
    ASSERT_TRUE(fromPython);
    EXPECT_EQ(fromPython->itemId(), u"item-1"_s);
    EXPECT_EQ(fromPython->uid(), u"py-1"_s);
    EXPECT_EQ(fromPython->subject(), u"Review; part 2, final"_s);
    EXPECT_EQ(fromPython->location(), u"Room \"A\""_s);
    EXPECT_EQ(fromPython->start(), utc("2024-07-01T12:00:00Z")); // 14:00 in Berlin summer time
    EXPECT_EQ(fromPython->end(), utc("2024-07-01T13:00:00Z"));
    EXPECT_EQ(fromPython->timeZoneId(), u"Europe/Berlin"_s);
    ASSERT_TRUE(fromPython->meetingNotes());
    EXPECT_EQ(fromPython->meetingNotes()->body(), u"First line\nSecond line"_s);
    ASSERT_TRUE(fromPython->organizer());
    EXPECT_EQ(fromPython->organizer()->displayName(), u"Olga, Organizer"_s);
    EXPECT_EQ(fromPython->attendees().size(), 2u);
    // Keyed by address so that the checks do not depend on the order of the attendees. The pairs
    // are type and status: TENTATIVE is read as 2 and DECLINED as 4.
    std::map<QString, std::pair<qint32, qint32>> byEmail;
    for (const auto& a : fromPython->attendees())
        byEmail[a->emailAddress()->emailAddress()] = {a->attendeeTypeValue(), a->attendeeStatusValue()};
    EXPECT_EQ(byEmail[u"ana@example.test"_s], std::make_pair(1, 2));
    EXPECT_EQ(byEmail[u"ben@example.test"_s], std::make_pair(2, 4));

    // libical: a UTC event with a recurrence id and an alarm.
    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//Test//libical//EN"));
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(event, icalproperty_new_uid("lib-1"));
    icalcomponent_add_property(event, icalproperty_new_summary("Stand-up, daily; short"));
    icalcomponent_add_property(event, icalproperty_new_location("Hall\nEast"));
    icalcomponent_add_property(event, icalproperty_new_dtstart(icaltime_from_string("20240902T070000Z")));
    icalcomponent_add_property(event, icalproperty_new_dtend(icaltime_from_string("20240902T071500Z")));
    icalcomponent_add_property(event,
                               icalproperty_new_recurrenceid(icaltime_from_string("20240902T070000Z")));
    icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    // A trigger is either a moment or a duration. The null time selects the duration, -600
    // seconds, meaning ten minutes before the start; the reader reports it as a positive 10.
    icaltriggertype trigger{};
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_from_int(-10 * 60);
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_component(event, alarm);
    icalcomponent_add_component(calendar, event);
    // The returned text is in a buffer owned by libical, so it is copied before anything else is
    // called.
    const QByteArray libText(icalcomponent_as_ical_string(calendar));
    icalcomponent_free(calendar);
    const auto parsed = ICSFileParser::parseEvents(libText);
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->size(), 1);
    const ICSEvent& e = parsed->front();
    EXPECT_EQ(e.uid, u"lib-1"_s);
    EXPECT_EQ(e.summary, u"Stand-up, daily; short"_s);
    EXPECT_EQ(e.location, u"Hall\nEast"_s);
    EXPECT_EQ(e.start, utc("2024-09-02T07:00:00Z"));
    EXPECT_EQ(e.end, utc("2024-09-02T07:15:00Z"));
    EXPECT_EQ(e.recurrenceId, utc("2024-09-02T07:00:00Z"));
    EXPECT_EQ(e.reminderMinutes, 10);
}

TEST(ICSFileParser, ZonedTimesDoNotDependOnTheDeviceZone) {
    // The device in Berlin, whose clocks skip 02:00-03:00 on 2026-03-29: a New York time in that hour
    // is still read (New York is on summer time since 2026-03-08), and folded lines and escapes too;
    // a floating time in the device's own gap names no instant and is left out.
    const QByteArray hadTz = qgetenv("TZ");
    // qgetenv returns an empty array both for an unset and for an empty variable, so this flag is
    // needed to restore the right one of the two.
    const bool tzWasSet = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    const auto parsed = ICSFileParser::parseEvents("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n"
                                                   "DTSTART;TZID=America/New_York:20260329T023000\r\n"
                                                   "DTEND:20260329T023000\r\n"
                                                   "SUMMARY:Early\\, very\r\n  early\r\n"
                                                   "END:VEVENT\r\nEND:VCALENDAR\r\n");
    // Restored before the first assertion, because a fatal failure returns at once and would leave
    // later tests in the Berlin zone.
    if (tzWasSet)
        qputenv("TZ", hadTz);
    else
        qunsetenv("TZ");
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->size(), 1);
    // New York summer time is UTC-4, so 02:30 there is 06:30 UTC.
    EXPECT_EQ(parsed->front().start, utc("2026-03-29T06:30:00Z"));
    EXPECT_EQ(parsed->front().timeZoneId, u"America/New_York"_s);
    EXPECT_FALSE(parsed->front().end);
    // Unfolding removes the line break and one space after it. The second space belongs to the
    // text and separates "very" from "early".
    EXPECT_EQ(parsed->front().summary, u"Early, very early"_s);
}

TEST_F(ICalendarTest, DamagedFilesFailWithTheLogLine) {
    const QString missing = documents_.filePath(u"missing.ics"_s);
    EXPECT_FALSE(ICSFileParser::createCalendarItemFromICSFileAtFilePath(missing, u"x"_s, calendar_, account_,
                                                                        context_));
    const QString garbage = documents_.filePath(u"garbage.ics"_s);
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The VEVENT is open when END:VTODO arrives, so the end does not match its begin.
    file.write("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VTODO\r\n");
    file.close();
    EXPECT_FALSE(ICSFileParser::createCalendarItemFromICSFileAtFilePath(garbage, u"x"_s, calendar_, account_,
                                                                        context_));
    // The path lies in this test's own temporary directory, so lines logged by other tests cannot
    // add to the count.
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Failed to open ICS file at filePath="_s + missing).size(),
              1u);
    EXPECT_EQ(
        testsupport::loggedLinesContaining(u"Failed to open ICS file at filePath="_s + garbage +
                                           u" with errorDomain=ICSFileParserErrorDomain and errorCode=4"_s)
            .size(),
        1u);
    // Not iCalendar; nested too deep; no event at all.
    EXPECT_FALSE(ICSFileParser::parseEvents("hello").ok());
    EXPECT_FALSE(
        ICSFileParser::parseEvents(QByteArray("BEGIN:VCALENDAR\n") + QByteArray("BEGIN:X\n").repeated(40))
            .ok());
    const auto empty = ICSFileParser::parseEvents("BEGIN:VCALENDAR\nEND:VCALENDAR\n");
    // A calendar without events is a success with an empty list, unlike the failures above. Plain
    // line feeds are accepted as line ends here.
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->isEmpty());
}

TEST(ICSWriter, NamesOfMethodsAndStatuses) {
    EXPECT_EQ(ICSWriter::meetingResponseMethodAsString(0), u"REPLY"_s);
    EXPECT_EQ(ICSWriter::meetingResponseMethodAsString(3), u"PUBLISH"_s);
    // isNull is stricter than a comparison with an empty string: a number without a name must give
    // no string at all.
    EXPECT_TRUE(ICSWriter::meetingResponseMethodAsString(4).isNull());
    EXPECT_EQ(ICSWriter::meetingResponseStatusAsString(2), u"Tentative"_s);
    EXPECT_TRUE(ICSWriter::meetingResponseStatusAsString(0).isNull());
}

} // namespace icalendar_test
