// The message screen's rules that need no window: which toolbar buttons are enabled, what the
// pictures prompt asks, the title of the complete-message button, the header's texts. The screen
// asks them at every load; tests drive them directly.
#pragma once

#include "mail/MessageItem.h"
#include "ui/messagebody/InlinePictures.h"
#include "util/EasRecipient.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace MessageViewRules {

struct ToolbarState {
    bool flag = false;
    bool move = false;
    bool trash = false;
    bool reply = false;
    bool compose = true;
    bool operator==(const ToolbarState&) const = default;
};
// The enabled buttons for the message (none but compose without one). A throw-away message (a
// parsed attached mail) keeps its reply button.
ToolbarState toolbarStateForMessage(const MessageItem* message, bool deleteMessageOnDealloc);

// The pictures prompt: mode 0 asks to show the pictures, 1 offers to always show the sender's,
// 2 is no prompt. `pendingPictureCount` counts what would load once allowed: the inline pictures not
// on the device (unless they download anyway on Wi-Fi) and the body's remote references.
qsizetype pendingPictureCount(const InlinePictureFacts& facts, qint64 nonDownloadedInlineImageCount,
                              qsizetype remoteReferences);
int showImagesPromptMode(const InlinePictureFacts& facts, qsizetype pendingPictureCount);
// "Show picture" / "Show pictures" (by the count), "Always show pictures from this sender", or "".
QString showImagesPromptTitle(int mode, qsizetype pendingPictureCount);

// "Re-fetch message" for expired content; else "Download complete message", with the estimated
// size on a second line when the server gave one.
QString loadCompleteMessageButtonTitle(bool contentExpired, qint64 estimatedDataSize);
// Whether the button shows under the body.
bool showsLoadCompleteMessageButton(const MessageItem& message);

// The header's texts.
QString subjectText(const MessageItem& message);
QString senderButtonTitle(const MessageItem& message);
// "High priority" for 2, "Low priority" for 0, "" otherwise.
QString stringForImportanceValue(std::optional<qint32> importance);
bool showsPriorityMark(const MessageItem& message);
// Drafts, Sent Items and the Outbox show recipients in place of the sender.
bool usesSentMailLayout(const MessageItem& message);
// The recipients of an address set in its order: the display name when not empty, else the address.
QList<EasRecipient> recipientsFromAddresses(const MessageItem::Addresses& addresses);

// What the certificate mark next to the sender says: nothing (no mark), a trusted signature, or a
// signature that is not trusted (untrusted, expired or revoked signer, or a body changed after
// signing).
enum class SignatureMark { None, Trusted, NotTrusted };
SignatureMark signatureMarkForMessage(const MessageItem& message, bool useSentMailLayout);

} // namespace MessageViewRules
