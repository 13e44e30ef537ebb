// The consent to remote content of the shown message's page: the user's allowances of this run
// (the message allowed through the pictures prompt, kept by RemoteContentConsent and the
// allowed-message list) and the stored ones (the setting that always loads pictures, the sender
// always allowed for the message's account). The stored ones are read once and kept until
// `invalidate` (the prompt and the settings change them). Main thread.
#pragma once

#include "mail/MessageItem.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/webengine/OutsideContent.h"

#include <memory>
#include <optional>

class MessagePicturesConsent : public ui::RemoteContentConsent {
public:
    MessagePicturesConsent(const MessageItemPtr& message, store::ManagedObjectContextPtr context);
    bool allows(const QString& messageKey, const QString& senderAddress) const override;
    void invalidate() { decided_.reset(); }

private:
    std::weak_ptr<MessageItem> message_;
    store::ManagedObjectContextPtr context_;
    mutable std::optional<bool> decided_;
};
