/*
 * Turns a meeting request mail into a calendar item, and calendar items into mails: replies,
 * forwards, cancellations and running-late notices. The reply variants share one builder, and
 * cancellations and running-late notices start from a finished reply and adjust it. The builders
 * insert their rows into a context without saving it and return null when no message can be
 * created. sendUpdateToAll() takes another path: it compares the current attendees with those last
 * saved and posts mails according to the difference, so it has to run before the item is saved.
 */
#include "calendar/CalendarItem.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mime/EmailClassificationsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

// Returns null when the context holds no meeting request for the message. The new item stays in
// the context unsaved, so a caller that only wants to show it has to discard it.
CalendarItemPtr
CalendarItem::calendarItemFromMessageItemManagedObjectContext(const MessageItem& message,
                                                              const store::ManagedObjectContextPtr& context) {
    if (!context)
        return nullptr;
    auto request = store::FetchRequest::withEntityName(EmailMeetingRequestItem::entityName());
    // The predicate takes a non-const object pointer while the message is const, hence the cast;
    // the message is only compared, not changed.
    request.predicate = store::key(_EmailMeetingRequestItemRelationships::messageItem) ==
                        std::const_pointer_cast<store::ManagedObject>(message.shared_from_this());
    const auto meeting = StoreLog::fetchFirst<EmailMeetingRequestItem>(context, request);
    if (!meeting)
        return nullptr;
    auto item = insertInManagedObjectContext(context);
    if (!item)
        return nullptr;
    item->setStart(meeting->startTime());
    item->setEnd(meeting->endTime());
    item->setIsAllDayEvent(meeting->allDayEventValue());
    item->setTimeZoneStringFromActiveSync(meeting->timeZone());
    const auto location = meeting->meetingLocation();
    // The display name of the structured location is preferred, and the plain location text is the
    // fallback when it is missing or empty. If both are empty, no MeetingLocation row is created
    // below.
    const QString locationText =
        location && !location->displayName().isEmpty() ? location->displayName() : meeting->location();
    item->setLocation(locationText);
    if (!locationText.isEmpty())
        item->setMeetingLocation(
            MeetingLocation::createMeetingLocationFromLocationString(locationText, context));
    item->setSubject(message.subject());
    // An address or a name alone is enough to use the organizer given in the request. Otherwise
    // the mail's from address is cloned, or its sender if there is no from, so the item gets an
    // address row separate from the message's.
    if (!meeting->organizer().isEmpty() || !meeting->organizerName().isEmpty()) {
        item->setOrganizer(MessageEmailAddress::createWithEmailAddress(meeting->organizer(),
                                                                       meeting->organizerName(), context));
    } else if (const auto from = message.from() ? message.from() : message.sender()) {
        item->setOrganizer(MessageEmailAddress::createCloneFromOther(*from, context));
    }
    item->setSensitivity(QString::number(meeting->sensitivityValue()));
    // Each recipient becomes an attendee, attached by setting the item on the attendee's side.
    // Someone listed under both To and Cc gets two attendees, since the two loops do not compare
    // addresses.
    for (const auto& address : message.toRecipients()) {
        if (auto row = AttendeeItem::attendeeItemFromMessageEmailAddress(*address, AttendeeItem::To, context))
            row->setCalendarItem(item);
    }
    for (const auto& address : message.ccRecipients()) {
        if (auto row = AttendeeItem::attendeeItemFromMessageEmailAddress(*address, AttendeeItem::Cc, context))
            row->setCalendarItem(item);
    }
    item->setMeetingStatus(3); // a meeting the user was invited to
    // The numbers here and in the next statement are used only when the request or the message has
    // no value of its own.
    item->setBusyStatus(meeting->busyStatus() ? meeting->busyStatus() : std::optional<qint32>(2));
    item->setResponseType(message.meetingResponseType() ? message.meetingResponseType()
                                                        : std::optional<qint32>(5));
    if (const auto body = message.itemBody())
        item->setMeetingNotes(body->copyInContext(context));
    // The item takes over the id, folder and account of the mail, so lookups by item id and folder
    // find it under the mail's values.
    item->setItemId(message.itemId());
    item->setFolder(message.parentFolder());
    item->setExchangeAccount(message.exchangeAccount());
    item->setUid(meeting->uId());
    item->setIsResponseRequested(meeting->responseRequested());
    // A request for one meeting of a series carries a recurrence id, which makes this item an
    // occurrence for the fetches that test instanceIdAsDate. Without one it counts as a series or
    // single event.
    item->setInstanceIdAsDate(meeting->recurrenceId());
    return item;
}

// ---- the mails of an event ----

namespace {

// "<prefix> <subject>" with the subject trimmed.
QString prefixedCalendarSubject(const QString& prefixKey, const QString& subject) {
    // The prefix is localized and the trimming keeps the gap to one space: "Canceled:" with "
    // Budget " gives "Canceled: Budget" where the prefix is not translated.
    return fnd::format(u"%@ %@", fnd::localized(prefixKey), subject.trimmed());
}

// Converts to the computer's local time zone. A missing date gives empty text, and replyBodyHtml()
// then drops the whole line.
QString calendarMailDate(std::optional<fnd::Date> date) {
    if (!date)
        return {};
    return date->toQDateTime().toLocalTime().toString(u"dddd, MMMM d, yyyy h:mm AP"_s);
}

// Creates new address rows for a mail instead of reusing those of the attendees. Addresses are
// compared in lower case, so two spellings that differ only in case give one row, with the display
// name of the first. The rows are already in the context, so a caller that does not use one has to
// delete it.
std::vector<MessageEmailAddressPtr> attendeeAddressRows(const CalendarItem& item,
                                                        const store::ManagedObjectContextPtr& context) {
    std::vector<MessageEmailAddressPtr> rows;
    QStringList seen;
    for (const auto& attendee : item.attendees()) {
        const auto address = attendee->emailAddress();
        if (!address || address->emailAddress().isEmpty() || seen.contains(address->emailAddress().toLower()))
            continue;
        seen.append(address->emailAddress().toLower());
        if (auto row = MessageEmailAddress::createWithContext(context, address->emailAddress(),
                                                              address->displayName()))
            rows.push_back(row);
    }
    return rows;
}

// Null when the organizer has no address, even if a name is known, because a mail cannot be sent
// to a name alone.
MessageEmailAddressPtr organizerAddressRow(const CalendarItem& item,
                                           const store::ManagedObjectContextPtr& context) {
    const auto organizer = item.organizer();
    if (!organizer || organizer->emailAddress().isEmpty())
        return nullptr;
    return MessageEmailAddress::createWithContext(context, organizer->emailAddress(),
                                                  organizer->displayName());
}

// A new message of the item's account and classification.
MessageItemPtr newCalendarMessage(const CalendarItem& item) {
    const auto context = item.managedObjectContext();
    // An item that belongs to no context cannot hold a new message, so the result is null and each
    // builder passes that on.
    auto message = context ? MessageItem::insertInManagedObjectContext(context) : nullptr;
    if (!message)
        return nullptr;
    message->setExchangeAccount(item.exchangeAccount());
    message->setEmailClassification(item.classificationHeader());
    return message;
}

// The notes as HTML.
QString meetingNotesHtml(const CalendarItem& item) {
    const auto notes = item.meetingNotes();
    return notes ? notes->bodyAsHtml() : QString();
}

// The account's signature above the quoted header of the event and its notes.
QString replyBodyHtml(const CalendarItem& item) {
    QString html;
    // The order matters: the text is escaped first and the line breaks are turned into tags
    // afterwards. The other way round, the tags would be escaped too and show up as text.
    if (const auto account = item.exchangeAccount(); account && !account->signature().isEmpty())
        html += account->signature().toHtmlEscaped().replace(u'\n', u"<br>"_s);
    html += u"<br><br><hr>"_s;
    // A header line with an empty value is left out together with its label. Label and value are
    // escaped, so angle brackets in a subject or name appear as typed.
    const auto line = [&html](const QString& key, const QString& value) {
        if (!value.isEmpty())
            html += u"<b>"_s + fnd::localized(key).toHtmlEscaped() + u"</b> "_s + value.toHtmlEscaped() +
                    u"<br>"_s;
    };
    line(u"From:"_s, item.organizer() ? item.organizer()->nameOrAddress() : QString());
    QStringList names;
    for (const auto& attendee : item.attendees()) {
        if (const auto address = attendee->emailAddress())
            names.append(address->nameOrAddress());
    }
    line(u"To:"_s, names.join(u"; "_s));
    line(u"Subject:"_s, item.subject());
    line(u"When:"_s, calendarMailDate(item.start()));
    line(u"Where:"_s, item.meetingLocation() ? item.meetingLocation()->displayName() : item.location());
    html += u"<br>"_s + meetingNotesHtml(item);
    return html;
}

// The two flags choose the recipients; subject and body are the same for every combination. The
// list can end up empty, for instance when the user is the only attendee, and the message is still
// returned.
MessageItemPtr replyMessage(CalendarItem& item, bool toOrganizer, bool toAttendees) {
    auto message = newCalendarMessage(item);
    if (!message)
        return nullptr;
    const auto context = message->managedObjectContext();
    message->setSubject(item.subject());
    std::vector<MessageEmailAddressPtr> to;
    if (toOrganizer) {
        if (auto organizer = organizerAddressRow(item, context))
            to.push_back(organizer);
    }
    if (toAttendees) {
        const auto account = item.exchangeAccount();
        // Lower-cased once here because the loop compares it with each attendee's lower-cased
        // address.
        const QString organizerAddress =
            item.organizer() ? item.organizer()->emailAddress().toLower() : QString();
        for (auto& row : attendeeAddressRows(item, context)) {
            // The user does not write to themself, nor twice to the organiser.
            const QString address = row->emailAddress();
            if ((account && account->isAssociatedWithSMTPAddress(address)) ||
                (toOrganizer && address.toLower() == organizerAddress)) {
                // attendeeAddressRows() has already inserted this row, so skipping it is not
                // enough: it would stay in the context without a message and be stored with the
                // next save.
                context->deleteObject(row);
                continue;
            }
            to.push_back(row);
        }
    }
    message->setToRecipients(to);
    message->setItemBody(BodyItem::createFromHtml(replyBodyHtml(item), context));
    return message;
}

// The item's current attendees as mail recipients.
QList<MeetingMailRecipient> recipientsOfAttendees(const std::vector<AttendeeItemPtr>& attendees,
                                                  bool skipDeleted) {
    // Attendees without an address are left out because there is nowhere to send the mail. A
    // missing attendee type is passed on as 1.
    QList<MeetingMailRecipient> recipients;
    for (const auto& attendee : attendees) {
        // Attendees removed since the last save can still be in the item's list as deleted
        // objects. The current list leaves them out, which is how sendUpdateToAll() sees that they
        // are gone.
        if (attendee && skipDeleted && attendee->isDeleted())
            continue;
        const auto address = attendee ? attendee->emailAddress() : nullptr;
        if (!address || address->emailAddress().isEmpty())
            continue;
        recipients.append(
            {address->emailAddress(), address->displayName(), attendee->attendeeType().value_or(1)});
    }
    return recipients;
}

// Only the address decides, without regard to case. An attendee whose display name has changed is
// therefore neither new nor removed.
bool containsRecipient(const QList<MeetingMailRecipient>& list, const MeetingMailRecipient& recipient) {
    for (const auto& entry : list) {
        if (entry.emailAddress.compare(recipient.emailAddress, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

MessageItemPtr CalendarItem::createReplyToOrganizerMessage() {
    return replyMessage(*this, true, false);
}

MessageItemPtr CalendarItem::createReplyToAttendeesMessage() {
    return replyMessage(*this, false, true);
}

MessageItemPtr CalendarItem::createReplyToOrganizerAndAttendeesMessage() {
    return replyMessage(*this, true, true);
}

// Built separately from the replies: the message is laid out like the original invitation, with
// the organizer as sender, the attendees as recipients and the event's start as its received time.
// The notes become the body without signature or quoted header.
MessageItemPtr CalendarItem::createForwardMessage() {
    auto message = newCalendarMessage(*this);
    if (!message)
        return nullptr;
    const auto context = message->managedObjectContext();
    message->setItemId(itemId());
    message->setParentFolder(folder());
    message->setSubject(subject());
    message->setDateTimeReceived(start());
    if (const auto notes = meetingNotes()) {
        // The message gets a body row of its own, filled from the notes, so the notes stay
        // attached to the event.
        auto body = BodyItem::insertInManagedObjectContext(context);
        body->setBodyFromBodyItem(*notes);
        message->setItemBody(body);
    }
    message->setMeetingResponseTypeValue(5);
    message->setFrom(organizerAddressRow(*this, context));
    message->setToRecipients(attendeeAddressRows(*this, context));
    return message;
}

// Starts from the reply to the attendees, so the user's own address is already left out and the
// body quotes the event. Attaching the message to the item also makes
// shouldSendMailForCancelledMeeting() return true from then on.
MessageItemPtr CalendarItem::createCancelMessageItem() {
    auto message = createReplyToAttendeesMessage();
    if (!message)
        return nullptr;
    message->setSubject(prefixedCalendarSubject(u"Canceled:"_s, subject()));
    message->setMeetingResponseTypeValue(6);
    // Both ways: the meeting's delete sends this mail, and the mail knows the meeting it cancels.
    setAssociatedMessageItemForDelete(message);
    message->setAssociatedCalendarItemToBeDeleted(std::static_pointer_cast<CalendarItem>(shared_from_this()));
    return message;
}

MessageItemPtr CalendarItem::createRunningLateMessage() {
    return createRunningLateMessageWithRunningLateText(
        fnd::localized(u"I am running late for this meeting."_s));
}

// An organizer writes to the attendees; anyone else writes to the organizer and the other
// attendees.
MessageItemPtr CalendarItem::createRunningLateMessageWithRunningLateText(const QString& text) {
    auto message = isSelfOrganizedMeeting() ? createReplyToAttendeesMessage()
                                            : createReplyToOrganizerAndAttendeesMessage();
    if (!message)
        return nullptr;
    message->setSubject(prefixedCalendarSubject(u"Running late:"_s, subject()));
    // The given text is plain and gets escaped, while the existing body is already HTML and is
    // placed below it as it is. A message without a body keeps only the new subject.
    if (const auto body = message->itemBody())
        body->setBodyAsHtmlWithContent(fnd::format(u"%@<br>%@", text.toHtmlEscaped(), body->body()));
    return message;
}

// Removed attendees get a cancellation. With toAll set, all current attendees get the update;
// otherwise only the newly added ones do.
void CalendarItem::sendUpdateToAll(bool toAll) {
    const auto context = managedObjectContext();
    const QList<MeetingMailRecipient> current = recipientsOfAttendees(attendees(), true);
    // The attendees of the last save, read from the store in a context of their own.
    QList<MeetingMailRecipient> before;
    // An item with a temporary id was never saved, so the earlier list stays empty and every
    // current attendee counts as added. The separate context is needed because this one already
    // holds the edited attendees.
    if (context && !objectID().isTemporaryID()) {
        const auto saved = ManagedObjectContextUtils::createContextWithPersistentStoreCoordinator(
            context->persistentStoreCoordinator());
        if (const auto stored =
                std::dynamic_pointer_cast<CalendarItem>(saved->existingObjectWithID(objectID())))
            before = recipientsOfAttendees(stored->attendees(), false);
    }
    // If A and B were saved and the item now has B and C, A is removed and C is added. A gets the
    // cancellation, and the update goes to C alone or, with toAll, to B and C.
    QList<MeetingMailRecipient> removed;
    for (const auto& recipient : before) {
        if (!containsRecipient(current, recipient))
            removed.append(recipient);
    }
    QList<MeetingMailRecipient> added;
    for (const auto& recipient : current) {
        if (!containsRecipient(before, recipient))
            added.append(recipient);
    }
    const auto mails = CalendarNotificationMails::shared();
    const CalendarOperationParam cancel{2, -1};
    const CalendarOperationParam update{1, 4};
    const auto account = exchangeAccount();
    // For this kind of server only cancellations to removed attendees are posted from here. The
    // branch comes before the check for reminder-only changes, so that check does not hold them
    // back.
    if (account && account->isLotusNotesServer()) {
        if (!removed.isEmpty())
            mails->postMeetingMailToRecipients(*this, cancel, removed);
        return;
    }
    // Reminder and busy status are the user's own settings, so a change to nothing else sends
    // neither cancellations nor updates.
    if (onlyReminderOrBusyStatusChanged())
        return;
    if (!removed.isEmpty())
        mails->postMeetingMailToRecipients(*this, cancel, removed);
    const auto& updated = toAll ? current : added;
    if (!updated.isEmpty())
        mails->postMeetingMailToRecipients(*this, update, updated);
}

// A header already chosen is kept. If there is no default classification the header stays empty,
// and appendClassificationToSubject() then adds nothing.
void CalendarItem::initializeClassificationHeader() {
    if (!classificationHeader().isEmpty())
        return;
    if (const auto classification = EmailClassificationsManager::sharedInstance().defaultClassification())
        setClassificationHeader(classification->header);
}

// While classifications are enabled, the editor shows the subject without its marking, so the user
// edits only the text.
QString CalendarItem::subjectForEditEvent() const {
    return EmailClassificationsManager::isEmailClassificationEnabled() ? subjectByRemovingClassification()
                                                                       : subject();
}

// Removes at most one marking, and only at the very end of the subject. With a known header
// "Internal", "Plan [internal]" becomes "Plan", since case is ignored, while "Plan [Draft]" stays
// whole if no classification has that header.
QString CalendarItem::subjectByRemovingClassification() const {
    QString text = subject();
    for (const auto& classification : EmailClassificationsManager::sharedInstance().emailClassifications()) {
        // An empty header would produce a marking of just a space and two brackets, and a subject
        // that happens to end that way would be cut.
        if (classification.header.isEmpty())
            continue;
        const QString marking = u" ["_s + classification.header + u']';
        if (text.endsWith(marking, Qt::CaseInsensitive))
            return text.chopped(marking.size());
    }
    return text;
}
