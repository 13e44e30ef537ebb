/*
 * Exports an account's settings as a file mailed to the account's own address, and imports such a
 * file either into this application or by handing it to a sibling over a pasteboard and a URL. An
 * export stores a message, queues it, watches the outbox until its send operation ends and
 * finishes in performPostExportTasksForSuccessValue. An import is parsed and checked first, then
 * confirmed in an alert, and only then applied or passed on. Both use the same overlay and are
 * refused while isBusy() holds, so each way out must clear the state it set or later runs stay
 * blocked.
 */
#include "ui/settings/SettingsExportImportManager.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/SendMailOperation.h"
#include "activesync/services/SendMailService.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "telemetry/notes/KeyedArchive.h"
#include "telemetry/notes/Pasteboard.h"
#include "ui/calendar/CalendarViewBase.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/settings/SettingsFile.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/StatusViews.h"
#include "util/SiblingApplications.h"

#include <QtCore/QDir>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Used by both archiveSettings and unarchiveSettings; an archive written under another key would
// not be read back.
constexpr auto kArchiveRootKey = u"root";

// The cast makes the code match the %ld in the format.
void logSaveFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            error.localizedDescription(), error.domain(), static_cast<long>(error.code()));
}

std::shared_ptr<ui::AlertController> alertWithClose(const QString& title, const QString& message) {
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(
        ui::AlertAction::actionWithTitle(fnd::localized(u"Close"), ui::AlertActionStyle::Cancel, {}));
    return alert;
}

// Gives null only when there is no key window or it has no root screen. If no topmost screen is
// reported, the root itself is used.
std::shared_ptr<ui::ViewController> topmostScreen() {
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    if (!window || !window->rootViewController())
        return nullptr;
    ui::ViewController* top = window->rootViewController()->topmostViewController();
    return top ? top->shared_from_this() : window->rootViewController();
}

// A null presenter means the topmost screen. Callers may therefore pass the result of a weak
// pointer's lock(), and the alert still appears after the original screen has gone. With no screen
// at all the alert is only logged, and none of its actions will run.
void present(const std::shared_ptr<ui::AlertController>& alert,
             std::shared_ptr<ui::ViewController> presenter) {
    if (!presenter)
        presenter = topmostScreen();
    if (!presenter) {
        TVN_LOG(TVNLOG_ERROR, u"No screen to show the alert %@ on", alert->title());
        return;
    }
    presenter->presentViewController(alert, true);
    logUserAlert(alert->title(), alert->message());
}

} // namespace

// Checked in both directions: for the application to return to after an export and for the one
// that receives an import.
const QStringList& SettingsExportImportManager::siblingSchemes() {
    return SiblingApplications::schemes();
}

// The instance must be owned by a shared_ptr, because the asynchronous steps take
// weak_from_this(), which would be empty otherwise.
std::shared_ptr<SettingsExportImportManager> SettingsExportImportManager::sharedInstance() {
    static const std::shared_ptr<SettingsExportImportManager> instance(new SettingsExportImportManager());
    return instance;
}

// Defined here, where the included headers make the held types complete, as destroying a
// unique_ptr member requires.
SettingsExportImportManager::~SettingsExportImportManager() = default;

// Three signs, because none covers every phase alone. Without a key window there is no overlay, so
// a queued export is recognised by its message id and a running import by importing_.
bool SettingsExportImportManager::isBusy() const {
    return statusView_ != nullptr || exportSettingsMessageItemObjectId_.has_value() || importing_;
}

// ---- Busy overlay ----

void SettingsExportImportManager::startProgressAnimationWithText(const QString& text) {
    // Removes an earlier overlay first, so there is at most one and a second call merely changes
    // the text, as when "Preparing Email" follows another step.
    endProgressAnimation();
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    // Without a window statusView_ stays null and the work goes on; later steps test for that
    // before they show a success message.
    if (!window)
        return;
    statusView_ = std::make_shared<StatusView>(window->bounds());
    window->addSubview(statusView_);
    statusView_->showBusyWithProgressText(text);
}

void SettingsExportImportManager::endProgressAnimation() {
    if (statusView_)
        statusView_->removeFromSuperview();
    statusView_.reset();
}

// Only shows the alert. It neither ends the overlay nor clears the export or import state, so
// callers in a running operation do that themselves.
void SettingsExportImportManager::showFailure(const QString& title, const QString& message,
                                              const std::shared_ptr<ui::ViewController>& presenter) {
    present(alertWithClose(title, message), presenter);
}

// ---- Export ----

std::optional<store::ManagedObjectID>
SettingsExportImportManager::messageItemIdForExportSettingsEmailForAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    // Each failure below returns no id, and the caller turns that into one failure alert. Until
    // the save at the end the message exists only in the context created here.
    if (!account)
        return std::nullopt;
    const QByteArray json = SettingsFile::serialize(SettingsFile::settingsAsDictionary(account));
    if (json.isEmpty())
        return std::nullopt;
    const auto context = ManagedObjectContextUtils::createContext();
    // The account is looked up again by its id because the message is built in a new context and
    // has to refer to the account object of that same context.
    const auto owner = TKExchangeAccount::findWithAccountId(account->accountId(), context);
    if (!owner)
        return std::nullopt;
    const auto message = MessageItem::insertInManagedObjectContext(context);
    message->setExchangeAccount(owner);
    // The text body serves only to produce HTML. It is deleted before the save, so the message is
    // stored with the HTML body alone.
    const auto body = BodyItem::createFromText(fnd::localized(u"EmailBodyForExportSettingsEmail"), context);
    message->setItemBody(BodyItem::createFromHtml(body->bodyAsHtml(), context));
    context->deleteObject(body);
    message->setToRecipients({MessageEmailAddress::createWithEmailAddress(owner->primarySMTPAddress(),
                                                                          owner->displayName(), context)});
    message->setSubject(fnd::localized(u"Exported Teku Mail Settings"));
    const auto attachment = FileAttachment::createWithData(
        json, QString::fromUtf16(SettingsFile::kFileName), QString(), false,
        QString::fromUtf16(SettingsFile::kMimeType), owner,
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryInboundAttachment),
        context);
    if (!attachment)
        return std::nullopt;
    message->addFileAttachmentsObject(attachment);
    // The id is returned only after a successful save, since the outbox gets nothing but the id
    // and has to find the message by it.
    if (const fnd::Status saved = context->save(); !saved) {
        logSaveFailure(saved.error());
        return std::nullopt;
    }
    return message->objectID();
}

void SettingsExportImportManager::exportTekuMailSettingsForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, Completion completion) {
    // The refused caller's completion gets false directly and is not put into completionBlock_,
    // which at this point may belong to the running export.
    if (isBusy()) {
        TVN_LOG(TVNLOG_ERROR, u"A settings export or import is already running - export refused");
        if (completion)
            completion(false);
        return;
    }
    completionBlock_ = std::move(completion);
    startProgressAnimationWithText(fnd::localized(u"Exporting Settings"));
    const auto messageId = messageItemIdForExportSettingsEmailForAccount(account);
    if (auto analytics = AnalyticsManager::globalInstance())
        analytics->sendMailSettingsExportEvent();
    if (!messageId) {
        // The alert comes first and the cleanup second. The cleanup also reports false to the
        // completion stored above, so the caller hears of the failure exactly once.
        showFailure(fnd::localized(u"Export Failed"),
                    fnd::localized(u"The settings mail could not be saved."));
        performPostExportTasksForSuccessValue(false);
        return;
    }
    queueMessageForDeliveryWithItemId(*messageId);
}

std::optional<fnd::Url> SettingsExportImportManager::returnUrlForTarget(const QString& target) {
    QString scheme = target.trimmed();
    if (const qsizetype colon = scheme.indexOf(u':'); colon >= 0)
        scheme = scheme.left(colon);
    scheme = scheme.toLower();
    if (!siblingSchemes().contains(scheme))
        return std::nullopt;
    return fnd::Url::fromString(scheme + u"://exportsettings?status=success"_s);
}

// An empty result covers a null attachment and a file that does not parse; the caller treats both
// as having no target.
QString SettingsExportImportManager::urlSchemeFromExportSettingsAttachment(
    const std::shared_ptr<FileAttachment>& attachment) {
    if (!attachment)
        return {};
    const auto parsed = SettingsFile::parse(attachment->getFileData());
    return parsed ? SettingsFile::urlScheme(*parsed) : QString();
}

void SettingsExportImportManager::exportSettingsUsingPopulatedMessageItem(
    const std::shared_ptr<MessageItem>& message, const std::optional<fnd::Url>& successReturnUrl) {
    // The account and the context are used without further checks below, so a message lacking
    // either is turned away here.
    if (!message || !message->exchangeAccount() || !message->managedObjectContext()) {
        TVN_LOG(TVNLOG_ERROR, u"Settings export handed over without a message of an account");
        return;
    }
    // Must come before returnUrl_ is touched, because the running export may still need it.
    if (isBusy()) {
        showFailure(fnd::localized(u"Export Failed"),
                    fnd::localized(u"Another settings export is in progress."));
        return;
    }
    const auto account = message->exchangeAccount();
    const auto context = message->managedObjectContext();
    // Where to go back: the caller's URL only names the sibling; the URL itself is built here.
    QString target = successReturnUrl ? successReturnUrl->scheme().value_or(QString()) : QString();
    // Only when the caller named no scheme does the settings file decide. The first attachment
    // with the settings extension settles it, even if its scheme turns out empty; later ones are
    // not looked at.
    if (target.isEmpty()) {
        for (const auto& attachment : message->fileAttachments()) {
            if (attachment->hasIOSTekuSettingFileExtension()) {
                target = urlSchemeFromExportSettingsAttachment(attachment);
                break;
            }
        }
    }
    // Cleared before a new target is tested, so a refused or absent target leaves no URL behind
    // and the export ends with the success message instead.
    returnUrl_.reset();
    if (!target.isEmpty()) {
        returnUrl_ = returnUrlForTarget(target);
        if (!returnUrl_)
            TVN_LOG(TVNLOG_ERROR, u"The return target %@ is not an application of the family - not returning",
                    target);
    } else {
        TVN_LOG(TVNLOG_ERROR, u"The calling application gave no scheme to return to after the export");
    }
    // Replaces the To list the message came with by the account's own address, the same one the
    // question below shows.
    message->setToRecipients({MessageEmailAddress::createWithEmailAddress(account->primarySMTPAddress(),
                                                                          account->displayName(), context)});
    const QString address = account->primarySMTPAddress();
    auto confirm = ui::AlertController::alertControllerWithTitle(
        fnd::localized(u"Send Settings"),
        fnd::localized(u"Another application asks to mail its settings to %@.").replace(u"%@"_s, address),
        ui::AlertControllerStyle::Alert);
    std::weak_ptr<SettingsExportImportManager> weak = weak_from_this();
    // The message and its context are captured strongly because they must last until a button is
    // tapped. The manager is captured weakly, and if it has gone nothing is sent.
    confirm->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"Send"), ui::AlertActionStyle::Default, [weak, message, context](const auto&) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->startProgressAnimationWithText(fnd::localized(u"Preparing Email"));
            // Nothing has been stored up to here. The save comes before objectID() is read for the
            // queue, which works from the stored message.
            if (const fnd::Status saved = context->save(); !saved) {
                logSaveFailure(saved.error());
                self->showFailure(fnd::localized(u"Export Failed"),
                                  fnd::localized(u"The settings mail could not be saved."));
                self->performPostExportTasksForSuccessValue(false);
                return;
            }
            self->queueMessageForDeliveryWithItemId(message->objectID());
        }));
    confirm->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"Cancel"), ui::AlertActionStyle::Cancel, [weak, context](const auto&) {
            // Discards the unsaved changes in the caller's context, including the recipient set
            // above. This happens even when the manager no longer exists.
            context->rollback();
            if (const auto self = weak.lock())
                self->returnUrl_.reset();
        }));
    present(confirm, nullptr);
}

// The order matters: the message id is set first because outboxOperationsChanged() returns at once
// without it, then the observer is added, then the message is queued. With the observer added
// after queueing, a quick operation could start and end unseen.
void SettingsExportImportManager::queueMessageForDeliveryWithItemId(const store::ManagedObjectID& messageId) {
    exportSettingsMessageItemObjectId_ = messageId;
    const auto service = SendMailService::sharedInstance();
    std::weak_ptr<SettingsExportImportManager> weak = weak_from_this();
    // The queue changes on its own thread: the state here is only touched on the main queue.
    outboxObserver_ = std::make_unique<fnd::ObserverToken>(
        service->addOutboxServiceOperationQueueObserver([weak](const QString&, fnd::KeyValuePhase phase) {
            if (phase != fnd::KeyValuePhase::DidChange)
                return;
            fnd::DispatchQueue::main()->async([weak] {
                if (const auto self = weak.lock())
                    self->outboxOperationsChanged();
            });
        }));
    // An outbox that could not take the message starts no operation: the export ends there.
    service->queueMessageForDeliveryWithMessageId(
        messageId, QString(), QString(), QString(), 0, 0, {}, 1, [weak](bool saved, const fnd::Error& error) {
            const auto self = weak.lock();
            // Acts only on a refusal of an export that is still running. If the id has been
            // cleared the end was already reported, and a second alert and completion would follow
            // without this test.
            if (saved || !self || !self->exportSettingsMessageItemObjectId_)
                return;
            TVN_LOG(TVNLOG_ERROR, u"The outbox did not take the settings mail: %@",
                    error.localizedDescription());
            self->showFailure(fnd::localized(u"Export Failed"),
                              fnd::localized(u"The settings mail could not be sent."));
            self->performPostExportTasksForSuccessValue(false);
        });
    // Looks once directly, in case the operation is already in the queue. If the refusal callback
    // has already run, the id is gone and this call does nothing.
    outboxOperationsChanged();
}

// Called for every change of the queue, so it must cope with other mails' operations. The export
// counts as ended when its operation is finished, or when it was seen before and is no longer
// listed. The case "not listed and never seen" means it has not started yet, and the method keeps
// waiting.
void SettingsExportImportManager::outboxOperationsChanged() {
    if (!exportSettingsMessageItemObjectId_)
        return;
    const auto context = ManagedObjectContextUtils::createContext();
    std::shared_ptr<SendMailOperation> found;
    for (const auto& operation : SendMailService::sharedInstance()->operations()) {
        fnd::Error error;
        // An outbox item that cannot be loaded gives null and simply does not match; the error is
        // not needed.
        const auto item = std::dynamic_pointer_cast<OutboxItem>(
            context->existingObjectWithID(operation->outboxItemId(), &error));
        if (item && item->outboxMessageItem() &&
            item->outboxMessageItem()->objectID() == *exportSettingsMessageItemObjectId_) {
            found = operation;
            break;
        }
    }
    if (found) {
        if (found != exportSettingsSendMailOperation_)
            TVN_LOG(TVNLOG_INFO,
                    u"Sendmail Operation corresponding to export settings added to operation queue");
        // Kept so that the operation's status can still be read once it has left the queue.
        exportSettingsSendMailOperation_ = found;
        if (!found->isFinished())
            return;
    } else if (!exportSettingsSendMailOperation_) {
        return;
    }
    TVN_LOG(TVNLOG_INFO,
            u"Sendmail Operation corresponding to export settings removed from operation queue.");
    // Moved to a local so the operation stays alive while its status is read, with the member
    // already empty. A later change of the queue that no longer lists the operation then takes the
    // "never seen" way out and does not report the end again.
    const auto operation = std::move(exportSettingsSendMailOperation_);
    exportSettingsSendMailOperation_.reset();
    if (operation->completionStatus() == 0) {
        TVN_LOG(TVNLOG_INFO,
                u"Sendmail Operation corresponding to export settings received SendMailStatusSuccess.");
        handleExportSettingsSuccess();
    } else {
        TVN_LOG(TVNLOG_ERROR,
                u"Sendmail Operation corresponding to export settings received failure status.");
        showFailure(fnd::localized(u"Export Failed"),
                    fnd::localized(u"The settings mail could not be sent."));
        performPostExportTasksForSuccessValue(false);
    }
}

// Three endings: return to the calling sibling, finish silently when there is no overlay, or show
// the message and finish when it is done. All three reach
// performPostExportTasksForSuccessValue(true).
void SettingsExportImportManager::handleExportSettingsSuccess() {
    if (returnUrl_) {
        // Opened before the cleanup, which resets returnUrl_.
        ui::Application::sharedApplication().openURL(*returnUrl_);
        performPostExportTasksForSuccessValue(true);
        return;
    }
    if (!statusView_) {
        performPostExportTasksForSuccessValue(true);
        return;
    }
    std::weak_ptr<SettingsExportImportManager> weak = weak_from_this();
    // The cleanup waits for the message to end, so the export still counts as busy meanwhile and
    // the overlay is not removed from under it. The flag passed to the callback makes no
    // difference.
    statusView_->showSuccessMessage(fnd::localized(u"Export Successful"), [weak](bool) {
        if (const auto self = weak.lock())
            self->performPostExportTasksForSuccessValue(true);
    });
}

// The single end of an export, successful or not. Dropping the observer stops further queue
// changes from reaching the manager.
void SettingsExportImportManager::performPostExportTasksForSuccessValue(bool success) {
    endProgressAnimation();
    returnUrl_.reset();
    exportSettingsSendMailOperation_.reset();
    exportSettingsMessageItemObjectId_.reset();
    outboxObserver_.reset();
    // The completion is taken out and called last, when the state is already clear, so it may
    // start another export whose own completion is not overwritten. The member is set to null
    // explicitly because a moved-from std::function has an unspecified value.
    const auto completion = std::move(completionBlock_);
    completionBlock_ = nullptr;
    if (completion)
        completion(success);
}

// ---- Import ----

std::shared_ptr<ui::AlertController>
SettingsExportImportManager::importSettingsWarningAlertControllerForAppWithName(
    const QString& appName, bool importSource, std::function<void()> importAction, const QString& changes) {
    // importSource chooses only the wording. The caller passes true for a settings file that did
    // not come from one of the account's own addresses.
    const QString format = fnd::localized(importSource ? u"ImportSettingsWarningMessageFromOther"
                                                       : u"ImportSettingsWarningMessage");
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(u"Import Settings"),
        QString(format).replace(u"%@"_s, fnd::isolatedOutsideText(appName)), ui::AlertControllerStyle::Alert);
    if (!changes.isEmpty()) {
        // The list scrolls within the alert: the buttons stay on the screen however long it is. Each
        // change is one line, never wrapped (a value that wrapped could pass for a line of its own):
        // a line longer than the list is cut at its edge and scrolls sideways.
        constexpr double kListWidth = 270 - 32;
        constexpr double kListMaxHeight = 220;
        auto list = std::make_shared<ui::TextView>();
        list->setEditable(false);
        list->setFont(ui::Font::systemFontOfSize(13));
        list->setBackgroundColor(Qt::transparent);
        list->setText(changes);
        list->editor()->setLineWrapMode(QPlainTextEdit::NoWrap);
        list->editor()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Each line starts where its text starts (the lines are in the text's direction, whatever the
        // screen's), so a cut line always shows its beginning.
        list->editor()->setLayoutDirection(changes.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        list->setAccessibilityIdentifier(QString::fromUtf16(kImportChangesIdentifier));
        // The height of the unwrapped lines, with the sideways scroll bar's when a line is longer.
        constexpr double kUnwrappedWidth = 100000;
        // Measured at a width far beyond any expected line, so each change counts as one line just
        // as the editor shows it. At the real width of 238 long lines would be counted as wrapped
        // and the list would come out too high.
        double height = list->sizeThatFits(QSizeF(kUnwrappedWidth, 0)).height();
        const QFontMetricsF metrics(list->font().qfont());
        const QStringList lines = changes.split(u'\n');
        // The list is 238 wide (270 - 32), and a line wider than 222 (238 - 16) counts as too
        // long. If one line measures 230 and the scroll bar is 14 high, a list of 60 grows to 76.
        // Without this the bar would take its space from the last line.
        if (std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return metrics.horizontalAdvance(line) > kListWidth - 16;
            }))
            height += list->editor()->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
        // Applied after the scroll bar's share, so the limit covers both: 76 stays 76, while 300
        // becomes 220 and the rest is reached by scrolling.
        height = std::min(kListMaxHeight, height);
        // Shown from the start of its first line.
        list->editor()->moveCursor(QTextCursor::Start);
        list->editor()->horizontalScrollBar()->setValue(list->editor()->horizontalScrollBar()->minimum());
        list->setScrollEnabled(true);
        list->setFrame(QRectF(0, 0, kListWidth, height));
        alert->setContentView(list);
    }
    alert->addAction(ui::AlertAction::actionWithTitle(fnd::localized(u"Import"),
                                                      ui::AlertActionStyle::Default,
                                                      [importAction = std::move(importAction)](const auto&) {
                                                          if (importAction)
                                                              importAction();
                                                      }));
    alert->addAction(
        ui::AlertAction::actionWithTitle(fnd::localized(u"Cancel"), ui::AlertActionStyle::Cancel, {}));
    return alert;
}

// Nothing is changed before the user confirms. The checks run from general to specific: busy,
// readable, then by scheme either this application's own rules or those for a sibling. Each
// refusal shows its own alert and returns.
void SettingsExportImportManager::importSettingsFromData(const QByteArray& data,
                                                         const QString& senderEmailAddress,
                                                         const std::shared_ptr<ui::ViewController>& presenter,
                                                         const std::shared_ptr<TKExchangeAccount>& account) {
    const QString failedTitle = fnd::localized(u"Import Failed");
    if (isBusy()) {
        showFailure(failedTitle, fnd::localized(u"Another settings export or import is in progress."),
                    presenter);
        return;
    }
    const auto parsed = SettingsFile::parse(data);
    if (!parsed) {
        showFailure(failedTitle, parsed.error().localizedDescription(), presenter);
        return;
    }
    const QVariantMap settings = *parsed;
    const QString scheme = SettingsFile::urlScheme(settings);
    const QString appName = SettingsFile::appName(settings);
    // True also when there is no account. On the own-scheme path this refuses the import, so the
    // code after that test can rely on a non-null account.
    const bool fromOther = !account || !account->isAssociatedWithSMTPAddress(senderEmailAddress);
    std::weak_ptr<SettingsExportImportManager> weak = weak_from_this();
    // The alert's actions may run after the presenting screen has closed. A weak pointer does not
    // prolong its life, and present() falls back to the topmost screen.
    std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    if (scheme == QString::fromUtf16(SettingsFile::kOwnScheme)) {
        // Refused before the question: a file not mailed from the account's own addresses, or one
        // with a member out of range.
        if (fromOther) {
            TVN_LOG(TVNLOG_ERROR, u"Settings file from %@ refused: not one of the account's addresses",
                    senderEmailAddress);
            showFailure(failedTitle,
                        fnd::localized(u"Settings can only be imported from a mail you sent yourself."),
                        presenter);
            return;
        }
        // The plan is what the confirmation lists and what the import applies.
        const auto plan = SettingsFile::planImport(settings, account);
        if (!plan) {
            showFailure(failedTitle, plan.error().localizedDescription(), presenter);
            return;
        }
        // The action carries a copy of the parsed settings and the account, since the data and the
        // local variables are gone by the time the button is tapped.
        present(importSettingsWarningAlertControllerForAppWithName(
                    appName, false,
                    [weak, settings, account, senderEmailAddress, weakPresenter] {
                        if (const auto self = weak.lock())
                            self->performTekuMailSettingsImport(settings, account, senderEmailAddress,
                                                                weakPresenter);
                    },
                    SettingsFile::describePlan(*plan)),
                presenter);
        return;
    }
    // Has to precede the canOpenURL test, which dereferences the URL built from the scheme. Only a
    // listed scheme gets that far, not arbitrary text from the file.
    if (!siblingSchemes().contains(scheme)) {
        TVN_LOG(TVNLOG_ERROR, u"Settings file for the unknown scheme %@ refused", scheme);
        showFailure(failedTitle,
                    fnd::localized(u"The settings file is for an application this one does not know."),
                    presenter);
        return;
    }
    if (!ui::Application::sharedApplication().canOpenURL(*fnd::Url::fromString(scheme + u"://"_s))) {
        present(AlertControllerUtils::alertControllerForAppNotInstalledErrorForApp(appName), presenter);
        return;
    }
    // Unlike the own-scheme case, a file from another sender is not refused here; fromOther only
    // selects the other warning text.
    present(importSettingsWarningAlertControllerForAppWithName(
                appName, fromOther,
                [weak, settings, scheme, weakPresenter] {
                    const auto self = weak.lock();
                    if (self && !self->flipToTargetAppWithSettingsDictionary(settings, scheme))
                        self->showFailure(fnd::localized(u"Import Failed"),
                                          fnd::localized(u"The settings could not be "
                                                         u"handed to the application."),
                                          weakPresenter.lock());
                }),
            presenter);
}

// A failed archive gives an empty array, which flipToTargetAppWithSettingsDictionary treats as
// failure.
QByteArray SettingsExportImportManager::archiveSettings(const QVariantMap& settings) {
    return KeyedArchive::archive({{QString::fromUtf16(kArchiveRootKey), settings}}).valueOr(QByteArray());
}

std::optional<QVariantMap> SettingsExportImportManager::unarchiveSettings(const QByteArray& archive) {
    const auto value = KeyedArchive::unarchive(archive, QString::fromUtf16(kArchiveRootKey), {});
    // The type is tested because toMap() on an unrelated value gives an empty map, which would
    // pass for settings without entries.
    if (!value || value->userType() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

// Returns true once the URL has been handed to the system, which says nothing about the sibling
// having imported the settings. The caller shows the alert for false.
bool SettingsExportImportManager::flipToTargetAppWithSettingsDictionary(const QVariantMap& settings,
                                                                        const QString& scheme) {
    if (!siblingSchemes().contains(scheme))
        return false;
    const QByteArray archive = archiveSettings(settings);
    // A pasteboard of its own, never the general one: only the named sibling is told its name.
    const auto pasteboard = Pasteboard::pasteboardWithUniqueName();
    const QString itemName = fnd::createUuidString();
    if (archive.isEmpty() || !pasteboard || !pasteboard->setData(archive, itemName)) {
        TVN_LOG(TVNLOG_ERROR, u"The settings could not be put on a pasteboard for %@", scheme);
        return false;
    }
    // The three values are filled in by one arg() call, which replaces all the markers at once.
    // With chained calls a "%2" or "%3" inside an inserted value could be replaced in turn.
    const auto url =
        fnd::Url::fromString(u"%1://importsettings?pasteboardname=%2&pasteboarditemname=%3"_s.arg(
            scheme, pasteboard->name(), itemName));
    // The settings are already on the pasteboard here, so on failure its file is removed. After a
    // successful opening it is left in place for the sibling to read.
    if (!url || !ui::Application::sharedApplication().canOpenURL(*url)) {
        TVN_LOG(TVNLOG_ERROR, u"Unable to flip to target app with URL=%@",
                url ? url->absoluteString() : QString());
        (void)fnd::FileManager::removeItem(
            QDir(Pasteboard::namedPasteboardsRoot()).filePath(pasteboard->name()));
        return false;
    }
    ui::Application::sharedApplication().openURL(*url);
    return true;
}

// Decides whether contacts go to the address book, does the slow part on a background queue and
// reports through finish. The tests are ordered so that the user is asked for access only when
// export is permitted, the file wants it and it is not on already.
void SettingsExportImportManager::exportLocalContactsWithSettings(
    const QVariantMap& settings, const QString& accountId,
    std::function<void(ContactExportStatus)> completion) {
    // Can be called from any thread: the setting and the completion are both handled on the main
    // queue. The setting is stored first, so the completion already reads the new value.
    const auto finish = [completion](ContactExportStatus status, std::optional<bool> row) {
        fnd::DispatchQueue::main()->async([completion, status, row] {
            if (row)
                Settings::setAutoSyncToLocalContacts(*row);
            if (completion)
                completion(status);
        });
    };
    if (!ZulManager::enableContactExport()) {
        finish(ContactsExportNotAllowed, false);
        return;
    }
    // Only the exact text "YES" counts. A boolean true turns into "true" and a missing entry into
    // an empty text, and neither asks for the export.
    const bool wanted = settings.value(u"autoSyncToLocalContacts"_s).toString() == u"YES";
    if (!wanted || Settings::autoSyncToLocalContacts()) {
        // Keeps a setting that is already on: wanted or not, on stays true, and not wanted while
        // off stays false. Wanted while off does not get here and goes on to the export.
        finish(ContactsNothingToExport, wanted || Settings::autoSyncToLocalContacts());
        return;
    }
    auto book = std::make_shared<IOSAddressBook>();
    book->requestAccess([finish, accountId](bool granted) {
        if (!granted) {
            finish(ContactsAccessDenied, false);
            AlertViewUtils::showContactsPrivacyDeniedError();
            return;
        }
        // When the device already syncs Exchange contacts the export is declined and the setting
        // is stored as off, with an alert to explain it.
        if (IOSAddressBook::contactsSyncEnabledForExchange()) {
            finish(ContactsDeviceSyncsExchange, false);
            AlertViewUtils::showDisableExchangeSyncForContactsExportError();
            return;
        }
        fnd::DispatchQueue::global()->async([finish, accountId] {
            // The context and the address book are created inside the block, so the background
            // work shares neither with the calling thread.
            const auto worker = ManagedObjectContextUtils::createContext();
            IOSAddressBook addressBook;
            // The group is emptied before it is filled again, so a repeated export does not add
            // the same contacts twice.
            addressBook.deleteAllContactsInTekumailGroup();
            const auto contacts = ManagedObjectContact::contactsForAccountId(accountId, worker);
            for (const auto& contact :
                 contacts.value_or(std::vector<std::shared_ptr<ManagedObjectContact>>()))
                addressBook.addContact(*contact);
            // With no changes in the context there is nothing to save, and the export counts as
            // successful.
            bool saved = true;
            if (worker->hasChanges()) {
                const fnd::Status status = worker->save();
                if (!status)
                    logSaveFailure(status.error());
                saved = status.ok();
            }
            // The setting is turned on even when the save failed; the status alone tells the two
            // results apart.
            finish(saved ? ContactsExported : ContactsNotSaved, true);
        });
    });
}

void SettingsExportImportManager::performTekuMailSettingsImport(
    const QVariantMap& settings, const std::shared_ptr<TKExchangeAccount>& account, const QString& sender,
    const std::weak_ptr<ui::ViewController>& presenter) {
    // Set before the overlay and held until the last callback. The contacts step runs
    // asynchronously, and without a window this flag is the only sign that an import is under way.
    importing_ = true;
    startProgressAnimationWithText(fnd::localized(u"Importing Settings"));
    // Read before the import overwrites them; the comparison further down needs the old values to
    // tell whether an order changed.
    const bool sortFirstLast = Settings::isContactsSortOrderFirstLast();
    const bool displayFirstLast = Settings::isContactsDisplayOrderFirstLast();
    const auto imported = SettingsFile::importIntoAccount(settings, account, sender);
    // On failure both the flag and the overlay are cleared before the alert, so the user can try
    // again right after closing it.
    if (!imported) {
        importing_ = false;
        endProgressAnimation();
        showFailure(fnd::localized(u"Import Failed"), imported.error().localizedDescription(),
                    presenter.lock());
        return;
    }
    // Left-out entries do not make the import fail. They are logged here and removed from the
    // settings passed to the contacts step.
    if (!imported->notApplied.isEmpty())
        TVN_LOG(TVNLOG_ERROR, u"Settings import left out %@", imported->notApplied.join(u", "_s));
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (DeviceUtils::iPad())
        center.post(QString::fromUtf16(kOrganizeByThreadSettingChangedNotification));
    // The attachment prefetch follows the imported switch as it follows the settings row.
    BackgroundMailServices::setAllowAutoDownloadOnWifi(Settings::autoDownloadAttachmentsOnWifi());
    center.post(QString::fromUtf16(MessageViewController::kAutoLoadWifiSettingChangedNotification), nullptr,
                QVariantMap{{QString::fromUtf16(MessageViewController::kAutoWifiDownloadSettingKey),
                             Settings::autoDownloadAttachmentsOnWifi()}});
    center.post(QString::fromUtf16(kCalendarWeekNumberSettingChangedNotification));
    // The argument tells which order changed: true for sorting, false for display. If both changed
    // the callback runs twice, and if neither did it does not run.
    if (importFollowUps_.contactsOrderChanged) {
        if (Settings::isContactsSortOrderFirstLast() != sortFirstLast)
            importFollowUps_.contactsOrderChanged(true);
        if (Settings::isContactsDisplayOrderFirstLast() != displayFirstLast)
            importFollowUps_.contactsOrderChanged(false);
    }
    std::weak_ptr<SettingsExportImportManager> weak = weak_from_this();
    // Copied as text so that the callback below needs to capture only the id and not the account
    // object.
    const QString accountId = account->accountId();
    // The contacts step reads the file as imported: without what the import skipped.
    exportLocalContactsWithSettings(
        SettingsFile::withoutSkipped(settings, imported->notApplied), accountId,
        [weak, accountId, presenter](ContactExportStatus status) {
            TVN_LOG(TVNLOG_INFO, u"Contact export completion status = %lu",
                    static_cast<unsigned long>(status));
            // This runs on the main queue through finish, possibly much later because the user may
            // first have to answer the access question.
            const auto self = weak.lock();
            if (!self)
                return;
            ASController::sharedInstance().asyncSyncAutoUpdateFoldersForAccount(accountId);
            fnd::NotificationCenter::defaultCenter().post(u"CalendarWorkWeekStartsOnSettingChanged"_s);
            // The settings are stored whatever became of the contacts: the screen shows them.
            if (self->importFollowUps_.reloadSettingsScreen)
                self->importFollowUps_.reloadSettingsScreen();
            // Only a failed save of the contacts is reported as an error. Denied access, a
            // forbidden export or a device that syncs itself still ends in the success message, as
            // the settings are stored. Without an overlay there is nowhere to show that message,
            // so the import ends here quietly.
            if (status == ContactsNotSaved || !self->statusView_) {
                // The settings are saved; the contacts copy that was not is reported, never shown as done.
                self->importing_ = false;
                self->endProgressAnimation();
                if (status == ContactsNotSaved)
                    self->showFailure(
                        fnd::localized(u"Import Failed"),
                        fnd::localized(u"The settings were imported, but the contacts could not be saved "
                                       u"to the address book."),
                        presenter.lock());
                return;
            }
            self->statusView_->showSuccessMessage(fnd::localized(u"Import Successful"), [weak](bool) {
                if (const auto manager = weak.lock()) {
                    // Cleared only after the message has ended, so no other export or import can
                    // replace the overlay while it is showing.
                    manager->importing_ = false;
                    manager->endProgressAnimation();
                }
            });
        });
}
