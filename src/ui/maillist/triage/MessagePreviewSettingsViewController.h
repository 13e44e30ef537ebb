// The triage view's gesture settings.
//
// MessagePreviewSettingsViewController ("Fast Sort"): two grouped sections, "GESTURE" with the
// "Swipe Up" and "Swipe Down" rows (each showing its direction's operation, "Move to <folder>" for a
// move) and the "Single Tap To Read" and "Double Tap To Flag" switches, each change stored at once
// in the settings. A swipe row opens MessagePreviewSwipeSettings for its direction.
//
// MessagePreviewSwipeSettings: the operation chooser of one direction: "Delete", "Move to" (with the
// folder's name, a tap on which opens the folder selector) and "Mark as Read", the chosen one ticked.
// Choosing Move without a folder, or again while it is chosen, opens the folder selector; a folder
// stored earlier is offered again after another choice. Every choice goes to the block given.
// Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/TableViewController.h"
#include "ui/maillist/MailListScreens.h"

#include <functional>
#include <memory>

class SwitchCell;
namespace ui {
class TableViewCell;
}

class MessagePreviewSwipeSettings : public ui::TableViewController {
public:
    // Told (code, folder id or empty) of each choice.
    using OperationSelected = std::function<void(qint32 code, const QString& folderId)>;

    MessagePreviewSwipeSettings(const MailListScreens& services, store::ManagedObjectContextPtr context);

    qint32 operation() const { return operation_; }
    // Ticks the row of the code (none for a code outside 1 to 3).
    void setOperation(qint32 code);
    const QString& moveFolderId() const { return moveFolderId_; }
    void setMoveFolderId(const QString& folderId);
    void setOperationSelectedBlock(OperationSelected block) { selected_ = std::move(block); }
    // The display name of the folder with moveFolderId in the logged-on account; empty without one.
    QString folderName() const;
    // The row of the code; null for other codes.
    ui::TableViewCell* cellForOperation(qint32 code);
    // Pushes the folder selector (the current folder highlighted).
    void selectMoveDestinationFolder();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void scaleDynamicType() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<ui::TableViewCell> makeCell(qint32 code);
    void showCheck(qint32 code, bool shown);
    QString loggedOnAccountId() const;

    MailListScreens services_;
    store::ManagedObjectContextPtr context_;
    qint32 operation_ = 0;
    QString moveFolderId_;
    OperationSelected selected_;
    std::shared_ptr<ui::TableViewCell> deleteCell_, moveCell_, markAsReadCell_;
};

class MessagePreviewSettingsViewController : public ui::TableViewController {
public:
    static constexpr auto kSingleTapCellIdentifier = u"kSingleTapCellIdentifier";
    static constexpr auto kDoubleTapCellIdentifier = u"kDoubleTapCellIdentifier";

    MessagePreviewSettingsViewController(const MailListScreens& services,
                                         store::ManagedObjectContextPtr context);

    // The chooser of a direction (0 up, 1 down), set up from the stored values.
    std::shared_ptr<MessagePreviewSwipeSettings> swipeFunctionViewControllerForDirection(qsizetype direction);

    void viewWillAppear(bool animated) override;
    void scaleDynamicType() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<ui::TableViewCell> gestureCell(bool up);
    QString swipeDetail(bool up) const;

    MailListScreens services_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<ui::TableViewCell> swipeUpCell_, swipeDownCell_;
    std::shared_ptr<SwitchCell> singleTapCell_, doubleTapCell_;
};
