// What the mail model asks of the areas built on it: the rights-management licences of protected
// messages, S/MIME processing, the calendar side of meeting mail, VIP contacts and the outbox
// service. Each is a small interface whose default does nothing (no message is protected, no
// S/MIME engine, no meetings, no VIPs, no outbox service); the area that provides one installs it
// once at start-up with MailModelServices::set...().
//
// The calls run on the thread of the context of the objects passed.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalendarItem;
class EmailMeetingRequestParser;
class MessageItem;
class OutboxItem;
class RightsMgmtLic;

// The rights a licence of a protected message grants.
enum class MessageRight {
    Reply,
    ReplyAll,
    Forward,
    CopyContent, // extract
    ModifyRecipients,
    Export,
    SendToOtherApps, // programmatic access
};

class MessageRightsManagement {
public:
    virtual ~MessageRightsManagement() = default;
    // Drafts and Outbox: the message has a template; elsewhere it has a licence.
    virtual bool isIRMProtected(const MessageItem& message) const;
    // A protected message without a licence, or one whose licence grants the right.
    virtual bool licenseAllows(const MessageItem& message, MessageRight right) const;
    virtual bool hasMessageContentExpired(const MessageItem& message) const;
    // Stores the licence of a synced, fetched or found message (a null licence removes the old one).
    virtual void setLicense(MessageItem& message, const std::shared_ptr<RightsMgmtLic>& license);
    // Protected messages of any account whose licence has expired.
    virtual std::vector<std::shared_ptr<MessageItem>>
    contentExpiredMessages(const store::ManagedObjectContextPtr& context) const;
};

class MessageSMime {
public:
    virtual ~MessageSMime() = default;
    virtual bool isSigned(const MessageItem& message) const;
    // Decrypts and/or verifies the message's S/MIME body; the completion runs on the main queue.
    virtual void processMimeMessage(const std::shared_ptr<MessageItem>& message, bool verifyCertificates,
                                    std::function<void(bool succeeded)> completion);
    virtual void verifySMimeCertificateOnCompletion(const std::shared_ptr<MessageItem>& message,
                                                    std::function<void()> completion);
    // Stores the recipients' public certificates (address -> raw certificates) with an outbox item.
    virtual void addRecipientsPublicCertificates(OutboxItem& item,
                                                 const QMap<QString, QList<QByteArray>>& certificates);
};

class MessageCalendar {
public:
    virtual ~MessageCalendar() = default;
    // Stores the meeting request of a synced message.
    virtual void setMeetingRequest(MessageItem& message,
                                   const std::shared_ptr<EmailMeetingRequestParser>& request);
    // Removes what the calendar keeps for a meeting message being deleted (its stored request).
    virtual void messageWillBeDeleted(MessageItem& message);
    // The account's message carrying the meeting request of that UID and occurrence.
    virtual std::shared_ptr<MessageItem>
    findMessageItemNotifyingMeeting(const QString& uid, std::optional<fnd::Date> instanceId,
                                    const QString& accountId,
                                    const store::ManagedObjectContextPtr& context) const;
    // The meeting response mail (unsaved) in the context for a calendar item, which may live in
    // another context (an item made from an invitation mail is never saved); null without a
    // calendar or when no mail can be made.
    virtual std::shared_ptr<MessageItem>
    createMeetingResponseMessage(qint64 responseStatus, const std::shared_ptr<CalendarItem>& calendarItem,
                                 bool respondingToOccurrence, const store::ManagedObjectContextPtr& context);
    // Sets the To recipients of the message from the calendar item's attendees.
    virtual void populateToRecipientsFromCalendarItem(MessageItem& message,
                                                      const store::ManagedObjectID& calendarItem);
};

class MessageVip {
public:
    virtual ~MessageVip() = default;
    // Links a new or changed message to the VIP contact of its sender.
    virtual void messageDidChange(MessageItem& message);
};

class MessageOutboxService {
public:
    virtual ~MessageOutboxService() = default;
    // 2 while being sent, 1 when the last attempt failed with an error other than 16, else 0; nothing
    // when the service does not know the item. The default reads the outbox item: 1 or 0.
    virtual std::optional<qint64>
    outboxStateForOutboxItemWithObjectId(const store::ManagedObjectID& outboxItem,
                                         const store::ManagedObjectContextPtr& context);
    // The last send status when the last attempt failed; nothing otherwise.
    virtual std::optional<qint64>
    outboxErrorStateForItemWithObjectId(const store::ManagedObjectID& outboxItem,
                                        const store::ManagedObjectContextPtr& context);
    // Cancels and deletes the queued send of a message (on the service's own queue).
    virtual void deleteMessageWithObjectId(const store::ManagedObjectID& message);
    // Removes the written message file of an outbox item.
    virtual void removeFilePathForOutboxItemRelativePath(const QString& relativePath);
};

class MailModelServices {
public:
    static MessageRightsManagement& rightsManagement();
    static MessageSMime& sMime();
    static MessageCalendar& calendar();
    static MessageVip& vip();
    static MessageOutboxService& outbox();

    // A null service puts back the default.
    static void setRightsManagement(std::shared_ptr<MessageRightsManagement> service);
    static void setSMime(std::shared_ptr<MessageSMime> service);
    static void setCalendar(std::shared_ptr<MessageCalendar> service);
    static void setVip(std::shared_ptr<MessageVip> service);
    static void setOutbox(std::shared_ptr<MessageOutboxService> service);

    // Which services are installed (the others answer with the defaults).
    struct Installed {
        bool rightsManagement = false;
        bool sMime = false;
        bool calendar = false;
        bool vip = false;
        bool outbox = false;
    };
    static Installed installed();
};
