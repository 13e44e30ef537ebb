/*
 * Takes a URL handed to the application and turns it into a mail being composed, or into an alert
 * when that fails. process() picks a route by scheme: a local file is copied into the mail
 * attachments and offered to a message picker, a mail link is parsed at once, and pasteboard
 * messages and notes packages are built elsewhere and looked up again by object id in context_.
 * File copies and notes packages run on a worker queue and come back on the main queue, holding
 * the handler only weakly. The shell's functions do the presenting, and the routes finish in
 * endWorkflow, which reports to the delegate once. url_ changes its meaning on the file route: it
 * first names the sender's file and later the application's own copy.
 */
#include "app/openurl/OpenURLHandler.h"

#include "app/openurl/HandedOverFile.h"
#include "app/shell/ShellServices.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/TvnMailUrlParser.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OutsideText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "telemetry/notes/Pasteboard.h"
#include "telemetry/notes/TNNotesSharingPackage.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/StatusViews.h"
#include "util/StringUtils.h"
#include "util/URLUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace Qt::StringLiterals;

// The handler must be owned by a shared_ptr, as it is here: endWorkflow calls shared_from_this and
// the queued blocks call weak_from_this.
std::shared_ptr<OpenURLHandler> OpenURLHandler::create(fnd::Url url, QString sourceApplicationBundleId,
                                                       QString accountId,
                                                       std::weak_ptr<OpenUrlHandlerDelegate> delegate,
                                                       store::ManagedObjectContextPtr managedObjectContext,
                                                       std::shared_ptr<const ShellServices> shell) {
    std::shared_ptr<OpenURLHandler> handler(new OpenURLHandler);
    // An absent shell becomes an empty ShellServices, so shell_ is never null and the other
    // methods test only the single function they are about to call.
    handler->shell_ = shell ? std::move(shell) : std::make_shared<const ShellServices>();
    handler->url_ = std::move(url);
    handler->sourceApplicationBundleId_ = std::move(sourceApplicationBundleId);
    handler->accountId_ = std::move(accountId);
    handler->delegate_ = std::move(delegate);
    handler->context_ = std::move(managedObjectContext);
    return handler;
}

// A user default overrides the built-in id. An entry that is present but empty counts as not set,
// so the comparison in process() does not run against an empty id from the defaults.
QString OpenURLHandler::managementAppBundleId() {
    const auto configured =
        fnd::UserDefaults::standardUserDefaults().stringForKey(QString::fromUtf16(kManagementAppBundleIdKey));
    return configured && !configured->isEmpty() ? *configured
                                                : QString::fromUtf16(kDefaultManagementAppBundleId);
}

// The shell's own alert function wins when it is set, and the alert is logged here before it is
// shown; otherwise AlertViewUtils shows it.
void OpenURLHandler::showShellAlert(const QString& title, const QString& message) {
    if (const auto& show = shell_->showAlert) {
        logUserAlert(title, message);
        show(title, message);
        return;
    }
    AlertViewUtils::showAlertViewWithTitleMessage(title, message);
}

void OpenURLHandler::showAttachmentNotProcessedError() {
    showShellAlert(fnd::localized(u"Unable to attach file."_s), QString());
}

void OpenURLHandler::endWorkflow() {
    // Several paths can reach this method for one hand-over, for example a picker callback that
    // comes after a cancel. The flag is set before the delegate is called, so a call made from
    // within the delegate returns here too.
    if (ended_)
        return;
    ended_ = true;
    // Releases the parser that processTvnMailToExSchemeOverrideZUL stored. Code that still needs
    // the parser's return URLs has to read them before it calls endWorkflow.
    parser_.reset();
    if (auto delegate = delegate_.lock())
        delegate->didCompleteOpenUrlWorkflowWithHandler(shared_from_this());
}

// A handler without a URL has an empty scheme and falls through to the last branch, which just
// ends the workflow.
void OpenURLHandler::process() {
    const QString scheme = url_ ? url_->scheme().value_or(QString()) : QString();
    if (scheme == u"file") {
        TVN_LOG(TVNLOG_INFO, u"Processing URL as file:// ");
        processAsFileAttachment();
    } else if (scheme == u"tvninternalmail") {
        TVN_LOG(TVNLOG_INFO, u"Processing URL as tvninternalmail://");
        processTvnInternalMailUrl();
    } else if (scheme == u"tvnmail") {
        TVN_LOG(TVNLOG_INFO, u"Processing URL as tvnmailto://");
        processAsTvnMailToUrl();
        // processAsTvnMailToUrl works synchronously and returns early on its failures without
        // ending anything, so the end is reported here for all its outcomes. The other routes may
        // still be waiting for a callback when they return, and so end the workflow themselves.
        endWorkflow();
    } else if ((scheme == u"tvnmailex" || scheme == u"tvnmailex2") && !sourceApplicationBundleId_.isEmpty() &&
               sourceApplicationBundleId_ == managementAppBundleId()) {
        // This branch has to stand before the general one for the same two schemes, or the
        // management application would never get the override. An empty source id goes to the
        // general branch.
        TVN_LOG(TVNLOG_INFO, u"Processing URL as tvnmailtoex:// from Teku Home");
        processTvnMailToExSchemeOverrideZUL(true);
    } else if (scheme == u"tvnmailex" || scheme == u"tvnmailex2") {
        TVN_LOG(TVNLOG_INFO, u"Processing URL as tvnmailtoex://");
        processTvnMailToExSchemeOverrideZUL(false);
    } else {
        endWorkflow();
    }
}

// ---- Files ----

void OpenURLHandler::failFileHandOver() {
    showAttachmentNotProcessedError();
    endWorkflow();
}

void OpenURLHandler::processAsFileAttachment() {
    const QString path = url_->path();
    displayName_ = QFileInfo(path).fileName();
    // The same bound serves the check at opening and the copy. With a policy of 5000000, a file of
    // exactly 5000000 bytes passes and one of 5000001 is refused as TooLarge.
    const qint64 maxBytes =
        HandedOverFile::maxBytesFor(TKExchangeAccount::findWithAccountId(accountId_, context_));
    // Checked by the descriptor the path opens as (see HandedOverFile.h), before anything is read.
    auto opened = std::make_shared<HandedOverFile::Opened>(HandedOverFile::open(path, maxBytes));
    if (opened->refusal() == HandedOverFile::Refusal::NotAFile) {
        TVN_LOG(TVNLOG_ERROR,
                u"attributesOfItemAtPath failed for path %@ with erorr.domain=%@ and error.code=%ld", path,
                QString::fromUtf16(fnd::kCocoaErrorDomain), 260L);
        failFileHandOver();
        return;
    }
    if (opened->refusal() != HandedOverFile::Refusal::None) {
        refuseFileHandOver(opened->refusal(), maxBytes);
        return;
    }
    // Two forms of one path: the worker writes to the absolute one, and the attachment row is made
    // from the relative one.
    QString absolute;
    const QString relative = FileManagerAttachments::createMailAttachmentFileWithBaseName(
        StringUtils::obfuscatedFileName(displayName_), &absolute,
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryInboundAttachment));
    if (relative.isEmpty()) {
        url_.reset();
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to get obfuscated URL for file - not showing the select message view controller");
        failFileHandOver();
        return;
    }
    // The copy runs on a worker; the main loop turns meanwhile, and a busy overlay shows when it takes
    // a moment. Its outcome comes back on the main queue.
    std::weak_ptr<OpenURLHandler> weak = weak_from_this();
    // The block uses its captures and never the handler's members, which belong to the main queue.
    // The bytes are read from the descriptor checked above, so replacing the file at the path in
    // the meantime does not change what is copied.
    fnd::DispatchQueue::global()->async([weak, opened, absolute, relative, maxBytes] {
        const HandedOverFile::Copied copied = HandedOverFile::copy(*opened, absolute, maxBytes);
        fnd::DispatchQueue::main()->async([weak, copied, absolute, relative, maxBytes] {
            const auto self = weak.lock();
            // With the handler gone nobody will make a row for the copy or cancel it, so the file
            // is removed here. After a refused copy the target has already been removed.
            if (!self) {
                (void)fnd::FileManager::removeItem(absolute);
                return;
            }
            self->fileCopied(copied, absolute, relative, maxBytes);
        });
    });
    // The item is kept so that fileCopied can cancel it; without that, an overlay could appear
    // after the copy was done and stay on the window.
    busyItem_ = fnd::DispatchQueue::main()->asyncAfter(kBusyOverlayDelay, [weak] {
        if (const auto self = weak.lock())
            self->showBusyOverlay();
    });
}

// Runs on the main queue when the worker is done.
void OpenURLHandler::fileCopied(const HandedOverFile::Copied& copied, const QString& absolute,
                                const QString& relative, qint64 maxBytes) {
    // Both steps are needed: the cancel covers a copy that ended before the delay ran out, the
    // hide covers one that ended after the overlay was shown.
    busyItem_.cancel();
    hideBusyOverlay();
    if (copied.refusal != HandedOverFile::Refusal::None) {
        url_.reset();
        refuseFileHandOver(copied.refusal, maxBytes);
        return;
    }
    // The number of bytes really copied, not the size found at opening: a file that grew from 1000
    // to 1200 bytes while it was read, within the bound, counts as 1200.
    attachmentSize_ = quint64(copied.size);
    // The hash is kept on a shared-devices installation, where the outbox checks it before sending.
    if (ZulManager::isSharedDevicesInstallation())
        attachmentSha256_ = copied.sha256;
    // From here on url_ names the application's copy. didCancelMessageSelection deletes the file
    // url_ points to, so this must be set before the picker is presented, or a cancel would delete
    // the sender's file.
    url_ = fnd::Url::fromFilePath(absolute);
    relativeFilePath_ = relative;
    presentSelectMessageViewController();
}

// There is no file to clean up here: a refusal at opening comes before a target is made, and
// HandedOverFile::copy removes its target when it refuses.
void OpenURLHandler::refuseFileHandOver(HandedOverFile::Refusal refusal, qint64 maxBytes) {
    const QString why = HandedOverFile::reason(refusal, displayName_, maxBytes);
    TVN_LOG(TVNLOG_ERROR, u"A file handed over was refused: %@", why);
    showShellAlert(fnd::localized(u"Unable to attach file."_s), why);
    endWorkflow();
}

void OpenURLHandler::showBusyOverlay() {
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    // Without a key window there is nothing to cover, and the copy goes on without an overlay. An
    // overlay already shown is kept rather than stacked.
    if (!window || busy_)
        return;
    busy_ = std::make_shared<StatusView>(window->bounds());
    window->addSubview(busy_);
    busy_->showBusyWithProgressText(
        fnd::localized(u"Attaching %1\u2026"_s)
            .arg(QChar(0x201C) + fnd::isolatedOutsideText(displayName_) + QChar(0x201D)));
}

void OpenURLHandler::hideBusyOverlay() {
    if (busy_)
        busy_->removeFromSuperview();
    busy_.reset();
}

void OpenURLHandler::presentSelectMessageViewController() {
    // The row is made once and kept in pickerAttachment_, so a second call presents the same
    // attachment instead of inserting another.
    if (!pickerAttachment_) {
        pickerAttachment_ =
            FileAttachment::createWithRelativeFilePath(relativeFilePath_, displayName_, context_);
        if (pickerAttachment_) {
            // Set only when fileCopied kept a hash, which it does on a shared-devices
            // installation; elsewhere the row gets none from here.
            if (attachmentSha256_)
                pickerAttachment_->setSha256(*attachmentSha256_);
            pickerAttachment_->setExchangeAccount(TKExchangeAccount::findWithAccountId(accountId_, context_));
        }
    }
    if (!pickerAttachment_) {
        // The cancel path is reused for its clean-up: there is no row to delete, but the copy url_
        // names is removed and the workflow ends.
        didCancelMessageSelection();
        showAttachmentNotProcessedError();
        return;
    }
    // The shell may keep the callbacks longer than the handler lives. They hold it weakly, do
    // nothing once it is gone, and read pickerAttachment_ when called rather than when made.
    std::weak_ptr<OpenURLHandler> weak = weak_from_this();
    ShellServices::MessagePickerCallbacks callbacks;
    callbacks.newMessage = [weak] {
        if (auto self = weak.lock())
            self->didSelectNewMessageForAttachments({self->pickerAttachment_});
    };
    callbacks.existingMessage = [weak](const std::shared_ptr<MessageItem>& message) {
        if (auto self = weak.lock())
            self->didSelectExistingMessage(message, {self->pickerAttachment_});
    };
    callbacks.cancelled = [weak] {
        if (auto self = weak.lock())
            self->didCancelMessageSelection();
    };
    // A shell without a picker goes straight to a new message, as if the user had chosen that.
    if (const auto& picker = shell_->presentSelectMessage)
        picker(accountId_, pickerAttachment_, std::move(callbacks));
    else
        callbacks.newMessage();
}

void OpenURLHandler::didSelectNewMessageForAttachments(
    const std::vector<std::shared_ptr<FileAttachment>>& attachments) {
    // The message is inserted into context_, the context the attachment row was made in, so the
    // two can be linked. Nothing is saved here.
    auto message = MessageItem::insertInManagedObjectContext(context_);
    if (!message) {
        endWorkflow();
        return;
    }
    message->setExchangeAccount(TKExchangeAccount::findWithAccountId(accountId_, context_));
    for (const auto& attachment : attachments)
        if (attachment)
            message->addFileAttachmentsObject(attachment);
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%1" is left as it is. "Plan.pdf" gives "Emailing: Plan.pdf", with the first word localized.
    if (!displayName_.isEmpty())
        message->setSubject(
            u"%1: %2"_s.arg(fnd::localized(u"Emailing"_s), HeaderText::stripControlCharacters(displayName_)));
    presentComposeMessage(message, {}, std::nullopt, std::nullopt);
    endWorkflow();
}

void OpenURLHandler::didSelectExistingMessage(
    const std::shared_ptr<MessageItem>& message,
    const std::vector<std::shared_ptr<FileAttachment>>& attachments) {
    if (const auto& reply = shell_->presentReplyAllToMessage)
        reply(message, attachments, std::nullopt, std::nullopt);
    endWorkflow();
}

void OpenURLHandler::didCancelMessageSelection() {
    // The copy and its row go; the sender's own file was never touched.
    if (pickerAttachment_ && context_) {
        // Resetting the pointer after the deletion keeps a later callback from using or deleting
        // the same row again.
        context_->deleteObject(pickerAttachment_);
        pickerAttachment_.reset();
    }
    if (url_ && url_->isFileUrl()) {
        // The path is copied out because the workflow ends below while the removal is still
        // queued; the block needs nothing from the handler.
        const QString path = url_->path();
        fnd::DispatchQueue::global()->async([path] {
            // A file that is already gone is the wanted result, so it returns without a warning.
            if (!QFileInfo::exists(path))
                return;
            if (const fnd::Status removed = fnd::FileManager::removeItem(path); !removed)
                TVN_LOG(
                    TVNLOG_WARNING,
                    u"removeItemAtURL failed for URL %@ with error.description=%@ and error.domain=%@ and "
                    u"error.code=%ld",
                    path, removed.error().localizedDescription(), removed.error().domain(),
                    static_cast<long>(removed.error().code()));
        });
    }
    endWorkflow();
}

// ---- Compose ----

void OpenURLHandler::presentComposeMessage(
    const std::shared_ptr<MessageItem>& message,
    const std::vector<std::shared_ptr<FileAttachment>>& additionalAttachments,
    const std::optional<fnd::Url>& sendReturnUrl, const std::optional<fnd::Url>& cancelReturnUrl) {
    // Does nothing when the shell sets no compose function; callers go on to end the workflow
    // either way.
    if (const auto& compose = shell_->presentComposeMessage)
        compose(message, additionalAttachments, sendReturnUrl, cancelReturnUrl);
}

// ---- Mail links ----

void OpenURLHandler::processAsTvnMailToUrl() {
    // This host is left wholly to the shell: the link is not parsed and no message is made here.
    if (url_->host().value_or(QString()) == u"attachFiles") {
        if (const auto& ombrel = shell_->invokeOmbrelDelegateForUrl)
            ombrel(*url_);
        return;
    }
    auto parser = TvnMailUrlParser::parserWithUrl(*url_);
    if (!parser)
        return;
    const auto account = TKExchangeAccount::findWithAccountId(accountId_, context_);
    if (!account) {
        TVN_LOG(TVNLOG_ERROR, u"Could not get account with accountId=%@", accountId_);
        return;
    }
    const auto message = parser->messageItemForExchangeAccount(account, context_);
    if (!message) {
        TVN_LOG(TVNLOG_ERROR, u"parser.messageItemForExchangeAccount failed");
        return;
    }
    // The link carries a single return URL, which serves both for sending and for cancelling.
    presentComposeMessage(message, {}, parser->returnUrl(), parser->returnUrl());
}

// ---- Pasteboard messages ----

void OpenURLHandler::processTvnMailToExSchemeOverrideZUL(bool overrideZUL) {
    const auto query = URLUtils::queryParameterDictionary(*url_);
    const QString name = query.value(u"pasteboardname"_s);
    // An item name counts only with tvnmailex2. A tvnmailex link that carries pasteboarditemname
    // is handled as if it had none.
    std::optional<QString> itemName;
    if (url_->scheme() == u"tvnmailex2"_s && query.contains(u"pasteboarditemname"_s))
        itemName = query.value(u"pasteboarditemname"_s);
    if (name.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"No pasteboard name was given. URL=%@", url_->absoluteString());
        endWorkflow();
        return;
    }
    // Stored before parsing begins, so the parser stays alive until endWorkflow. It answers
    // through one of the two onPasteboardReader methods below, and both end the workflow.
    parser_ = TekuMailPasteboardMessageParser::create(
        name, itemName, accountId_,
        ZulManager::allowAttachmentFromSourceApplicationWithBundleId(sourceApplicationBundleId_),
        std::static_pointer_cast<TekuMailPasteboardMessageParserDelegate>(shared_from_this()), overrideZUL);
    parser_->beginParsing();
}

void OpenURLHandler::onPasteboardReaderCompletedProcessing(
    const std::shared_ptr<TekuMailPasteboardMessageParser>& parser,
    const store::ManagedObjectID& messageItemObjectId) {
    fnd::Error error;
    // The parser hands over an object id, not the message, so the message is looked up in this
    // handler's context. A failed lookup is logged and the workflow still ends.
    const auto message =
        std::dynamic_pointer_cast<MessageItem>(context_->existingObjectWithID(messageItemObjectId, &error));
    if (!message) {
        TVN_LOG(TVNLOG_ERROR, u"Couldn't extract messageItem in success delegate , error - %@ ",
                error.localizedDescription());
    } else if (url_->host().value_or(QString()) == u"exportsettings") {
        // Exporting settings takes only the return URL for sending, whereas composing takes the
        // one for cancelling too.
        if (const auto& exportSettings = shell_->exportSettingsUsingPopulatedMessageItem)
            exportSettings(message, parser->sendReturnURL());
    } else {
        presentComposeMessage(message, {}, parser->sendReturnURL(), parser->cancelReturnURL());
    }
    endWorkflow();
}

void OpenURLHandler::onPasteboardReaderCompletedWithError(
    const std::shared_ptr<TekuMailPasteboardMessageParser>&, const fnd::Error&) {
    endWorkflow();
}

// ---- Notes packages ----

void OpenURLHandler::processTvnInternalMailUrl() {
    // The pasteboard's name is the fragment: a link ending in "#board1" reads the pasteboard
    // "board1".
    const QString name = url_->fragment().value_or(QString());
    const auto pasteboard = TekuMailPasteboardMessageParser::existingPasteboardWithName(name);
    if (!pasteboard) {
        TVN_LOG(TVNLOG_ERROR,
                u"UIPasteboard pasteboardWithName:create: failed opening UIPasteboard with name %@", name);
        endWorkflow();
        return;
    }
    const auto data = pasteboard->dataForPasteboardType(QString::fromUtf16(kNotesPackageType));
    // The package is decoded into memory before the named pasteboard is deleted on the next line.
    // The deletion comes before the check of the result, so an unreadable package does not stay
    // behind either.
    auto package = data ? TNNotesSharingPackage::buildSharingPackageObjectFromData(*data) : std::nullopt;
    (void)fnd::FileManager::removeItem(QDir(Pasteboard::namedPasteboardsRoot()).filePath(name));
    if (!package) {
        TVN_LOG(TVNLOG_ERROR,
                u"TNNotesSharingPackage buildSharingPackageObjectFromData failed to return data");
        showShellAlert(fnd::localized(u"Teku Mail"_s), fnd::localized(u"No Data passed"_s));
        endWorkflow();
        return;
    }
    // Decided here and passed by value, like the account id, so that the worker does not read the
    // handler's members.
    const bool allowAttachments =
        ZulManager::allowAttachmentFromSourceApplicationWithBundleId(sourceApplicationBundleId_);
    const QString accountId = accountId_;
    std::weak_ptr<OpenURLHandler> weak = weak_from_this();
    fnd::DispatchQueue::global()->async([weak, package = std::move(*package), accountId, allowAttachments] {
        // The worker builds and saves the message in a context of its own, leaving context_ to the
        // main queue.
        const auto worker = ManagedObjectContextUtils::createContext();
        const auto message =
            messageItemFromTekuNotesSharingPackage(package, accountId, worker, allowAttachments);
        // A message that could not be made is turned into an error, so both failures take the same
        // logged path below.
        fnd::Status saved = message ? worker->save() : fnd::Status(fnd::Error(u"com.vesquor.openurl"_s, 1));
        // Filled only after a successful save. The main queue therefore never looks up a message
        // that was not stored, and an empty id means just ending the workflow.
        std::optional<store::ManagedObjectID> id;
        if (!saved)
            TVN_LOG(
                TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().userInfo(), saved.error().domain(), static_cast<long>(saved.error().code()));
        else
            id = message->objectID();
        const QString returnUrl = package.returnURL;
        fnd::DispatchQueue::main()->async([weak, id, returnUrl] {
            auto self = weak.lock();
            if (!self)
                return;
            if (id) {
                fnd::Error error;
                // The worker's object stays with its own context; only its id crosses over, and
                // the same message is fetched again in context_ for the compose view.
                const auto found =
                    std::dynamic_pointer_cast<MessageItem>(self->context_->existingObjectWithID(*id, &error));
                if (!found) {
                    TVN_LOG(TVNLOG_ERROR,
                            u"existingObjectWithId for objectId=%@ failed with Error message=%@, "
                            u"error.domain=%@ and "
                            u"error.code=%ld",
                            id->uriRepresentation(), error.localizedDescription(), error.domain(),
                            static_cast<long>(error.code()));
                } else {
                    const auto back = fnd::Url::fromString(returnUrl);
                    self->presentComposeMessage(found, {}, back, back);
                }
            }
            self->endWorkflow();
        });
    });
}

std::shared_ptr<MessageItem> OpenURLHandler::messageItemFromTekuNotesSharingPackage(
    const TNNotesSharingPackage& package, const QString& accountId,
    const store::ManagedObjectContextPtr& context, bool allowAttachments) {
    auto message = MessageItem::insertInManagedObjectContext(context);
    if (!message)
        return nullptr;
    // Looked up in the context passed in, because the message it is linked to lives there and not
    // in the handler's context.
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    message->setExchangeAccount(account);
    message->setSubject(HeaderText::stripControlCharacters(package.subject));
    if (allowAttachments && package.attachmentArray) {
        const auto protection =
            DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryInboundAttachment);
        for (const TNAttachMentObject& object : *package.attachmentArray) {
            // Keeps only the last path component: "notes/img/logo.png" becomes "logo.png".
            const QString name = QFileInfo(object.attachmentName).fileName();
            // An inline image is named after its content id and keeps the suffix: content id
            // "img1" with "logo.png" gives "img1.png". Other attachments keep their own name and
            // get an empty content id.
            auto attachment =
                object.isInline
                    ? FileAttachment::createWithData(
                          object.attachmentData, u"%1.%2"_s.arg(object.contentID, QFileInfo(name).suffix()),
                          object.contentID, true, object.mimeType, account, protection, context)
                    : FileAttachment::createWithData(object.attachmentData, name, QString(), false,
                                                     object.mimeType, account, protection, context);
            if (!attachment) {
                TVN_LOG(TVNLOG_ERROR, u"Failed to write attachment data to file with path %@", name);
                // One attachment that cannot be written does not stop the message; the rest are
                // still added.
                continue;
            }
            message->addFileAttachmentsObject(attachment);
        }
    }
    const QString signature = TvnMailUrlParser::htmlComposeSignatureForAccount(account);
    // Body and signature go in with one two-argument arg(), so a "%2" written in the note's text
    // is not replaced by the signature.
    message->setItemBody(BodyItem::createFromHtml(
        u"%1<br><br><div dir=\"auto\">%2</div>"_s.arg(package.bodyHTML, signature), context));
    // Each address serves as both name and address of its row. An address no row can be made for
    // is left out, and the others keep their order.
    const auto addresses = [&](const std::optional<QStringList>& list) {
        std::vector<std::shared_ptr<MessageEmailAddress>> rows;
        for (const QString& address : list.value_or(QStringList())) {
            const QString clean = HeaderText::stripControlCharacters(address);
            if (auto row = MessageEmailAddress::createWithEmailAddress(clean, clean, context))
                rows.push_back(std::move(row));
        }
        return rows;
    };
    // An absent or empty list leaves the message's recipients of that kind untouched.
    if (package.toEmails && !package.toEmails->isEmpty())
        message->setToRecipients(addresses(package.toEmails));
    if (package.ccEmails && !package.ccEmails->isEmpty())
        message->setCcRecipients(addresses(package.ccEmails));
    if (package.bccEmails && !package.bccEmails->isEmpty())
        message->setBccRecipients(addresses(package.bccEmails));
    return message;
}
