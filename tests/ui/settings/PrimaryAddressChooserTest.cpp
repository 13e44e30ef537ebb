// The primary-address chooser presented as its presenters do (root of an AppNavigationController,
// page sheet, over a navigation): the rows with the first one preselected, taps moving the check
// mark, Done reporting the choice and the presenter dismissing it, a Dynamic Type change keeping the
// choice, and its screenshot ("primary-address-chooser.png").
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/PrimaryEmailAddressesViewController.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"

#include <gtest/gtest.h>

namespace primary_address_chooser_test {

using namespace ui;

// Puts the chooser on screen through the objects a presenter would use and keeps them in members,
// so a test can read the table, press Done and look at the navigation controller afterwards. SetUp
// shows a caller screen, present() lays the chooser over it, and checked() and tapDone() work on
// the chooser presented last. The address that Done reports lands in chosen_ when the dismissal
// completes, so a test waits for chosen_ to fill before comparing it.
class Chooser : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        // The device object is reached through a static accessor and outlives the fixture, which
        // is why TearDown takes this override away again.
        Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
        showCaller();
    }
    // The caller's screen in a navigation controller as the window's root.
    void showCaller() {
        caller_ = std::make_shared<ViewController>();
        navigation_ = std::make_shared<NavigationController>(caller_);
        show(navigation_);
    }
    void TearDown() override {
        // A test may end with the sheet still up, for example when an assertion cuts it short, so
        // the sheet is taken down here, before the base fixture's own TearDown.
        navigation_->dismissViewControllerAnimated(false);
        uitest::ScreenFixture::TearDown();
        Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        Application::sharedApplication().setPreferredContentSizeCategory(
            QString::fromUtf16(kContentSizeCategoryLarge));
    }

    // Presents the chooser as the presenters do; Done dismisses it and then records the address.
    std::shared_ptr<PrimaryEmailAddressesViewController> present(const QStringList& addresses) {
        // The callback is stored by the chooser, which the navigation controller presents; a
        // strong pointer captured here could keep both alive in a circle.
        std::weak_ptr<NavigationController> presenter = navigation_;
        chooser_ = std::make_shared<PrimaryEmailAddressesViewController>(
            addresses, [this, presenter](const QString& a) {
                // The address is appended in the completion, so a filled chosen_ also means that
                // the dismissal has ended. It is captured by value because the reference passed to
                // the callback may be gone by then.
                if (auto navigation = presenter.lock())
                    navigation->dismissViewControllerAnimated(true, [this, a] { chosen_.append(a); });
            });
        auto wrapper = std::make_shared<AppNavigationController>(chooser_);
        wrapper->setModalPresentationStyle(ModalPresentationStyle::PageSheet);
        navigation_->presentViewController(wrapper, false);
        window->layoutIfNeeded();
        return chooser_;
    }
    // The check mark is the cell's image view, hidden or not. A row without a CheckMarkCell also
    // counts as unchecked, so a false result says nothing about whether the row exists.
    bool checked(qsizetype row) {
        auto* cell = dynamic_cast<CheckMarkCell*>(chooser_->tableView()->cellForRowAtIndexPath({0, row}));
        return cell && !cell->imageView()->isHidden();
    }
    // The assertion returns from this helper alone, not from the calling test, which then stops at
    // its own wait for chosen_.
    void tapDone() {
        auto* done = dynamic_cast<Button*>(chooser_->doneBarBtnItem()->barView().get());
        ASSERT_NE(done, nullptr);
        uitest::tap(*done);
    }

    std::shared_ptr<ViewController> caller_;
    std::shared_ptr<NavigationController> navigation_;
    std::shared_ptr<PrimaryEmailAddressesViewController> chooser_;
    // A list and not a single string, so that a second report from one press of Done would show as
    // a second entry.
    QStringList chosen_;
};

const QStringList kThree{u"alice@example.test"_qs, u"alice.smith@example.test"_qs,
                         u"a.smith@corp.example.test"_qs};

TEST_F(Chooser, FirstAddressIsPreselectedAndDoneReturnsIt) {
    auto chooser = present(kThree);
    // What the navigation controller presents is the wrapper, so the title is read from the
    // wrapper's bar and the rows from the chooser.
    auto* wrapper = dynamic_cast<AppNavigationController*>(navigation_->presentedViewController());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->navigationBar()->displayedTitle(), u"Account");
    auto* header = dynamic_cast<TableSectionHeader*>(chooser->tableView()->headerViewForSection(0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->textLabel()->text(), u"SELECT PRIMARY ADDRESS");
    EXPECT_EQ(chooser->doneBarBtnItem()->title(), u"Done");
    ASSERT_EQ(chooser->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(chooser->tableView()->cellForRowAtIndexPath({0, 2})->textLabel()->text(), kThree[2]);
    EXPECT_TRUE(checked(0));
    EXPECT_FALSE(checked(1));
    EXPECT_EQ(chooser->selectedEmailAddress(), kThree[0]);

    const QImage shot = window->snapshot();
    uitest::saveScreenshot(shot, QStringLiteral("primary-address-chooser"));

    tapDone();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chosen_.isEmpty(); }));
    EXPECT_EQ(chosen_, QStringList{kThree[0]});
    EXPECT_EQ(navigation_->presentedViewController(), nullptr);
}

TEST_F(Chooser, TappedRowsMoveTheCheckMarkAndSurviveATextSizeChange) {
    auto chooser = present(kThree);
    TableView& table = *chooser->tableView();
    uitest::tap(*table.cellForRowAtIndexPath({0, 2}));
    EXPECT_TRUE(checked(2));
    EXPECT_FALSE(checked(0));
    uitest::tap(*table.cellForRowAtIndexPath({0, 2})); // the same row again: still chosen
    EXPECT_TRUE(checked(2));
    EXPECT_EQ(chooser->selectedEmailAddress(), kThree[2]);

    // The category is set before the notification goes out, so that its observers find the new
    // size; the layout pass then brings the rows up to date.
    Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(kContentSizeCategoryAccessibilityLarge));
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType));
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(table.rowHeight(), FontDynamicType::defaultScaledRowHeight());
    // The comparison above would also hold if both sides had stayed at a smaller size; this bound
    // rules that out.
    EXPECT_GT(table.rowHeight(), 44);
    EXPECT_TRUE(checked(2));
    EXPECT_FALSE(checked(0));
    EXPECT_FALSE(checked(1));

    tapDone();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chosen_.isEmpty(); }));
    EXPECT_EQ(chosen_, QStringList{kThree[2]});
}

TEST_F(Chooser, OneAddressIsShownCheckedAndReturned) {
    auto chooser = present({u"only@example.test"_qs});
    ASSERT_EQ(chooser->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_TRUE(checked(0));
    // Calls the handler without going through the bar button, so the choice and the dismissal are
    // checked apart from the button's wiring.
    chooser->onDoneButtonPressed();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chosen_.isEmpty(); }));
    EXPECT_EQ(chosen_, QStringList{u"only@example.test"_qs});
}

TEST_F(Chooser, InEveryLookTheCheckMarkStaysWithTheChosenAddress) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        // Takes down the sheet of the previous round; this has to come before showCaller(), which
        // replaces navigation_ with a new controller.
        navigation_->dismissViewControllerAnimated(false);
        useLook(look);
        showCaller();
        auto chooser = present(kThree);
        // Row 1 is not the preselected one, so the mark has to move in each look for the checks
        // below to hold.
        uitest::tap(*chooser->tableView()->cellForRowAtIndexPath({0, 1}));
        EXPECT_TRUE(checked(1)) << look.name().toStdString();
        EXPECT_FALSE(checked(0));
        if (look.largestText)
            EXPECT_GT(chooser->tableView()->rowHeight(), 44);
        saveScreenshot(u"primary-address-chooser-"_qs + look.name());
    }
}

} // namespace primary_address_chooser_test
