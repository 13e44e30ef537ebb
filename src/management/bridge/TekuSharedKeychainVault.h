// The management library's shared keychain vaults: dictionaries that the maker's applications share
// through the keychain, addressed by a vault name and an access group.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <memory>
#include <optional>

class TekuSharedKeychainVault {
public:
    // The vault's dictionary; nullopt with no error is an empty vault, nullopt with an error an
    // unreadable one.
    static std::optional<QVariantMap> getVaultDataFromVault(const QString& vaultName,
                                                            const QString& accessGroup, fnd::Error* error);
    // Replaces the vault's whole content.
    static bool saveVaultData(const QVariantMap& vaultData, const QString& vaultName,
                              const QString& accessGroup, fnd::Error* error);
    static bool deleteVault(const QString& vaultName, const QString& accessGroup, fnd::Error* error);

    // One vault as an object of the library; null when the library cannot make it.
    static std::unique_ptr<TekuSharedKeychainVault> createWithVaultName(const QString& vaultName,
                                                                        const QString& accessGroup);
    ~TekuSharedKeychainVault();
    TekuSharedKeychainVault(const TekuSharedKeychainVault&) = delete;
    TekuSharedKeychainVault& operator=(const TekuSharedKeychainVault&) = delete;

    QString vaultName() const;
    QString accessGroup() const;
    bool exists() const;
    bool isAccessible() const;
    bool isVaultDataLoaded() const;
    QVariantMap vaultData() const;
    void setVaultData(const QVariantMap& vaultData);
    bool loadDataWithError(fnd::Error* error);
    bool synchronizeWithError(fnd::Error* error);
    bool updateAndSynchronizeVaultItem(const QString& item, const QVariant& value, fnd::Error* error);
    bool updateAndSynchronizeVaultItems(const QVariantMap& items, fnd::Error* error);
    bool deleteVaultWithError(fnd::Error* error);

private:
    explicit TekuSharedKeychainVault(void* proxy)
        : proxy_(proxy) {}
    QString stringProperty(const char* entryPoint) const;
    bool boolProperty(const char* entryPoint) const;
    bool action(const char* entryPoint, fnd::Error* error);

    void* proxy_;
};
