#include "platform/ui/Window.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MotionEvent.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>

namespace ui {

namespace {

constexpr double kInputViewsDuration = 0.25;
constexpr double kDefaultInputViewHeight = 216;

double dockedHeight(const View& view, double fallback) {
    double height = view.frame().height();
    if (height <= 0)
        height = view.sizeThatFits(QSizeF(view.frame().width(), 0)).height();
    return height > 0 ? height : fallback;
}

// The strip at the window's bottom edge that holds the docked accessory (on top) and input view.
class InputViewHost : public View {
public:
    InputViewHost() {
        setAccessibilityIdentifier(QStringLiteral("InputViewHost"));
        setBackgroundColor(QColor(0xF0, 0xF1, 0xF3)); // the keyboard's ground under what stands in for it
    }
    std::weak_ptr<View> accessory;
    std::weak_ptr<View> input;
    double accessoryHeight = 0;
    void layoutSubviews() override {
        const double width = bounds().width();
        if (auto view = accessory.lock())
            view->setFrame(QRectF(0, 0, width, accessoryHeight));
        if (auto view = input.lock())
            view->setFrame(QRectF(0, accessoryHeight, width, bounds().height() - accessoryHeight));
    }
};

} // namespace

Window::Window(const QRectF& frame)
    : View(frame) {
    setBackgroundColor(Qt::black);
    setWindowTitle(QStringLiteral("Vesquor"));
}

Window::~Window() {
    Application::sharedApplication().windowWillClose(this);
    if (root_)
        root_->setWindowOwner(nullptr);
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
    if (controller == root_)
        return;
    auto old = root_;
    if (old && shown_)
        old->beginAppearanceTransition(false, false);
    if (old) {
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        old->setWindowOwner(nullptr);
    }
    root_ = controller;
    if (root_) {
        root_->setWindowOwner(this);
        if (shown_)
            root_->beginAppearanceTransition(true, false);
        View* view = root_->view();
        view->setFrame(bounds());
        view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        insertSubviewAtIndex(view->sharedView(), 0);
    }
    if (old && shown_)
        old->endAppearanceTransition();
    if (root_ && shown_)
        root_->endAppearanceTransition();
    setNeedsLayout();
}

void Window::motionBegan(EventSubtype, const MotionEvent&) {}
void Window::motionEnded(EventSubtype, const MotionEvent&) {}
void Window::motionCancelled(EventSubtype, const MotionEvent&) {}

bool Window::event(QEvent* event) {
    if (event->type() != MotionEvent::qtType())
        return View::event(event);
    const auto& motion = static_cast<const MotionEvent&>(*event);
    switch (motion.phase()) {
    case MotionEvent::Phase::Began:
        motionBegan(motion.subtype(), motion);
        break;
    case MotionEvent::Phase::Ended:
        motionEnded(motion.subtype(), motion);
        break;
    case MotionEvent::Phase::Cancelled:
        motionCancelled(motion.subtype(), motion);
        break;
    }
    return true;
}

bool Window::isBackKey(const QKeyEvent& event) {
    return event.matches(QKeySequence::Back) || event.key() == Qt::Key_Back;
}

bool Window::goBack() {
    ViewController* front = root_ ? root_->topmostViewController() : nullptr;
    NavigationController* navigation = front ? front->navigationController() : nullptr;
    if (!navigation || navigation->viewControllers().size() < 2 || front->navigationItem().hidesBackButton())
        return false;
    const std::shared_ptr<View> keep = sharedView();
    navigation->popViewControllerAnimated(true);
    return true;
}

void Window::keyPressEvent(QKeyEvent* event) {
    if (isBackKey(*event)) {
        goBack();
        event->accept();
        return;
    }
    View::keyPressEvent(event);
}

void Window::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    // A level of a window surface is placed by its frame; a top-level widget whose size is not the
    // frame's was resized from outside.
    if (isWindow() && event->size() != frame().toAlignedRect().size())
        resizeFromDesktop(QSizeF(event->size()));
}

void Window::resizeFromDesktop(const QSizeF& size) {
    const std::shared_ptr<View> keep = sharedView();
    if (isKeyWindow())
        Screen::mainScreen().followWindow(QWidget::window(), size);
    // The controllers hear of the new size first (the root and each presented one, with the size
    // its view will have), then the views take it and lay out.
    if (root_) {
        root_->viewWillTransitionToSize(size);
        for (ViewController* shown = root_->presentedViewController(); shown;
             shown = shown->presentedViewController()) {
            if (shown->isViewLoaded())
                shown->viewWillTransitionToSize(
                    shown->frameForPresentation(shown->presentedStyle_, QRectF(QPointF(), size)).size());
        }
    }
    setFrame(QRectF(frame().topLeft(), size));
    layoutIfNeeded();
}

void Window::makeKeyAndVisible() {
    Keyboard::followInputMethod();
    makeKeyWindow();
    if (!shown_) {
        shown_ = true;
        if (root_)
            root_->beginAppearanceTransition(true, false);
        setHidden(false);
        show();
        layoutIfNeeded();
        if (root_)
            root_->endAppearanceTransition();
    }
    activateWindow();
}

void Window::makeKeyWindow() {
    Application::sharedApplication().setKeyWindow(std::static_pointer_cast<Window>(sharedView()));
}

bool Window::isKeyWindow() const {
    return Application::sharedApplication().keyWindow() == this;
}

void Window::setFirstResponder(View* view) {
    firstResponder_ = view ? view->sharedView() : std::weak_ptr<View>();
    updateInputViews();
}

void Window::updateInputViews() {
    View* responder = firstResponder();
    const std::shared_ptr<View> input = responder ? responder->inputView() : nullptr;
    const std::shared_ptr<View> accessory = responder ? responder->inputAccessoryView() : nullptr;
    const bool wasShown = inputHost_ != nullptr;
    if (!input && !accessory) {
        if (!wasShown)
            return;
        auto host = std::move(inputHost_);
        dockedInput_.reset();
        dockedAccessory_.reset();
        const QRectF gone(0, bounds().height(), bounds().width(), host->frame().height());
        // The window holds the host while it slides out; the completion holds it weakly, so that a
        // window that goes meanwhile takes its host along (held here, the host would outlive the
        // window as a widget of its own, deleted only when the application ends).
        const std::weak_ptr<View> sliding = host;
        Animation(kInputViewsDuration).frame(*host, gone).start([sliding](bool) {
            const auto slidingHost = sliding.lock();
            if (!slidingHost)
                return;
            for (const auto& view : std::vector<std::shared_ptr<View>>(slidingHost->subviews()))
                view->removeFromSuperview();
            slidingHost->removeFromSuperview();
        });
        Keyboard::inputViewsDidHide(kInputViewsDuration);
        return;
    }
    const double width = bounds().width();
    const double accessoryHeight = accessory ? dockedHeight(*accessory, 44) : 0;
    const double height = accessoryHeight + (input ? dockedHeight(*input, kDefaultInputViewHeight) : 0);
    const QRectF target(0, bounds().height() - height, width, height);
    if (wasShown && input == dockedInput_ && accessory == dockedAccessory_ && inputHost_->frame() == target)
        return;
    if (!inputHost_) {
        inputHost_ = std::make_shared<InputViewHost>();
        inputHost_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
        inputHost_->setFrame(QRectF(0, bounds().height(), width, height));
    }
    auto* host = static_cast<InputViewHost*>(inputHost_.get());
    for (const auto& old : {dockedInput_, dockedAccessory_})
        if (old && old != input && old != accessory && old->superview() == host)
            old->removeFromSuperview();
    dockedInput_ = input;
    dockedAccessory_ = accessory;
    host->input = input;
    host->accessory = accessory;
    host->accessoryHeight = accessoryHeight;
    for (const auto& view : {accessory, input})
        if (view) {
            view->setAutoresizingMask(AutoresizingFlexibleWidth);
            if (view->superview() != host)
                host->addSubview(view);
        }
    addSubview(inputHost_); // over everything, also when already docked
    host->setNeedsLayout();
    host->layoutIfNeeded();
    Animation(kInputViewsDuration).frame(*host, target).start();
    Keyboard::inputViewsDidShow(target, kInputViewsDuration);
}

QImage Window::snapshot() {
    layoutIfNeeded();
    const double scale = Screen::mainScreen().scale();
    QImage image((bounds().size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

void Window::layoutSubviews() {
    if (root_ && root_->isViewLoaded())
        root_->view()->setFrame(bounds());
}

} // namespace ui
