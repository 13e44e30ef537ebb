// The message body's web view with the notes items in its edit menu.
//
// TekuNotesMenuWebView adds "Create note" while its delegate enables the notes items; choosing it
// shows the menu again with "New" and "Add to existing" only (no Copy), which hand the selected text
// to the delegate.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/WebView.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

// The process-wide edit menu is the UI layer's (platform/ui/MenuController), under the names the
// notes code has always used.
inline constexpr auto kMenuControllerWillShowMenuNotification = ui::kMenuControllerWillShowMenuNotification;
inline constexpr auto kMenuControllerDidHideMenuNotification = ui::kMenuControllerDidHideMenuNotification;
using EditMenuItem = ui::MenuItem;
using EditMenuTarget = ui::MenuTarget;
using EditMenuController = ui::MenuController;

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
