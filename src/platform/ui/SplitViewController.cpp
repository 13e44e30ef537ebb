/*
 * Places one or two child controllers' views inside a container view and decides how wide the
 * primary one is. Setters only store a value and mark the view for layout; the container's layout
 * pass then calls layoutPanes, which reads the display mode and column width afresh. Changing the
 * children before the view is loaded just records them, and loadView installs them later.
 * References back to the controller from its view and button item are weak, since the controller
 * owns both.
 */
#include "platform/ui/SplitViewController.h"

#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The split view's own view: lays the panes out before the controller hears of the layout.
class SplitContainerView : public View {
public:
    // The controller owns this view, so a strong reference back would keep both alive for good.
    explicit SplitContainerView(std::weak_ptr<ViewController> owner)
        : owner_(std::move(owner)) {}
    // The cast holds because only SplitViewController::loadView makes this view. Once the
    // controller is gone, the lock fails and layout does nothing.
    void layoutSubviews() override {
        if (auto owner = std::static_pointer_cast<SplitViewController>(owner_.lock()))
            owner->layoutPanes();
    }

private:
    std::weak_ptr<ViewController> owner_;
};

} // namespace

SplitViewController::SplitViewController() = default;
SplitViewController::~SplitViewController() = default;

// The controller must be held by a shared_ptr, or weak_from_this is empty and the panes are never
// laid out. The view is set before installPanes, which adds the panes to it. Its black background
// is what shows as the divider.
void SplitViewController::loadView() {
    auto view = std::make_shared<SplitContainerView>(weak_from_this());
    view->setFrame(Screen::mainScreen().bounds());
    view->setBackgroundColor(Qt::black);
    setView(view);
    installPanes();
}

void SplitViewController::setViewControllers(
    const std::vector<std::shared_ptr<ViewController>>& controllers) {
    // Controllers that are in both lists stay children and keep their views in place; only those
    // left out are detached.
    for (const auto& old : panes_) {
        if (std::find(controllers.begin(), controllers.end(), old) != controllers.end())
            continue;
        old->willMoveToParentViewController(nullptr);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        old->removeFromParentViewController();
    }
    panes_.clear();
    // Null entries are skipped and do not count towards the two panes.
    for (const auto& controller : controllers)
        if (controller && panes_.size() < 2)
            panes_.push_back(controller);
    if (isViewLoaded())
        installPanes();
}

// May be called again at any time: a new pane goes through the whole sequence of child, view and
// notification, while a pane that is already a child only has its view put back if it sits
// elsewhere.
void SplitViewController::installPanes() {
    for (const auto& pane : panes_) {
        if (pane->parentViewController() != this) {
            addChildViewController(pane);
            view()->addSubview(pane->sharedView());
            pane->didMoveToParentViewController(this);
        } else if (pane->view()->superview() != view()) {
            view()->addSubview(pane->sharedView());
        }
    }
    view()->setNeedsLayout();
}

// An explicit preference wins over the delegate, which is asked only in Automatic mode. With no
// answer both panes show, and with fewer than two panes there is nothing to hide.
SplitViewDisplayMode SplitViewController::displayMode() const {
    if (panes_.size() < 2)
        return SplitViewDisplayMode::AllVisible;
    if (preferred_ != SplitViewDisplayMode::Automatic)
        return preferred_;
    auto* self = const_cast<SplitViewController*>(this);
    if (auto delegate = delegate_.lock())
        if (auto hide = delegate->shouldHideViewController(*self, *panes_.front(), 1))
            return *hide ? SplitViewDisplayMode::PrimaryHidden : SplitViewDisplayMode::AllVisible;
    return SplitViewDisplayMode::AllVisible;
}

void SplitViewController::setPreferredDisplayMode(SplitViewDisplayMode mode) {
    preferred_ = mode;
    if (isViewLoaded())
        view()->setNeedsLayout();
}

// The item is owned here and holds the action, so the action captures the controller weakly to
// avoid a cycle.
std::shared_ptr<BarButtonItem> SplitViewController::displayModeButtonItem() {
    if (!displayModeItem_) {
        displayModeItem_ = std::make_shared<BarButtonItem>();
        std::weak_ptr<ViewController> weak = weak_from_this();
        displayModeItem_->setAction([weak](BarButtonItem&) {
            auto self = std::static_pointer_cast<SplitViewController>(weak.lock());
            if (!self)
                return;
            std::optional<SplitViewDisplayMode> target;
            if (auto delegate = self->delegate_.lock())
                target = delegate->targetDisplayModeForActionInSplitViewController(*self);
            // The toggle starts from the mode in effect, so under Automatic it reverses what the
            // delegate chose. The result is stored as the preference.
            if (!target)
                target = self->displayMode() == SplitViewDisplayMode::PrimaryHidden
                             ? SplitViewDisplayMode::AllVisible
                             : SplitViewDisplayMode::PrimaryHidden;
            self->setPreferredDisplayMode(*target);
        });
    }
    return displayModeItem_;
}

void SplitViewController::setPrimaryColumnWidth(double width) {
    primaryWidth_ = width;
    if (isViewLoaded())
        view()->setNeedsLayout();
}

// Negative values pass through and mean no fraction, as do NaN and infinity, which become -1.
// Values above 1 are cut to 1.
void SplitViewController::setPreferredPrimaryColumnWidthFraction(double fraction) {
    fraction_ = std::isfinite(fraction) ? std::min(fraction, 1.0) : -1;
    if (isViewLoaded())
        view()->setNeedsLayout();
}

// Negative and non-finite values both become 0, which is no minimum.
void SplitViewController::setMinimumPrimaryColumnWidth(double width) {
    minimumWidth_ = std::isfinite(width) ? std::max(0.0, width) : 0;
    if (isViewLoaded())
        view()->setNeedsLayout();
}

// A non-finite limit becomes -1, which means no limit.
void SplitViewController::setMaximumPrimaryColumnWidth(double width) {
    maximumWidth_ = std::isfinite(width) ? width : -1;
    if (isViewLoaded())
        view()->setNeedsLayout();
}

// The maximum is applied before the minimum, so the minimum wins a conflict, and the split view's
// own width has the last word. In 1000 points, a fraction of 0.4 with maximum 320 and minimum 350
// goes 400, 320, 350; in 300 points the same settings end at 300.
double SplitViewController::primaryColumnWidthForWidth(double width) const {
    double column = fraction_ >= 0 ? fraction_ * width : primaryWidth_;
    if (maximumWidth_ >= 0)
        column = std::min(column, maximumWidth_);
    column = std::max(column, minimumWidth_);
    return std::clamp(column, 0.0, std::max(0.0, width));
}

// Before the view is loaded the main screen's width stands in, so asking for the width does not
// touch view().
double SplitViewController::primaryColumnWidth() const {
    auto* self = const_cast<SplitViewController*>(this);
    const double width =
        isViewLoaded() ? self->view()->bounds().width() : Screen::mainScreen().bounds().width();
    return primaryColumnWidthForWidth(width);
}

bool SplitViewController::isCollapsed() const {
    return Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::Phone;
}

bool SplitViewController::panesRightToLeft() const {
    return Application::sharedApplication().isRightToLeft();
}

// Placing needs a loaded view and at least one pane; other calls return at once.
void SplitViewController::layoutPanes() {
    if (!isViewLoaded() || panes_.empty())
        return;
    const QRectF bounds = view()->bounds();
    if (panes_.size() == 1 || isCollapsed()) {
        // Only the last pane shows: the secondary when collapsed, or the single pane. The hidden
        // one gets the full bounds too.
        for (size_t i = 0; i < panes_.size(); ++i) {
            View* paneView = panes_[i]->view();
            paneView->setHidden(i + 1 != panes_.size());
            paneView->setFrame(bounds);
        }
        return;
    }
    View* primary = panes_[0]->view();
    View* secondary = panes_[1]->view();
    const bool hidden = displayMode() == SplitViewDisplayMode::PrimaryHidden;
    const bool rtl = panesRightToLeft();
    const double width = primaryColumnWidthForWidth(bounds.width());
    primary->setHidden(hidden);
    secondary->setHidden(false);
    // A hidden primary keeps its width and is parked just outside its own edge, at -320 for a
    // 320-point column left to right.
    if (hidden) {
        primary->setFrame(QRectF(rtl ? bounds.width() : -width, 0, width, bounds.height()));
        secondary->setFrame(bounds);
        return;
    }
    const double divider = 1;
    // In 1024 points a 320-point column leaves 703 for the secondary, which starts at 321 left to
    // right. The floor of 0 covers a column that takes the whole width.
    const double detailWidth = std::max(0.0, bounds.width() - width - divider);
    if (rtl) {
        // Counted from the screen's right edge, as the platform does.
        primary->setFrame(QRectF(Screen::mainScreen().bounds().width() - width, 0, width, bounds.height()));
        secondary->setFrame(QRectF(0, 0, detailWidth, bounds.height()));
    } else {
        primary->setFrame(QRectF(0, 0, width, bounds.height()));
        secondary->setFrame(QRectF(width + divider, 0, detailWidth, bounds.height()));
    }
}

} // namespace ui
