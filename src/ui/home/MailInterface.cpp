/*
 * Keeps the content window and the phone's menu window in one shared window surface and makes the
 * controllers inside them when they are first asked for. Screens get a copy of the services whose
 * callbacks lead back here weakly, so they can outlive this object. Two pieces of state decide how
 * the menu layer looks: whether something covers the content, and whether the interface is held in
 * portrait. Both can change before the menu exists, and installPhoneMenu applies them when it
 * builds the layer.
 */
#include "ui/home/MailInterface.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSurface.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/IPhoneHomeMenuViewController.h"
#include "ui/home/MailPanes.h"
#include "ui/home/SlideOutMenuViewController.h"

MailInterface::MailInterface(HomeServices services,
                             std::function<store::ManagedObjectContextPtr()> mainContext)
    : services_(std::move(services))
    , mainContext_(std::move(mainContext)) {}

MailInterface::~MailInterface() = default;

HomeServices MailInterface::screenServices() {
    HomeServices screens = services_;
    // The screens made here are owned by this object and hold these callbacks, so a strong
    // reference would form a cycle. Once the interface is gone, panes gives null and
    // showInMainWindow does nothing.
    const std::weak_ptr<MailInterface> weak = weak_from_this();
    screens.panes = [weak]() -> std::shared_ptr<MailPanes> {
        const auto shell = weak.lock();
        return shell ? shell->panes() : nullptr;
    };
    screens.showInMainWindow = [weak](const std::shared_ptr<ui::ViewController>& screen) {
        if (const auto shell = weak.lock())
            shell->setAppRootViewController(screen);
    };
    return screens;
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
    // The context counts only for the call that makes the container. Later calls return the same
    // one, whatever they pass, until reset().
    if (!container_)
        container_ = std::make_shared<ContainerViewController>(context, screenServices());
    return container_;
}

void MailInterface::installPhoneMenu(const store::ManagedObjectContextPtr& context) {
    if (slideOut_)
        return;
    slideOut_ = std::make_shared<SlideOutMenuViewController>();
    // A portrait lock taken before the menu was installed is honoured here.
    slideOut_->setInterfaceOrientationMask(portraitLocked_ ? kPortraitMask : orientationMask_);
    phoneMenu_ = std::make_shared<IPhoneHomeMenuViewController>(context, screenServices());
    menuWindow_ = std::make_shared<ui::Window>();
    menuWindow_->setBackgroundColor(Qt::transparent);
    auto& surface = ui::WindowSurface::mainSurface();
    surface.addWindow(menuWindow_, kMenuWindowLevel);
    std::weak_ptr<ui::ViewController> root = slideOut_;
    // Compares by identity: a touch on the grab tab, the menu or the overlay hits another widget
    // and stays in this layer.
    surface.setPassThroughRule(menuWindow_.get(), [root](ui::Window& window, QWidget* hit) {
        if (hit == &window)
            return true;
        auto controller = root.lock();
        return controller && controller->isViewLoaded() && hit == controller->view();
    });
    menuWindow_->setRootViewController(slideOut_);
    slideOut_->setMenuViewController(phoneMenu_);
    menuWindow_->makeKeyAndVisible();
    const std::weak_ptr<MailInterface> weak = weak_from_this();
    presentationsObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(ui::kWindowPresentationsDidChangeNotification), nullptr, nullptr,
        [weak](const fnd::Notification&) {
            if (const auto shell = weak.lock())
                shell->updateMenuTabCover();
        });
    // The notification tells of changes only, so a presentation already up has to be looked for
    // once.
    updateMenuTabCover();
    // The menu layer never keeps key status: the content window takes it back.
    if (mainWindow_)
        mainWindow_->makeKeyWindow();
}

void MailInterface::hideSlideOutMenu() {
    if (slideOut_)
        slideOut_->hideMenuIfShown();
}

void MailInterface::setMenuTabCoveredBySheet(bool covered) {
    coveredBySheet_ = covered;
    updateMenuTabCover();
}

void MailInterface::updateMenuTabCover() {
    bool covered = coveredBySheet_;
    for (ui::Window* window : ui::WindowSurface::mainSurface().windows()) {
        if (window == menuWindow_.get())
            continue;
        const auto& root = window->rootViewController();
        covered = covered || (root && root->presentedViewController());
    }
    // Without a menu tabCovered_ stays as it was, so the call at the end of installPhoneMenu still
    // sees the difference and applies it.
    if (!slideOut_ || covered == tabCovered_)
        return;
    tabCovered_ = covered;
    // Closed without animation, because the next step makes the whole menu window transparent.
    if (covered && slideOut_->menuShown())
        slideOut_->hideMenu(false);
    slideOut_->setGrabTabHidden(covered);
}

void MailInterface::willDisplayLockedViewController() {
    // Leaves orientationMask_ alone, so releasePortraitLock can put it back.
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
    // During a portrait lock the new mask is only remembered.
    if (slideOut_ && !portraitLocked_)
        slideOut_->setInterfaceOrientationMask(mask);
}

void MailInterface::reset() {
    auto& surface = ui::WindowSurface::mainSurface();
    // The surface is told by raw pointer, so the windows leave it before their owners are dropped.
    // The services and the context function stay, and the interface can be filled again.
    if (menuWindow_)
        surface.removeWindow(menuWindow_.get());
    if (mainWindow_)
        surface.removeWindow(mainWindow_.get());
    presentationsObserver_.reset();
    menuWindow_.reset();
    slideOut_.reset();
    coveredBySheet_ = false;
    tabCovered_ = false;
    phoneMenu_.reset();
    container_.reset();
    mainWindow_.reset();
    panes_.reset();
    portraitLocked_ = false;
    orientationMask_ = 26;
}
