// The rights-management policy screen on licences in a real store: its sections, the allowed and
// refused rights, the expiry text, the owner row's mailto URL (percent-encoded), the remove row, and
// its screenshot ("rights-policy.png").
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "store/RightsManagementLicense.h"
#include "store/StoreStack.h"
#include "ui/security/IRMPolicyDetailsViewController.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace policy_screen_test {

using namespace ui;

// Shows the policy screen over licences made in a temporary store and checks what it displays and
// what its rows do. license fixes most rights and leaves export and expiry to the test; show puts
// the screen in a window that the fixture keeps, so table and cells stay alive while they are
// read. Taps are seen through two callbacks, one for removal and one for the mail URL. The export
// right decides the layout: five sections with it, four without the removal section.
class PolicyScreen : public ::testing::Test {
protected:
    void SetUp() override {
        Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        context_ = stack_->managedObjectContext();
    }
    void TearDown() override { Device::currentDevice().setUserInterfaceIdiom(std::nullopt); }

    // The licence is inserted but not saved, so the screen reads it from memory. Reply and
    // reply-all are allowed and forward is refused, which gives the tests both kinds of row.
    std::shared_ptr<RightsManagementLicense> license(bool exportAllowed, std::optional<fnd::Date> expiry) {
        auto made = RightsManagementLicense::insertInManagedObjectContext(context_);
        made->setTemplateDescription(
            QStringLiteral("Recipients can read this message, but cannot forward, print or "
                           "copy content. The conversation owner has full permission."));
        made->setContentOwner(QStringLiteral("owner@example.test"));
        made->setReplyAllowedValue(true);
        made->setReplyAllAllowedValue(true);
        made->setForwardAllowedValue(false);
        made->setExportAllowedValue(exportAllowed);
        made->setContentExpiryDate(expiry);
        return made;
    }

    // The fixture keeps only the window, which holds the navigation and through it the screen. A
    // second call would replace the window of the first.
    void show(const std::shared_ptr<IRMPolicyDetailsViewController>& screen) {
        window_ = std::make_shared<Window>(QRectF(0, 0, 375, 760));
        window_->setRootViewController(std::make_shared<NavigationController>(screen));
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
    }

    // Declared first so that the folder is removed only after the store and context are gone.
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<Window> window_;
};

TEST_F(PolicyScreen, RightsOwnerRemovalAndScreenshot) {
    int removals = 0;
    auto screen = std::make_shared<IRMPolicyDetailsViewController>(
        license(true, RightsManagementLicense::noExpirationDate()), [&] { ++removals; });
    QStringList urls;
    // Collects the URL, so the test can compare its exact text and see that one tap gives one URL.
    screen->setMailToHandler([&](const QString& url) { urls << url; });
    show(screen);
    TableView* table = screen->tableView();
    ASSERT_EQ(table->numberOfSections(), 5);
    // Section 3 lists the rights: reply is row 0, forward row 2, and the last of the eight is row
    // 7.
    EXPECT_EQ(table->numberOfRowsInSection(3), 8);
    EXPECT_EQ(screen->contentExpiryDateString(), u"No expiration");
    auto* reply = dynamic_cast<IRMPolicyCell*>(table->cellForRowAtIndexPath({3, 0}));
    auto* forward = dynamic_cast<IRMPolicyCell*>(table->cellForRowAtIndexPath({3, 2}));
    ASSERT_TRUE(reply && forward);
    EXPECT_TRUE(reply->isAllowed());
    EXPECT_FALSE(forward->isAllowed());
    EXPECT_FALSE(reply->isSeparatorHidden());

    const QImage image = window_->snapshot();
    uitest::saveScreenshot(image, QStringLiteral("rights-policy"));

    // The owner row writes to the owner; the last row removes the protection.
    auto* owner = table->cellForRowAtIndexPath({1, 0});
    ASSERT_NE(owner, nullptr);
    uitest::tap(*owner);
    EXPECT_EQ(urls, QStringList{u"mailto:owner@example.test"_qs});
    // Moves the last section into view without animation and lays out again, so its cell can be
    // fetched and tapped at once.
    table->scrollToRowAtIndexPath({4, 0}, TableViewScrollPosition::Bottom, false);
    window_->layoutIfNeeded();
    auto* remove = table->cellForRowAtIndexPath({4, 0});
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->textLabel()->text(), u"Remove restrictions");
    uitest::tap(*remove);
    EXPECT_EQ(removals, 1);
    auto* last = dynamic_cast<IRMPolicyCell*>(table->cellForRowAtIndexPath({3, 7}));
    ASSERT_NE(last, nullptr);
    // Only the end of the list goes without a separator; the reply row above keeps its own.
    EXPECT_TRUE(last->isSeparatorHidden());
}

TEST_F(PolicyScreen, NoRemovalWithoutExportAndAnExpiryDate) {
    const fnd::Date expiry = fnd::Date::fromTimeIntervalSince1970(1'900'000'000);
    // No removal callback is needed, as without the export right there is no row to call it.
    auto screen = std::make_shared<IRMPolicyDetailsViewController>(license(false, expiry), nullptr);
    show(screen);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 4);
    // Checks that some date text appears, without fixing its wording.
    EXPECT_NE(screen->contentExpiryDateString(), u"No expiration");
    EXPECT_FALSE(screen->contentExpiryDateString().isEmpty());
    EXPECT_EQ(IRMDetailsViewHeaderCell::heightForCellWithText(QString(), 375), 32);
    // The 200 letters have no space to break at, so the height grows past 48 only if the measuring
    // wraps inside a long word.
    EXPECT_GT(IRMDetailsViewHeaderCell::heightForCellWithText(QString(200, u'w') + u" end"_qs, 375), 48);
}

// In a mailto URL "?" starts the header fields, "&" separates them and "," separates addresses.
// Taken from the owner's text they must come out as %3F, %26 and %2C, and "=" as %3D, while "@"
// and "." stay so that a plain address is unchanged.
TEST(PolicyScreenMailTo, OwnerTextCannotAddHeadersOrAddresses) {
    EXPECT_EQ(IRMPolicyDetailsViewController::mailToUrlForOwner(u"a.b@example.test"_qs),
              u"mailto:a.b@example.test");
    EXPECT_EQ(
        IRMPolicyDetailsViewController::mailToUrlForOwner(u"x@example.test?cc=evil@example.org&body=hi"_qs),
        u"mailto:x@example.test%3Fcc%3Devil@example.org%26body%3Dhi");
    EXPECT_EQ(IRMPolicyDetailsViewController::mailToUrlForOwner(u"a,b@example.test"_qs),
              u"mailto:a%2Cb@example.test");
}

} // namespace policy_screen_test
