// What the screen tests against the real server's mail share: python3 tools run as they are (the
// mailbox tool of tests/activesync_controller_sogo and the scripts that write mail), and a case
// with a new account at ActiveSync 14.1, its folder list synced, the attachment download service
// installed for the controller, and a tag that names the case's messages (purged from the server
// at the end).
#pragma once

#include "PeerProcess.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/services/AttachmentDownloadService.h"
#include "activesync/services/BackgroundMailServices.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Reachability.h"
#include "store/Folder.h"

#include <gtest/gtest.h>

namespace sogomail {

// The standard output of `/usr/bin/python3 script arguments...`; a failure (or a non-zero exit)
// fails the running test and gives nothing.
inline QByteArray pythonTool(const QString& script, const QStringList& arguments) {
    const auto result =
        testsupport::runProgram(QStringList{QStringLiteral("/usr/bin/python3"), script} + arguments, 120);
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << script.toStdString() << " " << arguments.join(u' ').toStdString()
                      << " failed: " << (result ? result->errors.toStdString() : std::string("did not run"));
        return {};
    }
    return result->output;
}

#ifdef VESQUOR_CONTROLLER_MAILBOX_SCRIPT
// The mailbox tool (deliver, state, purge ... over SMTP and IMAP).
inline QByteArray mailboxTool(const QStringList& arguments) {
    return pythonTool(QStringLiteral(VESQUOR_CONTROLLER_MAILBOX_SCRIPT), arguments);
}

class InboxWithDownloadsTest : public setuptestsupport::SetupTest {
protected:
    // `tagPrefix` starts the case's tag ("vqbody-").
    explicit InboxWithDownloadsTest(QString tagPrefix)
        : tagPrefix_(std::move(tagPrefix)) {}

    // Changes the stored account before its engine is made (policies, S/MIME).
    virtual void adjustAccount(TKExchangeAccount&) {}

    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        auto delegate = std::make_shared<ControllerAttachmentDelegate>();
        services =
            std::make_shared<BackgroundMailServices>(AttachmentDownloadService::create(delegate, delegate));
        services->attachmentDownloadService()->setProtectedDataAvailable(true);
        ControllerServices::install(services);
        accountId = setuptestsupport::makeSogoAccountAtVersion(
            QStringLiteral("14.1"), [this](TKExchangeAccount& account) { adjustAccount(account); });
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
};
#endif

} // namespace sogomail
