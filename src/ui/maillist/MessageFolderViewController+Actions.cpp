// The swipe of a row: the action label, the sheet of what can be done to the row's message or
// conversation (the Outbox's own sheet there), the confirmation and include-attachments sheets, and
// the operations behind each choice.
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/SendMailService.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "mail/MessageItemSearchResult.h"
#include "mail/OutboxItem.h"
#include "management/features/FeatureManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/Settings.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListChanges.h"
#include "ui/maillist/MailListPresentation.h"
#include "ui/maillist/MailListRules.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/CustomActionSheetFactory.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/OutboxRefusalAlerts.h"
#include "ui/toolkit/RTLSupport.h"

using namespace Qt::StringLiterals;

namespace {

using Object = store::ManagedObjectPtr;

// Null, marked as deleted, and detached from its context all count as gone. The sheets' closures
// keep their objects across the time the user takes to choose, so holding a pointer does not mean
// that the mail still exists.
bool isAlive(const Object& object) {
    return object && !object->isDeleted() && object->managedObjectContext();
}

// A conversation stands for its newest message, any other row for itself. The result is null for a
// null item or an object that is neither kind, and both sheet builders test for that.
std::shared_ptr<MessageItem> messageOf(const Object& item) {
    if (const auto conversation = std::dynamic_pointer_cast<ManagedObjectConversation>(item))
        return conversation->newestMessage();
    return std::dynamic_pointer_cast<MessageItem>(item);
}

// A conversation left with one message counts as a single message, so its delete confirmation gets
// the same title as a plain row: 1 gives false, 2 gives true.
bool isConversationOfSeveral(const Object& item) {
    const auto conversation = std::dynamic_pointer_cast<ManagedObjectConversation>(item);
    return conversation && conversation->messageCount() >= 2;
}

// Used only where the sheet is a popover beside the row; the side is mirrored for right-to-left
// layouts.
unsigned sheetArrow() {
    return DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::PopoverArrowDirectionRight
                                                      : ui::PopoverArrowDirectionLeft;
}

// Called before a change or a compose so that these start from the stored state. A null message or
// one without a context is passed over, so callers need not test for that first.
void refreshFromStore(const std::shared_ptr<MessageItem>& message) {
    if (message && message->managedObjectContext())
        message->managedObjectContext()->refreshObject(message, true);
}

} // namespace

// The label is the same for every row; what matters here is the side effect. The row's key is
// remembered, so that didSelectActionForRowAtIndexPath can find the same mail again after rows
// have shifted under the finger.
std::shared_ptr<DynamicTypeLabel>
MessageFolderViewController::actionLabelForRowAtIndexPath(CellActionSwipeGesture&,
                                                          const ui::IndexPath& indexPath) {
    // Asked for the row a touch lands on and again when the swipe begins.
    rows_.setSwipeTarget(rowKeyAt(indexPath));
    return CellActionSwipeGesture::defaultActionLabel();
}

void MessageFolderViewController::didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                   const ui::IndexPath& indexPath) {
    // The message of the row the swipe began on, found by its key now (none when it went meanwhile).
    const auto [targetKey, targetPlace] = rows_.takeSwipeTarget();
    // An empty key means that no row was remembered, and only then does the gesture's own index
    // path count. If row 3 was swiped and new mail pushed it to row 4, the key leads to row 4, not
    // to the mail that now sits in row 3. A key without a place gives no item, and the row is just
    // returned.
    const auto target = targetKey.isEmpty() ? std::optional<ui::IndexPath>(indexPath) : targetPlace;
    const Object item = target ? objectAtIndexPath(*target) : nullptr;
    if (!isAlive(item)) { // deleted while the finger was down
        returnSwipedRow();
        return;
    }
    cellActionTableViewDidSelectActionForMessageOrConversation(gesture, item);
}

// The controller reaches run as an argument and is not captured by it, so an open sheet does not
// keep the list alive. Closures passed in here should use that argument and capture only the mail
// they act on.
std::shared_ptr<CustomActionSheetAction>
MessageFolderViewController::sheetAction(const QString& title, int style, bool afterDismiss,
                                         std::function<void(MessageFolderViewController&)> run) {
    auto action = CustomActionSheetAction::actionWithTitle(
        title, style,
        ui::weakAction(this, [run = std::move(run)](MessageFolderViewController& self) { run(self); }));
    // For choices whose handler has to wait until the sheet is gone, such as one that puts up a
    // screen of its own. The dismissal is animated on the phone only.
    if (afterDismiss) {
        action->handleAfterDismiss = true;
        action->animateDismiss = DeviceUtils::iPhone();
    }
    return action;
}

// On the phone the sheet covers the navigation controller's view, or the list's own view when
// there is none. On the tablet it is a popover, which needs both the gesture's row and its table
// as an anchor.
void MessageFolderViewController::showSheet(CustomActionSheet& sheet, CellActionSwipeGesture& gesture) {
    sheet.viewController = weak_from_this();
    if (DeviceUtils::iPhone()) {
        if (ui::NavigationController* navigation = navigationController())
            sheet.showInView(*navigation->view());
        else
            sheet.showInView(*view());
        return;
    }
    // From the swiped row in its own table: the list's, or the search's results.
    auto* table = dynamic_cast<ui::TableView*>(gesture.view());
    if (const auto row = gesture.indexPath(); row && table)
        sheet.showFromIndexPath(*row, *table, sheetArrow(), true);
}

// Builds the sheet that fits the folder, adds Cancel and shows it. sheetGesture_ has to be set
// before that: the follow-up sheets for attachments and deletion read it later to open at the same
// row.
void MessageFolderViewController::cellActionTableViewDidSelectActionForMessageOrConversation(
    CellActionSwipeGesture& gesture, const Object& item) {
    // The row to return is the one this gesture uncovered (a search result's is in the search's table).
    sheetGesture_ = &gesture;
    const auto sheet = currentFolderIsOutboxFolder() ? actionSheetForOutboxFolder(gesture, item)
                                                     : actionSheetForNonOutboxFolder(gesture, item);
    // A builder gives null when the row has no usable message or state. No sheet means no button
    // that could slide the row back, so it is done here.
    if (!sheet) {
        returnSwipedRow();
        return;
    }
    // Added here for both kinds of sheet, as the last action. The row stays uncovered while the
    // sheet is open, so cancelling has to return it as well.
    sheet->addAction(sheetAction(QString(), CustomActionSheetAction::StyleCancel, false,
                                 [](MessageFolderViewController& self) { self.returnSwipedRow(); }));
    showSheet(*sheet, gesture);
}

// Collects the facts about the row, lets MailListRules::nonOutboxSheet pick the entries, and ties
// a closure to each. Reply, reply all and forward work on the message (the newest one of a
// conversation); read state, flag, move and delete are given the whole item.
std::shared_ptr<CustomActionSheet>
MessageFolderViewController::actionSheetForNonOutboxFolder(CellActionSwipeGesture&, const Object& item) {
    const auto message = messageOf(item);
    // A side cast to the interface that messages and conversations share. The raw pointer is good
    // only while item is held, so it is read here and not captured by the closures.
    const auto* data = dynamic_cast<const MessageOrConversationData*>(item.get());
    if (!message || !data)
        return nullptr;
    MailListRules::SwipedRow row;
    row.single = data->messageCount() == 1;
    row.searchResult = std::dynamic_pointer_cast<MessageItemSearchResult>(message) != nullptr;
    row.inDrafts = currentFolderIsDraftFolder();
    row.sMimeProcessing = message->isSMimeProcessingInProgress();
    row.supportsReply = message->messageSupportsReply();
    row.supportsReplyAllByRecipients = message->messageSupportsReplyAllBasedOnRecipients();
    row.supportsReplyAllByRights = message->messageSupportsReplyAllBasedOnIRMPolicies();
    row.supportsForward = message->messageSupportsForward();
    // Flag and read state come from the item and not from the newest message, so the sheet of a
    // conversation offers what fits the conversation as a whole.
    row.flagged = data->flagged();
    row.unread = data->unread();
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    for (const auto& entry : MailListRules::nonOutboxSheet(row)) {
        std::function<void(MessageFolderViewController&)> run;
        using A = MailListRules::RowAction;
        switch (entry.action) {
        case A::Reply:
        case A::ReplyAll: {
            const ComposeType type = entry.action == A::Reply ? ComposeType::Reply : ComposeType::ReplyAll;
            run = [item, message, type](MessageFolderViewController& self) {
                // The message can be deleted while the sheet is open. The captured pointer would
                // still be valid then, but there would be nothing left to answer.
                if (!isAlive(message))
                    return;
                refreshFromStore(message);
                // Marks the whole item read, so answering the newest message of a conversation
                // also clears its older unread ones. This comes before the compose screen opens.
                self.setReadStateForMessageOrConversation(item, true);
                self.composeMessage(message, type, false);
                self.returnSwipedRow();
            };
            break;
        }
        case A::Forward:
            run = [item, message](MessageFolderViewController& self) {
                // Only attachments that are not inline raise the question. A message whose sole
                // attachment is a picture in its text goes straight to the compose screen, with
                // true so that its content goes along. When the question is asked, its sheet takes
                // over marking as read, composing and returning the row.
                if (!message->nonInlineAttachments().empty()) {
                    self.showIncludeAttachmentsActionSheet(message, item);
                    return;
                }
                refreshFromStore(message);
                self.setReadStateForMessageOrConversation(item, true);
                self.composeMessage(message, ComposeType::Forward, true);
                self.returnSwipedRow();
            };
            break;
        case A::Flag:
        case A::ClearFlag: {
            // The wanted state is fixed when the sheet is built, and the tap sets it instead of
            // toggling. If the flag changes elsewhere while the sheet is open, the tap still does
            // what its title said.
            const bool flag = entry.action == A::Flag;
            run = [item, message, flag](MessageFolderViewController& self) {
                if (!isAlive(item))
                    return;
                refreshFromStore(message);
                self.setFlagStateForMessageOrConversation(item, flag);
                self.returnSwipedRow();
            };
            break;
        }
        case A::MarkAsRead:
        case A::MarkAsUnread: {
            // Fixed at build time like the flag: an entry that reads as "mark as read" sets read
            // to true, even if the mail was read elsewhere in the meantime.
            const bool read = entry.action == A::MarkAsRead;
            run = [item, message, read](MessageFolderViewController& self) {
                if (!isAlive(item))
                    return;
                refreshFromStore(message);
                self.setReadStateForMessageOrConversation(item, read);
                self.returnSwipedRow();
            };
            break;
        }
        case A::Move:
            run = [item, message](MessageFolderViewController& self) {
                // This only opens the folder chooser; the move itself runs when a folder is
                // picked. The row therefore goes back at once, whether or not a folder is chosen
                // later.
                if (isAlive(item)) {
                    refreshFromStore(message);
                    self.moveMessage(item);
                }
                self.returnSwipedRow();
            };
            break;
        case A::Delete:
            run = [item](MessageFolderViewController& self) {
                if (!isAlive(item))
                    return;
                // Asks only when both the user's setting and the feature switch are on; with
                // either off the item is deleted at once. After asking, the row is left uncovered,
                // because the confirmation opens at it and its buttons return it.
                if (Settings::getPromptForDelete() &&
                    FeatureManager::dqp14829_askBeforeDeleteInMessageList()) {
                    self.showDeleteMessageActionSheet(
                        item, MailListRules::swipeDeleteTitle(isConversationOfSeveral(item)));
                    return;
                }
                self.deleteMessage(item);
                self.returnSwipedRow();
            };
            break;
        // An action without a closure here is left out of the sheet: continue goes on with the
        // next entry of the loop, past the addAction below.
        default:
            continue;
        }
        auto action = sheetAction(entry.title,
                                  entry.destructive ? CustomActionSheetAction::StyleDestructive
                                                    : CustomActionSheetAction::StyleDefault,
                                  entry.afterDismiss, std::move(run));
        // A disabled entry is still added, so the user sees the choice but cannot take it.
        action->enabled = entry.enabled;
        sheet->addAction(action);
    }
    return sheet;
}

std::shared_ptr<CustomActionSheet>
MessageFolderViewController::actionSheetForOutboxFolder(CellActionSwipeGesture&, const Object& item) {
    const auto message = messageOf(item);
    const auto state = message ? message->outboxState() : std::nullopt;
    // Covers both a row without a message and a message without an outbox state. Without the state
    // there is no telling which entries apply.
    if (!state) {
        TVN_LOG(TVNLOG_ERROR, u"nil outbox state found for item in outbox. This value should not be nil");
        returnSwipedRow();
        return nullptr;
    }
    ui::Application::sharedApplication().endEditing();
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    // Retry and cancel capture the id and not the object, since sending goes on while the sheet is
    // open and the item may change or vanish before the tap.
    const store::ManagedObjectID messageId = message->objectID();
    for (const auto& entry : MailListRules::outboxSheet(*state)) {
        std::function<void(MessageFolderViewController&)> run;
        switch (entry.action) {
        case MailListRules::RowAction::RetrySend:
            // Reads the item again at the tap instead of relying on the state the sheet was built
            // from.
            run = [messageId](MessageFolderViewController& self) {
                fnd::Error error;
                const auto fetched = std::dynamic_pointer_cast<MessageItem>(
                    self.managedObjectContext()->existingObjectWithID(messageId, &error));
                if (!fetched)
                    TVN_LOG(TVNLOG_ERROR,
                            u"existingObjectWithId for objectId=%@ failed with Error message=%@, "
                            u"error.domain=%@ and "
                            u"error.code=%ld",
                            messageId.uriRepresentation(), error.description(), error.domain(),
                            static_cast<long>(error.code()));
                // If a failed item is picked up by the queue while the sheet is open, its state is
                // now OutboxStateSending and no second send is requested. An item that could not
                // be fetched has no state and is passed over the same way.
                const auto current = fetched ? fetched->outboxState() : std::nullopt;
                if (current && *current != OutboxStateSending && self.screens_.outbox)
                    self.screens_.outbox->retrySend(messageId);
                self.returnSwipedRow();
            };
            break;
        case MailListRules::RowAction::CancelSend:
            run = [messageId](MessageFolderViewController& self) {
                if (self.screens_.outbox)
                    self.screens_.outbox->cancelSend(messageId);
                self.returnSwipedRow();
            };
            break;
        case MailListRules::RowAction::Delete:
            run = [item](MessageFolderViewController& self) {
                // The deleted notice comes from the delete itself, once it is saved: none while the
                // confirmation is open, none when it is cancelled.
                if (Settings::getPromptForDelete() && FeatureManager::dqp14829_askBeforeDeleteInMessageList())
                    self.showDeleteMessageActionSheet(item, MailListRules::swipeDeleteTitle(false));
                else
                    self.deleteMessage(item);
                self.returnSwipedRow();
            };
            break;
        default:
            continue;
        }
        sheet->addAction(sheetAction(entry.title,
                                     entry.destructive ? CustomActionSheetAction::StyleDestructive
                                                       : CustomActionSheetAction::StyleDefault,
                                     entry.afterDismiss, std::move(run)));
    }
    return sheet;
}

// Both answers run the same steps and differ only in the flag handed to the compose screen. Cancel
// just returns the row, so the mail is marked read only once the user has chosen to go on with the
// forward.
void MessageFolderViewController::showIncludeAttachmentsActionSheet(const MessagePtr& message,
                                                                    const Object& item) {
    auto forward = [weak = weak_from_this(), message, item](bool include) {
        // The buttons may be pressed after the list is gone, so it is held weakly and locked for
        // the length of the call. The cast goes down from the base type that weak_from_this gives.
        auto strong = std::static_pointer_cast<MessageFolderViewController>(weak.lock());
        if (!strong)
            return;
        refreshFromStore(message);
        strong->setReadStateForMessageOrConversation(item, true);
        strong->composeMessage(message, ComposeType::Forward, include);
        strong->returnSwipedRow();
    };
    auto sheet = CustomActionSheetFactory::actionSheetForAttachments(
        [forward] { forward(true); }, [forward] { forward(false); },
        ui::weakAction(this, &MessageFolderViewController::returnSwipedRow));
    // Prefers the gesture that opened the first sheet, which may belong to the search results'
    // table. The list's own gesture is the fallback; with neither there is no row to open at.
    if (CellActionSwipeGesture* gesture = sheetGesture_ ? sheetGesture_.data() : swipeGesture_)
        showSheet(*sheet, *gesture);
}

// Nothing is deleted until the destructive button is pressed. deleteMessage then tests for itself
// whether the item still exists and whether the outbox needs it, so a long-open confirmation needs
// no test here.
void MessageFolderViewController::showDeleteMessageActionSheet(const Object& item, const QString& title) {
    auto sheet = std::make_shared<CustomActionSheet>();
    sheet->addAction(sheetAction(title, CustomActionSheetAction::StyleDestructive, false,
                                 [item](MessageFolderViewController& self) {
                                     self.deleteMessage(item);
                                     self.returnSwipedRow();
                                 }));
    sheet->addAction(CustomActionSheetAction::cancelActionWithHandler(
        ui::weakAction(this, &MessageFolderViewController::returnSwipedRow)));
    if (CellActionSwipeGesture* gesture = sheetGesture_ ? sheetGesture_.data() : swipeGesture_)
        showSheet(*sheet, *gesture);
}

// ---- The operations

void MessageFolderViewController::composeMessage(const MessagePtr& message, ComposeType type,
                                                 bool includeAttachmentsFromOriginalMessage) {
    // The navigation controller presents when there is one, otherwise the list itself does.
    ui::ViewController* presenter = navigationController();
    MailListPresentation::presentCompose(presenter ? *presenter : *this, screens_, message, type,
                                         includeAttachmentsFromOriginalMessage, managedObjectContext());
}

// Opens the folder chooser as a page sheet with the current folder highlighted. The move, the
// outbox test and any error report all happen in the block that runs once a folder is picked.
void MessageFolderViewController::moveMessage(const Object& item) {
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto selector = std::make_shared<FolderSelectorViewController>(
        FolderSelectorViewController::MoveTarget, accountId_, fnd::localized(u"Move Message"_s), screens_);
    selector->setHighlightedFolderId(folderId());
    auto wrapper = std::make_shared<AppNavigationController>(selector);
    wrapper->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    // The wrapper holds the chooser and the chooser holds the block. A strong pointer to the
    // wrapper in that block would close a cycle, and none of them would ever be freed.
    std::weak_ptr<ui::ViewController> weakWrapper = wrapper;
    selector->setSelectedFolderBlock(
        ui::weakAction(this, [item, weakWrapper](MessageFolderViewController& self, const QString& folderId) {
            auto presented = weakWrapper.lock();
            const auto* action = dynamic_cast<const MessageOrConversationAction*>(item.get());
            if (!presented || !action)
                return;
            // Read when the folder is picked, not when the chooser opens, so that the outbox test
            // sees the ids the item has at that moment.
            const QStringList itemIds = action->itemIds();
            // Must come before the change: a queued reply or forward refers to the mail it
            // answers. One match is enough to refuse the whole item, so with four ids and one of
            // them in use nothing moves and the alert gets a count of 4. Unlike the test in
            // deleteMessage, this one depends on a feature switch.
            if (FeatureManager::dqp9508_preventReplyDeleteSmartOperationTargets() &&
                OutboxItem::anySmartOperationTargetsWithItemIdsIn(itemIds, self.exchangeAccount(),
                                                                  self.managedObjectContext())) {
                // The alert waits for the end of the dismissal, because the list cannot present it
                // while the chooser is still up. The count is copied, as itemIds is gone by then.
                presented->dismissViewControllerAnimated(
                    true, ui::weakAction(&self, [count = itemIds.size()](MessageFolderViewController& list) {
                        OutboxRefusalAlerts::showDidDenyMoveOperationBasedOnOutboxWithMessageCount(
                            list, quint64(count));
                    }));
                return;
            }
            const auto target =
                Folder::findOrCreateWithFolderId(folderId, self.accountId_, self.managedObjectContext());
            // The move is done before the chooser closes, but its result is carried into the
            // completion, so a failure is reported over the list and not beneath the chooser.
            const auto moved = self.changes().moveToFolder(item, target, self.managedObjectContext());
            presented->dismissViewControllerAnimated(
                true, ui::weakAction(&self, [moved](MessageFolderViewController& list) {
                    if (!moved)
                        list.reportFailedSave(moved.error());
                }));
        }));
    navigation->presentViewController(wrapper, true);
}

// Shared end point of the direct and the confirmed delete. It first drops items that are gone,
// then refuses mail that a queued reply or forward refers to, and only then changes the store.
void MessageFolderViewController::deleteMessage(const Object& item) {
    const auto* action = dynamic_cast<const MessageOrConversationAction*>(item.get());
    if (!action || !isAlive(item))
        return;
    const QStringList itemIds = action->itemIds();
    if (OutboxItem::anySmartOperationTargetsWithItemIdsIn(itemIds, exchangeAccount(),
                                                          managedObjectContext())) {
        OutboxRefusalAlerts::showDidDenyDeleteOperationBasedOnOutboxWithMessageCount(*this,
                                                                                     quint64(itemIds.size()));
        return;
    }
    // A delete in the Outbox is also noted under the row's key, and only when deleteItem
    // succeeded. A failed one is reported and leaves no note, so the row is not treated as on its
    // way out.
    const bool byTheOutbox = currentFolderIsOutboxFolder();
    if (const auto deleted = changes().deleteItem(item, managedObjectContext()); !deleted)
        reportFailedSave(deleted.error());
    else if (byTheOutbox)
        rows_.noteDeleteHandedOver(FetchedListDataSource::keyForObject(item));
}

// A failed save is reported but not passed back, so callers carry on: a reply still opens its
// compose screen when marking the mail read has failed.
void MessageFolderViewController::setReadStateForMessageOrConversation(const Object& item, bool read) {
    if (const auto saved = changes().setReadState(item, read, managedObjectContext()); !saved)
        reportFailedSave(saved.error());
}

// Sets the given state on the whole item, a conversation included, and reports a failed save the
// same way as the read state does.
void MessageFolderViewController::setFlagStateForMessageOrConversation(const Object& item, bool flagged) {
    if (const auto saved = changes().setFlagState(item, flagged, managedObjectContext()); !saved)
        reportFailedSave(saved.error());
}
