// Shared set-up of the store tests: a fresh store file per test on the sample model.
#pragma once

#include "TestSupport.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "storetest/SampleModel.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace storetest {

// The sample model (aborts the test when it cannot be built).
store::ManagedObjectModelPtr sampleModel();

// A path for a store file of this test under the test's data root.
QString storePath(const QString& name = QStringLiteral("store.sqlite"));

// A coordinator with the store at `path` attached (the test fails when it cannot be).
store::PersistentStoreCoordinatorPtr openStore(const QString& path, const store::StoreOptions& options = {},
                                               store::ManagedObjectModelPtr model = nullptr);

// Rows of an SQL query run by python3's sqlite3 module on the file (an independent reader); each
// value as text ("NULL" for NULL). Nothing when python3 fails.
std::optional<std::vector<QStringList>> queryFile(const QString& path, const QString& sql);

// The text without its first `cut` characters, whose characters then start inside its block, past
// its first ones (as a text cut from a longer one is held).
QString cutFromTheFront(QString text, qsizetype cut);

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    store::ManagedObjectContextPtr newContext() const;

    QString path_;
    store::PersistentStoreCoordinatorPtr coordinator_;
};

} // namespace storetest
