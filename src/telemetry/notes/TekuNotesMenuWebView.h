// The text web view with the notes items in its edit menu (TekuNotesMenu): its context menu is the
// process-wide edit menu, with "Copy" over a selection when the delegate allows it and the notes
// items while the delegate enables them.
#pragma once

#include "platform/ui/MenuController.h"
#include "platform/ui/WebView.h"
#include "telemetry/notes/TekuNotesMenu.h"

#include <QtCore/QString>
#include <memory>

// The process-wide edit menu is the UI layer's (platform/ui/MenuController), under the names the
// notes code has always used.
inline constexpr auto kMenuControllerWillShowMenuNotification = ui::kMenuControllerWillShowMenuNotification;
inline constexpr auto kMenuControllerDidHideMenuNotification = ui::kMenuControllerDidHideMenuNotification;
using EditMenuItem = ui::MenuItem;
using EditMenuTarget = ui::MenuTarget;
using EditMenuController = ui::MenuController;

class TekuNotesMenuWebView : public ui::WebView, public EditMenuTarget {
public:
    TekuNotesMenuWebView(const QRectF& frame, std::weak_ptr<TekuNotesWebViewMenuDelegate> menuDelegate);
    ~TekuNotesMenuWebView() override;

    bool showingNotesMenu() const { return menu_.showingNotesMenu(); }
    void initializeMenuControllerItems() { menu_.initializeMenuControllerItems(); }
    void menuWillShowNotification() { menu_.menuWillShowNotification(); }
    void menuDidHideNotification() { menu_.menuDidHideNotification(); }
    void onCreateNoteSelected() { menu_.onCreateNoteSelected(); }
    void onCreateNewNoteSelected() { menu_.onCreateNewNoteSelected(); }
    void onAppendToExistingNoteSelected() { menu_.onAppendToExistingNoteSelected(); }

    bool canPerformAction(const QString& action) override { return menu_.canPerformAction(action); }
    void performAction(const QString& action) override { menu_.performAction(action); }
    bool canBecomeFirstResponder() const override { return true; }

    static QString createNoteTitle() { return TekuNotesMenu::createNoteTitle(); }
    static QString newNoteTitle() { return TekuNotesMenu::newNoteTitle(); }
    static QString addToExistingTitle() { return TekuNotesMenu::addToExistingTitle(); }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    TekuNotesMenu menu_;
};
