/*
 * Holds the list of allowed messages behind one mutex and gathers the facts that decide whether
 * pictures load. The list starts absent, is created by the first add or full read, and is dropped
 * by a reset; each of these takes the lock before touching it. forMessage combines settings,
 * reachability, the sender lookup and the list into plain values, so later changes do not reach a
 * result already returned.
 */
#include "ui/messagebody/InlinePictures.h"

#include "mail/AllowedInlineSender.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "util/ReachabilityUtils.h"

#include <mutex>
#include <optional>

namespace {

std::mutex& allowedListLock() {
    static std::mutex lock;
    return lock;
}

// Made on first use; dropped by removeAllMessageObjectIDs.
std::optional<QStringList>& allowedList() {
    static std::optional<QStringList> list;
    return list;
}

} // namespace

QStringList MessageItemAllowedInlineLoadList::approvedMessageItemsForInlineImages() {
    std::lock_guard guard(allowedListLock());
    if (!allowedList())
        allowedList().emplace();
    return *allowedList();
}

void MessageItemAllowedInlineLoadList::addMessageObjectID(const store::ManagedObjectID& id) {
    if (!id.isValid())
        return;
    const QString uri = id.uriRepresentation();
    if (uri.isEmpty())
        return;
    // The URI is made before the lock is taken, so the lock covers only the list itself.
    std::lock_guard guard(allowedListLock());
    if (!allowedList())
        allowedList().emplace();
    allowedList()->append(uri);
}

bool MessageItemAllowedInlineLoadList::containsMessageObjectID(const store::ManagedObjectID& id) {
    if (!id.isValid())
        return false;
    const QString uri = id.uriRepresentation();
    std::lock_guard guard(allowedListLock());
    // An absent list answers false and is not created by asking.
    return allowedList() && allowedList()->contains(uri);
}

void MessageItemAllowedInlineLoadList::removeAllMessageObjectIDs() {
    std::lock_guard guard(allowedListLock());
    allowedList().reset();
}

InlinePictureFacts InlinePictureFacts::forMessage(const MessageItem& message,
                                                  const store::ManagedObjectContextPtr& context) {
    InlinePictureFacts facts;
    facts.autoDownloadAttachmentsOnWifi = Settings::autoDownloadAttachmentsOnWifi();
    // Reachability is asked only with the setting on, so onWifi stays false when the setting is
    // off, even on Wi-Fi.
    facts.onWifi = facts.autoDownloadAttachmentsOnWifi && ReachabilityUtils::isOnWifi();
    facts.alwaysLoadInlineImages = Settings::autoLoadInlineImages();
    const auto from = message.from();
    const auto account = message.exchangeAccount();
    const auto lookIn = context ? context : message.managedObjectContext();
    // Without a sender, an account or a context the flag keeps its default, false.
    if (from && account && lookIn)
        facts.senderAlwaysAllowed =
            AllowedInlineSender::isAllowedInlineSender(from->emailAddress(), account, lookIn);
    facts.messageAllowed = MessageItemAllowedInlineLoadList::containsMessageObjectID(message.objectID());
    return facts;
}
