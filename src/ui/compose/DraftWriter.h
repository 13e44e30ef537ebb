// Drafts of the compose screen: MessageItem rows in the account's Drafts folder that exist on this
// device only (isClientOnlyContent), written from the screen's recipients, subject, HTML body and
// attachments, and opened again in the compose screen from the Drafts folder.
//
// A manual save over a message opened from the Drafts folder writes into that draft (keeping its
// item, conversation and thread ids, and the reply or forward it belongs to); every other manual
// save and every first autosave makes a new draft. Attachments are copied into the draft (each copy
// with its own file) unless they are already the draft's own; the draft's attachments no longer
// in the list are deleted. A save the store refuses is logged and answered with null or false; a new
// draft it refused is taken out of the context again (with its copies), so no later save writes it.
#pragma once

#include "mail/MessageItem.h"
#include "platform/store/ManagedObjectContext.h"
#include "ui/compose/ComposeType.h"

#include <memory>
#include <vector>

class FileAttachment;
class RightsManagementLicense;
class TKExchangeAccount;

class DraftWriter {
public:
    using Attachments = std::vector<std::shared_ptr<FileAttachment>>;
    enum DraftType : unsigned { DraftTypeAutoSave = 0, DraftTypeManual = 1 };

    struct Content {
        Attachments attachments;
        QString subject;
        QString bodyHtml;
        QString bodyText;
        MessageItem::Addresses to, cc, bcc;
        QString rightsManagementTemplateID;
        unsigned mailPriority = 1;
        QString emailClassification;
    };

    // The draft written (saved), or null when the store could not be saved.
    static std::shared_ptr<MessageItem> saveMessageAsDraft(const std::shared_ptr<MessageItem>& source,
                                                           const std::shared_ptr<TKExchangeAccount>& account,
                                                           const store::ManagedObjectContextPtr& context,
                                                           const Content& content,
                                                           const QString& originalMessageId,
                                                           ComposeType messageType, unsigned draftType);
    // Writes the content into the draft and saves; whether the save succeeded.
    static bool updateDraftMessage(const std::shared_ptr<MessageItem>& draft, const Content& content,
                                   const std::shared_ptr<RightsManagementLicense>& license,
                                   const store::ManagedObjectContextPtr& context);
    // Each recipient's name (or address); with two or more, each followed by ";".
    static QString getDisplayToStringFromRecipients(const MessageItem::Addresses& recipients);
};
