/*
 * Shows a titled list of actions, either as a sheet sliding up inside a host view or as a popover,
 * and runs the chosen action's handler. Sections and actions are added first; a show method then
 * assembles title, table and layout, with the sheet acting as the table's data source and
 * delegate. A row tap, the cancel button and a tap on the dim all end in
 * removeActionSheetWithAction(), which restores keyboard focus, dismisses and times the handler.
 * popover_ and hostingView_ tell which form is in use and steer the layout.
 */
#include "ui/toolkit/CustomActionSheet.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/PopoverControllerDelegate.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/ViewUtils.h"

#include <QtCore/QVariantAnimation>
#include <limits>

namespace {

// The layout and the button's initial frame both use this height, so the two stay in step.
constexpr double kActionSheetCancelHeight = 54;
constexpr double kActionSheetPopoverWidth = 320;
// In seconds; slide() multiplies it by 1000 for Qt, giving 300 ms.
constexpr double kActionSheetDuration = 0.3;
constexpr auto kActionSheetKeyboardWillShow = u"UIKeyboardWillShowNotification";

// One delegate shared by all sheets, created empty on first use. It may be null, so callers test
// it before use. The shared pointer keeps the delegate alive until another one is set.
std::shared_ptr<ActionSheetEventDelegate>& actionSheetEventDelegate() {
    static std::shared_ptr<ActionSheetEventDelegate> delegate;
    return delegate;
}

// The bottom inset is chosen so that a one-line title is 44 high in total: with a line height of
// 14 it is 44 - 14 - 16 = 14, and 16 + 14 + 14 = 44. Each further line adds to that.
ui::EdgeInsets actionSheetTitleInsets(const ui::Font& font) {
    return ui::EdgeInsets{16, 16, 44 - font.lineHeight() - 16, 16};
}

// The cancel button's 1-point line along its top edge, inset 16 at both ends.
class ActionSheetCancelLine : public ui::View {
public:
    using ui::View::View;
};

// Builds a sheet with a single destructive action for the three delete confirmations. The block is
// copied into the handler, so it outlives this call, and an empty block is allowed: the row then
// only closes the sheet.
std::shared_ptr<CustomActionSheet> makeDeleteSheet(const QString& title, const QString& deleteTitle,
                                                   std::function<void()> deleteBlock) {
    auto sheet = CustomActionSheet::alertControllerWithTitle(title, QString());
    auto action = CustomActionSheetAction::actionWithTitle(
        deleteTitle, CustomActionSheetAction::StyleDestructive, [deleteBlock](CustomActionSheetAction&) {
            if (deleteBlock)
                deleteBlock();
        });
    sheet->addAction(action);
    return sheet;
}

} // namespace

QColor ActionSheetColors::ActionSheetSeparatorColor() {
    return QColor::fromRgbF(200 / 255.0, 199 / 255.0, 204 / 255.0, 1);
}

// Leaves the sheet usable at once: section "0" exists without a label, so actions for section 0
// have a place even if no section is ever added. The four action colours are starting values that
// can be replaced before the rows and the cancel button are made.
CustomActionSheet::CustomActionSheet()
    : ui::View(QRectF()) {
    defaultActionColor = ColorUtils::AppPrimaryActionColor();
    destructiveActionColor = QColor(255, 0, 0);
    cancelActionColor = ColorUtils::AppPrimaryActionColor();
    disabledActionColor = ColorUtils::AppDisabledActionColor();
    setBackgroundColor(ColorUtils::transparentBlack());
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    setAccessibilityIdentifier(QStringLiteral("customActionSheet"));
    // The tap on the dim: only presses outside the content (those on the sheet itself) count.
    ui::TapGestureRecognizer::attach(*this, [this](ui::TapGestureRecognizer& tap) {
        // The recogniser sits on the whole sheet, so a tap within the content reaches it too and
        // must not cancel.
        if (content_ && content_->frame().contains(tap.locationInView()))
            return;
        cancelActionSheet();
    });
    // The callback holds a plain this pointer, so the registration must not outlive the sheet; the
    // destructor ends it.
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, QString::fromUtf16(ui::kContentSizeCategoryDidChangeNotification), nullptr,
        [this](const fnd::Notification&) { scaleDynamicType(); });
    sectionKeys_ << QStringLiteral("0");
    sectionLabels_.insert(QStringLiteral("0"), QString());
    sectionData_.insert(QStringLiteral("0"), {});
}

CustomActionSheet::~CustomActionSheet() {
    // Removes whatever is still registered for this sheet, including the keyboard observer if the
    // sheet is destroyed without having been dismissed.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

// Gives a shared pointer to this sheet. Methods that run handlers or dismiss hold one in a local,
// so the sheet is not destroyed beneath them if a handler drops the last outside reference.
std::shared_ptr<CustomActionSheet> CustomActionSheet::self() {
    return std::static_pointer_cast<CustomActionSheet>(sharedView());
}

std::shared_ptr<CustomActionSheet> CustomActionSheet::alertControllerWithTitle(const QString& title,
                                                                               const QString& message) {
    auto sheet = std::make_shared<CustomActionSheet>();
    sheet->setTitle(title);
    sheet->setMessage(message);
    return sheet;
}

void CustomActionSheet::setGlobalActionSheetEventDelegate(
    std::shared_ptr<ActionSheetEventDelegate> delegate) {
    actionSheetEventDelegate() = std::move(delegate);
}

std::shared_ptr<ActionSheetEventDelegate> CustomActionSheet::globalActionSheetEventDelegate() {
    return actionSheetEventDelegate();
}

// ---------------------------------------------------------------- parts

void CustomActionSheet::setTitle(const QString& title) {
    title_ = title;
    // Only a null string removes the label. An empty but non-null title keeps it, along with its
    // padding.
    if (title.isNull()) {
        if (titleLabel_)
            titleLabel_->removeFromSuperview();
        titleLabel_.reset();
        return;
    }
    // The label is styled once; later calls only replace its text.
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<PaddedLabel>();
        const ui::Font font = FontUtils::helveticaNeueCaption2();
        titleLabel_->setFont(font);
        titleLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeCaption2));
        titleLabel_->setPadding(actionSheetTitleInsets(font));
        titleLabel_->setTextAlignment(ui::TextAlignment::Center);
        titleLabel_->setTextColor(ColorUtils::AppTitleColor());
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
        titleLabel_->setBackgroundColor(ColorUtils::AppBackgroundColor());
        titleLabel_->setAccessibilityIdentifier(QStringLiteral("actionSheetTitle"));
    }
    titleLabel_->setText(title);
}

ui::View* CustomActionSheet::content() {
    if (!content_) {
        content_ = std::make_shared<ui::View>();
        content_->setAccessibilityIdentifier(QStringLiteral("actionSheetContent"));
    }
    return content_.get();
}

// Creates the table on first use, with this sheet as data source and delegate. It relies on
// self(), so the sheet must already be owned by a shared pointer; the constructor therefore cannot
// call it.
ui::TableView* CustomActionSheet::tableView() {
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(QRectF(), ui::TableViewStyle::Plain);
        // Without bouncing, a table whose rows all fit stays still under a drag.
        tableView_->setBounces(false);
        tableView_->setRowHeight(FontDynamicType::defaultScaledRowHeight());
        tableView_->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
        tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        tableView_->setSeparatorInset(ui::EdgeInsets{});
        tableView_->setBackgroundColor(ColorUtils::AppBackgroundColor());
        tableView_->setAccessibilityIdentifier(QStringLiteral("actionSheetTableIdentifier"));
        auto me = self();
        tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
        tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    }
    return tableView_.get();
}

// Made on first use, and layoutSubviews() reserves room for it from then on. The title colour is
// read only here, so defaultActionColor must be set before the first call.
DynamicTypeButton* CustomActionSheet::cancelButton() {
    if (!cancel_) {
        cancel_ = std::make_shared<DynamicTypeButton>();
        cancel_->setFrame(QRectF(0, 0, kActionSheetPopoverWidth, kActionSheetCancelHeight));
        cancel_->setTitle(fnd::localized(QStringLiteral("Cancel")));
        cancel_->setTitleColor(defaultActionColor);
        cancel_->setBackgroundColor(Qt::white);
        cancel_->setFont(FontUtils::helveticaNeueHeadline1());
        cancel_->setTypeCategory(QString::fromUtf16(DynamicTypeHeadline1));
        cancel_->setAccessibilityIdentifier(QStringLiteral("kActionSheetCancelButtonIdentifier"));
        cancel_->addAction(ui::ControlEventTouchUpInside, [this](ui::Control&) { cancelActionSheet(); });
        // Starts 320 - 32 = 288 wide. The flexible width makes it grow with the button, so the
        // margins of 16 remain on a wider host.
        auto line = std::make_shared<ActionSheetCancelLine>(QRectF(16, 0, kActionSheetPopoverWidth - 32, 1));
        line->setBackgroundColor(ColorUtils::AppDisabledActionColor());
        line->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
        // Touches on the line go through to the button beneath.
        line->setUserInteractionEnabled(false);
        cancel_->addSubview(line);
    }
    return cancel_.get();
}

// ---------------------------------------------------------------- sections and actions

qsizetype CustomActionSheet::addSectionWithLabelText(const QString& label) {
    if (sectionKeys_.size() == 1 && sectionLabels_.value(QStringLiteral("0")).isEmpty()) {
        setDefaultSectionLabelText(label);
        return 0;
    }
    addNewSection(QString::number(sectionKeys_.size()), label);
    return sectionKeys_.size() - 1;
}

void CustomActionSheet::setDefaultSectionLabelText(const QString& label) {
    sectionLabels_.insert(QStringLiteral("0"), label);
}

// The key must be new: a repeated one would be listed twice and its actions replaced by an empty
// list.
void CustomActionSheet::addNewSection(const QString& key, const QString& label) {
    sectionKeys_ << key;
    sectionLabels_.insert(key, label);
    sectionData_.insert(key, {});
}

// Sorts an action by style: cancel actions go to a list of their own and never become rows, the
// others join the section they name. An action whose section has not been added is dropped
// silently, so sections have to come first. Null is ignored.
void CustomActionSheet::addAction(const ActionPtr& action) {
    if (!action)
        return;
    if (action->style == Action::StyleCancel) {
        cancelActions_.push_back(action);
        return;
    }
    auto found = sectionData_.find(sectionKeyForCustomAction(*action));
    if (found != sectionData_.end())
        found->push_back(action);
}

void CustomActionSheet::addCancelAction() {
    // The handler is empty, and runCancelHandlers() skips empty handlers.
    addAction(Action::cancelActionWithHandler({}));
}

// Returns null for a path outside the sections or rows, which the table callbacks treat like a
// disabled action.
CustomActionSheet::ActionPtr
CustomActionSheet::customActionForIndexPath(const ui::IndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= sectionKeys_.size())
        return {};
    // value() returns a temporary; binding it to a const reference keeps it alive until the end of
    // the function.
    const auto& actions = sectionData_.value(sectionKeys_.at(indexPath.section));
    if (indexPath.row < 0 || indexPath.row >= qsizetype(actions.size()))
        return {};
    return actions.at(size_t(indexPath.row));
}

QColor CustomActionSheet::colorForCustomAction(const Action& action) const {
    switch (action.style) {
    case Action::StyleDestructive:
        return destructiveActionColor;
    case Action::StyleCancel:
        return cancelActionColor;
    default:
        return defaultActionColor;
    }
}

QString CustomActionSheet::sectionKeyForCustomAction(const Action& action) {
    // Section keys are the decimal form of their index, so section 1 finds the key "1" made by
    // addSectionWithLabelText().
    return QString::number(action.section);
}

// ---------------------------------------------------------------- layout

double CustomActionSheet::titleHeightForWidth(double width) const {
    if (!titleLabel_)
        return 0;
    const ui::EdgeInsets insets = titleLabel_->padding();
    const QSizeF text = StringUIUtils::sizeForFontAndMaxSize(
        title_, titleLabel_->font(),
        QSizeF(width - insets.left - insets.right, double(std::numeric_limits<float>::max())));
    return text.height() + insets.top + insets.bottom;
}

// The full height of headers and rows before any limit. With three rows in an unlabelled first
// section and one in a labelled second, it is four row heights plus one header. It uses the same
// header heights as the table itself, so the frame fits the rows.
double CustomActionSheet::tableHeight() {
    ui::TableView* table = tableView();
    double height = 0;
    for (qsizetype section = 0; section < sectionKeys_.size(); ++section)
        height += heightForHeaderInSection(*table, section).value_or(0) +
                  double(sectionData_.value(sectionKeys_.at(section)).size()) * table->rowHeight();
    return height;
}

// A popover has a fixed width and the largest height allowed on the screen; its real height
// follows from the content. Otherwise the area is the sheet's own size.
QRectF CustomActionSheet::layoutArea() const {
    if (popover_)
        return QRectF(0, 0, kActionSheetPopoverWidth, ScreenUtils::maxPopoverHeight());
    return QRectF(QPointF(), frame().size());
}

void CustomActionSheet::setFrame(const QRectF& frame) {
    ui::View::setFrame(frame);
    // The table's limit and the content's position depend on the sheet's size, so a resize, such
    // as a rotation, needs a new layout.
    setNeedsLayout();
}

// Stacks title, table and cancel button, and the table alone gives way when space is short. In an
// area 480 high with a title of 44 and a cancel button of 54, the table gets at most 382, less the
// status bar on a phone. If its rows need 220, the content is 318 high.
void CustomActionSheet::layoutSubviews() {
    ui::View::layoutSubviews();
    const QRectF area = layoutArea();
    const double w = area.width();
    const double h = area.height();
    // showInView() creates the cancel button while actionPopOverController() does not, so a
    // popover normally reserves no room for it.
    const double c = cancel_ ? kActionSheetCancelHeight : 0;
    const double t = titleHeightForWidth(w);
    double largest = h - t - c;
    if (DeviceUtils::iPhone())
        largest -= ApplicationUtils::tkStandardStatusBarHeight();
    // The outer max stops the table from getting a negative height when title and button alone
    // fill the area.
    const double b = std::max(0.0, std::min(tableHeight(), largest));
    if (titleLabel_)
        titleLabel_->setFrame(QRectF(0, 0, w, t));
    tableView()->setFrame(QRectF(0, t, w, b));
    if (cancel_)
        cancel_->setFrame(QRectF(0, t + b, w, c));
    const double height = t + b + c;
    // In a host view the content rests on the bottom edge, at 480 - 318 = 162 in the example
    // above; in a popover it starts at the top.
    content()->setFrame(QRectF(0, hostingView_ ? h - height : 0, w, height));
}

void CustomActionSheet::scaleDynamicType() {
    cancelButton()->scaleDynamicType();
    if (titleLabel_)
        titleLabel_->scaleDynamicType();
    // Row and header heights are renewed before the reload, so the table and tableHeight() both
    // work with the new sizes.
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
    setNeedsLayout();
}

// ---------------------------------------------------------------- showing

void CustomActionSheet::prepareForShow() {
    if (auto controller = viewController.lock(); controller && controller->isViewLoaded())
        firstResponder_ = ViewUtils::endEditingReturnFirstResponder(*controller->view());
}

// Editing that starts while the sheet is up is ended again, and that view becomes the one to get
// the focus back.
void CustomActionSheet::keyboardWillShow() {
    if (auto controller = viewController.lock(); controller && controller->isViewLoaded())
        firstResponder_ = ViewUtils::endEditingReturnFirstResponder(*controller->view());
}

void CustomActionSheet::showInView(ui::View& view) {
    auto me = self();
    // The sheet stays invisible until slide() fades it in, so building it is not seen.
    setAlpha(0);
    if (auto delegate = actionSheetEventDelegate())
        delegate->willShowActionSheet(*this);
    prepareForShow();
    // The flag prevents a second registration if the sheet is shown again before it was removed.
    if (!keyboardObserved_) {
        keyboardObserved_ = true;
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, QString::fromUtf16(kActionSheetKeyboardWillShow), nullptr,
            [this](const fnd::Notification&) { keyboardWillShow(); });
    }
    // Must be set before the layout below, because it makes layoutSubviews() place the content at
    // the bottom.
    hostingView_ = &view;
    if (titleLabel_)
        content()->addSubview(titleLabel_);
    content()->addSubview(tableView_ ? tableView_ : tableView()->sharedView());
    content()->addSubview(cancelButton()->sharedView());
    addSubview(content_);
    ui::View::setFrame(view.bounds());
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view.addSubview(me);
    tableView()->reloadData();
    // The slide reads the content's height and top from its frame, so the layout has to be
    // finished before it starts.
    layoutIfNeeded();
    slide(kActionSheetDuration, true, {});
}

// Builds the popover once and returns the same one until it is dismissed; the next call after that
// builds a new one. No cancel button is added here, as a tap outside cancels through
// popoverControllerShouldDismissPopover().
std::shared_ptr<ActionPopOverController> CustomActionSheet::actionPopOverController() {
    if (!popover_) {
        auto controller = std::make_shared<ui::ViewController>();
        viewControllerForPopover_ = controller;
        // Set before the layout, since layoutArea() picks the popover's dimensions by whether
        // popover_ exists.
        popover_ = std::make_shared<ActionPopOverController>(controller);
        if (titleLabel_)
            content()->addSubview(titleLabel_);
        content()->addSubview(tableView()->sharedView());
        addSubview(content_);
        tableView()->reloadData();
        ui::View::setFrame(QRectF(0, 0, kActionSheetPopoverWidth, frame().height()));
        layoutIfNeeded();
        controller->setView(self());
        popover_->setDelegate(std::static_pointer_cast<ui::PopoverControllerDelegate>(self()));
        // The size is taken after the layout and given to both controller and popover, so the
        // popover is just as high as title and table.
        const QSizeF size = content()->frame().size();
        controller->setPreferredContentSize(size);
        popover_->setPopoverContentSize(size);
    }
    return popover_;
}

void CustomActionSheet::showFromBarButtonItem(ui::BarButtonItem& item, bool animated) {
    prepareForShow();
    auto popover = actionPopOverController();
    popover->presentFromBarButtonItem(item, ui::PopoverArrowDirectionAny, animated);
    // Emptied after presenting, so anything put in the list while presenting is dropped and
    // touches outside count as outside.
    popover->setPassthroughViews({});
}

void CustomActionSheet::showFromCenterOfView(ui::View& view, unsigned arrows, bool animated) {
    prepareForShow();
    actionPopOverController()->presentFromRect(view.bounds(), view, arrows, animated);
}

void CustomActionSheet::showFromRect(const QRectF& rect, ui::View& view, unsigned arrows, bool animated) {
    prepareForShow();
    actionPopOverController()->presentFromRect(rect, view, arrows, animated);
}

void CustomActionSheet::showFromIndexPath(const ui::IndexPath& indexPath, ui::TableView& table,
                                          unsigned arrows, bool animated) {
    prepareForShow();
    actionPopOverController()->presentPopoverFromIndexPath(indexPath, table, arrows, animated);
}

// Picks the form from device and anchor. On a tablet the first complete anchor wins: bar button,
// then table with index path, then source view; a table without an index path thus falls through
// to the source view. A phone, or a tablet with no usable anchor, gets the sliding sheet, placed
// in the navigation controller's view if there is one so that it covers the bars too.
void CustomActionSheet::showOver(ui::ViewController& presenter, const ::PopoverControllerDelegate* anchor) {
    viewController = presenter.weak_from_this();
    const bool tablet = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    if (tablet && anchor && anchor->barButtonItem) {
        showFromBarButtonItem(*anchor->barButtonItem, true);
    } else if (tablet && anchor && anchor->tableView() && anchor->indexPath) {
        showFromIndexPath(*anchor->indexPath, *anchor->tableView(), anchor->arrowDirections, true);
    } else if (tablet && anchor && anchor->sourceView()) {
        showFromRect(anchor->sourceRect, *anchor->sourceView(), anchor->arrowDirections, true);
    } else {
        ui::NavigationController* navigation = presenter.navigationController();
        showInView(navigation ? *navigation->view() : *presenter.view());
    }
}

// ---------------------------------------------------------------- removing

void CustomActionSheet::slide(double duration, bool in, std::function<void()> completion) {
    auto me = self();
    const double height = content()->frame().height();
    const double laidOutY = content()->frame().y();
    const double startY = in ? laidOutY + height : laidOutY;
    const double endY = in ? laidOutY : laidOutY + height;
    const double startAlpha = in ? 0 : alpha();
    const double endAlpha = in ? 1 : 0;
    if (slideAnimation_) // a slide still running (in) gives way to the new one (out)
        slideAnimation_->stop();
    auto apply = [this, startY, endY, startAlpha, endAlpha](double p) {
        QRectF frame = content_->frame();
        frame.moveTop(startY + (endY - startY) * p);
        content_->setFrame(frame);
        setAlpha(startAlpha + (endAlpha - startAlpha) * p);
    };
    // Without a duration the end state is set and the completion runs before this call returns.
    if (duration <= 0) {
        apply(1);
        if (completion)
            completion();
        return;
    }
    // Puts the content at its starting position at once, so it does not flash at the final one.
    apply(0);
    auto* animation = new QVariantAnimation(this);
    slideAnimation_ = animation;
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                     [apply](const QVariant& value) { apply(value.toDouble()); });
    // The animation belongs to the sheet as its QObject child; a strong pointer in this connection
    // would have it keep its own parent alive.
    std::weak_ptr<ui::View> weak = me;
    QObject::connect(animation, &QVariantAnimation::finished, this, [weak, apply, completion] {
        if (weak.lock())
            apply(1);
        // Later, outside the animation's own signal: the completion may free the sheet.
        if (completion)
            fnd::DispatchQueue::main()->async(completion);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CustomActionSheet::runCancelHandlers() {
    // Works on a copy, so a handler may add actions without disturbing the loop.
    const auto actions = cancelActions_;
    for (const auto& action : actions)
        if (action->handler)
            action->handler(*action);
}

// The cancel handlers run before the dismissal starts, while the sheet is still in place; the null
// action then means that no row was chosen.
void CustomActionSheet::cancelActionSheet() {
    auto me = self();
    runCancelHandlers();
    removeActionSheetWithAction(nullptr);
}

// Dismisses the sheet and runs the action's handler exactly once. The handler waits for the
// dismissal only if handleAfterDismiss and animateDismiss are both set; otherwise it runs right
// after the dismissal has been started. With a null action there is no handler, a sliding sheet is
// still animated and a popover closes without animation.
void CustomActionSheet::removeActionSheetWithAction(const ActionPtr& action) {
    auto me = self();
    const bool animate = !action || action->animateDismiss;
    const double duration = animate ? kActionSheetDuration : 0;
    auto handlerStep = [action] {
        if (action && action->handler)
            action->handler(*action);
    };
    // The observer has to go before the focus is restored: the returning keyboard would otherwise
    // trigger keyboardWillShow(), which ends editing again.
    if (keyboardObserved_) {
        keyboardObserved_ = false;
        fnd::NotificationCenter::defaultCenter().removeObserver(
            this, QString::fromUtf16(kActionSheetKeyboardWillShow));
    }
    if (auto delegate = actionSheetEventDelegate())
        delegate->willHideActionSheet(*this);
    if ((!action || !action->preventFirstResponder) && firstResponder_)
        firstResponder_->becomeFirstResponder();
    const bool afterDismiss = action && action->handleAfterDismiss && action->animateDismiss;
    // Holding me keeps the sheet alive until the dismissal is over, even if the caller has let go
    // of it.
    auto completion = [me, afterDismiss, handlerStep] {
        if (afterDismiss)
            handlerStep();
        me->removeFromSuperview();
    };
    if (auto popover = popover_) {
        // Cleared before dismissing, so popoverControllerDidDismissPopover() finds nothing to
        // complete a second time; the local pointer keeps the popover alive during the call.
        popover_.reset();
        popover->dismissPopoverAnimated(action && action->animateDismiss, completion);
    } else {
        slide(duration, false, completion);
    }
    if (!afterDismiss)
        handlerStep();
}

// ---------------------------------------------------------------- table

qsizetype CustomActionSheet::numberOfSectionsInTableView(ui::TableView&) {
    return sectionKeys_.size();
}

qsizetype CustomActionSheet::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    if (section < 0 || section >= sectionKeys_.size())
        return 0;
    return qsizetype(sectionData_.value(sectionKeys_.at(section)).size());
}

// Cells are reused, so each property is set on every call, for enabled and disabled rows alike;
// otherwise a row could keep the look of the one it served before. A missing action gives an
// empty, disabled row.
std::shared_ptr<ui::TableViewCell> CustomActionSheet::cellForRowAtIndexPath(ui::TableView& table,
                                                                            const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(QStringLiteral("OptionIdentifier"));
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default,
                                                   QStringLiteral("OptionIdentifier"));
    const ActionPtr action = customActionForIndexPath(indexPath);
    cell->setBackgroundColor(ColorUtils::AppBackgroundColor());
    ui::Label* label = cell->textLabel();
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(FontUtils::helveticaNeueHeadline1());
    label->setText(action ? action->title : QString());
    const bool enabled = action && action->enabled;
    label->setTextColor(enabled ? colorForCustomAction(*action) : disabledActionColor);
    cell->setSelectionStyle(enabled ? ui::TableViewCellSelectionStyle::Default
                                    : ui::TableViewCellSelectionStyle::None);
    cell->setUserInteractionEnabled(enabled);
    return cell;
}

QString CustomActionSheet::titleForHeaderInSection(ui::TableView&, qsizetype section) {
    if (section < 0 || section >= sectionKeys_.size())
        return {};
    return sectionLabels_.value(sectionKeys_.at(section));
}

// Only an unlabelled first section has no header; later sections keep the standard height even
// with an empty label. tableHeight() adds up these values, so a change here alters the sheet's
// size as well.
std::optional<double> CustomActionSheet::heightForHeaderInSection(ui::TableView&, qsizetype section) {
    if (section == 0 && sectionLabels_.value(QStringLiteral("0")).isEmpty())
        return 0.0;
    return TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View> CustomActionSheet::viewForHeaderInSection(ui::TableView& table, qsizetype section) {
    auto header = std::make_shared<TableSectionHeader>(&table, titleForHeaderInSection(table, section));
    // The background the header shows (set before it is displayed).
    if (section == 0 && !popover_ && sectionLabels_.value(QStringLiteral("0")).isEmpty())
        header->setBackgroundColor(ActionSheetColors::ActionSheetSeparatorColor());
    else
        header->setBackgroundColor(table.backgroundColor());
    return header;
}

bool CustomActionSheet::shouldHighlightRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const ActionPtr action = customActionForIndexPath(indexPath);
    return action && action->enabled;
}

// Repeats the enabled check of the highlight callback, so a disabled row can neither light up nor
// close the sheet.
void CustomActionSheet::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const ActionPtr action = customActionForIndexPath(indexPath);
    if (action && action->enabled)
        removeActionSheetWithAction(action);
}

// ---------------------------------------------------------------- popover

bool CustomActionSheet::popoverControllerShouldDismissPopover(ui::PopoverController&) {
    auto me = self();
    runCancelHandlers();
    return true;
}

void CustomActionSheet::popoverControllerDidDismissPopover(ui::PopoverController&) {
    auto me = self();
    // Taking the popover out of the member first lets a completion show the sheet again with a new
    // one, while the local keeps the old one alive until the completion returns.
    auto popover = std::move(popover_);
    popover_.reset();
    if (popover && popover->animationCompletion)
        popover->animationCompletion(true);
}

// ---------------------------------------------------------------- delete confirmations

std::shared_ptr<CustomActionSheet>
CustomActionSheet::showDeleteActionSheetFromButton(const QString& title, ui::BarButtonItem* button,
                                                   ui::View& inView, const QString& deleteTitle,
                                                   std::function<void()> deleteBlock) {
    auto sheet = makeDeleteSheet(title, deleteTitle, std::move(deleteBlock));
    // The focus is recorded here because these sheets have no viewController, so prepareForShow()
    // stores nothing. QPointer turns null if the view is destroyed while the sheet is being shown.
    QPointer<ui::View> responder = ViewUtils::endEditingReturnFirstResponder(inView);
    // Without a button to point at, or on a phone, the sliding sheet is used.
    if (!button || DeviceUtils::iPhone())
        sheet->showInView(inView);
    else
        sheet->showFromBarButtonItem(*button, true);
    sheet->setFirstResponder(responder.data());
    return sheet;
}

std::shared_ptr<CustomActionSheet>
CustomActionSheet::showDeleteActionSheetCenterView(const QString& title, ui::View* centerView,
                                                   ui::View& inView, const QString& deleteTitle,
                                                   unsigned arrows, std::function<void()> deleteBlock) {
    auto sheet = makeDeleteSheet(title, deleteTitle, std::move(deleteBlock));
    QPointer<ui::View> responder = ViewUtils::endEditingReturnFirstResponder(inView);
    // A popover needs a view to point at; without one, and on phones, inView hosts the sliding
    // sheet instead.
    if (!centerView || DeviceUtils::iPhone())
        sheet->showInView(inView);
    else
        sheet->showFromCenterOfView(*centerView, arrows, true);
    sheet->setFirstResponder(responder.data());
    return sheet;
}

std::shared_ptr<CustomActionSheet> CustomActionSheet::showDeleteActionSheetFromIndexPath(
    const QString& title, const std::optional<ui::IndexPath>& indexPath, ui::TableView& tableView,
    const QString& deleteTitle, unsigned arrows, ui::View* containerView, std::function<void()> deleteBlock) {
    auto sheet = makeDeleteSheet(title, deleteTitle, std::move(deleteBlock));
    // Without a container the table itself hosts the sheet and is searched for the focused view.
    ui::View& inView = containerView ? *containerView : static_cast<ui::View&>(tableView);
    QPointer<ui::View> responder = ViewUtils::endEditingReturnFirstResponder(inView);
    // The path is optional; dereferencing it below is allowed only because this test has sent the
    // empty case to the sliding sheet.
    if (!indexPath || DeviceUtils::iPhone())
        sheet->showInView(inView);
    else
        sheet->showFromIndexPath(*indexPath, tableView, arrows, true);
    sheet->setFirstResponder(responder.data());
    return sheet;
}
