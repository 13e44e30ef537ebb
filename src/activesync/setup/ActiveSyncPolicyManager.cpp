/*
 * Checks one message's attachment sizes against the maximum of the account's policy in a single
 * walk, and turns the resulting outcome into a name. Both functions work from their arguments
 * alone and keep nothing between calls. An oversized single attachment outranks an oversized sum,
 * because it ends the walk at once.
 */
#include "activesync/setup/ActiveSyncPolicyManager.h"

#include "logging/TvnLog.h"
#include "store/ActiveSyncPolicies.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

AttachmentSizePolicyOutcome ActiveSyncPolicyManager::maxAttachmentSizePolicyOutcomeForFileAttachments(
    const std::vector<AttachmentSizes>& attachments, const TKExchangeAccount& account) {
    const auto policies = account.activeSyncPolicies();
    const auto maximum = policies ? policies->maxAttachmentSize() : std::nullopt;
    if (!maximum || *maximum <= 0)
        return AttachmentSizeAllOK;
    const qint64 limit = *maximum;
    // Held in 64 bits, so that adding up many 32-bit estimates does not overflow.
    qint64 total = 0;
    AttachmentSizePolicyOutcome outcome = AttachmentSizeAllOK;
    for (const AttachmentSizes& attachment : attachments) {
        const qint64 size = attachment.clientSize ? *attachment.clientSize : attachment.estimatedDataSize;
        if (size > limit) {
            TVN_LOG(TVNLOG_INFO,
                    u"Found an attachment with size %ld that exceeds the maximum attachment size of %ld",
                    static_cast<long>(size), static_cast<long>(limit));
            return AttachmentSizeIndividualFileExceeds;
        }
        total += size;
        // The second condition logs the excess once. With a limit of 10 and sizes 6, 5 and 12, the
        // total of 11 sets AttachmentSizeSumExceeds at the second attachment, yet the third still
        // returns AttachmentSizeIndividualFileExceeds. A total of exactly 10 passes.
        if (total > limit && outcome == AttachmentSizeAllOK) {
            TVN_LOG(
                TVNLOG_INFO,
                u"The sum of the attachment sizes in the message exceeds the maximum attachment size of %ld",
                static_cast<long>(limit));
            outcome = AttachmentSizeSumExceeds;
        }
    }
    return outcome;
}

QString ActiveSyncPolicyManager::descriptionForAttachmentSizePolicyOutcome(unsigned outcome) {
    switch (outcome) {
    case AttachmentSizeAllOK:
        return u"AttachmentSizeAllOK"_s;
    case AttachmentSizeIndividualFileExceeds:
        return u"AttachmentSizeIndividualFileExceeds"_s;
    case AttachmentSizeSumExceeds:
        return u"AttachmentSizeSumExceeds"_s;
    default:
        return {};
    }
}
