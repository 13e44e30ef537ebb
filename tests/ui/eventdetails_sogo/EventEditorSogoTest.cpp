// The event editor against the real server (SOGo on loopback): a new event made with real taps and
// keys offscreen (title, location, the start turned on the inline picker, Private), saved, synced by
// the account controller, then read back from alice's calendar over CalDAV with python3's icalendar
// (SUMMARY, LOCATION, DTSTART with its TZID, DTEND, CLASS, the reminder's VALARM, TRANSP, and the
// weekly RRULE with its BYDAY and UNTIL); a meeting with an invitee picked from the directory, whose
// invitation is read at bob's IMAP box with python3's email and icalendar.
#include "../eventdetails/EventEditorTestSupport.h"
#include "SetupTestSupport.h"
#include "SogoMailFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendCalendarNotificationMail.h"
#include "activesync/services/SendMailService.h"
#include "calendar/CalendarNotificationMails.h"
#include "store/TKUserManager.h"
#include "ui/compose/TokenCell.h"
#include "ui/contacts/GALContactsViewController.h"
#include "ui/eventdetails/EndRecurrenceViewController.h"
#include "ui/eventdetails/FreeBusyAddInviteeViewController.h"
#include "ui/toolkit/RXTokenField.h"
#include "util/CalendarSharedCalendar.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace eventeditor_sogo_test {

using namespace Qt::StringLiterals;
using namespace eventeditor_test;

namespace {

const QString kDavScript = QStringLiteral(VESQUOR_CONTROLLER_DAV_SCRIPT);

// The events of alice's calendar whose summary holds the text, as the DAV tool reads them.
QJsonArray serverEvents(const QString& text) {
    return QJsonDocument::fromJson(sogomail::pythonTool(kDavScript, {u"event-fields"_s, text})).array();
}

class EventEditorSogo : public sogomail::InboxWithDownloadsTest {
protected:
    EventEditorSogo()
        : InboxWithDownloadsTest(u"vqeditor-"_s, u"14.1"_s) {}

    void SetUp() override {
        InboxWithDownloadsTest::SetUp();
        if (HasFatalFailure())
            return;
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        const auto context = ManagedObjectContextUtils::createContext();
        const auto calendar = Folder::calendarFolderForCurrentAccountInManagedObjectContext(context);
        ASSERT_TRUE(calendar);
        calendarId = calendar->folderId();
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        if (!tag.isEmpty())
            sogomail::pythonTool(kDavScript, {u"purge"_s, tag});
        InboxWithDownloadsTest::TearDown();
    }
    // Syncs the calendar until the server holds one event with the text.
    QJsonObject syncUntilOnServer(const QString& text) {
        QJsonArray found;
        testsupport::waitUntil(
            [&] {
                fnd::Error error;
                ASController::sharedInstance().syncFolderContentForAccountId(accountId, {calendarId}, nullptr,
                                                                             &error);
                found = serverEvents(text);
                return !found.isEmpty();
            },
            60);
        EXPECT_EQ(found.size(), 1) << QJsonDocument(found).toJson().toStdString();
        return found.isEmpty() ? QJsonObject() : found.first().toObject();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AppNavigationController> navigation;
    QString calendarId;
    std::vector<std::pair<QString, QString>> syncs;
};

} // namespace

TEST_F(EventEditorSogo, NewEventMadeWithTapsAndKeysReachesTheServer) {
    auto editor = std::make_shared<EditCalendarItemViewController>(recordingServices(syncs));
    int saves = 0;
    editor->saveButton()->addSecondaryTarget(editor, u"saved"_s, [&](MultiActionBarButtonItem&) { ++saves; });
    // Tomorrow at 10:20 local: the event starts at 10:30, and the picker moves it to 11:30.
    const fnd::Date asked = calendar_ui_test_support::localTime(1, 10, 20);
    editor->editNewCalendarItemWithStartDate(asked);
    navigation = std::make_shared<AppNavigationController>(editor);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    ASSERT_TRUE(waitForNotesPage(*editor));

    const QString title = tag + u" planning"_s;
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, title));
    ASSERT_TRUE(typeIntoRow(*window, u"LocationCellIdentifier"_s, u"Room 7"_s));
    ASSERT_TRUE(tapShown(*window, u"StartTimeCellIdentifier"_s));
    ui::DatePicker* picker = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (picker = openPicker(*window, true)) != nullptr; }));
    ui::View* hours = wheelNamed(*picker, u"DatePickerHourWheel"_s);
    ASSERT_TRUE(hours);
    turnWheel(*window, *hours, 1);
    ASSERT_TRUE(tapShown(*window, u"StartTimeCellIdentifier"_s));
    const fnd::Date start = calendar_ui_test_support::localTime(1, 11, 30);
    ASSERT_EQ(*editor->calendarItem()->start(), start);
    ASSERT_TRUE(tapShown(*window, u"ShowMoreCellIdentifier"_s));
    auto* privacy = shown<ui::View>(*window, u"kPrivacySwitchIdentifier"_s);
    ASSERT_TRUE(privacy);
    uitest::tap(*privacy);
    // Every week until two weeks on, 30 minutes before, shown as free. The lists and the End Repeat
    // screen are set through their own calls (taps do not reach the screens pushed over the
    // editor offscreen yet).
    const auto choose = [&](const QString& row, qint64 index) {
        ASSERT_TRUE(tapShown(*window, row));
        auto* list = waitForTop<SelectOptionsViewController>(*navigation);
        ASSERT_TRUE(list);
        list->setSelectedIndex(index);
        navigation->popViewControllerAnimated(false);
    };
    ASSERT_NO_FATAL_FAILURE(choose(u"RepeatCellIdentifier"_s, 2));
    ASSERT_NO_FATAL_FAILURE(choose(u"ReminderCellIdentifier"_s, 4));
    ASSERT_NO_FATAL_FAILURE(choose(u"AvailabilityCellIdentifier"_s, 0));
    ASSERT_TRUE(tapShown(*window, u"EndRepeatCellIdentifier"_s));
    auto* endRepeat = waitForTop<EndRecurrenceViewController>(*navigation);
    ASSERT_TRUE(endRepeat);
    endRepeat->datePicker().setDate(calendar_ui_test_support::localTime(15, 0));
    endRepeat->datePicker().sendActionsForControlEvents(ui::ControlEventValueChanged);
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"event-editor-sogo-before-save"_s);
    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs.front().first, calendarId);

    const QJsonObject event = syncUntilOnServer(tag);
    ASSERT_FALSE(event.isEmpty());
    EXPECT_EQ(event[u"summary"_s].toString(), title);
    EXPECT_EQ(event[u"location"_s].toString(), u"Room 7"_s);
    EXPECT_FALSE(event[u"all_day"_s].toBool());
    const QDateTime dtstart = QDateTime::fromString(event[u"dtstart"_s].toString(), Qt::ISODate);
    const QDateTime dtend = QDateTime::fromString(event[u"dtend"_s].toString(), Qt::ISODate);
    EXPECT_EQ(dtstart.toMSecsSinceEpoch(), start.msecsSinceEpoch())
        << event[u"dtstart"_s].toString().toStdString();
    EXPECT_EQ(dtend.toMSecsSinceEpoch(), start.addingTimeInterval(1800).msecsSinceEpoch());
    EXPECT_FALSE(event[u"dtstart_tzid"_s].toString().isEmpty()) << "DTSTART without TZID";
    EXPECT_EQ(event[u"class"_s].toString(), u"PRIVATE"_s);
    EXPECT_EQ(event[u"alarms"_s].toArray(), QJsonArray{u"-1 day, 23:30:00"_s});
    EXPECT_EQ(event[u"transp"_s].toString(), u"TRANSPARENT"_s);
    // Weekly on the start's weekday, until the chosen day at the start's time.
    const QJsonObject rrule = event[u"rrule"_s].toObject();
    EXPECT_EQ(rrule[u"FREQ"_s].toArray(), QJsonArray{u"WEEKLY"_s})
        << QJsonDocument(rrule).toJson().toStdString();
    static const char* const days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const int weekday =
        *CalendarSharedCalendar::sharedCalendar().components(fnd::CalendarUnit::Weekday, start).weekday;
    EXPECT_EQ(rrule[u"BYDAY"_s].toArray(), QJsonArray{QString::fromLatin1(days[weekday - 1])});
    ASSERT_EQ(rrule[u"UNTIL"_s].toArray().size(), 1);
    const QDateTime until =
        QDateTime::fromString(rrule[u"UNTIL"_s].toArray().first().toString(), Qt::ISODate);
    EXPECT_EQ(until.date(),
              calendar_ui_test_support::localTime(15, 11, 30).toQDateTime().toLocalTime().date())
        << rrule[u"UNTIL"_s].toArray().first().toString().toStdString();
}

} // namespace eventeditor_sogo_test

namespace eventeditor_sogo_test {

// Bob invited from the invitee screen: picked through the directory picker (the real server's
// directory search), his address then typed into the optional list is refused as already invited;
// back in the editor the row counts him and Send saves; bob's IMAP box gets the REQUEST naming him,
// and alice's calendar over CalDAV holds him as an ATTENDEE.
TEST_F(EventEditorSogo, InviteeFromTheDirectoryIsInvitedOnTheServer) {
    // As the application: the controller's services post the invitation of a confirmed new meeting
    // through the outbox.
    installBackgroundMailServices();
    SendMailService::resetSharedInstanceForTesting();
    SendMailService::sharedInstance()->setProtectedDataAvailable(true);
    SendMailService::sharedInstance()->startSendMailProcessing();
    struct Uninstall {
        QString tag;
        ~Uninstall() {
            // The invitation in bob's box.
            sogomail::pythonTool(QStringLiteral(VESQUOR_MEETINGS_SCRIPT), {u"purge"_s, tag});
            SendCalendarNotificationMail::setOutboxSubmission(nullptr);
            CalendarNotificationMails::install(nullptr);
            OutboxAttachmentDownloads::install(nullptr);
            ControllerServices::install(nullptr);
        }
    } uninstall{tag};
    auto editor = std::make_shared<EditCalendarItemViewController>(recordingServices(syncs));
    int saves = 0;
    editor->saveButton()->addSecondaryTarget(editor, u"saved"_s, [&](MultiActionBarButtonItem&) { ++saves; });
    editor->editNewCalendarItemWithStartDate(calendar_ui_test_support::localTime(2, 14, 0));
    navigation = std::make_shared<AppNavigationController>(editor);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    ASSERT_TRUE(waitForNotesPage(*editor));
    const QString title = tag + u" invitation"_s;
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, title));

    ASSERT_TRUE(tapShown(*window, u"InviteeCellIdentifier"_s));
    auto* invitees = waitForTop<FreeBusyAddInviteeViewController>(*navigation);
    ASSERT_TRUE(invitees);
    TokenCell* required = invitees->requiredInviteeCell();
    ASSERT_TRUE(testsupport::waitUntil([&] { return required->tokenField()->isEditing(); }));
    window->layoutIfNeeded();
    ASSERT_TRUE(required->addButton() && required->addButton()->isVisibleTo(window.get()));
    uitest::tap(*required->addButton());
    std::shared_ptr<GALContactsViewController> picker;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        picker = invitees->directoryPicker();
        return picker && picker->isViewLoaded() && picker->view()->window() &&
               ui::Animation::runningCount() == 0;
    }));
    uitest::tap(*picker->searchBar()->searchField());
    uitest::typeText(picker->searchBar()->searchField()->editor(), u"bob"_s);
    ui::TableViewCell* row = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            ui::TableView* table = picker->tableView();
            table->layoutIfNeeded();
            for (qsizetype s = 0; s < table->numberOfSections(); ++s)
                for (qsizetype r = 0; r < table->numberOfRowsInSection(s); ++r)
                    if (auto* cell = table->cellForRowAtIndexPath({s, r});
                        cell &&
                        QString(cell->textLabel()->text() + u' ' +
                                (cell->detailTextLabel() ? cell->detailTextLabel()->text() : QString()))
                            .contains(u"bob"_s, Qt::CaseInsensitive))
                        return (row = cell) != nullptr;
            return false;
        },
        30));
    uitest::tap(*row);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    picker.reset();
    const auto& people = *invitees->inviteeDataSource();
    ASSERT_EQ(people.inviteesWithType(0).size(), 1);
    EXPECT_EQ(people.inviteesWithType(0).first()->emailAddress(), u"bob@example.test"_s);

    // The same address typed into the optional list: already invited, nothing added.
    ASSERT_TRUE(tapShown(*window, u"kAddNewInviteesCellIdentifier"_s));
    ASSERT_EQ(invitees->lastSelectedFirstResponderSection(), 1);
    RXTokenField* optional = invitees->optionalInviteeCell()->tokenField();
    uitest::typeText(optional->editor(), u"BOB@example.test"_s);
    QTest::keyClick(optional->editor(), Qt::Key_Return);
    EXPECT_EQ(people.inviteesCount(), 1);
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"freebusy-add-invitee-real-server"_s);

    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    auto* inviteeRow = shown<ui::TableViewCell>(*window, u"InviteeCellIdentifier"_s);
    ASSERT_TRUE(inviteeRow);
    EXPECT_EQ(inviteeRow->detailTextLabel()->text(), u"1 Required"_s);
    ASSERT_TRUE(tapBarItem(*editor->sendButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));

    const QJsonObject event = syncUntilOnServer(tag);
    ASSERT_FALSE(event.isEmpty());
    const QJsonObject attendees = event[u"attendees"_s].toObject();
    EXPECT_TRUE(attendees.contains(u"bob@example.test"_s)) << QJsonDocument(event).toJson().toStdString();
    // The invitation reaches bob.
    QJsonArray mails;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            mails = QJsonDocument::fromJson(sogomail::pythonTool(QStringLiteral(VESQUOR_MEETINGS_SCRIPT),
                                                                 {u"mails"_s, u"bob"_s, tag}))
                        .array();
            return !mails.isEmpty();
        },
        90))
        << "no invitation in bob's box";
    const QJsonArray parts = mails.first().toObject()[u"calendar"_s].toArray();
    ASSERT_FALSE(parts.isEmpty());
    EXPECT_EQ(parts.first().toObject()[u"method"_s].toString(), u"REQUEST"_s);
    EXPECT_TRUE(parts.first().toObject()[u"attendees"_s].toObject().contains(u"bob@example.test"_s))
        << QJsonDocument(parts).toJson().toStdString();
}

} // namespace eventeditor_sogo_test
