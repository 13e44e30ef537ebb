// The event editor offscreen over a real store, driven with real taps and keys: a new event typed,
// its start turned on the inline picker and saved; a save refused for an empty title; the analytics
// events of saves; an existing event's notes kept when it is saved unchanged, whether the item came
// before or after the view loaded, and saved when typed into; Cancel asking "Don't Save" only when
// something changed; an occurrence moved between, onto and past its neighbours; the table under a
// translucent bar and beside wide notes; screenshots in the four looks.
#include "../compose/ComposeDriving.h"
#include "EventEditorTestSupport.h"
#include "FileSharingStandIn.h"
#include "LogCapture.h"
#include "StoreWriteLock.h"
#include "app/shell/ShellServices.h"
#include "calendar/CalendarNotificationMails.h"
#include "management/analytics/AnalyticsManager.h"
#include "mime/EmailClassificationsManager.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "ui/compose/EmailClassificationsViewController.h"
#include "ui/eventdetails/EndRecurrenceViewController.h"
#include "ui/eventdetails/EventEditorOptions.h"
#include "ui/toolkit/SwitchView.h"

#include <QtGui/QWheelEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace eventeditor_test;
using calendar_ui_test_support::CalendarStore;
using calendar_ui_test_support::localTime;

namespace {

// Fixture shared by the tests below. A test builds an editor with makeEditor, gives it an item or
// a start date, puts it on screen with showEditor or as a sheet on root, drives it through window,
// and then checks the outcome with stored or storedWithSubject, which read the store through a new
// context. Taps on Save and Cancel that run to their end show up in saves and cancels, and
// requested syncs in syncs.
struct EventEditorScreenTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        store.emplace();
    }
    void TearDown() override {
        // Teardown undoes the setup backwards: the fixture lets go of the screens and of the
        // reading context first, then the base closes its window, and the store goes last, because
        // the contexts and items used by the screens come from it.
        navigation.reset();
        reader.reset();
        uitest::ScreenFixture::TearDown();
        store.reset();
    }
    // A stored event whose notes hold `body` (1 plain text, 2 HTML).
    std::shared_ptr<CalendarItem> addEventWithNotes(const QString& title, const QString& body,
                                                    qint32 bodyType, int day, int hour) {
        // The event lasts one hour, from hour to hour + 1. The notes are inserted in the same
        // context as the event so that the two can be linked, and the save is needed because
        // stored() looks the event up in another context, which sees saved objects only.
        const auto item = store->addEvent(title, localTime(day, hour), localTime(day, hour + 1));
        auto notes = BodyItem::insertInManagedObjectContext(store->context);
        notes->setBody(body);
        notes->setBodyType(bodyType);
        item->setMeetingNotes(notes);
        EXPECT_TRUE(store->context->save());
        return item;
    }
    // The two flags are copied into the services, so they stay fixed for this editor. A test that
    // wants other model services, such as a fake mail sender, has to put them into model before
    // calling this, since the services are put together here.
    std::shared_ptr<EditCalendarItemViewController> makeEditor(bool classification = false,
                                                               bool attachments = false) {
        EventEditorServices services = recordingServices(syncs, model);
        services.classificationEnabled = [classification] { return classification; };
        services.attachmentsEnabled = [attachments] { return attachments; };
        // The lambda captures the fixture rather than the pointer, so the editor gets whatever
        // startedAnalytics holds at the time it asks, and null stands for analytics that never
        // started.
        services.analytics = [this] { return startedAnalytics; };
        auto editor = std::make_shared<EditCalendarItemViewController>(services);
        // The counters hang on secondary targets, beside the button's own action. A count of 1
        // therefore means the button's work has been carried through, not merely that it was
        // tapped: a refused save leaves saves at 0.
        editor->cancelButton()->addSecondaryTarget(editor, u"closed"_s,
                                                   [this](MultiActionBarButtonItem&) { ++cancels; });
        editor->saveButton()->addSecondaryTarget(editor, u"saved"_s,
                                                 [this](MultiActionBarButtonItem&) { ++saves; });
        return editor;
    }
    // Here the navigation controller is shown directly and not as a sheet, so a test using this
    // waits for saves or cancels to change instead of for a dismissal. The ASSERT inside returns
    // from this helper alone; the calling test goes on after it fails.
    void showEditor(const std::shared_ptr<EditCalendarItemViewController>& editor) {
        navigation = std::make_shared<AppNavigationController>(editor);
        show(navigation);
        ASSERT_TRUE(waitForNotesPage(*editor));
    }
    CalendarItemPtr stored(const CalendarItemPtr& item) {
        // A new context is made for each call, so the values come from the store and not from
        // unsaved edits in the editor's or the store fixture's context. The context is kept in
        // reader so that it outlives the returned item. The next call here or of storedWithSubject
        // replaces it, so read what you need from one result before asking for another.
        reader = ManagedObjectContextUtils::createContext();
        return std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(item->objectID()));
    }
    std::vector<CalendarItemPtr> storedWithSubject(const QString& subject) {
        // The subject must match exactly, spaces included, and items marked for deletion or
        // belonging to a series are returned too; a test that wants just single events filters
        // them itself. When the fetch gives no result the list is empty.
        auto request = store::FetchRequest::withEntityName(CalendarItem::entityName());
        request.predicate = store::key(_CalendarItemAttributes::subject) == subject;
        std::vector<CalendarItemPtr> items;
        reader = ManagedObjectContextUtils::createContext();
        if (const auto fetched = StoreLog::fetch<CalendarItem>(reader, request))
            items = *fetched;
        return items;
    }
    QString presentedAlertTitle() {
        // Follows the chain of presented controllers from navigation up to the topmost one. The
        // result is an empty string when navigation is null or when the topmost controller is no
        // alert, so tests can poll until it is no longer empty.
        ui::ViewController* top = navigation.get();
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        auto* alert = dynamic_cast<ui::AlertController*>(top);
        return alert ? alert->title() : QString();
    }

    // Optional so that SetUp can open it after the base fixture, TearDown can close it after the
    // screens, and a test can call emplace again with other arguments. Such a call destroys the
    // current store first, along with the items made in it.
    std::optional<CalendarStore> store;
    // Keeps alive the context behind the items last returned by stored or storedWithSubject.
    store::ManagedObjectContextPtr reader;
    std::shared_ptr<AppNavigationController> navigation;
    // One pair for each sync asked for by an editor; the second string is the account id.
    std::vector<std::pair<QString, QString>> syncs;
    // Both counters run on across the editors of one test, so loops that build several editors set
    // the one they wait for back to 0 in each pass.
    int cancels = 0;
    int saves = 0;
    // The model services the editors made by makeEditor are built over (a case may put fakes in).
    ModelServices model = processModelServices();
    // The analytics manager the editors made by makeEditor hear of (null: analytics not started).
    std::shared_ptr<AnalyticsManager> startedAnalytics;
};

} // namespace

// Walks one new event through its whole life. The given start of 10:20 becomes 10:30 with an end
// of 11:00, one turn of the hour wheel makes that 11:30 to 12:00, and these are the times expected
// in the store at the end. Opening and closing the pickers, All Day and the privacy switch are
// tried on the way.
TEST_F(EventEditorScreenTest, NewEventTypedAndPickedIsSaved) {
    auto editor = makeEditor();
    editor->editNewCalendarItemWithStartDate(localTime(3, 10, 20));
    showEditor(editor);
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u"Planning"_s));
    ASSERT_TRUE(typeIntoRow(*window, u"LocationCellIdentifier"_s, u"Room 7"_s));

    // Starts opens its picker, a second tap closes it, Ends moves the open picker to the end row.
    ASSERT_TRUE(tapShown(*window, u"StartTimeCellIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return openPicker(*window, true) != nullptr; }));
    // The path names the data row the open picker belongs to, here Starts in the Schedule section,
    // and is empty while no picker is open. That makes it a second check beside looking for the
    // picker view itself.
    EXPECT_EQ(editor->datePickerCellController().datePickerDataIndexPath(),
              EventEditorRow::path(EventEditorRow::Starts, EventEditorRow::Schedule));
    ASSERT_TRUE(tapShown(*window, u"StartTimeCellIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return openPicker(*window, true) == nullptr; }));
    EXPECT_FALSE(editor->datePickerCellController().datePickerDataIndexPath());
    ASSERT_TRUE(tapShown(*window, u"StartTimeCellIdentifier"_s));
    ui::DatePicker* picker = nullptr;
    // The picker is looked up again after being closed and reopened; a pointer from the first
    // opening must not be used here.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (picker = openPicker(*window, true)) != nullptr; }));
    ui::View* hours = wheelNamed(*picker, u"DatePickerHourWheel"_s);
    ASSERT_TRUE(hours);
    turnWheel(*window, *hours, 1);
    // The open picker closes with a second tap on its row.
    ASSERT_TRUE(tapShown(*window, u"StartTimeCellIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return openPicker(*window, true) == nullptr; }));
    // The start moved an hour, the end kept the half-hour duration.
    EXPECT_EQ(*editor->calendarItem()->start(), localTime(3, 11, 30));
    EXPECT_EQ(*editor->calendarItem()->end(), localTime(3, 12, 0));
    // With the end picker open, All Day moves the end: the open picker follows.
    ASSERT_TRUE(tapShown(*window, u"EndTimeCellIdentifier"_s));
    ui::DatePicker* endPicker = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (endPicker = openPicker(*window, false)) != nullptr; }));
    EXPECT_EQ(endPicker->date(), localTime(3, 12, 0));
    auto* allDay = shown<SwitchView>(*window, u"AllDaySwitchIdentifier"_s);
    ASSERT_TRUE(allDay);
    uitest::tap(*allDay);
    ASSERT_TRUE(editor->calendarItem()->isAllDayEventValue());
    // Looked up afresh after the switch, since the table may have rebuilt the picker's row. The
    // date is compared with endDateForDisplay, the end as shown to the user, which for an all-day
    // event need not be the stored end.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (endPicker = openPicker(*window, false)) != nullptr; }));
    EXPECT_EQ(endPicker->date(), *editor->calendarItem()->endDateForDisplay())
        << "the picker shows the new end";
    uitest::tap(*allDay);
    ASSERT_FALSE(editor->calendarItem()->isAllDayEventValue());
    ASSERT_TRUE(testsupport::waitUntil([&] { return (endPicker = openPicker(*window, false)) != nullptr; }));
    // Switching All Day off again brings back the timed end of 12:00, so going there and back
    // loses nothing of the times picked before.
    EXPECT_EQ(endPicker->date(), localTime(3, 12, 0));
    ASSERT_TRUE(tapShown(*window, u"EndTimeCellIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return openPicker(*window, false) == nullptr; }));

    // The privacy switch sits among the rows behind Show More, so these have to be opened before
    // it can be found. Its tap is what makes the stored sensitivity "2" further down.
    ASSERT_TRUE(tapShown(*window, u"ShowMoreCellIdentifier"_s));
    auto* privacy = shown<ui::View>(*window, u"kPrivacySwitchIdentifier"_s);
    ASSERT_TRUE(privacy);
    uitest::tap(*privacy);
    uitest::saveScreenshot(*window, u"event-editor-new-expanded"_s);

    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
    const auto saved = storedWithSubject(u"Planning"_s);
    ASSERT_EQ(saved.size(), 1u);
    const auto& item = saved.front();
    ASSERT_TRUE(item->meetingLocation());
    EXPECT_EQ(item->meetingLocation()->displayName(), u"Room 7"_s);
    EXPECT_EQ(*item->start(), localTime(3, 11, 30));
    EXPECT_EQ(item->sensitivity(), u"2"_s);
    // No step above touched the reminder, so "15" is the value a new event starts with. In the
    // same way the meeting status stays 0, as nobody was invited.
    EXPECT_EQ(item->reminderMinutesBeforeStart(), u"15"_s);
    EXPECT_EQ(item->meetingStatus(), 0);
    // One save asks for exactly one sync, for the account the event was stored in.
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs.front().second, store->account->accountId());
}

// A title made of three spaces counts as empty. The refusal must leave no trace: no stored event
// under that subject, no count on Save and no sync.
TEST_F(EventEditorScreenTest, SaveRefusedForAnEmptyTitleStoresNothing) {
    auto editor = makeEditor();
    editor->editNewCalendarItemWithStartDate(localTime(2, 9));
    showEditor(editor);
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u"   "_s));
    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !presentedAlertTitle().isEmpty(); }));
    EXPECT_EQ(presentedAlertTitle(), u"Please Enter an Event Title"_s);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(storedWithSubject(u"   "_s).empty());
    EXPECT_TRUE(syncs.empty());

    // The title row has a red border until a title is typed.
    const auto border = [&](const QString& identifier) {
        // The cell is looked up on each call, so the lambda can be used before and after the table
        // has changed. A missing cell or a cell without an error border gives width 0 and an
        // invalid colour, which is why the later checks compare just the width with 0.
        auto* cell = shown<ui::TableViewCell>(*window, identifier);
        ui::View* drawn = cell ? EventEditorErrorBorder::of(*cell) : nullptr;
        return drawn ? std::pair(drawn->borderWidth(), drawn->borderColor()) : std::pair(0.0, QColor());
    };
    EXPECT_EQ(border(u"TitleCellIdentifier"_s), std::pair(3.0, QColor(255, 59, 48)));
    EXPECT_EQ(border(u"LocationCellIdentifier"_s).first, 0.0);
    uitest::saveScreenshot(*window, u"event-editor-title-in-error"_s);
    ui::AlertController* alert = nullptr;
    // Waits for the running animations to finish as well as for the alert, so that the tap on its
    // button lands where the button is finally drawn.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
        return alert && ui::Animation::runningCount() == 0;
    }));
    // The alert offers its closing button as its first action; the button drawn for that action is
    // tapped like a user would, instead of calling the action's handler.
    ui::Button* close = alert->buttonForAction(*alert->actions().front());
    ASSERT_TRUE(close);
    uitest::tap(*close);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u"Named"_s));
    // Leaving the field hands the title over.
    ASSERT_TRUE(typeIntoRow(*window, u"LocationCellIdentifier"_s, u"Room 2"_s));
    EXPECT_EQ(border(u"TitleCellIdentifier"_s).first, 0.0);
}

namespace {

// The analytics sender, recording the events the editor sends.
class RecordingAnalytics : public AnalyticsManager {
public:
    void sendAnalyticsEventWithCategoryActionLabelValue(const QString& category, const QString& action,
                                                        const QString& label,
                                                        std::optional<qint64> value) override {
        // A missing value is written as "-", so that the comparison can tell "no value" from a
        // value of 0, which would be written as "0".
        events << QStringList{category, action, label, value ? QString::number(*value) : u"-"_s};
    }
    QList<QStringList> events;
};

} // namespace

// After a save, once the editor's sheet has gone, the analytics manager hears of the created or
// edited event; a refused save, a save the store could not make and a run without analytics send
// nothing.
TEST_F(EventEditorScreenTest, SavedEventsGoToAnalyticsOnceTheEditorHasGone) {
    // A save under another process's write lock fails after half a second.
    store.emplace(500);
    // Has to come after the store was replaced, because an event made in the first store would
    // have gone with it.
    const auto existing = store->addEvent(u"Counted"_s, localTime(4, 9), localTime(4, 10));
    // The typed text is added to what the title row already holds: the existing event "Counted"
    // becomes "Counted again", while the new events start from an empty title. locked holds
    // another writer's lock during the tap on Save, and started decides whether the editor is
    // given an analytics manager at all.
    struct Case {
        const char* name;
        bool existing;
        const char16_t* typed;
        bool locked;
        bool started;
        const char16_t* action; // null: nothing sent
    } cases[] = {
        {"new event", false, u"Fresh", false, true, u"CalendarItemCreated"},
        {"existing event", true, u" again", false, true, u"CalendarItemEdited"},
        {"refused", false, u"   ", false, true, nullptr},
        {"store save failed", false, u"Locked", true, true, nullptr},
        {"analytics not started", false, u"Unseen", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saves = 0;
        // Each case has its own recorder, so events of an earlier case cannot be counted again. In
        // the case without analytics the recorder still exists but the editor is not given it, and
        // so it must stay empty.
        auto analytics = std::make_shared<RecordingAnalytics>();
        startedAnalytics = c.started ? analytics : nullptr;
        auto editor = makeEditor();
        if (c.existing)
            editor->editCalendarItem(existing->objectID());
        else
            editor->editNewCalendarItemWithStartDate(localTime(3, 9));
        navigation = std::make_shared<AppNavigationController>(editor);
        // Presented as a sheet on root, unlike in showEditor, because this test is about what
        // happens when the sheet goes away: after a good save root presents nothing, after a
        // refused one it still presents navigation.
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        root->presentViewController(navigation, false);
        ASSERT_TRUE(waitForNotesPage(*editor));
        ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, QString::fromUtf16(c.typed)));
        {
            // The lock lives for this block only. The save is tried while the tap is being
            // handled, so it meets the lock and fails, and the lock is gone again before the alert
            // is awaited and the sheet is closed.
            std::optional<testsupport::StoreWriteLock> lock;
            if (c.locked)
                lock.emplace(StoreStack::sharedInstance()->storePath());
            ASSERT_TRUE(tapBarItem(*editor->saveButton()));
        }
        // Nothing yet: the sheet is still going away (or stays, with an alert).
        EXPECT_TRUE(analytics->events.isEmpty());
        // Works out whether the store took the event. A case with an expected action was saved.
        // "Analytics not started" has no action but was neither started nor locked, so it was
        // saved as well. "Refused" and "store save failed" have no action although analytics ran,
        // so for them this is false and an alert is expected.
        const bool saved = c.action || (!c.started && !c.locked);
        if (saved) {
            // The dismissal's end: the Save button's targets hear of it after the analytics.
            ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
            EXPECT_EQ(root->presentedViewController(), nullptr);
        } else {
            ui::AlertController* alert = nullptr;
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
                    return alert && ui::Animation::runningCount() == 0;
                },
                30));
            EXPECT_EQ(alert->title(), c.locked ? u"Cannot Save Event"_s : u"Please Enter an Event Title"_s);
            // Closing the alert must leave the editor up, so that the user can mend the title or
            // try again; the two checks below hold it to that.
            uitest::tap(*alert->buttonForAction(*alert->actions().front()));
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
            EXPECT_EQ(saves, 0);
            EXPECT_EQ(root->presentedViewController(), navigation.get());
        }
        // The whole list is compared, so a second event or one under another category fails as
        // well. The expected event has an empty label and no value.
        if (c.action)
            EXPECT_EQ(analytics->events,
                      (QList<QStringList>{{u"Calendar"_s, QString::fromUtf16(c.action), QString(), u"-"_s}}));
        else
            EXPECT_TRUE(analytics->events.isEmpty());
        root->dismissViewControllerAnimated(false);
        navigation.reset();
    }
}

TEST_F(EventEditorScreenTest, ExistingEventSavedUnchangedKeepsItsNotes) {
    // The item handed over before the view loads (the callers' order now) and after it (the order
    // that used to put new-event notes into an existing event).
    for (const bool itemFirst : {true, false}) {
        SCOPED_TRACE(itemFirst ? "item first" : "view first");
        // The angle brackets and the line break are the point of this text. Plain notes pass
        // through an HTML page in the editor, and if they came back escaped, or as markup, or on
        // one line, the comparison with the stored body would fail.
        const auto item = addEventWithNotes(u"Notes kept"_s, u"Bring the <plans>.\nSecond line."_s, 1, 4, 9);

        auto editor = makeEditor();
        if (itemFirst)
            editor->editCalendarItem(item->objectID());
        showEditor(editor);
        // In this order the page has already loaded once, without any event's notes. Handing over
        // the item loads the notes again, so the page has to be awaited a second time.
        if (!itemFirst) {
            editor->editCalendarItem(item->objectID());
            ASSERT_TRUE(waitForNotesPage(*editor));
        }
        // A loaded page does not yet prove that the stored notes are in it. Saving is put off
        // until their last line can be read from the page, so that the save really runs with these
        // notes in the editor.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return editor->richTextEditor().editorContentAsPlainText().contains(u"Second line."_s); }));
        saves = 0;
        ASSERT_TRUE(tapBarItem(*editor->saveButton()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
        const auto after = stored(item);
        ASSERT_TRUE(after && after->meetingNotes());
        EXPECT_EQ(after->meetingNotes()->body(), u"Bring the <plans>.\nSecond line."_s);
        EXPECT_EQ(after->meetingNotes()->bodyType(), 1);
        // Although nothing was changed, a tap on Save marks the event as modified; what must stay
        // as it was is the notes' text and their type.
        EXPECT_TRUE(after->isModifiedValue());
        navigation->dismissViewControllerAnimated(false);
        // The event is deleted after each pass, so the second order starts with an event of its
        // own and not with the one saved by the first.
        store->context->deleteObject(item);
        ASSERT_TRUE(store->context->save());
    }
}

// Notes typed into an existing event are saved with it: the editor compares them with the notes it
// read back from the page once that had loaded.
TEST_F(EventEditorScreenTest, NotesTypedIntoAnExistingEventAreSaved) {
    const auto item = addEventWithNotes(u"Notes typed"_s, u"Stored line."_s, 1, 4, 9);

    auto editor = makeEditor();
    editor->editCalendarItem(item->objectID());
    showEditor(editor);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return editor->richTextEditor().editorContentAsPlainText().contains(u"Stored line."_s); }));
    // The wrapper is needed because a fatal failure inside the typing helper ends just the helper.
    // Without it the test would carry on and save notes that were never typed.
    ASSERT_NO_FATAL_FAILURE(compose_driving::typeIntoEditor(editor->richTextEditor(), u"Typed later"_s));
    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
    const auto after = stored(item);
    ASSERT_TRUE(after && after->meetingNotes());
    // Both the typed and the stored text must be in the body. They are looked for separately, so
    // the test does not depend on where in the notes the caret stood or on the markup around them.
    EXPECT_TRUE(after->meetingNotes()->body().contains(u"Typed later"_s))
        << after->meetingNotes()->body().toStdString();
    EXPECT_TRUE(after->meetingNotes()->body().contains(u"Stored line."_s))
        << after->meetingNotes()->body().toStdString();
}

TEST_F(EventEditorScreenTest, CancelAsksOnlyWhenSomethingChanged) {
    // One event serves both passes, because neither pass saves it. Its stored subject is checked
    // after each of them, which shows that Don't Save throws the typed " moved" away.
    const auto item = store->addEvent(u"Unchanged"_s, localTime(5, 9), localTime(5, 10));
    struct Case {
        const char* name;
        bool typeTitle;
        bool asks;
    } cases[] = {{"nothing changed", false, false}, {"title typed", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cancels = 0;
        auto editor = makeEditor();
        editor->editCalendarItem(item->objectID());
        showEditor(editor);
        if (c.typeTitle)
            ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u" moved"_s));
        ASSERT_TRUE(tapBarItem(*editor->cancelButton()));
        // Without a change no sheet is expected and Cancel must run through on its own; the wait
        // for the count below would time out if it stopped to ask. With a change the sheet has to
        // be answered first.
        if (c.asks) {
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return eventdetails_test::visibleSheet(*window) != nullptr; }));
            EXPECT_EQ(eventdetails_test::sheetTitles(*eventdetails_test::visibleSheet(*window)),
                      QStringList{u"Don't Save"_s});
            uitest::saveScreenshot(*window, u"event-editor-cancel-sheet"_s);
            ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, u"Don't Save"_s));
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return cancels == 1; }));
        EXPECT_EQ(stored(item)->subject(), u"Unchanged"_s);
    }
}

// Opening an option list and going back must not count as a choice. The first half visits three
// lists without tapping a row and expects the stored values and a clean model; the second half
// taps rows and expects the event to take them.
TEST_F(EventEditorScreenTest, OptionListsWriteBackOnlyAChangedChoice) {
    // A stored reminder of 10 minutes and a weekly rule every three weeks: neither has a row, so
    // their lists open on the fallback; left untouched they keep the stored values.
    const auto item = store->addEvent(u"Options"_s, localTime(6, 9), localTime(6, 10));
    item->setReminderMinutesBeforeStart(u"10"_s);
    item->setBusyStatus(4);
    auto rule = MeetingRecurrence::createWithAttributes({}, store->context);
    rule->setMeetingReccurrenceType(1);
    rule->setInterval(3);
    rule->setDayOfWeek(2);
    item->setRecurrence(rule);
    ASSERT_TRUE(store->context->save());
    auto editor = makeEditor();
    editor->editCalendarItem(item->objectID());
    showEditor(editor);
    ASSERT_TRUE(tapShown(*window, u"ShowMoreCellIdentifier"_s));

    struct Case {
        const char16_t* row;
        const char16_t* pick; // null: back without a tap
    } cases[] = {{u"ReminderCellIdentifier", nullptr},
                 {u"RepeatCellIdentifier", nullptr},
                 {u"AvailabilityCellIdentifier", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.row).toStdString());
        ASSERT_TRUE(tapShown(*window, QString::fromUtf16(c.row)));
        // Waits until the list is the top screen of the navigation controller, as the push takes
        // time. The same helper brings back a typed pointer, which is valid just while that screen
        // exists.
        auto* list = waitForTop<SelectOptionsViewController>(*navigation);
        ASSERT_TRUE(list);
        uitest::saveScreenshot(*window, u"event-editor-list-"_s + QString::fromUtf16(c.row));
        ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    }
    const auto& edited = editor->calendarItem();
    EXPECT_EQ(edited->reminderMinutesBeforeStart(), u"10"_s);
    EXPECT_EQ(edited->busyStatus(), 4);
    ASSERT_TRUE(edited->recurrence());
    EXPECT_EQ(edited->recurrence()->interval(), 3);
    // The values alone would not show a write of the same value. The model must also report no
    // modified fields, or Cancel would ask about changes nobody made.
    EXPECT_FALSE(editor->model().isCalendarItemFieldsModified());

    // A moved choice is written: 30 minutes, then Every week, then Never removes the rule.
    const auto choose = [&](const QString& row, qsizetype index) {
        // The asserts in here return from the lambda only, so its callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. The selected index is read before going back, while the list is
        // still on the stack.
        ASSERT_TRUE(tapShown(*window, row));
        auto* list = waitForTop<SelectOptionsViewController>(*navigation);
        ASSERT_TRUE(list);
        ASSERT_TRUE(tapTableRow(*window, *list->tableView(), ui::IndexPath::forRowInSection(index, 0)));
        EXPECT_EQ(list->selectedIndex(), index);
        ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    };
    ASSERT_NO_FATAL_FAILURE(choose(u"ReminderCellIdentifier"_s, 4));
    EXPECT_EQ(edited->reminderMinutesBeforeStart(), u"30"_s);
    ASSERT_NO_FATAL_FAILURE(choose(u"RepeatCellIdentifier"_s, 2));
    ASSERT_TRUE(edited->recurrence());
    // Type 1 was there before, so the interval tells the two rules apart: the stored rule ran
    // every 3 weeks, the row at index 2 stands for every single week.
    EXPECT_EQ(edited->recurrence()->meetingReccurrenceType(), 1);
    EXPECT_EQ(edited->recurrence()->interval(), 1);
    ASSERT_NO_FATAL_FAILURE(choose(u"RepeatCellIdentifier"_s, 0));
    EXPECT_FALSE(edited->recurrence());
    EXPECT_TRUE(editor->model().isRecurrenceChanged());
}

// A change of the series' end made while End Repeat is open (the rule written in the editor's
// context) shows at once: the day in its row and on the picker; a series left without end shows
// "Never" and stays without end (it does not end on its first day). Back writes nothing over it.
TEST_F(EventEditorScreenTest, EndRepeatFollowsAChangeOfTheSeriesEndMadeWhileItIsOpen) {
    const struct Case {
        const char* name;
        std::optional<fnd::Date> changedTo;
    } cases[] = {
        {"a later end", localTime(40, 15)},
        {"no end", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = makeEditor();
        editor->editNewCalendarItemWithStartDate(localTime(2, 14, 50));
        showEditor(editor);
        // The pattern is set through the same entry point the editor offers for its rows, without
        // opening the list. Option 1 is the daily pattern, and 15:00 is the start the editor made
        // of 14:50.
        editor->setValueForIndexPath(
            QVariant(*EventEditorOptions::recurrenceAttributesForOption(1, localTime(2, 15))),
            EventEditorRow::path(EventEditorRow::Repeat, EventEditorRow::Options));
        const auto rule = editor->calendarItem()->recurrence();
        ASSERT_TRUE(rule);
        // The series is given an end before the screen opens, so both cases begin with a day on
        // show that must then be replaced, either by a later day or by "Never".
        rule->setUntil(localTime(9, 15));
        ASSERT_TRUE(tapShown(*window, u"ShowMoreCellIdentifier"_s));
        ASSERT_TRUE(tapShown(*window, u"EndRepeatCellIdentifier"_s));
        auto* screen = waitForTop<EndRecurrenceViewController>(*navigation);
        ASSERT_TRUE(screen);
        fnd::DateFormatter format;
        format.setLocalizedDateFormatFromTemplate(u"EEE, MMM d, yyyy"_s);
        ASSERT_TRUE(uitest::findVisible(*window, format.stringFromDate(localTime(9, 15))));

        // Written straight to the rule the open screen is working on, with no tap and no call to
        // the screen. It has to notice the change by itself; the layout pass after it only brings
        // the rows up to date for the checks.
        rule->setUntil(c.changedTo);
        window->layoutIfNeeded();
        EXPECT_EQ(screen->until(), c.changedTo);
        const QString shown = c.changedTo ? format.stringFromDate(*c.changedTo) : u"Never"_s;
        QString why;
        EXPECT_TRUE(uitest::findVisible(*window, shown, &why)) << why.toStdString();
        // A picker cannot show "no date", so without an end it rests on the day of the event's own
        // end while until() stays empty. Both sides are reduced to the local calendar day, which
        // leaves the time of day out of the comparison.
        EXPECT_EQ(screen->datePicker().date().toQDateTime().toLocalTime().date(),
                  c.changedTo.value_or(*editor->calendarItem()->end()).toQDateTime().toLocalTime().date());
        uitest::saveScreenshot(*window, u"event-editor-end-repeat-followed-"_s +
                                            (c.changedTo ? u"later"_s : u"never"_s));
        ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
        // Leaving the screen is the moment it writes its choice. For the case without end this
        // must not store the day the picker happens to rest on.
        EXPECT_EQ(rule->until(), c.changedTo);
        navigation.reset();
    }
}

TEST_F(EventEditorScreenTest, EndRepeatTakesThePickedDayAtTheStartTime) {
    auto editor = makeEditor();
    editor->editNewCalendarItemWithStartDate(localTime(2, 14, 50));
    showEditor(editor);
    editor->setValueForIndexPath(
        QVariant(*EventEditorOptions::recurrenceAttributesForOption(1, localTime(2, 15))),
        EventEditorRow::path(EventEditorRow::Repeat, EventEditorRow::Options));
    ASSERT_TRUE(tapShown(*window, u"ShowMoreCellIdentifier"_s));
    ASSERT_TRUE(tapShown(*window, u"EndRepeatCellIdentifier"_s));
    auto* screen = waitForTop<EndRecurrenceViewController>(*navigation);
    ASSERT_TRUE(screen);
    uitest::saveScreenshot(*window, u"event-editor-end-repeat"_s);
    // Setting the date from code does not by itself tell the screen, so the value-changed event is
    // sent by hand, as a turn of the wheel would do. The picked time is 9:00 on purpose: the rule
    // must end on day 5 at 15:00, with the day from the picker and the time from the event's
    // start.
    screen->datePicker().setDate(localTime(5, 9));
    screen->datePicker().sendActionsForControlEvents(ui::ControlEventValueChanged);
    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    const auto& rule = editor->calendarItem()->recurrence();
    ASSERT_TRUE(rule && rule->until());
    EXPECT_EQ(*rule->until(), localTime(5, 15, 0));

    // Repeat Forever removes the end at once and leaves.
    ASSERT_TRUE(tapShown(*window, u"EndRepeatCellIdentifier"_s));
    auto* again = waitForTop<EndRecurrenceViewController>(*navigation);
    ASSERT_TRUE(again);
    // The row in the second section is the one for repeating forever. A tap on it leaves the
    // screen without Back, so the test waits for the editor to be on top again instead of calling
    // tapBack.
    ASSERT_TRUE(tapTableRow(*window, again->tableView(), ui::IndexPath::forRowInSection(1, 0)));
    ASSERT_TRUE(waitForTop<EditCalendarItemViewController>(*navigation));
    EXPECT_FALSE(rule->until());

    // A pattern chosen after an end of repeat is a new rule without that end.
    ASSERT_TRUE(tapShown(*window, u"EndRepeatCellIdentifier"_s));
    auto* third = waitForTop<EndRecurrenceViewController>(*navigation);
    ASSERT_TRUE(third);
    // A new end is set first, because a pattern change can only be shown to drop an end if there
    // is one to drop.
    third->datePicker().setDate(localTime(9, 9));
    third->datePicker().sendActionsForControlEvents(ui::ControlEventValueChanged);
    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    ASSERT_TRUE(rule->until());
    ASSERT_TRUE(tapShown(*window, u"RepeatCellIdentifier"_s));
    auto* list = waitForTop<SelectOptionsViewController>(*navigation);
    ASSERT_TRUE(list);
    ASSERT_TRUE(tapTableRow(*window, *list->tableView(), ui::IndexPath::forRowInSection(2, 0)));
    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    const auto weekly = editor->calendarItem()->recurrence();
    ASSERT_TRUE(weekly);
    // The weekly choice must give the event another rule object and not rewrite the old one; the
    // old one still carries the end on day 9.
    EXPECT_NE(weekly, rule);
    EXPECT_EQ(weekly->meetingReccurrenceType(), 1);
    EXPECT_FALSE(weekly->until()) << "the end of the old pattern is not carried over";
}

// From protocol 16.0 one occurrence of a series cannot become an all-day event: the switch is
// refused with one "OK" and goes back to the stored state.
TEST_F(EventEditorScreenTest, AllDayOnAnOccurrenceIsRefusedWithOneOKAndTheSwitchGoesBack) {
    // Version and instance date are what make this event fall under the rule: the account speaks
    // 16.0 and the item stands for one occurrence. Both are set and saved before the editor is
    // built.
    store->account->setEasVersion(u"16.0"_s);
    const auto item = store->addEvent(u"Occurrence"_s, localTime(3, 9), localTime(3, 10));
    item->setInstanceIdAsDate(localTime(3, 9));
    ASSERT_TRUE(store->context->save());
    auto editor = makeEditor();
    editor->editCalendarItem(item->objectID());
    showEditor(editor);
    auto* allDay = shown<SwitchView>(*window, u"AllDaySwitchIdentifier"_s);
    ASSERT_TRUE(allDay);
    uitest::tap(*allDay);
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Goes up to the topmost presented controller, since the alert need not be presented by
        // navigation itself.
        ui::ViewController* top = navigation.get();
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        alert = dynamic_cast<ui::AlertController*>(top);
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->message(),
              u"You can't change a single event in a recurring meeting to an all-day event."_s);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions().front()->title(), u"OK"_s);
    EXPECT_EQ(alert->actions().front()->style(), ui::AlertActionStyle::Default);
    uitest::saveScreenshot(*window, u"event-editor-all-day-refused"_s);
    ASSERT_TRUE(uitest::activate(*window, u"AlertAction:OK"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
    // The switch is looked up again after the alert has closed, because refusing the change may
    // have redrawn the row. Both the switch and the event are checked: a switch left on over an
    // event that is not all-day would mislead the user.
    allDay = shown<SwitchView>(*window, u"AllDaySwitchIdentifier"_s);
    ASSERT_TRUE(allDay);
    EXPECT_FALSE(allDay->isOn());
    EXPECT_FALSE(editor->calendarItem()->isAllDayEventValue());
}

TEST_F(EventEditorScreenTest, LooksOfTheEditorAndItsScreens) {
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        // The look is set before the editor is built, so that its views are created with the right
        // idiom, direction and colours.
        useLook(look);
        // With markings and the file-sharing policy on: the Classification and Attachments rows.
        auto editor = makeEditor(true, true);
        editor->editNewCalendarItemWithStartDate(localTime(3, 10, 20));
        editor->navigationItem().setTitle(u"New Event"_s);
        navigation = std::make_shared<AppNavigationController>(editor);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        root->presentViewController(navigation, false);
        ASSERT_TRUE(waitForNotesPage(*editor));
        // The "Notes" placeholder stands where writing starts: on the right with a right-to-left
        // layout.
        QStringList placement;
        // The script gives back one string of four parts: the placeholder's text, the left and
        // right edge of that text, and the page's width. The range measures the words themselves,
        // where the element's own box could span the whole line. Polling goes on until there are
        // four parts and the text is "Notes", as the page may not be ready yet.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            placement =
                editor->richTextEditor()
                    .webView()
                    ->stringByEvaluatingJavaScriptFromString(
                        u"(function () { var p = document.getElementById('placeHolder');"
                        u" var r = document.createRange(); r.selectNodeContents(p);"
                        u" var b = r.getBoundingClientRect(); return [p.textContent,"
                        u" Math.round(b.left), Math.round(b.right), document.body.clientWidth].join(); })()"_s)
                    .split(u',');
            return placement.size() == 4 && placement[0] == u"Notes"_s;
        }));
        // The text stands 8 pixels in from the side where writing starts, give or take 2 for
        // rounding. On a page 390 wide, right-to-left text has to end between 380 and 384, and
        // left-to-right text has to begin between 6 and 10.
        if (look.rightToLeft)
            EXPECT_NEAR(placement[2].toInt(), placement[3].toInt() - 8, 2)
                << placement.join(u' ').toStdString();
        else
            EXPECT_NEAR(placement[1].toInt(), 8, 2) << placement.join(u' ').toStdString();
        ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u"Quarterly planning"_s));
        uitest::saveScreenshot(*window, u"event-editor-collapsed-"_s + look.name());
        ASSERT_TRUE(tapShown(*window, u"ShowMoreCellIdentifier"_s));
        // The end picker is opened for one screenshot and closed again before the next, and the
        // wait for it to be gone keeps it from shifting the rows tapped afterwards.
        ASSERT_TRUE(tapShown(*window, u"EndTimeCellIdentifier"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return openPicker(*window, false) != nullptr; }));
        uitest::saveScreenshot(*window, u"event-editor-expanded-end-picker-"_s + look.name());
        ASSERT_TRUE(tapShown(*window, u"EndTimeCellIdentifier"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return openPicker(*window, false) == nullptr; }));
        uitest::saveScreenshot(*window, u"event-editor-expanded-"_s + look.name());
        ASSERT_TRUE(tapShown(*window, u"RepeatCellIdentifier"_s));
        ASSERT_TRUE(waitForTop<SelectOptionsViewController>(*navigation));
        uitest::saveScreenshot(*window, u"event-editor-repeat-list-"_s + look.name());
        ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
        ASSERT_TRUE(tapShown(*window, u"ClassificationCellIdentifier"_s));
        ASSERT_TRUE(waitForTop<EmailClassificationsViewController>(*navigation));
        uitest::saveScreenshot(*window, u"event-editor-classification-"_s + look.name());
        // The sheet is dismissed with the classification screen still pushed; the whole stack goes
        // at once and the next look starts with a new one.
        root->dismissViewControllerAnimated(false);
        navigation.reset();
    }
}

namespace {

// Records the organiser's meeting mails, with the attendees the store held when each was posted.
class RecordingMeetingMails : public CalendarNotificationMails {
public:
    struct Mail {
        qint32 method;
        QStringList to;
        qsizetype storedAttendees;
    };
    void postMeetingMailToRecipients(const CalendarItem& item, CalendarOperationParam param,
                                     const QList<MeetingMailRecipient>& recipients) override {
        // Nothing is sent. The item passed in may hold changes that are not saved yet, so its
        // attendees are counted in a new context instead, which sees what the store holds at this
        // moment. A count of -1 says that the store does not have the item.
        const auto reader = ManagedObjectContextUtils::createContext();
        const auto stored =
            std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(item.objectID()));
        QStringList to;
        for (const auto& recipient : recipients)
            to << recipient.emailAddress;
        mails.push_back({param.method, to, stored ? qsizetype(stored->attendees().size()) : -1});
    }
    std::vector<Mail> mails;
};

} // namespace

TEST_F(EventEditorScreenTest, MeetingUpdatesAskWhomToSendToAndGoOutAfterTheSave) {
    auto recorder = std::make_shared<RecordingMeetingMails>();
    // Put into model before the loop, since makeEditor hands model to the services of each editor
    // it builds.
    model.meetingMails = recorder;
    // sheet lists the rows the send sheet must offer, in order, choice is the row tapped and
    // updated the addresses the mail must go to. An empty updated means that the choice saves and
    // sends nothing. With an invitee added, "changed" means just the new address, while "all" adds
    // the attendee who was there before.
    struct Case {
        const char* name;
        bool addInvitee;
        bool changeTitle;
        QStringList sheet;
        const char16_t* choice; // null: the sheet is left with Edit Event
        QStringList updated;
    } cases[] = {
        {"invitee added",
         true,
         false,
         {u"Send To All"_s, u"Send To Changed"_s},
         u"Send To Changed",
         {u"new@example.test"_s}},
        {"invitee added, to all",
         true,
         true,
         {u"Send To All"_s, u"Send To Changed"_s},
         u"Send To All",
         {u"zed@example.test"_s, u"new@example.test"_s}},
        {"title changed", false, true, {u"Send Update"_s}, u"Send Update", {u"zed@example.test"_s}},
        {"nothing changed", false, false, {u"Edit Event"_s, u"Send Anyway"_s}, u"Edit Event", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->mails.clear();
        saves = 0;
        const auto item = store->addEvent(u"Sync-up"_s, localTime(8, 9), localTime(8, 10));
        item->setBusyStatus(2);
        AttendeeItem::createWithAddress(u"zed@example.test"_s, u"Zed"_s, 1, 3, store->context)
            ->setCalendarItem(item);
        ASSERT_TRUE(store->context->save());
        auto editor = makeEditor();
        editor->editCalendarItem(item->objectID());
        showEditor(editor);
        if (c.changeTitle)
            ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u" moved"_s));
        if (c.addInvitee) {
            const auto& edited = editor->calendarItem();
            // The invitee is added without the invitee screens. It has to be made in the editor's
            // own context, because it is linked to the editor's copy of the event and must be
            // saved or dropped together with it.
            AttendeeItem::createWithAddress(u"new@example.test"_s, u"New"_s, 1, 0,
                                            editor->managedObjectContext())
                ->setCalendarItem(edited);
        }
        ASSERT_TRUE(tapBarItem(*editor->sendButton()));
        // Full opacity means the sheet has finished fading in, so the screenshot shows it complete
        // and the tap finds its rows in place.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto* sheet = eventdetails_test::visibleSheet(*window);
            return sheet && sheet->alpha() == 1.0;
        }));
        EXPECT_EQ(eventdetails_test::sheetTitles(*eventdetails_test::visibleSheet(*window)), c.sheet);
        uitest::saveScreenshot(*window, u"event-editor-send-sheet-"_s +
                                            QString::fromLatin1(c.name).replace(u' ', u'-'));
        ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, QString::fromUtf16(c.choice)));
        // There is no event to wait for when nothing is meant to happen. The posted events are
        // delivered first, so that a save or a mail already queued would show up before the
        // checks.
        if (c.updated.isEmpty()) {
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(saves, 0);
            EXPECT_TRUE(recorder->mails.empty());
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
            // Exactly one mail carries all recipients. The attendee count recorded with it proves
            // the order: in the cases with an added invitee, a mail posted before the save would
            // have found 1 attendee in the store instead of 2.
            ASSERT_EQ(recorder->mails.size(), 1u);
            EXPECT_EQ(recorder->mails.front().method, 1);
            EXPECT_EQ(recorder->mails.front().to, c.updated);
            // Posted after the save: the store already holds the attendees the mail went to.
            EXPECT_EQ(recorder->mails.front().storedAttendees, c.addInvitee ? 2 : 1);
        }
        navigation.reset();
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(EventEditorScreenTest, ChangeSavedElsewhereWhileEditingShowsResponsesChanged) {
    const auto item = store->addEvent(u"Answered elsewhere"_s, localTime(9, 9), localTime(9, 10));
    auto editor = makeEditor();
    editor->editCalendarItem(item->objectID());
    navigation = std::make_shared<AppNavigationController>(editor);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    root->presentViewController(navigation, false);
    ASSERT_TRUE(waitForNotesPage(*editor));
    // Leaves an unsaved change in the editor, so the test can show later that this change is given
    // up and not merged into what the sync stored.
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u" (mine)"_s));

    // A sync saves the item in a context of its own.
    const auto sync = ManagedObjectContextUtils::createContext();
    const auto synced = std::dynamic_pointer_cast<CalendarItem>(sync->existingObjectWithID(item->objectID()));
    ASSERT_TRUE(synced);
    // The response is changed in a context the editor knows nothing of. The save that follows is
    // the only sign it gets, and the alert has to come from that alone.
    synced->setResponseType(3);
    ASSERT_TRUE(sync->save());

    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->title(), u"Responses Changed"_s);
    uitest::saveScreenshot(*window, u"event-editor-responses-changed"_s);
    ASSERT_EQ(alert->actions().size(), 1u);
    ui::Button* close = alert->buttonForAction(*alert->actions().front());
    ASSERT_TRUE(close);
    // Closing the alert closes the editor with it, so the test waits for root to present nothing,
    // not merely for the alert to go.
    uitest::tap(*close);
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));
    // Closed without saving: the store keeps what the sync left, and the Save targets heard nothing.
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(stored(item)->subject(), u"Answered elsewhere"_s);
    EXPECT_EQ(stored(item)->responseType(), 3);
}

TEST_F(EventEditorScreenTest, DetailsEditOpensTheEditorOnTheStoredEvent) {
    const auto item = store->addEvent(u"Mine to edit"_s, localTime(10, 9), localTime(10, 10));
    eventdetails_test::Recorder recorder;
    recorder.context = store->context;
    auto services = recorder.detailsServices();
    // The recorder's services only note what was asked for. The one for editing is replaced by the
    // one from the event screens' services, so that Edit really presents an editor.
    services.editEvent = event_screens_test_services::detailsServices().editEvent;
    auto details = std::make_shared<EventDetailsViewController>(item, nullptr, services);
    navigation = std::make_shared<AppNavigationController>(details);
    show(navigation);
    window->layoutIfNeeded();
    const auto edit = details->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(edit);
    ASSERT_TRUE(tapBarItem(*edit));
    EditCalendarItemViewController* editor = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* sheet = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
        editor = sheet ? dynamic_cast<EditCalendarItemViewController*>(sheet->topViewController()) : nullptr;
        return editor && ui::Animation::runningCount() == 0;
    }));
    ASSERT_TRUE(editor->calendarItem());
    // The ids are compared and not the objects, because the editor may work on its own copy of the
    // event in another context.
    EXPECT_EQ(editor->calendarItem()->objectID(), item->objectID());
    EXPECT_EQ(editor->navigationItem().title(), u"Edit Event"_s);
    // Cancel with nothing changed closes it.
    ASSERT_TRUE(tapBarItem(*editor->cancelButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));

    // A new title saved: the details screen shows the stored event again, with the new title.
    ASSERT_TRUE(tapBarItem(*edit));
    // This time the wait also includes the notes page, as this editor is going to be saved and a
    // save takes the notes into account. The first time it was only cancelled, so the page did not
    // matter.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* sheet = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
            editor =
                sheet ? dynamic_cast<EditCalendarItemViewController*>(sheet->topViewController()) : nullptr;
            return editor && ui::Animation::runningCount() == 0 && editor->richTextEditor().isPageLoaded();
        },
        30));
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u" again"_s));
    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    EXPECT_EQ(stored(item)->subject(), u"Mine to edit again"_s);
    ASSERT_TRUE(details->calendarItem());
    EXPECT_EQ(details->calendarItem()->subject(), u"Mine to edit again"_s);
    EXPECT_EQ(navigation->topViewController(), details.get());
    // The title may reach the screen some time after the save, so each try lays out the window and
    // then searches its labels. Hidden labels are passed over, because an outdated or covered one
    // would prove nothing.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        for (auto* label : window->findChildren<QWidget*>())
            if (auto* text = dynamic_cast<ui::Label*>(label);
                text && text->isVisible() && text->text() == u"Mine to edit again"_s)
                return true;
        return false;
    }));
    uitest::saveScreenshot(*window, u"event-details-after-edit"_s);
}

// Edit on one occurrence asks: "Edit Event" opens the editor on the occurrence; "Edit series" with
// no series in the store opens nothing and logs it.
TEST_F(EventEditorScreenTest, DetailsEditOfAnOccurrenceAsksOccurrenceOrSeries) {
    const auto item = store->addEvent(u"One of many"_s, localTime(12, 9), localTime(12, 10));
    // The instance date is what makes the stored event an occurrence, and with it Edit asks before
    // it opens anything. No series is stored beside it, which the first half of the test relies
    // on.
    item->setInstanceIdAsDate(localTime(12, 9));
    ASSERT_TRUE(store->context->save());
    eventdetails_test::Recorder recorder;
    recorder.context = store->context;
    auto services = recorder.detailsServices();
    services.editEvent = event_screens_test_services::detailsServices().editEvent;
    auto details = std::make_shared<EventDetailsViewController>(item, nullptr, services);
    navigation = std::make_shared<AppNavigationController>(details);
    show(navigation);
    window->layoutIfNeeded();
    const auto edit = details->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(edit);
    const auto presentedEditor = [&]() -> EditCalendarItemViewController* {
        // Gives null unless a navigation controller with an editor on top is presented. The sheet
        // that asks the question is therefore not taken for an editor.
        auto* sheet = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
        return sheet ? dynamic_cast<EditCalendarItemViewController*>(sheet->topViewController()) : nullptr;
    };

    ASSERT_TRUE(tapBarItem(*edit));
    ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, u"Edit series"_s));
    // Anything the tap has queued runs now, so an editor on its way would be there for the next
    // check. The logged line then shows that the series was really looked for and that the tap did
    // not simply go astray.
    testsupport::drainMainQueue();
    EXPECT_FALSE(presentedEditor()) << "no series to edit";
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"Editing a series that does not exists in DB!!!"_s).empty());

    ASSERT_TRUE(tapBarItem(*edit));
    ASSERT_TRUE(eventdetails_test::tapSheetRow(*window, u"Edit Event"_s));
    EditCalendarItemViewController* editor = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (editor = presentedEditor()) && ui::Animation::runningCount() == 0; }));
    ASSERT_TRUE(editor->calendarItem());
    EXPECT_EQ(editor->calendarItem()->objectID(), item->objectID());
    ASSERT_TRUE(tapBarItem(*editor->cancelButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
}

TEST_F(EventEditorScreenTest, RepeatNeverTurnsTheSeriesIntoOneEventInTheSameSave) {
    const auto series = store->addEvent(u"Daily stand-up"_s, localTime(11, 9), localTime(11, 9, 15));
    auto rule = MeetingRecurrence::createWithAttributes(
        {{u"meetingReccurrenceType"_s, 0}, {u"interval"_s, 1}}, store->context);
    series->setRecurrence(rule);
    ASSERT_TRUE(store->context->save());
    // Copied before the save, to be compared with the uid of the event that takes the series'
    // place.
    const QString seriesUid = series->uid();
    auto editor = makeEditor();
    editor->editCalendarItem(series->objectID());
    showEditor(editor);
    ASSERT_TRUE(tapShown(*window, u"ShowMoreCellIdentifier"_s));
    ASSERT_TRUE(tapShown(*window, u"RepeatCellIdentifier"_s));
    auto* list = waitForTop<SelectOptionsViewController>(*navigation);
    ASSERT_TRUE(list);
    // Type 0 with interval 1 is the daily pattern, and the list must open on its row at index 1.
    // Row 0, tapped next, is Never.
    EXPECT_EQ(list->selectedIndex(), 1);
    ASSERT_TRUE(tapTableRow(*window, *list->tableView(), ui::IndexPath::forRowInSection(0, 0)));
    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));

    // One save: the series marked for deletion, a single event with a new uid and no item id.
    const auto after = stored(series);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isMarkedForDeleteValue());
    // The old series still carries the same subject, and so may its occurrences. Leaving out what
    // is marked for deletion and what is an occurrence must leave one event, the new single one.
    std::vector<CalendarItemPtr> singles;
    for (const auto& found : storedWithSubject(u"Daily stand-up"_s))
        if (!found->isMarkedForDeleteValue() && !found->isOccurrence())
            singles.push_back(found);
    ASSERT_EQ(singles.size(), 1u);
    EXPECT_NE(singles.front()->uid(), seriesUid);
    EXPECT_FALSE(singles.front()->recurrence());
    EXPECT_TRUE(singles.front()->itemId().isEmpty());
    EXPECT_EQ(*singles.front()->start(), localTime(11, 9));
}

// With markings on, the Classification row names the event's marking; a real tap opens the chooser,
// a tap on another marking and Back take it into the event, and Save stores its header and puts
// it after the subject.
TEST_F(EventEditorScreenTest, ClassificationChosenWithTapsIsSaved) {
    const auto markings = EmailClassificationsManager::sharedInstance().emailClassifications();
    // The row at index 2 is tapped further down, so at least three markings have to be configured.
    ASSERT_GE(markings.size(), 3);
    auto editor = makeEditor(true);
    editor->editNewCalendarItemWithStartDate(localTime(5, 10));
    showEditor(editor);
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u"Marked"_s));
    auto* row = shown<ui::TableViewCell>(*window, u"ClassificationCellIdentifier"_s);
    ASSERT_TRUE(row);
    const auto first = EmailClassificationsManager::sharedInstance().defaultClassification();
    ASSERT_TRUE(first);
    EXPECT_EQ(row->detailTextLabel()->text(), first->name);
    uitest::tap(*row);
    auto* chooser = waitForTop<EmailClassificationsViewController>(*navigation);
    ASSERT_TRUE(chooser);
    uitest::saveScreenshot(*window, u"event-editor-classification-chooser"_s);
    // The rows stand in the order of the list of markings, so the row at index 2 belongs to
    // markings[2]. Its header is in the event as soon as Back has been tapped, before any save.
    ASSERT_TRUE(tapTableRow(*window, *chooser->tableView(), ui::IndexPath::forRowInSection(2, 0)));
    ASSERT_NO_FATAL_FAILURE(tapBack(*navigation, *window));
    EXPECT_EQ(editor->calendarItem()->classificationHeader(), markings[2].header);
    row = shown<ui::TableViewCell>(*window, u"ClassificationCellIdentifier"_s);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->detailTextLabel()->text(), markings[2].name);

    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
    // The title row held just "Marked". The marking is added to the subject in square brackets
    // when saving, so the stored event has to be looked up under the longer subject.
    const auto saved = storedWithSubject(u"Marked ["_s + markings[2].header + u"]"_s);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front()->classificationHeader(), markings[2].header);
}

// The Attachments row asks the file-sharing application (its python3 stand-in on the desktop) for
// links; the usable ones come back into the notes, and Save stores them with the notes.
TEST_F(EventEditorScreenTest, AttachmentsRowPutsSharedFileLinksIntoTheNotes) {
    filesharingstandin::StandInDesktop desktop(QStringLiteral(VESQUOR_FILE_SHARING_STANDIN_SCRIPT));
    desktop.kind = u"links"_s;
    struct Restore {
        ~Restore() { OmbrelManager::setActiveInstance(nullptr); }
    } restore;
    auto editor = makeEditor(false, true);
    editor->editNewCalendarItemWithStartDate(localTime(5, 14));
    showEditor(editor);
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u"Shared files"_s));
    ASSERT_TRUE(tapShown(*window, u"AttachmentsCellIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !desktop.requests.isEmpty(); }));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return editor->richTextEditor().editorContentAsPlainText().contains(u"share.example.test/s/4"_s);
        },
        20))
        << editor->richTextEditor().editorContentAsPlainText().toStdString();
    const QString text = editor->richTextEditor().editorContentAsPlainText();
    // The names of shared files arrive along with the links. The two checks after it make sure
    // that a link with a javascript: address and one with plain http were left out.
    EXPECT_TRUE(text.contains(u"report.pdf, notes.txt"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"javascript:"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"http://share"_s)) << text.toStdString();
    // The links drawn in the notes, under the table.
    const double notesTop =
        editor->tableView()
            .convertPointToView(QPointF(0, editor->tableView().contentSize().height()), nullptr)
            .y();
    // The page's text could be right without being visible. This waits for text actually painted
    // below the end of the table's content, where the notes begin.
    EXPECT_TRUE(uitest::waitForPaintedText(*window, notesTop));
    uitest::saveScreenshot(*window, u"event-editor-shared-file-links"_s);
    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
    const auto saved = storedWithSubject(u"Shared files"_s);
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_TRUE(saved.front()->meetingNotes());
    EXPECT_TRUE(saved.front()->meetingNotes()->body().contains(u"https://share.example.test/s/1"_s))
        << saved.front()->meetingNotes()->body().toStdString();
}

// One occurrence of a stored daily series opened in the editor and moved with the start picker's
// wheels: onto or past a neighbouring occurrence's day the save is refused with "Can’t Change
// Event" and the store keeps the occurrence where it was; later on its own day it is saved, with
// the series' exception for it. The only occurrence of a series has no neighbour and cannot move.
TEST_F(EventEditorScreenTest, MovedOccurrenceMustStayBetweenItsNeighbours) {
    // The turns of the wheels are counted from the occurrence's own start. Editing day 2 of a
    // five-day series, one day back meets the occurrence of day 1, one day on that of day 3, and
    // two days on jumps over it. Day 4 is the last, so nothing stands in the way after it.
    struct Case {
        const char* name;
        qint32 occurrences;
        int editedDay; // days after the series' first
        int dayRows;   // the date wheel turned by that many days
        int hourRows;  // the hour wheel turned by that many hours
        bool refused;
    } cases[] = {
        {"onto the previous occurrence's day", 5, 2, -1, 0, true},
        {"onto the next occurrence's day", 5, 2, 1, 0, true},
        {"past the next occurrence", 5, 2, 2, 0, true},
        {"later on its own day", 5, 2, 0, 2, false},
        {"the last one, a day on", 5, 4, 1, 0, false},
        {"the only occurrence", 1, 0, 0, 2, true},
    };
    int first = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own stretch of ten days: the first series starts on day 20, the sixth
        // on day 70. The longest runs for five days, such as 20 to 24, so the series of the cases
        // never overlap.
        first += 10;
        saves = 0;
        const auto series = store->addEvent(u"Daily check"_s, localTime(first, 9), localTime(first, 9, 30));
        series->setRecurrence(MeetingRecurrence::createWithAttributes(
            {{u"meetingReccurrenceType"_s, 0}, {u"interval"_s, 1}, {u"occurences"_s, c.occurrences}},
            store->context));
        // The occurrences are not made by hand. After this call they are looked up in the store,
        // and the wanted one is found by its original start: with a first day of 20 and an edited
        // day of 2, that is day 22 at 9:00.
        ASSERT_TRUE(series->saveAndUpdate());
        const fnd::Date original = localTime(first + c.editedDay, 9);
        CalendarItemPtr occurrence;
        for (const auto& found :
             CalendarItem::findAllOccurrencesWithServerIdAccount(series->itemId(), store->account))
            if (found->instanceIdAsDate() == original)
                occurrence = found;
        ASSERT_TRUE(occurrence);

        auto editor = makeEditor();
        editor->editCalendarItem(occurrence->objectID());
        showEditor(editor);
        ASSERT_TRUE(tapShown(*window, u"StartTimeCellIdentifier"_s));
        ui::DatePicker* picker = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] { return (picker = openPicker(*window, true)) != nullptr; }));
        for (const auto& [wheelName, rows] : {std::pair(u"DatePickerDateWheel"_s, c.dayRows),
                                              std::pair(u"DatePickerHourWheel"_s, c.hourRows)}) {
            // A wheel that is not to move is left alone, so a case changes nothing but the part of
            // the date it names.
            if (rows == 0)
                continue;
            ui::View* wheel = wheelNamed(*picker, wheelName);
            ASSERT_TRUE(wheel);
            turnWheel(*window, *wheel, rows);
        }
        ASSERT_TRUE(tapShown(*window, u"StartTimeCellIdentifier"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return openPicker(*window, true) == nullptr; }));
        // In the case "later on its own day" the series begins on day 50, so day 52 at 9:00
        // becomes day 52 at 11:00. The assert after it makes sure the wheels did what was asked;
        // otherwise a save could be accepted or refused for the wrong reason.
        const fnd::Date moved = localTime(first + c.editedDay + c.dayRows, 9 + c.hourRows);
        ASSERT_EQ(*editor->calendarItem()->start(), moved);

        ASSERT_TRUE(tapBarItem(*editor->saveButton()));
        const auto exception = [&] {
            // The qualified call is necessary, because the local variable has the same name and
            // would hide the fixture's method in its own initialiser. The exception is searched by
            // the original start, which stays the key of an occurrence after it has moved.
            const auto stored = this->stored(series);
            return MeetingException::fetchMeetingExceptionWithOriginalStartTimeItemIdInFolder(
                original, series->itemId(), stored->folder());
        };
        if (c.refused) {
            ui::AlertController* alert = nullptr;
            ASSERT_TRUE(testsupport::waitUntil([&] {
                alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
                return alert && ui::Animation::runningCount() == 0;
            }));
            EXPECT_EQ(alert->title(), u"Can’t Change Event"_s);
            EXPECT_EQ(alert->message(),
                      u"A repeating event can’t overlap or jump another occurrence of the same series."_s);
            // Among the refused cases one turns the date wheel forward by a single day, so this
            // takes one screenshot and not one for each case.
            if (c.dayRows == 1)
                uitest::saveScreenshot(*window, u"event-editor-occurrence-refused"_s);
            uitest::tap(*alert->buttonForAction(*alert->actions().front()));
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
            EXPECT_EQ(saves, 0);
            // A refusal must leave both places untouched: the occurrence keeps its start and the
            // series gets no exception.
            EXPECT_EQ(*stored(occurrence)->start(), original);
            EXPECT_FALSE(exception());
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
            EXPECT_EQ(*stored(occurrence)->start(), moved);
            // The occurrence lasts 30 minutes, as the series does. Moving the start takes the end
            // along, and the exception has to name the new start too, or series and occurrence
            // would disagree.
            EXPECT_EQ(*stored(occurrence)->end(), moved.addingTimeInterval(30 * 60));
            const auto changed = exception();
            ASSERT_TRUE(changed);
            ASSERT_TRUE(changed->startTime());
            EXPECT_EQ(*changed->startTime(), moved);
        }
        navigation.reset();
    }
}

// The editor under a translucent navigation bar: its view reaches under the bar, the table starts
// below it and the notes below the table; a sideways drag over the table moves nothing, and notes
// wider than the screen scrolled sideways leave the table in place. Under the opaque bar the
// table starts at the top of a view that begins below the bar.
TEST_F(EventEditorScreenTest, TableStartsBelowATranslucentBarAndStaysPutSideways) {
    // The fixed width of 1600 pixels is what makes the page scroll sideways, and the second
    // paragraph is the text the test waits for to know that these notes are loaded.
    const auto item = addEventWithNotes(u"Wide notes"_s,
                                        u"<div style=\"width:1600px\">A line wider than the screen, "
                                        u"far wider than any screen here.</div><p>Second paragraph.</p>"_s,
                                        2, 4, 9);
    // Puts views from different parents into window coordinates, so that their edges can be
    // compared.
    const auto windowRect = [](ui::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
    for (const auto& look : uitest::kScreenLooks) {
        for (const bool translucent : {true, false}) {
            // The opaque bar is tried on the phone looks only; for the others just the translucent
            // pass runs.
            if (!translucent && look.idiom != ui::UserInterfaceIdiom::Phone)
                continue;
            SCOPED_TRACE(look.name().toStdString() + (translucent ? " translucent" : " opaque"));
            useLook(look);
            auto editor = makeEditor();
            editor->editCalendarItem(item->objectID());
            navigation = std::make_shared<AppNavigationController>(editor);
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
            navigation->navigationBar()->setTranslucent(translucent);
            root->presentViewController(navigation, false);
            ASSERT_TRUE(waitForNotesPage(*editor));
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return editor->richTextEditor().editorContentAsPlainText().contains(u"Second"_s); }));
            window->layoutIfNeeded();
            ui::NavigationBar& bar = *navigation->navigationBar();
            const QRectF barRect = windowRect(bar);
            const QRectF viewRect = windowRect(*editor->view());
            ui::TableView& table = editor->tableView();
            auto* title = shown<ui::TableViewCell>(*window, u"TitleCellIdentifier"_s);
            ASSERT_TRUE(title);
            const QRectF titleRect = windowRect(*title);
            // The first row is never under the bar; the notes start 8 points below the table.
            EXPECT_GE(titleRect.top(), barRect.bottom());
            // The view begins level with the bar when the bar is translucent and right below it
            // when it is opaque. The table's frame is given inside that view, so it starts at the
            // bar's lower edge in the first case and at 0 in the second.
            EXPECT_EQ(viewRect.top(), translucent ? barRect.top() : barRect.bottom());
            EXPECT_EQ(table.frame().top(), translucent ? bar.frame().bottom() : 0);
            // The space kept free at the top of the page is rounded up to whole points. A table
            // ending at 500.5 gives 508.5 and so an inset of 509.
            EXPECT_EQ(editor->richTextEditor().contentInset().top(), std::ceil(table.frame().bottom() + 8));
            if (!translucent) {
                root->dismissViewControllerAnimated(false);
                navigation.reset();
                continue;
            }
            uitest::saveScreenshot(*window, u"event-editor-translucent-bar-"_s + look.name());

            // A sideways drag over the Starts row: the table, its rows and the page stay.
            auto* starts = shown<ui::TableViewCell>(*window, u"StartTimeCellIdentifier"_s);
            ASSERT_TRUE(starts);
            const QPointF from = windowRect(*starts).center();
            {
                // The finger exists for this block only, so the drag of 160 points to the left is
                // over before the positions are compared.
                uitest::Finger finger(*window, from);
                finger.moveTo(from - QPointF(160, 0), 8, 16);
            }
            QCoreApplication::sendPostedEvents();
            window->layoutIfNeeded();
            EXPECT_EQ(table.frame().left(), 0);
            EXPECT_EQ(table.contentOffset(), QPointF());
            EXPECT_EQ(windowRect(*title), titleRect);
            EXPECT_EQ(editor->richTextEditor().webView()->scrollPosition(), QPointF());
            // A drag is no tap: the Starts row's picker stays closed.
            EXPECT_FALSE(editor->datePickerCellController().datePickerDataIndexPath());

            // The wide notes scrolled sideways by the wheel over them: the table stays in place.
            ui::WebEngineView& page = *editor->richTextEditor().webView();
            // The table's lower edge is measured inside the view, so the view's own top is added
            // to get to window coordinates, and 30 more points lead into the notes. With a view at
            // 50 and a table 600 high, that is 680.
            const QPointF overNotes(viewRect.center().x(), table.frame().bottom() + viewRect.top() + 30);
            // The event is sent to the widget really lying under the point, which can be a child
            // of the web view, and the position is converted to that widget's coordinates.
            QWidget* target = uitest::widgetAt(*window, overNotes);
            ASSERT_TRUE(target);
            const QPoint local = target->mapFrom(window.get(), overNotes.toPoint());
            // A wheel step is 120 units in Qt, so -360 stands for three steps sideways, towards
            // the right end of the notes. The vertical part is 0, so any movement of the table
            // upwards or downwards would be wrong as well.
            QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(-360, 0),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
            // The page scrolls in its own time. Only once its position has left 0 do the following
            // checks mean anything, since a page that never scrolled would leave the table in
            // place too.
            ASSERT_TRUE(testsupport::waitUntil([&] { return page.scrollPosition().x() != 0; }, 10))
                << target->metaObject()->className();
            window->layoutIfNeeded();
            EXPECT_EQ(table.frame().left(), 0);
            EXPECT_EQ(windowRect(*title).left(), titleRect.left());
            EXPECT_EQ(windowRect(*title).top(), titleRect.top());
            uitest::saveScreenshot(*window, u"event-editor-wide-notes-sideways-"_s + look.name());
            root->dismissViewControllerAnimated(false);
            navigation.reset();
        }
    }
}

// A tap inside the title puts the caret where the finger lands, whether the title is being edited
// already (as the editor opens) or another field was.
TEST_F(EventEditorScreenTest, TapInTheTitlePutsTheCaretWhereItLands) {
    const auto item = store->addEvent(u"Quarterly planning review"_s, localTime(4, 9), localTime(4, 10));
    auto editor = makeEditor();
    editor->editCalendarItem(item->objectID());
    showEditor(editor);
    auto* title = shown<ui::TextField>(*window, u"TitleCellIdentifierField"_s);
    ASSERT_TRUE(title);
    QLineEdit* line = title->editor();
    // The point of the line just after the first word (and what was typed after it).
    const auto pointAt = [&](int position) {
        // Tries the line's pixels from the left at half its height until one maps to the wanted
        // caret position, then aims one pixel further in. When no pixel fits, the point is (-1,
        // -1), which the caller rules out before tapping.
        for (int x = 0; x < line->width(); ++x)
            if (line->cursorPositionAt(QPoint(x, line->height() / 2)) == position)
                return QPointF(line->mapTo(window.get(), QPoint(x + 1, line->height() / 2)));
        return QPointF(-1, -1);
    };
    // Both cases run in the same editor, and the second builds on the text left by the first: X
    // goes in after "Quarterly", then Y goes in after "QuarterlyX".
    struct Case {
        const char* name;
        bool locationFirst;
        const char16_t* expected;
    } cases[] = {
        {"title being edited", false, u"QuarterlyX planning review"},
        {"location being edited", true, u"QuarterlyXY planning review"},
    };
    QString typed = u"X"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.locationFirst) {
            auto* location = shown<ui::TextField>(*window, u"LocationCellIdentifierField"_s);
            ASSERT_TRUE(location);
            uitest::tap(*location);
            ASSERT_TRUE(location->isEditing());
        }
        // "Quarterly" has nine letters, so the caret belongs at 9. After the first case the X
        // stands there, and the end of the word is at 10.
        const int position = c.locationFirst ? 10 : 9;
        const QPointF point = pointAt(position);
        ASSERT_GE(point.x(), 0);
        uitest::tapAt(*window, point);
        ASSERT_TRUE(title->isEditing());
        // Checked before typing, so a caret in the wrong place is reported as such and not only as
        // a wrong title afterwards.
        EXPECT_EQ(line->cursorPosition(), position);
        uitest::typeText(line, typed);
        typed = u"Y"_s;
        // Leaving the field hands the title over.
        ASSERT_TRUE(typeIntoRow(*window, u"LocationCellIdentifier"_s, QString()));
        EXPECT_EQ(editor->calendarItem()->subject(), QString::fromUtf16(c.expected));
    }
}
