/*
 * Turns the compose screen's content into a stored draft. saveMessageAsDraft picks the row, either
 * the opened draft or a new one, sets what depends on where the row came from and hands it to
 * updateDraftMessage, which writes the content and makes the one save call. Until that save the
 * changes exist in the context alone.
 */
#include "ui/compose/DraftWriter.h"

#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Codec.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/RightsManagementLicense.h"
#include "store/RightsManagementTemplate.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/ComposeRules.h"
#include "util/StringMailUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<Folder> draftsFolder(const std::shared_ptr<TKExchangeAccount>& account,
                                     const store::ManagedObjectContextPtr& context) {
    return account ? Folder::getFolderForAccountId(account->accountId(), FolderTypeDrafts, context) : nullptr;
}

} // namespace

// A null entry adds no text but still counts in the size: Ann alone gives "Ann", Ann and Bob give
// "Ann;Bob;", and Ann with a null entry gives "Ann;".
QString DraftWriter::getDisplayToStringFromRecipients(const MessageItem::Addresses& recipients) {
    QString text;
    for (const auto& recipient : recipients) {
        if (!recipient)
            continue;
        text += recipient->displayName().isEmpty() ? recipient->emailAddress() : recipient->displayName();
        if (recipients.size() > 1)
            text += u';';
    }
    return text;
}

std::shared_ptr<MessageItem> DraftWriter::saveMessageAsDraft(
    const std::shared_ptr<MessageItem>& source, const std::shared_ptr<TKExchangeAccount>& account,
    const store::ManagedObjectContextPtr& context, const Content& content, const QString& originalMessageId,
    ComposeType messageType, unsigned draftType) {
    if (!context)
        return nullptr;
    const auto folder = draftsFolder(account, context);
    std::shared_ptr<MessageItem> draft;
    // An autosave goes to a row of its own even when the source is an opened draft, so the stored
    // draft keeps its content until a manual save. A manual save with no source, or with one
    // outside the Drafts folder, also gets a new row.
    const bool overOpenedDraft = draftType != DraftTypeAutoSave && source && source->isInDraftsFolder();
    if (overOpenedDraft) {
        TVN_LOG(TVNLOG_INFO, u"Updating an existing draft message");
        draft = source;
    } else {
        TVN_LOG(TVNLOG_INFO, u"Creating a new draft message. Reason == %@",
                draftType != DraftTypeAutoSave ? u"Manual Save"_s : u"Auto Save"_s);
        draft = MessageItem::insertInManagedObjectContext(context);
        if (!draft)
            return nullptr;
    }
    draft->setParentFolder(folder);
    // An opened draft keeps the reply or forward it was written as (the screen opens every draft as
    // a new message): its link to the message it answers is not lost by saving it again.
    if (!overOpenedDraft) {
        draft->setDraftMessageTypeValue(ComposeRules::composeTypeNumber(messageType));
        draft->setDraftOriginalMessageId(originalMessageId);
    }
    // The account has to be set before updateDraftMessage, which reads it back to find the
    // conversation and the rights template.
    draft->setExchangeAccount(account);
    draft->setIsReadValue(true);
    draft->setMeetingResponseType(source ? source->meetingResponseType() : std::nullopt);
    draft->setIsClientOnlyContentValue(true);
    if (!updateDraftMessage(draft, content, source ? source->rightsManagementLicense() : nullptr, context)) {
        // A new draft the store refused leaves the context with its copies: a later save of the
        // screen's context would otherwise write it after all.
        if (!overOpenedDraft)
            context->deleteObject(draft);
        return nullptr;
    }
    return draft;
}

bool DraftWriter::updateDraftMessage(const std::shared_ptr<MessageItem>& draft, const Content& content,
                                     const std::shared_ptr<RightsManagementLicense>& license,
                                     const store::ManagedObjectContextPtr& context) {
    if (!draft || !context)
        return false;
    // The display text comes from the first row that has recipients, in the order To, Cc, Bcc;
    // with three empty rows it is empty.
    const MessageItem::Addresses* first = !content.to.empty()   ? &content.to
                                          : !content.cc.empty() ? &content.cc
                                                                : &content.bcc;
    draft->setDisplayTo(getDisplayToStringFromRecipients(*first));
    draft->setToRecipients(content.to);
    draft->setCcRecipients(content.cc);
    draft->setBccRecipients(content.bcc);
    draft->setSubject(content.subject);
    draft->updateRecipientSearchFields();
    // Thread topic, conversation id and item id are filled in when empty and otherwise kept, so
    // later saves stay in the same conversation. The UUID in the topic keeps two drafts with the
    // same subject apart; a subject changed later does not change the topic.
    if (draft->threadTopic().isEmpty())
        draft->setThreadTopic(u"%1-%2"_s.arg(content.subject, fnd::createUuidString()));
    if (draft->conversationId().isEmpty())
        draft->setConversationId(fnd::createUuidString());
    if (draft->itemId().isEmpty())
        draft->setItemId(fnd::createUuidString());
    draft->setDateTimeReceived(fnd::Date::now());
    draft->setImportanceValue(static_cast<qint32>(content.mailPriority));
    draft->setEmailClassification(content.emailClassification);

    // The draft's own attachments no longer listed go; listed ones it does not own are copied in.
    const auto own = draft->fileAttachments();
    // Attachments are matched by pointer, not by content. With own A and B and a list of B and C,
    // A is deleted, B stays and C is copied. A caller that goes on listing the original C gets the
    // previous copy deleted and a new one made at the next save.
    for (const auto& attachment : own)
        if (std::find(content.attachments.begin(), content.attachments.end(), attachment) ==
            content.attachments.end())
            context->deleteObject(attachment);
    for (const auto& attachment : content.attachments) {
        if (!attachment || std::find(own.begin(), own.end(), attachment) != own.end())
            continue;
        if (const auto copy = attachment->createCopy(context))
            draft->addFileAttachmentsObject(copy);
    }

    draft->setItemBody(BodyItem::createFromHtml(content.bodyHtml, context));
    draft->setBodyPreview(StringMailUtils::previewTextStringWithMaxLength(content.bodyText, 255));
    if (!draft->inverseConversation()) {
        const auto account = draft->exchangeAccount();
        if (const auto conversation = ManagedObjectConversation::findOrCreateWithConversationId(
                draft->conversationId(), draftsFolder(account, context), account))
            conversation->addMessagesObject(draft);
    }
    // Asked again rather than in an else branch, because the block above may just have linked the
    // draft; the conversation is told of the change in both cases.
    if (const auto conversation = draft->inverseConversation())
        conversation->didChangeConversation();
    if (!content.rightsManagementTemplateID.isEmpty())
        draft->setInverseRightsManagementTemplate(
            RightsManagementTemplate::findOrCreateRightsManagementTemplateFromLicenseWithTemplateID(
                content.rightsManagementTemplateID, context, draft->exchangeAccount()));
    // When an opened draft is its own source the license is the same object and stays; one from
    // another message is copied, so the two rows do not share it.
    if (license && draft->rightsManagementLicense() != license)
        draft->setRightsManagementLicense(
            RightsManagementLicense::createFromRightsManagementLicense(*license, context));

    // This save covers everything above. On failure saveMessageAsDraft takes a new row out again,
    // while an opened draft is left in place.
    if (const fnd::Status saved = context->save(); !saved) {
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                QVariant(saved.error().userInfo()), saved.error().domain(),
                static_cast<long>(saved.error().code()));
        return false;
    }
    return true;
}
