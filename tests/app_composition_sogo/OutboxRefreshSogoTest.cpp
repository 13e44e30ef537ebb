// The Outbox in the composed application's mail list, against the real server (SOGo on loopback):
// a message of alice's to an address the server's SMTP refuses ("only to @example.test") fails for
// real and waits in the Outbox. A pull on the Outbox (a real drag past the refresh control) sends
// nothing to be synced but retries every failed send: the refresh control stops at once, the status
// line reads "Sending Mail..." while the outbox queue holds the send (held here, so that the line can
// be read) and goes blank when the queue empties, never "Checking for Mail..." nor a sync date; the
// server refuses the send again and the store keeps its new attempt. In the phone's and the
// tablet's looks, with screenshots.
#include "ComposedMailPane.h"
#include "SqliteQuery.h"
#include "activesync/services/SendMailService.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshControl.h"
#include "store/Folder.h"
#include "ui/maillist/MessageCell.h"
#include "ui/toolkit/ToolbarControllers.h"

namespace outbox_refresh_sogo_test {

using namespace Qt::StringLiterals;

class OutboxRefreshSogo : public composedmailpane::ComposedMailPane,
                          public ::testing::WithParamInterface<uitest::Look> {
protected:
    OutboxRefreshSogo()
        : ComposedMailPane(u"vqoutbox-"_s, u"14.1"_s) {}
    void SetUp() override {
        SendMailService::resetSharedInstanceForTesting();
        ComposedMailPane::SetUp();
    }
    void TearDown() override {
        if (const auto service = SendMailService::sharedInstance())
            service->setOperationQueueSuspendedForTesting(false);
        ComposedMailPane::TearDown();
        // The Outbox shown held the queue's automatic start: the next case gets a service of its own.
        SendMailService::resetSharedInstanceForTesting();
    }

    // A message of alice's to the address, saved as compose saves it; its object id.
    store::ManagedObjectID composeTo(const QString& subject, const QString& to) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        const auto message = MessageItem::createWithManagedContext(
            context, account, BodyItem::createFromText(u"Text of "_s + subject + u".\r\n"_s, context),
            subject, {MessageEmailAddress::createWithContext(context, to, QString())}, {}, {});
        message->setFrom(MessageEmailAddress::createWithContext(context, sogo::kAddress, u"Alice"_s));
        EXPECT_TRUE(context->save().ok());
        return message->objectID();
    }
    // One column of the Outbox item of the message with the subject, as SQLite reads the store file;
    // empty when there is no such item or the column is NULL.
    QString outboxColumn(const QString& subject, const QString& name) {
        const auto rows = testsupport::querySqliteFile(
            storePath(), u"SELECT ifnull(o.%1, '') FROM OutboxItem o JOIN MessageItem m ON "
                         u"m.inverseOutboxItem = o._pk WHERE m.subject = '%2'"_s.arg(name, subject));
        return rows && rows->size() == 1 ? rows->front().front() : QString();
    }
    // Whether the message's row shows its send as failed.
    bool rowShowsFailed(const QString& subject) {
        const qsizetype row = rowOf(subject);
        if (row < 0)
            return false;
        list->tableView()->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        auto* cell = dynamic_cast<MessageCell*>(list->tableView()->cellForRowAtIndexPath({0, row}));
        return cell && cell->outboxMessageState() == qint64(OutboxStateFailed) &&
               cell->sendFailedIndicator()->isVisible();
    }
    QString statusLine() {
        ui::Label* label =
            ToolbarController::uiLabelFromNavLabel(*list->statusToolbarController()->statusLabel());
        return label ? label->text() : QString();
    }
    // A pull past the refresh control's threshold with a real drag.
    void pull() { uitest::pullToRefresh(*window, *list->tableView()); }
};

TEST_P(OutboxRefreshSogo, APullOnTheOutboxRetriesTheFailedSendAndTheLineSaysSendingMail) {
    const uitest::Look& shown = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithInbox(shown));
    const auto service = SendMailService::sharedInstance();
    ASSERT_TRUE(service);
    service->setProtectedDataAvailable(true);
    service->startSendMailProcessing();
    const auto context = ManagedObjectContextUtils::createContext();
    const auto outbox = Folder::getFolderForAccountId(accountId, FolderTypeOutbox, context);
    ASSERT_TRUE(outbox);

    // The refused message, failed for real.
    const QString subject = tag + u" refused"_s;
    service->queueMessageForDeliveryWithMessageId(composeTo(subject, u"nobody@elsewhere.invalid"_s),
                                                  QString(), 0, 0, {}, 1, nullptr);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return service->operations().empty() &&
                   !outboxColumn(subject, u"lastSendMailAttemptError"_s).isEmpty();
        },
        120))
        << "the send did not fail";
    const QString failure = outboxColumn(subject, u"lastSendMailAttemptError"_s);
    ASSERT_NE(failure, u"0"_s);
    // The application may tell of the failure at once, over everything: closed as a person does.
    if (testsupport::waitUntil([] { return !ui::AlertView::visibleAlertViews().empty(); }, 3)) {
        const auto alert = ui::AlertView::visibleAlertViews().front();
        EXPECT_EQ(alert->title(), u"Can't Send Mail"_s);
        ASSERT_TRUE(uitest::activate(*window, alert->buttonTitleAtIndex(alert->cancelButtonIndex())));
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertView::visibleAlertViews().empty(); }));
    }
    const QString firstAttempt = outboxColumn(subject, u"lastSendMailAttemptTime"_s);

    // The Outbox: nothing was synced there, and its line says nothing.
    list->showFolderInNavigationController(*navigation, outbox->folderId(),
                                           MessageFolderViewController::ViewTypeFolder);
    window->layoutIfNeeded();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowShowsFailed(subject) && settled(); }))
        << "the Outbox lists the message as failed";
    EXPECT_EQ(statusLine(), QString());

    // The pull: the send is queued again (held), the control stops at once, the line says so.
    service->setOperationQueueSuspendedForTesting(true);
    ASSERT_NO_FATAL_FAILURE(pull());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !service->operations().empty(); }, 20))
        << "the pull retried nothing";
    ASSERT_TRUE(testsupport::waitUntil([&] { return statusLine() == u"Sending Mail..."_s; }))
        << statusLine().toStdString();
    ASSERT_NE(list->refreshControl(), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !list->refreshControl()->isRefreshing() && settled(); }))
        << "the refresh control stops at once";
    uitest::saveScreenshot(*window, u"outbox_refresh_sending_"_s + shown.name());

    // Let go: the server refuses it again, the queue empties and the line goes blank.
    QStringList lines;
    service->setOperationQueueSuspendedForTesting(false);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (!lines.contains(statusLine()))
                lines << statusLine();
            return service->operations().empty() &&
                   outboxColumn(subject, u"lastSendMailAttemptTime"_s) != firstAttempt &&
                   statusLine().isEmpty();
        },
        120))
        << lines.join(u" | "_s).toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.isEmpty() || line == u"Sending Mail..."_s) << line.toStdString();
    EXPECT_EQ(outboxColumn(subject, u"lastSendMailAttemptError"_s), failure);
    EXPECT_TRUE(testsupport::waitUntil([&] { return rowShowsFailed(subject) && settled(); }))
        << "the row shows the failed send";
    uitest::saveScreenshot(*window, u"outbox_refresh_failed_again_"_s + shown.name());
}

INSTANTIATE_TEST_SUITE_P(Looks, OutboxRefreshSogo,
                         ::testing::Values(uitest::kScreenLooks[0], uitest::kScreenLooks[1]),
                         [](const ::testing::TestParamInfo<uitest::Look>& info) {
                             return info.param.name().replace(u'-', u'_').toStdString();
                         });

} // namespace outbox_refresh_sogo_test
