// Keyboard notices: the on-screen keyboard's show and hide, posted on the default centre as the
// device does ("UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification",
// "UIKeyboardWillHideNotification", "UIKeyboardDidHideNotification", no sender), with the
// keyboard's end frame in window coordinates and the animation's duration in the user info.
//
// They come from QInputMethod when an on-screen keyboard is present (the input method turns
// visible, or its rectangle changes while visible), and from a window that docks a first
// responder's input views in the keyboard's place (Window); a desktop with a hardware keyboard
// and no input views posts none. Tests post them through simulateShow and simulateHide. Main
// thread only.
#pragma once

#include <QtCore/QRectF>
#include <QtCore/QVariantMap>

namespace ui {

inline constexpr auto kKeyboardWillShowNotification = u"UIKeyboardWillShowNotification";
inline constexpr auto kKeyboardDidShowNotification = u"UIKeyboardDidShowNotification";
inline constexpr auto kKeyboardWillHideNotification = u"UIKeyboardWillHideNotification";
inline constexpr auto kKeyboardDidHideNotification = u"UIKeyboardDidHideNotification";
// User-info keys: a QRectF in window coordinates, a double in seconds.
inline constexpr auto kKeyboardFrameEndUserInfoKey = u"UIKeyboardFrameEndUserInfoKey";
inline constexpr auto kKeyboardAnimationDurationUserInfoKey = u"UIKeyboardAnimationDurationUserInfoKey";

class Keyboard {
public:
    // Starts following the input method (once; later calls do nothing).
    static void followInputMethod();
    // Whether the keyboard is shown now, and where (window coordinates).
    static bool isVisible();
    static QRectF frame();

    // A window docked input views at `frame` (window coordinates), or took them away: the notices
    // go out as for a keyboard there.
    static void inputViewsDidShow(const QRectF& frame, double duration);
    static void inputViewsDidHide(double duration);

    // Test hooks: post the notices as a keyboard at `frame` would.
    static void simulateShow(const QRectF& frame, double duration = 0.25);
    static void simulateHide(double duration = 0.25);

    static QRectF frameEnd(const QVariantMap& userInfo);
    static double animationDuration(const QVariantMap& userInfo);
};

} // namespace ui
