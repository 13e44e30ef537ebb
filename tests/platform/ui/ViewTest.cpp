/*
 * Checks the view tree at the level below controllers: who keeps a subview alive, in what order
 * siblings stack, how frames and points follow resizing and scrolling, and when layout runs. Views
 * are held by shared pointers and are Qt widgets at the same time, so several tests compare both
 * sides, such as superview with parentWidget. Tests that tap need a shown window, and deferred
 * layout needs a turn of the event loop.
 */
#include "platform/ui/View.h"

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace view_test {

using namespace ui;

TEST(View, SubviewsLiveWhileHeldBySuperviewOrOwner) {
    auto parent = std::make_shared<View>(QRectF(0, 0, 100, 100));
    // Watches the child without keeping it alive, so the parent's hold is the only one left after
    // the inner block.
    std::weak_ptr<View> weakChild;
    {
        auto child = std::make_shared<View>(QRectF(10, 10, 20, 20));
        weakChild = child;
        parent->addSubview(child);
    }
    ASSERT_FALSE(weakChild.expired());
    EXPECT_EQ(weakChild.lock()->superview(), parent.get());
    // The temporary from lock() keeps the child alive to the end of this statement, so it isn't
    // destroyed in the middle of its own call.
    weakChild.lock()->removeFromSuperview();
    EXPECT_TRUE(weakChild.expired());

    // A view kept elsewhere outlives its superview, detached.
    auto kept = std::make_shared<View>(QRectF(0, 0, 5, 5));
    parent->addSubview(kept);
    // A Qt parent deletes its children. The dying view therefore has to let go of a child that
    // others still own, or that child would be deleted twice.
    parent.reset();
    EXPECT_EQ(kept->superview(), nullptr);
    EXPECT_EQ(kept->parentWidget(), nullptr);
}

TEST(View, OrderOfSubviewsFollowsInsertAndBringToFront) {
    auto parent = std::make_shared<View>(QRectF(0, 0, 100, 100));
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    // The order is now a, c, b, from back to front. Bringing a to the front gives c, b, a, and
    // adding b again gives c, a, b, still three entries.
    parent->insertSubviewBelowSubview(c, b.get());
    ASSERT_EQ(parent->subviews().size(), 3u);
    EXPECT_EQ(parent->subviews()[1], c);
    parent->bringSubviewToFront(a.get());
    EXPECT_EQ(parent->subviews().back(), a);
    parent->addSubview(b); // re-adding moves to the top
    EXPECT_EQ(parent->subviews().back(), b);
    EXPECT_EQ(parent->subviews().size(), 3u);
}

TEST(View, AutoresizingMasksFollowTheSuperviewsSize) {
    auto parent = std::make_shared<View>(QRectF(0, 0, 100, 100));
    auto stretch = std::make_shared<View>(QRectF(10, 10, 80, 20));
    stretch->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto pinnedRight = std::make_shared<View>(QRectF(70, 80, 20, 10));
    pinnedRight->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleTopMargin);
    parent->addSubview(stretch);
    parent->addSubview(pinnedRight);
    // The parent grows by 100 in width and 50 in height. The first child puts the 100 into its
    // width, 80 to 180. The second keeps its size and puts the growth into its left and top
    // margins: x 70 to 170, y 80 to 130.
    parent->setFrame(QRectF(0, 0, 200, 150));
    EXPECT_EQ(stretch->frame(), QRectF(10, 10, 180, 20));
    EXPECT_EQ(pinnedRight->frame(), QRectF(170, 130, 20, 10));
}

TEST(View, BoundsOriginShiftsSubviewsAndConversions) {
    auto scroller = std::make_shared<View>(QRectF(0, 100, 320, 200));
    auto inner = std::make_shared<View>(QRectF(0, 300, 50, 50));
    scroller->addSubview(inner);
    EXPECT_EQ(inner->convertPointToView(QPointF(0, 0), scroller.get()), QPointF(0, 300));
    // Scrolling moves the bounds origin, not the child's frame. The Qt widget has to move instead,
    // to 300 - 250 = 50.
    scroller->setBounds(QRectF(0, 250, 320, 200));
    EXPECT_EQ(inner->geometry().topLeft(), QPoint(0, 50));
    auto outer = std::make_shared<View>(QRectF(0, 0, 320, 480));
    outer->addSubview(scroller);
    // Traced upwards: 2 + 300 = 302 in the scroller's content, minus the scroll offset of 250 is
    // 52, plus the scroller's own y of 100 is 152.
    EXPECT_EQ(inner->convertPointToView(QPointF(1, 2), outer.get()), QPointF(1, 152));
    EXPECT_EQ(outer->convertPointToView(QPointF(1, 152), inner.get()), QPointF(1, 2));
}

TEST(View, ViewWithTagAndKindLookups) {
    auto root = std::make_shared<View>();
    auto label = std::make_shared<Label>();
    label->setTag(88888);
    auto holder = std::make_shared<View>();
    holder->addSubview(label);
    root->addSubview(holder);
    EXPECT_EQ(root->viewWithTag(88888), label.get());
    EXPECT_EQ(root->viewWithTag(7), nullptr);
    EXPECT_EQ(holder->firstSubviewOfKind<Label>(), label.get());
    // The lookup by kind stops at direct subviews, so the label two levels down isn't found, while
    // the lookup by tag above does reach it.
    EXPECT_EQ(root->firstSubviewOfKind<Label>(), nullptr);
    EXPECT_EQ(label->firstSuperviewOfKind<View>(), holder.get());
}

namespace {
// Counts layout passes and does nothing else in them.
class CountingView : public View {
public:
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
};
} // namespace

TEST(View, SetNeedsLayoutLaysOutOnceOnTheNextTurn) {
    auto view = std::make_shared<CountingView>();
    view->layoutIfNeeded();
    // Only differences are compared, because the number of passes made so far is not what is
    // tested.
    const int before = view->layouts;
    view->setNeedsLayout();
    view->setNeedsLayout();
    // Two requests are merged and neither runs at once. The single pass comes with the event loop,
    // and layoutIfNeeded() afterwards finds nothing left to do.
    EXPECT_EQ(view->layouts, before);
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->layouts > before; }));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, before + 1);
    view->setFrame(QRectF(0, 0, 10, 10)); // a size change asks for layout
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, before + 2);
}

TEST(View, OverlayOnTheWindowTakesTapsMeantForViewsBelow) {
    auto window = std::make_shared<Window>(QRectF(0, 0, 320, 480));
    auto button = std::make_shared<Button>(ButtonType::System, QRectF(100, 100, 120, 44));
    button->setTitle(QStringLiteral("Go"));
    int taps = 0;
    button->addAction(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    window->addSubview(button);
    window->makeKeyAndVisible();
    uitest::tap(*button);
    EXPECT_EQ(taps, 1);

    auto overlay = std::make_shared<View>(window->bounds());
    overlay->setBackgroundColor(QColor(0, 0, 0, 200));
    window->addSubview(overlay);
    // The tap is aimed at the button's place but lands on the overlay, which was added later and
    // so lies on top.
    uitest::tap(*button);
    EXPECT_EQ(taps, 1);
    // A view that ignores touches lets them through.
    overlay->setUserInteractionEnabled(false);
    uitest::tap(*button);
    EXPECT_EQ(taps, 2);
    // Removed first, so that the hidden state alone accounts for the missing tap.
    overlay->removeFromSuperview();
    button->setHidden(true);
    uitest::tap(*button);
    EXPECT_EQ(taps, 2);
}

TEST(View, AccessibilityIdentifierIsTheObjectName) {
    auto window = std::make_shared<Window>(QRectF(0, 0, 320, 480));
    auto label = std::make_shared<Label>(QRectF(0, 0, 100, 20));
    label->setAccessibilityIdentifier(QStringLiteral("statusLabel"));
    window->addSubview(label);
    // Qt's search by object name goes through all levels of children, which lets tests find a view
    // by its identifier.
    EXPECT_EQ(window->findChild<Label*>(QStringLiteral("statusLabel")), label.get());
}

} // namespace view_test
