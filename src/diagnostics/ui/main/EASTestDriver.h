// What the main screen asks of the test driver: the user's choices it keeps (credentials, the
// accept-all switch, the user agent, the client identity and its lists), the server list of a run,
// and one server test at a time. The start-up hands the screen a driver over the engine's test
// manager (EASTestManagerDriver); tests may hand it a scripted one.
#pragma once

#include "diagnostics/engine/EASTestStorageManager.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

class EASTestResult;

namespace ui {
class ViewController;
}

class EASTestDriver {
public:
    using ResultPtr = std::shared_ptr<EASTestResult>;
    using ResultHandler = std::function<void(ResultPtr)>;

    virtual ~EASTestDriver() = default;

    virtual QString username() const = 0;
    virtual void setUsername(const QString& username) = 0;
    virtual QString domain() const = 0;
    virtual void setDomain(const QString& domain) = 0;
    virtual QString password() const = 0;
    virtual void setPassword(const QString& password) = 0;
    virtual bool acceptAllCertificates() const = 0;
    virtual void setAcceptAllCertificates(bool accept) = 0;
    // The user agent presented to servers, as the user may have edited it.
    virtual QString computedUserAgent() const = 0;
    virtual void setComputedUserAgent(const QString& userAgent) = 0;
    // The user agent of the chosen client identity.
    virtual QString userAgentString() const = 0;
    // The client identity: mode, platform, the four lists and their indices.
    virtual EASTestSettings clientSettings() const = 0;
    // Takes every field; the lists are stored as they arrive.
    virtual void setClientSettings(const EASTestSettings& settings) = 0;

    // The server list of a run (memory only).
    virtual void setServers(const QStringList& servers) = 0;
    // The run's warning bits, copied into each result as its test ends.
    virtual quint64 appWarnings() const = 0;
    // The screen that presents what a test needs to ask (the address chooser).
    virtual void setCallerViewController(const std::weak_ptr<ui::ViewController>& controller) = 0;
    // Tests one address: `completion` with the result, or `zulFailure` when a management check
    // failed (the run ends there). Either may run on any thread, exactly once per test.
    virtual void testServer(const QString& address, ResultHandler completion, ResultHandler zulFailure,
                            bool useCredentials) = 0;
};
