// The out-of-office screens driven with real taps, keys and the date picker's wheel, their Set
// checked where the server receives it. The real server keeps no out-of-office state (its Settings
// answers status 1 and keeps nothing), so the Settings replies are played by the scripted
// ActiveSync stand-in and the recorded request is decoded by libwbxml2's wbxml2xml. Validation
// alerts and refused replies keep the screen open with its working copy; screenshots of each
// screen, the picker shown, in the four looks (right to left, each reply line starts at its own
// direction's edge, inside the screen).
#include "ControllerTestSupport.h"
#include "ScreenHarness.h"
#include "StubTestSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/OutOfOfficeWrapper.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "ui/settings/OutOfOfficeReplyViewControllers.h"
#include "ui/settings/OutOfOfficeTimeDurationController.h"
#include "ui/settings/OutOfOfficeViewController.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/SettingsCells.h"
#include "util/DateDovoAdditions.h"

#include <QtCore/QTimeZone>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>

namespace out_of_office_stub_test {

using namespace Qt::StringLiterals;

namespace {

// Builds one reply message for a single audience: 0 inside, 1 known outside senders, 2 unknown
// ones. Another number would set none of the three flags, leaving a message that applies to
// nobody.
std::shared_ptr<SettingsOofMessage> message(int audience, bool enabled, const QString& text) {
    auto made = std::make_shared<SettingsOofMessage>();
    made->appliesToInternal = audience == 0;
    made->appliesToExternalKnown = audience == 1;
    made->appliesToExternalUnknown = audience == 2;
    // The enabled field is a number, so the bool is turned into 1 or 0 by hand.
    made->enabled = enabled ? 1 : 0;
    made->replyMessage = text;
    made->bodyType = u"TEXT"_s;
    return made;
}

// The settings as a Get could have read them: replies off, no messages enabled.
OutOfOfficeWrapper settingsOff(const QString& internalText = {}) {
    // All three audiences get a message even though none is enabled, so a test can enable one and
    // find its message already there. Only the inside text can be preset; both outside texts start
    // empty.
    SettingsOofCore element;
    element.oofState = 0;
    element.addOofMessage(message(0, false, internalText));
    element.addOofMessage(message(1, false, {}));
    element.addOofMessage(message(2, false, {}));
    return OutOfOfficeWrapper(element);
}

// The two statuses are separate: the first belongs to the whole Settings command, the second to
// its out-of-office block. A save succeeds with (1, 1), while (1, 2) and (2, 1) each refuse it at
// a different level.
easstub::Reply setReply(int status, int oofStatus) {
    return controllertestsupport::wbxmlTemplateReply(
        u"Settings"_s, u"ui/settings/oof-set-reply.xml"_s,
        {{u"STATUS"_s, QString::number(status)}, {u"OOF_STATUS"_s, QString::number(oofStatus)}});
}

// Several views can carry the same identifier, some of them hidden, so the first one visible
// within the window is taken. Layout runs first so that pending changes are in place. Null means
// that no visible view matched.
template <class T = ui::View> T* shownNamed(ui::Window& window, const QString& identifier) {
    window.layoutIfNeeded();
    for (T* found : window.findChildren<T*>(identifier))
        if (found->isVisibleTo(&window))
            return found;
    return nullptr;
}

// The tap goes to the view the item has in the bar, so the item must already be shown there. An
// ASSERT here only leaves this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the test too.
void tapItem(const std::shared_ptr<ui::BarButtonItem>& item) {
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->barView());
    uitest::tap(*item->barView());
}

// Waits until no animation runs, then drains the main queue, since the end of a transition can
// leave work queued there. Checks made before this could still see the screen that is leaving.
void settle() {
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
    testsupport::drainMainQueue();
}

// Joins each visible alert as "title|message", so one comparison covers the number of alerts,
// their order and both texts. An alert without a message ends in the bar, as in "Failed to save
// Out of Office settings|".
QStringList alertTexts() {
    QStringList texts;
    for (const auto& alert : ui::AlertView::visibleAlertViews())
        texts.append(alert->title() + u"|"_s + alert->message());
    return texts;
}

void dismissAlerts() {
    // Answers with the alert's own cancel index, so no other button's action is chosen.
    for (const auto& alert : ui::AlertView::visibleAlertViews())
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
}

} // namespace

// Fixture with a logged-on account, a window and an empty root controller from which the screens
// are presented. Once a screen has closed, the root presents nothing, which is how the tests see
// that a save has finished.
class OutOfOfficeScreens : public controllertestsupport::ControllerTest {
protected:
    void SetUp() override {
        controllertestsupport::ControllerTest::SetUp();
        // A fatal failure inside makeAccount ends SetUp here, so logOn and makeWindow never run
        // without an account.
        ASSERT_NO_FATAL_FAILURE(makeAccount());
        logOn();
        makeWindow(QSizeF(375, 667));
    }
    void TearDown() override {
        // Alerts go first, then the presented screens, then the look, and the root and window
        // last, so nothing on display outlives what it is shown on.
        dismissAlerts();
        // GoogleTest runs TearDown even when SetUp stopped early, and root is then still null.
        if (root)
            root->dismissViewControllerAnimated(false);
        look.reset();
        root.reset();
        window.reset();
        // Events still queued by the closing screens are delivered before the base class takes
        // down its own state.
        QCoreApplication::sendPostedEvents();
        controllertestsupport::ControllerTest::TearDown();
    }
    // Replaces both window and root, so pointers to views of the previous window must not be used
    // after this call.
    void makeWindow(const QSizeF& size) {
        window = std::make_shared<ui::Window>(QRectF(QPointF(), size));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void useLook(const uitest::Look& wanted) {
        // The previous look is undone before the next one is set up, so the two never overlap. The
        // window is made afterwards, so it is built under the new look and at that look's screen
        // size.
        look.reset();
        look.emplace(wanted);
        makeWindow(wanted.screenSize());
    }
    // Presents the screen on root and returns once it is at rest. The save callback stores the
    // settings it receives in reported, which therefore stays empty until a save succeeds.
    std::shared_ptr<OutOfOfficeViewController> open(const OutOfOfficeWrapper& settings) {
        auto screen = presentOutOfOfficeScreen(
            *root, accountId, settings, [this](const OutOfOfficeWrapper& saved) { reported.emplace(saved); },
            ASController::sharedInstance());
        settle();
        return screen;
    }
    // The screen on top of the window's presentation chain, as the type asked for.
    template <class T> std::shared_ptr<T> top() {
        ui::ViewController* shown = root->topmostViewController();
        // The cast gives null when another kind of screen is on top, so a test learns from one
        // call both that a screen opened and that it is the expected one.
        return shown ? std::dynamic_pointer_cast<T>(shown->shared_from_this()) : nullptr;
    }
    void tapRow(ui::TableViewController& screen, qsizetype section, qsizetype row) {
        ui::TableView* table = screen.tableView();
        // The row is scrolled in and laid out before its cell is asked for, because the tap needs
        // a real cell at its final place. On small screens the lower sections may start out of
        // view.
        table->scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::None, false);
        window->layoutIfNeeded();
        ui::TableViewCell* cell = table->cellForRowAtIndexPath({section, row});
        ASSERT_NE(cell, nullptr) << section << ":" << row;
        uitest::tap(*cell);
        settle();
    }
    // Expects the switch in row 0 of the section, and unlike tapRow does not scroll, so that row
    // must already be showing.
    void tapSwitch(ui::TableViewController& screen, qsizetype section = 0) {
        auto* cell = dynamic_cast<SwitchCell*>(screen.tableView()->cellForRowAtIndexPath({section, 0}));
        ASSERT_NE(cell, nullptr);
        uitest::tap(*cell->enabledSwitch());
        settle();
    }
    void typeReply(OutOfOfficeReplyViewController& screen, const QString& text) {
        ASSERT_TRUE(screen.messageTextView());
        uitest::tap(*screen.messageTextView());
        // Selecting everything makes the typed text replace the stored reply instead of being
        // added to it: "old" becomes "Back on Monday.", not a mix of both.
        screen.messageTextView()->editor()->selectAll();
        uitest::typeText(screen.messageTextView()->editor(), text);
    }

    void saveScreenshot(const QString& name) { uitest::saveScreenshot(*window, name); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::optional<uitest::LookSetUp> look;
    // Empty until the save callback runs, so has_value() doubles as the signal that the save is
    // complete.
    std::optional<OutOfOfficeWrapper> reported;
};

TEST_F(OutOfOfficeScreens, EditsWithTapsKeysAndThePickerSendOneSetWithStateTimesAndThreeMessages) {
    // The preset inside text lets the test tell later that the stored reply is shown and then
    // replaced.
    auto screen = open(settingsOff(u"old"_s));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 1);
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem()->isEnabled()) << "Save waits for a change";

    ASSERT_NO_FATAL_FAILURE(tapSwitch(*screen));
    EXPECT_EQ(screen->oooSettings().state, 1u);
    // With replies on, two sections join the switch: section 1 holds the inside (row 0) and
    // outside (row 1) replies, section 2 the time range. The row taps below rely on these
    // positions.
    EXPECT_EQ(screen->tableView()->numberOfSections(), 3);
    EXPECT_TRUE(screen->navigationItem().rightBarButtonItem()->isEnabled());

    // Inside: switch on, the stored text replaced by typing, Save.
    ASSERT_NO_FATAL_FAILURE(tapRow(*screen, 1, 0));
    auto inside = top<OutOfOfficeInsideOrgViewController>();
    ASSERT_TRUE(inside);
    ASSERT_NO_FATAL_FAILURE(tapSwitch(*inside));
    // The message was disabled but its text was kept, so switching it on brings the old reply
    // back.
    EXPECT_EQ(inside->messageTextView()->text(), u"old"_s);
    ASSERT_NO_FATAL_FAILURE(typeReply(*inside, u"Back on Monday."_s));
    saveScreenshot(u"out-of-office-inside"_s);
    ASSERT_NO_FATAL_FAILURE(tapItem(inside->navigationItem().rightBarButtonItem()));
    settle();
    // Getting the very same screen object back shows that the inside screen has closed and that
    // its result went into the existing working copy.
    EXPECT_EQ(top<OutOfOfficeViewController>(), screen);
    EXPECT_TRUE(screen->oooSettings().internalOn());
    EXPECT_EQ(screen->oooSettings().internalReplyMessage(), u"Back on Monday."_s);

    // Outside: switch on checks "My Contacts Only"; "Anyone" turns both on.
    ASSERT_NO_FATAL_FAILURE(tapRow(*screen, 1, 1));
    auto outside = top<OutOfOfficeOutsideOrgViewController>();
    ASSERT_TRUE(outside);
    ASSERT_NO_FATAL_FAILURE(tapSwitch(*outside));
    EXPECT_TRUE(outside->oooSettings().isExternalKnownEnabled());
    EXPECT_FALSE(outside->oooSettings().isExternalUnknownEnabled());
    EXPECT_EQ(outside->tableView()->cellForRowAtIndexPath({1, 0})->accessoryType(),
              ui::TableViewCellAccessoryType::Checkmark);
    ASSERT_NO_FATAL_FAILURE(tapRow(*outside, 1, 1));
    EXPECT_TRUE(outside->oooSettings().isExternalUnknownEnabled());
    EXPECT_EQ(outside->tableView()->cellForRowAtIndexPath({1, 1})->accessoryType(),
              ui::TableViewCellAccessoryType::Checkmark);
    // The checkmark moves although both outside audiences are now on: the two rows are one choice,
    // and "Anyone" includes the contacts.
    EXPECT_EQ(outside->tableView()->cellForRowAtIndexPath({1, 0})->accessoryType(),
              ui::TableViewCellAccessoryType::None);
    ASSERT_NO_FATAL_FAILURE(typeReply(*outside, u"  I am away.  "_s));
    saveScreenshot(u"out-of-office-outside"_s);
    ASSERT_NO_FATAL_FAILURE(tapItem(outside->navigationItem().rightBarButtonItem()));
    settle();
    EXPECT_EQ(screen->oooSettings().externalKnownText(), u"I am away."_s);
    EXPECT_EQ(screen->oooSettings().externalUnknownText(), u"I am away."_s);

    // Time range: "Specify Days", then the end moved two days on by turning the picker's wheel.
    ASSERT_NO_FATAL_FAILURE(tapRow(*screen, 2, 0));
    auto range = top<OutOfOfficeTimeDurationController>();
    ASSERT_TRUE(range);
    ASSERT_NO_FATAL_FAILURE(tapSwitch(*range));
    // The second section appears only with the switch on; its row 0 is the start and row 1 the
    // end.
    EXPECT_EQ(range->tableView()->numberOfSections(), 2);
    ASSERT_NO_FATAL_FAILURE(tapRow(*range, 1, 1));
    EXPECT_TRUE(range->isShowingDatePicker());
    ui::DatePicker* picker = range->datePicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->minimumDate()) << "the end offers no date before now";
    // Taken before the wheel turns, so the check below measures only the change made by the drag.
    const fnd::Date endBefore = range->endDate();
    ui::View* dateWheel = nullptr;
    // The wheel is looked up by its identifier, so the test does not depend on the order of the
    // picker's columns.
    for (qsizetype c = 0; c < picker->pickerView()->numberOfComponents(); ++c)
        if (picker->pickerView()->wheelForComponent(c)->accessibilityIdentifier() == u"DatePickerDateWheel"_s)
            dateWheel = picker->pickerView()->wheelForComponent(c);
    ASSERT_NE(dateWheel, nullptr);
    // The finger works on the window, so the wheel's centre is converted out of the wheel's own
    // coordinates.
    const QPointF from = dateWheel->convertPointToView(dateWheel->bounds().center(), nullptr);
    {
        uitest::Finger finger(*window, from);
        // Dragging up by two row heights brings up the row two places further down, which is the
        // date two days later.
        finger.moveTo(from - QPointF(0, 2 * ui::PickerView::kDefaultRowHeight), 6, 16);
        // Moves Qt Test's mouse clock on by 150 ms while the finger still exists, so the next
        // event stamped from it falls well after the last move.
        QTest::lastMouseTimestamp += 150;
    }
    settle();
    // Two days are 172800 seconds. The hour of tolerance lets a clock change in between pass,
    // which would give 169200 or 176400.
    EXPECT_NEAR(range->endDate().timeIntervalSinceDate(endBefore), 2 * 86400.0, 3600.0);
    saveScreenshot(u"out-of-office-time-range-picker"_s);
    ASSERT_NO_FATAL_FAILURE(tapItem(range->navigationItem().rightBarButtonItem()));
    settle();
    // State 2 stands for replies within a time range, where the plain switch gave 1. Both times
    // must be set in this state, so they are read below without a check.
    EXPECT_EQ(screen->oooSettings().state, 2u);
    const fnd::Date start = *screen->oooSettings().startTime;
    const fnd::Date end = *screen->oooSettings().endTime;
    saveScreenshot(u"out-of-office-main"_s);

    // Save: one Settings command; the screen goes and the caller hears the copy.
    easstub::enqueue(setReply(1, 1));
    // The reply was queued before this tap, so it is already waiting when the command arrives. The
    // callback runs only after that reply, hence the wait.
    ASSERT_NO_FATAL_FAILURE(tapItem(screen->navigationItem().rightBarButtonItem()));
    ASSERT_TRUE(testsupport::waitUntil([this] { return reported.has_value(); }, 15));
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(alertTexts().isEmpty()) << alertTexts().join(u"; "_s).toStdString();
    EXPECT_EQ(reported->state, 2u);

    const auto sets = controllertestsupport::received(u"Settings"_s);
    ASSERT_EQ(sets.size(), 1u);
    // The body is compared after decoding from WBXML, so the checks cover what was really sent and
    // not the screen's own copy.
    const QString xml = wbxmlToXmlOrEmpty(sets[0].body);
    ASSERT_FALSE(xml.isEmpty());
    // Formats in UTC down to whole seconds. The searches below leave out the closing tag, so a
    // fraction or zone mark after the seconds does not matter.
    const auto utc = [](fnd::Date date) {
        return QDateTime::fromMSecsSinceEpoch(date.msecsSinceEpoch(), Qt::UTC)
            .toString(u"yyyy-MM-ddTHH:mm:ss"_s);
    };
    EXPECT_TRUE(xml.contains(u"<OofState>2</OofState>"_s)) << xml.toStdString();
    EXPECT_TRUE(xml.contains(u"<StartTime>"_s + utc(start))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(u"<EndTime>"_s + utc(end))) << xml.toStdString();
    EXPECT_EQ(xml.count(u"<OofMessage>"_s), 3) << xml.toStdString();
    EXPECT_TRUE(xml.contains(u"<ReplyMessage>Back on Monday.</ReplyMessage>"_s)) << xml.toStdString();
    // Two copies are expected because known and unknown senders each have their own message with
    // the same text; the inside reply is the third message.
    EXPECT_EQ(xml.count(u"<ReplyMessage>I am away.</ReplyMessage>"_s), 2) << xml.toStdString();
    // None of these names is contained in another, so each search can only be met by its own tag.
    for (const QString& tag :
         {u"AppliesToInternal"_s, u"AppliesToExternalKnown"_s, u"AppliesToExternalUnknown"_s})
        EXPECT_TRUE(xml.contains(tag)) << tag.toStdString();
}

TEST_F(OutOfOfficeScreens, RefusedRepliesAndBadInputKeepTheScreenAndItsCopyWithAnAlert) {
    // One way for a save to fail. The edit runs on settings that would otherwise be valid, so the
    // expected alert can come only from that edit or from the scripted reply.
    struct Case {
        const char* name;
        std::function<void(OutOfOfficeWrapper&)> edit;
        std::optional<easstub::Reply> reply; // nothing: no command may go out
        QString alert;
    };
    const std::vector<Case> cases = {
        {"oof block refused", [](OutOfOfficeWrapper&) {}, setReply(1, 2),
         u"Failed to save Out of Office settings|"_s},
        {"command refused", [](OutOfOfficeWrapper&) {}, setReply(2, 1),
         u"Failed to save Out of Office settings|"_s},
        {"server error", [](OutOfOfficeWrapper&) {}, controllertestsupport::httpReply(u"Settings"_s, 500, {}),
         u"Failed to save Out of Office settings|"_s},
        {"no audience",
         [](OutOfOfficeWrapper& s) { s.setExternalEnabled(false), s.setInternalReplyMessageEnabled(false); },
         std::nullopt,
         u"Select Recipients|Please select recipients for your reply message (Inside My Organization or Outside My Organization)."_s},
        {"inside text of spaces", [](OutOfOfficeWrapper& s) { s.setInternalMessageToText(u"  \n "_s); },
         std::nullopt, u"Teku Mail|Please enter a reply message for Inside My Organization."_s},
        {"outside text empty",
         [](OutOfOfficeWrapper& s) {
             // The inside reply stays enabled with its text, so only the empty outside text can
             // stop this save.
             s.setExternalKnownMessageEnabled(true);
             s.setExternalMessagesToText({});
         },
         std::nullopt, u"Teku Mail|Please enter your reply message for Outside My Organization."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::reset();
        reported.reset();
        auto settings = settingsOff(u"Away."_s);
        // Together with the text "Away." this makes a complete setting that would pass validation;
        // the case's edit then breaks it or leaves it alone.
        settings.setInternalReplyMessageEnabled(true);
        c.edit(settings);
        auto screen = open(settings);
        ASSERT_NO_FATAL_FAILURE(tapSwitch(*screen)); // replies on: state 1
        if (c.reply)
            easstub::enqueue(*c.reply);
        ASSERT_NO_FATAL_FAILURE(tapItem(screen->navigationItem().rightBarButtonItem()));
        // A refusal from the server arrives some time after the tap, so the alert is waited for.
        // Cases stopped by validation go through the same wait.
        ASSERT_TRUE(testsupport::waitUntil([] { return !ui::AlertView::visibleAlertViews().empty(); }, 15));
        EXPECT_EQ(alertTexts(), QStringList{c.alert});
        // A validation failure must stop the save before anything is sent, so zero requests are
        // expected there and exactly one where a reply was scripted.
        EXPECT_EQ(controllertestsupport::received(u"Settings"_s).size(), c.reply ? 1u : 0u);
        EXPECT_FALSE(reported.has_value());
        // The screen sits in a navigation controller of its own, and that controller is what root
        // presents.
        EXPECT_EQ(root->presentedViewController(), screen->navigationController()) << "the screen stays open";
        EXPECT_TRUE(screen->navigationItem().rightBarButtonItem()->isEnabled()) << "Save can be tapped again";
        EXPECT_TRUE(screen->tableView()->isUserInteractionEnabled());
        EXPECT_TRUE(screen->navigationItem().leftBarButtonItem()->isEnabled());
        // The alert and the screen are cleared away so that root is free to present the next
        // case's screen.
        dismissAlerts();
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(OutOfOfficeScreens, SubScreensCancelledChangeNothingAndTheRangeRulesHold) {
    // No inside text is stored here, so switching the inside reply on leaves it without a message
    // to send.
    auto screen = open(settingsOff());
    ASSERT_NO_FATAL_FAILURE(tapSwitch(*screen));
    ASSERT_NO_FATAL_FAILURE(tapRow(*screen, 1, 0));
    auto inside = top<OutOfOfficeInsideOrgViewController>();
    ASSERT_TRUE(inside);
    ASSERT_NO_FATAL_FAILURE(tapSwitch(*inside));
    // Switch on with no text: Save refused with the reply alert; Cancel leaves no trace.
    ASSERT_NO_FATAL_FAILURE(tapItem(inside->navigationItem().rightBarButtonItem()));
    EXPECT_EQ(alertTexts(), QStringList{u"Teku Mail|Please enter your reply message."_s});
    // The alert has to go before Cancel is tapped, as it would otherwise still cover the screen.
    dismissAlerts();
    ASSERT_NO_FATAL_FAILURE(tapItem(inside->navigationItem().leftBarButtonItem()));
    settle();
    // The inside screen had its switch on when it was cancelled. The main screen's settings are
    // still off, so the edit was made on a separate copy that only Save hands back.
    EXPECT_FALSE(screen->oooSettings().internalOn());

    // Picking an end before the start makes it the start plus one day; a start after the end
    // moves the end along.
    auto made = std::make_shared<OutOfOfficeTimeDurationController>(
        screen->oooSettings(), OutOfOfficeTimeDurationController::SaveCallback());
    OutOfOfficeTimeDurationController& range = *made;
    // This controller is driven directly and never presented, so its view is loaded by hand before
    // a row is selected.
    range.view();
    const fnd::Date start = range.startDate();
    range.didSelectRowAtIndexPath(*range.tableView(), {1, 1});
    // Asks for an end one hour before the start. If the picker accepted it, the difference would
    // be -3600 and fail the bound of -1800, which leaves room only for rounding to a 30-minute
    // step.
    range.datePicker()->setDate(start.addingTimeInterval(-3600));
    EXPECT_GE(range.datePicker()->date().timeIntervalSinceDate(start), -1800)
        << "held at the start (30-minute steps)";
    // The test sets the date in code and then calls this handler itself, standing in for the
    // picker reporting a choice.
    range.onDateSelected();
    EXPECT_GT(range.endDate().timeIntervalSinceDate(start), 0) << "never an end before the start";
    range.didSelectRowAtIndexPath(*range.tableView(), {1, 0});
    // Three days past the current end puts the new start after it, which forces the end to move.
    range.datePicker()->setDate(range.endDate().addingTimeInterval(86400 * 3));
    const fnd::Date later = range.datePicker()->date(); // on the picker's 30-minute steps
    range.onDateSelected();
    EXPECT_EQ(range.startDate(), later);
    // The new end is counted as one calendar day and not as 86400 seconds, since a local day with
    // a clock change is an hour shorter or longer.
    EXPECT_EQ(range.endDate(), *DateDovoAdditions::dateByAddingDaysInLocalCalendar(later, 1));

    // An ended range cannot be saved: the alert, nothing reported, the screen stays.
    const auto now = fnd::Date::now();
    // Runs from two hours ago to one hour ago. Start and end are in the right order, so only the
    // end lying in the past can cause the refusal.
    auto ended = settingsOff();
    ended.state = 2;
    ended.startTime = now.addingTimeInterval(-7200);
    ended.endTime = now.addingTimeInterval(-3600);
    bool rangeReported = false;
    auto endedRange = std::make_shared<OutOfOfficeTimeDurationController>(
        ended, [&rangeReported](const OutOfOfficeWrapper&) { rangeReported = true; });
    // Presented on top of the main screen, so the check below can ask that screen's navigation
    // controller whether the range is still open.
    presentInOwnNavigation(*screen, endedRange);
    settle();
    ASSERT_NO_FATAL_FAILURE(tapItem(endedRange->navigationItem().rightBarButtonItem()));
    EXPECT_EQ(alertTexts(), QStringList{u"Select an End Date that is later than now|"_s});
    EXPECT_FALSE(rangeReported);
    EXPECT_EQ(screen->navigationController()->presentedViewController(), endedRange->navigationController());
    dismissAlerts();
    EXPECT_TRUE(OutOfOfficeTimeDurationController::checkOofDatesWithStartDate(now, now.addingTimeInterval(60),
                                                                              false));
    EXPECT_TRUE(OutOfOfficeTimeDurationController::checkOofDatesWithStartDate(
        now.addingTimeInterval(-86400), now.addingTimeInterval(60), false))
        << "a start in the past passes";
    // Both dates lie ahead, but the end (60 s from now) comes before the start (120 s), so the
    // order alone makes this fail.
    EXPECT_FALSE(OutOfOfficeTimeDurationController::checkOofDatesWithStartDate(
        now.addingTimeInterval(120), now.addingTimeInterval(60), false));
    // The refused check above was called with false as its last argument and must show no alert;
    // the earlier one was already dismissed.
    EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty());
}

TEST_F(OutOfOfficeScreens, ScreensInTheFourLooks) {
    // The loop variable hides the fixture's member of the same name; useLook is what sets that
    // member.
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        useLook(look);
        auto settings =
            settingsOff(look.rightToLeft ? u"سأعود يوم الاثنين.\nBack on Monday."_s : u"Back on Monday."_s);
        // State 2 is set before opening, so the reply and time range sections are there at once
        // and no switch has to be tapped.
        settings.state = 2;
        settings.setInternalReplyMessageEnabled(true);
        settings.setExternalKnownMessageEnabled(true);
        settings.setExternalMessagesToText(u"Away."_s);
        auto screen = open(settings);
        saveScreenshot(u"out-of-office-main-"_s + look.name());
        ASSERT_NO_FATAL_FAILURE(tapRow(*screen, 1, 0));
        saveScreenshot(u"out-of-office-inside-"_s + look.name());
        if (look.rightToLeft) {
            // The Arabic line starts at the right edge, the English one at the left, both on screen.
            auto inside = top<OutOfOfficeInsideOrgViewController>();
            ASSERT_TRUE(inside && inside->messageTextView());
            QPlainTextEdit& editor = *inside->messageTextView()->editor();
            const auto arabic = uitest::paragraphMargins(editor, 0);
            // The editor's right edge is mapped into window coordinates. The margins below are
            // measured within the editor, so they alone would not show text running off the
            // screen.
            EXPECT_LE(editor.mapTo(window.get(), QPoint(editor.width(), 0)).x(), window->width())
                << "the text view ends inside the screen";
            const auto english = uitest::paragraphMargins(editor, 1);
            // Each line must touch its own edge and stay well away from the other: under 2 on the
            // near side and over 40 on the far side. A line stretched or centred across the view
            // would fail one of the two.
            EXPECT_LT(arabic.right, 2.0);
            EXPECT_GT(arabic.left, 40.0);
            EXPECT_LT(english.left, 2.0);
            EXPECT_GT(english.right, 40.0);
        }
        // Leaves by the left button, so nothing is saved and the next screen opens with the same
        // settings. Asking for the base type works whichever sub-screen is on top.
        ASSERT_NO_FATAL_FAILURE(tapItem(top<ui::ViewController>()->navigationItem().leftBarButtonItem()));
        settle();
        ASSERT_NO_FATAL_FAILURE(tapRow(*screen, 1, 1));
        saveScreenshot(u"out-of-office-outside-"_s + look.name());
        ASSERT_NO_FATAL_FAILURE(tapItem(top<ui::ViewController>()->navigationItem().leftBarButtonItem()));
        settle();
        ASSERT_NO_FATAL_FAILURE(tapRow(*screen, 2, 0));
        auto range = top<OutOfOfficeTimeDurationController>();
        ASSERT_TRUE(range);
        // The range opens with its date rows showing because the state is already 2, so the start
        // row can be tapped straight away.
        ASSERT_NO_FATAL_FAILURE(tapRow(*range, 1, 0));
        EXPECT_TRUE(range->datePicker()->window()) << "the picker is on screen";
        saveScreenshot(u"out-of-office-time-range-"_s + look.name());
        // Dismissing from root closes the range screen and the main screen together, before the
        // next look replaces the window.
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

} // namespace out_of_office_stub_test
