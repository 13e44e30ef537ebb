// The mail list's outbox over the sending service: the Outbox's rows, sheet, pull and status line
// reach the sending queue through it. Main thread, except observeSends' callbacks (any thread).
#pragma once

#include "ui/maillist/MailListScreens.h"

#include <functional>
#include <memory>

class SendMailService;

class SendMailOutbox : public MailListOutbox {
public:
    // The service is reached when the outbox is first asked (so it is made no earlier than before).
    using Service = std::function<std::shared_ptr<SendMailService>()>;
    explicit SendMailOutbox(Service service);

    bool isBeingSent(const store::ManagedObjectID& outboxItemId) const override;
    void retrySend(const store::ManagedObjectID& messageId) override;
    void cancelSend(const store::ManagedObjectID& messageId) override;
    void retryAllFailed() override;
    void setAllowQueueAutoStart(bool allow) override;
    bool isSending() const override;
    fnd::ObserverToken observeSends(std::function<void()> changed) override;

private:
    Service service_;
};
