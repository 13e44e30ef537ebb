// Shared set-up of the mail model tests: a store stack over a fresh Documents folder, an account with
// the standard mail folders, and helpers that make messages and the parsed elements of a Sync Add.
#pragma once

#include "LogCapture.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "activesync/elements/AirSyncParser.h"
#include "activesync/elements/Email2Parser.h"
#include "activesync/elements/EmailParser.h"
#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace mailtest {

inline const fnd::Date kBase = fnd::Date::fromTimeIntervalSince1970(1'700'000'000);

class MailTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::optional<std::vector<QStringList>> query(const QString& sql) const {
        return testsupport::querySqliteFile(stack_->storePath(), sql);
    }
    qint64 countRows(const QString& table) const;

    // A synced message of the folder (Inbox by default), unsaved.
    MessageItemPtr message(const QString& itemId, double offset = 0, const FolderPtr& folder = nullptr);
    // Email elements of a mail from `from` to `to`.
    static std::shared_ptr<EmailParser> email(const QString& from, const QString& to, const QString& subject);

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    TKExchangeAccountPtr account_;
    FolderPtr inbox_;
    FolderPtr sent_;
    FolderPtr drafts_;
    FolderPtr outbox_;
    FolderPtr trash_;
    FolderPtr archive_;
};

} // namespace mailtest
