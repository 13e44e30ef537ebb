/*
 * Draws one attachment row and keeps its icon area in step with that attachment's download.
 * Configuring the row binds it to an attachment and watches the queue; when an operation for the
 * attachment turns up the row follows it, and once it leaves the queue its completion status picks
 * the final look. Download looks go through moveToUiDownloadState, which resets the controls
 * before showing one. Observer callbacks hop to the main queue with the binding number they were
 * made under; configuring, reusing or removing the row raises that number, so late ones are
 * dropped. Taps start, cancel or retry through the shared download service.
 */
#include "ui/attachments/FileAttachmentDownloadCell.h"

#include "activesync/services/AttachmentDownloadOperation.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/OutsideText.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "ui/attachments/AttachmentDownloads.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "util/StringUtilsPrivate.h"

#include <algorithm>

using namespace Qt::StringLiterals;

HardCodedBackgroundColorView::HardCodedBackgroundColorView(const QRectF& frame)
    : ui::View(frame) {
    ui::View::setBackgroundColor(ColorUtils::attachmentIconOverlayBackgroundColor());
}

// The colour passed in is ignored, so whoever repaints the view gets the fixed overlay colour
// again. The base is called by name because a plain call would recurse into this override.
void HardCodedBackgroundColorView::setBackgroundColor(const QColor&) {
    ui::View::setBackgroundColor(ColorUtils::attachmentIconOverlayBackgroundColor());
}

FileAttachmentDownloadCell::FileAttachmentDownloadCell(std::shared_ptr<AttachmentDownloads> downloads,
                                                       std::shared_ptr<AttachmentChanges> changes,
                                                       const QString& reuseIdentifier)
    : SelectableTableViewCell(ui::TableViewCellStyle::Value1, reuseIdentifier)
    , downloads_(std::move(downloads))
    , changes_(std::move(changes)) {}

// The controls are made on first use, never in the constructor: their actions hold the row weakly.
CircularProgressView* FileAttachmentDownloadCell::downloadingView() {
    // Takes its size from the cancel button, so the first call also creates that button and the
    // spinner on it. A tap on the ring cancels, just as a tap on the queued button does.
    if (!downloadingView_) {
        downloadingView_ =
            std::make_shared<CircularProgressView>(QRectF(QPointF(0, 0), cancelButton()->bounds().size()));
        downloadingView_->setAccessibilityIdentifier(u"attachmentDownloadProgress"_s);
        downloadingView_->addAction(ui::ControlEventTouchUpInside,
                                    ui::weakAction(this, &FileAttachmentDownloadCell::onCancelButtonPressed));
        contentView()->addSubview(downloadingView_);
    }
    return downloadingView_.get();
}

IndeterminateProgressView* FileAttachmentDownloadCell::activityIndicatorView() {
    // A second spinner, placed straight in the content view and independent of the download state;
    // the one on the cancel button belongs to the queued look.
    if (!activityIndicatorView_) {
        activityIndicatorView_ = std::make_shared<IndeterminateProgressView>(
            QRectF(QPointF(0, 0), cancelButton()->bounds().size()), 1);
        contentView()->addSubview(activityIndicatorView_);
    }
    return activityIndicatorView_.get();
}

// Lets go of the observation tokens. A callback already on its way to the main queue finds its
// weak pointer expired and does nothing.
FileAttachmentDownloadCell::~FileAttachmentDownloadCell() {
    clearKvo();
}

ui::Button* FileAttachmentDownloadCell::errorButton() {
    if (!errorButton_) {
        errorButton_ = ButtonUtils::errorButtonWithTarget(
            ui::weakAction(this, &FileAttachmentDownloadCell::onErrorButtonPressed));
        errorButton_->setAccessibilityIdentifier(u"attachmentDownloadError"_s);
        contentView()->addSubview(errorButton_);
    }
    return errorButton_.get();
}

ui::Button* FileAttachmentDownloadCell::cancelButton() {
    // The button and its spinner are made together, so indeterminateProgressView_ can be used
    // without a null check once this has run.
    if (!cancelButton_) {
        cancelButton_ = ButtonUtils::stopDownloadButtonWithTarget(
            ui::weakAction(this, &FileAttachmentDownloadCell::onCancelButtonPressed));
        cancelButton_->setAccessibilityIdentifier(u"attachmentDownloadCancel"_s);
        indeterminateProgressView_ = std::make_shared<IndeterminateProgressView>(
            QRectF(QPointF(0, 0), cancelButton_->bounds().size()), 1);
        // The spinner covers the whole button and would otherwise catch the taps meant for it.
        indeterminateProgressView_->setUserInteractionEnabled(false);
        cancelButton_->addSubview(indeterminateProgressView_);
        contentView()->addSubview(cancelButton_);
    }
    return cancelButton_.get();
}

ui::Button* FileAttachmentDownloadCell::deleteButton() {
    // Unlike the other controls this one is not added to the content view: the row shows it as its
    // accessory view.
    if (!deleteButton_) {
        deleteButton_ = ButtonUtils::accessoryViewDeleteButtonWithTarget(
            ui::weakAction(this, &FileAttachmentDownloadCell::onDeleteButtonPressed));
        deleteButton_->setAccessibilityIdentifier(u"attachmentDelete"_s);
    }
    return deleteButton_.get();
}

void FileAttachmentDownloadCell::configureCellWithFileAttachment(
    const std::shared_ptr<FileAttachment>& attachment, std::weak_ptr<AttachmentDeleteDelegate> deleteDelegate,
    CompletionBlock downloadCompletionBlock, ui::TableViewCellSelectionStyle selectionStyle) {
    // The old observers go and the number rises before the new attachment is stored. A callback
    // made under binding 4 then finds 5 and leaves the row alone, even though the row itself is
    // still alive.
    clearKvo();
    ++binding_;
    fileAttachment_ = attachment;
    // Has to be read before the next line moves the pointer away. The flag decides on the delete
    // button and the name colour, and it keeps its value if the delegate goes away later.
    hasDeleteDelegate_ = !deleteDelegate.expired();
    deleteDelegate_ = std::move(deleteDelegate);
    downloadCompletionBlock_ = std::move(downloadCompletionBlock);
    setSelectionStyle(selectionStyle);
    // A row without an attachment still runs the state change, which hides the controls left from
    // its former use, but it observes nothing.
    if (!attachment) {
        moveToUiDownloadState(UiDownloadStateNotDownloaded);
        return;
    }
    setAccessibilityIdentifier(u"attachmentRow:"_s + attachment->displayName());
    ui::Label* name = textLabel();
    name->setText(fnd::isolatedOutsideText(attachment->displayName()));
    name->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    name->setTextColor(hasDeleteDelegate_ || attachment->downloadDidCompleteSucessfullyValue()
                           ? ColorUtils::attachmentCellFilenameColorDownloaded()
                           : ColorUtils::attachmentCellFilenameColorNotDownloaded());
    ui::Label* size = detailTextLabel();
    size->setTextColor(ColorUtils::attachmentCellFileSizeLabelColor());
    size->setText(fnd::ByteCountFormatter::stringFromByteCount(attachment->estimatedDataSizeValue()));
    size->setFont(FontUtils::helveticaNeueBody());
    name->setFont(FontUtils::helveticaNeueCaption1());
    // Success is tested first, so an error code left from an earlier attempt cannot make a
    // downloaded file look failed.
    if (attachment->downloadDidCompleteSucessfullyValue())
        moveToUiDownloadState(UiDownloadStateDownloaded);
    else if (attachment->lastDownloadErrorValue() != 0)
        moveToUiDownloadState(UiDownloadStateFailed);
    else
        moveToUiDownloadState(UiDownloadStateNotDownloaded);
    // Observing starts after the stored state is shown: a report that finds a running operation
    // moves the row to queued, and applying the stored state afterwards would cover that up.
    setupKvo();
    setNeedsLayout();
}

// Each state starts from the same base, with the icon visible, the other controls hidden and the
// spinners stopped, and its case then changes only what differs. This lets the row go from any
// state to any other without knowing the previous one.
void FileAttachmentDownloadCell::moveToUiDownloadState(UiDownloadState state) {
    downloadState_ = state;
    imageView()->setHidden(false);
    downloadingView()->setHidden(true);
    errorButton()->setHidden(true);
    cancelButton()->setHidden(true);
    // Not null here, because downloadingView() and cancelButton() above have already made the
    // button and its spinner.
    indeterminateProgressView_->stopAnimating();
    activityIndicatorView()->setHidden(true);
    activityIndicatorView()->stopAnimating();
    if (fileAttachment_)
        setImageForAttachment(*fileAttachment_);
    // The comma expression creates the button when it is missing and then yields the shared
    // pointer, since deleteButton() itself returns a raw one.
    setAccessoryView(hasDeleteDelegate_ ? deleteButton_ ? deleteButton_ : (deleteButton(), deleteButton_)
                                        : nullptr);
    imageView()->setUserInteractionEnabled(true);
    switch (state) {
    case UiDownloadStateQueued:
        imageView()->setHidden(true);
        cancelButton()->setHidden(false);
        indeterminateProgressView_->startAnimating();
        break;
    case UiDownloadStateDownloading:
        imageView()->setHidden(true);
        downloadingView()->setHidden(false);
        // The operation counts in percent and the ring takes a fraction, so 45 becomes 0.45. With
        // no operation at hand the ring starts at 0.
        downloadingView()->setProgress(downloadOperation_ ? downloadOperation_->downloadProgress() / 100.0f
                                                          : 0);
        break;
    case UiDownloadStateDownloaded:
        imageView()->setUserInteractionEnabled(false);
        textLabel()->setTextColor(ColorUtils::attachmentCellFilenameColorDownloaded());
        break;
    case UiDownloadStateFailed:
        imageView()->setHidden(true);
        errorButton()->setHidden(false);
        break;
    // Nothing to add: the reset above already shows the plain icon.
    case UiDownloadStateNotDownloaded:
        break;
    }
    setNeedsLayout();
}

void FileAttachmentDownloadCell::setImageForAttachment(const FileAttachment& attachment) {
    imageView()->setImage(thumbnailImageForFileAttachment(attachment));
}

ui::Image FileAttachmentDownloadCell::thumbnailImageForFileAttachment(const FileAttachment& attachment) {
    // A thumbnail wins over the generic icon; without one, the extension of the display name picks
    // the image, so "report.pdf" gets the one for pdf.
    if (const QImage thumbnail = attachment.scaledThumbnailImage(); !thumbnail.isNull())
        return ui::Image(thumbnail);
    return ImageUtils::imageForFileWithExtension(
        StringUtils::detail::pathExtension(attachment.displayName()));
}

// Static, so a row height can be worked out before any row exists.
double FileAttachmentDownloadCell::scaleCellDefaultHeight(double defaultHeight) {
    return FontDynamicType::scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(
        FontUtils::helveticaNeueBody(), QString::fromUtf16(DynamicTypeBody), defaultHeight);
}

// Leaves downloadState_ untouched, so the next moveToUiDownloadState hides this spinner again.
void FileAttachmentDownloadCell::startAnimatingActivityIndicator() {
    imageView()->setHidden(true);
    activityIndicatorView()->setHidden(false);
    activityIndicatorView()->startAnimating();
}

void FileAttachmentDownloadCell::stopAnimatingActivityIndicator() {
    activityIndicatorView()->stopAnimating();
    activityIndicatorView()->setHidden(true);
    imageView()->setHidden(false);
}

// ---- Observation ----

void FileAttachmentDownloadCell::setupKvo() {
    // The queue's callback runs on the service's threads: it only asks the main queue to look. The
    // binding is read here, on the main thread, so a later configuration makes the callback stale.
    if (!downloads_)
        return;
    // There are two guards: the weak pointer covers a row that is gone, the binding number a row
    // that lives on with another attachment.
    const std::weak_ptr<ui::View> weak = weak_from_this();
    const quint64 binding = binding_;
    queueToken_ = downloads_->observeQueue([weak, binding] {
        fnd::dispatchMainAsyncSafe([weak, binding] {
            const auto strong = weak.lock();
            auto* self = static_cast<FileAttachmentDownloadCell*>(strong.get());
            if (self && self->binding_ == binding)
                self->queueChanged();
        });
    });
}

// Ends the watch on the operation only. The queue token stays, so a second download of the same
// attachment, for example after Try Again, is still noticed.
void FileAttachmentDownloadCell::removeOperationObserversAndResetDownloadOperation() {
    operationTokens_.clear();
    downloadOperation_.reset();
}

// After this the row hears of no download until setupKvo runs again, which happens when it is next
// configured.
void FileAttachmentDownloadCell::clearKvo() {
    queueToken_.reset();
    removeOperationObserversAndResetDownloadOperation();
}

void FileAttachmentDownloadCell::queueChanged() {
    if (!fileAttachment_ || !downloads_)
        return;
    const auto operations = downloads_->operations();
    // The same report answers two questions. With an operation held, its absence from the queue
    // means the download has ended; with none held, a listed operation for this attachment means
    // one has started.
    if (downloadOperation_) {
        if (std::find(operations.begin(), operations.end(), downloadOperation_) != operations.end())
            return;
        // Read before the operation is let go below, as the status comes from the operation
        // itself.
        const auto status = downloadOperation_->completionStatus();
        TVN_LOG(TVNLOG_INFO, u"Detected end of download for objectId=%@ completionStatus = %lu",
                fileAttachment_->objectID().uriRepresentation(), static_cast<unsigned long>(status));
        // Let go before the outcome is handled, so that whatever the completion block runs finds a
        // row without an operation. didSelectCell would otherwise take a tap for a cancel.
        removeOperationObserversAndResetDownloadOperation();
        handleDownloadOperationCompletionStatus(static_cast<int>(status));
        return;
    }
    const auto id = fileAttachment_->objectID();
    for (const auto& operation : operations) {
        // A cancelled operation may still be listed after operationChanged has let go of it;
        // without this test the next queue report would pick it up again and show the row as
        // queued.
        if (!operation || operation->isCancelled() || operation->fileAttachmentId() != id)
            continue;
        TVN_LOG(TVNLOG_INFO, u"Detected start of download for objectId=%@", id.uriRepresentation());
        downloadOperation_ = operation;
        moveToUiDownloadState(UiDownloadStateQueued);
        const std::weak_ptr<ui::View> weak = weak_from_this();
        const quint64 binding = binding_;
        operationTokens_ =
            operation->registerOperationObserver([weak, binding](const QString&, fnd::KeyValuePhase phase) {
                // The report that comes before a change would only show the old values, so it is
                // passed over.
                if (phase != fnd::KeyValuePhase::DidChange)
                    return;
                fnd::dispatchMainAsyncSafe([weak, binding] {
                    const auto strong = weak.lock();
                    auto* self = static_cast<FileAttachmentDownloadCell*>(strong.get());
                    if (self && self->binding_ == binding)
                        self->operationChanged();
                });
            });
        return;
    }
}

void FileAttachmentDownloadCell::operationChanged() {
    // The operation may have been let go by queueChanged while this call was waiting on the main
    // queue.
    if (!downloadOperation_)
        return;
    const float progress = downloadOperation_->downloadProgress();
    TVN_LOG(TVNLOG_DETAIL, u"Dowload percentage for attachment done is %f", double(progress));
    // Tested before the progress, because a download cancelled at 60 percent would otherwise be
    // drawn as still running.
    if (downloadOperation_->isCancelled()) {
        removeOperationObserversAndResetDownloadOperation();
        moveToUiDownloadState(UiDownloadStateNotDownloaded);
        return;
    }
    // At zero the row keeps its queued look with the spinner; the ring appears with the first
    // positive value.
    if (progress <= 0)
        return;
    // Once the ring is showing only its value moves. A full state change would reset the controls
    // and ask for a new layout at every step.
    if (downloadState_ == UiDownloadStateDownloading)
        downloadingView()->setProgress(progress / 100.0f);
    else
        moveToUiDownloadState(UiDownloadStateDownloading);
}

void FileAttachmentDownloadCell::handleDownloadOperationCompletionStatus(int status) {
    if (status == StatusSuccess) {
        // The operation saved on a worker context: the row's own object is read again first, so that
        // whoever the completion tells sees the file.
        if (const auto context = fileAttachment_->managedObjectContext())
            context->refreshObject(fileAttachment_, true);
        // The state is set before the block runs, since the block is the caller's code and may
        // bind this row to another attachment; a state set after it would land on that one.
        moveToUiDownloadState(UiDownloadStateDownloaded);
        if (downloadCompletionBlock_)
            downloadCompletionBlock_();
    } else if (status == StatusFailed) {
        // Read again here for the stored error, whose text the error button's alert shows.
        if (const auto context = fileAttachment_->managedObjectContext())
            context->refreshObject(fileAttachment_, true);
        moveToUiDownloadState(UiDownloadStateFailed);
    } else {
        // Any status other than success or failure goes back to the plain icon, ready for another
        // tap.
        moveToUiDownloadState(UiDownloadStateNotDownloaded);
    }
}

// ---- Taps ----

void FileAttachmentDownloadCell::didSelectCell() {
    if (!fileAttachment_)
        return;
    // A held operation means that a download is queued or running, so the tap stops it instead of
    // starting another.
    if (downloadOperation_) {
        onCancelButtonPressed();
        return;
    }
    // A failed attachment passes this test as well, which is what makes a retry work. The look
    // does not change here: it follows when the queue reports the new operation.
    if (!fileAttachment_->downloadDidCompleteSucessfullyValue() && downloads_)
        downloads_->startDownload(fileAttachment_);
}

void FileAttachmentDownloadCell::onCancelButtonPressed() {
    if (!downloadOperation_ || !downloads_)
        return;
    // This only asks for the cancellation. The row changes its look when the operation reports it
    // or leaves the queue.
    downloads_->cancel(downloadOperation_);
    unmarkForOffline();
}

void FileAttachmentDownloadCell::unmarkForOffline() {
    // Only the mark: a cancelled download leaves the row, and its message, as they are.
    if (!fileAttachment_ || !changes_)
        return;
    if (const auto cleared = changes_->clearOfflineMark(fileAttachment_); !cleared)
        if (ui::ViewController* on = presenter())
            presentAttachmentChangeFailedAlert(*on, cleared.error());
}

// The top of the presentation chain of the window's outermost screen: embedded lists have
// controllers of their own that present nothing.
ui::ViewController* FileAttachmentDownloadCell::presenter() const {
    ui::ViewController* outermost = nullptr;
    // The walk goes on to the top of the view tree and each controller found replaces the one
    // before, so the last wins. For a row in a list embedded in a message screen, the list's
    // controller is met first and the screen's replaces it.
    for (const ui::View* view = this; view; view = view->superview())
        if (ui::ViewController* controller = view->viewController())
            outermost = controller;
    return outermost ? outermost->topmostViewController() : ApplicationUtils::rootPresentingViewController();
}

void FileAttachmentDownloadCell::onErrorButtonPressed() {
    if (!fileAttachment_)
        return;
    const QString title = fnd::localized(u"Cannot Download Attachment"_s);
    const QString message = fileAttachment_->lastDownloadErrorAsString();
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(
        ui::AlertAction::actionWithTitle(fnd::localized(u"Cancel"_s), ui::AlertActionStyle::Cancel));
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"Try Again"_s), ui::AlertActionStyle::Default,
        [weak = weak_from_this()](ui::AlertAction&) {
            // The alert may outlive the row, so it holds it weakly. Retrying takes the same path
            // as a tap: the failed operation has already been let go, so didSelectCell starts a
            // new download.
            if (const auto strong = weak.lock())
                static_cast<FileAttachmentDownloadCell*>(strong.get())->didSelectCell();
        }));
    logUserAlert(title, message);
    if (ui::ViewController* on = presenter())
        on->presentViewController(alert, true);
}

void FileAttachmentDownloadCell::onDeleteButtonPressed() {
    // The row removes nothing itself: it hands the file reference to the delegate, and does
    // nothing if the delegate is gone.
    if (const auto delegate = deleteDelegate_.lock(); delegate && fileAttachment_)
        delegate->onDeleteAttachmentPressed(fileAttachment_->fileReference());
}

void FileAttachmentDownloadCell::didMoveToSuperview() {
    SelectableTableViewCell::didMoveToSuperview();
    // This runs when the row is added as well as when it is removed; only a row left without a
    // superview stops observing. Put back into a table, it must be configured again to follow
    // downloads.
    if (superview())
        return;
    clearKvo();
    ++binding_;
}

void FileAttachmentDownloadCell::prepareForReuse() {
    clearKvo();
    ++binding_;
    SelectableTableViewCell::prepareForReuse();
    // Mode 1 is the usual one, which layoutSubviews turns into a left inset of 10; any other value
    // puts the icon at 0.
    imageViewOffsetMode_ = 1;
}

// ---- Layout ----

void FileAttachmentDownloadCell::layoutSubviews() {
    // The base lays out first, and the code below then adjusts the frames it leaves.
    SelectableTableViewCell::layoutSubviews();
    ui::View* icon = imageView();
    ui::Label* name = textLabel();
    ui::Label* size = detailTextLabel();
    const std::shared_ptr<ui::View> accessory = accessoryView();
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    // All positions below are worked out from left to right. For a right-to-left layout the views
    // are turned to that direction first and mirrored back at the end.
    if (rtl) {
        for (ui::View* view :
             {static_cast<ui::View*>(size), accessory.get(), static_cast<ui::View*>(name), icon})
            if (view)
                ViewRTLSupport::makeLTR(*view);
    }
    QRectF iconFrame = icon->frame();
    iconFrame.moveLeft(imageViewOffsetMode_ == 1 ? 10 : 0);
    icon->setFrame(iconFrame);
    const QPointF centre = iconFrame.center();
    // The controls that stand in for the icon share its centre. They are taken from the members,
    // not the getters, so that a layout pass does not create them.
    for (ui::View* view :
         {static_cast<ui::View*>(errorButton_.get()), static_cast<ui::View*>(downloadingView_.get()),
          static_cast<ui::View*>(cancelButton_.get()),
          static_cast<ui::View*>(activityIndicatorView_.get())}) {
        if (!view)
            continue;
        QRectF frame = view->frame();
        frame.moveCenter(centre);
        view->setFrame(frame);
    }
    const double width = bounds().width();
    double accessoryLeft = width;
    if (accessory) {
        QRectF frame = accessory->frame();
        frame.moveRight(width);
        accessory->setFrame(frame);
        accessoryLeft = frame.left();
    }
    // The labels sit in the content view, which the base narrows for an accessory.
    const QSizeF sizeFit = size->sizeThatFits(QSizeF());
    QRectF sizeFrame = size->frame();
    sizeFrame.setWidth(sizeFit.width());
    // accessoryLeft is measured in the row and the label in the content view, hence the
    // subtraction. In a row 320 wide with an accessory of 44 and a content view starting at 0, the
    // size label ends at 320 - 44 - 8 = 268.
    sizeFrame.moveRight(accessoryLeft - 8 - contentView()->frame().left());
    size->setFrame(sizeFrame);
    const QSizeF nameFit = name->sizeThatFits(QSizeF());
    QRectF nameFrame = name->frame();
    nameFrame.moveLeft(iconFrame.right() + 16);
    // The name gets its natural width or the room left before the size label, whichever is less.
    // Starting at 66 with the size label at 208, it may take 208 - 8 - 66 = 134. The lower bound
    // of 0 keeps the width from going negative when there is no room at all.
    nameFrame.setWidth(std::max(0.0, std::min(nameFit.width(), sizeFrame.left() - 8 - nameFrame.left())));
    name->setFrame(nameFrame);
    // The controls over the icon join in only here: they were centred on the icon's left-to-right
    // frame just now, so they have to be mirrored along with it.
    if (rtl) {
        for (ui::View* view :
             {static_cast<ui::View*>(size), accessory.get(), static_cast<ui::View*>(name), icon,
              static_cast<ui::View*>(errorButton_.get()), static_cast<ui::View*>(downloadingView_.get()),
              static_cast<ui::View*>(cancelButton_.get()),
              static_cast<ui::View*>(activityIndicatorView_.get())})
            if (view)
                ViewRTLSupport::makeRTL(*view);
    }
}
