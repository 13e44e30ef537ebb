/*
 * Builds the compose screen for new mail, replies, forwards, calendar responses and mail links,
 * sets up its view, fills the body and closes it again. The create functions choose the compose
 * type, the starting attachments and whether the message is deleted with the screen; viewDidLoad()
 * then derives the title, recipients, priority, template and marking from the message. Once the
 * editor reports that it is ready, the signature goes in first and the earlier message's body
 * follows asynchronously. Sending, draft saving and the closing prompts are hooks in services_,
 * each tested before it is called. Callbacks hold the screen weakly, and the destructor removes
 * the message and attachments that nobody took over.
 */
#include "ui/compose/NewMessageViewController.h"

#include "activesync/ascontroller/ASController.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/TvnMailUrlParser.h"
#include "messagebody/MessageLoader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/RightsManagementLicense.h"
#include "store/RightsManagementTemplate.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/ComposeHeaderViews.h"
#include "ui/compose/ComposeMedia.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/EditorParts.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/messagebody/StoredMessageParts.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/NavigationTitles.h"
#include "util/TKTimer.h"

#include <QtCore/QUuid>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Does nothing for a null context or one without changes. A failed save is only logged, so callers
// carry on and cannot learn of it from here.
void saveLogged(const store::ManagedObjectContextPtr& context) {
    if (!context || !context->hasChanges())
        return;
    if (const fnd::Status saved = context->save(); !saved)
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().userInfo(), saved.error().domain(), static_cast<long>(saved.error().code()));
}

bool inDraftsOrOutbox(const MessageItem& message) {
    return message.isInDraftsFolder() || message.isInOutboxFolder();
}

} // namespace

// ---- Making screens ----

NewMessageViewController::NewMessageViewController(ComposeType messageType,
                                                   std::shared_ptr<MessageItem> message,
                                                   store::ManagedObjectContextPtr context,
                                                   const ComposeServices& services)
    : messageType_(ComposeRules::screenComposeType(messageType))
    , message_(std::move(message))
    , context_(std::move(context))
    , services_(services) {
    // The parameters have been moved from by now, so the body reads the members context_ and
    // message_ instead.
    account_ = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context_);
    // A screen opened without a message gets a blank one under the logged-on account. With no
    // context either, message_ stays null, which is why later methods test it.
    if (!message_ && context_) {
        message_ = MessageItem::insertInManagedObjectContext(context_);
        if (message_)
            message_->setExchangeAccount(account_);
    }
}

std::shared_ptr<NewMessageViewController>
NewMessageViewController::create(ComposeType messageType, std::shared_ptr<MessageItem> message,
                                 store::ManagedObjectContextPtr context, const ComposeServices& services) {
    // The screen must be owned by a shared_ptr, because its callbacks rely on weak_from_this() and
    // the editor's delegate on shared_from_this(). Neither works inside the constructor, so that
    // kind of wiring waits for viewDidLoad().
    return std::shared_ptr<NewMessageViewController>(
        new NewMessageViewController(messageType, std::move(message), std::move(context), services));
}

std::shared_ptr<NewMessageViewController>
NewMessageViewController::createForComposeNewMessage(store::ManagedObjectContextPtr context,
                                                     const ComposeServices& services) {
    auto screen = create(ComposeType::NewMessage, nullptr, std::move(context), services);
    // The blank message was inserted by the constructor for this screen alone, so it is deleted
    // along with it while this flag stays set.
    screen->deleteMessageOnDealloc_ = true;
    return screen;
}

std::shared_ptr<NewMessageViewController>
NewMessageViewController::createForComposeWithMessage(std::shared_ptr<MessageItem> message,
                                                      store::ManagedObjectContextPtr context,
                                                      const ComposeServices& services) {
    auto screen = create(ComposeType::NewMessage, std::move(message), std::move(context), services);
    if (screen->message_) {
        // A message already in Drafts or the Outbox is the user's stored item and survives the
        // screen. One from anywhere else is treated as temporary and deleted with it.
        screen->deleteMessageOnDealloc_ = !inDraftsOrOutbox(*screen->message_);
        screen->localAttachments_ = screen->message_->fileAttachments();
    }
    return screen;
}

std::shared_ptr<NewMessageViewController>
NewMessageViewController::createForReplyToMessage(std::shared_ptr<MessageItem> message,
                                                  store::ManagedObjectContextPtr context,
                                                  const ComposeServices& services) {
    auto screen = create(ComposeType::Reply, std::move(message), std::move(context), services);
    if (screen->message_)
        screen->localAttachments_ = screen->message_->inlineAttachments();
    return screen;
}

std::shared_ptr<NewMessageViewController>
NewMessageViewController::createForReplyAllToMessage(std::shared_ptr<MessageItem> message,
                                                     store::ManagedObjectContextPtr context,
                                                     const ComposeServices& services) {
    auto screen = create(ComposeType::ReplyAll, std::move(message), std::move(context), services);
    if (screen->message_)
        screen->localAttachments_ = screen->message_->inlineAttachments();
    return screen;
}

std::shared_ptr<NewMessageViewController> NewMessageViewController::createForForwardOfMessage(
    std::shared_ptr<MessageItem> message, bool includeOriginalAttachments,
    store::ManagedObjectContextPtr context, const ComposeServices& services) {
    auto screen = create(ComposeType::Forward, std::move(message), std::move(context), services);
    // If the caller declines the original attachments, the forward starts with an empty list.
    if (screen->message_ && includeOriginalAttachments)
        screen->localAttachments_ = screen->message_->fileAttachments();
    return screen;
}

std::shared_ptr<NewMessageViewController> NewMessageViewController::createWithComposeMessage(
    std::shared_ptr<MessageItem> message, store::ManagedObjectContextPtr context,
    const Attachments& additionalAttachments, std::optional<fnd::Url> sendReturnUrl,
    std::optional<fnd::Url> cancelReturnUrl, const ComposeServices& services) {
    auto screen = createForComposeWithMessage(std::move(message), std::move(context), services);
    // Made for this hand-over: deleted whatever folder it lies in.
    screen->deleteMessageOnDealloc_ = true;
    // The extra attachments are added after those taken from the message, and null entries are
    // skipped, so code that walks the list later finds only real ones from here.
    for (const auto& attachment : additionalAttachments)
        if (attachment)
            screen->localAttachments_.push_back(attachment);
    screen->sendReturnUrl_ = std::move(sendReturnUrl);
    screen->cancelReturnUrl_ = std::move(cancelReturnUrl);
    return screen;
}

std::shared_ptr<NewMessageViewController> NewMessageViewController::createWithReplyAllToMessage(
    std::shared_ptr<MessageItem> message, store::ManagedObjectContextPtr context,
    const Attachments& additionalAttachments, std::optional<fnd::Url> sendReturnUrl,
    std::optional<fnd::Url> cancelReturnUrl, const ComposeServices& services) {
    // The message here is the mail being answered, not one made for the screen, so the deletion
    // flag is left as it is, unlike in createWithComposeMessage().
    auto screen = createForReplyAllToMessage(std::move(message), std::move(context), services);
    for (const auto& attachment : additionalAttachments)
        if (attachment)
            screen->localAttachments_.push_back(attachment);
    screen->sendReturnUrl_ = std::move(sendReturnUrl);
    screen->cancelReturnUrl_ = std::move(cancelReturnUrl);
    return screen;
}

std::shared_ptr<NewMessageViewController> NewMessageViewController::createForCalendarResponseMessage(
    std::shared_ptr<MessageItem> message, MeetingResponseCallback callback,
    const QString& meetingStartTimeAsString, store::ManagedObjectContextPtr context,
    const ComposeServices& services) {
    auto screen = createForComposeWithMessage(std::move(message), std::move(context), services);
    // Overrides the folder rule of createForComposeWithMessage(): the response mail goes with the
    // screen even if it lies in Drafts or the Outbox.
    screen->deleteMessageOnDealloc_ = true;
    screen->meetingCallback_ = std::move(callback);
    // A non-empty start time makes viewDidLoad() create the meeting start row; an empty one leaves
    // it out.
    screen->meetingStartTime_ = meetingStartTimeAsString;
    return screen;
}

// Returns null if there is no item or the item yields no forward message, so callers must test the
// result. presentInNavigationController() accepts null and does nothing.
std::shared_ptr<NewMessageViewController>
NewMessageViewController::createForForwardingCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                                          std::optional<fnd::Date> instanceId,
                                                          const ComposeServices& services) {
    if (!item)
        return nullptr;
    const auto message = item->createForwardMessage();
    if (!message)
        return nullptr;
    message->setInstanceIdOfAssociatedMeetingForward(instanceId);
    auto screen = createForForwardOfMessage(message, true, item->managedObjectContext(), services);
    // The forward message was created just above for this screen, so it is deleted with it. The
    // read-only flag set next makes didLoadPriorMessageBodyWithHtml() insert the meeting's text as
    // a block the user cannot edit.
    screen->deleteMessageOnDealloc_ = true;
    screen->appendPreviousMessageAsReadOnly_ = true;
    return screen;
}

ui::ModalPresentationStyle NewMessageViewController::presentationStyleForNewMessageViewController() {
    return DeviceUtils::iPhone() ? ui::ModalPresentationStyle::FullScreen
                                 : ui::ModalPresentationStyle::PageSheet;
}

void NewMessageViewController::presentInNavigationController(
    const std::shared_ptr<NewMessageViewController>& screen, ui::ViewController* presenter) {
    if (!screen)
        return;
    // Callers without a screen of their own may pass null; the application's root presenter is
    // used instead.
    if (!presenter)
        presenter = ApplicationUtils::rootPresentingViewController();
    if (!presenter) {
        TVN_LOG(TVNLOG_ERROR, u"No screen to present the compose screen from");
        return;
    }
    auto navigation = std::make_shared<AppNavigationController>(screen);
    navigation->setModalPresentationStyle(presentationStyleForNewMessageViewController());
    presenter->presentViewController(navigation, true);
}

std::shared_ptr<NewMessageViewController>
NewMessageViewController::presentMailToUrlInComposeWindow(const fnd::Url& url,
                                                          const ComposeServices& services) {
    // A URL without a scheme compares as an empty string and is refused like any other non-mailto
    // link.
    if (url.scheme().value_or(QString()) != u"mailto") {
        TVN_LOG(TVNLOG_ERROR, u"mailto scheme not provided to entry point - ignoring");
        return nullptr;
    }
    const auto context = services.mainContext ? services.mainContext() : nullptr;
    const auto account =
        context ? TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context) : nullptr;
    auto parser = TvnMailUrlParser::parserWithUrl(url);
    // Both results are checked before parser.value() is read below. If both are missing, the log
    // names the account, because that is tested first.
    if (!account || !parser) {
        TVN_LOG(TVNLOG_ERROR, u"The mail link cannot be composed: %@",
                account ? u"unreadable link"_s : u"no account"_s);
        return nullptr;
    }
    const auto message = parser.value().messageItemForExchangeAccount(account, context);
    if (!message)
        return nullptr;
    auto screen = create(ComposeType::NewMessage, message, context, services);
    // The message was made for this screen: it goes when the screen closes without sending.
    screen->deleteMessageOnDealloc_ = true;
    presentInNavigationController(screen);
    return screen;
}

NewMessageViewController::~NewMessageViewController() {
    // Observers and the timer are stopped before any data is removed, so neither triggers further
    // work while the screen is being torn down.
    observers_.clear();
    if (autoSaveTimer_)
        autoSaveTimer_->cancel();
    // Only the flag is consulted here, not whether the mail was sent or saved, so it must be false
    // by now for a message that is to live on. The deletion is saved before the attachments are
    // looked at, so their relationship check sees the state without the message.
    if (message_ && deleteMessageOnDealloc_ && context_) {
        context_->deleteObject(message_);
        saveLogged(context_);
    }
    // What the list added and no message, event or offline mark took goes with its file.
    for (const auto& attachment : localAttachments_)
        deleteIfUnused(attachment);
}

void NewMessageViewController::deleteIfUnused(const std::shared_ptr<FileAttachment>& attachment) {
    // An attachment is deleted only if it is still live in a context, no message or event refers
    // to it, and it is not marked for offline use. These tests let the destructor pass in the
    // whole list, including attachments that belong to a stored message.
    if (!attachment || attachment->isDeleted() || !attachment->managedObjectContext() ||
        attachment->hasActiveRelationships() || attachment->isMarkedForOfflineValue())
        return;
    const auto context = attachment->managedObjectContext();
    context->deleteObject(attachment);
    saveLogged(context);
}

// ---- Answers ----

bool NewMessageViewController::allowRecipientModification() const {
    // Recipients of a meeting cancellation are fixed, even if the message itself would allow
    // changes.
    return message_ && message_->messageSupportsModifyingOfRecipients() &&
           message_->meetingResponseTypeValue() != kMeetingCancellationResponseType;
}

bool NewMessageViewController::isCalendarMessage() const {
    if (!message_)
        return false;
    // True for a meeting request being forwarded or for any non-zero response type. A plain reply
    // to a message with a meeting request and response type 0 is therefore not a calendar message,
    // but forwarding that same message is.
    return (!EmailMeetingRequestItem::meetingRequestsOfMessage(*message_).empty() &&
            messageType_ == ComposeType::Forward) ||
           message_->meetingResponseTypeValue() != 0;
}

bool NewMessageViewController::canEncryptCurrentMessage() const {
    const auto account = message_ ? message_->exchangeAccount() : nullptr;
    // Encryption needs an account with S/MIME enabled, the user's own certificate, and a mail that
    // is not a calendar message. If the certificate hook is not installed, the answer is no.
    return account && account->smimeEnabledValue() && services_.hasOwnEncryptionCertificate &&
           services_.hasOwnEncryptionCertificate(*account) && !isCalendarMessage();
}

void NewMessageViewController::appendLocalMessageAttachment(
    const std::shared_ptr<FileAttachment>& attachment) {
    if (attachment)
        localAttachments_.push_back(attachment);
    // Attachments can be added before the view exists. Then only the list changes, and the first
    // layout picks them up.
    if (isViewLoaded())
        view()->setNeedsLayout();
}

void NewMessageViewController::removeLocalMessageAttachment(
    const std::shared_ptr<FileAttachment>& attachment) {
    const auto found = std::find(localAttachments_.begin(), localAttachments_.end(), attachment);
    // An attachment that is not in this screen's list is left alone, so a wrong argument cannot
    // delete another message's file.
    if (found == localAttachments_.end())
        return;
    // Only the first match is taken out, compared by pointer. The stored file and object go as
    // well, but only if deleteIfUnused() finds nothing else using them.
    localAttachments_.erase(found);
    deleteIfUnused(attachment);
    if (isViewLoaded())
        view()->setNeedsLayout();
}

// ---- View set-up ----

RichTextEditor* NewMessageViewController::richTextEditor() {
    // Created on first use. Without an account the editor falls back to plain text and no spell
    // checking.
    if (!richTextEditor_) {
        const bool html = account_ && account_->allowsHtmlEmail();
        const bool spelling = account_ && account_->isContinuousSpellCheckingEnabledValue();
        richTextEditor_ = RichTextEditor::create(
            QRectF(), html,
            std::static_pointer_cast<RichTextEditorDelegate>(
                std::static_pointer_cast<NewMessageViewController>(shared_from_this())),
            spelling);
        richTextEditor_->setBackgroundColor(Qt::transparent);
        // This must follow the assignment of richTextEditor_, which registerEditorParts()
        // dereferences directly.
        registerEditorParts();
        view()->addSubview(richTextEditor_);
    }
    return richTextEditor_.get();
}

void NewMessageViewController::registerEditorParts() {
    // The pictures the editor may show: those pasted here, and the prior message's own parts.
    std::shared_ptr<ui::MessagePartSource> prior;
    // Only a reply or forward of a message with a permanent id has earlier parts to offer. The
    // source finds them by object id, and a temporary id does not yet name a stored object.
    if (message_ && messageType_ != ComposeType::NewMessage && !message_->objectID().isTemporaryID()) {
        const auto account = message_->exchangeAccount();
        prior = std::make_shared<StoredMessageParts>(
            message_->objectID(), account ? account->accountId() : QString(), services_.accountController);
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The function is called whenever the editor needs the list, so pictures pasted later are
    // found too. It returns a copy, or an empty list once the screen has gone.
    editorParts_ = std::make_shared<EditorParts>(
        [weak]() -> Attachments {
            auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock());
            return self ? self->localAttachments_ : Attachments();
        },
        std::move(prior));
    richTextEditor_->setPartSource(editorParts_);
}

void NewMessageViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    updateViewControllerTitle();
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The observer blocks are kept in observers_, which the screen owns. Capturing the screen
    // strongly would form a cycle and its destructor would never run, so each block locks the weak
    // pointer when it fires.
    const auto self = [weak] { return std::static_pointer_cast<NewMessageViewController>(weak.lock()); };
    observers_.push_back(center.addObserverForName(QString::fromUtf16(ui::kKeyboardWillShowNotification),
                                                   nullptr, fnd::DispatchQueue::main(),
                                                   [self](const fnd::Notification& n) {
                                                       if (auto screen = self())
                                                           screen->keyboardWillShow(n.userInfo);
                                                   }));
    observers_.push_back(center.addObserverForName(QString::fromUtf16(ui::kKeyboardDidHideNotification),
                                                   nullptr, fnd::DispatchQueue::main(),
                                                   [self](const fnd::Notification&) {
                                                       if (auto screen = self())
                                                           screen->keyboardDidHide();
                                                   }));
    const auto account = message_ ? message_->exchangeAccount() : nullptr;
    // Encryption starts on only if the account asks for it and the mail can be encrypted. This
    // must be settled before the recipient rows are filled, because didAddToken() reads the flag.
    encryptionEnabled_ = account && account->shouldEncryptOutgoingMessages() && canEncryptCurrentMessage();
    richTextEditor()->beginLoadingInitialContent();
    // Both rows start as one-line text previews (mode 1) and open into tokens when editing begins.
    toFieldDisplayMode_ = 1;
    ccBccFieldDisplayMode_ = 1;
    if (!meetingStartTime_.isEmpty())
        meetingStartTimeCell();
    if (message_ && message_->messageSupportsReplyAll())
        createToFieldButtonForMessageType(messageType_);

    // Called for its side effect of creating sendItem_, which the next line hands to the
    // navigation item as a shared pointer.
    sendBarButtonItem();
    navigationItem().setRightBarButtonItem(sendItem_);
    auto cancel = ui::BarButtonItem::withSystemItem(
        ui::BarButtonSystemItem::Cancel,
        ui::weakAction(this, &NewMessageViewController::onCancelButtonPressed));
    cancel->setAccessibilityIdentifier(u"composeCancelButton"_s);
    navigationItem().setLeftBarButtonItem(cancel);

    // This condition covers each case in which encryptionEnabled_ was set above, as
    // canEncryptCurrentMessage() demands the same two things.
    // adjustUIControlsOnEncryptionStateChange() therefore finds the two-line title view it expects
    // when encryption starts on.
    if (account && account->smimeEnabledValue() && !isCalendarMessage()) {
        auto title = std::make_shared<SuperTitleSubTitleView>(navigationItem().title(), QString());
        navigationItem().setTitleView(title);
        updateViewControllerTitle();
    }
    // The rows are filled only after Send and the title view exist, because adding a token can
    // update both.
    initializeTokenFieldsBasedOnMessageType();

    const bool reply = messageType_ == ComposeType::Reply || messageType_ == ComposeType::ReplyAll;
    // A reply starts at Normal (1) whatever the original's importance, as does a message without
    // one. Otherwise the stored value is kept: a draft or forward with importance 2 opens as High.
    setOutgoingMailPriority(
        reply || !message_ || !message_->importance() ? 1u : unsigned(message_->importanceValue()));

    if (compose::holds(services_.policies.rightsManagement) && message_) {
        QString templateId, templateName;
        if (!reply && messageType_ != ComposeType::Forward) {
            // A new message takes its template from the message only if it is reopened from Drafts
            // or the Outbox. Replies and forwards take it from the licence of the mail they answer
            // instead.
            if (inDraftsOrOutbox(*message_))
                if (const auto stored = message_->inverseRightsManagementTemplate()) {
                    templateId = stored->templateID();
                    templateName = stored->templateName();
                }
        } else if (const auto license = message_->rightsManagementLicense()) {
            templateId = license->templateID();
            templateName = license->templateName();
        }
        // With no id found, the button and indicator are left untouched, and the chooser later
        // starts from its "0" default.
        if (!templateId.isEmpty()) {
            rightsManagementTemplateID_ = templateId;
            setIrmIndicatorViewAndToolbarImageWithMessage(templateName);
        }
    }
    if (compose::holds(services_.policies.classificationMarkings) && message_ && services_.classifications) {
        EmailClassificationsManager& manager = *services_.classifications;
        std::optional<EmailClassification> marking =
            manager.classificationForHeader(message_->emailClassification());
        // The message's own marking comes first; the policy's default applies only if its header
        // matches none. If there is no default either, the mail stays unmarked and the subject is
        // not changed.
        if (!marking)
            marking = manager.defaultClassification();
        setEmailClassification(marking);
        if (marking) {
            auto* field = subjectCell()->textField();
            QString subject = field->text();
            // Takes the marking's tag out of the visible subject. With the header SECRET, "Plan
            // [SECRET]" becomes "Plan"; every occurrence goes, but only in this exact spelling and
            // with the leading space.
            subject.remove(u" [%1]"_s.arg(marking->header));
            field->setText(subject);
        }
        updateViewControllerTitle();
    }
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    // A calendar forward is not auto-saved. For other mail the policy decides, and without it
    // neither the timer nor the two application observers are set up.
    if (!message_ || message_->meetingResponseTypeValue() != kCalendarForwardResponseType) {
        if (compose::holds(services_.policies.draftAutoSave)) {
            observers_.push_back(
                center.addObserverForName(u"UIApplicationDidEnterBackgroundNotification"_s, nullptr,
                                          fnd::DispatchQueue::main(), [self](const fnd::Notification&) {
                                              auto screen = self();
                                              if (!screen)
                                                  return;
                                              // Going to the background stops the timer and saves
                                              // at once, since the application may be suspended
                                              // before the next tick. The observer below starts
                                              // the timer again on return.
                                              if (screen->autoSaveTimer_)
                                                  screen->autoSaveTimer_->cancel();
                                              if (screen->services_.drafts.saveDraftNow)
                                                  screen->services_.drafts.saveDraftNow(*screen);
                                          }));
            observers_.push_back(center.addObserverForName(u"UIApplicationWillEnterForegroundNotification"_s,
                                                           nullptr, fnd::DispatchQueue::main(),
                                                           [self](const fnd::Notification&) {
                                                               if (auto screen = self())
                                                                   screen->startAutoSaveTimer();
                                                           }));
            startAutoSaveTimer();
        }
    }
}

void NewMessageViewController::startAutoSaveTimer() {
    // The timer object is made once and started again after each stop, so returning to the
    // foreground does not leave two timers running.
    if (!autoSaveTimer_) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        autoSaveTimer_ = TKTimer::create(
            [weak] {
                // The tick runs on the timer's thread; the screen is reached on the main queue.
                fnd::DispatchQueue::main()->async([weak] {
                    // The weak pointer is locked here and not on the timer's thread. Otherwise
                    // that thread could end up holding the last reference and run the screen's
                    // destructor there.
                    auto screen = std::static_pointer_cast<NewMessageViewController>(weak.lock());
                    if (screen && screen->services_.drafts.autoSaveTimerDidFire)
                        screen->services_.drafts.autoSaveTimerDidFire(*screen);
                });
            },
            20.0, TKTimerDispositionRepeating);
    }
    autoSaveTimer_->start();
}

ui::BarButtonItem* NewMessageViewController::sendBarButtonItem() {
    if (!sendItem_) {
        sendItem_ = ui::BarButtonItem::withTitle(
            fnd::localized(u"Send"_s), ui::BarButtonItemStyle::Done,
            ui::weakAction(this, &NewMessageViewController::onSendButtonPressed));
        sendItem_->setAccessibilityIdentifier(u"composeSendButton"_s);
        // Send starts disabled, and adding the first recipient enables it. viewDidLoad() creates
        // the item before filling the rows, so this does not undo that.
        sendItem_->setEnabled(false);
    }
    return sendItem_.get();
}

// ---- Closing ----

void NewMessageViewController::onCancelButtonPressed() {
    // The cases are tried from the most specific to the most general, and each also needs its
    // hook. If a hook is missing, the press falls through to the next case, down to closing
    // without a question.
    const auto& drafts = services_.drafts;
    // A meeting's cancellation mail, linked to the meeting where it was composed, is only discarded;
    // a draft of such a mail carries no link and gets the ordinary prompt.
    if (message_ && message_->associatedCalendarItemToBeDeleted() &&
        drafts.promptForDeletingCancelMeetingDraft) {
        drafts.promptForDeletingCancelMeetingDraft(*this);
        return;
    }
    if (message_ && message_->parentFolderType() == FolderTypeOutbox && drafts.outboxActionSheet) {
        drafts.outboxActionSheet(*this);
        return;
    }
    if (drafts.promptForSaveDraft) {
        drafts.promptForSaveDraft(*this);
        return;
    }
    // Without the drafts' prompts the screen closes as it stands.
    dismissNewMessageViewControllerWithDismissReason(DismissClosed);
}

void NewMessageViewController::onSendButtonPressed() {
    if (services_.send)
        services_.send(*this);
    else
        TVN_LOG(TVNLOG_WARNING, u"No outbox hand-off is installed: nothing is sent");
}

bool NewMessageViewController::openReturnUrl(const std::optional<fnd::Url>& url) const {
    // False means that nothing was opened: there was no URL, its scheme is not allowed, or the
    // opener refused it. The allow rule is checked before the URL reaches the system.
    if (!url)
        return false;
    if (!ComposeRules::isReturnUrlAllowed(*url)) {
        TVN_LOG(TVNLOG_WARNING,
                u"The return URL of scheme %@ brings back no registered application; not opened",
                url->scheme().value_or(QString()));
        return false;
    }
    return fnd::UrlOpener::openUrl(*url);
}

void NewMessageViewController::dismissNewMessageViewControllerWithDismissReason(
    unsigned reason, std::function<void()> completion) {
    // Closing happens once. A later call returns here, and its completion is not run.
    if (dismissed_)
        return;
    dismissed_ = true;
    // The observers go first, so an application switch during the closing animation can no longer
    // save a draft or restart the timer.
    observers_.clear();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Runs after the dismissal. The caller's completion runs even if the screen has already gone;
    // the remaining steps need the screen. dismissAction_ comes before the return URL, because
    // opening that may switch to another application.
    const auto finish = [weak, reason, completion = std::move(completion)] {
        if (completion)
            completion();
        auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock());
        if (!self)
            return;
        if (self->dismissAction_)
            self->dismissAction_();
        // A closed screen opens the cancel URL and a sent one the send URL. Other reasons open
        // neither.
        if (reason == DismissClosed)
            self->openReturnUrl(self->cancelReturnUrl_);
        else if (reason == DismissSent)
            self->openReturnUrl(self->sendReturnUrl_);
    };
    // The screen is presented inside its navigation controller: that one's presenter takes it away.
    ui::ViewController* shown =
        navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    // A screen that nobody presented has nothing to animate away, so the closing steps run at
    // once, before the timer and draft clean-up below.
    if (auto* presenting = shown->presentingViewController())
        presenting->dismissViewControllerAnimated(true, finish);
    else
        finish();
    // The repeating timer is stopped before the auto-saved draft is deleted, so that it does not
    // go on writing new drafts for a closed screen.
    if (autoSaveTimer_)
        autoSaveTimer_->cancel();
    deleteAutoSaveDraft();
    draftSavedCallback = nullptr;
}

void NewMessageViewController::setFocusToRichTextEditor() {
    richTextEditor()->focusWebView();
}

bool NewMessageViewController::resignFirstResponder() {
    // Ends editing in the header's text fields; the editor is told separately on the next line.
    ui::ViewController::view()->endEditing(true);
    richTextEditor()->resignFirstResponder();
    return true;
}

// ---- The editor's questions ----

std::shared_ptr<ui::View> NewMessageViewController::keyboardAccessoryView() {
    // Only phones get the toolbar above the keyboard; elsewhere the editor receives no accessory
    // view.
    if (!DeviceUtils::iPhone())
        return nullptr;
    richTextEditorToolbar();
    return richTextEditorToolbar_;
}

std::optional<bool> NewMessageViewController::allowsCopyOfContent() {
    // The message decides whether its content may be copied. Without a message there is nothing to
    // protect, so copying is allowed.
    return message_ ? message_->messageSupportsCopyOfContent() : true;
}

bool NewMessageViewController::pastedImagesCarryTheirDigest() const {
    return compose::holds(services_.policies.sharedDevice);
}

void NewMessageViewController::onImagePastedForRichTextEditor(const ImagePastedNotificationPayload& payload,
                                                              RichTextEditor& editor) {
    // With the shared-device policy a picture must arrive with its SHA-256 digest, which
    // pastedImagesCarryTheirDigest() asks the editor to supply. A failed removal is only logged,
    // and the picture is refused either way.
    if (compose::holds(services_.policies.sharedDevice) && !payload.sha256()) {
        // A shared device keeps no picture it cannot check later: the file goes, and the user is told.
        if (const fnd::Status removed = fnd::FileManager::removeItem(payload.absoluteFilePath()); !removed)
            TVN_LOG(TVNLOG_WARNING, u"removeItemAtPath failed with error.domain=%@ and error.code=%ld",
                    removed.error().domain(), static_cast<long>(removed.error().code()));
        compose::showFailedToInsertImageError(*this);
        return;
    }
    // One new id serves twice: it names the attachment, so id "ab12" with extension "png" gives
    // "ab12.png", and it is the content id by which the body refers to the picture.
    const QString contentId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto attachment = FileAttachment::createWithRelativeFilePath(
        payload.relativeFilePath(), u"%1.%2"_s.arg(contentId, payload.fileExtension()), payload.mimeType(),
        qint64(payload.imageFileSize()), QByteArray(), context_);
    if (!attachment)
        return;
    attachment->setContentId(contentId);
    attachment->setExchangeAccount(message_ ? message_->exchangeAccount() : account_);
    if (payload.sha256())
        attachment->setSha256(*payload.sha256());
    // The picture is inline only in HTML mail. A plain-text body cannot refer to it, so there it
    // is an ordinary attachment.
    attachment->setIsInlineValue(account_ && account_->allowsHtmlEmail());
    saveLogged(context_);
    // The attachment joins the list before the editor switches to the content id, because the
    // editor's part source searches this list for the picture.
    localAttachments_.push_back(attachment);
    editor.replaceFirstWebKitFakeUrlWithImageContentId(contentId);
    view()->setNeedsLayout();
}

// ---- Initial body ----

void NewMessageViewController::onInitialContentDidLoadForRichTextEditor(RichTextEditor& editor) {
    // The editor may report its content more than once. The flag keeps the signature and the
    // earlier body from being inserted again.
    if (initialBodyFilled_ || !message_)
        return;
    initialBodyFilled_ = true;
    const unsigned focus = ComposeRules::focusTargetForMessageType(messageType_, *message_);
    QString opening;
    // Replies and forwards start with the signature. A new message gets one only if its body is
    // empty, since a reopened draft or prepared text would otherwise gain a second signature.
    if (messageType_ != ComposeType::NewMessage) {
        opening = ComposeRules::htmlComposeSignatureForAccount(account_.get());
    } else {
        const auto body = message_->itemBody();
        if (!body || body->body().isEmpty())
            opening = ComposeRules::htmlComposeSignatureForAccount(account_.get());
    }
    if (focus == ComposeRules::FocusBody) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Focus is given a moment later, not while the content is still settling. The screen may
        // close during the delay, hence the weak pointer.
        fnd::DispatchQueue::main()->asyncAfter(0.2, [weak] {
            if (auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock()))
                self->setFocusToRichTextEditor();
        });
    } else {
        toTokenFieldCell()->tokenFieldView()->becomeFirstResponder();
    }
    // The signature is appended before the load below starts. That load delivers its text through
    // a callback, so the earlier message ends up beneath the signature.
    editor.appendHtmlContentToEditor(opening);
    beginLoadingPriorMessageContentForMessage(message_);
}

void NewMessageViewController::beginLoadingPriorMessageContentForMessage(
    const std::shared_ptr<MessageItem>& message) {
    const auto body = message ? message->itemBody() : nullptr;
    // A message without an HTML body has nothing to quote, so no loader is created and the editor
    // keeps just its opening text.
    if (!body || body->bodyAsHtml().isEmpty())
        return;
    // The loader is a member because the load finishes after this method has returned; a local one
    // would be destroyed too early.
    if (!priorMessageLoader_)
        priorMessageLoader_ = std::make_unique<messagebody::MessageLoader>(0);
    std::weak_ptr<ViewController> weak = weak_from_this();
    priorMessageLoader_->startMessageLoadWithMessageItem(
        message, 0,
        [weak, message](const QString& html,
                        const std::optional<messagebody::MessageLoader::DocumentAttributes>&) {
            // The message is captured by shared pointer, so its header can still be read when the
            // load ends. messageType_ is read only now, so a switch between Reply and Reply All
            // during loading is taken into account.
            if (auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock()))
                self->didLoadPriorMessageBodyWithHtml(html, message, self->messageType_);
        },
        [](const fnd::Error& error) {
            TVN_LOG(TVNLOG_ERROR, u"%@",
                    u"%1 error.domain=%2, error.code=%3, Error message=%4"_s.arg(
                        u"Prior message body load failed"_s, error.domain(), QString::number(error.code()),
                        error.localizedDescription()));
        });
}

void NewMessageViewController::didLoadPriorMessageBodyWithHtml(const QString& html,
                                                               const std::shared_ptr<MessageItem>& message,
                                                               ComposeType messageType) {
    // Replies and forwards get a header block above the quoted body, in read-only form for a
    // forwarded calendar item. A new message's text is its own body, so it is appended without a
    // header.
    if (!message)
        return;
    switch (messageType) {
    case ComposeType::Reply:
    case ComposeType::ReplyAll:
    case ComposeType::Forward:
        // The header block's values are escaped by the mail model; the body comes cleaned.
        if (appendPreviousMessageAsReadOnly_)
            richTextEditor()->appendReadonlyPriorMessageHeader(message->getHeaderSnippetAsHtml(), html);
        else
            richTextEditor()->appendPriorMessageHeader(message->getHeaderSnippetAsHtml(), html);
        break;
    case ComposeType::NewMessage:
        richTextEditor()->appendHtmlContentToEditor(html);
        break;
    default:
        break;
    }
}
