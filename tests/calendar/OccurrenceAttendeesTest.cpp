// The attendees of a series' stored occurrences on a real store: an invitation with thousands of
// attendees writes its attendee rows once, not once per occurrence; every occurrence still reports
// the series' attendees (or its exception's), with the answers the series holds now.
#include "CalendarTestSupport.h"
#include "LogCapture.h"
#include "SqliteQuery.h"
#include "calendar/CalendarItem.h"
#include "calendar/ICalendar.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Calendar.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"

#include <QtCore/QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace occurrence_attendees_test {

namespace {

constexpr double kDay = 86400;

QSet<QString> addressesOf(const std::vector<AttendeeItemPtr>& attendees) {
    QSet<QString> out;
    for (const auto& attendee : attendees)
        out.insert(attendee->emailAddress() ? attendee->emailAddress()->emailAddress() : QString());
    return out;
}

QStringList attendeeAddresses(int count, const QString& prefix) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << u"%1%2@example.test"_s.arg(prefix).arg(i);
    return out;
}

qint64 rowsOf(const QString& entity) {
    const auto reader = ManagedObjectContextUtils::createContext();
    return StoreLog::count(reader, store::FetchRequest::withEntityName(entity)).value_or(-1);
}

class OccurrenceAttendeesTest : public calendartest::CalendarStoreTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(setUpStore()); }

    // A series in the calendar folder starting at `start` (UTC) with the attendees (accepted).
    CalendarItemPtr series(const QString& itemId, fnd::Date start, qint32 type, std::optional<qint32> times,
                           const QStringList& attendees) {
        auto item = CalendarItem::insertInManagedObjectContext(context_);
        item->setItemId(itemId);
        item->setUid(u"uid-"_s + itemId);
        item->setSubject(u"Stand-up"_s);
        item->setStart(start);
        item->setEnd(start.addingTimeInterval(1800));
        item->setTimeZoneId(u"UTC"_s);
        item->setMeetingStatus(3);
        item->setExchangeAccount(account_);
        item->setFolder(calendar_);
        item->setOrganizer(
            MessageEmailAddress::createWithEmailAddress(u"olga@example.test"_s, u"Olga"_s, context_));
        auto recurrence = MeetingRecurrence::createWithCalendarItem(item, context_);
        recurrence->setMeetingReccurrenceType(type);
        recurrence->setInterval(1);
        if (times)
            recurrence->setOccurences(*times);
        for (const QString& address : attendees)
            item->addAttendeesObject(AttendeeItem::createWithAddress(address, QString(), 1, 3, context_));
        item->setMeetingNotes(BodyItem::createFromText(u"Agenda: the week ahead"_s, context_));
        return item;
    }

    static CalendarItem::Items occurrencesOf(const QString& itemId,
                                             const store::ManagedObjectContextPtr& in) {
        auto request = store::FetchRequest::withEntityName(CalendarItem::entityName());
        request.predicate = store::key(_CalendarItemAttributes::itemId) == itemId &&
                            store::key(_CalendarItemAttributes::instanceIdAsDate).isNotNil();
        request.sortDescriptors = {store::SortDescriptor{_CalendarItemAttributes::instanceIdAsDate, true}};
        return StoreLog::fetch<CalendarItem>(in, request).value_or(CalendarItem::Items{});
    }
};

} // namespace

// Per series: the attendee and notes rows the save writes (the series' and the one exception's,
// whatever the number of occurrences), the occurrences stored (bounded by the occurrence window for a series
// without end), the attendees each occurrence reports, and an answer changed on the series.
TEST_F(OccurrenceAttendeesTest, OccurrencesReadTheAttendeesOfTheirSeriesOrException) {
    // Whole hours, so that daily and weekly steps in UTC land on exact instants.
    const fnd::Date now =
        fnd::Date::fromMSecsSinceEpoch(fnd::Date::now().msecsSinceEpoch() / 3600000 * 3600000);
    struct Case {
        const char* name;
        int attendees;
        qint32 type; // 0 daily, 1 weekly
        std::optional<qint32> times;
        double startInDays;
        // The occurrences stored: exactly `stored`, or (without end) between the two.
        int stored;
        int storedAtMost;
    };
    const std::vector<Case> cases = {
        {"weekly, 4 times, 2,000 attendees", 2000, 1, 4, -7, 4, 4},
        // Ten months ahead without end: the occurrences up to the window's end (twelve months ahead).
        {"daily without end, 2,000 attendees", 2000, 0, std::nullopt, 300, 55, 70},
        // Five years old without end: the eighteen months of the window only.
        {"daily without end for five years, 3 attendees", 3, 0, std::nullopt, -5 * 365, 540, 552},
    };
    const QStringList exceptionAttendees = {u"guest@example.test"_s, u"olga@example.test"_s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString itemId = QString::fromLatin1(c.name);
        const QStringList invited = attendeeAddresses(c.attendees, u"person"_s);
        const fnd::Date start = now.addingTimeInterval(c.startInDays * kDay);
        const double step = c.type == 1 ? 7 * kDay : kDay;
        auto item = series(itemId, start, c.type, c.times, invited);
        // The first occurrence in the window (six months back) with its own attendees; the next one
        // only retitled.
        const fnd::Date windowStart =
            fnd::Calendar().dateByAddingUnit(fnd::CalendarUnit::Month, -6, fnd::Date::now()).value();
        const fnd::Date firstShown =
            start < windowStart
                ? start.addingTimeInterval(std::ceil(windowStart.timeIntervalSinceDate(start) / kDay) * kDay)
                : start;
        auto changed = MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(firstShown, item);
        for (const QString& address : exceptionAttendees)
            AttendeeItem::createWithAddress(address, QString(), 1, 2, context_)->setMeetingException(changed);
        changed->setItemBody(BodyItem::createFromText(u"Agenda: guests"_s, context_));
        MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(firstShown.addingTimeInterval(step),
                                                                          item)
            ->setSubject(u"Retitled"_s);
        const qint64 rowsBefore = rowsOf(AttendeeItem::entityName());
        const qint64 bodiesBefore = rowsOf(BodyItem::entityName());
        ASSERT_TRUE(item->saveAndUpdate());

        EXPECT_EQ(rowsOf(AttendeeItem::entityName()) - rowsBefore, c.attendees + exceptionAttendees.size())
            << "attendee rows written";
        EXPECT_EQ(rowsOf(BodyItem::entityName()) - bodiesBefore, 2)
            << "the series' notes and the exception's";
        const auto reader = ManagedObjectContextUtils::createContext();
        const auto occurrences = occurrencesOf(itemId, reader);
        EXPECT_GE(static_cast<int>(occurrences.size()), c.stored);
        EXPECT_LE(static_cast<int>(occurrences.size()), c.storedAtMost);
        ASSERT_GE(occurrences.size(), 3u);
        EXPECT_EQ(occurrences.front()->instanceIdAsDate(), firstShown);
        EXPECT_LE(*occurrences.back()->start(), now.addingTimeInterval(367 * kDay)) << "the window's end";

        const QSet<QString> invitedSet(invited.begin(), invited.end());
        const QSet<QString> exceptionSet(exceptionAttendees.begin(), exceptionAttendees.end());
        for (size_t i = 0; i < occurrences.size(); ++i) {
            const auto attendees = occurrences[i]->attendees();
            ASSERT_TRUE(occurrences[i]->meetingNotes()) << "occurrence " << i;
            EXPECT_EQ(occurrences[i]->meetingNotes()->body(),
                      i == 0 ? u"Agenda: guests"_s : u"Agenda: the week ahead"_s)
                << "occurrence " << i;
            if (i == 0) {
                EXPECT_EQ(addressesOf(attendees), exceptionSet) << "the exception's own attendees";
            } else if (i == 1 || i + 1 == occurrences.size()) {
                EXPECT_EQ(occurrences[i]->subject(), i == 1 ? u"Retitled"_s : u"Stand-up"_s);
                EXPECT_EQ(addressesOf(attendees), invitedSet) << "occurrence " << i;
            } else {
                ASSERT_EQ(attendees.size(), static_cast<size_t>(c.attendees)) << "occurrence " << i;
            }
        }
        // What readers of an occurrence make of its attendees: a meeting, not an appointment; the
        // count shown; the reply to all attendees; the calendar text of an update.
        const auto last = occurrences.back();
        EXPECT_FALSE(last->isAppointment());
        EXPECT_EQ(last->attendeeCountNotIncludingOwnAccount(), c.attendees);
        EXPECT_EQ(last->attendeeCountwithManagedContext(reader), c.attendees);
        const auto reply = last->createReplyToAttendeesMessage();
        ASSERT_TRUE(reply);
        EXPECT_EQ(static_cast<int>(reply->toRecipients().size()), c.attendees);
        const QString ics = ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(
            *last, CalendarOperationParam{1, 0}, last->instanceIdAsDate());
        EXPECT_EQ(ics.count(u"\r\nATTENDEE"_s), c.attendees);

        // One attendee answers on the series: every occurrence that reads the series shows it.
        const QString answering = invited.at(invited.size() / 2);
        for (const auto& attendee : item->attendees()) {
            if (attendee->emailAddress()->emailAddress() == answering)
                attendee->setAttendeeStatusValue(4);
        }
        ASSERT_TRUE(context_->save());
        const auto later = ManagedObjectContextUtils::createContext();
        int declinedSeen = 0;
        for (const auto& occurrence : occurrencesOf(itemId, later)) {
            for (const auto& attendee : occurrence->attendees()) {
                if (attendee->emailAddress()->emailAddress() == answering &&
                    attendee->attendeeStatusValue() == 4)
                    ++declinedSeen;
            }
        }
        EXPECT_EQ(declinedSeen, static_cast<int>(occurrences.size()) - 1) << "occurrences showing the answer";
    }
}

// Edits of one occurrence's attendees stay on that occurrence: answers voided by a time change, the
// attendees replaced, an exception made from it (twice: the second time the occurrence reads the
// very rows the exception replaces). The series and the other occurrences keep theirs.
TEST_F(OccurrenceAttendeesTest, EditsOfOneOccurrenceLeaveTheSeriesAlone) {
    const fnd::Date now =
        fnd::Date::fromMSecsSinceEpoch(fnd::Date::now().msecsSinceEpoch() / 3600000 * 3600000);
    const QStringList invited = {u"ann@example.test"_s, u"bob@example.test"_s};
    auto item = series(u"srv-edit"_s, now.addingTimeInterval(-7 * kDay), 1, 5, invited);
    ASSERT_TRUE(item->saveAndUpdate());
    const auto occurrences = occurrencesOf(u"srv-edit"_s, context_);
    ASSERT_EQ(occurrences.size(), 5u);
    occurrences[0]->updateAttendeesStatusForRecurrenceChanged(true);
    occurrences[1]->updateWithRequiredRecipientsOptionalRecipients(
        {MessageEmailAddress::createWithEmailAddress(u"cy@example.test"_s, QString(), context_)}, {});
    auto exception = MeetingException::meetingExceptionForOccurrence(occurrences[2]);
    ASSERT_TRUE(exception);
    exception->updateWithCalendarItem(*occurrences[2]);
    exception->updateWithCalendarItem(*occurrences[2]);
    ASSERT_TRUE(context_->save());

    const auto reader = ManagedObjectContextUtils::createContext();
    const auto stored = occurrencesOf(u"srv-edit"_s, reader);
    ASSERT_EQ(stored.size(), 5u);
    const auto summary = [](const std::vector<AttendeeItemPtr>& attendees) {
        QStringList out;
        for (const auto& attendee : attendees)
            out << u"%1 %2"_s.arg(attendee->emailAddress()->emailAddress())
                       .arg(attendee->attendeeStatusValue());
        out.sort();
        return out;
    };
    const QStringList answered = {u"ann@example.test 3"_s, u"bob@example.test 3"_s};
    const std::vector<QStringList> expected = {{u"ann@example.test 0"_s, u"bob@example.test 0"_s},
                                               {u"cy@example.test 0"_s},
                                               answered,
                                               answered,
                                               answered};
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(summary(stored[i]->attendees()), expected[i]) << "occurrence " << i;
    EXPECT_TRUE(stored[2]->ownAttendees().empty()) << "the exception's rows are read, not copied";
    const auto series = stored[3]->series();
    ASSERT_TRUE(series);
    EXPECT_EQ(summary(series->attendees()), answered);
    ASSERT_EQ(series->exceptions().size(), 1u);
    EXPECT_EQ(summary(series->exceptions().front()->attendees()), answered);
}

// A store written before occurrences had a series (model version 6): every occurrence holds copies
// of the attendees. Opened now, the occurrences keep reporting their own rows (one with an answer of
// its own); once the series' occurrences are stored again they read the series and the copies go.
TEST_F(OccurrenceAttendeesTest, OccurrencesOfAnEarlierStoreKeepTheirAttendeesUntilStoredAgain) {
    const fnd::Date now =
        fnd::Date::fromMSecsSinceEpoch(fnd::Date::now().msecsSinceEpoch() / 3600000 * 3600000);
    const QStringList invited = attendeeAddresses(3, u"person"_s);
    auto item = series(u"srv-old"_s, now.addingTimeInterval(-7 * kDay), 1, 4, invited);
    ASSERT_TRUE(item->saveAndUpdate());
    // What the earlier version stored: no series, a copy of every attendee per occurrence.
    const auto occurrences = occurrencesOf(u"srv-old"_s, context_);
    ASSERT_EQ(occurrences.size(), 4u);
    for (const auto& occurrence : occurrences) {
        occurrence->setSeries(nullptr);
        for (const auto& attendee : item->attendees())
            attendee->copyInContext(context_)->setCalendarItem(occurrence);
    }
    const QString answered = invited.at(1);
    for (const auto& attendee : occurrences[2]->attendees()) {
        if (attendee->emailAddress()->emailAddress() == answered)
            attendee->setAttendeeStatusValue(4);
    }
    ASSERT_TRUE(context_->save());
    const QString path = stack_->storePath();
    StoreStack::setSharedInstance(nullptr);
    account_.reset();
    calendar_.reset();
    context_.reset();
    stack_.reset();
    // The file as model version 6 laid it out: no series column.
    ASSERT_TRUE(testsupport::runPython(uR"(import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'CalendarItem' AND sql LIKE '%series%'").fetchall():
    db.execute('DROP INDEX "%s"' % name)
db.execute('ALTER TABLE CalendarItem DROP COLUMN series')
db.execute('PRAGMA user_version = 6')
db.commit()
db.close()
)"_s,
                                       {path}));
    ASSERT_EQ(testsupport::querySqliteFile(path, u"SELECT COUNT(*) FROM AttendeeItem"_s),
              (std::vector<QStringList>{{u"15"_s}}));

    stack_ = std::make_shared<StoreStack>(documents_.path());
    StoreStack::setSharedInstance(stack_);
    context_ = stack_->managedObjectContext();
    ASSERT_TRUE(context_);
    const auto statusesOf = [&answered](const CalendarItemPtr& occurrence) {
        std::vector<qint32> out;
        for (const auto& attendee : occurrence->attendees()) {
            if (attendee->emailAddress()->emailAddress() == answered)
                out.push_back(attendee->attendeeStatusValue());
        }
        return out;
    };
    auto reopened = occurrencesOf(u"srv-old"_s, context_);
    ASSERT_EQ(reopened.size(), 4u);
    for (size_t i = 0; i < reopened.size(); ++i) {
        EXPECT_FALSE(reopened[i]->series());
        EXPECT_EQ(addressesOf(reopened[i]->attendees()), QSet<QString>(invited.begin(), invited.end()));
        EXPECT_EQ(statusesOf(reopened[i]), std::vector<qint32>{i == 2 ? 4 : 3}) << "occurrence " << i;
    }

    auto seriesAgain = CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
        u"srv-old"_s, reopened.front()->folder(), true);
    ASSERT_TRUE(seriesAgain);
    ASSERT_TRUE(seriesAgain->saveAndUpdate());
    EXPECT_EQ(testsupport::querySqliteFile(path, u"SELECT COUNT(*) FROM AttendeeItem"_s),
              (std::vector<QStringList>{{u"3"_s}}));
    const auto reader = ManagedObjectContextUtils::createContext();
    for (const auto& occurrence : occurrencesOf(u"srv-old"_s, reader)) {
        EXPECT_TRUE(occurrence->series());
        EXPECT_EQ(statusesOf(occurrence), std::vector<qint32>{3});
    }
}

} // namespace occurrence_attendees_test
