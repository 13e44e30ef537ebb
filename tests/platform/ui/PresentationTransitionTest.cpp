// A two-wheel chooser presented the way the attachment sort picker is: with the popover style from
// a button, its own popover delegate (the adaptive-style question) and transitioning delegate with
// an animator that slides it up from the bottom over a dimmed screen. On a tablet with a regular
// width it shows in a popover; on a phone and in a narrow tablet window it adapts to a bottom sheet.
// Driven by real taps and drags; screenshots of the popover, the phone's sheet, the narrow tablet
// window's sheet and the sheet right to left.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace presentation_transition_test {

using namespace ui;

namespace {

// layoutSubviews sets the toolbar's 44 and the wheels' 162 as literals, so this sum has to change
// together with them. Both the popover's preferred size and the animator's frames are built from
// it.
constexpr double kSheetHeight = 206; // toolbar 44, wheels 162
const QColor kChosen(0x9D, 0x53, 0xDC);

// The chooser's contents: Cancel, a title and Done over a key wheel and a direction wheel whose
// labels follow the key; the chosen rows in the accent colour.
class Chooser : public View, public PickerViewDataSource, public PickerViewDelegate {
public:
    // The toolbar calls both callbacks without testing them, and an empty std::function throws
    // when called, so a test must set the one whose button it taps.
    std::function<void(qsizetype, qsizetype)> done;
    std::function<void()> cancelled;
    // Row numbers on the two wheels. Label texts and colours are worked out from these two fields
    // and not from the wheels' own selection; a preset must be made before build(), which turns
    // the wheels to them.
    qsizetype key = 0;
    qsizetype direction = 0;
    std::shared_ptr<PickerView> wheels;
    std::shared_ptr<Toolbar> toolbar;

    // Kept apart from construction because the wheels take this object as a shared data source and
    // delegate, so it must already be held by a shared_ptr.
    void build() {
        setBackgroundColor(Qt::white);
        // Height and distance to the bottom stay fixed while width and top margin give way. When a
        // 768 by 1024 parent shrinks to the popover's 320 by 206, the chooser goes from y 818 to y
        // 0 and from 768 to 320 wide, filling it exactly.
        setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
        toolbar = std::make_shared<Toolbar>();
        auto title = std::make_shared<Label>();
        title->setText(u"Sort by"_qs);
        title->sizeToFit();
        // Cancel has to stay first and Done last: the tests find them with items().front() and
        // items().back().
        toolbar->setItems({BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel,
                                                         [this](BarButtonItem&) { cancelled(); }),
                           BarButtonItem::flexibleSpace(), BarButtonItem::withCustomView(title),
                           BarButtonItem::flexibleSpace(),
                           BarButtonItem::withSystemItem(BarButtonSystemItem::Done,
                                                         [this](BarButtonItem&) { done(key, direction); })});
        addSubview(toolbar);
        wheels = std::make_shared<PickerView>();
        wheels->setDataSource(std::static_pointer_cast<Chooser>(sharedView()));
        wheels->setDelegate(std::static_pointer_cast<Chooser>(sharedView()));
        addSubview(wheels);
        // Row numbers mean something only once the data source is in place, so this follows
        // setDataSource. With key 0 and direction 1 the wheels open on "Size" and "Largest".
        wheels->selectRow(key, 0, false);
        wheels->selectRow(direction, 1, false);
    }
    void layoutSubviews() override {
        toolbar->setFrame(QRectF(0, 0, bounds().width(), 44));
        wheels->setFrame(QRectF(0, 44, bounds().width(), 162));
    }
    QString directionTitle(qsizetype row) const {
        static const QStringList titles = {u"Smallest"_qs, u"Largest"_qs, u"A-Z"_qs,
                                           u"Z-A"_qs,      u"Newest"_qs,  u"Oldest"_qs};
        // Titles lie in pairs, one pair per key: key 1 with row 1 gives index 3, "Z-A". Keys 0 to
        // 2 and rows 0 to 1 cover exactly the six entries, so another key needs another pair here.
        return titles[key * 2 + row];
    }
    qsizetype numberOfComponentsInPickerView(PickerView&) override { return 2; }
    qsizetype numberOfRowsInComponent(PickerView&, qsizetype component) override {
        // These counts must match the three entries of keys in viewForRow and the pairs in
        // directionTitle, since neither lookup checks its index.
        return component == 0 ? 3 : 2;
    }
    std::optional<double> rowHeightForComponent(PickerView&, qsizetype) override { return 44; }
    std::shared_ptr<View> viewForRow(PickerView&, qsizetype row, qsizetype component,
                                     const std::shared_ptr<View>& reusing) override {
        // The cast gives null both when there is nothing to reuse and when the view is not a
        // Label; either way a new one is made. Text, font and colour are then all set again, so a
        // reused label keeps nothing of its former row.
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (!label)
            label = std::make_shared<Label>();
        static const QStringList keys = {u"Size"_qs, u"Name"_qs, u"Date"_qs};
        label->setText(component == 0 ? keys[row] : directionTitle(row));
        label->setFont(Font::systemFontOfSize(20));
        // Compared with the stored choice, so a row's colour is only as fresh as its last reload;
        // didSelectRow reloads for that reason.
        label->setTextColor(row == (component == 0 ? key : direction) ? kChosen : QColor(Qt::lightGray));
        label->sizeToFit();
        return label;
    }
    // The field is stored before any reload because viewForRow reads it while rebuilding the rows.
    // A new key also reloads the direction wheel, whose titles depend on it, but leaves direction
    // alone: going from key 0 to 1 with direction 1 turns "Largest" into "Z-A".
    void didSelectRow(PickerView& picker, qsizetype row, qsizetype component) override {
        if (component == 1) {
            direction = row;
        } else {
            key = row;
            picker.reloadComponent(1);
        }
        picker.reloadComponent(component);
    }
};

// The chooser's controller: its own popover delegate (popover only where the width is regular),
// its own transitioning delegate and its own animator.
class ChooserController : public ViewController,
                          public PopoverPresentationControllerDelegate,
                          public ViewControllerTransitioningDelegate,
                          public ViewControllerAnimatedTransitioning {
public:
    // Made with the controller, so that a test can set callbacks and starting rows before showFrom
    // builds the wheels.
    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
    // What the popover delegate was asked and told, in order. An empty asked shows that the
    // adaptive question never came; animations counts slides in both directions.
    std::vector<TraitCollection> asked;
    std::vector<ModalPresentationStyle> told;
    int animations = 0;

    void loadView() override {
        auto view = std::make_shared<View>(Screen::mainScreen().bounds());
        setView(view);
    }
    // Everything is set up before the final call, because presenting consults the popover delegate
    // and the transitioning delegate straight away. The presenter must already be in a window,
    // whose bounds size this view.
    void showFrom(ViewController& presenter, View& button) {
        View* v = view();
        // Attached to the whole view, so a tap above the sheet dismisses directly, without going
        // through done or cancelled.
        TapGestureRecognizer::attach(*v,
                                     [this](TapGestureRecognizer&) { dismissViewControllerAnimated(true); });
        // The alpha of 153 is also the animator's end value, so changing one means changing the
        // other.
        v->setBackgroundColor(QColor(0, 0, 0, 153));
        v->setFrame(presenter.windowOwner()->bounds());
        chooser->setFrame(QRectF(0, v->bounds().height() - kSheetHeight, v->bounds().width(), kSheetHeight));
        chooser->build();
        v->addSubview(chooser);
        // Set before popoverPresentationController() is asked for, since that controller belongs
        // to the popover style.
        setModalPresentationStyle(ModalPresentationStyle::Popover);
        auto popover = popoverPresentationController();
        popover->setSourceView(&button);
        popover->setSourceRect(button.bounds());
        popover->setPermittedArrowDirections(PopoverArrowDirectionUp);
        popover->setDelegate(sharedAs<PopoverPresentationControllerDelegate>());
        setPreferredContentSize(QSizeF(320, kSheetHeight));
        setTransitioningDelegate(sharedAs<ViewControllerTransitioningDelegate>());
        presenter.presentViewController(shared_from_this(), true);
    }

    // None means "do not adapt", which keeps the popover. Both conditions count: a tablet window
    // 320 wide is compact and gets the sheet just like a phone. Over full screen, unlike plain
    // full screen, leaves the presenter's view in place behind the dimming.
    std::optional<ModalPresentationStyle> adaptivePresentationStyle(PopoverPresentationController&,
                                                                    const TraitCollection& traits) override {
        asked.push_back(traits);
        return traits.userInterfaceIdiom == UserInterfaceIdiom::Pad &&
                       traits.horizontalSizeClass == UserInterfaceSizeClass::Regular
                   ? kModalPresentationNone
                   : ModalPresentationStyle::OverFullScreen;
    }
    void
    presentationControllerWillPresentWithAdaptiveStyle(PopoverPresentationController&,
                                                       ModalPresentationStyle style,
                                                       const PresentationTransitionCoordinator*) override {
        told.push_back(style);
    }
    // The same object animates both ways; animateTransition finds the direction from the context.
    std::shared_ptr<ViewControllerAnimatedTransitioning>
    animationControllerForPresentedController(ViewController&, ViewController&, ViewController&) override {
        return sharedAs<ViewControllerAnimatedTransitioning>();
    }
    std::shared_ptr<ViewControllerAnimatedTransitioning>
    animationControllerForDismissedController(ViewController&) override {
        return sharedAs<ViewControllerAnimatedTransitioning>();
    }
    double transitionDuration(const ViewControllerContextTransitioning*) override { return 0.3; }
    // Slides the chooser between two frames of equal size while the background fades with it. In a
    // view 1024 high, up starts at y 818 and down at y 1024, just past the bottom edge.
    void animateTransition(const std::shared_ptr<ViewControllerContextTransitioning>& context) override {
        ++animations;
        View* v = view();
        const double height = v->bounds().height();
        const QRectF up(0, height - kSheetHeight, v->bounds().width(), kSheetHeight);
        const QRectF down(0, height, v->bounds().width(), kSheetHeight);
        // This view is the To view only on the way in; on the way out it is the one leaving.
        const bool presenting = context->viewForKey(TransitionContextKey::To) == v;
        // On the way in the animator itself must put the view into the container and start the
        // chooser below the edge. On the way out it starts from where the chooser stands.
        if (presenting) {
            context->containerView()->addSubview(sharedView());
            chooser->setFrame(down);
        }
        Animation(transitionDuration(context.get()))
            .frame(*chooser, presenting ? up : down)
            .step([v, presenting](double progress) {
                // Runs from 0 to 153 when presenting and back when dismissing; halfway both give
                // int(76.5), which is 76.
                v->setBackgroundColor(QColor(0, 0, 0, int(153 * (presenting ? progress : 1 - progress))));
            })
            .start([context, presenting, v](bool) {
                // The view leaves the container before the transition is reported complete. The
                // captured context stays alive until then, and without completeTransition the
                // presentation would never count as finished.
                if (!presenting)
                    v->removeFromSuperview();
                context->completeTransition(true);
            });
    }
};

struct Presentations : ::testing::Test {
    // Dismisses without animation while root and window still exist, then clears the global
    // overrides so the next test starts from the defaults. Draining the queue last lets work left
    // by the teardown run here and not in a later test.
    void TearDown() override {
        if (root)
            root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
        Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        Screen::mainScreen().setBounds(std::nullopt);
        testsupport::drainMainQueue();
    }
    // Idiom and screen size go in before the window and controllers are made, so these are created
    // under the right traits. For a width of 768 the button spans x 668 to 748 and y 60 to 104.
    void show(UserInterfaceIdiom idiom, const QSizeF& size) {
        Device::currentDevice().setUserInterfaceIdiom(idiom);
        Screen::mainScreen().setBounds(size);
        window = std::make_shared<Window>(QRectF(QPointF(), size));
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        button = std::make_shared<Button>(ButtonType::System, QRectF(size.width() - 100, 60, 80, 44));
        button->setTitle(u"Sort"_qs);
        root->view()->addSubview(button);
        window->layoutIfNeeded();
    }
    // Counts every running animation, the wheels' as well as the sheet's.
    bool settled() { return Animation::runningCount() == 0; }
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Button> button;
};

} // namespace

// A regular-width tablet keeps the popover (the question is not asked): the box under the button
// at the preferred size, the animator unused. Turning the key wheel changes the direction labels
// and keeps the direction; Done reports both rows once, then the chooser goes.
TEST_F(Presentations, RegularTabletShowsThePopover) {
    show(UserInterfaceIdiom::Pad, QSizeF(768, 1024));
    auto controller = std::make_shared<ChooserController>();
    controller->chooser->direction = 1;
    std::vector<std::pair<qsizetype, qsizetype>> reported;
    // Chooser only reports; closing is left to the callback.
    controller->chooser->done = [&](qsizetype key, qsizetype direction) {
        reported.push_back({key, direction});
        controller->dismissViewControllerAnimated(true);
    };
    controller->showFrom(*root, *button);
    EXPECT_TRUE(controller->asked.empty());
    EXPECT_EQ(controller->told, std::vector<ModalPresentationStyle>{kModalPresentationNone});
    EXPECT_EQ(root->presentedViewController(), controller.get());
    auto popover = controller->popoverPresentationController()->popover();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), unsigned(PopoverArrowDirectionUp));
    window->layoutIfNeeded();
    const QRectF box = popover->popoverView()->frame();
    // Converting to a null view gives window coordinates, which makes the button's bottom, 104,
    // comparable with the box's top.
    const QRectF anchor = button->convertRectToView(button->bounds(), nullptr);
    EXPECT_NEAR(box.top(), anchor.bottom(), 0.5);
    EXPECT_EQ(controller->view()->frame().size(), QSizeF(320, kSheetHeight));
    EXPECT_EQ(controller->animations, 0);

    Chooser& chooser = *controller->chooser;
    View* keyWheel = chooser.wheels->wheelForComponent(0);
    const QPointF from = keyWheel->convertPointToView(keyWheel->bounds().center(), nullptr);
    {
        uitest::Finger finger(*window, from);
        // Rows are 44 high, so dragging up by 44 turns the wheel by one row, from "Size" to
        // "Name".
        finger.moveTo(from - QPointF(0, 44), 6, 16);
        QTest::lastMouseTimestamp += 150; // the finger rests before it lets go: no speed left
    }
    // The key changes only through didSelectRow, so this waits for the wheel to report its new
    // row.
    ASSERT_TRUE(testsupport::waitUntil([&] { return chooser.key == 1; }));
    auto* shownDirection = dynamic_cast<Label*>(chooser.wheels->viewForRow(1, 1));
    ASSERT_NE(shownDirection, nullptr);
    EXPECT_EQ(shownDirection->text(), u"Z-A");
    EXPECT_EQ(shownDirection->textColor(), kChosen);
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(); }));
    uitest::saveScreenshot(*window, u"sort_chooser_popover_tablet"_qs);

    View* doneView = chooser.toolbar->items().back()->barView().get();
    ASSERT_NE(doneView, nullptr);
    uitest::tap(*doneView);
    // Key 1 comes from the drag, direction 1 from the preset that survived the reload. A second
    // report would lengthen the list and fail here.
    EXPECT_EQ(reported, (std::vector<std::pair<qsizetype, qsizetype>>{{1, 1}}));
    // isViewLoaded() comes before view(), which could otherwise load a view just by being asked.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !popover->isPopoverVisible() && controller->isViewLoaded() && !controller->view()->window();
    }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Where the width is compact the question is asked and the answer, over full screen, is a sheet that
// the animator slides up over the dimmed screen; a tap on the dimmed part slides it away without a
// report; Cancel does the same. Phone, narrow tablet window, and the phone right to left.
TEST_F(Presentations, CompactWidthsAdaptToTheBottomSheet) {
    const std::pair<QString, uitest::Look> looks[] = {
        {u"sort_chooser_sheet_phone"_qs, {UserInterfaceIdiom::Phone}},
        {u"sort_chooser_sheet_tablet_narrow"_qs, {UserInterfaceIdiom::Pad, false, false, QSizeF(320, 1024)}},
        {u"sort_chooser_sheet_phone-rtl"_qs, {UserInterfaceIdiom::Phone, true}},
    };
    for (const auto& [name, look] : looks) {
        SCOPED_TRACE(name.toStdString());
        const uitest::LookSetUp scoped(look);
        show(look.idiom, look.screenSize());
        auto controller = std::make_shared<ChooserController>();
        int reports = 0;
        controller->chooser->done = [&](qsizetype, qsizetype) { ++reports; };
        // Captured by reference: a copy of the shared_ptr inside the controller's own chooser
        // would keep the controller alive for good.
        controller->chooser->cancelled = [&] { controller->dismissViewControllerAnimated(true); };
        controller->showFrom(*root, *button);
        ASSERT_EQ(controller->asked.size(), 1u);
        EXPECT_EQ(controller->asked[0].horizontalSizeClass, UserInterfaceSizeClass::Compact);
        EXPECT_EQ(controller->told,
                  std::vector<ModalPresentationStyle>{ModalPresentationStyle::OverFullScreen});
        // Checked before any waiting: the slide has already begun, but its 0.3 seconds are not
        // over, so the controller still counts as being presented.
        EXPECT_EQ(controller->animations, 1);
        EXPECT_TRUE(controller->isBeingPresented());
        ASSERT_TRUE(testsupport::waitUntil([&] { return settled() && !controller->isBeingPresented(); }));
        // The controller's view fills the window, so its coordinates are the screen's. At 320 by
        // 1024 the sheet must rest at y 818.
        EXPECT_EQ(controller->chooser->frame(), QRectF(0, look.screenSize().height() - kSheetHeight,
                                                       look.screenSize().width(), kSheetHeight));
        EXPECT_EQ(controller->view()->backgroundColor().alpha(), 153);
        EXPECT_TRUE(root->view()->window() && !root->view()->isHidden())
            << "the screen stays under the sheet";
        uitest::saveScreenshot(*window, name);

        // The dimmed part: away, no report.
        uitest::tapAt(*window, QPointF(look.screenSize().width() / 2, 200));
        // One slide in and one out; the second starts with the tap itself.
        EXPECT_EQ(controller->animations, 2);
        ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));
        EXPECT_EQ(controller->view()->window(), nullptr);
        EXPECT_EQ(reports, 0);

        // Shown again and cancelled.
        auto again = std::make_shared<ChooserController>();
        again->chooser->cancelled = [&] { again->dismissViewControllerAnimated(true); };
        again->showFrom(*root, *button);
        // Waits for the sheet to come to rest, so that the tap does not aim at a moving Cancel
        // button.
        ASSERT_TRUE(testsupport::waitUntil([&] { return settled() && !again->isBeingPresented(); }));
        uitest::tap(*again->chooser->toolbar->items().front()->barView());
        ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));
        // A fresh controller counts from zero, so two means one slide in and one out.
        EXPECT_EQ(again->animations, 2);
    }
}

} // namespace presentation_transition_test
