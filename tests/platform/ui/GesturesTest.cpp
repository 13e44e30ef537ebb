/*
 * Drives gesture recognizers and animations through a real window and checks the states, positions
 * and completions they report. The gesture tests attach recognizers to one view, collect their
 * states in a local vector and send touches through a scripted finger that lifts when it goes out
 * of scope. That is why many touches sit in their own block: the final state exists only after the
 * block closes. Finger positions are in window coordinates, while results are read in the view's
 * own. Timing is real, so the tests wait on conditions or hold for set times.
 */
#include "platform/ui/Gestures.h"

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSurface.h"

#include <gtest/gtest.h>

namespace gestures_test {

using namespace ui;
using State = GestureRecognizerState;

struct Gestures : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<Window>(QRectF(0, 0, 400, 400));
        // The view's origin is at (50, 50) in the window, so a finger at (200, 210) is at (150,
        // 160) in the view. The touches in these tests start inside it.
        pad = std::make_shared<View>(QRectF(50, 50, 300, 300));
        window->addSubview(pad);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // Records the states a recognizer's actions saw.
    static void record(GestureRecognizer* recognizer, std::vector<State>& states) {
        // The action keeps a reference to the vector, so the vector must outlive every touch sent
        // to the recognizer.
        recognizer->addTarget([&states](GestureRecognizer& r) { states.push_back(r.state()); });
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<View> pad;
};

struct AllowBoth : GestureRecognizerDelegate {
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override {
        return true;
    }
};

TEST_F(Gestures, PanReportsStatesTranslationAndVelocity) {
    auto* pan = PanGestureRecognizer::attach(*pad);
    std::vector<State> states;
    std::vector<QPointF> translations;
    pan->addTarget([&](GestureRecognizer& r) {
        states.push_back(r.state());
        translations.push_back(static_cast<PanGestureRecognizer&>(r).translationInView(pad.get()));
    });
    {
        uitest::Finger finger(*window, {100, 200});
        finger.moveTo({105, 200}, 2); // under the 10-point threshold: nothing yet
        EXPECT_TRUE(states.empty());
        // Ten steps of 20 ms cover the remaining 95 points across and 10 down, which is about 475
        // points a second to the right.
        finger.moveTo({200, 210}, 10, 20);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.front(), State::Began);
        // Moving right at about 100 points in 200 ms: clearly rightward and mostly horizontal.
        const QPointF v = pan->velocityInView(pad.get());
        EXPECT_GT(v.x(), 100);
        EXPECT_LT(std::abs(v.y()), v.x() / 3);
        EXPECT_EQ(pan->locationInView(pad.get()), QPointF(150, 160));
        // Held still before letting go: the release speed is zero.
        finger.hold(200);
        finger.release();
    }
    EXPECT_EQ(states.back(), State::Ended);
    // The translation counts from where the finger went down, (100, 200) to (200, 210), and not
    // from where the threshold was passed.
    EXPECT_EQ(translations.back(), QPointF(100, 10));
    EXPECT_EQ(pan->velocityInView(pad.get()), QPointF());
    // The bound is loose on purpose of timing: ten steps were sent and one of them goes to Began,
    // so the exact number of Changed reports is left open.
    EXPECT_TRUE(std::count(states.begin(), states.end(), State::Changed) >= 5);
}

TEST_F(Gestures, WindowsOnTheWindowSurfaceArbitrateTheirOwnTouches) {
    // On the shared surface a window is a child widget there, not a top-level one.
    auto& surface = WindowSurface::mainSurface();
    surface.addWindow(window, kWindowLevelNormal + 1);
    // QWidget::window() gives the top-level ancestor, which for a top-level window is itself. A
    // different result proves the window is embedded, without which the rest would only repeat the
    // ordinary case.
    ASSERT_NE(window->QWidget::window(), window.get());
    auto* pan = PanGestureRecognizer::attach(*pad);
    std::vector<State> states;
    record(pan, states);
    {
        uitest::Finger finger(*window, {100, 200});
        finger.moveTo({200, 200}, 6);
    }
    // The surface is shared, so the window is taken off before the next ASSERT, which leaves the
    // test at once when it fails.
    surface.removeWindow(window.get());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), State::Began);
    EXPECT_EQ(states.back(), State::Ended);
}

TEST_F(Gestures, LongPressNeedsStillnessForItsDuration) {
    auto* press = LongPressGestureRecognizer::attach(*pad);
    // The duration is in seconds while the finger's holds are in milliseconds: 50 falls short of
    // 0.2 and 300 goes past it.
    press->setMinimumPressDuration(0.2);
    std::vector<State> states;
    record(press, states);

    // Released early: nothing.
    {
        uitest::Finger finger(*window, {200, 200});
        finger.hold(50);
    }
    EXPECT_TRUE(states.empty());
    // Moved beyond the allowance before the time: fails, and no later Began.
    {
        uitest::Finger finger(*window, {200, 200});
        finger.moveTo({220, 200}, 2);
        finger.hold(300);
    }
    EXPECT_TRUE(states.empty());
    // Held: Began after the time, Changed on a move, Ended on release.
    {
        uitest::Finger finger(*window, {200, 200});
        ASSERT_TRUE(testsupport::waitUntil([&] { return !states.empty(); }));
        // Forty points is twice the move that failed the press above. Once the press has begun,
        // the allowance no longer applies and the move is reported as Changed.
        finger.moveTo({240, 200}, 2);
    }
    // Guards the index below: states[1] must exist and be separate from the last entry.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), State::Began);
    EXPECT_EQ(states[1], State::Changed);
    EXPECT_EQ(states.back(), State::Ended);
}

TEST_F(Gestures, SwipeNeedsDirectionDistanceAndSpeed) {
    const struct {
        const char* name;
        // A mask: directions can be combined with |, and a stroke along either one then counts.
        unsigned direction;
        QPointF to;
        int steps, stepMs;
        bool recognized;
    } cases[] = {
        {"quick right stroke", SwipeDirectionRight, {280, 210}, 4, 16, true},
        {"quick stroke the wrong way", SwipeDirectionRight, {120, 200}, 4, 16, false},
        {"left or up, stroke up", SwipeDirectionLeft | SwipeDirectionUp, {200, 120}, 4, 16, true},
        {"too short", SwipeDirectionRight, {240, 200}, 4, 16, false},
        {"too slow", SwipeDirectionRight, {280, 200}, 8, 150, false},
        {"drifting across", SwipeDirectionRight, {280, 290}, 4, 16, false},
    };
    // Every stroke starts at (200, 200), so the table's end points read as distances: {280, 210}
    // is 80 right and 10 down in 4 x 16 = 64 ms. The short case covers only 40 points, the slow
    // one takes 8 x 150 = 1200 ms for 80, and the drifting one goes 90 down against 80 right.
    for (const auto& c : cases) {
        auto* swipe = SwipeGestureRecognizer::attach(*pad, {}, c.direction);
        int fired = 0;
        swipe->addTarget([&](GestureRecognizer& r) { fired += r.state() == State::Ended; });
        {
            uitest::Finger finger(*window, {200, 200});
            finger.moveTo(c.to, c.steps, c.stepMs);
        }
        EXPECT_EQ(fired, c.recognized ? 1 : 0) << c.name;
        // The recognizer must go before the next round: its action refers to this round's counter,
        // and left on the view it would also see the later strokes.
        delete swipe;
    }
}

TEST_F(Gestures, RequireToFailWaitsForTheOtherOne) {
    // The pan goes ahead only once the left swipe has failed.
    auto* swipe = SwipeGestureRecognizer::attach(*pad, {}, SwipeDirectionLeft);
    auto* pan = PanGestureRecognizer::attach(*pad);
    pan->requireGestureRecognizerToFail(swipe);
    std::vector<State> swipes, pans;
    record(swipe, swipes);
    record(pan, pans);

    {
        uitest::Finger finger(*window, {250, 200});
        finger.moveTo({150, 200}, 4, 16); // a quick stroke left: the swipe wins
    }
    // A swipe reports a single Ended with no Began or Changed before it, unlike the pan and the
    // long press.
    EXPECT_EQ(swipes, std::vector<State>{State::Ended});
    EXPECT_TRUE(pans.empty());

    swipes.clear();
    {
        uitest::Finger finger(*window, {250, 200});
        finger.moveTo({230, 200}, 2, 16);
        EXPECT_TRUE(pans.empty()); // past its threshold, but the swipe may still come
        // With the two 16 ms steps before it, the touch is now over 580 ms old, too long for a
        // swipe.
        finger.hold(550);
        finger.moveTo({220, 200}, 1, 16); // the swipe has run out of time: the pan begins
        EXPECT_FALSE(pans.empty());
    }
    EXPECT_TRUE(swipes.empty());
    ASSERT_FALSE(pans.empty());
    EXPECT_EQ(pans.front(), State::Began);
    EXPECT_EQ(pans.back(), State::Ended);
}

TEST_F(Gestures, OnlyOneRecognizesUnlessEitherAllowsBoth) {
    // Nested at (50, 50) in the outer view, this one covers (100, 100) to (300, 300) in the
    // window, so a touch at (200, 200) lies in both views.
    auto inner = std::make_shared<View>(QRectF(50, 50, 200, 200));
    pad->addSubview(inner);
    window->layoutIfNeeded();
    auto* outerPan = PanGestureRecognizer::attach(*pad);
    auto* innerPan = PanGestureRecognizer::attach(*inner);
    std::vector<State> outer, innerStates;
    record(outerPan, outer);
    record(innerPan, innerStates);

    // The finger is a temporary, so the touch is already released when this statement ends.
    uitest::Finger(*window, {200, 200}).moveTo({260, 200});
    // The hit view's recognizer is asked first and takes the touch.
    EXPECT_FALSE(innerStates.empty());
    EXPECT_TRUE(outer.empty());
    EXPECT_EQ(outerPan->state(), State::Failed);

    auto both = std::make_shared<AllowBoth>();
    // Only the outer pan gets the delegate; consent from one side is enough for both to recognize.
    outerPan->setDelegate(both);
    innerStates.clear();
    uitest::Finger(*window, {200, 200}).moveTo({260, 200});
    EXPECT_FALSE(innerStates.empty());
    ASSERT_FALSE(outer.empty());
    EXPECT_EQ(outer.front(), State::Began);
}

TEST_F(Gestures, RecognizingTakesTheTouchFromTheViewsAndDisablingCancels) {
    auto button = std::make_shared<Button>(ButtonType::System, QRectF(50, 50, 200, 100));
    pad->addSubview(button);
    window->layoutIfNeeded();
    int taps = 0;
    button->addAction(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    auto* pan = PanGestureRecognizer::attach(*pad);
    std::vector<State> states;
    record(pan, states);

    uitest::tapAt(*window, {150, 150}); // no movement: the button gets its tap
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(states.empty());

    {
        uitest::Finger finger(*window, {150, 150});
        EXPECT_TRUE(button->isHighlighted());
        // The button spans (100, 100) to (300, 200) in the window, so the finger is still over it
        // at (180, 150). The highlight goes because the pan took the touch, not because the finger
        // left.
        finger.moveTo({180, 150}, 3); // the pan begins: the button forgets the touch
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_FALSE(button->isTracking());
        pan->setEnabled(false);
        EXPECT_EQ(states.back(), State::Cancelled);
        // Further moves and the release of a touch whose pan was cancelled add no states, so
        // Cancelled is still the last one below.
        finger.moveTo({150, 150}, 2);
    }
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(states.back(), State::Cancelled);
    pan->setEnabled(true);

    // Without taking the touch, the views keep it.
    pan->setCancelsTouchesInView(false);
    {
        uitest::Finger finger(*window, {150, 150});
        finger.moveTo({170, 150}, 3);
        EXPECT_TRUE(button->isTracking());
    }
    EXPECT_EQ(states.back(), State::Ended);
    // The finger moved 20 points but was lifted inside the button, so the same touch both ended
    // the pan and counted as a tap.
    EXPECT_EQ(taps, 2);
}

TEST_F(Gestures, AnimationsMoveFramesAndAlphaThenComplete) {
    auto box = std::make_shared<View>(QRectF(0, 0, 10, 10));
    pad->addSubview(box);
    // Empty until the completion runs, which keeps "not called yet" apart from "called with
    // false".
    std::optional<bool> done;
    Animation(0.15)
        .frame(*box, QRectF(100, 50, 40, 20))
        .alpha(*box, 0.25)
        .rotation(*box, 90)
        .start([&](bool finished) { done = finished; });
    // Starting does not move the view by itself; the frame changes only on later turns of the
    // event loop.
    EXPECT_EQ(box->frame(), QRectF(0, 0, 10, 10));
    ASSERT_TRUE(testsupport::waitUntil([&] { return box->frame().x() > 0 && box->frame().x() < 100; }));
    EXPECT_FALSE(done);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);
    EXPECT_EQ(box->frame(), QRectF(100, 50, 40, 20));
    EXPECT_DOUBLE_EQ(box->alpha(), 0.25);
    EXPECT_DOUBLE_EQ(Animation::rotationOf(*box), 90);

    // No duration: the values at once, the completion on a later turn.
    done.reset();
    // A start value outside the animation's progress, so a step that was never called cannot pass
    // for the final 1.
    double stepped = -1;
    Animation(0)
        .frame(*box, QRectF(1, 2, 3, 4))
        .step([&](double t) { stepped = t; })
        .start([&](bool finished) { done = finished; });
    EXPECT_EQ(box->frame(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(stepped, 1);
    EXPECT_FALSE(done);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);

    // A view that goes during the animation: not finished.
    done.reset();
    Animation(0.2).frame(*box, QRectF(200, 0, 3, 4)).start([&](bool finished) { done = finished; });
    // Both the superview's hold and the local one are dropped, so the view is gone while its
    // animation still has time to run. The completion must still arrive, with false, and box is
    // null from here on.
    box->removeFromSuperview();
    box.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.has_value(); }));
    EXPECT_FALSE(*done);
    EXPECT_EQ(Animation::runningCount(), 0);
}

} // namespace gestures_test
