// A list in edit mode holds the shell's switch between its screens (the delegate refuses to change
// the main window's root meanwhile) and lets it go however editing ends: Cancel, the list's screens
// let go (the interface reset), a change of user. The composed application's contact list, its Edit
// and Cancel tapped where they are painted.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellServices.h"
#include "contacts/ManagedObjectContact.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

namespace edit_lock_test {

using namespace Qt::StringLiterals;

TEST(EditLock, AListInEditModeHoldsTheScreenSwitchUntilEditingEndsHoweverItEnds) {
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    const auto account = TKExchangeAccount::createAccountWithHostname(
        u"127.0.0.1"_s, u"https"_s, 1, u"jane"_s, QString(), QString(), false, u"Jane"_s, context);
    ASSERT_TRUE(account);
    auto contact = ManagedObjectContact::createWithAccountId(account->accountId(), u"contacts"_s, context);
    contact->setFirstName(u"Anna"_s);
    contact->setLastName(u"Smith"_s);
    ASSERT_TRUE(context->save().ok());
    const struct {
        const char* name;
        void (*end)(ApplicationComposition& composition, ui::Window& window);
    } endings[] = {
        {"Cancel", [](ApplicationComposition&,
                      ui::Window& window) { ASSERT_TRUE(uitest::activate(window, u"Cancel"_s)); }},
        {"the list's screens let go",
         [](ApplicationComposition& composition, ui::Window& window) {
             window.setRootViewController(std::make_shared<ui::ViewController>());
             composition.shell->resetAppUI();
             QCoreApplication::sendPostedEvents();
         }},
        {"a change of user",
         [](ApplicationComposition& composition, ui::Window&) {
             composition.delegate->refreshAppOnUserSwitchAtRuntime();
             QCoreApplication::sendPostedEvents();
         }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        ApplicationComposition composition = ApplicationComposition::compose(processModelServices());
        AppDelegate& delegate = *composition.delegate;
        auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->setRootViewController(composition.shell->contactsNavigationController());
        window->makeKeyAndVisible();
        delegate.setWindow(window);
        window->layoutIfNeeded();
        ASSERT_FALSE(delegate.preventSwitchBetweenNavigationControllers());

        ASSERT_TRUE(uitest::activate(*window, u"Edit"_s));
        EXPECT_TRUE(delegate.preventSwitchBetweenNavigationControllers()) << "edit mode holds the switch";
        const ui::ViewController* list = window->rootViewController().get();
        delegate.setAppRootViewController(std::make_shared<ui::ViewController>());
        EXPECT_EQ(window->rootViewController().get(), list) << "the main window's root changed while editing";

        ending.end(composition, *window);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return !delegate.preventSwitchBetweenNavigationControllers();
        })) << "the switch is still held";
        const auto other = std::make_shared<ui::ViewController>();
        delegate.setAppRootViewController(other);
        EXPECT_EQ(delegate.window()->rootViewController(), other) << "the main window's root stays";

        // The change of user's start shows the new user's renaming notice; it is answered here, or it
        // would stay shown for the process's later cases and move over their windows.
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        window.reset();
        composition.tearDown();
        QCoreApplication::sendPostedEvents();
    }
    // The process's later cases start without a logged-on user, as they would alone.
    TKUserManager::sharedInstance().setLoggedOnAccountId(QString());
}

} // namespace edit_lock_test
