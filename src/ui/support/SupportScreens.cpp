/*
 * Builds three screens that create their main view on first use and keep it, so the accessors and
 * viewDidLoad can run in either order. Feedback goes from a prefilled text field, through a check
 * that the user has changed something, to a callback; sendFeedbackMailThroughOutbox turns such a
 * text into a saved message and queues its id. The two web screens make themselves the delegate
 * before they load a page, and adjust its text size when the load finishes. A shared_ptr must own
 * them, because they call shared_from_this while building the web view.
 */
#include "ui/support/SupportScreens.h"

#include "activesync/services/SendMailService.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "store/StoreStack.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/WebViewUtils.h"

#include <QtCore/QFile>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>

namespace {

constexpr double kFeedbackRowHeight = 240;
constexpr auto kFeedbackSubject = u"Feedback for Tovrin Teku Mail for iOS";
constexpr auto kPrivacyPolicyAddressKey = u"https://www.tovrin.com/about/legal/privacy/plain.html";
constexpr auto kDefaultFeedbackMailbox = u"mobile-feedback@tovrin.com";

} // namespace

namespace SettingsFeedback {

// Pairs each format key with its value first and does the formatting in one loop, so a new fact
// needs one more entry here and a string of that key in the bundle.
QString getCoreFeedbackMailBodyText() {
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    const auto info = [&](const char16_t* key) {
        return bundle.objectForInfoDictionaryKey(QString::fromUtf16(key)).toString();
    };
    // The formatter is handed a signed 64-bit count while the memory figures come in as unsigned,
    // hence the cast.
    const auto memory = [](std::uint64_t bytes) {
        return fnd::ByteCountFormatter::stringFromByteCount(static_cast<qint64>(bytes),
                                                            fnd::ByteCountFormatter::CountStyle::Memory);
    };
    // One line per fact, each text with one %@ for its value.
    const std::pair<const char16_t*, QString> lines[] = {
        {u"EmailBodyDeviceModel", fnd::Device::modelName()},
        {u"EmailBodyOSVersion", fnd::Device::systemVersion()},
        {u"EmailBodyApplicationVersion", info(fnd::kBundleShortVersionKey)},
        {u"EmailBodyApplicationBuild", info(fnd::kBundleVersionKey)},
        {u"EmailBodyApplicationMemory", memory(fnd::Device::applicationMemory())},
        {u"EmailBodyFreeMemory", memory(fnd::Device::availableMemory())},
        {u"EmailBodyTotalMemory", memory(fnd::Device::physicalMemory())},
    };
    QString text;
    for (const auto& line : lines) {
        // In English whatever the desktop's language: the help desk reads these.
        const QString format = bundle.localizedString(QString::fromUtf16(line.first), QString(), QString(),
                                                      QStringLiteral("en"));
        // The last line ends in a newline too, which is why feedbackTextView() trims the text
        // before keeping it for comparison.
        text += fnd::format(format, line.second) + u'\n';
    }
    return text;
}

// Reads the default at each call and caches nothing, so a changed setting counts for the next
// mail. A missing value and an empty one are treated alike: both give the built-in address.
QString feedbackMailboxAddress() {
    const QString configured = fnd::UserDefaults::standardUserDefaults()
                                   .stringForKey(QStringLiteral("VesquorFeedbackMailbox"))
                                   .value_or(QString());
    return configured.isEmpty() ? QString::fromUtf16(kDefaultFeedbackMailbox) : configured;
}

} // namespace SettingsFeedback

FeedbackTextView::FeedbackTextView()
    : ui::TextView(QRectF()) {
    placeholder_ = std::make_shared<ui::Label>();
    placeholder_->setTextColor(QColor(0x8e, 0x8e, 0x93));
    // The label lies over the editor, so it must not take input meant for the text below it.
    placeholder_->setUserInteractionEnabled(false);
    addSubview(placeholder_);
    // With this view as the connection's context object, Qt drops the connection when the view is
    // destroyed, so the lambda cannot run on a dead pointer.
    QObject::connect(editor(), &QPlainTextEdit::textChanged, this,
                     [this] { placeholder_->setHidden(!text().isEmpty()); });
}

// Sets the visibility here as well, because a new placeholder does not change the editor's text
// and so emits no textChanged. A field that was filled before this call, as the feedback field is,
// gets a hidden label.
void FeedbackTextView::setPlaceholder(const QString& placeholder) {
    placeholder_->setText(placeholder);
    placeholder_->setHidden(!text().isEmpty());
    setNeedsLayout();
}

void FeedbackTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    // Taken over at each layout, so the label follows a font set on the text view after
    // construction.
    placeholder_->setFont(font());
    // Leaves 9 points free on both sides: a view 300 wide gives a label 282 wide. The maximum
    // keeps the width at 0 for views narrower than 18, where the difference would be negative.
    placeholder_->setFrame(QRectF(9, 9, std::max(0.0, bounds().width() - 18), font().lineHeight() + 4));
}

FeedbackViewController::FeedbackViewController(std::shared_ptr<TKExchangeAccount> account,
                                               const SupportServices& services)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , account_(std::move(account))
    , services_(services) {}

// Creates the field once and records the prefilled facts with it. feedbackTextDevicePart_ is empty
// until this has run, so code that compares against it must call this first.
FeedbackTextView* FeedbackViewController::feedbackTextView() {
    if (!feedbackTextView_) {
        auto view = std::make_shared<FeedbackTextView>();
        view->setAccessibilityLabel(fnd::localized(u"Feedback"));
        view->setAccessibilityIdentifier(QStringLiteral("FeedbackTextView"));
        const QString device = SettingsFeedback::getCoreFeedbackMailBodyText();
        // Kept trimmed to match the comparison in onSendButtonPressed(). If the facts are
        // "A\nB\n", the field holds "\n\nA\nB\n" and this member "A\nB"; trimming the untouched
        // field gives "A\nB" again.
        feedbackTextDevicePart_ = device.trimmed();
        view->setText(QStringLiteral("\n\n%1").arg(device));
        view->setPlaceholder(fnd::localized(u"Enter your feedback here to send it to Tovrin."));
        view->setEditable(true);
        view->setBackgroundColor(Qt::transparent);
        view->setFont(FontDynamicType::scaledPointSizeForTypeCategory(
            FontUtils::helveticaNeueCaption1(), QString::fromUtf16(DynamicTypeCaption1)));
        view->setCornerRadius(10);
        view->editor()->document()->setDocumentMargin(5);
        // Puts the cursor on the first of the two empty lines, so typing starts above the facts
        // and not after them.
        view->editor()->moveCursor(QTextCursor::Start);
        view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        feedbackTextView_ = view;
    }
    return feedbackTextView_.get();
}

void FeedbackViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setAllowsSelection(false);
    setTitle(fnd::localized(u"Send Feedback"));
    // The button actions hold the screen weakly. A strong pointer would make a cycle, as the
    // screen owns the navigation item that holds the buttons; after the screen has gone, the
    // actions do nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto self = [weak] { return std::static_pointer_cast<FeedbackViewController>(weak.lock()); };
    auto send = ui::BarButtonItem::withTitle(fnd::localized(u"Send"), ui::BarButtonItemStyle::Plain,
                                             [self](ui::BarButtonItem&) {
                                                 if (auto screen = self())
                                                     screen->onSendButtonPressed();
                                             });
    send->setAccessibilityIdentifier(QStringLiteral("FeedbackSend"));
    navigationItem().setRightBarButtonItem(send);
    auto cancel =
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [self](ui::BarButtonItem&) {
            if (auto screen = self())
                screen->onCancelButtonPressed();
        });
    cancel->setAccessibilityIdentifier(QStringLiteral("FeedbackCancel"));
    navigationItem().setLeftBarButtonItem(cancel);
}

// Reloading asks again for the row's height and cell, and both are worked out from the current
// text size. What the user typed survives, because the field belongs to this controller and not to
// the cell.
void FeedbackViewController::scaleDynamicType() {
    tableView()->reloadData();
}

std::shared_ptr<ui::TableViewCell>
FeedbackViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // The section has a single row, so another index has no cell; heightForRowAtIndexPath gives
    // such a row no height either.
    if (indexPath.row != 0)
        return nullptr;
    const QString identifier = QStringLiteral("FeedbackCell");
    std::shared_ptr<ui::TableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    // Must come before feedbackTextView_ is used below: this call creates the field if nobody has
    // asked for it yet.
    FeedbackTextView* field = feedbackTextView();
    // Set again for each cell, since the font chosen at creation is out of date once the text size
    // has changed.
    field->setFont(FontDynamicType::scaledPointSizeForTypeCategory(FontUtils::helveticaNeueCaption1(),
                                                                   QString::fromUtf16(DynamicTypeCaption1)));
    field->setFrame(cell->contentView()->bounds());
    // The one field is put into whichever cell is handed out, with its text, cursor and
    // placeholder as they were.
    cell->contentView()->addSubview(feedbackTextView_);
    return cell;
}

std::optional<double> FeedbackViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                      const ui::IndexPath& indexPath) {
    if (indexPath.row != 0)
        return 0.0;
    // Scales the base height of 240 with the same font and text category as the field, so row and
    // text grow together.
    return FontDynamicType::fullScaleDefaultCellHeightForTypeCategoryDefaultCellHeight(
        FontUtils::helveticaNeueCaption1(), QString::fromUtf16(DynamicTypeCaption1), kFeedbackRowHeight);
}

void FeedbackViewController::onCancelButtonPressed() {
    dismissViewControllerAnimated(true);
}

// Closes the screen only after the callback has accepted the text; the two earlier exits leave the
// field as it is, so the user can go on from there.
void FeedbackViewController::onSendButtonPressed() {
    const QString text = feedbackTextView()->text();
    const QString trimmed = text.trimmed();
    // Both an emptied field and the untouched facts count as no feedback. A change to the facts
    // themselves, such as a deleted line, makes the texts differ and is sent.
    if (trimmed.isEmpty() || trimmed == feedbackTextDevicePart_) {
        AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(
            QString(), fnd::localized(u"Enter some feedback text"), fnd::localized(u"OK"));
        return;
    }
    // The tests run from left to right, so the callback is reached only with an account and a
    // callback present. It gets the text as typed, without trimming.
    if (!account_ || !services_.sendFeedback || !services_.sendFeedback(account_->objectID(), text)) {
        // Nothing was queued: the screen stays with the text, and the user is told.
        AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(
            fnd::localized(u"Cannot Send Feedback"),
            fnd::localized(u"Your feedback could not be saved. Try again later."), fnd::localized(u"OK"));
        return;
    }
    // Reported only for a mail that was accepted. A missing analytics hook, or one that answers
    // null, does not keep the screen from closing.
    if (const auto analytics = services_.analytics ? services_.analytics() : nullptr)
        analytics->sendSettingMailSendFeedbackEvent();
    dismissViewControllerAnimated(true);
}

// Works in a context of its own and is given the account's id instead of the object, so the
// account is fetched again here and the message, body and recipient are all created in the same
// context as it.
bool sendFeedbackMailThroughOutbox(SendMailService& outbox, const store::ManagedObjectID& accountId,
                                   const QString& text) {
    const store::ManagedObjectContextPtr context = ManagedObjectContextUtils::createContext();
    fnd::Error error;
    const auto account =
        std::dynamic_pointer_cast<TKExchangeAccount>(context->existingObjectWithID(accountId, &error));
    // Also reached when the id leads to an object that is not a TKExchangeAccount, as the cast
    // then gives null. In that case the logged error may carry no details.
    if (!account) {
        TVN_LOG(TVNLOG_ERROR,
                u"existingObjectWithId for objectId=%@ failed with Error message=%@, error.domain=%@ and "
                u"error.code=%ld",
                accountId.uriRepresentation(), error.localizedDescription(), error.domain(),
                static_cast<long>(error.code()));
        return false;
    }
    auto message = MessageItem::insertInManagedObjectContext(context);
    if (!message)
        return false;
    message->setExchangeAccount(account);
    message->setItemBody(BodyItem::createFromText(text, context));
    const QString mailbox = SettingsFeedback::feedbackMailboxAddress();
    message->setToRecipients({MessageEmailAddress::createWithEmailAddress(mailbox, mailbox, context)});
    message->setSubject(QString::fromUtf16(kFeedbackSubject));
    // The save comes before queueing, since the outbox is given only an id to find the message by.
    // On failure the function leaves here and the outbox hears nothing.
    if (const fnd::Status saved = context->save(); !saved) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to save the feedback mail - error.domain=%@, error.code=%ld",
                saved.error().domain(), static_cast<long>(saved.error().code()));
        return false;
    }
    outbox.queueMessageForDeliveryWithMessageId(message->objectID(), QString(), QString(), QString(), 0, 0,
                                                {}, 1, nullptr);
    // True means saved and queued. Whether the mail is delivered later is not known at this point.
    return true;
}

ui::WebEngineView* LegalNoticesViewController::licenseView() {
    if (!licenseView_) {
        // Asking for the view loads it, and its loading makes this web view first.
        const QSizeF size = view()->bounds().size();
        // Without this second look the outer call would go on and replace the web view that
        // viewDidLoad has just added to the screen, leaving licenseView_ pointing at one that is
        // not shown.
        if (licenseView_)
            return licenseView_.get();
        licenseView_ = std::make_shared<ui::WebEngineView>(QRectF(0, 0, size.width(), size.height()));
        licenseView_->setUserInteractionEnabled(true);
        licenseView_->setBackgroundColor(ColorUtils::AppBackgroundColor());
        licenseView_->setScalesPageToFit(true);
        licenseView_->setAccessibilityIdentifier(QStringLiteral("LegalNoticesWebView"));
        // Set before the page is loaded, so that didFinishLoad reaches this controller and can
        // apply the text size.
        licenseView_->setDelegate(std::static_pointer_cast<LegalNoticesViewController>(shared_from_this()));
        // Its lines break long words when its text grows (the page's HTML is used as it stands).
        licenseView_->setKeepsTextWithinWidth(true);
        // Stays empty when the file cannot be opened. The page is still built from it, so the user
        // sees a screen without notices and only the log tells why.
        QString text;
        QFile file(
            fnd::Bundle::mainBundle().pathForResource(QStringLiteral("LegalNotices"), QStringLiteral("txt")));
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
        else
            TVN_LOG(TVNLOG_ERROR, u"Failed to load legal notices with error.domain=%@ and erorr.code=%ld",
                    QStringLiteral("NSCocoaErrorDomain"), static_cast<long>(260));
        licenseView_->loadApplicationPage(WebViewUtils::htmlContentFromTextContent(text));
    }
    return licenseView_.get();
}

void LegalNoticesViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    // The accessor makes sure the web view exists; only after it may licenseView_ be used
    // directly, as the next lines do.
    licenseView()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    licenseView_->setFrame(view()->bounds());
    view()->addSubview(licenseView_);
}

// Going through the accessor means a change of text size may arrive before the web view exists: it
// is then created first.
void LegalNoticesViewController::scaleDynamicType() {
    WebViewUtils::scaleDynamicType(*licenseView());
}

void LegalNoticesViewController::didFinishLoad(ui::WebView& webView) {
    WebViewUtils::scaleDynamicType(webView);
}

// An address set beforehand is not empty and so wins over the localized one. The first lookup is
// kept, so didFailLoadWithError compares with the same string that was requested.
QString PrivacyPolicyViewController::privacyPolicyUrlString() {
    if (privacyPolicyUrlString_.isEmpty())
        privacyPolicyUrlString_ = fnd::localized(kPrivacyPolicyAddressKey);
    return privacyPolicyUrlString_;
}

// The spinner starts turning when it is created. The pointer is kept after removeLoadingView(), so
// a later call returns the same stopped spinner and does not start it again.
IndeterminateProgressView* PrivacyPolicyViewController::loadingView() {
    if (!loadingView_) {
        loadingView_ = std::make_shared<IndeterminateProgressView>(1);
        loadingView_->setAutoresizingMask(
            ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
            ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
        loadingView_->setAccessibilityIdentifier(QStringLiteral("PrivacyPolicyLoading"));
        loadingView_->startAnimating();
    }
    return loadingView_.get();
}

ui::WebEngineView* PrivacyPolicyViewController::policyView() {
    if (!policyView_) {
        // Asking for the view loads it, and its loading makes this web view first.
        const QRectF frame = view()->frame();
        // The nested call from viewDidLoad has already built, filled and shown the web view; going
        // on would make a second one and request the page twice.
        if (policyView_)
            return policyView_.get();
        policyView_ = std::make_shared<ui::WebEngineView>(frame);
        policyView_->setDelegate(std::static_pointer_cast<PrivacyPolicyViewController>(shared_from_this()));
        policyView_->setScalesPageToFit(true);
        policyView_->setBackgroundColor(ColorUtils::AppBackgroundColor());
        policyView_->setAccessibilityIdentifier(QStringLiteral("kPolicyWebViewIdentifier"));
        // The accessor creates the spinner, so it has to run before loadingView_ is added in the
        // next line.
        loadingView()->setCenter(policyView_->bounds().center());
        policyView_->addSubview(loadingView_);
        // Handed over before the request below, so they are in place when the connection is made.
        // The list is read only here, and a certificate added later has no effect.
        for (const QByteArray& der : trustedCertificates_)
            policyView_->trustServerCertificate(der);
        // The one page from the network: only its own HTTPS origin may load.
        if (const std::optional<fnd::Url> address = fnd::Url::fromString(privacyPolicyUrlString())) {
            // The origin has to be allowed before the request for it is made. If the address does
            // not parse, neither call happens.
            policyView_->allowNetworkOrigin(*address);
            policyView_->loadRequest(*address);
        }
    }
    return policyView_.get();
}

void PrivacyPolicyViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    policyView()->setFrame(view()->bounds());
    policyView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view()->addSubview(policyView_);
}

void PrivacyPolicyViewController::scaleDynamicType() {
    WebViewUtils::scaleDynamicType(*policyView());
}

// Asks the shared handler what to do with the address, lets it show a message where the action
// calls for one, and allows the navigation only for LoadHere. Any other action keeps the current
// page in place.
bool PrivacyPolicyViewController::shouldStartLoadWithRequest(ui::WebView&, const fnd::Url& url,
                                                             ui::WebViewNavigationType type) {
    const int action = WebViewRequestHandler::loadRequestActionForRequest(url, type);
    ViewControllerURLErrors::showOptionalFailureMessageForURL(*this, url, action, static_cast<int>(type));
    return action == WebViewRequestHandler::LoadHere;
}

// Can run twice for one page, first when the load starts and again if it then fails, so it must
// bear a spinner that is already stopped and removed.
void PrivacyPolicyViewController::removeLoadingView() {
    if (loadingView_) {
        loadingView_->stopAnimating();
        loadingView_->removeFromSuperview();
    }
}

void PrivacyPolicyViewController::didStartLoad(ui::WebView&) {
    removeLoadingView();
}

// Runs once the page is there, because both calls work on the loaded page. The scale set up here
// is what scaleDynamicType() adjusts later.
void PrivacyPolicyViewController::didFinishLoad(ui::WebView& webView) {
    WebViewUtils::initializeDynamicTypeScale(webView);
    WebViewUtils::webPageDisableLinkLongPress(webView);
}

void PrivacyPolicyViewController::didFailLoadWithError(ui::WebView&, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR,
            u"Failed to load privacy policy - error.domain=%@, error.code=%ld,error.description=%@",
            error.domain(), static_cast<long>(error.code()), error.localizedDescription());
    const QString failing = error.userInfo().value(QStringLiteral("NSErrorFailingURLStringKey")).toString();
    // Only a failure of the policy page itself raises the alert; one for another address is just
    // logged. So is a failure with code -999, even for the page's own address.
    if (failing == privacyPolicyUrlString() && error.code() != -999)
        AlertViewUtils::showAlertViewWithTitleMessage(
            fnd::localized(u"Cannot Load Privacy Policy. Try Again Later."), QString());
    // Needed here too, for a load that fails before didStartLoad has taken the spinner away.
    removeLoadingView();
}
