// The shake-reporting window: a motion that ends as a shake posts the shake notice; every other
// motion is taken by the window and posts nothing. A plain window takes motions silently.
#include "ui/toolkit/ShakeDetectingWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MotionEvent.h"

#include <gtest/gtest.h>

namespace shake_detecting_window_test {

using Phase = ui::MotionEvent::Phase;
using ui::EventSubtype;
using ui::EventType;

struct ShakeWindow : ::testing::Test {
    // Registers before the test body sends anything, as a notice posted earlier would not be
    // counted. The handler also checks that a notice carries no object and no user info, so that
    // holds for both tests.
    void SetUp() override {
        token = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(kNotificationDeviceShakeDetected), nullptr, nullptr,
            [this](const fnd::Notification& notification) {
                ++posts;
                EXPECT_EQ(notification.object, nullptr);
                EXPECT_TRUE(notification.userInfo.isEmpty());
            });
    }
    fnd::ObserverToken token;
    int posts = 0;
};

TEST_F(ShakeWindow, OnlyAnEndedShakeMotionPostsTheNotice) {
    struct Case {
        const char* what;
        Phase phase;
        EventType type;
        EventSubtype subtype;
        int posts;
    };
    const Case cases[] = {
        {"ended shake", Phase::Ended, EventType::Motion, EventSubtype::MotionShake, 1},
        {"began shake", Phase::Began, EventType::Motion, EventSubtype::MotionShake, 0},
        {"cancelled shake", Phase::Cancelled, EventType::Motion, EventSubtype::MotionShake, 0},
        {"ended motion without subtype", Phase::Ended, EventType::Motion, EventSubtype::None, 0},
        {"remote-control event with the shake subtype", Phase::Ended, EventType::RemoteControl,
         EventSubtype::MotionShake, 0},
    };
    // One window serves the whole table, so the motions follow each other on it and the count goes
    // back to 0 before each.
    auto window = std::make_shared<ShakeDetectingWindow>(QRectF(0, 0, 320, 480));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        posts = 0;
        EXPECT_TRUE(ui::MotionEvent::send(*window, c.phase, c.subtype, c.type)) << "the window takes it";
        EXPECT_EQ(posts, c.posts);
    }
    // Two shakes, two notices.
    posts = 0;
    // No event type is passed, and both sends still count as motions. With no reset between them,
    // this shows that a second shake is reported like the first.
    ui::MotionEvent::send(*window, Phase::Ended, EventSubtype::MotionShake);
    ui::MotionEvent::send(*window, Phase::Ended, EventSubtype::MotionShake);
    EXPECT_EQ(posts, 2);
}

// The counterpart to the test above: this window also returns true, so being taken says nothing
// about a notice, and the count alone tells the two windows apart.
TEST_F(ShakeWindow, APlainWindowTakesAShakeWithoutNotice) {
    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 320, 480));
    EXPECT_TRUE(ui::MotionEvent::send(*window, Phase::Ended, EventSubtype::MotionShake));
    EXPECT_EQ(posts, 0);
}

} // namespace shake_detecting_window_test
