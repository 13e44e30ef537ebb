// The phone's menu tab under what covers the mail client's window, as the composed application has
// it after its start-up chain (the delegate is the action sheets' event delegate): a sheet hides
// it until the last sheet has gone, whether hidden or torn down with its view; a controller
// presented in the main window hides it until dismissed; covering closes the menu when it is out.
#include "TestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellServices.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"
#include "ui/home/MailInterface.h"
#include "ui/home/SlideOutMenuViewController.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/CustomActionSheetAction.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

namespace menu_tab_cover_test {

using namespace Qt::StringLiterals;

std::shared_ptr<CustomActionSheet> sheetIn(ui::View& view) {
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->addAction(
        CustomActionSheetAction::actionWithTitle(u"Save Draft"_s, CustomActionSheetAction::StyleDefault, {}));
    sheet->showInView(view);
    return sheet;
}

TEST(MenuTabCover, SheetsAndPresentedScreensHideTheTabUntilTheLastHasGone) {
    ASSERT_TRUE(StoreStack::sharedInstance()->managedObjectContext());
    ApplicationComposition composition = ApplicationComposition::compose(processModelServices());
    composition.delegate->performCoreAppInitializationWithOptions({});
    const auto window = composition.delegate->window();
    ASSERT_TRUE(window);
    window->setRootViewController(std::make_shared<ui::ViewController>());
    composition.shell->showMenuWindow();
    const auto& slideOut = composition.home.mailInterface->slideOutMenuViewController();
    ASSERT_TRUE(slideOut);
    ASSERT_FALSE(slideOut->grabTabHidden());
    ui::View& content = *window->rootViewController()->view();

    // Two sheets: the tab comes back only when both have gone; one goes by its Cancel, the other
    // is torn down with its view, never hidden.
    auto first = sheetIn(content);
    EXPECT_TRUE(slideOut->grabTabHidden());
    auto second = sheetIn(content);
    first->cancelActionSheet();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(slideOut->grabTabHidden()) << "a sheet is still shown";
    second->removeFromSuperview();
    second.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !slideOut->grabTabHidden(); }))
        << "a sheet torn down without hiding keeps the tab hidden";
    first.reset();

    // A screen presented over the content, with the menu out: the menu closes, the tab hides.
    slideOut->showMenu(false);
    ASSERT_TRUE(slideOut->menuShown());
    window->rootViewController()->presentViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_TRUE(slideOut->grabTabHidden());
    EXPECT_FALSE(slideOut->menuShown()) << "covering closes the menu";
    window->rootViewController()->dismissViewControllerAnimated(false);
    EXPECT_FALSE(slideOut->grabTabHidden());
    composition.tearDown();
    QCoreApplication::sendPostedEvents();
}

} // namespace menu_tab_cover_test
