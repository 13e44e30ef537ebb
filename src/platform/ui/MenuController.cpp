#include "platform/ui/MenuController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QtWidgets/QMenu>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace ui {

MenuController& MenuController::sharedMenuController() {
    static auto* controller = new MenuController;
    return *controller;
}

bool MenuController::hasItemWithTitle(const QString& title) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const MenuItem& item) { return item.title == title; });
}

void MenuController::addItem(const MenuItem& item) {
    items_.push_back(item);
}

void MenuController::removeItemWithTitle(const QString& title) {
    std::erase_if(items_, [&](const MenuItem& item) { return item.title == title; });
}

QMenu* MenuController::visibleMenu() const {
    return menu_;
}

bool MenuController::isMenuVisible() const {
    return menu_ && menu_->isVisible();
}

void MenuController::showMenu(QWidget* widget, const QPoint& globalPosition, MenuTarget* target) {
    showMenu(widget, globalPosition, target, {{u"Copy"_s, QString::fromUtf16(kCopyAction)}});
}

void MenuController::showMenu(QWidget* widget, const QPoint& globalPosition, MenuTarget* target,
                              std::vector<MenuItem> standardItems) {
    standardItems_ = std::move(standardItems);
    widget_ = widget;
    position_ = globalPosition;
    target_ = target;
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kMenuControllerWillShowMenuNotification));
    if (menu_) {
        QMenu* old = menu_;
        menu_ = nullptr;
        old->disconnect();
        old->hide();
        old->deleteLater();
    }
    auto* menu = new QMenu(widget);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::vector<MenuItem> shown;
    for (const auto& item : standardItems_)
        if (target && target->canPerformAction(item.action))
            shown.push_back(item);
    for (const auto& item : items_)
        if (target && target->canPerformAction(item.action))
            shown.push_back(item);
    for (const auto& item : shown) {
        QAction* action = menu->addAction(item.title);
        action->setData(item.action);
        QObject::connect(action, &QAction::triggered, menu, [this, action = item.action] {
            if (target_)
                target_->performAction(action);
        });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [] {
        fnd::DispatchQueue::main()->async([] {
            fnd::NotificationCenter::defaultCenter().post(
                QString::fromUtf16(kMenuControllerDidHideMenuNotification));
        });
    });
    menu_ = menu;
    menu->popup(globalPosition);
}

void MenuController::setMenuVisible(bool visible) {
    if (visible) {
        if (widget_)
            showMenu(widget_, position_, target_, standardItems_);
    } else if (menu_) {
        menu_->hide();
    }
}

} // namespace ui
