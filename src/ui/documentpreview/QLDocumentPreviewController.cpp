/*
 * Plays an audio or video attachment from a private copy, with State moving from Checking to Ready
 * or Failed. viewDidLoad builds the widgets and starts the copy, copyFinished decides whether it
 * may be used, and loadContentIntoPlayer connects the player, whose status signal makes the screen
 * Ready. Failures end in showUnsupported, which puts a placeholder over the hidden controls. The
 * asynchronous callbacks hold the screen weakly, so one that arrives after it is gone does
 * nothing.
 */
#include "ui/documentpreview/QLDocumentPreviewController.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "ui/documentpreview/CheckedDocumentCopy.h"
#include "ui/documentpreview/DocumentOpenInMenu.h"
#include "ui/documentpreview/DocumentOverlayStatusView.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "util/TKHash.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>

namespace {

QString mediaText(const char16_t* key) {
    return fnd::Bundle::mainBundle().localizedString(QString::fromUtf16(key), QString());
}

// Whole seconds, rounded down: 125400 ms gives "2:05". Negative times count as zero, and minutes
// are not carried into hours, so an hour reads "60:00".
QString clockText(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QLDocumentPreviewController::QLDocumentPreviewController(AttachmentPreviewItemPtr item,
                                                         const DocumentPreviewServices& services)
    : item_(std::move(item))
    , services_(services) {}

QLDocumentPreviewController::~QLDocumentPreviewController() {
    directoryWatcher_.reset();
    openIn_.reset();
    if (player_) {
        // Disconnected before stop(), so the state changes that stopping causes reach no handler
        // while the screen is being destroyed. The player is a child of view() and is not deleted
        // here.
        QObject::disconnect(player_, nullptr, nullptr, nullptr);
        player_->stop();
    }
    if (sink_)
        QObject::disconnect(sink_, nullptr, nullptr, nullptr);
    // Runs whatever state was reached, so a preview that failed its checks also reports that it
    // closed.
    if (item_ && item_->onDocumentPreviewCompletedBlock())
        item_->onDocumentPreviewCompletedBlock()(DocumentPreviewCompletionClosed);
}

// Made on first use and then kept, so disableActionButton can ask for it before the toolbar is
// built. The first call must come once a shared_ptr owns the screen: in the constructor
// weak_from_this would be empty and presses would do nothing.
std::shared_ptr<ui::BarButtonItem> QLDocumentPreviewController::actionButton() {
    if (!actionButton_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        actionButton_ = BarButtonItemUtils::documentShareButton([weak](ui::BarButtonItem&) {
            if (auto self = std::static_pointer_cast<QLDocumentPreviewController>(weak.lock()))
                self->onActionButtonPressed();
        });
        actionButton_->setAccessibilityIdentifier(QStringLiteral("MediaShareButton"));
        actionButton_->setEnabled(false);
    }
    return actionButton_;
}

void QLDocumentPreviewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    setTitle(item_ ? item_->displayName() : QString());
    view()->setBackgroundColor(Qt::black);
    videoView_ = std::make_shared<ui::ImageView>();
    // The file's icon at its own size until a video frame comes.
    videoView_->setContentMode(ui::ContentMode::Center);
    videoView_->setImage(ImageViewUtils::iconViewForFileWithExtension(
                             QFileInfo(item_ ? item_->displayName() : QString()).suffix())
                             ->image());
    titleLabel_ = std::make_shared<DynamicTypeLabel>();
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setTextColor(Qt::white);
    titleLabel_->setFont(FontUtils::helveticaNeueBody());
    titleLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    titleLabel_->setText(item_ ? fnd::isolatedOutsideText(item_->displayName()) : QString());
    playButton_ = std::make_shared<ui::Button>(ui::ButtonType::System);
    playButton_->setTitle(mediaText(u"Play"));
    playButton_->setTitleColor(Qt::white);
    playButton_->setAccessibilityIdentifier(QStringLiteral("MediaPlayButton"));
    playButton_->setEnabled(false);
    // The screen owns the play button, so an action holding the screen strongly would keep both
    // alive for good. The same weak lookup serves the observers and the copy callback below.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto self = [weak] { return std::static_pointer_cast<QLDocumentPreviewController>(weak.lock()); };
    playButton_->addAction(ui::ControlEventTouchUpInside, [self](ui::Control&) {
        if (auto screen = self())
            screen->togglePlayback();
    });
    timeLabel_ = std::make_shared<DynamicTypeLabel>();
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    timeLabel_->setTextColor(Qt::white);
    timeLabel_->setFont(FontUtils::helveticaNeueBody2());
    timeLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeBody2));
    // Needs both labels to exist already, as it uses them without a check.
    scaleDynamicType();
    for (const auto& each :
         std::vector<std::shared_ptr<ui::View>>{videoView_, titleLabel_, playButton_, timeLabel_})
        view()->addSubview(each);
    setToolbarItems({ui::BarButtonItem::flexibleSpace(), actionButton()});
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(false);

    auto& center = fnd::NotificationCenter::defaultCenter();
    sizeObserver_ =
        center.addObserverForName(QString::fromUtf16(ui::kContentSizeCategoryDidChangeNotification), nullptr,
                                  fnd::DispatchQueue::main(), [self](const fnd::Notification&) {
                                      if (auto screen = self())
                                          screen->scaleDynamicType();
                                  });
    backgroundObserver_ =
        center.addObserverForName(QString::fromUtf16(fnd::kApplicationDidEnterBackgroundNotification),
                                  nullptr, fnd::DispatchQueue::main(), [self](const fnd::Notification&) {
                                      if (auto screen = self(); screen && screen->openIn_)
                                          screen->openIn_->endHandOver();
                                  });

    // The checks wait until the widgets exist, because the failure path disables the play button,
    // hides the labels and places the placeholder in view().
    if (!item_) {
        showSha256FailedError();
        return;
    }
    const bool shared = services_.sharedDevicesInstallation();
    // Without a recorded digest there is nothing to compare the copy with, so a shared-device
    // install gives up before copying. Other installs go on without one.
    if (shared && item_->sha256().isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"no sha256 was provided for an attachment in the shared devices case");
        showSha256FailedError();
        return;
    }
    // copyFinished reads copy_, so the callback has to come after make has returned and this
    // assignment is done.
    copy_ = CheckedDocumentCopy::make(item_->attachmentUrl().path(), item_->displayName(),
                                      [self](const fnd::Status& result) {
                                          if (auto screen = self())
                                              screen->copyFinished(result);
                                      });
}

void QLDocumentPreviewController::copyFinished(const fnd::Status& result) {
    if (!result) {
        TVN_LOG(TVNLOG_ERROR,
                u"sha256 calculation failed with error.domain=%@, error.code=%ld,error.userInfo=%@",
                result.error().domain(), result.error().code(), result.error().description());
        showSha256FailedError();
        return;
    }
    // The digest compared is that of the copy, the same file the player is given later, so a
    // change to the stored file after copying cannot alter what was checked.
    if (services_.sharedDevicesInstallation() && copy_->sha256() != item_->sha256()) {
        TVN_LOG(TVNLOG_ERROR, u"Difference in sha256 values found. Expected=%@, resolved=%@", item_->sha256(),
                copy_->sha256());
        showSha256FailedError();
        return;
    }
    loadContentIntoPlayer();
}

void QLDocumentPreviewController::loadContentIntoPlayer() {
    // Qt parents own these objects: the audio output and the sink belong to the player, and the
    // player to view(). The members are plain pointers and must not be deleted separately.
    player_ = new QMediaPlayer(view());
    audio_ = new QAudioOutput(player_);
    sink_ = new QVideoSink(player_);
    player_->setAudioOutput(audio_);
    player_->setVideoOutput(sink_);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto self = [weak] { return std::static_pointer_cast<QLDocumentPreviewController>(weak.lock()); };
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, sink_, [self](const QVideoFrame& frame) {
        auto screen = self();
        // An invalid frame leaves the current picture in place. An attachment without video
        // therefore keeps its file icon, as the switch to aspect fit happens only with a real
        // frame.
        if (!screen || !frame.isValid())
            return;
        const QImage image = frame.toImage();
        if (!image.isNull()) {
            screen->videoView_->setContentMode(ui::ContentMode::ScaleAspectFit);
            screen->videoView_->setImage(ui::Image(image));
        }
    });
    QObject::connect(
        player_, &QMediaPlayer::mediaStatusChanged, player_, [self](QMediaPlayer::MediaStatus status) {
            auto screen = self();
            if (!screen)
                return;
            if (status == QMediaPlayer::InvalidMedia) {
                screen->showUnsupported(DocumentOverlayUnsupportedFile);
                return;
            }
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
                // Loaded and buffered can both be reported, and more than once. Only the first one
                // while Checking enables the controls, so a late status cannot bring a Failed
                // screen back to Ready.
                if (screen->state_ == State::Checking) {
                    screen->state_ = State::Ready;
                    screen->playButton_->setEnabled(true);
                    screen->actionButton()->setEnabled(screen->item_->shareInteractionsEnabled());
                }
                screen->updateTimeLabel();
            }
            // Playback has ended by itself, so only the title needs resetting; the next press
            // takes the play branch of togglePlayback.
            if (status == QMediaPlayer::EndOfMedia)
                screen->playButton_->setTitle(mediaText(u"Play"));
        });
    QObject::connect(player_, &QMediaPlayer::errorOccurred, player_,
                     [self](QMediaPlayer::Error error, const QString& text) {
                         auto screen = self();
                         if (!screen || error == QMediaPlayer::NoError)
                             return;
                         TVN_LOG(TVNLOG_ERROR, u"Playing the attachment failed: %@", text);
                         // An audio output that cannot start is no reason to refuse the file.
                         if (error == QMediaPlayer::FormatError || error == QMediaPlayer::ResourceError)
                             screen->showUnsupported(DocumentOverlayUnsupportedFile);
                     });
    QObject::connect(player_, &QMediaPlayer::positionChanged, player_, [self](qint64) {
        if (auto screen = self())
            screen->updateTimeLabel();
    });
    QObject::connect(player_, &QMediaPlayer::durationChanged, player_, [self](qint64) {
        if (auto screen = self())
            screen->updateTimeLabel();
    });
    // Set after the handlers are connected, since loading starts here and its status or error
    // signals would otherwise be missed.
    player_->setSource(QUrl::fromLocalFile(copy_->path()));
    if (services_.sharedDevicesInstallation()) {
        // Watches the folder of the stored attachment, not of the copy being played. Other files
        // there can trigger it too, which is why folderChanged hashes the attachment before
        // acting.
        auto watched = fnd::DirectoryWatcher::watch(QFileInfo(item_->attachmentUrl().path()).path(),
                                                    [self](fnd::DirectoryWatcher& watcher) {
                                                        if (auto screen = self())
                                                            screen->folderChanged(watcher);
                                                    });
        if (watched)
            directoryWatcher_ = std::move(*watched);
    }
}

void QLDocumentPreviewController::togglePlayback() {
    // Presses count only in Ready, so neither a file still being checked nor a failed one can
    // start. The title names what the next press does.
    if (!player_ || state_ != State::Ready)
        return;
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
        playButton_->setTitle(mediaText(u"Play"));
    } else {
        player_->play();
        playButton_->setTitle(mediaText(u"Pause"));
    }
}

// A position of 5400 ms in a file of 200000 ms reads "0:05 / 3:20". Called for position, duration
// and status changes alike, so the label is rebuilt whole each time.
void QLDocumentPreviewController::updateTimeLabel() {
    if (!player_)
        return;
    timeLabel_->setText(
        QStringLiteral("%1 / %2").arg(clockText(player_->position()), clockText(player_->duration())));
}

void QLDocumentPreviewController::folderChanged(fnd::DirectoryWatcher& watcher) {
    // Ignores a callback from a watcher this screen no longer holds.
    if (&watcher != directoryWatcher_.get() || !item_)
        return;
    fnd::Error error;
    const std::optional<QString> hash = TKHash::sha256HashForFileURL(item_->attachmentUrl(), &error);
    // A file that cannot be hashed, for instance because it was deleted, has no value here and is
    // treated like one whose content changed.
    if (hash && *hash == item_->sha256())
        return;
    TVN_LOG(TVNLOG_ERROR,
            u"sha256 does not match after change to directory contents - expected=%@, actual=%@",
            item_->sha256(), hash.value_or(QString()));
    disableActionButton();
    if (player_)
        player_->stop();
    // Dropped before leaving, so another change in the folder cannot close a second screen.
    // `watcher` refers to this same object and must not be used below.
    directoryWatcher_.reset();
    // A pop removes the topmost screen, so it is used only when that is this one; otherwise the
    // preview is dismissed.
    if (auto* navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

// Also ends a hand-over already begun, since disabling the button alone would not affect a menu
// opened earlier.
void QLDocumentPreviewController::disableActionButton() {
    actionButton()->setEnabled(false);
    if (openIn_)
        openIn_->endHandOver();
}

void QLDocumentPreviewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Only ever switches sharing off, for an item whose permission was withdrawn while the screen
    // was away. Switching it on is left to the code that knows the file has loaded.
    if (!item_ || !item_->shareInteractionsEnabled())
        disableActionButton();
}

void QLDocumentPreviewController::onActionButtonPressed() {
    if (!item_ || !item_->shareInteractionsEnabled() || state_ != State::Ready || !copy_)
        return;
    // Ends the previous hand-over before its menu is replaced, so this screen has at most one
    // going. The new menu gets the path of the copy, not of the stored file.
    if (openIn_)
        openIn_->endHandOver();
    openIn_ = std::make_shared<DocumentOpenInMenu>(item_, copy_->path());
    openIn_->presentFromBarButtonItem(*actionButton());
}

// Serves a missing item and a failed copy as well as a digest mismatch. None of these leaves a
// file that may be handed out, so sharing goes off before the placeholder is shown.
void QLDocumentPreviewController::showSha256FailedError() {
    state_ = State::Failed;
    disableActionButton();
    showUnsupported(DocumentOverlayCannotOpenFile);
}

void QLDocumentPreviewController::showUnsupported(unsigned disposition) {
    // Set before stop(), so a status signal caused by stopping no longer finds the screen in
    // Checking.
    state_ = State::Failed;
    if (player_)
        player_->stop();
    playButton_->setEnabled(false);
    // The status and error handlers can both report the same file; the second call replaces the
    // placeholder instead of stacking another on top.
    if (unsupportedView_)
        unsupportedView_->removeFromSuperview();
    unsupportedView_ = std::make_shared<DocumentOverlayStatusView>(QRectF(), disposition);
    view()->setBackgroundColor(Qt::white);
    for (const auto& each :
         std::vector<std::shared_ptr<ui::View>>{videoView_, titleLabel_, playButton_, timeLabel_})
        each->setHidden(true);
    unsupportedView_->centerInView(*view());
    // The file may still go to another application when the item allows it.
    actionButton()->setEnabled(disposition == DocumentOverlayUnsupportedFile && item_ &&
                               item_->shareInteractionsEnabled() && copy_ && copy_->isComplete());
}

void QLDocumentPreviewController::scaleDynamicType() {
    titleLabel_->scaleDynamicType();
    timeLabel_->scaleDynamicType();
    if (isViewLoaded())
        view()->setNeedsLayout();
    // Larger or smaller text changes the placeholder's fitting size, so it is measured and centred
    // again.
    if (unsupportedView_) {
        unsupportedView_->scaleDynamicType();
        unsupportedView_->centerInView(*view());
    }
}

void QLDocumentPreviewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const QRectF bounds = view()->bounds();
    const double title = std::ceil(titleLabel_->font().lineHeight());
    const double time = std::ceil(timeLabel_->font().lineHeight());
    // The strip of controls has a fixed height and the video gets the rest. With line heights of
    // 20 and 16 it is 104: in a view 600 high it starts at 496, with the title at 504, the button
    // at 528 and the time at 576. In a view shorter than the strip the video height is zero.
    const double controls = 8 + title + 4 + 44 + 4 + time + 8;
    const double top = bounds.height() - controls;
    videoView_->setFrame(QRectF(0, 0, bounds.width(), std::max(0.0, top)));
    titleLabel_->setFrame(QRectF(16, top + 8, bounds.width() - 32, title));
    playButton_->setFrame(QRectF((bounds.width() - 120) / 2, top + 8 + title + 4, 120, 44));
    timeLabel_->setFrame(QRectF(16, top + 8 + title + 4 + 44 + 4, bounds.width() - 32, time));
    // The explanation may wrap differently at the new width, so the placeholder is measured again
    // and not just moved.
    if (unsupportedView_ && unsupportedView_->superview())
        unsupportedView_->centerInView(*view());
}
