#include "ui/home/MailInterface.h"

#include "app/shell/ShellServices.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSurface.h"
#include "store/StoreStack.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/IPhoneHomeMenuViewController.h"
#include "ui/home/MailPanes.h"
#include "ui/home/SlideOutMenuViewController.h"

MailInterface& MailInterface::shared() {
    static MailInterface instance;
    return instance;
}

MailInterface::MailInterface() {
    AppPortraitNavigationController::setWillDisplayLockedViewControllerHandler(
        [] { MailInterface::shared().willDisplayLockedViewController(); });
}

void MailInterface::setMainWindow(const std::shared_ptr<ui::Window>& window) {
    mainWindow_ = window;
    if (window)
        ui::WindowSurface::mainSurface().addWindow(window, ui::kWindowLevelNormal);
}

void MailInterface::setAppRootViewController(const std::shared_ptr<ui::ViewController>& controller) {
    if (mainWindow_ && controller)
        mainWindow_->setRootViewController(controller);
}

std::shared_ptr<ContainerViewController>
MailInterface::containerViewController(const store::ManagedObjectContextPtr& context) {
    if (!container_)
        container_ = std::make_shared<ContainerViewController>(context);
    return container_;
}

void MailInterface::installPhoneMenu(const store::ManagedObjectContextPtr& context) {
    if (slideOut_)
        return;
    slideOut_ = std::make_shared<SlideOutMenuViewController>();
    slideOut_->setInterfaceOrientationMask(portraitLocked_ ? kPortraitMask : orientationMask_);
    phoneMenu_ = std::make_shared<IPhoneHomeMenuViewController>(context);
    menuWindow_ = std::make_shared<ui::Window>();
    menuWindow_->setBackgroundColor(Qt::transparent);
    auto& surface = ui::WindowSurface::mainSurface();
    surface.addWindow(menuWindow_, kMenuWindowLevel);
    std::weak_ptr<ui::ViewController> root = slideOut_;
    surface.setPassThroughRule(menuWindow_.get(), [root](ui::Window& window, QWidget* hit) {
        if (hit == &window)
            return true;
        auto controller = root.lock();
        return controller && controller->isViewLoaded() && hit == controller->view();
    });
    menuWindow_->setRootViewController(slideOut_);
    slideOut_->setMenuViewController(phoneMenu_);
    menuWindow_->makeKeyAndVisible();
    // The menu layer never keeps key status: the content window takes it back.
    if (mainWindow_)
        mainWindow_->makeKeyWindow();
}

void MailInterface::hideSlideOutMenu() {
    if (slideOut_)
        slideOut_->hideMenuIfShown();
}

void MailInterface::willDisplayLockedViewController() {
    portraitLocked_ = true;
    if (slideOut_)
        slideOut_->setInterfaceOrientationMask(kPortraitMask);
}

void MailInterface::releasePortraitLock() {
    portraitLocked_ = false;
    if (slideOut_)
        slideOut_->setInterfaceOrientationMask(orientationMask_);
}

void MailInterface::setSlideOutViewControllerOrientationMask(unsigned mask) {
    orientationMask_ = mask;
    if (slideOut_ && !portraitLocked_)
        slideOut_->setInterfaceOrientationMask(mask);
}

void MailInterface::reset() {
    auto& surface = ui::WindowSurface::mainSurface();
    if (menuWindow_)
        surface.removeWindow(menuWindow_.get());
    if (mainWindow_)
        surface.removeWindow(mainWindow_.get());
    menuWindow_.reset();
    slideOut_.reset();
    phoneMenu_.reset();
    container_.reset();
    mainWindow_.reset();
    panes_.reset();
    portraitLocked_ = false;
    orientationMask_ = 26;
}

void MailInterface::installShellServices(ShellServices& services) {
    shellServices_ = &services;
    auto context = [] { return StoreStack::sharedInstance()->managedObjectContext(); };
    auto pane = [](std::shared_ptr<ui::ViewController> (MailPanes::*screen)()) {
        return [screen]() -> std::shared_ptr<ui::ViewController> {
            const auto panes = MailInterface::shared().panes();
            return panes ? ((*panes).*screen)() : nullptr;
        };
    };
    services.messageFolderNavigationController = pane(&MailPanes::messageFolderNavigationController);
    services.calendarNavigationController = pane(&MailPanes::calendarNavigationController);
    services.containerViewController = [context]() -> std::shared_ptr<ui::ViewController> {
        const auto main = context();
        return main ? MailInterface::shared().containerViewController(main) : nullptr;
    };
    services.setMainWindow = [](const std::shared_ptr<ui::Window>& window) {
        MailInterface::shared().setMainWindow(window);
    };
    services.hideSlideOutMenu = [] { MailInterface::shared().hideSlideOutMenu(); };
    services.showMenuWindow = [context] {
        auto& shell = MailInterface::shared();
        if (const auto main = context())
            shell.installPhoneMenu(main);
        if (const auto& window = shell.menuWindowIPhone())
            window->setHidden(false);
    };
    services.resetAppUI = [] { MailInterface::shared().reset(); };
}
