/*
 * Keeps one shared record of whether a keyboard is up and where, and turns changes to it into
 * pairs of notifications. Input-method signals, docked input views and the test hooks all end in
 * showKeyboard or hideKeyboard. Both update the record before posting, so an observer that asks
 * isVisible or frame during a notice gets the new answer. frameEnd and animationDuration read back
 * what postKeyboard put in the user info.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>

namespace ui {

namespace {

bool gKeyboardVisible = false;
QRectF gKeyboardFrame;
constexpr double kKeyboardDuration = 0.25;

// Both notices go out back to back, without waiting for the duration; it only tells observers how
// long to animate.
void postKeyboard(const char16_t* will, const char16_t* did, const QRectF& frame, double duration) {
    QVariantMap info;
    info.insert(QString::fromUtf16(kKeyboardFrameEndUserInfoKey), frame);
    info.insert(QString::fromUtf16(kKeyboardAnimationDurationUserInfoKey), duration);
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(QString::fromUtf16(will), nullptr, info);
    center.post(QString::fromUtf16(did), nullptr, info);
}

// Showing while already shown is allowed: it posts the pair again with the new frame.
void showKeyboard(const QRectF& frame, double duration) {
    gKeyboardVisible = true;
    gKeyboardFrame = frame;
    postKeyboard(kKeyboardWillShowNotification, kKeyboardDidShowNotification, frame, duration);
}

// A hide with nothing shown posts nothing. The old frame stays stored, and the hide notices carry
// it.
void hideKeyboard(double duration) {
    if (!gKeyboardVisible)
        return;
    gKeyboardVisible = false;
    postKeyboard(kKeyboardWillHideNotification, kKeyboardDidHideNotification, gKeyboardFrame, duration);
}

// The input method's rectangle in the key window's coordinates.
QRectF inputMethodFrame() {
    QInputMethod* method = QGuiApplication::inputMethod();
    const QRectF rect = method->keyboardRectangle();
    Window* key = Application::sharedApplication().keyWindow();
    if (!key)
        return rect;
    return QRectF(key->mapFromGlobal(rect.topLeft().toPoint()), rect.size());
}

} // namespace

void Keyboard::followInputMethod() {
    static bool following = false;
    // Without an application object the flag stays unset, so a later call can still connect.
    if (following || !qApp)
        return;
    following = true;
    QInputMethod* method = QGuiApplication::inputMethod();
    QObject::connect(method, &QInputMethod::visibleChanged, qApp, [method] {
        if (method->isVisible() && !method->keyboardRectangle().isEmpty())
            showKeyboard(inputMethodFrame(), kKeyboardDuration);
        else if (!method->isVisible())
            hideKeyboard(kKeyboardDuration);
    });
    // Also covers an input method that turned visible with an empty rectangle, which the handler
    // above passes over.
    QObject::connect(method, &QInputMethod::keyboardRectangleChanged, qApp, [method] {
        if (method->isVisible() && !method->keyboardRectangle().isEmpty())
            showKeyboard(inputMethodFrame(), 0);
    });
}

bool Keyboard::isVisible() {
    return gKeyboardVisible;
}

QRectF Keyboard::frame() {
    return gKeyboardVisible ? gKeyboardFrame : QRectF();
}

void Keyboard::inputViewsDidShow(const QRectF& frame, double duration) {
    showKeyboard(frame, duration);
}

void Keyboard::inputViewsDidHide(double duration) {
    hideKeyboard(duration);
}

void Keyboard::simulateShow(const QRectF& frame, double duration) {
    showKeyboard(frame, duration);
}

void Keyboard::simulateHide(double duration) {
    hideKeyboard(duration);
}

QRectF Keyboard::frameEnd(const QVariantMap& userInfo) {
    return userInfo.value(QString::fromUtf16(kKeyboardFrameEndUserInfoKey)).toRectF();
}

double Keyboard::animationDuration(const QVariantMap& userInfo) {
    return userInfo.value(QString::fromUtf16(kKeyboardAnimationDurationUserInfoKey)).toDouble();
}

} // namespace ui
