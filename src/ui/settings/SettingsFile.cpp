#include "ui/settings/SettingsFile.h"

#include "logging/TvnLog.h"
#include "mail/AllowedInlineSender.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "smime/SMimeCertsManager.h"
#include "store/Folder.h"
#include "store/ManagedObjectCustomMeeting.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "util/StringUtils.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Check = std::function<bool(const QVariant&)>;

const QString kSwipeUp = u"messagePreviewSwipeUpFunction"_s;
const QString kSwipeDown = u"messagePreviewSwipeDownFunction"_s;

fnd::Error fileError(qint64 code, const QString& description) {
    return fnd::Error(QString::fromUtf16(SettingsFile::kErrorDomain), code,
                      {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), description}});
}

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

bool isYesNo(const QVariant& value) {
    return value.typeId() == QMetaType::Bool ||
           (isText(value) && (value.toString() == u"YES" || value.toString() == u"NO"));
}

bool boolReading(const QVariant& value) {
    return value.typeId() == QMetaType::Bool ? value.toBool() : value.toString() == u"YES";
}

std::optional<qint64> integerOf(const QVariant& value) {
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return static_cast<qint64>(number);
    }
    return std::nullopt;
}

Check integerIn(std::initializer_list<qint64> allowed) {
    const std::vector<qint64> values(allowed);
    return [values](const QVariant& value) {
        const auto number = integerOf(value);
        return number && std::find(values.begin(), values.end(), *number) != values.end();
    };
}

// A decimal text of a number from `low` to `high`.
Check decimalTextIn(qint64 low, qint64 high) {
    return [low, high](const QVariant& value) {
        if (!isText(value))
            return false;
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        return ok && number >= low && number <= high;
    };
}

bool isSoundName(const QVariant& value) {
    const QString name = value.toString();
    return isText(value) && name.size() <= 255 && !name.contains(u'/') && !name.contains(u'\\') &&
           name != u".." && name != u".";
}

bool isTextList(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList)
        return true;
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    return std::all_of(list.begin(), list.end(), isText);
}

bool isTextOrNull(const QVariant& value) {
    return !value.isValid() || value.isNull() || isText(value);
}

bool isMeetingList(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return false;
        const QVariantMap meeting = entry.toMap();
        if (!isTextOrNull(meeting.value(u"title"_s)) || !isTextOrNull(meeting.value(u"details"_s)))
            return false;
    }
    return true;
}

bool isBoolean(const QVariant& value) {
    return value.typeId() == QMetaType::Bool;
}

// The members of this application's file and what each must be. A member not listed is ignored.
const std::vector<std::pair<QString, Check>>& memberChecks() {
    static const std::vector<std::pair<QString, Check>> checks = {
        {u"promptForDelete"_s, isYesNo},
        {u"organizeByThread"_s, isYesNo},
        {u"autoDownloadWifi"_s, isYesNo},
        {u"autoLoadInlineImages"_s, isYesNo},
        {u"calendarWeekNumberEnabled"_s, isYesNo},
        {u"contactsSortOrderUserPreference"_s, isYesNo},
        {u"contactsDisplayOrderUserPreference"_s, isYesNo},
        {u"autoSyncToLocalContacts"_s, isYesNo},
        {u"calendarLastSeenContext"_s, isText},
        {u"messagePreviewTapToRead"_s, isYesNo},
        {u"messagePreviewDoubleTapToFlag"_s, isYesNo},
        {kSwipeUp, decimalTextIn(0, 9)},
        {u"messagePreviewSwipeUpMoveFolderId"_s, isText},
        {u"swipeUpFolderName"_s, isText},
        {kSwipeDown, decimalTextIn(0, 9)},
        {u"messagePreviewSwipeDownMoveFolderId"_s, isText},
        {u"swipeDownFolderName"_s, isText},
        {u"acceptAllSslCertificates"_s, isYesNo},
        {u"showEmailNotificationSettings"_s, integerIn({0, 1, 2})},
        {u"emailNotificationSoundName"_s, isSoundName},
        {u"showCalendarNotificationSettings"_s, integerIn({0, 1, 2})},
        {u"calendarNotificationSoundName"_s, isSoundName},
        {u"appendSignature"_s, isYesNo},
        {u"signature"_s, isText},
        {u"emailSyncFilter"_s, decimalTextIn(0, 5)},
        {u"isContinuousSpellCheckingEnabled"_s, isYesNo},
        {u"smimeEnabled"_s, isBoolean},
        {u"smimeEncryptMessages"_s, isYesNo},
        {u"smimeSignMessages"_s, isYesNo},
        {u"calendarWorkWeekStartsOnDay"_s, integerIn({1, 2, 7})},
        {u"folderPathsToAutoRefresh"_s, isTextList},
        {u"customMeetings"_s, isMeetingList},
    };
    return checks;
}

void putIfSet(QVariantMap& map, const QString& key, const QString& value) {
    if (!value.isEmpty())
        map.insert(key, value);
}

template <class T> void putIfSet(QVariantMap& map, const QString& key, const std::optional<T>& value) {
    if (value)
        map.insert(key, QVariant::fromValue(*value));
}

// The swipe rule of export: Move only with a folder of the account, else Mark as Read.
void exportSwipe(QVariantMap& map, const std::shared_ptr<TKExchangeAccount>& account, qint32 code,
                 const QString& folderId, const QString& functionKey, const QString& folderIdKey,
                 const QString& folderNameKey) {
    if (code != 2) {
        map.insert(functionKey, QString::number(code));
        return;
    }
    const auto folder = folderId.isEmpty() ? nullptr : account->folderWithId(folderId);
    if (!folder) {
        map.insert(functionKey, u"3"_s);
        return;
    }
    map.insert(functionKey, u"2"_s);
    map.insert(folderIdKey, folderId);
    map.insert(folderNameKey, folder->displayName());
}

// The swipe rule of import: codes above 3 become 3; Move only when the local folder of that id has
// the same display name.
void importSwipe(const QVariantMap& settings, const std::shared_ptr<TKExchangeAccount>& account,
                 const QString& functionKey, const QString& folderIdKey, const QString& folderNameKey,
                 bool up) {
    if (!settings.contains(functionKey))
        return;
    qint64 code = std::min<qint64>(settings.value(functionKey).toString().toLongLong(), 3);
    QString folderId;
    if (code == 2) {
        code = 3;
        const QString id = settings.value(folderIdKey).toString();
        const auto folder =
            settings.contains(folderIdKey) && settings.contains(folderNameKey) && !id.isEmpty()
                ? account->folderWithId(id)
                : nullptr;
        if (folder && folder->displayName() == settings.value(folderNameKey).toString()) {
            code = 2;
            folderId = id;
        }
    }
    if (up)
        Settings::setMessagePreviewSwipeUpFunction(static_cast<qint32>(code), folderId);
    else
        Settings::setMessagePreviewSwipeDownFunction(static_cast<qint32>(code), folderId);
}

std::optional<qint32> optionalInt(const QVariantMap& settings, const QString& key) {
    if (!settings.contains(key))
        return std::nullopt;
    return static_cast<qint32>(*integerOf(settings.value(key)));
}

} // namespace

namespace SettingsFile {

QVariantMap settingsAsDictionary(const std::shared_ptr<TKExchangeAccount>& account) {
    QVariantMap map;
    map.insert(u"promptForDelete"_s, StringUtils::stringFromBOOL(Settings::getPromptForDelete()));
    map.insert(u"organizeByThread"_s, StringUtils::stringFromBOOL(Settings::OrganizeByThread()));
    map.insert(u"autoDownloadWifi"_s, StringUtils::stringFromBOOL(Settings::autoDownloadAttachmentsOnWifi()));
    map.insert(u"autoLoadInlineImages"_s, StringUtils::stringFromBOOL(Settings::autoLoadInlineImages()));
    map.insert(u"calendarWeekNumberEnabled"_s, StringUtils::stringFromBOOL(Settings::weekNumberEnabled()));
    map.insert(u"contactsSortOrderUserPreference"_s,
               StringUtils::stringFromBOOL(Settings::isContactsSortOrderFirstLast()));
    map.insert(u"contactsDisplayOrderUserPreference"_s,
               StringUtils::stringFromBOOL(Settings::isContactsDisplayOrderFirstLast()));
    map.insert(u"autoSyncToLocalContacts"_s,
               StringUtils::stringFromBOOL(Settings::autoSyncToLocalContacts()));
    putIfSet(map, u"calendarLastSeenContext"_s, Settings::lastSeenCalendarContext());
    map.insert(u"messagePreviewTapToRead"_s,
               StringUtils::stringFromBOOL(Settings::messagePreviewTapToRead()));
    map.insert(u"messagePreviewDoubleTapToFlag"_s,
               StringUtils::stringFromBOOL(Settings::messagePreviewDoubleTapToFlag()));
    if (account) {
        exportSwipe(map, account, Settings::messagePreviewSwipeUpOperation(),
                    Settings::messagePreviewSwipeUpMoveFolderId(), kSwipeUp,
                    u"messagePreviewSwipeUpMoveFolderId"_s, u"swipeUpFolderName"_s);
        exportSwipe(map, account, Settings::messagePreviewSwipeDownOperation(),
                    Settings::messagePreviewSwipeDownMoveFolderId(), kSwipeDown,
                    u"messagePreviewSwipeDownMoveFolderId"_s, u"swipeDownFolderName"_s);
        map.insert(u"acceptAllSslCertificates"_s,
                   StringUtils::stringFromBOOL(account->acceptAllSslCertificatesValue()));
        putIfSet(map, u"showEmailNotificationSettings"_s, account->showEmailNotificationSettings());
        putIfSet(map, u"emailNotificationSoundName"_s, account->emailNotificationSoundName());
        putIfSet(map, u"showCalendarNotificationSettings"_s, account->showCalendarNotificationSettings());
        putIfSet(map, u"calendarNotificationSoundName"_s, account->calendarNotificationSoundName());
        map.insert(u"appendSignature"_s, StringUtils::stringFromBOOL(account->appendSignatureValue()));
        putIfSet(map, u"signature"_s, account->signature());
        putIfSet(map, u"emailSyncFilter"_s, account->emailSyncFilter());
        putIfSet(map, u"isContinuousSpellCheckingEnabled"_s, account->isContinuousSpellCheckingEnabled());
        putIfSet(map, u"smimeEnabled"_s, account->smimeEnabled());
        putIfSet(map, u"smimeEncryptMessages"_s, account->smimeEncryptMessages());
        putIfSet(map, u"smimeSignMessages"_s, account->smimeSignMessages());
        putIfSet(map, u"calendarWorkWeekStartsOnDay"_s, account->calendarWorkWeekStartsOnDay());
        map.insert(u"folderPathsToAutoRefresh"_s, Folder::folderPathsWithAutoRefreshOnForAccount(account));
        QVariantList meetings;
        for (const auto& meeting : account->customMeetings()) {
            QVariantMap entry;
            entry.insert(u"title"_s, meeting->title().isNull() ? QVariant::fromValue(nullptr)
                                                               : QVariant(meeting->title()));
            entry.insert(u"details"_s, meeting->details().isNull() ? QVariant::fromValue(nullptr)
                                                                   : QVariant(meeting->details()));
            meetings.append(entry);
        }
        if (!meetings.isEmpty())
            map.insert(u"customMeetings"_s, meetings);
    }
    QVariantMap header;
    header.insert(u"appname"_s,
                  fnd::Bundle::mainBundle().objectForInfoDictionaryKey(u"CFBundleDisplayName"_s).toString());
    header.insert(u"urlscheme"_s, QString::fromUtf16(kOwnScheme));
    map.insert(QString::fromUtf16(kHeaderKey), header);
    return map;
}

QByteArray serialize(const QVariantMap& settings) {
    fnd::JsonWriteOptions options;
    options.prettyPrinted = true;
    return fnd::Json::serialize(settings, options).valueOr(QByteArray());
}

fnd::Result<QVariantMap> parse(const QByteArray& data) {
    const auto parsed = fnd::Json::parse(data);
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap) {
        TVN_LOG(TVNLOG_ERROR, u"JSON extraction from tekusettings file failed with error %@",
                parsed ? QString() : parsed.error().localizedDescription());
        return fileError(NotJson, fnd::localized(u"The settings file could not be read."));
    }
    const QVariantMap settings = parsed->toMap();
    const QVariant header = settings.value(QString::fromUtf16(kHeaderKey));
    if (header.typeId() != QMetaType::QVariantMap || !isText(header.toMap().value(u"urlscheme"_s)) ||
        !isTextOrNull(header.toMap().value(u"appname"_s))) {
        TVN_LOG(TVNLOG_ERROR, u"No headers found in JSON");
        return fileError(NoHeader, fnd::localized(u"The settings file has no valid header."));
    }
    return settings;
}

QString urlScheme(const QVariantMap& settings) {
    return settings.value(QString::fromUtf16(kHeaderKey)).toMap().value(u"urlscheme"_s).toString();
}

QString appName(const QVariantMap& settings) {
    return settings.value(QString::fromUtf16(kHeaderKey)).toMap().value(u"appname"_s).toString();
}

fnd::Status validate(const QVariantMap& settings) {
    for (const auto& [key, check] : memberChecks()) {
        if (settings.contains(key) && !check(settings.value(key))) {
            TVN_LOG(TVNLOG_ERROR, u"Settings file refused: member %@ has a wrong type or value", key);
            return fileError(
                BadMember,
                fnd::localized(u"The settings file holds a wrong value for \"%@\".").replace(u"%@"_s, key));
        }
    }
    return {};
}

fnd::Result<ImportReport> importIntoAccount(const QVariantMap& settings,
                                            const std::shared_ptr<TKExchangeAccount>& account,
                                            const QString& senderAddress) {
    if (!account || senderAddress.isEmpty() || !account->isAssociatedWithSMTPAddress(senderAddress)) {
        TVN_LOG(TVNLOG_ERROR, u"Settings file refused: the sender %@ is not one of the account's addresses",
                senderAddress);
        return fileError(NotFromAccount,
                         fnd::localized(u"Settings can only be imported from a mail you sent yourself."));
    }
    if (const auto checked = validate(settings); !checked)
        return checked.error();
    ImportReport report;
    const auto has = [&settings](const QString& key) { return settings.contains(key); };
    const auto yes = [&settings](const QString& key) { return boolReading(settings.value(key)); };
    Settings::clearCachedSettings();

    // Account members.
    if (has(u"acceptAllSslCertificates"_s)) {
        if (yes(u"acceptAllSslCertificates"_s))
            report.notApplied.append(u"acceptAllSslCertificates"_s);
        else
            account->setAcceptAllSslCertificatesValue(false);
    }
    account->setShowEmailNotificationSettings(optionalInt(settings, u"showEmailNotificationSettings"_s));
    account->setEmailNotificationSoundName(settings.value(u"emailNotificationSoundName"_s).toString());
    account->setAppendSignatureValue(yes(u"appendSignature"_s));
    account->setSignature(settings.value(u"signature"_s).toString());
    if (has(u"emailSyncFilter"_s))
        account->setEmailSyncFilter(settings.value(u"emailSyncFilter"_s).toString());
    account->setIsContinuousSpellCheckingEnabledValue(yes(u"isContinuousSpellCheckingEnabled"_s));
    if (has(u"smimeEnabled"_s)) {
        if (yes(u"smimeEnabled"_s))
            account->setSmimeEnabled(true);
        else if (account->smimeEnabled().value_or(false))
            report.notApplied.append(u"smimeEnabled"_s);
    }
    const QString address = account->primarySMTPAddress();
    const auto smimeRule = [&](const QString& key, bool current, bool certificatePresent,
                               const std::function<void(bool)>& set) {
        if (!has(key))
            return;
        if (!yes(key)) {
            if (current)
                report.notApplied.append(key);
        } else if (certificatePresent) {
            set(true);
        }
    };
    smimeRule(u"smimeEncryptMessages"_s, account->smimeEncryptMessages().value_or(false),
              SMimeCertsManager::certPresentForEncryptionOperationForAccountEmail(address),
              [&account](bool on) { account->setSmimeEncryptMessages(on); });
    smimeRule(u"smimeSignMessages"_s, account->smimeSignMessages().value_or(false),
              SMimeCertsManager::certPresentForSigningOperationForAccountEmail(address),
              [&account](bool on) { account->setSmimeSignMessages(on); });
    account->setShowCalendarNotificationSettings(
        optionalInt(settings, u"showCalendarNotificationSettings"_s));
    account->setCalendarNotificationSoundName(settings.value(u"calendarNotificationSoundName"_s).toString());
    account->setCalendarWorkWeekStartsOnDay(optionalInt(settings, u"calendarWorkWeekStartsOnDay"_s));
    if (has(u"folderPathsToAutoRefresh"_s))
        Folder::setFolderRefreshOnForFoldersFromFolderPathArray(
            settings.value(u"folderPathsToAutoRefresh"_s).toStringList(), account);
    // Conferences: added when the account has none of the same title and details.
    for (const QVariant& entry : settings.value(u"customMeetings"_s).toList()) {
        const QVariantMap meeting = entry.toMap();
        const QString title = meeting.value(u"title"_s).toString();
        const QString details = meeting.value(u"details"_s).toString();
        if (account->customMeetingsWithTitle(title, details).empty())
            ManagedObjectCustomMeeting::createWithAccount(account, title, details);
    }
    if (yes(u"autoLoadInlineImages"_s))
        for (const auto& sender : account->allowedInlineSenders())
            account->managedObjectContext()->deleteObject(sender);

    const fnd::Status saved = account->managedObjectContext()->save();
    if (!saved) {
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().localizedDescription(), saved.error().domain(),
                static_cast<long>(saved.error().code()));
        account->managedObjectContext()->rollback();
        return fileError(SaveFailed, fnd::localized(u"The imported settings could not be saved."));
    }

    // Application members, each written to its row at once.
    Settings::setPromptForDelete(yes(u"promptForDelete"_s));
    Settings::setOrganizeByThread(yes(u"organizeByThread"_s));
    Settings::setAutoDownloadAttachmentsOnWifi(yes(u"autoDownloadWifi"_s));
    Settings::setAutoLoadInlineImages(yes(u"autoLoadInlineImages"_s));
    Settings::setWeekNumberEnabled(yes(u"calendarWeekNumberEnabled"_s));
    if (yes(u"contactsSortOrderUserPreference"_s) != Settings::isContactsSortOrderFirstLast())
        Settings::setContactsSortOrderFirstLast(yes(u"contactsSortOrderUserPreference"_s));
    if (yes(u"contactsDisplayOrderUserPreference"_s) != Settings::isContactsDisplayOrderFirstLast())
        Settings::setContactsDisplayOrderFirstLast(yes(u"contactsDisplayOrderUserPreference"_s));
    if (has(u"calendarLastSeenContext"_s) && Settings::lastSeenCalendarContext() == u"None")
        Settings::setLastSeenCalendarContext(settings.value(u"calendarLastSeenContext"_s).toString());
    Settings::setMessagePreviewTapToRead(yes(u"messagePreviewTapToRead"_s));
    Settings::setMessagePreviewDoubleTapToFlag(yes(u"messagePreviewDoubleTapToFlag"_s));
    importSwipe(settings, account, kSwipeUp, u"messagePreviewSwipeUpMoveFolderId"_s, u"swipeUpFolderName"_s,
                true);
    importSwipe(settings, account, kSwipeDown, u"messagePreviewSwipeDownMoveFolderId"_s,
                u"swipeDownFolderName"_s, false);
    return report;
}

} // namespace SettingsFile
