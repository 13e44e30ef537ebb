// The zip browser: one table per folder level of an archive, walked without unpacking it as a whole.
// Folders and archives inside the archive open as a pushed level; a file is extracted on its own
// into the level's temporary folder and shown in the preview the factory chooses (pushed on the
// phone, in the document pane of the tablet's split view). Encrypted entries ask for their
// password ("Invalid password" after a wrong one). The root level of the archive the user opened
// offers it whole to another application.
//
// Names from the archive never make a path: every entry goes to disk under a fresh name (a UUID
// with the entry's extension) inside the level's folder, so "../" and absolute names stay
// titles. Extraction streams within the zip reader's limits (entry size, total size, compression
// ratio, free space), whatever sizes the archive declares; an archive that cannot be read says so
// once it is shown.
//
// Clean-up: each level owns its folder (the root's a fresh one under the temporary folder, a folder
// level the folder's directory, a nested archive's level the directory beside it) and removes it
// on a global queue when it goes, so Back deletes what that level extracted. An extraction that
// ends after its level went removes its own file. Main thread only.
#pragma once

#include "logging/ZipArchive.h"
#include "platform/foundation/Url.h"
#include "platform/ui/TableViewController.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"
#include "ui/documentpreview/DocumentPreviewServices.h"
#include "ui/documentpreview/ZipPreviewItem.h"
#include "ui/toolkit/MultiSelect.h"

#include <memory>
#include <optional>
#include <vector>

class DocumentOpenInMenu;
class FolderStatusToolbarController;
namespace ui {
class AlertController;
class BarButtonItem;
class NavigationController;
} // namespace ui

// One entry or folder of a level: icon, title, size and date (not for folders), and a lock while an
// encrypted entry is not extracted.
class ZipFolderViewTableCell : public SelectableTableViewCell {
public:
    explicit ZipFolderViewTableCell(const QString& reuseIdentifier = {});

    const ZipPreviewItemPtr& previewItem() const { return item_; }
    void setPreviewItem(const ZipPreviewItemPtr& item);
    ui::ImageView* lockIconImageView() const { return lock_.get(); }
    void setLockIconVisible(bool visible);
    static double heightForCell();
    void layoutSubviews() override;

private:
    ZipPreviewItemPtr item_;
    std::shared_ptr<ui::ImageView> lock_;
};

class ZipFileTraversalViewController : public ui::TableViewController {
public:
    // The archive the user opened, at its root.
    ZipFileTraversalViewController(AttachmentPreviewItemPtr attachment, bool unzipContents,
                                   const DocumentPreviewServices& services, ZipLimits limits = {});
    // A level of `attachmentPath`: `level` deep, extracting into `destinationFolder` (made on first
    // use under the temporary folder when not given); with `unzipContents` the rows are read here.
    ZipFileTraversalViewController(AttachmentPreviewItemPtr attachment, QString attachmentPath,
                                   bool unzipContents, std::optional<fnd::Url> destinationFolder,
                                   qint64 level, const DocumentPreviewServices& services,
                                   ZipLimits limits = {});
    ~ZipFileTraversalViewController() override;

    const AttachmentPreviewItemPtr& attachment() const { return attachment_; }
    const QString& previewFilePath() const { return previewFilePath_; }
    const QString& previewWindowTitle() const { return previewWindowTitle_; }
    qint64 currentLevel() const { return currentLevel_; }
    bool insideNestedZip() const { return insideNestedZip_; }
    void setInsideNestedZip(bool inside) { insideNestedZip_ = inside; }
    const std::vector<ZipPreviewItemPtr>& previewItems() const { return previewItems_; }
    void setPreviewItems(std::vector<ZipPreviewItemPtr> items) { previewItems_ = std::move(items); }
    // The folder this level extracts into (made on first use for the root); nothing when the
    // archive's file name is empty.
    const std::optional<fnd::Url>& hostFolderURL();
    // The tablet's document pane, handed down to every level.
    const std::shared_ptr<ui::NavigationController>& documentViewNavigationController() const {
        return documentPane_;
    }
    void setDocumentViewNavigationController(std::shared_ptr<ui::NavigationController> pane) {
        documentPane_ = std::move(pane);
    }
    // The status line: "3 items, 1.2 MB" (Eastern Arabic digits in Arabic).
    QString statusMessage() const;
    std::shared_ptr<ui::BarButtonItem> shareBarButtonItem();
    DocumentOpenInMenu* openInMenu() const { return openIn_.get(); }
    // The password prompt or error alert last shown (null before).
    ui::AlertController* lastAlert() const { return lastAlert_.get(); }
    // Extractions under way.
    int pendingExtractions() const { return pending_; }

    // Removes the folder on a global queue (a failure is logged).
    static void asyncClearItemsAtUrl(const std::optional<fnd::Url>& folder);
    void dismissViewController();
    // The open-in menu for the archive (root level only).
    void onShareButtonTapped();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void scaleDynamicType() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void extractAndDisplayPreviewItem(const ZipPreviewItemPtr& item);
    void extractThenDisplayPreviewItem(const ZipPreviewItemPtr& item, const fnd::Url& target);
    void extractPasswordProtectedPreviewItem(const ZipPreviewItemPtr& item, const fnd::Url& target);
    void showPasswordPromptForPreviewItem(const ZipPreviewItemPtr& item, bool invalidPasswordDetected);
    void displayPreviewItem(const ZipPreviewItemPtr& item);
    void pushZipTraversalViewControllerWithPreviewItem(const ZipPreviewItemPtr& item);
    void showPreviewForItem(const ZipPreviewItemPtr& item);
    void showFileExtractionError();
    void showAlert(const QString& title, const QString& message);
    // Runs the extraction on a global queue and `done` with its outcome on the main queue while
    // this level lives; once it is gone the extracted file is removed instead.
    void runExtraction(const ZipPreviewItemPtr& item, const fnd::Url& target, bool withPassword,
                       std::function<void(const fnd::Status&)> done);

    AttachmentPreviewItemPtr attachment_;
    QString previewFilePath_;
    QString previewWindowTitle_;
    qint64 currentLevel_ = 0;
    bool insideNestedZip_ = false;
    bool unreadable_ = false;
    bool unreadableShown_ = false;
    std::vector<ZipPreviewItemPtr> previewItems_;
    std::optional<fnd::Url> hostFolder_;
    bool hostFolderGiven_ = false;
    std::shared_ptr<ui::NavigationController> documentPane_;
    std::shared_ptr<FolderStatusToolbarController> statusToolbar_;
    std::shared_ptr<DocumentOpenInMenu> openIn_;
    std::shared_ptr<ui::BarButtonItem> shareButton_;
    std::shared_ptr<ui::AlertController> lastAlert_;
    DocumentPreviewServices services_;
    ZipLimits limits_;
    int pending_ = 0;
};
