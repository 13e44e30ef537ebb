/*
 * Hands out one process-wide requester from a lazily filled slot, and forwards each template
 * request to the shared account controller. The slot is read and replaced under one mutex; the
 * request itself runs outside it.
 */
#include "activesync/setup/RightsManagementTemplatesRequest.h"

#include "activesync/ascontroller/ASController.h"

#include <mutex>

namespace {

std::mutex& requesterLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<RightsManagementTemplatesRequester>& requesterSlot() {
    // Allocated once and never freed, so the requester is not destroyed with the process's static
    // objects.
    static auto* slot = new std::shared_ptr<RightsManagementTemplatesRequester>();
    return *slot;
}

} // namespace

RightsManagementTemplatesRequester& RightsManagementTemplatesRequester::shared() {
    const std::lock_guard lock(requesterLock());
    auto& slot = requesterSlot();
    // Setting null empties the slot, so the next call lands here and builds the default again.
    if (!slot)
        slot = std::make_shared<SettingsRightsManagementTemplatesRequester>();
    // The slot keeps ownership; the reference is good only while that requester stays installed.
    return *slot;
}

void RightsManagementTemplatesRequester::setShared(
    std::shared_ptr<RightsManagementTemplatesRequester> requester) {
    const std::lock_guard lock(requesterLock());
    requesterSlot() = std::move(requester);
}

std::shared_ptr<AsyncOperationHandle>
SettingsRightsManagementTemplatesRequester::requestAsyncRightsManagementTemplates(
    std::function<void()> success, std::function<void(const fnd::Error&)> failure, const QString& accountId,
    fnd::Error* error) {
    return ASController::sharedInstance().requestAsyncRightsManagementTemplates(
        [success](const auto&, const auto&) {
            // Callers may pass an empty callback, and calling an empty std::function throws.
            if (success)
                success();
        },
        [failure](const auto&, const fnd::Error& failed) {
            if (failure)
                failure(failed);
        },
        accountId, error);
}
