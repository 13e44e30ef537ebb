// The conference chooser and the two meeting details screens, driven offscreen with real Qt events:
// online meetings on the python3 HTTPS stand-in of the meeting service (the vendor's service cannot be
// reached here) from the first sign-in on its real form through Add New, edit and delete, recorded
// at the stand-in; user-defined conferences kept in a real store; what Save hands back to the event.
// Screenshots of the chooser in both kinds and of both details screens.
#include "MeetingScreensSupport.h"
#include "management/credentials/SecureCredentialManager.h"
#include "meetings/CustomMeetingsController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "store/ManagedObjectCustomMeeting.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/meetings/ExternalMeetingDetailsViewControllers.h"
#include "ui/meetings/ExternalMeetingsListViewController.h"
#include "ui/meetings/TovrinAuthSettingsViewController.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

namespace conference_chooser_test {

using namespace meetingscreens;
using Model = ExternalMeetingsListModel;

namespace {
// A listed online meeting as the service reports it.
std::shared_ptr<ExternalMeeting> onlineMeeting(const QString& id, const QString& subject,
                                               const QString& type) {
    // The type text decides the section. In the cases below "Recurring" lands in section 0 and
    // "Scheduled" in section 1, so a fixture with a misspelt type would change the expected rows.
    // The JSON goes through a variant map because that is what the response object is built from.
    const QJsonObject json{{u"meetingid"_s, id}, {u"subject"_s, subject}, {u"meetingType"_s, type}};
    return std::make_shared<PLNExternalMeeting>(
        std::make_shared<TovrinPLNGetScheduledMeetingsResponse>(json.toVariantMap()));
}
} // namespace

TEST(ConferenceChooserRows, SectionsPlaceholdersMarkedRowAndWhatSaveHandsBack) {
    const auto weekly = onlineMeeting(u"111222333"_s, u"Weekly"_s, u"Recurring"_s);
    // The empty subject is deliberate: both the row text and the label handed to the event must
    // fall back to "(No subject)".
    const auto planning = onlineMeeting(u"444555666"_s, u""_s, u"Scheduled"_s);
    struct Case {
        const char* name;
        int type;
        // An empty optional stands for a list that could not be fetched, an empty vector for one
        // that was fetched and holds nothing. The first two cases expect the same rows from both.
        std::optional<std::vector<std::shared_ptr<ExternalMeeting>>> entries;
        // These counts include the placeholder. With no meetings at all an online chooser has 1
        // and 1 rows, not 0 and 0, while the user-defined kind has no second section to fill and
        // expects 0 there.
        qsizetype firstRows, secondRows;
        QStringList texts; // section 0, then section 1
        QString firstTitle, secondTitle;
    };
    // "both kinds" lists the scheduled meeting first, yet expects "Weekly" first, which shows that
    // rows are grouped by type and not by arrival. "user-defined" passes the same two meetings
    // under type 2, where the type text is ignored and both rows sit in the first section.
    const std::vector<Case> cases{
        {"no meetings",
         1,
         std::vector<std::shared_ptr<ExternalMeeting>>{},
         1,
         1,
         {u"No scheduled meetings"_s, u"No scheduled meetings"_s},
         u"RECURRING MEETINGS"_s,
         u"SCHEDULED MEETINGS"_s},
        {"a failed list",
         1,
         std::nullopt,
         1,
         1,
         {u"No scheduled meetings"_s, u"No scheduled meetings"_s},
         u"RECURRING MEETINGS"_s,
         u"SCHEDULED MEETINGS"_s},
        {"only recurring",
         1,
         std::vector{weekly},
         1,
         1,
         {u"Weekly"_s, u"No scheduled meetings"_s},
         u"RECURRING MEETINGS"_s,
         u"SCHEDULED MEETINGS"_s},
        {"both kinds",
         1,
         std::vector{planning, weekly},
         1,
         1,
         {u"Weekly"_s, u"(No subject)"_s},
         u"RECURRING MEETINGS"_s,
         u"SCHEDULED MEETINGS"_s},
        {"user-defined",
         2,
         std::vector{weekly, planning},
         2,
         0,
         {u"Weekly"_s, u"(No subject)"_s},
         u"MEETINGS"_s,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model(c.type);
        model.setEntries(c.entries);
        EXPECT_EQ(model.numberOfRows(Model::First), c.firstRows);
        EXPECT_EQ(model.numberOfRows(Model::Second), c.secondRows);
        EXPECT_EQ(model.numberOfRows(Model::AddNew), 1);
        // Both sections are flattened into one list, so a placeholder or a meeting in the wrong
        // section shows up as a difference in text or order. For "only recurring" the result is
        // "Weekly" followed by the second section's placeholder.
        QStringList texts;
        for (const qsizetype section : {qsizetype(Model::First), qsizetype(Model::Second)})
            for (qsizetype row = 0; row < model.numberOfRows(section); ++row)
                texts << model.rowText({section, row});
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(model.sectionTitle(Model::First), c.firstTitle);
        EXPECT_EQ(model.sectionTitle(Model::Second), c.secondTitle);
        // Checked inside the loop because the row for adding must be there whatever the list
        // brought, a failed fetch included.
        EXPECT_EQ(model.rowText({Model::AddNew, 0}), u"Add New"_s);
        EXPECT_EQ(model.kindAt({Model::AddNew, 0}), Model::RowKind::AddNew);
    }

    // The marked row follows the key; Save hands back the marked entry, removes the event's
    // conference of this kind when nothing is marked, and leaves the event alone with "Add New".
    Model model(1);
    model.setEntries(std::vector{planning, weekly});
    // The path is a place within a section, not an index into the vector: planning is entry 0 of
    // the input but row 0 of section 1.
    EXPECT_EQ(model.indexPathForKey(u"444555666"_s), (ui::IndexPath{1, 0}));
    EXPECT_EQ(model.indexPathForKey(u"111222333"_s), (ui::IndexPath{0, 0}));
    // A null key and an unknown key both yield no path, so an event without a conference, or with
    // one that is no longer listed, leaves the chooser unmarked.
    EXPECT_FALSE(model.indexPathForKey(QString()));
    EXPECT_FALSE(model.indexPathForKey(u"999"_s));
    // The second argument is the type of the conference the event already has. It is "2" here
    // while the model is of type 1, so a marked meeting replaces a conference of the other kind
    // and the result carries type "1".
    const auto set = model.saveResult(ui::IndexPath{1, 0}, u"2"_s);
    EXPECT_EQ(set.action, Model::SaveAction::Set);
    EXPECT_EQ(set.data.conferenceType, u"1"_s);
    EXPECT_EQ(set.data.conferenceKey, u"444555666"_s);
    EXPECT_EQ(set.data.conferenceLabel, u"(No subject)"_s);
    // The invite shows the nine digits in groups of three, 444555666 as 444-555-666, whereas
    // conferenceKey keeps the bare digits. Checking for a part leaves the rest of the wording
    // free.
    EXPECT_TRUE(set.data.conferenceInvite.contains(u"Meeting ID: 444-555-666"_s))
        << set.data.conferenceInvite.toStdString();
    EXPECT_TRUE(set.data.isPLN());
    // With nothing marked the types decide. Type "1" equals the model's own, so the event's
    // conference is cleared; type "2" belongs to the other chooser and must survive this one being
    // saved.
    EXPECT_EQ(model.saveResult(std::nullopt, u"1"_s).action, Model::SaveAction::Clear);
    EXPECT_EQ(model.saveResult(std::nullopt, u"2"_s).action, Model::SaveAction::Leave);
    // The types match here, which without a mark would mean Clear. The "Add New" path must not be
    // taken for an empty mark, or saving would drop the event's conference.
    EXPECT_EQ(model.saveResult(ui::IndexPath{Model::AddNew, 0}, u"1"_s).action, Model::SaveAction::Leave);
}

class ConferenceChooser : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        // Must come before a test opens its first web view, since the engine picks up its resolver
        // rules from the environment when it starts.
        routeStandIn();
        MeetingPeer::shared().clear();
        ASSERT_TRUE(documents.isValid());
        stack = std::make_shared<StoreStack>(documents.path());
        // The chooser is handed an account id and no store, and createContext() in the user
        // conference test takes no argument either, so the stack has to be reachable through the
        // shared instance.
        StoreStack::setSharedInstance(stack);
        context = stack->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(u"mail.example.test"_s, u"https"_s, 443,
                                                               u"me"_s, u"CORP"_s, QString(), false, context);
        ASSERT_TRUE(account);
        // Saving puts the account where a second context can find it by its id, as the user
        // conference test does. A fatal failure here makes GoogleTest skip the test body, though
        // TearDown still runs.
        ASSERT_TRUE(context->save().ok());
    }
    void TearDown() override {
        // The base class is torn down first, while the route and the shared store are still in
        // place for whatever the screens do as they go away.
        uitest::ScreenFixture::TearDown();
        MeetingPeer::unroute();
        StoreStack::setSharedInstance(nullptr);
    }

    // The chooser of the kind presented over the root, as the event editor presents it.
    std::shared_ptr<ExternalMeetingsListViewController> present(int type) {
        ExternalMeetingsListViewController::Services services;
        services.accountId = account->accountId();
        services.zulUserName = kUser;
        // Read through the fixture at the time of the call, so a test can change `reachable`
        // without building new services.
        services.networkReachable = [this] { return reachable; };
        services.trustedServiceCertificates = {MeetingPeer::shared().certificateDer()};
        auto chooser = std::make_shared<ExternalMeetingsListViewController>(type, services);
        chooser->setSetExternalMeetingSettingBlock(
            [this](const std::optional<TeleconferenceData>& conference) {
                // An empty optional is recorded too and means "remove the conference". The size of
                // the list tells whether the block was called at all, the element tells what it
                // was given.
                handedBack.push_back(conference);
            });
        // Returns a copy of the event as it is when asked. Tests fill in `event` before calling
        // present(), so that the chooser sees the subject, times and conference from the start.
        chooser->setGetExternalMeetingSettingBlock([this] { return event; });
        auto navigation = std::make_shared<AppNavigationController>(chooser);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        root->presentViewController(navigation, false);
        window->layoutIfNeeded();
        return chooser;
    }
    // True means that loading is over and the table is showing, not that the list was fetched: the
    // test without network passes through here as well and then finds placeholders. Layout runs on
    // each poll so that rows have their frames when the wait ends.
    bool waitForRows(ExternalMeetingsListViewController& chooser) {
        return testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                return !chooser.isShowingLoading() && !chooser.tableView()->isHidden();
            },
            30.0);
    }
    static std::optional<ui::IndexPath> rowWithText(ExternalMeetingsListViewController& chooser,
                                                    const QString& text) {
        // Searches the model, so rows scrolled out of view are found too, and returns the first
        // match. The "Add New" section is left out. Since equal titles cannot be told apart, tests
        // that create an entry put a time stamp in its title.
        for (const qsizetype section : {qsizetype(Model::First), qsizetype(Model::Second)})
            for (qsizetype row = 0; row < chooser.model().numberOfRows(section); ++row)
                if (chooser.model().rowText({section, row}) == text)
                    return ui::IndexPath{section, row};
        return std::nullopt;
    }
    void tapRow(ExternalMeetingsListViewController& chooser, const ui::IndexPath& path) {
        // Scrolling and layout come first so that the row has a cell on screen to tap. A failed
        // ASSERT leaves this helper, not the calling test, which then carries on to its own
        // checks.
        chooser.tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        ui::TableViewCell* cell = chooser.tableView()->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr);
        uitest::tap(*cell);
    }
    void tapInfo(ExternalMeetingsListViewController& chooser, const ui::IndexPath& path) {
        chooser.tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        // The information button shares the cell with the row's own tap target, which sets the
        // mark. The checks make sure that the button really is this cell's accessory and lies
        // within the window, so that the tap opens the details and does not toggle the mark.
        auto* cell = dynamic_cast<CheckMarkCell*>(chooser.tableView()->cellForRowAtIndexPath(path));
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->accessoryView().get(), cell->infoButton());
        const QRectF frame = cell->infoButton()->convertRectToView(cell->infoButton()->bounds(), nullptr);
        ASSERT_TRUE(window->bounds().contains(frame.center()))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        uitest::tap(*cell->infoButton());
    }
    template <typename Screen> std::shared_ptr<Screen> waitForDetails() {
        std::shared_ptr<Screen> screen;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; callers
        // assert the pointer themselves. Waiting for the view to be loaded matters because they go
        // straight to its table.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                return (screen = presentedScreen<Screen>(*root)) != nullptr && screen->isViewLoaded();
            },
            20.0));
        return screen;
    }
    // Types into the text field of a row of a details screen (it takes the keyboard by a tap).
    void typeIntoRow(ui::TableViewController& screen, const ui::IndexPath& path, const QString& text,
                     bool replace) {
        window->layoutIfNeeded();
        auto* cell =
            dynamic_cast<TextFieldValueControllerCell*>(screen.tableView()->cellForRowAtIndexPath(path));
        ASSERT_NE(cell, nullptr);
        ui::TextField* field = cell->detailTextField();
        if (!field->isFirstResponder())
            uitest::tap(*field);
        ASSERT_TRUE(testsupport::waitUntil([&] { return field->isFirstResponder(); }, 5.0));
        // Selecting the whole text first makes the typed keys overwrite it. Without this the text
        // is added to what is there, which is how the edit step turns a title into the same title
        // plus " (moved)".
        if (replace)
            QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
        uitest::typeText(field->editor(), text);
        // Comparing the end fits both modes. That the old text is gone after a replacement is
        // shown later, by the exact subject in the request or the store.
        EXPECT_TRUE(field->text().endsWith(text)) << field->text().toStdString();
    }

    // Used both as the chooser's user name and as the vault key. The two must agree, or a token
    // stored by a test would not be found by the screen.
    static inline const QString kUser = u"organizer-user"_s;
    // Declared ahead of the stack, context and account because members are destroyed in reverse
    // order: the directory is removed after those have let go of their files.
    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
    bool reachable = true;
    ConferenceEventInfo event;
    // One element per call of the chooser's set block, in call order.
    std::vector<std::optional<TeleconferenceData>> handedBack;
};

// One long scenario whose steps build on each other: the token from the sign-in carries the later
// requests, and the id given to the added meeting is what the edit and delete requests are checked
// against. Moving a step means moving those that depend on it.
TEST_F(ConferenceChooser, OnlineMeetingsSignInFirstThenAddEditDeleteAtTheServiceAndSaveHandsTheMeetingBack) {
    // Milliseconds since the epoch make the titles distinct from the seeded ones, so a row found
    // by text is the one made here.
    const QString stamp = QString::number(fnd::Date::now().msecsSinceEpoch());
    event.subject = u"Chooser event "_s + stamp;
    // The event starts in 3600 seconds and ends in 7200, which makes it one hour long and in the
    // future.
    event.start = fnd::Date::now().addingTimeInterval(3600);
    event.end = fnd::Date::now().addingTimeInterval(7200);
    auto chooser = present(kConferenceTypeOnlineMeeting);

    // No token stored: the service's sign-in page over the chooser, its form typed into for real.
    std::shared_ptr<TovrinAuthSettingsViewController> signIn;
    // Finding the screen is not enough: the fields can be typed into once the page has loaded,
    // which its heading text shows.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return (signIn = presentedScreen<TovrinAuthSettingsViewController>(*root)) != nullptr &&
                   signIn->webView()->plainText().contains(u"Sign in to your meetings"_s);
        },
        30.0));
    typeIntoField(*signIn->webView(), u"email"_s, u"organizer@meetings.test"_s);
    typeIntoField(*signIn->webView(), u"password"_s, u"correct horse"_s);
    // Counted after the typing and just before the click, so that a growing count can be put down
    // to the form being sent. clickUntil may click more than once until that happens.
    const std::size_t posted = MeetingPeer::shared().records().size();
    clickUntil(*signIn->webView(), u"#signin"_s,
               [&] { return MeetingPeer::shared().records().size() > posted; });
    ASSERT_TRUE(waitForRows(*chooser));
    // The token is in the vault under the management user; the list came with it.
    const QString token = SecureCredentialManager::plnOAuthTokenForUsername(kUser, nullptr);
    EXPECT_TRUE(token.startsWith(u"issued-"_s)) << token.toStdString();
    // Compares the header of the recorded list request with the token read back from the vault,
    // which proves that the stored token is the one in use.
    EXPECT_EQ(MeetingPeer::shared()
                  .last(u"list"_s)
                  .value(u"headers"_s)
                  .toObject()
                  .value(u"authorization"_s)
                  .toString(),
              u"OAuth oauth_token="_s + token);
    ASSERT_TRUE(rowWithText(*chooser, u"Seeded weekly sync"_s));
    EXPECT_EQ(rowWithText(*chooser, u"Seeded weekly sync"_s)->section, Model::First);
    ASSERT_TRUE(rowWithText(*chooser, u"Seeded planning"_s));
    EXPECT_EQ(rowWithText(*chooser, u"Seeded planning"_s)->section, Model::Second);
    EXPECT_FALSE(rowWithText(*chooser, u"Seeded past review"_s));

    // Add New: the details screen with the event's subject, a new title typed, recurring switched on.
    tapRow(*chooser, {Model::AddNew, 0});
    auto add = waitForDetails<PLNExternalMeetingDetailsViewController>();
    ASSERT_TRUE(add);
    EXPECT_EQ(add->title(), u"Add"_s);
    // The delete row keeps its place in the table and is hidden by a height of 0, so row paths are
    // the same when adding and when editing. The edit screen below expects a height above 0.
    EXPECT_EQ(add->tableView()
                  ->rectForRowAtIndexPath({PLNExternalMeetingDetailsViewController::Delete, 0})
                  .height(),
              0);
    const QString subject = u"Chooser meeting "_s + stamp;
    typeIntoRow(*add, {PLNExternalMeetingDetailsViewController::Title, 0}, subject, true);
    auto* recurring = dynamic_cast<SwitchValueControllerCell*>(
        add->tableView()->cellForRowAtIndexPath({PLNExternalMeetingDetailsViewController::Recurrence, 0}));
    ASSERT_NE(recurring, nullptr);
    uitest::tap(*recurring->enabledSwitch());
    EXPECT_TRUE(add->isRecurring());
    saveScreenshot(u"meeting_details_add"_s);
    tapItem(add->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !MeetingPeer::shared().last(u"create"_s).isEmpty(); }, 20.0));
    const QJsonObject created = MeetingPeer::shared().last(u"create"_s).value(u"json"_s).toObject();
    EXPECT_EQ(created.value(u"subject"_s).toString(), subject);
    EXPECT_EQ(created.value(u"meetingtype"_s).toString(), u"Recurring"_s);
    // The list again, with the new meeting.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            window->layoutIfNeeded();
            return rowWithText(*chooser, subject).has_value();
        },
        30.0));
    // Looked up after the reload, because the new meeting's position depends on the list that came
    // back. The id is kept separately, since the title is about to change and could no longer
    // identify the meeting.
    const ui::IndexPath newRow = *rowWithText(*chooser, subject);
    const QString newId = chooser->model().entryAt(newRow)->idKey();

    // Its information button: the details screen for editing, then Delete Meeting confirmed.
    tapInfo(*chooser, newRow);
    auto edit = waitForDetails<PLNExternalMeetingDetailsViewController>();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->title(), u"Edit"_s);
    EXPECT_EQ(edit->meetingId(), newId);
    EXPECT_GT(edit->tableView()
                  ->rectForRowAtIndexPath({PLNExternalMeetingDetailsViewController::Delete, 0})
                  .height(),
              0);
    saveScreenshot(u"meeting_details_edit"_s);
    // A changed title is sent with the meeting's own times.
    typeIntoRow(*edit, {PLNExternalMeetingDetailsViewController::Title, 0}, u" (moved)"_s, false);
    tapItem(edit->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !MeetingPeer::shared().last(u"update"_s).isEmpty(); }, 20.0));
    const QJsonObject updated = MeetingPeer::shared().last(u"update"_s);
    // The meeting is named by the end of the request path and the new title travels in the body,
    // so both are checked to be sure that the right meeting was changed.
    EXPECT_TRUE(updated.value(u"path"_s).toString().endsWith(newId));
    EXPECT_EQ(updated.value(u"json"_s).toObject().value(u"subject"_s).toString(), subject + u" (moved)"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            window->layoutIfNeeded();
            return rowWithText(*chooser, subject + u" (moved)"_s).has_value();
        },
        30.0));

    tapInfo(*chooser, *rowWithText(*chooser, subject + u" (moved)"_s));
    auto doomed = waitForDetails<PLNExternalMeetingDetailsViewController>();
    ASSERT_TRUE(doomed);
    window->layoutIfNeeded();
    // Tapping the row brings up a confirmation sheet; the request is awaited after its "Delete
    // Meeting" row has been tapped.
    uitest::tap(
        *doomed->tableView()->cellForRowAtIndexPath({PLNExternalMeetingDetailsViewController::Delete, 0}));
    ASSERT_TRUE(tapSheetRow(*window, u"Delete Meeting"_s));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !MeetingPeer::shared().last(u"delete"_s).isEmpty(); }, 20.0));
    EXPECT_TRUE(MeetingPeer::shared().last(u"delete"_s).value(u"path"_s).toString().endsWith(newId));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            window->layoutIfNeeded();
            // A row missing while the list is still loading would prove nothing, so the loading
            // state must have ended as well.
            return !chooser->isShowingLoading() && !rowWithText(*chooser, subject + u" (moved)"_s);
        },
        30.0));

    // A refused operation says so (and, without network, says that instead).
    MeetingPeer::shared().setPlan(
        {{u"create"_s, QJsonObject{{u"json"_s, QJsonObject{{u"err"_s, u"ServerUnavailable"_s}}}}}});
    tapRow(*chooser, {Model::AddNew, 0});
    auto refused = waitForDetails<PLNExternalMeetingDetailsViewController>();
    ASSERT_TRUE(refused);
    // The form is sent as it opened. The planned answer sets no HTTP status and carries an "err"
    // value in its JSON, so the failure has to be recognised from the body.
    tapItem(refused->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(testsupport::waitUntil([] { return !ui::AlertView::visibleAlertViews().empty(); }, 20.0));
    EXPECT_EQ(ui::AlertView::visibleAlertViews().front()->title(),
              u"Sorry, Teku Mail Could Not Create Your Meeting"_s);
    // Closed before going on, since later steps tap screens beneath it.
    ui::AlertView::visibleAlertViews().front()->dismissWithClickedButtonIndex(0, false);
    MeetingPeer::shared().setPlan({});

    // Mark the planning meeting, Save: the event gets its four values.
    ASSERT_TRUE(waitForRows(*chooser));
    tapRow(*chooser, *rowWithText(*chooser, u"Seeded planning"_s));
    EXPECT_EQ(chooser->meetingId(), u"100000003"_s);
    saveScreenshot(u"conference_chooser_online_marked"_s);
    tapItem(chooser->navigationItem().rightBarButtonItem());
    // Exactly one call also shows that adding, editing, deleting and the refused attempt handed
    // nothing to the event; Save on the chooser does that.
    ASSERT_EQ(handedBack.size(), 1u);
    ASSERT_TRUE(handedBack[0]);
    EXPECT_EQ(handedBack[0]->conferenceType, u"1"_s);
    EXPECT_EQ(handedBack[0]->conferenceKey, u"100000003"_s);
    EXPECT_EQ(handedBack[0]->conferenceLabel, u"Seeded planning"_s);
    EXPECT_TRUE(handedBack[0]->conferenceInvite.contains(u"Meeting ID: 100-000-003"_s));
    // Save closes the chooser too, which leaves the root with nothing presented over it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }, 10.0));
}

TEST_F(ConferenceChooser, ReopenedWithTheEventsMeetingMarkedAndUnmarkingRemovesIt) {
    // With a token already in the vault the list loads without the sign-in page.
    ASSERT_TRUE(SecureCredentialManager::setPLNOAuthAccessToken(meetingpeer::kSeededToken, kUser, nullptr));
    // The order is type, key, label, invite. The key is what finds the row to mark, and it has to
    // be set before present() because the chooser asks for the event.
    event.conference = {u"1"_s, u"100000001"_s, u"Seeded weekly sync"_s, u"invite"_s};
    auto chooser = present(kConferenceTypeOnlineMeeting);
    ASSERT_TRUE(waitForRows(*chooser));
    EXPECT_EQ(chooser->tableView()->indexPathForSelectedRow(),
              rowWithText(*chooser, u"Seeded weekly sync"_s));
    // A tap on the marked meeting unmarks it; Save removes the event's online meeting.
    tapRow(*chooser, *rowWithText(*chooser, u"Seeded weekly sync"_s));
    EXPECT_FALSE(chooser->tableView()->indexPathForSelectedRow());
    EXPECT_TRUE(chooser->meetingId().isEmpty());
    tapItem(chooser->navigationItem().rightBarButtonItem());
    ASSERT_EQ(handedBack.size(), 1u);
    // The element exists but is empty: the block was called with "no conference". A chooser that
    // left the event alone is a different outcome from this one.
    EXPECT_FALSE(handedBack[0]);

    // A failed list without network: the network alert, the placeholder rows.
    reachable = false;
    MeetingPeer::shared().setPlan({{u"list"_s, QJsonObject{{u"status"_s, 500}}}});
    auto offline = present(kConferenceTypeOnlineMeeting);
    ASSERT_TRUE(waitForRows(*offline));
    ASSERT_TRUE(testsupport::waitUntil([] { return !ui::AlertView::visibleAlertViews().empty(); }, 10.0));
    // The wording of the network alert is left open; what counts is that it differs from the title
    // used for a failed list.
    EXPECT_NE(ui::AlertView::visibleAlertViews().front()->title(),
              u"Sorry, Teku Mail Could Not Retrieve Your Meetings"_s);
    ui::AlertView::visibleAlertViews().front()->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(offline->model().kindAt({Model::First, 0}), Model::RowKind::Placeholder);
}

TEST_F(ConferenceChooser, UserConferencesAreKeptInTheStoreAndTheMarkedOneIsHandedBack) {
    const QString title = u"Bridge "_s + QString::number(fnd::Date::now().msecsSinceEpoch());
    auto chooser = present(kConferenceTypeCustom);
    ASSERT_TRUE(waitForRows(*chooser));
    EXPECT_EQ(chooser->model().sectionTitle(Model::First), u"MEETINGS"_s);
    // Zero rows, not a placeholder row, because user-defined conferences are shown in a single
    // section.
    EXPECT_EQ(chooser->model().numberOfRows(Model::Second), 0);

    tapRow(*chooser, {Model::AddNew, 0});
    auto add = waitForDetails<CustomExternalMeetingDetailsViewController>();
    ASSERT_TRUE(add);
    EXPECT_EQ(add->title(), u"Add"_s);
    // A new user-defined conference starts with this fixed title, unlike the online form, which
    // takes over the event's subject. It is therefore replaced when the test types its own.
    EXPECT_EQ(add->subject(), u"Teku Mail Custom Conference"_s);
    typeIntoRow(*add, {CustomExternalMeetingDetailsViewController::Title, 0}, title, true);
    window->layoutIfNeeded();
    // The details row holds a multi-line text view in another cell class, so typeIntoRow, which
    // expects a text field cell, cannot be used on it.
    auto* detailsCell = dynamic_cast<TextViewValueControllerCell*>(
        add->tableView()->cellForRowAtIndexPath({CustomExternalMeetingDetailsViewController::Details, 0}));
    ASSERT_NE(detailsCell, nullptr);
    uitest::tap(*detailsCell->detailTextView());
    uitest::typeText(detailsCell->detailTextView()->editor(), u"Dial 555 0100, code 42#"_s);
    saveScreenshot(u"custom_conference_details_add"_s);
    tapItem(add->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            window->layoutIfNeeded();
            return rowWithText(*chooser, title).has_value();
        },
        20.0));

    // In the store, as another context reads it.
    auto reader = ManagedObjectContextUtils::createContext();
    // The account is fetched again through the second context, so that the lookup does not lean on
    // objects held by the fixture's own context. One match for title and details together means
    // the conference was stored once.
    auto stored = TKExchangeAccount::findWithAccountId(account->accountId(), reader);
    ASSERT_TRUE(stored);
    const auto found = stored->customMeetingsWithTitle(title, u"Dial 555 0100, code 42#"_s);
    EXPECT_EQ(found.size(), 1u);

    tapRow(*chooser, *rowWithText(*chooser, title));
    saveScreenshot(u"conference_chooser_custom_marked"_s);
    tapItem(chooser->navigationItem().rightBarButtonItem());
    ASSERT_EQ(handedBack.size(), 1u);
    ASSERT_TRUE(handedBack[0]);
    // A user-defined conference has no id from a service, so its title serves as both key and
    // label, and the typed details become the invite.
    EXPECT_EQ(*handedBack[0], (TeleconferenceData{u"2"_s, title, title, u"Dial 555 0100, code 42#"_s}));
}

// Walks through the chooser and details screens once per look for the screenshots. Nothing is
// saved on the way, so each pass begins with the same meetings and an unchanged event.
TEST_F(ConferenceChooser, TheChooserAndTheDetailsScreensInEveryLook) {
    ASSERT_TRUE(SecureCredentialManager::setPLNOAuthAccessToken(meetingpeer::kSeededToken, kUser, nullptr));
    event.conference = {u"1"_s, u"100000003"_s, u"Seeded planning"_s, QString()};
    for (const uitest::Look& wanted : uitest::kScreenLooks) {
        // Set before anything is presented, so that the screens are built in the wanted look.
        useLook(wanted);
        auto chooser = present(kConferenceTypeOnlineMeeting);
        ASSERT_TRUE(waitForRows(*chooser));
        saveScreenshot(u"conference_chooser_online_"_s + wanted.name());
        tapInfo(*chooser, *rowWithText(*chooser, u"Seeded planning"_s));
        auto edit = waitForDetails<PLNExternalMeetingDetailsViewController>();
        ASSERT_TRUE(edit);
        saveScreenshot(u"meeting_details_edit_"_s + wanted.name());
        tapItem(edit->navigationItem().leftBarButtonItem());
        // The details screen must be gone before the chooser is dismissed. The chooser in turn is
        // dismissed without animation, so the root is free for the next one.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !presentedScreen<PLNExternalMeetingDetailsViewController>(*root); }, 10.0));
        root->dismissViewControllerAnimated(false);

        auto custom = present(kConferenceTypeCustom);
        ASSERT_TRUE(waitForRows(*custom));
        tapRow(*custom, {Model::AddNew, 0});
        auto add = waitForDetails<CustomExternalMeetingDetailsViewController>();
        ASSERT_TRUE(add);
        saveScreenshot(u"custom_conference_details_"_s + wanted.name());
        tapItem(add->navigationItem().leftBarButtonItem());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !presentedScreen<CustomExternalMeetingDetailsViewController>(*root); }, 10.0));
        // Taken after the details were cancelled, so the list pictured holds no conference from
        // this test.
        saveScreenshot(u"conference_chooser_custom_"_s + wanted.name());
        root->dismissViewControllerAnimated(false);
    }
}

} // namespace conference_chooser_test
