// The event editor's Conference row offscreen over a real store, driven with real taps: the sheet
// of the two conference kinds, the chooser of the user's own conferences presented from it (or at
// once when the policy allows only those), the marked conference handed back into the row, the
// notes and the store; the row's text for the choices, the location's meeting id and the policy;
// screenshots of the row and the sheet in the four looks. The online-meeting kind against the
// meeting-service stand-in and the server's copy of the event are the real-server tests'.
#include "EventEditorTestSupport.h"
#include "SheetDriving.h"
#include "calendar/MeetingLocation.h"
#include "mail/BodyItem.h"
#include "store/ManagedObjectCustomMeeting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace eventeditor_test;
using calendar_ui_test_support::CalendarStore;
using calendar_ui_test_support::localTime;

namespace {

struct EventEditorConferenceTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        store.emplace();
    }
    void TearDown() override {
        navigation.reset();
        uitest::ScreenFixture::TearDown();
        store.reset();
    }
    std::shared_ptr<EditCalendarItemViewController> makeEditor() {
        EventEditorServices services = recordingServices(syncs);
        services.webAndAudioOptionsPolicy = [this] { return policy; };
        auto editor = std::make_shared<EditCalendarItemViewController>(services);
        editor->saveButton()->addSecondaryTarget(editor, u"saved"_s,
                                                 [this](MultiActionBarButtonItem&) { ++saves; });
        return editor;
    }
    void showEditor(const std::shared_ptr<EditCalendarItemViewController>& editor) {
        navigation = std::make_shared<AppNavigationController>(editor);
        show(navigation);
        ASSERT_TRUE(waitForNotesPage(*editor));
    }
    // The chooser presented over the editor, once its rows are loaded.
    ExternalMeetingsListViewController* presentedChooser() {
        ExternalMeetingsListViewController* chooser = nullptr;
        testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            ui::ViewController* top = navigation.get();
            while (top && top->presentedViewController())
                top = top->presentedViewController();
            auto* shownNavigation = dynamic_cast<ui::NavigationController*>(top);
            chooser =
                shownNavigation
                    ? dynamic_cast<ExternalMeetingsListViewController*>(shownNavigation->topViewController())
                    : nullptr;
            return chooser && !chooser->isShowingLoading() && !chooser->tableView()->isHidden();
        });
        return chooser;
    }
    // The notes as text, the invitation's no-break spaces read as spaces.
    static QString notesText(EditCalendarItemViewController& editor) {
        return editor.richTextEditor().editorContentAsPlainText().replace(QChar(0xA0), u' ');
    }
    QString conferenceRowText() {
        auto* cell = shown<ui::TableViewCell>(*window, u"ConferenceCellIdentifier"_s);
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : QString();
    }
    std::shared_ptr<_ManagedObjectCustomMeeting> addConference(const QString& title, const QString& details) {
        auto made = ManagedObjectCustomMeeting::createWithAccount(store->account, title, details);
        EXPECT_TRUE(store->context->save());
        return made;
    }

    std::optional<CalendarStore> store;
    std::shared_ptr<AppNavigationController> navigation;
    std::vector<std::pair<QString, QString>> syncs;
    int policy = 0;
    int saves = 0;
};

} // namespace

TEST_F(EventEditorConferenceTest, ConferenceRowOpensTheChooserAndTheMarkedConferenceLandsInNotesAndStore) {
    addConference(u"Bridge line"_s, u"Dial 555 0100 <code 42#>"_s);
    auto editor = makeEditor();
    editor->editNewCalendarItemWithStartDate(localTime(3, 10));
    showEditor(editor);
    ASSERT_TRUE(typeIntoRow(*window, u"TitleCellIdentifier"_s, u"Bridge review"_s));
    EXPECT_EQ(conferenceRowText(), u"None"_s);

    // Both kinds offered, then the user's own conferences.
    ASSERT_TRUE(tapShown(*window, u"ConferenceCellIdentifier"_s));
    CustomActionSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (sheet = uitest::visibleSheet(*window)) != nullptr; }));
    QStringList titles;
    for (qsizetype row = 0; const auto action = sheet->customActionForIndexPath({0, row}); ++row)
        titles << action->title;
    EXPECT_EQ(titles, (QStringList{u"Parlane"_s, u"Other Conference"_s}));
    ASSERT_TRUE(uitest::tapSheetRow(*window, u"Other Conference"_s));
    auto* chooser = presentedChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->externalMeetingType(), kConferenceTypeCustom);
    EXPECT_FALSE(chooser->tableView()->indexPathForSelectedRow());

    // The conference marked with a tap and saved: its title in the row, its text in the notes
    // (escaped), the location left alone.
    window->layoutIfNeeded();
    auto* row = chooser->tableView()->cellForRowAtIndexPath({ExternalMeetingsListModel::First, 0});
    ASSERT_TRUE(row);
    uitest::tap(*row);
    EXPECT_EQ(chooser->meetingId(), u"Bridge line"_s);
    ASSERT_TRUE(tapBarItem(*chooser->navigationItem().rightBarButtonItem()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    EXPECT_EQ(editor->teleconferenceData(), (TeleconferenceData{u"2"_s, u"Bridge line"_s, u"Bridge line"_s,
                                                                u"Dial 555 0100 <code 42#>"_s}));
    EXPECT_EQ(conferenceRowText(), u"Bridge line"_s);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return notesText(*editor).contains(u"Dial 555 0100 <code 42#>"_s); }));
    const auto location = editor->calendarItem()->meetingLocation();
    EXPECT_TRUE(!location || location->displayName().isEmpty());

    // Opened again, the chooser marks the event's conference.
    ASSERT_TRUE(tapShown(*window, u"ConferenceCellIdentifier"_s));
    ASSERT_TRUE(uitest::tapSheetRow(*window, u"Other Conference"_s));
    chooser = presentedChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->tableView()->indexPathForSelectedRow(),
              (ui::IndexPath{ExternalMeetingsListModel::First, 0}));
    uitest::saveScreenshot(*window, u"event-editor-conference-chooser"_s);
    ASSERT_TRUE(tapBarItem(*chooser->navigationItem().leftBarButtonItem()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));

    ASSERT_TRUE(tapBarItem(*editor->saveButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves == 1; }));
    auto reader = ManagedObjectContextUtils::createContext();
    const auto stored = std::dynamic_pointer_cast<CalendarItem>(
        reader->existingObjectWithID(editor->calendarItem()->objectID()));
    ASSERT_TRUE(stored && stored->meetingNotes());
    // As HTML the invitation's brackets are escaped; as plain text they are the text.
    const QString body = stored->meetingNotes()->body();
    if (stored->meetingNotes()->bodyType() == 2) {
        EXPECT_TRUE(body.contains(u"Dial 555 0100 &lt;code 42#&gt;"_s)) << body.toStdString();
        EXPECT_FALSE(body.contains(u"<code"_s)) << body.toStdString();
    } else {
        EXPECT_TRUE(QString(body).replace(QChar(0xA0), u' ').contains(u"Dial 555 0100 <code 42#>"_s))
            << body.toStdString();
    }
}

TEST_F(EventEditorConferenceTest, OnlyTheUsersOwnConferencesOpensTheirChooserAtOnce) {
    policy = 1;
    addConference(u"Own bridge"_s, QString());
    auto editor = makeEditor();
    editor->editNewCalendarItemWithStartDate(localTime(4, 10));
    showEditor(editor);
    ASSERT_TRUE(tapShown(*window, u"ConferenceCellIdentifier"_s));
    auto* chooser = presentedChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->externalMeetingType(), kConferenceTypeCustom);
    EXPECT_EQ(uitest::visibleSheet(*window), nullptr);
}

TEST_F(EventEditorConferenceTest, RowTextFollowsTheChoiceTheLocationAndThePolicy) {
    struct Case {
        const char* name;
        int policy;
        QString location;
        std::optional<TeleconferenceData> choice;
        QString rowText;
        QString locationAfter;
    };
    const TeleconferenceData online{u"1"_s, u"100000003"_s, u"Planning"_s, QString()};
    const TeleconferenceData own{u"2"_s, u"Bridge"_s, u"Bridge"_s, QString()};
    const std::vector<Case> cases{
        {"online meeting chosen", 0, u"Room 7"_s, online, u"PLN: 100-000-003"_s, u"PLN: 100-000-003"_s},
        {"own conference chosen", 0, u"Room 7"_s, own, u"Bridge"_s, u"Room 7"_s},
        {"a meeting id in the location", 0, u"PLN 123 456 789"_s, std::nullopt, u"PLN: 123-456-789"_s,
         u"PLN 123 456 789"_s},
        {"nothing", 0, u"Room 7"_s, std::nullopt, u"None"_s, u"Room 7"_s},
        {"own only: the location's id not shown", 1, u"PLN 123 456 789"_s, std::nullopt, u"None"_s,
         u"PLN 123 456 789"_s},
        {"own only: the online meeting's label", 1, u"Room 7"_s, online, u"Planning"_s,
         u"PLN: 100-000-003"_s},
    };
    // One editor for the table: the location typed once for real, then set as its field reports it.
    auto editor = makeEditor();
    editor->editNewCalendarItemWithStartDate(localTime(5, 10));
    showEditor(editor);
    ASSERT_TRUE(typeIntoRow(*window, u"LocationCellIdentifier"_s, u"Room 7"_s));
    editor->view()->endEditing(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        policy = c.policy;
        editor->setValueForIndexPath(
            c.location, EventEditorRow::path(EventEditorRow::Location, EventEditorRow::TitleLocation));
        if (c.choice)
            editor->applyConference(c.choice);
        EXPECT_EQ(editor->conferenceDetailText(), c.rowText);
        EXPECT_EQ(conferenceRowText(), c.rowText);
        EXPECT_EQ(editor->calendarItem()->meetingLocation()->displayName(), c.locationAfter);
        // Four nils clear the choice; the location stays.
        editor->applyConference(std::nullopt);
        EXPECT_EQ(editor->teleconferenceData(), TeleconferenceData{});
        EXPECT_EQ(editor->calendarItem()->meetingLocation()->displayName(), c.locationAfter);
    }
}

TEST_F(EventEditorConferenceTest, ConferenceRowAndSheetInEveryLook) {
    for (const uitest::Look& wanted : uitest::kScreenLooks) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        auto editor = makeEditor();
        editor->editNewCalendarItemWithStartDate(localTime(6, 10));
        showEditor(editor);
        editor->applyConference(TeleconferenceData{u"1"_s, u"100000003"_s, u"Planning"_s,
                                                   u"Meeting ID: 100-000-003\nJoin from the app"_s});
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return notesText(*editor).contains(u"Join from the app"_s); }));
        // The invitation painted under the table, where the notes show on the screen (at the largest
        // text its first line starts below the part the check reads).
        window->layoutIfNeeded();
        const double notesTop =
            editor->tableView().convertRectToView(editor->tableView().bounds(), nullptr).bottom() + 8;
        if (notesTop < window->bounds().height() - 160)
            EXPECT_TRUE(uitest::waitForPaintedText(*window, notesTop));
        uitest::saveScreenshot(*window, u"event-editor-conference-row-"_s + wanted.name());
        ASSERT_TRUE(tapShown(*window, u"ConferenceCellIdentifier"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto* sheet = uitest::visibleSheet(*window);
            return sheet && sheet->alpha() == 1.0;
        }));
        uitest::saveScreenshot(*window, u"event-editor-conference-sheet-"_s + wanted.name());
        root->dismissViewControllerAnimated(false);
        navigation.reset();
    }
}
