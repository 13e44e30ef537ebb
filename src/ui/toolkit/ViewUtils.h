// View, controller and geometry helpers the screens share: snapshots, first-responder and subview
// searches, stacking, cross-fades, child controllers, the topmost presented controller, rectangle
// arithmetic and the 44-point touch minimum. Main thread only.
#pragma once

#include "platform/ui/DatePicker.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {
class TapGestureRecognizer;
}

namespace ViewUtils {
// The view and its subviews drawn into an image of its frame size at the main screen's scale.
ui::Image imageForView(ui::View& view);
// The view hierarchy drawn into an image of its bounds size at the screen's scale.
ui::Image snapShot(ui::View& view);
std::shared_ptr<ui::View> transparentView();
std::shared_ptr<ui::View> createSeparatorLineView();
// Adds a white 224/255 view with a zero frame (the caller sets the frame) and returns it.
std::shared_ptr<ui::View> addSeparatorLineAsSubview(ui::View& view);
ui::TapGestureRecognizer* addTapGesture(ui::View& view, std::function<void()> action);
void addSubviewToBack(ui::View& view, const std::shared_ptr<ui::View>& subview);
void removeAllSubViews(ui::View& view);
// Ends editing on the first responder in the hierarchy and returns it (null when none).
ui::View* endEditingReturnFirstResponder(ui::View& view);
// The view itself, else a direct subview, else (depth first) a deeper one that is first responder.
ui::View* findFirstResponder(ui::View& view);
void recursiveResignFirstResponder(ui::View& view);
// A direct subview of kind T first, then the same search in each subview in turn.
template <class T> T* firstSubViewOfKindOfClass(const ui::View& view) {
    for (const auto& subview : view.subviews())
        if (auto* found = dynamic_cast<T*>(subview.get()))
            return found;
    for (const auto& subview : view.subviews())
        if (auto* found = firstSubViewOfKindOfClass<T>(*subview))
            return found;
    return nullptr;
}
// Stacks `top` (content at the top) and `bottom` (content at the bottom) around the view's centre.
void autoResizeStackViewsForCenterWithPadding(ui::View& view, double padding,
                                              const std::shared_ptr<ui::View>& top,
                                              const std::shared_ptr<ui::View>& bottom);
// Shows `visible` and hides `hidden` by a cross-fade of 0.3 s.
void animateCrossFadeToVisibleView(const std::shared_ptr<ui::View>& visible,
                                   const std::shared_ptr<ui::View>& hidden);
} // namespace ViewUtils

namespace ViewControllerUtils {
// The navigation bar's y when it is hidden, its bottom edge otherwise (0 without navigation).
double getNavigationBarBottomEdge(ui::ViewController& controller);
double heightWithoutNavigationBar(ui::ViewController& controller);
// Adds the child, puts its view into `container` (the controller's view when null) with the frame.
void addChildViewController(ui::ViewController& controller, const std::shared_ptr<ui::ViewController>& child,
                            const QRectF& frame, ui::View* container = nullptr);
// The controller itself when it presents nothing; into a plain navigation controller, its last controller.
ui::ViewController* getTopmostViewController(ui::ViewController& controller);
bool isModal(ui::ViewController& controller);
} // namespace ViewControllerUtils

namespace ui {
class NavigationBar;
}

namespace NavigationControllerUtils {
// The controller below the top one, or null.
ui::ViewController* nextToTopViewController(ui::NavigationController& navigation);
} // namespace NavigationControllerUtils

namespace NavigationBarUtils {
// The application's bar: in a popover not translucent over the popover's gradient
// ("img_header_bg-iOS6"); elsewhere no hairline (an empty shadow) over the header gradient,
// "img_header_bg" for the default metrics and "img_header_landscape_bg" for the compact ones.
void styleWithGradientBackground(ui::NavigationBar& bar, bool inPopover);
} // namespace NavigationBarUtils

namespace CGRectHelper {
QRectF centerRectInSize(const QRectF& rect, const QSizeF& size);
QRectF centerRectInWidth(const QRectF& rect, double width);
QRectF centerRectInHeight(const QRectF& rect, double height);
QRectF topFrameWithHeight(double height, const QRectF& viewFrame);
QRectF pushSecondFrameBelowWithHeight(double height, const QRectF& firstFrame);
QRectF internalFrame(const QRectF& rect);
QRectF remainingFrame(const QRectF& whole, const QRectF& last);
// The height argument is not used: the frame takes the view frame's height.
QRectF rightFrameWithHeight(double height, const QRectF& leftFrame, double padding, const QRectF& viewFrame);
// The i-th rectangle becomes the i-th of n equal columns of `rect`; nothing for an empty list.
void fitRectListHorizontallyInRect(const QRectF& rect, const std::vector<QRectF*>& rects);
} // namespace CGRectHelper

namespace DatePickerUtils {
// The picker's height: 162 points where the height is compact (a phone in landscape), else 216.
double defaultHeight(const ui::DatePicker& picker);
} // namespace DatePickerUtils

namespace UIGuidelines {
inline constexpr double kMinimumTouchLength = 44;
// Width and height raised to at least 44 points, the origin kept.
void adjustRectForTouchMinimums(QRectF& rect);
void adjustSizeForTouchMinimums(QSizeF& size);
} // namespace UIGuidelines
