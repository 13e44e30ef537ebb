// The complete message downloaded again (the button under a truncated or expired body, and the
// message without its restrictions), the rights-management bar and its details, and the S/MIME
// processing with its progress and failure prompt.
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/services/FetchMessageOperation.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MailModelServices.h"
#include "mail/MessageItemSearchResult.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/WeakAction.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewRules.h"
#include "ui/security/IRMPolicyDetailsViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/DynamicTypePromptAction.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;

// ---- The complete message ----

QString MessageViewController::loadCompleteMessageButtonTitle() const {
    // A message without a body item passes a size of 0 to the rules, and without a message the
    // title is empty.
    if (!message_)
        return {};
    const auto body = message_->itemBody();
    return MessageViewRules::loadCompleteMessageButtonTitle(message_->hasMessageContentExpired(),
                                                            body ? body->estimatedDataSizeValue() : 0);
}

void MessageViewController::onLoadPartialMessageButtonPressed() {
    loadMessageButton()->setEnabled(false);
    fetchMessageFromServerBasedOnLoadMessageButtonTapRemovingIRMProtection(false);
}

// Fetches the complete message with the button as the progress sign. After a success the button
// settles once the message has been stored and loaded again; after a failure it settles at once
// and an alert follows.
void MessageViewController::fetchMessageFromServerBasedOnLoadMessageButtonTapRemovingIRMProtection(
    bool remove) {
    loadMessageButton()->setEnabled(false);
    loadMessageButton()->startAnimating();
    // The bare pointer holds here because startFetchOperationRemovingIRMProtection calls the
    // completion only while it has a strong pointer to the controller.
    startFetchOperationRemovingIRMProtection(remove, [this](FetchMessageOperation& operation) {
        const auto settle = [this] {
            loadMessageButton()->setEnabled(true);
            loadMessageButton()->stopAnimating();
        };
        if (operation.completionStatus() == FetchMessageCompletionStatusSuccess) {
            // Settling is handed on as the last step, so the button stays disabled while the
            // fetched item is being stored. It is then hidden, and didFinishLoad decides again for
            // the new page whether it is needed.
            coreDidCompleteSuccessfulFetchOfItem(operation,
                                                 ui::weakAction(this, [settle](MessageViewController& self) {
                                                     settle();
                                                     self.loadMessageButton()->setHidden(true);
                                                     self.view()->setNeedsLayout();
                                                 }));
        } else {
            settle();
            displayUserAlertForOperation(operation);
        }
    });
}

// The same fetch with a spinner over the body instead of the button, used when the message is
// asked for without its restrictions.
void MessageViewController::fetchMessageFromServerShowingHudStyleActivityIndicatorRemovingIRMProtection(
    bool remove) {
    // A spinner left from an earlier fetch leaves the page before its pointer is replaced;
    // otherwise it would stay on screen with nothing here to remove it.
    if (fetchProgressView_)
        fetchProgressView_->removeFromSuperview();
    fetchProgressView_ = std::make_shared<IndeterminateProgressView>(0u);
    bodyWebView()->addSubview(fetchProgressView_);
    const QPointF centre = bodyWebView()->bounds().center();
    // Half the size is taken off the centre. With the centre at (160, 240) the frame starts at
    // (146, 226) and ends at (174, 254).
    fetchProgressView_->setFrame(QRectF(centre - QPointF(14, 14), QSizeF(28, 28)));
    fetchProgressView_->startAnimating();
    startFetchOperationRemovingIRMProtection(remove, [this](FetchMessageOperation& operation) {
        // The spinner goes before the outcome is handled, so it lies over neither the new page nor
        // an alert.
        if (fetchProgressView_) {
            fetchProgressView_->stopAnimating();
            fetchProgressView_->removeFromSuperview();
            fetchProgressView_.reset();
        }
        if (operation.completionStatus() == FetchMessageCompletionStatusSuccess)
            coreDidCompleteSuccessfulFetchOfItem(operation, {});
        else
            displayUserAlertForOperation(operation);
    });
}

// Builds the fetch for the shown message and queues it. The completion runs on the main queue, for
// an operation that was not cancelled, and only while the controller still exists.
void MessageViewController::startFetchOperationRemovingIRMProtection(
    bool remove, std::function<void(FetchMessageOperation&)> completion) {
    if (!message_ || !account_)
        return;
    const bool irmEnabled = rightsManagementOn();
    const bool smimeEnabled = account_->smimeEnabledValue();
    const qint32 emailFormat = account_->allowsHtmlEmail() ? 0 : 1;
    std::shared_ptr<FetchMessageOperation> operation;
    // A search result is fetched by its long id. Other messages are named by their item id
    // together with their folder's id, which is empty when there is no parent folder.
    if (const auto result = std::dynamic_pointer_cast<MessageItemSearchResult>(message_)) {
        operation = FetchMessageOperation::createWithSearchLongId(
            account_->accountId(), result->longID(), remove, irmEnabled, smimeEnabled, emailFormat);
    } else {
        const auto folder = message_->parentFolder();
        operation = FetchMessageOperation::createWithMessageItemId(
            account_->accountId(), message_->itemId(), folder ? folder->folderId() : QString(), remove,
            irmEnabled, smimeEnabled, emailFormat);
    }
    std::weak_ptr<MessageViewController> weakSelf =
        std::static_pointer_cast<MessageViewController>(shared_from_this());
    // The operation keeps its completion block, so a strong pointer to the operation inside that
    // block would stop both from ever being freed.
    std::weak_ptr<FetchMessageOperation> weakOperation = operation;
    operation->setCompletionBlock([weakSelf, weakOperation, completion = std::move(completion)] {
        const auto finished = weakOperation.lock();
        if (!finished)
            return;
        // The completion changes views, so it moves to the main queue. The strong pointer captured
        // here keeps the operation alive until its result has been read.
        fnd::DispatchQueue::main()->async([weakSelf, finished, completion] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // Checked on the main queue just before the completion, so a cancellation made while
            // this block was waiting still counts.
            if (finished->isCancelled()) {
                TVN_LOG(TVNLOG_INFO,
                        u"Not updating message with item fetched from server as operation was cancelled");
                return;
            }
            completion(*finished);
        });
    });
    // Queued last, because the operation may start at once and its completion block must already
    // be in place.
    messageDownloadOperationQueue().addOperation(operation);
}

// Stores the fetched item in the shown message and loads it again. The optional last step also
// runs when there was nothing to store, so a caller can rely on it to release its controls.
void MessageViewController::coreDidCompleteSuccessfulFetchOfItem(FetchMessageOperation& operation,
                                                                 std::function<void()> postLoad) {
    TVN_LOG(TVNLOG_INFO, u"Updating message with item fetched from server and reloading");
    const auto item = operation.fetchedItem();
    // The message may have been deleted or taken off the screen while the fetch ran, so it is
    // checked again before anything is written to it.
    if (!item || !message_ || !message_->isAlive()) {
        if (postLoad)
            postLoad();
        return;
    }
    // Storing comes before the reload, which is meant to show the new content. If it fails the
    // user is told, and the reload still follows with what the message holds.
    if (services_.changes)
        if (const auto stored = services_.changes->storeFetchedItem(*message_, *item); !stored)
            MessageViewServices::changeFailedAlert(*this, stored.error());
    // The new body goes through the cleaner into a new page, as every body does.
    messageLoader_.reset();
    loadMessage();
    if (postLoad)
        postLoad();
}

void MessageViewController::displayUserAlertForOperation(FetchMessageOperation& operation) {
    const auto status = operation.completionStatus();
    // A cancelled fetch ends without an alert.
    if (status == FetchMessageCompletionStatusCancelled)
        return;
    const auto error = operation.completionError();
    // A missing connection gets its own alert. Other failures, including one that carries no error
    // object, get the general one.
    if (error && ErrorEasErrors::isActiveSyncNoNetworkError(*error))
        ViewControllerAlertController::presentNetworkUnavailableAlertController(*this);
    else
        presentCannotDownloadMessageAlertView();
}

void MessageViewController::presentCannotDownloadMessageAlertView() {
    const QString title = fnd::localized(u"Download Failed");
    const QString message = fnd::localized(u"Cannot download the complete message. Please try again later.");
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(
        *this, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
}

// ---- Rights management ----

void MessageViewController::configureIRMIndicatorView() {
    // A hidden bar needs no callback. The accessor is used here first, and the member directly
    // afterwards.
    if (irmIndicatorView()->isHidden() || !message_)
        return;
    if (message_->isInDraftsFolder() || message_->isInOutboxFolder()) {
        // An empty callback is set on purpose: it replaces one that an earlier message may have
        // left on the same bar.
        irmIndicatorView_->setDetailsButtonTapCallback({});
    } else {
        irmIndicatorView_->setDetailsButtonTapCallback(
            ui::weakAction(this, [](MessageViewController& self, ui::Button& button) {
                self.presentIrmDetailsViewControllerFromView(button);
            }));
    }
    irmIndicatorView_->setNeedsLayout();
}

// Shows the restrictions in a popover on the pad and as a modal screen on the phone. Its reload
// action leads to onReloadMessageWithIRMRestrictionsButtonTapped, which closes these details
// before it fetches.
void MessageViewController::presentIrmDetailsViewControllerFromView(ui::View& view) {
    if (!message_)
        return;
    auto details = std::make_shared<IRMPolicyDetailsViewController>(
        message_->rightsManagementLicense(),
        ui::weakAction(this, &MessageViewController::onReloadMessageWithIRMRestrictionsButtonTapped));
    if (isPad()) {
        auto navigation = std::make_shared<AppNavigationController>(details, true);
        // A popover still on screen is dismissed before its pointer is overwritten, as later code
        // reaches the popover only through this field.
        if (irmPolicyDetailsViewPopoveriPad_ && irmPolicyDetailsViewPopoveriPad_->isPopoverVisible())
            irmPolicyDetailsViewPopoveriPad_->dismissPopoverAnimated(true);
        irmPolicyDetailsViewPopoveriPad_ = std::make_shared<ui::PopoverController>(navigation);
        irmPolicyDetailsViewPopoveriPad_->setPopoverContentSize(QSizeF(320, 660));
        irmPolicyDetailsViewPopoveriPad_->setDelegate(weakAs<ui::PopoverControllerDelegate>());
        // The anchor is in the view's own coordinates, hence the zero origin: a button of 30 by 30
        // gives (0, 0, 30, 30). The arrow points up, so the popover opens below it.
        irmPolicyDetailsViewPopoveriPad_->presentPopoverFromRect(QRectF(QPointF(), view.bounds().size()),
                                                                 view, ui::PopoverArrowDirectionUp, true);
        return;
    }
    auto navigation = std::make_shared<AppNavigationController>(details);
    // Only the modal screen gets a Done button. The presenter is looked up again at the tap, by
    // the same choice that is used for presenting below.
    details->navigationItem().setRightBarButtonItem(ui::BarButtonItem::withSystemItem(
        ui::BarButtonSystemItem::Done, ui::weakAction(this, [](MessageViewController& self) {
            ui::ViewController* presenter =
                self.navigationController() ? static_cast<ui::ViewController*>(self.navigationController())
                                            : &self;
            presenter->dismissViewControllerAnimated(true);
        })));
    ui::ViewController* presenter =
        navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    presenter->presentViewController(navigation, true);
}

void MessageViewController::onReloadMessageWithIRMRestrictionsButtonTapped() {
    // The fetch is prepared as an action so that it can run when the dismissal has ended; its
    // spinner and any alert then appear with the details out of the way.
    const auto fetch = ui::weakAction(this, [](MessageViewController& self) {
        self.fetchMessageFromServerShowingHudStyleActivityIndicatorRemovingIRMProtection(true);
    });
    if (irmPolicyDetailsViewPopoveriPad_ && irmPolicyDetailsViewPopoveriPad_->isPopoverVisible()) {
        irmPolicyDetailsViewPopoveriPad_->dismissPopoverAnimated(true, fetch);
        return;
    }
    ui::ViewController* presenter =
        navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    // With nothing presented there is no dismissal to wait for, so the fetch starts directly.
    if (presenter->presentedViewController())
        presenter->dismissViewControllerAnimated(true, fetch);
    else
        fetch();
}

// ---- S/MIME ----

void MessageViewController::processSMimeMessage() {
    // The processing reports back later. A success loads the message again through a new loader;
    // anything else shows the error view, from which the user can try again.
    if (!message_)
        return;
    presentLoadingViewForSMimeProgress();
    // The member is tested instead of calling the accessor, so only an error view that already
    // exists is touched.
    if (sMimeErrorView_)
        sMimeErrorView_->setHidden(true);
    updateToolbarItems();
    std::weak_ptr<MessageViewController> weakSelf =
        std::static_pointer_cast<MessageViewController>(shared_from_this());
    // Kept to compare with the message on screen when the answer comes, since the user may have
    // moved to another one by then.
    const MessageItemPtr processed = message_;
    MailModelServices::sMime().processMimeMessage(message_, true, [weakSelf, processed](bool) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->removeLoadingViewForSMimeProgress();
        // The result belongs to a message that is no longer shown, so it must neither reload this
        // screen nor mark it as failed.
        if (self->message_ != processed)
            return;
        // The callback's flag is ignored and success is read from the message itself, once it is
        // known to be alive.
        if (processed->isAlive() && processed->isSMimeProcessFinishedSuccesfully()) {
            self->sMimeErrorView()->setHidden(true);
            // The loader is dropped before the reload, so the opened body starts with a new one,
            // as after a completed download.
            self->messageLoader_.reset();
            self->loadMessage();
        } else {
            // A processing that could not open the message (or found no body to open) is a failure
            // the user can try again.
            self->sMimeErrorView()->setHidden(false);
            self->updateToolbarItems();
            if (self->isViewLoaded())
                self->view()->setNeedsLayout();
        }
    });
}

void MessageViewController::presentLoadingViewForSMimeProgress() {
    // A loading view that is still there is used again. It is only made here; its placing is left
    // to layoutViewController.
    if (!sMimeLoadingView_) {
        sMimeLoadingView_ = std::make_shared<IndeterminateProgressView>(0u);
        sMimeLoadingView_->setAccessibilityIdentifier(u"kSMimeLoadingViewIdentifier"_s);
        // With all four margins flexible, the view keeps its relative place when its parent
        // changes size.
        sMimeLoadingView_->setAutoresizingMask(
            ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
            ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    }
    if (isViewLoaded())
        layoutViewController();
}

// May be called when no loading view exists. Clearing the pointer makes the next processing build
// a new view.
void MessageViewController::removeLoadingViewForSMimeProgress() {
    if (!sMimeLoadingView_)
        return;
    sMimeLoadingView_->stopAnimating();
    sMimeLoadingView_->removeFromSuperview();
    sMimeLoadingView_.reset();
}
