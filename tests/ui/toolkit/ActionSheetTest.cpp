// The action sheet and its popovers, driven with taps offscreen: sections and rows, the bottom sheet
// with its Cancel button and dim, when a chosen action's handler runs, the popover on the tablet, and
// the anchors popovers keep.
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/TableViewCell.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/LabelUtils.h"

namespace action_sheet_test {

using namespace ui;
using toolkit_screen::ScreenFixture;

namespace {

// Exercises action sheets by tapping them in an offscreen window, as a bottom sheet on the phone
// idiom and as a popover on the tablet idiom. The actions write their titles to a log when they
// run, so a test can check which handlers ran, in what order and how often. The fixture installs a
// global delegate that notes when a sheet shows or hides in a view. Sheets come and go with
// animations, so the tests wait for full opacity or for removal before they go on. The last test
// covers the anchor rectangles and arrow directions that popovers use.
struct EventLog : ActionSheetEventDelegate {
    void willShowActionSheet(CustomActionSheet&) override { events << u"show"_qs; }
    void willHideActionSheet(CustomActionSheet&) override { events << u"hide"_qs; }
    QStringList events;
};

// Sets the device idiom for as long as the object lives. It must be a named local, since a
// temporary would end at once. The destructor clears the setting rather than restoring an earlier
// one, so two of these should not be nested.
struct Idiom {
    explicit Idiom(UserInterfaceIdiom idiom) { Device::currentDevice().setUserInterfaceIdiom(idiom); }
    ~Idiom() { Device::currentDevice().setUserInterfaceIdiom(std::nullopt); }
};

// Makes an action that adds its title to the log when it runs. The log is held by reference and
// must outlive the action.
std::shared_ptr<CustomActionSheetAction> recording(const QString& title, QStringList& log, int style = 0) {
    return CustomActionSheetAction::actionWithTitle(title, style,
                                                    [&log](CustomActionSheetAction& a) { log << a.title; });
}

// The window point of a row's centre.
QPointF rowCentre(CustomActionSheet& sheet, qsizetype section, qsizetype row) {
    // The sheet must be laid out already. The arguments are section then row, while
    // IndexPath::forRowInSection takes the row first. The null target view converts the point to
    // window coordinates, which tapAt() needs.
    TableView* table = sheet.tableView();
    const QRectF rect = table->rectForRowAtIndexPath(IndexPath::forRowInSection(row, section));
    return table->convertPointToView(rect.center(), nullptr);
}

// Twenty rows with a title and a detail text. Row 3 alone has a centred title, which gives the
// anchor test its special case.
struct TableHost : TableViewDataSource {
    qsizetype numberOfRowsInSection(TableView&, qsizetype) override { return 20; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
        cell->textLabel()->setText(u"Row %1"_qs.arg(ip.row));
        cell->detailTextLabel()->setText(u"Detail"_qs);
        if (ip.row == 3)
            cell->textLabel()->setTextAlignment(TextAlignment::Center);
        return cell;
    }
};

} // namespace

// Adds the event log to the shared screen fixture. A new log for each test means that the events
// of one never show up in another.
struct ActionSheet : ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        events = std::make_shared<EventLog>();
        CustomActionSheet::setGlobalActionSheetEventDelegate(events);
    }
    void TearDown() override {
        // The delegate is global, so it is removed before the base fixture takes the screen down.
        CustomActionSheet::setGlobalActionSheetEventDelegate(nullptr);
        ScreenFixture::TearDown();
    }
    std::shared_ptr<EventLog> events;
};

// Follows one sheet from its sections to its removal: five actions go in, three become rows, one
// becomes the Cancel button and one is dropped.
TEST_F(ActionSheet, SectionsRowsAndTheBottomSheetLayout) {
    Idiom phone(UserInterfaceIdiom::Phone);
    QStringList log;
    auto sheet = CustomActionSheet::alertControllerWithTitle(u"Move the message"_qs, {});
    // The first label goes to the unlabelled section "0"; later ones append sections.
    EXPECT_EQ(sheet->addSectionWithLabelText(u"Folders"_qs), 0);
    EXPECT_EQ(sheet->addSectionWithLabelText(u"Other"_qs), 1);
    EXPECT_EQ(sheet->sectionKeys(), (QStringList{u"0"_qs, u"1"_qs}));
    sheet->addAction(recording(u"Inbox"_qs, log));
    auto archive = recording(u"Archive"_qs, log);
    // Disabling an action keeps its row; it changes the colour and makes the row ignore taps.
    archive->enabled = false;
    sheet->addAction(archive);
    auto trash = recording(u"Delete"_qs, log, CustomActionSheetAction::StyleDestructive);
    trash->section = 1;
    sheet->addAction(trash);
    auto nowhere = recording(u"Nowhere"_qs, log);
    nowhere->section = 7; // no such section: dropped
    sheet->addAction(nowhere);
    sheet->addAction(recording(u"Cancel"_qs, log, CustomActionSheetAction::StyleCancel));

    // The show event comes before the animation has finished, so it can be checked without
    // waiting.
    sheet->showInView(*root->view());
    EXPECT_EQ(events->events, QStringList{u"show"_qs});
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->alpha() == 1.0; }));
    window->layoutIfNeeded();

    TableView* table = sheet->tableView();
    EXPECT_EQ(table->numberOfSections(), 2);
    // Inbox and Archive kept the default section 0; Delete was moved to section 1.
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);
    // Row colours: default, disabled, destructive.
    const struct {
        qsizetype section, row;
        QString title;
        QColor colour;
    } rows[] = {{0, 0, u"Inbox"_qs, ColorUtils::AppPrimaryActionColor()},
                {0, 1, u"Archive"_qs, ColorUtils::AppDisabledActionColor()},
                {1, 0, u"Delete"_qs, QColor(255, 0, 0)}};
    for (const auto& row : rows) {
        TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRowInSection(row.row, row.section));
        // Fatal, since the lines below read the cell.
        ASSERT_NE(cell, nullptr) << row.title.toStdString();
        EXPECT_EQ(cell->textLabel()->text(), row.title);
        EXPECT_EQ(cell->textLabel()->textColor(), row.colour) << row.title.toStdString();
    }
    // A one-line title is 44 points; the content sits on the bottom edge and ends in Cancel.
    ASSERT_NE(sheet->titleLabel(), nullptr);
    EXPECT_NEAR(sheet->titleLabel()->frame().height(), 44, 0.5);
    const QRectF content = sheet->content()->frame();
    EXPECT_NEAR(content.bottom(), 667, 0.5);
    EXPECT_TRUE(sheet->hasCancelButton());
    EXPECT_NEAR(sheet->cancelButton()->frame().height(), 54, 0.01);
    // The button's frame is relative to the content view, so its bottom is compared with the
    // content's height and not with the window's 667.
    EXPECT_NEAR(sheet->cancelButton()->frame().bottom(), content.height(), 0.01);
    saveScreenshot(u"action_sheet_in_view"_qs);

    // The disabled row ignores a tap; an enabled one runs its handler once and the sheet goes.
    uitest::tapAt(*window, rowCentre(*sheet, 0, 1));
    // Gives a queued handler the chance to run, so that the empty log below means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(sheet->superview(), root->view());
    uitest::tapAt(*window, rowCentre(*sheet, 1, 0));
    // The log is read only after the sheet has gone, so a second run of the handler during the
    // closing would show up as well.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->superview() == nullptr; }));
    EXPECT_EQ(log, QStringList{u"Delete"_qs});
    EXPECT_EQ(events->events, (QStringList{u"show"_qs, u"hide"_qs}));
}

// Cancelling has two ways in, the button and the dimmed area, and both must run all cancel actions
// in the order they were added.
TEST_F(ActionSheet, CancelButtonAndDimRunTheCancelActionsFirst) {
    Idiom phone(UserInterfaceIdiom::Phone);
    for (const bool byDim : {false, true}) {
        QStringList log;
        auto sheet = std::make_shared<CustomActionSheet>();
        sheet->addAction(recording(u"Reply"_qs, log));
        sheet->addAction(recording(u"First cancel"_qs, log, CustomActionSheetAction::StyleCancel));
        sheet->addAction(recording(u"Second cancel"_qs, log, CustomActionSheetAction::StyleCancel));
        EXPECT_EQ(sheet->tableView()->numberOfRowsInSection(0), 1); // cancel actions are no rows
        EXPECT_EQ(sheet->titleLabel(), nullptr);
        // Without a title no space is reserved above the rows.
        EXPECT_EQ(sheet->titleHeightForWidth(375), 0);
        sheet->showInView(*root->view());
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->alpha() == 1.0; }));
        window->layoutIfNeeded();
        // The sheet has one row and a button at the bottom of the window, so a point 40 from the
        // top lies on the dim.
        if (byDim)
            uitest::tapAt(*window, QPointF(180, 40));
        else
            uitest::tap(*sheet->cancelButton());
        // Not waited for: the cancel handlers run within the tap, before the sheet has slid out.
        EXPECT_EQ(log, (QStringList{u"First cancel"_qs, u"Second cancel"_qs})) << byDim;
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->superview() == nullptr; })) << byDim;
        // Still two after the closing, so removing the sheet did not run them again.
        EXPECT_EQ(log.size(), 2);
    }
}

// Covers the four combinations of the two flags. The handler is put off only if the dismissal is
// animated and the action asks to run after it; in the other three cases it runs before
// removeActionSheetWithAction() returns.
TEST_F(ActionSheet, HandlerRunsOnceAtOnceOrAfterTheSheetHasGone) {
    Idiom phone(UserInterfaceIdiom::Phone);
    const struct {
        bool animateDismiss, handleAfterDismiss, runsAtOnce;
    } cases[] = {{true, false, true}, {false, true, true}, {false, false, true}, {true, true, false}};
    for (const auto& c : cases) {
        auto sheet = std::make_shared<CustomActionSheet>();
        int runs = 0;
        // Lies outside the opacity range of 0 to 1, so it cannot be mistaken for a value read in
        // the handler.
        double alphaAtHandler = -1;
        // Captures by reference: a copied pointer would make the sheet own an action that in turn
        // owns the sheet, and neither would be freed.
        auto action = CustomActionSheetAction::actionWithTitle(u"Go"_qs, 0, [&](CustomActionSheetAction&) {
            ++runs;
            alphaAtHandler = sheet->alpha();
        });
        action->animateDismiss = c.animateDismiss;
        action->handleAfterDismiss = c.handleAfterDismiss;
        sheet->addAction(action);
        sheet->showInView(*root->view());
        sheet->removeActionSheetWithAction(action);
        EXPECT_EQ(runs, c.runsAtOnce ? 1 : 0) << c.animateDismiss << c.handleAfterDismiss;
        // Needs both conditions, as the handler and the removal come in a different order from
        // case to case. For {true, true} runs is 0 just after the call and reaches 1 once the
        // opacity is 0.
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->superview() == nullptr && runs == 1; }));
        if (!c.runsAtOnce) { // after the slide-out has finished
            EXPECT_EQ(alphaAtHandler, 0.0);
        }
        // One more pass of the event loop, to catch a handler that was queued a second time.
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 1);
    }
}

// With more rows than fit, the table is cut to the space left over and scrolls, while the title
// and the Cancel button stay in place.
TEST_F(ActionSheet, LongListScrollsInsideTheSheet) {
    Idiom phone(UserInterfaceIdiom::Phone);
    auto sheet = CustomActionSheet::alertControllerWithTitle(u"Pick one"_qs, {});
    for (int i = 0; i < 30; ++i)
        sheet->addAction(CustomActionSheetAction::actionWithTitle(u"Folder %1"_qs.arg(i), 0, {}));
    sheet->showInView(*root->view());
    window->layoutIfNeeded();
    const double title = sheet->titleLabel()->frame().height();
    // With a title of 44 and a button of 54, the table gets 667 - 44 - 54 = 569 points less the
    // status bar.
    EXPECT_NEAR(sheet->tableView()->frame().height(),
                667 - title - 54 - ApplicationUtils::tkStandardStatusBarHeight(), 0.5);
    EXPECT_GT(sheet->tableView()->contentSize().height(), sheet->tableView()->frame().height());
    saveScreenshot(u"action_sheet_long"_qs);
    sheet->cancelActionSheet();
}

TEST_F(ActionSheet, PopoverOnTheTabletHasNoCancelAndATapOutsideCancels) {
    Idiom pad(UserInterfaceIdiom::Pad);
    // The tablet test works in a landscape window; the anchor and tap points below are chosen for
    // it.
    window->setFrame(QRectF(0, 0, 1024, 768));
    window->layoutIfNeeded();
    auto anchor = std::make_shared<View>(QRectF(600, 100, 80, 40));
    anchor->setBackgroundColor(Qt::darkGray);
    add(anchor);

    QStringList log;
    int completions = 0;
    auto sheet = CustomActionSheet::alertControllerWithTitle(u"Reply"_qs, {});
    sheet->addAction(recording(u"Reply All"_qs, log));
    sheet->addAction(recording(u"Forward"_qs, log));
    sheet->addAction(recording(u"Cancelled"_qs, log, CustomActionSheetAction::StyleCancel));
    sheet->showFromCenterOfView(*anchor, PopoverArrowDirectionAny, false);
    // Held here as well, because the sheet lets go of its popover on closing and the test still
    // asks it whether it is visible.
    auto popover = sheet->popoverController();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    // Adding the bool counts just the animations that finished. It is set after the unanimated
    // presentation, so what it counts is the closing.
    popover->animationCompletion = [&](bool finished) { completions += finished; };
    EXPECT_FALSE(sheet->hasCancelButton());
    EXPECT_EQ(sheet->frame().width(), 320);
    EXPECT_EQ(popover->popoverContentSize().width(), 320);
    EXPECT_EQ(popover->popoverArrowDirection(), unsigned(PopoverArrowDirectionUp)); // below the anchor
    const QRectF box = popover->popoverView()->frame();
    // The anchor spans x from 600 to 680 and y from 100 to 140, so a popover below it is centred
    // on 640 and starts at 140.
    EXPECT_NEAR(box.center().x(), 640, 0.5);
    EXPECT_NEAR(box.top(), 140, 0.5);
    EXPECT_EQ(events->events, QStringList{}); // the event delegate hears only of sheets in a view
    saveScreenshot(u"action_sheet_popover"_qs);

    // Well to the left of the popover and below the anchor, so the tap hits neither.
    uitest::tapAt(*window, QPointF(100, 600));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log.isEmpty(); }));
    EXPECT_EQ(log, QStringList{u"Cancelled"_qs});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover->isPopoverVisible() && completions == 1; }));
    // The sheet must drop its popover once closed.
    EXPECT_EQ(sheet->popoverController(), nullptr);
}

// The same call serves both idioms: a sheet in the given view on the phone, a popover at the
// anchor on the tablet.
TEST_F(ActionSheet, DeleteConfirmationInAViewOrAPopover) {
    for (const auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        Idiom kind(idiom);
        auto anchor = std::make_shared<View>(QRectF(150, 300, 60, 30));
        add(anchor);
        int deletes = 0;
        auto sheet = CustomActionSheet::showDeleteActionSheetCenterView(
            u"Delete this account?"_qs, anchor.get(), *root->view(), u"Delete"_qs, PopoverArrowDirectionAny,
            [&] { ++deletes; });
        const bool inPopover = idiom == UserInterfaceIdiom::Pad;
        EXPECT_EQ(sheet->popoverController() != nullptr, inPopover);
        // Exactly one of the two hosts is set, never both.
        EXPECT_EQ(sheet->hostingView() != nullptr, !inPopover);
        window->layoutIfNeeded();
        // Only the sheet in the view is waited for to become opaque before its row is tapped.
        if (!inPopover) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->alpha() == 1.0; }));
        }
        // The confirmation's one tested row is the first, which runs the delete callback.
        uitest::tapAt(*window, rowCentre(*sheet, 0, 0));
        ASSERT_TRUE(testsupport::waitUntil([&] { return deletes == 1; })) << int(idiom);
        // Checks both hosts at once, so the wait fits either idiom.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return sheet->superview() == nullptr && !sheet->popoverController(); }));
        // Removed so that the next round starts with its own anchor alone.
        anchor->removeFromSuperview();
    }
}

TEST_F(ActionSheet, RowAnchorsArrowsAndRepositioning) {
    Idiom pad(UserInterfaceIdiom::Pad);
    auto host = std::make_shared<TableHost>();
    auto table = std::make_shared<TableView>(QRectF(0, 0, 375, 667));
    table->setDataSource(host);
    add(table);
    table->layoutIfNeeded();
    const QRectF row = table->rectForRowAtIndexPath(IndexPath::forRowInSection(1, 0));
    // An arrow from above or below needs just a horizontal position, so the rectangle shrinks to
    // the row's centre with no width. An arrow from the side keeps the width and loses the height.
    // With any direction allowed the whole row is used.
    const struct {
        unsigned arrows;
        QRectF expected;
    } anchors[] = {
        {PopoverArrowDirectionUp, QRectF(row.center().x(), row.y(), 0, row.height())},
        {PopoverArrowDirectionLeft, QRectF(row.x(), row.center().y(), row.width(), 0)},
        {PopoverArrowDirectionAny, row},
    };
    for (const auto& a : anchors)
        EXPECT_EQ(PopoverAnchors::rectForIndexPath(IndexPath::forRowInSection(1, 0), *table, a.arrows),
                  a.expected)
            << a.arrows;
    // A centred text: as wide as the text plus 16, on the cell's centre, no height.
    TableViewCell* centred = table->cellForRowAtIndexPath(IndexPath::forRowInSection(3, 0));
    ASSERT_NE(centred, nullptr);
    // Row 3 has the centred title, so its rectangle follows the text and not the row, although any
    // direction is allowed.
    const QRectF textAnchor = PopoverAnchors::rectForIndexPath(IndexPath::forRowInSection(3, 0), *table, 15);
    EXPECT_NEAR(textAnchor.width(),
                centred->textLabel()->sizeThatFits(centred->textLabel()->frame().size()).width() + 16, 0.01);
    EXPECT_NEAR(textAnchor.center().x(), centred->frame().center().x(), 0.01);
    EXPECT_EQ(textAnchor.height(), 0);

    // Arrows mirrored for right to left: one-sided left/right swap, both or neither stay.
    const struct {
        // The bits 4 and 8 trade places and the others stay: 4 | 1 is 5 and becomes 8 | 1, which
        // is 9. 15 holds both bits and 3 holds neither, so a swap changes nothing.
        unsigned given, ltr, rtl;
    } arrows[] = {{4, 4, 8}, {8, 8, 4}, {4 | 1, 5, 9}, {15, 15, 15}, {3, 3, 3}};
    for (const auto& a : arrows) {
        EXPECT_EQ(PopoverAnchors::adjustForRTLArrowDirection(a.given), a.ltr);
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
        EXPECT_EQ(PopoverAnchors::adjustForRTLArrowDirection(a.given), a.rtl) << a.given;
        // Back to left to right within the round, since the next one begins with the unmirrored
        // check.
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
    }

    // Anchored to row 15's detail text; after the window changes size the popover scrolls that row
    // into view and points at its detail text again. A user delegate without should-dismiss lets it
    // close.
    auto content = std::make_shared<ViewController>();
    content->setPreferredContentSize(QSizeF(200, 120));
    auto popover = std::make_shared<RotatablePopoverController>(content);
    auto user = std::make_shared<ui::PopoverControllerDelegate>();
    popover->setDelegate(user);
    EXPECT_EQ(popover->internalDelegate(), user);
    // The anchor is row 5 of section 0; the 15 is the set of allowed arrow directions.
    popover->presentPopoverFromDetailTextInIndexPath(IndexPath::forRowInSection(5, 0), *table, 15, false);
    ASSERT_TRUE(popover->isPopoverVisible());
    // Scrolls the table away from the anchor row before the resize, so that the popover has to
    // bring it back.
    table->setContentOffset(QPointF(0, 400));
    window->setFrame(QRectF(0, 0, 667, 375));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRowInSection(5, 0));
        // No cell means that the row is not in view yet; the wait goes on.
        if (!cell)
            return false;
        // Converted to window coordinates, to be comparable with the popover's frame.
        const QRectF detail =
            cell->detailTextLabel()->convertRectToView(cell->detailTextLabel()->bounds(), nullptr);
        const QRectF box = popover->popoverView()->frame();
        // Re-anchored in the resized window (before that it still lies where the old size put it).
        const bool inside = QRectF(0, 0, 667, 375).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box);
        // Accepts either outcome: the popover centred on the detail text to within a point, or
        // placed below it with half a point of slack. Which one applies depends on the room left
        // in the lower window.
        return inside &&
               (std::abs(box.center().x() - detail.center().x()) < 1 || box.top() >= detail.bottom() - 0.5);
    }));
    saveScreenshot(u"popover_row_detail"_qs);
    // A corner point away from the popover, which counts as a tap outside.
    uitest::tapAt(*window, QPointF(5, 5));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !popover->isPopoverVisible(); }));
}

} // namespace action_sheet_test
