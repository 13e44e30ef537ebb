// Tap recognition on a view: an event filter on the view's widget that sees the view's mouse events
// first, including presses and releases that its subviews did not handle (they travel up as touches
// go to the next responder). A press and release inside the view, without moving more than 10 points,
// is a tap; taps within the double-click interval of each other count together, and the action runs
// when the count reaches numberOfTapsRequired. The recognizer belongs to its view (a Qt child).
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <functional>

namespace ui {

class View;

class TapGestureRecognizer : public QObject {
public:
    using Action = std::function<void(TapGestureRecognizer&)>;

    // Attaches a new recognizer to the view and returns it (owned by the view).
    static TapGestureRecognizer* attach(View& view, Action action, int numberOfTapsRequired = 1);

    View* view() const { return view_; }
    int numberOfTapsRequired() const { return taps_; }
    // Where the last tap ended, in the view's bounds.
    QPointF locationInView() const { return location_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TapGestureRecognizer(View& view, Action action, int taps);

    View* view_;
    Action action_;
    int taps_;
    int count_ = 0;
    QPointF pressAt_;
    QPointF location_;
    QElapsedTimer sinceLastTap_;
    bool pressed_ = false;
    bool enabled_ = true;
};

} // namespace ui
