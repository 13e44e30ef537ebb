// What the tests of the diagnostics tool's side screens share: a window with a navigation controller
// and screenshots in the run's folder (the screen harness). The images are the application's own.
#pragma once

#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/ColorUtils.h"

#include <gtest/gtest.h>

namespace diagnostics_screen {

// A phone-sized window whose root is a navigation controller over a plain screen.
struct ScreenFixture : ::testing::Test {
    void SetUp() override {
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        // The application's window gives its views the accent (AppDelegate::appWindow).
        window->setTintColor(ColorUtils::AppPrimaryActionColor());
        root = std::make_shared<ui::ViewController>();
        root->setTitle(QStringLiteral("Root"));
        navigation = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        navigation->dismissViewControllerAnimated(false);
        navigation.reset();
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        ui::Screen::mainScreen().setScale(std::nullopt);
        ui::Screen::mainScreen().setBounds(std::nullopt);
    }
    // Saves the window as "<name>.png" in the run's screenshot folder and returns the image.
    QImage saveScreenshot(const QString& name) { return uitest::saveScreenshot(*window, name); }
    // The colour of the window's pixel at a point (in points).
    QColor pixelAt(const QImage& image, const QPointF& point) const {
        const double scale = double(image.width()) / window->bounds().width();
        return image.pixelColor(int(point.x() * scale), int(point.y() * scale));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

} // namespace diagnostics_screen
