// A window with a plain root screen for the toolkit's widget tests, and saving screenshots under
// "screenshots/" in the test's working folder (the build tree).
#pragma once

#include "UiTestSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace toolkit_screen {

struct ScreenFixture : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::LeftToRight);
        // Whatever is still presented goes now, and the blocks of finished animations run before the
        // next case (none may outlive the application object).
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    void add(const std::shared_ptr<ui::View>& view) {
        root->view()->addSubview(view);
        window->layoutIfNeeded();
    }
    // Saves the window as "screenshots/<name>.png" and returns the image.
    QImage saveScreenshot(const QString& name) {
        window->layoutIfNeeded();
        const QImage image = window->snapshot();
        const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        return image;
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

} // namespace toolkit_screen
