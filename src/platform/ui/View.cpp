/*
 * Keeps a tree of views in step with the Qt widgets that show it: frame, list position and hidden
 * flag are the source, and the widget's geometry, stacking and visibility are derived from them.
 * Apart from destruction, the tree changes through attach and removeFromSuperview, which update
 * list, superview pointer and Qt parent together and run the hooks. Size changes start in
 * setFrame, which resizes the subviews at once and leaves layout to a posted event. Effective
 * alpha, tint, window and first responder are found by walking up the superview chain, so they
 * depend on superview_ being current.
 */
#include "platform/ui/View.h"

#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsEffect>
#include <cmath>

namespace ui {

namespace {
// Set while a view that holds the first responder moves to another superview in the same window:
// the responder keeps its place (and the keyboard) across the move.
int gMovingResponder = 0;
} // namespace

bool View::isMovingFirstResponder() {
    return gMovingResponder > 0;
}

QColor systemTintColor() {
    return QColor(0x00, 0x7A, 0xFF);
}

// With m34 = 1/500 and a turn of 30 degrees, the point (100, 50) gets w = 1 - 100 * 0.5 / 500 =
// 0.9 and lands near (96.2, 55.6), while (-100, 50) gets w = 1.1 and lands near (-78.7, 45.5): the
// right side looks closer. The origin must be the centre of the turn, which TransformEffect::about
// arranges.
QTransform perspectiveRotationAboutY(double radians, double m34) {
    // Row vectors, as QTransform uses them: x' = m11 x, y' = y, w = m13 x + 1.
    return QTransform(std::cos(radians), 0, -m34 * std::sin(radians), 0, 1, 0, 0, 0, 1);
}

namespace {

// Draws the view and its subviews (rendered by Qt into one picture) through the view's transform
// about the picture's centre.
class TransformEffect : public QGraphicsEffect {
public:
    explicit TransformEffect(QObject* parent)
        : QGraphicsEffect(parent) {}
    void setTransform(const QTransform& transform) {
        transform_ = transform;
        // Qt caches the effect's bounding rectangle, so it has to be told whenever boundingRectFor
        // would answer differently; otherwise the area repainted is that of the old transform.
        updateBoundingRect();
        update();
    }
    QRectF boundingRectFor(const QRectF& rect) const override { return about(rect).mapRect(rect); }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        // The device-independent size keeps the centre right on dense screens: a 200 x 100 pixel
        // picture at ratio 2 is centred at (50, 25), not (100, 50).
        const QRectF source(QPointF(offset), pixmap.deviceIndependentSize());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        // Combined with the painter's present transform instead of replacing it, since that one
        // already places the view within its window.
        painter->setWorldTransform(about(source), true);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QTransform about(const QRectF& rect) const {
        const QPointF c = rect.center();
        // With row vectors the leftmost factor applies first: centre to origin, transform, and
        // back. Scaling a 100 x 50 rectangle at the origin by 2 takes its corner (0, 0) to (-50,
        // -25), then (-100, -50), then (-50, -25), so it grows evenly on all sides.
        return QTransform::fromTranslate(-c.x(), -c.y()) * transform_ *
               QTransform::fromTranslate(c.x(), c.y());
    }
    QTransform transform_;
};

} // namespace

View::View(const QRectF& frame)
    : QWidget(nullptr) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
    // During construction the virtual call reaches View's own setFrame, not a subclass's override,
    // and the cast to Window in placeWidget fails even for a window, so only the widget's size is
    // set here.
    setFrame(frame);
}

View::~View() {
    // Subviews leave with us unless someone else holds them.
    auto subviews = std::move(subviews_);
    // Each child is cut loose from its Qt parent before QWidget's destructor runs, because that
    // destructor deletes the children it still has, and these belong to shared pointers. The local
    // list then drops the last references once no child points back here.
    subviews_.clear();
    for (const auto& view : subviews) {
        view->superview_ = nullptr;
        view->QWidget::setParent(nullptr);
    }
    subviews.clear();
}

// ---------------------------------------------------------------- geometry

void View::setFrame(const QRectF& frame) {
    const QSizeF oldSize = frame_.size();
    frame_ = frame;
    // The widget is placed first, so that subviews and hooks already see the new geometry. A pure
    // move stops after this: autoresizing, the size hooks and a new layout follow only a change of
    // size.
    placeWidget();
    if (oldSize != frame_.size()) {
        applyAutoresizing(oldSize, frame_.size());
        boundsSizeDidChange(oldSize);
        setNeedsLayout();
        if (superview_)
            superview_->subviewSizeDidChange(*this, oldSize);
    }
}

void View::setBounds(const QRectF& bounds) {
    if (bounds.topLeft() != boundsOrigin_) {
        boundsOrigin_ = bounds.topLeft();
        // Subview widgets are positioned relative to the bounds' origin, so scrolling has to move
        // them although their frames stay the same.
        placeSubviewWidgets();
        update();
    }
    if (bounds.size() != frame_.size())
        setFrame(QRectF(frame_.topLeft(), bounds.size()));
}

void View::setCenter(const QPointF& center) {
    QRectF frame = frame_;
    frame.moveCenter(center);
    setFrame(frame);
}

void View::placeWidget() {
    if (superview_) {
        // The rectangle is widened to whole pixels: x 10.5 with width 30 becomes x 10 with width
        // 31. paintEvent adds the lost 0.5 back when it draws.
        setGeometry(frame_.translated(-superview_->boundsOrigin_).toAlignedRect());
    } else if (dynamic_cast<Window*>(this)) {
        // A window: top-level, or one level of a window surface. A top-level window on screen is
        // placed by the desktop: only its size follows the frame.
        const QRect rect = frame_.toAlignedRect();
        if (isWindow() && isVisible()) {
            if (size() != rect.size())
                resize(rect.size());
        } else {
            setGeometry(rect);
        }
    } else {
        // Outside a hierarchy the frame's position has no coordinate system to refer to, so only
        // the size is passed on; attach places the widget later.
        resize(QRectF(QPointF(), frame_.size()).toAlignedRect().size());
    }
}

void View::placeSubviewWidgets() {
    for (const auto& view : subviews_)
        view->placeWidget();
}

namespace {
// Shares `delta` among the flexible parts of one axis, in proportion to their sizes (equally when
// they are all 0).
void distribute(double delta, double* parts[3], const bool flexible[3]) {
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (flexible[i]) {
            // Negative parts count as 0, so a subview that sticks out past an edge gives that
            // margin no weight.
            sum += std::max(0.0, *parts[i]);
            ++count;
        }
    // With nothing flexible the subview keeps its offset and size, and the far margin absorbs the
    // change.
    if (count == 0)
        return;
    // For example, a superview growing from 200 to 250 with margins 20 and 80 flexible around a
    // fixed width of 100: the sum is 100, so the margins gain 10 and 40 and become 30 and 120.
    for (int i = 0; i < 3; ++i)
        if (flexible[i])
            *parts[i] += sum > 0 ? delta * std::max(0.0, *parts[i]) / sum : delta / count;
}
} // namespace

void View::applyAutoresizing(const QSizeF& oldSize, const QSizeF& newSize) {
    if (!autoresizesSubviews_)
        return;
    for (const auto& view : subviews_) {
        const unsigned mask = view->autoresizingMask_;
        if (mask == AutoresizingNone)
            continue;
        QRectF f = view->frame_;
        // The far margin is not stored anywhere; it is worked out from the old size, which is why
        // setFrame hands that over after frame_ has already changed.
        double left = f.x(), width = f.width(), right = oldSize.width() - f.right();
        double* h[3] = {&left, &width, &right};
        const bool hf[3] = {(mask & AutoresizingFlexibleLeftMargin) != 0,
                            (mask & AutoresizingFlexibleWidth) != 0,
                            (mask & AutoresizingFlexibleRightMargin) != 0};
        distribute(newSize.width() - oldSize.width(), h, hf);
        double top = f.y(), height = f.height(), bottom = oldSize.height() - f.bottom();
        double* v[3] = {&top, &height, &bottom};
        const bool vf[3] = {(mask & AutoresizingFlexibleTopMargin) != 0,
                            (mask & AutoresizingFlexibleHeight) != 0,
                            (mask & AutoresizingFlexibleBottomMargin) != 0};
        distribute(newSize.height() - oldSize.height(), v, vf);
        // Going through setFrame carries the resize down to the subview's own subviews. A shrink
        // that would make the size negative ends at 0.
        view->setFrame(QRectF(left, top, std::max(0.0, width), std::max(0.0, height)));
    }
}

QPointF View::convertPointToView(const QPointF& point, const View* view) const {
    // Up to the window's coordinates, then down into the other view's.
    QPointF p = point;
    // Each step leaves one view's bounds for its superview's: with frame origin (10, 20) and
    // bounds origin (0, 100), the point (5, 130) becomes (15, 50). The root's own origin is not
    // applied, and transforms take no part.
    for (const View* v = this; v && v->superview_; v = v->superview_)
        p = p - v->boundsOrigin_ + v->frame_.topLeft();
    if (!view)
        return p;
    // The way down undoes the same steps, outermost first. Both views need a common root, or the
    // intermediate point means nothing in the second tree.
    std::vector<const View*> chain;
    for (const View* v = view; v && v->superview_; v = v->superview_)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = p - (*it)->frame_.topLeft() + (*it)->boundsOrigin_;
    return p;
}

QPointF View::convertPointFromView(const QPointF& point, const View* view) const {
    if (view)
        return view->convertPointToView(point, this);
    // From the window's coordinates.
    QPointF p = point;
    std::vector<const View*> chain;
    for (const View* v = this; v && v->superview_; v = v->superview_)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = p - (*it)->frame_.topLeft() + (*it)->boundsOrigin_;
    return p;
}

QRectF View::convertRectToView(const QRectF& rect, const View* view) const {
    // Conversions only shift points, so the size carries over unchanged.
    return QRectF(convertPointToView(rect.topLeft(), view), rect.size());
}

QRectF View::convertRectFromView(const QRectF& rect, const View* view) const {
    return QRectF(convertPointFromView(rect.topLeft(), view), rect.size());
}

// ---------------------------------------------------------------- hierarchy

void View::attach(std::shared_ptr<View> view, qsizetype index) {
    if (!view || view.get() == this)
        return;
    const std::shared_ptr<View> keep = view; // alive while it moves
    Window* oldWindow = view->window();
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const qsizetype oldIndex = it - subviews_.begin();
        subviews_.erase(it);
        // Erasing the view moved everything behind it down by one. In [A, B, C], bringing A to the
        // front asks for index 3, which becomes 2 and gives [B, C, A].
        if (index > oldIndex)
            --index;
    } else {
        // Read before the move, because an inherited tint is looked up through the old superview.
        const QColor oldTint = view->tintColor();
        // A move inside one window keeps a first responder among the moved views editing.
        View* responder = oldWindow && oldWindow == window() ? oldWindow->firstResponder() : nullptr;
        const bool carriesResponder = responder && responder->isDescendantOfView(view.get());
        // A count, not a flag, so that a nested move started by a hook does not end the outer one.
        // While it is above 0, removeFromSuperview does not make the view resign.
        if (carriesResponder)
            ++gMovingResponder;
        // Taking the view out runs didMoveToSuperview with no superview; the hook runs a second
        // time below, under the new one.
        if (view->superview_)
            view->removeFromSuperview();
        // Qt hides a widget when its parent changes, so the setVisible below is also what makes it
        // show again.
        view->QWidget::setParent(this);
        view->superview_ = this;
        index = std::clamp<qsizetype>(index, 0, qsizetype(subviews_.size()));
        subviews_.insert(subviews_.begin() + index, view);
        view->placeWidget();
        // Hidden explicitly: Qt would otherwise show the widget along with a parent shown later.
        view->QWidget::setVisible(!view->hidden_);
        // The hooks run once list, parent and geometry agree. They may change the subviews
        // themselves, so the position is looked up again before stacking.
        didAddSubview(view.get());
        view->didMoveToSuperview();
        if (view->window() != oldWindow)
            view->notifyMovedToWindow();
        if (view->tintColor() != oldTint)
            view->notifyTintChanged();
        // The count goes down first, so an editor taking its focus back in firstResponderDidMove
        // no longer sees a move under way.
        if (carriesResponder) {
            --gMovingResponder;
            responder->firstResponderDidMove();
        }
        // Fall through to stacking.
        index = std::find(subviews_.begin(), subviews_.end(), view) - subviews_.begin();
        if (index + 1 < qsizetype(subviews_.size()))
            view->stackUnder(subviews_[size_t(index + 1)].get());
        else
            view->raise();
        return;
    }
    index = std::clamp<qsizetype>(index, 0, qsizetype(subviews_.size()));
    subviews_.insert(subviews_.begin() + index, view);
    // Qt's stacking order has to match the list, where later means further in front: the view goes
    // directly under its successor, or on top if it is last.
    if (index + 1 < qsizetype(subviews_.size()))
        view->stackUnder(subviews_[size_t(index + 1)].get());
    else
        view->raise();
}

void View::addSubview(const std::shared_ptr<View>& view) {
    attach(view, qsizetype(subviews_.size()));
}

void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, qsizetype index) {
    attach(view, index);
}

void View::insertSubviewBelowSubview(const std::shared_ptr<View>& view, const View* sibling) {
    auto it =
        std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    // An unknown sibling puts the view on top. With [A, B, C], inserting X below B uses index 1,
    // and inserting it above B uses index 2.
    attach(view, it == subviews_.end() ? qsizetype(subviews_.size()) : it - subviews_.begin());
}

void View::insertSubviewAboveSubview(const std::shared_ptr<View>& view, const View* sibling) {
    auto it =
        std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    attach(view, it == subviews_.end() ? qsizetype(subviews_.size()) : it - subviews_.begin() + 1);
}

void View::bringSubviewToFront(const View* view) {
    auto it =
        std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    // attach takes its pointer by value, so erasing the list entry that `it` refers to cannot
    // release the view halfway.
    if (it != subviews_.end())
        attach(*it, qsizetype(subviews_.size()));
}

void View::sendSubviewToBack(const View* view) {
    auto it =
        std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    if (it != subviews_.end())
        attach(*it, 0);
}

void View::removeFromSuperview() {
    View* superview = superview_;
    if (!superview)
        return;
    // The superview may hold the last reference; without this one the erase below would destroy
    // the view while its method is still running. It needs a view owned by a shared_ptr.
    const std::shared_ptr<View> keep = shared_from_this();
    const bool hadWindow = window() != nullptr;
    // Resigning comes before the links are cut, since both the test and the resignation find the
    // window through superview_.
    if (isFirstResponder() && !isMovingFirstResponder())
        resignFirstResponder();
    superview->willRemoveSubview(this);
    // Searched for only after the hooks have run, as they may have reordered or shortened the
    // list.
    auto it = std::find(superview->subviews_.begin(), superview->subviews_.end(), keep);
    if (it != superview->subviews_.end())
        superview->subviews_.erase(it);
    superview_ = nullptr;
    QWidget::setParent(nullptr);
    didMoveToSuperview();
    if (hadWindow)
        notifyMovedToWindow();
}

bool View::isDescendantOfView(const View* view) const {
    // A view counts as its own descendant. attach relies on this when the moved view is itself the
    // first responder, and so does findFirstResponder.
    for (const View* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

Window* View::window() const {
    const View* v = this;
    while (v->superview_)
        v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag)
        return this;
    for (const auto& view : subviews_)
        if (View* found = view->viewWithTag(tag))
            return found;
    return nullptr;
}

void View::notifyMovedToWindow() {
    didMoveToWindow();
    // A copy, because didMoveToWindow may add or remove subviews during the walk; it also keeps
    // them alive. Superviews are told before their subviews.
    const auto subviews = subviews_;
    for (const auto& view : subviews)
        view->notifyMovedToWindow();
}

// ---------------------------------------------------------------- look

void View::setBackgroundColor(const QColor& color) {
    background_ = color.isValid() ? QBrush(color) : QBrush();
    update();
}

void View::setBackgroundBrush(const QBrush& brush) {
    background_ = brush;
    update();
}

void View::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    update();
    // Subviews multiply their superviews' alpha into their own, so they must repaint too: 0.5
    // inside 0.5 is drawn at 0.25.
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

double View::effectiveAlpha() const {
    double alpha = 1.0;
    for (const View* v = this; v; v = v->superview_)
        alpha *= v->alpha_;
    return alpha;
}

void View::setHidden(bool hidden) {
    hidden_ = hidden;
    // A detached view only remembers the flag, since showing a parentless widget would open it as
    // a window of its own. attach applies the flag later.
    if (superview_ || dynamic_cast<Window*>(this))
        QWidget::setVisible(!hidden);
}

void View::setUserInteractionEnabled(bool enabled) {
    userInteraction_ = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void View::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void View::setBorder(double width, const QColor& color) {
    borderWidth_ = width;
    borderColor_ = color;
    update();
}

QColor View::tintColor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->tint_.isValid())
            return v->tint_;
    return systemTintColor();
}

void View::setTintColor(const QColor& color) {
    const QColor old = tintColor();
    tint_ = color;
    // What counts is the tint shown, not the one stored: an invalid colour falls back to the
    // superview's. If the result is the same, only this view's hook runs and the subviews are not
    // told.
    if (tintColor() != old)
        notifyTintChanged();
    else
        tintColorDidChange();
    update();
}

void View::notifyTintChanged() {
    tintColorDidChange();
    update();
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
        if (!sub->tint_.isValid())
            sub->notifyTintChanged();
}

void View::setTransform(const QTransform& transform) {
    if (transform == transform_)
        return;
    transform_ = transform;
    auto* effect = dynamic_cast<TransformEffect*>(graphicsEffect());
    if (transform.isIdentity()) {
        // The widget owns its effect and deletes it here. An effect of another kind is left alone
        // on this path, but replaced when a real transform is set.
        if (effect)
            setGraphicsEffect(nullptr);
        update();
        return;
    }
    if (!effect) {
        effect = new TransformEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setTransform(transform);
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    update();
}

// ---------------------------------------------------------------- layout

void View::setNeedsLayout() {
    needsLayout_ = true;
    // Repeated calls before the event arrives share one posted event.
    if (!layoutPosted_) {
        layoutPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the callbacks, so a setNeedsLayout made during layout stays recorded for
        // another pass.
        needsLayout_ = false;
        if (viewController_)
            viewController_->viewWillLayoutSubviews();
        layoutSubviews();
        if (viewController_)
            viewController_->viewDidLayoutSubviews();
    }
    // Subviews are visited even when this view needs no layout, as one of them may be marked. The
    // copy allows for hooks that change the list.
    const auto subviews = subviews_;
    for (const auto& view : subviews)
        view->layoutIfNeeded();
}

QSizeF View::sizeThatFits(const QSizeF&) const {
    return frame_.size();
}

void View::sizeToFit() {
    const QSizeF size = sizeThatFits(frame_.size());
    setFrame(QRectF(frame_.topLeft(), size));
}

bool View::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // Reset first, so a request made during this layout can post a new event. If
        // layoutIfNeeded already ran by hand, the event finds little left to do.
        layoutPosted_ = false;
        layoutIfNeeded();
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------- drawing

void View::drawRect(QPainter&, const QRectF&) {}

void View::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(effectiveAlpha());
    // Draw in bounds coordinates: the fraction of the frame the whole-pixel geometry hides, then the
    // bounds' origin.
    const QRectF exact =
        superview_ ? frame_.translated(-superview_->boundsOrigin_) : QRectF(QPointF(), frame_.size());
    const QPointF shift = superview_ ? exact.topLeft() - QPointF(geometry().topLeft()) : QPointF();
    // With a frame at x 10.5 and geometry at 10 the shift is 0.5. Subtracting the bounds' origin
    // puts a scrolled view's visible top, say y = 100, at the widget's top.
    painter.translate(shift - boundsOrigin_);
    const QRectF rect = bounds();
    if (background_.style() != Qt::NoBrush) {
        if (cornerRadius_ > 0) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(rect, cornerRadius_, cornerRadius_);
            painter.fillPath(path, background_);
        } else {
            painter.fillRect(rect, background_);
        }
    }
    // Drawn between background and border with the same painter, so an override must restore any
    // transform or clip it sets.
    drawRect(painter, rect);
    if (borderWidth_ > 0 && borderColor_.isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(borderColor_, borderWidth_);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path; insetting by half, 1 for a width of 2, keeps the whole
        // stroke inside the bounds.
        const double half = borderWidth_ / 2;
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), cornerRadius_, cornerRadius_);
    }
}

// ---------------------------------------------------------------- first responder

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder())
        return false;
    Window* w = window();
    if (!w)
        return false;
    // The current responder may refuse to give way, and then nothing changes.
    if (View* current = w->firstResponder(); current && current != this && !current->resignFirstResponder())
        return false;
    w->setFirstResponder(this);
    return true;
}

bool View::resignFirstResponder() {
    // Only the actual first responder clears the window's record, so calling this on another view
    // is harmless and still answers true.
    if (Window* w = window(); w && w->firstResponder() == this)
        w->setFirstResponder(nullptr);
    return true;
}

bool View::isFirstResponder() const {
    const Window* w = window();
    return w && w->firstResponder() == this;
}

View* View::findFirstResponder() {
    Window* w = window();
    View* responder = w ? w->firstResponder() : nullptr;
    return responder && responder->isDescendantOfView(this) ? responder : nullptr;
}

void View::reloadInputViews() {
    if (Window* w = window(); w && w->firstResponder() == this)
        w->updateInputViews();
}

TraitCollection View::traitCollection() const {
    const Window* w = window();
    return TraitCollection::forSize(w ? w->bounds().size() : Screen::mainScreen().bounds().size());
}

bool View::endEditing(bool) {
    View* responder = findFirstResponder();
    return !responder || responder->resignFirstResponder();
}

} // namespace ui
