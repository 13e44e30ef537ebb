// The body page: the cleaned body through the outside-content page with the message view's style
// sheet; the pictures prompt; the page's delegate calls.
#include "logging/TvnLog.h"
#include "mail/AllowedInlineSender.h"
#include "mail/MessageEmailAddress.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Escaping.h"
#include "platform/ui/NavigationController.h"
#include "platform/webengine/RequestInterceptors.h"
#include "platform/webengine/WebEngineView.h"
#include "store/TKExchangeAccount.h"
#include "ui/messagebody/InlinePictures.h"
#include "ui/messagebody/StoredMessageParts.h"
#include "ui/messageview/MessageBodyPage.h"
#include "ui/messageview/MessagePicturesConsent.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewRules.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/JavaScriptEventHandler.h"
#include "ui/toolkit/WebViewUtils.h"

using namespace Qt::StringLiterals;
using messagebody::MessageLoader;

namespace {

// The page's text when there is no body to show as HTML: escaped, in one division.
QString textPage(const QString& text) {
    // Escaping comes before the line breaks are put in, so the tags added here stay markup. The
    // text "a<b", a newline and "c" becomes "a&lt;b<br>c"; in the other order the break itself
    // would be escaped and shown as text.
    return u"<div dir=\"auto\" class=\"PlainText\">"_s + fnd::htmlEscaped(text).replace(u'\n', u"<br>"_s) +
           u"</div>"_s;
}

} // namespace

// Starts one load of the body. The page is opened empty, the cleaner is started, and its results
// come back through streamBodyPage while it works and through showBodyPage at the end. The
// callbacks set here compare the generation they captured with loadGeneration_, so results of an
// older load are dropped.
void MessageViewController::loadBodyIntoWebView() {
    bodyLoadType_ = MessageBodyLoadTypeNone;
    remoteReferences_ = 0;
    // Counted up before the check for a message, so a call without a message also retires the load
    // before it. If load 4 is still running, this makes the number 5, and callbacks that hold 4
    // return without touching the page.
    const quint64 generation = ++loadGeneration_;
    if (!message_)
        return;
    if (message_->hasMessageContentExpired()) {
        // An expired message never reaches the cleaner. The legacy load type makes showBodyPage
        // load this page whole instead of ending a streamed one.
        showBodyPage(textPage(fnd::localized(u"IRM content expiry message")), std::nullopt,
                     MessageBodyLoadTypeLegacy);
        return;
    }
    // The loader is kept from one load to the next, and its option is chosen only when it is made.
    // Code that needs a fresh loader resets messageLoader_ before it loads the message again.
    if (!messageLoader_) {
        const bool lotus = account_ && account_->activeSyncServerType() == 1;
        messageLoader_ = std::make_unique<MessageLoader>(
            lotus ? MessageLoader::MessageLoaderOptionRemoveContentEditable : 0u);
    }
    // The controller owns the loader, so a strong pointer in the loader's callbacks could keep
    // both of them alive.
    std::weak_ptr<MessageViewController> weakSelf =
        std::static_pointer_cast<MessageViewController>(shared_from_this());
    // Set again for each load although the loader is kept: the callback carries this load's
    // generation, and one left from an earlier load would drop every new piece.
    messageLoader_->setCleanedSoFarCallback([weakSelf, generation](const messagebody::CleanedSoFar& cleaned) {
        auto self = weakSelf.lock();
        if (self && self->loadGeneration_ == generation)
            self->streamBodyPage(cleaned);
    });
    // The page's navigation starts with the pass, and the body streams to it as it is cleaned.
    ui::OutsideContent content;
    // Only the facts about the message are filled in now. The head and the HTML are not known yet;
    // they follow with continueOutsideContent or finishOutsideContent.
    content.messageKey = message_->objectID().uriRepresentation();
    if (from_)
        content.senderAddress = from_->emailAddress();
    content.parts = parts_;
    // These two fields tie the opened page to this load. A count of -1 means that nothing has been
    // sent, not even the head, while 0 means that the head went out with a body that was still
    // empty.
    streamedGeneration_ = generation;
    streamedBytes_ = -1;
    // The consent is handed over before the page begins, the order showBodyPage keeps too, so the
    // page does not start under the consent of an earlier message.
    bodyWebView()->setRemoteContentConsent(consent_);
    bodyWebView()->beginOutsideContent(std::move(content));
    // The background colour is asked for because the page's head needs it, and the count of remote
    // references because the pictures prompt is worked out from it.
    messageLoader_->startMessageLoadWithMessageItem(
        message_,
        MessageLoader::DocumentAttributeBodyBackgroundColor |
            MessageLoader::DocumentAttributeRemoteReferenceCount,
        [weakSelf, generation](const QString& innerHtml,
                               const std::optional<MessageLoader::DocumentAttributes>& attributes) {
            auto self = weakSelf.lock();
            if (self && self->loadGeneration_ == generation)
                self->showBodyPage(innerHtml, attributes, MessageBodyLoadTypeEnvelope);
        },
        [weakSelf, generation](const fnd::Error& error) {
            auto self = weakSelf.lock();
            if (!self || self->loadGeneration_ != generation)
                return;
            // A body the cleaner cannot read is shown as its text, never as it came.
            TVN_LOG(TVNLOG_WARNING,
                    u"The message body could not be cleaned; showing its text: domain=%@, code=%ld",
                    error.domain(), static_cast<long>(error.code()));
            const QString text =
                error.userInfo().value(messagebody::kMessageLoaderFallbackHtmlKey).toString();
            // The legacy type loads this page whole, replacing whatever had already streamed.
            // Without attributes the count of remote references is 0.
            self->showBodyPage(u"<div dir=\"auto\" class=\"PlainText\">"_s + text + u"</div>"_s, std::nullopt,
                               MessageBodyLoadTypeLegacy);
        });
}

// Sends the page what is new in the body. The cleaner hands over the whole body so far each time,
// so streamedBytes_ remembers how much has gone out. With 1000 bytes in the first call and 1600 in
// the second, the first sends the head and 1000 bytes, the second only the last 600.
void MessageViewController::streamBodyPage(const messagebody::CleanedSoFar& cleaned) {
    // The generations differ when the newest load opened no page of its own, as for an expired
    // message; there is then nothing to stream into.
    if (!message_ || streamedGeneration_ != loadGeneration_)
        return;
    if (streamedBytes_ >= 0) {
        // The smaller of the two numbers keeps the slice in range, since sliced() must not start
        // past the end. Should the body be shorter than what was sent, say 1500 after 1600, the
        // slice is empty.
        bodyWebView()->appendOutsideContent(
            cleaned.body.sliced(std::min(streamedBytes_, cleaned.body.size())));
        streamedBytes_ = cleaned.body.size();
        return;
    }
    // The head's colour as far as it is known; the whole page is loaded again at the end should
    // a later style sheet of the body change it.
    std::optional<MessageLoader::DocumentAttributes> attributes;
    // An unknown colour leaves the attributes unset, so the head is not built from an empty colour
    // value.
    if (!cleaned.backgroundColor.isEmpty())
        attributes = MessageLoader::DocumentAttributes{
            {MessageLoader::DocumentAttributeBodyBackgroundColor, cleaned.backgroundColor}};
    QByteArray start;
    start.reserve(cleaned.headStyles.size() + cleaned.body.size());
    start.append(cleaned.headStyles);
    start.append(cleaned.body);
    // Only the body is counted, because the number is an offset into cleaned.body. With 200 bytes
    // of styles and 1000 of body it must be 1000; 1200 would make the next call skip 200 bytes of
    // the message.
    streamedBytes_ = cleaned.body.size();
    bodyWebView()->continueOutsideContent(
        MessageBodyPage::headForMessagePage(WebViewUtils::currentTextSizeAdjust(), attributes), start);
}

// Each load that has something to show ends here: the cleaned body, the fallback text or the
// expiry notice. It records the load's results, hands the page over and then brings the prompt up
// to date.
void MessageViewController::showBodyPage(const QString& bodyHtml,
                                         const std::optional<MessageLoader::DocumentAttributes>& attributes,
                                         unsigned loadType) {
    if (!message_)
        return;
    bodyLoadType_ = loadType;
    // Set before the prompt is worked out below, which reads it. Pages without attributes count no
    // remote references.
    remoteReferences_ =
        attributes ? attributes->value(MessageLoader::DocumentAttributeRemoteReferenceCount).toLongLong() : 0;
    ui::OutsideContent content;
    content.html = bodyHtml;
    content.messageKey = message_->objectID().uriRepresentation();
    if (from_)
        content.senderAddress = from_->emailAddress();
    content.parts = parts_;
    // The head is built anew from the final attributes, as the one sent while streaming knew only
    // the colour found by then.
    content.head = MessageBodyPage::headForMessagePage(WebViewUtils::currentTextSizeAdjust(), attributes);
    bodyWebView()->setRemoteContentConsent(consent_);
    // The cleaned body that streamed to the page ends its document; any other page loads whole.
    if (loadType == MessageBodyLoadTypeEnvelope && streamedGeneration_ == loadGeneration_)
        bodyWebView()->finishOutsideContent(std::move(content));
    else
        bodyWebView()->loadOutsideContent(std::move(content));
    // The remote references are known now: the prompt may change.
    initializeShowImagesPrompt();
    // A preview does not mark the message as read. Otherwise the marking is queued, so it runs
    // after this method has returned.
    if (!previewMode_) {
        fnd::DispatchQueue::main()->async(
            ui::weakAction(this, &MessageViewController::markCurrentMessageRead));
    }
}

// ---- Pictures ----

void MessageViewController::initializeShowImagesPrompt() {
    // The result is not used; the call comes first because showImagesButton_ is used directly from
    // here on.
    headerView();
    // Remembered so that a new layout is asked for only when the button appears or disappears, not
    // when just its title changes.
    const bool wasHidden = showImagesButton_->isHidden();
    showImagesPromptMode_ = ShowImagesPromptHidden;
    qsizetype pending = 0;
    if (message_ && message_->isAlive()) {
        const InlinePictureFacts facts = InlinePictureFacts::forMessage(*message_, context_);
        // While a body is loading, remoteReferences_ is 0, so remote pictures enter the count only
        // once showBodyPage has stored theirs.
        pending = MessageViewRules::pendingPictureCount(facts, message_->nonDownloadedInlineImageCount(),
                                                        remoteReferences_);
        showImagesPromptMode_ = MessageViewRules::showImagesPromptMode(facts, pending);
    }
    showImagesButton_->setHidden(showImagesPromptMode_ == ShowImagesPromptHidden);
    ButtonUtils::setDefaultTitle(*showImagesButton_,
                                 MessageViewRules::showImagesPromptTitle(showImagesPromptMode_, pending));
    if (showImagesButton_->isHidden() != wasHidden && isViewLoaded())
        view()->setNeedsLayout();
}

void MessageViewController::onShowImagesButtonTapped() {
    if (!message_)
        return;
    // The tap acts on the mode stored by the last initializeShowImagesPrompt, which is the one the
    // button's title was made from.
    switch (showImagesPromptMode_) {
    case ShowImagesPromptShowPictures:
        // Asked before the message is put on the allowed list, so a refusal by policy leaves the
        // list and the page as they were.
        if (account_ && !account_->allowedToDownloadAttachments()) {
            ViewControllerAlertController::
                presentAttachmentDownloadFailedDeniedByCompanyPolicyAlertController(*this);
            return;
        }
        // The message has to be on the list before the reload, because the page then asks again
        // for the parts that were held back.
        MessageItemAllowedInlineLoadList::addMessageObjectID(message_->objectID());
        loadAllInlineImages();
        initializeShowImagesPrompt();
        view()->setNeedsLayout();
        break;
    case ShowImagesPromptAlwaysFromSender:
        if (from_ && account_ && services_.changes) {
            if (const auto done =
                    services_.changes->allowPicturesFromSender(from_->emailAddress(), *message_);
                !done) {
                // Returning here leaves the consent and the prompt unchanged, so the user can tap
                // the button again.
                MessageViewServices::changeFailedAlert(*this, done.error());
                return;
            }
        }
        // The sender has been stored by now, so the consent is judged again with the new state.
        // Unlike the case above, the page is not reloaded here.
        if (consent_)
            consent_->invalidate();
        initializeShowImagesPrompt();
        view()->setNeedsLayout();
        break;
    default:
        break;
    }
}

// Switching the setting on acts like a tap on the button, with the same policy check, but only
// while the prompt offers to show pictures. Switching it off does nothing here.
void MessageViewController::onSettingRequiringInlineImageLoadDidChangeToValue(bool value) {
    if (value && showImagesPromptMode_ == ShowImagesPromptShowPictures)
        onShowImagesButtonTapped();
}

void MessageViewController::loadAllInlineImages() {
    // Invalidated before the reload, so the page that comes again is not judged by the earlier
    // answer.
    if (consent_)
        consent_->invalidate();
    // The page comes again: its policy now lets the remote content in, and the parts that were
    // held back are asked for again (and downloaded) with the message allowed.
    bodyWebView()->reloadOutsideContent();
}

// ---- The page's delegate ----

bool MessageViewController::shouldStartLoadWithRequest(ui::WebView&, const fnd::Url& url,
                                                       ui::WebViewNavigationType type) {
    // Anything but a tapped link may load only with the scheme of the outside document. An address
    // without a scheme compares as an empty string.
    if (type != ui::WebViewNavigationType::LinkClicked)
        return url.scheme().value_or(QString()).toLower() == ui::RequestInterceptors::outsideDocumentScheme();
    // A tapped link of the body: its rules decide; nothing loads in the message page itself.
    const auto treatment = DetectedTextActions::treatmentForUrl(url);
    if (treatment == DetectedTextActions::Treatment::Never)
        return false;
    if (treatment == DetectedTextActions::Treatment::AskFirst) {
        // There may be no sheet for the link, and then the tap has no effect. The sheet gets no
        // bar button, so showActionSheet shows it in the view.
        if (const auto sheet = DetectedTextActions::actionSheetForContentLink(
                url, url.absoluteString(), sharedAs<CustomActionSheetMessageComposeProtocol>()))
            showActionSheet(sheet, nullptr);
        return false;
    }
    // The link is handled outside the page. The returned action only decides whether the user sees
    // a failure message, and the page's own navigation is refused in either case.
    const int action = WebViewRequestHandler::loadRequestActionForRequest(url, type);
    ViewControllerURLErrors::showOptionalFailureMessageForURL(
        *this, url, action, ViewControllerURLErrors::kNavigationTypeLinkClicked);
    return false;
}

void MessageViewController::didFinishLoad(ui::WebView& webView) {
    // A call from another web view, or one that arrives after the message was taken away, must not
    // change this screen.
    if (&webView != bodyWebView_.get() || !message_)
        return;
    // The message view's functions, in the application's world, then the calls every page gets.
    QString script = MessageBodyPage::javaScriptForMessageView();
    // The calls below use functions that this script defines, so without the script they are left
    // out. They are appended after it and run in the same evaluation.
    if (!script.isEmpty()) {
        script += u"\nfixupEmptyHrefAnchors();"_s;
        // The number is filled into this short literal before it is appended, so a percent sign
        // inside the script itself is never taken for a placeholder.
        script += u"\ninsertDynamicTypeCSSWebkitFontSizeAdjustToPercentage(%1);"_s.arg(
            WebViewUtils::currentTextSizeAdjust());
        if (message_->isInDraftsFolder())
            script += u"\nsetBodyDirectionAuto();"_s;
        webView.evaluateJavaScript(script, {});
    }
    const bool buttonShown = MessageViewRules::showsLoadCompleteMessageButton(*message_);
    observeContentSizeOnce_ = buttonShown;
    loadMessageButton()->setHidden(!buttonShown);
    if (buttonShown) {
        // The title is set before the layout, so the button is placed with the text it will show.
        ButtonUtils::setDefaultTitle(*loadMessageButton_, loadCompleteMessageButtonTitle());
        layoutLoadMessageButton();
    }
    view()->setNeedsLayout();
}

// A failed load is only logged; the load type and the pictures prompt keep their values.
void MessageViewController::didFailLoadWithError(ui::WebView&, const fnd::Error& error) {
    TVN_LOG(TVNLOG_WARNING, u"The message page did not load: domain=%@, code=%ld", error.domain(),
            static_cast<long>(error.code()));
}

// On the pad, a tap on the body of a draft or a waiting outbox message opens it for editing. Other
// messages, and the phone, ignore the tap.
void MessageViewController::onWebViewTapped() {
    if (!isPad() || !message_)
        return;
    const bool drafts = message_->isInDraftsFolder();
    const bool outbox = message_->isInOutboxFolder();
    if (!drafts && !outbox)
        return;
    // A message the outbox is sending now stays as it is.
    if (outbox && message_->outboxState() == 2)
        return;
    if (!services_.composeWithMessage)
        return;
    // Only a draft gets a callback: once it is saved, the message on screen is loaded again to
    // show the new text. For an outbox message the function stays empty.
    std::function<void()> saved;
    if (drafts) {
        saved = ui::weakAction(this, [](MessageViewController& self) {
            TVN_LOG(TVNLOG_INFO, u"Draft was saved");
            self.loadMessage();
        });
    }
    presentNewMessageViewController(services_.composeWithMessage(message_, context_, std::move(saved)));
}
