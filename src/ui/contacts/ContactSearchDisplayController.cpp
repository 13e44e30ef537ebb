#include "ui/contacts/ContactSearchDisplayController.h"

#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/ui/SearchBar.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/contacts/ContactScreenSupport.h"
#include "ui/contacts/ContactTableCells.h"
#include "ui/fetchresults/TableViewFetchResults.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/SearchBarUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SwipeRows.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kLocalSection = 1;
constexpr qsizetype kServerSection = 2;
constexpr qsizetype kPlaceholderSection = 4;

qsizetype rowsIn(const FetchResultsControllerAndDelegate* list, qsizetype section) {
    if (!list)
        return 0;
    const auto sections = list->sections();
    if (section < 0 || section >= qsizetype(sections.size()) || !sections[size_t(section)])
        return 0;
    return qsizetype(sections[size_t(section)]->numberOfObjects());
}

} // namespace

// ---------------------------------------------------------------- the directory search

ContactServerSearchController::ContactServerSearchController(
    QString accountId, std::shared_ptr<ContactDirectory> directory,
    std::shared_ptr<FetchResultsItemsViewInsertDeleteMove> itemsView, quint64 sectionOffset,
    store::ManagedObjectContextPtr context)
    : ServerSearchController(u"contactServerSearchControllerCache"_s, nullptr, sectionOffset, context,
                             std::move(accountId))
    , directory_(std::move(directory))
    , fetchController_(std::make_unique<ContactSearchResultFetchController>(cacheName(), std::move(itemsView),
                                                                            std::move(context))) {
    fetchController_->setSectionOffset(sectionOffset);
    fetchController_->setAccountID(this->accountId());
    setSearchNetworkBehaviour(StartOnAnyNetwork);
    setSearchWindowSize(quint64(kMaxSearchResults));
    setServerSearchDelegate(this);
}

ContactServerSearchController::~ContactServerSearchController() {
    // The base cancels the request; nothing may reach the list afterwards.
    setServerSearchDelegate(nullptr);
}

std::shared_ptr<AsyncOperationHandle>
ContactServerSearchController::issueSearchRequestToServerWithSearchTarget(const QString& searchTarget,
                                                                          quint64 startOffset,
                                                                          quint64 endOffset, Success success,
                                                                          Failure failure,
                                                                          fnd::Error* error) {
    if (!directory_) {
        if (error)
            *error = fnd::Error(u"com.tovrin.contacts"_s, 1, {});
        return nullptr;
    }
    return directory_->searchAndStore(accountId(), searchTarget, searchUid(), qint64(startOffset),
                                      qint64(endOffset), true, std::move(success), std::move(failure), error);
}

ContactSearchResultFetchController& ContactServerSearchController::fetchController() {
    return *fetchController_;
}

FetchResultsControllerAndDelegate* ContactServerSearchController::existingFetchController() const {
    return fetchController_.get();
}

void ContactServerSearchController::resetFetchController() {
    fetchController_->setSearchString(QString());
    (void)fetchController_->performFetch();
}

quint64 ContactServerSearchController::maxSearchResults() const {
    return std::numeric_limits<quint64>::max();
}

// ---------------------------------------------------------------- the search display

ContactSearchDisplayController::ContactSearchDisplayController(ContactScreenServicesPtr services)
    : services_(std::move(services)) {}

std::shared_ptr<ContactSearchDisplayController>
ContactSearchDisplayController::create(const std::shared_ptr<ui::ViewController>& contentsController,
                                       ContactScreenServicesPtr services) {
    auto search = std::make_shared<ContactSearchDisplayController>(std::move(services));
    search->bar_ = SearchBarUtils::stockSearchBarWithDelegate<ui::SearchBar>(search);
    search->bar_->setAccessibilityIdentifier(u"contactSearchBarIdentifier"_s);
    search->display_ = std::make_unique<ui::SearchDisplayController>(search->bar_, contentsController);
    search->display_->setDelegate(search);
    search->display_->setSearchResultsDataSource(search);
    search->display_->setSearchResultsDelegate(search);
    return search;
}

ContactSearchDisplayController::~ContactSearchDisplayController() = default;

ui::SearchBar* ContactSearchDisplayController::searchBar() const {
    return bar_.get();
}

ui::TableView* ContactSearchDisplayController::resultsTable() const {
    return display_ ? display_->searchResultsTableView() : nullptr;
}

void ContactSearchDisplayController::didLoadSearchResultsTableView(ui::SearchDisplayController&,
                                                                   ui::TableView& table) {
    table.setAccessibilityIdentifier(u"contactSearchResultsTableIdentifier"_s);
    table.setRowHeight(rowHeight);
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    itemsView_ = TableViewFetchResults::create(&table);
    swipe_ = CellActionSwipeGesture::attach(table);
    swipe_->setCellActionDelegate(weak_from_this());
}

void ContactSearchDisplayController::scaleDynamicTypeWithCellHeight(double height) {
    rowHeight = height;
    if (ui::TableView* table = display_ && display_->isActive() ? resultsTable() : nullptr) {
        table->setRowHeight(height);
        table->reloadData();
    }
    if (swipe_)
        swipe_->scaleDynamicType();
}

void ContactSearchDisplayController::didBeginSearch(ui::SearchDisplayController&) {
    beginSearch();
}

void ContactSearchDisplayController::didEndSearch(ui::SearchDisplayController&) {
    endSearch();
}

void ContactSearchDisplayController::beginSearch() {
    if (local_)
        return;
    ui::TableView* table = resultsTable();
    local_ = std::make_unique<ContactFetchController>(u"contactLocalSearchResultsControllerCache"_s,
                                                      itemsView_, account ? account->accountId() : QString(),
                                                      folder, QString(), managedObjectContext);
    local_->setSectionOffset(kLocalSection);
    local_->setAccount(account);
    local_->setCellDelegate(weak_from_this());
    local_->setCellInsDelDelegate(weak_from_this());
    local_->setSearchString(QString());
    (void)local_->performFetch();
    if (!searchLocalOnly) {
        server_ = std::make_unique<ContactServerSearchController>(account ? account->accountId() : QString(),
                                                                  services_->directory, itemsView_,
                                                                  kServerSection, managedObjectContext);
        server_->fetchController().setCellDelegate(weak_from_this());
        std::weak_ptr<ContactSearchDisplayController> weak = weak_from_this();
        server_->onChange = [weak] {
            if (auto self = weak.lock())
                if (ui::TableView* results = self->resultsTable())
                    results->reloadData();
        };
    }
    if (table)
        table->reloadData();
}

void ContactSearchDisplayController::endSearch() {
    local_.reset();
    if (server_)
        server_->cancelCurrentServerSearch();
    server_.reset();
    if (ui::TableView* table = resultsTable())
        table->reloadData();
}

void ContactSearchDisplayController::textDidChange(ui::SearchBar&, const QString& searchText) {
    if (!local_)
        beginSearch();
    local_->setSearchString(searchText);
    (void)local_->performFetch();
    if (server_)
        server_->setSearchString(searchText);
}

// ---------------------------------------------------------------- objects of rows

store::ManagedObjectPtr
ContactSearchDisplayController::localObjectAtIndexPath(const ui::IndexPath& indexPath) const {
    return local_ && indexPath.section == kLocalSection ? local_->objectAtIndexPath(indexPath) : nullptr;
}

store::ManagedObjectPtr
ContactSearchDisplayController::serverObjectAtIndexPath(const ui::IndexPath& indexPath) const {
    if (!server_ || indexPath.section != kServerSection)
        return nullptr;
    const auto entry = server_->fetchController().objectAtIndexPath(indexPath);
    if (const auto local = localContactForIndexPath(indexPath))
        return local;
    return entry;
}

std::shared_ptr<ManagedObjectContact>
ContactSearchDisplayController::localContactForIndexPath(const ui::IndexPath& indexPath) const {
    if (indexPath.section == kLocalSection)
        return std::dynamic_pointer_cast<ManagedObjectContact>(localObjectAtIndexPath(indexPath));
    if (indexPath.section != kServerSection || !server_)
        return nullptr;
    const auto entry = std::dynamic_pointer_cast<ManagedObjectContactSearchResult>(
        server_->fetchController().objectAtIndexPath(indexPath));
    if (!entry)
        return nullptr;
    const auto matches =
        entry->findMatchingLocalContactsWithAccountId(account ? account->accountId() : QString());
    return matches && !matches->empty() ? matches->front() : nullptr;
}

// ---------------------------------------------------------------- the results table

qsizetype ContactSearchDisplayController::numberOfSectionsInTableView(ui::TableView&) {
    return 5;
}

qsizetype ContactSearchDisplayController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    switch (section) {
    case kLocalSection:
        return rowsIn(local_.get(), section);
    case kServerSection:
        return server_ ? rowsIn(&server_->fetchController(), section) : 0;
    case kPlaceholderSection:
        return local_ && !(server_ && server_->searchStatus() == ContactServerSearchController::Failed) ? 1
                                                                                                        : 0;
    default:
        return 0;
    }
}

std::shared_ptr<ui::TableViewCell>
ContactSearchDisplayController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    const QString highlighted = server_ ? server_->searchString() : QString();
    std::shared_ptr<ManagedObjectContact> contact;
    if (indexPath.section == kLocalSection)
        contact = std::dynamic_pointer_cast<ManagedObjectContact>(localObjectAtIndexPath(indexPath));
    else if (indexPath.section == kServerSection && server_)
        contact = std::dynamic_pointer_cast<ManagedObjectContact>(
            server_->fetchController().objectAtIndexPath(indexPath));
    if (!contact) {
        auto placeholder = table.dequeueReusableCellWithIdentifier(u"noResultFixCell"_s);
        return placeholder ? placeholder
                           : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default,
                                                                 u"noResultFixCell"_s);
    }
    return ContactSearchResultTableViewCell::cellForSearchString(highlighted, contact->orderedDisplayName(),
                                                                 contact->jobTitle(), table);
}

std::optional<double>
ContactSearchDisplayController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return indexPath.section == kLocalSection || indexPath.section == kServerSection ? rowHeight : 0.0;
}

std::optional<double> ContactSearchDisplayController::heightForHeaderInSection(ui::TableView& table,
                                                                               qsizetype section) {
    if (section != kServerSection || !server_)
        return 0.0;
    const bool shown = numberOfRowsInSection(table, section) > 0 ||
                       server_->searchStatus() == ContactServerSearchController::Running;
    return shown ? 32.0 : 0.0;
}

std::shared_ptr<ui::View> ContactSearchDisplayController::viewForHeaderInSection(ui::TableView& table,
                                                                                 qsizetype section) {
    if (heightForHeaderInSection(table, section).value_or(0) <= 0)
        return nullptr;
    return std::make_shared<TableSectionHeader>(&table, fnd::localized(u"COMPANY DIRECTORY"));
}

std::optional<double> ContactSearchDisplayController::heightForFooterInSection(ui::TableView&, qsizetype) {
    return 0.0;
}

void ContactSearchDisplayController::dressRow(ui::TableViewCell& cell, const ui::IndexPath& indexPath) {
    QColor text = ColorUtils::appPrimaryBlackColor();
    QColor detail = ColorUtils::appPrimaryBlackColor();
    std::shared_ptr<ui::View> accessory;
    const auto local = localContactForIndexPath(indexPath);
    std::weak_ptr<ContactSearchDisplayController> weak = weak_from_this();
    if (vipSelectionMode) {
        const auto object = std::dynamic_pointer_cast<ManagedObjectContact>(
            indexPath.section == kServerSection ? serverObjectAtIndexPath(indexPath)
                                                : localObjectAtIndexPath(indexPath));
        const bool disabled =
            (local && local->vipContact()) || !object || ContactScreenSupport::hasNoEmailAddress(*object);
        cell.setUserInteractionEnabled(!disabled);
        if (disabled) {
            text = detail = ColorUtils::AppDisabledActionColor();
            if (local && local->vipContact())
                accessory = ImageViewUtils::vipStarDisabledImageView();
        } else {
            const store::ManagedObjectID id = object->objectID();
            auto add = TableCellAccessoryView::importVipAccessoryViewWithBlock([weak, id] {
                auto self = weak.lock();
                if (!self || !self->managedObjectContext)
                    return;
                const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(
                    self->managedObjectContext->objectWithID(id));
                if (auto delegate = self->selectSingleContactDelegate.lock(); delegate && contact)
                    delegate->onContactSelected(contact);
            });
            add->sizeForTouchGuidelines();
            ButtonUtils::sizeWidthForTouchGuidelines(*add); // a touch target also without its artwork
            accessory = add;
        }
    } else if (indexPath.section == kServerSection && !local) {
        const ui::IndexPath path = indexPath;
        auto import = TableCellAccessoryView::importAccessoryViewWithBlock([weak, path] {
            if (auto self = weak.lock())
                self->importButtonTappedForRowWithIndexPath(path);
        });
        import->sizeForTouchGuidelines();
        ButtonUtils::sizeWidthForTouchGuidelines(*import); // a touch target also without its artwork
        accessory = import;
    }
    cell.setAccessoryView(accessory);
    if (ui::Label* label = cell.detailTextLabel())
        label->setTextColor(detail == ColorUtils::appPrimaryBlackColor() ? ColorUtils::AppTitleColor()
                                                                         : detail);
    cell.textLabel()->setTextColor(text);
}

void ContactSearchDisplayController::willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                                     const ui::IndexPath& indexPath) {
    if (indexPath.section != kLocalSection && indexPath.section != kServerSection)
        return;
    dressRow(cell, indexPath);
    if (indexPath.section == kServerSection && server_ &&
        indexPath.row == numberOfRowsInSection(table, kServerSection) - 1 &&
        server_->searchStatus() != ContactServerSearchController::Complete &&
        server_->searchStatus() != ContactServerSearchController::Failed)
        server_->fetchNextSearchWindowFromServer();
}

void ContactSearchDisplayController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    store::ManagedObjectPtr object;
    if (indexPath.section == kLocalSection)
        object = localObjectAtIndexPath(indexPath);
    else if (indexPath.section == kServerSection)
        object = serverObjectAtIndexPath(indexPath);
    if (object && rowSelectedForObject)
        rowSelectedForObject(object);
}

void ContactSearchDisplayController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (bar_)
        bar_->resignFirstResponder();
}

// ---------------------------------------------------------------- import

void ContactSearchDisplayController::importButtonTappedForRowWithIndexPath(const ui::IndexPath& indexPath) {
    if (!server_)
        return;
    const auto entry = std::dynamic_pointer_cast<ManagedObjectContactSearchResult>(
        server_->fetchController().objectAtIndexPath(indexPath));
    if (!entry)
        return;
    const QString accountId = entry->exchangeAccount() ? entry->exchangeAccount()->accountId() : QString();
    const auto work = ManagedObjectContextUtils::createContext();
    const auto folder = Folder::defaultContactsForAccount(accountId, work);
    const auto mine = std::dynamic_pointer_cast<ManagedObjectContactSearchResult>(
        work->existingObjectWithID(entry->objectID()));
    const auto contact = mine && folder ? mine->createAsContactInFolder(folder) : nullptr;
    const fnd::Status saved =
        contact ? work->save()
                : fnd::Status(fnd::Error(u"com.tovrin.contacts"_s, 2,
                                         {{u"NSLocalizedDescription"_s,
                                           fnd::localized(u"The account has no contacts folder.")}}));
    if (!saved) {
        // The import button stays: nothing was imported.
        ContactScreenSupport::logSaveFailure(saved.error());
        const QString title = fnd::localized(u"Can't Save Contact");
        if (auto presenter = display_->searchContentsController()) {
            logUserAlert(title, saved.error().localizedDescription());
            ViewControllerAlertController::presentAlertFromViewController(
                *presenter, AlertControllerUtils::alertControllerWithCloseActionFromTitle(
                                title, saved.error().localizedDescription()));
        }
        return;
    }
    if (services_->policies->autoSyncToLocalContacts() && services_->policies->enableContactExport()) {
        auto addressBook = std::make_shared<IOSAddressBook>();
        addressBook->requestAccess([addressBook, work, contact](bool granted) {
            if (!granted) {
                TVN_LOG(TVNLOG_INFO, u"Access to AddressBook is not granted");
                return;
            }
            if (IOSAddressBook::contactsSyncEnabledForExchange()) {
                TVN_LOG(TVNLOG_INFO, u"Contacts sync is enabled for Exchange");
                return;
            }
            if (addressBook->addContact(*contact))
                if (const fnd::Status again = work->save(); !again)
                    ContactScreenSupport::logSaveFailure(again.error());
        });
    }
    if (ui::TableView* table = resultsTable())
        if (ui::TableViewCell* cell = table->cellForRowAtIndexPath(indexPath))
            cell->setAccessoryView(nullptr);
    if (services_->registerClientChange)
        services_->registerClientChange();
}

// ---------------------------------------------------------------- list callbacks

void ContactSearchDisplayController::configureCell(QObject* cellObject, const store::ManagedObjectPtr& object,
                                                   FetchResultsControllerAndDelegate&) {
    auto* cell = dynamic_cast<ui::TableViewCell*>(cellObject);
    const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(object);
    ui::TableView* table = resultsTable();
    if (!cell || !contact || !table)
        return;
    TableViewCellUtils::configureAsContactCell(*cell, contact->orderedDisplayName(), contact->jobTitle(),
                                               server_ ? server_->searchString() : QString(), 3);
    if (const auto path = table->indexPathForCell(cell))
        dressRow(*cell, *path);
}

void ContactSearchDisplayController::reloadData(FetchResultsItemsViewInsertDeleteMove*,
                                                FetchResultsControllerAndDelegate&) {
    if (ui::TableView* table = resultsTable())
        table->reloadData();
}

unsigned ContactSearchDisplayController::implementedCallbacks() const {
    return DidInsertCell | DidDeleteObject;
}

void ContactSearchDisplayController::didInsertCell(const fnd::IndexPath&, ItemsView*,
                                                   FetchResultsControllerAndDelegate&) {
    // A new local contact takes the import button off the directory rows it matches.
    ui::TableView* table = resultsTable();
    if (!table)
        return;
    for (const ui::IndexPath& path : table->indexPathsForVisibleRows())
        if (path.section == kServerSection)
            if (ui::TableViewCell* cell = table->cellForRowAtIndexPath(path))
                dressRow(*cell, path);
}

void ContactSearchDisplayController::didDeleteObject(const store::ManagedObjectPtr&,
                                                     FetchResultsControllerAndDelegate& controller) {
    if (&controller != local_.get())
        return;
    // The matching directory rows get their import button back; a selected one is shown instead.
    ui::TableView* table = resultsTable();
    if (!table)
        return;
    const auto selected = table->indexPathForSelectedRow();
    for (const ui::IndexPath& path : table->indexPathsForVisibleRows()) {
        if (path.section != kServerSection)
            continue;
        if (ui::TableViewCell* cell = table->cellForRowAtIndexPath(path))
            dressRow(*cell, path);
        if (selected && *selected == path && rowSelectedForObject)
            if (const auto entry = server_->fetchController().objectAtIndexPath(path))
                rowSelectedForObject(entry);
    }
}

// ---------------------------------------------------------------- swipes

std::shared_ptr<DynamicTypeLabel>
ContactSearchDisplayController::actionLabelForRowAtIndexPath(CellActionSwipeGesture&,
                                                             const ui::IndexPath& indexPath) {
    return indexPath.section == kLocalSection ? CellActionSwipeGesture::defaultActionLabel() : nullptr;
}

void ContactSearchDisplayController::didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                      const ui::IndexPath& indexPath) {
    if (bar_)
        bar_->resignFirstResponder();
    if (const auto object = localObjectAtIndexPath(indexPath); object && localRowSwipedForObject)
        localRowSwipedForObject(gesture, object);
}
