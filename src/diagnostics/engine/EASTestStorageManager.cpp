/*
 * Keeps string lists in a property list file and a user name with its domain in a keychain item,
 * through static calls that hold no state between them. The list setters and getters pick a key
 * and go through writeArrayForKey or readArrayForKey. Both start from
 * dictionaryFromEASTestPlistFile, so a write is a read of the whole file, a change of one key and
 * a rewrite. These steps take no lock, which is why writes have to come from one thread. Saving
 * and loading the credentials share one account layout and must change together.
 */
#include "diagnostics/engine/EASTestStorageManager.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/Keychain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace Qt::StringLiterals;

namespace {

QString storageKey(const char16_t* key) {
    return QString::fromUtf16(key);
}

QString keychainService() {
    return QString::fromUtf16(kEASTestKeychainIdentifier);
}

} // namespace

QString EASTestStorageManager::storagePlistFilePath() {
    const QString documents = fnd::Paths::documentsDirectory();
    if (documents.isEmpty())
        return {};
    // Not cached: the data root may change between test cases; the path is cheap to form.
    return QDir(documents).filePath(u"EASTestData.plist"_s);
}

std::optional<QVariantMap> EASTestStorageManager::dictionaryFromEASTestPlistFile() {
    const QString path = storagePlistFilePath();
    if (path.isEmpty() || !QFile::exists(path))
        return std::nullopt;
    // A file that cannot be parsed and one whose root is not a dictionary end the same way as a
    // missing file, so callers cannot tell these cases apart.
    auto value = fnd::PropertyList::readFromFile(path);
    if (!value.ok() || value.value().typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.value().toMap();
}

void EASTestStorageManager::writeArrayForKey(const QStringList& list, const QString& key) {
    const QString path = storagePlistFilePath();
    if (path.isEmpty())
        return;
    // The other keys survive because the dictionary is loaded first. When nothing can be loaded it
    // starts empty, and the file then holds this key alone.
    QVariantMap dictionary = dictionaryFromEASTestPlistFile().value_or(QVariantMap());
    // readArrayForKey refuses the string stored here because it is not a list, so an empty list
    // reads back as nullopt, just like a key that was never written.
    if (list.isEmpty())
        dictionary.insert(key, u"nil"_s);
    else
        dictionary.insert(key, list);
    (void)fnd::FileManager::createDirectory(QFileInfo(path).absolutePath());
    const auto written = fnd::PropertyList::writeToFile(dictionary, path);
    if (!written.ok())
        TVN_LOG(TVNLOG_ERROR, u"Writing the diagnostics settings file failed: %@", written.error());
}

std::optional<QStringList> EASTestStorageManager::readArrayForKey(const QString& key) {
    const auto dictionary = dictionaryFromEASTestPlistFile();
    if (!dictionary)
        return std::nullopt;
    const QVariant value = dictionary->value(key);
    // A missing key gives an invalid QVariant, which fails this test too. Both list types are
    // accepted, since the value written is a QStringList but a generic list may come back.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList list;
    for (const QVariant& entry : value.toList()) {
        // One entry that is not a string rejects the whole list, so a caller never gets a
        // shortened one.
        if (entry.typeId() != QMetaType::QString)
            return std::nullopt;
        list << entry.toString();
    }
    return list;
}

// The setter and the getter of a list must use the same key constant; the pairs below follow the
// same pattern.
void EASTestStorageManager::persistServerList(const QStringList& list) {
    writeArrayForKey(list, storageKey(kEASTestServerList));
}
std::optional<QStringList> EASTestStorageManager::readServerList() {
    return readArrayForKey(storageKey(kEASTestServerList));
}
void EASTestStorageManager::persistiOSDeviceList(const QStringList& list) {
    writeArrayForKey(list, storageKey(kEASTestiOSDeviceList));
}
std::optional<QStringList> EASTestStorageManager::readiOSDeviceList() {
    return readArrayForKey(storageKey(kEASTestiOSDeviceList));
}
void EASTestStorageManager::persistiOSVersionsList(const QStringList& list) {
    writeArrayForKey(list, storageKey(kEASTestiOSVersionsList));
}
std::optional<QStringList> EASTestStorageManager::readiOSVersionsList() {
    return readArrayForKey(storageKey(kEASTestiOSVersionsList));
}
void EASTestStorageManager::persistAndroidDeviceList(const QStringList& list) {
    writeArrayForKey(list, storageKey(kEASTestAndroidDeviceList));
}
std::optional<QStringList> EASTestStorageManager::readAndroidDeviceList() {
    return readArrayForKey(storageKey(kEASTestAndroidDeviceList));
}
void EASTestStorageManager::persistAndroidVersionsList(const QStringList& list) {
    writeArrayForKey(list, storageKey(kEASTestAndroidVersionsList));
}
std::optional<QStringList> EASTestStorageManager::readAndroidVersionsList() {
    return readArrayForKey(storageKey(kEASTestAndroidVersionsList));
}

void EASTestStorageManager::savePasswordForUsernameAndDomain(const QString&, const QString& username,
                                                             const QString& domain) {
    auto& keychain = sec::Keychain::defaultKeychain();
    // One item per identifier: the account attribute is the value, so the old item goes first.
    if (auto items = keychain.itemsForService(keychainService()); items.ok()) {
        // credentials() reads just the first item of the service, so an item left under an older
        // account could answer in place of the new one.
        for (const auto& item : items.value())
            (void)keychain.deleteItem(keychainService(), item.account);
    }
    // The domain comes first: "corp" and "anna" become "corp||anna". An empty domain gives
    // "||anna", which still splits into two parts when read.
    const QString account = domain + u"||"_s + username;
    const auto stored =
        keychain.setItem(keychainService(), account, QByteArray(), sec::Accessibility::WhenUnlocked);
    if (!stored.ok())
        TVN_LOG(TVNLOG_ERROR, u"Saving the diagnostics user name failed: %@", stored.error());
}

std::optional<QVariantMap> EASTestStorageManager::credentials() {
    auto items = sec::Keychain::defaultKeychain().itemsForService(keychainService());
    if (!items.ok() || items.value().empty())
        return std::nullopt;
    const QStringList parts = items.value().front().account.split(u"||"_s);
    if (parts.size() != 2)
        return std::nullopt;
    return QVariantMap{{QString::fromUtf16(kEASTestUsername), parts.at(1)},
                       {QString::fromUtf16(kEASTestDomain), parts.at(0)}};
}

// Trimming serves the blank test alone; a policy value that counts as set is returned with its
// spaces.
QString EASTestStorageManager::credentialPreferringPolicy(const QString& stored, const QString& policyValue) {
    return policyValue.trimmed().isEmpty() ? stored : policyValue;
}

QString EASTestSettings::defaultOS() {
    return u"iOS"_s;
}

QString EASTestSettings::defaultVersion() {
    return u"iPhone OS"_s;
}

// Asked of the device on each call, unlike the two fixed strings above.
QString EASTestSettings::defaultDeviceType() {
    return fnd::Device::modelName();
}
