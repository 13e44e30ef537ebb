/*
 * Drives view controllers inside real windows and checks which lifecycle calls they get, in what
 * order, and where their views end up. Recorder controllers append to one string list owned by the
 * fixture, and a test takes the list after a step so that the next comparison sees just the calls
 * made since. Transitions without animation are compared straight after the call, while animated
 * ones and taps on the back button are given turns of the event loop through waitUntil. The device
 * idiom is shared by the whole process, so the fixture sets it before a test and clears it
 * afterwards.
 */
#include "platform/ui/ViewController.h"

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace view_controller_test {

using namespace ui;

namespace {

// Records its lifecycle calls into a shared log as "<name>.<call>".
class Recorder : public ViewController {
public:
    // The log is borrowed, not owned, so a Recorder may get lifecycle calls only while the fixture
    // that holds the list is alive.
    Recorder(QString name, QStringList* log)
        : name_(std::move(name))
        , log_(log) {
        // The member is read because the parameter has been moved from by now. The same text thus
        // names the log entries and serves as the title that the navigation bar and the next
        // screen's back button show.
        setTitle(name_);
    }
    void viewDidLoad() override { log_->append(name_ + u".load"); }
    void viewWillAppear(bool) override { log_->append(name_ + u".willAppear"); }
    void viewDidAppear(bool) override { log_->append(name_ + u".didAppear"); }
    void viewWillDisappear(bool) override { log_->append(name_ + u".willDisappear"); }
    void viewDidDisappear(bool) override { log_->append(name_ + u".didDisappear"); }
    // Asked when the back button is tapped. Tests flip the public flag between taps to have the
    // same screen first refuse and then agree.
    bool shouldAllowClose() override { return allowClose; }
    void onClose() override { log_->append(name_ + u".onClose"); }
    bool allowClose = true;

private:
    QString name_;
    QStringList* log_;
};

struct Fixture : ::testing::Test {
    void SetUp() override {
        // Pinned before the window is made, so that the layouts that depend on the idiom don't
        // vary with the screen of the machine running the tests.
        Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
        window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
    }
    void TearDown() override { Device::currentDevice().setUserInterfaceIdiom(std::nullopt); }
    std::shared_ptr<Recorder> make(const QString& name) { return std::make_shared<Recorder>(name, &log); }
    // Returns the calls so far and leaves the same list object empty, so the pointers held by the
    // recorders stay valid.
    QStringList take() { return std::exchange(log, {}); }

    // Declared before the window and therefore destroyed after it: a controller still held by the
    // window has a list to write to while the window goes down.
    QStringList log;
    std::shared_ptr<Window> window;
};

} // namespace

using ViewControllerLifecycle = Fixture;

TEST_F(ViewControllerLifecycle, ViewLoadsOnFirstAccessOnly) {
    auto a = make(QStringLiteral("a"));
    // Asking whether the view is loaded must not load it, which is why the empty log is checked
    // before the first call to view(). The second call returns the same pointer and adds no second
    // load entry.
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(log.isEmpty());
    View* view = a->view();
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view(), view);
    EXPECT_EQ(take(), QStringList{u"a.load"_qs});
}

TEST_F(ViewControllerLifecycle, WindowRootAppearsWhenShownAndFillsTheWindow) {
    auto a = make(QStringLiteral("a"));
    window->setRootViewController(a);
    // The window isn't shown yet, so taking the root loads its view but makes no appearance call.
    // Those wait for makeKeyAndVisible().
    EXPECT_EQ(take(), QStringList{u"a.load"_qs});
    window->makeKeyAndVisible();
    EXPECT_EQ(take(), (QStringList{u"a.willAppear"_qs, u"a.didAppear"_qs}));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(a->view()->frame(), window->bounds());
    auto b = make(QStringLiteral("b"));
    window->setRootViewController(b);
    // Replacing the root of a visible window interleaves the two screens: both will- calls come
    // before both did- calls, the old screen leads in each pair, and the new view loads just
    // before its own willAppear.
    EXPECT_EQ(take(), (QStringList{u"a.willDisappear"_qs, u"b.load"_qs, u"b.willAppear"_qs,
                                   u"a.didDisappear"_qs, u"b.didAppear"_qs}));
}

using Navigation = Fixture;

TEST_F(Navigation, PushAndPopRunTheAppearanceCallsInOrder) {
    auto a = make(QStringLiteral("a"));
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Drops the calls made while the first screen came up, so that the next comparison holds the
    // push alone.
    take();
    auto b = make(QStringLiteral("b"));
    nav->pushViewController(b, false);
    EXPECT_EQ(take(), (QStringList{u"a.willDisappear"_qs, u"b.load"_qs, u"b.willAppear"_qs,
                                   u"a.didDisappear"_qs, u"b.didAppear"_qs}));
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->navigationController(), nav.get());
    // The covered screen stays on the stack, but its view leaves the hierarchy. Only the top
    // screen's view is a child of the navigation controller's view.
    EXPECT_FALSE(a->view()->superview());
    EXPECT_EQ(b->view()->superview(), nav->view());
    // The bar takes the top 44 points, so the content starts at y 44 and is 667 - 44 = 623 high.
    EXPECT_EQ(b->view()->frame(), QRectF(0, 44, 375, 667 - 44));

    // Animated: the did- calls come on a later turn.
    auto c = make(QStringLiteral("c"));
    nav->pushViewController(c, true);
    EXPECT_EQ(take(), (QStringList{u"b.willDisappear"_qs, u"c.load"_qs, u"c.willAppear"_qs}));
    // The list was emptied just above, so a size of 2 means that both did- calls have come and
    // nothing else has.
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(take(), (QStringList{u"b.didDisappear"_qs, u"c.didAppear"_qs}));

    // A pop logs onClose ahead of the appearance calls, so a screen hears that it is closing while
    // it is still the visible one.
    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(popped, c);
    EXPECT_EQ(take(), (QStringList{u"c.onClose"_qs, u"c.willDisappear"_qs, u"b.willAppear"_qs,
                                   u"c.didDisappear"_qs, u"b.didAppear"_qs}));
    EXPECT_EQ(c->parentViewController(), nullptr);

    // The stack is a, b at this point. Everything above the root is returned, here just b, and a
    // is left as the single entry.
    auto rest = nav->popToRootViewControllerAnimated(false);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], b);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr); // the root stays
}

TEST_F(Navigation, BackButtonPopsUnlessTheScreenRefusesToClose) {
    auto a = make(QStringLiteral("Servers"));
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto b = make(QStringLiteral("Repeat Count"));
    nav->pushViewController(b, false);
    EXPECT_EQ(nav->navigationBar()->displayedTitle(), u"Repeat Count"_qs);
    Button* back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    // Only the end is compared, which leaves open what the button puts before the previous
    // screen's title.
    EXPECT_TRUE(back->currentTitle().endsWith(u"Servers"_qs));

    b->allowClose = false;
    uitest::tap(*back);
    EXPECT_EQ(nav->topViewController(), b.get());
    b->allowClose = true;
    take();
    uitest::tap(*back);
    // A complete pop logs five calls: onClose, two will- and two did- calls. Waiting for the new
    // top screen alone could end before the last of them arrive.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return nav->topViewController() == a.get() && log.size() >= 5; }));
    EXPECT_EQ(log.front(), u"Repeat Count.onClose"_qs);
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);

    // A screen that gives the next one an empty back item: the chevron alone, still tappable.
    a->navigationItem().setBackBarButtonItem(
        BarButtonItem::withTitle(QString(), BarButtonItemStyle::Plain, {}));
    // The popped controller goes back on the stack as the same object. Its view is already loaded,
    // and the back button now takes its title from the item that the screen below has set.
    nav->pushViewController(b, false);
    // The button's width is read below, so any pending layout has to be done first.
    window->layoutIfNeeded();
    back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->currentTitle().isEmpty());
    EXPECT_FALSE(back->currentImage().isNull());
    // With no title the button would be only as wide as its image, so a minimum of 44 points keeps
    // it large enough to tap.
    EXPECT_GE(back->frame().width(), 44);
    // The first pop left its own didDisappear entry in the list, and the wait below must not be
    // satisfied by that one.
    log.clear();
    uitest::tap(*back);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return nav->topViewController() == a.get() && log.contains(u"Repeat Count.didDisappear"_qs);
    }));
}

// A back title wider than a third of the bar shows as "Back", and as the chevron alone where "Back"
// is too wide as well; one that fits stays whole. None is cut in its middle.
TEST_F(Navigation, ABackTitleTooWideForItsThirdOfTheBarBecomesBackOrTheChevron) {
    // One row: the bar's width, the title of the screen underneath, and the title the back button
    // should end up with, where an empty string stands for the chevron alone.
    struct Case {
        double barWidth;
        QString previousTitle;
        QString shown;
    };
    // A third of 375 is 125, which holds "Inbox" but not the long title, so that becomes "Back". A
    // third of 120 is 40, too narrow even for "Back", so both titles end as the chevron, including
    // the one that reads "Back" to begin with.
    const Case cases[] = {
        {375, u"Inbox"_qs, u"Inbox"_qs},
        {375, u"Messages of the Quarterly Planning Folder"_qs, u"Back"_qs},
        {120, u"Messages of the Quarterly Planning Folder"_qs, QString()},
        {120, u"Back"_qs, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previousTitle.toStdString() + " in " + std::to_string(int(c.barWidth)));
        // Each row needs a bar of its own width, so the fixture's window is replaced, and the
        // previous one is released together with its hold on the earlier root.
        window = std::make_shared<Window>(QRectF(0, 0, c.barWidth, 667));
        auto a = make(c.previousTitle);
        auto nav = std::make_shared<NavigationController>(a);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        nav->pushViewController(make(u"Details"_qs), false);
        window->layoutIfNeeded();
        Button* back = nav->navigationBar()->backButton();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->currentTitle(), c.shown);
        // The limit is a third of the bar but never under 44. At 375 it is 125; at 120 the third
        // would be 40, so 44 applies.
        EXPECT_LE(back->frame().width(), std::max(44.0, c.barWidth / 3));
        // The label may be absent when there is no title, hence the null test before asking
        // whether it is truncated.
        EXPECT_FALSE(back->titleLabel() && back->titleLabel()->isTruncated()) << "the title is cut";
    }
}

TEST_F(Navigation, BarShowsItemsAndFollowsTheirChanges) {
    auto a = make(QStringLiteral("EAS Test"));
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    int taps = 0;
    auto diagnose = BarButtonItem::withTitle(QStringLiteral("Diagnose"), BarButtonItemStyle::Plain,
                                             [&](BarButtonItem&) { ++taps; });
    // The item is set while the screen is already showing, so the bar has to pick it up without a
    // new push.
    a->navigationItem().setRightBarButtonItem(diagnose);
    auto* button = dynamic_cast<Button*>(diagnose->barView().get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->superview(), nav->navigationBar());
    // The integer division gives 187, which is enough to show that the button lies in the right
    // half.
    EXPECT_GT(button->frame().left(), 375 / 2);
    uitest::tap(*button);
    EXPECT_EQ(taps, 1);
    // The change is made on the item, not on the button. The button made from it earlier has to
    // follow, so the second tap leaves the count at 1.
    diagnose->setEnabled(false);
    uitest::tap(*button);
    EXPECT_EQ(taps, 1);
    a->setTitle(QStringLiteral("Renamed"));
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), u"Renamed"_qs);

    // Hiding the bar gives the content the whole height; the toolbar takes the bottom.
    nav->setNavigationBarHidden(true);
    EXPECT_EQ(a->view()->frame(), QRectF(0, 0, 375, 667));
    a->setToolbarItems({BarButtonItem::flexibleSpace(),
                        BarButtonItem::withTitle(QStringLiteral("Status"), BarButtonItemStyle::Plain, {}),
                        BarButtonItem::flexibleSpace()});
    nav->setToolbarHidden(false);
    // The navigation bar is still hidden, so the content starts at 0 and gives up just the 44
    // points of the toolbar at the bottom.
    EXPECT_EQ(a->view()->frame(), QRectF(0, 0, 375, 667 - 44));
    auto* status = dynamic_cast<Button*>(a->toolbarItems()[1]->barView().get());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->superview(), nav->toolbar());
    // The two flexible spaces share the free width equally, which puts the item's centre at 187.5.
    // One point of tolerance allows for rounding.
    EXPECT_NEAR(status->frame().center().x(), 375 / 2.0, 1.0);
}

// The content reaches up under the bar only when the bar is translucent and the screen extends its
// layout at the top edge.
TEST_F(Navigation, ContentReachesUnderATranslucentBarWhenItsScreenExtendsItsLayout) {
    // One row: whether the bar is translucent, the edges the screen extends to as a bit mask, and
    // the y at which its content should start. Only the second row meets both conditions. The last
    // one extends at the bottom alone, which doesn't help at the top.
    struct Case {
        bool translucent;
        unsigned edges;
        double top;
    } cases[] = {
        {false, RectEdgeAll, 44},
        {true, RectEdgeAll, 0},
        {true, RectEdgeNone, 44},
        {true, RectEdgeBottom, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.translucent << " " << c.edges);
        auto a = make(QStringLiteral("Under"));
        a->setEdgesForExtendedLayout(c.edges);
        auto nav = std::make_shared<NavigationController>(a);
        nav->navigationBar()->setTranslucent(c.translucent);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        // Whatever the top gives up comes off the height, so the content always ends at 667: 44 +
        // 623 or 0 + 667.
        EXPECT_EQ(a->view()->frame(), QRectF(0, c.top, 375, 667 - c.top));
        // The bar lies over the content.
        QWidget* hit = uitest::widgetAt(*window, QPointF(8, 40));
        // The point (8, 40) is inside the bar's 44 points. Where the content starts at 0 both
        // cover it, so the hit shows which of them is in front.
        EXPECT_TRUE(hit == nav->navigationBar() || nav->navigationBar()->isAncestorOf(hit));
    }
}

using Presentation = Fixture;

TEST_F(Presentation, FullScreenCoversThePresenterAndDismissRestoresIt) {
    auto a = make(QStringLiteral("a"));
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    take();
    auto report = make(QStringLiteral("report"));
    bool presented = false;
    a->presentViewController(report, false, [&] { presented = true; });
    // Without animation the completion has run by the time the call returns.
    EXPECT_TRUE(presented);
    // Presented from a child: the root-most ancestor presents.
    EXPECT_EQ(report->presentingViewController(), nav.get());
    EXPECT_EQ(nav->presentedViewController(), report.get());
    EXPECT_EQ(nav->visibleViewController(), report.get());
    // Unlike a push, presenting tells the incoming screen first in each pair. The navigation
    // controller is the presenter, yet its top screen a gets the disappearance calls, so it passes
    // them on to its child.
    EXPECT_EQ(take(), (QStringList{u"report.load"_qs, u"report.willAppear"_qs, u"a.willDisappear"_qs,
                                   u"report.didAppear"_qs, u"a.didDisappear"_qs}));
    EXPECT_EQ(report->view()->frame(), window->bounds());
    EXPECT_EQ(window->rootViewController()->topmostViewController(), report.get());

    bool dismissed = false;
    // Called on the presented screen, which presents nothing itself, so it removes itself. With
    // animation the completion comes on a later turn, and the flag must still be false right after
    // the call.
    report->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    EXPECT_FALSE(dismissed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return dismissed; }));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(report->presentingViewController(), nullptr);
    EXPECT_FALSE(report->view()->superview());
    EXPECT_EQ(take(), (QStringList{u"report.willDisappear"_qs, u"a.willAppear"_qs, u"report.didDisappear"_qs,
                                   u"a.didAppear"_qs}));
}

TEST_F(Presentation, FormSheetOnTheTabletLeavesThePresenterVisible) {
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    window = std::make_shared<Window>(QRectF(0, 0, 768, 1024));
    auto background = make(QStringLiteral("background"));
    window->setRootViewController(std::make_shared<NavigationController>(background));
    window->makeKeyAndVisible();
    take();
    auto test = make(QStringLiteral("test"));
    auto sheet = std::make_shared<NavigationController>(test);
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    background->presentViewController(sheet, false);
    // The background screen is still visible around the sheet, so it gets no disappearance calls.
    // Compare the full-screen case, where the covered screen gets both.
    EXPECT_EQ(take(), (QStringList{u"test.load"_qs, u"test.willAppear"_qs, u"test.didAppear"_qs}));
    // The 540 by 620 sheet is centred: (768 - 540) / 2 = 114 and (1024 - 620) / 2 = 202.
    EXPECT_EQ(sheet->view()->frame(), QRectF(114, 202, 540, 620));
    EXPECT_TRUE(background->isVisible());
    EXPECT_EQ(test->view()->frame().width(), 540);

    // Pushing inside the sheet works as in any navigation controller.
    auto options = make(QStringLiteral("options"));
    sheet->pushViewController(options, false);
    EXPECT_EQ(test->navigationController(), sheet.get());
    // A screen pushed inside the sheet finds the window that the sheet was presented in.
    EXPECT_EQ(options->windowOwner(), window.get());

    // On a phone a form sheet covers the screen.
    background->dismissViewControllerAnimated(false);
    // Switched only once the tablet sheet is gone, so that the idiom doesn't change under a sheet
    // on show. The window keeps its tablet size, and its bounds are what the next sheet has to
    // fill.
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    auto again = make(QStringLiteral("again"));
    again->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    background->presentViewController(again, false);
    EXPECT_EQ(again->view()->frame(), window->bounds());
}

TEST_F(Presentation, DismissingFromTheBottomTakesTheWholeChainAndSecondPresentIsRefused) {
    auto root = make(QStringLiteral("root"));
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto first = make(QStringLiteral("first"));
    auto second = make(QStringLiteral("second"));
    root->presentViewController(first, false);
    // The refused screen is held by nobody else and goes away; the first presentation stays as it
    // was.
    root->presentViewController(make(QStringLiteral("refused")), false); // already presenting
    EXPECT_EQ(root->presentedViewController(), first.get());
    first->presentViewController(second, false);
    EXPECT_EQ(second->presentingViewController(), first.get());
    take();
    // The root is itself a presenter, so the dismissal removes what it presents, and the screen
    // stacked on top of that goes too.
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_FALSE(second->view()->superview());
    EXPECT_FALSE(first->view()->superview());
    // Only the call's presence is checked, so the order in which the chain comes down is left
    // open.
    EXPECT_TRUE(take().contains(u"root.didAppear"_qs));
    EXPECT_TRUE(root->isVisible());
}

} // namespace view_controller_test
