// AutoDiscoveryManager(RedirectQuery): the plain-HTTP 302 probe after the primary and secondary
// URLs gave nothing.
#include "activesync/autodiscovery/AutoDiscoverRedirectQueryOperation.h"
#include "activesync/autodiscovery/AutoDiscoveryManager.h"
#include "activesync/autodiscovery/URLAutoDiscovery.h"

using namespace Qt::StringLiterals;

void AutoDiscoveryManager::beginProbingFor302ForUrlCorrespondingToEmailAddress(const QString& emailAddress) {
    TVN_LOG(TVNLOG_INFO, u"Preparing to perform a query for a 302 redirect query");
    setState(AutoDiscoveryStateRedirectProbe);
    const auto url = URLAutoDiscovery::redirectQueryUrlForEmailAddress(emailAddress);
    if (!url) {
        reportStep(StepKind::Plain, fnd::format(u"Failed to prepare a 302 redirect query for %@",
                                                emailAddress.toHtmlEscaped()));
        TVN_LOG(TVNLOG_INFO, u"Failed to determine URL for 302 redirect query - aborting");
        invokeFailureCallbackWithError(errorForUnableToBuildUrlForEmailAddress(emailAddress));
        return;
    }
    reportStep(StepKind::Plain, fnd::format(u"Preparing a 302 redirect query on <b>%@</b>",
                                            url->absoluteString().toHtmlEscaped()));
    auto operation = std::make_shared<AutoDiscoverRedirectQueryOperation>(*url, userAgent());
    runOperation(operation, [emailAddress](AutoDiscoveryManager& self,
                                           const std::shared_ptr<fnd::Operation>& finished) {
        self.didComplete302ProbeWithOperation(
            std::static_pointer_cast<AutoDiscoverRedirectQueryOperation>(finished), emailAddress);
    });
}

void AutoDiscoveryManager::didComplete302ProbeWithOperation(
    const std::shared_ptr<AutoDiscoverRedirectQueryOperation>& operation, const QString& emailAddress) {
    const unsigned status = operation->completionStatus();
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation has completed with status %@",
            AutoDiscoverRedirectQueryOperation::descriptionForStatus(status));
    switch (status) {
    case RedirectCompletionStatusRedirected: {
        const fnd::Url redirect = *operation->redirectUrl();
        TVN_LOG(TVNLOG_INFO, u"Received 302 redirect to URL %@", redirect.absoluteString());
        const fnd::Url target = URLAutoDiscovery::urlWithSchemeAndHostLowerCased(redirect);
        reportStep(StepKind::Plain,
                   fnd::format(u"Received redirect to <b>%@</b> from 302 redirect query response",
                               target.absoluteString().toHtmlEscaped()));
        beginProbeOfActiveSyncEndpointWithURL(target, emailAddress);
        return;
    }
    case RedirectCompletionStatusOther:
        reportStep(StepKind::Plain,
                   fnd::format(u"302 Redirect query returned no redirect location. Hence will start "
                               u"DNS Query operation for email <b>%@</b>",
                               emailAddress.toHtmlEscaped()));
        TVN_LOG(TVNLOG_ERROR, u"302 redirect returned no redirect location - starting DNS query operation");
        beginProbingForServiceRecordForEmailAddress(emailAddress);
        return;
    case RedirectCompletionStatusError:
        reportStep(
            StepKind::Error,
            fnd::format(
                u"302 Redirect query probe failed. Hence will start DNS Query operation for email <b>%@</b>",
                emailAddress.toHtmlEscaped()));
        TVN_LOG(TVNLOG_INFO, u"302 redirect probe failed with error - starting DNS query operation");
        beginProbingForServiceRecordForEmailAddress(emailAddress);
        return;
    case RedirectCompletionStatusCancelled:
    default:
        reportStep(StepKind::Error, u"302 Redirect query probe was cancelled."_s);
        TVN_LOG(TVNLOG_INFO, u"302 probe operation was cancelled");
        invokeFailureCallbackWithError(cancelledError());
        return;
    }
}
