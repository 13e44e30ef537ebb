/*
 * Builds the mail list screen and keeps its table, search, toolbars and row states working on the
 * same folder. Helpers are made on first use; setupViewController then finds the folder, makes and
 * fetches the list, and adds the search, in that order. It runs from viewDidLoad or, when the
 * account id was not there yet, from viewWillAppear. Row positions go through the identity that
 * makeList takes from the list adapter and hands to the swipe gesture and the multi-select
 * controller. List changes come back through listDidChange, while saves and settings arrive as
 * notifications on the main queue.
 */
#include "ui/maillist/MessageFolderViewController.h"

#include "activesync/services/OutboxErrorAlertController.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/maillist/MailListChanges.h"
#include "ui/maillist/MailListRules.h"
#include "ui/maillist/MessageCell.h"
#include "ui/maillist/MessageSearchDisplayController.h"
#include "ui/maillist/NoVipContactSplashScreen.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/SectionHeaders.h"

using namespace Qt::StringLiterals;

// Only stores what it is given. The context, account and controls are looked up later by their
// getters, so the account id may still be empty here.
MessageFolderViewController::MessageFolderViewController(const QString& accountId,
                                                         const MailListScreens& services)
    : BaseFolderRefreshViewController(services.folderSync)
    , accountId_(accountId)
    , screens_(services) {}

// The folder is no longer observed and the table loses its delegate before the members go, so
// neither can call into a half-destroyed screen even if something else still holds the table.
MessageFolderViewController::~MessageFolderViewController() {
    removeKVOForFolder();
    if (ui::TableView* table = tableViewController() ? tableViewController()->tableView() : nullptr)
        table->setDelegate({});
}

// ---- Lazily made members

store::ManagedObjectContextPtr MessageFolderViewController::managedObjectContext() {
    // Asked for once and then kept. If the provider returns null, nothing is kept and the next
    // call asks again.
    if (!context_ && screens_.mainContext)
        context_ = screens_.mainContext();
    return context_;
}

const std::shared_ptr<TKExchangeAccount>& MessageFolderViewController::exchangeAccount() {
    // The call in the condition also fills context_, which the lookup then uses. An account that
    // is not found is looked up again next time, so callers must expect a null pointer.
    if (!exchangeAccount_ && managedObjectContext())
        exchangeAccount_ = TKExchangeAccount::findWithAccountId(accountId_, context_);
    return exchangeAccount_;
}

NavigationItemTitleControl* MessageFolderViewController::titleView() {
    // A drill-down has no title control, so the result is null there and callers check it.
    // Elsewhere the control is made on first use, and a tap on it leads to showVipContact.
    if (!titleView_ && !isDrillDown()) {
        titleView_ = NavigationItemTitleControl::forNavigationItem(navigationItem());
        titleView_->setFocusOnMinor(true);
        titleView_->addAction(ui::ControlEventTouchUpInside,
                              ui::weakAction(this, &MessageFolderViewController::showVipContact));
    }
    return titleView_.get();
}

std::shared_ptr<ui::BarButtonItem> MessageFolderViewController::folderButton() {
    if (!folderButton_) {
        folderButton_ = BarButtonItemUtils::folderButton(
            ui::weakAction(this, &MessageFolderViewController::folderButtonClicked));
        folderButton_->setAccessibilityIdentifier(u"folderButtonIdentifier"_s);
        if (const auto view = folderButton_->customView()) {
            view->setAccessibilityIdentifier(u"folderButtonIdentifier"_s);
            view->setAccessibleName(fnd::localized(u"List of folders"_s));
        }
    }
    return folderButton_;
}

MultiSelectController* MessageFolderViewController::multiSelectController() {
    // Null when the list does not allow editing, and also until the table's controller exists.
    if (!allowsEditing())
        return nullptr;
    if (!multiSelectController_ && tableViewController()) {
        multiSelectController_ = std::make_unique<MultiSelectController>(
            std::static_pointer_cast<ui::TableView>(tableViewController()->sharedView()));
        multiSelectController_->setDelegate(weakAs<MultiSelectDelegateProtocol>());
        // When the list is already there the controller gets its row identity at once; otherwise
        // makeList passes it on later.
        if (listAdapter_)
            multiSelectController_->setRowIdentity(rows_.identity());
    }
    return multiSelectController_.get();
}

const std::shared_ptr<MessageFolderEditToolbarController>&
MessageFolderViewController::editToolbarController() {
    if (!editToolbarController_) {
        editToolbarController_ = std::make_shared<MessageFolderEditToolbarController>();
        editToolbarController_->setSwitchLock(screens_.switchLock);
        editToolbarController_->setDelegate(weakAs<EditToolbarControllerDelegate>());
        editToolbarController_->setDelegateController(weakAs<MessageEditToolbarControllerDelegate>());
        // The screen may not be inside a navigation controller yet. viewWillAppear sets it again
        // for that case.
        if (ui::NavigationController* navigation = navigationController())
            editToolbarController_->setNavigationController(
                std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
    }
    return editToolbarController_;
}

CellActionSwipeGesture* MessageFolderViewController::tableCellActionSwipeGesture() {
    if (!swipeGesture_ && tableView()) {
        swipeGesture_ = CellActionSwipeGesture::attach(*tableView());
        swipeGesture_->setCellActionDelegate(weakAs<CellActionSwipeDelegate>());
        // viewDidLoad attaches the gesture before the list is made, so the identity can still be
        // empty here; makeList then supplies it.
        if (rows_.identity())
            swipeGesture_->setRowIdentity(rows_.identity());
    }
    return swipeGesture_;
}

ui::TableView* MessageFolderViewController::tableView() {
    // Null when there is no table controller, which is why callers test the result before using
    // it.
    const auto& controller = tableViewController();
    return controller ? controller->tableView() : nullptr;
}

MessageFetchController* MessageFolderViewController::messageFetchController() const {
    // Null before makeList has run. A conversation list passes the cast too, since makeList holds
    // both kinds as a MessageFetchController.
    return listAdapter_ ? dynamic_cast<MessageFetchController*>(&listAdapter_->list()) : nullptr;
}

MessageFolderStatusToolbarController* MessageFolderViewController::messageFolderStatusToolbarController() {
    return dynamic_cast<MessageFolderStatusToolbarController*>(statusToolbarController().get());
}

std::shared_ptr<ui::TableViewController> MessageFolderViewController::createTableViewController() {
    auto controller = std::make_shared<ui::TableViewController>(ui::TableViewStyle::Plain);
    // The selection must survive until viewWillAppear, which first remembers the selected row and
    // then decides whether to deselect it.
    controller->setClearsSelectionOnViewWillAppear(false);
    ui::TableView* table = controller->tableView();
    table->setAccessibilityIdentifier(u"messageListTableViewIdentifier"_s);
    table->setBackgroundColor(ColorUtils::AppBackgroundColor());
    table->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    table->setDelegate(weakAs<ui::TableViewDelegate>());
    table->setBackgroundView(nullptr);
    table->setAllowsSelection(true);
    table->setTableFooterView(std::make_shared<ui::View>());
    return controller;
}

std::shared_ptr<MessageFolderStatusToolbarController>
MessageFolderViewController::makeStatusToolbarController() {
    // The first argument is true for a drill-down and for the VIP view alike, so both get the same
    // kind of status toolbar.
    return std::make_shared<MessageFolderStatusToolbarController>(isDrillDown() || vipMode_, false, false,
                                                                  screens_);
}

std::shared_ptr<FolderStatusToolbarController> MessageFolderViewController::createStatusToolbarController() {
    auto toolbar = makeStatusToolbarController();
    toolbar->setManagedObjectContext(managedObjectContext());
    toolbar->setAccountId(accountId_);
    if (ui::NavigationController* navigation = navigationController())
        toolbar->setNavigationController(
            std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
    toolbar->setMessageFolderViewController(
        std::static_pointer_cast<MessageFolderViewController>(shared_from_this()));
    return toolbar;
}

// ---- Views

void MessageFolderViewController::loadView() {
    // The size is only a starting value. The table is given the same bounds here, and its flexible
    // width and height, set when it was created, make it follow later changes.
    auto root = std::make_shared<ui::View>(QRectF(0, 0, 375, 600));
    root->setBackgroundColor(ColorUtils::AppBackgroundColor());
    setView(root);
    const auto& table = tableViewController();
    addChildViewController(table);
    table->view()->setFrame(root->bounds());
    root->addSubview(table->sharedView());
    table->didMoveToParentViewController(this);
}

void MessageFolderViewController::viewDidLoad() {
    BaseFolderRefreshViewController::viewDidLoad();
    ui::TableView* table = tableView();
    // heightForRowAtIndexPath returns this value for the rows, so it must be set before the table
    // lays them out; scaleDynamicType sets it again for a new text size.
    table->setRowHeight(MessageCell::heightForCell());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    if (allowsEditing())
        tableCellActionSwipeGesture();

    auto& center = fnd::NotificationCenter::defaultCenter();
    const auto main = fnd::DispatchQueue::main();
    // Listens to saves of the list's own context only, and on the main queue because the handler
    // changes the title.
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(store::kContextDidSaveNotification), managedObjectContext().get(), main,
        ui::weakAction(this, &MessageFolderViewController::updateTitleMessageCount)));
    // The saves of every context that touch VIPs or their mail keep the VIP view current.
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(store::kContextDidSaveNotification), nullptr, main,
        ui::weakAction(this, &MessageFolderViewController::monitorManagedObjectChanges)));
    for (const auto* name : {NotificationDispatcher::kSyncWindowDeliveredForFolders,
                             NotificationDispatcher::kSyncLastWindowArrivedForFolders})
        observers_.push_back(center.addObserverForName(
            QString::fromUtf16(name), nullptr, main,
            ui::weakAction(this, &MessageFolderViewController::onSyncWindowCompletedForFolder)));
    // Comes before setupViewController, which may call vipModeDidChange; the shared values for the
    // worker must exist by then to be filled.
    observeWorkerUpdatesForVipView();
    if (!accountId_.isEmpty())
        setupViewController();
}

void MessageFolderViewController::setupViewController() {
    // Safe to call repeatedly. If the account id or the context is missing it returns without
    // setting setUp_, so a later call can still do the work.
    if (setUp_ || accountId_.isEmpty() || !managedObjectContext())
        return;
    // Set before the steps below, because vipModeDidChange returns early while it is false.
    setUp_ = true;
    // A drill-down shows the messages of one conversation, so it stays a flat list whatever the
    // setting says.
    conversationMode_ = !isDrillDown() && Settings::OrganizeByThread();
    // The folder is looked up and given to the base class before makeList and makeSearch, which
    // both read folder_.
    const auto found = Folder::findExistingFolderWithId(folderId(), accountId_, managedObjectContext());
    setupBaseViewControllerWithSyncFolder(found);
    makeList();
    performFetch();
    makeSearch();
    // Has to follow makeList and makeSearch: the VIP strip sits in the search bar, and its choice
    // is passed to both the list and the search.
    if (vipMode_)
        vipModeDidChange();
    applyToolbarItemsForFolder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->toolbar()->setBarTintColor(ColorUtils::AppBackgroundColor());
    if (allowsEditing())
        navigationItem().setRightBarButtonItem(editToolbarController()->editButton());
    ui::NavigationController* navigation = navigationController();
    // Only the first screen of the navigation stack gets the folder button. A screen pushed on top
    // has no left item of its own, which leaves the place to the back button.
    const bool first = navigation && !navigation->viewControllers().empty() &&
                       navigation->viewControllers().front().get() == this;
    navigationItem().setLeftBarButtonItem(first ? folderButton() : nullptr);
}

void MessageFolderViewController::setMessageViewController(const std::shared_ptr<ui::ViewController>& pane) {
    // Kept as well as passed on, because the pane can be set before the search exists; makeSearch
    // then hands over the kept one.
    messageViewController_ = pane;
    if (search_)
        search_->messageViewController = pane;
}

void MessageFolderViewController::makeSearch() {
    ui::TableView* table = tableView();
    // The search is made once, and only when there is a table to carry its bar.
    if (search_ || !table)
        return;
    search_ = MessageSearchDisplayController::create(
        std::static_pointer_cast<ui::ViewController>(shared_from_this()), screens_.mailboxSearch);
    search_->setRowHeight(MessageCell::heightForCell());
    search_->account = exchangeAccount();
    search_->setFolder(folder_);
    search_->managedObjectContext = managedObjectContext();
    // A tapped result opens without the list's previous and next control.
    search_->rowSelectedForObject =
        ui::weakAction(this, [](MessageFolderViewController& self, const Object& object) {
            // Results that are not messages are ignored.
            if (const auto message = std::dynamic_pointer_cast<MessageItem>(object))
                self.displayMessage(message, QString(), false);
        });
    // Swipes on search results reach the same handler as swipes in the list, and only where
    // editing is allowed.
    if (allowsEditing())
        search_->setLocalRowSwipedForObject(
            ui::weakAction(this, [](MessageFolderViewController& self, CellActionSwipeGesture& gesture,
                                    const Object& object) {
                if (object)
                    self.cellActionTableViewDidSelectActionForMessageOrConversation(gesture, object);
            }));
    search_->setConversationId(conversationId_);
    updateSearchView();
    search_->messageViewController = messageViewController_;
    table->setTableHeaderView(search_->sharedSearchBar());
}

// The search follows the list's view.
void MessageFolderViewController::updateSearchView() {
    if (!search_)
        return;
    search_->setFolder(folder_);
    // The Outbox is not on the server: its search is local only.
    search_->searchLocalOnly = folder_ && folder_->folderTypeValue() == FolderTypeOutbox;
    search_->setReadState(readState());
    search_->setFlaggedState(flaggedState());
    // Outside the VIP view the value is left unset, not false. This also puts the search back to
    // all VIP contacts, so vipModeDidChange applies a single chosen contact after makeSearch has
    // called this.
    search_->setAllVipContacts(vipMode_ ? std::optional<bool>(true) : std::nullopt);
}

void MessageFolderViewController::makeList() {
    ui::TableView* table = tableView();
    if (!table)
        return;
    // When a list is being replaced, its read, flagged, VIP and search settings carry over. They
    // are copied here because the old list belongs to listAdapter_ and goes when that is assigned
    // below.
    const auto previous = listAdapter_ ? messageFetchController() : nullptr;
    const std::optional<bool> read = previous ? previous->readState() : std::nullopt;
    const std::optional<bool> flagged = previous ? previous->flaggedState() : std::nullopt;
    // A first list takes the value from the view: true in the VIP view, false elsewhere. A later
    // one takes the previous list's value. Only true is passed on in the factory.
    const std::optional<bool> allVip =
        previous ? previous->allVipContacts() : std::optional<bool>(vipMode_ ? true : false);
    const QString search = previous ? previous->searchString() : QString();
    const bool conversations = conversationMode_;
    const auto account = exchangeAccount();
    const auto folder = folder_;
    const auto context = managedObjectContext();
    const QString conversationId = conversationId_;
    // Captures copies of the local values only, so the factory depends neither on this screen nor
    // on the list being replaced.
    auto makeFetch = [=](FetchResultsControllerAndDelegate::ItemsViewPtr itemsView)
        -> std::unique_ptr<FetchResultsControllerAndDelegate> {
        std::unique_ptr<MessageFetchController> list;
        if (conversations)
            list = std::make_unique<ConversationFetchController>(u"conversationFetchControllerCache"_s,
                                                                 account, folder, itemsView, context);
        else {
            // The conversation id is given to the flat list only, which is the one a drill-down
            // uses.
            list = std::make_unique<MessageFetchController>(u"messageFetchControllerCache"_s, account, folder,
                                                            itemsView, context);
            list->setConversationId(conversationId);
        }
        list->setReadState(read);
        list->setFlaggedState(flagged);
        if (allVip && *allVip)
            list->setAllVipContacts(true);
        list->setSearchString(search);
        return list;
    };
    FetchedListDataSource::TableCells cells{
        QString::fromUtf16(kMessageCellReuseIdentifier), [] { return std::make_shared<MessageCell>(); },
        ui::weakAction(this, [](MessageFolderViewController& self, ui::TableViewCell& cell,
                                const Object& object) { self.configureCell(cell, object); })};
    listAdapter_ = FetchedListDataSource::forTable(*table, makeFetch, std::move(cells));
    // Set right after the adapter is made and before setupViewController calls performFetch, so
    // changes from the first fetch already reach listDidChange.
    listAdapter_->setOnChange(ui::weakAction(this, &MessageFolderViewController::listDidChange));
    listAdapter_->list().setCellInsDelDelegate(weakAs<FetchResultsCellInsertDeleteDelegate>());
    // The one row bookkeeper: the rows' states, the ticks and the open swipe find their rows through
    // the adapter's index.
    rows_.setIdentity(RowIdentity::of(listAdapter_));
    // A controller or gesture made earlier still has the old list's identity, or none, and is
    // switched here. One made later takes the identity in its own getter.
    if (multiSelectController_)
        multiSelectController_->setRowIdentity(rows_.identity());
    if (swipeGesture_)
        swipeGesture_->setRowIdentity(rows_.identity());
}

void MessageFolderViewController::configureCell(ui::TableViewCell& cell, const Object& object) {
    auto* row = dynamic_cast<MessageCell*>(&cell);
    const auto* data = dynamic_cast<const MessageOrConversationData*>(object.get());
    // A cell of another class, or an object without message or conversation data, is left as it
    // is.
    if (!row || !data)
        return;
    // The cell keeps this action, so the object is held weakly: the cell does not keep it alive,
    // and a tap after it is gone does nothing.
    std::weak_ptr<store::ManagedObject> weakObject = object;
    row->setMessageCellData(*data, ui::weakAction(this, [weakObject](MessageFolderViewController& self) {
        const auto item = weakObject.lock();
        const auto* failed = dynamic_cast<const MessageOrConversationData*>(item.get());
        if (!failed)
            return;
        // Made the first time an error is asked for and then reused for later rows.
        if (!self.outboxErrorAlertController_)
            self.outboxErrorAlertController_ =
                OutboxErrorAlertController::initWithAccountId(self.accountId_, nullptr);
        if (const auto alert = self.outboxErrorAlertController_->showOutboxErrorForMessageData(*failed))
            ViewControllerAlertController::presentAlertFromViewController(self, alert);
    }));
}

store::ManagedObjectPtr MessageFolderViewController::objectAtIndexPath(const fnd::IndexPath& indexPath) {
    return listAdapter_ ? listAdapter_->objectAtIndexPath(indexPath) : nullptr;
}

std::optional<ui::IndexPath> MessageFolderViewController::indexPathForObject(const Object& object) const {
    return listAdapter_ ? listAdapter_->indexPathForObject(object) : std::nullopt;
}

void MessageFolderViewController::performFetch() {
    if (!listAdapter_)
        return;
    // An open swipe belongs to a row that may move or vanish with the new result, so it is closed
    // first.
    returnSwipedRow();
    if (const auto fetched = listAdapter_->performFetch(); !fetched)
        TVN_LOG(TVNLOG_ERROR, u"The mail list could not be fetched: %@", fetched.error().description());
}

// What follows the list as a whole: the Edit button and the pane's placeholder.
void MessageFolderViewController::listDidChange() {
    reloadRows();
    const auto sections =
        listAdapter_ ? listAdapter_->list().sections() : std::vector<const store::FetchedResultsSection*>{};
    // Only the first section is counted, and no sections count as 0. With 0 rows the pane's
    // placeholder is hidden and Edit is disabled; with 3 rows Edit is enabled.
    const qsizetype count = sections.empty() ? 0 : sections.front()->numberOfObjects();
    if (count < 1)
        hideTapAnyMessageView(true);
    if (allowsEditing())
        editToolbarController()->editButton()->setEnabled(count > 0);
}

void MessageFolderViewController::returnSwipedRow() {
    // A gesture without an index path has no open row, so there is nothing to close.
    if (swipeGesture_ && swipeGesture_->indexPath())
        swipeGesture_->resetSwipeGestureWithCompletionBlock({});
    // The row a sheet was opened for in the search's results.
    if (sheetGesture_ && sheetGesture_ != swipeGesture_ && sheetGesture_->indexPath())
        sheetGesture_->resetSwipeGestureWithCompletionBlock({});
}

// ---- Rows, headers

std::optional<double> MessageFolderViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                           const ui::IndexPath&) {
    // Every row has the height the table was given for the text size (set again when it changes):
    // working it out from the fonts again for each of thousands of rows cost most of the first screen.
    return tableView.rowHeight();
}

std::optional<double> MessageFolderViewController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    // The header shows only in a drill-down while mail is organized by thread.
    // viewForHeaderInSection tests the same two conditions, and the two must stay in step or the
    // table would reserve space for a missing header.
    return isDrillDown() && Settings::OrganizeByThread() ? TableSectionHeader::heightForStandardHeader()
                                                         : 0.0;
}

std::shared_ptr<ui::View> MessageFolderViewController::viewForHeaderInSection(ui::TableView& table,
                                                                              qsizetype) {
    if (!isDrillDown() || !Settings::OrganizeByThread())
        return nullptr;
    // If the conversation is not found, or has no newest message, the header still appears with an
    // empty title; the count is 0 when the conversation is missing.
    const auto conversation = ManagedObjectConversation::findWithConversationId(
        conversationId_, folderId(), exchangeAccount(), managedObjectContext());
    const auto newest = conversation ? conversation->newestMessage() : nullptr;
    auto header = std::make_shared<DetailTableSectionHeader>(
        &table, newest ? newest->threadTopic().toUpper() : QString(),
        MailListRules::itemCountText(conversation ? conversation->messageCount() : 0));
    header->textLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
    header->detailLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
    conversationSectionMessageCountLabel_ = header->detailLabel();
    return header;
}

// ---- Life cycle

void MessageFolderViewController::viewWillAppear(bool animated) {
    BaseFolderRefreshViewController::viewWillAppear(animated);
    // Does the setup now if viewDidLoad ran before the account id was known. It comes first
    // because the steps below work on the list and its toolbars.
    setupViewController();
    // Not animated, so the empty state is already in place when the screen comes into view.
    manageNoVipSplashScreenVisibility(false);
    // The triage view's zoom faded the navigation out: it shows again when the list does.
    if (ui::NavigationController* navigation = navigationController())
        if (navigation->isViewLoaded())
            navigation->view()->setAlpha(1);
    updateTitleMessageCount();
    if (const auto toolbar = messageFolderStatusToolbarController())
        if (ui::NavigationController* navigation = navigationController())
            toolbar->setNavigationController(
                std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
    if (editToolbarController_)
        if (ui::NavigationController* navigation = navigationController())
            editToolbarController_->setNavigationController(
                std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
    if (ui::TableView* table = tableView()) {
        // The row is stored in rows_ before it may be deselected, so the screen remembers it
        // either way. Without a message pane beside the list the highlight is removed; with one it
        // stays, to mark the message shown there.
        if (const auto selected = table->indexPathForSelectedRow()) {
            rows_.select(rowKeyAt(*selected));
            if (!messageViewController_)
                table->deselectRowAtIndexPath(*selected, animated);
        }
    }
    // The setting's observer lives only while the screen is showing, so a change made in the
    // meantime is caught by comparing it with the mode the list was built for.
    if (!isDrillDown() && setUp_ && Settings::OrganizeByThread() != conversationMode_) {
        switchToConversationMode(Settings::OrganizeByThread());
        updateTitleMessageCount();
    }
}

void MessageFolderViewController::viewDidAppear(bool animated) {
    BaseFolderRefreshViewController::viewDidAppear(animated);
    // Made on each appearance and dropped in viewDidDisappear, so a covered list does not rebuild
    // itself; viewWillAppear catches up instead.
    organizeByThreadObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kOrganizeByThreadSettingChangedNotification), nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, &MessageFolderViewController::updateConversationMode));
    // On the tablet the pane shows the remembered row, or a drill-down's first message.
    if (!messageViewController_ || folderType_ == ViewTypeUnread)
        return;
    ui::TableView* table = tableView();
    std::optional<ui::IndexPath> row = rows_.selectedIndexPath();
    // A drill-down with no remembered row falls back to section 0, row 0. With an empty table
    // nothing is selected at all, even if a row was remembered.
    if (!row && isDrillDown() && table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0)
        row = ui::IndexPath{0, 0};
    if (row && table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0)
        selectMessageAtIndexPath(*row, *table);
}

void MessageFolderViewController::viewWillDisappear(bool animated) {
    BaseFolderRefreshViewController::viewWillDisappear(animated);
}

void MessageFolderViewController::viewDidDisappear(bool animated) {
    BaseFolderRefreshViewController::viewDidDisappear(animated);
    organizeByThreadObserver_.reset();
    // A row left swiped open would still be open when the user comes back.
    returnSwipedRow();
}

void MessageFolderViewController::scaleDynamicType() {
    ui::TableView* table = tableView();
    if (!table)
        return;
    // Set before reloadData, because the reload asks heightForRowAtIndexPath, which returns
    // exactly this value.
    table->setRowHeight(MessageCell::heightForCell());
    if (const auto toolbar = messageFolderStatusToolbarController())
        toolbar->scaleDynamicType();
    table->reloadData();
    if (swipeGesture_)
        swipeGesture_->scaleDynamicType();
    if (search_)
        search_->scaleDynamicTypeWithCellHeight(MessageCell::heightForCell());
    if (noVipSplash_)
        noVipSplash_->scaleDynamicType();
    // Last, after the search has been scaled, since the strip is fitted to the search bar's width
    // and the bar then becomes the table header again.
    readdVipContactBar();
}

void MessageFolderViewController::viewWillTransitionToSize(const QSizeF& size) {
    BaseFolderRefreshViewController::viewWillTransitionToSize(size);
    // Runs in a later turn of the main queue and holds the screen weakly, as it may be gone by
    // then. For a change from 375 to 667 points, a view still 375 wide at that moment makes the
    // navigation view lay itself out again; at 667 nothing happens.
    fnd::DispatchQueue::main()->async([weak = weak_from_this(), width = size.width()] {
        auto strong = weak.lock();
        if (!strong)
            return;
        auto& self = static_cast<MessageFolderViewController&>(*strong);
        if (!self.isViewLoaded())
            return;
        if (self.view()->bounds().width() != width)
            if (ui::NavigationController* navigation = self.navigationController())
                navigation->view()->setNeedsLayout();
    });
}

void MessageFolderViewController::onLocaleOrSignificantTimeChanged(const fnd::Notification&) {
    fnd::DispatchQueue::main()->async([weak = weak_from_this()] {
        auto strong = weak.lock();
        if (!strong)
            return;
        // Comes before the loop, so the visible cells are configured again only after the cell
        // class has handled the change.
        MessageCell::onLocaleOrSignificantTimeChanged();
        auto& self = static_cast<MessageFolderViewController&>(*strong);
        if (ui::TableView* table = self.tableView())
            for (ui::TableViewCell* cell : table->visibleCells()) {
                // Only cells on screen are refreshed here; other rows are configured when the
                // table asks for their cells. A cell whose object is not found is just laid out
                // again.
                if (const auto object = self.listAdapter_ ? self.listAdapter_->objectForCell(cell) : nullptr)
                    self.configureCell(*cell, object);
                cell->setNeedsLayout();
            }
    });
}

void MessageFolderViewController::reportFailedSave(const fnd::Error& error) {
    // Fetches first, because the message tells the user that the list shows the mail as it is.
    performFetch();
    const QString title = fnd::localized(u"Couldn't Save the Change"_s);
    const QString message =
        fnd::localized(u"The change could not be stored on this device; the list shows the mail as it is."_s);
    auto alert = AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message);
    logUserAlert(title, message);
    TVN_LOG(TVNLOG_ERROR, u"A change of the mail list could not be saved: %@", error.description());
    ViewControllerAlertController::presentAlertFromViewController(*this, alert);
}

const MailListChanges& MessageFolderViewController::changes() const {
    // Stands in when no service for changes was supplied. Being static, it outlives the call, so
    // callers get a valid reference in both cases and need no null check.
    static const MailListChanges unnotified({}, {});
    return screens_.changes ? *screens_.changes : unnotified;
}

bool MessageFolderViewController::isTopViewController() {
    ui::NavigationController* navigation = navigationController();
    // False when the screen is in no navigation controller.
    return navigation && navigation->topViewController() == this;
}
