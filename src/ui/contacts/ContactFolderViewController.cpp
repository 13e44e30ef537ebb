/*
 * Shows an account's contacts as an indexed list with search, and opens, picks, shares, attaches
 * or deletes them. The context, folder, rows, search and toolbars are made on first use; replacing
 * the rows hands the new list to the multi-select and edit toolbar already there. A change in the
 * rows first updates the edit button and empty view, then fills an empty detail column in a split
 * view. Taps go through selectContact, which either asks the picker or shows the contact, while
 * swipes from the list and from local search results share one action sheet. The selection modes
 * are read while the view loads, so they must be set before that.
 */
#include "ui/contacts/ContactFolderViewController.h"

#include "contacts/ManagedObjectContact.h"
#include "contacts/SharedIndexedCollation.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/WeakAction.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/contacts/ContactListToolbars.h"
#include "ui/contacts/ContactScreenSupport.h"
#include "ui/contacts/ContactSearchDisplayController.h"
#include "ui/contacts/ContactShareActivities.h"
#include "ui/contacts/ContactTableCells.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/containers/SplitContainers.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/PopoverControllerDelegate.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SearchBarUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/ViewUtils.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

#include <QtCore/QPointer>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kFetchCacheName = u"contactFetchControllerCache";

// The rows' height, which holds the name and the job title under it at every text size.
double scaledRowHeight() {
    return ContactTableViewCell::rowHeight();
}

} // namespace

// The base is initialised before services_, so the parameter has not been moved from when its
// folderSync is read. Without services the base gets null.
ContactFolderViewController::ContactFolderViewController(QString accountId, ContactScreenServicesPtr services)
    : BaseFolderRefreshViewController(services ? services->folderSync : nullptr)
    , accountId_(std::move(accountId))
    , services_(std::move(services)) {
    // Asks for a width of 320 and the largest float as height, which leaves the real height to the
    // container.
    setPreferredContentSize(QSizeF(320, std::numeric_limits<float>::max()));
}

ContactFolderViewController::~ContactFolderViewController() = default;

// ---------------------------------------------------------------- modes

void ContactFolderViewController::setSingleContactSelectMode(bool mode) {
    singleContactSelectMode_ = mode;
    // In this mode the right bar button stays Cancel: setEditButton only remembers the edit button
    // and does not install it.
    if (mode)
        navigationItem().setRightBarButtonItem(BarButtonItemUtils::cancelButton(
            ui::weakAction(this, &ContactFolderViewController::onUserCancel)));
}

bool ContactFolderViewController::selectMode() const {
    // A live selection delegate counts as selecting even when no mode flag is set. viewWillAppear
    // uses this wider test to hide the toolbar, while most other places ask only about single
    // selection.
    return singleContactSelectMode_ || localContactSelectMode_ || vipSelectionMode_ || !delegate_.expired();
}

void ContactFolderViewController::onUserCancel() {
    if (auto delegate = delegate_.lock())
        delegate->onUserCancelContactSelection();
}

// ---------------------------------------------------------------- parts

const store::ManagedObjectContextPtr& ContactFolderViewController::managedObjectContext() {
    if (!context_ && services_->mainContext)
        context_ = services_->mainContext();
    return context_;
}

const std::shared_ptr<Folder>& ContactFolderViewController::contactFolder() {
    // A folder that was not found is looked for again on each call, so one that appears later is
    // picked up without a new screen.
    if (!folder_ && !accountId_.isEmpty())
        folder_ = Folder::getFolderForAccountId(accountId_, FolderTypeContacts, managedObjectContext());
    return folder_;
}

ui::TableView* ContactFolderViewController::tableView() {
    return tableViewController()->tableView();
}

FetchedListDataSource& ContactFolderViewController::rows() {
    // Asking for the rows builds them. Methods that must cope with a missing list, such as the
    // section index and header methods, test rows_ directly instead.
    if (!rows_)
        makeRows();
    return *rows_;
}

// Builds a new list and replaces any earlier one, but does not fetch; the callers do that with
// performFetch. It runs on first use and again from updateSortSettings.
void ContactFolderViewController::makeRows() {
    ui::TableView* table = tableView();
    const auto folder = contactFolder();
    const auto context = managedObjectContext();
    const QString accountId = accountId_;
    // A row shows the contact's name and job title, which the faults hold; picking a VIP also reads
    // the rows' addresses and VIP marks (willDisplayCell), read a batch at a time.
    const bool rowsShowHeldValues = !vipSelectionMode_;
    // Captures values and not the screen, so the list's maker holds no reference back to the
    // object that owns the list.
    const auto makeList = [folder, context, accountId,
                           rowsShowHeldValues](FetchResultsControllerAndDelegate::ItemsViewPtr itemsView) {
        auto list = std::make_unique<ContactFetchController>(
            QString::fromUtf16(kFetchCacheName), std::move(itemsView), folder ? accountId : QString(), folder,
            u"groupBy"_s, context);
        if (rowsShowHeldValues)
            list->holdWhatListRowsShow();
        list->setSearchString(QString());
        list->setAccount(TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context));
        return list;
    };
    FetchedListDataSource::TableCells cells;
    cells.reuseIdentifier = QString::fromUtf16(ContactTableViewCell::kReuseIdentifier);
    cells.make = [table] { return ContactTableViewCell::makeCell(table->bounds().width()); };
    cells.configure = ui::weakAction(this, [](ContactFolderViewController& self, ui::TableViewCell& cell,
                                              const store::ManagedObjectPtr& object) {
        self.configureContactCell(cell, std::dynamic_pointer_cast<ManagedObjectContact>(object));
    });
    rows_ = FetchedListDataSource::forTable(*table, makeList, cells);
    // The edit button and empty view are settled first; only then may a split view open the first
    // contact.
    rows_->setOnChange(ui::weakAction(this, [](ContactFolderViewController& self) {
        self.updateDataDependantUIForDataChange();
        self.displayFirstContactIfSplit(false);
    }));
    // The index callbacks are stored in rows_, which this screen owns, so a strong reference would
    // keep the two alive for ever.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    rows_->setSectionIndex({[weak]() -> QStringList {
                                auto self =
                                    std::static_pointer_cast<ContactFolderViewController>(weak.lock());
                                return self ? self->sectionIndexTitles() : QStringList();
                            },
                            [weak](const QString& title, qsizetype) -> qsizetype {
                                auto self =
                                    std::static_pointer_cast<ContactFolderViewController>(weak.lock());
                                return self ? self->sectionForSectionIndexTitle(title) : -1;
                            }});
    // These two outlive a list. Without this they would go on working with the rows that were just
    // replaced. On the first build they may not exist yet, and they take rows_ when they are made.
    if (multiSelect_)
        multiSelect_->setRowIdentity(MultiSelectController::RowIdentity::of(rows_));
    if (editToolbar_)
        editToolbar_->setRows(rows_);
}

ContactSearchDisplayController& ContactFolderViewController::search() {
    if (!search_) {
        // Modes, folder and delegate are copied into the search once, here. loadView makes the
        // first call, so a mode changed after that does not reach the search.
        search_ = ContactSearchDisplayController::create(shared_from_this(), services_);
        search_->rowHeight = scaledRowHeight();
        search_->managedObjectContext = managedObjectContext();
        search_->folder = contactFolder();
        search_->account = contactFolder() ? contactFolder()->exchangeAccount() : nullptr;
        search_->searchLocalOnly = localContactSelectMode_;
        search_->vipSelectionMode = vipSelectionMode_;
        search_->selectSingleContactDelegate = delegate_;
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // Held weakly because the search belongs to this screen and stores the callback.
        search_->rowSelectedForObject = [weak](const store::ManagedObjectPtr& object) {
            auto self = std::static_pointer_cast<ContactFolderViewController>(weak.lock());
            const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(object);
            if (!self || !contact)
                return;
            // Outside VIP picking, a search result behaves exactly like a tapped row, including
            // the picker's right to refuse it.
            if (!self->vipSelectionMode_) {
                self->selectContact(contact);
                return;
            }
            // Picking a VIP: the contact shows with the header's VIP button saving it for the picker.
            bool isNew = false;
            auto contactView = self->contactViewControllerToDisplayContact(&isNew);
            // The VIP mode and its callback are set before the contact, so the view already has
            // them when it receives the contact.
            contactView->setAddVipMode(true);
            // The picker is held weakly: the contact view may outlive it, and a save then goes
            // nowhere.
            std::weak_ptr<SelectSingleContact> delegate = self->delegate_;
            contactView->addVipContact = [delegate](const ContactPtr& saved) {
                if (auto picker = delegate.lock())
                    picker->onContactSelected(saved);
            };
            contactView->setContactWithContact(contact);
            if (ui::NavigationController* navigation = self->navigationController())
                navigation->pushViewController(contactView, true);
        };
        search_->localRowSwipedForObject = [weak](CellActionSwipeGesture& gesture,
                                                  const store::ManagedObjectPtr& object) {
            if (auto self = std::static_pointer_cast<ContactFolderViewController>(weak.lock()))
                self->cellActionSelectedForContact(gesture,
                                                   std::dynamic_pointer_cast<ManagedObjectContact>(object));
        };
    }
    return *search_;
}

MultiSelectController& ContactFolderViewController::multiSelectController() {
    if (!multiSelect_) {
        multiSelect_ = std::make_shared<MultiSelectController>(
            std::static_pointer_cast<ui::TableView>(tableView()->sharedView()));
        multiSelect_->setDelegate(weakAs<MultiSelectDelegateProtocol>());
        // If the rows are not built yet, makeRows passes their identity on later.
        if (rows_)
            multiSelect_->setRowIdentity(MultiSelectController::RowIdentity::of(rows_));
    }
    return *multiSelect_;
}

ContactEditToolbarController& ContactFolderViewController::editToolbarController() {
    if (!editToolbar_) {
        editToolbar_ = std::make_shared<ContactEditToolbarController>(services_);
        editToolbar_->setDelegate(weakAs<EditToolbarControllerDelegate>());
        // multiSelectController returns a reference, but a shared pointer is needed here. The
        // comma expression calls it to create the object, then yields the member it has just
        // filled.
        editToolbar_->setMultiSelectController(std::shared_ptr<MultiSelectController>(
            multiSelect_ ? multiSelect_ : (multiSelectController(), multiSelect_)));
        // May still be null here; makeRows hands the list over when it is built.
        editToolbar_->setRows(rows_);
        editToolbar_->setViewController(weak_from_this());
        if (ui::NavigationController* navigation = navigationController())
            editToolbar_->setNavigationController(
                std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
    }
    return *editToolbar_;
}

ContactFolderToolbarController& ContactFolderViewController::folderToolbarController() {
    // The cast relies on createStatusToolbarController below, which returns this type; a change
    // there must keep it.
    return static_cast<ContactFolderToolbarController&>(*statusToolbarController());
}

// ---------------------------------------------------------------- the base's hooks

std::shared_ptr<ui::TableViewController> ContactFolderViewController::createTableViewController() {
    auto controller = std::make_shared<ui::TableViewController>(ui::TableViewStyle::Plain);
    ui::TableView* table = controller->tableView();
    table->setRowHeight(scaledRowHeight());
    table->setAccessibilityIdentifier(u"kContactTableViewIdentifier"_s);
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table->setDelegate(weakAs<ui::TableViewDelegate>());
    table->setAllowsSelection(true);
    table->setSectionIndexColor(ColorUtils::AppPrimaryActionColor());
    table->setSectionIndexBackgroundColor(Qt::transparent);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(Qt::white);
    // Picking a VIP offers no swipe actions, so swipe_ stays null in that mode and each later use
    // tests it.
    if (!vipSelectionMode_) {
        swipe_ = CellActionSwipeGesture::attach(*table);
        swipe_->setCellActionDelegate(weakAs<CellActionSwipeDelegate>());
    }
    return controller;
}

std::shared_ptr<FolderStatusToolbarController> ContactFolderViewController::createStatusToolbarController() {
    const auto folder = contactFolder();
    // Without a folder the toolbar gets an empty folder id. The navigation controller may also be
    // missing at this point, so viewWillAppear passes it again.
    auto toolbar = std::make_shared<ContactFolderToolbarController>(
        accountId_, folder ? folder->folderId() : QString(), services_);
    toolbar->setViewController(weak_from_this());
    if (ui::NavigationController* navigation = navigationController())
        toolbar->setNavigationController(
            std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
    return toolbar;
}

QString ContactFolderViewController::statusToolbarMessageStringForStatus(int status) {
    if (status == StatusSyncing)
        return fnd::localized(u"Checking for Contacts...");
    return BaseFolderRefreshViewController::statusToolbarMessageStringForStatus(status);
}

QString ContactFolderViewController::folderSyncFailedErrorMessageTitleForFolder(const FolderPtr&) {
    return fnd::localized(u"Can't Sync Contacts");
}

// ---------------------------------------------------------------- view

void ContactFolderViewController::loadView() {
    BaseFolderRefreshViewController::loadView();
    ui::View* root = view();
    // This first call of search() fixes the modes that the search works with.
    ui::SearchBar* bar = search().searchBar();
    bar->setFrame(QRectF(0, 0, root->bounds().width(), bar->frame().height()));
    bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    root->addSubview(bar->sharedView());
    const auto& table = tableViewController();
    addChildViewController(table);
    // The table takes what the bar leaves: with a root 568 high and a bar 44 high, it starts at 44
    // and is 524 high. The autoresizing mask then keeps the rest in step.
    table->view()->setFrame(QRectF(0, bar->frame().bottom(), root->bounds().width(),
                                   root->bounds().height() - bar->frame().bottom()));
    table->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(table->sharedView());
    // View controller containment has a fixed order: the child is added, then its view is placed,
    // then the child is told that the move is done.
    table->didMoveToParentViewController(this);
    // The table was added after the bar and would otherwise lie over it wherever the two overlap.
    root->bringSubviewToFront(bar);
}

void ContactFolderViewController::viewDidLoad() {
    BaseFolderRefreshViewController::viewDidLoad();
    // Starts the renaming in the background only, so the fetch below still shows the stored order;
    // updateSortSettings builds the list again when the names are ready.
    updateSortNamesIfNeeded();
    setTitle(fnd::localized(u"All Contacts"));
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    setupBaseViewControllerWithSyncFolder(contactFolder());
    (void)rows().performFetch();
    // Called for its effect: it creates the controller now that the rows exist, so it gets their
    // identity at once and willDisplayCell can use it.
    multiSelectController();
    if (!singleContactSelectMode_)
        setToolbarItems(folderToolbarController().toolbarItems());
}

void ContactFolderViewController::viewWillAppear(bool animated) {
    BaseFolderRefreshViewController::viewWillAppear(animated);
    if (ui::NavigationController* navigation = navigationController()) {
        // The first argument hides the toolbar in any selection mode, the second leaves out the
        // animation.
        navigation->setToolbarHidden(selectMode(), false);
        if (!singleContactSelectMode_) {
            // The toolbar may have been made before this screen was on a navigation stack, so the
            // controller is passed again at each appearance.
            folderToolbarController().setNavigationController(
                std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
            // Called only to make sure that the edit toolbar exists; its result is not needed.
            editToolbarController();
        }
    }
    // On a return from a pushed contact the row loses its highlight. In a split view it keeps it,
    // since it marks the contact shown beside the list.
    if (const auto selected = tableView()->indexPathForSelectedRow(); selected && !isInSplitView())
        tableView()->deselectRowAtIndexPath(*selected, false);
}

void ContactFolderViewController::viewDidAppear(bool animated) {
    BaseFolderRefreshViewController::viewDidAppear(animated);
    // Coming back from another screen must not open the first contact again, so this happens once
    // in the screen's life.
    if (!firstAppearanceDone_) {
        firstAppearanceDone_ = true;
        displayFirstContactIfSplit(true);
    }
}

void ContactFolderViewController::scaleDynamicType() {
    ui::TableView* table = tableView();
    // The heights are set before reloadData, so the rows are laid out again with the new ones.
    table->setRowHeight(scaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    // Both labels are null until the empty view has been needed once.
    for (const auto& label : {noContactsLabel_, tapPlusLabel_})
        if (label)
            label->scaleDynamicType();
    // Tests the member and does not call search(), which would build the search just to scale it.
    if (search_)
        search_->scaleDynamicTypeWithCellHeight(scaledRowHeight());
    table->reloadData();
    if (swipe_)
        swipe_->scaleDynamicType();
}

// ---------------------------------------------------------------- rows

QStringList ContactFolderViewController::sectionIndexTitles() const {
    // An empty list shows no index. Otherwise the whole alphabet of the collation is shown,
    // including letters that have no section.
    if (!rows_ || rows_->list().sections().empty())
        return {};
    QStringList titles = SharedIndexedCollation::sharedCollation().sectionTitles();
    if (LocaleUtils::isTraditionalChinese())
        for (QString& title : titles)
            title = TraditionalChinese::sectionTitleForTraditionalChinese(title);
    // The titles returned here come back one at a time to sectionForSectionIndexTitle, so both
    // must treat Traditional Chinese alike.
    return titles;
}

qsizetype ContactFolderViewController::sectionForSectionIndexTitle(const QString& title) const {
    if (!rows_)
        return -1;
    const auto sections = rows_->list().sections();
    const bool traditional = LocaleUtils::isTraditionalChinese();
    // The first matching section wins. With sections A and C, the title C gives 1 and B gives -1,
    // because no section carries that letter.
    for (size_t i = 0; i < sections.size(); ++i) {
        const QString name = sections[i] ? sections[i]->name : QString();
        if (traditional ? TraditionalChinese::sectionTitleCompareForTraditionalChinese(title, name)
                        : name == title)
            return qsizetype(i);
    }
    return -1;
}

void ContactFolderViewController::configureContactCell(ui::TableViewCell& cell, const ContactPtr& contact) {
    if (!contact)
        return;
    ContactTableViewCell::configure(cell, contact->orderedDisplayName(), contact->jobTitle(), ui::Image());
    cell.setAccessibilityIdentifier(u"contactRow:"_s + contact->orderedDisplayName());
    // A cell that already has a place in the table gets its select mode and VIP look again after
    // the configure. One without an index path is left to the table's own willDisplayCell call.
    if (ui::TableView* table = tableView())
        if (const auto path = table->indexPathForCell(&cell))
            willDisplayCell(*table, cell, *path);
}

std::optional<double> ContactFolderViewController::heightForHeaderInSection(ui::TableView&,
                                                                            qsizetype section) {
    // The table can ask about a section that the list does not have, for instance before the rows
    // are built; it then gets no header height.
    if (!rows_ || section >= qsizetype(rows_->list().sections().size()))
        return 0.0;
    return TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View> ContactFolderViewController::viewForHeaderInSection(ui::TableView& table,
                                                                              qsizetype section) {
    const auto sections =
        rows_ ? rows_->list().sections() : std::vector<const store::FetchedResultsSection*>();
    // No header view is made for a section outside the list, an empty entry or a section without a
    // name.
    if (section < 0 || section >= qsizetype(sections.size()) || !sections[size_t(section)] ||
        sections[size_t(section)]->name.isNull())
        return nullptr;
    return std::make_shared<TableSectionHeader>(&table, sections[size_t(section)]->name);
}

void ContactFolderViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                  const ui::IndexPath& indexPath) {
    // Applied to each cell on display because cells are reused and may come from a time when
    // select mode was different.
    if (multiSelect_)
        multiSelect_->setSelectModeForCell(cell, indexPath);
    if (!vipSelectionMode_ || !rows_)
        return;
    const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(rows_->objectAtIndexPath(indexPath));
    if (!contact)
        return;
    const bool vip = contact->vipContact() != nullptr;
    // When picking a VIP, a contact who already is one, or who has no email address, stays visible
    // but greyed out and cannot be tapped.
    const bool disabled = vip || ContactScreenSupport::hasNoEmailAddress(*contact);
    // Both branches write a colour, and the accessory below is set even to null, so a reused cell
    // does not keep the look of its previous contact.
    cell.textLabel()->setTextColor(disabled ? ColorUtils::AppDisabledActionColor()
                                            : ColorUtils::appPrimaryBlackColor());
    if (ui::Label* detail = cell.detailTextLabel())
        detail->setTextColor(disabled ? ColorUtils::AppDisabledActionColor() : ColorUtils::AppTitleColor());
    cell.setUserInteractionEnabled(!disabled);
    cell.setAccessoryView(vip ? ImageViewUtils::vipStarDisabledImageView() : nullptr);
}

void ContactFolderViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // While selecting several contacts a tap only marks the row; the contact is not opened and no
    // picker is asked.
    if (multiSelect_ && multiSelect_->selectMode()) {
        multiSelect_->toggleSelectForIndexPath(indexPath);
        return;
    }
    // A row that holds no contact gives null here, which selectContact ignores.
    selectContact(std::dynamic_pointer_cast<ManagedObjectContact>(rows().objectAtIndexPath(indexPath)));
}

// ---------------------------------------------------------------- showing a contact

bool ContactFolderViewController::isInSplitView() {
    // The test looks at the parent of the navigation controller, so a screen without one counts as
    // not being in a split view.
    ui::NavigationController* navigation = navigationController();
    return navigation && dynamic_cast<ui::SplitViewController*>(navigation->parentViewController());
}

std::shared_ptr<ContactViewController>
ContactFolderViewController::contactViewControllerToDisplayContact(bool* isNew) {
    ui::NavigationController* navigation = navigationController();
    auto* split =
        navigation ? dynamic_cast<ui::SplitViewController*>(navigation->parentViewController()) : nullptr;
    if (split && !split->viewControllers().empty()) {
        // The last column is the detail side. If it is a navigation controller, its bottom screen
        // is examined and not the top one, so a contact view is found even with other screens
        // pushed over it.
        std::shared_ptr<ui::ViewController> last = split->viewControllers().back();
        if (auto* detailNavigation = dynamic_cast<ui::NavigationController*>(last.get());
            detailNavigation && !detailNavigation->viewControllers().empty())
            last = detailNavigation->viewControllers().front();
        if (auto existing = std::dynamic_pointer_cast<ContactViewController>(last)) {
            if (isNew)
                *isNew = false;
            return existing;
        }
    }
    // A new view is not on screen yet. Callers learn this through isNew and push it themselves,
    // while an existing one only needs its contact set.
    if (isNew)
        *isNew = true;
    return std::make_shared<ContactViewController>(services_);
}

void ContactFolderViewController::selectContact(const ContactPtr& contact) {
    if (!contact)
        return;
    if (singleContactSelectMode_) {
        const auto delegate = delegate_.lock();
        // An empty answer means that the picker took the contact. A refusal carries the text for
        // the alert, and the row is deselected so that the user can choose again. With no delegate
        // left, nothing happens.
        const auto refusal = delegate ? delegate->onContactSelected(contact) : std::nullopt;
        if (refusal) {
            if (const auto selected = tableView()->indexPathForSelectedRow())
                tableView()->deselectRowAtIndexPath(*selected, true);
            AlertViewUtils::showAlertViewWithTitleMessage(refusal->title, refusal->message);
        }
        // In single selection a contact is not opened here, whatever the picker answered.
        return;
    }
    bool isNew = false;
    auto contactView = contactViewControllerToDisplayContact(&isNew);
    // The contact is set before a push, so a new view slides in with its content.
    contactView->setContactWithContact(contact);
    if (isNew)
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(contactView, true);
}

void ContactFolderViewController::displayContactDetailsAtIndexPath(const ui::IndexPath& indexPath) {
    // Opens the contact without asking a picker, unlike selectContact. displayFirstContactIfSplit
    // uses it, and rules out single selection itself.
    const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(rows().objectAtIndexPath(indexPath));
    if (!contact)
        return;
    bool isNew = false;
    auto contactView = contactViewControllerToDisplayContact(&isNew);
    contactView->setContactWithContact(contact);
    if (isNew)
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(contactView, true);
}

void ContactFolderViewController::displayFirstContactIfSplit(bool animated) {
    // This runs after each change of the rows as well as at the first appearance, so it has to
    // give up quietly when there is no detail column, no row or a picker.
    if (!isInSplitView() || !rows_ || rows_->list().sections().empty() || singleContactSelectMode_)
        return;
    ui::TableView* table = tableView();
    // A selected row means a contact is already shown, and a data change must not replace it. The
    // table's own counts are checked too, because the index path used below must exist in the
    // table.
    if (table->indexPathForSelectedRow() || table->numberOfSections() == 0 ||
        table->numberOfRowsInSection(0) == 0)
        return;
    displayContactDetailsAtIndexPath({0, 0});
    if (animated) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // The animated selection waits for the next turn of the main queue. The screen may have
        // gone by then, hence the weak reference.
        fnd::DispatchQueue::main()->async([weak] {
            if (auto self = std::static_pointer_cast<ContactFolderViewController>(weak.lock()))
                self->tableView()->selectRowAtIndexPath(ui::IndexPath{0, 0}, true,
                                                        ui::TableViewScrollPosition::None);
        });
    } else {
        table->selectRowAtIndexPath(ui::IndexPath{0, 0}, false, ui::TableViewScrollPosition::None);
    }
}

void ContactFolderViewController::contactViewControllerSaved() {
    // Goes through search_ and not search(), since saving a contact should not create a search.
    // The count is tested because reloading section 1 needs at least two sections.
    if (search_ && search_->displayController().isActive())
        if (ui::TableView* results = search_->displayController().searchResultsTableView();
            results && results->numberOfSections() > 1)
            results->reloadSections({1}, ui::TableViewRowAnimation::Top);
}

// ---------------------------------------------------------------- empty state

ui::View* ContactFolderViewController::tapToAddContactsView() {
    // Built once and kept. The two labels stay in members so that scaleDynamicType can reach them
    // later.
    if (!emptyView_) {
        emptyView_ = std::make_shared<ui::View>(tableView()->bounds());
        emptyView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        emptyView_->setAccessibilityIdentifier(u"contactsEmptyStateIdentifier"_s);
        const auto label = [](const QString& text, const ui::Font& font, const char16_t* category) {
            auto made = std::make_shared<ContentModeLabel>();
            made->setNumberOfLines(0);
            made->setTextAlignment(ui::TextAlignment::Center);
            made->setTextColor(ColorUtils::AppTitleColor());
            made->setText(text);
            made->setFont(font);
            made->setTypeCategory(QString::fromUtf16(category));
            made->setContentMode(ui::ContentMode::Center);
            made->sizeToFit();
            return made;
        };
        noContactsLabel_ = label(fnd::localized(u"No Contacts"), FontUtils::helveticaNeueLightHeadline(),
                                 DynamicTypeHeadline);
        tapPlusLabel_ = label(fnd::localized(u"Tap \"+\" or search from \n directory to add."),
                              FontUtils::helveticaNeueBody(), DynamicTypeBody);
        ViewUtils::autoResizeStackViewsForCenterWithPadding(*emptyView_, 24, noContactsLabel_, tapPlusLabel_);
    }
    return emptyView_.get();
}

void ContactFolderViewController::updateDataDependantUIForDataChange() {
    ui::TableView* table = tableView();
    // The list counts as empty when it has no sections. Nothing can be edited then, so the edit
    // button goes as well.
    if (rows_ && !rows_->list().sections().empty()) {
        setEditButton(singleContactSelectMode_ ? nullptr : editToolbarController().editButton());
        table->setBackgroundView(nullptr);
    } else {
        setEditButton(nullptr);
        // This call also creates emptyView_, which the next line uses, so the two cannot be
        // swapped.
        tapToAddContactsView()->setFrame(table->bounds());
        table->setBackgroundView(emptyView_);
    }
}

void ContactFolderViewController::setEditButton(const std::shared_ptr<ui::BarButtonItem>& button) {
    // The right side belongs to Cancel in this mode; the button is only remembered.
    if (singleContactSelectMode_) {
        editButton_ = button;
        return;
    }
    const auto right = navigationItem().rightBarButtonItem();
    // A right button other than our last edit button is the Cancel of a running multi-selection.
    // It must be compared before editButton_ is overwritten. If the last contact vanishes while
    // selecting, editButton_ becomes null but Cancel stays, and editToolbarCancel then installs
    // the null button.
    const bool multiSelecting = right && right != editButton_;
    editButton_ = button;
    if (!multiSelecting)
        navigationItem().setRightBarButtonItem(button);
}

// ---------------------------------------------------------------- multi-selection

void ContactFolderViewController::editToolbarEdit(EditToolbarController&) {
    ui::TableView* table = tableView();
    // The open contact is remembered by object id and not by index path, because rows can move or
    // disappear while contacts are being selected.
    restoreSelectedContact_ = {};
    if (const auto selected = table->indexPathForSelectedRow())
        if (const auto contact = rows().objectAtIndexPath(*selected))
            restoreSelectedContact_ = contact->objectID();
    ui::NavigationController* navigation = navigationController();
    if (auto* split = navigation ? dynamic_cast<AppSplitViewController*>(navigation->parentViewController())
                                 : nullptr) {
        // Only a contact view already in the detail column has a toolbar to empty; a new one made
        // by the lookup is simply dropped.
        bool isNew = true;
        if (auto detail = contactViewControllerToDisplayContact(&isNew); !isNew)
            detail->setToolbarItems({}, true);
        // The detail column, at index 1, is blocked during the selection; editToolbarCancel
        // enables it again.
        split->disableViewController(1);
    }
    auto& toolbar = editToolbarController();
    navigationItem().setLeftBarButtonItem(toolbar.selectAllButton());
    navigationItem().setRightBarButtonItem(toolbar.cancelButton());
    navigationItem().setHidesBackButton(true);
    multiSelectController().setSelectMode(true);
    // The export policy decides whether the selection offers export and sharing at all.
    setToolbarItems(services_->policies->enableContactExport()
                        ? toolbar.toolbarItems()
                        : toolbar.toolbarItemsWithoutExportAndShareButton(),
                    true);
    // Must follow setToolbarItems, because it disables whatever items the screen has at that
    // moment. Nothing is selected yet, so none of them has anything to act on.
    multiSelectNoItemsSelected(multiSelectController());
    if (navigation)
        navigation->setToolbarHidden(false, false);
    // Searching and swiping are off while selecting; editToolbarCancel turns both on again.
    SearchBarUtils::animateToEnabledState(*search().searchBar(), false);
    if (swipe_)
        swipe_->setEnabled(false);
    setEditToolBarTitleToSelectedCount();
}

void ContactFolderViewController::editToolbarCancel(EditToolbarController&) {
    setTitle(fnd::localized(u"All Contacts"));
    // Takes the current editButton_, which setEditButton may have changed during the selection,
    // and not the one shown when it began.
    navigationItem().setRightBarButtonItem(editButton_);
    navigationItem().setLeftBarButtonItem(nullptr);
    navigationItem().setHidesBackButton(false);
    multiSelectController().setSelectMode(false);
    setToolbarItems(folderToolbarController().toolbarItems(), true);
    ui::NavigationController* navigation = navigationController();
    if (navigation)
        navigation->setToolbarHidden(false, false);
    if (auto* split =
            navigation ? dynamic_cast<AppSplitViewController*>(navigation->parentViewController()) : nullptr)
        split->enableViewController(1);
    if (restoreSelectedContact_.isValid()) {
        // A contact deleted in the meantime gives no object or no index path, and then no row is
        // selected. Select mode has already ended by now, so this restores an ordinary selection.
        const auto object = managedObjectContext()->existingObjectWithID(restoreSelectedContact_);
        if (const auto path = object ? rows().indexPathForObject(object) : std::nullopt)
            tableView()->selectRowAtIndexPath(*path, false, ui::TableViewScrollPosition::None);
    }
    SearchBarUtils::animateToEnabledState(*search().searchBar(), true);
    if (swipe_)
        swipe_->setEnabled(true);
}

void ContactFolderViewController::editToolbarSelectAll(EditToolbarController& toolbar) {
    multiSelectController().selectAll();
    navigationItem().setLeftBarButtonItem(toolbar.clearAllButton());
    setEditToolBarTitleToSelectedCount();
}

void ContactFolderViewController::editToolbarClearAll(EditToolbarController& toolbar) {
    multiSelectController().clearAll();
    navigationItem().setLeftBarButtonItem(toolbar.selectAllButton());
    setEditToolBarTitleToSelectedCount();
}

void ContactFolderViewController::setEditToolBarTitleToSelectedCount() {
    const qsizetype count = multiSelect_ ? multiSelect_->selectedCount() : 0;
    // With three selected the title reads "3 Selected"; with none it falls back to the screen's
    // normal title.
    QString title = count > 0 ? fnd::localized(u"%d Selected").replace(u"%d"_s, QString::number(count))
                              : fnd::localized(u"All Contacts");
    // QString::number writes the digits 0 to 9 in every language, so Arabic needs the conversion
    // after the count has been put in.
    if (LocaleUtils::isArabic())
        title = StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(title);
    setTitle(title);
}

void ContactFolderViewController::multiSelectNoItemsSelected(MultiSelectController&) {
    // Works on the toolbar as it is now, so this must be called while the selection's own items
    // are installed.
    for (const auto& item : toolbarItems())
        item->setEnabled(false);
}

void ContactFolderViewController::multiSelectHasItemsSelected(MultiSelectController&) {
    for (const auto& item : toolbarItems())
        item->setEnabled(true);
}

void ContactFolderViewController::multiSelectItemSelectedOrDeselected(MultiSelectController&) {
    setEditToolBarTitleToSelectedCount();
}

// ---------------------------------------------------------------- swipes

std::shared_ptr<DynamicTypeLabel>
ContactFolderViewController::actionLabelForRowAtIndexPath(CellActionSwipeGesture&, const ui::IndexPath&) {
    return CellActionSwipeGesture::defaultActionLabel();
}

void ContactFolderViewController::didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                   const ui::IndexPath& indexPath) {
    cellActionSelectedForContact(
        gesture, std::dynamic_pointer_cast<ManagedObjectContact>(rows().objectAtIndexPath(indexPath)));
}

void ContactFolderViewController::presentAlert(const QString& title, const QString& message) {
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(
        *this, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
}

void ContactFolderViewController::cellActionSelectedForContact(CellActionSwipeGesture& gesture,
                                                               const ContactPtr& contact) {
    // The sheet is answered later, when the gesture may have been destroyed; the QPointer is null
    // by then and snapBack does nothing.
    QPointer<CellActionSwipeGesture> swiped(&gesture);
    // Puts the swiped row back. Every way out of the sheet has to reach it, or the row stays
    // pulled aside with its action label showing.
    const auto snapBack = [swiped] {
        if (swiped)
            swiped->hideActionLabel();
    };
    if (!contact) {
        snapBack();
        return;
    }
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->viewController = weak_from_this();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The actions keep the contact's id and not the object, so each can look it up in the context
    // it works in.
    const store::ManagedObjectID id = contact->objectID();
    // Read now, while the gesture is certainly alive; the handlers run after this method has
    // returned.
    const auto indexPath = gesture.indexPath();
    ui::TableView* swipedTable = dynamic_cast<ui::TableView*>(gesture.view());
    const bool exports = services_->policies->enableContactExport();
    // Sharing needs both the export policy and a usable object id.
    if (exports && id.isValid())
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Share"), CustomActionSheetAction::StyleDefault,
            [weak, id, snapBack, indexPath, swipedTable](auto&) {
                auto self = std::static_pointer_cast<ContactFolderViewController>(weak.lock());
                ui::NavigationController* navigation = self ? self->navigationController() : nullptr;
                if (!navigation) {
                    snapBack();
                    return;
                }
                ui::ViewController* split = navigation->parentViewController();
                // Inside a split view the sheet is presented from the split controller, otherwise
                // from the navigation controller.
                const std::shared_ptr<ui::ViewController> presenter =
                    split && dynamic_cast<ui::SplitViewController*>(split) ? split->shared_from_this()
                                                                           : navigation->shared_from_this();
                // Kept in a member so that it lives while it is on screen; the completion handler
                // lets it go.
                self->shareSheet_ = ContactShareSheet::sheetForContactIDs({id}, presenter, self->services_);
                if (swipedTable && indexPath)
                    self->shareSheet_->setPopoverAnchor(PopoverControllerDelegate::delegateForTableView(
                        *swipedTable, *indexPath, PopoverControllerDelegate::CellOriginRow,
                        PopoverControllerDelegate::adjustForRTLArrowDirection(ui::PopoverArrowDirectionLeft),
                        {}, {}));
                self->shareSheet_->setCompletionWithItemsHandler(
                    [weak, snapBack](const QString&, bool, const auto&, const auto&) {
                        // Sharing leaves the row swiped until its own sheet is finished. Attach
                        // and Delete put it back as soon as they are chosen.
                        snapBack();
                        if (auto again = std::static_pointer_cast<ContactFolderViewController>(weak.lock()))
                            again->shareSheet_.reset();
                    });
                self->shareSheet_->present(*navigation);
            }));
    if (exports)
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Attach to Mail"), CustomActionSheetAction::StyleDefault,
            [weak, id, snapBack](auto&) {
                snapBack();
                auto self = std::static_pointer_cast<ContactFolderViewController>(weak.lock());
                if (self && self->services_->composer)
                    self->services_->composer->composeMessageWithContacts(
                        self->navigationController()
                            ? static_cast<ui::ViewController&>(*self->navigationController())
                            : static_cast<ui::ViewController&>(*self),
                        {id});
            }));
    // A contact that is not yet persisted gets no Delete action.
    if (contact->persisted())
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Delete"), CustomActionSheetAction::StyleDestructive,
            [weak, id, snapBack](auto&) {
                snapBack();
                auto self = std::static_pointer_cast<ContactFolderViewController>(weak.lock());
                if (!self)
                    return;
                // In a context of its own, so that a refused save leaves nothing half-done behind.
                const auto work = ManagedObjectContextUtils::createContext();
                if (const auto mine = std::dynamic_pointer_cast<ManagedObjectContact>(work->objectWithID(id)))
                    mine->deleteContact();
                // A failed save is logged and shown, and the handler returns there, so
                // registerClientChange is called only for a deletion that was really stored.
                if (const fnd::Status saved = work->save(); !saved) {
                    TVN_LOG(TVNLOG_ERROR,
                            u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                            QVariant(saved.error().userInfo()), saved.error().domain(),
                            static_cast<long>(saved.error().code()));
                    self->presentAlert(fnd::localized(u"Can't Delete Contact"),
                                       saved.error().localizedDescription());
                    return;
                }
                if (self->services_->registerClientChange)
                    self->services_->registerClientChange();
            }));
    sheet->addAction(CustomActionSheetAction::cancelActionWithHandler([snapBack](auto&) { snapBack(); }));
    // Held by the screen, since this method's own reference ends when it returns.
    swipeSheet_ = sheet;
    ui::NavigationController* navigation = navigationController();
    // On an iPad the sheet points at the swiped row, which takes both a table and an index path.
    // In all other cases it is shown in the navigation view, or in this one if there is none.
    if (DeviceUtils::iPad() && swipedTable && indexPath)
        sheet->showFromIndexPath(
            *indexPath, *swipedTable,
            PopoverControllerDelegate::adjustForRTLArrowDirection(ui::PopoverArrowDirectionLeft), true);
    else
        sheet->showInView(navigation ? *navigation->view() : *view());
}

// ---------------------------------------------------------------- sort and display order

void ContactFolderViewController::updateSortSettings() {
    // Before the view is loaded there is nothing to rebuild; viewDidLoad makes the rows then.
    if (!isViewLoaded())
        return;
    // The list is replaced and not just fetched again, and since makeRows does not fetch, the call
    // below must follow.
    makeRows();
    (void)rows_->performFetch();
}

void ContactFolderViewController::updateTableViewDisplay() {
    if (!isViewLoaded())
        return;
    // Only the text of the rows changes, so the existing list is kept and the table draws it anew.
    tableView()->reloadData();
    tableView()->update();
}

void ContactFolderViewController::updateSortNamesIfNeeded() {
    const QString stored = Settings::lastLanguageWhenContactsSaved();
    // With no language recorded there is nothing to compare with, so the current one is stored and
    // the names are left alone.
    if (stored.isEmpty()) {
        Settings::setLastLanguageWhenContactsSaved();
        return;
    }
    // An unknown preferred language compares as an empty string. The stored one is not empty here,
    // so that case counts as a change.
    if (stored == LocaleUtils::preferredLanguage().value_or(QString()))
        return;
    // Recorded before the work starts, so another load of this screen in the meantime does not
    // begin a second pass.
    Settings::setLastLanguageWhenContactsSaved();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const QString accountId = accountId_;
    fnd::DispatchQueue::global()->async([weak, accountId] {
        // The pass runs on a background queue and therefore uses a context of its own, not the
        // screen's main one.
        const auto work = ManagedObjectContextUtils::createContext();
        const auto contacts = ManagedObjectContact::contactsForAccountId(accountId, work);
        // Returns before the overlay is queued, so an account without contacts shows no message
        // and its list is not rebuilt.
        if (!contacts || contacts->empty())
            return;
        // The main queue runs its blocks in order, so this one, which shows the overlay, comes
        // before the one below that removes it, however short the loop is.
        fnd::DispatchQueue::main()->async([weak] {
            auto self = std::static_pointer_cast<ContactFolderViewController>(weak.lock());
            // A screen that is gone or not in a window shows no overlay, but the renaming goes on.
            // The last block therefore tests progress_ before removing it.
            if (!self || !self->view()->window())
                return;
            self->progress_ = std::make_shared<StatusView>(self->view()->window()->bounds());
            self->view()->window()->addSubview(self->progress_);
            self->progress_->showBusyWithProgressText(
                fnd::localized(u"Please Wait") + u"\n"_s +
                fnd::localized(u"Teku Mail is updating your contacts."));
        });
        for (const auto& contact : *contacts)
            contact->configureSortNames();
        // A failed save is only logged; the block below must still run, or the overlay would stay
        // over the window.
        if (const fnd::Status saved = work->save(); !saved)
            TVN_LOG(TVNLOG_ERROR,
                    u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                    QVariant(saved.error().userInfo()), saved.error().domain(),
                    static_cast<long>(saved.error().code()));
        fnd::DispatchQueue::main()->async([weak] {
            auto self = std::static_pointer_cast<ContactFolderViewController>(weak.lock());
            if (!self)
                return;
            if (self->progress_)
                self->progress_->removeFromSuperview();
            self->progress_.reset();
            // Builds and fetches the list again, so its order and sections follow the names just
            // saved.
            self->updateSortSettings();
        });
    });
}
