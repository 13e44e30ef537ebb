/*
 * Picks the preview screen for a downloaded item and builds it: the media test comes first, the
 * zip test second, and the web preview takes what is left. On a shared-device install a zip item
 * has to pass a digest comparison before its browser is built; otherwise it goes straight to the
 * builder. The builder returns the bare browser, or on the tablet a split of browser and document
 * pane, which addDoneButtonToSplitPreview can then give a Done button. Nothing is kept between
 * calls.
 */
#include "ui/attachments/DocumentPreviewViewControllerFactory.h"

#include "logging/TvnLog.h"
#include "platform/ui/Device.h"
#include "ui/attachments/ZipFileTraversalViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/containers/SplitContainers.h"
#include "ui/documentpreview/QLDocumentPreviewController.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"
#include "util/StringUtils.h"
#include "util/TKHash.h"

namespace DocumentPreviewViewControllerFactory {

std::shared_ptr<ui::ViewController>
previewControllerForAttachmentPreviewItem(const AttachmentPreviewItemPtr& item, unsigned disposition,
                                          const DocumentPreviewServices& services) {
    // A null item fails both tests and ends in the web preview, so the null check in the zip
    // function only matters to those who call it directly.
    if (item && item->isKnownMediaFileType())
        return std::make_shared<QLDocumentPreviewController>(item, services);
    if (item && StringUtils::hasZipFileExtension(item->attachmentUrl().path()))
        return createZipPreviewControllerForDocumentPreviewItem(item, disposition, services);
    return std::make_shared<WebViewDocumentPreviewController>(item, disposition, services);
}

std::shared_ptr<ui::ViewController>
createZipPreviewControllerForDocumentPreviewItem(const AttachmentPreviewItemPtr& item, unsigned disposition,
                                                 const DocumentPreviewServices& services) {
    if (!item) {
        TVN_LOG(TVNLOG_ERROR, u"No preview item provided");
        return nullptr;
    }
    if (!services.sharedDevicesInstallation())
        return innerCreateZipViewControllerForAttachmentPreviewItem(item, disposition, services);
    // With no recorded digest there is nothing to compare, so the archive is refused before the
    // work of hashing it.
    if (item->sha256().isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"sha256 not provided for zip attachment in shared devices case - aborting");
        return nullptr;
    }
    const auto digest = TKHash::sha256HashForFileURL(item->attachmentUrl());
    if (!digest || *digest != item->sha256()) {
        TVN_LOG(TVNLOG_ERROR, u"sha256 calculation failed or not the same as the expected sha256 - aborting");
        return nullptr;
    }
    return innerCreateZipViewControllerForAttachmentPreviewItem(item, disposition, services);
}

std::shared_ptr<ui::ViewController> innerCreateZipViewControllerForAttachmentPreviewItem(
    const AttachmentPreviewItemPtr& item, unsigned disposition, const DocumentPreviewServices& services) {
    // The document pane: "Tap any file" until an entry is chosen.
    auto pane = std::make_shared<AppNavigationController>(
        std::make_shared<WebViewDocumentPreviewController>(nullptr, disposition, services));
    auto browser = std::make_shared<ZipFileTraversalViewController>(item, true, services);
    // The browser and the split must hold the same pane object, or the pane on screen would not be
    // the one the browser knows.
    browser->setDocumentViewNavigationController(pane);
    if (ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad)
        return browser;
    // The browser sits at the root of the first pane's navigation, which is where
    // addDoneButtonToSplitPreview looks for the screen that takes the button.
    return AppSplitViewController::create(std::make_shared<AppNavigationController>(browser), pane);
}

void addDoneButtonToSplitPreview(ui::SplitViewController& split, ui::BarButtonItem::Action done) {
    if (split.viewControllers().empty())
        return;
    auto first = split.viewControllers().front();
    if (const auto navigation = std::dynamic_pointer_cast<AppNavigationController>(first);
        navigation && !navigation->viewControllers().empty())
        first = navigation->viewControllers().front();
    first->navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, std::move(done)));
}

} // namespace DocumentPreviewViewControllerFactory
