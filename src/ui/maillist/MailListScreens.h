// What the mail list's screens are given, what other screens supply them, and what they offer back.
//
// - MailListScreens: the services of the mail list's screens (the list, its drill-downs and search,
//   the folder selector, the message chooser, the triage view and the VIP strip), given to each
//   screen's constructor and handed on by a screen to the screens of the area it opens: the store's
//   main context, the logged-on account, the folder syncs behind pull to refresh and the folder
//   selector, the server's mailbox search, the outbox, and the store writes of the rows' actions;
//   and the makers of the other areas' screens the list opens (the message screen, the compose
//   screen, the triage view, the attachments browser, the VIP view's strip of contacts). The
//   application's composition builds it once. An empty maker means the screen is not there: the list
//   then opens nothing (and logs it). The list wraps and presents what they make itself (compose in
//   an AppNavigationController, full screen on the phone and as a page sheet elsewhere; the triage
//   view in a portrait navigation with its zoom).
// - MailListOutbox: what the list asks of the outbox (the sending service): retry or cancel one
//   message, retry every failed one (the Outbox's pull), whether a message is being sent, and the
//   queue's activity for the Outbox's status line.
// - MailListMessageScreen: what the list asks of the message screen it pushed (phone) or of the
//   message pane beside it (tablet): show another message (null clears the pane), the message shown,
//   and the pane's "Tap any message" placeholder. A message screen answers it by also deriving from
//   it; the list finds it with dynamic_pointer_cast.
// - MessageListPosition: what the list gives a message screen it opened from a message row, for its
//   previous and next control: the message of the list's selected row, that row's place and the
//   number of rows, and moving the selection to the row above or below (returning its message). The
//   list keeps the position in step as rows come and go (a deleted row's neighbour becomes the
//   current one and is shown on the message screen through MailListMessageScreen).
//
// Main thread only.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"
#include "ui/compose/ComposeType.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsManager;
class Folder;
class FolderSyncService;
class MailListChanges;
class MailboxSearch;
class ManagedVIPContact;
class MessageItem;
class MessageFolderViewController;
class TKExchangeAccount;
namespace ui {
class NavigationController;
class ScrollView;
class View;
class ViewController;
} // namespace ui

class MessageListPosition {
public:
    virtual ~MessageListPosition() = default;
    // The message of the list's selected row; null when the list shows none (the row went).
    virtual std::shared_ptr<MessageItem> currentMessage() const = 0;
    // The selected row's place counted from 0, and the number of rows of its section.
    virtual std::optional<qsizetype> currentIndex() const = 0;
    virtual qsizetype count() const = 0;
    // Whether there is a row above (previous) or below (next) the selected one.
    virtual bool hasPrevious() const = 0;
    virtual bool hasNext() const = 0;
    // Selects the row above (below) in the list and returns its message; null, and nothing changes,
    // when there is none.
    virtual std::shared_ptr<MessageItem> selectPrevious() = 0;
    virtual std::shared_ptr<MessageItem> selectNext() = 0;
    // "3 of 10" for the selected row (Eastern Arabic digits in an Arabic locale); empty without one.
    virtual QString positionTitle() const = 0;
};

class MailListMessageScreen {
public:
    virtual ~MailListMessageScreen() = default;
    // Shows the message (null: shows none).
    virtual void showMessage(const std::shared_ptr<MessageItem>& message) = 0;
    virtual std::shared_ptr<MessageItem> shownMessage() const = 0;
    // The pane's placeholder for no message chosen; message screens that are no pane ignore it.
    virtual void hideTapAnyMessageView(bool /*hide*/) {}
};

// The strip of VIP contacts that the VIP view shows above its list, in the search bar's header: all
// VIPs or one chosen, and the way to add a VIP that the view's empty state offers.
class VipContactStrip {
public:
    virtual ~VipContactStrip() = default;
    virtual std::shared_ptr<ui::ViewController> viewController() = 0;
    // The strip's height at its width.
    virtual double contentHeight() const = 0;
    virtual bool selectAllContacts() const = 0;
    // The chosen contact; null when all are chosen or the chosen one is gone.
    virtual std::shared_ptr<ManagedVIPContact> selectedVipContact() const = 0;
    // Starts adding a VIP, anchored at the view.
    virtual void selectContactAndAddVipContactFromView(ui::View& view) = 0;
    // Shows the contact of the VIP, anchored at the view (the title, tapped).
    virtual void presentVipContactFromView(const std::shared_ptr<ManagedVIPContact>& contact,
                                           ui::View& view) = 0;
    // The list's table, whose scrolling stops while a VIP is dragged along the strip.
    virtual void setSuperScrollView(ui::ScrollView* /*scrollView*/) {}
    // The text size changed: the strip refits its cells (the list then puts it in again at its new
    // height).
    virtual void scaleDynamicType() {}
};

class MailListOutbox {
public:
    virtual ~MailListOutbox() = default;
    // Whether the outbox item is being sent now.
    virtual bool isBeingSent(const store::ManagedObjectID& outboxItemId) const = 0;
    // Sends the message again (a failed send), or stops its send.
    virtual void retrySend(const store::ManagedObjectID& messageId) = 0;
    virtual void cancelSend(const store::ManagedObjectID& messageId) = 0;
    // Sends every message whose send failed again.
    virtual void retryAllFailed() = 0;
    // Whether the queue starts sending by itself (not while the Outbox is shown).
    virtual void setAllowQueueAutoStart(bool allow) = 0;
    // Whether any message is being sent.
    virtual bool isSending() const = 0;
    // `changed` runs (on any thread) whenever the sends under way change, until the token ends.
    virtual fnd::ObserverToken observeSends(std::function<void()> changed) = 0;
};

struct MailListScreens {
    using MessagePtr = std::shared_ptr<MessageItem>;
    using ScreenPtr = std::shared_ptr<ui::ViewController>;

    // ---- The model services
    // The store's main context, the one the screens show and change.
    std::function<store::ManagedObjectContextPtr()> mainContext;
    // The logged-on account's id (empty when none).
    std::function<QString()> loggedOnAccountId;
    // The folder content syncs behind pull to refresh.
    std::shared_ptr<FolderSyncService> folderSync;
    // The server's search of the mailbox behind the list's search.
    std::shared_ptr<MailboxSearch> mailboxSearch;
    // The outbox behind the Outbox's rows, sheet, pull and status line.
    std::shared_ptr<MailListOutbox> outbox;
    // The store writes of the rows' and the bulk toolbar's actions, with the notices that follow.
    std::shared_ptr<MailListChanges> changes;
    // The account's folder hierarchy from the server (the folder selector's pull): false with the
    // error.
    std::function<bool(const QString& accountId, fnd::Error* error)> syncFolderList;
    // Schedules the background sync of the account's auto-refresh folders.
    std::function<void(const QString& accountId)> syncAutoRefreshFolders;

    // ---- The screens of other areas

    // The message screen the phone list pushes for a message; `position` is null where no previous
    // and next control is wanted (a conversation's single message, a search result). The title is
    // the navigation title ("3 of 10"), empty for none.
    std::function<ScreenPtr(const MessagePtr& message, const store::ManagedObjectContextPtr& context,
                            const std::shared_ptr<TKExchangeAccount>& account, const QString& title,
                            const std::shared_ptr<MessageListPosition>& position)>
        messageScreen;
    // The compose screen of the type over the message (null for a new message).
    std::function<ScreenPtr(const MessagePtr& message, ComposeType type, bool includeOriginalAttachments,
                            const store::ManagedObjectContextPtr& context)>
        composeScreen;
    // The triage view of the folder's (or the conversation's) messages, handed these services; it
    // closes itself.
    std::function<ScreenPtr(const MailListScreens& services, const std::shared_ptr<Folder>& folder,
                            const QString& conversationId)>
        triageScreen;
    // The tablet's message pane beside the list (a MailListMessageScreen); a placeholder without one.
    std::function<ScreenPtr()> messagePane;
    // The attachments browser, shown in the navigation controller in place of the folder selector;
    // its folder button shows the selector again over the list and these screens.
    std::function<void(ui::NavigationController& navigation,
                       const std::weak_ptr<MessageFolderViewController>& list,
                       const MailListScreens& screens)>
        showAttachments;
    // The VIP view's strip for the account; it tells the list when all VIPs or one are chosen.
    std::function<std::shared_ptr<VipContactStrip>(
        const std::shared_ptr<TKExchangeAccount>& account, std::function<void()> selectedAllVipContacts,
        std::function<void(const std::shared_ptr<ManagedVIPContact>& contact)> selectedVipContact)>
        vipContactStrip;
    // The shell's switch between its screens, held while the list edits.
    std::function<void(bool locked)> switchLock;
    // The logged-on account's analytics (none while not allowed): a mail read, the triage view shown.
    std::function<std::shared_ptr<AnalyticsManager>()> analytics;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16] =
            *this;
        list(u"mainContext", mainContext);
        list(u"loggedOnAccountId", loggedOnAccountId);
        list(u"folderSync", folderSync);
        list(u"mailboxSearch", mailboxSearch);
        list(u"outbox", outbox);
        list(u"changes", changes);
        list(u"syncFolderList", syncFolderList);
        list(u"syncAutoRefreshFolders", syncAutoRefreshFolders);
        list(u"messageScreen", messageScreen);
        list(u"composeScreen", composeScreen);
        list(u"triageScreen", triageScreen);
        list(u"messagePane", messagePane);
        list(u"showAttachments", showAttachments);
        list(u"vipContactStrip", vipContactStrip);
        list(u"switchLock", switchLock);
        list(u"analytics", analytics);
    }
};
