/*
 * Gives each store test a file of its own and a way to read it back without the store's code.
 * SetUp fixes the ICU locale first, then opens the store in a folder named after the running test.
 * Contexts from newContext share that one coordinator, while openStore also attaches other paths
 * or models.
 */
#include "StoreTestSupport.h"

#include "LogCapture.h"
#include "SqliteQuery.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <unicode/locid.h>

namespace storetest {

store::ManagedObjectModelPtr sampleModel() {
    auto model = SampleManagedObjectModel();
    if (!model) {
        ADD_FAILURE() << model.error().description().toStdString();
        return nullptr;
    }
    return *model;
}

QString storePath(const QString& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterized test names hold a slash, as in Sorts/0, which would nest folders; it becomes
    // Sorts_0. With no test running the folder is "store".
    const QString folder = fnd::Paths::join(
        testsupport::dataRoot(),
        QString::fromUtf8(info ? info->name() : "store").replace(QLatin1Char('/'), QLatin1Char('_')));
    QDir().mkpath(folder);
    return fnd::Paths::join(folder, name);
}

store::PersistentStoreCoordinatorPtr openStore(const QString& path, const store::StoreOptions& options,
                                               store::ManagedObjectModelPtr model) {
    auto coordinator = store::PersistentStoreCoordinator::create(model ? model : sampleModel());
    const auto status = coordinator->addPersistentStore(path, options);
    // A failed attach is recorded without stopping the test, so the caller still gets the
    // coordinator.
    EXPECT_TRUE(status.ok()) << (status.ok() ? std::string() : status.error().description().toStdString());
    return coordinator;
}

std::optional<std::vector<QStringList>> queryFile(const QString& path, const QString& sql) {
    return testsupport::querySqliteFile(path, sql);
}

QString cutFromTheFront(QString text, qsizetype cut) {
    text.remove(0, cut);
    return text;
}

void StoreTest::SetUp() {
    // Localized comparisons of these tests use English collation whatever the machine's locale.
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default locale is process-wide and stays set after the test ends.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    path_ = storePath();
    coordinator_ = openStore(path_);
}

store::ManagedObjectContextPtr StoreTest::newContext() const {
    auto context = store::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator_);
    return context;
}

} // namespace storetest
