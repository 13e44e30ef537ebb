// The push area's part in a diagnostics run: installed behind the tool's hooks, it says whether push
// registration is on (the push policy and a listener host) and, after a successful account set-up,
// subscribes the device and maps the tenant and subscription reports to the test's stages and
// set-up statuses: tenant id 13, token 14, listener registration 15, EWS subscription 16, listener
// update 17; success writes 65 on the set-up (the test mail follows), a failure ends the test through
// the completion block with the failed step's stage and status.
#pragma once

#include "push/PushRegistrationNotificationManager.h"
#include "push/SubscribeToPushNotificationsOperation.h"

#include <memory>

class EASTestManager;

// The test manager's tenant and push hooks for one test; reports arrive on any thread and are
// applied on the main thread, while the test has not ended.
class EASTestPushHooks : public SubscribeToPushNotificationsOperationDelegate,
                         public TenantRetrievalEASTestDelegate,
                         public std::enable_shared_from_this<EASTestPushHooks> {
public:
    explicit EASTestPushHooks(std::weak_ptr<EASTestManager> manager)
        : manager_(std::move(manager)) {}

    void tenantIDRetrievalStarted() override;
    void tenatIdRetrievalFailedWithCompletionStatus(quint64 status, const fnd::Error& error) override;
    void pushNotificationOperationChangedToNewStatus(qint64 status) override;
    void pushNotificationOperationDidFailWithStatus(qint64 status, const QVariantMap& userInfo,
                                                    const std::optional<fnd::Error>& error) override;
    void pushNotificationOperationDidFinishedSuccessfully() override;

private:
    std::weak_ptr<EASTestManager> manager_;
};

namespace PushDiagnostics {
// Installs the push switch and the push registration starter of the diagnostics tool.
void install();
// Removes both (the tool's defaults: push off) and the test mail's outbox.
void uninstall();
// The test mail of a run with push goes through the outbox service: told that protected data is
// available, it queues the saved message as a plain mail (no S/MIME, image quality 1).
void installTestMailOutbox();
// The hooks of the test under way, or null.
std::shared_ptr<EASTestPushHooks> currentHooks();
} // namespace PushDiagnostics
