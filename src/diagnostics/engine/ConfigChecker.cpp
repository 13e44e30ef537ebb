/*
 * Runs the policy checks that precede an account set-up as a chain in which each check starts the
 * next from its success block: gateway configuration, push listener address, push host names, then
 * the controller's own validation. A check that does not apply passes control on; one that fails
 * writes its status and starts nothing further, so the set-up stops there. The blocks hold the
 * controller weakly and go back to the main thread before they touch it. The Background Network
 * Services check is a separate entry that follows the same pattern.
 */
#include "diagnostics/engine/ConfigChecker.h"

#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/BQConfiguration.h"
#include "diagnostics/engine/ConnectivityProbe.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestResult.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Dispatch.h"

using namespace Qt::StringLiterals;

namespace {

using WeakController = std::weak_ptr<AutoDiscoverProvisionController>;

const QString& zulValidationTitle() {
    static const QString title = u"ZUL Policy Validation..."_s;
    return title;
}

// Runs `step` on the main thread with the controller, when it still exists.
void onMainWithController(const WeakController& weak,
                          std::function<void(AutoDiscoverProvisionController&)> step) {
    fnd::performOnMainThread(
        [weak, step = std::move(step)] {
            // The lock is taken when the step runs, not when it is posted. A controller released
            // in between is skipped silently, and one that still exists is held until the step
            // returns.
            if (const auto controller = weak.lock())
                step(*controller);
        },
        false);
}

void writeStatus(const WeakController& weak, quint64 status) {
    onMainWithController(weak, [status](AutoDiscoverProvisionController& controller) {
        controller.setProvisionStatus(status);
    });
}

void startSetUpValidation(const WeakController& weak) {
    onMainWithController(weak,
                         [](AutoDiscoverProvisionController& controller) { controller.beginValidation(); });
}

void validatePushNotificationEWSHostName(const WeakController& weak) {
    TVN_LOG(TVNLOG_DETAIL, u"Beginning PushNotification EWS Host Name validation.");
    if (!EASPolicies::isPushPolicyEnabled()) {
        TVN_LOG(TVNLOG_DETAIL,
                u"Skipping validation of Push notification tenant id, listener service, ews hostname");
        startSetUpValidation(weak);
        return;
    }
    QStringList hosts = EASPolicies::pushNotificationEWSHostNames();
    // Tested before the end marker is appended, since the list is never empty after that. With no
    // host names the set-up goes on without a status or progress title for this check.
    if (hosts.isEmpty()) {
        TVN_LOG(TVNLOG_DETAIL, u"Skipping validation of ews hostname");
        startSetUpValidation(weak);
        return;
    }
    writeStatus(weak, ProvisionStatusPushEwsHostNameCheckStarted);
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
        zulValidationTitle(), u"Validating Push Notifications : Push Notifications EWS HostNames"_s);
    hosts << u"##EMPTY_CELL##"_s;
    const quint64 options = EASPolicies::tunneledToInternalNetwork() ? 0x114 : 0x104;
    EASTestConfigChecker::validateforBGforServersFromList(
        hosts, 0, options,
        [weak] {
            TVN_LOG(TVNLOG_INFO, u"PushNotification EWS Host Name validation success");
            EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
                zulValidationTitle(),
                u"Validating Push Notifications : Push Notifications EWS HostNames Success"_s);
            startSetUpValidation(weak);
        },
        [weak] { writeStatus(weak, ProvisionStatusPushEwsHostNameCheckFailed); });
}

void validatePushNotificationListenerUrl(const WeakController& weak) {
    TVN_LOG(TVNLOG_DETAIL, u"Beginning to validate push notification listener url.");
    if (!EASPolicies::isPushPolicyEnabled()) {
        TVN_LOG(TVNLOG_DETAIL,
                u"Skipping validation of Push notification tenant id, listener service, ews hostname");
        startSetUpValidation(weak);
        return;
    }
    writeStatus(weak, ProvisionStatusPushListenerCheckStarted);
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
        zulValidationTitle(), u"Validating Push Notifications : Push Notifications Region"_s);
    const quint64 options = EASPolicies::tunneledToInternalNetwork() ? 0x14 : 0x4;
    // ConnectionCheck takes the failure block first, while validateforBGforServersFromList and
    // ZULPolicyValidator take success first. Neither block has parameters, so a swapped pair would
    // still compile and would write the failed status for a server that answers.
    ConnectionCheck::validateLooseConnectivityWithFailureBlock(
        EASPolicies::pushNotificationListenerURL(),
        [weak] { writeStatus(weak, ProvisionStatusPushListenerCheckFailed); },
        [weak] {
            TVN_LOG(TVNLOG_DETAIL, u"success in validate push notification listener url.");
            EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
                zulValidationTitle(), u"Validating Push Notifications : Push Notifications Region Success"_s);
            // The next probe starts from the main thread, like the first.
            fnd::performOnMainThread([weak] { validatePushNotificationEWSHostName(weak); }, false);
        },
        options);
}

void validateRPBConfiguration(const WeakController& weak) {
    TVN_LOG(TVNLOG_DETAIL, u"Validation of RPB onfig.");
    if (!EASPolicies::tunneledToInternalNetwork()) {
        TVN_LOG(TVNLOG_DETAIL, u"Validation of RPB onfig not required, moving ahead.");
        validatePushNotificationListenerUrl(weak);
        return;
    }
    writeStatus(weak, ProvisionStatusGatewayTicketCheckStarted);
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
        zulValidationTitle(), u"Validating RPB and Gateway Configuration.."_s);
    BQConfiguration::rpbConfigurationCheckWithFailureBlock(
        [weak] { writeStatus(weak, ProvisionStatusGatewayTicketCheckFailed); },
        [weak] {
            TVN_LOG(TVNLOG_DETAIL, u"Validation of RPB config success");
            EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
                zulValidationTitle(), u"Validating RPB and Gateway Configuration Success"_s);
            // A probe started off the main thread blocks that thread and has no guard timer (see
            // runHttpPhase), so the next check is posted to the main thread and not called from
            // here.
            fnd::performOnMainThread([weak] { validatePushNotificationListenerUrl(weak); }, false);
        });
}

} // namespace

bool EASTestConfigChecker::operatingSystem(const AutoDiscoverProvisionController& controller) {
    // True for an identity that is not Android. A controller without device properties counts as
    // having an empty OS string. The search is case-sensitive: "Android 13" gives false, "iOS 17"
    // gives true.
    const auto properties = controller.deviceProperties();
    const QString os = properties ? properties->OS() : QString();
    return os.isEmpty() || !os.contains(u"Android"_s);
}

bool EASTestConfigChecker::isAndroidUserAgent(const AutoDiscoverProvisionController& controller) {
    return !operatingSystem(controller);
}

bool EASTestConfigChecker::haveToTestZUL(const AutoDiscoverProvisionController& controller) {
    // These two tests come before the flag is read, because testAndClearTriggered uses it up. A
    // test with an Android identity therefore leaves the flag set for the next test that
    // qualifies.
    if (isAndroidUserAgent(controller) || !ZulManager::isAppManaged())
        return false;
    return AppSingleton::sharedSingleton().testAndClearTriggered();
}

void EASTestConfigChecker::beginConfigValidation(AutoDiscoverProvisionController& controller) {
    if (haveToTestZUL(controller)) {
        TVN_LOG(TVNLOG_DETAIL, u"ZUL Polcies have not been validated yet, hence validating those.");
        TVN_LOG(TVNLOG_DETAIL, u"Going to validate preferred VPN Mode");
        // weak_from_this is empty unless a shared_ptr owns the controller. In that case every
        // status and continuation of the chain would be dropped and the set-up would stand still.
        validateRPBConfiguration(controller.weak_from_this());
        return;
    }
    TVN_LOG(TVNLOG_DETAIL, u"ZUL policies have already been validated before or this case does not require "
                           u"ZUL policy validation");
    controller.beginValidation();
}

void EASTestConfigChecker::validateforBGforServersFromList(const QStringList& list, int index,
                                                           quint64 options, std::function<void()> success,
                                                           std::function<void()> failure) {
    // Both the marker and the end of the list mean success, so an empty list succeeds at once and
    // entries behind a marker are not looked at. With {h1, h2, marker}, indexes 0 and 1 are
    // validated and index 2 calls success. The index must not be negative.
    if (index >= list.size() || list.at(index).compare(u"##EMPTY_CELL##"_s, Qt::CaseInsensitive) == 0) {
        TVN_LOG(TVNLOG_DETAIL, u"Validation in bgnservices successfully completed");
        if (success)
            success();
        return;
    }
    const QString entry = list.at(index);
    TVN_LOG(TVNLOG_INFO, u"Validation of %@ in bgnservices started", entry);
    if (entry.contains(u'@')) {
        TVN_LOG(TVNLOG_ERROR,
                u"%@ is an email address and should not have been in the BGN and the subject policy", entry);
        if (failure)
            failure();
        return;
    }
    // The failure block is handed on unchanged: the first entry that fails ends the run, and the
    // entries behind it are not validated.
    ZULPolicyValidator::validateZulPolicyWithOptions(
        entry, options, QString(),
        [list, index, options, success, failure, entry] {
            TVN_LOG(TVNLOG_DETAIL,
                    u"Validation successfully completed for %@ in background network services.", entry);
            // Posting the next entry lets this callback return first, so a long list does not nest
            // its calls.
            fnd::performOnMainThread(
                [=] { validateforBGforServersFromList(list, index + 1, options, success, failure); }, false);
        },
        failure);
}

void EASTestConfigChecker::beginBGNValidationAfterAutoDiscovery(AutoDiscoverProvisionController& controller,
                                                                bool afterAutoDiscovery) {
    if (!EASPolicies::tunneledToInternalNetwork()) {
        controller.beginHostValidation();
        return;
    }
    QString host = controller.activeSyncHostUrlString();
    if (afterAutoDiscovery) {
        const QString urlHost = URLFormatParser::fqdn(host);
        if (!urlHost.isEmpty())
            host = urlHost;
    }
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
        host, u"Validating Background Network Services Policy.."_s);
    // Set directly and not through writeStatus, so this method has to be called on the main
    // thread. The blocks below do not rely on their thread and use the weak helpers.
    controller.setProvisionStatus(ProvisionStatusBackgroundServicesCheckStarted);
    if (EASPolicies::backgroundNetworkServices().isEmpty()) {
        controller.setProvisionStatus(ProvisionStatusServerNotInBackgroundServices);
        return;
    }
    const WeakController weak = controller.weak_from_this();
    // Asks for the presence check alone: no connection is opened, and one of the two blocks is
    // called before this call returns.
    ZULPolicyValidator::validateZulPolicyWithOptions(
        host, ZULPolicyValidator::ZulPolicyValidationInBackgroundNetworkServices, QString(),
        [weak, host] {
            EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
                host, u"Validating Background Network Services Policy Success"_s);
            onMainWithController(
                weak, [](AutoDiscoverProvisionController& strong) { strong.beginHostValidation(); });
        },
        [weak] { writeStatus(weak, ProvisionStatusServerNotInBackgroundServices); });
}
