// The tablet as the application composes it, for the screen tests' tablet shots: the application
// composed (ApplicationComposition::compose(), no stand-in for anything it installs) over the store
// the case made (the shared store stack and the logged-on account), its home container shown in
// the fixture's window with the menu column and the chosen pane (the mail list beside the message
// pane, the calendar beside its event details), so a shot shows what a user sees beside the screen
// under test. Cases that follow what a screen hands its pane keep their recording panes; this is
// for the looks. Tests linking it link the composition (app_composition) and the web engine's test
// set-up (vesquor_webengine_test).
#pragma once

#include "ScreenHarness.h"
#include "TestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/MailInterface.h"

#include <gtest/gtest.h>
#include <memory>

namespace uitest {

class ComposedTabletPanes {
public:
    // Composes the application; the look (a tablet's) must be set already: a direction or text size
    // is the device's before the application starts.
    explicit ComposedTabletPanes(const store::ManagedObjectContextPtr& context)
        : composition_(ApplicationComposition::compose(processModelServices())) {
        if (composition_.home.mailInterface)
            container_ = composition_.home.mailInterface->containerViewController(context);
        EXPECT_TRUE(container_) << "the composed application made no tablet container";
    }
    ~ComposedTabletPanes() { composition_.tearDown(); }
    ComposedTabletPanes(const ComposedTabletPanes&) = delete;
    ComposedTabletPanes& operator=(const ComposedTabletPanes&) = delete;

    ApplicationComposition& composition() { return composition_; }
    const std::shared_ptr<ContainerViewController>& container() const { return container_; }

    // The container as the window's root with its mail pane (the list beside the message pane).
    void showMail(ui::Window& window) {
        show(window);
        container_->didTapMailButton();
        window.layoutIfNeeded();
    }
    // The container as the window's root with its calendar pane (beside its event details).
    void showCalendar(ui::Window& window) {
        show(window);
        container_->didTapCalendarButton();
        window.layoutIfNeeded();
    }

    // The screen of the class shown in the window (the first found), waited for; null when none
    // shows within the time.
    template <class Screen>
    static std::shared_ptr<Screen> shownScreen(ui::Window& window, double seconds = 10) {
        std::shared_ptr<Screen> found;
        testsupport::waitUntil(
            [&] {
                window.layoutIfNeeded();
                for (QWidget* widget : window.findChildren<QWidget*>())
                    if (auto* view = dynamic_cast<ui::View*>(widget); view && view->isVisibleTo(&window))
                        if (auto* screen = dynamic_cast<Screen*>(view->viewController())) {
                            found = std::static_pointer_cast<Screen>(screen->shared_from_this());
                            return true;
                        }
                return false;
            },
            seconds);
        return found;
    }

private:
    void show(ui::Window& window) {
        window.setRootViewController(container_);
        window.layoutIfNeeded();
    }

    ApplicationComposition composition_;
    std::shared_ptr<ContainerViewController> container_;
};

} // namespace uitest
