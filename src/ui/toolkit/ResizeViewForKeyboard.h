// Keeps a view's bottom on the keyboard's top while the keyboard shows, and on the navigation
// toolbar's top once it hides; tells its screen both. Reacts only between addObserver and
// removeObserver. Main thread only.
#pragma once

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <QtCore/QRectF>
#include <QtCore/QVariantMap>
#include <memory>

// What a screen may hear from its resizer (both optional).
class ResizeForKeyboard {
public:
    virtual ~ResizeForKeyboard() = default;
    // The keyboard's end frame in the controller's view.
    virtual void keyboardDidShow(const QRectF& /*keyboardFrame*/) {}
    virtual void keyboardWillHide() {}
};

class ResizeViewForKeyboardController {
public:
    ~ResizeViewForKeyboardController();

    // The controller must also be a ResizeForKeyboard to be told anything.
    std::shared_ptr<ui::ViewController> viewController() const { return viewController_; }
    void setViewController(const std::shared_ptr<ui::ViewController>& controller) {
        viewController_ = controller;
    }
    std::shared_ptr<ui::View> resizeView() const { return resizeView_; }
    void setResizeView(const std::shared_ptr<ui::View>& view) { resizeView_ = view; }

    void addObserver();
    void removeObserver();
    bool isListening() const { return listeningToEvents_; }

    void keyboardDidShow(const QVariantMap& userInfo);
    void keyboardWillHide();
    static void resizeViewForKeyboard(ui::View& view, const QRectF& keyboardRect);
    static void resizeViewForHiddenKeyboard(ui::View& view, ui::ViewController& controller);

private:
    std::shared_ptr<ui::ViewController> viewController_;
    std::shared_ptr<ui::View> resizeView_;
    bool listeningToEvents_ = false;
};
