/*
 * Supplies the application's default preview services, with the attachment actions kept in one
 * process-wide slot.
 */
#include "ui/documentpreview/DocumentPreviewServices.h"

#include "management/bridge/ZulManager.h"

namespace {
std::shared_ptr<DocumentPreviewAttachmentActions>& standardActions() {
    static std::shared_ptr<DocumentPreviewAttachmentActions> actions;
    return actions;
}
} // namespace

DocumentPreviewServices DocumentPreviewServices::standard() {
    // Takes the actions set so far; a later setStandardAttachmentActions does not change services
    // already handed out.
    return {[] { return ZulManager::isSharedDevicesInstallation(); }, standardActions()};
}

void DocumentPreviewServices::setStandardAttachmentActions(
    std::shared_ptr<DocumentPreviewAttachmentActions> actions) {
    standardActions() = std::move(actions);
}
