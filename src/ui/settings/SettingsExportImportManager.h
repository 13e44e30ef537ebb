// Settings export and import by mail, and the busy overlay both show.
//
// Export: the settings file of the account is attached to a mail to the account's own primary
// address, handed to the outbox, and the outbox's operations are watched (on the main queue)
// until that mail has been sent or has failed. A sibling application of the family may hand over
// a prepared message carrying its own settings file: the user confirms the send first, and after
// it only a return URL built here (a known sibling scheme, the host "exportsettings", the query
// status=success) is opened, whatever the caller asked for.
//
// Import: a settings file opened from a mail is read, checked and confirmed by the user: a file of
// this application is planned (SettingsFile::planImport), its confirmation lists each change and each
// member skipped because it would lower a protection, and the plan is applied (only for a mail whose
// From is one of the account's own addresses; a From can be forged, which is why no file lowers a
// protection, see SettingsFile), a file of a known sibling is handed to that sibling on a named pasteboard of
// its own (a keyed archive of the whole object) through its "importsettings" URL. An import may also copy the
// account's contacts into the device address book. Every refusal and failure is shown. One export or import
// at a time. Main thread only, but for the contacts copy.
#pragma once

#include "platform/foundation/Url.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class FileAttachment;
class MessageItem;
class SendMailOperation;
class StatusView;
class TKExchangeAccount;

namespace fnd {
class ObserverToken;
}
namespace ui {
class AlertController;
class ViewController;
} // namespace ui

class SettingsExportImportManager : public std::enable_shared_from_this<SettingsExportImportManager> {
public:
    using Completion = std::function<void(bool sent)>;
    // The schemes of the family's other applications, the only ones settings go to or return to.
    static const QStringList& siblingSchemes();

    static std::shared_ptr<SettingsExportImportManager> sharedInstance();
    ~SettingsExportImportManager();

    bool isBusy() const;
    StatusView* statusView() const { return statusView_.get(); }

    // ---- Export ----
    void exportTekuMailSettingsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                          Completion completion = {});
    // A handed-over message (saved, with its attachments, in its own context): addressed to the
    // account's primary address and, once the user confirms, sent; `successReturnUrl` only says
    // which sibling to return to.
    void exportSettingsUsingPopulatedMessageItem(const std::shared_ptr<MessageItem>& message,
                                                 const std::optional<fnd::Url>& successReturnUrl);
    // Builds and saves the export message in a fresh context; nothing when saving failed.
    static std::optional<store::ManagedObjectID>
    messageItemIdForExportSettingsEmailForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    // The "urlscheme" of a settings attachment's header; empty without one.
    static QString urlSchemeFromExportSettingsAttachment(const std::shared_ptr<FileAttachment>& attachment);
    // scheme://exportsettings?status=success for a known sibling scheme (taken from a bare scheme
    // or from a URL's scheme); nothing for any other.
    static std::optional<fnd::Url> returnUrlForTarget(const QString& target);

    // ---- Import ----
    void importSettingsFromData(const QByteArray& data, const QString& senderEmailAddress,
                                const std::shared_ptr<ui::ViewController>& presenter,
                                const std::shared_ptr<TKExchangeAccount>& account);
    // The confirmation: "Import" runs `importAction`, "Cancel" changes nothing. `changes`, when given,
    // shows under the message in a read-only text view of its own (accessibility identifier
    // kImportChangesIdentifier) that scrolls when the list is long.
    static constexpr auto kImportChangesIdentifier = u"ImportSettingsChanges";
    static std::shared_ptr<ui::AlertController>
    importSettingsWarningAlertControllerForAppWithName(const QString& appName, bool importSource,
                                                       std::function<void()> importAction,
                                                       const QString& changes = QString());
    // Hands the object to the sibling: a unique named pasteboard holding the archive under a new
    // UUID, then scheme://importsettings?pasteboardname=…&pasteboarditemname=…; false (with the
    // pasteboard removed) when it could not be written or opened.
    bool flipToTargetAppWithSettingsDictionary(const QVariantMap& settings, const QString& scheme);
    // The keyed archive of a settings object, and back (what a sibling reads).
    static QByteArray archiveSettings(const QVariantMap& settings);
    static std::optional<QVariantMap> unarchiveSettings(const QByteArray& archive);

    // The contacts step of an import, as the file's "autoSyncToLocalContacts" asks: the account's
    // contacts copied into the device address book's group of the application (emptied first) on a
    // worker queue. The completion (main queue) receives the status below; the row
    // "autoSyncToLocalContacts" is set as the status says.
    enum ContactExportStatus : unsigned {
        ContactsExported = 0,
        ContactsNotSaved = 1,
        ContactsNothingToExport = 2,
        ContactsDeviceSyncsExchange = 3,
        ContactsExportNotAllowed = 4,
        ContactsAccessDenied = 5,
    };
    static void exportLocalContactsWithSettings(const QVariantMap& settings, const QString& accountId,
                                                std::function<void(ContactExportStatus)> completion);

    // What an applied import tells the rest of the application (the shell fills it; null: nothing):
    // the settings screen reloads, and the contact list refetches for a new name order (`sortOrder`:
    // the sort order changed, else the display order). The attachment prefetch follows the imported
    // switch without it.
    struct ImportFollowUps {
        std::function<void()> reloadSettingsScreen;
        std::function<void(bool sortOrder)> contactsOrderChanged;
    };
    void setImportFollowUps(ImportFollowUps followUps) { importFollowUps_ = std::move(followUps); }

    // ---- Busy overlay ----
    void startProgressAnimationWithText(const QString& text);
    void endProgressAnimation();

private:
    SettingsExportImportManager() = default;
    void queueMessageForDeliveryWithItemId(const store::ManagedObjectID& messageId);
    void outboxOperationsChanged();
    void handleExportSettingsSuccess();
    void performPostExportTasksForSuccessValue(bool success);
    void performTekuMailSettingsImport(const QVariantMap& settings,
                                       const std::shared_ptr<TKExchangeAccount>& account,
                                       const QString& sender,
                                       const std::weak_ptr<ui::ViewController>& presenter);
    void showFailure(const QString& title, const QString& message,
                     const std::shared_ptr<ui::ViewController>& presenter = nullptr);

    std::shared_ptr<StatusView> statusView_;
    std::optional<fnd::Url> returnUrl_;
    std::optional<store::ManagedObjectID> exportSettingsMessageItemObjectId_;
    std::shared_ptr<SendMailOperation> exportSettingsSendMailOperation_;
    std::unique_ptr<fnd::ObserverToken> outboxObserver_;
    Completion completionBlock_;
    ImportFollowUps importFollowUps_;
    bool importing_ = false;
};
