/*
 * Looks up the DNS SRV records of one host name and gathers them until the resolver says no more
 * are coming, reports an error or times out. start() puts the query on a private serial queue,
 * where the replies also arrive, and dnsQueryCallback() adds each usable record to
 * resultsAccumulator_. Success copies the gathered records to results_, from which
 * highestWeightHttpsEndpoint() picks one. Every ending passes through coreCompleteOperation(),
 * which releases the DNS reference before the base class completes the operation.
 */
#include "activesync/autodiscovery/AutoDiscoverServiceRecordQueryOperation.h"

#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "activesync/autodiscovery/ServiceRecordParser.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Codec.h"

#include <algorithm>

using namespace Qt::StringLiterals;

AutoDiscoverServiceRecordQueryOperation::AutoDiscoverServiceRecordQueryOperation(QString hostname)
    : hostname_(std::move(hostname)) {}

AutoDiscoverServiceRecordQueryOperation::~AutoDiscoverServiceRecordQueryOperation() = default;

QString AutoDiscoverServiceRecordQueryOperation::descriptionForStatus(unsigned status) {
    switch (status) {
    case ServiceRecordQueryCompletionStatusSuccess:
        return u"ServiceRecordQueryCompletionStatusSuccess"_s;
    case ServiceRecordQueryCompletionStatusCancelled:
        return u"ServiceRecordQueryCompletionStatusCancelled"_s;
    case ServiceRecordQueryCompletionStatusError:
        return u"ServiceRecordQueryCompletionStatusError"_s;
    default:
        return {};
    }
}

// Made on first use and then kept, so the setup block and the replies share one queue. Being
// serial, it runs them one at a time, which is why the reply handling takes no lock. The UUID
// gives each operation's queue a distinct label.
const fnd::DispatchQueuePtr& AutoDiscoverServiceRecordQueryOperation::dnsDispatchQueue() {
    if (!dnsDispatchQueue_)
        dnsDispatchQueue_ = fnd::DispatchQueue::createSerial(
            u"com.tovrin.mail.autodiscovery_dispatch_queue_"_s + fnd::createUuidString());
    return dnsDispatchQueue_;
}

void AutoDiscoverServiceRecordQueryOperation::cancel() {
    fnd::Operation::cancel();
}

void AutoDiscoverServiceRecordQueryOperation::start() {
    if (isCancelled()) {
        TVN_LOG(TVNLOG_INFO, u"AutoDiscoverServiceRecordQueryOperation was cancelled in start");
        // No DNS reference exists yet at this point, so the disconnect step during completion does
        // nothing.
        completeOperationWithCancelledStatus();
        return;
    }
    moveToExecutingState();
    startDnsServiceRecordQuery();
}

// The timeout flag makes the resolver end an unanswered query with a kDNSServiceErr_Timeout reply,
// which dnsQueryCallback() handles; no timer is kept here. On success the new query is handed back
// through the reference argument.
dns::ServiceErrorType AutoDiscoverServiceRecordQueryOperation::issueDnsServiceRecordQueryWithHostName(
    const QString& hostname, dns::RecordQuery::Callback callback,
    std::unique_ptr<dns::RecordQuery>* reference) {
    return dns::RecordQuery::queryRecord(reference, dns::kDNSServiceFlagsTimeout, 0, hostname,
                                         dns::kDNSServiceType_SRV, dns::kDNSServiceClass_IN,
                                         std::move(callback));
}

dns::ServiceErrorType
AutoDiscoverServiceRecordQueryOperation::setDispatchQueueForService(dns::RecordQuery& service,
                                                                    const fnd::DispatchQueuePtr& queue) {
    return service.setDispatchQueue(queue);
}

void AutoDiscoverServiceRecordQueryOperation::startDnsServiceRecordQuery() {
    TVN_LOG(TVNLOG_INFO, u"Starting AutoDiscoverServiceRecordQueryOperation with hostname=%@", hostname_);
    // The callback holds the operation weakly; the queue holds it until it completes.
    const std::weak_ptr<AutoDiscoverServiceRecordQueryOperation> weakSelf =
        std::static_pointer_cast<AutoDiscoverServiceRecordQueryOperation>(shared_from_this());
    auto queryCallback = [weakSelf](const dns::RecordReply& reply) {
        if (const auto self = weakSelf.lock())
            self->dnsQueryCallback(reply);
    };
    const auto& queue = dnsDispatchQueue();
    // The reference is set up and started on the operation's queue, where every callback and the
    // release run, so that a completion never races the start.
    queue->async([weakSelf, queryCallback, queue] {
        // The operation may be gone by the time the block runs; nothing is sent then. Otherwise
        // this strong pointer keeps it alive until the block ends.
        const auto self = weakSelf.lock();
        if (!self)
            return;
        dns::ServiceErrorType error =
            issueDnsServiceRecordQueryWithHostName(self->hostname_, queryCallback, &self->serviceReference_);
        if (error != dns::kDNSServiceErr_NoError) {
            TVN_LOG(TVNLOG_ERROR, u"DNSServiceQueryRecord failed with error %d", error);
            self->completeOperationWithDnsServiceErrorCode(error);
            return;
        }
        // The reference may be used only after the query call has succeeded. Replies are delivered
        // once it has a queue, so this step is what sets the query going.
        error = setDispatchQueueForService(*self->serviceReference_, queue);
        if (error != dns::kDNSServiceErr_NoError) {
            TVN_LOG(TVNLOG_ERROR, u"DNSServiceSetDispatchQueue failed with error %d", error);
            self->completeOperationWithDnsServiceErrorCode(error);
            return;
        }
        TVN_LOG(TVNLOG_INFO,
                u"DNSServiceSetDispatchQueue has started the DNS request - now waiting for responses");
    });
}

void AutoDiscoverServiceRecordQueryOperation::dnsQueryCallback(const dns::RecordReply& reply) {
    TVN_LOG(TVNLOG_INFO,
            u"Received DNS query callback with flags=%d, interfaceIndex=%d, errorCode=%d, fullname=%@, "
            u"rrtype=%d, "
            u"rrclass=%d,rdlen=%d,rdata=%@,ttl=%d",
            reply.flags, reply.interfaceIndex, reply.errorCode,
            reply.fullname.isNull() ? u"nil"_s : reply.fullname, reply.rrtype, reply.rrclass,
            static_cast<int>(reply.rdata.size()), reply.rdata.isNull() ? u"nil"_s : u"non-nil"_s, reply.ttl);
    // Replies that come in after completion are dropped, so they cannot change the results or
    // complete the operation twice.
    if (isFinished())
        return;
    // A timeout is a failure only when nothing was gathered. With two records already in, the
    // operation succeeds with those two.
    if (reply.errorCode == dns::kDNSServiceErr_Timeout) {
        if (resultsAccumulator_.empty()) {
            TVN_LOG(TVNLOG_INFO, u"Timed out without any results gathered - failed");
            completeOperationWithDnsServiceErrorCode(reply.errorCode);
        } else {
            TVN_LOG(TVNLOG_INFO, u"Timed out with results already gathered - success");
            completeOperationWithSuccess();
        }
        return;
    }
    // Unlike a timeout, any other error fails the operation even if records were gathered; they
    // are not copied to results_.
    if (reply.errorCode != dns::kDNSServiceErr_NoError) {
        TVN_LOG(TVNLOG_ERROR, u"dnsQueryCallbackWithServiceReference received error %d", reply.errorCode);
        completeOperationWithDnsServiceErrorCode(reply.errorCode);
        return;
    }
    TVN_LOG(TVNLOG_INFO,
            u"DNS query callback completed with status kDNSServiceErr_NoError, checking parameters to "
            u"callback...");
    // The add flag marks a record that exists, as opposed to one being withdrawn. A reply that
    // fails any of these tests adds nothing, but still goes on to the check for more replies
    // below.
    if ((reply.flags & dns::kDNSServiceFlagsAdd) && reply.rrtype == dns::kDNSServiceType_SRV &&
        reply.rrclass == dns::kDNSServiceClass_IN && !reply.rdata.isEmpty()) {
        TVN_LOG(TVNLOG_INFO,
                u"DNS query callback completed with kDNSServiceFlagsAdd, kDNSServiceType_SRV and "
                u"kDNSServiceClass_IN");
        const auto record =
            parse_service_record(reinterpret_cast<const unsigned char*>(reply.rdata.constData()),
                                 static_cast<std::size_t>(reply.rdata.size()));
        // Record data that cannot be parsed is skipped without failing the query, so one bad
        // record does not lose the others.
        if (record) {
            const QString target = QString::fromUtf8(record->target);
            TVN_LOG(TVNLOG_INFO, u"Received DNS service record with target %@", target);
            resultsAccumulator_.push_back(
                std::make_shared<AutoDiscoverServiceRecord>(target, record->port, record->weight));
        } else {
            TVN_LOG(TVNLOG_WARNING,
                    u"parse_service_record did not return a service record in the DNS query callback");
        }
    } else {
        TVN_LOG(TVNLOG_WARNING,
                u"DNS query callback did not complete with kDNSServiceFlagsAdd, kDNSServiceType_SRV "
                u"and kDNSServiceClass_IN - ignoring this callback");
    }
    // The resolver sets this flag while further replies are queued. For three records flagged
    // more, more and none, the first two only accumulate and the third completes with all three.
    // An ignored or unparsable last reply completes too, so success can come with an empty result
    // list.
    if (!(reply.flags & dns::kDNSServiceFlagsMoreComing)) {
        TVN_LOG(TVNLOG_INFO, u"Completing DNS operation with success status");
        completeOperationWithSuccess();
    }
}

// Considers only records on port 443 and returns null when there are none, which is also the case
// before a successful completion. The comparison is strict, so the earlier of two equal weights
// stays. Port and weight pairs 443/10, 8443/50 and 443/20 give the third record.
std::shared_ptr<AutoDiscoverServiceRecord>
AutoDiscoverServiceRecordQueryOperation::highestWeightHttpsEndpoint() const {
    std::shared_ptr<AutoDiscoverServiceRecord> best;
    for (const auto& record : results_) {
        if (record->port() != 443)
            continue;
        if (!best || record->weight() > best->weight())
            best = record;
    }
    return best;
}

void AutoDiscoverServiceRecordQueryOperation::completeOperationWithSuccess() {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverServiceRecordQueryOperation completing with success status");
    // Published in one step at the end, so results_ does not show a partly gathered list while
    // replies are still arriving.
    results_ = resultsAccumulator_;
    completionStatus_ = ServiceRecordQueryCompletionStatusSuccess;
    coreCompleteOperation();
}

// Wraps the resolver's code in an autodiscovery error: the error's own code is
// AutoDiscoveryErrorDnsService, and the original number is kept under "dnsError".
void AutoDiscoverServiceRecordQueryOperation::completeOperationWithDnsServiceErrorCode(
    dns::ServiceErrorType code) {
    TVN_LOG(TVNLOG_ERROR,
            u"AutoDiscoverServiceRecordQueryOperation completing with DNS service specific error code=%d",
            code);
    completeOperationWithError(fnd::Error(QString::fromUtf16(kAutoDiscoveryErrorDomain),
                                          AutoDiscoveryErrorDnsService,
                                          {{u"dnsError"_s, static_cast<int>(code)}}));
}

void AutoDiscoverServiceRecordQueryOperation::completeOperationWithError(const fnd::Error& error) {
    logAutoDiscoveryErrorDetails(TVNLOG_ERROR,
                                 u"AutoDiscoverServiceRecordQueryOperation completing with error "_s, error);
    error_ = error;
    completionStatus_ = ServiceRecordQueryCompletionStatusError;
    coreCompleteOperation();
}

void AutoDiscoverServiceRecordQueryOperation::completeOperationWithCancelledStatus() {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverServiceRecordQueryOperation completing with cancelled status");
    completionStatus_ = ServiceRecordQueryCompletionStatusCancelled;
    coreCompleteOperation();
}

// Does nothing without a reference, so it suits endings where the query was not started as well as
// repeated calls.
void AutoDiscoverServiceRecordQueryOperation::disconnectFromDnsService() {
    if (!serviceReference_)
        return;
    TVN_LOG(TVNLOG_INFO,
            u"AutoDiscoverServiceRecordQueryOperation is disconnecting from DNS service interface");
    serviceReference_.reset();
}

void AutoDiscoverServiceRecordQueryOperation::coreCompleteOperation() {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverServiceRecordQueryOperation final completion");
    // Released first, so the query is already dropped when the base class announces completion.
    disconnectFromDnsService();
    NetworkRequestOperation::coreCompleteOperation();
}
