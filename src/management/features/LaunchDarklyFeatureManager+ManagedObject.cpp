// LaunchDarklyFeatureManager(ManagedObject): where the flag store lives and how it is protected.
#include "logging/TvnLog.h"
#include "management/features/LaunchDarklyFeatureManager.h"
#include "platform/foundation/Paths.h"

// Gives the flag store its path, its opening options and its protection class, and checks that
// class on the finished file. The options and the check both take the class from one function, so
// they agree as long as they are given the same data-protection flag. Nothing here opens the
// store; the flag store calls in with its own reading of the delegate.
QString LaunchDarklyFeatureManager::persistentStorePath() {
    return fnd::Paths::join(fnd::Paths::documentsDirectory(),
                            QStringLiteral("com.tovrin.launchdarkly.sqlite"));
}

// SQLite reads a positive cache_size as a number of pages, so 10000 is a page count and not a size
// in bytes.
QVariantMap LaunchDarklyFeatureManager::pragmasDictionary() {
    return {{QStringLiteral("cache_size"), QStringLiteral("10000")}};
}

// The protection class travels as a name, which storeOptionsFromPersistentStoreOptions turns back
// into the enum. That function looks the options up by these exact strings, so a key must be
// changed in both places.
QVariantMap LaunchDarklyFeatureManager::persistentStoreOptionsWithZULPolicy(bool dataProtectionEnabled) {
    return {
        {QStringLiteral("NSSQLitePragmasOption"), pragmasDictionary()},
        {QStringLiteral("NSMigratePersistentStoresAutomaticallyOption"), true},
        {QStringLiteral("NSInferMappingModelAutomaticallyOption"), true},
        {QStringLiteral("NSPersistentStoreFileProtectionKey"),
         fnd::fileProtectionName(persistentStoreFileProtectionKeyWithZULPolicy(dataProtectionEnabled))},
    };
}

// CompleteUnlessOpen lets a file that is already open stay in use when the device locks, but a
// closed one cannot be opened until it is unlocked. The other class keeps the file available from
// the first unlock after a restart.
fnd::FileProtection
LaunchDarklyFeatureManager::persistentStoreFileProtectionKeyWithZULPolicy(bool dataProtectionEnabled) {
    return dataProtectionEnabled ? fnd::FileProtection::CompleteUnlessOpen
                                 : fnd::FileProtection::CompleteUntilFirstUserAuthentication;
}

fnd::FileProtection LaunchDarklyFeatureManager::defaultFileProtectionValueForFileCategoryWithZULPolicy(
    bool dataProtectionEnabled) {
    const fnd::FileProtection value = persistentStoreFileProtectionKeyWithZULPolicy(dataProtectionEnabled);
    if (dataProtectionEnabled)
        TVN_LOG_MODULE(kTvnModuleLaunchDarkly, TVNLOG_DETAIL,
                       u"Data protection enabled - returning %@ for fileCategory = %@",
                       fnd::fileProtectionName(value), QStringLiteral("NSFileProtectionCompleteUnlessOpen"));
    else
        TVN_LOG_MODULE(kTvnModuleLaunchDarkly, TVNLOG_DETAIL,
                       u"Data protection not enabled - returning %@ for fileCategory = %@",
                       fnd::fileProtectionName(value),
                       QStringLiteral("NSFileProtectionCompleteUntilFirstUserAuthentication"));
    return value;
}

// Reports through the log alone: neither a missing file nor a wrong class is returned to the
// caller or stops the program.
void LaunchDarklyFeatureManager::assertValidDataProtectionOnFileWithURL(const fnd::Url& url,
                                                                        bool dataProtectionEnabled) {
    const QString& text = url.absoluteString();
    auto attributes = fnd::FileManager::attributesOfItem(url.path());
    if (!url.isFileUrl() || !attributes.ok()) {
        TVN_LOG_MODULE(kTvnModuleLaunchDarkly, TVNLOG_ERROR, u"Failed to get attributes of item at URL %@",
                       text);
        return;
    }
    // Held as an optional to match the type of the found value, so a file that reports no
    // protection class counts as a mismatch.
    const std::optional<fnd::FileProtection> expected =
        defaultFileProtectionValueForFileCategoryWithZULPolicy(dataProtectionEnabled);
    const auto found = attributes->protection;
    if (expected != found)
        TVN_LOG_MODULE(kTvnModuleLaunchDarkly, TVNLOG_ERROR,
                       u"Mismatched data protection key for item with URL %@, expected=%@, found=%@", text,
                       fnd::fileProtectionName(expected), fnd::fileProtectionName(found));
    else
        TVN_LOG_MODULE(kTvnModuleLaunchDarkly, TVNLOG_DETAIL,
                       u"Data protection for item with URL %@ matches expected value of %@", text,
                       fnd::fileProtectionName(expected));
}

// Asks the delegate anew at each call; a delegate that is gone reads as false.
bool LaunchDarklyFeatureManager::isDataProtectionEnabled() const {
    auto delegate = dataProtectionDelegate_.lock();
    return delegate && delegate->isDataPrototectionEnabled();
}
