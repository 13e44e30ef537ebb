// ASController: the one process-wide registry of the accounts whose ActiveSync work runs, one
// ASAccount per account id, each holding the account's engine and error state.
//
// This holds the registry itself: the account set-up registers its provisioned engine here, and
// every later ActiveSync operation of an account starts by looking the account up. All members are
// thread-safe; the registry is guarded by one recursive lock.
#pragma once

#include <QtCore/QString>
#include <memory>
#include <mutex>
#include <vector>

class ActiveSyncEngine;

// The account error states.
enum AccountErrorState : quint64 {
    AccountErrorStateNormal = 0,
    AccountErrorStateAuthError = 1,
    AccountErrorStateThrottled = 2,
};

class ASAccount {
public:
    explicit ASAccount(QString accountId);

    QString accountId() const;
    std::shared_ptr<ActiveSyncEngine> engine() const;
    void setEngine(std::shared_ptr<ActiveSyncEngine> engine);
    quint64 accountErrorState() const;
    void setAccountErrorState(quint64 state);

private:
    mutable std::recursive_mutex lock_;
    QString accountId_;
    std::shared_ptr<ActiveSyncEngine> engine_;
    quint64 accountErrorState_ = AccountErrorStateNormal;
};

class ASController {
public:
    // Made once, on first use.
    static ASController& sharedInstance();

    // Sets the engine of the registered account, or registers the account with it.
    void registerEngineInstanceForAccountId(const QString& accountId,
                                            std::shared_ptr<ActiveSyncEngine> engine);
    // Takes a registration back: the account leaves the registry when it still carries `engine` (an
    // account set-up whose account could not be stored). False when there was nothing to take back.
    bool withdrawEngineInstanceForAccountId(const QString& accountId,
                                            const std::shared_ptr<ActiveSyncEngine>& engine);
    // The registered account with that id; null for an empty id or an unknown one.
    std::shared_ptr<ASAccount> accountWithId(const QString& accountId) const;
    std::shared_ptr<ActiveSyncEngine> engineInstanceForAccountId(const QString& accountId) const;
    // The engine's negotiated protocol version; 0 for an unregistered account.
    double activeSyncProtocolVersionForExchangeAccountId(const QString& accountId) const;

    // Tests: an empty registry.
    void removeAllAccountsForTesting();

private:
    ASController() = default;

    mutable std::recursive_mutex registryLock_;
    std::vector<std::shared_ptr<ASAccount>> accounts_;
};
