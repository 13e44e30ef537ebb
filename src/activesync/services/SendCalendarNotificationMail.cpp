/*
 * Builds the mails that tell attendees or organizers about a meeting being created, changed,
 * cancelled or answered, and hands them to the outbox. The usual path is a mail from
 * messageItemForCalendarOperation, a calendar text from ICSWriter, then postMessage, which
 * attaches the text, saves and passes the mail's object ID to the installed submission function.
 * postMeetingMailToRecipients takes its own path to the same end, with an explicit recipient list
 * and separate contexts. setOutboxSubmission must have been called before, or mails are saved but
 * not queued. That submission function is shared state, guarded by a mutex.
 */
#include "activesync/services/SendCalendarNotificationMail.h"

#include "calendar/AttendeeItem.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingResponseMessage.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QRegularExpression>
#include <mutex>

using namespace Qt::StringLiterals;

namespace SendCalendarNotificationMail {

namespace {

constexpr CalendarOperationParam kNewMeeting{1, 5};
constexpr CalendarOperationParam kUpdatedMeeting{1, 4};
constexpr CalendarOperationParam kCancelledMeeting{2, -1};

std::mutex& outboxSubmissionMutex() {
    static std::mutex mutex;
    return mutex;
}

// Allocated once and not freed, so the function stays usable while other statics are destroyed at
// exit. Access it only with outboxSubmissionMutex() held.
OutboxSubmission& outboxSubmissionSlot() {
    static auto* slot = new OutboxSubmission();
    return *slot;
}

void queueMessageForDelivery(const store::ManagedObjectID& message) {
    OutboxSubmission submission;
    {
        // The function is copied under the lock and called after its release, so a submission may
        // itself call setOutboxSubmission() without deadlock, and a slow one does not hold up
        // other threads.
        std::lock_guard lock(outboxSubmissionMutex());
        submission = outboxSubmissionSlot();
    }
    if (!submission) {
        TVN_LOG(TVNLOG_ERROR, u"No outbox service to queue the meeting mail %@", message.uriRepresentation());
        return;
    }
    submission(message);
}

// New To rows for an exact recipient list.
std::vector<std::shared_ptr<MessageEmailAddress>> addressRows(const QList<MeetingMailRecipient>& recipients,
                                                              const store::ManagedObjectContextPtr& context) {
    // A recipient for whom no row can be created is left out, so the result may be shorter than
    // the list, or empty.
    std::vector<std::shared_ptr<MessageEmailAddress>> rows;
    for (const auto& recipient : recipients) {
        if (auto row = MessageEmailAddress::createWithContext(context, recipient.emailAddress,
                                                              recipient.displayName))
            rows.push_back(row);
    }
    return rows;
}

// False also for a null account and for a version that does not parse as a number, so those are
// handled like newer protocols. "14.1" gives true, "16.0" and an empty string give false.
bool isAtMostProtocol141(const std::shared_ptr<TKExchangeAccount>& account) {
    bool ok = false;
    const double version = account ? account->easVersion().toDouble(&ok) : 0.0;
    return ok && version <= 14.1;
}

} // namespace

void setOutboxSubmission(OutboxSubmission submission) {
    std::lock_guard lock(outboxSubmissionMutex());
    outboxSubmissionSlot() = std::move(submission);
}

// Finds the first METHOD line, with LF or CRLF endings, and upper-cases its value:
// "BEGIN:VCALENDAR\r\nMETHOD:request\r\n" gives REQUEST. The name must start its line, so
// X-METHOD:A does not match. Without a match the result is empty and postMessage falls back to
// REPLY.
QString methodOfCalendarText(const QString& icsFileString) {
    static const QRegularExpression method(u"(?:^|\\n)METHOD:([A-Za-z-]+)\\r?(?:\\n|$)"_s);
    const auto match = method.match(icsFileString);
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

void postNotificationEmailForAddedMeeting(const std::shared_ptr<CalendarItem>& item,
                                          const store::ManagedObjectContextPtr& context) {
    if (!item || item->attendees().empty())
        return;
    TVN_LOG(TVNLOG_INFO, u"Sending new meeting notification for calendarItem with Id %@", item->itemId());
    const auto message = messageItemForCalendarOperation(kNewMeeting, item, context);
    const QString text = ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(
        *item, kNewMeeting, std::nullopt);
    postMessage(message, text, context);
}

// `instanceId` reaches only the calendar text; the mail's subject and recipients do not depend on
// it.
void postNotificationEmailForEditedMeeting(const std::shared_ptr<CalendarItem>& item,
                                           std::optional<fnd::Date> instanceId,
                                           const store::ManagedObjectContextPtr& context) {
    if (!item || item->attendees().empty())
        return;
    TVN_LOG(TVNLOG_INFO, u"Sending update notification for calendarItem with Id %@", item->itemId());
    const auto message = messageItemForCalendarOperation(kUpdatedMeeting, item, context);
    const QString text = ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(
        *item, kUpdatedMeeting, instanceId);
    postMessage(message, text, context);
}

// Checks the mail's recipients rather than the item's attendees, because the mail may be one
// prepared beforehand with its own list.
void postNotificationEmailForCancelledMeeting(const std::shared_ptr<CalendarItem>& item,
                                              std::optional<fnd::Date> instanceId,
                                              const store::ManagedObjectContextPtr& context) {
    if (!item)
        return;
    TVN_LOG(TVNLOG_INFO, u"Sending cancel notification for calendarItem with Id %@", item->itemId());
    const auto message = messageItemForCalendarOperation(kCancelledMeeting, item, context);
    if (!message || message->uniqueRecipients().empty())
        return;
    QString text;
    // The calendar text is made only for protocol versions up to 14.1. Above that `text` stays
    // empty and postMessage sends the mail without an attachment.
    if (isAtMostProtocol141(item->exchangeAccount())) {
        // The text must name the mail's recipients as attendees, and these may differ from the
        // item's. The swap is done on a copy in a context of its own that is not saved, so the
        // stored item keeps its attendees.
        const auto workerContext = ManagedObjectContextUtils::createContext();
        if (const auto copy = copyCalendarItemWithRecipientsFromMessage(*item, *message, workerContext)) {
            copy->setImportance(message->importance());
            text = ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(
                *copy, kCancelledMeeting, instanceId);
        }
    }
    postMessage(message, text, context);
}

// Attach, save, queue, in this order. The attachment has to be part of the save, and only an
// object ID is queued, so the mail must be in the store before the outbox looks it up. After a
// failed save the mail is not queued. `message` has to belong to `context`, since that is the
// context saved.
void postMessage(const std::shared_ptr<MessageItem>& message, const QString& icsFileString,
                 const store::ManagedObjectContextPtr& context) {
    if (!message || !context)
        return;
    if (!icsFileString.isEmpty()) {
        const QString method = methodOfCalendarText(icsFileString);
        if (auto attachment = FileAttachment::createIcsFileAttachmentWithFileContent(
                icsFileString, message->exchangeAccount(), context, method.isEmpty() ? u"REPLY"_s : method))
            message->addFileAttachmentsObject(attachment);
    }
    const auto saved = context->save();
    if (!saved.ok()) {
        StoreLog::logSaveFailure(saved.error());
        return;
    }
    queueMessageForDelivery(message->objectID());
}

// Uses two new contexts besides the item's: one holds an altered copy of the item and is dropped
// unsaved, the other holds the mail and is saved by postMessage.
void postMeetingMailToRecipients(const CalendarItem& item, CalendarOperationParam param,
                                 const QList<MeetingMailRecipient>& recipients) {
    if (recipients.isEmpty())
        return;
    // The item as the calendar text describes it: its current values, these attendees.
    const auto copyContext = ManagedObjectContextUtils::createContext();
    const auto copy = item.copyInManagedObjectContext(copyContext);
    if (!copy)
        return;
    const auto oldAttendees = copy->ownAttendees();
    copy->setAttendees({});
    for (const auto& attendee : oldAttendees)
        copyContext->deleteObject(attendee);
    for (const auto& recipient : recipients) {
        if (auto row = AttendeeItem::createWithAddress(recipient.emailAddress, recipient.displayName,
                                                       recipient.attendeeType, 0, copyContext))
            row->setCalendarItem(copy);
    }
    const bool cancel = param.method == kCancelledMeeting.method;
    // Same version rule as in postNotificationEmailForCancelledMeeting. New and updated meetings
    // get the text whatever the version; a cancellation on 16.0 gets none.
    const QString text = cancel && !isAtMostProtocol141(copy->exchangeAccount())
                             ? QString()
                             : ICSWriter::icsContentsForCalendarItemWithCalendarOperationParamInstanceId(
                                   *copy, param, item.instanceIdAsDate());
    // The mail in a context of its own, so that nothing of the edit is saved with it.
    const auto mailContext = ManagedObjectContextUtils::createContext();
    const auto message = MessageItem::insertInManagedObjectContext(mailContext);
    if (!message)
        return;
    // The account is looked up again by ID so that the mail refers to the row in its own context
    // rather than the item's.
    if (const auto account = item.exchangeAccount())
        message->setExchangeAccount(TKExchangeAccount::findWithAccountId(account->accountId(), mailContext));
    message->setEmailClassification(item.classificationHeader());
    if (const auto notes = item.meetingNotes()) {
        auto body = BodyItem::insertInManagedObjectContext(mailContext);
        body->setBodyFromBodyItem(*notes);
        message->setItemBody(body);
    }
    if (cancel) {
        message->setMeetingResponseTypeValue(6);
        message->setSubject(fnd::format(u"%@ %@", fnd::localized(u"Canceled:"_s), item.subject()));
    } else {
        message->setSubject(item.subject());
    }
    message->setToRecipients(addressRows(recipients, mailContext));
    postMessage(message, text, mailContext);
}

// The mail is inserted in the context the item lives in, not one given by the caller, so whoever
// saves it has to save that context. Null when the item is null or has no context.
std::shared_ptr<MessageItem> defaultMessageItemForCalendarItem(const std::shared_ptr<CalendarItem>& item) {
    const auto context = item ? item->managedObjectContext() : nullptr;
    auto message = context ? MessageItem::insertInManagedObjectContext(context) : nullptr;
    if (!message)
        return nullptr;
    auto body = BodyItem::insertInManagedObjectContext(context);
    if (body) {
        if (const auto notes = item->meetingNotes())
            body->setBodyFromBodyItem(*notes);
        message->setItemBody(body);
    }
    message->setExchangeAccount(item->exchangeAccount());
    message->setEmailClassification(item->classificationHeader());
    return message;
}

// Accepts methods -1 to 3; others give null. 0 answers the organizer, 1 and 2 take the recipients
// from the item, and -1 and 3 fall to the default case, which logs an error yet still returns a
// mail to the organizer. So 4 yields no mail, while 3 yields one.
std::shared_ptr<MessageItem> messageItemForCalendarOperation(CalendarOperationParam param,
                                                             const std::shared_ptr<CalendarItem>& item,
                                                             const store::ManagedObjectContextPtr& context) {
    if (!item || param.method < -1 || param.method > 3)
        return nullptr;
    const QString subject = item->subject();
    // Without an organizer the row is requested with empty strings; when none comes back, the To
    // list is not set.
    const auto organizerOnly = [&](const std::shared_ptr<MessageItem>& message) {
        const auto organizer = item->organizer();
        if (auto row = MessageEmailAddress::createWithContext(
                context, organizer ? organizer->emailAddress() : QString(),
                organizer ? organizer->displayName() : QString()))
            message->setToRecipients({row});
    };
    switch (param.method) {
    case 0: {
        auto message = defaultMessageItemForCalendarItem(item);
        if (!message)
            return nullptr;
        // Within this function `detail` matters only here: it is the response that determines both
        // the subject and the stored response status.
        message->setSubject(MeetingResponseMessage::subjectForResponse(param.detail, subject));
        message->inferAndUpdateMeetingResponseStatusFromMeetingResponseStatus(param.detail);
        organizerOnly(message);
        return message;
    }
    case 1: {
        auto message = defaultMessageItemForCalendarItem(item);
        if (!message)
            return nullptr;
        message->setSubject(subject);
        message->populateToRecipientsFromCalendarItem(item->objectID());
        return message;
    }
    case 2: {
        // A prepared mail is returned as it is: its subject, recipients and response type are not
        // overwritten.
        if (auto prepared = item->associatedMessageItemForDelete())
            return prepared;
        auto message = defaultMessageItemForCalendarItem(item);
        if (!message)
            return nullptr;
        message->setMeetingResponseTypeValue(6);
        message->setSubject(fnd::format(u"%@ %@", fnd::localized(u"Canceled:"_s), subject));
        message->populateToRecipientsFromCalendarItem(item->objectID());
        return message;
    }
    default: {
        TVN_LOG(TVNLOG_ERROR,
                u"Generating message for calendar response method %ld - this should not be called for this "
                u"type of "
                u"response",
                static_cast<long>(param.method));
        auto message = defaultMessageItemForCalendarItem(item);
        if (!message)
            return nullptr;
        message->setSubject(subject);
        organizerOnly(message);
        return message;
    }
    }
}

// Each address gets one kind, tested To first: one found in both lists becomes To, one in neither
// becomes Other.
std::vector<std::shared_ptr<AttendeeItem>>
uniqueAttendeesFromMessageItem(const MessageItem& message, const store::ManagedObjectContextPtr& context) {
    std::vector<std::shared_ptr<AttendeeItem>> attendees;
    const auto to = message.toRecipients();
    const auto cc = message.ccRecipients();
    const auto isIn = [](const auto& list, const auto& address) {
        return std::find(list.begin(), list.end(), address) != list.end();
    };
    for (const auto& address : message.uniqueRecipients()) {
        const auto kind = isIn(to, address)   ? AttendeeItem::To
                          : isIn(cc, address) ? AttendeeItem::Cc
                                              : AttendeeItem::Other;
        if (auto attendee = AttendeeItem::attendeeItemFromMessageEmailAddress(*address, kind, context))
            attendees.push_back(attendee);
    }
    return attendees;
}

// Clears the copied attendees and rebuilds them from the message, linking each through
// setCalendarItem. Deletions and new rows stay pending in `context`, as nothing is saved here.
std::shared_ptr<CalendarItem>
copyCalendarItemWithRecipientsFromMessage(const CalendarItem& item, const MessageItem& message,
                                          const store::ManagedObjectContextPtr& context) {
    auto copy = item.copyInManagedObjectContext(context);
    if (!copy)
        return nullptr;
    const auto oldAttendees = copy->ownAttendees();
    copy->setAttendees({});
    for (const auto& attendee : oldAttendees)
        context->deleteObject(attendee);
    for (const auto& attendee : uniqueAttendeesFromMessageItem(message, context))
        attendee->setCalendarItem(copy);
    return copy;
}

} // namespace SendCalendarNotificationMail

// The qualified call is needed: inside this member the bare name would find the member itself and
// recurse without end. The same holds for the forwarders below.
void SendCalendarNotificationMails::postNotificationEmailForAddedMeeting(
    const std::shared_ptr<CalendarItem>& item, const store::ManagedObjectContextPtr& context) {
    SendCalendarNotificationMail::postNotificationEmailForAddedMeeting(item, context);
}

void SendCalendarNotificationMails::postNotificationEmailForEditedMeeting(
    const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
    const store::ManagedObjectContextPtr& context) {
    SendCalendarNotificationMail::postNotificationEmailForEditedMeeting(item, instanceId, context);
}

void SendCalendarNotificationMails::postNotificationEmailForCancelledMeeting(
    const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
    const store::ManagedObjectContextPtr& context) {
    SendCalendarNotificationMail::postNotificationEmailForCancelledMeeting(item, instanceId, context);
}

void SendCalendarNotificationMails::postMeetingMailToRecipients(
    const CalendarItem& item, CalendarOperationParam param, const QList<MeetingMailRecipient>& recipients) {
    SendCalendarNotificationMail::postMeetingMailToRecipients(item, param, recipients);
}
