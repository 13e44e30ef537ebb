/*
 * Forwards the mail list's outbox requests to the sending service, which is fetched through the
 * stored function on each call instead of being kept here. If the function is empty or returns
 * null, the queries answer false, the commands do nothing and observeSends() returns an empty
 * token.
 */
#include "ui/maillist/SendMailOutbox.h"

#include "activesync/services/SendMailService.h"

namespace {

std::shared_ptr<SendMailService> serviceOf(const SendMailOutbox::Service& service) {
    return service ? service() : nullptr;
}

} // namespace

SendMailOutbox::SendMailOutbox(Service service)
    : service_(std::move(service)) {}

bool SendMailOutbox::isBeingSent(const store::ManagedObjectID& outboxItemId) const {
    const auto service = serviceOf(service_);
    return service && service->outboxItemIsBeingSent(outboxItemId);
}

void SendMailOutbox::retrySend(const store::ManagedObjectID& messageId) {
    if (const auto service = serviceOf(service_))
        service->retrySendOfMessageWithObjectId(messageId);
}

void SendMailOutbox::cancelSend(const store::ManagedObjectID& messageId) {
    if (const auto service = serviceOf(service_))
        service->cancelMessageWithObjectId(messageId);
}

void SendMailOutbox::retryAllFailed() {
    if (const auto service = serviceOf(service_))
        service->retryAllOutboxItemsInErrorState();
}

void SendMailOutbox::setAllowQueueAutoStart(bool allow) {
    if (const auto service = serviceOf(service_))
        service->setAllowQueueAutoStart(allow);
}

bool SendMailOutbox::isSending() const {
    const auto service = serviceOf(service_);
    // An operation in the service's queue counts as sending, whichever message it belongs to.
    return service && !service->operations().empty();
}

fnd::ObserverToken SendMailOutbox::observeSends(std::function<void()> changed) {
    const auto service = serviceOf(service_);
    if (!service)
        return {};
    return service->addOutboxServiceOperationQueueObserver(
        [changed = std::move(changed)](const QString&, fnd::KeyValuePhase phase) {
            // Phases other than DidChange are dropped, so a listener that asks isSending() in its
            // callback is not called ahead of the change.
            if (phase == fnd::KeyValuePhase::DidChange && changed)
                changed();
        });
}
