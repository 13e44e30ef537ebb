// ActiveSyncPolicyManager: the check of a message's attachments against the maximum attachment size
// of the account's server policy, run before the message is sent.
#pragma once

#include <QtCore/QString>
#include <optional>
#include <vector>

class TKExchangeAccount;

enum AttachmentSizePolicyOutcome : unsigned {
    AttachmentSizeAllOK = 0,
    AttachmentSizeIndividualFileExceeds = 1,
    AttachmentSizeSumExceeds = 2,
};

// The sizes of one attachment as the message holds them.
struct AttachmentSizes {
    // The size of the attached file when known.
    std::optional<qint64> clientSize;
    // The server's estimate (a 32-bit value).
    qint32 estimatedDataSize = 0;
};

class ActiveSyncPolicyManager {
public:
    // AttachmentSizeAllOK without a maximum (or one of 0 or less). Otherwise the attachments are
    // walked in order: one larger than the maximum stops the walk with
    // AttachmentSizeIndividualFileExceeds; a running total above the maximum gives
    // AttachmentSizeSumExceeds and the walk goes on. An attachment's size is its clientSize when
    // set, else its estimatedDataSize.
    static AttachmentSizePolicyOutcome
    maxAttachmentSizePolicyOutcomeForFileAttachments(const std::vector<AttachmentSizes>& attachments,
                                                     const TKExchangeAccount& account);
    // The outcome's name; null for any other value.
    static QString descriptionForAttachmentSizePolicyOutcome(unsigned outcome);
};
