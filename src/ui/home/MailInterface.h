// The mail client's interface as the application shell drives it: the content window, the screens
// the menus show (MailPanes), and the operations the shell's handlers call.
//
// - setAppRootViewController: makes the controller the main window's root (on the tablet the shell
//   passes the ContainerViewController, made once by containerViewController()).
// - installPhoneMenu: builds the phone's menu layer: a window above the main window in the shared
//   window surface whose touches fall through to the main window wherever they land on the window
//   itself or the container's own view, holding the slide-out container with the phone home menu.
//   The main window stays the key window.
// - hideSlideOutMenu: closes the phone menu when it is out.
// - willDisplayLockedViewController: a portrait-only navigation is about to show: the interface is
//   held in portrait (the slide-out container's orientations become portrait) until released.
// - setSlideOutViewControllerOrientationMask: the orientations the slide-out container supports.
// - reset: forgets every screen of the mail interface (user switch, tests); the shell calls it before
//   the application object goes away, as the windows are widgets.
// - The composition binds the shell's hooks this area answers to it (the screens of the menus'
//   panes, the tablet container, the phone's menu layer (none on the tablet), hiding it, the user
//   switch), each a call into this interface (none once it has gone). Screens come from the main
//   context that `mainContext` gives at the moment.
//
// The composition makes the one interface of the application with the account and sync members of
// HomeServices, and keeps it; the screens it makes get those members and, from the interface, the
// panes and the main window's root. Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "ui/home/HomeServices.h"

#include <functional>
#include <memory>

namespace ui {
class ViewController;
class Window;
} // namespace ui
class ContainerViewController;
class IPhoneHomeMenuViewController;
class MailPanes;
class SlideOutMenuViewController;

class MailInterface : public std::enable_shared_from_this<MailInterface> {
public:
    // The level of the phone's menu window: just above the content.
    static constexpr double kMenuWindowLevel = 1;
    // The portrait orientation mask.
    static constexpr unsigned kPortraitMask = 2;

    // `services`: the account and sync members for the menus (the panes and the main window's root
    // are this interface's own); `mainContext`: the store's main context of the moment, for the
    // screens the shell services make.
    MailInterface(HomeServices services, std::function<store::ManagedObjectContextPtr()> mainContext);
    ~MailInterface();

    // The store's main context of the moment (none without a store).
    store::ManagedObjectContextPtr mainContext() const { return mainContext_ ? mainContext_() : nullptr; }

    std::shared_ptr<MailPanes> panes() const { return panes_; }
    void setPanes(std::shared_ptr<MailPanes> panes) { panes_ = std::move(panes); }

    // The content window (put into the shared window surface at the normal level).
    const std::shared_ptr<ui::Window>& mainWindow() const { return mainWindow_; }
    void setMainWindow(const std::shared_ptr<ui::Window>& window);

    void setAppRootViewController(const std::shared_ptr<ui::ViewController>& controller);

    std::shared_ptr<ContainerViewController>
    containerViewController(const store::ManagedObjectContextPtr& context);
    const std::shared_ptr<ContainerViewController>& containerViewController() const { return container_; }

    void installPhoneMenu(const store::ManagedObjectContextPtr& context);
    const std::shared_ptr<ui::Window>& menuWindowIPhone() const { return menuWindow_; }
    const std::shared_ptr<SlideOutMenuViewController>& slideOutMenuViewController() const {
        return slideOut_;
    }
    const std::shared_ptr<IPhoneHomeMenuViewController>& iPhoneHomeMenuViewController() const {
        return phoneMenu_;
    }

    void hideSlideOutMenu();
    // The phone's menu tab (with its layer) hides while something covers the content, and comes
    // back when the last of them has gone: a controller presented in a window under the menu layer
    // (compose, a sheet, an alert; followed through ui::kWindowPresentationsDidChangeNotification),
    // or an action sheet, which the application delegate reports here. Covering closes the menu
    // when it is out.
    void setMenuTabCoveredBySheet(bool covered);
    bool isMenuTabCovered() const { return tabCovered_; }
    void willDisplayLockedViewController();
    void releasePortraitLock();
    bool isHeldInPortrait() const { return portraitLocked_; }
    void setSlideOutViewControllerOrientationMask(unsigned mask);

    void reset();

    // The services the home screens get: the members given to the constructor, and this interface's
    // panes and main window's root.
    HomeServices screenServices();

private:
    HomeServices services_;
    std::function<store::ManagedObjectContextPtr()> mainContext_;
    std::shared_ptr<MailPanes> panes_;
    std::shared_ptr<ui::Window> mainWindow_;
    std::shared_ptr<ui::Window> menuWindow_;
    std::shared_ptr<ContainerViewController> container_;
    std::shared_ptr<SlideOutMenuViewController> slideOut_;
    std::shared_ptr<IPhoneHomeMenuViewController> phoneMenu_;
    void updateMenuTabCover();

    unsigned orientationMask_ = 26;
    bool portraitLocked_ = false;
    bool coveredBySheet_ = false;
    bool tabCovered_ = false;
    fnd::ObserverToken presentationsObserver_;
};
