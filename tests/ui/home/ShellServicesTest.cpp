// The shell services the composition fills from the mail interface for the start-up chain: the
// panes' screens, the tablet container, the phone's menu layer and its closing, and the user switch,
// each through the filled function alone (no hand wiring), over a real store.
#include "app/shell/ShellServices.h"

#include "HomeTestSupport.h"
#include "app/composition/areas/CompositionParts.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/SlideOutMenuViewController.h"

namespace shell_services_test {

using namespace Qt::StringLiterals;
using namespace home_test_support;

class InstalledServices : public ::testing::Test {
protected:
    void build(ui::UserInterfaceIdiom idiom) {
        device_ = std::make_unique<DeviceSetUp>(
            idiom, idiom == ui::UserInterfaceIdiom::Pad ? QSizeF(1024, 748) : QSizeF(375, 667), false);
        store_ = std::make_unique<MailStore>();
        panes_ = std::make_shared<RecordingPanes>();
        interface_ = std::make_unique<RecordingInterface>(panes_, store_->context);
        auto& shell = *interface_->shell;
        window_ = std::make_shared<ui::Window>();
        shell.setMainWindow(window_);
        window_->makeKeyAndVisible();
        composition::installHomeShellServices(interface_->shell, services_);
    }
    void TearDown() override {
        interface_.reset();
        window_.reset();
        panes_.reset();
        store_.reset();
        device_.reset();
    }

    std::unique_ptr<DeviceSetUp> device_;
    std::unique_ptr<MailStore> store_;
    std::shared_ptr<RecordingPanes> panes_;
    std::unique_ptr<RecordingInterface> interface_;
    std::shared_ptr<ui::Window> window_;
    ShellServices services_;
};

TEST_F(InstalledServices, PhoneMenuLayerComesUpAndClosesThroughTheServices) {
    build(ui::UserInterfaceIdiom::Phone);
    auto& shell = *interface_->shell;
    ASSERT_TRUE(services_.messageFolderNavigationController);
    EXPECT_EQ(services_.messageFolderNavigationController(), panes_->mail);
    EXPECT_EQ(services_.calendarNavigationController(), panes_->calendar);
    ASSERT_TRUE(services_.showMenuWindow);
    EXPECT_EQ(shell.menuWindowIPhone(), nullptr);
    services_.showMenuWindow();
    ASSERT_NE(shell.menuWindowIPhone(), nullptr);
    const auto windows = ui::WindowSurface::mainSurface().windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows.back(), shell.menuWindowIPhone().get());
    EXPECT_TRUE(window_->isKeyWindow()) << "the content keeps key status";
    // A second call brings up the same layer.
    const auto container = shell.slideOutMenuViewController();
    services_.showMenuWindow();
    EXPECT_EQ(shell.slideOutMenuViewController(), container);
    container->showMenu(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->menuShown(); }));
    services_.hideSlideOutMenu();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !container->menuShown(); }));
    // The user switch forgets every screen of the interface, menu layer and windows included.
    services_.resetAppUI();
    EXPECT_EQ(shell.slideOutMenuViewController(), nullptr);
    EXPECT_EQ(shell.menuWindowIPhone(), nullptr);
    EXPECT_TRUE(ui::WindowSurface::mainSurface().windows().empty());
    EXPECT_EQ(services_.messageFolderNavigationController(), nullptr) << "no panes after the switch";
}

// The menu layer is the phone's: on the tablet (whose container has its own menu column) the start-up
// chain's call brings up no tab over the panes.
TEST_F(InstalledServices, TheTabletGetsNoMenuLayer) {
    build(ui::UserInterfaceIdiom::Pad);
    auto& shell = *interface_->shell;
    ASSERT_TRUE(services_.showMenuWindow);
    services_.showMenuWindow();
    EXPECT_EQ(shell.menuWindowIPhone(), nullptr);
    EXPECT_EQ(shell.slideOutMenuViewController(), nullptr);
    EXPECT_EQ(ui::WindowSurface::mainSurface().windows().size(), 1u) << "a window above the panes";
}

TEST_F(InstalledServices, TabletContainerIsMadeOncePerUser) {
    build(ui::UserInterfaceIdiom::Pad);
    ASSERT_TRUE(services_.containerViewController);
    const auto first = services_.containerViewController();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, interface_->shell->containerViewController());
    EXPECT_EQ(services_.containerViewController(), first);
    // After the user switch the next user gets a container of their own.
    services_.resetAppUI();
    const auto next = services_.containerViewController();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
}

TEST(ShellServicesInstall, TheStartUpChainsServicesAreFilledAndOthersLeftAlone) {
    ShellServices services;
    bool alertShown = false;
    services.showAlert = [&](const QString&, const QString&) { alertShown = true; };
    const auto shell =
        std::make_shared<MailInterface>(HomeServices{}, [] { return store::ManagedObjectContextPtr(); });
    composition::installHomeShellServices(shell, services);
    EXPECT_TRUE(services.messageFolderNavigationController && services.calendarNavigationController &&
                services.containerViewController && services.hideSlideOutMenu && services.showMenuWindow &&
                services.resetAppUI);
    // What other areas install stays theirs.
    ASSERT_TRUE(services.showAlert);
    services.showAlert({}, {});
    EXPECT_TRUE(alertShown);
    EXPECT_FALSE(services.presentNewMessage);
    // Nothing installed yet to hide: the call is harmless.
    services.hideSlideOutMenu();
    shell->reset();
}

} // namespace shell_services_test
