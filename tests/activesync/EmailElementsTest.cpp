// The Email and Email2 element parsers, fed with replies encoded by libwbxml2.
#include "ElementTestSupport.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/elements/Email2Parser.h"
#include "activesync/elements/EmailParser.h"

#include <gtest/gtest.h>

namespace email_elements_test {

using namespace elementtests;

namespace {

// Read once, on the first call, and then shared by the tests that use it. A test that needs to
// change or destroy items must read its own list, as the one for repeated bodies and flags does.
const std::vector<SyncApplicationData>& mails() {
    static const std::vector<SyncApplicationData> all =
        readItems(encodedFixture(QStringLiteral("email_items.xml")));
    return all;
}

const std::vector<SyncApplicationData>& meetings() {
    static const std::vector<SyncApplicationData> all =
        readItems(encodedFixture(QStringLiteral("meeting_requests.xml")));
    return all;
}

} // namespace

// Values of one page must gather in one parser even when elements of another page come between
// them. A new parser at each change of page would lose the values read before it.
TEST(EmailElements, InterleavedPagesFillOneParserPerPage) {
    ASSERT_EQ(mails().size(), 3u);
    const auto& item = mails()[0];
    ASSERT_TRUE(item.email);
    const EmailParser& mail = *item.email;
    EXPECT_EQ(mail.to, QStringLiteral("\"Ann Lee\" <ann@example.org>, \"Bo Chen\" <bo@example.org>"));
    EXPECT_EQ(mail.from, QStringLiteral("\"Cy Diaz\" <cy@example.org>"));
    EXPECT_EQ(mail.cc, QStringLiteral("dee@example.org"));
    EXPECT_EQ(mail.replyTo, QStringLiteral("replies@example.org"));
    EXPECT_EQ(mail.displayTo, QStringLiteral("Ann Lee; Bo Chen"));
    EXPECT_EQ(mail.subject, QStringLiteral("Quarterly figures")); // the second Subject replaces the first
    EXPECT_EQ(mail.threadTopic, QStringLiteral("Quarterly figures"));
    EXPECT_EQ(mail.messageClass, QStringLiteral("IPM.Note"));
    EXPECT_EQ(mail.internetCPID, QStringLiteral("65001"));
    EXPECT_EQ(mail.contentClass, QStringLiteral("urn:content-classes:message"));
    // utc returns a set optional, so a date missing from the mail fails this comparison too. The
    // 250 milliseconds must survive the reading.
    EXPECT_EQ(mail.dateReceived, utc("2024-03-15T09:30:05.250Z"));
    EXPECT_EQ(mail.importance, 2);
    EXPECT_EQ(mail.read, 0);
    // Two Categories containers append to one list; the unlisted child is skipped.
    ASSERT_TRUE(mail.categories);
    // List comparison depends on order: the names stand as they were read, those of the second
    // container after those of the first.
    EXPECT_EQ(*mail.categories,
              QStringList({QStringLiteral("Red"), QStringLiteral("Blue"), QStringLiteral("Green")}));
    EXPECT_FALSE(mail.meetingRequest);

    ASSERT_TRUE(mail.flag);
    // The flag has a parser of its own below the mail. Its Subject must land there and leave the
    // mail's subject, checked above, untouched.
    const EmailFlagPaser& flag = *mail.flag;
    EXPECT_EQ(flag.flagType, QStringLiteral("Follow up"));
    EXPECT_EQ(flag.status, 2);
    EXPECT_EQ(flag.completeTime, utc("2024-03-20T17:00:00.000Z"));
    EXPECT_EQ(flag.subject, QStringLiteral("Reply with figures"));
    EXPECT_EQ(flag.startDate, utc("2024-03-16T00:00:00.000Z"));
    // One hour before startDate, and so on the previous day. The local and the UTC value are kept
    // as sent, neither derived from the other.
    EXPECT_EQ(flag.utcStartDate, utc("2024-03-15T23:00:00.000Z"));
    EXPECT_EQ(flag.dueDate, utc("2024-03-18T00:00:00.000Z"));
    EXPECT_EQ(flag.utcDueDate, utc("2024-03-17T23:00:00.000Z"));
    EXPECT_EQ(flag.dateCompleted, utc("2024-03-20T17:00:00.000Z"));
    EXPECT_EQ(flag.reminderSet, 1);
    EXPECT_EQ(flag.reminderTime, utc("2024-03-17T08:00:00.000Z"));
    EXPECT_EQ(flag.ordinalDate, utc("2024-03-15T09:30:05.250Z"));
    // One millisecond after ordinalDate, so a mix-up of the two fields or a loss of milliseconds
    // would show.
    EXPECT_EQ(flag.subOrdinalDate, utc("2024-03-15T09:30:05.251Z"));

    ASSERT_TRUE(item.email2);
    const Email2Parser& email2 = *item.email2;
    EXPECT_EQ(email2.conversationId(), QStringLiteral("AQID")); // the opaque bytes 01 02 03
    // Base64 of the five bytes 01 to 05: the first three give AQID, and the remaining two give BAU
    // with one padding character.
    EXPECT_EQ(email2.conversationIndex(), QStringLiteral("AQIDBAU="));
    EXPECT_EQ(email2.sender, QStringLiteral("assistant@example.org"));
    EXPECT_EQ(email2.receivedAsBcc, 1);
    EXPECT_EQ(email2.lastVerbExecuted, 3);
    EXPECT_EQ(email2.lastVerbExecutionTime, utc("2024-03-15T10:00:00.000Z"));
    EXPECT_EQ(email2.umCallerID, QStringLiteral("+15550100"));
    EXPECT_EQ(email2.umUserNotes, QStringLiteral("Call back"));
    EXPECT_EQ(email2.umAttDuration, 42);
    EXPECT_EQ(email2.umAttOrder, 1);
    EXPECT_EQ(email2.accountId, QStringLiteral("account-2"));
    EXPECT_EQ(email2.calendarType, 1);
    EXPECT_EQ(email2.isLeapMonth, 0);
    EXPECT_EQ(email2.firstDayOfWeek, 1);
    EXPECT_EQ(email2.meetingMessageType, 0);

    // The native body type belongs to the item's AirSyncBase parser, not to the Email parser,
    // although both describe the same mail.
    ASSERT_TRUE(item.airSync);
    EXPECT_EQ(item.airSync->nativeBodyType, 2);
}

TEST(EmailElements, EmptyAndMissingElements) {
    ASSERT_EQ(mails().size(), 3u);
    {
        const EmailParser& mail = *mails()[1].email;
        EXPECT_EQ(mail.subject, QStringLiteral(""));
        // Qt treats a null string and an empty one as equal, so the comparison above would pass
        // for a missing Subject as well. This check shows that the element was there and empty.
        EXPECT_FALSE(mail.subject.isNull());
        EXPECT_EQ(mail.importance, 0);
        // A date text that cannot be read leaves the field unset and does not throw, so the rest
        // of the item is still read.
        EXPECT_FALSE(mail.dateReceived); // the compact calendar format is not the text-date format
        // An empty container gives a list with no entries. The next item, which has no list at
        // all, shows the difference that callers can rely on.
        ASSERT_TRUE(mail.categories);
        EXPECT_TRUE(mail.categories->isEmpty());
        ASSERT_TRUE(mail.flag);
        // The flag parser exists though none of its fields is set, so a test of the pointer alone
        // does not tell whether the flag holds a value.
        const EmailFlagPaser& flag = *mail.flag;
        EXPECT_TRUE(flag.subject.isNull());
        EXPECT_TRUE(flag.flagType.isNull());
        EXPECT_FALSE(flag.status || flag.reminderSet || flag.completeTime || flag.dateCompleted ||
                     flag.startDate || flag.dueDate || flag.utcStartDate || flag.utcDueDate ||
                     flag.reminderTime || flag.ordinalDate || flag.subOrdinalDate);
        EXPECT_EQ(mail.read, 1);
    }
    {
        const auto& item = mails()[2];
        ASSERT_TRUE(item.email);
        EXPECT_FALSE(item.email->categories);
        EXPECT_FALSE(item.email->flag);
        EXPECT_FALSE(item.email->dateReceived);
        EXPECT_TRUE(item.email->to.isNull());
        // A page parser is made when the item has something for it. Code that uses email2 or
        // airSync must therefore test the pointer first.
        EXPECT_FALSE(item.email2);
        EXPECT_FALSE(item.airSync);
    }
}

TEST(EmailElements, MeetingRequestWithRecurrencesAndLocation) {
    ASSERT_EQ(meetings().size(), 4u);
    const auto& item = meetings()[0];
    ASSERT_TRUE(item.email && item.email->meetingRequest);
    const EmailMeetingRequestParser& request = *item.email->meetingRequest;
    EXPECT_EQ(request.allDayEvent, 0);
    EXPECT_EQ(request.startTime, utc("2024-04-02T13:00:00.000Z"));
    EXPECT_EQ(request.endTime, utc("2024-04-02T14:30:00.000Z"));
    EXPECT_EQ(request.dtStamp, utc("2024-03-28T08:15:00.000Z"));
    EXPECT_EQ(request.instanceType, 1);
    EXPECT_EQ(request.location, QStringLiteral("Room 4"));
    EXPECT_EQ(request.organizer, QStringLiteral("\"Cy Diaz\" <cy@example.org>"));
    // Kept as text although it looks like a date, so it is compared with a string and not with
    // utc.
    EXPECT_EQ(request.recurrenceId, QStringLiteral("2024-04-02T13:00:00.000Z"));
    EXPECT_EQ(request.reminder, 15);
    EXPECT_EQ(request.responseRequested, 1);
    EXPECT_EQ(request.sensitivity, 0);
    EXPECT_EQ(request.busyStatus, 2);
    EXPECT_EQ(request.disallowNewTimeProposal, 1);
    EXPECT_EQ(request.meetingMessageType, 1);
    // The time zone stays the Base64 text that was sent. Comparing its beginning is enough to show
    // that it was not decoded.
    EXPECT_TRUE(request.timeZone.startsWith(QStringLiteral("4AEAACgAVQBUAEMAKQ")));
    // The Calendar UID after the GlobalObjId wins.
    EXPECT_EQ(request.globalObjId, QStringLiteral("calendar-uid-77"));

    // The Recurrences container fills this list, while the single recurrence checked further down
    // has a field of its own. Neither may end up in the other.
    ASSERT_TRUE(request.recurrences);
    ASSERT_EQ(request.recurrences->size(), 2);
    const EmailRecurrenceParser& weekly = *request.recurrences->at(0);
    EXPECT_EQ(weekly.type, 1);
    EXPECT_EQ(weekly.interval, 1);
    EXPECT_EQ(weekly.dayOfWeek, 4);
    EXPECT_EQ(weekly.until, utc("2024-06-25T13:00:00.000Z"));
    EXPECT_EQ(weekly.calendarType, 1);
    EXPECT_EQ(weekly.isLeapMonth, 0);
    EXPECT_EQ(weekly.firstDayOfWeek, 1);
    // This series ends at a date, so it has until and no occurrences. The yearly one below is the
    // reverse, which shows that the end a series lacks stays unset.
    EXPECT_FALSE(weekly.occurrences);
    const EmailRecurrenceParser& yearly = *request.recurrences->at(1);
    EXPECT_EQ(yearly.type, 5);
    EXPECT_EQ(yearly.occurrences, 3);
    EXPECT_EQ(yearly.dayOfMonth, 2);
    EXPECT_EQ(yearly.weekOfMonth, 1);
    EXPECT_EQ(yearly.monthOfYear, 4);
    EXPECT_FALSE(yearly.until);

    ASSERT_TRUE(request.recurrence);
    EXPECT_EQ(request.recurrence->type, 0);
    EXPECT_EQ(request.recurrence->interval, 2);
    EXPECT_FALSE(request.recurrence->until); // the compact format is not read here

    // The structured location is separate from the plain location text checked above; here both
    // name the same room.
    ASSERT_TRUE(request.meetingLocation);
    EXPECT_EQ(request.meetingLocation->displayName, QStringLiteral("Room 4"));
    EXPECT_EQ(request.meetingLocation->city, QStringLiteral("Springfield"));

    // The Email2 element after the request belongs to the item.
    ASSERT_TRUE(item.email2);
    // The request carries a meetingMessageType too. For this one and the subject to reach the
    // item, the request parser must stop at its own end tag and not consume what follows it.
    EXPECT_EQ(item.email2->meetingMessageType, 1);
    EXPECT_EQ(item.email->subject, QStringLiteral("Planning"));
}

TEST(EmailElements, MeetingIdentifierAndReplacedRecurrenceList) {
    ASSERT_EQ(meetings().size(), 4u);
    {
        // A GlobalObjId without the embedded UID, after a Calendar UID: its hexadecimal form, with the
        // instance date (bytes 16 to 19) zeroed. The second Recurrences replaces the first.
        const EmailMeetingRequestParser& request = *meetings()[1].email->meetingRequest;
        // Two digits stand for one byte, so 56 bytes give 112 characters, and the zeroed bytes 16
        // to 19 are characters 32 to 39. Identifiers that differ in those four bytes alone
        // therefore give the same text.
        EXPECT_EQ(request.globalObjId,
                  QStringLiteral("040000008200E00074C5B7101A82E00800000000A0B1C2D3E4F50617"
                                 "0000000000000000100000000123456789ABCDEF0123456789ABCDEF"));
        ASSERT_TRUE(request.recurrences);
        // One entry, because a second Recurrences starts a new list. Categories behaves the other
        // way: there a second container adds to the first.
        ASSERT_EQ(request.recurrences->size(), 1);
        EXPECT_EQ(request.recurrences->at(0)->type, 2);
        EXPECT_FALSE(request.recurrence);
    }
    {
        const EmailMeetingRequestParser& request = *meetings()[2].email->meetingRequest;
        // Here the identifier comes out as readable text, not as hexadecimal digits.
        EXPECT_EQ(request.globalObjId, QStringLiteral("meeting-uid-1234@example.org"));
    }
    {
        // An empty request: a parser with nothing set.
        const auto& request = meetings()[3].email->meetingRequest;
        ASSERT_TRUE(request);
        EXPECT_FALSE(request->recurrences);
        EXPECT_FALSE(request->recurrence);
        EXPECT_FALSE(request->meetingLocation);
        // With no identifier sent the field stays null; no text is made up from missing bytes.
        EXPECT_TRUE(request->globalObjId.isNull());
        EXPECT_FALSE(request->startTime);
    }
}

// The body and the follow-up flag of a mail share an allocation of the item: a second one of either
// replaces the first, each keeps its own values, and each outlives the item's other parsers.
TEST(EmailElements, RepeatedBodyAndFlagEachReplaceTheirFirst) {
    // The first item alternates Body and Flag, two of each, and the second item sends its Flag
    // before its Body. This covers both orders in which the two can first appear, and a
    // replacement after both exist.
    std::vector<SyncApplicationData> items = readItems(encodedXml(QStringLiteral(
        "<Sync xmlns=\"AirSync:\" xmlns:email=\"Email:\" xmlns:airsyncbase=\"AirSyncBase:\" "
        "xmlns:tasks=\"Tasks:\"><Commands><Add><ApplicationData>"
        "<airsyncbase:Body><airsyncbase:Type>1</airsyncbase:Type><airsyncbase:Data>first</airsyncbase:Data>"
        "</airsyncbase:Body>"
        "<email:Flag><email:FlagType>First "
        "flag</email:FlagType><email:FlagStatus>1</email:FlagStatus></email:Flag>"
        "<airsyncbase:Body><airsyncbase:Type>2</airsyncbase:Type><airsyncbase:Data>&lt;p&gt;second&lt;/p&gt;"
        "</airsyncbase:Data></airsyncbase:Body>"
        "<email:Flag><tasks:Subject>Call back</tasks:Subject></email:Flag>"
        "<email:Subject>Two of each</email:Subject>"
        "</ApplicationData></Add><Add><ApplicationData><email:Flag/>"
        "<airsyncbase:Body><airsyncbase:Data>third</airsyncbase:Data></airsyncbase:Body>"
        "</ApplicationData></Add></Commands></Sync>")));
    ASSERT_EQ(items.size(), 2u);
    // These copies share ownership, so they keep the body and the flag alive once the items are
    // cleared below. Plain references into items would dangle there.
    std::shared_ptr<AirSyncBodyParser> body = items[0].airSync ? items[0].airSync->body : nullptr;
    std::shared_ptr<EmailFlagPaser> flag = items[0].email ? items[0].email->flag : nullptr;
    ASSERT_TRUE(body && flag);
    EXPECT_EQ(items[0].email->subject, QStringLiteral("Two of each"));
    const std::shared_ptr<AirSyncBodyParser> otherBody = items[1].airSync ? items[1].airSync->body : nullptr;
    const std::shared_ptr<EmailFlagPaser> otherFlag = items[1].email ? items[1].email->flag : nullptr;
    ASSERT_TRUE(otherBody && otherFlag);
    EXPECT_EQ(otherBody->data, QStringLiteral("third"));
    // This body sent no type, and none is filled in. It must not show the type 2 of the first
    // item's body either.
    EXPECT_FALSE(otherBody->type);
    EXPECT_TRUE(otherFlag->flagType.isNull());
    EXPECT_FALSE(otherFlag->status);

    // The items and their page parsers gone: the values held stay.
    items.clear();
    // Type and data both come from the second Body; nothing of the first remains.
    EXPECT_EQ(body->type, 2);
    EXPECT_EQ(body->data, QStringLiteral("<p>second</p>"));
    EXPECT_TRUE(flag->flagType.isNull()); // the second Flag has no FlagType of its own
    EXPECT_FALSE(flag->status);
    EXPECT_EQ(flag->subject, QStringLiteral("Call back"));
}

TEST(EmailElements, OpaqueContentWhereTextIsExpected) {
    // Written by hand: libwbxml2 writes opaque data only for a few elements. Categories holding an
    // opaque Category and a text one, then a Subject holding opaque data.
    const QByteArray reply = wbxml({0x00, 0x02, 0x5B, 0x5C, 0xC3, 0x02, 'a',  'b',  0x01, 0x5C,
                                    0x03, 'x',  0x00, 0x01, 0x01, 0x54, 0xC3, 0x01, 'z',  0x01});
    // The bytes 00 02 switch to code page 2. 5B opens Categories and 5C a Category, C3 02
    // announces two opaque bytes, 03 starts a text ended by 00, and 01 closes an element. 54 then
    // opens the Subject, which holds one opaque byte.
    Parser reader(reply);
    EmailParser mail(&reader);
    // There is no ApplicationData around these elements for the dispatch to work on, so the loop
    // hands the tags to the parser itself.
    while (reader.nextTag(0) != Parser::kEnd)
        mail.parseElement(reader.tag());
    ASSERT_TRUE(mail.categories);
    // The opaque Category is passed over without leaving an empty entry, and the text one after it
    // is still read.
    EXPECT_EQ(*mail.categories, QStringList{QStringLiteral("x")});
    EXPECT_TRUE(mail.subject.isNull());
}

// The conversation values keep their bytes however long they are (short ones are kept inside the
// parser, longer ones apart) and give their Base64 text when asked; text content gives its UTF-8.
TEST(EmailElements, ConversationValuesOfAnyLength) {
    struct Case {
        const char* what;
        QByteArray content; // the element's content as written
        QByteArray bytes;   // what the parser keeps
    };
    const QByteArray id(16, '\x11');
    const QByteArray index32(32, '\x22');
    // The last byte differs from the 32 before it, so a value cut to 32 bytes would not compare
    // equal.
    const QByteArray index33 = index32 + QByteArray(1, '\x33');
    const QByteArray index200(200, '\x44');
    // Builds opaque content: the marker C3, the length, then the data. The length is written with
    // seven bits to a byte, and the high bit says that another byte follows: 200 becomes 81 48,
    // since 200 is 1 * 128 + 72. Two length bytes are enough up to 16383.
    auto opaque = [](const QByteArray& data) -> QByteArray {
        QByteArray out = QByteArray(1, '\xC3');
        if (data.size() >= 128)
            out.append(static_cast<char>(0x80 | (data.size() >> 7)));
        out.append(static_cast<char>(data.size() & 0x7F));
        return out + data;
    };
    // In the text case 03 stands in a literal of its own because the letters abc are hexadecimal
    // digits and would be taken into the escape. The length 6 covers the marker, three letters and
    // two UTF-8 bytes; the ending zero is added separately. The C3 inside the text is part of a
    // character, not an opaque marker.
    const Case cases[] = {
        {"empty opaque", opaque(QByteArray()), QByteArray()},
        {"16-byte id", opaque(id), id},
        {"32 bytes", opaque(index32), index32},
        {"33 bytes", opaque(index33), index33},
        {"200 bytes", opaque(index200), index200},
        {"text",
         QByteArray("\x03"
                    "abc\xC3\xA9",
                    6) +
             QByteArray(1, '\0'),
         QByteArray("abc\xC3\xA9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ConversationIndex, then ConversationId, on the Email2 page (22).
        const QByteArray reply = wbxml({0x00, 0x16, 0x4A}) + c.content + QByteArray(1, '\x01') +
                                 QByteArray("\x49\xC3\x01\x7F\x01", 5);
        // 00 16 switches to page 22, 4A opens ConversationIndex around the content under test, and
        // 49 opens ConversationId with the single byte 7F. The second value reads correctly only
        // if the first was consumed exactly to its end.
        Parser reader(reply);
        auto email2 = std::make_shared<Email2Parser>(&reader);
        while (reader.nextTag(0) != Parser::kEnd)
            email2->parseElement(reader.tag());
        // This holds for the empty opaque value too: an element that was sent without bytes is
        // set, unlike the absent one at the end of this test.
        ASSERT_TRUE(email2->conversationIndexBytes());
        EXPECT_EQ(*email2->conversationIndexBytes(), c.bytes);
        EXPECT_EQ(email2->conversationIndex(), QString::fromLatin1(c.bytes.toBase64()));
        EXPECT_EQ(email2->conversationIdBytes(), QByteArray(1, '\x7F'));
        // The single byte 7F gives two Base64 characters and two padding characters.
        EXPECT_EQ(email2->conversationId(), QStringLiteral("fw=="));
    }
    // Absent: no bytes, a null text.
    Email2Parser none;
    EXPECT_FALSE(none.conversationIdBytes());
    EXPECT_TRUE(none.conversationId().isNull());
    EXPECT_TRUE(none.conversationIndex().isNull());
}

// Protocol 2.5: the body and the attachments come on the Email page and land in the fields the
// AirSyncBase body and attachments fill, beside the mail's other Email elements.
TEST(EmailElements, Protocol25BodiesAndAttachmentsFillTheAirSyncBaseFields) {
    // The reply does not say which protocol it belongs to, so the version is passed in. It decides
    // whether the dispatch reads the body elements of the Email page or skips them.
    const auto items = readItems(encodedFixture(QStringLiteral("email_protocol25_items.xml")), 2.5);
    ASSERT_EQ(items.size(), 4u);
    {
        const auto& item = items[0];
        ASSERT_TRUE(item.email && item.airSync);
        EXPECT_EQ(item.email->subject, QStringLiteral("Quarterly figures"));
        EXPECT_EQ(item.email->read, 0);
        EXPECT_EQ(item.airSync->nativeBodyType, 2);
        ASSERT_TRUE(item.airSync->body);
        const AirSyncBodyParser& body = *item.airSync->body;
        EXPECT_EQ(body.type, 1);
        EXPECT_EQ(body.data, QStringLiteral("First lines of the figures\nsecond line"));
        EXPECT_EQ(body.estimatedDataSize, 20480); // sent before the body: the body made for it is kept
        EXPECT_EQ(body.truncated, true);
        EXPECT_TRUE(body.preview.isNull());

        // Two containers append to one list; the unlisted children are skipped.
        ASSERT_EQ(item.airSync->attachments.size(), 2);
        const AirSyncAttachmentParser& first = *item.airSync->attachments[0];
        EXPECT_EQ(first.fileReference, QStringLiteral("mail/INBOX/40/2"));
        EXPECT_EQ(first.displayName, QStringLiteral("figures.xlsx"));
        EXPECT_EQ(first.estimatedDataSize, 14016);
        EXPECT_EQ(first.method, 1);
        EXPECT_TRUE(first.contentId.isNull());
        EXPECT_FALSE(first.isInline);
        // The second attachment starts with nothing set: the name and size of the first must not
        // carry over.
        const AirSyncAttachmentParser& second = *item.airSync->attachments[1];
        EXPECT_EQ(second.fileReference, QStringLiteral("mail/INBOX/40/3"));
        EXPECT_EQ(second.method, 5);
        EXPECT_TRUE(second.displayName.isNull());
        EXPECT_FALSE(second.estimatedDataSize);
    }
    {
        const auto& item = items[1];
        ASSERT_TRUE(item.airSync && item.airSync->body);
        EXPECT_EQ(item.airSync->body->type, 1);
        EXPECT_EQ(item.airSync->body->data, QStringLiteral("Whole body"));
        EXPECT_EQ(item.airSync->body->truncated, false);
        // The size stays unset; it is not worked out from the length of the text.
        EXPECT_FALSE(item.airSync->body->estimatedDataSize);
        EXPECT_TRUE(item.airSync->attachments.isEmpty());
    }
    {
        // Only the flag: a plain-text body without data.
        const auto& item = items[2];
        // The truncation flag alone is enough to create the body, so a body pointer that is set
        // does not mean there is text.
        ASSERT_TRUE(item.airSync && item.airSync->body);
        EXPECT_EQ(item.airSync->body->type, 1);
        EXPECT_TRUE(item.airSync->body->data.isNull());
        EXPECT_EQ(item.airSync->body->truncated, true);
        EXPECT_EQ(item.email->subject, QStringLiteral("Body left out"));
    }
    // With nothing for the AirSyncBase fields, the holder itself is not created.
    EXPECT_FALSE(items[3].airSync);
}

// From 12.0 on (and with no version given) the same elements are skipped and the rest reads alike.
TEST(EmailElements, Protocol25BodyElementsAreSkippedFromVersion12) {
    // 0.0 is the default of readItems and means that no version is known. It must behave like the
    // newer versions, not like 2.5.
    for (const double version : {0.0, 12.0, 12.1, 14.1, 16.1}) {
        SCOPED_TRACE(version);
        const auto items = readItems(encodedFixture(QStringLiteral("email_protocol25_items.xml")), version);
        ASSERT_EQ(items.size(), 4u);
        ASSERT_TRUE(items[0].email && items[0].airSync);
        EXPECT_EQ(items[0].email->subject, QStringLiteral("Quarterly figures"));
        EXPECT_EQ(items[0].email->read, 0);
        // The native body type is still read when the body elements of the Email page are skipped,
        // so this item has a holder, but one without a body.
        EXPECT_EQ(items[0].airSync->nativeBodyType, 2);
        EXPECT_FALSE(items[0].airSync->body);
        EXPECT_TRUE(items[0].airSync->attachments.isEmpty());
        // At 2.5 these two items had a holder only because of their Email-page body elements. With
        // those skipped, nothing creates one.
        EXPECT_FALSE(items[1].airSync);
        EXPECT_FALSE(items[2].airSync);
        EXPECT_EQ(items[2].email->subject, QStringLiteral("Body left out"));
    }
    EXPECT_TRUE(ItemContainer::sendsBodiesOnItemPages(2.5));
    // An unknown version counts as one that does not send bodies this way, in line with the first
    // pass of the loop above.
    EXPECT_FALSE(ItemContainer::sendsBodiesOnItemPages(0));
    EXPECT_FALSE(ItemContainer::sendsBodiesOnItemPages(12.0));
}

TEST(EmailElements, AFetchedMailsProtocol25BodyIsItsBody) {
    // The real server's answer to a mail fetch at 2.5: the body on the Email page.
    const QString xml =
        u"<ItemOperations xmlns=\"ItemOperations:\" xmlns:as=\"AirSync:\" xmlns:email=\"Email:\">"
        u"<Status>1</Status><Response><Fetch><Status>1</Status><as:ServerId>233</as:ServerId>"
        u"<as:Class>Email</as:Class><Properties><email:Subject>Notes</email:Subject>"
        u"<email:Body>First line \u00e9t\u00e9</email:Body><email:BodyTruncated>0</email:BodyTruncated>"
        u"</Properties></Fetch></Response></ItemOperations>"_s;
    // Unlike readItems, the response is given no protocol version, and the body on the Email page
    // must still be found. parse() has to run before the results are asked for.
    ItemOperationsResponse response(encodedXml(xml));
    response.parse();
    ASSERT_TRUE(response.response());
    ASSERT_EQ(response.response()->fetchItems().size(), 1);
    // A reference into the response, which therefore has to stay alive until the last check.
    const auto& body = response.response()->fetchItems().front()->fetchProperties->body;
    ASSERT_TRUE(body);
    // The reply names no body type; 1, plain text, is filled in for a body from the Email page.
    EXPECT_EQ(body->type, 1);
    EXPECT_EQ(body->data.toString(), u"First line \u00e9t\u00e9"_s);
    EXPECT_EQ(body->truncated, false);
}

TEST(EmailElements, DamagedRepliesEndInParserException) {
    // Each call reads the reply cut at every length and then with each byte after the four-byte
    // header replaced by seven values in turn: a reply of 100 bytes is read 100 + 96 * 7 = 772
    // times. An exception other than ParserException leaves the helper and fails the test.
    expectRobustAgainstDamage(encodedFixture(QStringLiteral("email_items.xml")));
    expectRobustAgainstDamage(encodedFixture(QStringLiteral("meeting_requests.xml")));
    // Read as 2.5, because without the version the damaged body and attachment elements would be
    // skipped and their parsing never tried.
    expectRobustAgainstDamage(encodedFixture(QStringLiteral("email_protocol25_items.xml")), 2.5);
}

} // namespace email_elements_test
