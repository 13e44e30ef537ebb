#include "ui/toolkit/WebViewLongPressGesture.h"

#include "ui/toolkit/WebViewUtils.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

namespace {
constexpr double kAllowableMovement = 10;
constexpr int kAutomaticHandOverMs = 750;
} // namespace

WebViewLongPressGesture::WebViewLongPressGesture() {
    pressTimer_.setSingleShot(true);
    notifyTimer_.setSingleShot(true);
    QObject::connect(&pressTimer_, &QTimer::timeout, this, [this] {
        // The press is recognised once its link is known: a release while the page answers
        // ends it as a failed press.
        if (shouldStartWebPressLongPress()) {
            setState(State::Began);
            startWebLongPressGesture();
        } else if (pressed_) {
            // Held past the minimum on no link: the press fails, and the page has the rest of it.
            pressed_ = false;
            setState(State::Failed);
        } else {
            cancel();
        }
    });
    QObject::connect(&notifyTimer_, &QTimer::timeout, this, [this] { automaticallyNotifyDelegate(); });
    QCoreApplication::instance()->installEventFilter(this);
}

WebViewLongPressGesture::WebViewLongPressGesture(const std::shared_ptr<ui::WebView>& webView)
    : WebViewLongPressGesture() {
    setWebView(webView);
}

WebViewLongPressGesture::~WebViewLongPressGesture() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (highlightView_)
        highlightView_->removeFromSuperview();
}

void WebViewLongPressGesture::setWebView(const std::shared_ptr<ui::WebView>& webView) {
    if (webView_.lock() == webView)
        return;
    cancel();
    webView_ = webView;
}

void WebViewLongPressGesture::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        pressTimer_.stop();
        pressed_ = false;
        if (state_ == State::Began || state_ == State::Changed) {
            setState(State::Cancelled);
            handleLongPressGesture();
        }
        setState(State::Possible);
    }
}

void WebViewLongPressGesture::cancel() {
    // Off and on again: the platform's way of ending a press.
    setEnabled(false);
    setEnabled(true);
}

void WebViewLongPressGesture::notifyDelegate() {
    if (auto delegate = delegate_.lock())
        delegate->webViewLongPressed(*this, href_, mailTo_);
}

void WebViewLongPressGesture::setState(State state) {
    state_ = state;
}

bool WebViewLongPressGesture::isInWebView(QObject* watched) const {
    auto webView = webView_.lock();
    auto* widget = qobject_cast<QWidget*>(watched);
    return webView && widget && (widget == webView.get() || webView->isAncestorOf(widget));
}

bool WebViewLongPressGesture::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (!isInWebView(watched))
        return false;
    auto webView = webView_.lock();
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    const QPointF point = widget->mapTo(webView.get(), mouse->position().toPoint());
    const bool tracking = state_ == State::Began || state_ == State::Changed;
    switch (type) {
    case QEvent::MouseButtonPress:
        if (!enabled_ || mouse->button() != Qt::LeftButton || pressed_ || owned_)
            return false;
        pressed_ = true;
        pressPoint_ = point;
        pressWidget_ = widget;
        setState(State::Possible);
        pressTimer_.start(static_cast<int>(minimumPressDuration_ * 1000));
        return false;
    case QEvent::MouseMove:
        if (tracking && pressed_) {
            setState(State::Changed);
            handleMove(point);
            return true;
        }
        if (owned_)
            return true;
        if (pressed_ && (std::abs(point.x() - pressPoint_.x()) > kAllowableMovement ||
                         std::abs(point.y() - pressPoint_.y()) > kAllowableMovement)) {
            pressTimer_.stop();
            pressed_ = false;
            setState(State::Failed);
        }
        return false;
    default: { // release
        if (mouse->button() != Qt::LeftButton)
            return false;
        const bool owned = owned_;
        owned_ = false;
        if (pressed_) {
            pressed_ = false;
            pressTimer_.stop();
            if (tracking) {
                setState(State::Ended);
                handleLongPressGesture();
            } else if (state_ == State::Possible) {
                setState(State::Failed);
            }
        }
        if (!owned)
            return false;
        // The page gets its release away from the link, so the press is not also a click.
        if (pressWidget_) {
            QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1000, -1000), QPointF(-1000, -1000),
                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(pressWidget_, &away);
        }
        return true;
    }
    }
}

void WebViewLongPressGesture::handleLongPressGesture() {
    switch (state_) {
    case State::Ended:
        notifyDelegate();
        cleanUp();
        break;
    default:
        cleanUp();
        break;
    }
}

bool WebViewLongPressGesture::shouldStartWebPressLongPress() {
    auto webView = webView_.lock();
    if (!webView)
        return false;
    href_ = WebViewUtils::webPageHRefForElementWithHRefAtViewLocation(*webView, pressPoint_);
    // The press may have ended while the page answered.
    return !href_.isEmpty() && pressed_;
}

void WebViewLongPressGesture::startWebLongPressGesture() {
    auto webView = webView_.lock();
    initialPoint_ = pressPoint_;
    static const QString scheme = QStringLiteral("mailto:");
    mailTo_ = href_.left(scheme.size()) == scheme.left(std::min(scheme.size(), href_.size()));
    if (mailTo_ && webView) {
        const QRectF rect =
            WebViewUtils::webPageRectForElementWithHRefAtViewLocation(*webView, initialPoint_);
        auto highlight = makeHighlightView();
        highlight->setFrame(rect);
        webView->addSubview(highlight);
    }
    gestureActive_ = true;
    // From here the page sees nothing more of this press.
    owned_ = true;
    notifyTimer_.start(kAutomaticHandOverMs);
}

void WebViewLongPressGesture::handleMove(QPointF point) {
    if (std::abs(point.x() - initialPoint_.x()) > kAllowableMovement ||
        std::abs(point.y() - initialPoint_.y()) > kAllowableMovement)
        cancel();
}

void WebViewLongPressGesture::automaticallyNotifyDelegate() {
    notifyDelegate();
    cancel();
}

void WebViewLongPressGesture::cleanUp() {
    notifyTimer_.stop();
    gestureActive_ = false;
    if (highlightView_) {
        highlightView_->removeFromSuperview();
        highlightView_.reset();
    }
}

std::shared_ptr<ui::View> WebViewLongPressGesture::makeHighlightView() {
    if (!highlightView_) {
        highlightView_ = std::make_shared<ui::View>();
        highlightView_->setBackgroundColor(Qt::black);
        highlightView_->setAlpha(0.25);
        highlightView_->setCornerRadius(3);
        highlightView_->setUserInteractionEnabled(false);
        highlightView_->setAccessibilityIdentifier(QStringLiteral("WebViewLongPressHighlight"));
    }
    return highlightView_;
}
