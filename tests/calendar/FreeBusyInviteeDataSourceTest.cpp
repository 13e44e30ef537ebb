// The invitees of a meeting being edited with their free/busy texts: the free-slot search (a table of
// texts and meeting lengths, long meetings and meetings of no length included), conflicts and their
// names, adding with duplicates and bad addresses, the common length, a further window appended; and
// the attendee rows a meeting keeps when its invitee lists are handed back.
#include "calendar/FreeBusyInviteeDataSource.h"

#include "CalendarTestSupport.h"
#include "calendar/AttendeeItem.h"
#include "calendar/CalendarItem.h"
#include "mail/MessageEmailAddress.h"
#include "store/TKExchangeAccount.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace freebusy_datasource_test {

namespace {

using calendartest::utc;
using Invitee = FreeBusyInviteeDataSource::InviteePtr;

Invitee person(const QString& address, const QString& freeBusy, quint32 status = 0) {
    auto p = std::make_shared<InviteRecipient>(address.section(u'@', 0, 0), address);
    p->mergedFreeBusy = freeBusy;
    p->inviteStatus = status;
    return p;
}

// The offsets in minutes from the start of the start times found, or "none".
std::string offsets(const std::optional<QList<fnd::Date>>& starts, fnd::Date from) {
    if (!starts)
        return "none";
    QStringList out;
    for (const auto& start : *starts)
        out << QString::number(start.timeIntervalSinceDate(from) / 60);
    return out.join(u' ').toStdString();
}

} // namespace

TEST(FreeBusyInviteeDataSource, FreeSlotSearch) {
    const fnd::Date start = utc("2026-03-02T10:00:00Z");
    const QString week(336, u'0');
    struct Case {
        const char* name;
        QStringList texts;
        double minutes;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"hour, last slot busy", {u"0000"_s, u"0002"_s}, 60, "0 30"},
        {"hour, third slot busy", {u"0000"_s, u"0020"_s}, 60, "0"},
        {"five free slots give four hours", {u"00000"_s}, 60, "0 30 60 90"},
        {"45 minutes need two slots", {u"000"_s}, 45, "0 30"},
        {"tentative and no data are free, away is busy", {u"1403"_s}, 30, "0 30 60"},
        {"a run starts again after a busy slot", {u"002000"_s}, 60, "0 90 120"},
        {"empty texts take no part", {u"0000"_s, QString()}, 60, "0 30 60"},
        {"the shortest text bounds the search", {u"000000"_s, u"000"_s}, 60, "0 30"},
        {"nobody has a text", {QString(), QString()}, 60, "none"},
        {"no free run long enough", {u"0202"_s}, 60, ""},
        // A counter of eight bits would never reach these.
        {"a meeting of 130 hours",
         {QString(300, u'0')},
         130 * 60,
         "0 30 60 90 120 150 180 210 240 270 300 330 "
         "360 390 420 450 480 510 540 570 600 630 "
         "660 690 720 750 780 810 840 870 900 930 "
         "960 990 1020 1050 1080 1110 1140 1170 1200"},
        {"a meeting of 128 hours fits no longer text", {QString(255, u'0')}, 128 * 60, ""},
        // No length, or an end before the start: one slot.
        {"no length", {u"020"_s}, 0, "0 60"},
        {"end before the start", {u"020"_s}, -90, "0 60"},
    };
    for (const auto& c : cases) {
        FreeBusyInviteeDataSource::Invitees people;
        for (qsizetype i = 0; i < c.texts.size(); ++i)
            people.append(person(u"p%1@example.test"_s.arg(i), c.texts[i]));
        EXPECT_EQ(offsets(FreeBusyInviteeDataSource::availableTimeSlotsForRecipients(
                              people, start, start.addingTimeInterval(c.minutes * 60)),
                          start),
                  c.expected)
            << c.name;
    }

    // All people against required people and the organizer; the common length.
    FreeBusyInviteeDataSource source;
    source.setOrganizer(person(u"me@example.test"_s, week));
    source.addInviteeWithDisplayNameAndEmail({u"Ann"_s, u"ann@example.test"_s}, 0)->mergedFreeBusy =
        u"2"_s + QString(671, u'0');
    source.addInviteeWithDisplayNameAndEmail({u"Opal"_s, u"opal@example.test"_s}, 1)->mergedFreeBusy =
        u"0020"_s + QString(332, u'0');
    source.addInviteeWithDisplayNameAndEmail({u"Ned"_s, u"ned@example.test"_s}, 1);
    const fnd::Date end = start.addingTimeInterval(3600);
    const auto all = source.availableTimeSlotsForAllRecipients(start, end);
    const auto required = source.availableTimeSlotsForRequiredRecipients(start, end);
    ASSERT_TRUE(all && required);
    EXPECT_EQ(offsets(all->mid(0, 3), start), "90 120 150");
    EXPECT_EQ(offsets(required->mid(0, 3), start), "30 60 90");
    ASSERT_FALSE(all->isEmpty());
    EXPECT_EQ(all->last(), start.addingTimeInterval(334 * 1800.0))
        << "the search ends with the shortest text";
    source.resetFreeBusyDataOnLaunch();
    EXPECT_EQ(source.inviteeWithEmailAddress(u"ANN@example.test"_s)->mergedFreeBusy.size(), 336);
    EXPECT_TRUE(source.inviteeWithEmailAddress(u"ned@example.test"_s)->mergedFreeBusy.isEmpty());
}

// A further window's texts go after the window held: each text is first brought to the held slots
// (filled with "4", no data, or cut), so the appended slots keep their times.
TEST(FreeBusyInviteeDataSource, AFurtherWindowIsAppendedAtTheHeldWindowsEnd) {
    struct Case {
        const char* name;
        QString held;
        QString answer;
        QString expected;
    };
    const std::vector<Case> cases{
        {"a text as long as the window", u"0020"_s, u"22"_s, u"002022"_s},
        {"a shorter text is filled with no data", u"02"_s, u"20"_s, u"024420"_s},
        {"a longer text is cut", u"002000"_s, u"11"_s, u"002011"_s},
        {"no text before", QString(), u"02"_s, u"444402"_s},
    };
    for (const auto& c : cases) {
        FreeBusyInviteeDataSource source;
        source.setOrganizer(person(u"me@example.test"_s, u"0000"_s));
        source.addInviteeWithDisplayNameAndEmail({u"Ann"_s, u"ann@example.test"_s}, 0)->mergedFreeBusy =
            c.held;
        source.addInviteeWithDisplayNameAndEmail({u"Ned"_s, u"ned@example.test"_s}, 1)->mergedFreeBusy =
            u"000"_s;
        // The same person under two spellings is extended once; someone the answer leaves out keeps
        // the text, and an unknown address is dropped.
        const auto extended = source.appendFreeBusyAfterSlots({{u"ANN@example.test"_s, c.answer},
                                                               {u"ann@example.test"_s, c.answer},
                                                               {u"me@example.test"_s, u"00"_s},
                                                               {u"zed@example.test"_s, u"22"_s}},
                                                              4);
        EXPECT_EQ(extended.size(), 2) << c.name;
        EXPECT_EQ(source.inviteeWithEmailAddress(u"ann@example.test"_s)->mergedFreeBusy, c.expected)
            << c.name;
        EXPECT_EQ(source.organizer()->mergedFreeBusy, u"000000"_s) << c.name;
        EXPECT_EQ(source.inviteeWithEmailAddress(u"ned@example.test"_s)->mergedFreeBusy, u"000"_s) << c.name;
    }
    const fnd::Date from = utc("2026-03-02T10:00:00Z");
    EXPECT_EQ(FreeBusyInviteeDataSource::slotsBetween(from, from.addingTimeInterval(604800)), 336);
    EXPECT_EQ(FreeBusyInviteeDataSource::slotsBetween(from, from.addingTimeInterval(-1800)), 0);
}

TEST(FreeBusyInviteeDataSource, AddingConflictsAndAddresses) {
    FreeBusyInviteeDataSource source;
    source.setOrganizer(person(u" Me@Example.test "_s, QString()));
    const auto ann = source.addInviteeWithDisplayNameAndEmail({u"Ann"_s, u"ann@example.test"_s}, 0);
    ASSERT_TRUE(ann);
    EXPECT_EQ(source.addInviteeWithDisplayNameAndEmail({u"Other"_s, u"ANN@example.test"_s}, 1), ann)
        << "an address stands in one list only";
    EXPECT_TRUE(source.inviteesWithType(1).isEmpty());
    EXPECT_FALSE(source.addInviteeWithDisplayNameAndEmail({u"x"_s, u"x"_s}, 1)) << "invalid address";
    const auto declined = source.addInviteeWithDisplayNameAndEmail({QString(), u"dee@example.test"_s}, 7);
    ASSERT_TRUE(declined);
    EXPECT_EQ(source.inviteesWithType(1).value(0), declined) << "any type but 0 is optional";
    declined->inviteStatus = 3;

    // A declined invitee conflicts only once anybody has a text.
    EXPECT_EQ(source.inviteeAvailabilityConflictCount(), 0);
    ann->mergedFreeBusy = u"0220"_s;
    ann->inviteStatus = 6;
    source.organizer()->inviteStatus = 6;
    EXPECT_EQ(source.inviteeAvailabilityConflictCount(), 3);
    EXPECT_EQ(source.displayNameOfInviteesWithConflicts(),
              (QStringList{u"Ann"_s, u"Me"_s, u"dee@example.test"_s}));

    // The organizer is always asked; exact duplicates only are dropped.
    source.addInviteeWithDisplayNameAndEmail({u"Me"_s, u"me@example.test"_s}, 0);
    QStringList asked = source.emailAddressForInvitees();
    asked.sort();
    EXPECT_EQ(asked, (QStringList{u"Me@Example.test"_s, u"ann@example.test"_s, u"dee@example.test"_s,
                                  u"me@example.test"_s}));
    EXPECT_EQ(source.indexOfInviteeWithEmailAddress(u"DEE@example.test"_s, 1), 0);
    source.removeInviteeOfType(1, 5);
    source.removeInviteeOfType(1, 0);
    EXPECT_FALSE(source.inviteeWithEmailAddress(u"dee@example.test"_s));
    EXPECT_EQ(source.inviteesCount(), 2);
}

class FreeBusyAttendeesTest : public calendartest::CalendarStoreTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(setUpStore()); }
};

// The lists a closed invitee screen hands back change only what changed: kept invitees keep their
// rows and answers, a moved one changes type, a removed one goes, a new one comes with status 0, and
// the resource stays.
TEST_F(FreeBusyAttendeesTest, HandedBackListsChangeOnlyWhatChanged) {
    account_->setDisplayName(u"Me Myself"_s);
    auto item = CalendarItem::insertInManagedObjectContext(context_);
    item->setStart(utc("2026-03-02T10:00:00Z"));
    item->setEnd(utc("2026-03-02T11:00:00Z"));
    item->setExchangeAccount(account_);
    item->setFolder(calendar_);
    const auto add = [&](const QString& address, qint32 type, qint32 status) {
        auto row =
            AttendeeItem::createWithAddress(address, address.section(u'@', 0, 0), type, status, context_);
        item->addAttendeesObject(row);
        return row;
    };
    const auto ann = add(u"ann@example.test"_s, 1, 3);
    const auto bob = add(u"bob@example.test"_s, 2, 2);
    add(u"cy@example.test"_s, 1, 4);
    const auto room = add(u"room@example.test"_s, 3, 3);

    FreeBusyInviteeDataSource source;
    source.populateWithCalendarItem(*item);
    EXPECT_EQ(source.organizer()->emailAddress(), u"me@example.test"_s);
    EXPECT_EQ(source.organizer()->displayName(), u"Me Myself"_s);
    ASSERT_EQ(source.inviteesCount(), 3) << "the resource is not an invitee";
    EXPECT_EQ(source.inviteeWithEmailAddress(u"ann@example.test"_s)->inviteStatus, 1u);
    EXPECT_EQ(source.inviteeWithEmailAddress(u"bob@example.test"_s, 1)->inviteStatus, 2u);
    EXPECT_EQ(source.inviteeWithEmailAddress(u"cy@example.test"_s)->inviteStatus, 3u);

    // The screen: bob becomes required, cy is removed, dan is added as optional.
    source.removeInviteeOfType(1, 0);
    source.addInviteeWithDisplayNameAndEmail({u"Bob"_s, u"bob@example.test"_s}, 0);
    source.removeInviteeOfType(0, *source.indexOfInviteeWithEmailAddress(u"cy@example.test"_s, 0));
    source.addInviteeWithDisplayNameAndEmail({u"Dan"_s, u"dan@example.test"_s}, 1);
    item->updateWithRequiredRecipientsOptionalRecipients(
        source.messageEmailAddressForInviteesWithType(0, context_),
        source.messageEmailAddressForInviteesWithType(1, context_));
    ASSERT_TRUE(context_->save());

    QStringList rows;
    for (const auto& attendee : item->attendees())
        if (!attendee->isDeleted())
            rows << u"%1 type %2 status %3"_s.arg(attendee->emailAddress()->emailAddress())
                        .arg(attendee->attendeeTypeValue())
                        .arg(attendee->attendeeStatusValue());
    rows.sort();
    EXPECT_EQ(rows,
              (QStringList{u"ann@example.test type 1 status 3"_s, u"bob@example.test type 1 status 2"_s,
                           u"dan@example.test type 2 status 0"_s, u"room@example.test type 3 status 3"_s}));
    const auto rowOf = [&](const QString& address) -> AttendeeItemPtr {
        for (const auto& attendee : item->attendees())
            if (attendee->emailAddress()->emailAddress() == address)
                return attendee;
        return nullptr;
    };
    EXPECT_EQ(rowOf(u"ann@example.test"_s), ann) << "the same row, not a new one";
    EXPECT_EQ(rowOf(u"bob@example.test"_s), bob);
    EXPECT_EQ(rowOf(u"room@example.test"_s), room);
}

} // namespace freebusy_datasource_test
