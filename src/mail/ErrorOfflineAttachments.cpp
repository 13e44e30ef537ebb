/*
 * Builds the three offline-attachment errors and recognises them again; the three tests share one
 * helper, so they agree on what makes a match.
 */
#include "mail/ErrorOfflineAttachments.h"

namespace ErrorOfflineAttachments {

namespace {

// Code and domain must both match, since codes are unique only within a domain: an error with code
// 0 from another domain is not taken for missing free space.
bool hasOfflineCode(const fnd::Error& error, qint64 code) {
    return error.code() == code && error.domain() == kOfflineAttachmentsErrorDomain;
}

} // namespace

fnd::Error notEnoughFreeSpaceForMarkingAttachmentOfflineError() {
    return fnd::Error(kOfflineAttachmentsErrorDomain, NotEnoughFreeSpaceForMarkingAttachmentOffline);
}
fnd::Error offlineDocumentPolicyAttachmentExpiredError() {
    return fnd::Error(kOfflineAttachmentsErrorDomain, OfflineDocumentPolicyAttachmentExpired);
}
fnd::Error offlineDocumentPolicyMultipleAttachmentExpiredError() {
    return fnd::Error(kOfflineAttachmentsErrorDomain, OfflineDocumentPolicyMultipleAttachmentExpired);
}

bool isNotEnoughFreeSpaceForMarkingAttachmentOfflineError(const fnd::Error& error) {
    return hasOfflineCode(error, NotEnoughFreeSpaceForMarkingAttachmentOffline);
}
bool isOfflineDocumentPolicyAttachmentExpiredError(const fnd::Error& error) {
    return hasOfflineCode(error, OfflineDocumentPolicyAttachmentExpired);
}
bool isOfflineDocumentPolicyMultipleAttachmentExpiredError(const fnd::Error& error) {
    return hasOfflineCode(error, OfflineDocumentPolicyMultipleAttachmentExpired);
}

} // namespace ErrorOfflineAttachments
