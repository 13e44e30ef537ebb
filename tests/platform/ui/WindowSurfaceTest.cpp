// Window levels in one surface: stacking by level whatever the order of adding, and a window that
// lets touches through to the windows below (or drops them when nothing below takes them), mouse
// wheels and touchpad scrolls included, delivered as the window system delivers them.
#include "platform/ui/WindowSurface.h"

#include "UiTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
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

// A window of the surface's size whose root screen holds a scroll view of a tall content.
std::shared_ptr<ui::Window> windowWithScrollView(ui::WindowSurface& surface, const QRectF& scrollFrame,
                                                 double level, ui::ScrollView** scroll) {
    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 320, 480));
    auto screen = std::make_shared<ui::ViewController>();
    screen->view()->setBackgroundColor(Qt::transparent);
    auto view = std::make_shared<ui::ScrollView>(scrollFrame);
    view->setContentSize(QSizeF(scrollFrame.width(), 4000));
    view->addSubview(std::make_shared<ui::View>(QRectF(0, 0, scrollFrame.width(), 4000)));
    screen->view()->addSubview(view);
    *scroll = view.get();
    window->setRootViewController(screen);
    window->setBackgroundColor(Qt::transparent);
    surface.addWindow(window, level);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    return window;
}

// Wheels and touchpad scrolls from the window system: one over the layer's own root view reaches
// the scroll view below it (the widget under the pointer first, then up to the scroll view), the
// touchpad's later steps following its first; one over a scroll view of the layer scrolls that.
TEST_F(Surface, WheelsAndTouchpadScrollsFallThroughToTheWindowBelow) {
    ui::ScrollView* below = nullptr;
    ui::ScrollView* inLayer = nullptr;
    auto low = windowWithScrollView(surface_, QRectF(0, 100, 320, 380), ui::kWindowLevelNormal, &below);
    auto high = windowWithScrollView(surface_, QRectF(0, 0, 320, 60), 1, &inLayer);
    passThroughOwnViews(surface_, *high);
    const QPointF overBelow(160, 300);
    const QPointF overLayer(160, 30);
    ASSERT_NE(surface_.firstHitAt(overBelow), below) << "the layer's window is hit first";

    struct Step {
        QPoint angle;
        QPoint pixels;
        Qt::ScrollPhase phase;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        double scrolled;
    };
    const Case cases[] = {
        {"mouse wheel, two notches down", {{QPoint(0, -240), {}, Qt::NoScrollPhase}}, 80},
        {"touchpad, a scroll of 90 pixels",
         {{QPoint(0, -30), QPoint(0, -30), Qt::ScrollBegin},
          {QPoint(0, -60), QPoint(0, -60), Qt::ScrollUpdate},
          {{}, {}, Qt::ScrollEnd}},
         90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        below->setContentOffset(QPointF());
        inLayer->setContentOffset(QPointF());
        for (const Step& step : c.steps)
            uitest::wheelFromWindowSystem(surface_, overBelow, step.angle, step.pixels, step.phase);
        EXPECT_DOUBLE_EQ(below->contentOffset().y(), c.scrolled);
        EXPECT_DOUBLE_EQ(inLayer->contentOffset().y(), 0);
        // Over the layer's own scroll view: that one scrolls, the window below stays.
        below->setContentOffset(QPointF());
        for (const Step& step : c.steps)
            uitest::wheelFromWindowSystem(surface_, overLayer, step.angle, step.pixels, step.phase);
        EXPECT_DOUBLE_EQ(inLayer->contentOffset().y(), c.scrolled);
        EXPECT_DOUBLE_EQ(below->contentOffset().y(), 0);
    }
}

} // namespace window_surface_test
