// What the account set-up and autodiscovery use of the diagnostics tool: its configuration checks,
// its progress indicator, the delegates it is told the autodiscovery steps and outcome through,
// and the small text helpers of its reports and logs.
//
// The tool itself installs its own implementations; until it does, the checks go straight on to
// host validation, the progress indicator shows nothing and no delegate is told anything.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

class AutoDiscoverProvisionController;
class AutoDiscoveryManager;

// The diagnostics tool's checks of the management policies and of the access gateway, run by the
// set-up between autodiscovery and host validation. They may set statuses 38 to 65 on the
// controller; they end by calling its beginHostValidation (or end the attempt with a status).
class ProvisionConfigChecker {
public:
    virtual ~ProvisionConfigChecker() = default;
    // Runs the tool's own checks, then the controller's beginValidation.
    virtual void beginConfigValidation(AutoDiscoverProvisionController& controller);
    // The gateway checks (when the device tunnels to the internal network), then beginHostValidation.
    virtual void beginBGNValidationAfterAutoDiscovery(AutoDiscoverProvisionController& controller,
                                                      bool afterAutoDiscovery);
};

// The global progress indicator; shown on the main queue by whoever displays it.
class EASProgressIndicator {
public:
    class Display {
    public:
        virtual ~Display() = default;
        virtual void displayGlobalProgressIndicator(const QString& title, const QString& subtitle) = 0;
        virtual void dismissGlobalHud() = 0;
    };

    static void displayGlobalProgressIndicatorWithTitle(const QString& title, const QString& subtitle);
    static void dismissGlobalHud();
    // The tool's display; null: nothing is shown.
    static void setDisplay(std::shared_ptr<Display> display);
    static std::shared_ptr<Display> display();
};

// Told each autodiscovery step: the URLs probed so far and the step as HTML text.
class AutoDiscoveryEASTestDelegate {
public:
    virtual ~AutoDiscoveryEASTestDelegate() = default;
    virtual void autodiscoveryStepWithProbedUrls(const std::vector<fnd::Url>& probedUrls,
                                                 const QString& stepDescription) = 0;
};

// Told the autodiscovery outcome of a set-up.
class AutoDiscoveryResultEASTestDelegate {
public:
    virtual ~AutoDiscoveryResultEASTestDelegate() = default;
    // Makes itself the manager's step delegate (nothing for a null manager).
    virtual void enableDelegateForAutoDiscoveryManager(AutoDiscoveryManager* manager) = 0;
    virtual void resetAutoDiscoveryManagerEASTestDelegateForManager(AutoDiscoveryManager* manager) = 0;
    virtual void informAutodiscoveryActiveSyncEndPoint(const fnd::Url& endpoint) = 0;
    virtual void informAutodiscoveryError(const fnd::Error& error) = 0;
};

namespace AutoDiscoverySteps {
// `text` wrapped as <font color="red">...</font> / <font color="green">...</font>.
QString errorStep(const QString& text);
QString successStep(const QString& text);
} // namespace AutoDiscoverySteps

namespace URLFormatParser {
// A host name or address (optionally with a scheme, a port and a path) as the URL text of its EWS
// service: "https" unless a scheme is given, port 443 unless one is given, path "/EWS/Exchange.asmx"
// unless one is given. Empty for an empty text.
QString urlForEWS(const QString& host);
} // namespace URLFormatParser

namespace EASTestExt {
// The headers without the secret ones (Authorization, Proxy-Authorization, Cookie, Set-Cookie,
// X-MS-PolicyKey), for logs.
QMap<QString, QString> dictionaryAfterRemovingSecureKeys(const QMap<QString, QString>& headers);
// Whether the underlying error of a request says the host name was not found.
bool isInvalidHostError(const fnd::Error& error);
// The URL text with the user name (user information and the "User" query value) hidden.
QString stringByObfuscatingUsername(const std::optional<fnd::Url>& url);
} // namespace EASTestExt
