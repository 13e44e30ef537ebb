// MessageItem(Parser) and MessageItem(FetchItem): a message filled from the Email, Email2,
// AirSyncBase and rights-management elements of a Sync Add or Change, a search result or a fetch.
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/elements/AirSyncParser.h"
#include "activesync/elements/Email2Parser.h"
#include "activesync/elements/EmailParser.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "mime/RFC822Parser.h"
#include "store/ManagedObjectCategory.h"
#include "store/ManagedObjectConversation.h"
#include "store/TKExchangeAccount.h"
#include "store/_MessageFlag.h"
#include "util/StringMailUtils.h"
#include "util/StringUtils.h"

#include <QtCore/QSet>

using namespace Qt::StringLiterals;

namespace {

// MIME types of S/MIME bodies, which the S/MIME side processes.
bool isSMimeType(const QString& type) {
    return type.compare(u"application/pkcs7-mime", Qt::CaseInsensitive) == 0 ||
           type.compare(u"application/x-pkcs7-mime", Qt::CaseInsensitive) == 0 ||
           type.compare(u"multipart/signed", Qt::CaseInsensitive) == 0;
}

// S/MIME states of a message whose body came as MIME: 2 waits for processing.
constexpr qint32 kMimeStateNeedsProcessing = 2;

} // namespace

void MessageItem::populateWithEmailParser(const std::shared_ptr<EmailParser>& email,
                                          const std::shared_ptr<Email2Parser>& email2,
                                          const std::shared_ptr<AirSyncParser>& airSync,
                                          const std::shared_ptr<RightsMgmtLic>& rightsMgmtLic) {
    const auto context = managedObjectContext();
    if (email) {
        populateMessageRecipientInformationFromActiveSync(email->to, MessageRecipientTypeTo, context);
        populateMessageRecipientInformationFromActiveSync(email->cc, MessageRecipientTypeCc, context);
        populateMessageRecipientInformationFromActiveSync(email->from, MessageRecipientTypeFrom, context);
        populateMessageRecipientInformationFromActiveSync(email->replyTo, MessageRecipientTypeReplyTo,
                                                          context);
        if (!email->displayTo.isNull())
            setDisplayTo(email->displayTo);
        if (!email->subject.isNull())
            setSubject(email->subject);
        if (!email->threadTopic.isNull())
            setThreadTopic(email->threadTopic);
        if (!email->messageClass.isNull())
            setItemClass(email->messageClass);
        if (!email->internetCPID.isNull())
            setInternetCPID(email->internetCPID);
        if (!email->contentClass.isNull())
            setContentClass(email->contentClass);
        if (email->dateReceived)
            setDateTimeReceived(email->dateReceived);
        if (email->importance)
            setImportanceValue(static_cast<qint32>(*email->importance));
        if (email->read) {
            setIsReadValue(*email->read != 0);
            setIsServerReadValue(*email->read != 0);
        }
        if (email->categories)
            applyCategories(*email->categories);
        if (email->flag) {
            if (const auto old = flag()) {
                setFlag(nullptr);
                context->deleteObject(old);
            }
            const auto& parsed = *email->flag;
            auto item = _MessageFlag::insertInManagedObjectContext(context);
            if (item) {
                if (parsed.status)
                    item->setStatusValue(static_cast<qint32>(*parsed.status));
                item->setFlagType(parsed.flagType);
                item->setSubject(parsed.subject);
                item->setCompleteTime(parsed.completeTime);
                item->setDateCompleted(parsed.dateCompleted);
                item->setStartDate(parsed.startDate);
                item->setDueDate(parsed.dueDate);
                item->setUtcStartDate(parsed.utcStartDate);
                item->setUtcDueDate(parsed.utcDueDate);
                if (parsed.reminderSet)
                    item->setReminderSetValue(*parsed.reminderSet != 0);
                item->setReminderTime(parsed.reminderTime);
                item->setOrdinalDate(parsed.ordinalDate);
                item->setSubOrdinalDate(parsed.subOrdinalDate);
                setFlag(item);
            }
            const bool flagged = parsed.status == 2;
            setIsFlaggedValue(flagged);
            setIsServerFlaggedValue(flagged);
        }
        if (email->meetingRequest)
            MailModelServices::calendar().setMeetingRequest(*this, email->meetingRequest);
    }
    if (email2) {
        if (const QString id = email2->conversationId(); !id.isNull())
            setConversationId(id);
        if (const QString index = email2->conversationIndex(); !index.isNull())
            setConversationIndex(index);
        if (!email2->sender.isEmpty()) {
            const auto recipients = StringMailUtils::recipientsFromRfc822AddressString(email2->sender);
            if (!recipients.isEmpty()) {
                if (const auto old = sender())
                    context->deleteObject(old);
                setSender(MessageEmailAddress::createWithContext(context, recipients.first().emailAddress(),
                                                                 recipients.first().displayName()));
            }
        }
        if (email2->lastVerbExecuted) {
            setLastVerbExecutedValue(static_cast<qint32>(*email2->lastVerbExecuted));
            setLastVerbExecutionTime(email2->lastVerbExecutionTime);
        }
        if (email2->receivedAsBcc)
            setReceivedAsBccValue(*email2->receivedAsBcc != 0);
    }
    if (airSync) {
        std::vector<std::shared_ptr<FileAttachment>> fromMime;
        if (airSync->body)
            fromMime = applyBody(airSync->body);
        if (!airSync->attachments.isEmpty())
            applyAttachments(*airSync, fromMime);
    }
    if (rightsMgmtLic)
        MailModelServices::rightsManagement().setLicense(*this, rightsMgmtLic);
    updateRecipientSearchFields();
    MailModelServices::vip().messageDidChange(*this);
}

void MessageItem::applyCategories(const QStringList& names) {
    const auto context = managedObjectContext();
    for (const auto& category : categories()) {
        removeCategoriesObject(category);
        context->deleteObject(category);
    }
    for (const QString& name : names) {
        auto category = ManagedObjectCategory::insertInManagedObjectContext(context);
        if (!category)
            continue;
        category->setName(name);
        addCategoriesObject(category);
    }
}

std::vector<std::shared_ptr<FileAttachment>>
MessageItem::applyBody(const std::shared_ptr<AirSyncBodyParser>& parsed) {
    const auto context = managedObjectContext();
    auto body = itemBody();
    if (!body) {
        body = BodyItem::insertInManagedObjectContext(context);
        if (!body)
            return {};
        setItemBody(body);
    }
    if (parsed->type)
        body->setBodyTypeValue(static_cast<qint32>(*parsed->type));
    if (parsed->estimatedDataSize)
        body->setEstimatedDataSizeValue(static_cast<qint32>(*parsed->estimatedDataSize));
    if (parsed->truncated)
        body->setIsTruncatedValue(*parsed->truncated);
    if (!parsed->preview.isNull())
        body->setPreview(parsed->preview);
    std::vector<std::shared_ptr<FileAttachment>> fromMime;
    if (parsed->type == BodyTypeMime) {
        fromMime = applyMimeBody(parsed->data);
    } else {
        body->setBody(parsed->data);
        body->setMimeBody(QString());
    }
    setBodyPreview(body->preview());
    return fromMime;
}

// A MIME body: an S/MIME message waits for the S/MIME side; any other is read here into its HTML body
// and its attachments, the MIME text kept with the body.
std::vector<std::shared_ptr<FileAttachment>> MessageItem::applyMimeBody(const QString& mime) {
    const auto context = managedObjectContext();
    const auto body = itemBody();
    body->setMimeBody(mime);
    const RFC822Parser parser(mime);
    if (isSMimeType(parser.contentType())) {
        setMimeStateValue(kMimeStateNeedsProcessing);
        body->setBodyTypeValue(BodyTypeMime);
        return {};
    }
    std::vector<std::shared_ptr<FileAttachment>> created;
    QString html;
    QList<MimeAttachment> attachments;
    parser.extractHtml(&html, &attachments);
    body->setBody(html);
    body->setBodyTypeValue(BodyTypeHtml);
    body->setPreview(QString());
    const auto protection =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryDownloadedAttachment);
    QSet<QString> known;
    // A body sent again (a Change) brings the same attachments: those already stored stay.
    for (const auto& attachment : fileAttachments())
        known.insert(attachment->sha256() + attachment->displayName());
    for (const MimeAttachment& attachment : attachments) {
        if (attachment.fileName.isEmpty()) {
            TVN_LOG(TVNLOG_WARNING,
                    u"RFC2822 parser emitted file attachment with zero length name and mimeType=%@",
                    attachment.mimeType);
            continue;
        }
        auto stored = FileAttachment::createFromMimeAttachment(attachment, false, context, protection);
        if (!stored)
            continue;
        if (known.contains(stored->sha256() + stored->displayName())) {
            context->deleteObject(stored);
            continue;
        }
        stored->setExchangeAccount(exchangeAccount());
        stored->setDateTimeReceived(dateTimeReceived());
        addFileAttachmentsObject(stored);
        created.push_back(stored);
    }
    return created;
}

void MessageItem::applyAttachments(const AirSyncParser& airSync,
                                   const std::vector<std::shared_ptr<FileAttachment>>& fromMime) {
    const auto context = managedObjectContext();
    QSet<QString> known;
    QSet<QString> listed;
    for (const auto& parsed : airSync.attachments)
        if (parsed)
            listed.insert(parsed->fileReference);
    // Stored attachments the server no longer names by their reference. A message moved to another
    // folder comes back (as an Add in that folder) with the same attachments under references of
    // its new place: those take the new reference and keep what was downloaded, rather than being
    // stored a second time.
    std::vector<std::shared_ptr<FileAttachment>> renamed;
    for (const auto& attachment : fileAttachments()) {
        known.insert(attachment->fileReference());
        if (!attachment->fileReference().isEmpty() && !listed.contains(attachment->fileReference()))
            renamed.push_back(attachment);
    }
    std::vector<std::shared_ptr<FileAttachment>> unmatched = fromMime;
    const auto sender = from();
    const auto sameAttachment = [](const FileAttachment& attachment, const AirSyncAttachmentParser& parsed) {
        return attachment.displayName() == parsed.displayName &&
               (parsed.contentId.isEmpty() || attachment.contentId() == parsed.contentId);
    };
    const auto takeReference = [](FileAttachment& attachment, const AirSyncAttachmentParser& parsed) {
        attachment.setFileReference(parsed.fileReference);
        if (parsed.method)
            attachment.setMethodValue(static_cast<qint32>(*parsed.method));
    };
    for (const auto& parsed : airSync.attachments) {
        if (!parsed || known.contains(parsed->fileReference))
            continue;
        const auto same = std::find_if(unmatched.begin(), unmatched.end(), [&](const auto& attachment) {
            return sameAttachment(*attachment, *parsed);
        });
        if (same != unmatched.end()) {
            takeReference(**same, *parsed);
            unmatched.erase(same);
            known.insert(parsed->fileReference);
            continue;
        }
        const auto moved = std::find_if(renamed.begin(), renamed.end(), [&](const auto& attachment) {
            return sameAttachment(*attachment, *parsed) &&
                   (!parsed->estimatedDataSize ||
                    attachment->estimatedDataSizeValue() == *parsed->estimatedDataSize);
        });
        if (moved != renamed.end()) {
            TVN_LOG(TVNLOG_INFO, u"Attachment %@ of message %@ is now at reference %@",
                    (*moved)->fileReference(), itemId(), parsed->fileReference);
            takeReference(**moved, *parsed);
            renamed.erase(moved);
            known.insert(parsed->fileReference);
            continue;
        }
        auto attachment = FileAttachment::insertInManagedObjectContext(context);
        if (!attachment)
            continue;
        attachment->setFileReference(parsed->fileReference);
        attachment->setDisplayName(parsed->displayName);
        attachment->setMimeType(
            parsed->displayName.isEmpty()
                ? QString()
                : StringUtils::getMimeType(parsed->displayName.section(u'.', -1)).value_or(QString()));
        if (parsed->method)
            attachment->setMethodValue(static_cast<qint32>(*parsed->method));
        if (parsed->estimatedDataSize)
            attachment->setEstimatedDataSizeValue(static_cast<qint32>(*parsed->estimatedDataSize));
        attachment->setContentId(parsed->contentId);
        attachment->setContentLocation(parsed->contentLocation);
        attachment->setIsInlineValue(parsed->isInline.value_or(false));
        attachment->setPrefetchRequiredValue(true);
        attachment->setPrefetchAttemptsValue(0);
        attachment->setDateTimeReceived(dateTimeReceived());
        attachment->setExchangeAccount(exchangeAccount());
        attachment->setSubject(subject());
        if (sender) {
            attachment->setSenderEmailAddress(sender->emailAddress());
            attachment->setSenderDisplayName(sender->displayName());
            attachment->setSenderSearchString(sender->displayName() + u' ' + sender->emailAddress());
        }
        addFileAttachmentsObject(attachment);
        known.insert(parsed->fileReference);
    }
}

// ---- MessageItem(FetchItem) ----

void MessageItem::updateWithFetchItem(const FetchItem& fetchItem, bool updateBody, bool updateIRMLicense,
                                      const std::shared_ptr<AirSyncBodyParser>& body,
                                      const std::shared_ptr<RightsMgmtLic>& license) {
    TVN_LOG(TVNLOG_DETAIL, u"Updating message %@ from a fetch of %@", itemId(), fetchItem.serverId);
    const auto context = managedObjectContext();
    if (updateBody) {
        if (body) {
            applyBody(body);
        } else if (const auto old = itemBody()) {
            setItemBody(nullptr);
            context->deleteObject(old);
        }
    }
    if (updateIRMLicense)
        MailModelServices::rightsManagement().setLicense(*this, license);
}
