// A test driver whose server tests follow a script: each address passes or fails per run, on a
// worker thread (as the engine's completions may arrive), recording every test it was asked for.
// RecordingProbe: the rows' connectivity probe by script, on a worker thread, recording every
// address it was asked to probe (no sockets). FixedPolicies: the screen's policies as plain values.
#pragma once

#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/ui/main/EASTestAddressProbe.h"
#include "diagnostics/ui/main/EASTestDriver.h"
#include "diagnostics/ui/main/EASTestScreenPolicies.h"

#include <QtCore/QMap>
#include <mutex>
#include <optional>
#include <thread>

namespace scripted_driver {

class ScriptedDriver : public EASTestDriver {
public:
    // The outcome of the n-th run (from 0) of an address; passes when not scripted.
    std::function<bool(const QString& address, int run)> script = [](const QString&, int) { return true; };
    // Addresses whose test reports a failed management check.
    QStringList zulFailures;

    QString username() const override { return username_; }
    void setUsername(const QString& value) override { username_ = value; }
    QString domain() const override { return domain_; }
    void setDomain(const QString& value) override { domain_ = value; }
    QString password() const override { return password_; }
    void setPassword(const QString& value) override { password_ = value; }
    bool acceptAllCertificates() const override { return acceptAll_; }
    void setAcceptAllCertificates(bool value) override { acceptAll_ = value; }
    QString computedUserAgent() const override { return computedUserAgent_; }
    void setComputedUserAgent(const QString& value) override { computedUserAgent_ = value; }
    QString userAgentString() const override {
        return settings_.clientSelectionMode == 0
                   ? QStringLiteral("TekuMail/1.0 Phone/16.0")
                   : QStringLiteral("Custom/%1").arg(settings_.clientPlatformType == 0 ? u"iOS" : u"Android");
    }
    EASTestSettings clientSettings() const override { return settings_; }
    void setClientSettings(const EASTestSettings& settings) override { settings_ = settings; }
    void setServers(const QStringList& servers) override {
        std::lock_guard lock(mutex_);
        servers_ = servers;
    }
    quint64 appWarnings() const override { return 2; }
    void setCallerViewController(const std::weak_ptr<ui::ViewController>& controller) override {
        caller_ = controller;
    }
    void testServer(const QString& address, ResultHandler completion, ResultHandler zulFailure,
                    bool useCredentials) override {
        int run = 0;
        {
            std::lock_guard lock(mutex_);
            run = runs_[address]++;
            tested_ << address;
            usedCredentials_ = useCredentials;
        }
        auto result = std::make_shared<EASTestResult>(address);
        result->testSuccessful = script(address, run);
        const bool zul = zulFailures.contains(address);
        std::thread([result, completion, zulFailure, zul] {
            if (zul)
                zulFailure(result);
            else
                completion(result);
        }).detach();
    }

    QStringList tested() const {
        std::lock_guard lock(mutex_);
        return tested_;
    }
    QStringList servers() const {
        std::lock_guard lock(mutex_);
        return servers_;
    }
    std::shared_ptr<ui::ViewController> caller() const { return caller_.lock(); }

private:
    QString username_, domain_, password_, computedUserAgent_;
    bool acceptAll_ = false;
    EASTestSettings settings_;
    mutable std::mutex mutex_;
    QStringList servers_;
    QStringList tested_;
    QMap<QString, int> runs_;
    bool usedCredentials_ = true;
    std::weak_ptr<ui::ViewController> caller_;
};

class RecordingProbe : public EASTestAddressProbe {
public:
    // The scheme an address answers with; nullopt when it does not answer. Unscripted, nothing
    // answers (as no server does on this machine's network).
    std::function<std::optional<QString>(const QString& address)> script = [](const QString&) {
        return std::optional<QString>();
    };

    void probe(const QString& address, std::function<void()> failure,
               std::function<void(const QString& scheme)> success) override {
        {
            std::lock_guard lock(mutex_);
            probed_ << address;
        }
        const std::optional<QString> scheme = script(address);
        std::thread([scheme, failure = std::move(failure), success = std::move(success)] {
            if (scheme)
                success(*scheme);
            else
                failure();
        }).detach();
    }
    QStringList probed() const {
        std::lock_guard lock(mutex_);
        return probed_;
    }

private:
    mutable std::mutex mutex_;
    QStringList probed_;
};

// An unmanaged install unless a test sets a value.
struct FixedPolicies : EASTestScreenPolicies {
    QStringList servers;
    QString userName;
    QString domain;
    bool clientCertAuthentication = false;
    bool tunneled = false;
    bool acceptAll = false;

    QStringList exchangeServers() const override { return servers; }
    QString loggedInUserName() const override { return userName; }
    QString exchangeDomain() const override { return domain; }
    bool isClientCertAuthentication() const override { return clientCertAuthentication; }
    bool tunneledToInternalNetwork() const override { return tunneled; }
    bool acceptAllSSLCertificates() const override { return acceptAll; }
};

} // namespace scripted_driver
