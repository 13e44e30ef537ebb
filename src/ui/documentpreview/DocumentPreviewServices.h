// What the document previews ask of the rest of the application, passed to their constructors:
// whether this is a shared-device install (where a file is shown, played or handed out only when its
// digest matches the one recorded with it), and what the toolbar does with the attachment row behind
// a previewed item (its offline state, attaching it to a message). The application's composition
// builds it once (the management policy, the attachment screens' row actions); a preview hands it on
// to the previews it opens.
#pragma once

#include "platform/store/ObjectID.h"

#include <functional>
#include <memory>
#include <optional>

class AnalyticsManager;
namespace ui {
class ViewController;
}

// The attachment row behind a previewed item, as the toolbar sees it.
struct DocumentPreviewAttachmentRow {
    bool deleted = false; // its message is gone
    bool markedForOffline = false;
};

// The toolbar's actions on the row; every call on the main thread, with the preview as the screen
// that asks (alerts are presented from it).
class DocumentPreviewAttachmentActions {
public:
    virtual ~DocumentPreviewAttachmentActions() = default;
    // Nothing when the row no longer exists.
    virtual std::optional<DocumentPreviewAttachmentRow> row(const store::ManagedObjectID& id) = 0;
    virtual bool isOfflineDocumentAllowed() = 0;
    virtual void markOffline(ui::ViewController& screen, const store::ManagedObjectID& id) = 0;
    // `removed` runs once a row whose message is gone was removed from the device (after its question).
    virtual void markNotOffline(ui::ViewController& screen, const store::ManagedObjectID& id,
                                std::function<void()> removed) = 0;
    // The file into a new message or a reply, chosen on the message chooser.
    virtual void attachToMessage(ui::ViewController& screen, const store::ManagedObjectID& id) = 0;
    // The message screen of the row's mail, pushed on the screen's navigation or (`modal`) presented
    // from it with Done; "Email Not Available" when no message holds the row any more.
    virtual void showMessage(ui::ViewController& screen, const store::ManagedObjectID& id, bool modal) = 0;
};

struct DocumentPreviewServices {
    std::function<bool()> isSharedDevicesInstallation;
    // Null: an item with a row shows the share button only.
    std::shared_ptr<DocumentPreviewAttachmentActions> attachmentActions = nullptr;
    // The logged-on account's analytics (none while not allowed): a text file's encoding.
    std::function<std::shared_ptr<AnalyticsManager>()> analytics;

    // The answer of isSharedDevicesInstallation; without one the install counts as a shared-device
    // one, so that nothing is shown or handed out unchecked.

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3] = *this;
        list(u"isSharedDevicesInstallation", isSharedDevicesInstallation);
        list(u"attachmentActions", attachmentActions);
        list(u"analytics", analytics);
    }

    bool sharedDevicesInstallation() const {
        return !isSharedDevicesInstallation || isSharedDevicesInstallation();
    }
};
