// The event editor against the real server (SOGo on loopback): a new event made with real taps and
// keys offscreen (title, location, the start turned on the inline picker, Private), saved, synced by
// the account controller, then read back from alice's calendar over CalDAV with python3's icalendar
// (SUMMARY, LOCATION, DTSTART with its TZID, DTEND, CLASS, the reminder's VALARM, TRANSP, and the
// weekly RRULE with its BYDAY and UNTIL). An online meeting chosen from the Conference row on the
// python3 HTTPS stand-in of the meeting service (the vendor's service cannot be reached here): its
// id in the LOCATION and its invitation in the DESCRIPTION read back over CalDAV.
#include "../eventdetails/EventEditorTestSupport.h"
#include "MeetingPeer.h"
#include "SetupTestSupport.h"
#include "SheetDriving.h"
#include "SogoMailFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "management/credentials/SecureCredentialManager.h"
#include "store/TKUserManager.h"
#include "ui/eventdetails/EndRecurrenceViewController.h"
#include "util/CalendarSharedCalendar.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QTextDocumentFragment>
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

TEST_F(EventEditorSogo, OnlineMeetingChosenFromTheConferenceRowReachesTheServerInLocationAndNotes) {
    using meetingpeer::MeetingPeer;
    MeetingPeer::shared().route();
    MeetingPeer::shared().clear();
    const std::shared_ptr<void> unroute(nullptr, [](void*) { MeetingPeer::unroute(); });
    auto services = recordingServices(syncs);
    services.webAndAudioOptionsPolicy = [] { return 0; };
    QString zulUser;
    const auto standard = services.conferenceServices;
    services.conferenceServices = [&](const CalendarItem& item) {
        auto chooser = standard(item);
        zulUser = chooser.zulUserName;
        return chooser;
    };
    auto editor = std::make_shared<EditCalendarItemViewController>(services);
    int saves = 0;
    editor->saveButton()->addSecondaryTarget(editor, u"saved"_s, [&](MultiActionBarButtonItem&) { ++saves; });
    editor->editNewCalendarItemWithStartDate(calendar_ui_test_support::localTime(2, 9));
    ASSERT_TRUE(SecureCredentialManager::setPLNOAuthAccessToken(
        meetingpeer::kSeededToken, editor->calendarItem()->exchangeAccount()->zulUserName(), nullptr));
    navigation = std::make_shared<AppNavigationController>(editor);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    ASSERT_TRUE(waitForNotesPage(*editor));
    const QString title = tag + u" online meeting"_s;
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, title));

    // Conference, then the online meetings; the stand-in lists them with the stored token.
    ASSERT_TRUE(tapShown(*window, u"ConferenceCellIdentifier"_s));
    ASSERT_TRUE(uitest::tapSheetRow(*window, u"Parlane"_s));
    ExternalMeetingsListViewController* chooser = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            window->layoutIfNeeded();
            auto* shownNavigation =
                dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
            chooser =
                shownNavigation
                    ? dynamic_cast<ExternalMeetingsListViewController*>(shownNavigation->topViewController())
                    : nullptr;
            return chooser && !chooser->isShowingLoading() && !chooser->tableView()->isHidden();
        },
        30));
    EXPECT_EQ(MeetingPeer::shared()
                  .last(u"list"_s)
                  .value(u"headers"_s)
                  .toObject()
                  .value(u"authorization"_s)
                  .toString(),
              u"OAuth oauth_token="_s + meetingpeer::kSeededToken);
    EXPECT_EQ(zulUser, editor->calendarItem()->exchangeAccount()->zulUserName());
    std::optional<ui::IndexPath> planning;
    for (qsizetype row = 0; row < chooser->model().numberOfRows(ExternalMeetingsListModel::Second); ++row)
        if (chooser->model().rowText({ExternalMeetingsListModel::Second, row}) == u"Seeded planning"_s)
            planning = ui::IndexPath{ExternalMeetingsListModel::Second, row};
    ASSERT_TRUE(planning);
    chooser->tableView()->scrollToRowAtIndexPath(*planning, ui::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(chooser->tableView()->cellForRowAtIndexPath(*planning));
    uitest::tap(*chooser->tableView()->cellForRowAtIndexPath(*planning));
    ASSERT_TRUE(tapBarItem(*chooser->navigationItem().rightBarButtonItem()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));

    // The row and the location show the meeting id; the invitation is in the notes.
    auto* conference = shown<ui::TableViewCell>(*window, u"ConferenceCellIdentifier"_s);
    ASSERT_TRUE(conference);
    EXPECT_EQ(conference->detailTextLabel()->text(), u"PLN: 100-000-003"_s);
    EXPECT_EQ(editor->calendarItem()->meetingLocation()->displayName(), u"PLN: 100-000-003"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return editor->richTextEditor()
            .editorContentAsPlainText()
            .replace(QChar(0xA0), u' ')
            .contains(u"Meeting ID: 100-000-003"_s);
    }));
    window->layoutIfNeeded();
    EXPECT_TRUE(uitest::waitForPaintedText(
        *window, editor->tableView().convertRectToView(editor->tableView().bounds(), nullptr).bottom() + 8));
    uitest::saveScreenshot(*window, u"event-editor-sogo-online-meeting"_s);
    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));

    const QJsonObject event = syncUntilOnServer(tag);
    ASSERT_FALSE(event.isEmpty());
    EXPECT_EQ(event[u"summary"_s].toString(), title);
    EXPECT_EQ(event[u"location"_s].toString(), u"PLN: 100-000-003"_s);
    // The notes went as HTML, which the server keeps as the description; read as text, with the
    // invitation's no-break spaces as spaces.
    const QString description = QTextDocumentFragment::fromHtml(event[u"description"_s].toString())
                                    .toPlainText()
                                    .replace(QChar(0xA0), u' ');
    EXPECT_TRUE(description.contains(u"Meeting ID: 100-000-003"_s)) << description.toStdString();
    EXPECT_TRUE(description.contains(u"Online meetings, wherever you are."_s)) << description.toStdString();
}

} // namespace eventeditor_sogo_test
