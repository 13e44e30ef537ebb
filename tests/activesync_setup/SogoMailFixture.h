// What the screen tests against the real server's mail share: python3 tools run as they are (the
// mailbox tool of tests/activesync_controller_sogo and the scripts that write mail), and a case
// with a new account at ActiveSync 14.1 or another version, its folder list synced, the attachment
// download service installed for the controller, and a tag that names the case's messages (purged
// from the server at the end); and a second device (an engine of its own) whose Sync of the Inbox
// says what the server holds.
#pragma once

#include "PeerProcess.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/ActiveSyncMailboxFolder.h"
#include "activesync/engine/ServerCapabilities.h"
#include "activesync/services/AttachmentDownloadService.h"
#include "activesync/services/BackgroundMailServices.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Reachability.h"
#include "store/Folder.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace sogomail {

// The standard output of `/usr/bin/python3 script arguments...`; a failure (or a non-zero exit)
// fails the running test and gives nothing. The IMAP server ends a session whose selected mailbox
// another case deleted meanwhile ("IMAP session state is inconsistent, please relogin"), which a
// tool walking every mailbox meets: such a run is made again (at most three in all).
inline QByteArray pythonTool(const QString& script, const QStringList& arguments) {
    std::optional<testsupport::ProgramResult> result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result =
            testsupport::runProgram(QStringList{QStringLiteral("/usr/bin/python3"), script} + arguments, 120);
        if (!result || result->exitCode == 0 || !result->errors.contains("please relogin"))
            break;
    }
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << script.toStdString() << " " << arguments.join(u' ').toStdString()
                      << " failed: " << (result ? result->errors.toStdString() : std::string("did not run"));
        return {};
    }
    return result->output;
}

// The user's INBOX messages whose subject holds `subject`, as the outbox peer's "read" gives them
// (python3's imaplib and email: tests/activesync_services_sogo/outbox_peer.py), once at least one
// arrived; the server is asked every second for at most `seconds`.
inline QJsonArray inboxCopies(const QString& peerScript, const QString& user, const QString& subject,
                              double seconds = 120) {
    QJsonArray found;
    QElapsedTimer sinceAsked;
    testsupport::waitUntil(
        [&] {
            if (sinceAsked.isValid() && sinceAsked.elapsed() < 1000)
                return false;
            sinceAsked.start();
            found = QJsonArray();
            const QJsonArray all =
                QJsonDocument::fromJson(pythonTool(peerScript, {QStringLiteral("read"), user, subject}))
                    .array();
            for (const auto& value : all)
                if (value[QStringLiteral("mailbox")].toString() == u"INBOX")
                    found.append(value);
            return !found.isEmpty();
        },
        seconds);
    return found;
}

// A second device: an engine of its own with another device id, at the version under test.
inline std::shared_ptr<ActiveSyncEngine> secondDevice(const QString& version) {
    ServerAccountInfo info(QStringLiteral("127.0.0.1"), {}, QStringLiteral("http"), sogo::kHttpPort, false,
                           sogo::kUser, {}, sogo::kPassword);
    auto device = std::make_shared<DeviceProperties>(
        QStringLiteral("Linuxbox"), QStringLiteral("Linuxbox"), QStringLiteral("Linux"), QStringLiteral("en"),
        QStringLiteral("VQSECOND") + fnd::createUuidString().left(8).remove(u'-'));
    auto engine = ActiveSyncEngine::create(info, device, {}, {}, {}, false);
    fnd::Error error;
    const auto caps = engine->getSessionCapabilities(false, &error);
    EXPECT_TRUE(caps) << error.description().toStdString();
    if (!caps || !engine->setServerCapabilitiesAndProtocolVersion(
                     ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
                         version, caps->serverCaps()->supportedServerCommandString())))
        return nullptr;
    return engine;
}

// What the second device's Sync of the Inbox from key "0" says of each message with the tag.
struct SeenItem {
    std::optional<qint64> read;
    std::optional<qint64> flagStatus;
};

inline std::map<QString, SeenItem> secondDeviceInbox(ActiveSyncEngine& engine, const QString& tag) {
    std::map<QString, SeenItem> seen;
    fnd::Error error;
    const auto folders = engine.syncFolderList(FolderSyncRequest(), &error);
    EXPECT_TRUE(folders) << error.description().toStdString();
    if (!folders)
        return seen;
    std::optional<ActiveSyncMailboxFolder> inbox;
    for (const auto& added : folders->foldersAdded()) {
        if (added->type == 2)
            inbox.emplace(added->serverId, added->parentId, added->displayName, added->type, QString(),
                          QStringLiteral("0"), std::optional<qint64>(50));
    }
    EXPECT_TRUE(inbox);
    if (!inbox)
        return seen;
    for (int round = 0; round < 40; ++round) {
        auto request =
            std::make_shared<EmailSyncRequest>(inbox->syncRequestFolder(), EmailFolderClientChanges());
        error = fnd::Error();
        const auto reply = engine.syncFoldersWithSyncRequests({request}, 60u, std::nullopt, &error);
        if (!reply)
            break;
        const auto collection = reply->syncCollectionForFolderId(inbox->serverId());
        if (!collection)
            break;
        if (!collection->syncKey.isEmpty())
            inbox->setSyncKey(collection->syncKey);
        if (collection->commands) {
            for (const auto& add : collection->commands->addedCommands()) {
                if (add.applicationData && add.applicationData->email &&
                    add.applicationData->email->subject.startsWith(tag)) {
                    const auto& email = add.applicationData->email;
                    seen[email->subject] =
                        SeenItem{email->read, email->flag ? email->flag->status : std::nullopt};
                }
            }
        }
        if (!collection->moreAvailable && round > 0)
            break;
    }
    return seen;
}

#ifdef VESQUOR_CONTROLLER_MAILBOX_SCRIPT
// The mailbox tool (deliver, state, purge ... over SMTP and IMAP).
inline QByteArray mailboxTool(const QStringList& arguments) {
    return pythonTool(QStringLiteral(VESQUOR_CONTROLLER_MAILBOX_SCRIPT), arguments);
}

class InboxWithDownloadsTest : public setuptestsupport::SetupTest {
protected:
    // `tagPrefix` starts the case's tag ("vqbody-"); the account speaks `version`.
    explicit InboxWithDownloadsTest(QString tagPrefix, QString version = QStringLiteral("14.1"))
        : tagPrefix_(std::move(tagPrefix))
        , version_(std::move(version)) {}

    // Changes the stored account before its engine is made (policies, S/MIME).
    virtual void adjustAccount(TKExchangeAccount&) {}
    // The device id the account speaks as; empty: the machine's own (see makeSogoAccountAtVersion).
    virtual QString deviceIdForAccount() { return {}; }

    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        auto delegate = std::make_shared<ControllerAttachmentDelegate>();
        services =
            std::make_shared<BackgroundMailServices>(AttachmentDownloadService::create(delegate, delegate));
        services->attachmentDownloadService()->setProtectedDataAvailable(true);
        ControllerServices::install(services);
        accountId = setuptestsupport::makeSogoAccountAtVersion(
            version_, [this](TKExchangeAccount& account) { adjustAccount(account); }, deviceIdForAccount());
        ASSERT_FALSE(accountId.isEmpty());
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
        const auto context = ManagedObjectContextUtils::createContext();
        const auto inbox = Folder::getFolderForAccountId(accountId, FolderTypeInbox, context);
        ASSERT_TRUE(inbox);
        inboxId = inbox->folderId();
        tag = tagPrefix_ + fnd::createUuidString().left(8);
    }
    void TearDown() override {
        auto& queue = services->attachmentDownloadService()->attachmentDownloadQueue();
        queue.cancelAllOperations();
        // Waited for with the main loop running: a download's save merges into the main thread's
        // context on the main thread, so a blocking wait here would wait for ever on its own merge.
        EXPECT_TRUE(testsupport::waitUntil([&] { return queue.operationCount() == 0; }, 60.0))
            << "attachment downloads still running at the end of the case";
        queue.waitUntilAllOperationsAreFinished();
        ControllerServices::install(nullptr);
        if (!tag.isEmpty())
            mailboxTool({QStringLiteral("purge"), tag});
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        setuptestsupport::SetupTest::TearDown();
    }

    std::shared_ptr<BackgroundMailServices> services;
    QString accountId;
    QString inboxId;
    QString tag;

private:
    QString tagPrefix_;
    QString version_;
};
#endif

} // namespace sogomail
