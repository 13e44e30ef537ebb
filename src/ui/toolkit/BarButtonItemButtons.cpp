/*
 * Connects buttons to the bar items that carry them. A factory makes the button, records the
 * action on it and then attaches an item; attaching moves the action to the item and leaves the
 * button with a forwarder that asks the item at each tap. Image items skip this and bind the
 * action straight to a plain button. The remaining helpers reach through an item to its custom
 * view and do nothing when that view is of another kind.
 */
#include "ui/toolkit/BarButtonItemButtons.h"

#include "ui/toolkit/ProgressViews.h"

ButtonForBarButton::ButtonForBarButton(ui::ButtonType type, const QRectF& frame)
    : ui::Button(type, frame) {}

// The test is for equality, so a mask that combines touch-up-inside with another event counts as
// an ordinary event and is not recorded for the item. The factories here call this before an item
// is attached, and setBarButtonItem later replaces the added action.
int ButtonForBarButton::addItemAction(unsigned events, ItemAction action) {
    const bool upInside = events == ui::ControlEventTouchUpInside;
    if (upInside) {
        upInsideAction_ = action;
        if (auto item = item_.lock())
            item->setAction(action);
    }
    // The item is looked up at tap time, not captured, so an action added before attaching still
    // receives the item attached later.
    const int id = addAction(events, [this, action = std::move(action)](ui::Control&) {
        if (auto item = item_.lock(); item && action)
            action(*item);
    });
    if (upInside)
        upInsideId_ = id;
    return id;
}

// The recorded action overwrites whatever the item held, even when none was recorded, so an owner
// that wants another action sets it after this call. A null item detaches: the forwarder stays but
// finds nothing to run.
void ButtonForBarButton::setBarButtonItem(const std::shared_ptr<ui::BarButtonItem>& item) {
    item_ = item;
    if (item)
        item->setAction(upInsideAction_);
    // An id of 0 means none. If the direct action stayed beside the forwarder, one tap would run
    // it twice.
    if (upInsideId_) {
        removeAction(upInsideId_);
        upInsideId_ = 0;
    }
    // Added once only; attaching a second item reuses the forwarder, since it reads item_ on each
    // tap.
    if (!forwardId_)
        forwardId_ =
            addAction(ui::ControlEventTouchUpInside, [this](ui::Control&) { callActionForBarButton(); });
}

// The locked item and the copied action both live until the call returns, so an action may clear
// or replace itself on the item, or drop the item, while it runs.
void ButtonForBarButton::callActionForBarButton() {
    auto item = item_.lock();
    if (!item)
        return;
    if (auto action = item->action())
        action(*item);
}

void ButtonForBarButton::sizeForTouchGuidelines() {
    ButtonUtils::sizeHeightForTouchGuidelines(*this);
    ButtonUtils::sizeWidthForTouchGuidelines(*this);
}

void BarButtonOverlapText::setImageEdgeInsets(const ui::EdgeInsets& insets) {
    // The qualified call reaches the base version; an unqualified one would recurse. Centring
    // follows because it depends on where the image now sits.
    ui::Button::setImageEdgeInsets(insets);
    ButtonUtils::centerTextInImage(*this);
}

namespace BarButtonItemUtils {

std::shared_ptr<ButtonForBarButton> iconButtonForBarButton(ButtonUtils::IconButtonKind kind,
                                                           ui::BarButtonItem::Action action) {
    auto button = ButtonUtils::iconButton<ButtonForBarButton>(kind, {});
    // Goes through addItemAction so the button records the action; an item attached later takes it
    // from there.
    button->addItemAction(ui::ControlEventTouchUpInside, std::move(action));
    return button;
}

std::shared_ptr<ui::BarButtonItem> addButton(ui::BarButtonItem::Action action) {
    return barButtonItemForButton<ui::BarButtonItem>(
        iconButtonForBarButton(ButtonUtils::IconButtonKind::Add, std::move(action)));
}

std::shared_ptr<ui::BarButtonItem> todayButtonWithTitle(const QString& title,
                                                        ui::BarButtonItem::Action action) {
    // Made as the overlap class, so later changes of the image insets centre the title again, even
    // through a pointer to the base class.
    auto button = ButtonUtils::todayButtonWithTitle<BarButtonOverlapText>(title, {});
    button->addItemAction(ui::ControlEventTouchUpInside, std::move(action));
    return barButtonItemForButton(std::static_pointer_cast<ButtonForBarButton>(button));
}

std::shared_ptr<ui::BarButtonItem> barButtonItemWithImage(const ui::Image& image,
                                                          const ui::Image& pressedImage,
                                                          ui::BarButtonItem::Action action) {
    // Callers must be ready for null here, as there is no image to take a size from.
    if (image.isNull())
        return nullptr;
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setImage(image, ui::ControlStateNormal);
    if (!pressedImage.isNull())
        button->setImage(pressedImage, ui::ControlStateHighlighted);
    // A 24 x 18 image gives a 24 x 18 button at the origin.
    button->setFrame(QRectF(QPointF(0, 0), image.size()));
    auto item = ui::BarButtonItem::withCustomView(button);
    if (action) {
        // The item is the argument, as for every bar item action; held weakly (it owns the button).
        std::weak_ptr<ui::BarButtonItem> weakItem = item;
        // The action is fixed in the button here, so setting another action on the item later does
        // not change what this tap runs.
        button->addAction(ui::ControlEventTouchUpInside,
                          [weakItem, action = std::move(action)](ui::Control&) {
                              if (auto owner = weakItem.lock())
                                  action(*owner);
                          });
    }
    return item;
}

std::shared_ptr<ui::BarButtonItem> activityIndicatorBarButton() {
    auto spinner = std::make_shared<IndeterminateProgressView>(IndeterminateProgressViewStyleNormal);
    spinner->sizeToFit();
    // Spinning starts here and nothing in this function stops it; the owner removes the item or
    // stops the view.
    spinner->startAnimating();
    spinner->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                                 ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    return ui::BarButtonItem::withCustomView(spinner);
}

namespace {
// Null when the item has no custom view or one that is not a button, such as the spinner. The
// pointer is borrowed and lasts only as long as something holds the view, normally the item.
ui::Button* itemButton(ui::BarButtonItem& item) {
    return dynamic_cast<ui::Button*>(item.customView().get());
}
} // namespace

void alignLeading(ui::BarButtonItem& item) {
    if (auto* button = itemButton(item))
        ButtonUtils::alignLeading(*button);
}
void alignMidLeading(ui::BarButtonItem& item) {
    if (auto* button = itemButton(item))
        ButtonUtils::alignMidLeading(*button);
}
void alignTrailing(ui::BarButtonItem& item) {
    if (auto* button = itemButton(item))
        ButtonUtils::alignTrailing(*button);
}
void alignMidTrailing(ui::BarButtonItem& item) {
    if (auto* button = itemButton(item))
        ButtonUtils::alignMidTrailing(*button);
}

void highLighted(ui::BarButtonItem& item, bool highlighted) {
    // Casts to the wider control type, so controls other than buttons take the state too.
    if (auto* control = dynamic_cast<ui::Control*>(item.customView().get()))
        control->setHighlighted(highlighted);
}

void selected(ui::BarButtonItem& item, bool selected) {
    if (auto* control = dynamic_cast<ui::Control*>(item.customView().get()))
        control->setSelected(selected);
}

} // namespace BarButtonItemUtils
