// The compose screen: a new message, a reply, a reply to all, a forward, a draft or outbox item opened
// again, a meeting response with comment, a calendar forward, a message prepared from a mail link or
// handed over by another application. Cancel and Send in the navigation bar, the body editor
// (RichTextEditor) filling the view, and over the editor's page a header that rides on its scroll:
// the recipient rows (collapsed to one-line previews while not edited), a "When:" row, the subject
// with its toolbar (priority, rights-management template, attachments), the classification row,
// the attachment list and the restriction strip.
//
// Compose types (messageType, ComposeType): a new message (also drafts, outbox items and prepared
// messages, which a screen writes as new ones), a reply, a reply to all, a forward. For the last
// three `message` is the received message and the outgoing one is built only when sending or saving
// a draft (the next steps of the road, behind ComposeServices). A reply or
// forward quotes the prior message through the body cleaner (MessageLoader): nothing of it runs or
// fetches anything in the editor; its header block is escaped.
//
// Recipients are tokens; their certificates are looked up when the message is to be encrypted, and
// the three rows' states give the subtitle ("Validating", "Encrypted", "Not Encrypted") and decide
// whether Send is enabled. Screens are made by the factories below and shown inside an
// AppNavigationController (presentationStyleForNewMessageViewController). Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "mail/MessageItem.h"
#include "mime/EmailClassificationsManager.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Url.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "ui/compose/ComposeServices.h"
#include "ui/compose/ComposeType.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/compose/TokenCell.h"

#include <QtCore/QMarginsF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CustomToolbar;
class FileAttachment;
class NewMessageSubjectCell;
class StatusIndicatorView;
class SuperTitleSubTitleView;
class TKExchangeAccount;
class TKTimer;
class TextFieldCell;
class Value1RowView;
namespace messagebody {
class MessageLoader;
}
namespace ui {
class BarButtonItem;
class Button;
} // namespace ui

// The subject row: a text field cell whose keyboard accessory the screen gives.
class NewMessageSubjectCell;

class NewMessageViewController : public ui::ViewController,
                                 public RichTextEditorDelegate,
                                 public TokenCellDelegate,
                                 public ui::TextFieldDelegate,
                                 public ui::PopoverControllerDelegate {
public:
    enum DismissReason : unsigned { DismissClosed = 0, DismissSent = 1 };
    // The meeting-response types of `message` the screen tells apart.
    static constexpr qint32 kCalendarForwardResponseType = 5;
    static constexpr qint32 kMeetingCancellationResponseType = 6;
    using Attachments = std::vector<std::shared_ptr<FileAttachment>>;
    using MeetingResponseCallback = std::function<void(const std::shared_ptr<MessageItem>& outgoing)>;

    // ---- Making screens (none is presented but by presentMailToUrlInComposeWindow) ----
    // The designated form: the given message, or a new one of the logged-on account.
    static std::shared_ptr<NewMessageViewController> create(ComposeType messageType,
                                                            std::shared_ptr<MessageItem> message,
                                                            store::ManagedObjectContextPtr context,
                                                            const ComposeServices& services);
    static std::shared_ptr<NewMessageViewController>
    createForComposeNewMessage(store::ManagedObjectContextPtr context, const ComposeServices& services);
    // Deleted on release unless it lies in the Drafts folder or the Outbox; its attachments come along.
    static std::shared_ptr<NewMessageViewController>
    createForComposeWithMessage(std::shared_ptr<MessageItem> message, store::ManagedObjectContextPtr context,
                                const ComposeServices& services);
    static std::shared_ptr<NewMessageViewController>
    createForReplyToMessage(std::shared_ptr<MessageItem> message, store::ManagedObjectContextPtr context,
                            const ComposeServices& services);
    static std::shared_ptr<NewMessageViewController>
    createForReplyAllToMessage(std::shared_ptr<MessageItem> message, store::ManagedObjectContextPtr context,
                               const ComposeServices& services);
    static std::shared_ptr<NewMessageViewController>
    createForForwardOfMessage(std::shared_ptr<MessageItem> message, bool includeOriginalAttachments,
                              store::ManagedObjectContextPtr context, const ComposeServices& services);
    // The hand-over forms (another application's message; the picker's existing message). A return
    // URL is opened only when it brings back an application registered for its scheme
    // (ComposeRules::isReturnUrlAllowed).
    static std::shared_ptr<NewMessageViewController>
    createWithComposeMessage(std::shared_ptr<MessageItem> message, store::ManagedObjectContextPtr context,
                             const Attachments& additionalAttachments, std::optional<fnd::Url> sendReturnUrl,
                             std::optional<fnd::Url> cancelReturnUrl, const ComposeServices& services);
    static std::shared_ptr<NewMessageViewController>
    createWithReplyAllToMessage(std::shared_ptr<MessageItem> message, store::ManagedObjectContextPtr context,
                                const Attachments& additionalAttachments,
                                std::optional<fnd::Url> sendReturnUrl,
                                std::optional<fnd::Url> cancelReturnUrl, const ComposeServices& services);
    static std::shared_ptr<NewMessageViewController>
    createForCalendarResponseMessage(std::shared_ptr<MessageItem> message, MeetingResponseCallback callback,
                                     const QString& meetingStartTimeAsString,
                                     store::ManagedObjectContextPtr context, const ComposeServices& services);
    static std::shared_ptr<NewMessageViewController>
    createForForwardingCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                    std::optional<fnd::Date> instanceId, const ComposeServices& services);
    // Contacts as vCards: a new message of the logged-on account in `context` with each contact's
    // card attached ("<name>.vcf", in order), deleted when the screen closes unsent; its subject is
    // the one card's name without ".vcf", or "Contacts" for several. Not presented; null (logged)
    // without a logged-on account.
    static std::shared_ptr<NewMessageViewController> createNewMessageViewControllerWithContactObjectIDs(
        const std::vector<store::ManagedObjectID>& contactObjectIDs, store::ManagedObjectContextPtr context,
        const ComposeServices& services);
    // A "mailto" URL: the message the mail-link reader makes for the logged-on account in the main
    // context (ComposeServices::mainContext), shown at once over the top-most screen; null (logged)
    // for another scheme. The message is deleted when the screen closes without having been sent.
    static std::shared_ptr<NewMessageViewController>
    presentMailToUrlInComposeWindow(const fnd::Url& url, const ComposeServices& services);
    // Full screen on the phone, page sheet elsewhere.
    static ui::ModalPresentationStyle presentationStyleForNewMessageViewController();
    // Presents the screen inside a new AppNavigationController over `presenter` (the top-most screen
    // when null).
    static void presentInNavigationController(const std::shared_ptr<NewMessageViewController>& screen,
                                              ui::ViewController* presenter = nullptr);

    ~NewMessageViewController() override;

    // ---- State ----
    const std::shared_ptr<MessageItem>& message() const { return message_; }
    ComposeType messageType() const { return messageType_; }
    const store::ManagedObjectContextPtr& managedObjectContext() const { return context_; }
    const std::shared_ptr<TKExchangeAccount>& account() const { return account_; }
    const ComposeServices& services() const { return services_; }
    bool deleteMessageOnDealloc() const { return deleteMessageOnDealloc_; }
    void setDeleteMessageOnDealloc(bool remove) { deleteMessageOnDealloc_ = remove; }
    bool appendPreviousMessageAsReadOnly() const { return appendPreviousMessageAsReadOnly_; }
    void setAppendPreviousMessageAsReadOnly(bool readOnly) { appendPreviousMessageAsReadOnly_ = readOnly; }
    const QString& meetingStartTimeAsString() const { return meetingStartTime_; }
    const MeetingResponseCallback& meetingResponseWithCommentsCallback() const { return meetingCallback_; }
    const std::optional<fnd::Url>& sendReturnUrl() const { return sendReturnUrl_; }
    const std::optional<fnd::Url>& cancelReturnUrl() const { return cancelReturnUrl_; }
    void setDismissTargetAction(std::function<void()> action) { dismissAction_ = std::move(action); }
    std::function<void()> draftSavedCallback;
    unsigned mailPriority() const { return mailPriority_; }
    const QString& rightsManagementTemplateID() const { return rightsManagementTemplateID_; }
    const std::optional<EmailClassification>& emailClassification() const { return emailClassification_; }
    void setEmailClassification(const std::optional<EmailClassification>& classification);
    bool encryptionEnabledForCurrentMessage() const { return encryptionEnabled_; }
    bool sendUnencrypted() const { return sendUnencrypted_; }
    // The screen's attachments. When the screen goes, each that no message, event or offline mark
    // holds is deleted from the store with its file.
    const Attachments& localMessageAttachments() const { return localAttachments_; }
    void appendLocalMessageAttachment(const std::shared_ptr<FileAttachment>& attachment);
    // Takes the attachment out of the list; one that no message, event or offline mark holds is
    // deleted from the store with its file.
    void removeLocalMessageAttachment(const std::shared_ptr<FileAttachment>& attachment);
    // The number of the next picture added from the library or the camera (0 for the first).
    unsigned takeImageNumber() { return imageCounter_++; }
    unsigned toFieldDisplayMode() const { return toFieldDisplayMode_; }
    unsigned ccBccFieldDisplayMode() const { return ccBccFieldDisplayMode_; }
    bool allowRecipientModification() const;
    bool isCalendarMessage() const;
    bool canEncryptCurrentMessage() const;
    bool shouldShowIRMToolbar() const;
    QString subjectText() const;

    // ---- Views (made on first use) ----
    RichTextEditor* richTextEditor();
    ui::View* headerView();
    TokenCell* toTokenFieldCell();
    TokenCell* ccTokenCell();
    TokenCell* bccTokenCell();
    TextFieldCell* toPreviewTextCell();
    TextFieldCell* ccBccPreviewTextCell();
    TextFieldCell* meetingStartTimeCell();
    NewMessageSubjectCell* subjectCell();
    Value1RowView* classificationView();
    StatusIndicatorView* irmIndicatorView();
    CustomToolbar* subjectToolbar();
    CustomToolbar* richTextEditorToolbar();
    ui::Button* priorityButton();
    ui::Button* irmButton();
    ui::Button* attachmentButton();
    ui::Button* toPreviewButton() const { return toPreviewButton_.get(); }
    ui::BarButtonItem* sendBarButtonItem();
    SuperTitleSubTitleView* superTitleView() const;

    // ---- Lifecycle ----
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(const QSizeF& size) override;
    void scaleDynamicType() override;
    void dismissNewMessageViewControllerWithDismissReason(unsigned reason,
                                                          std::function<void()> completion = {});
    void onCancelButtonPressed();
    void onSendButtonPressed();
    void setFocusToRichTextEditor();
    bool resignFirstResponder();

    // ---- Drafts (NewMessageViewController+Drafts.cpp) ----
    // Writes the screen as a draft (DraftWriter::DraftType): a manual save writes a new draft or the
    // opened one; an autosave writes the screen's autosave draft, made on the first. Whether the
    // store took it.
    bool saveCurrentMessageOfDraftAsType(unsigned draftType);
    void draftAutoSaveTimerDidFire();
    // Cancel's sheets: save or delete the draft; discard a cancellation mail; keep or delete an
    // outbox item opened again.
    void displayPromptForSaveDraftActionSheet();
    void displayPromptForDeletingCancelMeetingDraft();
    void displayOutboxActionSheet();
    const std::shared_ptr<MessageItem>& autoSaveDraftMessage() const { return autoSaveDraftMessage_; }

    // ---- Header (title, subject, layout) ----
    void updateViewControllerTitle();
    static double xOffset() { return 6; }
    static double previewTextCellXOffset();
    void keyboardWillShow(const QVariantMap& userInfo);
    void keyboardDidHide();

    // ---- Recipients ----
    void initializeTokenFieldsBasedOnMessageType();
    void createToFieldButtonForMessageType(ComposeType type);
    void replyAllButtonPressed();
    void replyToButtonPressed();
    void resetTokenFieldsAndLayoutController();
    void displayActionSheetForRecipientToken(RXToken& token, RXTokenField& field);
    QString previewTextForToField();
    QString previewTextForCcAndBccField();
    void adjustUIControlsOnEncryptionStateChange();
    unsigned combinedEncryptionStateForToCcBcc();
    void tokenCellShowAsTokens(TokenCell& cell, bool showTokens);
    // The address rows of the tokens (the recipients' names and addresses), and each address's
    // certificates into `certificates` when given.
    static MessageItem::Addresses
    emailAddressesFromTokens(const std::vector<std::shared_ptr<RXToken>>& tokens,
                             QMap<QString, QList<QByteArray>>* certificates,
                             const store::ManagedObjectContextPtr& context);
    // Adds a token per address whose address is valid.
    static void setTokenToRecipientsInSet(const MessageItem::Addresses& recipients, RXTokenField& field);

    // ---- Priority, classification, rights-management template ----
    void setOutgoingMailPriority(unsigned priority);
    void onMailPriorityButtonTapped(ui::Button& button);
    void onClassificationViewPressed();
    void setIrmIndicatorViewAndToolbarImageWithMessage(const QString& templateName);
    void onIRMButtonPressed(ui::Button& button);
    // The template chooser's popover while it shows (not on the phone, where it is pushed).
    ui::PopoverController* rightsTemplateChooserPopoverController() const {
        return rightsTemplateChooserPopover_.get();
    }
    // ui::PopoverControllerDelegate: a popover closed by a press outside it (no choice).
    void popoverControllerDidDismissPopover(ui::PopoverController& popover) override;

    // ---- Attachments from elsewhere (NewMessageViewController+Attachments.cpp) ----
    // "From Mail Attachments": the attachments area's chooser in a popover from the attachment
    // button (its answer appended to the list, in order); "Attach from Ombrel": the file-sharing
    // app's request, whose links go into the body where the caret was (nothing for no links).
    void onAttachFromMailAttachmentsSelected();
    void onAttachFromFileSharingAppSelected();
    void didReceiveFileSharingLinks(const QString& linksHtml);

    // ---- Initial body ----
    void beginLoadingPriorMessageContentForMessage(const std::shared_ptr<MessageItem>& message);
    void didLoadPriorMessageBodyWithHtml(const QString& html, const std::shared_ptr<MessageItem>& message,
                                         ComposeType messageType);
    bool hasFilledInitialBody() const { return initialBodyFilled_; }

    // RichTextEditorDelegate
    void onKeyPressedForRichTextEditor(RichTextEditor& editor) override;
    // Shift+Tab in the body goes back to the subject; Tab keeps the keyboard in the body.
    bool onTabPressedForRichTextEditor(RichTextEditor& editor, bool forward) override;
    void onInitialContentDidLoadForRichTextEditor(RichTextEditor& editor) override;
    bool takesPastedImages() const override { return true; }
    bool pastedImagesCarryTheirDigest() const override;
    void onImagePastedForRichTextEditor(const ImagePastedNotificationPayload& payload,
                                        RichTextEditor& editor) override;
    std::shared_ptr<ui::View> keyboardAccessoryView() override;
    std::optional<bool> allowsCopyOfContent() override;

    // TokenCellDelegate
    using TokenCellDelegate::didBeginEditing;
    using TokenCellDelegate::didEndEditing;
    void addTokenButtonPressed(TokenCell& cell) override;
    void tokenFieldFrameChanged() override;
    void didAddToken(TokenCell& cell, RXToken& token) override;
    void didRemoveToken() override;
    void didBeginEditing(TokenCell& cell) override;
    void didEndEditing(TokenCell& cell) override;
    std::shared_ptr<ui::View> tokenFieldkeyboardAccessoryView() override;
    void onEncryptionToggleButtonPressed() override;
    void onEncryptionStateChanged() override;

    // ui::TextFieldDelegate (the subject, the two previews and the When row)
    using ui::TextFieldDelegate::didBeginEditing;
    using ui::TextFieldDelegate::didEndEditing;
    bool shouldBeginEditing(ui::TextField& field) override;
    bool shouldChangeCharactersInRange(ui::TextField& field, fnd::Range range,
                                       const QString& replacement) override;
    bool shouldReturn(ui::TextField& field) override;
    // Tab from the subject goes into the body.
    bool shouldMoveKeyboardFocus(ui::TextField& field, bool forward) override;
    void didEndEditing(ui::TextField& field) override;

protected:
    NewMessageViewController(ComposeType messageType, std::shared_ptr<MessageItem> message,
                             store::ManagedObjectContextPtr context, const ComposeServices& services);

private:
    friend class NewMessageViewControllerAccess;
    void layoutHeader();
    std::shared_ptr<TokenCell> makeTokenCell(const QString& title, bool showLock, const QString& identifier);
    std::shared_ptr<TextFieldCell> makePreviewCell(const QString& label, const QString& identifier);
    void initializeTokenFieldsForMessageWithExistingRecipients();
    void initializeTokenFieldsForCompose();
    void giveTokenFieldsTheirActionSheet();
    void setEditable(bool editable);
    void restartGALSearchOnOrientationChange();
    void showCancelSheet(const std::shared_ptr<class CustomActionSheet>& sheet);
    void deleteAutoSaveDraft();
    void keepCaretInView();
    void startAutoSaveTimer();
    void registerEditorParts();
    std::shared_ptr<MessageItem> minimumClassificationSourceMessage() const;
    static void deleteIfUnused(const std::shared_ptr<FileAttachment>& attachment);
    bool openReturnUrl(const std::optional<fnd::Url>& url) const;

    ComposeType messageType_ = ComposeType::NewMessage;
    std::shared_ptr<MessageItem> message_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    ComposeServices services_;
    bool deleteMessageOnDealloc_ = false;
    bool appendPreviousMessageAsReadOnly_ = false;
    QString meetingStartTime_;
    MeetingResponseCallback meetingCallback_;
    std::optional<fnd::Url> sendReturnUrl_;
    std::optional<fnd::Url> cancelReturnUrl_;
    std::function<void()> dismissAction_;
    unsigned mailPriority_ = 1;
    QString rightsManagementTemplateID_;
    std::optional<EmailClassification> emailClassification_;
    bool encryptionEnabled_ = false;
    bool sendUnencrypted_ = false;
    Attachments localAttachments_;
    unsigned imageCounter_ = 0;
    unsigned toFieldDisplayMode_ = 1;
    unsigned ccBccFieldDisplayMode_ = 1;
    bool viewControllerSubviewsLaidOut_ = false;
    bool initialBodyFilled_ = false;
    bool dismissed_ = false;

    std::shared_ptr<RichTextEditor> richTextEditor_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<TokenCell> toCell_, ccCell_, bccCell_;
    std::shared_ptr<TextFieldCell> toPreviewCell_, ccBccPreviewCell_, meetingCell_;
    std::shared_ptr<ui::View> toPreviewLine_, ccBccPreviewLine_, meetingLine_, subjectLine_;
    std::shared_ptr<NewMessageSubjectCell> subjectCell_;
    std::shared_ptr<Value1RowView> classificationView_;
    std::shared_ptr<ui::View> attachmentsView_;
    std::shared_ptr<StatusIndicatorView> irmIndicatorView_;
    std::shared_ptr<CustomToolbar> subjectToolbar_;
    std::shared_ptr<CustomToolbar> richTextEditorToolbar_;
    bool richTextEditorToolbarMade_ = false;
    std::shared_ptr<ui::Button> priorityButton_, irmButton_, attachmentButton_, toPreviewButton_;
    std::shared_ptr<ui::BarButtonItem> sendItem_;
    std::shared_ptr<TKTimer> autoSaveTimer_;
    std::shared_ptr<MessageItem> autoSaveDraftMessage_;
    std::unique_ptr<messagebody::MessageLoader> priorMessageLoader_;
    std::shared_ptr<ui::MessagePartSource> editorParts_;
    std::vector<fnd::ObserverToken> observers_;
    std::weak_ptr<ui::ViewController> pushedChooser_;
    std::shared_ptr<ui::PopoverController> rightsTemplateChooserPopover_;
};
