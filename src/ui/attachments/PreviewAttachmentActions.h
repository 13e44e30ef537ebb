// The document preview's toolbar actions on the attachment row behind a previewed file, the row
// actions the composition gives the previews: the row looked up by its id in the store's main
// context (or the context given), the offline switch through OfflineAttachmentActions (its checks,
// alerts and the question before an offline file whose message is gone is removed), and attaching
// to a message: a copy of the row goes into a new message or a reply-all chosen on the message
// chooser, and is deleted again when the chooser is cancelled; and the message screen of the row's
// mail (the services' messageScreen), pushed or presented with Done. Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/documentpreview/DocumentPreviewServices.h"

#include <memory>

class FileAttachment;

class PreviewAttachmentActions : public DocumentPreviewAttachmentActions {
public:
    // The attachment screens' services (their previews are not used); `context`: where rows are
    // looked up and copied (null: the services' main context at each call).
    explicit PreviewAttachmentActions(AttachmentServices services,
                                      store::ManagedObjectContextPtr context = nullptr);

    std::optional<DocumentPreviewAttachmentRow> row(const store::ManagedObjectID& id) override;
    bool isOfflineDocumentAllowed() override;
    void markOffline(ui::ViewController& screen, const store::ManagedObjectID& id) override;
    void markNotOffline(ui::ViewController& screen, const store::ManagedObjectID& id,
                        std::function<void()> removed) override;
    void attachToMessage(ui::ViewController& screen, const store::ManagedObjectID& id) override;
    void showMessage(ui::ViewController& screen, const store::ManagedObjectID& id, bool modal) override;

private:
    store::ManagedObjectContextPtr context() const;
    std::shared_ptr<FileAttachment> attachment(const store::ManagedObjectID& id) const;

    AttachmentServices services_;
    store::ManagedObjectContextPtr context_;
};
