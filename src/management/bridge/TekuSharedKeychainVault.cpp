/*
 * Forwards vault operations to C entry points of the management library, which are looked up by
 * name on each call. The static functions address a vault by name and access group, while the
 * object's methods pass on the proxy that createWithVaultName obtained and the destructor
 * releases. Dictionaries cross the boundary as JSON and strings as UTF-8. When an entry point is
 * not found, the caller gets false, null or an empty value.
 */
#include "management/bridge/TekuSharedKeychainVault.h"

#include "management/bridge/TvnWrapperApi.h"
#include "management/bridge/TvnZulDylibHelper.h"
#include "management/bridge/WrapperInterop.h"

using namespace mgmt::detail;

std::optional<QVariantMap> TekuSharedKeychainVault::getVaultDataFromVault(const QString& vaultName,
                                                                          const QString& accessGroup,
                                                                          fnd::Error* error) {
    // The static functions hand the caller's error to the lookup, whereas the object's methods
    // look up with a null error.
    auto function = TvnZulDylibHelper::function<TvnGetVaultDictionaryFromSharedKeychainFunction>(
        "TvnGetVaultDictionaryFromSharedKeychain", error);
    if (!function)
        return std::nullopt;
    char* text = withLibraryError(error, [&](TvnWrapperError* reported) {
        // The UTF-8 buffers are temporaries that live until the call returns, so these pointers
        // are valid only during it.
        return function(vaultName.toUtf8().constData(), accessGroup.toUtf8().constData(), reported);
    });
    return takeJsonObject(text, "TekuSharedKeychainVault::getVaultDataFromVault");
}

bool TekuSharedKeychainVault::saveVaultData(const QVariantMap& vaultData, const QString& vaultName,
                                            const QString& accessGroup, fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnSaveVaultDictionaryToSharedKeychainFunction>(
        "TvnSaveVaultDictionaryToSharedKeychain", error);
    if (!function)
        return false;
    const QByteArray json = jsonText(vaultData);
    // Empty text means the conversion failed. Stopping here with an error of its own keeps the
    // stored content from being replaced by nothing.
    if (json.isEmpty()) {
        fnd::setError(error, TvnZulDylibHelper::error(
                                 QStringLiteral("The vault's dictionary cannot be written as JSON.")));
        return false;
    }
    // The library answers with a number, and any non-zero value counts as success.
    return withLibraryError(error, [&](TvnWrapperError* reported) {
               return function(json.constData(), vaultName.toUtf8().constData(),
                               accessGroup.toUtf8().constData(), reported);
           }) != 0;
}

bool TekuSharedKeychainVault::deleteVault(const QString& vaultName, const QString& accessGroup,
                                          fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnDeleteVaultFromSharedKeychainFunction>(
        "TvnDeleteVaultFromSharedKeychain", error);
    if (!function)
        return false;
    return withLibraryError(error, [&](TvnWrapperError* reported) {
               return function(vaultName.toUtf8().constData(), accessGroup.toUtf8().constData(), reported);
           }) != 0;
}

std::unique_ptr<TekuSharedKeychainVault>
TekuSharedKeychainVault::createWithVaultName(const QString& vaultName, const QString& accessGroup) {
    // With no error parameter, a null result can mean either that the entry point was not found or
    // that the library returned no proxy.
    auto function = TvnZulDylibHelper::function<TvnTekuSharedKeyChainVaultGetInstanceFunction>(
        "TvnTekuSharedKeyChainVaultGetInstance", nullptr);
    if (!function)
        return nullptr;
    void* proxy = function(vaultName.toUtf8().constData(), accessGroup.toUtf8().constData());
    if (!proxy)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it. From here the object owns
    // the proxy, which is never null.
    return std::unique_ptr<TekuSharedKeychainVault>(new TekuSharedKeychainVault(proxy));
}

TekuSharedKeychainVault::~TekuSharedKeychainVault() {
    // Copying is deleted, so each proxy has one owner and is released once. Nothing here asks for
    // a synchronize; a caller that needs one calls synchronizeWithError before letting the object
    // go.
    auto release = TvnZulDylibHelper::function<TvnTekuSharedKeyChainVaultReleaseFunction>(
        "TvnTekuSharedKeyChainVaultRelease", nullptr);
    if (release)
        release(proxy_);
}

// The entry point's name is plain text, so the compiler cannot check that it fits the function
// type given to the lookup. Pass only names of functions that take the proxy and return a string.
QString TekuSharedKeychainVault::stringProperty(const char* entryPoint) const {
    auto function =
        TvnZulDylibHelper::function<TvnTekuSharedKeyChainVaultStringFunction>(entryPoint, nullptr);
    return function ? takeString(function(proxy_)) : QString();
}

bool TekuSharedKeychainVault::boolProperty(const char* entryPoint) const {
    auto function = TvnZulDylibHelper::function<TvnTekuSharedKeyChainVaultBoolFunction>(entryPoint, nullptr);
    // False also covers an entry point that was not found, so a false from exists() does not by
    // itself prove that the vault is absent.
    return function && function(proxy_) != 0;
}

// Shared by load, synchronize and delete, which differ only in the entry point. If the lookup
// fails, it returns false without touching error, so callers must test the result and not just the
// error.
bool TekuSharedKeychainVault::action(const char* entryPoint, fnd::Error* error) {
    auto function =
        TvnZulDylibHelper::function<TvnTekuSharedKeyChainVaultActionFunction>(entryPoint, nullptr);
    if (!function)
        return false;
    return withLibraryError(error, [&](TvnWrapperError* reported) { return function(proxy_, reported); }) !=
           0;
}

QString TekuSharedKeychainVault::vaultName() const {
    return stringProperty("TvnTekuSharedKeyChainVaultName");
}
QString TekuSharedKeychainVault::accessGroup() const {
    return stringProperty("TvnTekuSharedKeyChainVaultAccessGroup");
}
bool TekuSharedKeychainVault::exists() const {
    return boolProperty("TvnTekuSharedKeyChainVaultExists");
}
bool TekuSharedKeychainVault::isAccessible() const {
    return boolProperty("TvnTekuSharedKeyChainVaultIsAccessible");
}
bool TekuSharedKeychainVault::isVaultDataLoaded() const {
    return boolProperty("TvnTekuSharedKeyChainVaultIsVaultDataLoaded");
}

QVariantMap TekuSharedKeychainVault::vaultData() const {
    auto function = TvnZulDylibHelper::function<TvnTekuSharedKeyChainVaultStringFunction>(
        "TvnTekuSharedKeyChainVaultVaultData", nullptr);
    if (!function)
        return {};
    // A missing or unreadable dictionary becomes an empty map, so the result alone does not tell
    // an empty vault from one that gave no data; isVaultDataLoaded() is the separate query for
    // that.
    return takeJsonObject(function(proxy_), "TekuSharedKeychainVault::vaultData").value_or(QVariantMap());
}

void TekuSharedKeychainVault::setVaultData(const QVariantMap& vaultData) {
    auto function = TvnZulDylibHelper::function<TvnTekuSharedKeyChainVaultSetVaultDataFunction>(
        "TvnTekuSharedKeyChainVaultSetVaultData", nullptr);
    const QByteArray json = jsonText(vaultData);
    // Nothing is returned, so when the lookup or the conversion fails, the library is not called
    // and the object's data stays as it was.
    if (function && !json.isEmpty())
        function(proxy_, json.constData());
}

bool TekuSharedKeychainVault::loadDataWithError(fnd::Error* error) {
    return action("TvnTekuSharedKeyChainVaultLoadData", error);
}

bool TekuSharedKeychainVault::synchronizeWithError(fnd::Error* error) {
    return action("TvnTekuSharedKeyChainVaultSynchronize", error);
}

// Works through the proxy, unlike the static deleteVault, which needs only the vault's address.
// The proxy itself is still released by the destructor.
bool TekuSharedKeychainVault::deleteVaultWithError(fnd::Error* error) {
    return action("TvnTekuSharedKeyChainVaultDelete", error);
}

bool TekuSharedKeychainVault::updateAndSynchronizeVaultItem(const QString& item, const QVariant& value,
                                                            fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnTekuSharedKeyChainVaultUpdateItemFunction>(
        "TvnTekuSharedKeyChainVaultUpdateItemAndSynchronize", nullptr);
    // For example, the number 5 is written as [5] and the text abc as ["abc"].
    const QByteArray json = jsonText(QVariantList{value});
    // Both failures return before the library is called and leave error as the caller passed it.
    if (!function || json.isEmpty())
        return false;
    // The value travels as the only element of a JSON array, so that any JSON value can pass.
    return withLibraryError(error, [&](TvnWrapperError* reported) {
               return function(proxy_, item.toUtf8().constData(), json.constData(), reported);
           }) != 0;
}

bool TekuSharedKeychainVault::updateAndSynchronizeVaultItems(const QVariantMap& items, fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnTekuSharedKeyChainVaultUpdateItemsFunction>(
        "TvnTekuSharedKeyChainVaultUpdateItemsAndSynchronize", nullptr);
    // A map is already a JSON object, so it needs no array around it: items a=1 and b=2 travel as
    // one object with two members.
    const QByteArray json = jsonText(items);
    if (!function || json.isEmpty())
        return false;
    // All items go in a single call, so the caller gets one result for the whole set and not one
    // for each item.
    return withLibraryError(error, [&](TvnWrapperError* reported) {
               return function(proxy_, json.constData(), reported);
           }) != 0;
}
