// Opening mail from the list and keeping the selection, the tablet's pane and the message screen's
// position in step as rows come and go.
#include "activesync/services/ClientChangePushService.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "store/ManagedObjectConversation.h"
#include "store/Settings.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/maillist/MailListChanges.h"
#include "ui/maillist/MailListPresentation.h"
#include "ui/maillist/MailListRules.h"
#include "ui/maillist/MessageFolderViewController.h"

using namespace Qt::StringLiterals;

// The position of the message screen pushed last: the list's selected row and its neighbours.
class MessageFolderViewController::ListPosition : public MessageListPosition {
public:
    // The position is handed to the message screen, while the list keeps a strong reference to it
    // in upDownSelectorController_. Holding the list weakly here avoids a cycle in which the two
    // would keep each other alive.
    explicit ListPosition(const std::shared_ptr<MessageFolderViewController>& list)
        : list_(list) {}

    // Looked up afresh on each call, so the answer follows the table's selection. It is null when
    // the list is gone, when no row is selected, or when the selected row holds a conversation
    // instead of a single message.
    std::shared_ptr<MessageItem> currentMessage() const override {
        const auto list = list_.lock();
        const auto row = selected();
        return list && row ? std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath(*row)) : nullptr;
    }
    // Counts from zero within the selected row's section, not over the whole table.
    std::optional<qsizetype> currentIndex() const override {
        const auto row = selected();
        return row ? std::optional<qsizetype>(row->row) : std::nullopt;
    }
    // The rows of the selected row's section. Without a selection there is no section to count, so
    // the result is 0.
    qsizetype count() const override {
        const auto list = list_.lock();
        ui::TableView* table = list ? list->tableView() : nullptr;
        const auto row = selected();
        return table && row ? table->numberOfRowsInSection(row->section) : 0;
    }
    bool hasPrevious() const override {
        const auto row = selected();
        return row && row->row > 0;
    }
    // With 5 rows, row 3 has a next (3 + 1 < 5) and row 4 has none.
    bool hasNext() const override {
        const auto row = selected();
        return row && row->row + 1 < count();
    }
    std::shared_ptr<MessageItem> selectPrevious() override { return move(-1); }
    std::shared_ptr<MessageItem> selectNext() override { return move(+1); }
    QString positionTitle() const override {
        const auto row = selected();
        return row ? MailListRules::positionTitle(row->row, count()) : QString();
    }

private:
    // The position keeps no row of its own: the table's live selection is the single source. A row
    // selected elsewhere, such as after a deletion, therefore moves the message screen's position
    // too.
    std::optional<ui::IndexPath> selected() const {
        const auto list = list_.lock();
        ui::TableView* table = list ? list->tableView() : nullptr;
        return table ? table->indexPathForSelectedRow() : std::nullopt;
    }
    // Selects the neighbour and returns its message; showing it is left to the caller. Every check
    // comes before the selection changes, so a null result (no list, no selection, an end of the
    // section, a row that isn't a message) leaves the selected row as it was.
    std::shared_ptr<MessageItem> move(qsizetype step) {
        const auto list = list_.lock();
        const auto row = selected();
        if (!list || !row)
            return nullptr;
        const ui::IndexPath next{row->section, row->row + step};
        if (next.row < 0 || next.row >= count())
            return nullptr;
        auto message = std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath(next));
        if (!message)
            return nullptr;
        list->tableView()->selectRowAtIndexPath(next, false, ui::TableViewScrollPosition::Middle);
        // The key is remembered beside the table's own selection so that willDisplayCell can find
        // the row again once the table no longer reports one.
        list->rows_.select(list->rowKeyAt(next));
        return message;
    }

    std::weak_ptr<MessageFolderViewController> list_;
};

// Null when there is no message view controller or when it isn't a message screen. The other
// methods read null as "no pane" and then either do nothing or push a screen instead.
MailListMessageScreen* MessageFolderViewController::pane() const {
    return dynamic_cast<MailListMessageScreen*>(messageViewController_.get());
}

void MessageFolderViewController::clearPaneMessage() {
    if (MailListMessageScreen* screen = pane())
        screen->showMessage(nullptr);
}

void MessageFolderViewController::hideTapAnyMessageView(bool hide) {
    if (MailListMessageScreen* screen = pane())
        screen->hideTapAnyMessageView(hide);
}

// ---- Taps

void MessageFolderViewController::didSelectRowAtIndexPath(ui::TableView& table,
                                                          const ui::IndexPath& indexPath) {
    // Once another screen lies over the list, a late tap is dropped, so a quick double tap doesn't
    // open two screens.
    if (!isTopViewController())
        return;
    // While rows are being picked, a tap toggles the row and opens nothing. The cell's highlight
    // is taken off because the tick is what marks it here, and the remembered selection stays
    // untouched.
    if (multiSelectController_ && multiSelectController_->selectMode()) {
        if (ui::TableViewCell* cell = table.cellForRowAtIndexPath(indexPath))
            cell->setHighlighted(false);
        multiSelectController_->toggleSelectForIndexPath(indexPath);
        return;
    }
    // willDisplayCell may have highlighted the remembered row by hand, so the table won't undo
    // that by itself. The old cell is dimmed unless it is the one just tapped, and the key is then
    // forgotten so that the old row isn't lit again when it next comes into view.
    if (!rows_.selected().isEmpty()) {
        if (const auto remembered = rows_.selectedIndexPath())
            if (ui::TableViewCell* cell = table.cellForRowAtIndexPath(*remembered);
                cell && *remembered != indexPath)
                cell->setHighlighted(false);
        rows_.select({});
    }
    displayMessageAtIndexPath(indexPath, table);
}

// Chooses what a row opens. A conversation of two or more messages pushes a drill-down list; a
// conversation of one opens that message directly; a message row opens with its position in the
// list. A row that yields no message opens nothing.
void MessageFolderViewController::displayMessageAtIndexPath(const ui::IndexPath& indexPath,
                                                            ui::TableView& table) {
    const auto object = objectAtIndexPath(indexPath);
    // Dropped before anything is opened, so that a drill-down or an early return leaves no earlier
    // message screen for didDeleteObject to update.
    upDownSelectorController_.reset();
    messageScreen_.reset();
    MessagePtr message;
    bool messageRow = false;
    if (const auto conversation = std::dynamic_pointer_cast<ManagedObjectConversation>(object)) {
        if (conversation->messageCount() >= 2) {
            // The drill-down is this same class narrowed to one conversation, and it shares the
            // pane. The order of the setters matters: setFolderId stops early without a context,
            // so the context comes first. setFolder fills in the empty folder id, so the later
            // setFolderId with the same id sees no change and doesn't empty the shared pane.
            auto drillDown = std::make_shared<MessageFolderViewController>(accountId_, screens_);
            drillDown->setManagedObjectContext(managedObjectContext());
            drillDown->setFolder(folder_);
            drillDown->setMessageViewController(messageViewController_);
            drillDown->setConversationId(conversation->conversationId());
            drillDown->setTitle(fnd::localized(u"Conversation"_s));
            drillDown->setFolderId(folderId());
            if (ui::NavigationController* navigation = navigationController())
                navigation->pushViewController(drillDown, true);
            return;
        }
        // messageRow stays false here: the neighbouring rows are conversations, which ListPosition
        // can't turn into messages, so the screen gets neither a position nor a position title.
        message = conversation->newestMessage();
    } else if ((message = std::dynamic_pointer_cast<MessageItem>(object))) {
        messageRow = true;
    }
    if (!message)
        return;
    // An Outbox mail that is being sent right now isn't opened. Its row is deselected, as no
    // screen follows to account for the selection.
    if (currentFolderIsOutboxFolder())
        if (const auto outboxItem = message->inverseOutboxItem())
            if (screens_.outbox && screens_.outbox->isBeingSent(outboxItem->objectID())) {
                table.deselectRowAtIndexPath(indexPath, true);
                return;
            }
    const QString title =
        messageRow
            ? MailListRules::positionTitle(indexPath.row, table.numberOfRowsInSection(indexPath.section))
            : QString();
    displayMessage(message, title, messageRow);
}

// Tries the ways to show a message in order, and the first that fits ends the method: the pane,
// the compose screen for Drafts and the Outbox, then a pushed message screen. With a pane, even a
// draft is shown there and not in compose.
void MessageFolderViewController::displayMessage(const MessagePtr& message, const QString& title,
                                                 bool addUpDownController) {
    if (!message)
        return;
    if (const auto analytics = screens_.analytics ? screens_.analytics() : nullptr)
        analytics->sendMailReadEvent();
    if (MailListMessageScreen* screen = pane()) {
        // Screens opened on top of the pane's message would hide the new one, so they are popped
        // first, without animation.
        if (ui::NavigationController* paneNavigation = messageViewController_->navigationController())
            paneNavigation->popToRootViewControllerAnimated(false);
        screen->showMessage(message);
        return;
    }
    if (currentFolderIsDraftFolder()) {
        message->markAsRead(true);
        // The read-state notification goes out when the save succeeds. The compose screen opens
        // either way.
        if (const auto saved = changes().save(managedObjectContext()); saved)
            NotificationCenterUtil::sendMailReadStateChangedNotification();
        presentComposeWithContentViewControllerWithMessage(message);
        return;
    }
    if (currentFolderIsOutboxFolder()) {
        presentComposeWithContentViewControllerWithMessage(message);
        return;
    }
    // Left null for a message opened from a conversation row, which also leaves
    // upDownSelectorController_ null, so didDeleteObject won't move that screen on to another
    // message.
    std::shared_ptr<MessageListPosition> position;
    if (addUpDownController)
        position = std::make_shared<ListPosition>(
            std::static_pointer_cast<MessageFolderViewController>(shared_from_this()));
    // Both a missing factory and a factory that returns null end in the warning below, with
    // nothing pushed and nothing recorded.
    const auto screen = screens_.messageScreen ? screens_.messageScreen(message, managedObjectContext(),
                                                                        exchangeAccount(), title, position)
                                               : nullptr;
    if (!screen) {
        TVN_LOG(TVNLOG_WARNING, u"No message screen to open the message");
        return;
    }
    if (!title.isEmpty())
        screen->setTitle(title);
    // Kept for didDeleteObject, which uses the position to tell that the screen follows the list
    // and compares the screen with the top of the navigation stack. The screen is held weakly, so
    // popping it is enough to release this list's interest in it.
    upDownSelectorController_ = position;
    messageScreen_ = screen;
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void MessageFolderViewController::presentComposeWithContentViewControllerWithMessage(
    const MessagePtr& message) {
    // Presents from the navigation controller when there is one, and from the list itself
    // otherwise.
    ui::ViewController* presenter = navigationController();
    MailListPresentation::presentCompose(presenter ? *presenter : *this, screens_, message,
                                         ComposeType::EditMessage, false, managedObjectContext());
}

// ---- The selection

MessageFolderViewController::MessagePtr
MessageFolderViewController::currentlySelectedMessageForTableView(ui::TableView& table) {
    // Null when nothing is selected, and also when the selected row is a conversation: its newest
    // message isn't used in its place.
    const auto selected = table.indexPathForSelectedRow();
    const auto object = selected ? objectAtIndexPath(*selected) : nullptr;
    return std::dynamic_pointer_cast<MessageItem>(object);
}

// Brings the remembered selection and a cell's look together as the cell appears. While the table
// has a selection, its key is recorded; when the table has lost it, the last recorded key still
// names the row, and the cell at that key's current place is highlighted again.
void MessageFolderViewController::willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                                  const ui::IndexPath& indexPath) {
    if (const auto selected = table.indexPathForSelectedRow())
        rows_.select(rowKeyAt(*selected));
    // Cells are reused for other rows, so the picking state has to be set on each display, not
    // just when picking starts.
    if (multiSelectController_)
        multiSelectController_->setSelectModeForCell(cell, indexPath);
    if (!rows_.selected().isEmpty() && rows_.selectedIndexPath() == indexPath) {
        cell.setHighlighted(true);
        cell.setSelected(true);
    }
}

// Selects a row and fills the pane without pushing anything, unlike displayMessageAtIndexPath.
// Without a pane, or when the row yields no message, nothing is selected either.
void MessageFolderViewController::selectMessageAtIndexPath(const ui::IndexPath& indexPath,
                                                           ui::TableView& table) {
    const auto object = objectAtIndexPath(indexPath);
    MessagePtr message;
    qint64 count = 1;
    if (const auto conversation = std::dynamic_pointer_cast<ManagedObjectConversation>(object)) {
        message = conversation->newestMessage();
        count = conversation->messageCount();
    } else {
        message = std::dynamic_pointer_cast<MessageItem>(object);
    }
    MailListMessageScreen* screen = pane();
    if (!screen || !message)
        return;
    // In the main list a conversation of several messages doesn't displace a message already in
    // the pane. If the pane shows the second of three messages, jumping to the newest would take
    // the reader away from it. An empty pane does get the newest. A drill-down isn't held back by
    // this.
    if (!isDrillDown() && count != 1 && screen->shownMessage())
        return;
    table.selectRowAtIndexPath(indexPath, true, ui::TableViewScrollPosition::None);
    rows_.select(rowKeyAt(indexPath));
    // A message already on show isn't shown again.
    if (screen->shownMessage() != message)
        screen->showMessage(message);
}

// Brings a given message into the pane and selects its row, which is why it does nothing without a
// pane. A message the list doesn't hold is ignored.
void MessageFolderViewController::selectMessage(const MessagePtr& message) {
    if (!message || !pane())
        return;
    ui::TableView* table = tableView();
    if (!table)
        return;
    // The flat view holds the message's own row; the conversation view its conversation's.
    if (isDrillDown() || !conversationMode_) {
        // A drill-down holds one conversation. For a message of another it closes itself and
        // leaves the message unselected.
        if (isDrillDown() && message->conversationStringForSort() != conversationId_) {
            if (ui::NavigationController* navigation = navigationController())
                navigation->popViewControllerAnimated(true);
            return;
        }
        if (const auto row = indexPathForObject(message)) {
            table->selectRowAtIndexPath(*row, false, ui::TableViewScrollPosition::None);
            displayMessageAtIndexPath(*row, *table);
        }
        return;
    }
    if (const auto row = indexPathForObject(message->inverseConversation())) {
        table->selectRowAtIndexPath(*row, true, ui::TableViewScrollPosition::None);
        displayMessageAtIndexPath(*row, *table);
        // Opening a conversation of two or more messages has just pushed a drill-down, so the
        // message is passed on for it to select. The call goes one level deep, as the drill-down
        // takes the branch above. For a conversation of one this list is still on top and the
        // message is already in the pane.
        ui::NavigationController* navigation = navigationController();
        if (navigation && navigation->topViewController() != this)
            if (auto* drillDown = dynamic_cast<MessageFolderViewController*>(navigation->topViewController()))
                drillDown->selectMessage(message);
    }
}

// After the fetch controller is replaced, the rows are new and the pane's message has to be found
// among them again. If it is there its row is selected without touching the pane; if it isn't, the
// pane is emptied.
void MessageFolderViewController::adjustMessageViewControllerAndSelectionForNewFetchController() {
    MailListMessageScreen* screen = pane();
    const auto shown = screen ? screen->shownMessage() : nullptr;
    if (!shown)
        return;
    // The object looked up must be of the kind the rows hold: conversations in the conversation
    // view, messages in the flat view and in a drill-down.
    const Object object =
        conversationMode_ && !isDrillDown() ? Object(shown->inverseConversation()) : Object(shown);
    if (const auto row = indexPathForObject(object))
        tableView()->selectRowAtIndexPath(*row, false, ui::TableViewScrollPosition::None);
    else
        screen->showMessage(nullptr);
}

// ---- Store changes

unsigned MessageFolderViewController::implementedCallbacks() const {
    // Names the three list callbacks handled in this class: didDeleteCell, didDeleteObject and
    // endUpdatesForItemsView.
    return DidDeleteCell | DidDeleteObject | EndUpdates;
}

MailListRows::Key MessageFolderViewController::rowKeyAt(const ui::IndexPath& indexPath) const {
    return rows_.keyAt(indexPath);
}

// Makes one deletedByTheOutbox call for each entry that listChanged returns, so three entries give
// three calls; the entries themselves aren't needed. didDeleteObject makes the same call when a
// row goes singly.
void MessageFolderViewController::reloadRows() {
    for (qsizetype gone = qsizetype(rows_.listChanged().size()); gone > 0; --gone)
        changes().deletedByTheOutbox();
    if (swipeGesture_)
        swipeGesture_->rowsChanged();
}

// Marks the row being swiped if it is the selected one, because the table may have dropped its
// selection by the time the row is deleted. didDeleteObject then still knows from
// removal.highlighted that the open mail went. Swiping another row clears the mark.
void MessageFolderViewController::willBeginEditingRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& indexPath) {
    const auto selected = table.indexPathForSelectedRow();
    rows_.highlight(selected && *selected == indexPath ? rowKeyAt(indexPath) : QString());
}

void MessageFolderViewController::didDeleteCell(const fnd::IndexPath& deleted, ItemsView*, Controller&) {
    // The table still shows the rows from before the change: its selection names the row by its
    // place then. The deleted object follows at once (didDeleteObject), by its key.
    ui::TableView* table = tableView();
    deletion_ = Deletion{deleted, table ? table->indexPathForSelectedRow() : std::nullopt};
}

void MessageFolderViewController::didDeleteObject(const store::ManagedObjectPtr& object,
                                                  Controller& controller) {
    // Taken and cleared in one step, so that a later deletion can't pick up this one's place.
    const std::optional<Deletion> deletion = std::exchange(deletion_, std::nullopt);
    // The row bookkeeping and the Outbox count come before the early return: they are due even
    // when there is no table or no recorded place.
    const auto removal = rows_.removed(FetchedListDataSource::keyForObject(object));
    if (removal.deleteHandedOver)
        changes().deletedByTheOutbox();
    ui::TableView* table = tableView();
    if (!deletion || !table)
        return;
    const fnd::IndexPath& deleted = deletion->at;
    const std::optional<ui::IndexPath>& selected = deletion->selected;
    // The deletion is followed if the deleted row was the selected one or was marked when its
    // swipe began. The Unread view is left out: there a mail leaves the list by being read, and
    // following it would pull the reader on to the next mail.
    const bool followed =
        folderType_ != ViewTypeUnread && ((selected && *selected == deleted) || removal.highlighted);
    if (followed) {
        rows_.highlight({});
        // If the table had already lost its selection, the deleted row stands in for it.
        const qsizetype selectedRow = selected ? selected->row : deleted.row;
        // The controller has the rows after the change and the table those before it. When row 2
        // of 5 goes, the rule is given 2, 5 and 4. A section that went with its last row counts as
        // 0.
        const auto sections = controller.sections();
        const qsizetype objectsAfter = size_t(deleted.section) < sections.size()
                                           ? sections[size_t(deleted.section)]->numberOfObjects()
                                           : 0;
        const auto follow = MailListRules::rowsToFollowDeletion(
            selectedRow, table->numberOfRowsInSection(deleted.section), objectsAfter);
        if (!follow.highlight) {
            // No other row: the open mail closes, and a drill-down with it.
            if (ui::NavigationController* navigation = navigationController()) {
                // The message screen goes first and without animation, which puts this list back
                // on top. That lets the next check see the list and close a drill-down as well.
                // The size check keeps the navigation stack's root in place.
                if (navigation->topViewController() != this &&
                    messageScreen_.lock().get() == navigation->topViewController())
                    navigation->popViewControllerAnimated(false);
                if (navigation->topViewController() == this && isDrillDown() &&
                    navigation->viewControllers().size() > 1)
                    navigation->popViewControllerAnimated(true);
            }
            upDownSelectorController_.reset();
            messageScreen_.reset();
            clearPaneMessage();
        } else if (follow.show) {
            // The two rows are numbered differently: showPath is for the controller, which has
            // already dropped the deleted row, and highlightPath for the table, which hasn't. When
            // row 2 goes, the mail after it is row 2 in the controller but still row 3 in the
            // table.
            const ui::IndexPath showPath{deleted.section, *follow.show};
            const ui::IndexPath highlightPath{deleted.section, *follow.highlight};
            const bool animated = isTopViewController();
            if (pane()) {
                // Emptied first because selectMessageAtIndexPath won't replace a message on show
                // with a conversation of several.
                clearPaneMessage();
                selectMessageAtIndexPath(showPath, *table);
                // selectMessageAtIndexPath has just selected showPath in the table's old
                // numbering, so the selection is moved to the right row afterwards. The order of
                // these two calls can't be swapped.
                table->selectRowAtIndexPath(highlightPath, animated, ui::TableViewScrollPosition::None);
            }
            // Without a pane, the pushed message screen stays open and turns to the following
            // mail. The table's selection moves with it, as the screen's position is read from
            // there.
            if (upDownSelectorController_) {
                table->selectRowAtIndexPath(highlightPath, animated, ui::TableViewScrollPosition::None);
                const auto next =
                    std::dynamic_pointer_cast<MessageItem>(controller.objectAtIndexPath(showPath));
                if (auto* screen = dynamic_cast<MailListMessageScreen*>(messageScreen_.lock().get()))
                    screen->showMessage(next);
            }
        }
    }
}

// Runs when the batch of changes is complete, so the counts and the empty check see the final
// rows.
void MessageFolderViewController::endUpdatesForItemsView(ItemsView*, Controller& controller) {
    listDidChange();
    updateTitleMessageCount();
    const auto sections = controller.sections();
    const bool empty = sections.empty() || sections.front()->numberOfObjects() == 0;
    if (isDrillDown() && Settings::OrganizeByThread()) {
        // A drill-down left without messages closes itself, but not while another screen covers
        // it: popping then would remove that screen instead.
        if (empty && isTopViewController()) {
            if (ui::NavigationController* navigation = navigationController())
                navigation->popViewControllerAnimated(true);
            return;
        }
        // The header's number comes from the stored conversation, not from the rows, and is 0 once
        // the conversation is gone.
        const auto conversation = ManagedObjectConversation::findWithConversationId(
            conversationId_, folderId(), exchangeAccount(), managedObjectContext());
        if (conversationSectionMessageCountLabel_) {
            conversationSectionMessageCountLabel_->setText(
                MailListRules::itemCountText(conversation ? conversation->messageCount() : 0));
            if (ui::View* header = conversationSectionMessageCountLabel_->superview())
                header->setNeedsLayout();
        }
    }
    // An empty list leaves nothing to tap, so the hint goes along with the message. The Unread
    // view is excluded because reading its last mail empties the list while that mail is still
    // being read in the pane.
    if (messageViewController_ && folderType_ != ViewTypeUnread && empty) {
        clearPaneMessage();
        hideTapAnyMessageView(true);
    }
}
