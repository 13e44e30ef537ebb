/*
 * Counts clicks on a view as taps by filtering the events of the view's widget. A left press is
 * remembered with its place, and the release decides whether the pair was a tap and whether it
 * continues a running series. When the series is long enough the count starts over and the action
 * runs. Handled presses and releases are swallowed, so the view's own handlers do not see them.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>
#include <QtWidgets/QApplication>

namespace ui {

TapGestureRecognizer* TapGestureRecognizer::attach(View& view, Action action, int numberOfTapsRequired) {
    return new TapGestureRecognizer(view, std::move(action), std::max(1, numberOfTapsRequired));
}

TapGestureRecognizer::TapGestureRecognizer(View& view, Action action, int taps)
    : QObject(&view)
    , view_(&view)
    , action_(std::move(action))
    , taps_(taps) {
    view.installEventFilter(this);
}

bool TapGestureRecognizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_ || !enabled_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        pressed_ = true;
        pressAt_ = mouse->position();
        mouse->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_ || mouse->button() != Qt::LeftButton)
            return false;
        pressed_ = false;
        const QPointF at = mouse->position();
        const bool inside = QRectF(QPointF(), QSizeF(view_->size())).contains(at);
        // The distance is the sum of both axes: a release 6 points right and 5 down of the press
        // gives 11, which is no tap and also ends a running series.
        if (!inside || (at - pressAt_).manhattanLength() > 10) {
            count_ = 0;
            return true;
        }
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        if (count_ > 0 && (!sinceLastTap_.isValid() || sinceLastTap_.elapsed() > interval))
            count_ = 0;
        ++count_;
        sinceLastTap_.restart();
        // Mouse positions start at the widget's corner; adding the origin of the bounds gives the
        // place in a view whose bounds are shifted.
        location_ = at + view_->bounds().topLeft();
        if (count_ >= taps_) {
            count_ = 0;
            // The action may take the view (and this recognizer) away: run a copy, touch nothing after.
            if (auto action = action_)
                action(*this);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace ui
