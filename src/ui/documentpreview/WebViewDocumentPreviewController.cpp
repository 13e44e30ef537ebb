/*
 * Shows one attachment as a picture, text, HTML or PDF, or a placeholder when that fails. A load
 * starts in beginLoadingDocument, which makes a checked copy; copyFinished compares hashes where
 * required, and renderDocument picks the view by document kind. Web pages become Rendered after
 * didFinishLoad, PDFs at once. generation_ and state_ tie the asynchronous steps together, so that
 * a late result of an older load is dropped. ownLoadPending_ has to be set before the preview
 * loads a page of its own, because shouldStartLoadWithRequest turns down other page loads except
 * about:blank. The bars are rebuilt from the item, its row and the disposition.
 */
#include "ui/documentpreview/WebViewDocumentPreviewController.h"

#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Escaping.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/WeakAction.h"
#include "platform/webengine/RequestInterceptors.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/containers/SplitContainers.h"
#include "ui/documentpreview/CheckedDocumentCopy.h"
#include "ui/documentpreview/DocumentOpenInMenu.h"
#include "ui/documentpreview/DocumentOverlayStatusView.h"
#include "ui/documentpreview/PdfDocumentView.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/toolkit/WebViewUtils.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

namespace {

// renderDocument swaps this text for the picture's cid: address. It has to match the marker in the
// attachmentviewer page exactly; otherwise the replace changes nothing and no picture is asked
// for.
const QString kImageMarker = QStringLiteral("IMAGE-PATH-DYNAMIC-INSERTION-POINT-DO-NOT-REMOVE");

// The checked copy's bytes as the one part an outside page may show.
class CopyPartSource : public ui::MessagePartSource {
public:
    CopyPartSource(QString contentId, QString path, QByteArray mimeType)
        : contentId_(std::move(contentId))
        , path_(std::move(path))
        , mimeType_(std::move(mimeType)) {}
    // Answers for the one content id given at construction and returns nothing for any other id,
    // or when the copy cannot be opened. The file is opened on request, not in the constructor, so
    // the copy must still exist when the page asks for its picture.
    std::optional<ui::MessagePart> partForContentId(const QString& contentId) override {
        if (contentId != contentId_)
            return std::nullopt;
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        auto stream = std::make_unique<ui::PartStream>();
        // The whole file goes into the stream and the stream is finished before it is handed over,
        // so a large picture is held in memory in full.
        stream->append(file.readAll());
        stream->finish();
        return ui::MessagePart{mimeType_, std::move(stream)};
    }

private:
    QString contentId_;
    QString path_;
    QByteArray mimeType_;
};

// The name the picture page asks for: the file name with its extension kept to letters and
// digits (and no angle brackets, which would read as a content id's own).
QString pictureContentId(const QString& fileName) {
    // Example: "a<b>.J-PG" has the base "a<b>" and the suffix "J-PG", and becomes "a_b_.JPG". Only
    // the text after the last dot counts as the extension, so "photo.tar.png" keeps "photo.tar" as
    // its base.
    const QFileInfo info(fileName);
    QString base = info.completeBaseName();
    base.replace(u'<', u'_').replace(u'>', u'_');
    QString extension;
    for (const QChar c : info.suffix())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            extension += c;
    // A name such as ".png" has an empty base and becomes "picture.png", so the id is never empty.
    if (base.isEmpty())
        base = QStringLiteral("picture");
    return extension.isEmpty() ? base : base + u'.' + extension;
}

// Reads the bundled page that frames a picture. On failure the result is empty: the loaded page
// then has no attachment-image element, so the script in didFinishLoad reports no picture and the
// unsupported placeholder appears.
QString pictureTemplate() {
    const QString path =
        fnd::Bundle::mainBundle().pathForResource(QStringLiteral("attachmentviewer"), QStringLiteral("html"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to load HTML with error.domain=%@ and error.code=%ld",
                QStringLiteral("NSCocoaErrorDomain"), qint64(260));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// A single tap (a press and release in place, with no second press within the double-click
// interval) on the document's widget.
class SingleTapWatcher : public QObject {
public:
    SingleTapWatcher(QObject* parent, std::function<void()> onSingleTap)
        : QObject(parent)
        , onSingleTap_(std::move(onSingleTap)) {
        // The tap is reported only when this timer runs out. Waiting for the double-click interval
        // leaves time for a second press to cancel it, at the price of a short delay before full
        // screen toggles.
        timer_.setSingleShot(true);
        timer_.setInterval(QApplication::doubleClickInterval());
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (onSingleTap_)
                onSingleTap_();
        });
    }
    void watch(QWidget* widget) {
        // A widget is filtered once however often it is passed in; didFinishLoad passes the web
        // content widget after each document load. The list holds QPointers, which turn null when
        // a widget is destroyed, so a new widget at the same address is not taken for the old one.
        if (widget && !watched_.contains(widget)) {
            watched_.append(widget);
            widget->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Qt sends the second press of a double click as MouseButtonDblClick. A plain second
            // press while the timer still runs is treated the same way: both drop the pending tap,
            // and clearing pressed_ keeps the following release from starting a new one.
            if (timer_.isActive() || event->type() == QEvent::MouseButtonDblClick) {
                timer_.stop(); // a double tap (zoom) is no single tap
                pressed_ = false;
            } else {
                pressed_ = true;
                pressAt_ = mouse->position();
            }
        } else if (event->type() == QEvent::MouseButtonRelease && pressed_) {
            pressed_ = false;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Movement is the sum of both axes: a shift of (3, 4) gives 7 and counts as a tap,
            // while (6, 5) gives 11 and counts as a drag.
            if ((mouse->position() - pressAt_).manhattanLength() < 10)
                timer_.start();
        }
        // The base filter returns false, so the widget still receives the event and scrolling,
        // selection and links keep working.
        return QObject::eventFilter(object, event);
    }

private:
    std::function<void()> onSingleTap_;
    QTimer timer_;
    QList<QPointer<QWidget>> watched_;
    bool pressed_ = false;
    QPointF pressAt_;
};

// Whether the page is one of the document's outside pages (not the blank page between two).
bool isDocumentPage(ui::WebView& webView) {
    // A web view with no current address yet counts as not showing a document. The scheme is
    // lowercased before the comparison.
    const auto url = webView.currentUrl();
    return url &&
           url->scheme().value_or(QString()).toLower() == ui::RequestInterceptors::outsideDocumentScheme();
}

} // namespace

WebViewDocumentPreviewController::WebViewDocumentPreviewController(AttachmentPreviewItemPtr item,
                                                                   unsigned disposition,
                                                                   const DocumentPreviewServices& services)
    : item_(std::move(item))
    , disposition_(disposition)
    , services_(services) {}

// Ends the sharing menu first, then detaches from the web view so that it cannot call back into a
// half-destroyed object. The fields are tested directly because webView() would create a view
// here. The completion block is told Closed last, even if attachFileToExistingMessage has already
// told it Attach, so its receiver must accept both.
WebViewDocumentPreviewController::~WebViewDocumentPreviewController() {
    openIn_.reset();
    if (webView_)
        webView_->setDelegate({});
    if (item_ && item_->onDocumentPreviewCompletedBlock())
        item_->onDocumentPreviewCompletedBlock()(DocumentPreviewCompletionClosed);
}

// Creates the web view on first use and returns the same one afterwards. The delegate set here
// brings shouldStartLoadWithRequest, didFinishLoad and didFailLoadWithError into play.
ui::WebEngineView* WebViewDocumentPreviewController::webView() {
    if (!webView_) {
        webView_ = std::make_shared<ui::WebEngineView>(view()->bounds());
        webView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        webView_->setBackgroundColor(Qt::white);
        webView_->setDelegate(sharedAs<ui::WebViewDelegate>());
    }
    return webView_.get();
}

// Created only when a PDF is first shown, and hidden until renderDocument has loaded the file.
// Code that merely wants to hide or close it tests pdfView_ instead, so as not to create it.
PdfDocumentView* WebViewDocumentPreviewController::pdfView() {
    if (!pdfView_) {
        pdfView_ = std::make_shared<PdfDocumentView>(view()->bounds());
        pdfView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        pdfView_->setHidden(true);
        view()->addSubview(pdfView_);
    }
    return pdfView_.get();
}

// The three placeholder getters build their view on first use with an empty rectangle;
// showPlaceholder positions the chosen one through centerInView.
DocumentOverlayStatusView* WebViewDocumentPreviewController::unsupportedAttachmentView() {
    if (!unsupportedView_)
        unsupportedView_ =
            std::make_shared<DocumentOverlayStatusView>(QRectF(), DocumentOverlayUnsupportedFile);
    return unsupportedView_.get();
}

DocumentOverlayStatusView* WebViewDocumentPreviewController::cannotOpenFileView() {
    if (!cannotOpenView_)
        cannotOpenView_ =
            std::make_shared<DocumentOverlayStatusView>(QRectF(), DocumentOverlayCannotOpenFile);
    return cannotOpenView_.get();
}

DocumentOverlayStatusView* WebViewDocumentPreviewController::noFileSelectedView() {
    if (!noFileView_)
        noFileView_ = std::make_shared<DocumentOverlayStatusView>(QRectF(), DocumentOverlayNoFileSelected);
    return noFileView_.get();
}

std::shared_ptr<ui::BarButtonItem> WebViewDocumentPreviewController::documentShareButton() {
    if (!shareButton_) {
        // The controller owns the button and the button owns this handler, so a strong pointer
        // here would form a cycle and neither would be freed.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        shareButton_ = BarButtonItemUtils::documentShareButton([weak](ui::BarButtonItem&) {
            if (auto self = std::static_pointer_cast<WebViewDocumentPreviewController>(weak.lock()))
                self->onActionButtonPressed();
        });
        shareButton_->setAccessibilityIdentifier(QStringLiteral("DocumentShareButton"));
        // Starts disabled. It is enabled once the document is Rendered, or by showPlaceholder when
        // the copy is complete and sharing is allowed.
        shareButton_->setEnabled(false);
    }
    return shareButton_;
}

std::shared_ptr<ui::BarButtonItem> WebViewDocumentPreviewController::attachButton() {
    if (!attachButton_) {
        attachButton_ = BarButtonItemUtils::attachmentButton(
            ui::weakAction(this, &WebViewDocumentPreviewController::attachToMessage));
        attachButton_->setAccessibilityIdentifier(QStringLiteral("DocumentAttachButton"));
    }
    return attachButton_;
}

// This button and removeOfflineButton run the same toggle. toolBarArray shows one or the other
// according to the row's markedForOffline, and the toggle reads the row again when pressed.
std::shared_ptr<ui::BarButtonItem> WebViewDocumentPreviewController::saveOfflineButton() {
    if (!saveOfflineButton_) {
        saveOfflineButton_ = BarButtonItemUtils::markOfflineButton(
            ui::weakAction(this, &WebViewDocumentPreviewController::toggleAttachmentOfflineState));
        saveOfflineButton_->setAccessibilityIdentifier(QStringLiteral("DocumentSaveOfflineButton"));
    }
    return saveOfflineButton_;
}

std::shared_ptr<ui::BarButtonItem> WebViewDocumentPreviewController::removeOfflineButton() {
    if (!removeOfflineButton_) {
        removeOfflineButton_ = BarButtonItemUtils::trashButton(
            ui::weakAction(this, &WebViewDocumentPreviewController::toggleAttachmentOfflineState));
        removeOfflineButton_->setAccessibilityIdentifier(QStringLiteral("DocumentRemoveOfflineButton"));
    }
    return removeOfflineButton_;
}

std::shared_ptr<ui::BarButtonItem> WebViewDocumentPreviewController::attachToMessageButton() {
    if (!attachToMessageButton_) {
        attachToMessageButton_ = BarButtonItemUtils::defaultButtonWithTitle(
            fnd::localized(QStringLiteral("Attach")),
            ui::weakAction(this, &WebViewDocumentPreviewController::attachFileToExistingMessage));
        attachToMessageButton_->setAccessibilityIdentifier(QStringLiteral("DocumentAttachToMessageButton"));
    }
    return attachToMessageButton_;
}

std::shared_ptr<ui::BarButtonItem> WebViewDocumentPreviewController::showMessageButton() {
    if (!showMessageButton_) {
        showMessageButton_ = BarButtonItemUtils::informationButton(
            ui::weakAction(this, &WebViewDocumentPreviewController::showMessageAssociatedWithAttachment));
        showMessageButton_->setAccessibilityIdentifier(QStringLiteral("DocumentShowMessageButton"));
    }
    return showMessageButton_;
}

void WebViewDocumentPreviewController::showMessageAssociatedWithAttachment() {
    // A true result also proves that item_, its attachmentID and attachmentActions are present,
    // because attachmentRow checks all three. The dereferences below rely on this.
    if (!offersShowMessage())
        return;
    closeOpenInMenu();
    services_.attachmentActions->showMessage(*this, *item_->attachmentID(), splitViewAncestor() != nullptr);
}

bool WebViewDocumentPreviewController::offersShowMessage() const {
    // A zip entry, or a row that no longer exists, has no mail to lead back to.
    return disposition_ == DocumentPreviewDispositionBrowser && attachmentRow().has_value();
}

// Looks the row up on each call and keeps no copy, so a message deleted while the preview is open
// is noticed at the next button press or toolbar rebuild. The result is empty without an item, an
// attachment id or row actions.
std::optional<DocumentPreviewAttachmentRow> WebViewDocumentPreviewController::attachmentRow() const {
    if (!item_ || !item_->attachmentID() || !services_.attachmentActions)
        return std::nullopt;
    return services_.attachmentActions->row(*item_->attachmentID());
}

// Picks the toolbar for the current item. An empty result, for no item or for an id whose row is
// gone, makes setPreviewToolbarItems hide the toolbar. Example: on a pad, with offline allowed and
// the row not marked, the items are flexible space, save, 28 wide, attach, 28 wide, share.
std::vector<std::shared_ptr<ui::BarButtonItem>> WebViewDocumentPreviewController::toolBarArray() {
    if (!item_)
        return {};
    const bool pad = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    const auto spacer = [pad] {
        return pad ? BarButtonItemUtils::fixedWidth(28) : ui::BarButtonItem::flexibleSpace();
    };
    std::vector<std::shared_ptr<ui::BarButtonItem>> items;
    if (disposition_ == DocumentPreviewDispositionPicker) {
        items = {spacer(), attachToMessageButton()};
    } else if (!item_->attachmentID() || !services_.attachmentActions) {
        // A zip entry (or no row actions here): share alone.
        items = {spacer(), documentShareButton()};
    } else if (const auto row = attachmentRow()) {
        if (services_.attachmentActions->isOfflineDocumentAllowed())
            items = {row->markedForOffline ? removeOfflineButton() : saveOfflineButton(), spacer(),
                     attachButton(), spacer(), documentShareButton()};
        else
            items = {attachButton(), spacer(), documentShareButton()};
    }
    // The leading flexible space pushes the fixed-width group to the right edge on a pad. An empty
    // list stays empty, since adding a spacer would keep a blank toolbar visible.
    if (pad && !items.empty())
        items.insert(items.begin(), ui::BarButtonItem::flexibleSpace());
    return items;
}

void WebViewDocumentPreviewController::closeOpenInMenu() {
    if (!openIn_)
        return;
    // The sheet is cancelled only while it is on screen; the hand-over is ended in either case.
    if (CustomActionSheet* sheet = openIn_->sheet(); sheet && sheet->superview())
        sheet->cancelActionSheet();
    openIn_->endHandOver();
}

void WebViewDocumentPreviewController::presentCannotAlert(const QString& title) {
    const QString message =
        fnd::localized(QStringLiteral("The message the file was attached to has been deleted."));
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultCloseAction(*alert);
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(*this, alert);
}

// Marks or unmarks the attachment for offline use, depending on the row as it is now. Once
// unmarking calls back, the screen is popped from its navigation controller. The alert appears
// when there is no row, or when the row is deleted and not marked offline.
void WebViewDocumentPreviewController::toggleAttachmentOfflineState() {
    closeOpenInMenu();
    const auto& actions = services_.attachmentActions;
    const auto row = attachmentRow();
    if (actions && row && !row->deleted) {
        if (row->markedForOffline)
            actions->markNotOffline(*this, *item_->attachmentID(),
                                    ui::weakAction(this, [](WebViewDocumentPreviewController& self) {
                                        if (ui::NavigationController* navigation =
                                                self.navigationController())
                                            navigation->popViewControllerAnimated(true);
                                    }));
        else
            actions->markOffline(*this, *item_->attachmentID());
    } else if (!row || !row->markedForOffline) {
        presentCannotAlert(fnd::localized(QStringLiteral("Cannot Save File")));
    }
    // Rebuilt after either outcome so that the save and remove buttons follow the row's current
    // mark.
    setPreviewToolbarItems(toolBarArray(), true);
}

// A picker reports the choice through the item's completion block; other dispositions hand the
// attachment to the row actions. The row check comes before the menu is closed, so a refused press
// shows the alert and leaves an open menu alone.
void WebViewDocumentPreviewController::attachToMessage() {
    if (disposition_ == DocumentPreviewDispositionPicker) {
        attachFileToExistingMessage();
        return;
    }
    const auto row = attachmentRow();
    if (!row || row->deleted) {
        presentCannotAlert(fnd::localized(QStringLiteral("Cannot Share File")));
        return;
    }
    closeOpenInMenu();
    services_.attachmentActions->attachToMessage(*this, *item_->attachmentID());
}

void WebViewDocumentPreviewController::attachFileToExistingMessage() {
    if (item_ && item_->onDocumentPreviewCompletedBlock())
        item_->onDocumentPreviewCompletedBlock()(DocumentPreviewCompletionAttach);
}

// Share alone, used when a picker meets a file that cannot be previewed: the Attach button is
// taken away with the normal picker toolbar.
std::vector<std::shared_ptr<ui::BarButtonItem>>
WebViewDocumentPreviewController::toolBarItemsForUnsupportedFileAttachment() {
    return {ui::BarButtonItem::flexibleSpace(), documentShareButton()};
}

void WebViewDocumentPreviewController::setPreviewToolbarItems(
    const std::vector<std::shared_ptr<ui::BarButtonItem>>& items, bool animated) {
    setToolbarItems(items, animated);
    // Without a navigation controller the items are only stored on this screen.
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(items.empty(), animated);
}

void WebViewDocumentPreviewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    view()->setBackgroundColor(Qt::white);
    view()->addSubview(webView()->sharedView());
    setPreviewToolbarItems(toolBarArray(), false);
    configureNavigationBar();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto self = [weak] {
        return std::static_pointer_cast<WebViewDocumentPreviewController>(weak.lock());
    };
    // The notification blocks hold only a weak pointer, so the observers do not keep a closed
    // screen alive. Resigning active and entering the background run the same handler, and a
    // repeated call is expected, as one usually follows the other.
    auto& center = fnd::NotificationCenter::defaultCenter();
    const auto leave = [self](const fnd::Notification&) {
        if (auto screen = self())
            screen->applicationLeavesForeground();
    };
    backgroundObserver_ =
        center.addObserverForName(QString::fromUtf16(fnd::kApplicationDidEnterBackgroundNotification),
                                  nullptr, fnd::DispatchQueue::main(), leave);
    resignObserver_ =
        center.addObserverForName(QString::fromUtf16(fnd::kApplicationWillResignActiveNotification), nullptr,
                                  fnd::DispatchQueue::main(), leave);
    // Comes last because loading may show a placeholder or change the bars, which needs the view
    // and the web view in place.
    beginLoadingDocument();
}

void WebViewDocumentPreviewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // Uses the fields, not the getters, so that a layout pass does not create placeholders that
    // were never needed.
    for (const auto& placeholder : {unsupportedView_, cannotOpenView_, noFileView_})
        if (placeholder && !placeholder->isHidden() && placeholder->superview())
            placeholder->centerInView(*view());
}

// Replaces the document. Before the view is loaded the item is only stored, and viewDidLoad starts
// the work. Afterwards the old page is stopped and blanked first, so it does not stay visible
// while the new copy is being made.
void WebViewDocumentPreviewController::setAttachmentPreviewItem(AttachmentPreviewItemPtr item) {
    item_ = std::move(item);
    if (!isViewLoaded())
        return;
    webView()->stopLoading();
    if (isDocumentPage(*webView())) {
        ownLoadPending_ = true;
        webView()->loadHTMLString(QString());
    }
    beginLoadingDocument();
}

// Resets everything tied to the previous document and starts the next one. Raising generation_
// first means that a copy or script result still on its way for the old document no longer matches
// and is ignored.
void WebViewDocumentPreviewController::beginLoadingDocument() {
    ++generation_;
    copy_.reset();
    // The menu was built with the path of the old copy, so it has to end together with that copy.
    if (openIn_) {
        openIn_->endHandOver();
        openIn_.reset();
    }
    if (pdfView_) {
        pdfView_->close();
        pdfView_->setHidden(true);
    }
    // A PDF or a placeholder leaves the web view hidden. It must be visible again before a page
    // loads, because didFinishLoad ignores a hidden web view and the pane would stay in Checking.
    webView()->setHidden(false);
    if (!item_) {
        setTitle(QString());
        showPlaceholder(noFileSelectedView(), PaneState::NoItem, false);
        setPreviewToolbarItems(toolBarArray(), false);
        configureNavigationBar();
        return;
    }
    hideStatusIndicators();
    state_ = PaneState::Checking;
    documentShareButton()->setEnabled(false);
    const bool shared = services_.sharedDevicesInstallation();
    // With shared devices a missing hash is refused before any copying, since copyFinished would
    // have nothing to compare with.
    if (shared && item_->sha256().isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"No sha256 value found for attachment in shared devices case");
        showPlaceholder(cannotOpenFileView(), PaneState::CannotOpen, false);
        return;
    }
    // The callback carries the number of the load that started it, so copyFinished can tell a
    // current result from an outdated one.
    const quint64 generation = generation_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    copy_ = CheckedDocumentCopy::make(
        item_->attachmentUrl().path(), item_->displayName(), [weak, generation](const fnd::Status& result) {
            if (auto self = std::static_pointer_cast<WebViewDocumentPreviewController>(weak.lock()))
                self->copyFinished(generation, result);
        });
}

void WebViewDocumentPreviewController::copyFinished(quint64 generation, const fnd::Status& result) {
    // Example: item A starts load 4 and item B replaces it as load 5. A's late result arrives with
    // 4, differs from 5 and is dropped, so it cannot draw A or an error over B.
    if (generation != generation_ || !item_)
        return;
    if (!result) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                QStringLiteral("sha256 calculation failed loading file into UIWebView"),
                result.error().domain(), result.error().code(), result.error().description());
        showPlaceholder(cannotOpenFileView(), PaneState::CannotOpen, false);
        return;
    }
    // The hash reported by the copy is compared, not one of the stored file, and the copy's path
    // is what renderDocument then reads. Outside shared devices no comparison is made.
    if (services_.sharedDevicesInstallation() && copy_->sha256() != item_->sha256()) {
        TVN_LOG(TVNLOG_ERROR, u"sha256 comparison failed. Expected=%@, found=%@", item_->sha256(),
                copy_->sha256());
        showPlaceholder(cannotOpenFileView(), PaneState::CannotOpen, false);
        return;
    }
    renderDocument();
}

// Runs only after copyFinished has accepted the copy, so copy_ and item_ are set and state_ is
// Checking. Pictures, text and HTML only start a page load here and reach Rendered later; the
// other kinds settle the state before returning.
void WebViewDocumentPreviewController::renderDocument() {
    // Inside a split view the title stays empty; elsewhere it is the item's display name.
    setTitle(splitViewAncestor() ? QString() : item_->displayName());
    setPreviewToolbarItems(toolBarArray(), false);
    configureNavigationBar();
    // Kept in a field because didFinishLoad and scaleDynamicType need to know the kind after this
    // method has returned.
    shownKind_ = DocumentContent::kindForItem(*item_);
    switch (shownKind_) {
    case DocumentKind::Image: {
        const QString contentId = pictureContentId(QFileInfo(copy_->path()).fileName());
        QString page = pictureTemplate();
        // The id is percent-encoded in the page, while CopyPartSource gets the plain form: "my
        // photo.png" is written as "cid:my%20photo.png" but compared as "my photo.png". The name
        // reaches the markup, hence the escaping on top.
        page.replace(kImageMarker, fnd::htmlEscaped(QStringLiteral("cid:") +
                                                    QString::fromLatin1(QUrl::toPercentEncoding(contentId))));
        const QString mime = DocumentContent::resolvedMimeType(*item_);
        ui::OutsideContent content;
        content.html = page;
        content.head =
            QStringLiteral("<style>") + WebViewUtils::applicationPageStyle() + QStringLiteral("</style>");
        content.parts = std::make_shared<CopyPartSource>(contentId, copy_->path(), mime.toLatin1());
        ownLoadPending_ = true;
        webView()->loadOutsideContent(std::move(content));
        return;
    }
    case DocumentKind::Text:
    case DocumentKind::Html: {
        QFile file(copy_->path());
        if (!file.open(QIODevice::ReadOnly)) {
            showPlaceholder(cannotOpenFileView(), PaneState::CannotOpen, false);
            return;
        }
        const DocumentContent::DecodedText decoded =
            DocumentContent::decodedText(file.readAll(), item_->mimeType());
        if (shownKind_ == DocumentKind::Html) {
            loadOutsidePage(decoded.text);
            return;
        }
        // The charset is reported for plain text only; HTML has already returned above.
        if (const auto analytics = services_.analytics ? services_.analytics() : nullptr)
            analytics->sendEMLStringEncodingWithEncodingName(decoded.charsetName);
        // The text at 13 points at the default text size, following the user's text size as mail
        // bodies do (the root's size is the setting's percentage).
        loadOutsidePage(
            QStringLiteral(
                "<pre id=\"document-text\" dir=\"auto\" style=\"white-space: pre-wrap; "
                "overflow-wrap: anywhere; margin: 8px; font-size: 0.8125rem; font-family: monospace, "
                "'IPAGothic', sans-serif;\">%1</pre>")
                .arg(fnd::htmlEscaped(decoded.text)),
            QStringLiteral("<style>%1html { font-size: %2%; }</style>")
                .arg(WebViewUtils::applicationPageStyle(),
                     QString::number(WebViewUtils::currentTextSizeAdjust())));
        return;
    }
    case DocumentKind::Pdf: {
        // A PDF that fails to load counts as unsupported rather than as impossible to open, so
        // sharing the copy stays possible if the item allows it.
        if (const auto loaded = pdfView()->loadFile(copy_->path()); !loaded) {
            TVN_LOG(TVNLOG_ERROR, u"Previewing attachment using webview failed with error - %@",
                    loaded.error().description());
            showPlaceholder(unsupportedAttachmentView(), PaneState::Unsupported,
                            item_->shareInteractionsEnabled());
            return;
        }
        webView()->setHidden(true);
        pdfView()->setHidden(false);
        watchTaps(pdfView()->contentWidget());
        // Set directly because no web page is loading. With the web view hidden, a late
        // didFinishLoad has no effect either.
        state_ = PaneState::Rendered;
        documentShareButton()->setEnabled(item_->shareInteractionsEnabled());
        return;
    }
    case DocumentKind::Media:
    case DocumentKind::Unsupported:
        // Sharing remains available for a kind that cannot be shown, since the copy itself
        // succeeded.
        showPlaceholder(unsupportedAttachmentView(), PaneState::Unsupported,
                        item_->shareInteractionsEnabled());
        if (disposition_ == DocumentPreviewDispositionPicker)
            setPreviewToolbarItems(toolBarItemsForUnsupportedFileAttachment(), true);
        return;
    }
}

// Loads a page body as outside content. A caller that passes no head gets the default style, with
// the root font size as a percentage, so sizes given in rem follow the user's setting.
void WebViewDocumentPreviewController::loadOutsidePage(const QString& body, const QString& head) {
    ui::OutsideContent content;
    content.html = body;
    // The application's page style and the user's text size first (as under a mail body): a
    // document's own style comes after them and wins.
    content.head = head.isEmpty() ? QStringLiteral("<style>%1html { font-size: %2%; }</style>")
                                        .arg(WebViewUtils::applicationPageStyle(),
                                             QString::number(WebViewUtils::currentTextSizeAdjust()))
                                  : head;
    ownLoadPending_ = true;
    webView()->loadOutsideContent(std::move(content));
}

// Decides on each navigation of the web view. Returning true lets the page load here; a link is
// passed on and still answered with false, so the document stays in place.
bool WebViewDocumentPreviewController::shouldStartLoadWithRequest(ui::WebView&, const fnd::Url& url,
                                                                  ui::WebViewNavigationType type) {
    if (type == ui::WebViewNavigationType::Other) {
        // Only the pages this preview loads itself.
        if (ownLoadPending_) {
            // The permission covers one load. Cleared here, it does not let the page that was just
            // loaded start another navigation.
            ownLoadPending_ = false;
            return true;
        }
        return url.absoluteString() == u"about:blank";
    }
    // A tapped link: only web and mail links go on, to the link rules; nothing loads here.
    const QString scheme = url.scheme().value_or(QString()).toLower();
    // The scheme was lowercased, so "HTTPS" passes too. Other schemes, such as file or ftp, are
    // dropped without a message.
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return false;
    const fnd::Url request = url;
    // Whatever the reported type was, the request is passed on as a clicked link from here.
    const int action =
        WebViewRequestHandler::loadRequestActionForRequest(request, ui::WebViewNavigationType::LinkClicked);
    ViewControllerURLErrors::showOptionalFailureMessageForURL(
        *this, request, action, ViewControllerURLErrors::kNavigationTypeLinkClicked);
    return false;
}

// Completes a web-based load. The state check makes repeated or late calls harmless, and the page
// check skips the blank page loaded between two documents.
void WebViewDocumentPreviewController::didFinishLoad(ui::WebView& webView) {
    if (!item_ || state_ != PaneState::Checking || webView.isHidden() || !isDocumentPage(webView))
        return;
    watchTaps(webView_->contentWidget());
    if (shownKind_ == DocumentKind::Image) {
        // A picture the engine cannot decode (TIFF, HEIC and the like) shows nothing: unsupported.
        const quint64 generation = generation_;
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // A finished page does not prove that its picture was drawn, so the element is asked: an
        // image that failed to decode has a naturalWidth of 0. The answer comes back later, and
        // until then the state stays Checking with sharing disabled.
        webView_->evaluateJavaScript(
            QStringLiteral("(function(){var i=document.getElementById('attachment-image');"
                           "return i && i.complete && i.naturalWidth > 0;})()"),
            [weak, generation](const QVariant& decoded) {
                auto self = std::static_pointer_cast<WebViewDocumentPreviewController>(weak.lock());
                // The screen may be gone or show another document by the time the script answers.
                // A matching generation also means item_ is unchanged, as replacing it on a loaded
                // view raises the number, so item_ is used below without a null check.
                if (!self || self->generation_ != generation || self->state_ != PaneState::Checking)
                    return;
                if (!decoded.toBool()) {
                    TVN_LOG(TVNLOG_ERROR, u"Previewing attachment using webview failed with error - %@",
                            QStringLiteral("the picture cannot be decoded"));
                    self->showPlaceholder(self->unsupportedAttachmentView(), PaneState::Unsupported,
                                          self->item_->shareInteractionsEnabled());
                    return;
                }
                self->state_ = PaneState::Rendered;
                self->documentShareButton()->setEnabled(self->item_->shareInteractionsEnabled());
            });
        return;
    }
    state_ = PaneState::Rendered;
    documentShareButton()->setEnabled(item_->shareInteractionsEnabled());
}

// Uses the same conditions as didFinishLoad, so the failure of a blank page or of an older load
// does not replace what is shown now.
void WebViewDocumentPreviewController::didFailLoadWithError(ui::WebView& webView, const fnd::Error& error) {
    if (!item_ || state_ != PaneState::Checking || webView.isHidden() || !isDocumentPage(webView))
        return;
    TVN_LOG(TVNLOG_ERROR, u"Previewing attachment using webview failed with error - %@", error.description());
    showPlaceholder(unsupportedAttachmentView(), PaneState::Unsupported, item_->shareInteractionsEnabled());
}

// Switches the pane to one placeholder and hides the rest. state_ changes before the blank page is
// requested, so callbacks from that load no longer find Checking and cannot turn the pane to
// Rendered.
void WebViewDocumentPreviewController::showPlaceholder(DocumentOverlayStatusView* placeholder,
                                                       PaneState state, bool shareEnabled) {
    state_ = state;
    // The document's page goes (a page never loaded needs no blank one).
    if (isDocumentPage(*webView())) {
        ownLoadPending_ = true;
        webView()->loadHTMLString(QString());
    }
    webView()->setHidden(true);
    if (pdfView_)
        pdfView_->setHidden(true);
    for (auto* each : {unsupportedAttachmentView(), cannotOpenFileView(), noFileSelectedView()}) {
        if (each == placeholder) {
            each->centerInView(*view());
            each->setHidden(false);
        } else {
            each->setHidden(true);
        }
    }
    // The caller's wish is not enough: without a complete copy there is nothing to share, so the
    // button stays disabled.
    documentShareButton()->setEnabled(shareEnabled && copy_ && copy_->isComplete());
}

void WebViewDocumentPreviewController::hideStatusIndicators() {
    for (auto* each : {unsupportedAttachmentView(), cannotOpenFileView(), noFileSelectedView()})
        each->setHidden(true);
}

void WebViewDocumentPreviewController::watchTaps(QWidget* widget) {
    if (!tapWatcher_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // The view is the watcher's Qt parent and deletes it. One watcher serves both the web and
        // the PDF content widget, so they share a single tap timer.
        tapWatcher_ = new SingleTapWatcher(view(), [weak] {
            if (auto self = std::static_pointer_cast<WebViewDocumentPreviewController>(weak.lock()))
                self->toggleFullScreen();
        });
    }
    static_cast<SingleTapWatcher*>(tapWatcher_.data())->watch(widget);
}

// Hides or restores the bars together with the master column. On leaving full screen the toolbar
// returns only if it has items, matching setPreviewToolbarItems.
void WebViewDocumentPreviewController::toggleFullScreen() {
    fullScreen_ = !fullScreen_;
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(fullScreen_, true);
        navigation->setToolbarHidden(fullScreen_ || toolbarItems().empty(), true);
    }
    // Walks up the parents and stops at the nearest matching split view; without one, only the
    // bars change.
    for (ui::ViewController* parent = parentViewController(); parent; parent = parent->parentViewController())
        if (auto* split = dynamic_cast<AppSplitViewController*>(parent)) {
            split->setHideMasterView(fullScreen_);
            break;
        }
}

void WebViewDocumentPreviewController::onActionButtonPressed() {
    if (!item_ || !item_->shareInteractionsEnabled() || !copy_ || !copy_->isComplete())
        return;
    // The stored file goes with its message: nothing is handed out for a message that is gone.
    if (!QFileInfo::exists(copy_->path()) || !QFileInfo::exists(item_->attachmentUrl().path())) {
        TVN_LOG(TVNLOG_ERROR,
                u"File attachment at URL=%@ no longer exists - detected when action button was pressed "
                u"viewing an attachment",
                copy_->path());
        presentCannotAlert(fnd::localized(QStringLiteral("Cannot Share File")));
        return;
    }
    // The earlier hand-over ends before its menu is replaced, since afterwards no reference to it
    // is left here.
    if (openIn_)
        openIn_->endHandOver();
    openIn_ = std::make_shared<DocumentOpenInMenu>(item_, copy_->path());
    openIn_->presentFromBarButtonItem(*documentShareButton());
}

// Called for both application notifications. The menu object is kept, and only its hand-over ends.
void WebViewDocumentPreviewController::applicationLeavesForeground() {
    if (openIn_)
        openIn_->endHandOver();
}

void WebViewDocumentPreviewController::dismissViewController() {
    if (auto* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
}

// Returns the nearest split view above this screen, or null. Callers use it both as a yes or no
// answer and, in adjustRightBarButtons, for its display mode.
ui::ViewController* WebViewDocumentPreviewController::splitViewAncestor() const {
    for (ui::ViewController* parent = parentViewController(); parent; parent = parent->parentViewController())
        if (dynamic_cast<ui::SplitViewController*>(parent))
            return parent;
    return nullptr;
}

// The order matters: the first call sets the plain buttons for every device, and the second
// replaces them only for a browser on an iPad. Elsewhere it returns early and the first result
// stands.
void WebViewDocumentPreviewController::configureNavigationBar() {
    initNavigationBarButtons();
    adjustRightBarButtons(false);
}

void WebViewDocumentPreviewController::initNavigationBarButtons() {
    std::vector<std::shared_ptr<ui::BarButtonItem>> items;
    if (offersShowMessage())
        items.push_back(showMessageButton());
    navigationItem().setRightBarButtonItems(items);
}

void WebViewDocumentPreviewController::adjustRightBarButtons(bool collapsed) {
    if (disposition_ != DocumentPreviewDispositionBrowser || !DeviceUtils::iPad())
        return;
    auto* split = dynamic_cast<ui::SplitViewController*>(splitViewAncestor());
    std::vector<std::shared_ptr<ui::BarButtonItem>> items;
    // The column toggle needs a split view that is not collapsed, and either a hidden primary
    // column or a document on show. With no item and the primary column visible it is left out.
    if (primaryToggleButton_ && split && !collapsed &&
        (split->displayMode() == ui::SplitViewDisplayMode::PrimaryHidden || item_))
        items.push_back(primaryToggleButton_);
    if (offersShowMessage())
        items.push_back(showMessageButton());
    navigationItem().setRightBarButtonItems(items);
}

void WebViewDocumentPreviewController::onSecondaryViewCollapsedOntoPrimary() {
    adjustRightBarButtons(true);
}

void WebViewDocumentPreviewController::onSecondaryViewSeparatedFromPrimary() {
    adjustRightBarButtons(false);
}

// Passing null removes the toggle, because adjustRightBarButtons skips an empty button.
void WebViewDocumentPreviewController::setPrimaryViewToggleBarButton(
    std::shared_ptr<ui::BarButtonItem> button) {
    primaryToggleButton_ = std::move(button);
    adjustRightBarButtons(false);
}

void WebViewDocumentPreviewController::scaleDynamicType() {
    // A text document shown follows the new text size where it is (the page is not loaded again).
    if (shownKind_ == DocumentKind::Text && state_ == PaneState::Rendered && webView_)
        webView_->evaluateJavaScript(
            QStringLiteral("document.documentElement.style.setProperty('font-size', '%1%');")
                .arg(WebViewUtils::currentTextSizeAdjust()),
            {});
    for (const auto& placeholder : {unsupportedView_, cannotOpenView_, noFileView_}) {
        if (!placeholder)
            continue;
        placeholder->scaleDynamicType();
        // The new font can change a placeholder's size, so a visible one is centred again; hidden
        // ones are centred when showPlaceholder brings them up.
        if (!placeholder->isHidden() && placeholder->superview())
            placeholder->centerInView(*view());
    }
}
