#include "ui/toolkit/ViewUtils.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ViewAnimation.h"

#include <QtGui/QPainter>

namespace {

ui::Image renderViewImage(ui::View& view, const QSizeF& size) {
    const double scale = ui::Screen::mainScreen().scale();
    const QSize pixels = (size * scale).toSize();
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    view.layoutIfNeeded();
    QPainter painter(&image);
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return ui::Image(image, scale);
}

} // namespace

namespace ViewUtils {

ui::Image imageForView(ui::View& view) {
    return renderViewImage(view, view.frame().size());
}

ui::Image snapShot(ui::View& view) {
    return renderViewImage(view, view.bounds().size());
}

std::shared_ptr<ui::View> transparentView() {
    auto view = std::make_shared<ui::View>();
    view->setAlpha(0);
    return view;
}

std::shared_ptr<ui::View> createSeparatorLineView() {
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(ColorUtils::separatorLineColor());
    return view;
}

std::shared_ptr<ui::View> addSeparatorLineAsSubview(ui::View& view) {
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(QColor::fromRgbF(224 / 255.0, 224 / 255.0, 224 / 255.0, 1));
    view.addSubview(line);
    return line;
}

ui::TapGestureRecognizer* addTapGesture(ui::View& view, std::function<void()> action) {
    return ui::TapGestureRecognizer::attach(view, [action = std::move(action)](ui::TapGestureRecognizer&) {
        if (action)
            action();
    });
}

void addSubviewToBack(ui::View& view, const std::shared_ptr<ui::View>& subview) {
    view.addSubview(subview);
    view.sendSubviewToBack(subview.get());
}

void removeAllSubViews(ui::View& view) {
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        subview->removeFromSuperview();
}

ui::View* endEditingReturnFirstResponder(ui::View& view) {
    if (view.isFirstResponder()) {
        view.endEditing(true);
        return &view;
    }
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        if (ui::View* found = endEditingReturnFirstResponder(*subview))
            return found;
    return nullptr;
}

ui::View* findFirstResponder(ui::View& view) {
    if (view.isFirstResponder())
        return &view;
    for (const auto& subview : view.subviews())
        if (subview->isFirstResponder())
            return subview.get();
    for (const auto& subview : view.subviews())
        if (ui::View* found = findFirstResponder(*subview))
            return found;
    return nullptr;
}

void recursiveResignFirstResponder(ui::View& view) {
    if (ui::View* responder = findFirstResponder(view))
        responder->resignFirstResponder();
}

void autoResizeStackViewsForCenterWithPadding(ui::View& view, double padding,
                                              const std::shared_ptr<ui::View>& top,
                                              const std::shared_ptr<ui::View>& bottom) {
    top->setContentMode(ui::ContentMode::Top);
    bottom->setContentMode(ui::ContentMode::Bottom);
    const double stack = top->frame().height() + padding + bottom->frame().height();
    const double y = view.center().y() - stack / 2;
    const unsigned mask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin |
                          ui::AutoresizingFlexibleBottomMargin;
    for (const auto& part : {top, bottom}) {
        part->setFrame(QRectF(0, y, view.frame().width(), stack));
        part->setAutoresizingMask(mask);
        view.addSubview(part);
    }
}

void animateCrossFadeToVisibleView(const std::shared_ptr<ui::View>& visible,
                                   const std::shared_ptr<ui::View>& hidden) {
    visible->setAlpha(0);
    hidden->setAlpha(1);
    visible->setHidden(false);
    hidden->setHidden(false);
    ViewAnimation::animateAlpha(visible, 1, 0.3);
    std::weak_ptr<ui::View> weakHidden = hidden;
    ViewAnimation::animateAlpha(hidden, 0, 0.3, 0, [weakHidden](bool) {
        if (auto view = weakHidden.lock())
            view->setHidden(true);
    });
}

} // namespace ViewUtils

namespace ViewControllerUtils {

double getNavigationBarBottomEdge(ui::ViewController& controller) {
    ui::NavigationController* navigation = controller.navigationController();
    if (!navigation)
        return 0;
    const QRectF bar = navigation->navigationBar()->frame();
    return navigation->isNavigationBarHidden() ? bar.y() : bar.bottom();
}

double heightWithoutNavigationBar(ui::ViewController& controller) {
    const QRectF frame = controller.view()->frame();
    return frame.y() != 0 ? frame.height() : frame.height() - getNavigationBarBottomEdge(controller);
}

void addChildViewController(ui::ViewController& controller, const std::shared_ptr<ui::ViewController>& child,
                            const QRectF& frame, ui::View* container) {
    controller.addChildViewController(child);
    ui::View* childView = child->view();
    childView->removeFromSuperview();
    childView->setFrame(frame);
    (container ? container : controller.view())->addSubview(childView->sharedView());
    child->didMoveToParentViewController(&controller);
}

// What the controller presents; a child presents through its root-most ancestor.
ui::ViewController* presentedThroughAncestors(ui::ViewController& controller) {
    if (ui::ViewController* presented = controller.presentedViewController())
        return presented;
    ui::ViewController* top = &controller;
    while (top->parentViewController())
        top = top->parentViewController();
    return top != &controller ? top->presentedViewController() : nullptr;
}

ui::ViewController* getTopmostViewController(ui::ViewController& controller) {
    ui::ViewController* presented = presentedThroughAncestors(controller);
    if (!presented)
        return &controller;
    if (auto* navigation = dynamic_cast<ui::NavigationController*>(presented);
        navigation && typeid(*navigation) == typeid(ui::NavigationController) &&
        !navigation->viewControllers().empty())
        return getTopmostViewController(*navigation->viewControllers().back());
    return getTopmostViewController(*presented);
}

bool isModal(ui::ViewController& controller) {
    if (controller.isBeingPresented() || controller.presentingViewController())
        return true;
    ui::NavigationController* navigation = controller.navigationController();
    return navigation && (navigation->isBeingPresented() || navigation->presentingViewController());
}

} // namespace ViewControllerUtils

namespace NavigationControllerUtils {

ui::ViewController* nextToTopViewController(ui::NavigationController& navigation) {
    const auto& stack = navigation.viewControllers();
    return stack.size() < 2 ? nullptr : stack[stack.size() - 2].get();
}

} // namespace NavigationControllerUtils

namespace NavigationBarUtils {

void styleWithGradientBackground(ui::NavigationBar& bar, bool inPopover) {
    if (inPopover) {
        bar.setTranslucent(false);
        bar.setBackgroundImage(ui::Image::imageNamed(QStringLiteral("img_header_bg-iOS6")),
                               ui::BarMetrics::Default);
        return;
    }
    bar.setShowsHairline(false);
    bar.setBackgroundImage(ui::Image::imageNamed(QStringLiteral("img_header_bg")), ui::BarMetrics::Default);
    bar.setBackgroundImage(ui::Image::imageNamed(QStringLiteral("img_header_landscape_bg")),
                           ui::BarMetrics::Compact);
}

} // namespace NavigationBarUtils

namespace CGRectHelper {

QRectF centerRectInSize(const QRectF& r, const QSizeF& s) {
    return QRectF(s.width() / 2 - r.width() / 2, s.height() / 2 - r.height() / 2, r.width(), r.height());
}
QRectF centerRectInWidth(const QRectF& r, double w) {
    return QRectF(w / 2 - r.width() / 2, r.y(), r.width(), r.height());
}
QRectF centerRectInHeight(const QRectF& r, double h) {
    return QRectF(r.x(), h / 2 - r.height() / 2, r.width(), r.height());
}
QRectF topFrameWithHeight(double h, const QRectF& v) {
    return QRectF(0, 0, v.width(), h);
}
QRectF pushSecondFrameBelowWithHeight(double h, const QRectF& f) {
    return QRectF(0, f.y() + f.height(), f.width(), h);
}
QRectF internalFrame(const QRectF& r) {
    return QRectF(0, 0, r.width(), r.height());
}
QRectF remainingFrame(const QRectF& t, const QRectF& l) {
    return QRectF(0, l.y() + l.height(), t.width(), t.height() - t.y() - (l.y() + l.height()));
}
QRectF rightFrameWithHeight(double, const QRectF& l, double p, const QRectF& v) {
    return QRectF(l.x() + l.width() + p, 0, v.width() - (l.x() + l.width() + p), v.height());
}
void fitRectListHorizontallyInRect(const QRectF& r, const std::vector<QRectF*>& rects) {
    const auto n = rects.size();
    if (n < 1)
        return;
    const double width = r.width() / double(n);
    for (size_t i = 0; i < n; ++i)
        if (rects[i])
            *rects[i] = QRectF(width * double(i), r.y(), width, r.height());
}

} // namespace CGRectHelper

namespace DatePickerUtils {

double defaultHeight(const ui::DatePicker& picker) {
    return picker.traitCollection().verticalSizeClass == ui::UserInterfaceSizeClass::Compact ? 162 : 216;
}

} // namespace DatePickerUtils

namespace UIGuidelines {

void adjustRectForTouchMinimums(QRectF& rect) {
    rect.setWidth(std::max(rect.width(), kMinimumTouchLength));
    rect.setHeight(std::max(rect.height(), kMinimumTouchLength));
}
void adjustSizeForTouchMinimums(QSizeF& size) {
    size.setWidth(std::max(size.width(), kMinimumTouchLength));
    size.setHeight(std::max(size.height(), kMinimumTouchLength));
}

} // namespace UIGuidelines
