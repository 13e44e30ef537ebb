// The tablet's root container with its home-menu column over a real store, driven by taps: pane
// switching, the menu's selection and unread count, the zip preview, geometry in both directions,
// and screenshots.
#include "HomeTestSupport.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/services/ClientChangePushService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/IPadHomeMenuViewController.h"
#include "ui/home/MenuSupport.h"
#include "ui/toolkit/FontDynamicType.h"

namespace container_test {

using namespace Qt::StringLiterals;
using namespace home_test_support;

// Builds the tablet screen for each test from the device inwards: idiom, screen and direction,
// then a real store, recording panes, the mail interface, and a window with the container as its
// root. Tests tap through the window surface, then compare what the container and menu show with
// what the panes recorded. `build` must run before any helper, because they all read the objects
// it makes. `TearDown` lets go of the interface first and the device last, so nothing outlives the
// settings and store it runs on.
class TabletContainer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { build(GetParam()); }
    void build(bool rtl, QSizeF screen = QSizeF(1024, 748), int unread = 0, bool loggedOn = true) {
        device_ = std::make_unique<DeviceSetUp>(ui::UserInterfaceIdiom::Pad, screen, rtl);
        store_ = std::make_unique<MailStore>();
        // Unread mail is saved before the container exists, so the menu's first reading of the
        // store already meets it.
        if (unread > 0)
            store_->addUnread(unread);
        // The MailStore constructor logs its account on, so the id can only be cleared after it
        // has run.
        if (!loggedOn)
            TKUserManager::sharedInstance().setLoggedOnAccountId(QString());
        panes_ = std::make_shared<RecordingPanes>();
        interface_ = std::make_unique<RecordingInterface>(panes_, store_->context);
        auto& shell = *interface_->shell;
        window_ = std::make_shared<ui::Window>();
        shell.setMainWindow(window_);
        container_ = shell.containerViewController(store_->context);
        shell.setAppRootViewController(container_);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
    }
    // The interface's destructor resets the shell and then delivers posted events, so it has to
    // run while the window, panes and store still exist. The device's destructor puts back the
    // screen, idiom and direction last.
    void TearDown() override {
        interface_.reset();
        container_.reset();
        window_.reset();
        panes_.reset();
        store_.reset();
        device_.reset();
    }
    IPadHomeMenuViewController& menu() { return *container_->toolVC(); }
    ui::TableView& table() { return *menu().tableView(); }
    // Works for rows 0 to 3 only. The touch lands 30 points below the row's centre, which is
    // inside a 176-point row (88 + 30 = 118) but outside the 44-point settings row (22 + 30 = 52);
    // that row is reached through its button. A failed assertion here leaves only this helper, and
    // the calling test carries on.
    void tapRow(qsizetype row) {
        window_->layoutIfNeeded();
        ui::TableViewCell* cell = table().cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        tapAt(screenFrame(*cell).center() + QPointF(0, 30));
    }
    // The settings pane is recognised by pointer, because its title is set on the screen inside
    // the navigation controller and not on the controller itself. No visible pane gives an empty
    // string.
    QString visible() const {
        ui::ViewController* pane = container_->visiblePane();
        if (pane == panes_->settings.get())
            return u"Settings"_s;
        return pane ? pane->title() : QString();
    }

    std::unique_ptr<DeviceSetUp> device_;
    std::unique_ptr<MailStore> store_;
    std::shared_ptr<RecordingPanes> panes_;
    std::unique_ptr<RecordingInterface> interface_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ContainerViewController> container_;
};

TEST_P(TabletContainer, MenuColumnAndPanesSitAtTheirEdges) {
    const bool rtl = GetParam();
    ui::View* menuView = menu().view();
    // The column is 44 points wide and the pane takes the rest, 1024 - 44 = 980. Right to left,
    // the column starts at x = 980 and the pane at 0.
    EXPECT_EQ(menuView->frame(), QRectF(rtl ? 980 : 0, 0, 44, 748));
    EXPECT_EQ(panes_->mail->view()->frame(), QRectF(rtl ? 0 : 44, 0, 980, 748));
    EXPECT_EQ(visible(), u"Mail"_s);
    // Four rows share the height above the 44-point settings row.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 0}).height(), 176);
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 3}).height(), 176);
    // (748 - 44) / 4 = 176 for each tall row, so the settings row starts at 4 * 176 = 704. The
    // rectangle is in the table's own coordinates, hence x = 0 in both directions.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 4}), QRectF(0, 704, 44, 44));
    // Every pane first shown later gets the same frame.
    tapRow(1);
    EXPECT_EQ(panes_->calendar->view()->frame(), QRectF(rtl ? 0 : 44, 0, 980, 748));
    tapRow(0);
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(),
                           rtl ? u"ipad_container_rtl"_s : u"ipad_container_ltr"_s);
}

TEST_P(TabletContainer, TapsSwitchPanesAndTheMenuKeepsItsRules) {
    tapRow(1);
    EXPECT_EQ(visible(), u"Calendar"_s);
    EXPECT_EQ(menu().selectedIndexPath().row, 1);
    EXPECT_EQ(panes_->calendarSyncs, 1);
    // Contacts and settings leave the row alone when the container switches itself...
    container_->didTapContactsButton();
    EXPECT_EQ(visible(), u"Contacts"_s);
    EXPECT_EQ(menu().selectedIndexPath().row, 1);
    // ...but a tap on the contacts row selects it.
    tapRow(2);
    EXPECT_EQ(menu().selectedIndexPath().row, 2);
    // The refresh row beside its button changes neither the selection nor the pane.
    ui::TableViewCell* refresh = table().cellForRowAtIndexPath({0, 3});
    ASSERT_NE(refresh, nullptr);
    // Halfway across the 44-point column and 10 points above the row's lower edge, so the touch
    // hits the row and not the button.
    tapAt(screenFrame(*refresh).bottomLeft() + QPointF(22, -10));
    EXPECT_EQ(menu().selectedIndexPath().row, 2);
    EXPECT_EQ(visible(), u"Contacts"_s);
    // The settings button selects the last row and shows settings.
    tapAt(screenFrame(*menu().settingsButton()).center());
    EXPECT_EQ(visible(), u"Settings"_s);
    EXPECT_EQ(menu().selectedIndexPath().row, 4);
    EXPECT_TRUE(menu().settingsButton()->isSelected());
    EXPECT_EQ(panes_->settingsUpdates, 1);
    tapRow(0);
    EXPECT_EQ(visible(), u"Mail"_s);
    EXPECT_FALSE(menu().settingsButton()->isSelected());
    // Panes are never dropped: every one is still a child with its view in the container.
    EXPECT_EQ(container_->childViewControllers().size(), 5u);
    // The refresh button syncs the logged-on account and spins until a sync stops.
    tapAt(screenFrame(*menu().syncButton()).center());
    EXPECT_EQ(panes_->syncedAccounts, QStringList{store_->account->accountId()});
    EXPECT_TRUE(menu().syncButton()->isRotating());
    // The panes' `syncing` flag stays false, so the interface reports no running sync when this
    // notification arrives.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(NotificationDispatcher::kSyncStoppedForFolders));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !menu().syncButton()->isRotating(); }));
}

INSTANTIATE_TEST_SUITE_P(Directions, TabletContainer, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "RightToLeft" : "LeftToRight"; });

// Runs left to right only, through TEST_F. These tests have no parameter, so the inherited SetUp,
// which calls GetParam, must not run; the empty override prevents that and lets each test call
// `build` with its own screen, unread count and log-on state.
class TabletContainerLtr : public TabletContainer {
protected:
    void SetUp() override {}
    // Null when the mail cell has no accessory or one that is not a label. Tests ask again after
    // each change instead of keeping the pointer.
    ui::Label* countLabel() { return dynamic_cast<ui::Label*>(menu().mailCell()->accessory()); }
};

TEST_F(TabletContainerLtr, UnreadCountFollowsTheStoreAndTheSelection) {
    build(false);
    EXPECT_EQ(countLabel(), nullptr) << "no unread mail: no count";
    // Saves 13 messages, the last one marked read, so a count of 12 also shows that read mail is
    // left out.
    store_->addUnread(12);
    // A raised client-change flag redraws the mail row.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(ClientChangePushNotifications::kRegisterClientChangeOccurredChanged), nullptr,
        {{u"new"_s, true}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return countLabel() != nullptr; }));
    EXPECT_EQ(countLabel()->text(), u"12"_s);
    EXPECT_EQ(countLabel()->textColor(), QColor(Qt::white));
    // The mail row is selected here: white count on purple. After the calendar tap the colours
    // swap, with a purple count on a pale row.
    EXPECT_EQ(menu().mailCell()->backgroundColor(), QColor(0x9D, 0x53, 0xDC));
    tapRow(1);
    ASSERT_NE(countLabel(), nullptr);
    EXPECT_EQ(countLabel()->textColor(), QColor(0x9D, 0x53, 0xDC));
    EXPECT_EQ(menu().mailCell()->backgroundColor(), QColor(0xE9, 0xE5, 0xEC));
    window_->layoutIfNeeded();
    // The count sits under the name, across the column.
    const QRectF label = menu().mailCell()->verticalLabel()->frame();
    EXPECT_EQ(label.y(), 16);
    EXPECT_EQ(countLabel()->frame().y(), label.bottom() + 6);
    EXPECT_EQ(countLabel()->frame().width(), 44);
    tapRow(0);
    EXPECT_EQ(countLabel()->textColor(), QColor(Qt::white));
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"ipad_container_count"_s);
}

TEST_F(TabletContainerLtr, NobodyLoggedOnShowsNoCountAndLooksAgainLater) {
    // Three unread messages are in the store, so the missing count comes from the missing account
    // and not from an empty Inbox.
    build(false, QSizeF(1024, 748), 3, false);
    window_->layoutIfNeeded();
    EXPECT_EQ(countLabel(), nullptr);
    EXPECT_TRUE(menu().inboxFolderId().isEmpty());
    TKUserManager::sharedInstance().setLoggedOnAccountId(store_->account->accountId());
    // The Inbox id was empty at the first look, so this call has to find the folder anew for the
    // account now logged on.
    menu().updateMailCell();
    ASSERT_NE(countLabel(), nullptr);
    EXPECT_EQ(countLabel()->text(), u"3"_s);
}

TEST_F(TabletContainerLtr, ZipPreviewSitsAboveMailUntilRemoved) {
    build(false);
    container_->removeZipPreviewController(); // none yet: nothing happens
    EXPECT_EQ(visible(), u"Mail"_s);
    auto zip = colouredScreen(u"Zip"_s, Qt::darkMagenta);
    container_->addZipPreviewController(zip);
    EXPECT_EQ(visible(), u"Zip"_s);
    tapRow(1);
    EXPECT_EQ(visible(), u"Calendar"_s);
    // The mail row brings back the zip preview, not the mail pane beneath it, because the preview
    // stays in place while another pane is shown.
    tapRow(0);
    EXPECT_EQ(visible(), u"Zip"_s);
    const auto& subviews = container_->view()->subviews();
    const auto zipAt = std::find(subviews.begin(), subviews.end(), zip->sharedView());
    ASSERT_NE(zipAt, subviews.end());
    // Guards the `zipAt - 1` below, which would step before the first subview.
    ASSERT_NE(zipAt, subviews.begin());
    EXPECT_EQ((zipAt - 1)->get(), panes_->mail->view()) << "mail lies directly below the zip preview";
    container_->removeZipPreviewController();
    EXPECT_EQ(container_->zipSplitViewController(), nullptr);
    EXPECT_EQ(zip->view()->superview(), nullptr);
    EXPECT_EQ(zip->parentViewController(), nullptr);
}

TEST_F(TabletContainerLtr, PaneShownBeforeTheViewTurnedGetsTheLandscapeFrame) {
    build(false, QSizeF(1024, 768));
    // The screen is landscape; the container's view still has its portrait size.
    container_->view()->setFrame(QRectF(0, 0, 768, 1024));
    // The width comes from the landscape screen, 1024 - 44 = 980 by 768. Taken from the view's own
    // portrait size it would be 724 by 1024.
    EXPECT_EQ(container_->correctFrame(), QRectF(44, 0, 980, 768));
    container_->view()->setFrame(QRectF(0, 0, 1024, 768));
    EXPECT_EQ(container_->correctFrame(), QRectF(44, 0, 980, 768));
}

TEST_F(TabletContainerLtr, TurnsAndTextSizeRebuildTheRowsKeepingTheSelection) {
    build(false);
    tapRow(2);
    auto before = menu().contactsCell();
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType));
    // Checked straight after the post with no waiting, so the cells must be rebuilt while the
    // notification is being delivered.
    EXPECT_NE(menu().contactsCell(), before) << "cells are made again with the new fonts";
    menu().reloadTableViewAndSelectionOnRotation();
    window_->layoutIfNeeded();
    EXPECT_EQ(menu().selectedIndexPath().row, 2);
    EXPECT_TRUE(menu().contactsCell()->isSelected());
    EXPECT_FALSE(menu().mailCell()->isSelected());
    // The menu's index path, the cells' selected state and the table's own selection must all name
    // row 2 after the reload.
    EXPECT_EQ(table().indexPathForSelectedRow(), std::optional<fnd::IndexPath>(fnd::IndexPath{0, 2}));
}

// Whether a width grows depends on its whole part: 51.3 has the odd 51 and becomes 52.3, while
// 50.6 has the even 50 and stays. The fraction is kept, and zero counts as even.
TEST(IPadHomeMenuCell, OddTextWidthsGrowByOne) {
    const struct {
        double fitted;
        double laidOut;
    } cases[] = {{51.3, 52.3}, {50.6, 50.6}, {0, 0}, {1.9, 2.9}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(IPadHomeMenuTableViewVerticalCell::evenedWidth(c.fitted), c.laidOut) << c.fitted;
}

} // namespace container_test
