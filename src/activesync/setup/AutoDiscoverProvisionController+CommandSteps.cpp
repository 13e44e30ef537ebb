// AutoDiscoverProvisionController: the network steps between host validation and the account
// creation (the ActiveSync 16 flag, OPTIONS, Provision and its acknowledgement, Settings, FolderSync)
// and the handling of an HTTP 451 redirect. Each step publishes its status, sends one request
// through the engine's set-up commands and starts the next step from its success callback.
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "ews_activesync_shared/HostDomain.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/features/FeatureManager.h"
#include "management/features/LaunchDarklyFeatureManager.h"
#include "platform/foundation/Dispatch.h"

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// A failed request's HTTP status (0 without a response).
int httpStatusOf(const HQHTTPRequestPtr& request) {
    return request ? request->responseStatusCode() : 0;
}

QString yesOrNo(bool value) {
    return value ? u"YES"_s : u"NO"_s;
}

// Whether a server product version is 14.1 or later.
bool versionAllowsRightsManagementTemplates(const QString& serverVersion) {
    // The expected text is matched directly, then other versions are compared as numbers: "14.0"
    // gives false, "15.0" gives true. Text that does not parse as a number, such as an empty
    // version from a missing header, gives false, so no templates are requested.
    if (serverVersion == u"14.1")
        return true;
    bool ok = false;
    const double value = serverVersion.toDouble(&ok);
    return ok && value >= 14.1;
}

} // namespace

// Called first in the success and failure callbacks of each request, before the answer is judged,
// so that the trace also covers answers that end the attempt. The two markers frame one exchange.
// Without a request only the markers and, for a failure, the error line are written.
void AutoDiscoverProvisionController::writeTrace(const HQHTTPRequestPtr& request, bool isOptions,
                                                 const QString& startMarker, const QString& endMarker,
                                                 const std::optional<fnd::Error>& error, bool failure) const {
    const QString prefix = isOptions ? u"OPTIONS command- "_s : u"Provisioning- "_s;
    auto trace = [](const QString& line) {
        TVN_LOG_MODULE(kTvnModuleNetworkTrace, TVNLOG_DETAIL, u"%@", line);
    };
    trace(startMarker);
    if (request) {
        const auto url = request->url();
        // ActiveSync command URLs carry the user name in their query, so they go through the
        // obscuring helper; the OPTIONS URL is written as it is.
        trace(prefix + u"URL: "_s +
              (isOptions ? (url ? url->absoluteString() : u"nil"_s)
                         : EASTestExt::stringByObfuscatingUsername(url)));
        trace(prefix + fnd::format(u"Response code: %d", request->responseStatusCode()));
        trace(prefix + u"Response message: "_s + request->responseStatusMessage());
        // Both header sets pass through a filter that takes out the secure keys, since request
        // headers can hold the Authorization value.
        trace(prefix + u"Request headers: "_s +
              fnd::format(u"%@", QVariant::fromValue(EASTestExt::dictionaryAfterRemovingSecureKeys(
                                     request->requestHeaders()))));
        trace(prefix + u"Response headers: "_s +
              fnd::format(u"%@", QVariant::fromValue(EASTestExt::dictionaryAfterRemovingSecureKeys(
                                     request->responseHeaders()))));
    }
    if (failure)
        trace(prefix + u"Error: "_s + (error ? error->description() : u"nil"_s));
    trace(endMarker);
}

// ---- ActiveSync 16 ----

void AutoDiscoverProvisionController::sendAS16VersionSupportRequest() {
    // First step of the chain. It settles shouldSupportActiveSync16_ before OPTIONS is sent,
    // because the OPTIONS callback uses it to cut the server's version list. An unmanaged app gets
    // YES, a managed one without a flag client gets the value FeatureManager holds, and a managed
    // one with a client waits for a refresh. Each path goes on to sendInitialOptionsRequest.
    setProvisionStatus(ProvisionStatusActiveSync16SupportRequestSent);
    if (!ZulManager::isAppManaged()) {
        TVN_LOG(TVNLOG_INFO, u"Setting ActiveSync16 Support to Default value YES as App is unmanaged");
        shouldSupportActiveSync16_ = true;
        sendInitialOptionsRequest();
        return;
    }
    const auto flags = LaunchDarklyFeatureManager::featureManagerGlobalInstance();
    if (!flags) {
        TVN_LOG(TVNLOG_DETAIL, u"LD was nil");
        shouldSupportActiveSync16_ = FeatureManager::dqp18591_ActiveSync16Support();
        TVN_LOG(TVNLOG_DETAIL, u"Setting ActiveSync16 Support to %@ as ld was not required.",
                yesOrNo(shouldSupportActiveSync16_));
        sendInitialOptionsRequest();
        return;
    }
    // The flag client answers on a queue of its own; the chain goes on on the main queue, where
    // every other step of the attempt runs.
    const std::weak_ptr<AutoDiscoverProvisionController> weak = weak_from_this();
    // The controller is captured weakly, so an answer that comes after it was released does
    // nothing. The timeout passed as the last argument is the controller's
    // featureFlagRefreshTimeout_.
    flags->refreshFeatureFlagsFromServerWithCompletionBlock(
        [weak](const std::optional<fnd::Error>& error) {
            const bool refreshed = !error;
            // After a failed refresh the flag is not read at all and counts as NO, so an old value
            // cannot turn version 16 on.
            const bool flag = refreshed && FeatureManager::dqp18591_ActiveSync16Support();
            if (error) {
                TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                        u"LaunchDarkly Async API failed."_s, error->domain(), error->code(),
                        QVariant(error->userInfo()));
                TVN_LOG(TVNLOG_INFO,
                        u"Setting ActiveSync16 Support to Default value NO as LD Async API Failed");
            } else {
                TVN_LOG(TVNLOG_INFO, u"Setting ActiveSync16 Support to %@ as directed by LD Flag",
                        yesOrNo(flag));
            }
            fnd::DispatchQueue::main()->async([weak, refreshed, flag] {
                const auto self = weak.lock();
                if (!self)
                    return;
                // Assigned inside the main-queue block, so the member is written on the same queue
                // on which the OPTIONS callback reads it.
                self->shouldSupportActiveSync16_ = flag;
                // This status only reports the failed refresh; it does not end the attempt. The
                // OPTIONS step follows at once with a status of its own.
                if (!refreshed)
                    self->setProvisionStatus(ProvisionStatusFeatureFlagRefreshFailed);
                self->sendInitialOptionsRequest();
            });
        },
        featureFlagRefreshTimeout_);
}

// ---- OPTIONS ----

void AutoDiscoverProvisionController::sendInitialOptionsRequest() {
    // Learns from the server which protocol versions it offers and what kind of server it is. The
    // engine must have a protocol version before Provision is sent, so the next step starts only
    // from the end of the success callback.
    setProvisionStatus(ProvisionStatusInitialHttpOptionsSent);
    showProgress(u"Validating Active Sync : Started Initial Options Request"_s);
    // The callbacks here and in the later steps hold the controller weakly and lock it first. If
    // the attempt is dropped while a request is running, its late answer changes nothing and sends
    // nothing more.
    const std::weak_ptr<AutoDiscoverProvisionController> weak = weak_from_this();
    currentOperation_ = activeSyncEngine_->validationSendHttpOptionsAsynchronous(
        [weak](const HQHTTPRequestPtr& request, const std::shared_ptr<AsyncFolderSyncRequest>&,
               const std::shared_ptr<ServerCapabilities>& capabilities) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, true, u"OPTIONS command-->"_s, u"<--OPTIONS command--"_s, std::nullopt,
                             false);
            // Released before the next step starts, because that step stores its own operation in
            // the same member; a reset after it would drop the new one.
            self->currentOperation_.reset();
            TVN_LOG(TVNLOG_INFO, u"Got 200 response from server for HTTP OPTIONS");
            // Without reported capabilities an empty set stands in, so that the calls below have
            // an object to work on.
            auto caps = capabilities ? capabilities : std::make_shared<ServerCapabilities>();
            // Has to come before the engine receives the capabilities: the engine picks its
            // protocol version from them and could otherwise settle on 16.
            if (!self->shouldSupportActiveSync16_)
                caps->capabilitiesByRemovingAS16Support();
            self->serverCapabilities_ = caps;
            if (!self->activeSyncEngine_->setServerCapabilitiesAndProtocolVersion(caps)) {
                TVN_LOG(TVNLOG_ERROR,
                        u"Unable to set the server capabilities into the engine - no supported protocol "
                        u"version reported by the server");
                self->dismissProgress();
                self->setProvisionStatus(ProvisionStatusFailedServerVersionNotSupported);
                return;
            }
            TVN_LOG(TVNLOG_INFO, u"Set server protocol version of %@ into engine",
                    self->activeSyncEngine_->easProtocolVersion());
            // The type becomes 1 when the Server header contains "Lotus" in any case, as in
            // "Lotus-Domino"; a missing header or any other server gives 0.
            self->serverTypeHeader_ = request->responseHeaders().value(u"Server"_s);
            self->serverTypeAsEnum_ =
                !self->serverTypeHeader_.isEmpty() &&
                        self->serverTypeHeader_.contains(u"Lotus"_s, Qt::CaseInsensitive)
                    ? 1
                    : 0;
            // Besides informing the engine, this value later decides whether the Settings request
            // asks for rights-management templates, and it is stored with the account.
            self->serverVersion_ = request->responseHeaders().value(u"MS-Server-ActiveSync"_s);
            self->activeSyncEngine_->setServerTypeAsEnum(self->serverTypeAsEnum_, self->serverVersion_);
            self->sendInitialProvisionRequest();
        },
        [weak](const HQHTTPRequestPtr& request, const std::optional<fnd::Error>& error) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, true, u"--Operation: OPTIONS command-->"_s, u"<--OPTIONS commnad--"_s,
                             error, true);
            // OPTIONS and the first Provision are the two steps that follow up a 451. The later
            // steps treat it like any other failed request.
            if (httpStatusOf(request) == 451)
                self->handle451RedirectWithResponse(request, u"OPTIONS"_s);
            else
                self->moveToErrorStateForHttpResponse(request, error);
        });
    // No operation means that nothing was sent, so no callback would carry the chain on. The
    // attempt has to be ended here or it would wait forever; the later steps do the same.
    if (!currentOperation_) {
        TVN_LOG(TVNLOG_ERROR, u"HTTP OPTIONS wasn't sent");
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedGeneric);
    }
}

// ---- Provision ----

void AutoDiscoverProvisionController::sendInitialProvisionRequest() {
    // Asks for the device policy. The answer has two levels: the status of the command as a whole
    // and the status of the policy inside it, tested in that order. Depending on the policy the
    // chain goes on to the acknowledgement, skips it, or ends.
    setProvisionStatus(ProvisionStatusInitialProvisionRequestSent);
    showProgress(u"Validating Active Sync : Sending Initial Provisioning Request"_s);
    const std::weak_ptr<AutoDiscoverProvisionController> weak = weak_from_this();
    currentOperation_ = activeSyncEngine_->validationRequestProvisionPolicy(
        [weak](const HQHTTPRequestPtr& request, const std::shared_ptr<AsyncFolderSyncRequest>&,
               const std::shared_ptr<ProvisionParser>& response) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, false, u"--Provisioning-->"_s, u"<--Provisioning--"_s, std::nullopt,
                             false);
            self->currentOperation_.reset();
            // A status other than 1 concerns the whole command, so it is mapped by
            // moveToErrorStatusForWbxmlStatus and the policy part is not looked at.
            if (response->status() != 1) {
                TVN_LOG(TVNLOG_ERROR,
                        u"Provision command failed with wbxml status %ld requesting provision policy",
                        static_cast<long>(response->status()));
                self->dismissProgress();
                self->moveToErrorStatusForWbxmlStatus(response->status());
                return;
            }
            const auto& policy = response->policy();
            if (!policy) {
                TVN_LOG(TVNLOG_ERROR, u"No policy document was returned as part of provision");
                self->dismissProgress();
                self->setProvisionStatus(ProvisionStatusFailedGeneric);
                return;
            }
            // Policy status 2 means that the server has no policy for this device. There is
            // nothing to acknowledge, so the chain goes directly to Settings.
            if (policy->status() == 2) {
                TVN_LOG(TVNLOG_INFO, u"There is no provision policy required for this device");
                // The key "0" goes to two places: the engine, for the requests that follow, and
                // finalProvisionKey_, from which the account is filled at the end.
                self->finalProvisionKey_ = u"0"_s;
                self->activeSyncEngine_->setPolicyKey(u"0"_s);
                self->showProgress(u"Validating Active Sync : Provisioning Not required For This Device."_s);
                self->sendRequestForUserAndRightsInformation();
                return;
            }
            if (policy->status() == 1) {
                TVN_LOG(TVNLOG_INFO, u"Obtained temporary policy key of %@", policy->policyKey());
                // Set before the acknowledgement goes out, so that the engine works with the
                // temporary key while that request is made.
                self->activeSyncEngine_->setPolicyKey(policy->policyKey());
                // Kept from this answer because the reply to the acknowledgement is read for its
                // status and key only. It is null when the policy has no data, and the account
                // then gets no policies.
                self->provisionPolicies_ = policy->data() ? policy->data()->policyEASProvisionDoc() : nullptr;
                self->showProgress(u"Validating Active Sync : Initial Provisioning Request Success"_s);
                self->sendProvisionAcknowledgeRequestWithProvisionResponse(response);
                return;
            }
            TVN_LOG(TVNLOG_ERROR, u"Provision policy status of %ld indicates error - failing",
                    static_cast<long>(policy->status()));
            self->dismissProgress();
            self->setProvisionStatus(ProvisionStatusFailedGeneric);
        },
        [weak](const HQHTTPRequestPtr& request, const std::optional<fnd::Error>& error) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, false, u"--Provisioning-->"_s, u"<--Provisioning--"_s, error, true);
            const int status = httpStatusOf(request);
            // Shows whether the refused request carried credentials at all. A 403 to a request
            // without them is not sent again and goes to the error handling below.
            const bool hadCredentials =
                request && !request->requestHeaders().value(u"Authorization"_s).isEmpty();
            // A server that wants the device provisioned again (449), or refuses the credentials it was
            // given (403), gets one more Provision; a second such answer ends the attempt.
            if ((status == 449 || (status == 403 && hadCredentials)) && self->provisionResends_ < 1) {
                TVN_LOG(TVNLOG_INFO, u"Provision was answered with HTTP %d - sending it again", status);
                // The counter is a member because the resend goes through this same method again.
                // The first 449 finds 0, raises it to 1 and sends once more; a second 449 finds 1,
                // fails the test and ends in moveToErrorStateForHttpResponse. Raising it after the
                // resend would risk a loop.
                ++self->provisionResends_;
                self->currentOperation_.reset();
                self->sendInitialProvisionRequest();
                return;
            }
            if (status == 451)
                self->handle451RedirectWithResponse(request, u"Provision"_s);
            else
                self->moveToErrorStateForHttpResponse(request, error);
        });
    if (!currentOperation_) {
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedGeneric);
    }
}

// Second half of provisioning: hands the temporary key back to the server and receives the final
// one. It takes the first answer as an argument and is started only after a policy status of 1.
void AutoDiscoverProvisionController::sendProvisionAcknowledgeRequestWithProvisionResponse(
    const std::shared_ptr<ProvisionParser>& response) {
    setProvisionStatus(ProvisionStatusAcknowledgeProvisionPolicySent);
    showProgress(u"Validating Active Sync : Sending Provisioning Acknowledge Request"_s);
    // A missing response or policy gives an empty key instead of a null access.
    const QString temporaryKey = response && response->policy() ? response->policy()->policyKey() : QString();
    auto acknowledgement = std::make_shared<AsyncProvisionAcknowledgeRequest>(temporaryKey, 1);
    const std::weak_ptr<AutoDiscoverProvisionController> weak = weak_from_this();
    currentOperation_ = activeSyncEngine_->validationAcknowledgeProvisionPolicyWithRequest(
        acknowledgement,
        [weak](const HQHTTPRequestPtr& request, const std::shared_ptr<AsyncFolderSyncRequest>&,
               const std::shared_ptr<ProvisionParser>& reply) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, false, u"--Provisioning ACK-->"_s, u"<--Provisioning ACK--"_s,
                             std::nullopt, false);
            self->currentOperation_.reset();
            // The acknowledgement is judged by the command's status alone; unlike in the first
            // Provision, the status of the policy inside the reply is not examined.
            if (reply->status() != 1) {
                TVN_LOG(TVNLOG_ERROR, u"Received wbxml status %ld for Provision (final policy key)",
                        static_cast<long>(reply->status()));
                self->dismissProgress();
                self->moveToErrorStatusForWbxmlStatus(reply->status());
                return;
            }
            const QString finalKey = reply->policy() ? reply->policy()->policyKey() : QString();
            TVN_LOG(TVNLOG_INFO, u"Received final policy key of %@", finalKey);
            self->finalProvisionKey_ = finalKey;
            // Takes the temporary key's place before Settings is sent. An ActiveSync server that
            // enforces policies expects the final key in the commands that follow and would
            // otherwise ask for provisioning again.
            self->activeSyncEngine_->setPolicyKey(finalKey);
            self->showProgress(u"Validating Active Sync :Success in Provisioning Acknowledge Request"_s);
            self->sendRequestForUserAndRightsInformation();
        },
        [weak](const HQHTTPRequestPtr& request, const std::optional<fnd::Error>& error) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, false, u"--Provisioning ACK-->"_s, u"<--Provisioning ACK--"_s, error,
                             true);
            // There is no resend for 449 or 403 and no redirect here; a failed acknowledgement
            // ends the attempt.
            self->moveToErrorStateForHttpResponse(request, error);
        });
    if (!currentOperation_) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to generate HTTP request for Provision acknowledge");
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedGeneric);
    }
}

// ---- Settings ----

void AutoDiscoverProvisionController::sendRequestForUserAndRightsInformation() {
    // Asks in one request for the user's addresses and, where possible, the rights-management
    // templates. The addresses feed the choice of the primary address, the templates are written
    // with the account. Reached both after the acknowledgement and directly from a Provision
    // answer without a policy.
    setProvisionStatus(ProvisionStatusQueryUserAndRightsInformationSent);
    showProgress(u"Validating Active Sync : Sending Request for IRM Capabilities"_s);
    auto settings = std::make_shared<AsyncSettingsRequest>();
    settings->requestUserInformation = true;
    // Depends on serverVersion_ from the OPTIONS answer, so this step cannot run before that one.
    // With the feature enabled, version "14.1" asks for templates and "14.0" does not.
    settings->requestRightsManagementTemplates =
        ZulManager::isIRMEnabled() && versionAllowsRightsManagementTemplates(serverVersion_);
    const std::weak_ptr<AutoDiscoverProvisionController> weak = weak_from_this();
    currentOperation_ = activeSyncEngine_->validationQuerySettingsWithSettingsRequest(
        settings,
        [weak](const HQHTTPRequestPtr& request, const std::shared_ptr<AsyncFolderSyncRequest>&,
               const std::shared_ptr<SettingsResponse>& reply) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, false, u"--User IRM-->"_s, u"<--User IRM--"_s, std::nullopt, false);
            self->currentOperation_.reset();
            if (reply->status() != 1) {
                TVN_LOG(TVNLOG_ERROR, u"Settings command failed with status %ld",
                        static_cast<long>(reply->status()));
                self->dismissProgress();
                self->moveToErrorStatusForWbxmlStatus(reply->status());
                return;
            }
            // Either part may be null in a successful reply. The address choice and the account
            // creation test for that, so the chain goes on without addresses or templates.
            self->settingsUserInformation_ = reply->userInformation();
            self->rightsManagementInformation_ = reply->rightsManagementInformation();
            self->showProgress(u"Validating Active Sync : Success in Request for IRM Capabilities"_s);
            self->sendFolderDownloadRequest();
        },
        [weak](const HQHTTPRequestPtr& request, const std::optional<fnd::Error>& error) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, false, u"--User IRM-->"_s, u"<--User IRM--"_s, error, true);
            self->moveToErrorStateForHttpResponse(request, error);
        });
    if (!currentOperation_) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to generate HTTP request for query user information");
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedGeneric);
    }
}

// ---- FolderSync ----

void AutoDiscoverProvisionController::sendFolderDownloadRequest() {
    // A FolderSync answer that is already held is used again: no request is sent and the chain
    // goes straight to the choice of the primary address.
    if (folderSyncResponse_) {
        disambiguateEmailAddresses();
        return;
    }
    setProvisionStatus(ProvisionStatusDownloadingFolders);
    showProgress(u"Validating Active Sync : Sending Folder Download Request"_s);
    const std::weak_ptr<AutoDiscoverProvisionController> weak = weak_from_this();
    currentOperation_ = activeSyncEngine_->validationSendFolderSyncRequest(
        [weak](const HQHTTPRequestPtr& request, const std::shared_ptr<AsyncFolderSyncRequest>&,
               const std::shared_ptr<FolderSyncResponse>& reply) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, false, u"--Folder download-->"_s, u"<--Folder download--"_s,
                             std::nullopt, false);
            self->currentOperation_.reset();
            // An answer with another status is not kept. folderSyncResponse_ stays empty, so a
            // later call of this method sends the request instead of reusing a failed answer.
            if (reply->status() != 1) {
                self->dismissProgress();
                self->moveToErrorStatusForWbxmlStatus(reply->status());
                return;
            }
            // Stored before the last stage starts, because the account creation reads the folders
            // and the sync key from this member.
            self->folderSyncResponse_ = reply;
            self->showProgress(u"Validating Active Sync : Folder Download Request Success"_s);
            self->disambiguateEmailAddresses();
        },
        [weak](const HQHTTPRequestPtr& request, const std::optional<fnd::Error>& error) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->writeTrace(request, false, u"--Folder download-->"_s, u"<--Folder download--"_s, error,
                             true);
            self->moveToErrorStateForHttpResponse(request, error);
        });
    if (!currentOperation_) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to generate HTTP request for foldersync");
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedGeneric);
    }
}

// ---- HTTP 451 ----

void AutoDiscoverProvisionController::handle451RedirectWithResponse(const HQHTTPRequestPtr& request,
                                                                    const QString& logActionString) {
    // Sorts the redirect into one of four cases: no usable address fails generically, a host
    // within the domain is accepted at once, a host outside it needs a confirmation, and without a
    // way to ask it is refused. The last three end in finishRedirect, the confirmed case only when
    // the answer arrives.
    currentOperation_.reset();
    // Null when there is no request or its headers yield no address; both are handled together
    // with the rejected downgrade below.
    auto parser = request
                      ? ServerNameParser::serverNameParserFor451RedirectHeaders(request->responseHeaders())
                      : nullptr;
    // A redirect from an https address to a plain-HTTP one would send the credentials in the clear:
    // it carries no usable address.
    const bool fromHttps = activeSyncHostParser_ && activeSyncHostParser_->scheme() == u"https";
    // Only the step from https down to another scheme is rejected. From https to https passes, and
    // an attempt that was already on plain HTTP may be sent to either scheme.
    if (parser && fromHttps && parser->scheme() != u"https") {
        TVN_LOG(TVNLOG_ERROR, u"Ignoring HTTP 451 redirect for %@ from https to %@", logActionString,
                parser->urlString());
        parser.reset();
    }
    if (!parser) {
        // Clears a target left by an earlier redirect, so that the failure published below is not
        // paired with an old address.
        redirectedServerNameParser_.reset();
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedGeneric);
        TVN_LOG(TVNLOG_INFO, u"Received HTTP 451 redirect for %@ without a usable address", logActionString);
        return;
    }
    const QString host = parser->hostname();
    if (isRedirectHostWithinDomain(host)) {
        finishRedirect(parser, true, logActionString);
        return;
    }
    // Without a confirmation callback the answer counts as no: an unknown host is not followed
    // silently.
    if (!hostConfirmation_) {
        TVN_LOG(TVNLOG_ERROR,
                u"HTTP 451 redirect for %@ names %@, outside the server's domain, and cannot be confirmed - "
                u"not followed",
                logActionString, host);
        finishRedirect(parser, false, logActionString);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Asking for confirmation before following the HTTP 451 redirect for %@ to %@",
            logActionString, host);
    const std::weak_ptr<AutoDiscoverProvisionController> weak = weak_from_this();
    // Shared because the callback can be copied, and atomic because the answer may come on another
    // thread. The first call of exchange returns false and goes on; a further call gets true and
    // stops, so a double answer cannot finish the redirect twice.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    hostConfirmation_(host, [weak, answered, parser, logActionString](bool allowed) {
        if (answered->exchange(true))
            return; // one decision only
        // Brings the decision to the main queue, where the rest of the attempt runs, before any
        // member is touched. The parser is captured by shared pointer and so outlives the wait,
        // while the controller may be gone by then.
        fnd::dispatchMainAsyncSafe([weak, parser, allowed, logActionString] {
            if (const auto self = weak.lock())
                self->finishRedirect(parser, allowed, logActionString);
        });
    });
}

// Hands HostDomain the redirect host with two points of comparison, the current server's host and
// the address used for discovery. An unset host parser is passed as an empty host name.
bool AutoDiscoverProvisionController::isRedirectHostWithinDomain(const QString& host) const {
    return HostDomain::isRedirectWithinDomain(
        host, activeSyncHostParser_ ? activeSyncHostParser_->hostname() : QString(),
        autoDiscoveryEmailAddress_);
}

// Common end of the accepted and the refused redirect. It sends nothing itself: an accepted target
// is only stored and announced through the status, and this attempt is over. A new attempt against
// the stored address is up to whoever reacts to that status.
void AutoDiscoverProvisionController::finishRedirect(const std::shared_ptr<ServerNameParser>& parser,
                                                     bool allowed, const QString& logActionString) {
    dismissProgress();
    if (!allowed) {
        TVN_LOG(TVNLOG_ERROR, u"HTTP 451 redirect for %@ to %@ was not allowed - nothing sent there",
                logActionString, parser->hostname());
        // A refused target is not kept, so the member is set only together with
        // ProvisionStatusFailedWithRedirect.
        redirectedServerNameParser_.reset();
        setProvisionStatus(ProvisionStatusFailedRedirectNotConfirmed);
        return;
    }
    // Stored before the status is published, so that whoever reacts to the status already finds
    // the new address.
    redirectedServerNameParser_ = parser;
    setProvisionStatus(ProvisionStatusFailedWithRedirect);
    TVN_LOG(TVNLOG_INFO, u"Received HTTP 451 redirect for %@ redirecting to URL=%@", logActionString,
            parser->urlString());
}
