// A window that reports shakes of the device: a motion that ends as a shake posts
// kNotificationDeviceShakeDetected (no object, no user info) on the default centre. Other events
// that end here do nothing and go no further. The application's main window is one of these.
#pragma once

#include "platform/ui/Window.h"

inline constexpr auto kNotificationDeviceShakeDetected = u"kNotificationDeviceShakeDetected";

class ShakeDetectingWindow : public ui::Window {
public:
    using ui::Window::Window;

    void motionEnded(ui::EventSubtype subtype, const ui::MotionEvent& event) override;
};
