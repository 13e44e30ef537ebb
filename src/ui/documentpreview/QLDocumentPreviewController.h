// The media preview: an audio or video attachment played by Qt Multimedia, titled with its display
// name. What plays is the preview's private copy of the file (CheckedDocumentCopy): on shared-device
// installs nothing plays unless its digest equals the one recorded with the attachment, and while the
// preview is up the stored file's folder is watched: a change that leaves the file different from its
// digest disables sharing and closes the preview. A file the player cannot read shows "Can't Open
// File" with its share action; sharing (the action button's "open in") follows the item's switch.
// Main thread.
#pragma once

#include "platform/foundation/DirectoryWatcher.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ViewController.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"
#include "ui/documentpreview/DocumentPreviewServices.h"

#include <memory>

class CheckedDocumentCopy;
class DynamicTypeLabel;
class DocumentOpenInMenu;
class DocumentOverlayStatusView;
class QAudioOutput;
class QMediaPlayer;
class QVideoSink;
namespace ui {
class BarButtonItem;
class Button;
class ImageView;
class Label;
} // namespace ui

class QLDocumentPreviewController : public ui::ViewController {
public:
    enum class State { Checking, Ready, Failed };

    QLDocumentPreviewController(AttachmentPreviewItemPtr item, const DocumentPreviewServices& services);
    // Tells the item's completion block the preview closed (code 1).
    ~QLDocumentPreviewController() override;

    const AttachmentPreviewItemPtr& attachmentPreviewItem() const { return item_; }
    State state() const { return state_; }
    bool secondaryViewHasContent() const { return item_ != nullptr; }
    const CheckedDocumentCopy* checkedCopy() const { return copy_.get(); }

    QMediaPlayer* player() const { return player_; }
    ui::ImageView* videoView() const { return videoView_.get(); }
    ui::Button* playButton() const { return playButton_.get(); }
    DynamicTypeLabel* timeLabel() const { return timeLabel_.get(); }
    DocumentOverlayStatusView* unsupportedAttachmentView() const { return unsupportedView_.get(); }
    std::shared_ptr<ui::BarButtonItem> actionButton();
    DocumentOpenInMenu* openInMenu() const { return openIn_.get(); }

    void disableActionButton();
    void showSha256FailedError();
    void loadContentIntoPlayer();
    void togglePlayback();
    void scaleDynamicType() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void copyFinished(const fnd::Status& result);
    void showUnsupported(unsigned disposition);
    void folderChanged(fnd::DirectoryWatcher& watcher);
    void updateTimeLabel();
    void onActionButtonPressed();

    AttachmentPreviewItemPtr item_;
    DocumentPreviewServices services_;
    State state_ = State::Checking;
    std::shared_ptr<CheckedDocumentCopy> copy_;
    std::shared_ptr<DocumentOpenInMenu> openIn_;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QVideoSink* sink_ = nullptr;
    std::shared_ptr<ui::ImageView> videoView_;
    std::shared_ptr<ui::Button> playButton_;
    std::shared_ptr<DynamicTypeLabel> timeLabel_;
    std::shared_ptr<DynamicTypeLabel> titleLabel_;
    std::shared_ptr<DocumentOverlayStatusView> unsupportedView_;
    std::shared_ptr<ui::BarButtonItem> actionButton_;
    std::unique_ptr<fnd::DirectoryWatcher> directoryWatcher_;
    fnd::ObserverToken sizeObserver_;
    fnd::ObserverToken backgroundObserver_;
};
