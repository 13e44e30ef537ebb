// Window levels in one surface: stacking by level whatever the order of adding, and a window that
// lets touches through to the windows below (or drops them when nothing below takes them).
#include "platform/ui/WindowSurface.h"

#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace window_surface_test {

using namespace Qt::StringLiterals;

class Surface : public ::testing::Test {
protected:
    void SetUp() override { surface_.setGeometry(0, 0, 320, 480); }
    // A window of the surface's size whose root screen holds one button counting its taps.
    std::shared_ptr<ui::Window> windowWithButton(const QRectF& buttonFrame, int* taps, double level) {
        auto window = std::make_shared<ui::Window>(QRectF(0, 0, 320, 480));
        auto screen = std::make_shared<ui::ViewController>();
        screen->view()->setBackgroundColor(Qt::transparent);
        auto button = std::make_shared<ui::Button>(ui::ButtonType::System);
        button->setTitle(u"Tap"_s);
        button->setFrame(buttonFrame);
        button->addAction(ui::ControlEventTouchUpInside, [taps](ui::Control&) { ++*taps; });
        screen->view()->addSubview(button);
        window->setRootViewController(screen);
        window->setBackgroundColor(Qt::transparent);
        surface_.addWindow(window, level);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return window;
    }
    void tap(const QPointF& point) {
        QWidget* target = surface_.firstHitAt(point);
        if (!target)
            target = &surface_;
        const QPoint local = target->mapFrom(&surface_, point.toPoint());
        QTest::mousePress(target, Qt::LeftButton, {}, local);
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    }
    static void passThroughOwnViews(ui::WindowSurface& surface, ui::Window& window) {
        surface.setPassThroughRule(&window, [](ui::Window& w, QWidget* hit) {
            return hit == &w || (w.rootViewController() && hit == w.rootViewController()->view());
        });
    }

    ui::WindowSurface surface_;
};

TEST_F(Surface, LevelsStackWhateverTheOrderOfAdding) {
    int lowTaps = 0;
    int highTaps = 0;
    auto high = windowWithButton(QRectF(10, 10, 100, 44), &highTaps, ui::kWindowLevelAlert);
    auto low = windowWithButton(QRectF(10, 10, 100, 44), &lowTaps, ui::kWindowLevelNormal);
    ASSERT_EQ(surface_.windows().size(), 2u);
    EXPECT_EQ(surface_.windows().front(), low.get());
    EXPECT_EQ(surface_.levelOfWindow(high.get()), ui::kWindowLevelAlert);
    tap(QPointF(50, 30));
    EXPECT_EQ(highTaps, 1);
    EXPECT_EQ(lowTaps, 0);
    surface_.removeWindow(high.get());
    EXPECT_EQ(high->parentWidget(), nullptr);
    tap(QPointF(50, 30));
    EXPECT_EQ(lowTaps, 1);
}

TEST_F(Surface, PassThroughWindowLetsTouchesFallToTheWindowBelow) {
    int lowTaps = 0;
    int highTaps = 0;
    auto low = windowWithButton(QRectF(10, 300, 100, 44), &lowTaps, ui::kWindowLevelNormal);
    auto high = windowWithButton(QRectF(10, 10, 100, 44), &highTaps, 1);
    passThroughOwnViews(surface_, *high);
    // Its own button still takes its touches.
    tap(QPointF(50, 30));
    EXPECT_EQ(highTaps, 1);
    // Its root view lets the touch through to the button below.
    EXPECT_NE(surface_.widgetAt(QPointF(50, 320)), surface_.firstHitAt(QPointF(50, 320)));
    tap(QPointF(50, 320));
    EXPECT_EQ(lowTaps, 1);
    // Where nothing below takes it either, the touch is dropped: the low window's own root gets it.
    low->rootViewController()->view()->setUserInteractionEnabled(false);
    low->setUserInteractionEnabled(false);
    EXPECT_EQ(surface_.widgetAt(QPointF(200, 200)), nullptr);
    tap(QPointF(200, 200));
    EXPECT_EQ(lowTaps, 1);
    EXPECT_EQ(highTaps, 1);
    const QImage image = surface_.snapshot();
    EXPECT_EQ(image.size(), QSize(320, 480) * ui::Screen::mainScreen().scale());
}

} // namespace window_surface_test
