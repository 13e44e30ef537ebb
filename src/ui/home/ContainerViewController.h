// The tablet's root screen: the home-menu column (IPadHomeMenuViewController, 44 points wide, from
// below the status bar to the bottom, at the leading edge) and, beside it, one of the full-height
// panes: mail, calendar, contacts, settings, and a zip preview while one is open.
//
// The panes come from the application (MailPanes, through HomeServices) and are adopted as children the first
// time they are needed; from then on the container switches panes by moving the chosen pane's view directly
// below the menu's view, never by removing one. Only the zip-preview pane is removed again. Panes
// start at x 44 (x 0 right to left), y 0, the container's width less 44 and its full height; in a
// right-to-left layout the menu sits at the right edge. Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/ViewController.h"
#include "ui/home/HomeServices.h"

#include <memory>

class IPadHomeMenuViewController;
class MailPanes;

class ContainerViewController : public ui::ViewController {
public:
    static constexpr double kMenuWidth = 44;

    // `services` reach the panes and go on to the menu column.
    ContainerViewController(store::ManagedObjectContextPtr context, HomeServices services);
    ~ContainerViewController() override;

    const store::ManagedObjectContextPtr& managedObjectContext() const { return context_; }
    const std::shared_ptr<IPadHomeMenuViewController>& toolVC() const { return menu_; }

    // The panes, adopted on first use (null while the application has none).
    std::shared_ptr<ui::ViewController> mailSplitViewController();
    std::shared_ptr<ui::ViewController> calendarNavigationController();
    std::shared_ptr<ui::ViewController> contactsSplitViewController();
    std::shared_ptr<ui::ViewController> settingsNavigationController();
    const std::shared_ptr<ui::ViewController>& zipSplitViewController() const { return zip_; }

    // The frame of a pane now (also right after a turn, while the view still has its old size).
    QRectF correctFrame() const;
    // The pane whose view lies directly below the menu's.
    ui::ViewController* visiblePane() const;

    void didTapMailButton();
    void didTapCalendarButton();
    void didTapContactsButton();
    void didTapSettingsButton();
    void showSettingsView();
    void addViewControllerBelowMenuButtons(const std::shared_ptr<ui::ViewController>& controller,
                                           bool belowMenu);
    void addZipPreviewController(const std::shared_ptr<ui::ViewController>& controller);
    void removeZipPreviewController();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<ui::ViewController> adopt(std::shared_ptr<ui::ViewController>& slot,
                                              std::shared_ptr<ui::ViewController> pane, const QRectF& frame);
    void insertBelowMenu(ui::ViewController* pane);
    std::shared_ptr<MailPanes> panes() const;

    store::ManagedObjectContextPtr context_;
    HomeServices services_;
    std::shared_ptr<IPadHomeMenuViewController> menu_;
    std::shared_ptr<ui::ViewController> mail_, calendar_, contacts_, settings_, zip_;
};
