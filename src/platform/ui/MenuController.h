// The process-wide edit menu: a list of custom items (title and action) shown after the standard
// "Copy" when a view asks for the menu (its context menu), each offered only when the target's
// canPerformAction agrees. It posts "UIMenuControllerWillShowMenuNotification" before the menu
// shows and "UIMenuControllerDidHideMenuNotification" once it has hidden. Main thread only.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <vector>

class QMenu;
class QWidget;

namespace ui {

inline constexpr auto kMenuControllerWillShowMenuNotification = u"UIMenuControllerWillShowMenuNotification";
inline constexpr auto kMenuControllerDidHideMenuNotification = u"UIMenuControllerDidHideMenuNotification";

struct MenuItem {
    QString title;
    QString action;
};

// What the menu asks its target.
class MenuTarget {
public:
    virtual ~MenuTarget() = default;
    virtual bool canPerformAction(const QString& action) = 0;
    virtual void performAction(const QString& action) = 0;
};

class MenuController {
public:
    static constexpr auto kCopyAction = u"copy:";

    static MenuController& sharedMenuController();

    const std::vector<MenuItem>& menuItems() const { return items_; }
    // Replaces the custom items (they show in this order after "Copy").
    void setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }
    bool hasItemWithTitle(const QString& title) const;
    void addItem(const MenuItem& item);
    // Removes every item with the title.
    void removeItemWithTitle(const QString& title);

    // Shows the menu for `target` at `globalPosition` over `widget` (will-show is posted first).
    void showMenu(QWidget* widget, const QPoint& globalPosition, MenuTarget* target);
    // The same with the standard items a view offers before the custom ones (in this order, each as
    // the target agrees) in place of "Copy" alone: an editor's cut, paste and text styles.
    void showMenu(QWidget* widget, const QPoint& globalPosition, MenuTarget* target,
                  std::vector<MenuItem> standardItems);
    // Shows the menu again where it was last shown.
    void setMenuVisible(bool visible);
    bool isMenuVisible() const;
    // The menu on screen, or null.
    QMenu* visibleMenu() const;

private:
    std::vector<MenuItem> items_;
    QPointer<QMenu> menu_;
    QPointer<QWidget> widget_;
    QPoint position_;
    MenuTarget* target_ = nullptr;
    std::vector<MenuItem> standardItems_;
};

} // namespace ui
