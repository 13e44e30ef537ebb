// The VIP strip: the horizontal row of the account's VIPs that the mail list's VIP view shows above
// its messages (in its search bar's header). Tapping a VIP narrows the view to that VIP, the All cell
// widens it to all VIPs, the Add cell opens the contact list as a picker (modal on the phone, a
// popover on the tablet) to add one, a long press lifts a VIP to drag it to another place (the order
// kept in each VIP's orderIndex, saved when the finger lifts), and letting it go outside the strip
// removes it (the contact stays; it loses the "VIP" category on the server once the change is sent).
//
// The strip works in a main-thread context of its own that merges the saves of every other context.
// The choice (all VIPs, or one by its object id) is process-wide, so a strip made later shows the
// same choice; a change of the logged-on user resets it to all. Every change of the drag state is
// queued on the main operation queue as a collection batch, so each one animates before the next
// starts and a queued commit never runs in the middle of an animation.
//
// Failures are told, never passed over: a VIP that cannot be saved is not added (the picker stays
// open with an alert), and a reorder or removal that cannot be saved is undone with an alert.
//
// Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/contacts/SelectSingleContact.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/toolkit/DragCollectionItemGesture.h"

#include <functional>
#include <memory>
#include <optional>

class AnimationOperation;
class RotatablePopoverController;
class VIPContactBarGridLayout;
class TKUserManager;
class VIPContactFetchController;
namespace fnd {
class Operation;
}

class VIPContactBarViewController : public ui::ViewController,
                                    public VipContactStrip,
                                    public ui::CollectionViewDataSource,
                                    public ui::CollectionViewDelegate,
                                    public DragCollectionItemProtocol,
                                    public SelectSingleContact,
                                    public FetchResultCellDelegate,
                                    public FetchResultsCellInsertDeleteDelegate,
                                    public ui::PopoverControllerDelegate {
public:
    using SelectedAll = std::function<void()>;
    using SelectedOne = std::function<void(const std::shared_ptr<ManagedVIPContact>& vip)>;

    static constexpr qsizetype kAllSection = 0;
    static constexpr qsizetype kVipSection = 1;
    static constexpr qsizetype kAddSection = 2;
    static constexpr auto kCollectionViewIdentifier = u"vipContactBarCollectionView";

    // The strip of the account's VIPs; the host hears the choice through the two callbacks (the VIP
    // is the strip's row: the host reads it again in its own context by its object id).
    // The picker lists the contacts of the logged-on account (`loggedOnAccountId`; the strip's own
    // account when it gives none) and opens the contacts area's screens with `services`.
    VIPContactBarViewController(QString accountId, ContactScreenServicesPtr services, SelectedAll selectedAll,
                                SelectedOne selectedOne, std::function<QString()> loggedOnAccountId = {});
    ~VIPContactBarViewController() override;

    // The maker the application gives the mail list: the strip of the list's account (the logged-on
    // one's when the list has none), with the contacts area's services of the moment it is made.
    static std::function<
        std::shared_ptr<VipContactStrip>(const std::shared_ptr<TKExchangeAccount>&, std::function<void()>,
                                         std::function<void(const std::shared_ptr<ManagedVIPContact>&)>)>
    makerForMailList(std::function<ContactScreenServicesPtr()> services,
                     std::function<QString()> loggedOnAccountId);

    // The process-wide choice back to all VIPs (as a change of the logged-on user does).
    static void resetSelection();
    // A change of the user manager's logged-on user resets the choice from now on (the application's
    // composition asks it once).
    static void resetSelectionOnUserChanges(TKUserManager& users);

    // ---- VipContactStrip
    std::shared_ptr<ui::ViewController> viewController() override;
    double contentHeight() const override;
    bool selectAllContacts() const override;
    std::shared_ptr<ManagedVIPContact> selectedVipContact() const override;
    void selectContactAndAddVipContactFromView(ui::View& view) override;
    void presentVipContactFromView(const std::shared_ptr<ManagedVIPContact>& contact,
                                   ui::View& view) override;
    void setSuperScrollView(ui::ScrollView* scrollView) override;
    void scaleDynamicType() override;

    // Opens the picker; without a view the tablet's popover points at the Add cell.
    void selectContactAndAddVipContact(ui::View* view);
    void dismissContactViewController();

    // ---- Parts
    const store::ManagedObjectContextPtr& managedObjectContext() const { return context_; }
    ui::CollectionView* collectionView() const { return collectionView_.get(); }
    VIPContactBarGridLayout& vipContactBarGridLayout() const { return *layout_; }
    VIPContactFetchController* vipContactFetchController();
    DragCollectionItemGesture& dragGesture();
    // The open picker's navigation (null when closed).
    const std::shared_ptr<ui::ViewController>& picker() const { return picker_; }
    RotatablePopoverController* selectContactPopover() const { return popover_.get(); }

    // ---- Screen
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    // ---- Collection view
    qsizetype numberOfSectionsInCollectionView(ui::CollectionView& view) override;
    qsizetype numberOfItemsInSection(ui::CollectionView& view, qsizetype section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& indexPath) override;
    bool shouldSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;

    // ---- Picker
    std::optional<SelectSingleContactRefusal>
    onContactSelected(const std::shared_ptr<ManagedObjectContact>& contact) override;
    void onUserCancelContactSelection() override;
    void popoverControllerDidDismissPopover(ui::PopoverController& popover) override;

    // ---- List changes
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate& controller) override;
    void reloadData(FetchResultsItemsViewInsertDeleteMove* itemsView,
                    FetchResultsControllerAndDelegate& controller) override;
    unsigned implementedCallbacks() const override;
    void didDeleteObject(const store::ManagedObjectPtr& object, Controller& controller) override;

    // ---- Drag
    ui::IndexPath startDraggingIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;
    bool moveDataAtIndexPath(ui::CollectionView& view, const ui::IndexPath& from,
                             const ui::IndexPath& to) override;
    void dragStoppedForCollectionView(ui::CollectionView& view) override;
    bool shouldStartDraggingIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;
    std::optional<ui::Image> dragImageForIndexPath(ui::CollectionView& view,
                                                   const ui::IndexPath& indexPath) override;
    bool shoudMoveDataAtIndexPath(ui::CollectionView& view, const ui::IndexPath& from,
                                  const ui::IndexPath& to) override;
    void dropFromIndexPath(ui::CollectionView& view, const ui::IndexPath& from,
                           const std::optional<ui::IndexPath>& to, bool droppedInList) override;
    void dataAtIndexPathTransitionedToInsideState(ui::CollectionView& view, const ui::IndexPath& indexPath,
                                                  bool inside) override;

private:
    std::shared_ptr<ManagedVIPContact> vipAtIndexPath(const ui::IndexPath& indexPath);
    std::shared_ptr<ManagedVIPContact> draggingVip() const;
    // Queues a change of the drag state as one collection batch; the block gets the strip.
    std::shared_ptr<AnimationOperation>
    queueAnimation(std::function<void(VIPContactBarViewController&)> change, bool add = true);
    void setMoveAnimation(std::shared_ptr<fnd::Operation> operation);
    void setCompletionOperation(std::shared_ptr<fnd::Operation> operation);
    void chooseAll();
    // Saves the strip's context; a refused save is undone and told with the title.
    bool saveOrUndo(const QString& failedTitle);
    void undoUnsavedChanges();
    void mergeSaveNotification(const fnd::Notification& notification);

    QString accountId_;
    ContactScreenServicesPtr services_;
    std::function<QString()> loggedOnAccountId_;
    SelectedAll selectedAll_;
    SelectedOne selectedOne_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<VIPContactBarGridLayout> layout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<VIPContactFetchController> fetchController_;
    std::shared_ptr<DragCollectionItemGesture> dragGesture_;
    std::optional<store::ManagedObjectID> draggingObjectID_;
    std::shared_ptr<fnd::Operation> moveAnimation_;
    std::shared_ptr<fnd::Operation> completionOperation_;
    std::shared_ptr<ui::ViewController> picker_;
    std::shared_ptr<RotatablePopoverController> popover_;
    fnd::ObserverToken saveObserver_;
};
