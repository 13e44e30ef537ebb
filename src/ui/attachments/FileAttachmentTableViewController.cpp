/*
 * Runs the attachments browser: a table of one account's files, switched between recent and
 * offline ones, with search, sorting, multiple selection, swipe actions and previews. Its parts
 * are made on first use by their accessors, several of which load the view first. A tap records
 * selectedAttachmentID_ and goes to showPreviewForAttachment; a file not yet downloaded is left to
 * its row, whose completion block comes back through openAttachmentWithID. Policy, list and edit
 * mode changes meet in updateTitleViewAndToolbar, which reads the state they have just set, so
 * that state must be stored before the call. Long-lived callbacks reach the screen through weak
 * references.
 */
#include "ui/attachments/FileAttachmentTableViewController.h"

#include "fetchcontrollers/mail/MessageFetchController.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/WeakAction.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/AttachmentDownloads.h"
#include "ui/attachments/AttachmentPreviewScreens.h"
#include "ui/attachments/DocumentPreviewViewControllerFactory.h"
#include "ui/attachments/FileAttachmentSearchDisplayController.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/attachments/FileAttachmentTableCell.h"
#include "ui/attachments/OfflineAttachmentActions.h"
#include "ui/attachments/SplashScreens.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/containers/SplitContainers.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/maillist/EmailServerSearchController.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/maillist/SelectMessageForReplyViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/security/AttachmentCertificateImport.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/PopoverControllerDelegate.h"
#include "ui/toolkit/SearchBarUtils.h"
#include "util/LocaleUtils.h"
#include "util/ReachabilityUtils.h"
#include "util/StringArabicNumberSupport.h"
#include "util/TKHash.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto kFetchCacheName = u"fileAttachmentFetchControllerCache";
// In seconds; calls that are not animated use 0 instead.
constexpr double kSplashDuration = 0.3;
using AttachmentKeys = _FileAttachmentAttributes;

} // namespace

// ---------------------------------------------------------------- rules

namespace FileAttachmentBrowserRules {

// The numbers are the options' positions in the sort picker: 0 is size, 1 is name and 2 is the
// received date. currentSortOption is the inverse and has to be kept in step. Another number gives
// an empty key.
QString sortKeyFromSortByEnum(qsizetype option) {
    switch (option) {
    case 0:
        return AttachmentKeys::estimatedDataSize;
    case 1:
        return AttachmentKeys::displayName;
    case 2:
        return AttachmentKeys::dateTimeReceived;
    default:
        return {};
    }
}

// An unknown or empty key counts as the received date, so the picker has an option to mark
// whatever the list reports.
qsizetype currentSortOption(const QString& sortKey) {
    if (sortKey == AttachmentKeys::estimatedDataSize)
        return 0;
    if (sortKey == AttachmentKeys::displayName)
        return 1;
    return 2;
}

// Gives the picker's row for a direction. For dates row 0 is descending, newest first; for size
// and name row 0 is ascending. So a descending date list and an ascending name list both give row
// 0.
qsizetype currentSortOrder(qsizetype option, bool ascending) {
    if (option == 2)
        return ascending ? 1 : 0;
    return ascending ? 0 : 1;
}

// The inverse of currentSortOrder: for the date, row 0 gives false and row 1 true; for size and
// name, row 0 gives true and row 1 false.
bool sortOrderFromOrderEnum(qsizetype option, qsizetype row) {
    return option == 2 ? row != 0 : row != 1;
}

QString saveOfflineButtonTitle(bool offlineList, qsizetype offline, qsizetype other) {
    const auto remove = [](qsizetype count) {
        return fnd::localized(count == 1 ? u"Remove Offline File"_s : u"Remove Offline Files"_s);
    };
    // In the Offline list the action is a removal whatever the flags say, so both counts are
    // added: one selected file gives the singular title, two give the plural.
    if (offlineList)
        return remove(offline + other);
    // A mixed selection, say two offline files and one other, has no single action;
    // editToolbarSaveOffline asks with a sheet in the same case.
    if (offline > 0 && other > 0)
        return fnd::localized(u"Edit Offline Access"_s);
    if (offline > 0)
        return remove(offline);
    return fnd::localized(u"Save Offline"_s);
}

} // namespace FileAttachmentBrowserRules

// ---------------------------------------------------------------- edit toolbar

FileAttachmentEditToolbarController::FileAttachmentEditToolbarController() {
    // The items may outlive this controller: their actions reach it only while it lives.
    const std::weak_ptr<bool> alive = alive_;
    attach_ =
        BarButtonItemUtils::defaultButtonWithTitle(fnd::localized(u"Attach"_s), [this, alive](auto&&...) {
            // The handler is a public member that is set after the buttons are made, so it is
            // tested at the time of the tap.
            if (alive.lock() && attach)
                attach();
        });
    saveOffline_ = BarButtonItemUtils::defaultButtonWithTitle(fnd::localized(u"Save Offline"_s),
                                                              [this, alive](auto&&...) {
                                                                  if (alive.lock() && saveOffline)
                                                                      saveOffline();
                                                              });
    attach_->setAccessibilityIdentifier(u"attachmentsAttachButton"_s);
    saveOffline_->setAccessibilityIdentifier(u"attachmentsSaveOfflineButton"_s);
    BarButtonItemUtils::alignLeading(*attach_);
    BarButtonItemUtils::alignTrailing(*saveOffline_);
    // The same attach button is in both arrays: leading when Save Offline follows it, and pushed
    // to the trailing edge by the flexible space when it stands alone.
    items_ = {attach_, ui::BarButtonItem::flexibleSpace(), saveOffline_};
    itemsWithoutSaveOffline_ = {ui::BarButtonItem::flexibleSpace(), attach_};
}

// Covers both toolbar variants, as they share these button objects.
void FileAttachmentEditToolbarController::setEnableToolBarButtons(bool enabled) {
    attach_->setEnabled(enabled);
    saveOffline_->setEnabled(enabled);
}

// ---------------------------------------------------------------- the screen

FileAttachmentTableViewController::FileAttachmentTableViewController(QString accountId, unsigned disposition,
                                                                     const AttachmentServices& services,
                                                                     Callbacks callbacks)
    : accountId_(std::move(accountId))
    , disposition_(disposition)
    , callbacks_(std::move(callbacks))
    , services_(services)
    , allowOfflineFiles_(FileAttachmentStateManager::isOfflineDocumentAllowed()) {}

FileAttachmentTableViewController::~FileAttachmentTableViewController() = default;

// Sets the hook through which the mail list opens this browser. The services are captured by
// shared pointer, so they stay alive as long as the hook does.
void FileAttachmentTableViewController::install(MailListScreens& screens,
                                                std::shared_ptr<const AttachmentServices> services) {
    screens.showAttachments = [services](ui::NavigationController& navigation,
                                         const std::weak_ptr<MessageFolderViewController>& list,
                                         const MailListScreens& listScreens) {
        const auto context = services && services->mainContext ? services->mainContext() : nullptr;
        // The account is looked up when the browser is opened, not when the hook is installed, so
        // the one logged on at that moment is used.
        const auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context);
        if (!account) {
            TVN_LOG(TVNLOG_WARNING, u"No logged-on account: the attachments browser is not shown");
            return;
        }
        Callbacks callbacks;
        // The screens are copied into the callback because the reference ends with this call. The
        // list is held weakly, so an open browser does not keep it alive.
        callbacks.showFolders = [list, listScreens](FileAttachmentTableViewController& browser) {
            if (ui::NavigationController* browserNavigation = browser.navigationController())
                FolderSelectorViewController::showFolderSelectorViewInNavigationController(
                    browserNavigation, browser.accountId(), list, listScreens);
        };
        auto browser = std::make_shared<FileAttachmentTableViewController>(account->accountId(), Normal,
                                                                           *services, std::move(callbacks));
        browser->showAttachmentFolderInNavigationController(navigation);
    };
}

const std::shared_ptr<TKExchangeAccount>& FileAttachmentTableViewController::exchangeAccount() {
    // A failed lookup leaves account_ null, so the next call tries again. Finding the account also
    // fills context_, which makeRows relies on when it copies that member right after calling
    // this.
    if (!account_) {
        if (!context_)
            context_ = services_.mainContext ? services_.mainContext() : nullptr;
        account_ = TKExchangeAccount::findWithAccountId(accountId_, context_);
    }
    return account_;
}

// Asking for the view makes loadView run when it has not yet, and that is where
// tableViewController_ comes from.
ui::TableView* FileAttachmentTableViewController::tableView() {
    (void)view();
    return tableViewController_->tableView();
}

qsizetype FileAttachmentTableViewController::list() const {
    // The segment index is used directly as the list's value, so the order of the segment titles
    // must match RecentFiles and OfflineFiles. Until the control is made, the recent files are the
    // list.
    return segment_ ? segment_->selectedSegmentIndex() : RecentFiles;
}

FetchedListDataSource& FileAttachmentTableViewController::rows() {
    if (!rows_)
        makeRows();
    return *rows_;
}

FileAttachmentFetchController& FileAttachmentTableViewController::fetchController() {
    // The cast needs no check because the factory in makeRows creates just this type.
    return static_cast<FileAttachmentFetchController&>(rows().list());
}

// Runs from rows() while rows_ is still null. Nothing called before rows_ is assigned may use
// rows(), or it would enter here a second time.
void FileAttachmentTableViewController::makeRows() {
    ui::TableView* table = tableView();
    const auto account = exchangeAccount();
    const auto context = context_;
    // Account and context are captured by value, so the factory does not depend on this screen
    // when it is called.
    const auto makeList = [account, context](FetchResultsControllerAndDelegate::ItemsViewPtr itemsView) {
        auto list = std::make_unique<FileAttachmentFetchController>(QString::fromUtf16(kFetchCacheName),
                                                                    account, std::move(itemsView), context);
        list->setSearchString(QString());
        return list;
    };
    FetchedListDataSource::TableCells cells;
    cells.reuseIdentifier = QString::fromUtf16(FileAttachmentTableCell::kReuseIdentifier);
    cells.make = [downloads = services_.downloads, changes = services_.changes] {
        return std::make_shared<FileAttachmentTableCell>(downloads, changes);
    };
    cells.configure =
        ui::weakAction(this, [](FileAttachmentTableViewController& self, ui::TableViewCell& cell,
                                const store::ManagedObjectPtr& object) {
            self.configureCell(cell, std::dynamic_pointer_cast<FileAttachment>(object));
        });
    rows_ = FetchedListDataSource::forTable(*table, makeList, cells);
    // Set after rows_ is assigned, since listChanged uses rows_ directly.
    rows_->setOnChange(ui::weakAction(this, &FileAttachmentTableViewController::listChanged));
    multiSelectController().setRowIdentity(MultiSelectController::RowIdentity::of(rows_));
}

// The row's download ends: the file opens when it is still listed and still the one tapped last.
void FileAttachmentTableViewController::configureCell(ui::TableViewCell& cell,
                                                      const std::shared_ptr<FileAttachment>& attachment) {
    auto* row = dynamic_cast<FileAttachmentTableCell*>(&cell);
    if (!row || !attachment)
        return;
    // The completion block keeps the identifier, not the object: by the time the download ends the
    // attachment may have been deleted, and openAttachmentWithID looks it up afresh.
    const store::ManagedObjectID id = attachment->objectID();
    row->configureCellWithFileAttachment(attachment, {},
                                         ui::weakAction(this,
                                                        [id](FileAttachmentTableViewController& self) {
                                                            // If file A is tapped and then file B while A is
                                                            // still loading, the end of A's download does
                                                            // nothing here and the end of B's opens B.
                                                            if (!(self.selectedAttachmentID_ == id))
                                                                return;
                                                            // On the phone a sheet that is still open would lie
                                                            // over the preview about to be shown.
                                                            if (DeviceUtils::iPhone() && self.actionSheet_)
                                                                self.actionSheet_->cancelActionSheet();
                                                            self.openAttachmentWithID(id);
                                                        }),
                                         ui::TableViewCellSelectionStyle::Default);
}

// Finds the table in which the file is listed, as the preview needs a table and a row. The
// browser's own list is tried first, then the local results of an active search; a file in neither
// is not opened.
void FileAttachmentTableViewController::openAttachmentWithID(const store::ManagedObjectID& id) {
    const auto object = context_ ? context_->existingObjectWithID(id) : nullptr;
    const auto attachment = std::dynamic_pointer_cast<FileAttachment>(object);
    if (!attachment)
        return;
    if (const auto path = rows().indexPathForObject(object)) {
        showPreviewForAttachment(attachment, *tableView(), *path);
        return;
    }
    // The local results have their own fetch controller, whose paths carry its own section. Just
    // the row is taken over: row 3 there is row 3 of kLocalSection in the results table.
    if (search_ && search_->searchDisplayController().isActive())
        if (FetchResultsControllerAndDelegate* local = search_->existingLocalFetchController())
            if (const auto path = local->indexPathForObject(object))
                if (ui::TableView* results = search_->tableView())
                    showPreviewForAttachment(
                        attachment, *results,
                        ui::IndexPath::forRowInSection(path->row, SearchDisplayAndDelegate::kLocalSection));
}

void FileAttachmentTableViewController::listChanged() {
    const bool empty = rows_->numberOfRowsInSection(*tableView(), 0) < 1;
    if (auto item = navigationItem().rightBarButtonItem())
        item->setEnabled(!empty);
    // The splash is touched only when the list turns empty or stops being empty, so ordinary
    // changes to its rows do not ask the store for a count.
    if (empty != listEmpty_) {
        listEmpty_ = empty;
        manageNoAttachmentSplashScreenVisibility(true);
    }
    // The file shown left the list (deleted, unmarked in the Offline list): the tablet's pane goes
    // back to "Tap any file", the phone back to the browser.
    if (!selectedAttachmentID_.isValid() || (search_ && search_->searchDisplayController().isActive()))
        return;
    // A deleted object may still be found in the context until the deletion is saved, hence the
    // separate isDeleted test.
    if (const auto object = context_->existingObjectWithID(selectedAttachmentID_);
        object && !object->isDeleted() && rows_->indexPathForObject(object))
        return;
    if (splitViewController()) {
        selectedAttachmentID_ = {};
        showTapAnyFileView();
        return;
    }
    // Another screen on top means that the preview was pushed. The identifier is cleared before
    // the pop, so a further list change finds no selection and does not pop again.
    if (ui::NavigationController* navigation = navigationController();
        navigation && navigation->topViewController() != this) {
        selectedAttachmentID_ = {};
        navigation->popToViewController(this, true);
    }
}

// ---------------------------------------------------------------- parts

FileAttachmentSearchDisplayController& FileAttachmentTableViewController::search() {
    if (!search_) {
        search_ = FileAttachmentSearchDisplayController::create(shared_from_this(), services_.downloads,
                                                                services_.changes);
        search_->setRowHeight(FileAttachmentTableCell::attachmentCellHeight());
        search_->account = exchangeAccount();
        search_->managedObjectContext = context_;
        // search_ owns the callbacks set below and this screen owns search_. Strong captures of
        // either would form a cycle and keep both alive.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        std::weak_ptr<SearchDisplayAndDelegate> weakSearch = search_;
        search_->rowSelectedForObject = [weak, weakSearch](const store::ManagedObjectPtr& object) {
            const auto self = std::static_pointer_cast<FileAttachmentTableViewController>(weak.lock());
            const auto found =
                std::static_pointer_cast<FileAttachmentSearchDisplayController>(weakSearch.lock());
            const auto attachment = std::dynamic_pointer_cast<FileAttachment>(object);
            if (!self || !found || !attachment)
                return;
            // The tap is recorded in both controllers before the preview is asked for, so a
            // download that ends later can be matched with it in either table.
            found->selectedAttachmentID = attachment->objectID();
            self->selectedAttachmentID_ = attachment->objectID();
            FetchResultsControllerAndDelegate* local = found->existingLocalFetchController();
            const auto path = local ? local->indexPathForObject(object) : std::nullopt;
            if (ui::TableView* results = found->tableView(); results && path)
                self->showPreviewForAttachment(
                    attachment, *results,
                    ui::IndexPath::forRowInSection(path->row, SearchDisplayAndDelegate::kLocalSection));
        };
        search_->setLocalRowSwipedForObject([weak](CellActionSwipeGesture& gesture,
                                                   const store::ManagedObjectPtr& object) {
            if (const auto self = std::static_pointer_cast<FileAttachmentTableViewController>(weak.lock()))
                self->cellActionForAttachment(gesture, std::dynamic_pointer_cast<FileAttachment>(object));
        });
        search_->sortButtonClicked =
            ui::weakAction(this, &FileAttachmentTableViewController::searchBarSortButtonClicked);
        // Covers a search made while the Offline list is already showing; later switches pass the
        // state on in attachmentContextChanged.
        search_->setOfflineState(list() == OfflineFiles ? std::optional<bool>(true) : std::nullopt);
    }
    return *search_;
}

MultiSelectController& FileAttachmentTableViewController::multiSelectController() {
    if (!multiSelect_) {
        (void)view();
        // The table comes from loadView, hence the call for the view just before. Its ownership is
        // shared with the controller, so the table outlives the screen's own reference if need be.
        multiSelect_ = std::make_shared<MultiSelectController>(
            std::static_pointer_cast<ui::TableView>(tableViewController_->tableView()->shared_from_this()));
        multiSelect_->setDelegate(weakAs<MultiSelectDelegateProtocol>());
    }
    return *multiSelect_;
}

FileAttachmentEditToolbarController& FileAttachmentTableViewController::editToolbarController() {
    if (!editToolbar_) {
        editToolbar_ = std::make_shared<FileAttachmentEditToolbarController>();
        editToolbar_->setSwitchLock(services_.switchLock);
        editToolbar_->setDelegate(weakAs<EditToolbarControllerDelegate>());
        editToolbar_->attach = ui::weakAction(this, &FileAttachmentTableViewController::editToolbarAttach);
        editToolbar_->saveOffline =
            ui::weakAction(this, &FileAttachmentTableViewController::editToolbarSaveOffline);
        // There may be no navigation controller yet when the toolbar is first asked for;
        // viewWillAppear hands it over again.
        if (ui::NavigationController* navigation = navigationController())
            editToolbar_->setNavigationController(
                std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
    }
    return *editToolbar_;
}

DynamicTypeSegmentedControl* FileAttachmentTableViewController::attachmentSegmentButton() {
    // Making the control has an effect beyond the title: from then on list() reads its index. It
    // starts at 0, the value list() gave before.
    if (!segment_) {
        segment_ = std::make_shared<DynamicTypeSegmentedControl>(
            QStringList{fnd::localized(u"Recent Files"_s), fnd::localized(u"Offline Files"_s)});
        segment_->setTypeCategory(u"DynamicTypeCaption3"_s);
        segment_->setHidden(!FileAttachmentStateManager::isOfflineDocumentAllowed());
        segment_->setFrame(QRectF(0, 0, 214, 29));
        segment_->setSelectedSegmentIndex(0);
        segment_->setFont(FontUtils::helveticaNeueCaption3());
        segment_->setAccessibilityIdentifier(u"attachmentsListSwitch"_s);
        // Added after the initial selection, so setting the control up does not switch lists.
        segment_->addAction(
            ui::ControlEventValueChanged,
            ui::weakAction(this, &FileAttachmentTableViewController::attachmentContextChanged));
    }
    return segment_.get();
}

NoAttachmentsSplashScreen* FileAttachmentTableViewController::noAttachmentsSplashScreen() {
    (void)view();
    return splash_.get();
}

// ---------------------------------------------------------------- life cycle

void FileAttachmentTableViewController::loadView() {
    if (!context_)
        context_ = services_.mainContext ? services_.mainContext() : nullptr;
    auto root = std::make_shared<ui::View>();
    root->setBackgroundColor(ColorUtils::AppBackgroundColor());
    // Set before the parts below are made, so code reached from here that asks for view() gets
    // this root and does not start loading again.
    setView(root);
    tableViewController_ = std::make_shared<ui::TableViewController>(ui::TableViewStyle::Plain);
    // viewWillAppear decides about the selection itself: beside a preview pane the selected row
    // marks the file being shown and has to stay.
    tableViewController_->setClearsSelectionOnViewWillAppear(false);
    addChildViewController(tableViewController_);
    ui::TableView* table = tableViewController_->tableView();
    table->setBackgroundColor(ColorUtils::AppBackgroundColor());
    table->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    table->setDelegate(weakAs<ui::TableViewDelegate>());
    table->setBackgroundView(nullptr);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setAllowsSelection(true);
    table->setAccessibilityIdentifier(u"attachmentsTable"_s);
    root->addSubview(tableViewController_->view()->shared_from_this());
    tableViewController_->didMoveToParentViewController(this);
    // A picker has no row actions. swipe_ then stays null, which is why the edit mode methods and
    // resetSwipe test it.
    if (disposition_ == Normal) {
        swipe_ = CellActionSwipeGesture::attach(*table);
        swipe_->setCellActionDelegate(weakAs<CellActionSwipeDelegate>());
    }
    splash_ = std::make_shared<NoAttachmentsSplashScreen>(
        NoAttachmentsContentView::storeSyncPeriod(services_.mainContext));
    splash_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // Starts hidden; viewWillAppear decides from the stored count whether it is needed.
    splash_->setHidden(true);
    splash_->setAccessibilityIdentifier(u"noAttachmentsSplash"_s);
    root->addSubview(splash_);
    // The search controller is made here, after the context and the table exist, because it is
    // given both the context and the height of the rows.
    table->setTableHeaderView(search().sharedSearchBar());
    table->setTableFooterView(std::make_shared<ui::View>());
}

void FileAttachmentTableViewController::viewDidLoad() {
    setTitle(fnd::localized(u"Attachments"_s));
    tableView()->setRowHeight(FileAttachmentTableCell::attachmentCellHeight());
    // A failed fetch is logged and the setup goes on, so the bar buttons and observers exist even
    // then.
    if (const fnd::Status fetched = rows().performFetch(); !fetched)
        TVN_LOG(TVNLOG_ERROR, u"performFetch returned error.domain=%@ and error.code=%ld",
                fetched.error().domain(), static_cast<long>(fetched.error().code()));
    titleView_ = NavigationItemTitleControl::forNavigationItem(navigationItem());
    applyToolbarItems(toolbarArray(), false);
    navigationItem().setRightBarButtonItem(editToolbarController().selectButton());
    if (disposition_ == Picker) {
        cancelButton_ = BarButtonItemUtils::cancelButton(
            ui::weakAction(this, &FileAttachmentTableViewController::onCancelButtonPressed));
        cancelButton_->setAccessibilityIdentifier(u"attachmentsPickerCancel"_s);
        navigationItem().setLeftBarButtonItem(cancelButton_);
    } else {
        folderButton_ = BarButtonItemUtils::folderButton(
            ui::weakAction(this, [](FileAttachmentTableViewController& self) {
                if (self.callbacks_.showFolders)
                    self.callbacks_.showFolders(self);
            }));
        folderButton_->setAccessibilityIdentifier(u"folderButtonIdentifier"_s);
        if (const auto custom = folderButton_->customView()) {
            custom->setAccessibilityIdentifier(u"folderButtonIdentifier"_s);
            custom->setAccessibleName(fnd::localized(u"List of folders"_s));
        }
        navigationItem().setLeftBarButtonItem(folderButton_);
    }
    // Records the real starting state, as listChanged reacts just to a difference from it.
    listEmpty_ = rows_->numberOfRowsInSection(*tableView(), 0) < 1;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The offline policy can change while the application is in the background, so it is read
    // again when the application returns.
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification), nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, &FileAttachmentTableViewController::handleOfflineFilesSettingChanged)));
    const auto localeChanged = ui::weakAction(this, [](FileAttachmentTableViewController& self) {
        FileAttachmentTableCell::onLocaleOrSignificantTimeChanged();
        for (ui::TableViewCell* cell : self.tableView()->visibleCells())
            cell->setNeedsLayout();
        self.tableView()->reloadData();
    });
    // The time notification matters without a change of locale too: after midnight a row that
    // shows a time has to read "Yesterday", and that is decided when the row is configured.
    for (const auto* name :
         {fnd::kCurrentLocaleDidChangeNotification, u"UIApplicationSignificantTimeChangeNotification"})
        observers_.push_back(center.addObserverForName(QString::fromUtf16(name), nullptr,
                                                       fnd::DispatchQueue::main(), localeChanged));
}

void FileAttachmentTableViewController::viewWillAppear(bool animated) {
    // First, because it may switch the list back to recent files; the title and the splash below
    // then read the list that is really showing.
    handleOfflineFilesSettingChanged();
    updateTitleViewAndToolbar();
    manageNoAttachmentSplashScreenVisibility(false);
    // The toolbar controller may have been made before this screen had a navigation controller, or
    // under a different one.
    if (editToolbar_ && navigationController())
        editToolbar_->setNavigationController(
            std::static_pointer_cast<ui::NavigationController>(navigationController()->shared_from_this()));
    // Without a preview pane the user has come back from the file, so the highlight goes; with a
    // pane it still marks the file shown.
    if (const auto selected = tableView()->indexPathForSelectedRow(); selected && !splitViewController())
        tableView()->deselectRowAtIndexPath(*selected, animated);
}

void FileAttachmentTableViewController::viewWillLayoutSubviews() {
    const QRectF bounds = view()->bounds();
    tableViewController_->view()->setFrame(bounds);
    splash_->setFrame(bounds);
    // The policy line wraps within the bar's width (its size to fit is one line that runs out).
    const auto item = statusToolbar_ ? statusToolbar_->statusLabel() : nullptr;
    if (const auto label = item ? item->customView() : nullptr) {
        // With margins of 16 on both sides a view 375 wide gives the label 343. The maximum keeps
        // the width from going negative while the view has no size yet.
        const QRectF frame(16, 0, std::max(0.0, bounds.width() - 32),
                           ApplicationUtils::standardNavigationBarHeight());
        // The toolbar is asked for a new layout just when the frame changed; doing so on each pass
        // could make layout call for layout without end.
        if (label->frame() != frame) {
            label->setFrame(frame);
            if (ui::NavigationController* navigation = navigationController())
                navigation->toolbar()->setNeedsLayout();
        }
    }
}

void FileAttachmentTableViewController::scaleDynamicType() {
    if (segment_)
        segment_->scaleDynamicType();
    splash_->scaleDynamicType();
    // One height is given to both the browser's table and the search results. The reload then
    // configures the visible rows again, which is where they take up the new fonts.
    const double height = FileAttachmentTableCell::attachmentCellHeight();
    tableView()->setRowHeight(height);
    search().scaleDynamicTypeWithCellHeight(height);
    tableView()->reloadData();
}

// ---------------------------------------------------------------- lists, policy, title

void FileAttachmentTableViewController::attachmentContextChanged() {
    const bool offline = list() == OfflineFiles;
    splash_->setViewDisposition(offline ? NoAttachmentsOfflineFiles : NoAttachmentsRecentFiles);
    // No value means no filter, which is not the same as "not offline": files kept offline can
    // appear among the recent ones too, so a selection there can be mixed.
    const std::optional<bool> state = offline ? std::optional<bool>(true) : std::nullopt;
    fetchController().setOfflineState(state);
    search().setOfflineState(state);
    // Selected positions belong to the list being left, so they are dropped before the fetch
    // brings in other rows.
    multiSelectController().clearAll();
    (void)rows().performFetch();
    // Updated by hand right after the fetch, because the splash method next uses it to enable or
    // disable the Select button.
    listEmpty_ = rows_->numberOfRowsInSection(*tableView(), 0) < 1;
    manageNoAttachmentSplashScreenVisibility(true);
    updateDocumentPreviewAndSelectionForAttachmentContext(list());
    updateTitleViewAndToolbar();
}

ui::BarButtonItems FileAttachmentTableViewController::toolbarArray() {
    // Without a time bound there is nothing to explain. The controller is released, and the empty
    // result is what applyToolbarItems takes as the sign to hide the bar.
    if (!FileAttachmentStateManager::isOfflineDocumentTimeBound()) {
        statusToolbar_.reset();
        return {};
    }
    if (!statusToolbar_)
        statusToolbar_ = std::make_shared<FolderStatusToolbarController>();
    // Written again on each call, so a changed policy period reaches a toolbar that already
    // exists.
    statusToolbar_->setStatusSyncMessage(
        fnd::localized(
            u"Your company restricts saving offline files to %@ from when you received the email."_s)
            .replace(u"%@"_s, FileAttachmentStateManager::offlineDocumentPolicyText()));
    if (const auto item = statusToolbar_->statusLabel())
        if (auto* label = dynamic_cast<ui::Label*>(item->customView().get())) {
            // Zero means no limit on lines. Wrapping also needs a fixed width, which
            // viewWillLayoutSubviews gives the label.
            label->setNumberOfLines(0);
            label->setLineBreakMode(ui::LineBreakMode::WordWrap);
            label->setAccessibilityIdentifier(u"offlinePolicyMessage"_s);
        }
    return statusToolbar_->toolbarItems();
}

void FileAttachmentTableViewController::applyToolbarItems(const ui::BarButtonItems& items, bool animated) {
    setToolbarItems(items, animated);
    // The bar's visibility follows from the items, so callers do not have to hide it themselves.
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(items.empty(), animated);
}

void FileAttachmentTableViewController::handleOfflineFilesSettingChanged() {
    if (!isViewLoaded())
        return;
    const bool allowed = FileAttachmentStateManager::isOfflineDocumentAllowed();
    // The stored value is what the screen was last built for. The costly part, switching lists and
    // the title, runs just when the policy really changed.
    if (allowed != allowOfflineFiles_) {
        if (allowOfflineFiles_ && !allowed) {
            // Edit mode is ended before the list is switched, while the selection still belongs to
            // the Offline list.
            if (list() == OfflineFiles && editToolbarController().editMode())
                editToolbarController().endEditToolBar();
            // The handler is called directly after the index is set, so the switch does not depend
            // on the control sending its action for a change made in code.
            attachmentSegmentButton()->setSelectedSegmentIndex(RecentFiles);
            attachmentContextChanged();
        }
        // Stored before the title is built again, since that method chooses between the segments
        // and a plain title by this member. The call made inside attachmentContextChanged still
        // saw the old value.
        allowOfflineFiles_ = allowed;
        attachmentSegmentButton()->setHidden(!allowed);
        updateTitleViewAndToolbar();
    }
    // In edit mode the bar holds the Attach and Save Offline buttons, which the policy message
    // must not replace.
    if (!editToolbar_ || !editToolbar_->editMode())
        applyToolbarItems(toolbarArray(), false);
    // Runs even with an unchanged policy, so the time left shown in offline rows is worked out
    // again.
    tableView()->reloadData();
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void FileAttachmentTableViewController::updateTitleViewAndToolbar() {
    const bool editing = editToolbar_ && editToolbar_->editMode();
    if (editToolbar_) {
        // The counts decide the button's wording: one offline and two other files selected among
        // the recent ones give "Edit Offline Access".
        qsizetype offline = 0, other = 0;
        for (const auto& attachment : selectedFileAttachments())
            ++(attachment->isMarkedForOfflineValue() ? offline : other);
        editToolbar_->saveOfflineButton()->setTitle(
            FileAttachmentBrowserRules::saveOfflineButtonTitle(list() == OfflineFiles, offline, other));
    }
    if (editing) {
        // Three selected rows give "3 Selected"; for Arabic the digits are exchanged afterwards,
        // in the finished text.
        QString title = fnd::localized(u"%d Selected"_s)
                            .replace(u"%d"_s, QString::number(multiSelectController().selectedCount()));
        if (LocaleUtils::isArabic())
            title = StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(title);
        navigationItem().setTitleView(titleView_);
        titleView_->setTitle(title);
        return;
    }
    if (allowOfflineFiles_) {
        // Called for its effect: it makes segment_ if needed, and the next line uses that member
        // directly.
        attachmentSegmentButton();
        navigationItem().setTitleView(std::static_pointer_cast<ui::View>(segment_));
        return;
    }
    navigationItem().setTitleView(titleView_);
    titleView_->setTitle(fnd::localized(u"Attachments"_s));
}

void FileAttachmentTableViewController::manageNoAttachmentSplashScreenVisibility(bool animated) {
    if (!splash_)
        return;
    const auto account = exchangeAccount();
    qint64 count = 0;
    // The count is taken from the store for the whole account, while listEmpty_ speaks of the rows
    // in the table. The first decides about the splash, the second about the Select button.
    if (list() == OfflineFiles) {
        const auto offline = FileAttachment::offlineFileAttachmentsForAccount(account);
        count = offline ? qint64(offline->size()) : 0;
    } else {
        count = FileAttachment::attachmentCountForAccount(account);
    }
    const double duration = animated ? kSplashDuration : 0;
    ui::NavigationController* navigation = navigationController();
    const bool editing = editToolbar_ && editToolbar_->editMode();
    if (count > 0) {
        if (!splash_->isHidden()) {
            std::weak_ptr<ui::View> weakSplash = splash_;
            // Hidden just when the fade has ended, as hiding at once would cut it off. The weak
            // reference lets the screen go away in the meantime.
            ui::Animation(duration).alpha(*splash_, 0).start([weakSplash](bool) {
                if (const auto splash = weakSplash.lock())
                    splash->setHidden(true);
            });
        }
        // While editing, the bar shows the edit buttons even when there is no policy message, so
        // its visibility is left alone.
        if (navigation && !editing)
            navigation->setToolbarHidden(toolbarArray().empty(), animated);
        if (!navigationItem().rightBarButtonItem())
            navigationItem().setRightBarButtonItem(editToolbarController().selectButton());
        if (auto item = navigationItem().rightBarButtonItem())
            item->setEnabled(!listEmpty_);
        return;
    }
    splash_->setViewDisposition(list() == OfflineFiles ? NoAttachmentsOfflineFiles
                                                       : NoAttachmentsRecentFiles);
    if (splash_->isHidden()) {
        // Made transparent before it is unhidden, otherwise it would flash at full strength before
        // fading in.
        splash_->setAlpha(0);
        splash_->setHidden(false);
        ui::Animation(duration).alpha(*splash_, 1).start();
    }
    // With no files left there is nothing to select, and leaving edit mode also brings the usual
    // buttons back before the Select button is disabled.
    if (editing)
        editToolbarController().endEditToolBar();
    if (auto item = navigationItem().rightBarButtonItem())
        item->setEnabled(false);
    if (navigation)
        navigation->setToolbarHidden(true, animated);
}

// ---------------------------------------------------------------- sort

qsizetype FileAttachmentTableViewController::currentSortOption() const {
    // The cast is needed because fetchController() may have to create the rows first, which a
    // const method cannot do.
    return FileAttachmentBrowserRules::currentSortOption(
        const_cast<FileAttachmentTableViewController*>(this)->fetchController().sortKey());
}

qsizetype FileAttachmentTableViewController::currentSortOrder() const {
    auto& list = const_cast<FileAttachmentTableViewController*>(this)->fetchController();
    // The option goes in as well as the direction, because the same direction is a different row
    // for dates than for names and sizes.
    return FileAttachmentBrowserRules::currentSortOrder(currentSortOption(), list.ascending());
}

void FileAttachmentTableViewController::searchBarSortButtonClicked(FileAttachmentSearchBar& bar) {
    // Kept in a member because the picker stays open after this method returns. It reaches this
    // screen through a weak delegate.
    sortPicker_ =
        std::make_shared<SortPickerView>(fnd::localized(u"Sort"_s), weakAs<SortPickerViewDelegate>(),
                                         currentSortOption(), currentSortOrder(), services_.switchLock);
    sortPicker_->setUp();
    sortPicker_->presentPickerViewWithCompletionHandler({}, *this, *bar.sortButton());
}

// Sets the order on both the browser and the search but fetches neither; the caller has to do so
// before the rows change.
void FileAttachmentTableViewController::setSortKeyAndAscending(const QString& key, bool ascending) {
    fetchController().setSortKey(key);
    fetchController().setAscending(ascending);
    search().setSortKey(key);
    search().setAscending(ascending);
}

void FileAttachmentTableViewController::sortPickerViewDidSelect(SortPickerView&, qsizetype option,
                                                                qsizetype row) {
    // Choosing the present order again costs neither a fetch nor a write to the account.
    if (option == currentSortOption() && row == currentSortOrder())
        return;
    // Option 2 with row 0 gives dateTimeReceived and false, the newest first; option 1 with row 0
    // gives displayName and true, names from A.
    const QString key = FileAttachmentBrowserRules::sortKeyFromSortByEnum(option);
    const bool ascending = FileAttachmentBrowserRules::sortOrderFromOrderEnum(option, row);
    setSortKeyAndAscending(key, ascending);
    (void)rows().performFetch();
    // Just an existing result list is fetched again; none is made for the sake of sorting.
    if (FetchResultsControllerAndDelegate* local = search().existingLocalFetchController())
        (void)local->performFetch();
    const auto account = exchangeAccount();
    if (!account)
        return;
    if (!services_.changes)
        return;
    // Saved after the lists were sorted, so a failed save brings up an alert while the chosen
    // order stays on the screen.
    if (const fnd::Status saved = services_.changes->setBrowserSort(*account, key, ascending); !saved)
        presentAttachmentChangeFailedAlert(*this, saved.error());
}

// ---------------------------------------------------------------- table

void FileAttachmentTableViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                        const ui::IndexPath& indexPath) {
    // Rows are reused, so one scrolled into view may carry the look of another mode or selection
    // and is set again here.
    multiSelectController().setSelectModeForCell(cell, indexPath);
}

void FileAttachmentTableViewController::didSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& indexPath) {
    ui::NavigationController* navigation = navigationController();
    // A second quick tap can arrive after the first has already pushed a preview; it would push
    // another one. Beside a preview pane this screen stays on top, so taps go on working.
    if (navigation && navigation->topViewController() != this)
        return;
    if (multiSelectController().selectMode()) {
        // The tap stands for a selection here, so the ordinary highlight is taken off again by
        // hand.
        if (ui::TableViewCell* cell = table.cellForRowAtIndexPath(indexPath))
            cell->setHighlighted(false);
        multiSelectController().toggleSelectForIndexPath(indexPath);
        return;
    }
    const auto attachment = std::dynamic_pointer_cast<FileAttachment>(rows().objectAtIndexPath(indexPath));
    if (!attachment)
        return;
    // Recorded before the preview is asked for: if a download is needed, its completion block
    // compares this value with its own file.
    selectedAttachmentID_ = attachment->objectID();
    showPreviewForAttachment(attachment, table, indexPath);
}

void FileAttachmentTableViewController::multiSelectNoItemsSelected(MultiSelectController&) {
    editToolbarController().setEnableToolBarButtons(false);
}

void FileAttachmentTableViewController::multiSelectHasItemsSelected(MultiSelectController&) {
    editToolbarController().setEnableToolBarButtons(true);
}

void FileAttachmentTableViewController::multiSelectItemSelectedOrDeselected(MultiSelectController&) {
    updateTitleViewAndToolbar();
}

FileAttachmentTableViewController::Attachments FileAttachmentTableViewController::selectedFileAttachments() {
    Attachments selected;
    // The member is read directly, so asking for the selection does not create a controller just
    // to find it empty.
    if (!multiSelect_)
        return selected;
    for (const auto& path : multiSelect_->selectedIndexPaths())
        if (auto attachment = std::dynamic_pointer_cast<FileAttachment>(rows().objectAtIndexPath(path)))
            selected.push_back(std::move(attachment));
    return selected;
}

// ---------------------------------------------------------------- edit mode

void FileAttachmentTableViewController::editToolbarEdit(EditToolbarController&) {
    auto& toolbar = editToolbarController();
    // Set first, because updateTitleViewAndToolbar reads the mode to choose the title.
    toolbar.setEditMode(true);
    navigationItem().setLeftBarButtonItem(nullptr);
    navigationItem().setHidesBackButton(true);
    navigationItem().setRightBarButtonItem(toolbar.cancelButton());
    multiSelectController().setSelectMode(true);
    multiSelectNoItemsSelected(multiSelectController());
    // Save Offline is left out for a picker, which just chooses files, and where the policy allows
    // no offline files.
    applyToolbarItems(disposition_ == Picker || !FileAttachmentStateManager::isOfflineDocumentAllowed()
                          ? toolbar.toolbarItemsWithoutSaveOfflineButton()
                          : toolbar.toolbarItems(),
                      true);
    updateTitleViewAndToolbar();
    toolbar.setEnableToolBarButtons(false);
    // Searching and swiping would compete with selecting rows; editToolbarCancel enables both
    // again.
    if (ui::SearchBar* bar = search().searchBar())
        SearchBarUtils::animateToEnabledState(*bar, false);
    if (swipe_)
        swipe_->setEnabled(false);
}

void FileAttachmentTableViewController::editToolbarCancel(EditToolbarController&) {
    auto& toolbar = editToolbarController();
    // The mode is cleared before the title is updated, otherwise the title would still show the
    // number of selected files.
    toolbar.setEditMode(false);
    multiSelectController().setSelectMode(false);
    navigationItem().setRightBarButtonItem(toolbar.selectButton());
    // The left button was removed on entering edit mode. A picker gets its Cancel button back, the
    // browser its folder button.
    navigationItem().setLeftBarButtonItem(disposition_ == Picker ? cancelButton_ : folderButton_);
    navigationItem().setHidesBackButton(true);
    updateTitleViewAndToolbar();
    applyToolbarItems(toolbarArray(), true);
    if (ui::SearchBar* bar = search().searchBar())
        SearchBarUtils::animateToEnabledState(*bar, true);
    if (swipe_)
        swipe_->setEnabled(true);
}

void FileAttachmentTableViewController::editToolbarAttach() {
    // Copied before edit mode ends, because leaving it switches the select mode off. The copies
    // own their attachments, so they stay usable afterwards.
    const Attachments selected = selectedFileAttachments();
    if (disposition_ == Picker) {
        // The callback may make the owner drop this screen; the reference keeps it alive until the
        // method returns.
        const auto keep = shared_from_this();
        editToolbarController().endEditToolBar();
        if (callbacks_.chose)
            callbacks_.chose(*this, selected);
        return;
    }
    // Edit mode ends once the message chooser is on screen. If attachToMail refuses the files the
    // block does not run, and the selection stays as it was.
    attachToMail(selected, ui::weakAction(this, [](FileAttachmentTableViewController& self) {
                     self.editToolbarController().endEditToolBar();
                 }));
}

void FileAttachmentTableViewController::editToolbarSaveOffline() {
    // Three cases follow from the selection: a mix of both kinds asks what to do, offline files
    // alone are removed, and others alone are saved, with a question first when that may use
    // mobile data.
    const Attachments selected = selectedFileAttachments();
    qsizetype offline = 0;
    for (const auto& attachment : selected)
        offline += attachment->isMarkedForOfflineValue() ? 1 : 0;
    const qsizetype other = qsizetype(selected.size()) - offline;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Shared by the sheets and the direct paths. The selection is captured by value, so what is
    // marked is what was selected when the button was tapped, however long the sheet stays open.
    const auto mark = [weak, selected](bool asOffline) {
        const auto self = std::static_pointer_cast<FileAttachmentTableViewController>(weak.lock());
        if (!self)
            return;
        // Saving needs both the changes and the downloads service, since the files may still have
        // to be fetched; removing is passed the changes service alone.
        if (asOffline && self->services_.changes && self->services_.downloads)
            OfflineAttachmentActions::markAttachmentsAsOffline(*self, selected, *self->services_.changes,
                                                               *self->services_.downloads);
        else if (!asOffline)
            OfflineAttachmentActions::markAttachmentsAsNotOffline(*self, selected, self->services_.changes);
        self->editToolbarController().endEditToolBar();
        self->resetSwipe();
    };
    // Cancelling does not leave edit mode, so the selection is still there for another try.
    const auto cancel = CustomActionSheetAction::cancelActionWithHandler(
        ui::weakAction(this, [](FileAttachmentTableViewController& self) { self.resetSwipe(); }));
    if (offline > 0 && other > 0) {
        auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Save for Offline Access"_s), CustomActionSheetAction::StyleDefault,
            [mark](auto&) { mark(true); }));
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Remove from Offline Files"_s), CustomActionSheetAction::StyleDefault,
            [mark](auto&) { mark(false); }));
        sheet->addAction(cancel);
        showSheet(sheet, nullptr, editToolbarController().saveOfflineButton().get());
        return;
    }
    // The mixed case has returned above, so the selection holds offline files alone here.
    if (offline > 0) {
        mark(false);
        return;
    }
    bool undownloaded = false;
    for (const auto& attachment : selected)
        undownloaded = undownloaded || !attachment->downloadDidCompleteSucessfullyValue();
    // The question comes just when three things meet: more than one file, at least one of them not
    // downloaded, and no Wi-Fi. A single file is saved without asking.
    if (selected.size() > 1 && undownloaded && !ReachabilityUtils::isOnWifi()) {
        qint64 total = 0;
        for (const auto& attachment : selected)
            total += attachment->estimatedDataSizeValue();
        QString size =
            total > 0 ? fnd::ByteCountFormatter::stringFromByteCount(total) : fnd::localized(u"0 MB"_s);
        if (LocaleUtils::isArabic())
            size = StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(size);
        auto sheet = CustomActionSheet::alertControllerWithTitle(
            fnd::localized(u"Downloading these attachments will consume %@ of your data plan."_s)
                .replace(u"%@"_s, size),
            QString());
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Save for Offline Access"_s), CustomActionSheetAction::StyleDefault,
            [mark](auto&) { mark(true); }));
        sheet->addAction(cancel);
        showSheet(sheet, nullptr, editToolbarController().saveOfflineButton().get());
        return;
    }
    mark(true);
}

// ---------------------------------------------------------------- swipes and sheets

std::shared_ptr<DynamicTypeLabel>
FileAttachmentTableViewController::actionLabelForRowAtIndexPath(CellActionSwipeGesture&,
                                                                const ui::IndexPath&) {
    return CellActionSwipeGesture::defaultActionLabel();
}

void FileAttachmentTableViewController::didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                         const ui::IndexPath& indexPath) {
    // Swiped search results reach the same sheet through the handler set in search().
    cellActionForAttachment(gesture,
                            std::dynamic_pointer_cast<FileAttachment>(rows().objectAtIndexPath(indexPath)));
}

void FileAttachmentTableViewController::resetSwipe() {
    if (swipe_)
        swipe_->resetSwipeGestureWithCompletionBlock({});
}

void FileAttachmentTableViewController::cellActionForAttachment(
    CellActionSwipeGesture& gesture, const std::shared_ptr<FileAttachment>& attachment) {
    // The sheet's actions run later, when the table with its gesture may be gone; QPointer turns
    // null on destruction, which snapBack tests.
    QPointer<CellActionSwipeGesture> swiped(&gesture);
    const auto snapBack = [swiped] {
        if (swiped)
            swiped->resetSwipeGestureWithCompletionBlock({});
    };
    // The row has already been swiped open, so it has to be closed even though there is nothing to
    // offer.
    if (!attachment) {
        snapBack();
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Resolved anew in each action, so an open sheet does not keep the browser alive.
    const auto self = [weak] {
        return std::static_pointer_cast<FileAttachmentTableViewController>(weak.lock());
    };
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->viewController = weak_from_this();
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"View Original Email"_s), CustomActionSheetAction::StyleDefault,
        [self, snapBack, attachment](auto&) {
            // The row closes before the message screen covers the table.
            snapBack();
            if (const auto browser = self())
                browser->showMessageForAttachment(attachment);
        }));
    sheet->addAction(CustomActionSheetAction::actionWithTitle(fnd::localized(u"Attach to Mail"_s),
                                                              CustomActionSheetAction::StyleDefault,
                                                              [self, snapBack, attachment](auto&) {
                                                                  snapBack();
                                                                  if (const auto browser = self())
                                                                      browser->attachToMail({attachment});
                                                              }));
    if (FileAttachmentStateManager::isOfflineDocumentAllowed()) {
        // Read once, so the title the user taps and the action that follows agree even if the flag
        // changes while the sheet is open.
        const bool offline = attachment->isMarkedForOfflineValue();
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(offline ? u"Remove from Offline Files"_s : u"Save for Offline Access"_s),
            CustomActionSheetAction::StyleDefault, [self, snapBack, attachment, offline](auto&) {
                if (const auto browser = self()) {
                    const AttachmentServices& services = browser->services_;
                    if (offline)
                        OfflineAttachmentActions::markAttachmentsAsNotOffline(*browser, {attachment},
                                                                              services.changes);
                    else if (services.changes && services.downloads)
                        OfflineAttachmentActions::markAttachmentsAsOffline(
                            *browser, {attachment}, *services.changes, *services.downloads);
                }
                snapBack();
            }));
    }
    // Cancelling has to close the swiped row too, as the other actions do.
    sheet->addAction(CustomActionSheetAction::cancelActionWithHandler([snapBack](auto&) { snapBack(); }));
    showSheet(sheet, &gesture, nullptr);
}

void FileAttachmentTableViewController::showSheet(const std::shared_ptr<CustomActionSheet>& sheet,
                                                  CellActionSwipeGesture* gesture,
                                                  ui::BarButtonItem* fromItem) {
    // Kept so that the end of a download can cancel the sheet on the phone, see configureCell.
    actionSheet_ = sheet;
    sheet->viewController = weak_from_this();
    ui::NavigationController* navigation = navigationController();
    // The table is taken from the gesture because the swiped row may be in the search results and
    // not in the browser's own table.
    ui::TableView* swipedTable = gesture ? dynamic_cast<ui::TableView*>(gesture->view()) : nullptr;
    // On a tablet the sheet is a popover and needs an anchor: the swiped row, or else the bar
    // button. The phone, and a tablet without either, shows it in the whole view.
    if (!DeviceUtils::iPhone() && swipedTable && gesture->indexPath()) {
        sheet->showFromIndexPath(
            *gesture->indexPath(), *swipedTable,
            PopoverControllerDelegate::adjustForRTLArrowDirection(ui::PopoverArrowDirectionLeft), true);
        return;
    }
    if (!DeviceUtils::iPhone() && fromItem) {
        sheet->showFromBarButtonItem(*fromItem, true);
        return;
    }
    sheet->showInView(navigation ? *navigation->view() : *view());
}

// ---------------------------------------------------------------- message and attach flows

ui::ViewController& FileAttachmentTableViewController::presenter() {
    // The navigation controller presents when there is one, so a modal screen belongs to the whole
    // stack. dismissPresented goes through the same choice, so the two have to stay alike.
    ui::NavigationController* navigation = navigationController();
    return navigation ? static_cast<ui::ViewController&>(*navigation)
                      : static_cast<ui::ViewController&>(*this);
}

void FileAttachmentTableViewController::dismissPresented() {
    presenter().dismissViewControllerAnimated(true);
}

void FileAttachmentTableViewController::showMessageForAttachment(
    const std::shared_ptr<FileAttachment>& attachment) {
    const auto message = attachment ? attachment->inverseMessageItem() : nullptr;
    // An attachment can outlive its message, and a deleted message may still be reachable until
    // the deletion is saved; both end in the same alert.
    if (!message || message->isDeleted()) {
        ViewControllerAlertController::presentEmailNotAvailableAlertController(*this);
        return;
    }
    // The factory is optional, and without a screen nothing is presented. The last argument is
    // false here and true for a message parsed from an attached mail file.
    auto screen = services_.messageScreen
                      ? services_.messageScreen(message, attachment->managedObjectContext(),
                                                attachment->exchangeAccount(), false)
                      : nullptr;
    if (!screen)
        return;
    // Presented modally in a navigation controller of its own, which supplies the bar for the Done
    // button.
    auto navigation = std::make_shared<AppNavigationController>(screen);
    navigation->setModalPresentationStyle(DeviceUtils::iPad() ? ui::ModalPresentationStyle::PageSheet
                                                              : ui::ModalPresentationStyle::FullScreen);
    auto done = BarButtonItemUtils::doneButton(
        ui::weakAction(this, &FileAttachmentTableViewController::dismissPresented));
    done->setAccessibilityIdentifier(u"originalEmailDone"_s);
    screen->navigationItem().setRightBarButtonItem(done);
    presenter().presentViewController(navigation, true);
}

namespace FileAttachmentBrowserRules {

bool containsFileAttachmentsWithValidHashValues(
    const std::vector<std::shared_ptr<FileAttachment>>& attachments) {
    // The comparison is made just on shared-device installations; elsewhere the answer is true
    // without reading a file.
    if (!ZulManager::isSharedDevicesInstallation())
        return true;
    for (const auto& attachment : attachments) {
        // A file that is not downloaded has no local copy to compare, so it does not count against
        // the set.
        if (!attachment->downloadDidCompleteSucessfullyValue())
            continue;
        // A downloaded file without a recorded hash cannot be confirmed and refuses the whole set,
        // not just itself.
        if (attachment->sha256().isEmpty()) {
            TVN_LOG(TVNLOG_ERROR, u"Found attached file attachment without a sha256 value - aborting");
            return false;
        }
        fnd::Error error;
        // A file that cannot be read gives an empty hash and is refused like one whose hash
        // differs; the log line carries the error that tells the two apart.
        const QString found =
            TKHash::sha256HashForFileURL(fnd::Url::fromFilePath(attachment->absoluteFilePath()), &error)
                .value_or(QString());
        if (found.isEmpty() || found != attachment->sha256()) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to get sha256 for file attachment or sha256 comparison failed. expected=%@, "
                    u"found=%@,error.domain=%@, error.code=%ld, error.userInfo=%@",
                    attachment->sha256(), found, error.domain(), static_cast<long>(error.code()),
                    QVariant(error.userInfo()));
            return false;
        }
    }
    return true;
}

void presentFileChangedSinceDownloadAlert(ui::ViewController& screen) {
    const QString title = fnd::localized(u"Cannot Share File"_s);
    const QString message = fnd::localized(u"The file has changed since it was downloaded."_s);
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(
        screen, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
}

} // namespace FileAttachmentBrowserRules

void FileAttachmentTableViewController::attachToMail(const Attachments& attachments,
                                                     std::function<void()> completion) {
    // Checked before the chooser appears. On refusal the completion does not run, so a caller in
    // edit mode stays there.
    if (!FileAttachmentBrowserRules::containsFileAttachmentsWithValidHashValues(attachments)) {
        // The files changed since they were downloaded: nothing leaves, and the user is told.
        FileAttachmentBrowserRules::presentFileChangedSinceDownloadAlert(*this);
        return;
    }
    const QString accountId = services_.loggedOnAccountId ? services_.loggedOnAccountId() : QString();
    SelectMessageForReplyViewController::Callbacks answers;
    // The next step waits for the dismissal to finish, because it may present a screen of its own
    // and that cannot be done reliably while the chooser is still leaving. The navigation
    // controller is dismissed when there is one, as it is what was presented.
    const auto dismissThen = [](SelectMessageForReplyViewController& chooser, std::function<void()> next) {
        ui::NavigationController* navigation = chooser.navigationController();
        ui::ViewController& carrier = navigation ? static_cast<ui::ViewController&>(*navigation) : chooser;
        carrier.dismissViewControllerAnimated(true, std::move(next));
    };
    // The services are copied instead of capturing this screen, so the answer still works if the
    // browser has gone by then.
    answers.newMessage = [dismissThen, accountId, mainContext = services_.mainContext,
                          compose = services_.composeWithAttachments](
                             SelectMessageForReplyViewController& chooser, const Attachments& chosen) {
        dismissThen(chooser, [accountId, chosen, mainContext, compose] {
            const auto context = mainContext ? mainContext() : nullptr;
            // The draft is inserted just now, after the user has chosen a new message, so
            // cancelling the chooser leaves no empty one behind.
            auto message = MessageItem::insertInManagedObjectContext(context);
            if (!message)
                return;
            // The account is set before the composer gets the message.
            message->setExchangeAccount(TKExchangeAccount::findWithAccountId(accountId, context));
            if (compose)
                compose(message, chosen);
        });
    };
    answers.existingMessage = [dismissThen, reply = services_.replyAllWithAttachments](
                                  SelectMessageForReplyViewController& chooser,
                                  const std::shared_ptr<MessageItem>& message, const Attachments& chosen) {
        dismissThen(chooser, [message, chosen, reply] {
            if (reply)
                reply(message, chosen);
        });
    };
    auto chooser = std::make_shared<SelectMessageForReplyViewController>(
        accountId, attachments, std::move(answers),
        services_.mailListModel ? *services_.mailListModel : MailListScreens{});
    auto navigation = std::make_shared<AppNavigationController>(chooser);
    navigation->setModalPresentationStyle(
        SelectMessageForReplyViewController::presentationStyleForSelectMessageViewController());
    navigation->setToolbarHidden(false);
    // The completion belongs to the presentation, so it runs when the chooser has appeared and not
    // when a message has been chosen.
    presenter().presentViewController(navigation, true, std::move(completion));
}

void FileAttachmentTableViewController::onCancelButtonPressed() {
    // The screen does not close itself; whoever opened the picker does that in the callback.
    if (callbacks_.cancelled)
        callbacks_.cancelled(*this);
}

void FileAttachmentTableViewController::showAttachmentFolderInNavigationController(
    ui::NavigationController& navigation) {
    // Replaces the whole stack, so the browser becomes its root and the screens shown before are
    // released from it.
    navigation.setViewControllers({shared_from_this()}, true);
    // Before the view has loaded the button is null, and viewDidLoad sets it then.
    if (folderButton_)
        navigationItem().setLeftBarButtonItem(folderButton_);
    if (splitViewController()) {
        showTapAnyFileView();
        if (const auto selected = tableView()->indexPathForSelectedRow())
            tableView()->deselectRowAtIndexPath(*selected, true);
    }
}

// ---------------------------------------------------------------- the tablet's preview pane

AppSplitViewController* FileAttachmentTableViewController::splitViewController() const {
    const ui::NavigationController* navigation = navigationController();
    for (ui::ViewController* up = navigation ? navigation->parentViewController() : nullptr; up;
         up = up->parentViewController())
        if (auto* split = dynamic_cast<AppSplitViewController*>(up))
            return !split->isCollapsed() && split->masterVC().get() == navigation ? split : nullptr;
    return nullptr;
}

WebViewDocumentPreviewController& FileAttachmentTableViewController::documentViewController() {
    // Made without a file and used for the "Tap any file" state; it is kept, so returning to that
    // state does not build a new one.
    if (!documentViewController_)
        documentViewController_ = std::make_shared<WebViewDocumentPreviewController>(
            nullptr,
            disposition_ == Picker ? DocumentPreviewDispositionPicker : DocumentPreviewDispositionBrowser,
            services_.previews);
    return *documentViewController_;
}

const std::shared_ptr<ui::NavigationController>&
FileAttachmentTableViewController::documentViewNavigationController() {
    if (!documentViewNavigationController_) {
        (void)documentViewController();
        // The document controller is made first, since it becomes the root of the pane's
        // navigation.
        documentViewNavigationController_ =
            std::make_shared<AppNavigationController>(documentViewController_);
    }
    return documentViewNavigationController_;
}

void FileAttachmentTableViewController::showTapAnyFileView() {
    if (!splitViewController())
        return;
    // The last file is let go before the screen is shown, so it does not appear again in the pane.
    documentViewController().setAttachmentPreviewItem(nullptr);
    pushOrShow(documentViewController_);
    // Its bar as it is without a file (the pane's bar still showed the last file's items).
    if (documentViewController_->isViewLoaded())
        documentViewController_->setPreviewToolbarItems(documentViewController_->toolBarArray(), false);
}

void FileAttachmentTableViewController::pushOrShow(const std::shared_ptr<ui::ViewController>& screen) {
    AppSplitViewController* split = splitViewController();
    if (!split) {
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(screen, true);
        return;
    }
    const auto& pane = documentViewNavigationController();
    // The pane holds one screen at a time, so previews replace one another where on the phone they
    // would be pushed.
    pane->setViewControllers({screen}, false);
    if (split->detailVC() != pane) {
        // Stored just the first time. When the pane is put in again later, the screen remembered
        // from before the browser must not be overwritten.
        if (!replacedSecondary_)
            replacedSecondary_ = split->detailVC();
        split->setSecondaryViewController(pane);
    }
    // A screen shown earlier in the pane may have hidden the bar.
    pane->setNavigationBarHidden(false, false);
}

// The browser leaves its navigation: the split's pane of before comes back.
void FileAttachmentTableViewController::willMoveToParentViewController(ui::ViewController* parent) {
    // A parent means that the screen is being added, and without a stored pane there is nothing to
    // give back.
    if (parent || !replacedSecondary_)
        return;
    // Done before the move, while the chain of parents that splitViewController() climbs still
    // exists. If another screen has taken the pane in the meantime, it is left in place.
    if (AppSplitViewController* split = splitViewController();
        split && split->detailVC() == documentViewNavigationController_)
        split->setSecondaryViewController(replacedSecondary_);
    replacedSecondary_.reset();
}

// The list switched to: the pane keeps a file of the Offline list (its row selected), else goes back
// to "Tap any file"; a file gone from the store leaves the pane as it is.
void FileAttachmentTableViewController::updateDocumentPreviewAndSelectionForAttachmentContext(
    qsizetype list) {
    if (!splitViewController())
        return;
    // Contact and message screens can also be on top of the pane; they are no document preview, so
    // the cast gives null and the pane is cleared.
    const auto* shown = documentViewNavigationController_
                            ? dynamic_cast<WebViewDocumentPreviewController*>(
                                  documentViewNavigationController_->topViewController())
                            : nullptr;
    const auto item = shown ? shown->attachmentPreviewItem() : nullptr;
    if (list != OfflineFiles || !item || !item->attachmentID()) {
        showTapAnyFileView();
        return;
    }
    const auto object = context_->existingObjectWithID(*item->attachmentID());
    if (!object)
        return;
    // The row is looked up in the list just fetched. It is selected without animation or
    // scrolling, and a file that is not in that list clears the pane.
    if (const auto path = rows().indexPathForObject(object))
        tableView()->selectRowAtIndexPath(*path, false, ui::TableViewScrollPosition::None);
    else
        showTapAnyFileView();
}

void FileAttachmentTableViewController::viewWillTransitionToSize(const QSizeF& size) {
    ui::ViewController::viewWillTransitionToSize(size);
    // Put off to a later turn of the main queue, when the new size has normally been applied. Just
    // a view whose width still differs from the announced one gets a new layout.
    fnd::DispatchQueue::main()->async([weak = weak_from_this(), width = size.width()] {
        const auto self = std::static_pointer_cast<FileAttachmentTableViewController>(weak.lock());
        if (!self || !self->isViewLoaded() || self->view()->bounds().width() == width)
            return;
        if (ui::NavigationController* navigation = self->navigationController())
            navigation->view()->setNeedsLayout();
    });
}

// ---------------------------------------------------------------- opening

void FileAttachmentTableViewController::showPreviewForAttachment(
    const std::shared_ptr<FileAttachment>& attachment, ui::TableView& table, const ui::IndexPath& indexPath) {
    // An empty path is treated like a file not yet downloaded. The row takes over the tap, and its
    // completion block leads back here through openAttachmentWithID. A row that is not on screen
    // has no cell, and then nothing happens.
    if (!attachment->downloadDidCompleteSucessfullyValue() || attachment->absoluteFilePath().isEmpty()) {
        if (auto* cell = dynamic_cast<FileAttachmentDownloadCell*>(table.cellForRowAtIndexPath(indexPath)))
            cell->didSelectCell();
        return;
    }
    if (attachment->isEmailMessage()) {
        if (auto* cell = dynamic_cast<FileAttachmentDownloadCell*>(table.cellForRowAtIndexPath(indexPath)))
            cell->startAnimatingActivityIndicator();
        // Parsing goes on after this method returns. A further tap would replace emlFileParser_,
        // so the table is locked; both parser callbacks have to unlock it.
        table.setUserInteractionEnabled(false);
        emlFileParser_ = EMLFileParser::create(
            attachment->absoluteFilePath(), attachment->sha256(), accountId_, weakAs<EMLFileParserProtocol>(),
            QVariant::fromValue(attachment->objectID().uriRepresentation()));
        emlFileParser_->beginParsingEMLFile();
        return;
    }
    if (attachment->isContactVCardFile()) {
        // The contact screen may be missing or the card unreadable; both give null and the same
        // alert.
        if (const auto contact = AttachmentPreviewScreens::contactViewControllerForDisplayingVCardAttachment(
                *attachment, services_.contactScreen ? services_.contactScreen() : nullptr))
            pushOrShow(contact);
        else
            AttachmentPreviewScreens::presentCannotPreviewVCardAlertView(*this);
        return;
    }
    // When ZulManager names a certificate source the import is skipped, and the file falls through
    // to the checks below.
    if (attachment->isValidCertFileForImport() && !ZulManager::sMimeCertificateSource()) {
        auto import =
            std::make_shared<AttachmentCertificateImport>(shared_from_this(), services_.importSettings);
        // Keeps the import object alive while the password prompt is open.
        pending_ = import;
        import->promptForCertPasswordFromIndexPath(
            indexPath, &table, attachment,
            ui::weakAction(this, [attachment](FileAttachmentTableViewController& self) {
                self.presentAttachmentViewForAttachment(attachment);
    }));
    return;
}
if (attachment->isTekuSettingsFile()) {
    auto import = std::make_shared<AttachmentCertificateImport>(shared_from_this(), services_.importSettings);
    pending_ = import;
    import->handleTekuSettingsImportUsingAttachment(attachment, attachment->senderEmailAddress());
    return;
}
presentAttachmentViewForAttachment(attachment);
}

void FileAttachmentTableViewController::presentAttachmentViewForAttachment(
    const std::shared_ptr<FileAttachment>& attachment) {
    // The password prompt also leads here, so the permission is tested in this method and not by
    // its callers.
    if (!attachment->previewAllowed()) {
        TVN_LOG(TVNLOG_ERROR, u"Attachment preview not allowed.");
        ViewControllerAlertController::presentCannotOpenAttachmentAlertController(*this);
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto item = std::make_shared<AttachmentPreviewItem>(
        fnd::Url::fromFilePath(attachment->absoluteFilePath()), attachment->sha256(),
        attachment->displayName(), attachment->mimeType(), attachment->actionEnabled(),
        attachment->objectID(),
        [weak, attachment](unsigned code) {
            // Attach in the preview hands over this one file through the callback a picker is
            // given. The attachment is held by the block, the browser just weakly.
            const auto self = std::static_pointer_cast<FileAttachmentTableViewController>(weak.lock());
            if (code == DocumentPreviewCompletionAttach && self && self->callbacks_.chose)
                self->callbacks_.chose(*self, {attachment});
        },
        AttachmentPreviewItem::handOverCopyBlock(), AttachmentPreviewItem::handOverCopyDeleteBlock());
    const auto preview = DocumentPreviewViewControllerFactory::previewControllerForAttachmentPreviewItem(
        item, disposition_ == Picker ? DocumentPreviewDispositionPicker : DocumentPreviewDispositionBrowser,
        services_.previews);
    if (!preview) {
        ViewControllerAlertController::presentCannotOpenAttachmentAlertController(*this);
        return;
    }
    // A split view controller cannot be pushed onto a navigation stack, so this kind is presented
    // over everything and needs a Done button to get out.
    if (const auto split = std::dynamic_pointer_cast<ui::SplitViewController>(preview)) {
        DocumentPreviewViewControllerFactory::addDoneButtonToSplitPreview(
            *split, ui::weakAction(this, &FileAttachmentTableViewController::dismissPresented));
        presenter().presentViewController(split, true);
        return;
    }
    pushOrShow(preview);
}

void FileAttachmentTableViewController::emlFileParsingCompletedWithMessageItem(
    const std::shared_ptr<MessageItem>& message, const QVariant&) {
    emlFileParser_.reset();
    // Undone before the message is tested, otherwise a parse without a result would leave the
    // table locked.
    tableView()->setUserInteractionEnabled(true);
    // The indicator is stopped on the visible rows in general, since the list may have changed
    // during parsing and the tapped file may be in another row.
    for (ui::TableViewCell* cell : tableView()->visibleCells())
        if (auto* row = dynamic_cast<FileAttachmentDownloadCell*>(cell))
            row->stopAnimatingActivityIndicator();
    if (!message)
        return;
    if (const auto shown = services_.messageScreen
                               ? services_.messageScreen(message, context_, message->exchangeAccount(), true)
                               : nullptr)
        pushOrShow(shown);
}

void FileAttachmentTableViewController::emlFileParsingFailedWithError(const fnd::Error& error,
                                                                      const QVariant&) {
    emlFileParser_.reset();
    // The same unlocking as after a successful parse, done before the alert so the list responds
    // once it is closed.
    tableView()->setUserInteractionEnabled(true);
    for (ui::TableViewCell* cell : tableView()->visibleCells())
        if (auto* row = dynamic_cast<FileAttachmentDownloadCell*>(cell))
            row->stopAnimatingActivityIndicator();
    TVN_LOG(TVNLOG_WARNING, u"The attached mail could not be read: %@", error.localizedDescription());
    ViewControllerAlertController::presentCannotOpenAttachmentAlertController(*this);
}
