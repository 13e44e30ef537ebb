// Edit mode: ticking rows for the bulk toolbar, the bar items meanwhile, Select all and Clear all,
// and the refusals of bulk moves and deletes.
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/maillist/MessageSearchDisplayController.h"
#include "ui/toolkit/OutboxRefusalAlerts.h"
#include "ui/toolkit/SearchBarUtils.h"

namespace {

// In seconds, for fading out and back in alike.
constexpr double kPaneToolbarFade = 0.2;

// The toolbar of the message pane's navigation controller (the tablet); null without one.
ui::View* paneToolbar(const std::shared_ptr<ui::ViewController>& pane) {
    ui::NavigationController* navigation = pane ? pane->navigationController() : nullptr;
    return navigation ? navigation->toolbar() : nullptr;
}

// Changes only the opacity: 0 on entering edit mode, 1 on leaving it. Without a pane or a toolbar,
// nothing happens.
void fadePaneToolbar(const std::shared_ptr<ui::ViewController>& pane, double alpha) {
    if (ui::View* toolbar = paneToolbar(pane))
        ui::Animation(kPaneToolbarFade).alpha(*toolbar, alpha).start();
}

} // namespace

// Whatever is changed here is put back by editToolbarCancel, so a new step in one needs its
// counterpart in the other.
void MessageFolderViewController::editToolbarEdit(EditToolbarController&) {
    MessageFolderEditToolbarController& toolbar = *editToolbarController();
    toolbar.setEditMode(true);
    // No search while rows are being chosen.
    if (search_)
        SearchBarUtils::animateToEnabledState(*search_->searchBar(), false);
    ui::NavigationItem& item = navigationItem();
    // Has to be read before Select all takes its place, or the original button would be lost.
    postEditRestoreLeftButton_ = item.leftBarButtonItem();
    item.setLeftBarButtonItem(toolbar.selectAllButton());
    item.setHidesBackButton(true);
    // No left button means that the back button was in use. Leaving edit mode then puts back a
    // null left item and shows the back button again; with a left button of its own, the back
    // button stays hidden.
    showBackButtonOnRestore_ = postEditRestoreLeftButton_ == nullptr;
    item.setRightBarButtonItem(toolbar.cancelButton());
    if (MultiSelectController* select = multiSelectController()) {
        // The table is attached on first use; later rounds of edit mode find it in place.
        if (!select->tableView())
            select->setTableView(
                std::static_pointer_cast<ui::TableView>(tableViewController()->sharedView()));
        select->setSelectMode(true);
        // Called by hand so that the buttons start out in the state for an empty selection.
        multiSelectNoItemsSelected(*select);
    }
    setToolbarItems(toolbar.toolbarItems(), true);
    fadePaneToolbar(messageViewController_, 0);
    toolbar.disableAllButtons();
    // A swipe would open the sheet for one row while rows are being ticked for the bulk
    // operations.
    if (swipeGesture_)
        swipeGesture_->setEnabled(false);
}

void MessageFolderViewController::editToolbarCancel(EditToolbarController&) {
    fadePaneToolbar(messageViewController_, 1);
    if (search_)
        SearchBarUtils::animateToEnabledState(*search_->searchBar(), true);
    if (multiSelectController_)
        multiSelectController_->setSelectMode(false);
    ui::TableView* table = tableView();
    // True for a drill-down list that has lost its rows, for example when all three messages of a
    // conversation were ticked and deleted. Its bar items are then left alone. The section count
    // is tested first, as section 0 can be asked for its rows only if it exists.
    const bool emptied =
        isDrillDown() && table && (table->numberOfSections() == 0 || table->numberOfRowsInSection(0) == 0);
    MessageFolderEditToolbarController& toolbar = *editToolbarController();
    if (!emptied) {
        ui::NavigationItem& item = navigationItem();
        item.setRightBarButtonItem(toolbar.editButton());
        item.setLeftBarButtonItem(postEditRestoreLeftButton_);
        if (showBackButtonOnRestore_)
            item.setHidesBackButton(false);
        // Lets go of the saved button, so that the next round of edit mode starts without a
        // leftover.
        postEditRestoreLeftButton_.reset();
        updateTitleMessageCount();
        if (const auto& status = statusToolbarController())
            setToolbarItems(status->toolbarItems(), true);
    }
    if (swipeGesture_)
        swipeGesture_->setEnabled(true);
    toolbar.setEditMode(false);
}

void MessageFolderViewController::editToolbarSelectAll(EditToolbarController&) {
    if (MultiSelectController* select = multiSelectController())
        select->selectAll();
    // The left button is a switch between Select all and Clear all, and with every row ticked only
    // clearing makes sense.
    navigationItem().setLeftBarButtonItem(editToolbarController()->clearAllButton());
    updateTitleMessageCount();
}

void MessageFolderViewController::clearEditSelection() {
    if (MultiSelectController* select = multiSelectController())
        select->clearAll();
    const auto& toolbar = editToolbarController();
    // Swaps the button only if Clear all is showing. A call outside edit mode thus leaves the
    // folder's own left button in place.
    if (navigationItem().leftBarButtonItem() == toolbar->clearAllButton())
        navigationItem().setLeftBarButtonItem(toolbar->selectAllButton());
}

void MessageFolderViewController::editToolbarClearAll(EditToolbarController&) {
    clearEditSelection();
    updateTitleMessageCount();
}

void MessageFolderViewController::multiSelectNoItemsSelected(MultiSelectController&) {
    editToolbarController()->disableAllButtons();
}

// Which buttons come on depends on the folder; in the Outbox, for instance, only Delete does.
void MessageFolderViewController::multiSelectHasItemsSelected(MultiSelectController&) {
    editToolbarController()->enableButtonsBasedOnFolderType();
}

void MessageFolderViewController::multiSelectItemSelectedOrDeselected(MultiSelectController& select) {
    if (select.selectedCount() > 0) {
        const auto& toolbar = editToolbarController();
        // Compared with the whole list: with 20 rows, the 20th tick brings up Clear all, and
        // taking one away (19) brings back Select all.
        const bool all = listAdapter_ && select.selectedCount() == listAdapter_->list().count();
        navigationItem().setLeftBarButtonItem(all ? toolbar->clearAllButton() : toolbar->selectAllButton());
    }
    updateTitleMessageCount();
}

// The toolbar has already refused the move when this is called; only the alert is left to show.
void MessageFolderViewController::toolbarControllerDidDenyMoveOperationBasedOnOutboxWithMessageCount(
    quint64 count) {
    OutboxRefusalAlerts::showDidDenyMoveOperationBasedOnOutboxWithMessageCount(*this, count);
}

void MessageFolderViewController::toolbarControllerDidDenyDeleteOperationBasedOnOutboxWithMessageCount(
    quint64 count) {
    OutboxRefusalAlerts::showDidDenyDeleteOperationBasedOnOutboxWithMessageCount(*this, count);
}

// Bulk failures end in the same report as failed changes from a row's sheet.
void MessageFolderViewController::toolbarControllerDidFailToSaveChanges(const fnd::Error& error) {
    reportFailedSave(error);
}
