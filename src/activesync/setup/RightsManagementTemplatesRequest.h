// Asking the server for an account's rights-management templates and replacing the stored list:
// the account controller's Settings facet, behind an interface that the template chooser calls (and
// that tests replace).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

class AsyncOperationHandle;

class RightsManagementTemplatesRequester {
public:
    virtual ~RightsManagementTemplatesRequester() = default;
    // Sends an asynchronous Settings command for the account's templates. A reply of status 1
    // replaces the account's templates by the reply's list in a worker context and saves them; the
    // success callback then runs on the main queue. Any other status keeps the stored templates and,
    // like a failed save, calls the failure callback on the main queue; a failed request calls it on
    // the engine's callback queue. Null (with the error) when the request cannot start.
    virtual std::shared_ptr<AsyncOperationHandle>
    requestAsyncRightsManagementTemplates(std::function<void()> success,
                                          std::function<void(const fnd::Error&)> failure,
                                          const QString& accountId, fnd::Error* error) = 0;

    // The process's requester (the Settings command unless replaced); null puts the default back.
    static RightsManagementTemplatesRequester& shared();
    static void setShared(std::shared_ptr<RightsManagementTemplatesRequester> requester);
};

// The account controller's template refresh, through the account's registered engine.
class SettingsRightsManagementTemplatesRequester : public RightsManagementTemplatesRequester {
public:
    std::shared_ptr<AsyncOperationHandle>
    requestAsyncRightsManagementTemplates(std::function<void()> success,
                                          std::function<void(const fnd::Error&)> failure,
                                          const QString& accountId, fnd::Error* error) override;
};
