// Bar items whose custom view is a button: icon items, the calendar's today item, image items, the
// busy item, and the helpers that reach an item's button (alignment, highlighted, selected).
//
// An icon item behaves like an ordinary bar item towards its owner: ButtonForBarButton forwards each
// tap to whatever action the item holds at the moment of the tap, with the item as the argument, so
// an owner that later changes or clears the item's action changes or disables what the tap does.
// The item owns its button; the button refers back to the item weakly. BarButtonOverlapText keeps
// its title centred over its image whenever the image moves (the today item's day number).
//
// Factories are templates on the class made, so a subclass gets an instance of itself. Main thread
// only.
#pragma once

#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "ui/toolkit/ButtonUtils.h"

#include <memory>

class ButtonForBarButton : public ui::Button {
public:
    using ItemAction = ui::BarButtonItem::Action;

    explicit ButtonForBarButton(ui::ButtonType type = ui::ButtonType::Custom, const QRectF& frame = {});

    // For exactly touch-up-inside: records the action as the up-inside action and gives it to the
    // attached item; then adds it to the button (run with the attached item; nothing while none is
    // attached). Other events only add it. Returns the id of the button's action.
    int addItemAction(unsigned events, ItemAction action);
    ItemAction upInsideAction() const { return upInsideAction_; }

    std::shared_ptr<ui::BarButtonItem> barButtonItem() const { return item_.lock(); }
    // Stores the item weakly, hands it the recorded up-inside action, drops that action from the
    // button and routes touch-up-inside to callActionForBarButton instead.
    void setBarButtonItem(const std::shared_ptr<ui::BarButtonItem>& item);
    // Runs the item's current action with the item, when the item is alive and has one.
    void callActionForBarButton();
    // At least 44 x 44 points.
    void sizeForTouchGuidelines();

private:
    std::weak_ptr<ui::BarButtonItem> item_;
    ItemAction upInsideAction_;
    int upInsideId_ = 0;
    int forwardId_ = 0;
};

class BarButtonOverlapText : public ButtonForBarButton {
public:
    using ButtonForBarButton::ButtonForBarButton;
    // Sets the insets, then centres the title over the image again (also when the toolkit's
    // alignments move the image).
    void setImageEdgeInsets(const ui::EdgeInsets& insets) override;
};

namespace BarButtonItemUtils {

// Sizes the button to the touch minimum, wraps it in a new item and attaches the item to it.
template <class Item = ui::BarButtonItem>
std::shared_ptr<Item> barButtonItemForButton(const std::shared_ptr<ButtonForBarButton>& button) {
    button->sizeForTouchGuidelines();
    auto item = std::make_shared<Item>();
    item->setCustomView(button);
    button->setBarButtonItem(item);
    return item;
}

// The icon button of the kind as a ButtonForBarButton with the action for touch-up-inside.
std::shared_ptr<ButtonForBarButton> iconButtonForBarButton(ButtonUtils::IconButtonKind kind,
                                                           ui::BarButtonItem::Action action);

// item factory, icon button kind
#define VESQUOR_ICON_BAR_ITEMS(X)                                                                            \
    X(composeButton, NewMessage)                                                                             \
    X(messagePreviewButton, MessagePreview)                                                                  \
    X(trashButton, Trash)                                                                                    \
    X(attachmentButton, Attachment)                                                                          \
    X(markOfflineButton, MarkOffline)                                                                        \
    X(replyButton, Reply)                                                                                    \
    X(flagButton, Flag)                                                                                      \
    X(moveButton, Move)                                                                                      \
    X(documentShareButton, DocumentShare)                                                                    \
    X(folderButton, Menu)                                                                                    \
    X(acceptButton, SelectCheck)                                                                             \
    X(declineButton, SelectX)                                                                                \
    X(tentativeButton, SelectMaybe)                                                                          \
    X(previewViewMinimizeButton, Minimize)                                                                   \
    X(informationButton, Information)

#define VESQUOR_ICON_BAR_ITEM_FACTORY(name, kind)                                                            \
    template <class Item = ui::BarButtonItem> std::shared_ptr<Item> name(ui::BarButtonItem::Action action) { \
        return barButtonItemForButton<Item>(                                                                 \
            iconButtonForBarButton(ButtonUtils::IconButtonKind::kind, std::move(action)));                   \
    }
VESQUOR_ICON_BAR_ITEMS(VESQUOR_ICON_BAR_ITEM_FACTORY)
#undef VESQUOR_ICON_BAR_ITEM_FACTORY

// The add icon; always a plain ui::BarButtonItem.
std::shared_ptr<ui::BarButtonItem> addButton(ui::BarButtonItem::Action action);
// The calendar icon with the title (the day number) over it, as a BarButtonOverlapText.
std::shared_ptr<ui::BarButtonItem> todayButtonWithTitle(const QString& title,
                                                        ui::BarButtonItem::Action action);
// A plain custom button of exactly the image's size (no touch minimum) with the pressed image for
// the highlighted state when given; the action runs on touch-up-inside with the item. Null without
// an image; without an action the button has none.
std::shared_ptr<ui::BarButtonItem> barButtonItemWithImage(const ui::Image& image,
                                                          const ui::Image& pressedImage,
                                                          ui::BarButtonItem::Action action);
// An already spinning IndeterminateProgressView (normal style), sized to fit, kept centred.
std::shared_ptr<ui::BarButtonItem> activityIndicatorBarButton();

// The same-named alignment of the item's custom view when it is a button; nothing otherwise.
void alignLeading(ui::BarButtonItem& item);
void alignMidLeading(ui::BarButtonItem& item);
void alignTrailing(ui::BarButtonItem& item);
void alignMidTrailing(ui::BarButtonItem& item);
// The custom view's highlighted or selected state, when it is a control.
void highLighted(ui::BarButtonItem& item, bool highlighted);
void selected(ui::BarButtonItem& item, bool selected);

} // namespace BarButtonItemUtils
