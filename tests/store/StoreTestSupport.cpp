/*
 * Gives each test its own store in a temporary folder and installs that stack as the shared
 * instance, so code asking for the shared stack and a test using stack_ work on the same data.
 * SetUp also resets the process-wide user manager and settings state, which would otherwise carry
 * over from the previous test. TearDown lets go of both references to the stack.
 */
#include "StoreTestSupport.h"

#include <unicode/locid.h>

namespace localstoretest {

void LocalStoreTest::SetUp() {
    // Localized comparisons use English collation whatever the machine's locale.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // If the folder could not be made, SetUp ends here with stack_ null; the test body is skipped,
    // but TearDown still runs.
    ASSERT_TRUE(documents_.isValid());
    stack_ = std::make_shared<StoreStack>(documents_.path());
    StoreStack::setSharedInstance(stack_);
    TKUserManager::resetSharedInstanceForTesting();
    Settings::clearCachedSettings();
    SettingsLogger::sharedInstance().setDebounceInterval(5.0);
}

void LocalStoreTest::TearDown() {
    // Cancelled first, so that a request still waiting out the debounce interval does not outlive
    // this test's store.
    SettingsLogger::sharedInstance().cancelPendingRequest();
    StoreStack::setSharedInstance(nullptr);
    stack_.reset();
}

TKExchangeAccountPtr LocalStoreTest::makeAccount(const store::ManagedObjectContextPtr& context,
                                                 const QString& zulUserName) {
    auto account = TKExchangeAccount::createAccountWithHostname(
        QStringLiteral("mail.example.com"), QStringLiteral("https"), 443, QStringLiteral("user"),
        QStringLiteral("CORP"), QString(), false, context);
    if (account && !zulUserName.isEmpty())
        account->setZulUserName(zulUserName);
    return account;
}

FolderPtr LocalStoreTest::makeFolder(const TKExchangeAccountPtr& account, const QString& folderId,
                                     qint32 type, const QString& displayName, const QString& parentId) {
    // Without a display name the folder id doubles as the name. The name comes first here, while
    // makeFolder takes the id first.
    auto folder = Folder::createFolderWithDisplayName(displayName.isEmpty() ? folderId : displayName,
                                                      folderId, parentId, type, QStringLiteral("0"), account);
    if (folder)
        folder->setFolderExistsOnServerValue(true);
    return folder;
}

} // namespace localstoretest
