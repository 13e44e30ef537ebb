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
    // Sends an asynchronous Settings command for the account's templates. On the reply the account's
    // templates are replaced by the reply's list (whatever its status) in a worker context and saved;
    // the success callback then runs on the main queue, a save failure's callback too. A failed
    // request calls the failure callback on the engine's callback queue. Null (with the error) when
    // the request cannot start.
    virtual std::shared_ptr<AsyncOperationHandle>
    requestAsyncRightsManagementTemplates(std::function<void()> success,
                                          std::function<void(const fnd::Error&)> failure,
                                          const QString& accountId, fnd::Error* error) = 0;

    // The process's requester (the Settings command unless replaced); null puts the default back.
    static RightsManagementTemplatesRequester& shared();
    static void setShared(std::shared_ptr<RightsManagementTemplatesRequester> requester);
};

// Through the account's registered engine (ASController).
class SettingsRightsManagementTemplatesRequester : public RightsManagementTemplatesRequester {
public:
    std::shared_ptr<AsyncOperationHandle>
    requestAsyncRightsManagementTemplates(std::function<void()> success,
                                          std::function<void(const fnd::Error&)> failure,
                                          const QString& accountId, fnd::Error* error) override;
};
