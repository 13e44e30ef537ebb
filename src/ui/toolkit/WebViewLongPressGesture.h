// A long press on a link inside a web view: after the minimum press duration the link under the
// finger is looked up (WebViewUtils); an e-mail link gets a dark translucent highlight over it; the
// press ends when the finger wanders more than 10 points, and it is handed to the delegate (the link
// and whether it is an e-mail link) when the finger lifts or 0.75 seconds after it began.
//
// The recognizer watches the mouse events that reach the web view's widgets (an application-wide
// event filter; the page's widget is made by the engine). Until the press is recognised the events
// pass on to the page; once it is, the page sees no more of it (the release goes to a point outside
// the page, so the link is not also followed as a click). Main thread only.
#pragma once

#include "platform/ui/WebView.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <memory>

class WebViewLongPressGesture;

class WebViewLongPressDelegate {
public:
    virtual ~WebViewLongPressDelegate() = default;
    // A press on the link `href` was held or ended; `mailTo` tells an e-mail link.
    virtual void webViewLongPressed(WebViewLongPressGesture& /*gesture*/, const QString& /*href*/,
                                    bool /*mailTo*/) {}
};

class WebViewLongPressGesture : public QObject {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };

    WebViewLongPressGesture();
    explicit WebViewLongPressGesture(const std::shared_ptr<ui::WebView>& webView);
    ~WebViewLongPressGesture() override;

    std::shared_ptr<ui::WebView> webView() const { return webView_.lock(); }
    void setWebView(const std::shared_ptr<ui::WebView>& webView);
    std::shared_ptr<WebViewLongPressDelegate> longPressDelegate() const { return delegate_.lock(); }
    void setLongPressDelegate(const std::weak_ptr<WebViewLongPressDelegate>& delegate) {
        delegate_ = delegate;
    }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }

    // Possible while a press waits for its minimum duration; Began and Changed while a link's press
    // is held; Ended when it was handed over on lifting; Failed for a press that moved away or
    // lifted before the minimum, or was held past it over no link.
    State state() const { return state_; }
    QString href() const { return href_; }
    bool mailTo() const { return mailTo_; }
    bool gestureActive() const { return gestureActive_; }
    ui::View* highlightView() const { return highlightView_.get(); }
    QPointF initialPoint() const { return initialPoint_; }

    // Ends the current press (reported as cancelled).
    void cancel();
    void notifyDelegate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleLongPressGesture();
    bool shouldStartWebPressLongPress();
    void startWebLongPressGesture();
    void handleMove(QPointF point);
    void automaticallyNotifyDelegate();
    void cleanUp();
    void setState(State state);
    bool isInWebView(QObject* watched) const;
    std::shared_ptr<ui::View> makeHighlightView();

    std::weak_ptr<ui::WebView> webView_;
    std::weak_ptr<WebViewLongPressDelegate> delegate_;
    QString href_;
    bool mailTo_ = false;
    std::shared_ptr<ui::View> highlightView_;
    QPointF initialPoint_;
    QPointF pressPoint_;
    QPointer<QWidget> pressWidget_;
    bool gestureActive_ = false;
    bool pressed_ = false;
    bool owned_ = false;
    bool enabled_ = true;
    double minimumPressDuration_ = 0.5;
    State state_ = State::Possible;
    QTimer pressTimer_;
    QTimer notifyTimer_;
};
