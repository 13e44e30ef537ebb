/*
 * Builds the reply mail for a meeting answer in the given context. The inputs are checked first,
 * then the account and organizer are resolved, and only then are the recipient, message and
 * iCalendar attachment created. The response status runs through all of it: it chooses the subject
 * word, the message's response state and the contents of the REPLY. The caller saves and sends the
 * result.
 */
#include "calendar/MeetingResponseMessage.h"

#include "calendar/CalendarItem.h"
#include "calendar/ICalendar.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

namespace MeetingResponseMessage {

QString subjectForResponse(qint64 responseStatus, const QString& subject) {
    // The word is null for a status without a name; it is then not passed to the localization
    // lookup, and the subject starts with ": ".
    const QString word = ICSWriter::meetingResponseStatusAsString(responseStatus);
    const QString localized = word.isNull() ? QString() : fnd::localized(word);
    return fnd::format(u"%@: %@", localized, subject.isNull() ? u""_s : subject);
}

std::shared_ptr<MessageItem> create(qint64 responseStatus, const std::shared_ptr<CalendarItem>& item,
                                    bool respondingToOccurrence,
                                    const store::ManagedObjectContextPtr& context) {
    if (!item || !context)
        return nullptr;
    if (responseStatus < 1 || responseStatus > 3) {
        TVN_LOG(TVNLOG_ERROR, u"Invalid response status %ld passed", static_cast<long>(responseStatus));
        return nullptr;
    }
    const auto itemAccount = item->exchangeAccount();
    // Objects of different contexts must not be linked, so the account is looked up again by its
    // id in the context of the message.
    const auto account =
        itemAccount ? TKExchangeAccount::findWithAccountId(itemAccount->accountId(), context) : nullptr;
    if (!account) {
        TVN_LOG(TVNLOG_ERROR, u"No account for the meeting response to calendar item with itemId<%@>",
                item->itemId());
        return nullptr;
    }
    const auto organizer = item->organizer();
    // Trimming makes an address of white space alone count as missing.
    const QString organizerAddress = organizer ? organizer->emailAddress().trimmed() : QString();
    if (organizerAddress.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR,
                u"No organizer address for the meeting response to calendar item with itemId<%@>",
                item->itemId());
        return nullptr;
    }
    // The status, account and address checks above come before this first creation, so a refusal
    // there leaves no partial mail in the context.
    const auto to =
        MessageEmailAddress::createWithContext(context, organizerAddress, organizer->displayName());
    auto message = to ? MessageItem::insertInManagedObjectContext(context) : nullptr;
    if (!message)
        return nullptr;
    message->setExchangeAccount(account);
    message->setToRecipients({to});
    message->setSubject(subjectForResponse(responseStatus, item->subject()));
    message->setEmailClassification(item->classificationHeader());
    message->inferAndUpdateMeetingResponseStatusFromMeetingResponseStatus(responseStatus);

    // The same parameter yields both the iCalendar text and the method name of the attachment,
    // which keeps the two in agreement.
    const CalendarOperationParam reply{0, static_cast<qint32>(responseStatus)};
    QString text;
    if (respondingToOccurrence) {
        // An occurrence is answered from its series: the base meeting supplies the contents and
        // the item only its instance date. A single meeting or a whole series goes through the
        // other branch without an instance id.
        if (const auto series = CalendarItem::findBaseOrNormalMeetingForUidAccount(item->uid(), account))
            text = ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(
                *series, reply, item->instanceIdAsDate());
        else
            TVN_LOG(TVNLOG_ERROR, u"Responding an occurrence for which base meeting not found in DB!!!");
    } else {
        text = ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(*item, reply,
                                                                                         std::nullopt);
    }
    if (auto attachment = FileAttachment::createIcsFileAttachmentWithFileContent(
            text, account, context, ICSWriter::meetingResponseMethodAsString(reply.method)))
        message->addFileAttachmentsObject(attachment);
    return message;
}

} // namespace MeetingResponseMessage
