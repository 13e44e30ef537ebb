// The outbox on the controller's fixture: one account on the scripted ActiveSync stand-in with an
// Outbox and a Deleted Items folder, logged on, a fresh outbox service with protected data
// available, and helpers that compose a message, submit it and wait for its send to end.
#pragma once

#include "ControllerTestSupport.h"
#include "activesync/services/SendMailService.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"

namespace servicestestsupport {

// What the store holds of one message's outbox item (read in a fresh context).
struct OutboxRecord {
    bool exists = false;
    std::optional<qint32> lastError;
    qint32 retryCount = 0;
    qint32 messageType = 0;
    QString relativeFilePath;
    QString folderType; // of the message's folder, as a number
};

class OutboxTest : public controllertestsupport::ControllerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // makeAccount plus the Outbox and Deleted Items folders, the primary address, logged on.
    void makeOutboxAccount(const QString& version = QStringLiteral("14.1"));
    // A saved outgoing message to bob (in Drafts).
    store::ManagedObjectID composeMessage(const QString& subject,
                                          const QString& to = QStringLiteral("bob@example.test"));
    // Submits the message as a new one and waits until its send finished; the status.
    qint64 submitAndWait(const store::ManagedObjectID& message, qint32 messageType = 0);
    // Waits until no send operation is left in the queue.
    bool waitForIdleQueue(double seconds = 30);
    OutboxRecord record(const store::ManagedObjectID& message);
    store::ManagedObjectID outboxItemOf(const store::ManagedObjectID& message);
    // Runs a scan (the queue held) and returns how many operations it queued; they then run.
    size_t scanAndCount();

    std::shared_ptr<SendMailService> service;
    static inline const QString kOutboxId = QStringLiteral("outbox-1");
    static inline const QString kDeletedId = QStringLiteral("deleted-1");
};

} // namespace servicestestsupport
