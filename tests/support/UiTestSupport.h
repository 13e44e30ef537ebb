// Helpers for tests that drive screens of the UI layer offscreen: taps, drags and typing delivered
// as Qt input events to whatever view is under the point, as a finger would.
#pragma once

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace uitest {

// The deepest widget under a point of the window (views that ignore touches are skipped).
inline QWidget* widgetAt(ui::Window& window, const QPointF& point) {
    QWidget* target = window.childAt(point.toPoint());
    return target ? target : &window;
}

inline void pressAt(ui::Window& window, const QPointF& point) {
    QWidget* target = widgetAt(window, point);
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&window, point.toPoint()));
}

inline void releaseAt(ui::Window& window, const QPointF& point, QWidget* target) {
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&window, point.toPoint()));
}

// A tap at a point of the window.
inline void tapAt(ui::Window& window, const QPointF& point) {
    QWidget* target = widgetAt(window, point);
    const QPoint local = target->mapFrom(&window, point.toPoint());
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    QTest::mouseRelease(target, Qt::LeftButton, {}, local);
}

// A tap in the middle of a view (which must be in the window).
inline void tap(ui::View& view) {
    ui::Window* window = view.window();
    if (!window)
        return;
    window->layoutIfNeeded();
    tapAt(*window, view.convertPointToView(view.bounds().center(), nullptr));
}

// A drag from one window point to another in `steps` moves.
inline void drag(ui::Window& window, const QPointF& from, const QPointF& to, int steps = 8) {
    QWidget* target = widgetAt(window, from);
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&window, from.toPoint()));
    for (int i = 1; i <= steps; ++i) {
        const QPointF p = from + (to - from) * (double(i) / steps);
        QMouseEvent move(QEvent::MouseMove, QPointF(target->mapFrom(&window, p.toPoint())),
                         QPointF(window.mapToGlobal(p.toPoint())), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&window, to.toPoint()));
}

} // namespace uitest
