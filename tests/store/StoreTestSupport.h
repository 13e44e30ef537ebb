// Shared set-up of the local store tests: a store stack over a fresh Documents folder per test, the
// logged-on user and the settings cache as at start, and helpers that make accounts and folders.
#pragma once

#include "LogCapture.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace localstoretest {

class LocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    store::ManagedObjectContextPtr mainContext() const { return stack_->managedObjectContext(); }
    QString storePath() const { return stack_->storePath(); }
    std::optional<std::vector<QStringList>> query(const QString& sql) const {
        return testsupport::querySqliteFile(storePath(), sql);
    }

    // A new account (with that zulUserName when given), unsaved.
    static TKExchangeAccountPtr makeAccount(const store::ManagedObjectContextPtr& context,
                                            const QString& zulUserName = {});
    // A folder of the account, unsaved.
    static FolderPtr makeFolder(const TKExchangeAccountPtr& account, const QString& folderId, qint32 type,
                                const QString& displayName = {},
                                const QString& parentId = QStringLiteral("0"));

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
};

} // namespace localstoretest
