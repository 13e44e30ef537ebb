// Offline files under the offline-document policy of the fake management library, over attachments
// of a mail from the real server (SOGo on loopback; attachments.py sends it, the account controller
// syncs it): the policy's rules for each value, and the clean-up of expired offline files when the
// application becomes active: an expired file of a message that still exists is unmarked and kept,
// an expired file without a message is deleted, files within the limit and files without a
// received date stay offline; without a time limit nothing is cleaned up.
#include "ManagementTestSupport.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/Predicate.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "util/DateCalculation.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace offline_files_sogo_test {

using namespace Qt::StringLiterals;

class AttachmentOfflineFilesSogo : public sogomail::InboxWithDownloadsTest {
protected:
    AttachmentOfflineFilesSogo()
        : InboxWithDownloadsTest(u"vqoff-"_s) {}
    void SetUp() override {
        bundle.install();
        setPolicy(u"5"_s);
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
    }
    void setPolicy(const QString& value) {
        bundle.setData(QJsonObject{{u"policies"_s, QJsonObject{{u"allowOfflineDocuments"_s, value}}}});
    }
    std::shared_ptr<MessageItem> syncUntilStored(const store::ManagedObjectContextPtr& context,
                                                 const QString& subject) {
        for (int round = 0; round < 15; ++round) {
            fnd::Error error;
            EXPECT_TRUE(ASController::sharedInstance().syncFolderContentForAccountId(accountId, {inboxId},
                                                                                     nullptr, &error))
                << error.description().toStdString();
            auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
            request.predicate = store::key(_MessageItemAttributes::subject) == subject;
            if (auto message = StoreLog::fetchFirst<MessageItem>(context, request))
                return message;
        }
        return nullptr;
    }

    mgmttest::ManagementBundle bundle;
};

TEST_F(AttachmentOfflineFilesSogo, PoliciesAndTheCleanUpOfExpiredFilesOnBecomingActive) {
    struct PolicyCase {
        const char* value;
        bool allowed;
        bool timeBound;
        QString text;
        int daysBack; // the expiration date's distance from now; 0: distant past, -1: distant future
    };
    for (const PolicyCase& c :
         {PolicyCase{"1", false, false, QString(), -1}, PolicyCase{"2", true, true, u"30 days"_s, 30},
          PolicyCase{"3", true, true, u"60 days"_s, 60}, PolicyCase{"4", true, true, u"90 days"_s, 90},
          PolicyCase{"5", true, false, QString(), 0}, PolicyCase{"7", true, false, QString(), 0}}) {
        SCOPED_TRACE(c.value);
        setPolicy(QString::fromLatin1(c.value));
        EXPECT_EQ(FileAttachmentStateManager::isOfflineDocumentAllowed(), c.allowed);
        EXPECT_EQ(FileAttachmentStateManager::isOfflineDocumentTimeBound(), c.timeBound);
        EXPECT_EQ(FileAttachmentStateManager::offlineDocumentPolicyText(), c.text);
        const fnd::Date expiration =
            FileAttachmentStateManager::attachmentExpirationDateFromOfflineDocumentPolicy();
        if (c.daysBack == -1)
            EXPECT_EQ(expiration, fnd::Date::distantFuture());
        else if (c.daysBack == 0)
            EXPECT_EQ(expiration, fnd::Date::distantPast());
        else
            EXPECT_NEAR(expiration.timeIntervalSinceDate(fnd::Date::now()), -86400.0 * c.daysBack, 3600 * 2);
    }

    const QJsonObject sent =
        QJsonDocument::fromJson(
            sogomail::pythonTool(QStringLiteral(VESQUOR_MESSAGE_VIEW_ATTACHMENTS_SCRIPT), {u"send"_s, tag}))
            .object();
    ASSERT_EQ(sent.size(), 3);
    const auto context = ManagedObjectContextUtils::createContext();
    const auto message = syncUntilStored(context, tag + u" attachments"_s);
    ASSERT_TRUE(message);
    // Offline files received 40 days ago, today and at no known time, and one of 40 days ago whose
    // message is gone (kept only as an offline file).
    const fnd::Date now = fnd::Date::now();
    const fnd::Date old = *DateCalculation::dateByAddingDaysToDateInCalendar(-40, now);
    std::map<QString, std::shared_ptr<FileAttachment>> byName;
    for (const auto& attachment : message->fileAttachments())
        byName[attachment->displayName()] = attachment;
    ASSERT_EQ(byName.size(), 3u);
    const std::vector<std::pair<QString, std::optional<fnd::Date>>> received = {
        {u"notes.txt"_s, old}, {u"photo.png"_s, now}, {u"data.bin"_s, std::nullopt}};
    for (const auto& [name, date] : received) {
        byName[name]->setIsMarkedForOfflineValue(true);
        byName[name]->setDateTimeReceived(date);
    }
    auto orphan =
        FileAttachment::createWithData("kept offline\n", u"orphan.txt"_s, QString(), false, u"text/plain"_s,
                                       byName[u"notes.txt"_s]->exchangeAccount(), std::nullopt, context);
    ASSERT_TRUE(orphan);
    orphan->setIsMarkedForOfflineValue(true);
    orphan->setDateTimeReceived(old);
    ASSERT_TRUE(context->save());
    const auto orphanId = orphan->objectID();

    const auto stateAfterBecomingActive = [&] {
        const auto stack = StoreStack::sharedInstance();
        ASSERT_TRUE(stack && stack->havePersistentStoreCoordinator());
        fnd::NotificationCenter::defaultCenter().post(
            fnd::Notification{QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification)});
        testsupport::drainMainQueue();
        FileAttachmentStateManager::sharedInstance().waitUntilCleanupsAreDone();
    };
    const auto offline = [&](const store::ManagedObjectID& id) -> std::optional<bool> {
        const auto fresh = std::dynamic_pointer_cast<FileAttachment>(
            ManagedObjectContextUtils::createContext()->existingObjectWithID(id));
        if (!fresh)
            return std::nullopt;
        return fresh->isMarkedForOfflineValue();
    };
    FileAttachmentStateManager::sharedInstance().startPurgingExpiredOfflineAttachments();
    FileAttachmentStateManager::sharedInstance().waitUntilCleanupsAreDone();

    // No time limit: nothing goes.
    setPolicy(u"5"_s);
    stateAfterBecomingActive();
    for (const auto& [name, attachment] : byName)
        EXPECT_EQ(offline(attachment->objectID()), std::optional<bool>(true)) << name.toStdString();
    EXPECT_EQ(offline(orphanId), std::optional<bool>(true));

    // Kept 30 days: the files of 40 days ago go; the message's own stays on the device.
    setPolicy(u"2"_s);
    stateAfterBecomingActive();
    EXPECT_EQ(offline(byName[u"notes.txt"_s]->objectID()), std::optional<bool>(false));
    EXPECT_EQ(offline(byName[u"photo.png"_s]->objectID()), std::optional<bool>(true));
    EXPECT_EQ(offline(byName[u"data.bin"_s]->objectID()), std::optional<bool>(true));
    EXPECT_EQ(offline(orphanId), std::nullopt);

    // Not allowed: every offline file with a received date goes; the undated one stays.
    setPolicy(u"1"_s);
    stateAfterBecomingActive();
    EXPECT_EQ(offline(byName[u"photo.png"_s]->objectID()), std::optional<bool>(false));
    EXPECT_EQ(offline(byName[u"data.bin"_s]->objectID()), std::optional<bool>(true));
}

} // namespace offline_files_sogo_test
