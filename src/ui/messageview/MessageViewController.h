// The screen of one message: a header (sender with picture and certificate mark, recipients in a
// summary line or in rows, "Sent by:", subject, date, unread, flag and priority marks, the
// rights-managed, meeting and encrypted bars, the pictures prompt and the S/MIME error prompt), the
// body in an outside-content page of the Chromium web view, a button under the body that downloads
// the complete message, and a toolbar (flag, move, trash, reply, compose).
//
// The body: every message body is cleaned (MessageLoader, HtmlSanitizer) and shown through
// WebEngineView's outside content with the message view's style sheet as the page's head: the
// page's navigation starts with the cleaning, and the cleaned body streams to it slice by slice
// (beginOutsideContent ... finishOutsideContent), ending as the whole cleaned page; no script of
// the body runs, the message view's own scripts run in the application's world after the
// page has loaded. A body that cannot be cleaned is shown as its escaped text in the same page. The
// header lies in the page's top inset and rides on its scroll (WebEngineView riders), so header and
// body scroll as one document and the header keeps its size when the body is zoomed.
//
// Pictures: inline parts still on the server and remote content of the body load only when allowed
// (InlinePictureFacts); the prompt ("Show picture(s)", then "Always show pictures from this sender")
// allows the message for this run, then the sender for good, and shows the page again.
//
// Setting a message registers its parts with the page, observes its read and flag state, starts
// its S/MIME processing or certificate check, and (once the view is loaded) draws it; outside
// preview mode the message is then marked read. What other areas provide (compose, the folder
// selector, the outbox refusals, the contact screen, the attachment table, the meeting block) comes
// through MessageViewServices. A right press in the body shows the edit menu (Copy, and the notes
// application's items while it is there). Facets of the class are in files named after them
// (MessageViewController+Header.cpp, ...). Main thread only.
#pragma once

#include "mail/MessageItem.h"
#include "messagebody/MessageLoader.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "telemetry/notes/TekuNotesMenu.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/messageview/RecipientsView.h"
#include "ui/toolkit/CustomActionSheetAction.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QString>
#include <memory>
#include <optional>

class BusyIndicatorButton;
class CustomActionSheet;
class DocumentOverlayStatusView;
class DynamicTypePromptAction;
class DynamicTypeTruncatingLabel;
class FetchMessageOperation;
class IndeterminateProgressView;
class JavaScriptEventHandler;
class MessagePicturesConsent;
class MessageUpDownSelectorController;
class StatusIndicatorView;
class StoredMessageParts;
class TKExchangeAccount;
namespace fnd {
class OperationQueue;
}
namespace ui {
class BarButtonItem;
class ImageView;
class WebEngineView;
} // namespace ui

class MessageViewController : public ui::ViewController,
                              public ui::WebViewDelegate,
                              public TekuNotesWebViewMenuDelegate,
                              public RecipientsViewDelegate,
                              public ui::PopoverControllerDelegate,
                              public CustomActionSheetMessageComposeProtocol,
                              public MailListMessageScreen {
public:
    // How the shown page came to be.
    enum BodyLoadType : unsigned {
        MessageBodyLoadTypeNone = 0,     // nothing loaded yet, or the body is being cleaned
        MessageBodyLoadTypeEnvelope = 1, // the cleaned body in the message page
        MessageBodyLoadTypeLegacy = 2,   // a page of text in place of the body (expired content, or a
                                         // body that could not be cleaned)
    };
    // The pictures prompt.
    enum ShowImagesPromptMode : int {
        ShowImagesPromptShowPictures = 0,
        ShowImagesPromptAlwaysFromSender = 1,
        ShowImagesPromptHidden = 2,
    };
    // The notifications a settings screen posts when a setting that loads pictures changes; the new
    // value is under the key given.
    static constexpr auto kShowPicturesSettingsChangedNotification =
        u"ShowPicturesSettingsChangedNotification";
    static constexpr auto kShowPicturesSettingKey = u"kShowPicturesSettingKey";
    static constexpr auto kAutoLoadWifiSettingChangedNotification = u"AutoLoadWifiSettingChangedNotification";
    static constexpr auto kAutoWifiDownloadSettingKey = u"kAutoWifiDownloadSettingKey";

    explicit MessageViewController(const MessageViewServices& services);
    static std::shared_ptr<MessageViewController>
    createWithMessage(const MessageItemPtr& message, const store::ManagedObjectContextPtr& context,
                      const std::shared_ptr<TKExchangeAccount>& account, const MessageViewServices& services);
    // For a throw-away message (a parsed attached mail): deleted from its context when the screen ends.
    static std::shared_ptr<MessageViewController> createWithDeleteOnCloseMessage(
        const MessageItemPtr& message, const store::ManagedObjectContextPtr& context,
        const std::shared_ptr<TKExchangeAccount>& account, const MessageViewServices& services);
    ~MessageViewController() override;

    // ---- The message ----
    const MessageItemPtr& message() const { return message_; }
    void setMessage(const MessageItemPtr& message);
    // The list's questions (the phone's pushed screen and the tablet's pane). A message the list
    // shows after its row went (the neighbour) brings the position's title and arrows with it.
    void showMessage(const std::shared_ptr<MessageItem>& message) override;
    std::shared_ptr<MessageItem> shownMessage() const override { return message_; }
    // The position of the list row the message was opened from: the previous and next control in
    // the navigation bar and the "3 of 10" title follow it (null: no control).
    void setListPosition(const std::shared_ptr<MessageListPosition>& position);
    MessageUpDownSelectorController* upDownSelector() const { return upDownSelector_.get(); }
    void loadMessage();
    void markCurrentMessageRead();
    const std::shared_ptr<TKExchangeAccount>& exchangeAccount() const { return account_; }
    void setExchangeAccount(const std::shared_ptr<TKExchangeAccount>& account) { account_ = account; }
    const store::ManagedObjectContextPtr& managedObjectContext() const { return context_; }
    void setManagedObjectContext(const store::ManagedObjectContextPtr& context) { context_ = context; }

    bool previewMode() const { return previewMode_; }
    void setPreviewMode(bool previewMode);
    bool deleteMessageOnDealloc() const { return deleteMessageOnDealloc_; }
    void setDeleteMessageOnDealloc(bool value);
    bool useSentMailLayout() const { return useSentMailLayout_; }
    void setUseSentMailLayout(bool value);
    bool showRecipientDetails() const { return showRecipientDetails_; }
    void setShowRecipientDetails(bool value);
    bool showLeftBarButtonItem() const { return showLeftBarButtonItem_; }
    void setShowLeftBarButtonItem(bool value) { showLeftBarButtonItem_ = value; }
    int showImagesPromptMode() const { return showImagesPromptMode_; }
    unsigned bodyLoadType() const { return bodyLoadType_; }
    // The page's top scroll is the header's top.
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool value) { scrollsToTop_ = value; }

    // ---- Views ----
    ui::WebEngineView* bodyWebView();
    ui::View* headerView();
    StatusIndicatorView* irmIndicatorView();
    StatusIndicatorView* sMimeEncryptionIndicatorView();
    StatusIndicatorView* meetingRequestStatusBanner();
    ui::ImageView* senderImageView();
    ui::ImageView* trustedCertificateImageView();
    DynamicTypeButton* senderNameButton();
    DynamicTypeButton* collapseDetailsButton();
    DynamicTypeButton* expandDetailsButton();
    DynamicTypeTruncatingLabel* recipientSummary();
    DynamicTypeTruncatingLabel* sentByLabel();
    RecipientsView* toFieldsView();
    RecipientsView* ccFieldsView();
    RecipientsView* bccFieldsView();
    RecipientsView* senderView();
    MessageSubjectFieldTextView* subjectTextView();
    ui::ImageView* unreadIndicator();
    ui::ImageView* flaggedImage();
    DynamicTypeLabel* mailTimeStampLabel();
    ui::ImageView* mailPriorityIndicator();
    DynamicTypeButton* showImagesButton();
    DynamicTypePromptAction* sMimeErrorView();
    IndeterminateProgressView* sMimeLoadingView() const { return sMimeLoadingView_.get(); }
    BusyIndicatorButton* loadMessageButton();
    DocumentOverlayStatusView* tapAnyMessageView();
    // The slots of the attachment table and the meeting block (empty views until their areas come).
    ui::View* attachmentSlot() const { return attachmentSlot_.get(); }
    ui::View* meetingSlot() const { return meetingSlot_.get(); }

    // ---- Header (MessageViewController+Header.cpp) ----
    void initializeHeaderFields();
    void updateFromButtonTextUsingCurrentMessage();
    void setSenderPicture();
    void loadRecipientsAndPreviewText();
    static QList<EasRecipient> loadRecipients(const MessageItem::Addresses& addresses);
    void adjustVisibilityOfTokenFields();
    void onPreviewTextLabelPressed();
    void initAllViews();
    bool showSentByView() const;
    void onFromLabelTapped();
    void onRecipientLabelTapped(const EasRecipient& recipient) override;
    void showContactForEmailAddress(const QString& address, const QString& displayName,
                                    const std::shared_ptr<CertificateInfo>& certificate);
    void popContactViewController();
    void popContactViewControllerAndUpdateHeader();
    void showEncryptionCertificateDetails();

    // ---- Layout (MessageViewController+Layout.cpp) ----
    void viewWillLayoutSubviews() override;
    void layoutViewController();
    void viewWillTransitionToSize(const QSizeF& size) override;
    void scaleDynamicType() override;
    // The header's height after the last layout.
    double headerHeight() const { return headerHeight_; }

    // ---- Pictures (MessageViewController+InlineImages.cpp) ----
    void initializeShowImagesPrompt();
    void onShowImagesButtonTapped();
    void onSettingRequiringInlineImageLoadDidChangeToValue(bool value);
    // Shows the page again now that its pictures are allowed.
    void loadAllInlineImages();
    // The remote references the cleaned body names (0 before it is cleaned).
    qsizetype remoteReferenceCount() const { return remoteReferences_; }
    // The shown message's parts, as its page is served them (null without a message).
    const std::shared_ptr<StoredMessageParts>& messageParts() const { return parts_; }

    // ---- Toolbar and deletion (MessageViewController+Toolbar.cpp) ----
    std::vector<std::shared_ptr<ui::BarButtonItem>> toolBarItemsForReplyState();
    void enableToolBarItems(bool enabled);
    void onTrashButtonPressed(ui::BarButtonItem* sender);
    void deleteMessage();
    void deleteCurrentMessage();
    void composeButtonPressed();
    void presentNewMessageViewController(const std::shared_ptr<ui::ViewController>& compose);
    ui::BarButtonItem* flagButton();
    ui::BarButtonItem* moveMessageButton();
    ui::BarButtonItem* trashButton();
    ui::BarButtonItem* replyButton();
    ui::BarButtonItem* composeButton();

    // ---- Actions (MessageViewController+Actions.cpp) ----
    void onReplyButtonPressed(ui::BarButtonItem* sender);
    void presentNewMessageForReplyToCurrentMessage();
    void presentNewMessageForReplyAllToCurrentMessage();
    void presentNewMessageForForwardOfCurrentMessageIncludingAttachments(bool include);
    void showIncludeAttachmentsActionSheet();
    void onMoveMessageButtonPressed();
    void moveCurrentMessageToFolderWithId(const QString& folderId);
    void onFlagButtonPressed(ui::BarButtonItem* sender);
    // The sheet on screen (reply, flag, forward question, delete), null when none.
    const std::shared_ptr<CustomActionSheet>& visibleActionSheet() const { return actionSheet_; }
    void presentMFMessageComposeViewControllerForRecipient(const QString& recipient) override;

    // ---- Presses in the body: the edit menu with the notes application's items, the tablet's tap
    // (MessageViewController+BodyPresses.cpp) ----
    // A right press in the body shows the edit menu: "Copy" over a selection when the message
    // allows copying its content (the keyboard's copy follows the same rule), "Create note" while
    // the notes application is there. A tap on the tablet is onWebViewTapped.
    bool shouldEnableTekuNotesMenuOptions() override;
    bool isCopyAllowed() override;
    void createNewNoteWithText(const QString& text) override;
    void appendToExistingNotesWithText(const QString& text) override;
    TekuNotesMenu& bodyEditMenu();
    void showBodyEditMenuAt(const QPoint& globalPosition);

    // ---- Complete message, rights management, S/MIME, page hooks (+FetchMessage, +Security, +WebView) ----
    QString loadCompleteMessageButtonTitle() const;
    void onLoadPartialMessageButtonPressed();
    void fetchMessageFromServerBasedOnLoadMessageButtonTapRemovingIRMProtection(bool remove);
    void fetchMessageFromServerShowingHudStyleActivityIndicatorRemovingIRMProtection(bool remove);
    void configureIRMIndicatorView();
    void presentIrmDetailsViewControllerFromView(ui::View& view);
    void onReloadMessageWithIRMRestrictionsButtonTapped();
    void processSMimeMessage();
    void presentLoadingViewForSMimeProgress();
    void removeLoadingViewForSMimeProgress();
    fnd::OperationQueue& messageDownloadOperationQueue();

    bool shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                    ui::WebViewNavigationType type) override;
    void didFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const fnd::Error& error) override;
    void onWebViewTapped();

    // ---- Tablet placeholder and split view ----
    void hideTapAnyMessageView(bool hide) override;
    bool isToggleButtonNeedsToBeHidden() const;
    void hideToggleMasterBarButtonItem(bool hide);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void popoverControllerDidDismissPopover(ui::PopoverController& popover) override;

private:
    struct Observations;
    friend class MessageViewControllerLayout;

    void registerForNotifications();
    void observeMessage();
    void startSecurityWork();
    void loadBodyIntoWebView();
    // The body's start, then each slice's new bytes, to the page while the body is cleaned.
    void streamBodyPage(const messagebody::CleanedSoFar& cleaned);
    void showBodyPage(const QString& bodyHtml,
                      const std::optional<messagebody::MessageLoader::DocumentAttributes>& attributes,
                      unsigned loadType);
    void closePopoversOfPreviousMessage();
    void updateToolbarItems();
    void updatePriorityIndicator();
    void updateAccessibility();
    void showActionSheet(const std::shared_ptr<CustomActionSheet>& sheet, ui::BarButtonItem* sender);
    void layoutTopIndicatorViews(double width);
    void layoutFromAndRecipientHeader(double width);
    void layoutMessageSubjectUnreadPriorityTimeStamp(double width);
    void layoutHeaderAttachmentAndInviteTables(double width);
    void layoutLoadInLineImage(double width);
    void layoutSMimeTryAgainErrorView(double width);
    void layoutLoadMessageButton();
    void layoutSMimeLoadingView();
    RecipientsView* recipientViewForSettingCollapseDetailsButtonFrame();
    void pageScrolled();
    void startFetchOperationRemovingIRMProtection(bool remove,
                                                  std::function<void(FetchMessageOperation&)> completion);
    void coreDidCompleteSuccessfulFetchOfItem(FetchMessageOperation& operation,
                                              std::function<void()> postLoad);
    void displayUserAlertForOperation(FetchMessageOperation& operation);
    void presentCannotDownloadMessageAlertView();
    void applicationEntersBackground(bool background);
    bool isPad() const;
    void makeHeaderViews();
    void installBodyPresses();

    MessageViewServices services_;
    // The installation's rights management, as the services answer it now.
    bool rightsManagementOn() const { return services_.rightsManagement && services_.rightsManagement(); }
    MessageItemPtr message_;
    std::shared_ptr<TKExchangeAccount> account_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<MessageEmailAddress> from_;

    bool previewMode_ = false;
    bool deleteMessageOnDealloc_ = false;
    bool useSentMailLayout_ = false;
    bool showRecipientDetails_ = false;
    bool showLeftBarButtonItem_ = false;
    bool scrollsToTop_ = true;
    int showImagesPromptMode_ = ShowImagesPromptHidden;
    unsigned bodyLoadType_ = MessageBodyLoadTypeNone;
    bool scrollToTopOnLayout_ = false;
    bool layoutWithResizeText_ = false;
    bool headerLaidOut_ = false;
    double headerHeight_ = 0;
    qsizetype remoteReferences_ = 0;
    quint64 loadGeneration_ = 0;
    // The load whose body streams to the page, and the bytes of its body given so far.
    quint64 streamedGeneration_ = 0;
    qsizetype streamedBytes_ = -1;
    bool observeContentSizeOnce_ = false;

    std::shared_ptr<ui::WebEngineView> bodyWebView_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<StatusIndicatorView> irmIndicatorView_;
    std::shared_ptr<StatusIndicatorView> sMimeEncryptionIndicatorView_;
    std::shared_ptr<StatusIndicatorView> meetingRequestStatusBanner_;
    std::shared_ptr<ui::View> meetingSlot_;
    std::shared_ptr<ui::View> attachmentSlot_;
    std::shared_ptr<ui::View> attachmentTable_;
    std::shared_ptr<ui::View> meetingBlock_;
    std::shared_ptr<ui::ImageView> senderImageView_;
    std::shared_ptr<ui::ImageView> trustedCertificateImageView_;
    std::shared_ptr<DynamicTypeButton> senderNameButton_;
    std::shared_ptr<DynamicTypeButton> collapseDetailsButton_;
    std::shared_ptr<DynamicTypeButton> expandDetailsButton_;
    std::shared_ptr<DynamicTypeTruncatingLabel> recipientSummary_;
    std::shared_ptr<DynamicTypeTruncatingLabel> sentByLabel_;
    std::shared_ptr<RecipientsView> toFieldsView_;
    std::shared_ptr<RecipientsView> ccFieldsView_;
    std::shared_ptr<RecipientsView> bccFieldsView_;
    std::shared_ptr<RecipientsView> senderView_;
    std::shared_ptr<MessageSubjectFieldTextView> subjectTextView_;
    std::shared_ptr<ui::ImageView> unreadIndicator_;
    std::shared_ptr<ui::ImageView> flaggedImage_;
    std::shared_ptr<DynamicTypeLabel> mailTimeStampLabel_;
    std::shared_ptr<ui::ImageView> mailPriorityIndicator_;
    std::shared_ptr<DynamicTypeButton> showImagesButton_;
    std::shared_ptr<DynamicTypePromptAction> sMimeErrorView_;
    std::shared_ptr<IndeterminateProgressView> sMimeLoadingView_;
    std::shared_ptr<IndeterminateProgressView> fetchProgressView_;
    std::shared_ptr<BusyIndicatorButton> loadMessageButton_;
    std::shared_ptr<DocumentOverlayStatusView> tapAnyMessageView_;
    std::shared_ptr<MessageUpDownSelectorController> upDownSelector_;

    std::shared_ptr<ui::BarButtonItem> flagButton_;
    std::shared_ptr<ui::BarButtonItem> moveMessageButton_;
    std::shared_ptr<ui::BarButtonItem> trashButton_;
    std::shared_ptr<ui::BarButtonItem> replyButton_;
    std::shared_ptr<ui::BarButtonItem> composeButton_;

    std::unique_ptr<messagebody::MessageLoader> messageLoader_;
    std::shared_ptr<StoredMessageParts> parts_;
    std::shared_ptr<MessagePicturesConsent> consent_;
    std::shared_ptr<JavaScriptEventHandler> javaScriptEventHandler_;
    std::unique_ptr<fnd::OperationQueue> messageDownloadOperationQueue_;
    std::shared_ptr<CustomActionSheet> actionSheet_;
    std::shared_ptr<ui::PopoverController> certDetailsPopOverControlleriPad_;
    std::shared_ptr<ui::PopoverController> irmPolicyDetailsViewPopoveriPad_;
    std::weak_ptr<ui::ViewController> emlFileViewController_;
    std::unique_ptr<Observations> observations_;
    std::unique_ptr<TekuNotesMenu> bodyEditMenu_;
    std::unique_ptr<QObject> bodyPresses_;
};
