// Collection views that scroll sideways with a layout of the screen's own: a pager whose pages turn
// and fade by their distance from the middle (the way the triage view lays out its messages), driven
// by real drags; the horizontal flow with header room; items thrown out by their disappearing
// attributes. Screenshots of the pager in the four looks.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"

#include <cmath>
#include <numbers>

namespace collection_layouts_test {

using namespace ui;
using uitest::Finger;

namespace {

constexpr double kPageWidth = 300;

// Pages centred one at a time; the others turned by 15 degrees and faded by half per page of
// distance, hidden from two pages on; the dragged page follows the finger up or down; a removed page
// leaves through the top.
class PagerLayout : public CollectionViewFlowLayout {
public:
    PagerLayout() {
        setScrollDirection(CollectionViewScrollDirection::Horizontal);
        setMinimumLineSpacing(0);
    }
    std::vector<CollectionViewLayoutAttributes>
    layoutAttributesForElementsInRect(const QRectF& rect) const override {
        auto all = CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
        for (auto& attributes : all)
            adjust(attributes);
        return all;
    }
    std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const override {
        auto attributes = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath);
        if (attributes)
            adjust(*attributes);
        return attributes;
    }
    bool shouldInvalidateLayoutForBoundsChange(const QRectF&) const override { return true; }
    // The page whose centre is nearest the middle of the view at the proposed offset.
    QPointF targetContentOffsetForProposedContentOffset(const QPointF& proposed,
                                                        const QPointF&) const override {
        const double width = collectionView()->bounds().width();
        const double middle = proposed.x() + width / 2;
        double best = proposed.x(), distance = 1e9;
        for (const auto& attributes : CollectionViewFlowLayout::layoutAttributesForElementsInRect(
                 QRectF(proposed.x() - width, 0, 3 * width, collectionView()->bounds().height())))
            if (std::abs(attributes.center().x() - middle) < distance) {
                distance = std::abs(attributes.center().x() - middle);
                best = attributes.center().x() - width / 2;
            }
        return QPointF(best, proposed.y());
    }
    std::optional<CollectionViewLayoutAttributes>
    finalLayoutAttributesForDisappearingItemAtIndexPath(const IndexPath& indexPath) const override {
        auto attributes =
            CollectionViewLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(indexPath);
        if (attributes && disappearing == indexPath) {
            attributes->frame.moveTop(-attributes->frame.height());
            attributes->alpha = 1;
        }
        return attributes;
    }

    std::optional<IndexPath> dragged;
    double dragOffset = 0;
    std::optional<IndexPath> disappearing;

private:
    void adjust(CollectionViewLayoutAttributes& attributes) const {
        const CollectionView* view = collectionView();
        const double middle = view->contentOffset().x() + view->bounds().width() / 2;
        const double pages =
            (attributes.center().x() - middle) / (attributes.frame.width() + minimumLineSpacing());
        const double turn = std::abs(pages) * 15 * std::numbers::pi / 180;
        attributes.transform = perspectiveRotationAboutY(turn, pages >= 0 ? 0.00125 : -0.00125);
        attributes.alpha = std::max(0.0, (1 - std::abs(pages)) * 0.5 + 0.5);
        attributes.hidden = std::abs(pages) >= 2;
        attributes.zIndex = -int(std::lround(std::abs(pages) * 10));
        attributes.values[QStringLiteral("pages")] = pages;
        if (dragged == attributes.indexPath)
            attributes.frame.translate(0, dragOffset);
    }
};

// A card: its page number, and the distance the layout gave it.
class PageCell : public CollectionViewCell {
public:
    PageCell()
        : label_(std::make_shared<Label>()) {
        setBorder(1, QColor(0xCC, 0xCC, 0xCC));
        label_->setFont(Font::boldSystemFontOfSize(40));
        label_->setTextColor(Qt::white);
        label_->setTextAlignment(TextAlignment::Center);
        contentView()->addSubview(label_);
    }
    void configure(qsizetype page) {
        label_->setText(QString::number(page + 1));
        setBackgroundColor(QColor::fromHsv(int(page * 67 % 360), 140, 200));
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        label_->setFrame(contentView()->bounds());
    }
    void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes) override {
        CollectionViewCell::applyLayoutAttributes(attributes);
        pages = attributes.values.value(QStringLiteral("pages")).toDouble();
    }
    double pages = 0;

private:
    std::shared_ptr<Label> label_;
};

// The pager's screen: a flick turns one page at most, as the triage view asks.
struct Pager : CollectionViewDataSource, CollectionViewDelegate {
    qsizetype numberOfItemsInSection(CollectionView&, qsizetype) override { return count; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view,
                                                               const IndexPath& path) override {
        auto cell =
            std::static_pointer_cast<PageCell>(view.dequeueReusableCellWithReuseIdentifier(u"page"_qs, path));
        cell->configure(path.row);
        return cell;
    }
    void scrollViewWillBeginDragging(ScrollView& view) override {
        start = view.contentOffset();
        calls << u"willBeginDragging"_qs;
    }
    void scrollViewWillEndDragging(ScrollView& view, const QPointF& velocity, QPointF& target) override {
        calls << u"willEndDragging"_qs;
        lastVelocity = velocity;
        const double width = view.bounds().width();
        if (std::abs(target.x() - start.x()) / width > 1)
            target.setX(start.x() + (velocity.x() >= 0 ? kPageWidth : -kPageWidth));
        target = static_cast<CollectionView&>(view)
                     .collectionViewLayout()
                     .targetContentOffsetForProposedContentOffset(target, QPointF());
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls << (decelerate ? u"didEndDragging gliding"_qs : u"didEndDragging"_qs);
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls << u"didEndDecelerating"_qs; }

    qsizetype count = 6;
    QPointF start;
    QPointF lastVelocity;
    QStringList calls;
};

struct PagerFixture : uitest::ScreenFixture {
    void build() {
        const QRectF bounds = window->bounds();
        layout = std::make_shared<PagerLayout>();
        const double side = (bounds.width() - kPageWidth) / 2;
        layout->setItemSize({kPageWidth, 420});
        layout->setSectionInset({40, side, 40, side});
        view = std::make_shared<CollectionView>(QRectF(0, 0, bounds.width(), 500), layout);
        view->setBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
        view->registerCellFactory(u"page"_qs, [] { return std::make_shared<PageCell>(); });
        pager = std::make_shared<Pager>();
        view->setDataSource(pager);
        view->setDelegate(pager);
        add(view);
    }
    PageCell* page(qsizetype row) { return static_cast<PageCell*>(view->cellForItemAtIndexPath({0, row})); }
    bool glided() {
        return testsupport::waitUntil(
            [&] { return !view->isDecelerating() && Animation::runningCount() == 0; });
    }
    std::shared_ptr<PagerLayout> layout;
    std::shared_ptr<CollectionView> view;
    std::shared_ptr<Pager> pager;
};

} // namespace

TEST_F(PagerFixture, AFlickTurnsOnePageAndTheLayoutChoosesWhereItRests) {
    build();
    EXPECT_DOUBLE_EQ(view->contentSize().width(), 2 * 37.5 + 6 * kPageWidth);
    const QPointF middle = view->convertPointToView(view->bounds().center(), nullptr);
    // A quick flick to the left: far enough to glide past several pages, held to the next one.
    {
        Finger finger(*window, middle);
        finger.moveTo(middle - QPointF(160, 0), 4, 10);
    }
    EXPECT_GT(pager->lastVelocity.x(), 1000) << "content moves right as the finger goes left";
    EXPECT_EQ(pager->lastVelocity.y(), 0);
    ASSERT_TRUE(glided());
    EXPECT_EQ(view->contentOffset(), QPointF(kPageWidth, 0));
    EXPECT_EQ(pager->calls, (QStringList{u"willBeginDragging"_qs, u"willEndDragging"_qs,
                                         u"didEndDragging gliding"_qs, u"didEndDecelerating"_qs}));

    // A slow drag of less than half a page, held still before letting go: back to the same page.
    pager->calls.clear();
    {
        Finger finger(*window, middle);
        finger.moveTo(middle - QPointF(120, 0), 8, 30);
        finger.hold(150);
    }
    EXPECT_LT(std::abs(pager->lastVelocity.x()), 100);
    ASSERT_TRUE(glided());
    EXPECT_EQ(view->contentOffset(), QPointF(kPageWidth, 0));

    // A vertical drag does not move a pager whose content fits its height.
    {
        Finger finger(*window, middle);
        finger.moveTo(middle + QPointF(0, 150), 6, 16);
    }
    EXPECT_EQ(view->contentOffset(), QPointF(kPageWidth, 0));
}

TEST_F(PagerFixture, AttributesReachTheCellsAndFollowInvalidation) {
    build();
    view->scrollToItemAtIndexPath({0, 2}, CollectionViewScrollPositionCenteredHorizontally, false);
    window->layoutIfNeeded();
    EXPECT_EQ(view->contentOffset(), QPointF(2 * kPageWidth, 0));
    ASSERT_NE(page(2), nullptr);
    ASSERT_NE(page(1), nullptr);
    // The middle page: upright, opaque, on top. One page away: turned, half faded, below it.
    EXPECT_TRUE(page(2)->transform().isIdentity());
    EXPECT_DOUBLE_EQ(page(2)->alpha(), 1);
    EXPECT_DOUBLE_EQ(page(2)->pages, 0);
    EXPECT_DOUBLE_EQ(page(1)->pages, -1);
    EXPECT_DOUBLE_EQ(page(1)->alpha(), 0.5);
    EXPECT_NEAR(page(1)->transform().m11(), std::cos(15 * std::numbers::pi / 180), 1e-9);
    EXPECT_NEAR(page(1)->transform().m13(), 0.00125 * std::sin(15 * std::numbers::pi / 180), 1e-9);
    const auto& subviews = view->subviews();
    auto order = [&](View* v) {
        return std::find_if(subviews.begin(), subviews.end(), [&](auto& s) { return s.get() == v; });
    };
    EXPECT_GT(order(page(2)), order(page(1)));
    EXPECT_GT(order(page(2)), order(page(3)));
    // Two pages away: hidden (its cell exists for the rectangle, and shows nothing).
    if (CollectionViewCell* far = view->cellForItemAtIndexPath({0, 0}))
        EXPECT_TRUE(far->isHidden());

    // Dragging the middle page down: the layout moves it once invalidated.
    const QRectF before = page(2)->frame();
    layout->dragged = IndexPath{0, 2};
    layout->dragOffset = 40;
    layout->invalidateLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(page(2)->frame(), before.translated(0, 40));
    // Scrolling a little recomputes the turn on every step (the layout asks for it).
    view->setContentOffset(QPointF(2 * kPageWidth + 150, 0));
    EXPECT_DOUBLE_EQ(page(2)->pages, -0.5);
    EXPECT_DOUBLE_EQ(page(3)->pages, 0.5);
}

TEST_F(PagerFixture, ARemovedPageLeavesByItsDisappearingAttributes) {
    build();
    view->scrollToItemAtIndexPath({0, 1}, CollectionViewScrollPositionCenteredHorizontally, false);
    window->layoutIfNeeded();
    std::shared_ptr<View> leaving = page(1)->sharedView();
    const QRectF from = leaving->frame();
    layout->disappearing = IndexPath{0, 1};
    std::optional<bool> done;
    view->performBatchUpdates(
        [&] {
            pager->count = 5;
            view->deleteItemsAtIndexPaths({{0, 1}});
        },
        [&](bool finished) { done = finished; });
    layout->disappearing.reset();
    // Still in the view while it flies out, no longer one of its items; the next page took its place.
    EXPECT_EQ(leaving->superview(), view.get());
    EXPECT_NE(view->cellForItemAtIndexPath({0, 1}), leaving.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);
    EXPECT_EQ(leaving->frame(), QRectF(from.x(), -from.height(), from.width(), from.height()));
    EXPECT_EQ(leaving->superview(), nullptr) << "back in the reuse queue";
    EXPECT_EQ(view->numberOfItemsInSection(0), 5);
}

TEST_F(PagerFixture, PagingRestsOnWholePagesOnePagePerFlick) {
    // Pages as wide as the view, paging on: no help from the screen or the layout.
    auto flow = std::make_shared<CollectionViewFlowLayout>();
    flow->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    flow->setMinimumLineSpacing(0);
    flow->setItemSize({375, 300});
    view = std::make_shared<CollectionView>(QRectF(0, 0, 375, 300), flow);
    view->registerCellFactory(u"page"_qs, [] { return std::make_shared<PageCell>(); });
    view->setPagingEnabled(true);
    pager = std::make_shared<Pager>();
    view->setDataSource(pager);
    add(view);
    const QPointF middle(187, 150);
    const struct {
        double travel;  // finger, to the left
        int stepMs;     // between moves
        double restsAt; // pages
    } cases[] = {
        {60, 10, 1},   // a short quick flick turns one page
        {300, 10, 2},  // a long quick one still only one more
        {120, 40, 2},  // slow and short of half a page: back
        {-250, 40, 1}, // slow and past half a page the other way: the previous one
    };
    for (const auto& c : cases) {
        {
            Finger finger(*window, middle);
            finger.moveTo(middle - QPointF(c.travel, 0), 6, c.stepMs);
            if (c.stepMs > 20)
                finger.hold(150);
        }
        ASSERT_TRUE(glided());
        EXPECT_EQ(view->contentOffset().x(), c.restsAt * 375) << c.travel;
    }
}

TEST(HorizontalFlow, ColumnsWrapAtTheHeightAndSectionsLeaveHeaderRoom) {
    struct Items : CollectionViewDataSource {
        qsizetype numberOfSectionsInCollectionView(CollectionView&) override { return 3; }
        qsizetype numberOfItemsInSection(CollectionView&, qsizetype section) override {
            return section == 1 ? 3 : 1;
        }
        std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view,
                                                                   const IndexPath& p) override {
            return view.dequeueReusableCellWithReuseIdentifier(u"c"_qs, p);
        }
    };
    // A strip 70 points high with 54-point items: one row; 8 points before each section, 3 between
    // items, 8 more after the last.
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({54, 60});
    layout->setMinimumLineSpacing(3);
    layout->setMinimumInteritemSpacing(16);
    layout->setHeaderReferenceSize({8, 0});
    layout->setSectionInset({0, 0, 0, 0});
    auto view = std::make_shared<CollectionView>(QRectF(0, 0, 320, 70), layout);
    auto items = std::make_shared<Items>();
    view->setDataSource(items);
    view->layoutIfNeeded();
    const struct {
        IndexPath path;
        double x;
    } cases[] = {{{0, 0}, 8},
                 {{1, 0}, 8 + 54 + 8},
                 {{1, 1}, 70 + 54 + 3},
                 {{1, 2}, 70 + 2 * 57},
                 {{2, 0}, 184 + 54 + 8}};
    for (const auto& c : cases)
        EXPECT_EQ(view->frameForItemAtIndexPath(c.path), QRectF(c.x, 0, 54, 60)) << c.path.row;
    EXPECT_DOUBLE_EQ(view->contentSize().width(), 246 + 54);
    // Taller than two items: the column takes two before wrapping to the next.
    view->setFrame(QRectF(0, 0, 320, 140));
    view->layoutIfNeeded();
    EXPECT_EQ(view->frameForItemAtIndexPath({1, 1}), QRectF(70, 60 + 16, 54, 60));
    EXPECT_EQ(view->frameForItemAtIndexPath({1, 2}), QRectF(70 + 57, 0, 54, 60));
    // Right to left: mirrored over the content's width.
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    layout->invalidateLayout();
    view->layoutIfNeeded();
    const double width = view->contentSize().width();
    EXPECT_EQ(view->frameForItemAtIndexPath({0, 0}), QRectF(width - 8 - 54, 0, 54, 60));
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
}

TEST_F(PagerFixture, ScreenshotsOfThePagerInEveryLook) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        useLook(look);
        build();
        view->setFrame(QRectF(0, 60, window->bounds().width(), 500));
        view->scrollToItemAtIndexPath({0, 2}, CollectionViewScrollPositionCenteredHorizontally, false);
        view->setContentOffset(view->contentOffset() + QPointF(60, 0)); // between two pages
        const QImage shot = saveScreenshot(u"collection_pager_"_qs + look.name());
        // The page in the middle is drawn opaque; its turned neighbour shows the background through.
        const double scale = double(shot.width()) / window->bounds().width();
        const QPointF centre = page(2)->convertPointToView(page(2)->bounds().center(), nullptr);
        EXPECT_NE(shot.pixelColor((centre * scale).toPoint()), QColor(0xEE, 0xEE, 0xEE))
            << look.name().toStdString();
    }
}

} // namespace collection_layouts_test
