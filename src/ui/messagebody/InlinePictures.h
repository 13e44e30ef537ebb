// Whether the pictures of a shown message load: its inline parts that are still on the server
// (cid:) and what its body names on the network (remote pictures, style sheets and fonts).
//
// MessageItemAllowedInlineLoadList is the list of messages whose pictures the user allowed during
// this run of the application (the message view's "Show pictures"): process-wide, in memory only,
// empty at every start. It holds the URIs of the messages' object ids; an id added twice is
// listed twice. Any thread.
//
// InlinePictureFacts gathers what decides, read afresh on each call: the automatic attachment
// download on Wi-Fi (with the device on Wi-Fi now), the setting that always loads inline pictures,
// the sender recorded as always allowed for the message's account, and the allowed-message list.
// Inline parts may be downloaded when any of them holds. Remote content is fetched only on the
// user's own choices (the setting, the sender, the message), never because of the Wi-Fi download
// setting: remote pictures tell their sender that the mail was read.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QStringList>

class MessageItem;

class MessageItemAllowedInlineLoadList {
public:
    static QStringList approvedMessageItemsForInlineImages();
    // Nothing for an id without a URI (an invalid id).
    static void addMessageObjectID(const store::ManagedObjectID& id);
    static bool containsMessageObjectID(const store::ManagedObjectID& id);
    static void removeAllMessageObjectIDs();
};

struct InlinePictureFacts {
    bool autoDownloadAttachmentsOnWifi = false;
    bool onWifi = false;
    bool alwaysLoadInlineImages = false;
    bool senderAlwaysAllowed = false;
    bool messageAllowed = false;

    // The facts for the message now; the sender is looked up in `context` (the message's own when
    // null).
    static InlinePictureFacts forMessage(const MessageItem& message,
                                         const store::ManagedObjectContextPtr& context = nullptr);

    bool downloadsOnWifiAnyway() const { return autoDownloadAttachmentsOnWifi && onWifi; }
    bool mayDownloadInlineParts() const {
        return downloadsOnWifiAnyway() || alwaysLoadInlineImages || senderAlwaysAllowed || messageAllowed;
    }
    bool mayFetchRemoteContent() const {
        return alwaysLoadInlineImages || senderAlwaysAllowed || messageAllowed;
    }
};
