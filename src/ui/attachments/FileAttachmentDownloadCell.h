// The table row of one attachment wherever attachments are listed (a message's or an event's list,
// compose, the attachments browser through its subclass): the file's icon, name and size, and the
// attachment's download as it happens (queued with a spinner, downloading with a progress ring,
// failed with an error button, downloaded with the name coloured).
//
// The row learns of downloads only from the download queue (AttachmentDownloads): from the moment
// it is configured it watches the queue's list, picks up the first operation for its attachment that
// is not cancelled, then watches that operation's progress and cancellation until it leaves the
// queue; the completion status decides the state shown then, and a successful end runs the row's
// completion block. Observation callbacks arrive on the service's threads and are acted on, on the
// main queue, only while the row still shows the attachment they were registered for (a row
// reconfigured in between ignores them).
//
// A tap on a row that is not downloaded queues a download; a tap while one is queued or running
// cancels it and unmarks the attachment for offline use (through the attachment screens' changes
// service; a failed save is told with its alert). Without a download queue the row shows the stored
// state and starts nothing. The error button shows "Cannot Download Attachment" with "Try Again".
// Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "ui/toolkit/MultiSelect.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

class AttachmentChanges;
class AttachmentDownloadOperation;
class AttachmentDownloads;
class CircularProgressView;
class FileAttachment;
class IndeterminateProgressView;
namespace ui {
class Button;
class ViewController;
} // namespace ui

enum UiDownloadState : int {
    UiDownloadStateNotDownloaded = 0,
    UiDownloadStateQueued = 1,
    UiDownloadStateDownloading = 2,
    UiDownloadStateDownloaded = 3,
    UiDownloadStateFailed = 4,
};

// Told when the row's delete button is tapped, with the attachment's file reference.
class AttachmentDeleteDelegate {
public:
    virtual ~AttachmentDeleteDelegate() = default;
    virtual void onDeleteAttachmentPressed(const QString& /*fileReference*/) {}
};

// A view that shows the attachment icon overlay colour whatever background is set on it.
class HardCodedBackgroundColorView : public ui::View {
public:
    explicit HardCodedBackgroundColorView(const QRectF& frame = {});
    void setBackgroundColor(const QColor& color) override;
};

class FileAttachmentDownloadCell : public SelectableTableViewCell {
public:
    using CompletionBlock = std::function<void()>;

    FileAttachmentDownloadCell(std::shared_ptr<AttachmentDownloads> downloads,
                               std::shared_ptr<AttachmentChanges> changes, const QString& reuseIdentifier);
    ~FileAttachmentDownloadCell() override;

    // Binds the row: texts, colours, fonts, the state from the stored attachment, and the queue's
    // current operations (a download already under way for it is picked up at once).
    void configureCellWithFileAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                         std::weak_ptr<AttachmentDeleteDelegate> deleteDelegate,
                                         CompletionBlock downloadCompletionBlock,
                                         ui::TableViewCellSelectionStyle selectionStyle);
    const std::shared_ptr<FileAttachment>& fileAttachment() const { return fileAttachment_; }
    UiDownloadState downloadState() const { return downloadState_; }
    const std::shared_ptr<AttachmentDownloadOperation>& downloadOperation() const {
        return downloadOperation_;
    }

    // The host's tap on a row whose file is not ready: cancels the download under way, else starts one.
    void didSelectCell();
    // The spinner of outside work (an attached message being read) in place of the icon.
    void startAnimatingActivityIndicator();
    void stopAnimatingActivityIndicator();

    virtual void moveToUiDownloadState(UiDownloadState state);
    virtual void setImageForAttachment(const FileAttachment& attachment);
    static ui::Image thumbnailImageForFileAttachment(const FileAttachment& attachment);
    static double scaleCellDefaultHeight(double defaultHeight);

    // 1: the icon is indented 10 points; anything else: flush. Back to 1 on reuse.
    unsigned imageViewOffsetMode() const { return imageViewOffsetMode_; }
    void setImageViewOffsetMode(unsigned mode) { imageViewOffsetMode_ = mode; }

    void onCancelButtonPressed();
    void onErrorButtonPressed();
    void onDeleteButtonPressed();

    ui::Button* errorButton();
    ui::Button* cancelButton();
    CircularProgressView* downloadingView();
    IndeterminateProgressView* activityIndicatorView();
    ui::Button* deleteButton();

    void prepareForReuse() override;
    // Out of its table (back in the reuse queue) the cell stops following its row's download: a
    // cell waiting for reuse must not open a file another cell now shows.
    void didMoveToSuperview() override;
    void layoutSubviews() override;

protected:
    const std::shared_ptr<AttachmentDownloads>& downloads() const { return downloads_; }
    const std::shared_ptr<AttachmentChanges>& changes() const { return changes_; }

private:
    void setupKvo();
    void clearKvo();
    void removeOperationObserversAndResetDownloadOperation();
    void queueChanged();
    void operationChanged();
    void handleDownloadOperationCompletionStatus(int status);
    void unmarkForOffline();
    ui::ViewController* presenter() const;

    const std::shared_ptr<AttachmentDownloads> downloads_;
    const std::shared_ptr<AttachmentChanges> changes_;
    std::shared_ptr<FileAttachment> fileAttachment_;
    std::weak_ptr<AttachmentDeleteDelegate> deleteDelegate_;
    bool hasDeleteDelegate_ = false;
    CompletionBlock downloadCompletionBlock_;
    UiDownloadState downloadState_ = UiDownloadStateNotDownloaded;
    std::shared_ptr<AttachmentDownloadOperation> downloadOperation_;
    fnd::ObserverToken queueToken_;
    std::vector<fnd::ObserverToken> operationTokens_;
    unsigned imageViewOffsetMode_ = 1;
    quint64 binding_ = 0;

    std::shared_ptr<ui::Button> errorButton_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<IndeterminateProgressView> indeterminateProgressView_;
    std::shared_ptr<CircularProgressView> downloadingView_;
    std::shared_ptr<IndeterminateProgressView> activityIndicatorView_;
    std::shared_ptr<ui::Button> deleteButton_;
    bool errorTapAttached_ = false;
};
