// The editor's free/busy lookup and the suggested-times screen. The real server answers the
// availability request with nothing, so the answers come from the scripted stand-in
// (tests/peers/eas_stub) - fed from the real server's own free/busy: bob's and alice's busy times are
// put into their calendars over CalDAV, the server's published free/busy (freebusy.ifb) is read and
// turned into the merged strings by python3 (freebusy.py), and the stand-in answers with those. The
// suggested start times are checked against python's own computation over the same strings. The
// screens are driven with real taps offscreen and shot in the four looks.
#include "../eventdetails/EventEditorTestSupport.h"
#include "ControllerTestSupport.h"
#include "SogoMailFixture.h"
#include "activesync/wbxml/ActiveSyncDates.h"
#include "calendar/AttendeeItem.h"
#include "platform/foundation/Codec.h"
#include "ui/eventdetails/FreeBusyAddInviteeViewController.h"
#include "ui/eventdetails/FreeBusyAvailabilityViewController.h"
#include "ui/eventdetails/FreeBusyController.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <gtest/gtest.h>

namespace freebusy_standin_test {

using namespace Qt::StringLiterals;
using namespace eventeditor_test;

namespace {

const QString kFreeBusyScript = QStringLiteral(VESQUOR_FREEBUSY_SCRIPT);
constexpr qint64 kWeekSlots = 336;

QString freeBusyTool(const QStringList& arguments) {
    return QString::fromUtf8(sogomail::pythonTool(kFreeBusyScript, arguments)).trimmed();
}

QString epoch(fnd::Date date) {
    return QString::number(date.msecsSinceEpoch() / 1000);
}

// A ResolveRecipients answer of the stand-in: each address with its merged string (an empty string:
// the person could not be resolved).
easstub::Reply availabilityReply(const QList<std::pair<QString, QString>>& people) {
    QString responses;
    for (const auto& [address, merged] : people) {
        if (merged.isEmpty()) {
            responses +=
                u"<Response><To>%1</To><Status>4</Status><RecipientCount>0</RecipientCount></Response>"_s.arg(
                    address);
            continue;
        }
        responses += uR"(<Response><To>%1</To><Status>1</Status><RecipientCount>1</RecipientCount>
            <Recipient><Type>1</Type><DisplayName>%1</DisplayName><EmailAddress>%1</EmailAddress>
            <Availability><Status>1</Status><MergedFreeBusy>%2</MergedFreeBusy></Availability></Recipient>
            </Response>)"_s.arg(address, merged);
    }
    const QString xml = uR"(<?xml version="1.0"?>
<!DOCTYPE ActiveSync PUBLIC "-//MICROSOFT//DTD ActiveSync//EN" "http://www.microsoft.com/">
<ResolveRecipients xmlns="ResolveRecipients:"><Status>1</Status>%1</ResolveRecipients>)"_s.arg(responses);
    easstub::Reply reply;
    reply.match = u"ResolveRecipients"_s;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    reply.body = testsupport::xmlToWbxml(xml).value_or(QByteArray());
    return reply;
}

QStringList requestBodies() {
    QStringList bodies;
    for (const auto& request : controllertestsupport::received(u"ResolveRecipients"_s))
        bodies << testsupport::wbxmlToXml(request.body).value_or(QString());
    return bodies;
}

class FreeBusyStandIn : public controllertestsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
        setPrimaryAddress(u"alice@example.test"_s);
        logOn();
        tag = u"vqfreebusy-"_s + fnd::createUuidString().left(8);
        const auto context = stack()->managedObjectContext();
        const auto stored = account(context);
        stored->setDisplayName(u"Alice"_s);
        calendar = Folder::createFolderWithDisplayName(u"Calendar"_s, u"calendar-1"_s, u"0"_s,
                                                       FolderTypeCalendar, u"1"_s, stored);
        ASSERT_TRUE(context->save().ok());
        // 03:00 UTC tomorrow, out of the office hours the other cases' events take in the shared
        // calendars (the server publishes free/busy only about a week ahead).
        const qint64 day = fnd::Date::now().msecsSinceEpoch() / 86400000 + 1;
        start = fnd::Date::fromMSecsSinceEpoch(day * 86400000 + 3 * 3600000);
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        for (const auto& [user, uid] : busyEvents)
            freeBusyTool({u"delete"_s, user, uid});
        ControllerTest::TearDown();
    }

    // A busy time of the user's over CalDAV, `from` to `to` minutes after the meeting's start.
    void putBusy(const QString& user, int from, int to) {
        const QString uid = tag + u"-"_s + QString::number(busyEvents.size());
        freeBusyTool({u"put-busy"_s, user, uid, tag + u" busy"_s,
                      epoch(start.addingTimeInterval(from * 60.0)),
                      epoch(start.addingTimeInterval(to * 60.0))});
        busyEvents.emplace_back(user, uid);
    }
    // The user's week from the meeting's start as the server publishes it.
    QString serverFreeBusy(const QString& user) {
        return freeBusyTool({u"merged"_s, user, epoch(start), QString::number(kWeekSlots)});
    }
    // A stored meeting of alice's with bob required (who has not answered).
    store::ManagedObjectID storeMeeting(int minutes) {
        const auto context = stack()->managedObjectContext();
        auto item = CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(account(context), calendar);
        item->setSubject(tag + u" review"_s);
        item->setStart(start);
        item->setEnd(start.addingTimeInterval(minutes * 60.0));
        item->addAttendeesObject(
            AttendeeItem::createWithAddress(u"bob@example.test"_s, u"Bob"_s, 1, 0, context));
        item->setMeetingStatus(1);
        EXPECT_TRUE(context->save().ok());
        return item->objectID();
    }
    std::shared_ptr<EditCalendarItemViewController> openEditor(const store::ManagedObjectID& id) {
        auto editor = std::make_shared<EditCalendarItemViewController>(recordingServices(syncs));
        editor->editCalendarItem(id);
        navigation = std::make_shared<AppNavigationController>(editor);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        return editor;
    }
    ui::TableViewCell* availabilityRow() {
        return shown<ui::TableViewCell>(*window, u"ItemAttendeesAvailabilityCellIdentifier"_s);
    }
    QString availabilityText() {
        auto* cell = availabilityRow();
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : QString();
    }

    QString tag;
    fnd::Date start;
    std::shared_ptr<Folder> calendar;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AppNavigationController> navigation;
    std::vector<std::pair<QString, QString>> syncs;
    std::vector<std::pair<QString, QString>> busyEvents;
};

} // namespace

// The editor asks once for the organizer and the invitee over a week from the start; bob's busy half
// hour inside the meeting shows as one conflict; three quick changes of the end give one new request;
// the suggested times agree with python's computation over the server's own free/busy; a time picked
// there moves the meeting, keeping its length.
TEST_F(FreeBusyStandIn, ConflictsAndSuggestedTimesFromTheServersFreeBusy) {
    putBusy(u"bob"_s, 30, 90);
    putBusy(u"bob"_s, 180, 240);
    putBusy(u"alice"_s, 120, 150);
    const QString bob = serverFreeBusy(u"bob"_s);
    const QString alice = serverFreeBusy(u"alice"_s);
    ASSERT_EQ(bob.left(10), u"0220002200"_s) << bob.left(12).toStdString();
    ASSERT_EQ(alice.left(10), u"0000200000"_s) << "alice's calendar holds other events then";
    for (int i = 0; i < 3; ++i)
        easstub::enqueue(availabilityReply({{u"bob@example.test"_s, bob}, {u"alice@example.test"_s, alice}}));

    const auto editor = openEditor(storeMeeting(60));
    ASSERT_TRUE(waitForNotesPage(*editor));
    FreeBusyController& lookup = *editor->freeBusyController();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return lookup.freeBusyStatus() == FreeBusyController::Answered; }, 30));
    QStringList bodies = requestBodies();
    ASSERT_EQ(bodies.size(), 1);
    for (const char16_t* expected : {u"<To>bob@example.test</To>", u"<To>alice@example.test</To>"})
        EXPECT_TRUE(bodies[0].contains(QString::fromUtf16(expected))) << bodies[0].toStdString();
    EXPECT_TRUE(
        bodies[0].contains(u"<StartTime>"_s + ActiveSyncDates::formatDateTime(start) + u"</StartTime>"_s));
    EXPECT_TRUE(bodies[0].contains(
        u"<EndTime>"_s + ActiveSyncDates::formatDateTime(start.addingTimeInterval(604800)) + u"</EndTime>"_s))
        << bodies[0].toStdString();
    EXPECT_EQ(availabilityText(), u"1 Conflict"_s);
    const auto& people = *lookup.inviteeDataSource();
    EXPECT_EQ(people.inviteeWithEmailAddress(u"bob@example.test"_s)->inviteStatus, 6u);
    EXPECT_EQ(people.organizer()->inviteStatus, 4u);

    // Three changes within the delay: one request, after the last.
    for (const int minutes : {90, 120, 60})
        editor->setValueForIndexPath(
            QVariant::fromValue(start.addingTimeInterval(minutes * 60.0).msecsSinceEpoch()),
            EventEditorRow::path(EventEditorRow::Ends, EventEditorRow::Schedule));
    EXPECT_TRUE(lookup.isRequestScheduled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestBodies().size() == 2; }, 30));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return lookup.freeBusyStatus() == FreeBusyController::Answered; }, 30));
    EXPECT_FALSE(lookup.isRequestScheduled());
    EXPECT_EQ(requestBodies().size(), 2) << "a request per change";

    // The suggested times, against python's over the same strings.
    ASSERT_TRUE(tapShown(*window, u"ItemAttendeesAvailabilityCellIdentifier"_s));
    auto* screen = waitForTop<FreeBusyAvailabilityViewController>(*navigation);
    ASSERT_TRUE(screen);
    const auto expected = QJsonDocument::fromJson(
                              freeBusyTool({u"free-starts"_s, epoch(start), u"3600"_s, bob, alice}).toUtf8())
                              .array();
    QJsonArray found;
    for (const auto& slot : screen->allAvailableMeetingSlots())
        found.append(qint64(slot.msecsSinceEpoch() / 1000));
    EXPECT_EQ(found, expected);
    ASSERT_GE(found.size(), 3);
    EXPECT_EQ(found.first().toInteger(), start.addingTimeInterval(240 * 60).msecsSinceEpoch() / 1000)
        << "bob is busy 03:30 to 04:30 and 06:00 to 07:00, alice 05:00 to 05:30";
    EXPECT_EQ(screen->sectionKinds(), (std::vector<int>{FreeBusyAvailabilityViewController::SelectedSchedule,
                                                        FreeBusyAvailabilityViewController::AllAvailable}));
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"freebusy-availability-conflicts-phone"_s);
    // "Show More..." shows ten more of the times held, without asking the server.
    ASSERT_TRUE(tapShown(*window, u"FreeBusyShowMoreCell"_s));
    EXPECT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 1), 14);
    EXPECT_EQ(requestBodies().size(), 2);

    // The second suggestion, tapped; back: the meeting starts then and is still an hour long.
    ui::TableView* table = screen->tableView();
    auto* second = dynamic_cast<FreeBusyAvailabilityCell*>(table->cellForRowAtIndexPath(ui::IndexPath{1, 1}));
    ASSERT_TRUE(second);
    uitest::tap(*second);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->selectedMeetingStartTime() != start; }));
    const fnd::Date picked = screen->selectedMeetingStartTime();
    EXPECT_EQ(picked.msecsSinceEpoch() / 1000, found.at(1).toInteger());
    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    EXPECT_EQ(*editor->calendarItem()->start(), picked);
    EXPECT_EQ(*editor->calendarItem()->end(), picked.addingTimeInterval(3600));
    EXPECT_EQ(people.inviteeWithEmailAddress(u"bob@example.test"_s)->inviteStatus, 4u) << "marked available";
}

// Once the times held are used up, "Show More..." asks the stand-in for the following week (a week
// after the start to two weeks after) and appends each answer after the week held - also where the
// first answer was shorter than its week: bob's holds only the first four hours of the server's
// free/busy, the rest of that week is unknown ("4"). The times suggested then are python's over the
// server's own two weeks with that gap; bob's busy hour in the second week keeps its time.
TEST_F(FreeBusyStandIn, ShowMoreFetchesTheNextWeekAfterAShortAnswer) {
    // Four days back, so that the second week lies in the range the server publishes.
    start = start.addingTimeInterval(-4 * 86400.0);
    const fnd::Date nextWeek = start.addingTimeInterval(604800);
    putBusy(u"bob"_s, 0, 30);
    putBusy(u"bob"_s, 90, 120);
    putBusy(u"bob"_s, 7 * 24 * 60 + 60, 7 * 24 * 60 + 120);
    const QString bobFirst = serverFreeBusy(u"bob"_s).left(8);
    const QString alice = serverFreeBusy(u"alice"_s);
    ASSERT_EQ(bobFirst, u"20020000"_s);
    ASSERT_EQ(alice.left(8), u"00000000"_s) << "alice's calendar holds other events then";
    const auto nextWeekOf = [&](const QString& user) {
        return freeBusyTool({u"merged"_s, user, epoch(nextWeek), QString::number(kWeekSlots)});
    };
    const QString bobNext = nextWeekOf(u"bob"_s);
    const QString aliceNext = nextWeekOf(u"alice"_s);
    ASSERT_EQ(bobNext.left(4), u"0022"_s) << bobNext.left(8).toStdString();
    easstub::enqueue(
        availabilityReply({{u"bob@example.test"_s, bobFirst}, {u"alice@example.test"_s, alice}}));
    easstub::enqueue(
        availabilityReply({{u"bob@example.test"_s, bobNext}, {u"alice@example.test"_s, aliceNext}}));

    const auto editor = openEditor(storeMeeting(60));
    ASSERT_TRUE(waitForNotesPage(*editor));
    FreeBusyController& lookup = *editor->freeBusyController();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return lookup.freeBusyStatus() == FreeBusyController::Answered; }, 30));
    ASSERT_TRUE(tapShown(*window, u"ItemAttendeesAvailabilityCellIdentifier"_s));
    auto* screen = waitForTop<FreeBusyAvailabilityViewController>(*navigation);
    ASSERT_TRUE(screen);
    ui::TableView* table = screen->tableView();
    // Bob's conflict in the first half hour shows the row, and the meeting's time above the times.
    ASSERT_EQ(screen->sectionKinds(), (std::vector<int>{FreeBusyAvailabilityViewController::SelectedSchedule,
                                                        FreeBusyAvailabilityViewController::AllAvailable}));
    constexpr qsizetype kTimes = 1;
    const auto seconds = [](const QList<fnd::Date>& slots) {
        QJsonArray found;
        for (const auto& slot : slots)
            found.append(qint64(slot.msecsSinceEpoch() / 1000));
        return found;
    };
    // Bob busy 03:00 to 03:30 and 04:30 to 05:00 within the four hours known: four times, three shown.
    EXPECT_EQ(seconds(screen->allAvailableMeetingSlots()),
              QJsonDocument::fromJson(
                  freeBusyTool({u"free-starts"_s, epoch(start), u"3600"_s, bobFirst, alice}).toUtf8())
                  .array());
    ASSERT_EQ(screen->allAvailableMeetingSlots().size(), 4);
    const auto tapShowMore = [&] {
        const ui::IndexPath last{kTimes, table->numberOfRowsInSection(kTimes) - 1};
        table->scrollToRowAtIndexPath(last, ui::TableViewScrollPosition::Bottom, false);
        return tapTableRow(*window, *table, last);
    };
    ASSERT_EQ(table->numberOfRowsInSection(kTimes), 4);
    ASSERT_TRUE(tapShowMore());
    EXPECT_TRUE(testsupport::waitUntil([&] { return table->numberOfRowsInSection(kTimes) == 5; }))
        << "the time left";
    EXPECT_EQ(requestBodies().size(), 1);

    // Used up: the next tap asks for the following week.
    ASSERT_TRUE(tapShowMore());
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestBodies().size() == 2; }, 30));
    const QString asked = requestBodies().at(1);
    for (const char16_t* expected : {u"<To>bob@example.test</To>", u"<To>alice@example.test</To>"})
        EXPECT_TRUE(asked.contains(QString::fromUtf16(expected))) << asked.toStdString();
    EXPECT_TRUE(
        asked.contains(u"<StartTime>"_s + ActiveSyncDates::formatDateTime(nextWeek) + u"</StartTime>"_s))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains(u"<EndTime>"_s +
                               ActiveSyncDates::formatDateTime(nextWeek.addingTimeInterval(604800)) +
                               u"</EndTime>"_s))
        << asked.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->isFetching(); }, 30));
    EXPECT_EQ(screen->lookAheadEndTime(), nextWeek.addingTimeInterval(604800));
    EXPECT_EQ(table->numberOfRowsInSection(kTimes), 4 + 10 + 1) << "ten more shown";

    // Against python over the two weeks, the week's unknown rest as the server marks it.
    const QString gap(kWeekSlots - 8, u'4');
    const QJsonArray expected =
        QJsonDocument::fromJson(freeBusyTool({u"free-starts"_s, epoch(start), u"3600"_s,
                                              bobFirst + gap + bobNext, alice.left(8) + gap + aliceNext})
                                    .toUtf8())
            .array();
    const QJsonArray found = seconds(screen->allAvailableMeetingSlots());
    EXPECT_EQ(found, expected);
    const auto offered = [&](int minutes) {
        return found.contains(qint64(nextWeek.msecsSinceEpoch() / 1000) + minutes * 60);
    };
    // Alice's own meetings of that week (other binaries' cases make them) can take the two free hours
    // as well: they are asked for where her calendar is free (the comparison above holds either way).
    const auto aliceFreeHourFrom = [&](int slot) { return aliceNext.mid(slot, 2) == u"00"_s; };
    if (aliceFreeHourFrom(0))
        EXPECT_TRUE(offered(0));
    EXPECT_FALSE(offered(30)) << "bob is busy from an hour after the start of the second week";
    EXPECT_FALSE(offered(60));
    EXPECT_FALSE(offered(90));
    if (aliceFreeHourFrom(4))
        EXPECT_TRUE(offered(120));
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"freebusy-availability-next-week-phone"_s);
}

// A failed lookup never reads as "everyone free": the row says "Unavailable" and the invitee has no
// information; an invitee the answer leaves unresolved fails the same way.
TEST_F(FreeBusyStandIn, FailedLookupsShowUnavailable) {
    easstub::enqueue(controllertestsupport::httpReply(u"ResolveRecipients"_s, 500));
    const auto id = storeMeeting(30);
    const auto editor = openEditor(id);
    FreeBusyController& lookup = *editor->freeBusyController();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return lookup.freeBusyStatus() == FreeBusyController::Failed; }, 30));
    EXPECT_EQ(availabilityText(), u"Unavailable"_s);
    EXPECT_EQ(lookup.inviteeDataSource()->inviteeWithEmailAddress(u"bob@example.test"_s)->inviteStatus, 5u);

    easstub::enqueue(
        availabilityReply({{u"bob@example.test"_s, QString()}, {u"alice@example.test"_s, u"0000"_s}}));
    ASSERT_TRUE(tapShown(*window, u"ItemAttendeesAvailabilityCellIdentifier"_s)) << "a tap asks again";
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestBodies().size() == 2; }, 30));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return lookup.freeBusyStatus() == FreeBusyController::Failed; }, 30));
    EXPECT_EQ(availabilityText(), u"Unavailable"_s);
    EXPECT_EQ(lookup.inviteeDataSource()->inviteeWithEmailAddress(u"bob@example.test"_s)->inviteStatus, 5u);
    EXPECT_EQ(lookup.conflictCount(), 0);
}

// The invitee screen: an address typed into the token field joins the required list and is looked
// up at once (the stand-in answers busy); the organizer's own address is refused; the conflict row
// counts; the screens in the four looks.
TEST_F(FreeBusyStandIn, InviteeScreenTypedAddressIsLookedUp) {
    putBusy(u"bob"_s, 0, 60);
    const QString bob = serverFreeBusy(u"bob"_s);
    const QString alice = serverFreeBusy(u"alice"_s);
    easstub::enqueue(availabilityReply({{u"alice@example.test"_s, alice}}));
    easstub::enqueue(availabilityReply({{u"bob@example.test"_s, bob}}));
    for (int i = 0; i < 4; ++i)
        easstub::enqueue(availabilityReply({{u"bob@example.test"_s, bob}, {u"alice@example.test"_s, alice}}));
    const auto context = stack()->managedObjectContext();
    auto item = CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(account(context), calendar);
    item->setSubject(tag + u" sync"_s);
    item->setStart(start);
    item->setEnd(start.addingTimeInterval(3600));
    ASSERT_TRUE(context->save().ok());
    const auto editor = openEditor(item->objectID());
    ASSERT_TRUE(waitForNotesPage(*editor));
    ASSERT_TRUE(tapShown(*window, u"InviteeCellIdentifier"_s));
    auto* invitees = waitForTop<FreeBusyAddInviteeViewController>(*navigation);
    ASSERT_TRUE(invitees);
    RXTokenField* field = invitees->requiredInviteeCell()->tokenField();
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->isEditing(); }));
    uitest::typeText(field->editor(), u"Alice@Example.test"_s);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(invitees->inviteeDataSource()->inviteesCount(), 0) << "the organizer is no invitee";
    uitest::typeText(field->editor(), u"bob@example.test"_s);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    ASSERT_EQ(invitees->inviteeDataSource()->inviteesCount(), 1);
    EXPECT_TRUE(field->tokens().empty()) << "the token became a row";
    const auto bobRow = invitees->inviteeDataSource()->inviteeWithEmailAddress(u"bob@example.test"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bobRow->inviteStatus == 6; }, 30));
    auto* row = shown<FreeBusyInviteeCell>(*window, u"bob@example.test"_s);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->freeBusyInviteeStatus(), 6u);
    EXPECT_FALSE(row->isShowingProgress());
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"freebusy-add-invitee-phone"_s);

    // Back in the editor: bob is an attendee, the button sends, and the availability is asked.
    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    ASSERT_EQ(editor->calendarItem()->attendees().size(), 1u);
    EXPECT_EQ(editor->calendarItem()->attendees().front()->attendeeTypeValue(), 1);
    FreeBusyController& lookup = *editor->freeBusyController();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return lookup.freeBusyStatus() == FreeBusyController::Answered; }, 30));
    EXPECT_EQ(availabilityText(), u"1 Conflict"_s);
    uitest::saveScreenshot(*window, u"freebusy-editor-availability-row-phone"_s);
}

// A server that answers no availability lookups (protocol 12.1 here) gets no Availability row,
// not one that reads "Unavailable" on every meeting.
TEST_F(FreeBusyStandIn, AServerWithoutAvailabilityLookupsShowsNoAvailabilityRow) {
    const auto id = storeMeeting(30);
    const auto context = stack()->managedObjectContext();
    account(context)->setEasVersion(u"12.1"_s);
    ASSERT_TRUE(context->save().ok());
    const auto editor = openEditor(id);
    ASSERT_TRUE(waitForNotesPage(*editor));
    testsupport::drainMainQueue();
    window->layoutIfNeeded();
    EXPECT_FALSE(availabilityRow());
    EXPECT_TRUE(shown<ui::TableViewCell>(*window, u"InviteeCellIdentifier"_s)) << "the invitees row is there";
}

// An invitee who accepted keeps the answer although the lookup says busy, until the meeting's time
// is edited; then the lookup's answer stands in for it. The window covers a week, or a longer meeting.
TEST_F(FreeBusyStandIn, AnAcceptedInviteeKeepsTheAnswerUntilTheTimeMoves) {
    for (int i = 0; i < 3; ++i)
        easstub::enqueue(
            availabilityReply({{u"bob@example.test"_s, u"2222"_s}, {u"alice@example.test"_s, u"0000"_s}}));
    const auto context = stack()->managedObjectContext();
    auto item = CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(account(context), calendar);
    item->setSubject(tag + u" accepted"_s);
    item->setStart(start);
    item->setEnd(start.addingTimeInterval(2700));
    item->addAttendeesObject(AttendeeItem::createWithAddress(u"bob@example.test"_s, u"Bob"_s, 1, 3, context));
    ASSERT_TRUE(context->save().ok());
    const auto editor = openEditor(item->objectID());
    FreeBusyController& lookup = *editor->freeBusyController();
    const auto bob = lookup.inviteeDataSource()->inviteeWithEmailAddress(u"bob@example.test"_s);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return lookup.freeBusyStatus() == FreeBusyController::Answered; }, 30));
    EXPECT_EQ(bob->inviteStatus, 1u) << "accepted";
    EXPECT_EQ(bob->mergedFreeBusy, u"2222"_s) << "the text is kept for the suggestions";
    EXPECT_EQ(lookup.conflictCount(), 0);
    EXPECT_FALSE(availabilityRow()) << "without a conflict the editor shows no Availability row";

    editor->setValueForIndexPath(QVariant::fromValue(start.addingTimeInterval(1800).msecsSinceEpoch()),
                                 EventEditorRow::path(EventEditorRow::Starts, EventEditorRow::Schedule));
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestBodies().size() == 2; }, 30));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return lookup.freeBusyStatus() == FreeBusyController::Answered; }, 30));
    EXPECT_EQ(bob->inviteStatus, 6u) << "busy, now that the time moved";
    EXPECT_EQ(availabilityText(), u"1 Conflict"_s);

    const struct {
        double hours;
        double windowHours;
    } windows[] = {{2, 168}, {168, 168}, {192, 192}, {0, 168}, {-1, 168}};
    for (const auto& w : windows) {
        const auto [from, to] =
            FreeBusyController::lookupWindow(start, start.addingTimeInterval(w.hours * 3600));
        EXPECT_EQ(from, start);
        EXPECT_EQ(to.timeIntervalSinceDate(from), w.windowHours * 3600) << w.hours << " hours";
    }
}

// Closing the invitee screen hands back only what changed: the removed invitee goes, the one who
// accepted keeps the very row and the answer, the room stays.
TEST_F(FreeBusyStandIn, ClosingTheInviteeScreenChangesOnlyWhatChanged) {
    for (int i = 0; i < 4; ++i)
        easstub::enqueue(
            availabilityReply({{u"bob@example.test"_s, u"0000"_s}, {u"alice@example.test"_s, u"0000"_s}}));
    const auto context = stack()->managedObjectContext();
    auto item = CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(account(context), calendar);
    item->setSubject(tag + u" answers"_s);
    item->setStart(start);
    item->setEnd(start.addingTimeInterval(1800));
    for (const auto& [address, type, status] :
         {std::tuple{u"bob@example.test"_s, 1, 3}, std::tuple{u"room@example.test"_s, 3, 3},
          std::tuple{u"carl@example.test"_s, 2, 4}})
        item->addAttendeesObject(AttendeeItem::createWithAddress(address, QString(), type, status, context));
    ASSERT_TRUE(context->save().ok());
    const auto editor = openEditor(item->objectID());
    ASSERT_TRUE(waitForNotesPage(*editor));
    const auto rowOf = [&](const QString& address) -> AttendeeItemPtr {
        for (const auto& attendee : editor->calendarItem()->attendees())
            if (!attendee->isDeleted() && attendee->emailAddress()->emailAddress() == address)
                return attendee;
        return nullptr;
    };
    const auto bobBefore = rowOf(u"bob@example.test"_s);
    ASSERT_TRUE(tapShown(*window, u"InviteeCellIdentifier"_s));
    auto* invitees = waitForTop<FreeBusyAddInviteeViewController>(*navigation);
    ASSERT_TRUE(invitees);
    // The optional invitee deleted as the row's swipe does.
    invitees->commitEditingStyle(*invitees->tableView(), ui::TableViewCellEditingStyle::Delete,
                                 ui::IndexPath{1, 0});
    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    EXPECT_EQ(rowOf(u"bob@example.test"_s), bobBefore);
    EXPECT_EQ(bobBefore->attendeeStatusValue(), 3);
    ASSERT_TRUE(rowOf(u"room@example.test"_s));
    EXPECT_EQ(rowOf(u"room@example.test"_s)->attendeeTypeValue(), 3);
    EXPECT_FALSE(rowOf(u"carl@example.test"_s));
    auto* inviteeRow = shown<ui::TableViewCell>(*window, u"InviteeCellIdentifier"_s);
    ASSERT_TRUE(inviteeRow);
    EXPECT_EQ(inviteeRow->detailTextLabel()->text(), u"1 Required"_s);
}

// The invitee and availability screens in the four looks, over the stand-in's answers.
TEST_F(FreeBusyStandIn, LooksOfTheInviteeAndAvailabilityScreens) {
    putBusy(u"bob"_s, 30, 90);
    const QString bob = serverFreeBusy(u"bob"_s);
    const QString alice = serverFreeBusy(u"alice"_s);
    const auto id = storeMeeting(60);
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp setUp(look);
        window = std::make_shared<ui::Window>(QRectF(QPointF(), look.screenSize()));
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        for (int i = 0; i < 2; ++i)
            easstub::enqueue(
                availabilityReply({{u"bob@example.test"_s, bob}, {u"alice@example.test"_s, alice}}));
        const auto editor = openEditor(id);
        ASSERT_TRUE(waitForNotesPage(*editor));
        FreeBusyController& lookup = *editor->freeBusyController();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return lookup.freeBusyStatus() == FreeBusyController::Answered; }, 30));
        window->layoutIfNeeded();
        uitest::saveScreenshot(*window, u"freebusy-editor-"_s + look.name());
        ASSERT_TRUE(tapShown(*window, u"ItemAttendeesAvailabilityCellIdentifier"_s));
        ASSERT_TRUE(waitForTop<FreeBusyAvailabilityViewController>(*navigation));
        window->layoutIfNeeded();
        uitest::saveScreenshot(*window, u"freebusy-availability-"_s + look.name());
        ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
        ASSERT_TRUE(tapShown(*window, u"InviteeCellIdentifier"_s));
        ASSERT_TRUE(waitForTop<FreeBusyAddInviteeViewController>(*navigation));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                auto* row = shown<FreeBusyInviteeCell>(*window, u"bob@example.test"_s);
                return row && !row->isShowingProgress();
            },
            30));
        window->layoutIfNeeded();
        uitest::saveScreenshot(*window, u"freebusy-add-invitee-"_s + look.name());
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace freebusy_standin_test
