// The event editor against the real server (SOGo on loopback): a new event made with real taps and
// keys offscreen (title, location, the start turned on the inline picker, Private), saved, synced by
// the account controller, then read back from alice's calendar over CalDAV with python3's icalendar
// (SUMMARY, LOCATION, DTSTART with its TZID, DTEND, CLASS, the reminder's VALARM, TRANSP, and the
// weekly RRULE with its BYDAY and UNTIL); a meeting with an invitee picked from the directory, whose
// invitation is read at bob's IMAP box with python3's email and icalendar.
// keys offscreen (title, location, the start turned on the inline picker, Private, the Repeat,
// Reminder and Show As lists, the End Repeat picker), saved, synced by the account controller, then
// read back from alice's calendar over CalDAV with python3's icalendar (SUMMARY, LOCATION, DTSTART
// with its TZID, DTEND, CLASS, the reminder's VALARM, TRANSP, and the weekly RRULE with its BYDAY
// and UNTIL). An online meeting chosen from the Conference row on the python3 HTTPS stand-in of the
// meeting service (the vendor's service cannot be reached here): its id in the LOCATION and its
// invitation in the DESCRIPTION read back over CalDAV. Alice's own meetings (stored by CalDAV,
// brought by a calendar Sync) edited: an invitee added and sent to the changed attendees only, the
// series' pattern changed, Repeat Never making one event of the series, one occurrence retitled;
// each time the mails at bob's IMAP box (python3's email and icalendar) and alice's calendar over
// CalDAV. "Responses Changed" when the server's change of the meeting is synced while the editor
// is open.
#include "../eventdetails/EventEditorTestSupport.h"
#include "InstalledMailServices.h"
#include "MeetingPeer.h"
#include "SetupTestSupport.h"
#include "SheetDriving.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendCalendarNotificationMail.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "calendar/CalendarNotificationMails.h"
#include "mail/MailModelServices.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "store/StoreLog.h"
#include "store/TKUserManager.h"
#include "ui/compose/TokenCell.h"
#include "ui/contacts/GALContactsViewController.h"
#include "ui/eventdetails/EndRecurrenceViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/eventdetails/FreeBusyAddInviteeViewController.h"
#include "ui/toolkit/RXTokenField.h"
#include "util/CalendarSharedCalendar.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtGui/QTextDocumentFragment>
#include <atomic>
#include <gtest/gtest.h>
#include <typeinfo>

namespace eventeditor_sogo_test {

using namespace Qt::StringLiterals;
using namespace eventeditor_test;

namespace {

const QString kDavScript = QStringLiteral(VESQUOR_CONTROLLER_DAV_SCRIPT);
const QString kMeetingsScript = QStringLiteral(VESQUOR_MEETINGS_SCRIPT);
const QString kBob = u"bob@example.test"_s;

QJsonDocument meetingsTool(const QStringList& arguments) {
    return QJsonDocument::fromJson(sogomail::pythonTool(kMeetingsScript, arguments));
}

// The events of alice's calendar whose summary holds the text, as the DAV tool reads them.
QJsonArray serverEvents(const QString& text) {
    return QJsonDocument::fromJson(sogomail::pythonTool(kDavScript, {u"event-fields"_s, text})).array();
}

class EventEditorSogo : public sogomail::InboxWithDownloadsTest {
protected:
    EventEditorSogo()
        : InboxWithDownloadsTest(u"vqeditor-"_s, u"14.1"_s) {}
    void adjustAccount(TKExchangeAccount& account) override { account.setPrimarySMTPAddress(sogo::kAddress); }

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
        if (!tag.isEmpty()) {
            sogomail::pythonTool(kDavScript, {u"purge"_s, tag});
            meetingsTool(QStringList{u"purge"_s, tag} + uids);
        }
        SendMailService::resetSharedInstanceForTesting();
        MailModelServices::setCalendar(nullptr);
        InboxWithDownloadsTest::TearDown();
    }
    // Syncs the calendar until the server holds one event with the text.
    QJsonObject syncUntilOnServer(const QString& text) {
        QJsonArray found;
        testsupport::waitUntil(
            [&] {
                fnd::Error error;
                setuptestsupport::syncFolderContent(accountId, {calendarId}, nullptr, &error);
                found = serverEvents(text);
                return !found.isEmpty();
            },
            60);
        EXPECT_EQ(found.size(), 1) << QJsonDocument(found).toJson().toStdString();
        return found.isEmpty() ? QJsonObject() : found.first().toObject();
    }

    // The stored series or single event of that uid once a calendar Sync brought it (or changed
    // it, as `ready` says), read in a new context.
    CalendarItemPtr syncUntilStored(const QString& uid,
                                    const std::function<bool(const CalendarItem&)>& ready = {},
                                    double seconds = 60) {
        CalendarItemPtr item;
        testsupport::waitUntil(
            [&] {
                fnd::Error error;
                setuptestsupport::syncFolderContent(accountId, {calendarId}, nullptr, &error);
                // The series itself, not one of its occurrences (they share its uid).
                reader = ManagedObjectContextUtils::createContext();
                const auto account = TKExchangeAccount::findWithAccountId(accountId, reader);
                item = account ? CalendarItem::findBaseOrNormalMeetingForUidAccount(uid, account) : nullptr;
                return item && (!ready || ready(*item));
            },
            seconds);
        return item;
    }
    // The calendar parts of bob's mails about the subject not seen before (`seen` grows), once at
    // least one came.
    QJsonArray newMailsAtBobs(const QString& subject, QSet<QString>& seen) {
        QJsonArray fresh;
        testsupport::waitUntil(
            [&] {
                for (const auto& value : meetingsTool({u"mails"_s, u"bob"_s, subject}).array()) {
                    const QString key = QString::fromUtf8(QJsonDocument(value.toObject()).toJson());
                    if (!seen.contains(key)) {
                        seen.insert(key);
                        fresh.append(value);
                    }
                }
                return !fresh.isEmpty();
            },
            90);
        return fresh;
    }
    // The editor on the stored item, shown, its notes page loaded.
    std::shared_ptr<EditCalendarItemViewController> openEditor(const CalendarItemPtr& item, int& saves) {
        auto editor = std::make_shared<EditCalendarItemViewController>(recordingServices(syncs));
        editor->saveButton()->addSecondaryTarget(editor, u"saved"_s,
                                                 [&saves](MultiActionBarButtonItem&) { ++saves; });
        editor->editCalendarItem(item->objectID());
        navigation = std::make_shared<AppNavigationController>(editor);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        EXPECT_TRUE(waitForNotesPage(*editor));
        return editor;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AppNavigationController> navigation;
    QString calendarId;
    std::vector<std::pair<QString, QString>> syncs;
    QStringList uids;
    // The context of the last item syncUntilStored read.
    store::ManagedObjectContextPtr reader;
};

// A row of the option list the editor's row opens, chosen with a real tap, then Back.
void chooseWithTaps(ui::Window& window, ui::NavigationController& navigation, const QString& row,
                    qint64 index) {
    ASSERT_TRUE(tapShown(window, row));
    auto* list = waitForTop<SelectOptionsViewController>(navigation);
    ASSERT_TRUE(list);
    ASSERT_TRUE(tapTableRow(window, *list->tableView(), ui::IndexPath::forRowInSection(index, 0)));
    EXPECT_EQ(list->selectedIndex(), index);
    ASSERT_NO_FATAL_FAILURE(tapBack(navigation, window));
}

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
    // Every week until a year on, 30 minutes before, shown as free: each list and the End Repeat
    // screen with real taps, and Back.
    ASSERT_NO_FATAL_FAILURE(chooseWithTaps(*window, *navigation, u"RepeatCellIdentifier"_s, 2));
    ASSERT_NO_FATAL_FAILURE(chooseWithTaps(*window, *navigation, u"ReminderCellIdentifier"_s, 4));
    ASSERT_NO_FATAL_FAILURE(chooseWithTaps(*window, *navigation, u"AvailabilityCellIdentifier"_s, 0));
    ASSERT_TRUE(tapShown(*window, u"EndRepeatCellIdentifier"_s));
    auto* endRepeat = waitForTop<EndRecurrenceViewController>(*navigation);
    ASSERT_TRUE(endRepeat);
    // The year wheel (the month and day wheels wrap within their year and month, which could go
    // before the start).
    ui::View* year = wheelNamed(endRepeat->datePicker(), u"DatePickerYearWheel"_s);
    ASSERT_TRUE(year);
    const fnd::Date opened = endRepeat->datePicker().date();
    turnWheel(*window, *year, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return endRepeat->datePicker().date() != opened; }, 5));
    const QDate lastDay = endRepeat->datePicker().date().toQDateTime().toLocalTime().date();
    ASSERT_GT(lastDay, start.toQDateTime().toLocalTime().date().addDays(300));
    uitest::saveScreenshot(*window, u"event-editor-sogo-end-repeat"_s);
    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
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
    EXPECT_EQ(until.toLocalTime().date(), lastDay)
        << rrule[u"UNTIL"_s].toArray().first().toString().toStdString();
}

// Alice's meetings, stored by CalDAV and brought by a calendar Sync, edited in the editor. Her
// daily meeting with dana (an address outside the server, which refuses a mail to her) gets bob,
// "Send To Changed": bob's mail is a REQUEST to him alone with the daily rule. Her daily meeting
// with bob changed to weekly, "Send Update": bob's REQUEST carries the weekly rule, and so does
// alice's calendar. Repeat Never on it: one save marks the series deleted and stores a single
// event; the series leaves alice's calendar and the single event (no RRULE) arrives there, and bob
// gets the series' CANCEL and the single event's REQUEST.
TEST_F(EventEditorSogo, EditedMeetingReachesChangedAttendeesAndBecomesOneEvent) {
    const QString withDana = tag + u"-dana"_s, uid = tag + u"-series"_s;
    const QString subject = tag + u" review"_s;
    uids << withDana << uid;
    meetingsTool({u"organise"_s, withDana, subject, u"2027-11-01T10:00:00Z"_s, u"dana@elsewhere.test"_s,
                  u"FREQ=DAILY;COUNT=10"_s});
    meetingsTool({u"organise"_s, uid, subject, u"2027-11-15T10:00:00Z"_s, kBob, u"FREQ=DAILY;COUNT=10"_s});
    const testsupport::InstalledMailServices services;

    CalendarItemPtr item = syncUntilStored(withDana);
    ASSERT_TRUE(item) << "alice's meeting never came";
    ASSERT_TRUE(item->isSelfOrganizedMeeting());
    ASSERT_TRUE(item->recurrence());
    QSet<QString> seen;
    int saves = 0;
    const auto mailParts = [](const QJsonArray& mails) {
        QJsonArray parts;
        for (const auto& mail : mails)
            for (const auto& part : mail.toObject()[u"calendar"_s].toArray())
                parts.append(part);
        return parts;
    };

    {
        SCOPED_TRACE("bob added, sent to the changed");
        auto editor = openEditor(item, saves);
        AttendeeItem::createWithAddress(kBob, u"Bob"_s, 1, 0, editor->managedObjectContext())
            ->setCalendarItem(editor->calendarItem());
        ASSERT_TRUE(tapBarItem(*editor->sendButton()));
        ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, u"Send To Changed"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
        const QJsonArray mails = newMailsAtBobs(subject, seen);
        ASSERT_EQ(mails.size(), 1) << QJsonDocument(mails).toJson().toStdString();
        const QJsonObject mail = mails.first().toObject();
        EXPECT_EQ(mail[u"to"_s].toArray(), QJsonArray{kBob});
        const QJsonArray parts = mail[u"calendar"_s].toArray();
        ASSERT_EQ(parts.size(), 1) << QJsonDocument(mail).toJson().toStdString();
        const QJsonObject part = parts.first().toObject();
        EXPECT_EQ(part[u"method"_s].toString(), u"REQUEST"_s);
        EXPECT_EQ(part[u"uids"_s].toArray(), QJsonArray{withDana});
        EXPECT_TRUE(part[u"rrules"_s].toArray().first().toString().contains(u"FREQ=DAILY"_s))
            << QJsonDocument(part).toJson().toStdString();
        EXPECT_TRUE(part[u"attendees"_s].toObject().contains(kBob));
        EXPECT_TRUE(part[u"recurrence_ids"_s].toArray().isEmpty());
        // The sync takes bob to alice's calendar.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                fnd::Error error;
                setuptestsupport::syncFolderContent(accountId, {calendarId}, nullptr, &error);
                const QJsonObject event = meetingsTool({u"event"_s, withDana}).object();
                return event[u"attendees"_s].toObject().contains(kBob);
            },
            60))
            << meetingsTool({u"event"_s, withDana}).toJson().toStdString();
    }
    {
        SCOPED_TRACE("weekly, sent as an update");
        item = syncUntilStored(uid);
        ASSERT_TRUE(item);
        saves = 0;
        auto editor = openEditor(item, saves);
        ASSERT_TRUE(tapShown(*window, u"ShowMoreCellIdentifier"_s));
        ASSERT_NO_FATAL_FAILURE(chooseWithTaps(*window, *navigation, u"RepeatCellIdentifier"_s, 2));
        ASSERT_TRUE(tapBarItem(*editor->sendButton()));
        ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, u"Send Update"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
        const QJsonArray parts = mailParts(newMailsAtBobs(subject, seen));
        ASSERT_EQ(parts.size(), 1) << QJsonDocument(parts).toJson().toStdString();
        const QJsonObject part = parts.first().toObject();
        EXPECT_EQ(part[u"method"_s].toString(), u"REQUEST"_s);
        EXPECT_EQ(part[u"uids"_s].toArray(), QJsonArray{uid});
        EXPECT_TRUE(part[u"rrules"_s].toArray().first().toString().contains(u"FREQ=WEEKLY"_s))
            << QJsonDocument(part).toJson().toStdString();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                fnd::Error error;
                setuptestsupport::syncFolderContent(accountId, {calendarId}, nullptr, &error);
                return meetingsTool({u"event"_s, uid})[u"rrule"_s].toString().contains(u"FREQ=WEEKLY"_s);
            },
            60))
            << meetingsTool({u"event"_s, uid}).toJson().toStdString();
    }
    {
        SCOPED_TRACE("Repeat Never");
        item = syncUntilStored(uid);
        ASSERT_TRUE(item);
        saves = 0;
        auto editor = openEditor(item, saves);
        ASSERT_TRUE(tapShown(*window, u"ShowMoreCellIdentifier"_s));
        ASSERT_NO_FATAL_FAILURE(chooseWithTaps(*window, *navigation, u"RepeatCellIdentifier"_s, 0));
        ASSERT_TRUE(tapBarItem(*editor->sendButton()));
        ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, u"Send Update"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
        const QString singleUid = editor->calendarItem()->uid();
        ASSERT_NE(singleUid, uid);
        uids << singleUid;
        // The series leaves alice's calendar, the single event arrives, without a rule.
        QJsonObject single;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                fnd::Error error;
                setuptestsupport::syncFolderContent(accountId, {calendarId}, nullptr, &error);
                single = meetingsTool({u"event"_s, singleUid}).object();
                return meetingsTool({u"event"_s, uid}).isNull() && !single.isEmpty();
            },
            60))
            << meetingsTool({u"event"_s, uid}).toJson().toStdString();
        EXPECT_EQ(single[u"summary"_s].toString(), subject);
        EXPECT_TRUE(single[u"rrule"_s].toString().isEmpty()) << single[u"rrule"_s].toString().toStdString();
        // Bob hears of both: the series cancelled, the single event requested (no rule).
        QJsonArray parts;
        const auto partFor = [&](const QString& method, const QString& of) {
            for (const auto& part : parts)
                if (part[u"method"_s].toString() == method && part[u"uids"_s].toArray() == QJsonArray{of})
                    return part.toObject();
            return QJsonObject();
        };
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                for (const auto& part : mailParts(newMailsAtBobs(subject, seen)))
                    parts.append(part);
                return !partFor(u"CANCEL"_s, uid).isEmpty() && !partFor(u"REQUEST"_s, singleUid).isEmpty();
            },
            120))
            << QJsonDocument(parts).toJson().toStdString();
        EXPECT_EQ(partFor(u"REQUEST"_s, singleUid)[u"rrules"_s].toArray(), QJsonArray{QString()});
        EXPECT_TRUE(partFor(u"REQUEST"_s, singleUid)[u"attendees"_s].toObject().contains(kBob));
    }
}

// The meeting is changed on the server (its summary, over CalDAV by python3-caldav) while alice
// edits it; the calendar Sync that brings the change shows "Responses Changed", and closing it
// leaves the editor without a save: the store keeps the server's summary.
TEST_F(EventEditorSogo, ServerChangeSyncedWhileEditingShowsResponsesChanged) {
    const QString uid = tag + u"-moved"_s;
    const QString subject = tag + u" planning"_s;
    uids << uid;
    meetingsTool({u"organise"_s, uid, subject, u"2027-11-08T10:00:00Z"_s});
    const CalendarItemPtr item = syncUntilStored(uid);
    ASSERT_TRUE(item) << "alice's meeting never came";
    int saves = 0;
    auto editor = openEditor(item, saves);
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u" (mine)"_s));
    // Which saves of other contexts touched the item (what the editor watches), for the failure's
    // message.
    const store::ManagedObjectID id = item->objectID();
    std::atomic<int> touching{0};
    const auto watch = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(store::kContextDidSaveNotification), nullptr, nullptr,
        [id, &touching](const fnd::Notification& notification) {
            if (const auto changes = store::saveChanges(notification))
                for (const auto* ids : {&changes->updated, &changes->deleted})
                    if (std::find(ids->begin(), ids->end(), id) != ids->end())
                        ++touching;
        });

    // The change waits for the server's next second (made within the second of the Sync that brought
    // the meeting, it was never reported: the first run of the case on a loaded machine), and is made
    // once more when the Syncs do not bring it.
    const auto moved = [&](const CalendarItem& stored) { return stored.subject() == subject + u" moved"_s; };
    CalendarItemPtr synced;
    for (int attempt = 0; attempt < 2 && !(synced && moved(*synced)); ++attempt) {
        ASSERT_NO_FATAL_FAILURE(setuptestsupport::waitForTheServersNextSecond());
        meetingsTool({u"retitle"_s, uid, subject + u" moved"_s});
        synced = syncUntilStored(uid, moved, 30);
    }
    ASSERT_TRUE(synced && moved(*synced)) << "the server's change never came";
    ui::AlertController* alert = nullptr;
    // The stored change reaches the editor through the main context's merge, which can wait its turn
    // on a loaded machine (the default five seconds ran out in whole-suite runs; alone it passed).
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
            return alert != nullptr && ui::Animation::runningCount() == 0;
        },
        60))
        << "saves touching the item: " << touching << ", presented: " <<
        [&] {
            const auto presented = navigation->presentedViewController();
            return presented ? typeid(*presented).name() : "none";
        }()
        << ", animations running: " << ui::Animation::runningCount();
    EXPECT_EQ(alert->title(), u"Responses Changed"_s);
    ASSERT_EQ(alert->actions().size(), 1u);
    ui::Button* close = alert->buttonForAction(*alert->actions().front());
    ASSERT_TRUE(close);
    uitest::tap(*close);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    EXPECT_EQ(saves, 0);
    auto request = store::FetchRequest::withEntityName(CalendarItem::entityName());
    request.predicate = store::key(_CalendarItemAttributes::uid) == uid;
    const auto stored =
        StoreLog::fetchFirst<CalendarItem>(ManagedObjectContextUtils::createContext(), request);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->subject(), subject + u" moved"_s);
    EXPECT_EQ(meetingsTool({u"event"_s, uid})[u"summary"_s].toString(), subject + u" moved"_s);
}

// One occurrence of alice's daily meeting with bob gets a new title: bob's mail is a REQUEST for
// that occurrence alone (the series' uid and the occurrence's RECURRENCE-ID).
TEST_F(EventEditorSogo, EditedOccurrenceReachesBobWithItsRecurrenceId) {
    const QString uid = tag + u"-one"_s;
    const QString subject = tag + u" daily"_s;
    uids << uid;
    meetingsTool({u"organise"_s, uid, subject, u"2027-11-22T10:00:00Z"_s, kBob, u"FREQ=DAILY;COUNT=5"_s});
    const testsupport::InstalledMailServices services;
    ASSERT_TRUE(syncUntilStored(uid)) << "alice's meeting never came";

    // The third day's occurrence.
    const fnd::Date third = fnd::Date::fromMSecsSinceEpoch(
        QDateTime::fromString(u"2027-11-24T10:00:00Z"_s, Qt::ISODate).toMSecsSinceEpoch());
    const auto account = TKExchangeAccount::findWithAccountId(accountId, reader);
    const auto occurrence = CalendarItem::findOccurrenceWithInstanceIdAsDateUidAccount(third, uid, account);
    ASSERT_TRUE(occurrence) << "no occurrence on the third day";
    int saves = 0;
    auto editor = openEditor(occurrence, saves);
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u" moved"_s));
    ASSERT_TRUE(tapBarItem(*editor->sendButton()));
    ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, u"Send Update"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
    QSet<QString> seen;
    QJsonArray parts;
    // Found by the tag: the words typed went where the tap put the caret in the title.
    for (const auto& mail : newMailsAtBobs(tag, seen))
        for (const auto& part : mail.toObject()[u"calendar"_s].toArray())
            parts.append(part);
    ASSERT_EQ(parts.size(), 1) << QJsonDocument(parts).toJson().toStdString();
    const QJsonObject part = parts.first().toObject();
    EXPECT_EQ(part[u"method"_s].toString(), u"REQUEST"_s);
    EXPECT_EQ(part[u"uids"_s].toArray(), QJsonArray{uid});
    ASSERT_EQ(part[u"recurrence_ids"_s].toArray().size(), 1) << QJsonDocument(part).toJson().toStdString();
    EXPECT_EQ(QDateTime::fromString(part[u"recurrence_ids"_s].toArray().first().toString(), Qt::ISODate)
                  .toMSecsSinceEpoch(),
              third.msecsSinceEpoch())
        << QJsonDocument(part).toJson().toStdString();
}

// From the details of one occurrence (made with the services ApplicationComposition::compose()
// builds, its Edit hook the application's), Edit offers the occurrence or the series: "Edit series"
// opens the editor on the series, whose new title reaches the series on the server (CalDAV, its
// rule kept), and after Send the details are popped back to the screen they were opened from.
TEST_F(EventEditorSogo, EditSeriesFromAnOccurrencesDetailsRetitlesTheSeriesOnTheServer) {
    const QString uid = tag + u"-whole"_s;
    const QString subject = tag + u" planning"_s;
    uids << uid;
    meetingsTool({u"organise"_s, uid, subject, u"2027-12-06T10:00:00Z"_s, kBob, u"FREQ=DAILY;COUNT=5"_s});
    const testsupport::InstalledMailServices services;
    ASSERT_TRUE(syncUntilStored(uid)) << "alice's meeting never came";
    const fnd::Date second = fnd::Date::fromMSecsSinceEpoch(
        QDateTime::fromString(u"2027-12-07T10:00:00Z"_s, Qt::ISODate).toMSecsSinceEpoch());
    const auto account = TKExchangeAccount::findWithAccountId(accountId, reader);
    const auto occurrence = CalendarItem::findOccurrenceWithInstanceIdAsDateUidAccount(second, uid, account);
    ASSERT_TRUE(occurrence) << "no occurrence on the second day";

    // The details as the application composes them, their Edit hook the composition's.
    std::optional<ApplicationComposition> composition(
        ApplicationComposition::compose(processModelServices()));
    const std::shared_ptr<void> tearDown(nullptr, [&](void*) {
        if (navigation)
            navigation->dismissViewControllerAnimated(false);
        navigation.reset();
        QCoreApplication::sendPostedEvents();
        composition->tearDown();
    });
    ASSERT_TRUE(composition->calendar && composition->calendar->eventDetails);
    const auto opener = std::make_shared<ui::ViewController>();
    navigation = std::make_shared<AppNavigationController>(opener);
    window->setRootViewController(navigation);
    const auto details = std::make_shared<EventDetailsViewController>(occurrence, nullptr,
                                                                      *composition->calendar->eventDetails);
    navigation->pushViewController(details, false);
    window->layoutIfNeeded();
    const auto edit = details->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(edit);
    ASSERT_TRUE(tapBarItem(*edit));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto* sheet = eventdetails_test::visibleSheet(*window);
        return sheet && sheet->alpha() == 1.0 && ui::Animation::runningCount() == 0;
    }));
    uitest::saveScreenshot(*window, u"event-details-edit-occurrence-or-series"_s);
    ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, u"Edit series"_s));
    EditCalendarItemViewController* editor = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* sheet = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
            editor =
                sheet ? dynamic_cast<EditCalendarItemViewController*>(sheet->topViewController()) : nullptr;
            return editor && ui::Animation::runningCount() == 0 && editor->richTextEditor().isPageLoaded();
        },
        30));
    ASSERT_TRUE(editor->calendarItem());
    EXPECT_FALSE(editor->calendarItem()->isOccurrence()) << "the series, not the occurrence";
    EXPECT_EQ(editor->calendarItem()->uid(), uid);
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u" renamed"_s));
    ASSERT_TRUE(tapBarItem(*editor->sendButton()));
    ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, u"Send Update"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !navigation->presentedViewController() && navigation->topViewController() == opener.get() &&
               ui::Animation::runningCount() == 0;
    })) << "the details are popped to the root after the save";

    QJsonObject event;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            fnd::Error error;
            setuptestsupport::syncFolderContent(accountId, {calendarId}, nullptr, &error);
            event = meetingsTool({u"event"_s, uid}).object();
            return event[u"summary"_s].toString().contains(u"renamed"_s);
        },
        60))
        << QJsonDocument(event).toJson().toStdString();
    EXPECT_TRUE(event[u"rrule"_s].toString().contains(u"FREQ=DAILY"_s)) << "still the daily series";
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

namespace eventeditor_sogo_test {

// Bob invited from the invitee screen: picked through the directory picker (the real server's
// directory search), his address then typed into the optional list is refused as already invited;
// back in the editor the row counts him and Send saves; bob's IMAP box gets the REQUEST naming him,
// and alice's calendar over CalDAV holds him as an ATTENDEE.
TEST_F(EventEditorSogo, InviteeFromTheDirectoryIsInvitedOnTheServer) {
    // As the application: the controller's services post the invitation of a confirmed new meeting
    // through the outbox.
    const testsupport::InstalledMailServices services;
    struct Purge {
        QString tag;
        // The invitation in bob's box.
        ~Purge() { sogomail::pythonTool(QStringLiteral(VESQUOR_MEETINGS_SCRIPT), {u"purge"_s, tag}); }
    } purge{tag};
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
