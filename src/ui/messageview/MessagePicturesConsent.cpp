/*
 * Answers whether the shown message's page may load remote content: the base class is asked first,
 * then the stored decision, which is worked out on demand and kept.
 */
#include "ui/messageview/MessagePicturesConsent.h"

#include "ui/messagebody/InlinePictures.h"

MessagePicturesConsent::MessagePicturesConsent(const MessageItemPtr& message,
                                               store::ManagedObjectContextPtr context)
    : message_(message)
    , context_(std::move(context)) {}

bool MessagePicturesConsent::allows(const QString& messageKey, const QString& senderAddress) const {
    if (ui::RemoteContentConsent::allows(messageKey, senderAddress))
        return true;
    const auto message = message_.lock();
    // The kept decision belongs to this one message, so another message's key is refused.
    if (!message || !message->isAlive() || message->objectID().uriRepresentation() != messageKey)
        return false;
    if (!decided_)
        decided_ = InlinePictureFacts::forMessage(*message, context_).mayFetchRemoteContent();
    return *decided_;
}
