// The phone's slide-out menu in its window level over the content, with the phone home menu over a
// real store: touches falling through to the content, the tab's tap, drag and long press as timed Qt
// events, the overlay, the keyboard, the settings of the tab's place, choosing rows, both directions
// with screenshots, and the shell's operations.
#include "HomeTestSupport.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "store/Settings.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/home/IPhoneHomeMenuViewController.h"
#include "ui/home/MenuSupport.h"
#include "ui/home/SlideOutMenuViewController.h"
#include "ui/toolkit/ButtonUtils.h"

namespace slide_out_menu_test {

using namespace Qt::StringLiterals;
using namespace home_test_support;

// Screen size in points for these cases. The literals below follow from it: a menu 264 wide leaves
// 111 points of content beside it, and a tab resting 90 above the bottom has its top at 667 - 90 -
// 44 = 533.
constexpr double kScreenW = 375;
constexpr double kScreenH = 667;

// Builds one phone interface per test with the menu hidden. Tests call build() themselves rather
// than using SetUp, since the direction and the unread count differ from case to case.
class PhoneMenu : public ::testing::Test {
protected:
    // The order matters: the device's size and direction come first, then the store and its unread
    // messages, so that the menu finds both in place when installPhoneMenu creates it.
    void build(bool rtl, int unread = 0) {
        device_ =
            std::make_unique<DeviceSetUp>(ui::UserInterfaceIdiom::Phone, QSizeF(kScreenW, kScreenH), rtl);
        store_ = std::make_unique<MailStore>();
        if (unread > 0)
            store_->addUnread(unread);
        panes_ = std::make_shared<RecordingPanes>();
        content_ = colouredScreen(u"Content"_s, QColor(0x2E, 0x6F, 0xB5));
        contentButton_ = std::make_shared<ui::Button>(ui::ButtonType::System);
        contentButton_->setTitle(u"Content button"_s);
        // The button spans x 280 to 370, to the right of the 264-point menu, and y 80 to 124, far
        // above the resting tab. Its centre is therefore content whether the menu is in or out,
        // and one tap position serves both states.
        contentButton_->setFrame(QRectF(280, 80, 90, 44));
        contentButton_->addAction(ui::ControlEventTouchUpInside, [this](ui::Control&) { ++contentTaps_; });
        content_->view()->addSubview(contentButton_);
        interface_ = std::make_unique<RecordingInterface>(panes_, store_->context);
        auto& shell = *interface_->shell;
        window_ = std::make_shared<ui::Window>();
        shell.setMainWindow(window_);
        shell.setAppRootViewController(content_);
        window_->makeKeyAndVisible();
        // Comes after the content's window is key, so that the first test can check that adding
        // the menu's window does not take key status away.
        shell.installPhoneMenu(store_->context);
        container_ = shell.slideOutMenuViewController();
        menu_ = shell.iPhoneHomeMenuViewController();
        // The menu's window is the last in the list. Laying it out now lets tests read frames
        // straight after build() without waiting for a layout pass.
        ui::WindowSurface::mainSurface().windows().back()->layoutIfNeeded();
    }
    // Releases in reverse order of dependency: the interface first, then the controllers and
    // windows the test also holds, then the store whose context they were given, and the simulated
    // device last.
    void TearDown() override {
        // The tab's place is a setting kept across cases: back to the defaults.
        Settings::setSideMenuGrabTabPortraitBottom(-90);
        Settings::setSideMenuGrabTabLandscapeBottom(-162);
        interface_.reset();
        container_.reset();
        menu_.reset();
        content_.reset();
        contentButton_.reset();
        window_.reset();
        panes_.reset();
        store_.reset();
        device_.reset();
    }
    GrabTab& tab() { return *container_->grabTab(); }
    ui::View& menuView() { return *menu_->view(); }
    QPointF tabCentre() { return screenFrame(tab()).center(); }
    // Waits for the flag and for the menu's final place, since the flag alone says nothing about
    // where the view is. The resting x is 0 from the left, and 375 - 264 = 111 from the right.
    bool waitShown() {
        return testsupport::waitUntil([&] {
            return container_->menuShown() && menuView().frame().x() == (rtlSide() ? kScreenW - 264 : 0);
        });
    }
    // Waits for the tab to accept touches as well as for the flag, because the next step in
    // several tests is another tap or drag on that tab.
    bool waitHidden() {
        return testsupport::waitUntil(
            [&] { return !container_->menuShown() && tab().isUserInteractionEnabled(); });
    }
    // Side 1 is the right edge, the side the container takes when built right to left.
    bool rtlSide() const { return container_->menuSide() == 1; }

    std::unique_ptr<DeviceSetUp> device_;
    std::unique_ptr<MailStore> store_;
    std::shared_ptr<RecordingPanes> panes_;
    std::unique_ptr<RecordingInterface> interface_;
    std::shared_ptr<ui::ViewController> content_;
    std::shared_ptr<ui::Button> contentButton_;
    // Counts taps that got through to the content. A tap that the menu layer keeps leaves it
    // unchanged, which is how the tests tell the two apart.
    int contentTaps_ = 0;
    std::shared_ptr<ui::Window> window_;
    // Shared with the shell, so these two stay valid after the interface is gone until TearDown
    // lets go of them.
    std::shared_ptr<SlideOutMenuViewController> container_;
    std::shared_ptr<IPhoneHomeMenuViewController> menu_;
};

// Taps the same content point three times: menu in, menu out, menu in again. The counter goes 1,
// 1, 2, so the layer must let touches through when closed and take them when open.
TEST_F(PhoneMenu, TouchesOutsideTheMenuLayerReachTheContent) {
    build(false);
    // The layer: the content's window below, the menu's window above it; the content keeps key status.
    const auto windows = ui::WindowSurface::mainSurface().windows();
    ASSERT_EQ(windows.size(), 2u);
    // The list runs from back to front, so the last entry is the window drawn on top.
    EXPECT_EQ(windows.front(), window_.get());
    EXPECT_EQ(windows.back(), interface_->shell->menuWindowIPhone().get());
    EXPECT_TRUE(window_->isKeyWindow());
    // Hidden menu, tab at the left edge resting 90 points above the bottom.
    EXPECT_LE(menuView().frame().right(), 0);
    EXPECT_EQ(menuView().frame().size(), QSizeF(264, kScreenH));
    // The tab is a 44-point square, and the 90 points are measured to its bottom edge: top 533,
    // bottom 577.
    EXPECT_EQ(tab().frame(), QRectF(0, kScreenH - 90 - 44, 44, 44));
    EXPECT_TRUE(container_->contentViewOverlay()->isHidden());
    EXPECT_EQ(tab().accessibilityIdentifier(), u"GrabTab"_s);
    EXPECT_EQ(AccessibilityUtils::accessibilityTraits(tab()), AccessibilityTraitStaticText);
    tapAt(screenFrame(*contentButton_).center());
    EXPECT_EQ(contentTaps_, 1) << "the tap fell through the menu layer";
    // With the menu out, the overlay takes the same tap and closes the menu.
    tapAt(tabCentre());
    ASSERT_TRUE(waitShown());
    // The tab travels with the menu and rests against its right edge, so its x equals the menu's
    // width.
    EXPECT_EQ(tab().frame().x(), 264);
    EXPECT_DOUBLE_EQ(container_->contentViewOverlay()->alpha(), 0.75);
    tapAt(screenFrame(*contentButton_).center());
    // Still 1: the overlay used up the tap that closes the menu, and the button beneath did not
    // hear it.
    EXPECT_EQ(contentTaps_, 1);
    ASSERT_TRUE(waitHidden());
    EXPECT_LE(menuView().frame().right(), 0);
    EXPECT_TRUE(container_->contentViewOverlay()->isHidden());
    tapAt(screenFrame(*contentButton_).center());
    EXPECT_EQ(contentTaps_, 2);
}

// Starts from two unread messages and no event, then saves three messages and one event in a
// worker's context, and waits for both rows to change without posting anything.
TEST_F(PhoneMenu, AWorkersSaveReachesTheRowsWithoutANotification) {
    build(false, 2);
    tapAt(tabCentre());
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(menu_->mailCell()->countLabel()->text(), u"2"_s);
    EXPECT_TRUE(menu_->calendarCell()->detailTextLabel()->text().isEmpty());
    // Three unread messages and an event in an hour arrive from a sync's worker context; nothing
    // is posted: the menu's lists see the merged save.
    const auto inboxId = store_->inbox->objectID();
    const auto accountId = store_->account->objectID();
    const auto calendarId = store_->calendar->objectID();
    store_->onWorker([&](const store::ManagedObjectContextPtr& context) {
        auto inbox = std::static_pointer_cast<Folder>(context->objectWithID(inboxId));
        auto account = std::static_pointer_cast<TKExchangeAccount>(context->objectWithID(accountId));
        for (int i = 0; i < 3; ++i) {
            auto m = MessageItem::insertInManagedObjectContext(context);
            m->setItemId(u"worker-%1"_s.arg(i));
            m->setSubject(u"From the sync"_s);
            m->setDateTimeReceived(fnd::Date::now());
            m->setParentFolder(inbox);
            m->setExchangeAccount(account);
            m->setIsReadValue(false);
        }
        auto event = CalendarItem::insertInManagedObjectContext(context);
        event->setItemId(u"worker-event"_s);
        event->setUid(u"worker-event-uid"_s);
        event->setSubject(u"Soon"_s);
        // The event starts an hour ahead so that it still lies in the future when the menu looks
        // for the next one.
        event->setStart(fnd::Date::now().addingTimeInterval(3600));
        event->setEnd(fnd::Date::now().addingTimeInterval(7200));
        event->setExchangeAccount(account);
        event->setFolder(std::static_pointer_cast<Folder>(context->objectWithID(calendarId)));
    });
    // Two from build() plus the three from the worker make 5. The merge into the menu's context
    // arrives later, hence the wait instead of a direct check.
    ASSERT_TRUE(testsupport::waitUntil([&] { return menu_->mailCell()->countLabel()->text() == u"5"_s; }));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !menu_->calendarCell()->detailTextLabel()->text().isEmpty(); }));
    // Compares the beginning alone because the rest depends on the clock: close to midnight the
    // event falls on the next day and reads as tomorrow's, with the same first two words.
    EXPECT_TRUE(menu_->calendarCell()->detailTextLabel()->text().startsWith(u"Next event"_s))
        << menu_->calendarCell()->detailTextLabel()->text().toStdString();
}

TEST_F(PhoneMenu, MenuReadsTheStoreAndChoosingARowChangesTheContent) {
    build(false, 7);
    tapAt(tabCentre());
    ASSERT_TRUE(waitShown());
    ASSERT_TRUE(menu_->mailCell()->hasCountLabel());
    EXPECT_EQ(menu_->mailCell()->countLabel()->text(), u"7"_s);
    EXPECT_TRUE(menu_->syncUpdatedLabel()->text().startsWith(u"Updated"_s));
    // Geometry: the header above three rows, the 64-point footer at the bottom with its buttons.
    const double row = menu_->tableView()->rowHeight();
    // The header takes whatever height the three rows and the footer leave. With 50-point rows
    // that would be 667 - (150 + 64) = 453.
    EXPECT_EQ(menu_->viewForTableHeader()->frame().height(), kScreenH - (3 * row + 64));
    const QRectF footer = screenFrame(*menu_->viewForTableFooter());
    EXPECT_EQ(footer, QRectF(0, kScreenH - 64, 264, 64));
    // Both buttons are 44-point squares on the bottom edge, at opposite ends of the 264-point
    // footer, so the settings button starts at 264 - 44 = 220.
    EXPECT_EQ(screenFrame(*menu_->syncButton()), QRectF(0, kScreenH - 44, 44, 44));
    EXPECT_EQ(screenFrame(*menu_->settingsButton()), QRectF(220, kScreenH - 44, 44, 44));
    EXPECT_EQ(screenFrame(*menu_->tekuMailLogo()).x(), 16);
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"iphone_menu_out_ltr"_s);

    // The refresh button syncs the account and says so.
    tapAt(screenFrame(*menu_->syncButton()).center());
    // Exactly one entry, so a single tap asks for a single sync of this account.
    EXPECT_EQ(panes_->syncedAccounts, QStringList{store_->account->accountId()});
    EXPECT_EQ(menu_->syncUpdatedLabel()->text(), u"Checking for Updates..."_s);
    EXPECT_TRUE(menu_->syncButton()->isRotating());
    // The image turns (the view's rotation animates), and comes to rest upright once stopped.
    EXPECT_TRUE(testsupport::waitUntil([&] { return menu_->syncButton()->angle() > 0; }));
    // The post is delivered before it returns, so the flag can be checked on the next line. The
    // angle needs a wait because the image still has to come to rest.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kApplicationDidEnterBackgroundNotification));
    EXPECT_FALSE(menu_->syncButton()->isRotating());
    EXPECT_TRUE(testsupport::waitUntil([&] { return menu_->syncButton()->angle() == 0; }));
    // The recorded panes now report a running sync. Coming back to the foreground must start the
    // rotation again from that answer, with no new tap on the button.
    panes_->syncing = true;
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kApplicationWillEnterForegroundNotification));
    EXPECT_TRUE(menu_->syncButton()->isRotating());
    // Cleared before the notice goes out, so that the panes already report no sync when the menu
    // reacts to it. The reaction is waited for, unlike the one to the background notice.
    panes_->syncing = false;
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(NotificationDispatcher::kSyncStoppedForFolders));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !menu_->syncButton()->isRotating(); }));

    // CALENDAR asks for a calendar sync, becomes the content, and the menu closes.
    tapAt(screenFrame(*menu_->calendarCell()).center());
    EXPECT_EQ(panes_->calendarSyncs, 1);
    EXPECT_EQ(window_->rootViewController(), panes_->calendar);
    ASSERT_TRUE(waitHidden());
    // The row stays selected after the menu has closed, marking which pane is the content. Opening
    // the settings, which have no row, clears it further down.
    EXPECT_EQ(menu_->selectedCell(), menu_->calendarCell().get());
    tapAt(tabCentre());
    ASSERT_TRUE(waitShown());
    tapAt(screenFrame(*menu_->settingsButton()).center());
    EXPECT_EQ(window_->rootViewController(), panes_->settings);
    EXPECT_EQ(panes_->settingsUpdates, 1);
    EXPECT_FALSE(menu_->calendarCell()->isSelected());
    ASSERT_TRUE(waitHidden());
}

// Follows one slow drag and then two flicks. The flicks are chosen so that the distance covered
// would give the opposite answer, which leaves the velocity as the deciding factor.
TEST_F(PhoneMenu, DraggingTheTabFollowsTheFingerAndTheReleaseVelocityDecides) {
    build(false);
    const double y = tabCentre().y();
    // Part-way: the menu follows, the overlay dims in proportion.
    QWidget* target = firstHit(tabCentre());
    press(target, QPointF(10, y));
    for (double x : {20.0, 60.0, 100.0, 132.0}) {
        uitest::pause(10);
        moveTo(target, QPointF(x, y));
    }
    EXPECT_TRUE(container_->menuShown());
    // The tab's left edge sits at the finger's x of 132, which is half of 264. The menu's left
    // edge is then at -132, and the overlay has half of its full 0.75, that is 0.375.
    EXPECT_EQ(tab().frame().x(), 132);
    EXPECT_EQ(menuView().frame().x(), 132 - 264);
    EXPECT_NEAR(container_->contentViewOverlay()->alpha(), 0.5 * 0.75, 0.01);
    // Past the menu's width nothing moves.
    moveTo(target, QPointF(320, y));
    // The tab keeps its last valid place at 132. It does not jump to the end of its range at 264
    // when the finger overshoots.
    EXPECT_EQ(tab().frame().x(), 132);
    // A rest before letting go: zero velocity closes.
    uitest::pause(200);
    release(target, QPointF(320, y));
    ASSERT_TRUE(waitHidden());
    EXPECT_LE(menuView().frame().right(), 0);
    // A quick flick to the right opens, from wherever it is let go.
    dragAt(QPointF(22, y), QPointF(120, y), 6, 15);
    ASSERT_TRUE(waitShown());
    // A flick back to the left closes.
    dragAt(QPointF(264 + 22, y), QPointF(200, y), 6, 15);
    ASSERT_TRUE(waitHidden());
}

// Two holds: one without movement, which must still store a place, and one dragged beyond the top,
// which must stop at the limit and store the limited place.
TEST_F(PhoneMenu, LongPressMovesTheTabWithinItsRangeAndStoresItsPlace) {
    build(false);
    const QPointF start = tabCentre();
    // Held without moving: repositioning starts and ends, the place is stored, the menu stays in.
    QWidget* target = firstHit(start);
    press(target, start);
    // Moving before the long press is recognised would be a drag of the menu, so the test waits
    // for the flag that puts the tab in repositioning mode. The half alpha is the visible sign of
    // that mode.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tab().dragEnabledFlag(); }));
    EXPECT_DOUBLE_EQ(tab().alpha(), 0.5);
    release(target, start);
    EXPECT_FALSE(tab().dragEnabledFlag());
    EXPECT_DOUBLE_EQ(tab().alpha(), 1);
    EXPECT_FALSE(container_->menuShown());
    // What is stored is the tab's bottom edge measured from the top, 667 - 90 = 577. The default
    // of -90 is measured up from the bottom of the screen and names the same place.
    EXPECT_EQ(Settings::sideMenuGrabTabPortraitBottom(), int(kScreenH - 90));
    // Held, then dragged far up: the centre stops 20 points plus half the tab below the top.
    target = firstHit(start);
    press(target, start);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tab().dragEnabledFlag(); }));
    for (double yy : {start.y() - 40, 300.0, 100.0, 2.0}) {
        uitest::pause(10);
        moveTo(target, QPointF(start.x(), yy));
    }
    // The limit is 20 points for the top margin plus 22 for half the tab, so the finger at y 2
    // leaves the centre at 42.
    EXPECT_EQ(tab().center().y(), 42);
    EXPECT_EQ(tab().frame().x(), 0) << "vertical moves only";
    release(target, QPointF(start.x(), 2));
    EXPECT_FALSE(tab().dragEnabledFlag());
    // The bottom edge again: centre 42 plus half the tab, 22, gives 64.
    EXPECT_EQ(Settings::sideMenuGrabTabPortraitBottom(), 64);
    EXPECT_FALSE(container_->menuShown());
    // The stored place holds for the next container too.
    container_->positionGrabTabForOrientation(1, 0);
    EXPECT_EQ(tab().frame().y(), 20);
}

TEST_F(PhoneMenu, KeyboardLiftsTheTabOnlyWhenItWouldCoverIt) {
    build(false);
    // Posts a keyboard notice with its end frame and a duration of zero, so that the tab's new
    // place can be read at once with no animation to wait for.
    auto post = [](const char16_t* name, QRectF frame) {
        fnd::NotificationCenter::defaultCenter().post(
            QString::fromUtf16(name), nullptr,
            {{QString::fromUtf16(KeyboardNotices::kKeyboardFrameEndKey), frame},
             {QString::fromUtf16(KeyboardNotices::kKeyboardAnimationDurationKey), 0.0}});
    };
    // A keyboard of 50 points has its top at 617, below the tab's bottom edge at 577. Nothing is
    // covered, so the tab stays and the keyboard does not count as present.
    post(KeyboardNotices::kWillShow, QRectF(0, kScreenH - 50, kScreenW, 50));
    EXPECT_FALSE(container_->keyboardPresent());
    EXPECT_EQ(tab().frame().y(), kScreenH - 90 - 44);
    // At 300 points the keyboard's top is at 367, above the tab's bottom edge. The tab is lifted
    // to stand right on it, with its own top at 367 - 44 = 323.
    post(KeyboardNotices::kWillChangeFrame, QRectF(0, kScreenH - 300, kScreenW, 300));
    EXPECT_TRUE(container_->keyboardPresent());
    EXPECT_EQ(tab().frame().y(), kScreenH - (300 + 44));
    // The end frame is empty here, so the way back must come from the tab's normal place and not
    // from the notice.
    post(KeyboardNotices::kWillHide, QRectF());
    EXPECT_FALSE(container_->keyboardPresent());
    EXPECT_EQ(tab().frame().y(), kScreenH - 90 - 44);
}

// The full way takes 0.3 seconds and a shorter one its share of that, so the menu moves at the
// same speed from wherever it starts. With no way left the duration is 0.
TEST_F(PhoneMenu, AnimationTakesThePartOfTheWayStillToGo) {
    build(false);
    container_->showMenu(true);
    EXPECT_DOUBLE_EQ(container_->lastAnimationDuration(), 0.3);
    ASSERT_TRUE(waitShown());
    container_->showMenu(true);
    EXPECT_DOUBLE_EQ(container_->lastAnimationDuration(), 0);
    // Half out: half the time back.
    QRectF half = menuView().frame();
    half.moveLeft(-132);
    menuView().setFrame(half);
    QRectF tabFrame = tab().frame();
    tabFrame.moveLeft(132);
    tab().setFrame(tabFrame);
    EXPECT_DOUBLE_EQ(container_->percentMenuShown(), 0.5);
    container_->hideMenu(true);
    EXPECT_DOUBLE_EQ(container_->lastAnimationDuration(), 0.15);
    ASSERT_TRUE(waitHidden());
    container_->hideMenu(false);
    EXPECT_DOUBLE_EQ(container_->lastAnimationDuration(), 0);
}

TEST_F(PhoneMenu, RightToLeftMenuComesFromTheRight) {
    build(true, 3);
    EXPECT_EQ(container_->menuSide(), 1u);
    // Hidden means just past the right edge, with the menu's left side at 375. The tab lies inside
    // the screen at 375 - 44 = 331.
    EXPECT_EQ(menuView().frame().x(), kScreenW);
    EXPECT_EQ(tab().frame().x(), kScreenW - 44);
    tapAt(tabCentre());
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(menuView().frame().x(), kScreenW - 264);
    // The tab is now to the left of the menu: the menu starts at 111, so the tab starts at 111 -
    // 44 = 67.
    EXPECT_EQ(tab().frame().x(), kScreenW - 264 - 44) << "the tab on the menu's left edge";
    // The footer is mirrored: settings at the left, refresh at the right.
    EXPECT_EQ(screenFrame(*menu_->settingsButton()).x(), kScreenW - 264);
    EXPECT_EQ(screenFrame(*menu_->syncButton()).right(), kScreenW);
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"iphone_menu_out_rtl"_s);
    // A swipe on the menu towards its edge closes it.
    const QRectF menuRect = screenFrame(menuView());
    dragAt(QPointF(menuRect.x() + 60, 200), QPointF(menuRect.x() + 160, 210), 5, 10);
    ASSERT_TRUE(waitHidden());
    EXPECT_EQ(menuView().frame().x(), kScreenW);
}

TEST_F(PhoneMenu, ShellOperations) {
    build(false);
    auto& shell = *interface_->shell;
    // Shown without animation and hidden straight away, so the shell's call must work with no wait
    // in between.
    container_->showMenu(false);
    shell.hideSlideOutMenu();
    ASSERT_TRUE(waitHidden());
    // A portrait-only navigation holds the interface in portrait before it shows.
    EXPECT_EQ(container_->supportedInterfaceOrientations(), 26u);
    // Presenting this controller is enough to engage the lock; the test makes no call to the shell
    // for it.
    auto locked = std::make_shared<AppPortraitNavigationController>(colouredScreen(u"Locked"_s, Qt::gray));
    content_->presentViewController(locked, false);
    EXPECT_TRUE(shell.isHeldInPortrait());
    EXPECT_EQ(container_->supportedInterfaceOrientations(), MailInterface::kPortraitMask);
    // A mask set while the lock holds is remembered but has no effect yet. It shows once the lock
    // is released, when the answer becomes 30 and not the earlier 26.
    shell.setSlideOutViewControllerOrientationMask(30);
    EXPECT_EQ(container_->supportedInterfaceOrientations(), MailInterface::kPortraitMask);
    shell.releasePortraitLock();
    EXPECT_EQ(container_->supportedInterfaceOrientations(), 30u);
    content_->dismissViewControllerAnimated(false);
    // Hiding the tab hides the whole layer.
    container_->setGrabTabHidden(true);
    // The alpha is set on the window, so the menu and the overlay go with the tab.
    EXPECT_EQ(shell.menuWindowIPhone()->alpha(), 0);
    container_->setGrabTabHidden(false);
    EXPECT_EQ(shell.menuWindowIPhone()->alpha(), 1);
    // The same menu again changes nothing; another one replaces it, view and swipe recognizer.
    container_->setMenuViewController(menu_);
    EXPECT_EQ(menu_->view()->superview(), container_->view());
    // A QPointer turns null when its object is destroyed. The check further down therefore proves
    // that the old recognizer was deleted and not merely detached.
    QPointer<QObject> oldSwipe = container_->menuSwipeGestureRecognizer();
    ASSERT_FALSE(oldSwipe.isNull());
    auto other = std::make_shared<IPhoneHomeMenuViewController>(store_->context, shell.screenServices());
    container_->setMenuViewController(other);
    EXPECT_EQ(menu_->view()->superview(), nullptr);
    EXPECT_EQ(menu_->parentViewController(), nullptr);
    EXPECT_TRUE(oldSwipe.isNull());
    EXPECT_EQ(other->view()->superview(), container_->view());
    EXPECT_EQ(other->slideOutMenuViewController(), container_);
}

// Sides 0 to 3 each have a direction of their own. Side 4 and the out-of-range 99 both give right,
// so an unexpected value still yields a usable direction.
TEST(SlideOutMenu, SwipeDirectionClosesTowardsTheSide) {
    const struct {
        unsigned side;
        unsigned direction;
    } cases[] = {{0, ui::SwipeDirectionLeft}, {1, ui::SwipeDirectionRight}, {2, ui::SwipeDirectionUp},
                 {3, ui::SwipeDirectionDown}, {4, ui::SwipeDirectionRight}, {99, ui::SwipeDirectionRight}};
    for (const auto& c : cases)
        EXPECT_EQ(SlideOutMenuViewController::swipeDirectionForMenuSide(c.side), c.direction) << c.side;
}

TEST(PhoneHomeMenuTexts, NextEventLinesAndTheUpdateLabel) {
    DeviceSetUp device(ui::UserInterfaceIdiom::Phone, QSizeF(kScreenW, kScreenH), false);
    MailStore store;
    // A fixed moment, 10:00 on 30 December 2016, passed in as the present so that the expected
    // lines do not depend on the real clock.
    const QDateTime nowLocal(QDate(2016, 12, 30), QTime(10, 0));
    const fnd::Date now = fnd::Date::fromQDateTime(nowLocal);
    auto at = [](QDate day, QTime time) { return fnd::Date::fromQDateTime(QDateTime(day, time)); };
    // Some locale data puts a narrow no-break space (U+202F) before AM and PM. Turning it into a
    // plain space lets one expected text serve either form.
    auto plain = [](QString text) { return text.replace(u'\u202F', u' '); };
    // Times are relative to 10:00 on the 30th. The first all-day event begins 14 hours ahead and
    // reads as all day. The last begins 86401 seconds ahead, one second over a day, so it falls
    // through to the timed form, 10:00 to 11:00.
    const struct {
        fnd::Date start;
        double seconds;
        bool allDay;
        QString line;
    } cases[] = {
        {at(QDate(2016, 12, 31), QTime(0, 0)), 86400, true, u"Next event: All day tomorrow"_s},
        {at(QDate(2016, 12, 30), QTime(14, 0)), 3600, false, u"Next event at 2:00 PM to 3:00 PM"_s},
        {at(QDate(2016, 12, 31), QTime(9, 0)), 3600, false, u"Next event: Tomorrow 9:00 AM - 10:00 AM"_s},
        // An all-day event more than a day away reads like a timed one of the next day.
        {now.addingTimeInterval(86401), 3600, true, u"Next event: Tomorrow 10:00 AM - 11:00 AM"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain(IPhoneHomeMenuViewController::nextEventLine(
                      store.addEvent(c.start, c.seconds, c.allDay), now)),
                  c.line);
    // Having no event is a normal state of the row and gives an empty text.
    EXPECT_EQ(IPhoneHomeMenuViewController::nextEventLine(nullptr, now), QString());
    const QString updated = IPhoneHomeMenuViewController::updatedText(at(QDate(2016, 12, 31), QTime(10, 30)));
    EXPECT_EQ(plain(updated), u"Updated 12/31/16 10:30 AM"_s);
}

TEST(PhoneHomeMenuSize, NarrowContentGivesTheMinimumAndTheMaximumWins) {
    DeviceSetUp device(ui::UserInterfaceIdiom::Phone, QSizeF(kScreenW, kScreenH), false);
    // A null context and empty services are enough here, since only the size is asked for.
    auto menu = std::make_shared<IPhoneHomeMenuViewController>(nullptr, HomeServices{});
    EXPECT_EQ(menu->sizeForSide(0), QSizeF(264, kScreenH));
    // The maximum is applied after the minimum: 200 is below 264, and 200 is the result.
    menu->setMaxWidth(200);
    EXPECT_EQ(menu->sizeForSide(3).width(), 200);
}

} // namespace slide_out_menu_test
