#include "activesync/ascontroller/ASController.h"

#include "activesync/engine/ActiveSyncEngine.h"
#include "logging/TvnLog.h"

#include <algorithm>

ASAccount::ASAccount(QString accountId)
    : accountId_(std::move(accountId)) {}

QString ASAccount::accountId() const {
    std::lock_guard lock(lock_);
    return accountId_;
}

std::shared_ptr<ActiveSyncEngine> ASAccount::engine() const {
    std::lock_guard lock(lock_);
    return engine_;
}

void ASAccount::setEngine(std::shared_ptr<ActiveSyncEngine> engine) {
    std::lock_guard lock(lock_);
    engine_ = std::move(engine);
}

quint64 ASAccount::accountErrorState() const {
    std::lock_guard lock(lock_);
    return accountErrorState_;
}

void ASAccount::setAccountErrorState(quint64 state) {
    std::lock_guard lock(lock_);
    accountErrorState_ = state;
}

ASController& ASController::sharedInstance() {
    // Never destroyed: other threads may still reach it while the process ends.
    static auto* controller = new ASController;
    return *controller;
}

void ASController::registerEngineInstanceForAccountId(const QString& accountId,
                                                      std::shared_ptr<ActiveSyncEngine> engine) {
    std::lock_guard lock(registryLock_);
    if (auto account = accountWithId(accountId)) {
        account->setEngine(std::move(engine));
        return;
    }
    auto account = std::make_shared<ASAccount>(accountId);
    account->setEngine(std::move(engine));
    accounts_.push_back(std::move(account));
}

bool ASController::withdrawEngineInstanceForAccountId(const QString& accountId,
                                                      const std::shared_ptr<ActiveSyncEngine>& engine) {
    std::lock_guard lock(registryLock_);
    const auto found = std::find_if(accounts_.begin(), accounts_.end(), [&](const auto& account) {
        return !accountId.isEmpty() && account->accountId() == accountId && account->engine() == engine;
    });
    if (found == accounts_.end())
        return false;
    TVN_LOG(TVNLOG_INFO, u"Withdrawing the engine registration of accountId=%@", accountId);
    accounts_.erase(found);
    return true;
}

std::shared_ptr<ASAccount> ASController::accountWithId(const QString& accountId) const {
    if (accountId.isEmpty())
        return nullptr;
    std::lock_guard lock(registryLock_);
    for (const auto& account : accounts_) {
        if (account->accountId() == accountId)
            return account;
    }
    return nullptr;
}

std::shared_ptr<ActiveSyncEngine> ASController::engineInstanceForAccountId(const QString& accountId) const {
    const auto account = accountWithId(accountId);
    return account ? account->engine() : nullptr;
}

double ASController::activeSyncProtocolVersionForExchangeAccountId(const QString& accountId) const {
    const auto engine = engineInstanceForAccountId(accountId);
    return engine ? engine->easProtocolVersionAsDouble() : 0.0;
}

void ASController::removeAllAccountsForTesting() {
    std::lock_guard lock(registryLock_);
    accounts_.clear();
}
