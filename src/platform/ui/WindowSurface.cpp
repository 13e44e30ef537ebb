/*
 * Holds several windows as child widgets of one top-level widget and passes on mouse and wheel
 * events that a window's rule lets fall through. The entries stay sorted back to front: raising
 * them in that order gives the drawing order, and the search for what lies below walks them
 * backwards. An event filter on the whole application sees each such event before its receiver,
 * checks the rule, and delivers a copy to the widget found beneath. Where a press or a touchpad
 * scroll began is remembered, so its later events follow it.
 */
#include "platform/ui/WindowSurface.h"

#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtGui/QWheelEvent>
#include <algorithm>

namespace ui {

// Neither pointer owns the window: the weak one gives the rule a live Window, the QPointer turns
// null once the widget is destroyed.
struct WindowSurface::Entry {
    std::weak_ptr<Window> window;
    QPointer<QWidget> widget;
    double level = kWindowLevelNormal;
    PassThroughRule rule;
};

WindowSurface& WindowSurface::mainSurface() {
    // Kept for the whole process: it may hold windows until the very end.
    static auto* surface = new WindowSurface;
    return *surface;
}

WindowSurface::WindowSurface() {
    setWindowTitle(QStringLiteral("Vesquor"));
    setGeometry(Screen::mainScreen().bounds().toAlignedRect());
    setAutoFillBackground(false);
    // On the application the filter sees events of widgets outside this surface too, so entryOf
    // has to sort those out.
    qApp->installEventFilter(this);
}

WindowSurface::~WindowSurface() {
    if (qApp)
        qApp->removeEventFilter(this);
    // A QWidget deletes its children when destroyed; detaching them first leaves the windows to
    // their shared owners.
    for (const auto& entry : entries_)
        if (entry->widget)
            entry->widget->setParent(nullptr);
}

void WindowSurface::addWindow(const std::shared_ptr<Window>& window, double level) {
    if (!window)
        return;
    // Adding a window again moves it to the new level; its old rule goes with the old entry and
    // must be set again.
    removeWindow(window.get());
    auto entry = std::make_unique<Entry>();
    entry->window = window;
    entry->widget = window.get();
    entry->level = level;
    // Read before the reparenting, because QWidget::setParent hides the widget.
    const bool wasVisible = window->isVisibleWindow();
    window->QWidget::setParent(this);
    // setParent also moves the widget to the parent's origin, so the frame is applied again,
    // rounded outwards: x 0.5 and width 10 cover 0 to 11.
    window->setGeometry(window->frame().toAlignedRect());
    if (wasVisible || !window->isHidden())
        window->show();
    entries_.push_back(std::move(entry));
    // Being stable, the sort keeps equal levels in the order added: a new level 0 window joining
    // levels 0 and 1000 lands between them.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a->level < b->level; });
    restack();
    if (!isVisible())
        show();
}

void WindowSurface::removeWindow(Window* window) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const auto& entry) { return entry->widget == window; });
    if (it == entries_.end())
        return;
    if ((*it)->widget)
        (*it)->widget->setParent(nullptr);
    entries_.erase(it);
}

// An empty result means the window is not in the surface, which 0 could not say, being the normal
// level.
std::optional<double> WindowSurface::levelOfWindow(const Window* window) const {
    for (const auto& entry : entries_)
        if (entry->widget == window)
            return entry->level;
    return std::nullopt;
}

std::vector<Window*> WindowSurface::windows() const {
    std::vector<Window*> result;
    for (const auto& entry : entries_)
        if (auto window = entry->window.lock(); window && entry->widget)
            result.push_back(window.get());
    return result;
}

// An empty rule turns pass-through off again. A window that is not in the surface is ignored.
void WindowSurface::setPassThroughRule(Window* window, PassThroughRule rule) {
    for (const auto& entry : entries_)
        if (entry->widget == window)
            entry->rule = std::move(rule);
}

void WindowSurface::restack() {
    for (const auto& entry : entries_)
        if (entry->widget)
            entry->widget->raise();
}

// Climbs from the widget through its parents until one is a window of the surface; null for the
// surface itself and for widgets elsewhere.
WindowSurface::Entry* WindowSurface::entryOf(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        for (const auto& entry : entries_)
            if (entry->widget == w)
                return entry.get();
    return nullptr;
}

QWidget* WindowSurface::firstHitAt(const QPointF& point) const {
    QWidget* hit = childAt(point.toPoint());
    return hit;
}

// With windows A, B, C from back to front and C as `above`, B is tried first, then A.
QWidget* WindowSurface::hitBelow(const Entry* above, const QPoint& surfacePoint) const {
    auto it = std::find_if(entries_.rbegin(), entries_.rend(),
                           [&](const auto& entry) { return entry.get() == above; });
    if (it == entries_.rend())
        return nullptr;
    for (++it; it != entries_.rend(); ++it) {
        QWidget* window = (*it)->widget;
        // childAt tests only a window's children, so the window's own state has to be checked
        // here.
        if (!window || window->isHidden() || window->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        const QPoint local = window->mapFrom(this, surfacePoint);
        if (!window->rect().contains(local))
            continue;
        QWidget* hit = window->childAt(local);
        if (!hit)
            hit = window;
        // Without a rule, or with its owner gone, the window keeps the touch and the search ends
        // here.
        if (auto owner = (*it)->window.lock(); owner && (*it)->rule && (*it)->rule(*owner, hit))
            continue;
        return hit;
    }
    return nullptr;
}

QWidget* WindowSurface::widgetAt(const QPointF& point) const {
    QWidget* hit = firstHitAt(point);
    if (!hit)
        return nullptr;
    Entry* entry = entryOf(hit);
    if (!entry || !entry->rule)
        return hit;
    auto owner = entry->window.lock();
    if (!owner || !entry->rule(*owner, hit))
        return hit;
    return hitBelow(entry, point.toPoint());
}

bool WindowSurface::passesThrough(QWidget* receiver, const QPoint& surfacePoint) const {
    Entry* entry = entryOf(receiver);
    // A popup or dialog parented to a view also leads to an entry, but it is its own top-level
    // window and keeps its events.
    if (!entry || !entry->rule || receiver->window() != this)
        return false;
    auto owner = entry->window.lock();
    QWidget* first = entry->widget->childAt(entry->widget->mapFrom(this, surfacePoint));
    if (!first)
        first = entry->widget;
    // Only the first delivery counts: an event travelling up from a subview was not a direct hit.
    return owner && first == receiver && entry->rule(*owner, first);
}

bool WindowSurface::forwardWheel(QWidget* receiver, QWheelEvent& wheel) {
    const QPoint surfacePoint = mapFromGlobal(wheel.globalPosition().toPoint());
    const Qt::ScrollPhase phase = wheel.phase();
    // A touchpad's scroll goes on to where it began (Qt sends its later steps to the widget that took
    // the first), as long as it lasts.
    const bool continues = phase == Qt::ScrollUpdate || phase == Qt::ScrollMomentum || phase == Qt::ScrollEnd;
    QWidget* target = nullptr;
    if (continues && wheelFrom_ == receiver) {
        // If the first step found nothing below, or that widget has since gone, the target is null
        // and the step is dropped, not given back to the receiver.
        target = wheelTo_;
    } else {
        if (!passesThrough(receiver, surfacePoint))
            return false;
        target = hitBelow(entryOf(receiver), surfacePoint);
        wheelFrom_ = receiver;
        wheelTo_ = target;
    }
    if (phase == Qt::ScrollEnd) {
        wheelFrom_ = nullptr;
        wheelTo_ = nullptr;
    }
    // The event is taken here (nothing else in the layer sees it), wherever it goes below.
    wheel.accept();
    // Delivered as the window system delivers a wheel: to the widget under the pointer, then up its
    // superviews until one takes it (within its window).
    forwarding_ = true;
    for (QWidget* widget = target; widget; widget = widget->parentWidget()) {
        // The position is mapped afresh for each superview, as each expects its own coordinates.
        QWheelEvent forwarded(QPointF(widget->mapFrom(this, surfacePoint)), wheel.globalPosition(),
                              wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(),
                              phase, wheel.inverted(), wheel.source(), wheel.pointingDevice());
        forwarded.setTimestamp(wheel.timestamp());
        // sendEvent runs through this same filter; forwarding_ makes it let the copy pass instead
        // of redirecting it again.
        QCoreApplication::sendEvent(widget, &forwarded);
        const Entry* owner = entryOf(widget);
        if (forwarded.isAccepted() || widget->isWindow() || !owner || owner->widget == widget)
            break;
    }
    forwarding_ = false;
    return true;
}

bool WindowSurface::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The event's type first: objects of libraries built without RTTI (the web engine's page items)
    // get many other events, and nothing of theirs is looked at for those.
    if (forwarding_ ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
         type != QEvent::MouseMove && type != QEvent::MouseButtonRelease && type != QEvent::Wheel) ||
        !watched->isWidgetType())
        return false;
    if (type == QEvent::Wheel)
        return forwardWheel(static_cast<QWidget*>(watched), *static_cast<QWheelEvent*>(event));
    auto* receiver = static_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint surfacePoint = mapFromGlobal(mouse->globalPosition().toPoint());

    QWidget* target = nullptr;
    // Qt sends a double click in place of the second press, so it too decides anew where the
    // following events go.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        redirectFrom_ = nullptr;
        redirectTo_ = nullptr;
        if (!passesThrough(receiver, surfacePoint))
            return false;
        target = hitBelow(entryOf(receiver), surfacePoint);
        redirectFrom_ = receiver;
        redirectTo_ = target;
        // redirectFrom_ stays set, so the moves and release of a dropped press are dropped as
        // well.
        if (!target)
            return true;
    } else {
        if (!redirectFrom_ || receiver != redirectFrom_)
            return false;
        // The target stays the press's even when the pointer has left it, so a drag is not handed
        // from view to view.
        target = redirectTo_;
        if (type == QEvent::MouseButtonRelease) {
            redirectFrom_ = nullptr;
            redirectTo_ = nullptr;
        }
        if (!target)
            return true;
    }
    QMouseEvent forwarded(type, QPointF(target->mapFrom(this, surfacePoint)), mouse->scenePosition(),
                          mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                          mouse->pointingDevice());
    forwarded.setTimestamp(mouse->timestamp());
    forwarding_ = true;
    QCoreApplication::sendEvent(target, &forwarded);
    forwarding_ = false;
    return true;
}

void WindowSurface::keyPressEvent(QKeyEvent* event) {
    if (!Window::isBackKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const std::vector<Window*> stacked = windows();
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
        if ((*it)->isVisibleWindow() && (*it)->goBack())
            break;
    // Accepted even when no window could go back, so the key travels no further.
    event->accept();
}

void WindowSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The first resize has no valid old size, so no window can have covered it yet.
    if (!event->oldSize().isValid())
        return;
    // When 1024x768 becomes 1280x800, a window framed exactly 1024x768 at the origin follows; a
    // 1024x20 bar keeps its frame.
    const QRectF covered(QPointF(), QSizeF(event->oldSize()));
    for (Window* window : windows())
        if (window->frame() == covered)
            window->resizeFromDesktop(QSizeF(event->size()));
}

QImage WindowSurface::snapshot() {
    for (Window* window : windows())
        window->layoutIfNeeded();
    const double scale = Screen::mainScreen().scale();
    // At scale 2 a 1024x768 surface gives 2048x1536 pixels; the device pixel ratio lets the
    // painter go on working in points.
    QImage image((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    QPainter painter(&image);
    // DrawChildren alone leaves out the surface's own background, so places no window paints stay
    // black.
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace ui
