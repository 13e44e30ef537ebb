// The Calendar element parsers and the calendar rules of the ItemOperations reply, fed with replies
// encoded by libwbxml2.
#include "ElementTestSupport.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/elements/EasCalendarParser.h"
#include "activesync/wbxml/ActiveSyncDates.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace calendar_elements_test {

using namespace elementtests;

namespace {

// Parsed once and shared, like a constant, by the tests that need no particular protocol version.
// Position 0 is the full series, 1 the item with the empty reminders and 2 the plain one.
const std::vector<SyncApplicationData>& items() {
    static const std::vector<SyncApplicationData> all =
        readItems(encodedFixture(QStringLiteral("calendar_items.xml")));
    return all;
}

// Expected dates go through the compact-form parser themselves. Pass only well-formed text: a
// result without a value would compare equal to a field that was never set.
std::optional<fnd::Date> compact(const char* text) {
    return ActiveSyncDates::parseCompactDateTime(QString::fromLatin1(text));
}

} // namespace

TEST(CalendarElements, SeriesWithAttendeesExceptionsAndRecurrence) {
    ASSERT_EQ(items().size(), 3u);
    ASSERT_TRUE(items()[0].calendar);
    const EasCalendarParser& c = *items()[0].calendar;
    // The time zone is kept as the text that was sent; it is not unpacked while reading.
    EXPECT_EQ(c.timezone, u"xP///0MAZQBuAHQAcgBhAGwAIABFAHUAcgBvAHAAZQ=="_s);
    EXPECT_EQ(c.allDayEvent, false);
    EXPECT_EQ(c.busyStatus, 2);
    EXPECT_EQ(c.organizerName, u"Olga"_s);
    EXPECT_EQ(c.organizerEmail, u"olga@example.test"_s);
    EXPECT_EQ(c.dtStamp, compact("20240301T080000Z"));
    EXPECT_EQ(c.startTime, utc("2024-03-05T09:00:00.000Z"));
    EXPECT_EQ(c.endTime, utc("2024-03-05T10:00:00.000Z"));
    EXPECT_EQ(c.location, u"Room 4"_s);
    EXPECT_EQ(c.reminder, 15);
    EXPECT_EQ(c.sensitivity, 0);
    EXPECT_EQ(c.subject, u"Planning"_s);
    EXPECT_EQ(c.uID, u"uid-1"_s);
    EXPECT_EQ(c.meetingStatus, 1);
    EXPECT_EQ(c.disallowNewTimeProposal, true);
    EXPECT_EQ(c.responseRequested, true);
    EXPECT_EQ(c.appointmentReplyTime, compact("20240302T100000Z"));
    EXPECT_EQ(c.responseType, 3);
    EXPECT_EQ(c.onlineMeetingConfLink, u"https://meet.example.test/c"_s);
    EXPECT_EQ(c.onlineMeetingExternalLink, u"https://meet.example.test/e"_s);
    // The extra parentheses are needed because the preprocessor would otherwise take the comma
    // between the braces as the start of another macro argument.
    EXPECT_EQ(c.categories, (QStringList{u"Work"_s, u"Q2"_s}));

    // Two containers of two: four attendees in reply order.
    ASSERT_EQ(c.attendees.size(), 4);
    EXPECT_EQ(c.attendees[0]->email, u"ana@example.test"_s);
    EXPECT_EQ(c.attendees[0]->name, u"Ana"_s);
    EXPECT_EQ(c.attendees[0]->attendeeStatus, 3);
    EXPECT_EQ(c.attendees[0]->attendeeType, 1);
    EXPECT_EQ(c.attendees[1]->attendeeType, 2);
    // This attendee has no status, and the 3 of the attendee before must not leak into it.
    EXPECT_FALSE(c.attendees[1]->attendeeStatus);
    EXPECT_EQ(c.attendees[2]->email, u"cem@example.test"_s);
    EXPECT_EQ(c.attendees[3]->attendeeType, 3);

    ASSERT_TRUE(c.recurrence);
    EXPECT_EQ(c.recurrence->type, 1);
    // The dates of this test fit a step of two weeks: 5 March, 19 March (deleted), 2 April
    // (moved), and 84 days, or six steps, later the end on 25 June.
    EXPECT_EQ(c.recurrence->interval, 2);
    EXPECT_EQ(c.recurrence->dayOfWeek, 4);
    EXPECT_EQ(c.recurrence->until, compact("20240625T090000Z"));
    EXPECT_EQ(c.recurrence->calendarType, 1);
    EXPECT_EQ(c.recurrence->isLeapMonth, true);
    EXPECT_EQ(c.recurrence->firstDayOfWeek, 1);

    // The second Exceptions container replaced the first's list.
    ASSERT_TRUE(c.exceptions);
    // Attendees add up over their containers, two and two making four, whereas the list of
    // exceptions starts afresh with each container. The size would be larger than 2 if the first
    // list had been kept.
    ASSERT_EQ(c.exceptions->size(), 2);
    // The first star opens the optional list and the outer one the pointer held in it, which is
    // why the list was asserted to exist and to have two entries.
    const CalendarExceptionParser& deleted = *(*c.exceptions)[0];
    EXPECT_EQ(deleted.deleted, 1);
    EXPECT_EQ(deleted.exceptionStartTime, compact("20240319T090000Z"));
    const CalendarExceptionParser& moved = *(*c.exceptions)[1];
    // A moved occurrence does not mention deletion, so the field stays unset rather than becoming
    // 0.
    EXPECT_FALSE(moved.deleted);
    EXPECT_EQ(moved.exceptionStartTime, compact("20240402T090000Z"));
    EXPECT_EQ(moved.subject, u"Planning (moved)"_s);
    // The two times of a moved occurrence are separate: exceptionStartTime names its original slot
    // at 09:00, startTime the new one at 13:00. Mixing them up would detach the exception from its
    // series.
    EXPECT_EQ(moved.startTime, compact("20240402T130000Z"));
    EXPECT_EQ(moved.reminder, 0); // 0 is a reminder, not "none"
    EXPECT_EQ(moved.meetingStatus, 1);
    // The exception has its own list of one attendee; the four of the series are neither copied
    // into it nor extended by it.
    ASSERT_EQ(moved.attendees.size(), 1);
    EXPECT_EQ(moved.categories, QStringList{u"Moved"_s});
    ASSERT_TRUE(moved.body);
    // This body belongs to the exception alone. The series' own body is checked at the end of the
    // test, and neither may overwrite the other.
    EXPECT_EQ(moved.body->data, u"Later today."_s);
    ASSERT_TRUE(moved.meetingLocation);
    EXPECT_EQ(moved.meetingLocation->displayName, u"Room 9"_s);
    ASSERT_EQ(moved.attachments.size(), 1);
    EXPECT_EQ(moved.attachments[0]->fileReference, u"ref-1"_s);

    // The item's AirSyncBase body went to the AirSyncBase parser.
    ASSERT_TRUE(items()[0].airSync && items()[0].airSync->body);
    EXPECT_EQ(items()[0].airSync->body->type, 2);
}

TEST(CalendarElements, RemindersAndDatesInTheWrongForm) {
    const EasCalendarParser& empty = *items()[1].calendar;
    // A reminder has three states: an empty element gives -1, a stated 0 stays 0, and a missing
    // element leaves the field unset, as the plain item below shows.
    EXPECT_EQ(empty.reminder, -1);
    ASSERT_TRUE(empty.exceptions && empty.exceptions->size() == 1);
    EXPECT_EQ((*empty.exceptions)[0]->reminder, -1);
    // An InstanceId in the long form gives no start and reading goes on.
    EXPECT_FALSE((*empty.exceptions)[0]->exceptionStartTime);

    const EasCalendarParser& plain = *items()[2].calendar;
    EXPECT_FALSE(plain.reminder);
    EXPECT_FALSE(plain.dtStamp);
    // Without a container the list of exceptions is absent, while attendees and categories are
    // simply empty lists; code that reads exceptions has to check for the list first.
    EXPECT_FALSE(plain.exceptions);
    EXPECT_TRUE(plain.attendees.isEmpty());
    EXPECT_TRUE(plain.categories.isEmpty());
    // Confirms that the item was really read, so the unset fields above are not the result of
    // skipping it.
    EXPECT_EQ(plain.subject, u"Plain"_s);
}

// At 2.5 an event's notes come on the Calendar page: the series' go to the item's AirSyncBase body
// (plain text), an exception's to the exception's body. From 12.0 on (and with no version given)
// they are skipped and the rest reads alike.
TEST(CalendarElements, Protocol25NotesByVersion) {
    const QByteArray wbxml = encodedFixture(u"calendar_protocol25_items.xml"_s);
    // The value 0.0 is the case with no version given. The double 2.5 is exact in binary, so the
    // direct comparison with it further down is reliable.
    for (const double version : {2.5, 0.0, 12.0, 14.1, 16.1}) {
        // Adds the version to the message of a failure inside the loop, which would otherwise not
        // tell the passes apart.
        SCOPED_TRACE(version);
        // The same bytes are parsed anew in each pass, since the version changes the outcome and a
        // shared list could not serve. The references taken below point into this local list and
        // end with the pass.
        const auto read = readItems(wbxml, version);
        ASSERT_EQ(read.size(), 3u);
        ASSERT_TRUE(read[0].calendar && read[1].calendar && read[2].calendar);
        // From here to the check of the third item the expectations hold for each version:
        // skipping the notes must leave the reader in the right place for the elements around
        // them.
        EXPECT_EQ(read[0].calendar->subject, u"Planning"_s);
        EXPECT_EQ(read[0].calendar->sensitivity, 0);
        EXPECT_EQ(read[1].calendar->subject, u"Notes left out"_s);
        ASSERT_TRUE(read[0].calendar->exceptions && read[0].calendar->exceptions->size() == 1);
        const CalendarExceptionParser& moved = *(*read[0].calendar->exceptions)[0];
        EXPECT_EQ(moved.subject, u"Planning (moved)"_s);
        EXPECT_EQ(moved.exceptionStartTime, compact("20240312T090000Z"));
        // The third item has no notes, so not even 2.5 may create a body for it.
        EXPECT_FALSE(read[2].airSync);
        if (version != 2.5) {
            EXPECT_FALSE(read[0].airSync);
            EXPECT_FALSE(read[1].airSync);
            EXPECT_FALSE(moved.body);
            continue;
        }
        ASSERT_TRUE(read[0].airSync && read[0].airSync->body);
        const AirSyncBodyParser& notes = *read[0].airSync->body;
        // The notes come as bare text on the Calendar page, so the parser itself marks the body as
        // plain text, which is type 1.
        EXPECT_EQ(notes.type, 1);
        EXPECT_EQ(notes.data, u"Bring the figures.\nRoom 4 is booked."_s);
        EXPECT_EQ(notes.truncated, false);
        ASSERT_TRUE(moved.body);
        EXPECT_EQ(moved.body->type, 1);
        EXPECT_EQ(moved.body->data, u"Only the figures."_s);
        // Only the flag: a plain-text body without data.
        ASSERT_TRUE(read[1].airSync && read[1].airSync->body);
        EXPECT_TRUE(read[1].airSync->body->data.isNull());
        // The flag alone is enough to create the body, and it must not be lost because no text
        // came with it.
        EXPECT_EQ(read[1].airSync->body->truncated, true);
    }
    // Run with version 2.5, because with another version the notes would be skipped and their
    // reading would go untested against damage.
    expectRobustAgainstDamage(wbxml, 2.5);
}

TEST(CalendarElements, DamagedRepliesEndInParserException) {
    expectRobustAgainstDamage(encodedFixture(QStringLiteral("calendar_items.xml")));
    // A number with letters fails the reply.
    const QByteArray bad = encodedXml(
        u"<Sync xmlns=\"AirSync:\" xmlns:cal=\"Calendar:\"><Collections><Collection><Commands><Add>"
        u"<ApplicationData><cal:BusyStatus>2x</cal:BusyStatus></ApplicationData></Add></Commands>"
        u"</Collection></Collections></Sync>"_s);
    // The value "2x" begins with a digit, so a parser that stopped at the first letter would
    // accept it as 2. The whole text has to be digits, and a single bad field rejects the entire
    // reply instead of leaving that field unset.
    EXPECT_THROW(readItems(bad), ParserException);
}

TEST(ItemOperationsCalendar, CalendarAndGeneralRulesByClass) {
    // The reply holds three fetches that carry similar elements under different conditions: Class
    // Calendar before Properties, Class Email before Properties, and Class Calendar only after
    // them. The adjacent literals are joined into one string, to which the suffix at the end
    // applies.
    const QString xml =
        u"<ItemOperations xmlns=\"ItemOperations:\" xmlns:as=\"AirSync:\" xmlns:cal=\"Calendar:\" "
        u"xmlns:base=\"AirSyncBase:\" xmlns:email=\"Email:\"><Status>1</Status><Response>"
        // A calendar item: Class before Properties.
        u"<Fetch><Status>1</Status><as:CollectionId>calendar</as:CollectionId><as:ServerId>cal:1</"
        u"as:ServerId>"
        u"<as:Class>Calendar</as:Class><Properties><cal:Subject>Planning</cal:Subject>"
        u"<cal:StartTime>20240305T090000Z</cal:StartTime><cal:Reminder/>"
        u"<base:Body><base:Type>2</base:Type><base:Data>&lt;p&gt;x&lt;/p&gt;</base:Data></base:Body>"
        u"<base:Location><base:DisplayName>Room 4</base:DisplayName></base:Location>"
        u"<base:Attachments><base:Attachment><base:FileReference>r1</base:FileReference></base:Attachment>"
        u"<base:Attachment><base:FileReference>r2</base:FileReference></base:Attachment></base:Attachments>"
        u"</Properties></Fetch>"
        // The same elements in a mail fetch: body and location, no calendar fields or attachments.
        u"<Fetch><Status>1</Status><as:ServerId>5:1</as:ServerId><as:Class>Email</as:Class><Properties>"
        u"<cal:Subject>ignored</cal:Subject><email:Subject>ignored too</email:Subject>"
        u"<base:Body><base:Type>1</base:Type><base:Data>hello</base:Data></base:Body>"
        u"<base:Location><base:DisplayName>Room 5</base:DisplayName></base:Location>"
        u"<base:Attachments><base:Attachment><base:FileReference>r3</base:FileReference></base:Attachment>"
        u"</base:Attachments></Properties></Fetch>"
        // Properties before Class: the general rules.
        u"<Fetch><Status>1</Status><Properties><cal:Subject>late class</cal:Subject></Properties>"
        u"<as:Class>Calendar</as:Class></Fetch>"
        u"</Response></ItemOperations>"_s;
    ItemOperationsResponse response(encodedXml(xml));
    response.parse();
    // The response exists only after parse() has run, and it has to be there before its fetches
    // can be read.
    ASSERT_TRUE(response.response());
    const auto& fetches = response.response()->fetchItems();
    ASSERT_EQ(fetches.size(), 3);

    const FetchProp& calendar = *fetches[0]->fetchProperties;
    ASSERT_TRUE(calendar.calendar);
    EXPECT_EQ(calendar.calendar->subject, u"Planning"_s);
    EXPECT_EQ(calendar.calendar->startTime, compact("20240305T090000Z"));
    EXPECT_EQ(calendar.calendar->reminder, -1);
    // Body, location and attachments are found on the fetch's properties, next to the calendar
    // parser and not inside it. A Sync item keeps its body in its AirSyncBase parser instead.
    ASSERT_TRUE(calendar.body);
    EXPECT_EQ(calendar.body->type, 2);
    ASSERT_TRUE(calendar.meetingLocation);
    EXPECT_EQ(calendar.meetingLocation->displayName, u"Room 4"_s);
    ASSERT_EQ(calendar.attachments.size(), 2);
    EXPECT_EQ(calendar.attachments[1]->fileReference, u"r2"_s);
    EXPECT_FALSE(calendar.rightsMgmtLic);

    const FetchProp& mail = *fetches[1]->fetchProperties;
    // The calendar subject in this fetch is skipped, and no calendar parser is created for it.
    EXPECT_FALSE(mail.calendar);
    ASSERT_TRUE(mail.body);
    EXPECT_EQ(mail.body->data, u"hello"_s);
    ASSERT_TRUE(mail.meetingLocation);
    // The attachment r3 was sent, but outside a calendar item attachments are not collected, while
    // body and location are.
    EXPECT_TRUE(mail.attachments.isEmpty());

    const FetchProp& late = *fetches[2]->fetchProperties;
    // Class decides only if it is known when the Properties are read. Here it follows them, so the
    // subject has already been passed over, and the class is still recorded for the fetch.
    EXPECT_FALSE(late.calendar);
    EXPECT_EQ(fetches[2]->classString, u"Calendar"_s);
}

TEST(CalendarElements, ACalendarFetchWithoutClassIsReadAsACalendarItem) {
    // Some servers send no Class in the answer to a calendar item fetch.
    const QString xml = u"<ItemOperations xmlns=\"ItemOperations:\" xmlns:cal=\"Calendar:\">"
                        u"<Status>1</Status><Response><Fetch><Status>1</Status><Properties><cal:Subject>no "
                        u"class</cal:Subject>"
                        u"</Properties></Fetch></Response></ItemOperations>"_s;
    // This reader applies the calendar rules although no Class arrives. It is meant for answers to
    // a request that is known to concern a calendar item.
    CalendarItemOperationsResponse calendar(encodedXml(xml));
    calendar.parse();
    ASSERT_TRUE(calendar.response());
    ASSERT_EQ(calendar.response()->fetchItems().size(), 1);
    // A reference into the response object, which therefore has to stay alive for the checks that
    // follow.
    const auto& read = calendar.response()->fetchItems().front()->fetchProperties;
    ASSERT_TRUE(read->calendar);
    EXPECT_EQ(read->calendar->subject, u"no class"_s);
    // The general reply keeps its rules.
    ItemOperationsResponse general(encodedXml(xml));
    general.parse();
    // The same XML without a Class gives no calendar here, so the choice of the response type
    // alone makes the difference.
    EXPECT_FALSE(general.response()->fetchItems().front()->fetchProperties->calendar);
}

} // namespace calendar_elements_test
