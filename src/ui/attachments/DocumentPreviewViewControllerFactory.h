// The one way every attachment list opens a downloaded file: the media preview for audio and video,
// the archive preview for a zip file (behind the shared-device digest gate, checked here before
// anything of the archive is read), the document preview for everything else.
#pragma once

#include "platform/ui/BarItems.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"
#include "ui/documentpreview/DocumentPreviewServices.h"

#include <memory>

namespace ui {
class SplitViewController;
class ViewController;
} // namespace ui

namespace DocumentPreviewViewControllerFactory {

// Null only when an archive must not be shown (no item; on a shared-device install no recorded
// digest, a digest that cannot be computed or one that differs).
std::shared_ptr<ui::ViewController>
previewControllerForAttachmentPreviewItem(const AttachmentPreviewItemPtr& item, unsigned disposition,
                                          const DocumentPreviewServices& services);
std::shared_ptr<ui::ViewController>
createZipPreviewControllerForDocumentPreviewItem(const AttachmentPreviewItemPtr& item, unsigned disposition,
                                                 const DocumentPreviewServices& services);
// The archive preview without the gate.
std::shared_ptr<ui::ViewController> innerCreateZipViewControllerForAttachmentPreviewItem(
    const AttachmentPreviewItemPtr& item, unsigned disposition, const DocumentPreviewServices& services);

// An archive's split preview shown modally: a Done button on the left of its first screen (the
// first screen of its first pane's navigation, or that pane itself) runs `done`.
void addDoneButtonToSplitPreview(ui::SplitViewController& split, ui::BarButtonItem::Action done);

} // namespace DocumentPreviewViewControllerFactory
