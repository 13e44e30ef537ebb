/*
 * Checks a collection view with a flow layout, and the keyboard's notices, by driving them as a
 * user or the system would. Each collection test starts with fill(), which sets the data, connects
 * it and lays the window out, so that cells exist before the first check. The view then asks one
 * shared object for its cells and tells it of selections, and the tests read the result from that
 * object and from the view. Layout direction and running animations belong to the whole
 * application, so the teardown puts the first back and waits for the second.
 */
#include "platform/ui/CollectionView.h"

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace collection_view_test {

using namespace ui;

// Data source and delegate in one. The tests change the sections directly, so inside a batch
// update they must also tell the view which items came and went.
struct Items : CollectionViewDataSource, CollectionViewDelegate {
    qsizetype numberOfSectionsInCollectionView(CollectionView&) override {
        return qsizetype(sections.size());
    }
    qsizetype numberOfItemsInSection(CollectionView&, qsizetype section) override {
        return qsizetype(sections[size_t(section)].size());
    }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view,
                                                               const IndexPath& path) override {
        // Counts requests for a cell, so a reused cell counts again.
        ++made;
        auto cell = view.dequeueReusableCellWithReuseIdentifier(u"item"_qs, path);
        cell->setObjectName(sections[size_t(path.section)][path.row]);
        cell->setBackgroundColor(Qt::gray);
        return cell;
    }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& path) override {
        selected.push_back(path);
    }
    std::vector<QStringList> sections;
    std::vector<IndexPath> selected;
    int made = 0;
};

struct Collection : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<Window>(QRectF(0, 0, 375, 400));
        items = std::make_shared<Items>();
        view = std::make_shared<CollectionView>(QRectF(0, 0, 375, 400));
        auto& layout = *view->flowLayout();
        layout.setItemSize({100, 50});
        layout.setSectionInset({10, 10, 10, 10});
        window->addSubview(view);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Comes before the assertion, which leaves the function when it fails and would let the
        // direction leak into the next test.
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
        ASSERT_TRUE(testsupport::waitUntil([] { return Animation::runningCount() == 0; }));
    }
    void fill(std::vector<QStringList> sections) {
        items->sections = std::move(sections);
        // The sections are in place before the view gets its source, so any count it asks for from
        // here on is the new one.
        view->setDataSource(items);
        view->setDelegate(items);
        window->layoutIfNeeded();
    }
    static QStringList names(int n, const QString& prefix = u"i"_qs) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << prefix + QString::number(i);
        return out;
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Items> items;
    std::shared_ptr<CollectionView> view;
};

TEST_F(Collection, FlowLayoutWrapsRowsAndMakesCellsOnlyForWhatShows) {
    // Seven items make three rows at 10, 70 and 130, ending at 180. With both insets the next
    // section's first row starts at 200, and its 40 items make 14 rows.
    fill({names(7), names(40, u"j"_qs)});
    // Three items of 100 fit in 355 points between the insets: 10, 120, 230; the fourth wraps.
    const struct {
        IndexPath path;
        QRectF frame;
    } cases[] = {
        {{0, 0}, {10, 10, 100, 50}},  {{0, 2}, {230, 10, 100, 50}}, {{0, 3}, {10, 70, 100, 50}},
        {{0, 6}, {10, 130, 100, 50}}, {{1, 0}, {10, 200, 100, 50}}, {{1, 4}, {120, 260, 100, 50}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view->frameForItemAtIndexPath(c.path), c.frame) << c.path.section << "," << c.path.row;
    EXPECT_EQ(view->contentSize().height(), 200 + 14 * 50 + 13 * 10 + 10);
    // Only the items within the 400 points on screen have cells.
    EXPECT_LT(items->made, 7 + 12 + 1);
    // j30 is in row 10 of its section, at 200 + 10 * 60 = 800, far below the 400 points shown.
    EXPECT_EQ(view->cellForItemAtIndexPath({1, 30}), nullptr);
    // The content is 1040 high, so the last full screen starts at 640. The checks below need the
    // view to stop there: 640 to 1040 holds j30, 1000 to 1400 would not.
    view->setContentOffset(QPointF(0, 1000));
    ASSERT_NE(view->cellForItemAtIndexPath({1, 30}), nullptr);
    EXPECT_EQ(view->cellForItemAtIndexPath({1, 30})->objectName(), u"j30"_qs);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(view->indexPathForItemAtPoint(QPointF(115, 1015)), std::nullopt); // the gap between two items
    view->setContentOffset(QPointF());

    // A tap selects; right to left mirrors the rows.
    uitest::tapAt(*window, QPointF(150, 90));
    // The tap at y 90 is in the second row (70 to 120) and x 150 in the second column (120 to
    // 220): item 3 + 1 = 4.
    EXPECT_EQ(items->selected, (std::vector<IndexPath>{IndexPath{0, 4}}));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{IndexPath{0, 4}}));
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    view->reloadData();
    // Mirrored in the width: 375 - 10 - 100 = 265.
    EXPECT_EQ(view->frameForItemAtIndexPath({0, 0}), QRectF(265, 10, 100, 50));
}

TEST_F(Collection, BatchUpdatesKeepOldCountsInsideAndCompleteOnALaterTurn) {
    fill({names(4)});
    // Kept only to compare addresses: the update must move this cell, not make another for the
    // same item.
    CollectionViewCell* oldFirst = view->cellForItemAtIndexPath({0, 0});
    ASSERT_NE(oldFirst, nullptr);
    std::optional<bool> done;
    view->performBatchUpdates(
        [&] {
            items->sections[0].prepend(u"new"_qs);
            items->sections[0].removeAt(3); // i2
            view->insertItemsAtIndexPaths({{0, 0}});
            // Deletions name the index from before the update, insertions the one after it: i2 was
            // at 2, though the prepend has pushed it to 3 in the list.
            view->deleteItemsAtIndexPaths({{0, 2}});
            EXPECT_EQ(view->numberOfItemsInSection(0), 4); // still the count from before
        },
        [&](bool finished) { done = finished; });
    EXPECT_FALSE(done);
    // The old first item moved to index 1 and slides to its new place.
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 1}), oldFirst);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0})->objectName(), u"new"_qs);
    EXPECT_EQ(oldFirst->frame(), QRectF(10, 10, 100, 50));
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);
    EXPECT_EQ(oldFirst->frame(), QRectF(120, 10, 100, 50));
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 3})->objectName(), u"i3"_qs);
    EXPECT_EQ(view->numberOfItemsInSection(0), 4);

    // Counts that do not add up reload everything, and still complete.
    done.reset();
    view->performBatchUpdates(
        [&] {
            items->sections[0] << u"x"_qs << u"y"_qs;
            // One insertion is reported but two items were added: 4 + 1 is not 6.
            view->insertItemsAtIndexPaths({{0, 4}});
        },
        [&](bool finished) { done = finished; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(view->numberOfItemsInSection(0), 6);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 5})->objectName(), u"y"_qs);
}

TEST(Keyboard, NoticesCarryTheFrameAndDurationAndHideOnlyWhenShown) {
    QStringList names;
    QRectF frame;
    double duration = -1;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Only its address matters, as the observer's identity for the removal at the end. Without
    // that removal, later notices would write to locals that are gone.
    int key = 0;
    for (const auto* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                             kKeyboardWillHideNotification, kKeyboardDidHideNotification})
        center.addObserver(&key, QString::fromUtf16(name), nullptr, [&](const fnd::Notification& n) {
            names << n.name;
            frame = Keyboard::frameEnd(n.userInfo);
            duration = Keyboard::animationDuration(n.userInfo);
        });
    Keyboard::simulateHide(); // not shown: nothing
    EXPECT_TRUE(names.isEmpty());
    Keyboard::simulateShow(QRectF(0, 400, 375, 267), 0.3);
    EXPECT_EQ(names,
              (QStringList{u"UIKeyboardWillShowNotification"_qs, u"UIKeyboardDidShowNotification"_qs}));
    EXPECT_EQ(frame, QRectF(0, 400, 375, 267));
    EXPECT_DOUBLE_EQ(duration, 0.3);
    EXPECT_TRUE(Keyboard::isVisible());
    names.clear();
    Keyboard::simulateHide();
    EXPECT_EQ(names,
              (QStringList{u"UIKeyboardWillHideNotification"_qs, u"UIKeyboardDidHideNotification"_qs}));
    EXPECT_FALSE(Keyboard::isVisible());
    // Offscreen there is no on-screen keyboard: following the input method posts nothing by itself.
    names.clear();
    Keyboard::followInputMethod();
    QCoreApplication::processEvents();
    EXPECT_TRUE(names.isEmpty());
    center.removeObserver(&key);
}

} // namespace collection_view_test
