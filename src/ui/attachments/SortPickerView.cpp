/*
 * Lets the user choose a sort key and a direction on two wheels and reports the pair through a
 * delegate. The view keeps the two chosen rows, which every wheel callback reads back for texts
 * and colours; its controller puts it on screen and animates it as a sheet. setUp() has to run
 * after construction and before any presentation, since it builds the bar and the wheels.
 * Presenting creates a controller, which takes the switch lock and gives it back once the picker
 * is closed. Both Done and Cancel end in the controller's dismissWithCompletion().
 */
#include "ui/attachments/SortPickerView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/WeakAction.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;

namespace {

// The same height as the toolbar's 44 points, so the 162 point wheel area shows a little under
// four rows.
constexpr double kRowHeight = 44;

} // namespace

// ---------------------------------------------------------------- the view

SortPickerView::SortPickerView(const QString& title, std::weak_ptr<SortPickerViewDelegate> delegate,
                               qsizetype sortOption, qsizetype sortOrderOption,
                               std::function<void(bool locked)> switchLock)
    : title_(title)
    , delegate_(std::move(delegate))
    , switchLock_(std::move(switchLock))
    , sortOption_(std::clamp<qsizetype>(sortOption, 0, 2))
    , sortOrderOption_(std::clamp<qsizetype>(sortOrderOption, 0, 1)) {
    // The clamps above keep a stored setting outside the wheels from selecting a missing row: 7
    // becomes 2 (Date), -1 becomes 0 (Size). The wheels themselves wait for setUp(), because
    // shared_from_this() does not work inside a constructor.
    setBackgroundColor(Qt::white);
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
}

void SortPickerView::setUp() {
    toolbar_ = std::make_shared<ui::Toolbar>();
    toolbar_->setFrame(QRectF(0, 0, 320, 44));
    toolbar_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    auto label = BarButtonItemUtils::labelWithString(title_);
    // The font and colours can be set only if the item's custom view really is a label; otherwise
    // the title keeps the look it was made with. sizeToFit() comes last because it measures with
    // the new font.
    if (auto* text = dynamic_cast<ui::Label*>(label->customView().get())) {
        text->setFont(FontUtils::helveticaNeueMediumFixed20());
        text->setTextColor(Qt::black);
        text->setBackgroundColor(Qt::transparent);
        text->setTextAlignment(ui::TextAlignment::Center);
        text->sizeToFit();
    }
    // The bar items hold weak actions, so the toolbar, which this view owns, does not keep the
    // view alive in return.
    auto cancel = ui::BarButtonItem::withSystemItem(
        ui::BarButtonSystemItem::Cancel, ui::weakAction(this, &SortPickerView::pickerCancelClicked));
    auto done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done,
                                                  ui::weakAction(this, &SortPickerView::pickerDoneClicked));
    cancel->setAccessibilityIdentifier(u"sortPickerCancel"_s);
    done->setAccessibilityIdentifier(u"sortPickerDone"_s);
    toolbar_->setItems(
        {cancel, ui::BarButtonItem::flexibleSpace(), label, ui::BarButtonItem::flexibleSpace(), done});
    addSubview(toolbar_);
    picker_ = std::make_shared<ui::PickerView>(QRectF(0, 44, 320, kPickerHeight));
    picker_->setBackgroundColor(Qt::white);
    picker_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    picker_->setAccessibilityIdentifier(u"sortPickerWheels"_s);
    // The view serves as both data source and delegate of its own wheels. Both are set before the
    // reload, which needs the row counts and labels, and the rows are selected after it, once they
    // exist.
    const auto self = std::static_pointer_cast<SortPickerView>(shared_from_this());
    picker_->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
    picker_->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
    addSubview(picker_);
    picker_->reloadAllComponents();
    // Component 0 is the key and component 1 the direction. This is the same numbering that
    // didSelectRow() and viewForRow() use.
    picker_->selectRow(sortOption_, 0, false);
    picker_->selectRow(sortOrderOption_, 1, false);
}

// Row numbers are the values handed to the delegate, so reordering these cases changes the meaning
// of the numbers callers pass in and get back. Any row other than 0 or 1 reads as Date.
QString SortPickerView::sortOptionTitle(qsizetype option) {
    switch (option) {
    case 0:
        return fnd::localized(u"Size"_s);
    case 1:
        return fnd::localized(u"Name"_s);
    default:
        return fnd::localized(u"Date"_s);
    }
}

// Row 0 is not the same direction for each key: it is ascending for size and name, but newest
// first for date. A caller has to read the order together with the key.
QString SortPickerView::sortOrderTitle(qsizetype option, qsizetype order) {
    switch (option) {
    case 0:
        return fnd::localized(order == 0 ? u"Smallest"_s : u"Largest"_s);
    case 1:
        return fnd::localized(order == 0 ? u"A-Z"_s : u"Z-A"_s);
    default:
        return fnd::localized(order == 0 ? u"Newest"_s : u"Oldest"_s);
    }
}

qsizetype SortPickerView::numberOfComponentsInPickerView(ui::PickerView&) {
    return 2;
}

// The counts must match the clamps in the constructor and the cases in the title functions: three
// keys, two directions.
qsizetype SortPickerView::numberOfRowsInComponent(ui::PickerView&, qsizetype component) {
    return component == 0 ? 3 : 2;
}

std::optional<double> SortPickerView::rowHeightForComponent(ui::PickerView&, qsizetype) {
    return kRowHeight;
}

// A reused label may come from another row or an earlier key, so text, font, size and colour are
// all set again. The direction texts depend on sortOption_, which is why a turned key needs the
// right wheel reloaded.
std::shared_ptr<ui::View> SortPickerView::viewForRow(ui::PickerView&, qsizetype row, qsizetype component,
                                                     const std::shared_ptr<ui::View>& reusingView) {
    auto label = std::dynamic_pointer_cast<ui::Label>(reusingView);
    if (!label)
        label = std::make_shared<ui::Label>();
    label->setText(component == 0 ? sortOptionTitle(row) : sortOrderTitle(sortOption_, row));
    label->setFont(FontUtils::helveticaNeueFixed20());
    label->setBackgroundColor(Qt::transparent);
    label->sizeToFit();
    const qsizetype stored = component == 0 ? sortOption_ : sortOrderOption_;
    label->setTextColor(row == stored ? ColorUtils::AppPrimaryActionColor() : QColor(Qt::lightGray));
    return label;
}

// Stores the row first, then refreshes what depends on it. With Size and Largest chosen (0, 1),
// turning the key to Name reloads the right wheel as A-Z and Z-A and leaves row 1, so the choice
// becomes Z-A.
void SortPickerView::didSelectRow(ui::PickerView& pickerView, qsizetype row, qsizetype component) {
    if (component == 1) {
        sortOrderOption_ = row;
    } else {
        sortOption_ = row;
        // sortOption_ must already hold the new key here, because the reload asks viewForRow() for
        // texts and that reads the member, not the argument.
        pickerView.reloadComponent(1);
        colourRows(1);
    }
    colourRows(component);
}

// Recolours the labels the wheel already has instead of reloading it. A row for which the wheel
// returns no label is skipped by the cast; viewForRow() gives it the right colour when it is
// built.
void SortPickerView::colourRows(qsizetype component) {
    const qsizetype stored = component == 0 ? sortOption_ : sortOrderOption_;
    for (qsizetype row = picker_->numberOfRowsInComponent(component) - 1; row >= 0; --row)
        if (auto* label = dynamic_cast<ui::Label*>(picker_->viewForRow(row, component)))
            label->setTextColor(row == stored ? ColorUtils::AppPrimaryActionColor() : QColor(Qt::lightGray));
}

// Stretches both parts to the current width. The wheels start at the toolbar's bottom edge, 44
// with the bar at the top, and end at 206, which is kHeight.
void SortPickerView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double width = bounds().width();
    toolbar_->setFrame(QRectF(toolbar_->frame().topLeft(), QSizeF(width, 44)));
    picker_->setFrame(QRectF(0, toolbar_->frame().bottom(), width, kPickerHeight));
}

// Each presentation gets a fresh controller, replacing the one before, so the sheet or popover
// state starts over. setUp() must have run, as picker_ is used at once.
void SortPickerView::presentPickerViewWithCompletionHandler(std::function<void()> completion,
                                                            ui::ViewController& presenter,
                                                            ui::View& sortButton) {
    picker_->reloadAllComponents();
    controller_ = std::make_shared<SortPickerViewController>(switchLock_);
    controller_->showPickerView(std::static_pointer_cast<SortPickerView>(shared_from_this()),
                                std::move(completion), presenter, sortButton);
}

// Before the first presentation there is no controller, and the completion is then dropped without
// being called.
void SortPickerView::dismissPickerViewWithCompletion(std::function<void()> completion) {
    if (controller_)
        controller_->dismissWithCompletion(std::move(completion));
}

void SortPickerView::pickerCancelClicked() {
    dismissPickerViewWithCompletion({});
}

void SortPickerView::pickerDoneClicked() {
    // The delegate may drop this view: keep it until the dismissal has been asked for.
    const auto keep = shared_from_this();
    // The delegate is held weakly; if it is gone, Done only closes the picker. It is told before
    // the dismissal starts, so it may read the view while the picker is still up.
    if (const auto delegate = delegate_.lock())
        delegate->sortPickerViewDidSelect(*this, sortOption_, sortOrderOption_);
    dismissPickerViewWithCompletion({});
}

// ---------------------------------------------------------------- the controller

void SortPickerViewController::loadView() {
    // The root stays transparent so that the presenting screen shows through the dimming view
    // above it.
    auto root = std::make_shared<ui::View>();
    root->setBackgroundColor(Qt::transparent);
    setView(root);
}

// The sheet's view covers the window, the popover's is the popover's content: the picker follows.
void SortPickerViewController::viewWillLayoutSubviews() {
    // A layout pass can come before showPickerView() has supplied the picker, and layOutAsSheet()
    // uses it without a check.
    if (pickerView_)
        layOutAsSheet();
}

// Passes a state, not a count: false can arrive twice, for instance when a tap closes the popover
// and the owner then asks for a dismissal as well. An empty lock function is allowed.
void SortPickerViewController::setSwitchingPrevented(bool prevented) {
    if (switchLock_)
        switchLock_(prevented);
}

// Builds the view tree, prepares for both forms and presents. Which form is used is settled during
// the presentation, through the delegate callbacks below, so both delegates are set before
// presentViewController().
void SortPickerViewController::showPickerView(const std::shared_ptr<SortPickerView>& pickerView,
                                              std::function<void()> completion, ui::ViewController& presenter,
                                              ui::View& sortButton) {
    pickerView_ = pickerView;
    ui::View* root = view();
    dim_ = std::make_shared<ui::View>();
    // Black at 153 of 255, which is 60 percent opacity.
    dim_->setBackgroundColor(QColor(0, 0, 0, 153));
    dim_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    dim_->setAccessibilityIdentifier(u"sortPickerBackground"_s);
    ui::TapGestureRecognizer::attach(*dim_,
                                     ui::weakAction(this, &SortPickerViewController::dismissPickerView));
    // The dimming view goes in first so that it lies beneath the picker and receives only the taps
    // beside it.
    root->addSubview(dim_);
    root->addSubview(pickerView_);
    if (const ui::Window* window = sortButton.window())
        root->setFrame(window->bounds());
    // Needs the root's frame from the step above, since the picker's frame is worked out from the
    // root's bounds. asSheet_ is still false here, so this first pass lays out the popover form.
    layOutAsSheet();
    setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    const auto popover = popoverPresentationController();
    popover->setSourceView(&sortButton);
    popover->setSourceRect(sortButton.bounds());
    popover->setPermittedArrowDirections(ui::PopoverArrowDirectionUp);
    setPreferredContentSize(QSizeF(320, SortPickerView::kHeight));
    const auto self = std::static_pointer_cast<SortPickerViewController>(shared_from_this());
    popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(self));
    setTransitioningDelegate(std::static_pointer_cast<ui::ViewControllerTransitioningDelegate>(self));
    presenter.presentViewController(self, true, std::move(completion));
    setSwitchingPrevented(true);
}

// Despite its name it lays out both forms, chosen by asSheet_. As a sheet in a root 667 high, the
// picker's top is at 667 - 206 = 461; as popover content it starts at 0 and the dimming view is
// hidden.
void SortPickerViewController::layOutAsSheet() {
    ui::View* root = view();
    const QRectF bounds = root->bounds();
    dim_->setFrame(bounds);
    dim_->setHidden(!asSheet_);
    if (asSheet_)
        pickerView_->setFrame(
            QRectF(0, bounds.height() - SortPickerView::kHeight, bounds.width(), SortPickerView::kHeight));
    else
        pickerView_->setFrame(QRectF(0, 0, bounds.width(), SortPickerView::kHeight));
}

std::optional<ui::ModalPresentationStyle>
SortPickerViewController::adaptivePresentationStyle(ui::PopoverPresentationController&,
                                                    const ui::TraitCollection&) {
    // Asked only where the width is compact: the phone, or a narrow tablet window.
    return ui::ModalPresentationStyle::OverFullScreen;
}

void SortPickerViewController::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController&) {
    setSwitchingPrevented(false);
}

// A style of none means that no adaptation takes place and the popover stays; any other style
// means the sheet.
void SortPickerViewController::presentationControllerWillPresentWithAdaptiveStyle(
    ui::PopoverPresentationController&, ui::ModalPresentationStyle style,
    const ui::PresentationTransitionCoordinator*) {
    asSheet_ = style != ui::kModalPresentationNone;
    layOutAsSheet();
}

// The controller is its own animator for both directions; animateTransition() tells them apart by
// the context's To controller.
std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
SortPickerViewController::animationControllerForPresentedController(ui::ViewController&, ui::ViewController&,
                                                                    ui::ViewController&) {
    return std::static_pointer_cast<ui::ViewControllerAnimatedTransitioning>(
        std::static_pointer_cast<SortPickerViewController>(shared_from_this()));
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
SortPickerViewController::animationControllerForDismissedController(ui::ViewController&) {
    return std::static_pointer_cast<ui::ViewControllerAnimatedTransitioning>(
        std::static_pointer_cast<SortPickerViewController>(shared_from_this()));
}

double SortPickerViewController::transitionDuration(const ui::ViewControllerContextTransitioning* context) {
    return context && context->isAnimated() ? kDuration : 0;
}

// Showing slides the picker up from below the root's edge while the dimming fades in; closing runs
// the same way back. Both branches must end in completeTransition(), or the transition would never
// finish.
void SortPickerViewController::animateTransition(
    const std::shared_ptr<ui::ViewControllerContextTransitioning>& context) {
    const bool presenting = context->viewControllerForKey(ui::TransitionContextKey::To) == this;
    ui::View* root = view();
    const double duration = transitionDuration(context.get());
    if (presenting) {
        if (ui::View* container = context->containerView()) {
            container->addSubview(root->shared_from_this());
            root->setFrame(container->bounds());
        }
        // The resting frame is taken from the sheet layout, so the flag and the layout have to
        // come before reading it. With a root 667 high the picker moves from 667 up to 461.
        asSheet_ = true;
        layOutAsSheet();
        const QRectF shown = pickerView_->frame();
        QRectF hidden = shown;
        hidden.moveTop(root->bounds().height());
        pickerView_->setFrame(hidden);
        dim_->setAlpha(0);
        ui::Animation(duration).alpha(*dim_, 1).frame(*pickerView_, shown).start([context](bool) {
            context->completeTransition(true);
        });
        return;
    }
    QRectF hidden = pickerView_->frame();
    hidden.moveTop(root->bounds().height());
    // The animation's end holds the root only weakly, so a view already released is not removed
    // again, while the transition is still completed.
    std::weak_ptr<ui::View> weakRoot = root->shared_from_this();
    ui::Animation(duration).alpha(*dim_, 0).frame(*pickerView_, hidden).start([context, weakRoot](bool) {
        if (const auto shown = weakRoot.lock())
            shown->removeFromSuperview();
        context->completeTransition(true);
    });
}

// The completion runs before the lock is released, so the shell is still held while it executes.
// With no presenter, as after a popover was tapped away, both happen at once without animation.
void SortPickerViewController::dismissWithCompletion(std::function<void()> completion) {
    // The picker view holds this controller while shown: keep it alive through the dismissal.
    const auto keep = shared_from_this();
    ui::ViewController* presenter = presentingViewController();
    const auto finish = [keep, completion = std::move(completion)] {
        if (completion)
            completion();
        std::static_pointer_cast<SortPickerViewController>(keep)->setSwitchingPrevented(false);
    };
    if (!presenter) {
        finish();
        return;
    }
    presenter->dismissViewControllerAnimated(true, finish);
}

void SortPickerViewController::dismissPickerView() {
    dismissWithCompletion({});
}
