// The application's main window is the shake-reporting one: a shake delivered to it posts the
// shake notice.
#include "app/shell/AppDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MotionEvent.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/ShakeDetectingWindow.h"

#include <gtest/gtest.h>

namespace app_window_shake_test {

TEST(AppWindowShake, TheMainWindowPostsTheShakeNotice) {
    auto delegate = std::make_shared<AppDelegate>();
    const auto window = delegate->appWindow();
    ASSERT_TRUE(std::dynamic_pointer_cast<ShakeDetectingWindow>(window));
    int posts = 0;
    const auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kNotificationDeviceShakeDetected), nullptr, nullptr,
        [&](const fnd::Notification&) { ++posts; });
    ui::MotionEvent::send(*window, ui::MotionEvent::Phase::Ended, ui::EventSubtype::MotionShake);
    EXPECT_EQ(posts, 1);
}

} // namespace app_window_shake_test
