// Swipe-to-act rows, swipe-to-reveal buttons, select mode and the display-to-data row mapping,
// driven on a real table with paced mouse events.
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DisplayToDataIndexPath.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/MultiSelect.h"
#include "ui/toolkit/SwipeRows.h"

#include <gtest/gtest.h>

namespace swipe_select_test {

using namespace ui;

// Sets the direction on the shared application, so it holds for the whole process and not for one
// table. The tests that call it reload the table and lay out the window straight afterwards, so
// the cells are arranged for the new direction before anything is measured.
void setRightToLeft(bool rtl) {
    Application::sharedApplication().setUserInterfaceLayoutDirection(rtl ? LayoutDirection::RightToLeft
                                                                         : LayoutDirection::LeftToRight);
}

class RowCell : public SelectableTableViewCell {
public:
    // The reuse identifier has to be the one Rows dequeues with, otherwise no cell would come back
    // for reuse.
    RowCell()
        : SelectableTableViewCell(TableViewCellStyle::Default, u"row"_qs) {
        contentView()->setBackgroundColor(Qt::white);
    }
};

// The screen's side: rows per section, action labels, the select-mode delegate; records calls.
class Rows : public TableViewDataSource,
             public TableViewDelegate,
             public CellActionSwipeDelegate,
             public CellActionButtonsDelegate,
             public MultiSelectDelegateProtocol {
public:
    // The sections are the entries of counts and the rows are their values, so a test reshapes the
    // table by assigning counts and then calling reloadData. The section index is not checked
    // against the size of counts.
    qsizetype numberOfSectionsInTableView(TableView&) override { return qsizetype(counts.size()); }
    qsizetype numberOfRowsInSection(TableView&, qsizetype section) override { return counts[section]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
        // The cast gives null both when nothing can be reused and when the cell is of another
        // class; either way a new RowCell is made.
        auto cell = std::dynamic_pointer_cast<RowCell>(table.dequeueReusableCellWithIdentifier(u"row"_qs));
        if (!cell)
            cell = std::make_shared<RowCell>();
        // The text is set on new and reused cells alike, since a reused one still carries the text
        // of its former row.
        cell->textLabel()->setText(QStringLiteral("Message %1.%2").arg(path.section).arg(path.row));
        return cell;
    }
    // Gives a cell that is about to appear its select-mode look from the controller's stored
    // state. Without a controller the cells stay as they are.
    void willDisplayCell(TableView&, TableViewCell& cell, const IndexPath& path) override {
        if (multi)
            multi->setSelectModeForCell(cell, path);
    }
    std::shared_ptr<DynamicTypeLabel> actionLabelForRowAtIndexPath(CellActionSwipeGesture&,
                                                                   const IndexPath& path) override {
        // A null label tells the gesture that this row has no action. Only the row number is
        // compared, so the choice would apply to that row in every section; the default of -1
        // matches none.
        if (path.row == noActionRow)
            return nullptr;
        return CellActionSwipeGesture::defaultActionLabel();
    }
    void didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture, const IndexPath& path) override {
        acted.push_back(path);
        // The width is taken during the call because the label shrinks to its resting width once
        // the row settles, and the finger's travel could not be read from it any more.
        labelWidthWhenActed = gesture.actionLabel()->frame().width();
    }
    // Builds new buttons on each call, in the order of buttonTitles. The handlers hold a plain
    // pointer to this object, so it has to outlive the buttons.
    std::vector<std::shared_ptr<Button>> actionsForRowAtIndexPath(CellActionButtonGesture&,
                                                                  const IndexPath&) override {
        std::vector<std::shared_ptr<Button>> out;
        for (const QString& title : buttonTitles) {
            auto button = std::make_shared<Button>(ButtonType::Custom);
            button->setTitle(title, ControlStateNormal);
            button->setBackgroundColor(title == u"Delete" ? QColor(Qt::red) : QColor(Qt::darkGray));
            // The title is captured by value; the loop variable is only a reference into
            // buttonTitles, which a test may assign again before a tap comes.
            button->addAction(ControlEventTouchUpInside,
                              [this, title](Control&) { tapped.push_back(title); });
            out.push_back(button);
        }
        return out;
    }
    // The three select-mode callbacks append to one list, so a test can check their order as well
    // as their number.
    void multiSelectNoItemsSelected(MultiSelectController&) override { messages.push_back("none"); }
    void multiSelectHasItemsSelected(MultiSelectController&) override { messages.push_back("has"); }
    void multiSelectItemSelectedOrDeselected(MultiSelectController&) override {
        messages.push_back("changed");
    }

    std::vector<qsizetype> counts{20};
    qsizetype noActionRow = -1;
    std::vector<IndexPath> acted;
    double labelWidthWhenActed = 0;
    QStringList buttonTitles;
    QStringList tapped;
    std::vector<std::string> messages;
    // Not owned. The tests point it at a controller on their own stack, and null switches select
    // mode off for cells being displayed.
    MultiSelectController* multi = nullptr;
};

struct SwipeSelect : toolkit_screen::ScreenFixture {
    // The base fixture goes first because add and window belong to it. The layout pass at the end
    // gives the rows their places before a test works out finger positions from them. The width of
    // 375 is the right edge that later expectations count from.
    void SetUp() override {
        ScreenFixture::SetUp();
        rows = std::make_shared<Rows>();
        table = std::make_shared<TableView>(QRectF(0, 0, 375, 667));
        table->setDataSource(rows);
        table->setDelegate(rows);
        add(table);
        table->reloadData();
        window->layoutIfNeeded();
    }
    // Running animations are waited out first, so none is still working on the table while the
    // base fixture takes the screen down.
    void TearDown() override {
        waitForAnimations();
        ScreenFixture::TearDown();
    }
    // A failed ASSERT leaves only this function. The test is marked as failed, but the caller goes
    // on with its next line.
    static void waitForAnimations() {
        ASSERT_TRUE(testsupport::waitUntil([] { return Animation::runningCount() == 0; }));
    }
    // The window point at x of the row's vertical middle.
    QPointF rowPoint(qsizetype row, double x, qsizetype section = 0) {
        // The row's rectangle is in table coordinates; converting to a null view gives window
        // coordinates, which is what Finger expects. The conversion is made at each call, so the
        // point is right for the current scroll position only.
        const QRectF r = table->rectForRowAtIndexPath(IndexPath::forRowInSection(row, section));
        return table->convertPointToView(QPointF(x, r.center().y()), nullptr);
    }
    // Callers use the result without checking it, so ask only for rows the table currently has a
    // cell for.
    TableViewCell* cell(qsizetype row, qsizetype section = 0) {
        return table->cellForRowAtIndexPath(IndexPath::forRowInSection(row, section));
    }
    // Presses on a row, starts a horizontal pan (it begins 12 points on) and moves `travel` further
    // leading-wards from there: left to right leftwards, right to left rightwards.
    std::unique_ptr<uitest::Finger> swipeRow(qsizetype row, double travel, bool rtl = false) {
        // The start lies near the edge the swipe moves away from, which leaves room for long
        // travels: a travel of 150 ends at x = 138 left to right and at x = 222 right to left.
        const double x0 = rtl ? 60 : 300;
        const double sign = rtl ? 1 : -1;
        auto finger = std::make_unique<uitest::Finger>(*window, rowPoint(row, x0));
        // These 12 points are used up in starting the pan and do not count towards the row's
        // offset, so `travel` alone can be compared with label and row positions. The finger is
        // still down on return, which lets the caller look at the row mid-swipe before releasing.
        finger->moveTo(rowPoint(row, x0 + sign * 12), 2);
        finger->moveTo(rowPoint(row, x0 + sign * (12 + travel)), 6);
        return finger;
    }
    std::shared_ptr<Rows> rows;
    std::shared_ptr<TableView> table;
};

// Tries travels just below, at and well beyond the arming width. A row that acts calls the
// delegate on release and then settles at the label's width; one that does not closes by itself.
// Both must end in the same closed state, which the next case starts from.
TEST_F(SwipeSelect, SwipeArmsPastTheLabelWidthAndHoldsTheRowOpenThere) {
    auto* gesture = CellActionSwipeGesture::attach(*table);
    gesture->setCellActionDelegate(rows);
    const double w = CellActionSwipeGesture::defaultActionLabel()->frame().width() + 32;
    // Fingers move by whole points: the shortest armed travel is w rounded up.
    const double reach = std::ceil(w);

    // If w were 80.3, reach would be 81 and the travels 79, 81 and 139: the first must not act,
    // the other two must, and both of those must settle at 80.3.
    const struct {
        double travel;
        bool acts;
    } cases[] = {{reach - 2, false}, {reach, true}, {reach + 58, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.travel);
        rows->acted.clear();
        swipeRow(3, c.travel)->release();
        EXPECT_DOUBLE_EQ(gesture->actionLabelWidth(), w);
        if (c.acts) {
            ASSERT_EQ(rows->acted.size(), 1u);
            EXPECT_EQ(rows->acted.front(), IndexPath::forRowInSection(3, 0));
            // At the moment of the call the label is still as wide as the finger's travel, not w;
            // the row springs back to w only afterwards.
            EXPECT_NEAR(rows->labelWidthWhenActed, c.travel, 0.01);
            waitForAnimations();
            // Held open at the label's width; the label sits against the table's right edge.
            EXPECT_NEAR(gesture->rowOffset(), w, 0.01);
            // The row slides by its bounds origin, not its frame: a positive x shifts the content
            // to the left and uncovers the right edge.
            EXPECT_NEAR(cell(3)->bounds().x(), w, 0.01);
            EXPECT_NEAR(gesture->actionLabel()->frame().width(), w, 0.01);
            const QRectF label =
                gesture->actionLabel()->convertRectToView(gesture->actionLabel()->bounds(), table.get());
            EXPECT_NEAR(label.left(), 375 - w, 0.5);
            EXPECT_NEAR(label.right(), 375, 0.5);
            EXPECT_TRUE(gesture->actionLabel()->isHighlighted());
            // Closing is animated and the block runs at its end. Waiting for the block keeps the
            // next case from pressing on a row that is still moving.
            bool closed = false;
            gesture->resetSwipeGestureWithCompletionBlock([&] { closed = true; });
            ASSERT_TRUE(testsupport::waitUntil([&] { return closed; }));
        } else {
            EXPECT_TRUE(rows->acted.empty());
            waitForAnimations();
        }
        // Holds for both outcomes: no offset, no remembered row, and the label's container taken
        // out of the view tree.
        EXPECT_EQ(cell(3)->bounds().x(), 0);
        EXPECT_FALSE(gesture->indexPath());
        EXPECT_EQ(gesture->actionLabelContainerView()->superview(), nullptr);
    }
}

TEST_F(SwipeSelect, SwipeLeavesVerticalPansAndTrailingSwipesAlone) {
    auto* gesture = CellActionSwipeGesture::attach(*table);
    gesture->setCellActionDelegate(rows);
    // Gives the table a value of its own to recover. The swipe raises it to the largest int while
    // it runs, so finding 5 again afterwards shows that it was restored and not just reset.
    table->setSectionIndexMinimumDisplayRowCount(5);

    // Mostly vertical: the table scrolls, no row moves.
    {
        uitest::Finger finger(*window, rowPoint(6, 200));
        // Only 5 points sideways against 120 upwards, so the pan belongs to the table's scrolling.
        finger.moveTo(rowPoint(6, 205) - QPointF(0, 120), 8);
        EXPECT_GT(table->contentOffset().y(), 50);
        EXPECT_FALSE(gesture->isGestureActive());
    }
    EXPECT_EQ(cell(8)->bounds().x(), 0);
    // Scrolls back to the top so that the low rows used next are in view again.
    table->setContentOffset(QPointF());

    // Towards the trailing side: the closed row stays; the section index hides meanwhile.
    {
        uitest::Finger finger(*window, rowPoint(2, 100));
        finger.moveTo(rowPoint(2, 220), 6);
        // The gesture does take this pan, although the closed row must not follow it to the right.
        EXPECT_TRUE(gesture->isGestureActive());
        EXPECT_EQ(table->sectionIndexMinimumDisplayRowCount(), std::numeric_limits<int>::max());
        EXPECT_EQ(cell(2)->bounds().x(), 0);
    }
    waitForAnimations();
    EXPECT_EQ(table->sectionIndexMinimumDisplayRowCount(), 5);
    EXPECT_FALSE(gesture->isGestureActive());

    // A row without an action cannot be swiped.
    rows->noActionRow = 4;
    // The same travel of 150 opens a row in the insertion test, so the missing label is the only
    // thing that can keep this row shut.
    swipeRow(4, 150)->release();
    waitForAnimations();
    EXPECT_TRUE(rows->acted.empty());
    EXPECT_EQ(cell(4)->bounds().x(), 0);

    // Closing a closed row still clears the state and runs the block, on a later turn.
    bool ran = false;
    gesture->resetSwipeGestureWithCompletionBlock([&] { ran = true; });
    // The block must not run inside the call, even though there is nothing to animate; callers can
    // rely on it coming later.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(testsupport::waitUntil([&] { return ran; }));
}

TEST_F(SwipeSelect, OpenRowFollowsInsertionsAndClosesWhenDeleted) {
    auto* gesture = CellActionSwipeGesture::attach(*table);
    gesture->setCellActionDelegate(rows);
    swipeRow(3, 150)->release();
    waitForAnimations();
    ASSERT_EQ(gesture->indexPath(), IndexPath::forRowInSection(3, 0));

    // The steps build on each other, starting from open row 3. Braced paths are section first,
    // then row, while forRowInSection takes the row first. An insertion at or above the open row
    // moves it down (3 to 4 to 5), one below it or in another section leaves it, a deletion above
    // moves it back to 4, and deleting row 4 itself closes it. Only the gesture is told; the
    // table's data stays unchanged.
    const struct {
        bool insert;
        IndexPath at;
        std::optional<qsizetype> row;
    } steps[] = {
        {true, {0, 1}, 4},
        {true, {0, 4}, 5},
        {true, {0, 9}, 5},
        {true, {1, 0}, 5},
        {false, {0, 0}, 4},
        {false, {0, 7}, 4},
        {false, {0, 4}, std::nullopt},
    };
    for (const auto& step : steps) {
        if (step.insert)
            gesture->didInsertCellAtIndexPath(step.at);
        else
            gesture->didDeleteCellAtIndexPath(step.at);
        waitForAnimations();
        if (step.row)
            EXPECT_EQ(gesture->indexPath(), IndexPath::forRowInSection(*step.row, 0));
        else
            EXPECT_FALSE(gesture->indexPath());
    }
}

// Keeps the finger down past the arming width and checks the label, the row offset and the layout
// in each direction, then releases and closes the row so that the second pass starts clean.
TEST_F(SwipeSelect, ArmedSwipeRowScreenshotsInBothDirections) {
    auto* gesture = CellActionSwipeGesture::attach(*table);
    gesture->setCellActionDelegate(rows);
    const double w = CellActionSwipeGesture::defaultActionLabel()->frame().width() + 32;
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        setRightToLeft(rtl);
        table->reloadData();
        window->layoutIfNeeded();
        // The 40 points beyond w tell the two widths apart: while the finger is down the label
        // must measure the whole travel, not its resting width.
        const double travel = std::ceil(w) + 40;
        auto finger = swipeRow(2, travel, rtl);
        ASSERT_TRUE(gesture->isGestureActive());
        EXPECT_TRUE(gesture->actionLabel()->isHighlighted());
        // The uncovered strip is exactly what the row slid: at the right edge, or the left one.
        const QRectF label =
            gesture->actionLabel()->convertRectToView(gesture->actionLabel()->bounds(), table.get());
        EXPECT_NEAR(label.width(), travel, 0.01);
        EXPECT_NEAR(rtl ? label.left() : label.right(), rtl ? 0 : 375, 0.01);
        // Right to left the origin goes negative, which shifts the content to the right and
        // uncovers the left edge.
        EXPECT_NEAR(cell(2)->bounds().x(), rtl ? -travel : travel, 0.01);
        // The row's labels keep to the part of the row that shows (none runs out of the table).
        EXPECT_EQ(uitest::describe(uitest::layoutFindings(*window)), QString());
        saveScreenshot(rtl ? u"swipe_row_armed_rtl"_qs : u"swipe_row_armed_ltr"_qs);
        finger->release();
        waitForAnimations();
        bool closed = false;
        gesture->resetSwipeGestureWithCompletionBlock([&] { closed = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return closed; }));
    }
}

TEST_F(SwipeSelect, ButtonsOpenByFlickOrHalfWayAndCloseOnATouchElsewhere) {
    auto* gesture = CellActionButtonGesture::attach(*table);
    gesture->setCellActionDelegate(rows);
    rows->buttonTitles = {u"M"_qs, u"Delete"_qs};

    // Widths: the touch minimum for a short title, the title's own width otherwise.
    auto narrow = std::make_shared<Button>(ButtonType::Custom);
    narrow->setTitle(u"M"_qs, ControlStateNormal);
    auto wide = std::make_shared<Button>(ButtonType::Custom);
    wide->setTitle(u"Delete"_qs, ControlStateNormal);
    // Handing over the array sizes the buttons, so their frames can be read without opening a row.
    // The array is emptied again below, before the first swipe asks the delegate for its own
    // buttons.
    gesture->setButtonArray({narrow, wide});
    const double wideWidth = std::max(44.0, ButtonUtils::intrinsicSizeWithContentInsets(*wide).width());
    EXPECT_DOUBLE_EQ(narrow->frame().width(), 44);
    EXPECT_DOUBLE_EQ(gesture->buttonsWidth(), 44 + wideWidth);
    gesture->setButtonArray({});
    const double total = 44 + wideWidth;

    // The hold decides which rule applies. After 200 ms of rest the position counts: with a total
    // of 104, a travel of 64 opens and 40 does not. With no hold the finger lifts at speed, and 10
    // points are enough.
    const struct {
        const char* name;
        double travel;
        int holdMs;
        bool opens;
    } cases[] = {
        {"still, past half", total / 2 + 12, 200, true},
        {"still, short of half", total / 2 - 12, 200, false},
        {"leftward flick", 10, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            uitest::Finger finger(*window, rowPoint(3, 300));
            // The first 12 points only start the pan, as in swipeRow. The finger is a local here
            // so that it can rest before it lifts at the end of the block.
            finger.moveTo(rowPoint(3, 300 - 12), 2);
            finger.moveTo(rowPoint(3, 300 - 12 - c.travel), 4);
            finger.hold(c.holdMs);
        }
        waitForAnimations();
        EXPECT_NEAR(cell(3)->bounds().x(), c.opens ? total : 0, 0.5);
        if (c.opens) {
            // A tap elsewhere closes the row and does nothing else.
            const QPointF before = table->contentOffset();
            uitest::tapAt(*window, rowPoint(8, 100));
            waitForAnimations();
            EXPECT_EQ(cell(3)->bounds().x(), 0);
            EXPECT_EQ(table->contentOffset(), before);
            // The tap that closes the row is used up by that: it neither selects row 8 nor scrolls
            // the table.
            EXPECT_FALSE(table->indexPathForSelectedRow());
        }
    }

    // An open row's button gets its tap, and the row closes.
    {
        // No hold before the lift, so this opens the row by its speed, like the flick case above.
        uitest::Finger finger(*window, rowPoint(3, 300));
        finger.moveTo(rowPoint(3, 200), 6);
    }
    waitForAnimations();
    ASSERT_NEAR(cell(3)->bounds().x(), total, 0.5);
    // Stops the test here if the count is wrong, since the second button is indexed below.
    ASSERT_EQ(gesture->buttonArray().size(), 2u);
    // The row's labels keep to the part of the row that shows (none runs out of the table).
    EXPECT_EQ(uitest::describe(uitest::layoutFindings(*window)), QString());
    saveScreenshot(u"swipe_row_buttons_ltr"_qs);
    uitest::tap(*gesture->buttonArray()[1]);
    EXPECT_EQ(rows->tapped, QStringList{u"Delete"_qs});
    waitForAnimations();
    EXPECT_EQ(cell(3)->bounds().x(), 0);
    EXPECT_FALSE(gesture->indexPath());
}

TEST_F(SwipeSelect, MultiSelectTellsTheDelegateWhenTheSelectionEmptiesOrFills) {
    MultiSelectController multi(table);
    multi.setDelegate(rows);
    rows->multi = &multi;
    multi.setSelectMode(true);
    using Messages = std::vector<std::string>;
    // Each step starts from the selection the last one left. "has" or "none" comes before
    // "changed", and a second tick sends "changed" alone. Row 19 has no cell on screen: toggling
    // it answers "none", and the next step still starts from an empty selection. Selecting or
    // clearing all sends one message, and none when repeated.
    const struct {
        const char* what;
        std::function<void()> act;
        Messages messages;
    } steps[] = {
        {"tick the first",
         [&] {
             multi.toggleSelectForIndexPath({0, 0});
         },
         {"has", "changed"}},
        {"tick a second",
         [&] {
             multi.toggleSelectForIndexPath({0, 1});
         },
         {"changed"}},
        {"untick one of two",
         [&] {
             multi.toggleSelectForIndexPath({0, 0});
         },
         {"has", "changed"}},
        {"untick the last",
         [&] {
             multi.toggleSelectForIndexPath({0, 1});
         },
         {"none", "changed"}},
        {"a row not on screen",
         [&] {
             multi.toggleSelectForIndexPath({0, 19});
         },
         {"none", "changed"}},
        {"select all from none", [&] { multi.selectAll(); }, {"has"}},
        {"select all again", [&] { multi.selectAll(); }, {}},
        {"clear all", [&] { multi.clearAll(); }, {"none"}},
        {"clear all again", [&] { multi.clearAll(); }, {}},
    };
    for (const auto& step : steps) {
        // Drops what earlier steps and the set-up sent, so each comparison sees one step's
        // messages only.
        rows->messages.clear();
        step.act();
        EXPECT_EQ(rows->messages, step.messages) << step.what;
    }
    multi.selectAll();
    // The count is 20, so rows that have no cell on screen are selected too. Leaving select mode
    // then empties the selection, and entering it again must not bring old ticks back.
    EXPECT_EQ(multi.selectedCount(), 20);
    multi.setSelectMode(false);
    EXPECT_EQ(multi.selectedCount(), 0);
    multi.setSelectMode(true);
    for (auto* visible : table->visibleCells())
        EXPECT_FALSE(static_cast<SelectableTableViewCell*>(visible)->isRadioSelected());
}

TEST_F(SwipeSelect, MultiSelectWalksRowsAsNumbersAndFollowsTableChanges) {
    rows->counts = {12, 3, 3, 3};
    table->reloadData();
    window->layoutIfNeeded();
    MultiSelectController multi(table);
    multi.setSelectMode(true);
    // Starts from an empty selection because toggling a ticked row would untick it. The count
    // check makes sure every path was taken; list only distinct rows that are on screen.
    auto tick = [&](std::initializer_list<IndexPath> paths) {
        multi.clearAll();
        for (const auto& p : paths)
            multi.toggleSelectForIndexPath(p);
        ASSERT_EQ(multi.selectedCount(), qsizetype(paths.size()));
    };
    using Paths = std::vector<IndexPath>;

    // Last row first, compared as numbers: 10 before 9 before 1.
    tick({{0, 1}, {0, 9}, {0, 10}});
    // As text, "0:9" would sort above "0:10", giving 9, 10, 1; the expected order holds only when
    // rows are compared as numbers.
    EXPECT_EQ(multi.selectedIndexPaths(), (Paths{{0, 10}, {0, 9}, {0, 1}}));
    Paths walked;
    multi.performCancelableActionOnSelected([&](const IndexPath& p) {
        walked.push_back(p);
        // Returning false ends the walk. Row 9 has already been handed over by then, but row 1 is
        // never reached.
        return p.row != 9;
    });
    EXPECT_EQ(walked, (Paths{{0, 10}, {0, 9}}));

    // Rows 2 and 5 of an 8-row section: insert at 3, then delete row 2.
    rows->counts = {8, 3, 3, 3};
    table->reloadData();
    window->layoutIfNeeded();
    tick({{0, 2}, {0, 5}});
    // Row 5 lies below the insertion and becomes 6, while row 2 stays. Deleting row 2 then drops
    // its own tick and pulls 6 back to 5. The data source keeps its 8 rows throughout; only the
    // stored paths move.
    multi.insertCell({0, 3}, *table);
    EXPECT_EQ(multi.selectedIndexPaths(), (Paths{{0, 6}, {0, 2}}));
    multi.deleteCell({0, 2}, *table);
    EXPECT_EQ(multi.selectedIndexPaths(), (Paths{{0, 5}}));
    multi.insertCell({0, 9}, *table); // at the end: nothing moves
    EXPECT_EQ(multi.selectedIndexPaths(), (Paths{{0, 5}}));

    // Sections: insert at 1 moves sections 1 and 2 up; deleting 1 brings them back.
    tick({{0, 0}, {1, 1}, {2, 2}});
    multi.insertSection(1);
    EXPECT_EQ(multi.selectedIndexPaths(), (Paths{{3, 2}, {2, 1}, {0, 0}}));
    // Section 1 holds no ticks after the insertion, so deleting it loses none and only shifts the
    // later sections back.
    multi.deleteSection(1);
    EXPECT_EQ(multi.selectedIndexPaths(), (Paths{{2, 2}, {1, 1}, {0, 0}}));
    // Unticking the only ticked row of a section drops the section.
    multi.toggleSelectForIndexPath({1, 1});
    EXPECT_EQ(multi.selectedIndexPaths(), (Paths{{2, 2}, {0, 0}}));

    // Keys that do not split in two give no row.
    EXPECT_FALSE(MultiSelectController::indexPathForKey(u"3"_qs));
    EXPECT_FALSE(MultiSelectController::indexPathForKey(u"1:2:3"_qs));
    // A key is the section, a colon and the row, the reverse of forRowInSection's argument order.
    EXPECT_EQ(MultiSelectController::indexPathForKey(u"2:7"_qs), IndexPath::forRowInSection(7, 2));
}

// Checks the same layout mirrored: the circle at the leading edge, the content beside it, and
// everything back in place after select mode ends. Row 2 stays unticked for comparison.
TEST_F(SwipeSelect, SelectModeMovesTheContentAsideInBothDirections) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        setRightToLeft(rtl);
        table->reloadData();
        window->layoutIfNeeded();
        MultiSelectController multi(table);
        rows->multi = &multi;
        multi.setSelectMode(true);
        waitForAnimations();
        multi.toggleSelectForIndexPath({0, 1});
        multi.toggleSelectForIndexPath({0, 3});
        window->layoutIfNeeded();
        auto* row = static_cast<SelectableTableViewCell*>(cell(1));
        // The width comes from the image itself, so the expectations hold for whatever artwork is
        // loaded.
        const double w = row->selectorView()->image().size().width();
        ASSERT_GT(w, 0);
        const QRectF circle = row->selectorView()->frame();
        const QRectF content = row->contentView()->frame();
        EXPECT_FALSE(row->selectorView()->isHidden());
        EXPECT_TRUE(row->isRadioSelected());
        EXPECT_FALSE(static_cast<SelectableTableViewCell*>(cell(2))->isRadioSelected());
        // There are 10 points on each side of the circle. With w = 24 the content starts at 44
        // left to right and ends at 331 right to left; it gets narrower and is not pushed off the
        // table.
        if (!rtl) {
            EXPECT_DOUBLE_EQ(circle.x(), 10);
            EXPECT_DOUBLE_EQ(content.x(), w + 20);
            EXPECT_DOUBLE_EQ(content.right(), 375);
        } else {
            EXPECT_DOUBLE_EQ(circle.right(), 375 - 10);
            EXPECT_DOUBLE_EQ(content.x(), 0);
            EXPECT_DOUBLE_EQ(content.right(), 375 - 20 - w);
        }
        EXPECT_NEAR(circle.center().y(), row->bounds().height() / 2, 0.5);
        // The table's own highlight and selection do not show in select mode.
        row->setHighlighted(true);
        row->setSelected(true);
        EXPECT_FALSE(row->isHighlighted());
        EXPECT_FALSE(row->isSelected());
        // The row's label takes the content's width beside the circle (none runs out of the table).
        const QRectF text = row->textLabel()->frame();
        EXPECT_GE(text.left(), 0);
        EXPECT_LE(text.right(), row->contentView()->bounds().width());
        EXPECT_EQ(uitest::describe(uitest::layoutFindings(*window)), QString());
        saveScreenshot(rtl ? u"select_mode_rtl"_qs : u"select_mode_ltr"_qs);

        // A row coming into view shows its stored state.
        auto fresh = std::make_shared<RowCell>();
        fresh->setFrame(QRectF(0, 0, 375, 44));
        multi.setSelectModeForCell(*fresh, {0, 3});
        EXPECT_TRUE(fresh->selectMode());
        EXPECT_TRUE(fresh->isRadioSelected());

        multi.setSelectMode(false);
        EXPECT_FALSE(row->selectorView()->isHidden()); // slides out first
        waitForAnimations();
        // Waits for the hidden flag itself, not just for the animations to have finished.
        ASSERT_TRUE(testsupport::waitUntil([&] { return row->selectorView()->isHidden(); }));
        EXPECT_DOUBLE_EQ(row->contentView()->frame().x(), 0);
        EXPECT_DOUBLE_EQ(row->contentView()->frame().width(), 375);
        // The controller is destroyed at the end of this pass while rows lives on. The next pass
        // reloads the table before it sets a new one, so a pointer left here would be used by
        // willDisplayCell.
        rows->multi = nullptr;
    }
}

// A view that states its own drag limits through the protocol: sideways movement only, with the
// centre going no further than x = 300.
struct Slider : View, DragGestureProtocol {
    using View::View;
    int dragOrientation() const override { return 1; }
    std::optional<double> dragGestureMaxX() const override { return 300; }
};

TEST_F(SwipeSelect, DraggingAndSwipeHelpers) {
    // The centre starts at (70, 320). Moving the finger by (100, -80) must give (170, 320), and
    // 200 more would give 370, which is held at 300.
    auto slider = std::make_shared<Slider>(QRectF(50, 300, 40, 40));
    slider->setBackgroundColor(Qt::blue);
    add(slider);
    int moves = 0;
    GestureUtils::registerViewForDragging(*slider, [&](GestureRecognizer&) { ++moves; });
    {
        uitest::Finger finger(*window, slider->convertPointToView(slider->bounds().center(), nullptr));
        finger.moveTo(finger.position() + QPointF(100, -80), 6);
        // Horizontal only: the centre follows the finger's x, its y stays.
        EXPECT_NEAR(slider->center().x(), 170, 0.5);
        EXPECT_DOUBLE_EQ(slider->center().y(), 320);
        finger.moveTo(finger.position() + QPointF(200, 0), 4);
        EXPECT_DOUBLE_EQ(slider->center().x(), 300); // held at its largest x
    }
    EXPECT_GT(moves, 5);

    int swiped = 0;
    auto up = GestureUtils::addMultiTouchVerticalSwipeToView(
        *table, [&](GestureRecognizer&) { ++swiped; }, {}, SwipeDirectionUp);
    EXPECT_EQ(up.size(), 4u);
    EXPECT_EQ(GestureUtils::addMultiTouchVerticalSwipeToView(*table, {}, {}, SwipeDirectionDown).size(), 3u);
    // A mouse is one finger: only the one-touch recognizer fires.
    uitest::Finger(*window, rowPoint(8, 200)).moveTo(rowPoint(8, 200) - QPointF(0, 120), 4);
    // Four recognizers are listening for the upward swipe, yet the callback must run once only.
    EXPECT_EQ(swiped, 1);
}

TEST(DisplayToData, HolesTranslateAndFollowDataChanges) {
    using Holes = std::vector<RangeObject>;
    auto row = [](qsizetype r) { return fnd::IndexPath{0, r}; };
    {
        DisplayToDataIndexPath map;
        EXPECT_EQ(map.dataIndexPathFromDisplayIndexPath(row(7)), row(7));
        EXPECT_EQ(map.displayIndexPathFromDataIndexPath(row(7)), row(7));
        // The second call hides a different row: once data row 1 is hidden, display row 1 shows
        // data row 2. The two lie side by side and form one hole, written as its first row and its
        // length.
        map.addHoleForDisplayIndexPath(row(1));
        map.addHoleForDisplayIndexPath(row(1));
        EXPECT_EQ(map.holes(), (Holes{{1, 2}}));
        map.addHoleForDisplayIndexPath(row(2)); // data row 4
        EXPECT_EQ(map.holes(), (Holes{{1, 2}, {4, 1}}));
        EXPECT_EQ(map.holeCount(), 3);
        // With data rows 1, 2 and 4 hidden, these are the ones shown, indexed by display row. Both
        // translations are checked against the same table.
        const qsizetype data[] = {0, 3, 5, 6};
        for (qsizetype display = 0; display < 4; ++display) {
            EXPECT_EQ(map.dataIndexPathFromDisplayIndexPath(row(display)), row(data[display]));
            EXPECT_EQ(map.displayIndexPathFromDataIndexPath(row(data[display])), row(display));
        }
        // The section passes through.
        EXPECT_EQ(map.dataIndexPathFromDisplayIndexPath({4, 1}), (fnd::IndexPath{4, 3}));
        // Hiding the row between the two holes joins them.
        map.addHoleForDisplayIndexPath(row(1));
        EXPECT_EQ(map.holes(), (Holes{{1, 4}}));
    }
    // Holes are in data rows, but 'h' takes a display row: behind a hole at 0, display row 3 is
    // data row 4. An inserted row is always shown, so inserting at 2 inside rows 1 to 3 leaves 1
    // hidden and moves the rest to 3 and 4. Inserting at a hole's first row leaves an empty hole
    // of length 0 in the list. Deleting the shown row between two holes joins them.
    const struct {
        const char* what;
        Holes before;
        char op; // 'h' hide a display row, 'i' insert a data row, 'd' delete one
        qsizetype row;
        Holes after;
    } cases[] = {
        {"hide after a hole", {{0, 1}}, 'h', 3, {{0, 1}, {4, 1}}},
        {"hide before a hole", {{5, 1}}, 'h', 1, {{1, 1}, {5, 1}}},
        {"hide just before a hole", {{5, 1}}, 'h', 4, {{4, 2}}},
        {"insert inside a hole splits it", {{1, 3}}, 'i', 2, {{1, 1}, {3, 2}}},
        {"insert at a hole's first row", {{1, 3}}, 'i', 1, {{1, 0}, {2, 3}}},
        {"insert before holes shifts them", {{2, 1}, {5, 2}}, 'i', 0, {{3, 1}, {6, 2}}},
        {"insert after every hole", {{2, 1}}, 'i', 9, {{2, 1}}},
        {"delete the shown row between holes", {{1, 1}, {3, 1}}, 'd', 2, {{1, 2}}},
        {"delete inside the last hole", {{1, 1}, {3, 2}}, 'd', 4, {{1, 1}, {3, 1}}},
        {"delete before holes shifts them", {{2, 1}, {5, 2}}, 'd', 0, {{1, 1}, {4, 2}}},
    };
    for (const auto& c : cases) {
        DisplayToDataIndexPath map;
        // Build the holes by hiding display rows from the highest data row down.
        for (auto it = c.before.rbegin(); it != c.before.rend(); ++it)
            for (qsizetype r = it->exclusiveEnd() - 1; r >= it->location(); --r)
                map.addHoleForDisplayIndexPath(map.displayIndexPathFromDataIndexPath(row(r)));
        // Confirms that the starting holes were really built, so a later mismatch can be put down
        // to the operation itself.
        ASSERT_EQ(map.holes(), c.before) << c.what;
        if (c.op == 'h')
            map.addHoleForDisplayIndexPath(row(c.row));
        else if (c.op == 'i')
            map.addDataIndexPath(row(c.row));
        else
            map.deleteDataIndexPath(row(c.row));
        EXPECT_EQ(map.holes(), c.after) << c.what;
    }
}

} // namespace swipe_select_test
