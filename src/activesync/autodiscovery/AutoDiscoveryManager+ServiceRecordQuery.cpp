// AutoDiscoveryManager(ServiceRecordQuery): the DNS SRV query, the last step, whose best HTTPS
// target is then queried for the address first given.
#include "activesync/autodiscovery/AutoDiscoverServiceRecordQueryOperation.h"
#include "activesync/autodiscovery/AutoDiscoveryManager.h"
#include "activesync/autodiscovery/URLAutoDiscovery.h"

using namespace Qt::StringLiterals;

void AutoDiscoveryManager::beginProbingForServiceRecordForEmailAddress(const QString& emailAddress) {
    setState(AutoDiscoveryStateServiceRecordQuery);
    const auto hostname = URLAutoDiscovery::serviceRecordQueryHostnameForEmailAddress(emailAddress);
    if (!hostname) {
        TVN_LOG(TVNLOG_INFO, u"Unable to resolve DNS service query hostname - aborting");
        invokeFailureCallbackWithError(
            fnd::Error(QString::fromUtf16(kAutoDiscoveryErrorDomain), AutoDiscoveryErrorUnableToBuildUrl));
        return;
    }
    reportStep(StepKind::Plain,
               fnd::format(u"Beginning DNS Service record Query for email Address <i>%@</i> with "
                           u"query hostname <b>%@</b>",
                           emailAddress.toHtmlEscaped(), hostname->toHtmlEscaped()));
    auto operation = std::make_shared<AutoDiscoverServiceRecordQueryOperation>(*hostname);
    runOperation(operation, [](AutoDiscoveryManager& self, const std::shared_ptr<fnd::Operation>& finished) {
        self.didCompleteDnsQueryWithOperation(
            std::static_pointer_cast<AutoDiscoverServiceRecordQueryOperation>(finished));
    });
}

void AutoDiscoveryManager::didCompleteDnsQueryWithOperation(
    const std::shared_ptr<AutoDiscoverServiceRecordQueryOperation>& operation) {
    const unsigned status = operation->completionStatus();
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverServiceRecordQueryOperation completed with status %@",
            AutoDiscoverServiceRecordQueryOperation::descriptionForStatus(status));
    const QString server = operation->hostname().toHtmlEscaped();
    const QString address = emailAddress_.toHtmlEscaped();
    if (status == ServiceRecordQueryCompletionStatusError) {
        reportStep(StepKind::Error,
                   fnd::format(u"DNS Service record Query to server <b>%@</b> for emailaddress "
                               u"<i>%@</i> failed with unknown error.",
                               server, address));
        invokeFailureCallbackWithError(operation->error().value_or(
            fnd::Error(QString::fromUtf16(kAutoDiscoveryErrorDomain), AutoDiscoveryErrorDnsService)));
        return;
    }
    if (status == ServiceRecordQueryCompletionStatusCancelled) {
        reportStep(
            StepKind::Error,
            fnd::format(
                u"DNS Service record Query to server <b>%@</b> for emailaddress <i>%@</i> was cancelled.",
                server, address));
        invokeFailureCallbackWithError(cancelledError());
        return;
    }
    const auto record = operation->highestWeightHttpsEndpoint();
    if (!record) {
        reportStep(StepKind::Error,
                   fnd::format(u"No https endpoints were returned for the DNS Service record Query "
                               u"operation to server <i>%@</i> for emailaddress <i>%@</i> .",
                               server, address));
        TVN_LOG(TVNLOG_INFO, u"No https endpoints were returned using the DNS query operation");
        invokeFailureCallbackWithError(nonHttpsServerReturnedError());
        return;
    }
    const auto url = URLAutoDiscovery::autoDiscoverUrlForHostName(record->target());
    if (!url) {
        reportStep(
            StepKind::Error,
            fnd::format(
                u"DNS Service record Query to server <i>%@</i> for emailaddress <i>%@</i> failed due to "
                u"error in building AutoDiscover URL for hostname <b>%@</b> .",
                server, address, record->target().toHtmlEscaped()));
        TVN_LOG(TVNLOG_INFO, u"Unable to build AutoDiscover URL for hostname %@", record->target());
        invokeFailureCallbackWithError(nonHttpsServerReturnedError());
        return;
    }
    reportStep(
        StepKind::Success,
        fnd::format(u"DNS Service record Query to server <i>%@</i> for emailaddress <i>%@</i> succeded with "
                    u"autodiscover server address url <b>%@</b>. Will now probe that.",
                    server, address, url->absoluteString().toHtmlEscaped()));
    TVN_LOG(TVNLOG_INFO, u"Successfully obtained AutoDiscover server address with URL=%@",
            url->absoluteString());
    {
        std::lock_guard lock(mutex_);
        autoDiscoveryState_ = AutoDiscoveryStatePrimaryUrl;
        probingServiceRecordUrl_ = true;
    }
    beginProbeOfActiveSyncEndpointWithURL(*url, emailAddress_);
}
