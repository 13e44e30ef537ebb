// The main screen's driver over the engine's test manager: the user's choices are the manager's
// own fields, and a test is the manager's test.
#pragma once

#include "diagnostics/ui/main/EASTestDriver.h"

class EASTestManager;

class EASTestManagerDriver : public EASTestDriver {
public:
    // The driver with the manager's chooser of primary addresses shown over the caller screen.
    static std::shared_ptr<EASTestManagerDriver> create(std::shared_ptr<EASTestManager> manager);
    explicit EASTestManagerDriver(std::shared_ptr<EASTestManager> manager);

    const std::shared_ptr<EASTestManager>& manager() const { return manager_; }

    QString username() const override;
    void setUsername(const QString& username) override;
    QString domain() const override;
    void setDomain(const QString& domain) override;
    QString password() const override;
    void setPassword(const QString& password) override;
    bool acceptAllCertificates() const override;
    void setAcceptAllCertificates(bool accept) override;
    QString computedUserAgent() const override;
    void setComputedUserAgent(const QString& userAgent) override;
    QString userAgentString() const override;
    EASTestSettings clientSettings() const override;
    void setClientSettings(const EASTestSettings& settings) override;
    void setServers(const QStringList& servers) override;
    quint64 appWarnings() const override;
    void setCallerViewController(const std::weak_ptr<ui::ViewController>& controller) override;
    void testServer(const QString& address, ResultHandler completion, ResultHandler zulFailure,
                    bool useCredentials) override;

private:
    std::shared_ptr<EASTestManager> manager_;
    std::weak_ptr<ui::ViewController> caller_;
};
