// NSError(OfflineAttachments): why attachments could not be kept for offline use.
#pragma once

#include "platform/foundation/Error.h"

namespace ErrorOfflineAttachments {

// Written into each of these errors and compared by the tests below, so changing it changes both
// sides together.
inline const QString kOfflineAttachmentsErrorDomain = QStringLiteral("com.tovrin.OfflineAttachments.error");

enum Code : qint64 {
    // Zero is a real error here, so a code of 0 does not mean success.
    NotEnoughFreeSpaceForMarkingAttachmentOffline = 0,
    OfflineDocumentPolicyAttachmentExpired = 1,
    OfflineDocumentPolicyMultipleAttachmentExpired = 2,
};

// The errors, without user info.
fnd::Error notEnoughFreeSpaceForMarkingAttachmentOfflineError();
fnd::Error offlineDocumentPolicyAttachmentExpiredError();
fnd::Error offlineDocumentPolicyMultipleAttachmentExpiredError();

// The tests compare domain and code, so errors of other domains give false.
bool isNotEnoughFreeSpaceForMarkingAttachmentOfflineError(const fnd::Error& error);
bool isOfflineDocumentPolicyAttachmentExpiredError(const fnd::Error& error);
bool isOfflineDocumentPolicyMultipleAttachmentExpiredError(const fnd::Error& error);

} // namespace ErrorOfflineAttachments
