/*
 * Holds the content of bar items and navigation items and tells a listener when it changes. A bar
 * button item keeps its title, image, style and action itself and builds a button only when
 * barView() is first asked for one; from then on its setters copy their values to that button.
 * Changes that may alter the bar also run the callback in changed_, while enabling and colouring
 * act on the views directly. A navigation item just stores what it is given and runs its own
 * callback.
 */
#include "platform/ui/BarItems.h"

#include "platform/ui/Button.h"

namespace ui {

namespace {
// System items are shown as words, apart from Add, which is a plus sign. The two spaces have no
// title and fall through to the empty string.
QString systemItemTitle(BarButtonSystemItem item) {
    switch (item) {
    case BarButtonSystemItem::Done:
        return QStringLiteral("Done");
    case BarButtonSystemItem::Cancel:
        return QStringLiteral("Cancel");
    case BarButtonSystemItem::Edit:
        return QStringLiteral("Edit");
    case BarButtonSystemItem::Save:
        return QStringLiteral("Save");
    case BarButtonSystemItem::Add:
        return QStringLiteral("+");
    case BarButtonSystemItem::Compose:
        return QStringLiteral("Compose");
    case BarButtonSystemItem::Reply:
        return QStringLiteral("Reply");
    case BarButtonSystemItem::Action:
        return QStringLiteral("Share");
    case BarButtonSystemItem::Organize:
        return QStringLiteral("Organize");
    case BarButtonSystemItem::Bookmarks:
        return QStringLiteral("Bookmarks");
    case BarButtonSystemItem::Search:
        return QStringLiteral("Search");
    case BarButtonSystemItem::Refresh:
        return QStringLiteral("Refresh");
    case BarButtonSystemItem::Stop:
        return QStringLiteral("Stop");
    case BarButtonSystemItem::Camera:
        return QStringLiteral("Camera");
    case BarButtonSystemItem::Trash:
        return QStringLiteral("Trash");
    case BarButtonSystemItem::Play:
        return QStringLiteral("Play");
    case BarButtonSystemItem::Pause:
        return QStringLiteral("Pause");
    case BarButtonSystemItem::Rewind:
        return QStringLiteral("Rewind");
    case BarButtonSystemItem::FastForward:
        return QStringLiteral("Forward");
    case BarButtonSystemItem::Undo:
        return QStringLiteral("Undo");
    case BarButtonSystemItem::Redo:
        return QStringLiteral("Redo");
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace:
        break;
    }
    return {};
}
} // namespace

BarButtonItem::~BarButtonItem() = default;

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const QString& title, BarButtonItemStyle style,
                                                        Action action) {
    auto item = std::make_shared<BarButtonItem>();
    // No callback is run while configuring, and refreshButton does nothing yet because the button
    // does not exist.
    item->configure(title, {}, style, std::move(action));
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(const Image& image, BarButtonItemStyle style,
                                                        Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->configure({}, image, style, std::move(action));
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem systemItem, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->configureSystemItem(systemItem, std::move(action));
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(const std::shared_ptr<View>& view) {
    auto item = std::make_shared<BarButtonItem>();
    // Title, image and action keep their defaults: barView() hands out the custom view and does
    // not build a button while one is set.
    item->customView_ = view;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    return withSystemItem(BarButtonSystemItem::FlexibleSpace);
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto item = withSystemItem(BarButtonSystemItem::FixedSpace);
    // Stored directly rather than through setWidth, as a new item has no listener to tell.
    item->width_ = width;
    return item;
}

void BarButtonItem::configure(const QString& title, const Image& image, BarButtonItemStyle style,
                              Action action) {
    title_ = title;
    image_ = image;
    style_ = style;
    action_ = std::move(action);
    refreshButton();
}

void BarButtonItem::configureSystemItem(BarButtonSystemItem item, Action action) {
    systemItem_ = item;
    title_ = systemItemTitle(item);
    // Done is the one system item with a style of its own, which refreshButton shows as a bold
    // font.
    style_ = item == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain;
    action_ = std::move(action);
    refreshButton();
}

void BarButtonItem::setTitle(const QString& title) {
    title_ = title;
    refreshButton();
    notify();
}

void BarButtonItem::setImage(const Image& image) {
    image_ = image;
    refreshButton();
    notify();
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    style_ = style;
    refreshButton();
}

void BarButtonItem::setCustomView(const std::shared_ptr<View>& view) {
    customView_ = view;
    // Only the disabled state is passed on. When the item is enabled, the view keeps whatever
    // state it came with. A null view or one that is not a Control gives a null cast and is
    // skipped.
    if (auto* control = dynamic_cast<Control*>(view.get()); control && !enabled_)
        control->setEnabled(false);
    notify();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Without a button the value just waits in enabled_, and refreshButton applies it once
    // barView() has made one.
    if (button_)
        button_->setEnabled(enabled);
    if (auto* control = dynamic_cast<Control*>(customView_.get()))
        control->setEnabled(enabled);
}

void BarButtonItem::setWidth(double width) {
    // The width is not applied to a view here; the listener is told and can read it when laying
    // out.
    width_ = width;
    notify();
}

void BarButtonItem::setTintColor(const QColor& color) {
    tint_ = color;
    if (button_)
        button_->setTintColor(color);
}

void BarButtonItem::setAccessibilityIdentifier(const QString& identifier) {
    accessibilityIdentifier_ = identifier;
    if (button_)
        button_->setAccessibilityIdentifier(identifier);
    // A custom view (the drawn toolbar buttons) takes the item's identifier too.
    if (customView_)
        customView_->setAccessibilityIdentifier(identifier);
}

void BarButtonItem::setTitleTextAttributes(const TextAttributes& attributes) {
    titleAttributes_ = attributes;
    refreshButton();
}

void BarButtonItem::trigger() {
    if (!enabled_ || !action_)
        return;
    // The action may drop the last outside reference to this item, so one is held until it
    // returns. This needs the item to be owned by a shared_ptr, as the factory functions ensure.
    auto keep = shared_from_this();
    // Run from a copy, because an action that reconfigures the item would otherwise destroy the
    // function while it is running.
    auto action = action_;
    action(*this);
}

std::shared_ptr<View> BarButtonItem::barView() {
    // A custom view comes first, even for a space item; a space without one has no view, so
    // callers must expect null.
    if (customView_)
        return customView_;
    if (isSpace())
        return nullptr;
    // Built once and kept, so later calls return the same button.
    if (!button_) {
        button_ = std::make_shared<Button>(ButtonType::System);
        // The item owns the button and the button owns this handler; a strong reference here would
        // form a cycle and keep both alive. A tap after the item has gone does nothing.
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        button_->addAction(ControlEventTouchUpInside, [weak](Control&) {
            if (auto item = weak.lock())
                item->trigger();
        });
        // Brings the new button up to date with everything that was set before it existed.
        refreshButton();
    }
    return button_;
}

// Copies the whole state each time, so a setter need not know which parts depend on its value.
void BarButtonItem::refreshButton() {
    if (!button_)
        return;
    button_->setTitle(title_);
    button_->setImage(image_);
    // An explicit font wins over the style; otherwise Done gets bold 17 and the other styles
    // regular 17.
    button_->setFont(titleAttributes_.font.value_or(
        style_ == BarButtonItemStyle::Done ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(17)));
    // An invalid colour means none was set, and the button then keeps the colour it has.
    if (titleAttributes_.foregroundColor.isValid())
        button_->setTitleColor(titleAttributes_.foregroundColor);
    if (tint_.isValid())
        button_->setTintColor(tint_);
    button_->setEnabled(enabled_);
    button_->setAccessibilityIdentifier(accessibilityIdentifier_);
    // Last, once the title, image and font that decide the size are in place.
    button_->sizeToFit();
}

void BarButtonItem::notify() {
    if (changed_) {
        // Copied first, so that a listener may replace or clear changed_ while it is being called.
        auto changed = changed_;
        changed();
    }
}

// ---------------------------------------------------------------- NavigationItem

void NavigationItem::setTitle(const QString& title) {
    // Stored before the callback runs, so the listener reads the new value. The callback runs even
    // when the value is unchanged.
    title_ = title;
    notify();
}

void NavigationItem::setTitleView(const std::shared_ptr<View>& view) {
    titleView_ = view;
    notify();
}

// The animation flag is accepted but not used; the items change at once.
void NavigationItem::setLeftBarButtonItems(const BarButtonItems& items, bool) {
    left_ = items;
    notify();
}

void NavigationItem::setLeftBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated) {
    // Null clears the side instead of storing a list with a null item. Going through the list
    // setter gives one notification.
    setLeftBarButtonItems(item ? BarButtonItems{item} : BarButtonItems{}, animated);
}

void NavigationItem::setRightBarButtonItems(const BarButtonItems& items, bool) {
    right_ = items;
    notify();
}

void NavigationItem::setRightBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated) {
    setRightBarButtonItems(item ? BarButtonItems{item} : BarButtonItems{}, animated);
}

void NavigationItem::setBackBarButtonItem(const std::shared_ptr<BarButtonItem>& item) {
    back_ = item;
    notify();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBack_ = hides;
    notify();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool supplement) {
    supplementBack_ = supplement;
    notify();
}

void NavigationItem::notify() {
    if (changed_) {
        // A copy for the same reason as in BarButtonItem::notify: the listener may change changed_
        // during the call.
        auto changed = changed_;
        changed();
    }
}

} // namespace ui
