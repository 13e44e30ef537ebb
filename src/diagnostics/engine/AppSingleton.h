// The run state a diagnostics run shares between the tool, the account set-up and the push code:
// whether the management-policy checks are still due, what the client-certificate probe found, the
// test-mail flag and the account the current test set up.
//
// One shared instance. Every member may be called from any thread (the probe's HTTP callbacks,
// the policy checks' probe threads, the push code and the main queue all touch it); each read or
// write is atomic on its own. The views of the progress overlay belong to the overlay itself.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

class TKExchangeAccount;

class AppSingleton {
public:
    static AppSingleton& sharedSingleton();

    // The policy checks are due in this run (YES at launch).
    bool testTriggeredByDiagnoseTap() const { return testTriggered_.load(); }
    void setTestTriggered() { testTriggered_.store(true); }
    void clearTestTriggered() { testTriggered_.store(false); }
    // The flag, cleared in the same step: YES only once after each setTestTriggered.
    bool testAndClearTriggered() { return testTriggered_.exchange(false); }

    // A client certificate was attached to a request.
    bool isClientCert() const { return isClientCert_.load(); }
    void setIsClientCert(bool value) { isClientCert_.store(value); }
    // The client-certificate probe has an answer.
    bool didVerifyForClientCert() const { return didVerifyForClientCert_.load(); }
    void setDidVerifyForClientCert(bool value) { didVerifyForClientCert_.store(value); }

    bool testMailBlockExecutedFlag() const { return testMailChecked_.load(); }
    void setTestMailCheBlockExecutedFlag() { testMailChecked_.store(true); }
    void clearTestMailBlockExecutedFlag() { testMailChecked_.store(false); }

    // The account of the current test while its push registration runs.
    std::shared_ptr<TKExchangeAccount> currentExchangeAccount() const;
    // Clears the account, then keeps a non-null one.
    void setCurrentExchangeAccount(std::shared_ptr<TKExchangeAccount> account);
    void clearCurrentExchange();

    // Back to the launch state (tests).
    void resetForTesting();

private:
    AppSingleton() = default;

    std::atomic<bool> testTriggered_{true};
    std::atomic<bool> isClientCert_{false};
    std::atomic<bool> didVerifyForClientCert_{false};
    std::atomic<bool> testMailChecked_{false};
    mutable std::mutex accountMutex_;
    std::shared_ptr<TKExchangeAccount> account_;
};
