// Bar items: the buttons of navigation bars and toolbars, and the navigation item that holds a
// screen's title and bar buttons.
//
// A bar button item shows its custom view when it has one, else a button the item makes once (its
// title, image or system item, in the bar's tint colour). Disabling an item disables that button,
// and a custom view that is a control. Tapping runs the item's action. Items and navigation items
// tell the bar showing them about changes, which then lays out again. Main thread only.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Button;
class View;

enum class BarButtonSystemItem {
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
    Undo,
    Redo,
};

enum class BarButtonItemStyle { Plain, Bordered, Done };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem() = default;
    virtual ~BarButtonItem();

    static std::shared_ptr<BarButtonItem> withTitle(const QString& title, BarButtonItemStyle style,
                                                    Action action);
    static std::shared_ptr<BarButtonItem> withImage(const Image& image, BarButtonItemStyle style,
                                                    Action action);
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, Action action = {});
    static std::shared_ptr<BarButtonItem> withCustomView(const std::shared_ptr<View>& view);
    // Flexible and fixed spaces of toolbars.
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    // Fills in an item made by a subclass's own factory.
    void configure(const QString& title, const Image& image, BarButtonItemStyle style, Action action);
    void configureSystemItem(BarButtonSystemItem item, Action action);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    const Image& image() const { return image_; }
    void setImage(const Image& image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(const std::shared_ptr<View>& view);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    double width() const { return width_; }
    void setWidth(double width);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    QColor tintColor() const { return tint_; }
    void setTintColor(const QColor& color);
    Action action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    QString accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(const QString& identifier);
    // Text attributes of the made button's title (font, colour) for the normal state.
    void setTitleTextAttributes(const TextAttributes& attributes);

    bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItem::FlexibleSpace; }
    bool isFixedSpace() const { return systemItem_ == BarButtonSystemItem::FixedSpace; }
    bool isSpace() const { return isFlexibleSpace() || isFixedSpace(); }

    // Runs the action (when enabled).
    void trigger();
    // The view a bar shows for the item (null for spaces).
    std::shared_ptr<View> barView();
    // The bar showing the item sets this to hear of changes.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void refreshButton();
    void notify();

    QString title_;
    Image image_;
    std::optional<BarButtonSystemItem> systemItem_;
    std::shared_ptr<View> customView_;
    std::shared_ptr<Button> button_;
    TextAttributes titleAttributes_;
    Action action_;
    std::function<void()> changed_;
    QColor tint_;
    QString accessibilityIdentifier_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    double width_ = 0;
    int tag_ = 0;
    bool enabled_ = true;
};

using BarButtonItems = std::vector<std::shared_ptr<BarButtonItem>>;

class NavigationItem {
public:
    explicit NavigationItem(const QString& title = {})
        : title_(title) {}

    QString title() const { return title_; }
    void setTitle(const QString& title);
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(const std::shared_ptr<View>& view);
    const BarButtonItems& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(const BarButtonItems& items, bool animated = false);
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const {
        return left_.empty() ? nullptr : left_.front();
    }
    void setLeftBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated = false);
    const BarButtonItems& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(const BarButtonItems& items, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
        return right_.empty() ? nullptr : right_.front();
    }
    void setRightBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated = false);
    // The item the next screen's back button shows (its title; null: this item's title, or "Back").
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(const std::shared_ptr<BarButtonItem>& item);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool supplement);

    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void notify();

    QString title_;
    std::shared_ptr<View> titleView_;
    BarButtonItems left_;
    BarButtonItems right_;
    std::shared_ptr<BarButtonItem> back_;
    std::function<void()> changed_;
    bool hidesBack_ = false;
    bool supplementBack_ = false;
};

} // namespace ui
