// AutoDiscoveryManager(ActiveSyncEndpointQuery): the autodiscover queries of the primary and
// secondary URLs and of every URL a redirect, the 302 probe or the SRV record names.
#include "activesync/autodiscovery/AutoDiscoverQueryOperation.h"
#include "activesync/autodiscovery/AutoDiscoveryManager.h"
#include "activesync/autodiscovery/URLAutoDiscovery.h"
#include "ews_activesync_shared/HostDomain.h"

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

void AutoDiscoveryManager::beginProbingUrlForEmailAddress(const QString& emailAddress) {
    const QString trimmed = emailAddress.trimmed();
    const auto url = autoDiscoveryState() == AutoDiscoveryStatePrimaryUrl
                         ? URLAutoDiscovery::primaryAutoDiscoveryUrlForEmailAddress(trimmed)
                         : URLAutoDiscovery::secondaryAutoDiscoverUrlForEmailAddress(trimmed);
    if (!url) {
        TVN_LOG(TVNLOG_INFO, u"Unable to build URL for email address - aborting");
        reportStep(StepKind::Error,
                   fnd::format(u"Unable to build a URL for the given email address <b>%@</b>",
                               emailAddress_.toHtmlEscaped()));
        invokeFailureCallbackWithError(errorForUnableToBuildUrlForEmailAddress(trimmed));
        return;
    }
    beginProbeOfActiveSyncEndpointWithURL(*url, trimmed);
}

void AutoDiscoveryManager::beginProbeOfActiveSyncEndpointWithURL(const fnd::Url& url,
                                                                 const QString& emailAddress) {
    const QString urlText = url.absoluteString();
    TVN_LOG(TVNLOG_INFO, u"Starting AutoDiscover probe of URL=%@", urlText);
    reportStep(StepKind::Plain,
               fnd::format(u"Starting AutoDiscover probe of URL = <b>%@</b>", urlText.toHtmlEscaped()));
    const auto probed = probedUrls();
    if (std::any_of(probed.begin(), probed.end(), [&](const fnd::Url& earlier) {
            return URLAutoDiscovery::isSameEndpointUrl(earlier, url);
        })) {
        TVN_LOG(TVNLOG_INFO, u"Circular redirect for URL %@ detected - failing", urlText);
        reportStep(StepKind::Error,
                   fnd::format(u"Circular redirect for URL <b>%@</b> detected", urlText.toHtmlEscaped()));
        invokeFailureCallbackWithError(errorForCircularRedirectToUrl(url));
        return;
    }
    if (probed.size() >= static_cast<std::size_t>(kMaximumProbedUrls)) {
        TVN_LOG(TVNLOG_INFO, u"More than %d ActiveSync endpoints have been probed - aborting",
                kMaximumProbedUrls);
        reportStep(StepKind::Error, fnd::format(u"Reached Cap value <b>%d</b> of ActiveSync endpoint probes",
                                                kMaximumProbedUrls));
        invokeFailureCallbackWithError(tooManyRedirectsError());
        return;
    }
    const QString host = url.host().value_or(QString());
    if (host.isEmpty() || !needsHostConfirmation(host)) {
        queueQueryOfActiveSyncEndpointWithURL(url, emailAddress);
        return;
    }
    HostConfirmation confirmation;
    {
        std::lock_guard lock(mutex_);
        confirmation = hostConfirmation_;
    }
    if (!confirmation) {
        TVN_LOG(TVNLOG_ERROR,
                u"AutoDiscover host %@ is outside the domain of the email address and cannot be "
                u"confirmed - aborting",
                host);
        reportStep(
            StepKind::Error,
            fnd::format(u"AutoDiscover server <b>%@</b> is outside the domain of the email address; not "
                        u"contacted without confirmation",
                        host.toHtmlEscaped()));
        invokeFailureCallbackWithError(hostNotConfirmedError(host));
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Asking for confirmation before contacting AutoDiscover host %@", host);
    const std::weak_ptr<AutoDiscoveryManager> weakSelf = weak_from_this();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    confirmation(host, [weakSelf, answered, url, emailAddress, host](bool allowed) {
        if (answered->exchange(true))
            return; // one decision only
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (!allowed) {
            TVN_LOG(TVNLOG_ERROR, u"AutoDiscover host %@ was not confirmed - aborting", host);
            self->reportStep(StepKind::Error, fnd::format(u"AutoDiscover server <b>%@</b> was not confirmed",
                                                          host.toHtmlEscaped()));
            self->invokeFailureCallbackWithError(hostNotConfirmedError(host));
            return;
        }
        {
            std::lock_guard lock(self->mutex_);
            self->confirmedHosts_.insert(HostDomain::normalizedHost(host));
        }
        self->queueQueryOfActiveSyncEndpointWithURL(url, emailAddress);
    });
}

void AutoDiscoveryManager::queueQueryOfActiveSyncEndpointWithURL(const fnd::Url& url,
                                                                 const QString& emailAddress) {
    {
        std::lock_guard lock(mutex_);
        probedUrls_.push_back(url);
    }
    const QString user = authHeaderUsername().value_or(emailAddress);
    auto operation = std::make_shared<AutoDiscoverQueryOperation>(url, emailAddress, user, password_,
                                                                  userAgent(), validateSslCertificates_);
    runOperation(operation, [](AutoDiscoveryManager& self, const std::shared_ptr<fnd::Operation>& finished) {
        self.didCompleteQueryOfActiveSyncEndpointWithOperation(
            std::static_pointer_cast<AutoDiscoverQueryOperation>(finished));
    });
}

void AutoDiscoveryManager::didCompleteQueryOfActiveSyncEndpointWithOperation(
    const std::shared_ptr<AutoDiscoverQueryOperation>& operation) {
    const unsigned status = operation->completionStatus();
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverQueryOperation has completed with status %@",
            AutoDiscoverQueryOperation::descriptionForCompletionStatus(status));
    const QString server =
        URLAutoDiscovery::urlWithSchemeAndHostLowerCased(operation->endpointQueryUrl()).absoluteString();
    switch (status) {
    case AutoDiscoveryCompletionStatusSuccess: {
        const auto& endpoint = operation->activeSyncEndpointUrl();
        const QString endpointText = endpoint ? endpoint->absoluteString() : u"nil"_s;
        TVN_LOG(TVNLOG_INFO, u"Received ActiveSync endpoint of %@", endpointText);
        if (endpoint && endpoint->scheme() == u"https"_s && endpoint->host() &&
            !endpoint->host()->isEmpty()) {
            reportStep(StepKind::Success, fnd::format(u"Received valid ActiveSync endpoint <b>%@</b>.",
                                                      endpointText.toHtmlEscaped()));
            TVN_LOG(TVNLOG_INFO, u"Invoking success callback with URL=%@", endpointText);
            invokeSuccessCallbackWithActiveSyncEndpointURL(*endpoint);
        } else {
            reportStep(StepKind::Error,
                       fnd::format(u"ActiveSync endpoint <b>%@</b> was returned that is not HTTPS.",
                                   endpointText.toHtmlEscaped()));
            TVN_LOG(TVNLOG_INFO, u"ActiveSync endpoint is not HTTPS - aborting");
            invokeFailureCallbackWithError(nonHttpsServerReturnedError());
        }
        return;
    }
    case AutoDiscoveryCompletionStatusParserError: {
        const fnd::Error error = operation->completionError().value_or(fnd::Error());
        reportStep(StepKind::Error, fnd::format(u"Failure in Parsing Obtained Endpoint : %@.",
                                                error.localizedDescription().toHtmlEscaped()));
        invokeFailureCallbackWithError(error);
        return;
    }
    case AutoDiscoverCompletionStatusServerRedirect: {
        const fnd::Url target = URLAutoDiscovery::urlWithSchemeAndHostLowerCased(
            operation->redirectUrl().value_or(operation->endpointQueryUrl()));
        TVN_LOG(TVNLOG_INFO, u"Received redirect to URL %@", target.absoluteString());
        reportStep(StepKind::Plain,
                   fnd::format(u"Received redirect to URL <b>%@</b> from URL <i>%@</i>.",
                               target.absoluteString().toHtmlEscaped(), server.toHtmlEscaped()));
        beginProbeOfActiveSyncEndpointWithURL(target, operation->emailAddress());
        return;
    }
    case AutoDiscoverCompletionStatusEmailAddressRedirect: {
        TVN_LOG(TVNLOG_INFO, u"Server responded with an email redirect action - starting primary probe with "
                             u"new email address.");
        {
            std::lock_guard lock(mutex_);
            autoDiscoveryState_ = AutoDiscoveryStatePrimaryUrl;
            probingServiceRecordUrl_ = false;
        }
        reportStep(
            StepKind::Plain,
            fnd::format(u"Server <i>%@</i> responded with an email redirect action - starting primary probe "
                        u"with new email address <b>%@</b>.",
                        server.toHtmlEscaped(), operation->redirectEmailAddress().toHtmlEscaped()));
        beginProbingUrlForEmailAddress(operation->redirectEmailAddress());
        return;
    }
    case AutoDiscoverCompletionStatusAuthenticationFailed:
        reportStep(StepKind::Error, fnd::format(u"Authentication Failed to AutodiscoveryServer <b>%@</b>.",
                                                server.toHtmlEscaped()));
        invokeFailureCallbackWithError(authenticationError());
        return;
    case AutoDiscoverCompletionStatusCancelled:
        reportStep(StepKind::Error,
                   fnd::format(u"Autodiscovery operation to Server <i>%@</i> for <b>%@</b> was cancelled.",
                               server.toHtmlEscaped(), operation->emailAddress().toHtmlEscaped()));
        invokeFailureCallbackWithError(cancelledError());
        return;
    case AutoDiscoverCompletionStatusError:
    default:
        processActiveSyncEndpointQueryFailureWithOperation(operation);
        return;
    }
}

void AutoDiscoveryManager::processActiveSyncEndpointQueryFailureWithOperation(
    const std::shared_ptr<AutoDiscoverQueryOperation>& operation) {
    const QString server =
        URLAutoDiscovery::urlWithSchemeAndHostLowerCased(operation->endpointQueryUrl()).absoluteString();
    const fnd::Error error = operation->completionError().value_or(fnd::Error());
    unsigned state = AutoDiscoveryStateNotStarted;
    bool serviceRecordUrl = false;
    {
        std::lock_guard lock(mutex_);
        state = autoDiscoveryState_;
        serviceRecordUrl = probingServiceRecordUrl_;
    }
    if (serviceRecordUrl) {
        // The URL of the SRV record was the last candidate: its own failure ends the run.
        TVN_LOG(TVNLOG_INFO, u"The URL of the DNS service record was being probed - failing with its error");
        reportStep(
            StepKind::Error,
            fnd::format(u"Probing URL <b>%@</b> of the DNS Service record did not give a valid response.",
                        server.toHtmlEscaped()));
        invokeFailureCallbackWithError(error);
        return;
    }
    switch (state) {
    case AutoDiscoveryStatePrimaryUrl:
        TVN_LOG(TVNLOG_INFO, u"The primary URL was being probed - now attempting probe on secondary URL");
        reportStep(StepKind::Error,
                   fnd::format(u"Probing primary URL <b>%@</b> did not give a valid response. Hence "
                               u"attempting to probe secondary URL",
                               server.toHtmlEscaped()));
        setState(AutoDiscoveryStateSecondaryUrl);
        beginProbingUrlForEmailAddress(operation->emailAddress());
        return;
    case AutoDiscoveryStateSecondaryUrl:
        TVN_LOG(TVNLOG_INFO, u"The secondary URL was being probed - now attempting a 302 redirect probe");
        reportStep(StepKind::Error,
                   fnd::format(u"Probing secondary URL <b>%@</b> also did not give a valid response. "
                               u"Hence attempting a 302 redirect probe",
                               server.toHtmlEscaped()));
        beginProbingFor302ForUrlCorrespondingToEmailAddress(operation->emailAddress());
        return;
    default:
        TVN_LOG(TVNLOG_ERROR, u"Function called with invalid state %ld - failing immediately",
                static_cast<long>(state));
        reportStep(
            StepKind::Error,
            fnd::format(u"Autodiscovery for <b>%@</b> Failed due to unknown reason, aborting operation",
                        operation->emailAddress().toHtmlEscaped()));
        invokeFailureCallbackWithError(error);
        return;
    }
}
