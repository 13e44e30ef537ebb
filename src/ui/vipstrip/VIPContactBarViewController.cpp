#include "ui/vipstrip/VIPContactBarViewController.h"

#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/NavigationController.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/fetchresults/CollectionViewFetchResults.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/AnimationOperation.h"
#include "ui/toolkit/CollectionViewUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/Popovers.h"
#include "ui/toolkit/ViewUtils.h"
#include "ui/vipstrip/VIPContactBarCells.h"
#include "ui/vipstrip/VIPContactBarGridLayout.h"

#include <limits>

namespace {

// The choice, kept across strips: all VIPs, or the VIP with this object id.
bool g_selectAllContacts = true;
std::optional<store::ManagedObjectID> g_selectedVIPContactID;

constexpr double kContentHeightExtra = 6;
constexpr unsigned kArrowsLeftOrRight = 12;
constexpr auto kSaveFailedFormat =
    u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld";

ui::IndexPath path(qsizetype section, qsizetype row) {
    return ui::IndexPath{section, row};
}

} // namespace

void VIPContactBarViewController::resetSelection() {
    g_selectAllContacts = true;
    g_selectedVIPContactID.reset();
}

void VIPContactBarViewController::resetSelectionOnUserChanges(TKUserManager& users) {
    static const TKUserManager::UserChangeNotificationBlock block =
        std::make_shared<const std::function<void()>>([] { VIPContactBarViewController::resetSelection(); });
    users.unregisterUserChangeNotificationBlock(block);
    users.registerUserChangeNotificationBlock(block);
}

VIPContactBarViewController::VIPContactBarViewController(QString accountId, ContactScreenServicesPtr services,
                                                         SelectedAll selectedAll, SelectedOne selectedOne,
                                                         std::function<QString()> loggedOnAccountId)
    : accountId_(std::move(accountId))
    , services_(std::move(services))
    , loggedOnAccountId_(std::move(loggedOnAccountId))
    , selectedAll_(std::move(selectedAll))
    , selectedOne_(std::move(selectedOne))
    , context_(ManagedObjectContextUtils::createContext())
    , layout_(std::make_shared<VIPContactBarGridLayout>()) {
    const auto account = TKExchangeAccount::findWithAccountId(accountId_, context_);
    account_ = account;
    layout_->setItemSize(VIPContactBarCell::cellSize());
    layout_->setMinimumLineSpacing(3);
    layout_->setMinimumInteritemSpacing(16);
    layout_->setHeaderReferenceSize(QSizeF(8, 0));
    layout_->setFooterReferenceSize(QSizeF(0, 0));
    layout_->setContentInset(ui::EdgeInsets{0, 0, 0, 8});
    layout_->setSelectAllContacts(g_selectAllContacts);
    // Saves of every other context reach the strip's context on the main thread.
    saveObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(store::kContextDidSaveNotification), nullptr, nullptr,
        [weak = std::weak_ptr<store::ManagedObjectContext>(context_)](const fnd::Notification& notification) {
            if (notification.object == weak.lock().get())
                return;
            fnd::performOnMainThread(
                [weak, notification] {
                    if (const auto context = weak.lock())
                        ManagedObjectContextUtils::mergeMainThreadSaveNotification(context, notification);
                },
                true);
        });
}

VIPContactBarViewController::~VIPContactBarViewController() {
    if (moveAnimation_)
        moveAnimation_->cancel();
    if (completionOperation_)
        completionOperation_->cancel();
    if (popover_)
        popover_->dismissPopoverAnimated(false);
}

std::function<
    std::shared_ptr<VipContactStrip>(const std::shared_ptr<TKExchangeAccount>&, std::function<void()>,
                                     std::function<void(const std::shared_ptr<ManagedVIPContact>&)>)>
VIPContactBarViewController::makerForMailList(std::function<ContactScreenServicesPtr()> services,
                                              std::function<QString()> loggedOnAccountId) {
    return [services, loggedOnAccountId](const std::shared_ptr<TKExchangeAccount>& account,
                                         std::function<void()> all,
                                         std::function<void(const std::shared_ptr<ManagedVIPContact>&)> one)
               -> std::shared_ptr<VipContactStrip> {
        const QString accountId = account             ? account->accountId()
                                  : loggedOnAccountId ? loggedOnAccountId()
                                                      : QString();
        return std::make_shared<VIPContactBarViewController>(
            accountId, services ? services() : nullptr, std::move(all), std::move(one), loggedOnAccountId);
    };
}

// ---- Parts

VIPContactFetchController* VIPContactBarViewController::vipContactFetchController() {
    if (!fetchController_ && collectionView_) {
        fetchController_ = std::make_shared<VIPContactFetchController>(
            CollectionViewFetchResults::create(collectionView_.get()), account_);
        fetchController_->setSectionOffset(kVipSection);
        fetchController_->setCellDelegate(weakAs<FetchResultCellDelegate>());
        fetchController_->setCellInsDelDelegate(weakAs<FetchResultsCellInsertDeleteDelegate>());
    }
    return fetchController_.get();
}

DragCollectionItemGesture& VIPContactBarViewController::dragGesture() {
    if (!dragGesture_) {
        dragGesture_ = std::make_shared<DragCollectionItemGesture>();
        dragGesture_->setDragCollectionController(weakAs<DragCollectionItemProtocol>());
        dragGesture_->setTimerFrameOffsetSize(QSizeF(layout_->itemSize().width(), 0));
    }
    return *dragGesture_;
}

// ---- VipContactStrip

std::shared_ptr<ui::ViewController> VIPContactBarViewController::viewController() {
    return std::static_pointer_cast<ui::ViewController>(shared_from_this());
}

double VIPContactBarViewController::contentHeight() const {
    return layout_->itemSize().height() + kContentHeightExtra;
}

bool VIPContactBarViewController::selectAllContacts() const {
    return g_selectAllContacts;
}

std::shared_ptr<ManagedVIPContact> VIPContactBarViewController::selectedVipContact() const {
    if (g_selectAllContacts || !g_selectedVIPContactID || !context_)
        return nullptr;
    return std::dynamic_pointer_cast<ManagedVIPContact>(
        context_->existingObjectWithID(*g_selectedVIPContactID));
}

void VIPContactBarViewController::setSuperScrollView(ui::ScrollView* scrollView) {
    dragGesture().setSuperScrollView(scrollView);
}

void VIPContactBarViewController::scaleDynamicType() {
    layout_->setItemSize(VIPContactBarCell::cellSize());
    layout_->invalidateLayout();
}

// ---- Screen

void VIPContactBarViewController::loadView() {
    collectionView_ = std::make_shared<ui::CollectionView>(QRectF(0, 0, 320, contentHeight()), layout_);
    collectionView_->setAccessibilityIdentifier(QString::fromUtf16(kCollectionViewIdentifier));
    collectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    setView(collectionView_);
}

void VIPContactBarViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    collectionView_->setBackgroundColor(ColorUtils::AppBackgroundColor());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setDelegate(weakAs<ui::CollectionViewDelegate>());
    dragGesture().setCollectionView(collectionView_);
    CollectionViewUtils::registerForReuseInCollectionView<VIPContactBarSelectAllCell>(*collectionView_);
    CollectionViewUtils::registerForReuseInCollectionView<VIPContactBarContactCell>(*collectionView_);
    CollectionViewUtils::registerForReuseInCollectionView<VIPContactBarAddCell>(*collectionView_);
    collectionView_->setDataSource(weakAs<ui::CollectionViewDataSource>());
    if (VIPContactFetchController* list = vipContactFetchController()) {
        if (const auto fetched = list->performFetch(); !fetched)
            TVN_LOG(TVNLOG_WARNING, u"The VIP strip's fetch failed: %@", fetched.error().description());
    }
}

void VIPContactBarViewController::viewWillLayoutSubviews() {
    layout_->adjustCenterCellOffsetForSize(view()->bounds().size());
}

// ---- Collection view

qsizetype VIPContactBarViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return 3;
}

qsizetype VIPContactBarViewController::numberOfItemsInSection(ui::CollectionView&, qsizetype section) {
    switch (section) {
    case kAllSection:
    case kAddSection:
        return 1;
    case kVipSection:
        return fetchController_ ? fetchController_->count() : 0;
    default:
        return 0;
    }
}

std::shared_ptr<ManagedVIPContact>
VIPContactBarViewController::vipAtIndexPath(const ui::IndexPath& indexPath) {
    if (indexPath.section != kVipSection || !fetchController_)
        return nullptr;
    return std::dynamic_pointer_cast<ManagedVIPContact>(fetchController_->objectAtIndexPath(indexPath));
}

std::shared_ptr<ui::CollectionViewCell>
VIPContactBarViewController::cellForItemAtIndexPath(ui::CollectionView& view,
                                                    const ui::IndexPath& indexPath) {
    if (indexPath.section == kAllSection) {
        auto cell = CollectionViewUtils::dequeueReusableCellFromCollectionView<VIPContactBarSelectAllCell>(
            view, indexPath);
        if (g_selectAllContacts) {
            view.selectItemAtIndexPath(indexPath);
            cell->setSelected(true);
        }
        cell->configureCell(g_selectAllContacts);
        return cell;
    }
    if (indexPath.section == kVipSection) {
        auto cell = CollectionViewUtils::dequeueReusableCellFromCollectionView<VIPContactBarContactCell>(
            view, indexPath);
        const auto vip = vipAtIndexPath(indexPath);
        const bool chosen = vip && !g_selectAllContacts && g_selectedVIPContactID &&
                            *g_selectedVIPContactID == vip->objectID();
        cell->setSelected(chosen);
        if (chosen)
            view.selectItemAtIndexPath(indexPath);
        VIPContactBarContactCell::Values values;
        values.vipContact = vip;
        values.deleting = layout_->deleteIndexPath() && *layout_->deleteIndexPath() == indexPath;
        values.pendingDelete = values.deleting && layout_->pendingDelete();
        values.dragging = layout_->draggingIndexPath() && *layout_->draggingIndexPath() == indexPath;
        cell->configureCell(values);
        return cell;
    }
    return CollectionViewUtils::dequeueReusableCellFromCollectionView<VIPContactBarAddCell>(view, indexPath);
}

bool VIPContactBarViewController::shouldSelectItemAtIndexPath(ui::CollectionView&,
                                                              const ui::IndexPath& indexPath) {
    if (indexPath.section == kAddSection) {
        selectContactAndAddVipContact(nullptr);
        return false;
    }
    return true;
}

void VIPContactBarViewController::didSelectItemAtIndexPath(ui::CollectionView&,
                                                           const ui::IndexPath& indexPath) {
    if (indexPath.section == kVipSection) {
        const auto vip = vipAtIndexPath(indexPath);
        if (!vip)
            return;
        g_selectAllContacts = false;
        layout_->setSelectAllContacts(false);
        g_selectedVIPContactID = vip->objectID();
        collectionView_->deselectItemAtIndexPath(path(kAllSection, 0));
        if (auto* all = dynamic_cast<VIPContactBarSelectAllCell*>(
                collectionView_->cellForItemAtIndexPath(path(kAllSection, 0))))
            all->setSelected(false);
        if (selectedOne_)
            selectedOne_(vip);
    } else if (indexPath.section == kAllSection) {
        chooseAll();
    }
}

void VIPContactBarViewController::chooseAll() {
    g_selectAllContacts = true;
    layout_->setSelectAllContacts(true);
    g_selectedVIPContactID.reset();
    if (collectionView_) {
        for (const auto& selected : collectionView_->indexPathsForSelectedItems())
            if (selected.section != kAllSection)
                collectionView_->deselectItemAtIndexPath(selected);
        collectionView_->selectItemAtIndexPath(path(kAllSection, 0));
        for (ui::CollectionViewCell* cell : collectionView_->visibleCells())
            if (auto* vipCell = dynamic_cast<VIPContactBarContactCell*>(cell))
                vipCell->setSelected(false);
    }
    if (selectedAll_)
        selectedAll_();
}

// ---- Picker

void VIPContactBarViewController::selectContactAndAddVipContactFromView(ui::View& view) {
    selectContactAndAddVipContact(&view);
}

void VIPContactBarViewController::selectContactAndAddVipContact(ui::View* anchor) {
    if (picker_)
        return;
    // The logged-on account's contacts (the strip's own account when none is logged on).
    const QString loggedOn = loggedOnAccountId_ ? loggedOnAccountId_() : QString();
    auto list =
        std::make_shared<ContactFolderViewController>(loggedOn.isEmpty() ? accountId_ : loggedOn, services_);
    list->setSingleContactSelectMode(true);
    list->setVipSelectionMode(true);
    list->setSelectSingleContactDelegate(weakAs<SelectSingleContact>());
    auto wrapper = std::make_shared<AppNavigationController>(list);
    picker_ = wrapper;
    if (DeviceUtils::iPhone()) {
        if (ui::NavigationController* navigation = navigationController())
            navigation->presentViewController(wrapper, true);
        else
            presentViewController(wrapper, true);
        return;
    }
    list->setPreferredContentSize(QSizeF(view()->bounds().width(), std::numeric_limits<double>::max()));
    popover_ = std::make_shared<RotatablePopoverController>(wrapper);
    popover_->setDelegate(weakAs<ui::PopoverControllerDelegate>());
    if (anchor) {
        TVN_LOG(TVNLOG_DETAIL, u"displaying selectContactPopover to Select VIP Contact from View = %@",
                anchor->accessibilityIdentifier());
        popover_->presentFromRect(anchor->bounds(), *anchor, kArrowsLeftOrRight, true);
        return;
    }
    TVN_LOG(TVNLOG_DETAIL, u"displaying selectContactPopover to Select VIP Contact from Add Buttton");
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    popover_->presentPopoverFromViewFromBlock(
        [weak]() -> ui::View* {
            auto self = std::static_pointer_cast<VIPContactBarViewController>(weak.lock());
            if (!self || !self->collectionView_)
                return nullptr;
            const ui::IndexPath add = path(kAddSection, 0);
            self->collectionView_->scrollToItemAtIndexPath(add, ui::CollectionViewScrollPositionNone, false);
            self->collectionView_->layoutIfNeeded();
            return self->collectionView_->cellForItemAtIndexPath(add);
        },
        true, kArrowsLeftOrRight, true);
}

void VIPContactBarViewController::dismissContactViewController() {
    if (DeviceUtils::iPhone()) {
        if (picker_)
            picker_->dismissViewControllerAnimated(true);
    } else if (popover_) {
        TVN_LOG(TVNLOG_DETAIL,
                u"dismissing selectContactPopover becaues dismissContactViewController called");
        popover_->dismissPopoverAnimated(true);
        popover_.reset();
    }
    picker_.reset();
}

void VIPContactBarViewController::popoverControllerDidDismissPopover(ui::PopoverController& popover) {
    if (&popover != popover_.get())
        return;
    TVN_LOG(TVNLOG_DETAIL, u"popover selectContactPopover was dismissed without selecting contact");
    popover_.reset();
    picker_.reset();
}

void VIPContactBarViewController::presentVipContactFromView(const std::shared_ptr<ManagedVIPContact>& vip,
                                                            ui::View&) {
    const auto contact = vip ? vip->contact() : nullptr;
    ui::NavigationController* navigation = navigationController();
    if (!contact || !navigation)
        return;
    auto screen = std::make_shared<ContactViewController>(services_);
    screen->setContactWithContact(contact);
    navigation->pushViewController(screen, true);
}

std::optional<SelectSingleContactRefusal>
VIPContactBarViewController::onContactSelected(const std::shared_ptr<ManagedObjectContact>& picked) {
    if (!picked || !account_)
        return SelectSingleContactRefusal{fnd::localized(u"Couldn't Add the VIP"),
                                          fnd::localized(u"The contact could not be read.")};
    auto vip = ManagedVIPContact::createForAccount(account_);
    std::shared_ptr<ManagedObjectContact> contact;
    if (!picked->persisted() && picked->managedObjectContext() != context_)
        contact = picked->cloneInManagedObjectContext(context_);
    else
        contact = std::dynamic_pointer_cast<ManagedObjectContact>(
            context_->existingObjectWithID(picked->objectID()));
    if (!vip || !contact) {
        context_->rollback();
        return SelectSingleContactRefusal{fnd::localized(u"Couldn't Add the VIP"),
                                          fnd::localized(u"The contact could not be read.")};
    }
    vip->setContact(contact);
    const fnd::Status saved = context_->save();
    if (services_ && services_->registerClientChange)
        services_->registerClientChange();
    if (!saved) {
        const fnd::Error& error = saved.error();
        TVN_LOG(TVNLOG_ERROR, kSaveFailedFormat, error.description(), error.domain(), (long)error.code());
        // Nothing half-made stays behind: the strip shows what the store holds, and the picker stays
        // open to try again or cancel.
        undoUnsavedChanges();
        return SelectSingleContactRefusal{fnd::localized(u"Couldn't Add the VIP"),
                                          fnd::localized(u"The VIP could not be saved. Please try again.")};
    }
    dismissContactViewController();
    return std::nullopt;
}

void VIPContactBarViewController::onUserCancelContactSelection() {
    dismissContactViewController();
}

// ---- List changes

void VIPContactBarViewController::configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                                                FetchResultsControllerAndDelegate& controller) {
    auto* vipCell = dynamic_cast<VIPContactBarContactCell*>(cell);
    const auto vip = std::dynamic_pointer_cast<ManagedVIPContact>(object);
    if (!vipCell || !vip)
        return;
    const auto indexPath = controller.indexPathForObject(object);
    VIPContactBarContactCell::Values values;
    values.vipContact = vip;
    if (indexPath) {
        values.deleting = layout_->deleteIndexPath() && *layout_->deleteIndexPath() == *indexPath;
        values.pendingDelete = values.deleting && layout_->pendingDelete();
        values.dragging = layout_->draggingIndexPath() && *layout_->draggingIndexPath() == *indexPath;
    }
    vipCell->configureCell(values);
}

void VIPContactBarViewController::reloadData(FetchResultsItemsViewInsertDeleteMove*,
                                             FetchResultsControllerAndDelegate&) {
    if (collectionView_)
        collectionView_->reloadData();
}

unsigned VIPContactBarViewController::implementedCallbacks() const {
    return DidDeleteObject;
}

void VIPContactBarViewController::didDeleteObject(const store::ManagedObjectPtr& object, Controller&) {
    if (!object || g_selectAllContacts || !g_selectedVIPContactID ||
        *g_selectedVIPContactID != object->objectID())
        return;
    chooseAll();
}

// ---- Drag

std::shared_ptr<ManagedVIPContact> VIPContactBarViewController::draggingVip() const {
    if (!draggingObjectID_)
        return nullptr;
    return std::dynamic_pointer_cast<ManagedVIPContact>(context_->existingObjectWithID(*draggingObjectID_));
}

std::shared_ptr<AnimationOperation>
VIPContactBarViewController::queueAnimation(std::function<void(VIPContactBarViewController&)> change,
                                            bool add) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto operation = AnimationOperation::operationForCollectionView(collectionView_, [weak, change] {
        if (auto self = std::static_pointer_cast<VIPContactBarViewController>(weak.lock())) {
            change(*self);
            self->layout_->invalidateLayout();
        }
    });
    if (add)
        fnd::OperationQueue::mainQueue().addOperation(operation);
    return operation;
}

void VIPContactBarViewController::setMoveAnimation(std::shared_ptr<fnd::Operation> operation) {
    if (moveAnimation_ && moveAnimation_ != operation)
        moveAnimation_->cancel();
    moveAnimation_ = std::move(operation);
}

void VIPContactBarViewController::setCompletionOperation(std::shared_ptr<fnd::Operation> operation) {
    if (completionOperation_ && completionOperation_ != operation)
        completionOperation_->cancel();
    completionOperation_ = std::move(operation);
}

bool VIPContactBarViewController::shouldStartDraggingIndexPath(ui::CollectionView&,
                                                               const ui::IndexPath& indexPath) {
    return indexPath.section == kVipSection;
}

std::optional<ui::Image> VIPContactBarViewController::dragImageForIndexPath(ui::CollectionView& view,
                                                                            const ui::IndexPath& indexPath) {
    if (indexPath.section == kVipSection) {
        if (ui::CollectionViewCell* cell = view.cellForItemAtIndexPath(indexPath))
            return ViewUtils::snapShot(*cell);
    }
    if (indexPath.section == kAddSection)
        return ImageUtils::defaultProfileImage();
    return std::nullopt;
}

ui::IndexPath VIPContactBarViewController::startDraggingIndexPath(ui::CollectionView&,
                                                                  const ui::IndexPath& indexPath) {
    if (indexPath.section == kVipSection) {
        if (const auto vip = vipAtIndexPath(indexPath))
            draggingObjectID_ = vip->objectID();
        queueAnimation([indexPath](VIPContactBarViewController& self) {
            self.layout_->setDraggingIndexPath(indexPath);
        });
    }
    return indexPath;
}

bool VIPContactBarViewController::shoudMoveDataAtIndexPath(ui::CollectionView&, const ui::IndexPath& from,
                                                           const ui::IndexPath& to) {
    if (from.section == kVipSection && to.section != kVipSection)
        return false;
    const auto vip = draggingVip();
    return vip && to.row != vip->orderIndexValue();
}

bool VIPContactBarViewController::moveDataAtIndexPath(ui::CollectionView&, const ui::IndexPath& from,
                                                      const ui::IndexPath& to) {
    if (to.section != kVipSection || (from.section != kVipSection && from.section != kAddSection))
        return false;
    auto animation = queueAnimation(
        [to](VIPContactBarViewController& self) { self.layout_->setDraggingDestinationIndexPath(to); },
        false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto completion = std::make_shared<fnd::BlockOperation>([weak, to] {
        auto self = std::static_pointer_cast<VIPContactBarViewController>(weak.lock());
        if (!self)
            return;
        const auto vip = self->draggingVip();
        self->layout_->setDraggingDestinationIndexPath(std::nullopt);
        if (vip)
            vip->moveContactTo(quint64(std::max<qsizetype>(0, to.row)));
        self->layout_->setDraggingIndexPath(to);
        self->layout_->invalidateLayout();
    });
    setMoveAnimation(animation);
    setCompletionOperation(completion);
    fnd::OperationQueue::mainQueue().addOperation(animation);
    fnd::OperationQueue::mainQueue().addOperation(completion);
    return true;
}

void VIPContactBarViewController::dataAtIndexPathTransitionedToInsideState(ui::CollectionView&,
                                                                           const ui::IndexPath&,
                                                                           bool inside) {
    queueAnimation([inside](VIPContactBarViewController& self) {
        self.layout_->setDeleteIndexPath(inside ? std::nullopt : self.layout_->draggingIndexPath());
        self.layout_->setPendingDelete(true);
    });
}

void VIPContactBarViewController::dropFromIndexPath(ui::CollectionView&, const ui::IndexPath&,
                                                    const std::optional<ui::IndexPath>&, bool droppedInList) {
    if (droppedInList)
        return;
    const auto objectId = draggingObjectID_;
    queueAnimation([](VIPContactBarViewController& self) { self.layout_->setPendingDelete(false); });
    queueAnimation([objectId](VIPContactBarViewController& self) {
        self.layout_->setDraggingIndexPath(std::nullopt);
        self.layout_->setDeleteIndexPath(std::nullopt);
        const auto vip =
            objectId
                ? std::dynamic_pointer_cast<ManagedVIPContact>(self.context_->existingObjectWithID(*objectId))
                : nullptr;
        if (!vip)
            return;
        vip->removeFromOrderList();
        self.context_->deleteObject(vip);
        if (self.saveOrUndo(fnd::localized(u"Couldn't Remove the VIP")) && self.services_ &&
            self.services_->registerClientChange)
            self.services_->registerClientChange();
    });
}

void VIPContactBarViewController::dragStoppedForCollectionView(ui::CollectionView&) {
    const auto dragging = layout_->draggingIndexPath();
    if (dragging && !(layout_->deleteIndexPath() && *layout_->deleteIndexPath() == *dragging))
        if (const auto vip = draggingVip())
            vip->setOrderIndexValue(static_cast<qint32>(dragging->row));
    if (moveAnimation_)
        moveAnimation_->cancel();
    queueAnimation(
        [](VIPContactBarViewController& self) { self.layout_->setDraggingIndexPath(std::nullopt); });
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::OperationQueue::mainQueue().addOperation(std::make_shared<fnd::BlockOperation>([weak] {
        auto self = std::static_pointer_cast<VIPContactBarViewController>(weak.lock());
        if (!self)
            return;
        self->draggingObjectID_.reset();
        if (self->context_->hasChanges())
            self->saveOrUndo(fnd::localized(u"Couldn't Save the VIP Order"));
    }));
}

void VIPContactBarViewController::undoUnsavedChanges() {
    // The strip goes back to what the store holds, so it never shows a change that was not kept.
    context_->rollback();
    if (fetchController_) {
        if (const auto fetched = fetchController_->performFetch(); !fetched)
            TVN_LOG(TVNLOG_WARNING, u"The VIP strip's fetch failed: %@", fetched.error().description());
    }
}

bool VIPContactBarViewController::saveOrUndo(const QString& failedTitle) {
    const fnd::Status saved = context_->save();
    if (saved)
        return true;
    const fnd::Error& error = saved.error();
    TVN_LOG(TVNLOG_ERROR, kSaveFailedFormat, error.description(), error.domain(), (long)error.code());
    undoUnsavedChanges();
    AlertViewUtils::showAlertViewWithTitleMessage(
        failedTitle, fnd::localized(u"The change could not be saved. Please try again."));
    return false;
}
