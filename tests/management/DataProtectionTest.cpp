// File protection classes by kind of file, the file check, and the installation identifier.
#include "ManagementTestSupport.h"
#include "management/credentials/SecureCredentialManager.h"
#include "management/dataprotection/ApplicationAppId.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QRegularExpression>
#include <set>
#include <thread>

namespace data_protection_test {

using fnd::FileProtection;
using mgmttest::ManagementBundle;

namespace {

// The policy value is the string "YES" or "NO", not a JSON boolean. The new data takes the place
// of what the bundle held, so call this before adding other entries to it.
void requireProtection(ManagementBundle& bundle, bool required) {
    bundle.setData(QJsonObject{{QStringLiteral("policies"),
                                QJsonObject{{QStringLiteral("requireDataProtection"),
                                             required ? QStringLiteral("YES") : QStringLiteral("NO")}}}});
}

TEST(DataProtection, ClassesAndWritingOptionsByCategory) {
    ManagementBundle bundle;
    bundle.install();
    requireProtection(bundle, true);
    // These six categories get CompleteUnlessOpen, and the other ten of 0 to 15 get Complete. A
    // new category needs a place here, a higher loop limit, and a new first invalid number in the
    // list below, where 16 stands now.
    const std::set<int> unlessOpen = {0, 1, 7, 8, 9, 13};
    for (int category = 0; category < 16; ++category) {
        SCOPED_TRACE(category);
        const bool lenient = unlessOpen.count(category) != 0;
        EXPECT_EQ(DataProtectionManager::defaultFileProtectionValueForFileCategory(category),
                  lenient ? FileProtection::CompleteUnlessOpen : FileProtection::Complete);
        // Both values contain the 1 that is also the whole result for an unknown category or a
        // policy that is off; only the high part follows the protection class.
        EXPECT_EQ(DataProtectionManager::dataWritingOptionsForFileCategory(category),
                  lenient ? 0x30000001u : 0x20000001u);
        EXPECT_TRUE(DataProtectionManager::descriptionForFileCategory(category).startsWith(
            QStringLiteral("FileCategory")));
    }
    // 16 is the first number past the valid range and -1 the last one before it. With the policy
    // on, such a category has no class at all, which is an empty optional and not a default class.
    for (int category : {16, -1}) {
        SCOPED_TRACE(category);
        EXPECT_FALSE(DataProtectionManager::defaultFileProtectionValueForFileCategory(category).has_value());
        EXPECT_EQ(DataProtectionManager::dataWritingOptionsForFileCategory(category), 1u);
        EXPECT_TRUE(DataProtectionManager::descriptionForFileCategory(category).isNull());
    }
    EXPECT_EQ(DataProtectionManager::persistentStoreFileProtectionKey(), FileProtection::CompleteUnlessOpen);
    EXPECT_EQ(DataProtectionManager::descriptionForFileCategory(FileCategoryBackgroundSyncLogFile),
              QStringLiteral("FileCategoryBackgroundSyncLogFile"));
    EXPECT_EQ(DataProtectionManager::descriptionForFileCategory(FileCategoryVCardAttachment),
              QStringLiteral("FileCategoryVCardAttachment"));

    // The policy is read on every call: switched off, every file gets the lenient class.
    requireProtection(bundle, false);
    // The list mixes categories 0 and 8 from the lenient set, 12 from the strict one and the
    // invalid 16. With the policy off the category no longer matters, so even 16 gets a class
    // here.
    for (int category : {0, 8, 12, 16}) {
        SCOPED_TRACE(category);
        EXPECT_EQ(DataProtectionManager::defaultFileProtectionValueForFileCategory(category),
                  FileProtection::CompleteUntilFirstUserAuthentication);
        EXPECT_EQ(DataProtectionManager::dataWritingOptionsForFileCategory(category), 1u);
    }
    EXPECT_EQ(DataProtectionManager::persistentStoreFileProtectionKey(),
              FileProtection::CompleteUntilFirstUserAuthentication);
}

TEST(DataProtection, TheFileCheckLogsMatchesAndMismatches) {
    ManagementBundle bundle;
    bundle.install();
    requireProtection(bundle, true);
    // The match message and the class lookup are logged at detail level, so detail logging has to
    // be on before the checks run.
    mgmttest::enableDetailLogging();
    const QString store =
        fnd::Paths::join(fnd::Paths::documentsDirectory(), QStringLiteral("Brastel.sqlite"));
    const QString attachment =
        fnd::Paths::join(fnd::Paths::documentsDirectory(), QStringLiteral("attachment.bin"));
    // Category 0 gives CompleteUnlessOpen while the policy is on, so the store is written with
    // just the class that its check expects.
    ASSERT_TRUE(fnd::FileManager::writeData(
                    store, "s", DataProtectionManager::defaultFileProtectionValueForFileCategory(0))
                    .ok());
    // The attachment gets a class other than the Complete its category calls for, which produces
    // the mismatch.
    ASSERT_TRUE(
        fnd::FileManager::writeData(attachment, "a", FileProtection::CompleteUntilFirstUserAuthentication)
            .ok());

    // The check returns nothing, so its outcome can be seen only in the log. The four calls cover
    // a match, a mismatch, a category without a class and a file that does not exist.
    DataProtectionManager::assertValidDataProtectionOnFileWithPath(store, FileCategoryPersistentStore);
    DataProtectionManager::assertValidDataProtectionOnFileWithPath(attachment,
                                                                   FileCategoryDownloadedAttachment);
    DataProtectionManager::assertValidDataProtectionOnFileWithPath(store, 16);
    DataProtectionManager::assertValidDataProtectionOnFileWithURL(
        fnd::Url::fromFilePath(fnd::Paths::join(fnd::Paths::documentsDirectory(), QStringLiteral("missing"))),
        0);

    // The messages name a file by its absolute URL, so the expected texts are built with the same
    // conversion and not from the plain path.
    const QString storeUrl = fnd::Url::fromFilePath(store).absoluteString();
    const QString attachmentUrl = fnd::Url::fromFilePath(attachment).absoluteString();
    EXPECT_EQ(mgmttest::logged(QStringLiteral("Data protection for item with URL %1 matches expected value "
                                              "of NSFileProtectionCompleteUnlessOpen")
                                   .arg(storeUrl),
                               TVNLOG_DETAIL)
                  .size(),
              1);
    EXPECT_EQ(
        mgmttest::logged(
            QStringLiteral(
                "Mismatched data protection key for item with URL %1, expected=NSFileProtectionComplete, "
                "found=NSFileProtectionCompleteUntilFirstUserAuthentication")
                .arg(attachmentUrl),
            TVNLOG_ERROR)
            .size(),
        1);
    // This is the store again, now checked as category 16. There is no expected class, which is
    // printed as "(null)", and so the same file that matched before is reported as a mismatch.
    EXPECT_EQ(mgmttest::logged(
                  QStringLiteral("Mismatched data protection key for item with URL %1, expected=(null), "
                                 "found=NSFileProtectionCompleteUnlessOpen")
                      .arg(storeUrl),
                  TVNLOG_ERROR)
                  .size(),
              1);
    EXPECT_EQ(
        mgmttest::logged(QStringLiteral("Failed to get attributes of item at URL"), TVNLOG_ERROR).size(), 1);
    // Only the presence of the line is checked, not a count, so the test does not depend on how
    // often the class is looked up.
    EXPECT_FALSE(
        mgmttest::logged(
            QStringLiteral("TekuMail data protection enabled - returning NSFileProtectionComplete for "
                           "fileCategory = FileCategoryDownloadedAttachment"),
            TVNLOG_DETAIL)
            .isEmpty());
}

// The pattern is anchored at both ends and takes upper-case hex digits only. The form
// QUuid::toString() gives by default, lower case in braces, would not match.
const QRegularExpression
    kUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

TEST(InstallationIdentifier, UnmanagedItIsMadeOnceAndKeptInTheKeychain) {
    ManagementBundle bundle;
    const QString first = ApplicationAppId::appUniqueID();
    EXPECT_TRUE(kUuid.match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(ApplicationAppId::appUniqueID(), first);
    // The first call finds no item, logs the not-found code -25300 and makes an identifier. Two
    // calls but one message show that the second call found the stored item.
    EXPECT_EQ(
        mgmttest::logged(
            QStringLiteral(
                "Failed to fetch app UUID with error.domain=NSOSStatusErrorDomain and error.code=-25300"),
            TVNLOG_ERROR)
            .size(),
        1);
    auto stored = sec::Keychain::defaultKeychain().itemsForService(QStringLiteral("kServiceCrashReporting"));
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->at(0).account, QStringLiteral("kUniqueAppId"));
    EXPECT_EQ(stored->at(0).accessibility, sec::Accessibility::WhenUnlockedThisDeviceOnly);

    // Deleted by the first-launch tasks: the next call makes a new one.
    ASSERT_TRUE(SecureCredentialManager::removeCrashReportingAppInstanceIdWithError(nullptr));
    const QString second = ApplicationAppId::appUniqueID();
    EXPECT_TRUE(kUuid.match(second).hasMatch());
    // The two differ only if the identifier is looked up in the keychain again. A copy kept in
    // memory for the life of the process would bring back the first one after the removal.
    EXPECT_NE(second, first);
}

TEST(InstallationIdentifier, TwoFirstCallsAtOnceMakeOneIdentifier) {
    ManagementBundle bundle;
    QString a;
    QString b;
    // Each thread writes to its own string, and both are joined before the strings are read, so
    // the test itself has no data race.
    std::thread first([&] { a = ApplicationAppId::appUniqueID(); });
    std::thread second([&] { b = ApplicationAppId::appUniqueID(); });
    first.join();
    second.join();
    // Two failed calls would give two null strings, which compare equal, so the comparison needs
    // this check before it.
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(a, b);
}

TEST(InstallationIdentifier, AKeychainThatCannotStoreItGivesNone) {
    ManagementBundle bundle;
    const QString key =
        fnd::Paths::join(sec::Keychain::defaultFileKeychainFolder(), QStringLiteral("keychain.key"));
    // Nothing has been stored in this test yet, so the keychain folder is created first to make
    // room for the key file.
    ASSERT_TRUE(fnd::FileManager::createDirectory(sec::Keychain::defaultFileKeychainFolder()).ok());
    ASSERT_TRUE(fnd::FileManager::writeData(key, "short").ok());
    // An identifier that could not be saved is not handed out: the next call would not find it and
    // would make a different one.
    EXPECT_TRUE(ApplicationAppId::appUniqueID().isNull());
    EXPECT_EQ(mgmttest::logged(QStringLiteral("Failed to save crash reporting app UUID. "
                                              "error.domain=NSOSStatusErrorDomain, error.code=-26275"),
                               TVNLOG_ERROR)
                  .size(),
              1);
}

TEST(InstallationIdentifier, ManagedItComesFromTheLibrary) {
    ManagementBundle bundle;
    bundle.install();
    bundle.setData(QJsonObject{
        {QStringLiteral("sharedIdentifierInfo"),
         QJsonObject{{QStringLiteral("PersistentDeviceId"), QStringLiteral("managed-device-7")}}}});
    // The library's identifier is passed on as it is; it need not have the UUID form that the
    // unmanaged one has.
    EXPECT_EQ(ApplicationAppId::appUniqueID(), QStringLiteral("managed-device-7"));
    // The managed identifier is not copied anywhere, neither into the keychain nor into the vault.
    EXPECT_TRUE(
        sec::Keychain::defaultKeychain().itemsForService(QStringLiteral("kServiceCrashReporting"))->empty());
    EXPECT_FALSE(bundle.data().contains(QStringLiteral("vault")));

    bundle.setData(QJsonObject{});
    // Without an identifier from the library the result is null. There is no fallback to one made
    // on the device, which would mix two sources of identity in a managed installation.
    EXPECT_TRUE(ApplicationAppId::appUniqueID().isNull());
}

} // namespace

} // namespace data_protection_test
