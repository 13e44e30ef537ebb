/*
 * Lists an account's mail folders for three uses, told apart by the disposition: browsing
 * mailboxes, picking a move target, and choosing which folders sync in the background. Folders are
 * read from the store on demand into cached lists, and rowAt turns a table position into a row
 * that drawing, highlighting and selection share. Taps leave through the blocks set by the
 * creator, or change a folder, save it and reload the table. After folders change in the store,
 * resetFolders has to run before reloadData, or the table shows the cached list again. Table and
 * caches are used on the main queue; the folder sync of a pull to refresh runs on a global queue
 * and comes back to the main one.
 */
#include "ui/maillist/FolderSelectorViewController.h"

#include "activesync/engine/EasErrors.h"
#include "contacts/ManagedVIPContact.h"
#include "logging/TvnLog.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/FolderSelectorCell.h"
#include "ui/maillist/MailListChanges.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SearchBarUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Several toggles within this time start one background sync.
constexpr double kAutoRefreshDelay = 5.0;

// A top-level folder may carry either no parent id or "0", so both forms have to be tested.
bool isTopLevel(const Folder& folder) {
    const QString parent = folder.parentFolderId();
    return parent.isEmpty() || parent == u"0"_s;
}

// One device pixel in points: 0.5 on a screen of scale 2.
double hairline() {
    return 1.0 / ui::Screen::mainScreen().scale();
}

} // namespace

FolderSelectorViewController::FolderSelectorViewController(int disposition, const QString& accountId,
                                                           const QString& title,
                                                           const MailListScreens& services)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , disposition_(disposition)
    , accountId_(accountId)
    , context_(services.mainContext ? services.mainContext() : nullptr)
    , folderListSync_(services.syncFolderList)
    , autoRefreshSync_(services.syncAutoRefreshFolders)
    , changes_(services.changes) {
    // Without a context, or when no account has this id, account_ stays null; the folder lists
    // then come out empty and the headers fall back to an empty address.
    if (context_)
        account_ = TKExchangeAccount::findWithAccountId(accountId, context_);
    navigationItem().setTitle(title);
}

FolderSelectorViewController::~FolderSelectorViewController() {
    // A sync still waiting for its delay ends with the selector; the toggles that asked for it
    // were saved when they were made.
    pendingAutoRefresh_.cancel();
}

std::shared_ptr<FolderSelectorViewController>
FolderSelectorViewController::showFolderSelectorViewInNavigationController(
    ui::NavigationController* navigation, const QString& accountId,
    const std::weak_ptr<MessageFolderViewController>& list, const MailListScreens& screens) {
    if (!navigation) {
        TVN_LOG(TVNLOG_ERROR, u"Error while switching folders, navigation controller is nil");
        return nullptr;
    }
    const auto controllers = navigation->viewControllers();
    if (controllers.empty()) {
        TVN_LOG(TVNLOG_ERROR, u"Error while switching folders, navigation controller is valid but doesn't "
                              u"have any view controllers.");
        return nullptr;
    }
    auto selector = std::make_shared<FolderSelectorViewController>(Mailboxes, accountId,
                                                                   fnd::localized(u"Mailboxes"_s), screens);
    selector->navigationItem().setHidesBackButton(true);
    selector->setShowSearchBar(true);
    // The blocks below live in the selector, which the navigation controller owns. A strong
    // reference back would form a cycle and keep both alive.
    std::weak_ptr<ui::NavigationController> weakNavigation =
        std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this());
    // Builds one block per view type. The list screen and the navigation are looked up at tap
    // time, so a tap after either has gone does nothing.
    auto open = [list, weakNavigation](unsigned type) {
        return [list, weakNavigation, type](const QString& folderId) {
            auto screen = list.lock();
            auto nav = weakNavigation.lock();
            if (screen && nav)
                screen->showFolderInNavigationController(*nav, folderId, type);
        };
    };
    selector->setSelectedFolderBlock(open(MessageFolderViewController::ViewTypeFolder));
    selector->setSelectedUnreadFolderBlock(open(MessageFolderViewController::ViewTypeUnread));
    selector->setSelectedFlaggedFolderBlock(open(MessageFolderViewController::ViewTypeFlagged));
    selector->setSelectedVipFolderBlock(open(MessageFolderViewController::ViewTypeVip));
    // Setting this block is also what makes the Attachments section appear, see
    // hasAttachmentsSection.
    if (screens.showAttachments)
        selector->setSelectedAttachmentFolderBlock(
            [show = screens.showAttachments, weakNavigation, list, screens] {
                if (auto nav = weakNavigation.lock())
                    show(*nav, list, screens);
            });
    // The selector is slipped beneath the current screen without animation and the screen is then
    // popped, so the user sees an ordinary step back to the mailboxes. Any other screens of the
    // stack are dropped.
    navigation->setViewControllers({selector, controllers.back()}, false);
    navigation->setToolbarHidden(true);
    navigation->popViewControllerAnimated(true);
    return selector;
}

// ---- The move-target chooser

void FolderSelectorViewController::presentMoveTargetChooser(ui::ViewController& presenter,
                                                            const MailListScreens& services,
                                                            const QString& accountId, const QString& title,
                                                            const QString& highlightedFolderId,
                                                            MoveTargetAnswer answer) {
    // Presents from the enclosing navigation controller when there is one, otherwise from the
    // presenter itself.
    ui::ViewController* from = presenter.navigationController();
    if (!from)
        from = &presenter;
    auto selector = std::make_shared<FolderSelectorViewController>(MoveTarget, accountId, title, services);
    selector->setHighlightedFolderId(highlightedFolderId);
    auto wrapper = std::make_shared<AppNavigationController>(selector);
    wrapper->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    // The first tap on a folder decides; a later tap or Cancel while the sheet goes changes nothing,
    // and whichever closing ends first answers.
    struct Pending {
        // Empty once the answer has been given, which marks the whole exchange as finished.
        MoveTargetAnswer answer;
        // Stays nullopt until a folder is tapped, and nullopt is what a cancelled chooser answers.
        std::optional<QString> chosen;
    };
    // Shared by the tap block and the reply, so both see the same choice however the sheet closes.
    const auto pending = std::make_shared<Pending>(Pending{std::move(answer), std::nullopt});
    const auto reply = [pending] {
        if (!pending->answer)
            return;
        // The callback is moved out and the slot emptied before the call, so a second closing,
        // even one set off from inside the callback, finds nothing left to answer.
        const MoveTargetAnswer answerOnce = std::move(pending->answer);
        pending->answer = nullptr;
        answerOnce(pending->chosen);
    };
    // The wrapper owns the selector and the selector owns the block, so the block may hold the
    // wrapper only weakly.
    std::weak_ptr<ui::ViewController> weakWrapper = wrapper;
    selector->setSelectedFolderBlock([weakWrapper, pending, reply](const QString& folderId) {
        const auto presented = weakWrapper.lock();
        if (!presented || pending->chosen || !pending->answer)
            return;
        pending->chosen = folderId;
        // The answer is given as the dismissal's completion, so the receiver can present something
        // of its own without meeting the sheet.
        presented->dismissViewControllerAnimated(true, reply);
    });
    // dismissSelf runs this after its own dismissal. If a folder was tapped before Cancel, the
    // reply still carries that folder.
    selector->setCancelledBlock(reply);
    from->presentViewController(wrapper, true);
}

// ---- Class rules

int FolderSelectorViewController::folderIconStyleForFolder(const Folder& folder, bool allowInboxSelection) {
    // The numbers are icon styles for FolderSelectorCell. Keep the Outbox at 5, which the cell
    // also uses to colour the count red.
    switch (folder.folderTypeValue()) {
    case FolderTypeInbox:
        // The auto refresh list passes false here, as its Inbox cannot be switched.
        return allowInboxSelection ? 1 : 2;
    case FolderTypeDrafts:
        return 3;
    case FolderTypeDeletedItems:
        return 6;
    case FolderTypeSentItems:
        return 4;
    case FolderTypeOutbox:
        return 5;
    default:
        return 7;
    }
}

// Rows count from the Inbox at 0, so 1 is Unread, 2 Flagged and 3 VIP; any other row gets 0.
int FolderSelectorViewController::pseudoFolderIconStyleForRow(qsizetype row) {
    switch (row) {
    case 1:
        return 9;
    case 2:
        return 8;
    case 3:
        return 11;
    default:
        return 0;
    }
}

QString FolderSelectorViewController::accessibilityIdentifierForFolder(const Folder& folder) {
    switch (folder.folderTypeValue()) {
    case FolderTypeInbox:
        return u"inboxFolderCellIdentifier"_s;
    case FolderTypeDrafts:
        return u"draftsFolderCellIdentifier"_s;
    case FolderTypeDeletedItems:
        return u"deletedItemFolderCellIdentifier"_s;
    case FolderTypeSentItems:
        return u"sentItemsFolderCellIdentifier"_s;
    case FolderTypeOutbox:
        return u"outboxFolderCellIdentifier"_s;
    default:
        // Ordinary folders are identified by display name, so two folders of the same name share
        // an identifier.
        return folder.displayName();
    }
}

// ---- The folders

FolderSelectorViewController::FolderPtr FolderSelectorViewController::inboxFolder() {
    // The optional tells "not looked up yet" from "looked up and missing", so a null result is
    // kept too and not searched for again by each row. The Outbox and Drafts lookups work the same
    // way.
    if (!inbox_)
        inbox_ = Folder::inboxForAccountId(accountId_, context_);
    return *inbox_;
}

FolderSelectorViewController::FolderPtr FolderSelectorViewController::outboxFolder() {
    if (!outbox_)
        outbox_ = Folder::outboxFolderForAccountId(accountId_, context_);
    return *outbox_;
}

FolderSelectorViewController::FolderPtr FolderSelectorViewController::draftsFolder() {
    if (!drafts_)
        drafts_ = Folder::draftsFolderForAccountId(accountId_, context_);
    return *drafts_;
}

const std::vector<FolderSelectorViewController::FolderPtr>& FolderSelectorViewController::allMailFolders() {
    // Holds every mail folder, also those hidden under a collapsed parent; search and the
    // subfolder tests depend on that.
    if (!allMailFolders_)
        allMailFolders_ =
            account_ ? Folder::allMailFoldersForAccount(account_, context_) : std::vector<FolderPtr>{};
    return *allMailFolders_;
}

// Scans the full list and not the shown rows, so a collapsed folder still counts as a parent and
// keeps its arrow.
bool FolderSelectorViewController::hasSubfolders(const Folder& folder) {
    const QString id = folder.folderId();
    return std::any_of(allMailFolders().begin(), allMailFolders().end(),
                       [&](const FolderPtr& other) { return other && other->parentFolderId() == id; });
}

// Maps folder ids to "expanded", built on first use. Only the Inbox and folders with subfolders
// get an entry here, and a folder with no stored state counts as expanded.
QHash<QString, bool>& FolderSelectorViewController::parentFolderStatus() {
    if (!parentFolderStatus_) {
        QHash<QString, bool> status;
        const bool showAll = disposition_ == AutoRefresh;
        const auto entry = [&](const Folder& folder) {
            status.insert(folder.folderId(), showAll || folder.expandedState().value_or(true));
        };
        // The Inbox is entered even without subfolders, because its state also folds the Unread,
        // Flagged and VIP rows.
        if (const auto inbox = inboxFolder())
            entry(*inbox);
        for (const auto& folder : allMailFolders())
            if (folder && hasSubfolders(*folder))
                entry(*folder);
        parentFolderStatus_ = std::move(status);
    }
    return *parentFolderStatus_;
}

bool FolderSelectorViewController::isExpanded(const Folder& folder) {
    // A folder without an entry reads as expanded.
    return parentFolderStatus().value(folder.folderId(), true);
}

const std::vector<FolderSelectorViewController::FolderPtr>& FolderSelectorViewController::folders() {
    if (folders_)
        return *folders_;
    std::vector<FolderPtr> shown;
    if (account_) {
        const bool mailboxes = disposition_ == Mailboxes;
        const bool lotus = account_->activeSyncServerType() == ActiveSyncServerTypeLotusNotes;
        const auto sorted =
            Folder::getSortedMailFoldersForAccount(account_, context_, mailboxes, !lotus, mailboxes);
        // The auto refresh list ignores collapsing and shows the whole tree, so that each folder
        // can be switched.
        if (disposition_ == AutoRefresh) {
            shown = sorted;
        } else {
            // A collapsed parent (or top-level folder) hides everything deeper that follows it.
            std::optional<qint64> hidingBelow;
            for (const auto& folder : sorted) {
                if (!folder)
                    continue;
                const qint64 depth = folder->indentationValue();
                if (hidingBelow && depth > *hidingBelow)
                    continue;
                hidingBelow.reset();
                shown.push_back(folder);
                // Comparing the optional with false matters: a folder whose state was never stored
                // is not equal to false and stays open.
                if ((isTopLevel(*folder) || hasSubfolders(*folder)) && folder->expandedState() == false)
                    hidingBelow = depth;
            }
        }
    }
    folders_ = std::move(shown);
    return *folders_;
}

// The three rows under the Inbox exist in the mailbox list alone and vanish when the Inbox is
// collapsed. folderRowCount and rowAt must both ask here, or their row numbers drift apart.
bool FolderSelectorViewController::pseudoFoldersVisible() {
    const auto inbox = inboxFolder();
    return disposition_ == Mailboxes && inbox && isExpanded(*inbox);
}

void FolderSelectorViewController::resetFolders() {
    folders_.reset();
    // In the other two uses the full list and the expansion map survive a reset; here they are
    // dropped as well and read again at the next use.
    if (disposition_ == Mailboxes) {
        allMailFolders_.reset();
        parentFolderStatus_.reset();
    }
}

// ---- Sections and rows

bool FolderSelectorViewController::hasAttachmentsSection() const {
    return disposition_ == Mailboxes && selectedAttachmentFolderBlock_ != nullptr;
}

// Turns a table section into a fixed meaning: 0 is Attachments, 1 the folders. When Attachments is
// absent, table section 0 already stands for the folders and maps to 1.
qsizetype FolderSelectorViewController::logicalSection(qsizetype section) const {
    if (section == 0)
        return hasAttachmentsSection() ? 0 : 1;
    return section;
}

qsizetype FolderSelectorViewController::folderRowCount() {
    // Text in the search bar replaces the folder rows by the hits; the same test in rowAt has to
    // match this one.
    if (searchBar_ && !searchBar_->text().isEmpty())
        return qsizetype(searchFolders_.size());
    // With auto refresh switched off the table shows no folders, just the header that explains it.
    if (disposition_ == AutoRefresh && !isAutoRefreshEnabled_)
        return 0;
    return qsizetype(folders().size()) + (pseudoFoldersVisible() ? 3 : 0);
}

// The one place where a position becomes a row; positions out of range give an empty row of kind
// None. Cells, highlighting and taps go through it, so they agree on what a row is.
FolderSelectorViewController::Row FolderSelectorViewController::rowAt(const ui::IndexPath& indexPath) {
    const qsizetype logical = logicalSection(indexPath.section);
    if (logical == 0)
        return indexPath.row == 0 ? Row{RowKind::Attachments, nullptr, 0} : Row{};
    if (logical != 1 || indexPath.row < 0 || indexPath.row >= folderRowCount())
        return {};
    if (searchBar_ && !searchBar_->text().isEmpty())
        return Row{RowKind::SearchResult, searchFolders_[size_t(indexPath.row)], 0};
    const auto& shown = folders();
    if (pseudoFoldersVisible()) {
        // These rows carry the Inbox as their folder, since their counts and the id passed on at a
        // tap come from it.
        if (indexPath.row >= 1 && indexPath.row <= 3)
            return Row{RowKind::Pseudo, inboxFolder(), indexPath.row};
        // Skips the three inserted rows: row 0 is folder 0, row 4 is folder 1, and with five
        // folders the last row, 7, is folder 4.
        const qsizetype index = indexPath.row >= 4 ? indexPath.row - 3 : indexPath.row;
        return Row{RowKind::Folder, shown[size_t(index)], 0};
    }
    return Row{RowKind::Folder, shown[size_t(indexPath.row)], 0};
}

qsizetype FolderSelectorViewController::numberOfSectionsInTableView(ui::TableView&) {
    return hasAttachmentsSection() ? 2 : 1;
}

qsizetype FolderSelectorViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    const qsizetype logical = logicalSection(section);
    if (logical == 0)
        return 1;
    return logical == 1 ? folderRowCount() : 0;
}

std::optional<qint64> FolderSelectorViewController::folderCount(const Folder& folder) {
    // Counts belong to the mailbox list; the chooser and the auto refresh list show plain names.
    if (disposition_ != Mailboxes)
        return std::nullopt;
    const qint32 type = folder.folderTypeValue();
    // For the Outbox and Drafts the number of messages is shown in place of the unread count, and
    // a zero is left out.
    if (type == FolderTypeOutbox || type == FolderTypeDrafts) {
        const auto count = folder.messageCountWithFlaggedState(std::nullopt, std::nullopt);
        return count && *count > 0 ? count : std::nullopt;
    }
    return folder.unreadCountAsNumber();
}

std::optional<qint64> FolderSelectorViewController::pseudoCount(qsizetype row) {
    const auto inbox = inboxFolder();
    if (!inbox)
        return std::nullopt;
    if (row == 1)
        return inbox->unreadCountAsNumber();
    if (row == 2)
        return inbox->flaggedCountAsNumber();
    // The VIP count follows the thread setting: unread conversations when mail is organized by
    // thread, single unread messages otherwise.
    const quint64 vip = Settings::OrganizeByThread()
                            ? ManagedVIPContact::numberOfInboxConversationUnreadMessagesForAccount(account_)
                            : ManagedVIPContact::numberOfInboxUnreadMessagesForAccount(account_);
    return vip > 0 ? std::optional<qint64>(qint64(vip)) : std::nullopt;
}

int FolderSelectorViewController::accessoryStyleForFolder(const Folder& folder) {
    if (disposition_ == AutoRefresh) {
        // A folder that is not synced has no accessory at all, so it is switched on by tapping its
        // row; see didSelectRowAtIndexPath.
        if (!folder.isUsingBackgroundSyncValue())
            return FolderSelectorCell::AccessoryNone;
        // The Inbox gets the disabled tick because toggleBackgroundSync refuses to change it.
        return folder.folderTypeValue() == FolderTypeInbox ? FolderSelectorCell::AccessoryCheckDisabled
                                                           : FolderSelectorCell::AccessoryCheck;
    }
    if (folder.folderTypeValue() == FolderTypeOutbox)
        return FolderSelectorCell::AccessoryNone;
    // The Inbox needs its arrow in the mailbox list even without subfolders, as the arrow also
    // folds its three extra rows.
    const bool inboxInMailboxes = disposition_ == Mailboxes && folder.folderTypeValue() == FolderTypeInbox;
    if (!hasSubfolders(folder) && !inboxInMailboxes)
        return FolderSelectorCell::AccessoryNone;
    return isExpanded(folder) ? FolderSelectorCell::AccessoryUpArrow : FolderSelectorCell::AccessoryDownArrow;
}

std::shared_ptr<ui::TableViewCell>
FolderSelectorViewController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FolderSelectorCell>(
        table.dequeueReusableCellWithIdentifier(QString::fromUtf16(kFolderCellReuseIdentifier)));
    if (!cell)
        cell = std::make_shared<FolderSelectorCell>();
    // A reused cell may still hold a search result's path or a subfolder's indentation. Both are
    // cleared before the switch, so the branches set them just where needed.
    cell->detailTextLabel()->setText(QString());
    cell->setIndentationLevel(0);
    const Row row = rowAt(indexPath);
    switch (row.kind) {
    case RowKind::Attachments:
        cell->configureWithFolderName(fnd::localized(u"Attachments"_s), std::nullopt, 10, 0, {});
        cell->setAccessibilityIdentifier(u"attachmentFolderCellIdentifier"_s);
        break;
    case RowKind::SearchResult:
        cell->configureWithFolderName(row.folder->displayName(), folderCount(*row.folder),
                                      folderIconStyleForFolder(*row.folder, disposition_ != AutoRefresh), 0,
                                      {});
        cell->detailTextLabel()->setText(row.folder->folderPath());
        cell->setAccessibilityIdentifier(accessibilityIdentifierForFolder(*row.folder));
        break;
    case RowKind::Pseudo: {
        // Indexed by the row's pseudo number, which rowAt keeps within 1 to 3; the empty first
        // entry fills index 0.
        static const QString names[] = {QString(), u"Unread"_s, u"Flagged"_s, u"VIP"_s};
        const QString name = fnd::localized(names[row.pseudo]);
        cell->configureWithFolderName(name, pseudoCount(row.pseudo), pseudoFolderIconStyleForRow(row.pseudo),
                                      0, {});
        cell->setIndentationLevel(1);
        cell->setAccessibilityIdentifier(name);
        break;
    }
    case RowKind::Folder: {
        // The cell keeps the callback, so it holds the folder weakly and a tap after the folder
        // has gone does nothing.
        std::weak_ptr<Folder> weakFolder = row.folder;
        std::function<void()> toggle;
        if (disposition_ == AutoRefresh)
            toggle = ui::weakAction(this, [weakFolder](FolderSelectorViewController& self) {
                auto folder = weakFolder.lock();
                const auto& shown = self.folders();
                // The row is looked up at tap time, as the list may have changed since the cell
                // was made. The index serves directly as the row because this list has a single
                // section and no inserted rows.
                const auto it = std::find(shown.begin(), shown.end(), folder);
                if (folder && it != shown.end())
                    self.toggleBackgroundSync(folder, ui::IndexPath{0, qsizetype(it - shown.begin())});
            });
        else
            toggle = ui::weakAction(this, [weakFolder](FolderSelectorViewController& self) {
                if (auto folder = weakFolder.lock())
                    self.toggleExpansionForFolder(folder);
            });
        cell->configureWithFolderName(row.folder->displayName(), folderCount(*row.folder),
                                      folderIconStyleForFolder(*row.folder, disposition_ != AutoRefresh),
                                      accessoryStyleForFolder(*row.folder), toggle);
        cell->setIndentationLevel(int(row.folder->indentationValue()));
        cell->setAccessibilityIdentifier(accessibilityIdentifierForFolder(*row.folder));
        break;
    }
    case RowKind::None:
        break;
    }
    return cell;
}

void FolderSelectorViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                   const ui::IndexPath& indexPath) {
    if (logicalSection(indexPath.section) != 1)
        return;
    const Row row = rowAt(indexPath);
    // Both outcomes set a colour, since a reused cell could otherwise keep the highlight of
    // another folder.
    const bool highlighted =
        row.folder && !highlightedFolderId_.isEmpty() && row.folder->folderId() == highlightedFolderId_;
    cell.setBackgroundColor(highlighted ? ColorUtils::AppSelectedTableCellBackground()
                                        : ColorUtils::AppBackgroundColor());
}

// ---- Headers

QString FolderSelectorViewController::autoRefreshHeaderText() const {
    const bool pad = DeviceUtils::iPad();
    if (isAutoRefreshEnabled_)
        return fnd::localized(pad ? u"Auto refresh header for background fetch on without line break"_s
                                  : u"Auto refresh header for background fetch on"_s);
    return fnd::localized(pad ? u"Auto refresh header for background fetch off without line break"_s
                              : u"Auto refresh header for background fetch off"_s);
}

std::optional<double> FolderSelectorViewController::heightForHeaderInSection(ui::TableView& table,
                                                                             qsizetype section) {
    const qsizetype logical = logicalSection(section);
    if (logical == 0 || (logical == 1 && disposition_ == Mailboxes)) {
        const QString title = logical == 0 ? (account_ ? account_->primarySMTPAddress() : QString())
                                           : fnd::localized(u"Mailboxes"_s);
        // An empty title, as with a missing account, shrinks the header to a hairline.
        return title.isEmpty() ? hairline() : TableSectionHeader::heightForStandardHeader();
    }
    if (logical == 1 && disposition_ == MoveTarget)
        return hairline();
    if (logical == 1 && disposition_ == AutoRefresh) {
        const QSizeF size = StringUtils::textSizeConstrainedToSize(
            autoRefreshHeaderText(), QSizeF(table.bounds().width() - 20, 0), ui::LineBreakMode::WordWrap,
            ui::TextAlignment::Left, FontUtils::helveticaNeueCaption1().qfont());
        return std::ceil(size.height()) + 16;
    }
    return 0.0;
}

// Must choose its cases as heightForHeaderInSection does, because the height is computed there
// without asking this view.
std::shared_ptr<ui::View> FolderSelectorViewController::viewForHeaderInSection(ui::TableView& table,
                                                                               qsizetype section) {
    const qsizetype logical = logicalSection(section);
    if (logical == 0)
        return std::make_shared<TableSectionHeader>(&table,
                                                    account_ ? account_->primarySMTPAddress() : QString());
    if (logical != 1)
        return nullptr;
    if (disposition_ == Mailboxes) {
        auto header = std::make_shared<TableSectionHeader>(&table, fnd::localized(u"Mailboxes"_s).toUpper());
        header->setBackgroundColor(ColorUtils::sectionBackgroundColor());
        return header;
    }
    if (disposition_ == MoveTarget) {
        auto line = std::make_shared<ui::View>(QRectF(0, 0, view()->bounds().width(), hairline()));
        line->setBackgroundColor(ColorUtils::folderSelectorHeaderViewBorderColor());
        return line;
    }
    auto label = std::make_shared<PaddedLabel>();
    label->setBackgroundColor(table.backgroundColor());
    label->setFont(FontUtils::helveticaNeueLightCaption1());
    label->setTextColor(ColorUtils::appPrimaryBlackColor());
    label->setTextAlignment(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Natural
                                                                       : ui::TextAlignment::Left);
    // Zero lines means no limit, which lets the label wrap as the height calculation assumes.
    label->setNumberOfLines(0);
    label->setPadding(ui::EdgeInsets{8, 10, 8, 10});
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    label->setText(autoRefreshHeaderText());
    return label;
}

// ---- Choosing

void FolderSelectorViewController::didSelectRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    const Row row = rowAt(indexPath);
    switch (row.kind) {
    case RowKind::Attachments:
        if (selectedAttachmentFolderBlock_)
            selectedAttachmentFolderBlock_();
        return;
    case RowKind::SearchResult:
        if (selectedFolderBlock_)
            selectedFolderBlock_(row.folder->folderId());
        return;
    case RowKind::Pseudo: {
        const FolderIdBlock& block = row.pseudo == 1   ? selectedUnreadFolderBlock_
                                     : row.pseudo == 2 ? selectedFlaggedFolderBlock_
                                                       : selectedVipFolderBlock_;
        // Each of the three passes on the Inbox's id; which messages are shown is decided by the
        // block, not by the id.
        if (block)
            block(row.folder->folderId());
        return;
    }
    case RowKind::Folder:
        // In the auto refresh list a tap anywhere on the row does the same as a tap on its tick.
        if (disposition_ == AutoRefresh && !pseudoFoldersVisible()) {
            toggleBackgroundSync(row.folder, indexPath);
            return;
        }
        if (selectedFolderBlock_)
            selectedFolderBlock_(row.folder->folderId());
        return;
    case RowKind::None:
        return;
    }
}

void FolderSelectorViewController::toggleBackgroundSync(const FolderPtr& folder,
                                                        const ui::IndexPath& indexPath) {
    // The Inbox is left as it is, whether the tap came from the row or from its disabled tick.
    if (!folder || folder->folderTypeValue() == FolderTypeInbox)
        return;
    folder->setIsUsingBackgroundSync(!folder->isUsingBackgroundSyncValue());
    if (!saveFolderChange()) {
        // The store keeps the folder as it was, and so does its row.
        tableView()->reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::None);
        return;
    }
    // Each saved toggle restarts the wait. Toggles at 0, 3 and 6 seconds lead to one sync at about
    // 11 seconds.
    pendingAutoRefresh_.cancel();
    pendingAutoRefresh_ =
        fnd::DispatchQueue::main()->asyncAfter(kAutoRefreshDelay, [sync = autoRefreshSync_, id = accountId_] {
            if (sync)
                sync(id);
        });
    tableView()->reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
}

// Opens or closes a parent on a copy of the shown list and takes the copy over only after the save
// worked, so a failed save leaves no half-changed list.
void FolderSelectorViewController::toggleExpansionForFolder(const FolderPtr& folder) {
    if (!folder || disposition_ == AutoRefresh)
        return;
    auto shown = folders();
    const auto at = std::find(shown.begin(), shown.end(), folder);
    // A folder that is no longer shown, for instance after a refresh, has no place to open at.
    if (at == shown.end())
        return;
    const bool expanded = isExpanded(*folder);
    // The collected subtree contains the folder itself, which is taken out below so that its own
    // row is neither removed nor inserted twice.
    std::vector<FolderPtr> subtree;
    Folder::addFolderAndAllSubfolders(folder, accountId_, folder->indentationValue(), subtree,
                                      allMailFolders(), FolderContentTypeMail);
    std::vector<FolderPtr> descendants;
    for (const auto& item : subtree)
        if (item && item != folder)
            descendants.push_back(item);
    if (expanded) {
        // Descendants of every depth go, not just direct children; those already hidden are simply
        // not found.
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [&](const FolderPtr& item) {
                                       return std::find(descendants.begin(), descendants.end(), item) !=
                                              descendants.end();
                                   }),
                    shown.end());
    } else {
        // A descendant that is itself collapsed shows, its own subtree does not.
        std::vector<FolderPtr> insert;
        std::optional<qint64> hidingBelow;
        // Uses the same depth rule as folders(). For children A (depth 1, collapsed), A1 (depth 2)
        // and B (depth 1), A and B are inserted and A1 stays hidden.
        for (const auto& item : descendants) {
            const qint64 depth = item->indentationValue();
            if (hidingBelow && depth > *hidingBelow)
                continue;
            hidingBelow.reset();
            insert.push_back(item);
            if (parentFolderStatus().contains(item->folderId()) && !isExpanded(*item))
                hidingBelow = depth;
        }
        const auto position = std::find(shown.begin(), shown.end(), folder);
        shown.insert(position + 1, insert.begin(), insert.end());
    }
    // The map is updated along with the stored state because the arrow and the Inbox's extra rows
    // are read from the map, not from the folder.
    parentFolderStatus().insert(folder->folderId(), !expanded);
    folder->setExpandedState(!expanded);
    if (!saveFolderChange()) {
        // The store keeps the parent as it was, and so does the list.
        parentFolderStatus().insert(folder->folderId(), expanded);
        // resetFolders keeps the map in the move target chooser, which is why the old entry is put
        // back by hand first. The list is then rebuilt from the folders' stored state.
        resetFolders();
        tableView()->reloadData();
        return;
    }
    folders_ = std::move(shown);
    tableView()->reloadData();
}

// Saves the context and returns false after logging and showing an alert, so callers have only to
// restore what is on screen.
bool FolderSelectorViewController::saveFolderChange() {
    // Stands in when the selector was given no change service, so saving takes the same path
    // either way.
    static const MailListChanges unnotified({}, {});
    const MailListChanges& changes = changes_ ? *changes_ : unnotified;
    const auto saved = changes.save(context_);
    if (saved)
        return true;
    TVN_LOG(TVNLOG_ERROR, u"A change of the folder selector could not be saved: %@",
            saved.error().description());
    const QString title = fnd::localized(u"Couldn't Save the Change"_s);
    const QString message = fnd::localized(u"The change could not be stored on this device."_s);
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(
        *this, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
    return false;
}

// ---- Search

ui::SearchBar* FolderSelectorViewController::searchBar() {
    // Made on first use and sized from the view's width, so it is asked for once the view is
    // loaded.
    if (!searchBar_) {
        searchBar_ =
            SearchBarUtils::stockSearchBarWithDelegate<DynamicTypeSearchBar>(weakAs<ui::SearchBarDelegate>());
        searchBar_->setFrame(QRectF(0, 0, view()->bounds().width(), searchBar_->frame().height()));
        searchBar_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    }
    return searchBar_.get();
}

void FolderSelectorViewController::setShowSearchBar(bool show) {
    showSearchBar_ = show;
    // Before the view is loaded only the wish is stored, and viewDidLoad installs the bar.
    // showFolderSelectorViewInNavigationController depends on this, as it calls here on a fresh
    // selector.
    if (!isViewLoaded())
        return;
    // Called for its side effect: it creates searchBar_, which the next line uses.
    searchBar();
    tableView()->setTableHeaderView(show ? searchBar_ : nullptr);
}

void FolderSelectorViewController::textDidBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
}

void FolderSelectorViewController::textDidEndEditing(ui::SearchBar& bar) {
    navigationItem().setRightBarButtonItem(nullptr);
    bar.setShowsCancelButton(false, true);
}

// Matches the text anywhere in the display name, ignoring case, so "in" finds both "Inbox" and
// "Training". Folders inside collapsed parents are found too. The hits are complete before the
// reload, which reads them by row.
void FolderSelectorViewController::textDidChange(ui::SearchBar&, const QString& text) {
    searchFolders_.clear();
    if (!text.isEmpty())
        for (const auto& folder : allMailFolders())
            if (folder && folder->displayName().contains(text, Qt::CaseInsensitive))
                searchFolders_.push_back(folder);
    tableView()->reloadData();
}

void FolderSelectorViewController::cancelButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    // The text has to be empty before the reload: with the old text still in the bar, the emptied
    // hits would be counted and the table would show no rows.
    bar.setText(QString());
    textDidChange(bar, QString());
}

// ---- Refreshing

void FolderSelectorViewController::refresh() {
    auto self = std::static_pointer_cast<FolderSelectorViewController>(shared_from_this());
    std::weak_ptr<FolderSelectorViewController> weak = self;
    // The sync blocks until it is done, so it runs off the main queue. It works on copies of its
    // inputs and holds the selector weakly, so closing the screen meanwhile is harmless to it.
    fnd::DispatchQueue::global()->async([weak, sync = folderListSync_, accountId = accountId_] {
        TVN_LOG(TVNLOG_INFO,
                u"Starting FolderSync based on  manual pull to refresh in the FolderSelectorViewController");
        fnd::Error error;
        if (!sync)
            TVN_LOG(TVNLOG_ERROR, u"The folder selector was given no folder sync");
        else if (!sync(accountId, &error) && ErrorEasErrors::isUntrustedCertificateError(error))
            NotificationDispatcher::postUntrustedSSLCertificateErrorForAccountId(accountId);
        // Runs after success and failure alike, as the refresh control would otherwise go on
        // spinning.
        fnd::DispatchQueue::main()->async([weak] {
            if (auto selector = weak.lock())
                selector->folderRefreshComplete();
        });
    });
}

// Reached from the selector's own refresh and from the folder list notification. In the second
// case the control may not be spinning, hence the test before ending it.
void FolderSelectorViewController::folderRefreshComplete() {
    if (refreshControl_ && refreshControl_->isRefreshing())
        refreshControl_->endRefreshing();
    resetFolders();
    if (isViewLoaded())
        tableView()->reloadData();
}

// ---- Life cycle

void FolderSelectorViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    refreshControl_ = std::make_shared<ui::RefreshControl>();
    refreshControl_->setTintColor(ColorUtils::AppPrimaryActionColor());
    refreshControl_->addAction(ui::ControlEventValueChanged,
                               ui::weakAction(this, &FolderSelectorViewController::refresh));
    table->setRefreshControl(refreshControl_);
    if (ui::NavigationController* navigation = navigationController()) {
        navigation->setToolbarHidden(true);
        if (navigation->isViewLoaded())
            table->setBackgroundColor(navigation->view()->backgroundColor());
    }
    // An empty footer keeps the table from drawing separators for blank rows below the last
    // folder.
    table->setTableFooterView(std::make_shared<ui::View>());
    if (showSearchBar_) {
        searchBar();
        table->setTableHeaderView(searchBar_);
    }
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSeparatorInset(ui::EdgeInsets{});
    table->setCellLayoutMarginsFollowReadableWidth(false);
    table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    table->setAccessibilityIdentifier(u"folderListTableViewIdentifier"_s);
    // Picks up folder list changes made elsewhere in the app. The block is delivered on the main
    // queue, as the table may be touched there only.
    refreshObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(NotificationDispatcher::kRefreshFoldersListUI), nullptr,
        fnd::DispatchQueue::main(),
        ui::weakAction(this, &FolderSelectorViewController::folderRefreshComplete));
}

void FolderSelectorViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    // Reloading configures the cells again, and with that their fonts are asked for at the new
    // size.
    tableView()->reloadData();
}

void FolderSelectorViewController::dismissSelf() {
    // The cancel block runs as the completion, after the sheet has gone, and may be empty.
    dismissViewControllerAnimated(true, cancelledBlock_);
}

void FolderSelectorViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    ui::NavigationController* navigation = navigationController();
    // Cancel makes sense only where the selector is the first screen of a presented navigation
    // controller; elsewhere there is no sheet to close.
    if (navigation && navigation->presentingViewController() && !navigation->viewControllers().empty() &&
        navigation->viewControllers().front().get() == this)
        navigationItem().setLeftBarButtonItem(BarButtonItemUtils::cancelButton(
            ui::weakAction(this, &FolderSelectorViewController::dismissSelf)));
    // Counts are read while cells are made, so this brings them up to date after time spent on
    // another screen.
    tableView()->reloadData();
    if (disposition_ == Mailboxes)
        startWatchingOutboxAndDrafts();
}

void FolderSelectorViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    // Nothing is watched while the screen is away; viewWillAppear starts afresh.
    watches_.clear();
}

void FolderSelectorViewController::startWatchingOutboxAndDrafts() {
    // Old watches go first, so appearing twice in a row does not report each change twice.
    watches_.clear();
    auto changed = ui::weakAction(
        this, [](FolderSelectorViewController& self, const QString&, fnd::KeyValuePhase phase) {
            // Changes are reported in phases; acting once the change is complete avoids a second
            // reload and a count taken too early.
            if (phase != fnd::KeyValuePhase::DidChange)
                return;
            TVN_LOG(TVNLOG_INFO, u"Change observed in outbox contents");
            self.resetFolders();
            self.tableView()->reloadData();
        });
    // These two folders show message counts, so a message added or removed has to refresh the
    // list. An account lacking either folder is simply not watched for it.
    for (const auto& folder : {outboxFolder(), draftsFolder()})
        if (folder)
            watches_.push_back(folder->observeValueForKey(u"inverseMessageItem", changed));
}
