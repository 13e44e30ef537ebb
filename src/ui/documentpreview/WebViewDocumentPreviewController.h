// The document preview of every attachment that is neither audio or video nor an archive: pictures
// and text through outside-content pages of the Chromium web view (scripts off, nothing fetched),
// HTML and XHTML as outside content, PDF drawn by QtPdf; placeholders when there is no file, when a
// file must not or cannot be opened, and when nothing here can draw it ("Can't Open File", with its
// share action). A single tap on the document toggles full screen.
//
// What is rendered is a private copy of the file, hashed as it is copied (CheckedDocumentCopy): on
// shared-device installs nothing is rendered unless that copy's digest equals the one recorded with
// the attachment (none recorded counts as different), and the same copy is what "open in" hands out,
// so the bytes shown and handed over are the bytes checked.
//
// Pane states: no item ("Tap any file"); checking (web view shown, empty); rendered; cannot open;
// unsupported. A new item starts again from checking. Links tapped in a document go to the link
// rules only for http, https and mailto; the preview loads nothing but its own pages. Main thread.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"
#include "ui/documentpreview/DocumentContent.h"
#include "ui/documentpreview/DocumentPreviewServices.h"

#include <QtCore/QPointer>
#include <memory>

class CheckedDocumentCopy;
class DocumentOpenInMenu;
class DocumentOverlayStatusView;
class PdfDocumentView;
class QObject;
namespace ui {
class BarButtonItem;
class WebEngineView;
} // namespace ui

class WebViewDocumentPreviewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    enum class PaneState { NoItem, Checking, Rendered, CannotOpen, Unsupported };

    WebViewDocumentPreviewController(AttachmentPreviewItemPtr item, unsigned disposition,
                                     const DocumentPreviewServices& services);
    // Tells the item's completion block the preview closed (code 1).
    ~WebViewDocumentPreviewController() override;

    const AttachmentPreviewItemPtr& attachmentPreviewItem() const { return item_; }
    // Stops what is loading and shows the new item (or "Tap any file" for none).
    void setAttachmentPreviewItem(AttachmentPreviewItemPtr item);
    unsigned disposition() const { return disposition_; }
    PaneState paneState() const { return state_; }
    DocumentKind shownKind() const { return shownKind_; }

    ui::WebEngineView* webView();
    PdfDocumentView* pdfView();
    DocumentOverlayStatusView* unsupportedAttachmentView();
    DocumentOverlayStatusView* cannotOpenFileView();
    DocumentOverlayStatusView* noFileSelectedView();
    // The copy being rendered (null before it is made).
    const CheckedDocumentCopy* checkedCopy() const { return copy_.get(); }

    // Toolbar and sharing. The toolbar: in the picker "Attach" alone; for an attachment row the
    // offline switch (while offline files are allowed), attach and share; for a zip entry share
    // alone; nothing for a row that is gone.
    std::shared_ptr<ui::BarButtonItem> documentShareButton();
    std::shared_ptr<ui::BarButtonItem> attachButton();
    std::shared_ptr<ui::BarButtonItem> saveOfflineButton();
    std::shared_ptr<ui::BarButtonItem> removeOfflineButton();
    std::shared_ptr<ui::BarButtonItem> attachToMessageButton();
    std::vector<std::shared_ptr<ui::BarButtonItem>> toolBarArray();
    std::vector<std::shared_ptr<ui::BarButtonItem>> toolBarItemsForUnsupportedFileAttachment();
    // Hides the navigation controller's toolbar for an empty list, shows it otherwise.
    void setPreviewToolbarItems(const std::vector<std::shared_ptr<ui::BarButtonItem>>& items, bool animated);
    // The "open in" menu of the checked copy (share enabled and the copy made).
    void onActionButtonPressed();
    DocumentOpenInMenu* openInMenu() const { return openIn_.get(); }
    // Marks the row as an offline file or unmarks it ("Cannot Save File" when its message is gone
    // and it is not offline); a removed orphan pops this screen.
    void toggleAttachmentOfflineState();
    // The row into a new message or a reply ("Cannot Share File" when it or its message is gone); in
    // the picker, tells the item's completion "attach".
    void attachToMessage();
    void attachFileToExistingMessage();
    // The browser's own preview (disposition 1) leads back to the mail of its attachment row: the
    // right bar item while the row exists; the message screen pushed, or presented with Done where
    // the preview is the pane of a split view.
    std::shared_ptr<ui::BarButtonItem> showMessageButton();
    void showMessageAssociatedWithAttachment();

    bool isFullScreen() const { return fullScreen_; }
    void toggleFullScreen();
    void dismissViewController();

    // Split-view hooks.
    bool secondaryViewHasContent() const { return item_ != nullptr; }
    void onSecondaryViewCollapsedOntoPrimary();
    void onSecondaryViewSeparatedFromPrimary();
    void setPrimaryViewToggleBarButton(std::shared_ptr<ui::BarButtonItem> button);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    bool shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                    ui::WebViewNavigationType type) override;
    void didFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const fnd::Error& error) override;

private:
    void beginLoadingDocument();
    void copyFinished(quint64 generation, const fnd::Status& result);
    void renderDocument();
    // `head`: the application's own style for the page (none: the document's alone).
    void loadOutsidePage(const QString& body, const QString& head = QString());
    void showPlaceholder(DocumentOverlayStatusView* placeholder, PaneState state, bool shareEnabled);
    void hideStatusIndicators();
    void watchTaps(QWidget* widget);
    void configureNavigationBar();
    // The right item by disposition: the show-message button in the browser's preview.
    void initNavigationBarButtons();
    bool offersShowMessage() const;
    void scaleDynamicType() override;
    void applicationLeavesForeground();
    ui::ViewController* splitViewAncestor() const;
    void adjustRightBarButtons(bool collapsed);
    // Ends a hand-over under way and closes its menu first.
    void closeOpenInMenu();
    void presentCannotAlert(const QString& title);
    std::optional<DocumentPreviewAttachmentRow> attachmentRow() const;

    AttachmentPreviewItemPtr item_;
    unsigned disposition_;
    DocumentPreviewServices services_;
    PaneState state_ = PaneState::NoItem;
    DocumentKind shownKind_ = DocumentKind::Unsupported;
    quint64 generation_ = 0;
    bool ownLoadPending_ = false;
    bool fullScreen_ = false;
    std::shared_ptr<CheckedDocumentCopy> copy_;
    std::shared_ptr<DocumentOpenInMenu> openIn_;
    std::shared_ptr<ui::WebEngineView> webView_;
    std::shared_ptr<PdfDocumentView> pdfView_;
    std::shared_ptr<DocumentOverlayStatusView> unsupportedView_;
    std::shared_ptr<DocumentOverlayStatusView> cannotOpenView_;
    std::shared_ptr<DocumentOverlayStatusView> noFileView_;
    std::shared_ptr<ui::BarButtonItem> shareButton_;
    std::shared_ptr<ui::BarButtonItem> attachButton_, saveOfflineButton_, removeOfflineButton_,
        attachToMessageButton_, showMessageButton_;
    std::shared_ptr<ui::BarButtonItem> primaryToggleButton_;
    QPointer<QObject> tapWatcher_;
    fnd::ObserverToken backgroundObserver_;
    fnd::ObserverToken resignObserver_;
};
