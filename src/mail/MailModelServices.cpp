/*
 * Keeps one slot for each of the five services the mail model calls, and holds the default
 * behaviour those services have when nothing is installed. A call such as
 * MailModelServices::sMime() goes to its slot, which picks the installed service or its own
 * built-in fallback under the slot's mutex. The caller therefore always gets a usable object and
 * needs no null check. Most defaults do nothing or give the answer of an ordinary message; the
 * outbox defaults read the stored outbox item instead.
 */
#include "mail/MailModelServices.h"

#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"

#include <mutex>

namespace {

// One service's place: the fallback is a plain instance of the interface class, so the class must
// stay constructible, with a body for every virtual method. The mutex guards only the choice and
// the exchange of the service, not the calls made on it.
template <typename Service> struct ServiceSlot {
    std::mutex mutex;
    std::shared_ptr<Service> installed;
    Service fallback;

    // The lock ends on return, so a service method may itself ask for a service without blocking
    // on this slot.
    Service& get() {
        const std::lock_guard lock(mutex);
        return installed ? *installed : fallback;
    }
    // A null pointer is stored like any other and makes get() fall back again.
    void set(std::shared_ptr<Service> service) {
        const std::lock_guard lock(mutex);
        installed = std::move(service);
    }
    bool isInstalled() {
        const std::lock_guard lock(mutex);
        return installed != nullptr;
    }
};

// Made on first use, which C++ guarantees happens once even with several threads, and never
// deleted. The slot thus still works while other static objects are being destroyed at exit. The
// four slots below follow the same pattern.
ServiceSlot<MessageRightsManagement>& rightsManagementSlot() {
    static auto* slot = new ServiceSlot<MessageRightsManagement>();
    return *slot;
}
ServiceSlot<MessageSMime>& sMimeSlot() {
    static auto* slot = new ServiceSlot<MessageSMime>();
    return *slot;
}
ServiceSlot<MessageCalendar>& calendarSlot() {
    static auto* slot = new ServiceSlot<MessageCalendar>();
    return *slot;
}
ServiceSlot<MessageVip>& vipSlot() {
    static auto* slot = new ServiceSlot<MessageVip>();
    return *slot;
}
ServiceSlot<MessageOutboxService>& outboxSlot() {
    static auto* slot = new ServiceSlot<MessageOutboxService>();
    return *slot;
}

// Null for a missing context, an invalid id, an object that is not found, or one that is not an
// OutboxItem, so callers have one case to test.
std::shared_ptr<OutboxItem> outboxItemWithId(const store::ManagedObjectID& id,
                                             const store::ManagedObjectContextPtr& context) {
    if (!context || !id.isValid())
        return nullptr;
    return std::dynamic_pointer_cast<OutboxItem>(context->existingObjectWithID(id));
}

} // namespace

bool MessageRightsManagement::isIRMProtected(const MessageItem&) const {
    return false;
}

// Agrees with isIRMProtected() above: with no message protected, every right is granted.
bool MessageRightsManagement::licenseAllows(const MessageItem&, MessageRight) const {
    return true;
}

bool MessageRightsManagement::hasMessageContentExpired(const MessageItem&) const {
    return false;
}

void MessageRightsManagement::setLicense(MessageItem&, const std::shared_ptr<RightsMgmtLic>&) {}

std::vector<std::shared_ptr<MessageItem>>
MessageRightsManagement::contentExpiredMessages(const store::ManagedObjectContextPtr&) const {
    return {};
}

bool MessageSMime::isSigned(const MessageItem&) const {
    return false;
}

// The body is not touched. The completion gets false and is queued on the main queue rather than
// called from here, so a caller sees the same kind of asynchronous answer as from a real engine.
void MessageSMime::processMimeMessage(const std::shared_ptr<MessageItem>&, bool,
                                      std::function<void(bool)> completion) {
    TVN_LOG(TVNLOG_WARNING, u"No S/MIME engine: the message's S/MIME body is left as it is");
    if (completion)
        fnd::DispatchQueue::main()->async([completion] { completion(false); });
}

void MessageSMime::verifySMimeCertificateOnCompletion(const std::shared_ptr<MessageItem>&,
                                                      std::function<void()>) {}

void MessageSMime::addRecipientsPublicCertificates(OutboxItem&, const QMap<QString, QList<QByteArray>>&) {}

void MessageCalendar::setMeetingRequest(MessageItem&, const std::shared_ptr<EmailMeetingRequestParser>&) {}

void MessageCalendar::messageWillBeDeleted(MessageItem&) {}

std::shared_ptr<MessageItem>
MessageCalendar::findMessageItemNotifyingMeeting(const QString&, std::optional<fnd::Date>, const QString&,
                                                 const store::ManagedObjectContextPtr&) const {
    return nullptr;
}

std::shared_ptr<MessageItem>
MessageCalendar::createMeetingResponseMessage(qint64, const std::shared_ptr<CalendarItem>&, bool,
                                              const store::ManagedObjectContextPtr&) {
    return nullptr;
}

void MessageCalendar::populateToRecipientsFromCalendarItem(MessageItem&, const store::ManagedObjectID&) {}

void MessageVip::messageDidChange(MessageItem&) {}

std::optional<qint64>
MessageOutboxService::outboxStateForOutboxItemWithObjectId(const store::ManagedObjectID& outboxItem,
                                                           const store::ManagedObjectContextPtr& context) {
    const auto item = outboxItemWithId(outboxItem, context);
    if (!item)
        return std::nullopt;
    // Three cases: no error gives 0, error 16 gives 0, and any other error, say 5, gives 1. The
    // default never answers 2, as it has no knowledge of a send in progress.
    const auto error = item->lastSendMailAttemptError();
    return error && *error != 16 ? 1 : 0;
}

std::optional<qint64>
MessageOutboxService::outboxErrorStateForItemWithObjectId(const store::ManagedObjectID& outboxItem,
                                                          const store::ManagedObjectContextPtr& context) {
    const auto item = outboxItemWithId(outboxItem, context);
    // An unknown item and an item without an error both give nothing. Error 16 is returned here
    // like the others, although the state above counts it as 0.
    if (!item || !item->lastSendMailAttemptError())
        return std::nullopt;
    return *item->lastSendMailAttemptError();
}

// Only logs, so with the default in place a message in the Outbox stays there when
// MessageItem::deleteMessage() hands it over.
void MessageOutboxService::deleteMessageWithObjectId(const store::ManagedObjectID&) {
    TVN_LOG(TVNLOG_WARNING, u"No outbox service: the queued message is not deleted");
}

void MessageOutboxService::removeFilePathForOutboxItemRelativePath(const QString&) {}

MessageRightsManagement& MailModelServices::rightsManagement() {
    return rightsManagementSlot().get();
}
MessageSMime& MailModelServices::sMime() {
    return sMimeSlot().get();
}
MessageCalendar& MailModelServices::calendar() {
    return calendarSlot().get();
}
MessageVip& MailModelServices::vip() {
    return vipSlot().get();
}
MessageOutboxService& MailModelServices::outbox() {
    return outboxSlot().get();
}

void MailModelServices::setRightsManagement(std::shared_ptr<MessageRightsManagement> service) {
    rightsManagementSlot().set(std::move(service));
}
void MailModelServices::setSMime(std::shared_ptr<MessageSMime> service) {
    sMimeSlot().set(std::move(service));
}
void MailModelServices::setCalendar(std::shared_ptr<MessageCalendar> service) {
    calendarSlot().set(std::move(service));
}
void MailModelServices::setVip(std::shared_ptr<MessageVip> service) {
    vipSlot().set(std::move(service));
}
void MailModelServices::setOutbox(std::shared_ptr<MessageOutboxService> service) {
    outboxSlot().set(std::move(service));
}

// Each slot is asked under its own lock, one after the other, so the five answers are not one
// atomic snapshot. The order must match the fields of Installed, which are filled by position.
MailModelServices::Installed MailModelServices::installed() {
    return {rightsManagementSlot().isInstalled(), sMimeSlot().isInstalled(), calendarSlot().isInstalled(),
            vipSlot().isInstalled(), outboxSlot().isInstalled()};
}
