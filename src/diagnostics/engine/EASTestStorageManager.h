// What the diagnostics tool keeps between launches (EASTestStorageManager): five string lists in
// Documents/"EASTestData.plist", and the last user name and domain in the keychain item
// "EASTestKeychainIdentifier" (never the password). EASTestSettings is the client-identity choice
// the main screen and the client OS screen hand each other; it is not stored.
//
// The main thread is the only writer; every call runs on the caller's thread.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <optional>

inline constexpr auto kEASTestServerList = u"kEASTestServerList";
inline constexpr auto kEASTestiOSDeviceList = u"kEASTestiOSDeviceList";
inline constexpr auto kEASTestiOSVersionsList = u"kEASTestiOSVersionsList";
inline constexpr auto kEASTestAndroidDeviceList = u"kEASTestAndroidDeviceList";
inline constexpr auto kEASTestAndroidVersionsList = u"kEASTestAndroidVersionsList";
inline constexpr auto kEASTestUsername = u"EASTestUsername";
inline constexpr auto kEASTestDomain = u"EASTestDomain";
inline constexpr auto kEASTestPassword = u"EASTestPassword";
inline constexpr auto kEASTestKeychainIdentifier = u"EASTestKeychainIdentifier";

class EASTestStorageManager {
public:
    // The file's path; null when there is no Documents folder.
    static QString storagePlistFilePath();
    // The file's dictionary; nothing when it is missing or unreadable.
    static std::optional<QVariantMap> dictionaryFromEASTestPlistFile();
    // Rewrites the file with the list under the key (an empty list is stored as the string "nil");
    // the other keys keep their values. A failed write is logged, not reported.
    static void writeArrayForKey(const QStringList& list, const QString& key);
    // The list under the key; nothing when the file, the key or a list value is missing.
    static std::optional<QStringList> readArrayForKey(const QString& key);

    static void persistServerList(const QStringList& list);
    static std::optional<QStringList> readServerList();
    static void persistiOSDeviceList(const QStringList& list);
    static std::optional<QStringList> readiOSDeviceList();
    static void persistiOSVersionsList(const QStringList& list);
    static std::optional<QStringList> readiOSVersionsList();
    static void persistAndroidDeviceList(const QStringList& list);
    static std::optional<QStringList> readAndroidDeviceList();
    static void persistAndroidVersionsList(const QStringList& list);
    static std::optional<QStringList> readAndroidVersionsList();

    // Sets the keychain item's account to domain "||" user name; the password is ignored and never
    // stored.
    static void savePasswordForUsernameAndDomain(const QString& password, const QString& username,
                                                 const QString& domain);
    // {"EASTestUsername": ..., "EASTestDomain": ...}, or nothing when the item was never written or
    // its account does not split into exactly two parts at "||".
    static std::optional<QVariantMap> credentials();
    // The user name or domain the tool starts with, beside the management policy that may set it
    // (the managed logon name, the "MailDomain" policy): the policy's value when it is set, else the
    // value loaded from the keychain item. A blank policy value counts as not set, so an unmanaged
    // install keeps what was typed before the restart.
    static QString credentialPreferringPolicy(const QString& stored, const QString& policyValue);
};

struct EASTestSettings {
    quint64 clientPlatformType = 0; // 0 iOS, 1 Android
    qint64 clientSelectionMode = 0; // 0 automatic, 1 custom
    QStringList androidDeviceList;
    qint64 currentAndroidDeviceIndex = 0;
    QStringList iOSDeviceList;
    qint64 currentiOSDeviceIndex = 0;
    QStringList androidVersionsList;
    qint64 currentAndroidVersionIndex = 0;
    QStringList iOSVersionsList;
    qint64 currentiOSVersionIndex = 0;

    // The identity of automatic mode: "iOS", "iPhone OS" and the device's model name.
    static QString defaultOS();
    static QString defaultVersion();
    static QString defaultDeviceType();
};
