/*
 * Binds one message to its parts, its picture consent, its observers and the views that show it.
 * setMessage is the centre: it drops what belonged to the previous message, builds the same for
 * the new one and calls loadMessage; before the view is loaded, viewDidLoad makes that call
 * instead. loadMessage redraws the screen from message_, or empties it when there is none. Views
 * come from accessors that make them on first use, so code that must not create one tests the
 * member pointer. Callbacks hold the screen weakly, so a shared_ptr must own it before a message
 * is set.
 */
#include "ui/messageview/MessageViewController.h"

#include "activesync/services/ClientChangePushService.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItemSearchResult.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "platform/webengine/WebEngineView.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/SplitContainers.h"
#include "ui/documentpreview/DocumentOverlayStatusView.h"
#include "ui/messagebody/InlinePictures.h"
#include "ui/messagebody/StoredMessageParts.h"
#include "ui/messageview/MessagePicturesConsent.h"
#include "ui/messageview/MessageUpDownSelector.h"
#include "ui/messageview/MessageViewRules.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypePromptAction.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/JavaScriptEventHandler.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;

// The two message tokens are replaced whenever the message changes; the notification tokens are
// gathered when the view loads and stay until the destructor.
struct MessageViewController::Observations {
    fnd::ObserverToken isRead;
    fnd::ObserverToken isFlagged;
    std::vector<fnd::ObserverToken> notifications;
};

// Nothing here may hand out a pointer to the screen: shared_from_this works only after make_shared
// has returned, so observing waits for setMessage.
MessageViewController::MessageViewController(const MessageViewServices& services)
    : services_(services)
    , observations_(std::make_unique<Observations>()) {}

std::shared_ptr<MessageViewController> MessageViewController::createWithMessage(
    const MessageItemPtr& message, const store::ManagedObjectContextPtr& context,
    const std::shared_ptr<TKExchangeAccount>& account, const MessageViewServices& services) {
    auto screen = std::make_shared<MessageViewController>(services);
    // Context and account go in before the message, because setMessage builds the parts and their
    // download gate from them when the message brings none of its own.
    screen->setManagedObjectContext(context);
    screen->setExchangeAccount(account);
    screen->setMessage(message);
    return screen;
}

std::shared_ptr<MessageViewController> MessageViewController::createWithDeleteOnCloseMessage(
    const MessageItemPtr& message, const store::ManagedObjectContextPtr& context,
    const std::shared_ptr<TKExchangeAccount>& account, const MessageViewServices& services) {
    auto screen = createWithMessage(message, context, account, services);
    screen->setDeleteMessageOnDealloc(true);
    return screen;
}

// No shared_ptr owns the screen any more at this point, so the accessors that call
// shared_from_this cannot be used and the members are tested directly.
MessageViewController::~MessageViewController() {
    if (bodyWebView_)
        bodyWebView_->setDelegate({});
    observations_->notifications.clear();
    // The message may already have left the store by another way, so isAlive is asked before
    // deleting it. The read and flag observers are still registered during the delete, but their
    // weak pointers to the screen have expired and they return at once.
    if (deleteMessageOnDealloc_ && message_ && message_->isAlive()) {
        // Without the store writes the message still leaves its context (no later save keeps it).
        if (services_.changes)
            (void)services_.changes->discard(*message_);
        else
            message_->managedObjectContext()->deleteObject(message_);
    }
    observations_->isRead.reset();
    observations_->isFlagged.reset();
    message_.reset();
    parts_.reset();
    // Testing the member avoids making a queue just to cancel nothing on it.
    if (messageDownloadOperationQueue_)
        messageDownloadOperationQueue_->cancelAllOperations();
}

bool MessageViewController::isPad() const {
    return DeviceUtils::iPad();
}

// ---- The message ----

void MessageViewController::setListPosition(const std::shared_ptr<MessageListPosition>& position) {
    if (!position) {
        if (upDownSelector_)
            upDownSelector_->setMessageViewController(nullptr); // takes the control off the bar
        upDownSelector_.reset();
        return;
    }
    // The selector is kept from one position to the next, so a new position reuses the control
    // already there.
    if (!upDownSelector_)
        upDownSelector_ = std::make_shared<MessageUpDownSelectorController>();
    upDownSelector_->setListPosition(position);
    upDownSelector_->setMessageViewController(sharedAs<MessageViewController>());
    upDownSelector_->updateMessageTitle();
}

void MessageViewController::showMessage(const std::shared_ptr<MessageItem>& message) {
    setMessage(message);
    // The arrows and the title are refreshed after setMessage, when message_ already names the new
    // message. A screen opened without a list position has no selector.
    if (upDownSelector_) {
        upDownSelector_->upDateButtonEnabled();
        upDownSelector_->updateMessageTitle();
    }
}

// Takes null as well, which leaves the screen without message, parts and consent. The order
// matters: what belongs to the old message is released first, then account and context are
// settled, then the objects that depend on them are built, and drawing comes after that.
void MessageViewController::setMessage(const MessageItemPtr& message) {
    messageLoader_.reset();
    // The prompt starts over with each message, so a step reached for the previous sender does not
    // carry over.
    showImagesPromptMode_ = ShowImagesPromptHidden;
    // An attached mail opened from the previous message may still lie on top of this screen;
    // popping back here keeps it from covering the new message. The pointer is weak, so if that
    // screen is already gone nothing is popped.
    if (const auto attached = emlFileViewController_.lock()) {
        if (auto* navigation = navigationController())
            navigation->popToViewController(this, true);
        emlFileViewController_.reset();
    }
    // Both observers go before message_ changes. Their handlers read message_, so a late change of
    // the old message would otherwise set the marks from the new one.
    observations_->isRead.reset();
    observations_->isFlagged.reset();
    // The previous message's parts go with it: its page, still shown until the next one loads, gets
    // none of them any more, and their downloads stop.
    parts_.reset();
    consent_.reset();
    message_ = message;
    if (message_) {
        if (auto* navigation = navigationController(); navigation && navigation->toolbar())
            navigation->toolbar()->setAlpha(1.0);
        from_ = message_->from();
        // The message's own context and account win over those set from outside. When it has none,
        // the earlier ones stay in use.
        if (message_->managedObjectContext())
            context_ = message_->managedObjectContext();
        if (const auto account = message_->exchangeAccount())
            account_ = account;
        parts_ = std::make_shared<StoredMessageParts>(
            message_->objectID(), account_ ? account_->accountId() : QString(), services_.accountController);
        const auto contextForGate = context_;
        // The gate is kept by the parts, so a strong pointer here would keep the message alive as
        // long as they live. The answer is worked out anew on every call, and a message that is
        // gone or deleted answers no.
        std::weak_ptr<MessageItem> weakMessage = message_;
        parts_->setDownloadGate([weakMessage, contextForGate] {
            const auto shown = weakMessage.lock();
            return shown && shown->isAlive() &&
                   InlinePictureFacts::forMessage(*shown, contextForGate).mayDownloadInlineParts();
        });
        // The page asks for the parts once the body is cleaned: they are read meanwhile.
        parts_->readAhead();
        consent_ = std::make_shared<MessagePicturesConsent>(message_, context_);
        observeMessage();
        setUseSentMailLayout(MessageViewRules::usesSentMailLayout(*message_));
        if (isViewLoaded())
            loadMessage();
        startSecurityWork();
    } else {
        from_.reset();
        if (isViewLoaded())
            loadMessage();
    }
}

// Needs a message, as message_ is used without a test. The handlers touch a mark only if it has
// been made, so a change arriving before the header exists creates no views.
void MessageViewController::observeMessage() {
    std::weak_ptr<MessageViewController> weakSelf =
        std::static_pointer_cast<MessageViewController>(shared_from_this());
    observations_->isRead = message_->observeValueForKey(
        _MessageItemAttributes::isRead, [weakSelf](const QString&, fnd::KeyValuePhase phase) {
            auto self = weakSelf.lock();
            // Phases other than DidChange are skipped, since the marks are set from the value as
            // it stands after the change.
            if (!self || phase != fnd::KeyValuePhase::DidChange || !self->message_)
                return;
            if (self->unreadIndicator_)
                self->unreadIndicator_->setHidden(self->message_->isReadValue());
        });
    observations_->isFlagged = message_->observeValueForKey(
        _MessageItemAttributes::isFlagged, [weakSelf](const QString&, fnd::KeyValuePhase phase) {
            auto self = weakSelf.lock();
            if (!self || phase != fnd::KeyValuePhase::DidChange || !self->message_)
                return;
            // The two marks run opposite ways: isRead true hides the unread mark, while isFlagged
            // true shows the flag.
            if (self->flaggedImage_)
                self->flaggedImage_->setHidden(!self->message_->isFlaggedValue());
        });
}

void MessageViewController::startSecurityWork() {
    // loadMessage runs just before this in setMessage and drops a message that has left the store,
    // so message_ can be null here although setMessage was given one.
    if (!message_)
        return;
    if (message_->needsSMimeProcessing()) {
        processSMimeMessage();
    } else if (message_->isSMimeProcessingInProgress()) {
        // The processing is already running, so it is not started a second time; just its progress
        // is shown.
        presentLoadingViewForSMimeProgress();
    } else if (message_->isSMimeMessage() && !message_->isSMimeProcessFinishedSuccesfully()) {
        // Nothing more: the failure prompt offers to try again.
    } else {
        // Reached by messages that are not S/MIME and by S/MIME messages processed successfully.
        // The completion holds the screen weakly, so a check that ends after the screen has closed
        // does nothing.
        std::weak_ptr<MessageViewController> weakSelf =
            std::static_pointer_cast<MessageViewController>(shared_from_this());
        MailModelServices::sMime().verifySMimeCertificateOnCompletion(message_, [weakSelf] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->updateFromButtonTextUsingCurrentMessage();
            self->removeLoadingViewForSMimeProgress();
            if (self->sMimeErrorView_)
                self->sMimeErrorView_->setHidden(true);
            self->view()->setNeedsLayout();
        });
    }
}

// Can be called again for the same message: each part of the screen is set from scratch, including
// what an earlier message left visible. Before the view is loaded it returns at once, and
// viewDidLoad calls it later.
void MessageViewController::loadMessage() {
    if (!isViewLoaded())
        return;
    const bool alive = message_ && message_->isAlive();
    // Once message_ is reset, the rest of the method runs as for a screen without a message. The
    // tests for null below therefore matter even if the method was entered with one.
    if (message_ && !alive) {
        // The message went from the store under the screen: nothing of it is shown any more.
        TVN_LOG(TVNLOG_WARNING, u"The shown message is no longer in the store");
        message_.reset();
    }
    // A first answer, based on the meeting block as it is before the header is filled; the branch
    // for a message asks again afterwards.
    meetingSlot_->setHidden(!message_ || message_->meetingState() == 0 || !meetingBlock_);
    updatePriorityIndicator();
    updateAccessibility();
    // This comes before the header and body are filled, so both are drawn from the message after
    // its content has been removed.
    if (message_ && message_->hasMessageContentExpired()) {
        // Purged in any case: expired content is never shown; a failed save is logged by the writes.
        if (services_.changes)
            (void)services_.changes->purgeExpiredContent(*message_);
        else
            message_->purgeMessageBodyAndAttachments();
    }
    setShowRecipientDetails(false);
    collapseDetailsButton()->setHidden(true);
    expandDetailsButton()->setHidden(false);

    const bool needsButton = message_ && MessageViewRules::showsLoadCompleteMessageButton(*message_);
    // The button is hidden at this point whether or not it is needed, so the previous message's
    // button does not show under the new body. needsButton decides just whether it can be pressed.
    loadMessageButton()->setHidden(true);
    loadMessageButton()->setSelected(false);
    loadMessageButton()->setEnabled(needsButton);
    loadMessageButton()->stopAnimating();

    irmIndicatorView()->setHidden(!message_ || !message_->isIRMProtected());
    if (message_ && message_->isIRMProtected())
        configureIRMIndicatorView();
    sMimeEncryptionIndicatorView()->setHidden(!message_ || !message_->isEncrypted());
    sMimeErrorView()->setHidden(!message_ ||
                                message_->mimeStateValue() != SMimeMessageService::kMimeStateFailed);

    bodyWebView()->setBottomInset(0);
    // Downloads started for the earlier load are cancelled, and their progress view is taken down
    // with them.
    messageDownloadOperationQueue().cancelAllOperations();
    if (fetchProgressView_) {
        fetchProgressView_->removeFromSuperview();
        fetchProgressView_.reset();
    }
    closePopoversOfPreviousMessage();
    updateToolbarItems();
    hideToggleMasterBarButtonItem(isToggleButtonNeedsToBeHidden());

    if (message_) {
        hideTapAnyMessageView(true);
        initializeHeaderFields();
        // Without a table the message's parts are not looked at (a newsletter has thousands).
        attachmentSlot_->setHidden(!attachmentTable_ || message_->nonInlineAttachments().empty());
        // The header made the message's meeting block just now.
        meetingSlot_->setHidden(message_->meetingState() == 0 || !meetingBlock_);
        loadBodyIntoWebView();
        if (isPad())
            setShowRecipientDetails(false);
        adjustVisibilityOfTokenFields();
        // Scrolling is left to the layout requested on the next line: the header lies in the
        // page's top inset, and its height is known after layout.
        scrollToTopOnLayout_ = true;
        view()->setNeedsLayout();
        bodyWebView()->setHidden(false);
    } else {
        enableToolBarItems(false);
        bodyLoadType_ = MessageBodyLoadTypeNone;
        // No new load starts in this branch, so the number is advanced by hand. If the last load
        // was number 4, the count is now 5 and work still marked 4 no longer matches it.
        ++loadGeneration_;
        bodyWebView()->setHidden(true);
        flaggedImage()->setHidden(true);
        attachmentSlot_->setHidden(true);
        initializeHeaderFields();
    }
}

// Does nothing for a message that is already read, so repeated calls cause no further writes. The
// unread mark is not touched here; it follows through the isRead observer.
void MessageViewController::markCurrentMessageRead() {
    if (!message_ || !message_->isAlive() || message_->isReadValue())
        return;
    // Server search results are never marked.
    if (std::dynamic_pointer_cast<MessageItemSearchResult>(message_))
        return;
    // Reading is recorded through the store writes alone; a screen made without them leaves the
    // message unread.
    if (!services_.changes)
        return;
    if (const auto done = services_.changes->setRead(*message_, true); !done)
        MessageViewServices::changeFailedAlert(*this, done.error());
}

void MessageViewController::setPreviewMode(bool previewMode) {
    // previewMode_ starts as false, so setPreviewMode(false) on a new screen returns here and
    // marks nothing. Marking happens on the change from true to false, and going back to preview
    // does not make the message unread again.
    if (previewMode_ == previewMode)
        return;
    previewMode_ = previewMode;
    if (!previewMode_)
        markCurrentMessageRead();
    // Overwrites whatever setScrollsToTop set before.
    scrollsToTop_ = !previewMode_;
}

void MessageViewController::setDeleteMessageOnDealloc(bool value) {
    deleteMessageOnDealloc_ = value;
    // Works in one direction: passing true enables an existing reply button, while passing false
    // leaves the button as it is.
    if (value && replyButton_)
        replyButton_->setEnabled(true);
}

// A popover is dismissed if it is visible and released in either case, so none keeps showing
// details of a message that is no longer on screen.
void MessageViewController::closePopoversOfPreviousMessage() {
    if (irmPolicyDetailsViewPopoveriPad_ && irmPolicyDetailsViewPopoveriPad_->isPopoverVisible())
        irmPolicyDetailsViewPopoveriPad_->dismissPopoverAnimated(true);
    irmPolicyDetailsViewPopoveriPad_.reset();
    if (certDetailsPopOverControlleriPad_ && certDetailsPopOverControlleriPad_->isPopoverVisible())
        certDetailsPopOverControlleriPad_->dismissPopoverAnimated(true);
    certDetailsPopOverControlleriPad_.reset();
}

void MessageViewController::popoverControllerDidDismissPopover(ui::PopoverController& popover) {
    // Compared by address. A popover that was already released matches neither pointer, because
    // the address of the argument is never null.
    if (&popover == irmPolicyDetailsViewPopoveriPad_.get())
        irmPolicyDetailsViewPopoveriPad_.reset();
    else if (&popover == certDetailsPopOverControlleriPad_.get())
        certDetailsPopOverControlleriPad_.reset();
}

// ---- Views made on first use ----

ui::WebEngineView* MessageViewController::bodyWebView() {
    if (!bodyWebView_) {
        // The member is assigned before the header and the button are made further down, so a call
        // back to this accessor from there returns this view and does not make a second one.
        bodyWebView_ = std::make_shared<ui::WebEngineView>();
        bodyWebView_->setBackgroundColor(Qt::white);
        bodyWebView_->setOpaque(false);
        bodyWebView_->setScalesPageToFit(true);
        bodyWebView_->setDelegate(weakAs<ui::WebViewDelegate>());
        bodyWebView_->setScrollObserver(ui::weakAction(this, &MessageViewController::pageScrolled));
        std::weak_ptr<MessageViewController> weakSelf =
            std::static_pointer_cast<MessageViewController>(shared_from_this());
        javaScriptEventHandler_ = JavaScriptEventHandler::handlerWithWebView(
            bodyWebView_,
            [weakSelf](const std::shared_ptr<CustomActionSheet>& sheet, unsigned x, unsigned y) {
                auto self = weakSelf.lock();
                if (!self || !sheet)
                    return;
                // The sheet is kept here so that visibleActionSheet can answer with it.
                self->actionSheet_ = sheet;
                // On the phone the sheet is shown in the navigation controller's view, or in the
                // screen's own view when there is none. On the tablet it points at the pressed
                // spot, a rectangle of no size at x and y in the page.
                if (!self->isPad() || !self->bodyWebView_) {
                    if (auto* navigation = self->navigationController())
                        sheet->showInView(*navigation->view());
                    else
                        sheet->showInView(*self->view());
                } else {
                    sheet->showFromRect(QRectF(x, y, 0, 0), *self->bodyWebView_, 15, true);
                }
            },
            sharedAs<CustomActionSheetMessageComposeProtocol>());
        // These calls also make the header and the button if they do not exist yet. A drag that
        // starts on the header scrolls the page; the button is added without that option.
        bodyWebView_->addRider(headerView()->sharedView(), 0, ui::WebEngineView::RiderDrags::ScrollPage);
        bodyWebView_->addRider(loadMessageButton()->sharedView(), 0);
    }
    return bodyWebView_.get();
}

BusyIndicatorButton* MessageViewController::loadMessageButton() {
    if (!loadMessageButton_) {
        loadMessageButton_ = std::make_shared<BusyIndicatorButton>();
        loadMessageButton_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        loadMessageButton_->setFont(FontUtils::helveticaNeueBody());
        loadMessageButton_->titleLabel()->setFont(FontUtils::helveticaNeueBody());
        loadMessageButton_->titleLabel()->setNumberOfLines(0);
        loadMessageButton_->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
        loadMessageButton_->setTitleColor(ColorUtils::AppPrimaryActionColor());
        // The disabled state has a title colour of its own, since loadMessage disables the button
        // when there is no complete message to load.
        loadMessageButton_->setTitleColor(ColorUtils::messageViewPartiallyDownloadedTextColor(),
                                          ui::ControlStateDisabled);
        loadMessageButton_->setBackgroundColor(ColorUtils::messageViewShowPicturesButtonBackgroundColor());
        loadMessageButton_->setAccessibilityIdentifier(u"kLoadCompleteMessageButtonIdentifier"_s);
        loadMessageButton_->addAction(
            ui::ControlEventTouchUpInside,
            ui::weakAction(this, &MessageViewController::onLoadPartialMessageButtonPressed));
        loadMessageButton_->setHidden(true);
    }
    return loadMessageButton_.get();
}

ui::ImageView* MessageViewController::flaggedImage() {
    if (!flaggedImage_) {
        flaggedImage_ = ImageViewUtils::flaggedIndicatorImageView();
        flaggedImage_->setHidden(true);
        flaggedImage_->setAccessibilityIdentifier(u"kFlaggedImageIdentifier"_s);
    }
    return flaggedImage_.get();
}

DocumentOverlayStatusView* MessageViewController::tapAnyMessageView() {
    if (!tapAnyMessageView_)
        tapAnyMessageView_ =
            std::make_shared<DocumentOverlayStatusView>(QRectF(), DocumentOverlayNoMessageSelected);
    return tapAnyMessageView_.get();
}

// Returns a reference and makes the queue when needed, so callers need no null test.
fnd::OperationQueue& MessageViewController::messageDownloadOperationQueue() {
    if (!messageDownloadOperationQueue_)
        messageDownloadOperationQueue_ =
            std::make_unique<fnd::OperationQueue>(u"com.tovrin.mail.messageview.fetch"_s);
    return *messageDownloadOperationQueue_;
}

// ---- Lifecycle ----

void MessageViewController::viewDidLoad() {
    installBodyPresses();
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    if (auto* navigation = navigationController()) {
        // The back button shown on a screen comes from the item of the screen below it, so that
        // one is emptied too. In a stack of three, size - 2 gives index 1, the screen just under
        // this one.
        const auto& stack = navigation->viewControllers();
        if (stack.size() > 1)
            stack[stack.size() - 2]->navigationItem().setBackBarButtonItem(
                BarButtonItemUtils::emptyBackButtonItem());
    }
    // Adds to the token list without clearing it, so it must run once per screen; a second run
    // would deliver each notification twice.
    registerForNotifications();
    setShowRecipientDetails(false);
    view()->setBackgroundColor(Qt::white);
    // Later subviews lie on top: the flag above the page, and the tablet's placeholder above both.
    view()->addSubview(bodyWebView()->sharedView());
    view()->addSubview(flaggedImage()->sharedView());
    if (isPad())
        view()->addSubview(tapAnyMessageView()->sharedView());
    enableToolBarItems(false);
    setToolbarItems(toolBarItemsForReplyState());
    // Without a message too: nothing of a message shows, and on the tablet the placeholder does.
    loadMessage();
    hideTapAnyMessageView(false);
    TVN_LOG(TVNLOG_INFO, u"CurrentSize = %@",
            ui::Application::sharedApplication().preferredContentSizeCategory());
}

void MessageViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    TVN_LOG(TVNLOG_INFO, u"%@ BEGINS...", QStringLiteral("viewWillAppear"));
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(false, animated);
    // On the tablet the left item is cleared at each appearance unless showLeftBarButtonItem_ was
    // set beforehand.
    if (isPad() && !showLeftBarButtonItem_)
        navigationItem().setLeftBarButtonItem(nullptr);
}

void MessageViewController::registerForNotifications() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    const auto main = fnd::DispatchQueue::main();
    auto& tokens = observations_->notifications;
    // Makes a handler for one setting, which reads the new value from the notification under the
    // given key. A notification without that key counts as false.
    const auto settingHandler = [this](const char16_t* key) {
        return ui::weakAction(this,
                              [key](MessageViewController& self, const fnd::Notification& notification) {
                                  self.onSettingRequiringInlineImageLoadDidChangeToValue(
                                      notification.userInfo.value(QString::fromUtf16(key)).toBool());
                              });
    };
    tokens.push_back(center.addObserverForName(QString::fromUtf16(kShowPicturesSettingsChangedNotification),
                                               nullptr, main, settingHandler(kShowPicturesSettingKey)));
    tokens.push_back(center.addObserverForName(QString::fromUtf16(kAutoLoadWifiSettingChangedNotification),
                                               nullptr, main, settingHandler(kAutoWifiDownloadSettingKey)));
    // The header holds text that depends on the locale, such as the date, so it is filled again.
    // Without a message there is nothing to fill.
    tokens.push_back(center.addObserverForName(QString::fromUtf16(fnd::kCurrentLocaleDidChangeNotification),
                                               nullptr, main,
                                               ui::weakAction(this, [](MessageViewController& self) {
                                                   if (self.message_)
                                                       self.initializeHeaderFields();
                                               })));
    // The answer is taken at registration: if rights management is turned on or off later, these
    // two observers are neither added nor removed.
    if (rightsManagementOn()) {
        tokens.push_back(
            center.addObserverForName(QString::fromUtf16(fnd::kApplicationDidEnterBackgroundNotification),
                                      nullptr, main, ui::weakAction(this, [](MessageViewController& self) {
                                          self.applicationEntersBackground(true);
                                      })));
        tokens.push_back(
            center.addObserverForName(QString::fromUtf16(fnd::kApplicationWillEnterForegroundNotification),
                                      nullptr, main, ui::weakAction(this, [](MessageViewController& self) {
                                          self.applicationEntersBackground(false);
                                      })));
    }
}

void MessageViewController::applicationEntersBackground(bool background) {
    if (!isViewLoaded())
        return;
    // Coming back shows the view without asking about the message, so a view hidden earlier cannot
    // stay hidden because the message changed or went away meanwhile.
    if (!background) {
        view()->setHidden(false);
        return;
    }
    // Restricted content does not appear in the system's picture of the application.
    if (message_ && !message_->messageSupportsCopyOfContent())
        view()->setHidden(true);
}

// ---- Tablet placeholder and split view ----

void MessageViewController::hideTapAnyMessageView(bool hide) {
    if (!isPad() || !isViewLoaded())
        return;
    // Passing false permits the placeholder but does not force it: with a message shown it stays
    // hidden, and without one it appears.
    tapAnyMessageView()->setHidden(hide || message_ != nullptr);
}

namespace {

// The search starts at the controller itself and climbs through its parents; null means it is in
// no split view.
AppSplitViewController* splitAncestor(ui::ViewController* controller) {
    for (ui::ViewController* parent = controller; parent; parent = parent->parentViewController()) {
        if (auto* split = dynamic_cast<AppSplitViewController*>(parent))
            return split;
    }
    return nullptr;
}

} // namespace

bool MessageViewController::isToggleButtonNeedsToBeHidden() const {
    auto* split = splitAncestor(const_cast<MessageViewController*>(this));
    // With a message the button stays. Without one it is hidden while the list is visible, or when
    // there is no split view, but kept when the split view hides the list, so that the list can
    // still be brought back.
    return !message_ && !(split && split->hideMasterView());
}

void MessageViewController::hideToggleMasterBarButtonItem(bool hide) {
    if (!isPad())
        return;
    auto* split = splitAncestor(this);
    if (!split)
        return;
    // The previous and next arrows, when a list put them there, keep their place.
    const auto current = navigationItem().rightBarButtonItem();
    // An item with a custom view that is not the toggle button is taken for the arrows and left
    // alone. An empty place, the toggle itself or a plain item goes on to the next line and is
    // replaced.
    if (current && current != split->toggleMasterViewBarButton() && current->customView())
        return;
    navigationItem().setRightBarButtonItem(hide ? nullptr : split->toggleMasterViewBarButton());
}
