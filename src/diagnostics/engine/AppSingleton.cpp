#include "diagnostics/engine/AppSingleton.h"

AppSingleton& AppSingleton::sharedSingleton() {
    static auto* instance = new AppSingleton;
    return *instance;
}

std::shared_ptr<TKExchangeAccount> AppSingleton::currentExchangeAccount() const {
    std::lock_guard lock(accountMutex_);
    return account_;
}

void AppSingleton::setCurrentExchangeAccount(std::shared_ptr<TKExchangeAccount> account) {
    std::lock_guard lock(accountMutex_);
    account_.reset();
    if (account)
        account_ = std::move(account);
}

void AppSingleton::clearCurrentExchange() {
    std::lock_guard lock(accountMutex_);
    account_.reset();
}

void AppSingleton::resetForTesting() {
    testTriggered_.store(true);
    isClientCert_.store(false);
    didVerifyForClientCert_.store(false);
    testMailChecked_.store(false);
    clearCurrentExchange();
}
