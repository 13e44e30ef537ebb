// What a new-mail notification says and carries, in the three styles the lock-screen policy allows,
// and the categories of the mail notifications.
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/MeetingLocation.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "management/bridge/ZulManager.h"
#include "notifications/mail/LocalNotificationIdentifiers.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/store/Predicate.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

#include <QtCore/QFileInfo>

using namespace Qt::StringLiterals;

namespace {

namespace ids = LocalNotificationIdentifiers;

// Outside the basic plane, so each of the two pictographs takes a surrogate pair: with its leading
// space the string is three QChars long.
const QString kCalendarSign = u" \U0001F4C5"_s;
const QString kPaperclipSign = u" \U0001F4CE"_s;
const QString kBullet = u"\u2022"_s;

// Finds the meeting data of an invitation by a fetch on the message's own context, following the
// relationship from the request to the message. Gives null when the message has no context or no
// request points to it. Nothing is cached: the full-information path for an invitation fetches
// twice, once for the sender's name and once for date and place.
std::shared_ptr<EmailMeetingRequestItem> meetingRequestOf(const MessageItem& message) {
    const auto context = message.managedObjectContext();
    if (!context)
        return nullptr;
    auto request = store::FetchRequest::withEntityName(EmailMeetingRequestItem::entityName());
    // The predicate compares managed objects, so the const message is turned back into a shared
    // pointer to its base type. shared_from_this() needs a message that a shared_ptr already owns.
    request.predicate = store::key(_EmailMeetingRequestItemRelationships::messageItem) ==
                        std::const_pointer_cast<store::ManagedObject>(message.shared_from_this());
    return StoreLog::fetchFirst<EmailMeetingRequestItem>(context, request);
}

QString category(const char16_t* identifier) {
    return QString::fromUtf16(identifier);
}

// Background answers need no unlocked screen of the application; a managed application opens for
// them.
unsigned backgroundUnlessManaged() {
    // Authentication is asked for in both cases; a managed application only adds the foreground
    // flag. The value is worked out when a category is built, so a category made earlier keeps its
    // flags if the managed state changes later.
    return notify::ActionOptionAuthenticationRequired |
           (ZulManager::isAppManaged() ? notify::ActionOptionForeground : notify::ActionOptionNone);
}

} // namespace

// Takes the first usable name in a fixed order: organizer name, organizer, the message's own
// display text, then its from entry. An invitation whose request is not found, or names no
// organizer, falls through to the sender fields of an ordinary mail.
QString MailNotificationManager::notificationSenderNameForMessageItem(const MessageItem& message) {
    QString name;
    const auto meeting = message.isMeetingInvitation() ? meetingRequestOf(message) : nullptr;
    if (meeting && (!meeting->organizerName().isEmpty() || !meeting->organizer().isEmpty())) {
        name = !meeting->organizerName().isEmpty() ? meeting->organizerName() : meeting->organizer();
    } else if (!message.fromDisplayText().isEmpty()) {
        name = message.fromDisplayText();
    } else if (const auto from = message.from()) {
        // A display name that is set, even empty, is the answer.
        if (!from->displayName().isNull())
            name = from->displayName();
        else
            name = from->emailAddress();
    }
    // Reached with an empty name when there is no from entry, but also when its display name is
    // set and empty; the address is not tried in that second case.
    return name.isEmpty() ? fnd::localized(u"Unknown Sender"_s) : name;
}

bool MailNotificationManager::shouldShowAttachmentPaperclipForMessage(const MessageItem& message) {
    const auto attachments = message.nonInlineAttachments();
    if (attachments.empty())
        return false;
    // Comes before the meeting test, so an invitation with a calendar file and one more attachment
    // still shows the sign.
    if (attachments.size() >= 2)
        return true;
    const bool meetingMail =
        message.isMeetingInvitation() || message.isMeetingResponse() || message.isMeetingCancellation();
    // The lone calendar file of a meeting mail does not count as an attachment: "invite.ICS" gives
    // false there, while "agenda.pdf" gives true, as does "invite.ics" on an ordinary mail.
    // front() relies on the check for an empty list above.
    if (meetingMail &&
        QFileInfo(attachments.front()->displayName()).suffix().compare(u"ics"_s, Qt::CaseInsensitive) == 0)
        return false;
    return true;
}

// Answers false when there is nothing to compare: no account, no VIP contacts or no sender
// address. The per-message path and the count-only summary both use it when the account's setting
// is 1.
bool MailNotificationManager::isMessageVipBasedOnEmailAddresses(const MessageItem& message) {
    const auto account = message.exchangeAccount();
    if (!account)
        return false;
    const auto vips = ManagedVIPContact::allVIPContactsForAccount(account);
    if (!vips || vips->empty())
        return false;
    const auto from = message.from();
    const QString address = from ? from->emailAddress().trimmed() : QString();
    // Must precede the loop: an empty address would equal a contact's empty address field, and a
    // mail without a sender would pass as VIP.
    if (address.isEmpty())
        return false;
    // The brackets tie the search to a complete address; without them a short address would also
    // be found at the end of a longer one.
    const QString bracketed = u"<"_s + address + u">"_s;
    for (const auto& vip : *vips) {
        const auto contact = vip->contact();
        if (!contact)
            continue;
        for (const QString& field :
             {contact->email1Address(), contact->email2Address(), contact->email3Address()}) {
            // Stored as "Name <address>" or as the bare address.
            if (field.contains(bracketed, Qt::CaseInsensitive) ||
                field.trimmed().compare(address, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// The formatter is built anew on each call, so a changed time zone or locale shows in the next
// notification.
QString MailNotificationManager::notificationDateFormatted(fnd::Date date) {
    fnd::DateFormatter formatter;
    formatter.setTimeZone(fnd::TimeZone::localTimeZone());
    formatter.setLocale(fnd::Locale::current());
    formatter.setDateStyle(fnd::DateFormatter::Style::Short);
    formatter.setTimeStyle(fnd::DateFormatter::Style::Short);
    return formatter.stringFromDate(date);
}

// Chooses between the styles by policy first and kind of message second. Each policy other than 1
// ends in full information, so callers must have ruled out policies 2 and 3, as
// didSaveManagedObjectContext does.
TKLocalNotification
MailNotificationManager::localNotificationForMessage(const MessageItem& message,
                                                     const std::optional<QString>& soundName) {
    const int policy = StringLockScreenNotificationPolicy::accountLockScreenNotificationPolicyType(
        ZulManager::lockScreenNotificationPolicy());
    // Has to be tested before the message kind, or an invitation under this policy would reveal
    // its subject, date and place.
    if (policy == 1)
        return senderNameOnlyLocalNotificationForMessage(message, soundName);
    if (message.isMeetingInvitation())
        return fullInformationNotificationForMeetingRequestMessage(message, soundName);
    return fullInformationNotificationForMessage(message, soundName);
}

TKLocalNotification
MailNotificationManager::fullInformationNotificationForMessage(const MessageItem& message,
                                                               const std::optional<QString>& soundName) {
    QString sender = notificationSenderNameForMessageItem(message);
    if (shouldShowAttachmentPaperclipForMessage(message))
        sender += u" "_s + kPaperclipSign;
    // Trimming first makes a subject of blanks count as empty, so it gets the placeholder; the
    // same holds for the preview.
    const QString subject = message.subject().trimmed();
    const QString preview = message.bodyPreview().trimmed();
    return TKLocalNotification(sender, subject.isEmpty() ? fnd::localized(u"No Subject"_s) : subject,
                               preview.isEmpty() ? fnd::localized(u"This message has no content."_s)
                                                 : preview,
                               category(ids::kMailNotificationCategory), soundName, message.objectID());
}

TKLocalNotification MailNotificationManager::fullInformationNotificationForMeetingRequestMessage(
    const MessageItem& message, const std::optional<QString>& soundName) {
    const QString sender = notificationSenderNameForMessageItem(message) + u" "_s + kCalendarSign;
    const auto meeting = meetingRequestOf(message);
    QString date;
    QString location;
    if (meeting) {
        if (meeting->startTime())
            date = notificationDateFormatted(*meeting->startTime());
        if (const auto place = meeting->meetingLocation())
            location = place->displayName().trimmed();
    }
    QString body;
    // The place is shown only behind a date: with both, the line reads date, bullet, place; with
    // the date alone, just the date.
    if (!date.isEmpty())
        body = location.isEmpty() ? date : date + u" "_s + kBullet + u" "_s + location;
    const QString preview = message.bodyPreview().trimmed();
    if (!preview.isEmpty())
        body += u"\n"_s + preview;
    if (body.isEmpty())
        body = fnd::localized(u"This message has no content."_s);
    const QString subject = message.subject().trimmed();
    return TKLocalNotification(sender, subject.isEmpty() ? fnd::localized(u"No Subject"_s) : subject, body,
                               category(ids::kMailMeetingNotificationCategory), soundName,
                               message.objectID());
}

// Subject and preview stay out of the text, but category and object id are those of the full
// style. The actions therefore remain the same, and the clean-up can still find the message.
TKLocalNotification
MailNotificationManager::senderNameOnlyLocalNotificationForMessage(const MessageItem& message,
                                                                   const std::optional<QString>& soundName) {
    const QString sender = notificationSenderNameForMessageItem(message);
    if (message.isMeetingInvitation())
        return TKLocalNotification(
            sender, {}, kCalendarSign + u" "_s + fnd::localized(u"New Meeting Invitation"_s),
            category(ids::kMailMeetingNotificationCategory), soundName, message.objectID());
    return TKLocalNotification(sender, {}, fnd::localized(u"New Message"_s),
                               category(ids::kMailNotificationCategory), soundName, message.objectID());
}

// Only the presence of the key marks a summary; the classification does not read the value.
QVariantMap MailNotificationManager::countOnlyUserInfoDictionary() {
    return {{QString::fromUtf16(ids::kCountOnlyMessageAndInvitationKey), true}};
}

// Counts what the per-message path would have announced, split into mails and invitations, and
// builds one text. One mail and three invitations give "1 New Message", a line break and "3 New
// Meeting Invitations" before localization. Without a folder, or with both counts at zero, there
// is no notification.
std::optional<TKLocalNotification> MailNotificationManager::countOnlyNotificationForUnreadMessagesForFolder(
    const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return std::nullopt;
    const auto account = folder->exchangeAccount();
    // A missing account or an unset setting counts as 0, all mail.
    const qint32 setting = account ? account->showEmailNotificationSettings().value_or(0) : 0;
    quint64 messages = 0;
    quint64 invitations = 0;
    for (const auto& message : folder->inverseMessageItem()) {
        // A message whose read state is unknown is left out, as in unreadMessagesForFolder; the
        // two must agree on what unread means.
        if (!message->isRead().has_value() || *message->isRead())
            continue;
        const bool counts = setting == 0 || (setting == 1 && isMessageVipBasedOnEmailAddresses(*message));
        if (!counts)
            continue;
        if (message->itemClass() == u"IPM.Schedule.Meeting.Request"_s)
            ++invitations;
        else
            ++messages;
    }
    QString text;
    if (messages == 1)
        text = fnd::localized(u"1 New Message"_s);
    else if (messages > 1)
        text = QString::number(messages) + u" "_s + fnd::localized(u"New Messages"_s);
    else if (invitations == 0)
        return std::nullopt;
    // The text is still empty when there are only invitations, so the break is added only between
    // two parts.
    if (messages > 0 && invitations > 0)
        text += u"\n"_s;
    if (invitations == 1)
        text += fnd::localized(u"1 New Meeting Invitation"_s);
    else if (invitations > 1)
        text += QString::number(invitations) + u" "_s + fnd::localized(u"New Meeting Invitations"_s);
    // Runs on the finished text so that the digits of both lines are converted together.
    if (LocaleUtils::isArabic())
        text = StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(text);
    std::optional<QString> sound;
    if (account && !account->emailNotificationSoundName().isEmpty())
        sound = account->emailNotificationSoundName();
    return TKLocalNotification(text, sound, countOnlyUserInfoDictionary());
}

// The identifier must be the one the content functions put on a mail notification, since it links
// the notification to these actions. Reply opens the application whether it is managed or not;
// Delete does so only when it is.
notify::NotificationCategory MailNotificationManager::mailNotificationCategory() {
    notify::NotificationCategory made;
    made.identifier = category(ids::kMailNotificationCategory);
    made.actions = {
        {QString::fromUtf16(ids::kMailActionDelete),
         fnd::localized(u"Delete"_s),
         backgroundUnlessManaged() | notify::ActionOptionDestructive,
         false,
         {}},
        {QString::fromUtf16(ids::kMailActionReply),
         fnd::localized(u"Reply"_s),
         notify::ActionOptionAuthenticationRequired | notify::ActionOptionForeground,
         false,
         {}},
    };
    return made;
}

// Counterpart for invitations, used by both the full and the sender-only style. Neither answer
// opens the application unless it is managed.
notify::NotificationCategory MailNotificationManager::mailMeetingNotificationCategory() {
    notify::NotificationCategory made;
    made.identifier = category(ids::kMailMeetingNotificationCategory);
    made.actions = {
        {QString::fromUtf16(ids::kMeetingActionDecline),
         fnd::localized(u"Decline"_s),
         backgroundUnlessManaged() | notify::ActionOptionDestructive,
         false,
         {}},
        {QString::fromUtf16(ids::kMeetingActionAccept),
         fnd::localized(u"Accept"_s),
         backgroundUnlessManaged(),
         false,
         {}},
    };
    return made;
}
