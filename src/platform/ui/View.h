// The base of every view: a rectangle on screen with subviews, drawn by Qt Widgets.
//
// Ownership. Views are always made with std::make_shared. A superview holds its subviews strongly
// (and is their Qt parent); anyone else may hold a view with a shared_ptr too, so a view taken out
// of the hierarchy (a table cell kept by its screen, a button kept by a controller) lives on.
// A view that is destroyed first takes its subviews out (they die when nobody else holds them).
//
// Geometry. `frame` is in the superview's coordinates, `bounds` in the view's own; the bounds'
// origin shifts what the subviews show (a scroll view's content offset). Frames are doubles; the
// Qt geometry is the smallest whole-pixel rectangle that covers the frame, and drawing is done in
// the fractional bounds.
//
// Layout. `setNeedsLayout` marks the view and lays it out on the next turn of the main loop;
// `layoutIfNeeded` does it now (the view and then its subviews). A size change marks the view, and
// applies the subviews' autoresizing masks at once.
//
// Touches. Mouse presses that a view does not handle go to its superview (as touches go to the next
// responder); a view whose user interaction is off, or that is hidden, lets them through to what is
// behind it. Accessibility identifiers are the widgets' object names, so tests find views by name.
//
// Views belong to the main thread.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/TraitCollection.h"

#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QTransform>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

class QPainter;

namespace ui {

class ViewController;
class Window;

class View : public QWidget, public std::enable_shared_from_this<View> {
public:
    explicit View(const QRectF& frame = {});
    ~View() override;

    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // --- geometry
    QRectF frame() const { return frame_; }
    virtual void setFrame(const QRectF& frame);
    QRectF bounds() const { return QRectF(boundsOrigin_, frame_.size()); }
    void setBounds(const QRectF& bounds);
    QPointF center() const { return frame_.center(); }
    void setCenter(const QPointF& center);
    // Points converted between this view's bounds and another view's (null: the window's).
    QPointF convertPointToView(const QPointF& point, const View* view) const;
    QPointF convertPointFromView(const QPointF& point, const View* view) const;
    QRectF convertRectToView(const QRectF& rect, const View* view) const;
    QRectF convertRectFromView(const QRectF& rect, const View* view) const;

    // --- hierarchy
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adds the view on top of the others (taking it out of its old superview first).
    virtual void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAtIndex(const std::shared_ptr<View>& view, qsizetype index);
    void insertSubviewBelowSubview(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAboveSubview(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;
    // The window this view is in, or null.
    Window* window() const;
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    // The first direct subview of type T, or null.
    template <class T> T* firstSubviewOfKind() const {
        for (const auto& view : subviews_)
            if (auto* found = dynamic_cast<T*>(view.get()))
                return found;
        return nullptr;
    }
    // The first ancestor of type T, or null.
    template <class T> T* firstSuperviewOfKind() const {
        for (View* view = superview_; view; view = view->superview_)
            if (auto* found = dynamic_cast<T*>(view))
                return found;
        return nullptr;
    }

    // Hooks for subclasses.
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // --- look
    QBrush backgroundBrush() const { return background_; }
    QColor backgroundColor() const { return background_.color(); }
    virtual void setBackgroundColor(const QColor& color);
    // A pattern or gradient in place of a plain colour.
    void setBackgroundBrush(const QBrush& brush);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // The opacity this view is drawn with: its alpha times its superviews'.
    double effectiveAlpha() const;
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool enabled);
    // The layer's corner radius and border.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    void setBorder(double width, const QColor& color);
    double borderWidth() const { return borderWidth_; }
    QColor borderColor() const { return borderColor_; }
    // The tint colour: this view's, else the superview's, else the system blue. tintColorDidChange
    // runs on the view and on every view under it that takes its tint when the tint it shows
    // changes: its own is set, or a superview's, or the view moves under another tint.
    QColor tintColor() const;
    void setTintColor(const QColor& color);
    virtual void tintColorDidChange() {}
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    // The view (with its subviews) drawn through a transform about its centre: a scale, a turn, or
    // the perspective turn of a page about its vertical axis (see perspectiveRotationAboutY). The
    // frame stays the untransformed box, and touches go by it. Identity: drawn as it is.
    QTransform transform() const { return transform_; }
    void setTransform(const QTransform& transform);
    QString accessibilityIdentifier() const { return objectName(); }
    void setAccessibilityIdentifier(const QString& identifier) { setObjectName(identifier); }
    QString accessibilityLabel() const { return accessibleName(); }
    void setAccessibilityLabel(const QString& label) { setAccessibleName(label); }

    // --- layout
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    // Places the subviews; called by layoutIfNeeded. The base does nothing.
    virtual void layoutSubviews() {}
    // The size the view would like within `size`; the base answers its current size.
    virtual QSizeF sizeThatFits(const QSizeF& size) const;
    void sizeToFit();
    void setNeedsDisplay() { update(); }

    // --- drawing: the background, corners and border are drawn by the base; subclasses draw their
    // content in bounds coordinates.
    virtual void drawRect(QPainter& painter, const QRectF& rect);

    // --- first responder (keyboard focus)
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    virtual bool isFirstResponder() const;
    // Makes the first responder in this view's subtree resign; true when none is left.
    bool endEditing(bool force);
    // What stands in for the keyboard while this view is the first responder (a date picker), and
    // the bar above it; the window docks both at its bottom edge (null: none). A responder whose
    // answers changed calls reloadInputViews.
    virtual std::shared_ptr<View> inputView() const { return nullptr; }
    virtual std::shared_ptr<View> inputAccessoryView() const { return nullptr; }
    void reloadInputViews();
    // The first responder in this subtree, or null.
    View* findFirstResponder();

    // The idiom and size classes of the window this view is in (of the main screen outside one).
    TraitCollection traitCollection() const;

    // --- the controller whose view this is (set by the controller)
    ViewController* viewController() const { return viewController_; }
    void setViewController(ViewController* controller) { viewController_ = controller; }

    // The shared pointer that owns this view.
    std::shared_ptr<View> sharedView() { return shared_from_this(); }

    // A gesture recognizer took over the touch this view was tracking: forget it without acting.
    virtual void touchesCancelled() {}

    // The first responder moved with its superview to another place in the same window (it stays
    // the first responder; editors take the keyboard focus back here).
    virtual void firstResponderDidMove() {}
    // Whether such a move is under way (editors ignore the focus they lose meanwhile).
    static bool isMovingFirstResponder();

protected:
    // Called when the bounds' size changed (after autoresizing the subviews).
    virtual void boundsSizeDidChange(const QSizeF& /*oldSize*/) {}
    // Called on the superview when a subview's frame changed its size.
    virtual void subviewSizeDidChange(View& /*subview*/, const QSizeF& /*oldSize*/) {}
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void attach(std::shared_ptr<View> view, qsizetype index);
    void placeWidget();
    void placeSubviewWidgets();
    void applyAutoresizing(const QSizeF& oldSize, const QSizeF& newSize);
    void notifyMovedToWindow();
    void notifyTintChanged();

    QRectF frame_;
    QPointF boundsOrigin_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    QBrush background_;
    QColor borderColor_;
    QColor tint_;
    double alpha_ = 1.0;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    unsigned autoresizingMask_ = AutoresizingNone;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    QTransform transform_;
    ViewController* viewController_ = nullptr;
    int tag_ = 0;
    bool hidden_ = false;
    bool userInteraction_ = true;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool layoutPosted_ = false;
};

// The system blue of controls and bar items.
QColor systemTintColor();

// A turn of `radians` about the vertical axis seen with the perspective `m34` (the entry of a
// homogeneous 4 x 4 transform that makes depth shrink or grow what is drawn; 1/500 looks strong,
// 1/1000 mild), flattened onto the screen: points (x, y) relative to the centre go to
// (x cos a, y) / (1 - m34 x sin a).
QTransform perspectiveRotationAboutY(double radians, double m34);

} // namespace ui
