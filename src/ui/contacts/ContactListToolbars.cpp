/*
 * Builds the items of the contact list's two bottom toolbars and runs what their buttons start.
 * Items are created at the first request and then kept, so later calls return the same objects,
 * while the multi-selection bar is spaced again on each request. The list, the rows and the
 * selection are held weakly and locked at each use, so an action whose objects are gone ends early
 * or does less. The multi-selection actions turn selected index paths into stored contacts, hand
 * them on or delete them, and then call endEditToolBar to leave selection mode.
 */
#include "ui/contacts/ContactListToolbars.h"

#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "ui/contacts/ContactShareActivities.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/MultiSelect.h"
#include "ui/toolkit/PopoverControllerDelegate.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- browsing

ContactFolderToolbarController::ContactFolderToolbarController(QString accountId, QString folderId,
                                                               ContactScreenServicesPtr services)
    : accountId_(std::move(accountId))
    , folderId_(std::move(folderId))
    , services_(std::move(services)) {}

// The item is kept after the first call because toolbarItems measures this same object's view and
// places it in the bar.
const std::shared_ptr<ui::BarButtonItem>& ContactFolderToolbarController::newButton() {
    if (!newButton_) {
        newButton_ = BarButtonItemUtils::addButton(guarded([this] { newContact(); }));
        AccessibilityUtils::makeAccessibleWithAccessibilityLabel(*newButton_, fnd::localized(u"Add contact"));
        newButton_->setAccessibilityIdentifier(u"addNewContactIdentifier"_s);
    }
    return newButton_;
}

const ui::BarButtonItems& ContactFolderToolbarController::toolbarItems() {
    if (items_.empty()) {
        const auto& add = newButton();
        // The fixed space at the leading end copies this width, so both ends take equal room and
        // the status line sits in the middle. An add item without a custom view counts as 44 wide.
        const double width = add->customView() ? add->customView()->frame().width() : 44;
        BarButtonItemUtils::alignTrailing(*add);
        items_ = {BarButtonItemUtils::fixedWidth(width), BarButtonItemUtils::spacer(), statusLabel(),
                  BarButtonItemUtils::spacer(), add};
    }
    return items_;
}

void ContactFolderToolbarController::newContact() {
    // The lock also keeps the list alive to the end of the method, which matters because presenter
    // below is a plain pointer.
    const auto list = viewController_.lock();
    if (!list)
        return;
    auto contactView = std::make_shared<ContactViewController>(services_);
    contactView->setTitle(fnd::localized(u"New Contact"));
    // Save and Cancel get the same added action, and it only dismisses the sheet. Storing the
    // contact is not done here.
    const auto close = guarded([this] { dismissContactViewController(); });
    contactView->saveButton().addSecondaryTarget(list, u"dismissContactViewController"_s, close);
    contactView->cancelButton().addSecondaryTarget(list, u"dismissContactViewController"_s, close);
    auto navigation = std::make_shared<AppNavigationController>(contactView);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    // On an iPad the navigation controller presents the sheet if the list is inside one; otherwise
    // the list presents it.
    ui::ViewController* presenter = list.get();
    if (DeviceUtils::iPad() && list->navigationController())
        presenter = list->navigationController();
    presenter->presentViewController(navigation, true);
    contactView->editNewContact(accountId_, folderId_);
    navigation->navigationBar()->setTranslucent(false);
    // This weak reference does not keep the screen alive, so presentedContactViewController()
    // gives null once the screen is released.
    presented_ = contactView;
}

void ContactFolderToolbarController::dismissContactViewController() {
    const auto list = viewController_.lock();
    if (!list)
        return;
    // The navigation controller is used here whenever there is one, on any device, while
    // newContact prefers it only on an iPad. Keep both choices in mind when changing either.
    ui::ViewController* presenter = list->navigationController()
                                        ? static_cast<ui::ViewController*>(list->navigationController())
                                        : list.get();
    presenter->dismissViewControllerAnimated(true);
}

// ---------------------------------------------------------------- multi-selection

ContactEditToolbarController::ContactEditToolbarController(ContactScreenServicesPtr services)
    : services_(std::move(services)) {
    // Reads the member because the parameter has already been moved from. The services must not be
    // null.
    setSwitchLock(services_->switchLock);
}

// One Delete item serves both item lists, so a frame set for one list is also the starting frame
// for the other.
const std::shared_ptr<ui::BarButtonItem>& ContactEditToolbarController::deleteButton() {
    if (!deleteButton_)
        deleteButton_ = BarButtonItemUtils::deleteButton(guarded([this] { promptForContactDeletion(); }));
    return deleteButton_;
}

const ui::BarButtonItems& ContactEditToolbarController::toolbarItems() {
    if (items_.empty()) {
        attachButton_ = BarButtonItemUtils::defaultButtonWithTitle(fnd::localized(u"Attach"),
                                                                   guarded([this] { attachToMessage(); }));
        shareButton_ = BarButtonItemUtils::defaultButtonWithTitle(fnd::localized(u"Share"),
                                                                  guarded([this] { share(); }));
        items_ = {deleteButton(), BarButtonItemUtils::flexibleSpace(), attachButton_,
                  BarButtonItemUtils::flexibleSpace(), shareButton_};
    }
    // Runs on every call, not only when the items are built, because the toolbar's size may have
    // changed since the last one.
    setDeleteButtonFrame(items_);
    return items_;
}

const ui::BarButtonItems& ContactEditToolbarController::toolbarItemsWithoutExportAndShareButton() {
    if (withoutExport_.empty())
        withoutExport_ = {deleteButton()};
    setDeleteButtonFrame(withoutExport_);
    return withoutExport_;
}

void ContactEditToolbarController::setDeleteButtonFrame(const ui::BarButtonItems& items) {
    ui::NavigationController* navigation = navigationController();
    const auto view = deleteButton()->customView();
    if (!navigation || !navigation->toolbar())
        return;
    // The frame has to be copied before the resize, which may shrink it. With a width of 60
    // before, an even spacing that gives 50 is put back to 60, while one that gives 80 stays.
    // Without a toolbar nothing is resized.
    const QRectF before = view ? view->frame() : QRectF();
    resizeToEvenlySpaceToolbar(*navigation->toolbar(), items);
    if (view && view->frame().width() < before.width())
        view->setFrame(before);
}

std::vector<store::ManagedObjectID> ContactEditToolbarController::selectedContactObjectIds() const {
    std::vector<store::ManagedObjectID> ids;
    const auto multiSelect = multiSelect_.lock();
    const auto rows = rows_.lock();
    if (!multiSelect || !rows)
        return ids;
    // A selected path that no longer has an object is skipped, so the result can be shorter than
    // the selection. It is empty if the selection or the rows are gone.
    multiSelect->performActionOnSelected([&](const ui::IndexPath& path) {
        if (const auto object = rows->objectAtIndexPath(path))
            ids.push_back(object->objectID());
    });
    return ids;
}

void ContactEditToolbarController::promptForContactDeletion() {
    const auto multiSelect = multiSelect_.lock();
    ui::NavigationController* navigation = navigationController();
    if (!multiSelect || !navigation || multiSelect->selectedCount() == 0)
        return;
    const QString title = multiSelect->selectedCount() == 1 ? fnd::localized(u"Delete Contact")
                                                            : fnd::localized(u"Delete Contacts");
    // The Delete button is passed as the anchor only when sheets show in a popover; otherwise the
    // sheet gets a null anchor.
    const bool popover = NavigationControllerActionSheets::actionSheetsInPopover(*navigation);
    CustomActionSheet::showDeleteActionSheetFromButton(QString(), popover ? deleteButton().get() : nullptr,
                                                       *navigation->view(), title, guarded([this] {
                                                           if (deleteContact())
                                                               endEditToolBar();
                                                       }));
}

bool ContactEditToolbarController::deleteContact() {
    const auto rows = rows_.lock();
    if (!rows)
        return false;
    // The shown contacts belong to the list's own context, so each is looked up again in this one,
    // through its folder's object ID and its item ID, and deleted there.
    const auto work = ManagedObjectContextUtils::createContext();
    const auto multiSelect = multiSelect_.lock();
    if (multiSelect)
        multiSelect->performActionOnSelected([&](const ui::IndexPath& path) {
            const auto shown = std::dynamic_pointer_cast<ManagedObjectContact>(rows->objectAtIndexPath(path));
            // Without an item ID there is nothing to look the contact up by, so it is passed over.
            // A contact that is no longer found in its folder is passed over too, without counting
            // as a failure.
            if (!shown || shown->itemId().isEmpty())
                return;
            const auto folder = shown->folder();
            const auto mine =
                folder ? std::dynamic_pointer_cast<Folder>(work->objectWithID(folder->objectID())) : nullptr;
            if (const auto contact =
                    mine ? ManagedObjectContact::findContactInFolder(mine, shown->itemId(), work) : nullptr)
                contact->deleteContact();
        });
    // One save covers the whole selection, so a failure is logged and shown once, not per contact.
    // If the list is gone, it is only logged.
    if (const fnd::Status saved = work->save(); !saved) {
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                QVariant(saved.error().userInfo()), saved.error().domain(),
                static_cast<long>(saved.error().code()));
        if (const auto list = viewController_.lock()) {
            const QString title = fnd::localized(u"Can't Delete Contacts");
            logUserAlert(title, saved.error().localizedDescription());
            ViewControllerAlertController::presentAlertFromViewController(
                *list, AlertControllerUtils::alertControllerWithCloseActionFromTitle(
                           title, saved.error().localizedDescription()));
        }
        return false;
    }
    // The change is registered only after the save has succeeded. The callback is optional.
    if (services_->registerClientChange)
        services_->registerClientChange();
    return true;
}

void ContactEditToolbarController::share() {
    ui::NavigationController* navigation = navigationController();
    if (!services_->policies->enableContactExport() || !navigation)
        return;
    ui::ViewController* split = navigation->parentViewController();
    // Inside a split view the split controller presents the sheet; otherwise the navigation
    // controller does.
    const std::shared_ptr<ui::ViewController> presenter =
        split && dynamic_cast<ui::SplitViewController*>(split) ? split->shared_from_this()
                                                               : navigation->shared_from_this();
    // The member keeps the sheet alive while it is shown, and the completion handler releases it
    // before selection mode ends.
    shareSheet_ = ContactShareSheet::sheetForContactIDs(selectedContactObjectIds(), presenter, services_);
    shareSheet_->setPopoverAnchor(PopoverControllerDelegate::delegateForBarButtonItem(shareButton_));
    shareSheet_->setCompletionWithItemsHandler(guarded([this] {
        shareSheet_.reset();
        endEditToolBar();
    }));
    shareSheet_->present(*navigation);
}

void ContactEditToolbarController::attachToMessage() {
    const auto ids = selectedContactObjectIds();
    if (!ids.empty() && services_->composer)
        if (ui::NavigationController* navigation = navigationController())
            services_->composer->composeMessageWithContacts(*navigation, ids);
    // Selection mode ends here even if no message was opened, as with an empty selection or no
    // composer.
    endEditToolBar();
}
