// The notes items of a body's edit menu, for any view that shows mail text (the message body's
// Chromium page, the text web view): while the delegate enables them (the notes application is
// there) "Create note" follows "Copy"; choosing it shows the menu again with "New" and "Add to
// existing" only (no Copy), which hand the view's selected text to the delegate. "Copy" is offered
// over a selection when the delegate allows copying. The items are the process-wide edit menu's
// (platform/ui/MenuController): they are made again each time the menu is about to show and the
// notes pair is taken away once it has hidden. Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/MenuController.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

class TekuNotesWebViewMenuDelegate {
public:
    virtual ~TekuNotesWebViewMenuDelegate() = default;
    virtual bool shouldEnableTekuNotesMenuOptions() = 0;
    virtual bool isCopyAllowed() = 0;
    virtual void createNewNoteWithText(const QString&) {}
    virtual void appendToExistingNotesWithText(const QString&) {}
};

class TekuNotesMenu : public ui::MenuTarget {
public:
    // What the menu asks of the view it serves: its selected text, and a copy of that selection.
    struct Page {
        std::function<QString()> selectedText;
        std::function<void()> copy;
    };
    TekuNotesMenu(std::weak_ptr<TekuNotesWebViewMenuDelegate> menuDelegate, Page page);
    ~TekuNotesMenu() override;
    TekuNotesMenu(const TekuNotesMenu&) = delete;
    TekuNotesMenu& operator=(const TekuNotesMenu&) = delete;

    bool showingNotesMenu() const { return showingNotesMenu_; }
    void initializeMenuControllerItems();
    void menuWillShowNotification();
    void menuDidHideNotification();
    void onCreateNoteSelected();
    void onCreateNewNoteSelected();
    void onAppendToExistingNoteSelected();

    bool canPerformAction(const QString& action) override;
    void performAction(const QString& action) override;

    static QString createNoteTitle();
    static QString newNoteTitle();
    static QString addToExistingTitle();

private:
    std::weak_ptr<TekuNotesWebViewMenuDelegate> menuDelegate_;
    Page page_;
    bool showingNotesMenu_ = false;
    fnd::ObserverToken willShow_;
    fnd::ObserverToken didHide_;
};
