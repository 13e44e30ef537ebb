/*
 * Drives a table view inside a real window through its data source and delegate, and checks cells,
 * geometry, updates and touches. ListScreen answers the table from plain lists that the tests
 * edit, and it logs and counts the calls it gets. The fixture's show() puts such a screen in a 375
 * by 667 window and lays it out, and has to come before table() is used. The update tests change
 * the lists and then tell the table what changed, since the table compares the two. Most expected
 * numbers follow from the window size and the row height of 44 points.
 */
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QDir>
#include <QtCore/QSet>
#include <gtest/gtest.h>

namespace table_view_test {

using namespace ui;

namespace {

// A table screen over a list of sections of row texts, recording the calls it gets.
class ListScreen : public TableViewController {
public:
    explicit ListScreen(TableViewStyle style = TableViewStyle::Plain)
        : TableViewController(style) {}

    // The model: one list of row texts for each section. A test that changes it has to tell the
    // table, which goes on with its own counts until then.
    std::vector<QStringList> rows;
    // May be shorter than the sections; a section beyond its end answers with a null title.
    QStringList headers;
    // Heights by section and row. A row without an entry leaves its height to the table, which the
    // tests expect to be 44.
    std::map<std::pair<qsizetype, qsizetype>, double> heights;
    // Heights that go with the rows' texts (before the map by position).
    std::function<std::optional<double>(const QString&)> heightOfText;
    // Section and row of those that may be swiped open; by default there are none.
    std::set<std::pair<qsizetype, qsizetype>> editable;
    // The delegate calls in the order they came. Tests clear it before a step to see that step's
    // calls alone.
    QStringList calls;
    // Counts the cells created, while cellRequests also counts requests met with a reused cell.
    // The gap between the two shows the reuse.
    int cellsMade = 0;
    int cellRequests = 0;
    // Counts each question for a height, also those answered with nothing, so the tests can tell
    // measuring the rows on screen from measuring all of them.
    int heightAsks = 0;
    std::optional<IndexPath> redirectSelection;
    // Checked before redirectSelection, so a refusal wins.
    bool refuseSelection = false;
    QStringList indexTitles;
    // Index title -> section (a title missing here answers -1).
    std::map<QString, qsizetype> indexSections;

    qsizetype numberOfSectionsInTableView(TableView&) override { return qsizetype(rows.size()); }
    qsizetype numberOfRowsInSection(TableView&, qsizetype section) override {
        return rows[size_t(section)].size();
    }
    QString titleForHeaderInSection(TableView&, qsizetype section) override {
        return section < headers.size() ? headers[section] : QString();
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        ++cellRequests;
        // Null when no cell is waiting for reuse; only then is one made, under the same identifier
        // so that it can come back here later.
        auto cell = table.dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, QStringLiteral("row"));
            ++cellsMade;
        }
        // Outside the branch because a reused cell still shows the text of the row it had before.
        cell->textLabel()->setText(rows[size_t(ip.section)][ip.row]);
        return cell;
    }
    // Asks heightOfText first, then the map by position, and otherwise answers nothing. A height
    // tied to the text goes along when rows are inserted above; one in the map stays at its
    // position.
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        ++heightAsks;
        if (heightOfText)
            if (auto height = heightOfText(rows[size_t(ip.section)][ip.row]))
                return height;
        auto it = heights.find({ip.section, ip.row});
        return it == heights.end() ? std::nullopt : std::optional<double>(it->second);
    }
    // An empty answer keeps the row from being selected, and didSelect does not follow.
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        calls << QStringLiteral("willSelect %1.%2").arg(ip.section).arg(ip.row);
        if (refuseSelection)
            return std::nullopt;
        return redirectSelection ? redirectSelection : ip;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        calls << QStringLiteral("didSelect %1.%2").arg(ip.section).arg(ip.row);
    }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        calls << QStringLiteral("didDeselect %1.%2").arg(ip.section).arg(ip.row);
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath& ip) override {
        return editable.count({ip.section, ip.row}) > 0;
    }
    // Removes the row from the model before telling the table: the table then finds one row fewer
    // in its data source, which agrees with the one deletion it is told of. Styles other than
    // Delete change nothing and are not logged.
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style, const IndexPath& ip) override {
        if (style != TableViewCellEditingStyle::Delete)
            return;
        calls << QStringLiteral("commit %1.%2").arg(ip.section).arg(ip.row);
        rows[size_t(ip.section)].removeAt(ip.row);
        table.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Automatic);
    }
    QStringList sectionIndexTitlesForTableView(TableView&) override { return indexTitles; }
    // Logs every title asked for, also one without a section, so the tests can follow the finger
    // even where nothing scrolls.
    qsizetype sectionForSectionIndexTitle(TableView&, const QString& title, qsizetype) override {
        calls << QStringLiteral("index ") + title;
        auto it = indexSections.find(title);
        return it == indexSections.end() ? -1 : it->second;
    }
    void scrollViewWillBeginDragging(ScrollView&) override { calls << QStringLiteral("willBeginDragging"); }
    // Logs a run of scroll calls as one entry, since their number depends on the steps of a drag.
    // Another call in between starts a new entry.
    void scrollViewDidScroll(ScrollView&) override {
        if (calls.isEmpty() || calls.back() != u"didScroll")
            calls << QStringLiteral("didScroll");
    }
    void scrollViewDidEndDragging(ScrollView&, bool) override { calls << QStringLiteral("didEndDragging"); }
};

// Numbers from 0, so the text names the row's first position: numbered(3) gives "Row 0", "Row 1"
// and "Row 2". The prefix brings its own space.
QStringList numbered(int count, const QString& prefix = QStringLiteral("Row ")) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << prefix + QString::number(i);
    return list;
}

struct TableFixture : ::testing::Test {
    // Replaces the screen and window shown before, so table() means the table of the screen shown
    // last. The layout at the end makes the cells exist before a test asks for them.
    void show(const std::shared_ptr<ListScreen>& s) {
        screen = s;
        window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // Valid only after show(), as it follows the screen pointer without a check.
    TableView& table() { return *screen->tableView(); }
    std::shared_ptr<ListScreen> screen;
    std::shared_ptr<Window> window;
};

} // namespace

using TableViewRows = TableFixture;

TEST_F(TableViewRows, OnlyRowsOnScreenHaveCellsAndCellsAreReused) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(10000)};
    show(s);
    EXPECT_EQ(table().numberOfRowsInSection(0), 10000);
    // The whole content height is known although only the rows on screen have cells.
    EXPECT_EQ(table().contentSize().height(), 10000 * 44);
    const auto visible = table().indexPathsForVisibleRows();
    // 667 / 44 is 15.2: fifteen whole rows and a part of the sixteenth.
    ASSERT_EQ(visible.size(), 16u); // 667 / 44, the last one partly
    EXPECT_EQ(visible.front(), (IndexPath{0, 0}));
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 3})->textLabel()->text(), u"Row 3"_qs);
    // Row 20 would start at 880 points, below the window, so it has no cell.
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 20}), nullptr);

    table().scrollToRowAtIndexPath({0, 5000}, TableViewScrollPosition::Top, false);
    EXPECT_EQ(table().contentOffset().y(), 5000 * 44);
    ASSERT_NE(table().cellForRowAtIndexPath({0, 5000}), nullptr);
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 5000})->textLabel()->text(), u"Row 5000"_qs);
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 3}), nullptr);
    // A window of 667 points touches at most 17 rows of 44: scrolled by 40 points, it shows rows 0
    // to 16 in part or whole. More cells than that would mean the jump made new ones instead of
    // reusing.
    EXPECT_LE(s->cellsMade, 17);

    // Scrolling past the end stops at the last row.
    table().scrollToRowAtIndexPath({0, 9999}, TableViewScrollPosition::Top, false);
    // Row 9999 starts at 439956, but the offset stops at 440000 - 667 = 439333, where the last row
    // ends at the bottom of the window.
    EXPECT_EQ(table().contentOffset().y(), 10000 * 44 - 667);
    EXPECT_NE(table().cellForRowAtIndexPath({0, 9999}), nullptr);
    EXPECT_LE(s->cellsMade, 17);
    EXPECT_EQ(table().indexPathForCell(table().cellForRowAtIndexPath({0, 9998})), (IndexPath{0, 9998}));
}

TEST_F(TableViewRows, ZeroHeightRowsAreHiddenAndGetNoCell) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(5)};
    s->heights[{0, 1}] = 0;
    s->heights[{0, 3}] = 100;
    show(s);
    // A null cell here means hidden, not off screen: the row's place is well inside the window.
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 1}), nullptr);
    EXPECT_NE(table().cellForRowAtIndexPath({0, 2}), nullptr);
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 2}), QRectF(0, 44, 375, 44));
    // 44 + 0 + 44 + 100 = 188: the hidden row adds nothing, and the tall one moves all that
    // follows.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 4}), QRectF(0, 188, 375, 44));
    // Both the hidden row 1 and row 2 start at 44; the point belongs to the row that has a height.
    EXPECT_EQ(table().indexPathForRowAtPoint(QPointF(10, 44)), (IndexPath{0, 2}));
    EXPECT_EQ(table().indexPathForRowAtPoint(QPointF(10, 150)), (IndexPath{0, 3}));
    // The rows end at 232, so a point at 600 is on no row, though it is inside the table.
    EXPECT_EQ(table().indexPathForRowAtPoint(QPointF(10, 600)), std::nullopt);
}

// A header or footer view that changes its height later (a search bar showing its scope bar)
// moves the rows and the content's end, shown rows included; nothing of the rows is asked again.
TEST_F(TableViewRows, RowsFollowAHeaderOrFooterThatChangesItsHeight) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(30)};
    show(s);
    auto header = std::make_shared<View>(QRectF(0, 0, 375, 44));
    auto footer = std::make_shared<View>(QRectF(0, 0, 375, 20));
    table().setTableHeaderView(header);
    table().setTableFooterView(footer);
    window->layoutIfNeeded();
    struct Case {
        double headerHeight;
        double footerHeight;
    };
    // Starting from 44 and 20, the cases grow the header, shrink it back, grow the footer alone,
    // and last change both, with the footer down to nothing.
    for (const Case& c : {Case{88, 20}, Case{44, 20}, Case{44, 60}, Case{120, 0}}) {
        SCOPED_TRACE(c.headerHeight);
        const int asked = s->heightAsks;
        // Only the frames change; the views are not handed to the table again, so it has to find
        // the new heights during layout.
        header->setFrame(QRectF(0, 0, 375, c.headerHeight));
        footer->setFrame(QRectF(0, 0, 375, c.footerHeight));
        window->layoutIfNeeded();
        EXPECT_EQ(table().rectForRowAtIndexPath({0, 0}), QRectF(0, c.headerHeight, 375, 44));
        TableViewCell* first = table().cellForRowAtIndexPath({0, 0});
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->frame().top(), c.headerHeight) << "the shown row moved with the header";
        // For the first case 88 + 1320 + 20 = 1428, with the footer starting at 1408.
        EXPECT_EQ(table().contentSize().height(), c.headerHeight + 30 * 44 + c.footerHeight);
        EXPECT_EQ(footer->frame().top(), c.headerHeight + 30 * 44);
        EXPECT_EQ(s->heightAsks, asked) << "no height asked again";
    }
}

TEST_F(TableViewRows, GroupedSectionsShowTheirTitles) {
    auto s = std::make_shared<ListScreen>(TableViewStyle::Grouped);
    s->rows = {numbered(2), numbered(3), numbered(1)};
    s->headers = {QStringLiteral("Servers"), QStringLiteral("Credential"), QString()};
    show(s);
    // The cast gives null both for a missing header and for a view of another type, so the
    // assertion below covers the two.
    auto* header = dynamic_cast<TableViewHeaderFooterView*>(table().headerViewForSection(1));
    ASSERT_NE(header, nullptr);
    // The grouped style shows the title in capitals; the data source gave "Credential".
    EXPECT_EQ(header->textLabel()->text(), u"CREDENTIAL"_qs);
    // An empty title makes no header view, but the section keeps its room, as the next check
    // shows.
    EXPECT_EQ(table().headerViewForSection(2), nullptr);
    EXPECT_GT(table().rectForHeaderInSection(2).height(), 0); // spacing without a title
    EXPECT_LT(table().rectForSection(0).bottom(), table().rectForRowAtIndexPath({1, 0}).top());
}

using TableViewUpdates = TableFixture;

TEST_F(TableViewUpdates, CountsStayOldInsideABatchAndCellsOfRowsThatStayAreKept) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(6)};
    show(s);
    // Kept only to compare identity later: the same pointer at a new position means the cell moved
    // with its row and was not made or filled again.
    TableViewCell* row4 = table().cellForRowAtIndexPath({0, 4});
    TableViewCell* row1 = table().cellForRowAtIndexPath({0, 1});
    table().selectRowAtIndexPath(IndexPath{0, 4}, false, TableViewScrollPosition::None);

    table().beginUpdates();
    // The list becomes New B, New A, Row 0, Row 2, Row 3, Row 4, Row 5. New B stands first because
    // it was inserted last.
    s->rows[0].removeAt(1);
    s->rows[0].insert(0, QStringLiteral("New A"));
    s->rows[0].insert(0, QStringLiteral("New B"));
    // Deletions name positions from before the batch and insertions positions after it, so the
    // order of these two calls does not shift either of them.
    table().deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
    table().insertRowsAtIndexPaths({{0, 0}, {0, 1}}, TableViewRowAnimation::Automatic);
    EXPECT_EQ(table().numberOfRowsInSection(0), 6); // the count from before the batch
    table().endUpdates();

    EXPECT_EQ(table().numberOfRowsInSection(0), 7);
    // Old row 4 loses one row above it and gains two: 4 - 1 + 2 = 5. The selection below follows
    // the same way.
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 5}), row4); // old row 4 moved down one
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 5})->textLabel()->text(), u"Row 4"_qs);
    EXPECT_EQ(table().indexPathForSelectedRow(), (IndexPath{0, 5}));
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 0})->textLabel()->text(), u"New B"_qs);
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 2})->textLabel()->text(), u"Row 0"_qs);
    EXPECT_NE(table().cellForRowAtIndexPath({0, 2}), row1);

    // Reloading a row asks for its cell again.
    const int before = s->cellRequests;
    s->rows[0][3] = QStringLiteral("Changed");
    table().reloadRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::Fade);
    // Exactly one request more: the other rows on screen keep their cells and are not asked for.
    EXPECT_EQ(s->cellRequests, before + 1);
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 3})->textLabel()->text(), u"Changed"_qs);
}

TEST_F(TableViewUpdates, SectionInsertAndDeleteShiftTheOthers) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(2, u"a"_qs), numbered(2, u"b"_qs), numbered(2, u"c"_qs)};
    show(s);
    TableViewCell* c0 = table().cellForRowAtIndexPath({2, 0});
    // Sections a, b, c become b, x, c. Section c ends at index 2 again, so its cell has to survive
    // one shift up and one down.
    s->rows.erase(s->rows.begin());
    s->rows.insert(s->rows.begin() + 1, numbered(1, u"x"_qs));
    table().beginUpdates();
    // Index 0 is a in the old numbering; the 1 inserted below is x in the new one.
    table().deleteSections({0}, TableViewRowAnimation::Fade);
    table().insertSections({1}, TableViewRowAnimation::Fade);
    table().endUpdates();
    EXPECT_EQ(table().numberOfSections(), 3);
    EXPECT_EQ(table().cellForRowAtIndexPath({2, 0}), c0);
    EXPECT_EQ(table().cellForRowAtIndexPath({1, 0})->textLabel()->text(), u"x0"_qs);
}

TEST_F(TableViewUpdates, AnUpdateThatDoesNotAddUpReloadsInsteadOfCrashing) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(4)};
    show(s);
    s->rows[0].append(QStringLiteral("Extra"));
    s->rows[0].append(QStringLiteral("Extra 2"));
    table().insertRowsAtIndexPaths({{0, 4}}, TableViewRowAnimation::Fade); // two were added
    // Four rows and one announced insertion make five, but the data source answers six. The table
    // takes the data source's count, and the row nobody announced is there too.
    EXPECT_EQ(table().numberOfRowsInSection(0), 6);
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 5})->textLabel()->text(), u"Extra 2"_qs);
    // Row 40 does not exist, and the model has not changed, so the count has to stay as it was.
    table().deleteRowsAtIndexPaths({{0, 40}}, TableViewRowAnimation::Fade); // no such row
    EXPECT_EQ(table().numberOfRowsInSection(0), 6);
}

TEST_F(TableViewUpdates, ARowMovedInABatchKeepsItsCellAndTwoRowsSwap) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(5), numbered(3, u"b"_qs)};
    show(s);
    // The cells of the three rows that will move, taken before the batch so that they can be found
    // again afterwards.
    TableViewCell* row1 = table().cellForRowAtIndexPath({0, 1});
    TableViewCell* row3 = table().cellForRowAtIndexPath({0, 3});
    TableViewCell* row4 = table().cellForRowAtIndexPath({0, 4});
    ASSERT_TRUE(row1 && row3 && row4);
    const int requests = s->cellRequests;
    // Rows 1 and 3 swap places, and row 4 goes to the end of the next section, in one batch.
    std::swap(s->rows[0][1], s->rows[0][3]);
    // takeAt removes Row 4 from the first list and hands it to the end of the second, where it
    // gets index 3 after b0, b1 and b2.
    s->rows[1].append(s->rows[0].takeAt(4));
    table().performBatchUpdates([&] {
        table().moveRowAtIndexPath({0, 1}, {0, 3});
        // The source is the position before the batch, so this is the old row 3 and not the row
        // that the line above sends there. That is why a swap takes two moves.
        table().moveRowAtIndexPath({0, 3}, {0, 1});
        table().moveRowAtIndexPath({0, 4}, {1, 3});
    });
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 3}), row1);
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 1}), row3);
    EXPECT_EQ(table().cellForRowAtIndexPath({1, 3}), row4);
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 3})->textLabel()->text(), u"Row 1"_qs);
    EXPECT_EQ(s->cellRequests, requests) << "moved rows keep their cells; nothing is asked again";
    EXPECT_EQ(table().numberOfRowsInSection(1), 4);
    // A move from a row that does not exist reloads instead.
    table().moveRowAtIndexPath({0, 9}, {0, 0});
    // The list has four rows since Row 4 left it, and the impossible move changes neither the
    // count nor the order: Row 3 is still at index 1 after the swap.
    EXPECT_EQ(table().numberOfRowsInSection(0), 4);
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 1})->textLabel()->text(), u"Row 3"_qs);
}

TEST_F(TableViewUpdates, RowHeightsAreKeptAcrossUpdatesAndAskedOnlyInViewWithAnEstimate) {
    // "Row n" is twice as high when n is a multiple of three; "Row 1" and "Row 8999" grow later.
    QSet<QString> grown;
    // Holds grown by reference, so a text added later changes the answer the next time the table
    // asks.
    auto heightOfText = [&grown](const QString& text) -> std::optional<double> {
        if (grown.contains(text))
            return 120;
        // "Row 9" splits in two and 9 is a multiple of three, which gives 88. "new" has a single
        // part and gets 44. Row 0 counts as a multiple of three.
        const QStringList parts = text.split(u' ');
        return parts.size() == 2 && parts[1].toInt() % 3 == 0 ? 88 : 44;
    };
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(10000)};
    s->heightOfText = heightOfText;
    show(s);
    EXPECT_GE(s->heightAsks, 10000) << "without an estimate every row is asked once";
    // From 0 to 9999 there are 3334 multiples of three, which leaves 6666 other rows: 293392 +
    // 293304 = 586696 points.
    const double tallTotal = 3334 * 88 + 6666 * 44;
    EXPECT_EQ(table().contentSize().height(), tallTotal);
    // An insertion at the top asks for the new row and the rows on screen only.
    s->heightAsks = 0;
    s->rows[0].prepend(u"new"_qs);
    table().insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Top);
    // The bound is loose on purpose of measure: about a dozen rows fit on screen, while asking all
    // again would give more than ten thousand.
    EXPECT_LT(s->heightAsks, 40);
    EXPECT_EQ(table().contentSize().height(), tallTotal + 44);
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 1}).height(), 88) << "Row 0 went down with its height";
    // A batch of no changes gives the rows on screen their new heights; rows off screen keep theirs.
    grown = {u"Row 1"_qs, u"Row 8999"_qs};
    table().beginUpdates();
    table().endUpdates();
    // The inserted row moved every text down by one, so Row 1 is at index 2 and on screen, and Row
    // 8999 at index 9000 and far below.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 2}).height(), 120);
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 9000}).height(), 44);
    // Back to the plain heights before the second screen, which uses the same function.
    grown.clear();

    // With an estimate, loading, reloading and updating ask for what is on screen.
    auto lazy = std::make_shared<ListScreen>();
    lazy->rows = {numbered(10000)};
    lazy->heightOfText = heightOfText;
    // Set before the screen is shown, because the first load already decides which rows are asked
    // for their height.
    lazy->tableView()->setEstimatedRowHeight(44);
    // From here on table() is the table of the lazy screen.
    show(lazy);
    EXPECT_LT(lazy->heightAsks, 40);
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 0}).height(), 88);
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 1}).top(), 88);
    // Row 5001 is a multiple of three and would answer 88; the 44 shows that it has not been
    // asked.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 5001}).height(), 44) << "not shown yet: the estimate";
    lazy->heightAsks = 0;
    table().scrollToRowAtIndexPath({0, 5001}, TableViewScrollPosition::Top, false);
    EXPECT_LT(lazy->heightAsks, 40);
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 5001}).height(), 88);
    // Compared with the row's own rectangle and not with a fixed number, because the position
    // depends on which rows above have been measured and which still count with the estimate.
    EXPECT_EQ(table().contentOffset().y(), table().rectForRowAtIndexPath({0, 5001}).top());
    ASSERT_NE(table().cellForRowAtIndexPath({0, 5001}), nullptr);
    lazy->heightAsks = 0;
    table().reloadData();
    EXPECT_LT(lazy->heightAsks, 40);
    lazy->rows[0].insert(0, u"new"_qs);
    lazy->heightAsks = 0;
    table().insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Top);
    EXPECT_LT(lazy->heightAsks, 40);
    // Row 0, now at index 1, still has its real height and has not gone back to the estimate.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 1}).height(), 88);
}

using TableViewTouches = TableFixture;

TEST_F(TableViewTouches, TapSelectsThroughTheDelegate) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(5)};
    show(s);
    uitest::tap(*table().cellForRowAtIndexPath({0, 2}));
    // Nothing was selected before, so there is no didDeselect in the first tap.
    EXPECT_EQ(s->calls, (QStringList{u"willSelect 0.2"_qs, u"didSelect 0.2"_qs}));
    EXPECT_TRUE(table().cellForRowAtIndexPath({0, 2})->isSelected());
    s->calls.clear();
    uitest::tap(*table().cellForRowAtIndexPath({0, 4}));
    // The old row is let go only after the delegate has agreed to the new one, and before the new
    // one is reported.
    EXPECT_EQ(s->calls, (QStringList{u"willSelect 0.4"_qs, u"didDeselect 0.2"_qs, u"didSelect 0.4"_qs}));
    EXPECT_FALSE(table().cellForRowAtIndexPath({0, 2})->isSelected());
    s->calls.clear();
    s->refuseSelection = true;
    uitest::tap(*table().cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(s->calls, QStringList{u"willSelect 0.1"_qs});
    // A refused tap leaves the earlier selection alone: row 4 stays selected and no didDeselect
    // was logged.
    EXPECT_EQ(table().indexPathForSelectedRow(), (IndexPath{0, 4}));
}

// The index strip at the trailing edge (leading right to left): a press picks the title under the
// finger, a drag the titles it crosses; the named section comes to the top, -1 leaves the table
// where it is; too few rows show no strip.
TEST_F(TableViewTouches, TheSectionIndexScrollsToTheSectionOfTheTitleUnderTheFinger) {
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        // The direction is shared by the whole application, so it is set before the screen is
        // built and put back after the loop for the tests that follow.
        Application::sharedApplication().setUserInterfaceLayoutDirection(
            rightToLeft ? LayoutDirection::RightToLeft : LayoutDirection::LeftToRight);
        auto s = std::make_shared<ListScreen>();
        for (int i = 0; i < 6; ++i)
            s->rows.push_back(numbered(12, QStringLiteral("S%1 ").arg(i)));
        s->headers = {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs};
        // "#" has no entry in the map below, so its answer is the -1 that must not scroll.
        s->indexTitles = {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs, u"#"_qs};
        s->indexSections = {{u"A"_qs, 0}, {u"B"_qs, 1}, {u"C"_qs, 2},
                            {u"D"_qs, 3}, {u"E"_qs, 4}, {u"F"_qs, 5}};
        show(s);
        View* index = table().sectionIndexView();
        ASSERT_NE(index, nullptr);
        const QRectF frame = index->convertRectToView(index->bounds(), nullptr);
        EXPECT_NEAR(rightToLeft ? frame.left() : frame.right(), rightToLeft ? 0 : 375, 1);
        EXPECT_DOUBLE_EQ(frame.width(), TableView::kSectionIndexWidth);
        // Seven slots of 16 points centred in the table's height.
        const double slot = 16, top = frame.center().y() - 3.5 * slot;
        // The middle of slot i. With seven slots the strip's titles start 56 points above its
        // centre, and title 3 lies exactly on the centre.
        const auto titleAt = [&](int i) { return QPointF(frame.center().x(), top + (i + 0.5) * slot); };
        uitest::tapAt(*window, titleAt(3));
        EXPECT_DOUBLE_EQ(table().contentOffset().y(), table().rectForHeaderInSection(3).top());
        // The filter keeps the entries with "index" in them and drops the didScroll ones that the
        // jump adds.
        EXPECT_EQ(s->calls.filter(u"index"_qs).back(), u"index D"_qs);
        // A drag from B down to E passes C and D.
        s->calls.clear();
        uitest::drag(*window, titleAt(1), titleAt(4), 6);
        // Each title crossed is reported once, however many moves the finger makes inside its
        // slot.
        EXPECT_EQ(s->calls.filter(u"index"_qs),
                  (QStringList{u"index B"_qs, u"index C"_qs, u"index D"_qs, u"index E"_qs}));
        // Beyond the last section the offset stops at the end of the content.
        EXPECT_DOUBLE_EQ(table().contentOffset().y(),
                         std::min(table().rectForHeaderInSection(4).top(), table().maximumOffsetY()));
        const double before = table().contentOffset().y();
        uitest::tapAt(*window, titleAt(6));
        EXPECT_EQ(s->calls.filter(u"index"_qs).back(), u"index #"_qs);
        EXPECT_DOUBLE_EQ(table().contentOffset().y(), before) << "-1 scrolls nowhere";
        // Too few rows: no strip.
        table().setSectionIndexMinimumDisplayRowCount(100);
        EXPECT_EQ(table().sectionIndexView(), nullptr);
        window.reset();
    }
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
}

// The strip's titles are drawn into an image kept between frames: a new colour or new titles are
// drawn at the next frame.
TEST_F(TableViewTouches, TheSectionIndexIsDrawnAgainInANewColourAndWithNewTitles) {
    auto s = std::make_shared<ListScreen>();
    for (int i = 0; i < 6; ++i)
        s->rows.push_back(numbered(12, QStringLiteral("S%1 ").arg(i)));
    s->indexTitles = {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs};
    show(s);
    table().setSectionIndexColor(Qt::red);
    View* index = table().sectionIndexView();
    ASSERT_NE(index, nullptr);
    const QRectF frame = index->convertRectToView(index->bounds(), nullptr);
    struct Drawn {
        int red = 0, blue = 0;
        // Start values beyond any position on screen, so the first coloured pixel replaces both.
        double top = 1e9, bottom = -1e9; // of the coloured pixels, in points
    };
    // Lays out and takes a picture, then counts the red and blue pixels within the strip and notes
    // how far down they reach. The frame is in points and the picture in pixels, hence the ratio
    // on the way in and its division on the way out.
    const auto drawn = [&] {
        window->layoutIfNeeded();
        const QImage shot = window->snapshot();
        const double ratio = shot.devicePixelRatio();
        Drawn d;
        for (int y = int(frame.top() * ratio); y < int(frame.bottom() * ratio); ++y)
            for (int x = int(frame.left() * ratio); x < int(frame.right() * ratio); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The edges of letters are blended with the background; the thresholds count only
                // pixels that are clearly of one colour.
                const bool red = c.red() > 150 && c.green() < 110 && c.blue() < 110;
                const bool blue = c.blue() > 150 && c.red() < 110 && c.green() < 110;
                d.red += red;
                d.blue += blue;
                if (red || blue) {
                    d.top = std::min(d.top, y / ratio);
                    d.bottom = std::max(d.bottom, y / ratio);
                }
            }
        return d;
    };
    const Drawn first = drawn();
    EXPECT_GT(first.red, 0);
    EXPECT_EQ(first.blue, 0);
    EXPECT_EQ(drawn().red, first.red) << "the same frame again";
    table().setSectionIndexColor(Qt::blue);
    const Drawn recoloured = drawn();
    // Not one red pixel may be left, which a kept image drawn over instead of replaced would show.
    EXPECT_EQ(recoloured.red, 0);
    EXPECT_GT(recoloured.blue, 0);
    // Two titles take two slots of 16 points instead of six.
    s->indexTitles = {u"A"_qs, u"B"_qs};
    // The titles come from the data source, so the table has to be told to ask for them again.
    table().reloadSectionIndexTitles();
    const Drawn fewer = drawn();
    EXPECT_GT(fewer.blue, 0);
    EXPECT_LT(fewer.bottom - fewer.top, 2 * 16.0);
    // The centres of the first and sixth title are 5 * 16 = 80 points apart, and the letters' own
    // height brings the span above that. Two titles stay within their 32 points.
    EXPECT_GT(recoloured.bottom - recoloured.top, 5 * 16.0);
}

TEST_F(TableViewTouches, SwipeLeftRevealsDeleteOnEditableRowsOnly) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(5)};
    s->editable = {{0, 1}};
    show(s);
    const QRectF row1 = table().rectForRowAtIndexPath({0, 1});
    // Sideways at the height of the row's middle, so that the drag is a swipe and not a scroll.
    uitest::drag(*window, QPointF(300, row1.center().y()), QPointF(150, row1.center().y()));
    ASSERT_EQ(table().swipedIndexPath(), (IndexPath{0, 1}));
    Button* remove = table().cellForRowAtIndexPath({0, 1})->deleteConfirmationButton();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->currentTitle(), u"Delete"_qs);
    s->calls.clear();
    uitest::tap(*remove);
    // The button leads to commitEditingStyle, which removes the row from the model and the table.
    // It is the only call: the tap does not also select the row.
    EXPECT_EQ(s->calls, QStringList{u"commit 0.1"_qs});
    EXPECT_EQ(table().numberOfRowsInSection(0), 4);
    // Row 2 has moved up into the place of the deleted one.
    EXPECT_EQ(table().cellForRowAtIndexPath({0, 1})->textLabel()->text(), u"Row 2"_qs);

    // Not editable: nothing opens, and the swipe selects nothing.
    const QRectF row3 = table().rectForRowAtIndexPath({0, 3});
    s->calls.clear();
    uitest::drag(*window, QPointF(300, row3.center().y()), QPointF(150, row3.center().y()));
    EXPECT_EQ(table().swipedIndexPath(), std::nullopt);
    EXPECT_TRUE(s->calls.isEmpty());
}

TEST_F(TableViewTouches, TapElsewhereClosesAnOpenDeleteButtonWithoutSelecting) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(5)};
    s->editable = {{0, 0}};
    show(s);
    // Opened from code, so this test does not depend on the swipe.
    table().showDeleteConfirmationForRowAtIndexPath(IndexPath{0, 0});
    ASSERT_TRUE(table().swipedIndexPath());
    s->calls.clear();
    uitest::tap(*table().cellForRowAtIndexPath({0, 3}));
    EXPECT_FALSE(table().swipedIndexPath());
    // The tap is used up by closing the button; not even willSelect is asked.
    EXPECT_TRUE(s->calls.isEmpty());
}

TEST_F(TableViewTouches, VerticalDragScrollsAndTellsTheDelegate) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(100)};
    show(s);
    uitest::drag(*window, QPointF(100, 500), QPointF(100, 200));
    // The content follows the finger one to one: 300 points up give an offset of 300.
    EXPECT_EQ(table().contentOffset().y(), 300);
    EXPECT_EQ(s->calls, (QStringList{u"willBeginDragging"_qs, u"didScroll"_qs, u"didEndDragging"_qs}));
    EXPECT_EQ(table().indexPathForSelectedRow(), std::nullopt);
    // 300 / 44 is 6.8, so row 6, from 264 to 308, is still partly in sight.
    EXPECT_EQ(table().indexPathsForVisibleRows().front(), (IndexPath{0, 6}));
}

TEST_F(TableViewTouches, PullingPastTheThresholdRefreshesOnceAndEndRefreshingGivesTheRoomBack) {
    auto s = std::make_shared<ListScreen>();
    s->rows = {numbered(40)};
    show(s);
    auto refresh = std::make_shared<RefreshControl>();
    int changes = 0;
    refresh->addAction(ControlEventValueChanged, [&](Control&) { ++changes; });
    table().setRefreshControl(refresh);
    // The control lies just above the content, out of sight until the table is pulled down by its
    // height of 60.
    EXPECT_EQ(refresh->frame(), QRectF(0, -60, 375, 60));

    // A short pull (30 points of content, 60 of finger) springs back without refreshing; a long one
    // refreshes once and keeps the control in sight.
    const struct {
        double finger;
        bool refreshes;
        // The offset after the finger has let go: 0 when the table springs back, -60 when the
        // control stays in sight.
        double offsetAfter;
    } pulls[] = {{60, false, 0}, {200, true, -60}};
    for (const auto& pull : pulls) {
        // The widget under the finger is found once and gets the press, all moves and the release,
        // as a real press keeps its target when the finger moves on.
        QWidget* target = uitest::widgetAt(*window, QPointF(100, 150));
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(window.get(), QPoint(100, 150)));
        // Eight even steps, the last of them at the full distance.
        for (int i = 1; i <= 8; ++i) {
            const QPoint p(100, 150 + int(pull.finger * i / 8));
            uitest::sendMove(target, QPointF(target->mapFrom(window.get(), p)),
                             QPointF(window->mapToGlobal(p)));
        }
        // Mid-pull the content follows at half speed past its top.
        EXPECT_NEAR(table().contentOffset().y(), -pull.finger / 2, 1) << pull.finger;
        // Half the finger's way over the control's 60 points: the short pull reaches 30 / 60 =
        // 0.5, and the long one 100 / 60, held at 1.
        EXPECT_NEAR(refresh->pullProgress(), std::min(1.0, pull.finger / 2 / 60), 0.02);
        if (pull.refreshes) {
            window->layoutIfNeeded();
            uitest::saveScreenshot(*window, u"refresh_pulling"_qs);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {},
                            target->mapFrom(window.get(), QPoint(100, 150 + int(pull.finger))));
        EXPECT_EQ(refresh->isRefreshing(), pull.refreshes) << pull.finger;
        // The counter runs on over both pulls, so the short one has to come first for these
        // numbers to hold.
        EXPECT_EQ(changes, pull.refreshes ? 1 : 0);
        EXPECT_EQ(table().contentOffset().y(), pull.offsetAfter);
    }
    uitest::saveScreenshot(*window, u"refresh_refreshing"_qs);
    // No row was selected by the pulls; pulling again while refreshing sends nothing more.
    EXPECT_EQ(table().indexPathForSelectedRow(), std::nullopt);
    // Long enough to refresh if the control were idle; the offset returns to -60 because the
    // refresh still holds the room open.
    uitest::drag(*window, QPointF(100, 150), QPointF(100, 400));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(table().contentOffset().y(), -60);

    refresh->endRefreshing();
    EXPECT_FALSE(refresh->isRefreshing());
    // The room for the control is given back as inset, and the content returns to its top without
    // a touch.
    EXPECT_EQ(table().contentInset().top, 0);
    EXPECT_EQ(table().contentOffset().y(), 0);
    // beginRefreshing from code shows the control without a value-changed event.
    refresh->beginRefreshing();
    EXPECT_EQ(table().contentOffset().y(), -60);
    // Still the one change from the long pull.
    EXPECT_EQ(changes, 1);
    refresh->endRefreshing();
}

} // namespace table_view_test
