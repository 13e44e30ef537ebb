// The two bottom toolbars of the contact list.
//
// ContactFolderToolbarController (browsing): the sync status line centred between a space as wide
// as the "+" button and the "+" button, which opens a new contact in edit-only mode in a page sheet;
// saving or cancelling it closes it.
//
// ContactEditToolbarController (multi-selection): Delete, Attach and Share for the selected
// contacts (Delete alone without the export policy), spaced evenly (Delete never narrower than it
// was). Delete asks once ("Delete Contact" or "Delete Contacts") and deletes in one worker context;
// Share shows the share sheet for the selected contacts; Attach a new message with them as vCards.
// The selected contacts are walked last row first (the multi-selection controller's order).
// Multi-selection ends after each, except when the deletion could not be saved: then the selection
// stays and the failure is shown.
//
// Main thread only.
#pragma once

#include "platform/store/ObjectID.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <memory>
#include <vector>

class ContactShareSheet;
class ContactViewController;
class FetchedListDataSource;
class MultiSelectController;

class ContactFolderToolbarController : public FolderStatusToolbarController {
public:
    ContactFolderToolbarController(QString accountId, QString folderId, ContactScreenServicesPtr services);

    // The screen the new-contact sheet is presented over (the list).
    void setViewController(const std::weak_ptr<ui::ViewController>& controller) {
        viewController_ = controller;
    }
    const ui::BarButtonItems& toolbarItems() override;
    const std::shared_ptr<ui::BarButtonItem>& newButton();

    void newContact();
    void dismissContactViewController();
    // The new-contact screen while it is shown.
    std::shared_ptr<ContactViewController> presentedContactViewController() const {
        return presented_.lock();
    }

private:
    // Actions held by bar items (which may outlive this object) reach it only while it lives.
    template <class Body> auto guarded(Body body) {
        return [alive = std::weak_ptr<bool>(alive_), body](auto&&...) {
            if (alive.lock())
                body();
        };
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QString accountId_;
    QString folderId_;
    ContactScreenServicesPtr services_;
    std::weak_ptr<ui::ViewController> viewController_;
    std::shared_ptr<ui::BarButtonItem> newButton_;
    std::weak_ptr<ContactViewController> presented_;
};

class ContactEditToolbarController : public EditToolbarController {
public:
    explicit ContactEditToolbarController(ContactScreenServicesPtr services);

    void setMultiSelectController(const std::shared_ptr<MultiSelectController>& controller) {
        multiSelect_ = controller;
    }
    void setRows(const std::shared_ptr<FetchedListDataSource>& rows) { rows_ = rows; }
    // The screen the sheets are shown over (the list).
    void setViewController(const std::weak_ptr<ui::ViewController>& controller) {
        viewController_ = controller;
    }

    const std::shared_ptr<ui::BarButtonItem>& deleteButton();
    // Delete, space, Attach, space, Share; and Delete alone.
    const ui::BarButtonItems& toolbarItems() override;
    const ui::BarButtonItems& toolbarItemsWithoutExportAndShareButton();

    std::vector<store::ManagedObjectID> selectedContactObjectIds() const;
    void promptForContactDeletion();
    // True when the deletion was saved.
    bool deleteContact();
    void share();
    void attachToMessage();
    void setDeleteButtonFrame(const ui::BarButtonItems& items);
    const std::shared_ptr<ContactShareSheet>& shareSheet() const { return shareSheet_; }

private:
    template <class Body> auto guarded(Body body) {
        return [alive = std::weak_ptr<bool>(alive_), body](auto&&...) {
            if (alive.lock())
                body();
        };
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ContactScreenServicesPtr services_;
    std::weak_ptr<MultiSelectController> multiSelect_;
    std::weak_ptr<FetchedListDataSource> rows_;
    std::weak_ptr<ui::ViewController> viewController_;
    std::shared_ptr<ui::BarButtonItem> deleteButton_, attachButton_, shareButton_;
    ui::BarButtonItems withoutExport_;
    std::shared_ptr<ContactShareSheet> shareSheet_;
};
