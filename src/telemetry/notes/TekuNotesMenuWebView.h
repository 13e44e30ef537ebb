// The message body's web view with the notes items in its edit menu.
//
// EditMenuController is the process-wide edit menu: a list of custom items (title and action) shown
// after the standard "Copy" when a view asks for the menu (its context menu), each offered only when
// the target's canPerformAction agrees. It posts "UIMenuControllerWillShowMenuNotification" before
// the menu shows and "UIMenuControllerDidHideMenuNotification" once it has hidden.
//
// TekuNotesMenuWebView adds "Create note" while its delegate enables the notes items; choosing it
// shows the menu again with "New" and "Add to existing" only (no Copy), which hand the selected text
// to the delegate.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/WebView.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

inline constexpr auto kMenuControllerWillShowMenuNotification = u"UIMenuControllerWillShowMenuNotification";
inline constexpr auto kMenuControllerDidHideMenuNotification = u"UIMenuControllerDidHideMenuNotification";

struct EditMenuItem {
    QString title;
    QString action;
};

// What the menu asks its target.
class EditMenuTarget {
public:
    virtual ~EditMenuTarget() = default;
    virtual bool canPerformAction(const QString& action) = 0;
    virtual void performAction(const QString& action) = 0;
};

class EditMenuController {
public:
    static constexpr auto kCopyAction = u"copy:";

    static EditMenuController& sharedMenuController();

    const std::vector<EditMenuItem>& menuItems() const { return items_; }
    bool hasItemWithTitle(const QString& title) const;
    void addItem(const EditMenuItem& item);
    void removeItemWithTitle(const QString& title);

    // Shows the menu for `target` at `globalPosition` over `widget` (will-show is posted first).
    void showMenu(QWidget* widget, const QPoint& globalPosition, EditMenuTarget* target);
    // Shows the menu again where it was last shown.
    void setMenuVisible(bool visible);
    bool isMenuVisible() const;
    // The menu on screen, or null.
    QMenu* visibleMenu() const { return menu_; }

private:
    std::vector<EditMenuItem> items_;
    QPointer<QMenu> menu_;
    QPointer<QWidget> widget_;
    QPoint position_;
    EditMenuTarget* target_ = nullptr;
};

class TekuNotesWebViewMenuDelegate {
public:
    virtual ~TekuNotesWebViewMenuDelegate() = default;
    virtual bool shouldEnableTekuNotesMenuOptions() = 0;
    virtual bool isCopyAllowed() = 0;
    virtual void createNewNoteWithText(const QString&) {}
    virtual void appendToExistingNotesWithText(const QString&) {}
};

class TekuNotesMenuWebView : public ui::WebView, public EditMenuTarget {
public:
    TekuNotesMenuWebView(const QRectF& frame, std::weak_ptr<TekuNotesWebViewMenuDelegate> menuDelegate);
    ~TekuNotesMenuWebView() override;

    bool showingNotesMenu() const { return showingNotesMenu_; }
    void initializeMenuControllerItems();
    void menuWillShowNotification();
    void menuDidHideNotification();
    void onCreateNoteSelected();
    void onCreateNewNoteSelected();
    void onAppendToExistingNoteSelected();

    bool canPerformAction(const QString& action) override;
    void performAction(const QString& action) override;
    bool canBecomeFirstResponder() const override { return true; }

    static QString createNoteTitle();
    static QString newNoteTitle();
    static QString addToExistingTitle();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::weak_ptr<TekuNotesWebViewMenuDelegate> menuDelegate_;
    bool showingNotesMenu_ = false;
    fnd::ObserverToken willShow_;
    fnd::ObserverToken didHide_;
};
