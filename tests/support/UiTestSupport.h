// Helpers for tests that drive screens of the UI layer offscreen: taps, drags and typing delivered
// as Qt input events to whatever view is under the point, as a finger would.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtTest/QSpontaneKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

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

// A tap in the middle of a view, which must be in a window (a view that is not fails the case:
// nobody can tap it).
inline void tap(ui::View& view) {
    ui::Window* window = view.window();
    if (!window) {
        ADD_FAILURE() << "tapped a " << view.metaObject()->className() << " \""
                      << view.accessibilityIdentifier().toStdString() << "\" that is in no window";
        return;
    }
    window->layoutIfNeeded();
    tapAt(*window, view.convertPointToView(view.bounds().center(), nullptr));
}

// Types the text into the widget, a key click per character. QTest::keyClicks takes ASCII only;
// other characters (any script) come as key events carrying their text, as an input method sends
// them.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(widget, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A move of the held left button, stamped on the test library's mouse clock (which its presses and
// releases also use), as a window system stamps its events.
// The room left of and right of the first line of a paragraph of a plain-text editor, as laid out
// (its alignment included): a line that starts at the left edge has none on the left.
struct LineMargins {
    double left = -1;
    double right = -1;
};
inline LineMargins paragraphMargins(QPlainTextEdit& editor, int paragraph) {
    editor.ensurePolished();
    const QTextBlock block = editor.document()->findBlockByNumber(paragraph);
    if (!block.isValid() || !block.layout() || block.layout()->lineCount() == 0)
        return {};
    const QTextLine line = block.layout()->lineAt(0);
    const QRectF text = line.naturalTextRect();
    return {text.left() - line.x(), line.x() + line.width() - text.right()};
}

inline void sendMove(QWidget* target, const QPointF& local, const QPointF& global) {
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    move.setTimestamp(++QTest::lastMouseTimestamp);
    QApplication::sendEvent(target, &move);
}

// Waits `ms` (for timers) and moves the mouse clock as far, so the next event says that much time
// passed however busy the machine was: gesture recognizers measure speed and duration from the
// events' own timestamps.
inline void pause(int ms) {
    QTest::qWait(ms);
    QTest::lastMouseTimestamp += ms;
}

// A drag from one window point to another in `steps` moves.
inline void drag(ui::Window& window, const QPointF& from, const QPointF& to, int steps = 8) {
    QWidget* target = widgetAt(window, from);
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&window, from.toPoint()));
    for (int i = 1; i <= steps; ++i) {
        const QPointF p = from + (to - from) * (double(i) / steps);
        sendMove(target, QPointF(target->mapFrom(&window, p.toPoint())),
                 QPointF(window.mapToGlobal(p.toPoint())));
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&window, to.toPoint()));
}

// A person's pull to refresh on a table: a drag down from near its top, far enough for its refresh
// control; `x` is the start's distance from the table's left edge (its middle when negative).
inline void pullToRefresh(ui::Window& window, ui::TableView& table, double x = -1) {
    const QRectF frame = table.convertRectToView(table.bounds(), nullptr);
    const QPointF from = frame.topLeft() + QPointF(x < 0 ? frame.width() / 2 : x, 40);
    drag(window, from, from + QPointF(0, 4 * ui::RefreshControl::kHeight));
}

// The mouse wheel turned at a point of the window by `notches` (positive: away from the user, which
// scrolls up), sent to the widget under the point (where the window system delivers it).
inline void wheelAt(ui::Window& window, const QPointF& point, int notches) {
    QWidget* target = widgetAt(window, point);
    const QPoint local = target->mapFrom(&window, point.toPoint());
    QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// A wheel or touchpad scroll as the window system hands it over: to the desktop window holding
// `topLevel` at a point of it, where Qt finds the widget under the pointer and takes it up that
// widget's superviews (with what application event filters do on the way). An angle delta is a
// mouse wheel's (120 a notch), a pixel delta a touchpad's; the phase says where in a touchpad's
// scroll the step is.
inline void wheelFromWindowSystem(QWidget& topLevel, const QPointF& point, QPoint angleDelta,
                                  QPoint pixelDelta = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    QWidget* holder = topLevel.window();
    const QPointF inHolder = QPointF(topLevel.mapTo(holder, point.toPoint()));
    QWindow* handle = holder->windowHandle();
    if (!handle) {
        ADD_FAILURE() << "the window is not on the desktop";
        return;
    }
    QWheelEvent wheel(inHolder, QPointF(holder->mapToGlobal(inHolder.toPoint())), pixelDelta, angleDelta,
                      Qt::NoButton, Qt::NoModifier, phase, false);
    wheel.setTimestamp(++QTest::lastMouseTimestamp);
    // Straight to notify, as the test library sends its key events: sendEvent would mark it as
    // made by the application, which Qt then takes up no superview.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(handle, &wheel);
}

// A finger for gesture recognizers that measure speed and duration: pressed where it is made, moved
// in paced steps, held, released where it last was. Its events carry paced timestamps on the test
// library's mouse clock (as its presses and releases do), so a busy machine does not slow a quick
// stroke; it also waits as it goes, for the timers of long presses.
class Finger {
public:
    Finger(ui::Window& window, const QPointF& at)
        : window_(&window)
        , target_(widgetAt(window, at))
        , at_(at) {
        QTest::mousePress(target_, Qt::LeftButton, {}, local(at));
    }
    ~Finger() {
        if (down_)
            release();
    }
    // Moves to `to` in `steps` moves `stepMs` apart.
    void moveTo(const QPointF& to, int steps = 8, int stepMs = 16) {
        const QPointF from = at_;
        for (int i = 1; i <= steps; ++i) {
            pause(std::max(0, stepMs - 1));
            at_ = from + (to - from) * (double(i) / steps);
            if (!target_)
                return;
            sendMove(target_, QPointF(local(at_)), QPointF(window_->mapToGlobal(at_.toPoint())));
        }
    }
    void hold(int ms) { pause(ms); }
    void release() {
        down_ = false;
        if (target_)
            QTest::mouseRelease(target_, Qt::LeftButton, {}, local(at_));
    }
    QPointF position() const { return at_; }

private:
    QPoint local(const QPointF& p) const { return target_->mapFrom(window_, p.toPoint()); }
    ui::Window* window_;
    QPointer<QWidget> target_;
    QPointF at_;
    bool down_ = true;
};

} // namespace uitest
