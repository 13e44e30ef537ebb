#include "store/Settings.h"

#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Guarded.h"
#include "store/Folder.h"
#include "store/ListenerServiceItem.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "store/TextValues.h"
#include "util/LocaleUtils.h"

#include <QtCore/QDir>
#include <cmath>

using namespace store;
using namespace Qt::StringLiterals;

namespace {

namespace Key {
const QString promptForDelete = u"promptForDelete"_s;
const QString organizeByThread = u"organizeByThread"_s;
const QString autoDownloadWifi = u"autoDownloadWifi"_s;
const QString autoLoadInlineImages = u"autoLoadInlineImages"_s;
const QString autoSyncToLocalContacts = u"autoSyncToLocalContacts"_s;
const QString sideMenuPortrait = u"sideMenuGrabTabPortraitYBottom"_s;
const QString sideMenuLandscape = u"sideMenuGrabTabLandScapeYBottom"_s;
const QString contactsSortOrder = u"contactsSortOrder"_s;
const QString contactsDisplayOrder = u"contactsDisplayOrder"_s;
const QString contactsSortOrderUser = u"contactsSortOrderUserPreference"_s;
const QString contactsDisplayOrderUser = u"contactsDisplayOrderUserPreference"_s;
const QString swipeUp = u"messagePreviewSwipeUpFunction"_s;
const QString swipeDown = u"messagePreviewSwipeDownFunction"_s;
const QString swipeUpFolder = u"messagePreviewSwipeUpMoveFolderId"_s;
const QString swipeDownFolder = u"messagePreviewSwipeDownMoveFolderId"_s;
const QString tapToRead = u"messagePreviewTapToRead"_s;
const QString doubleTapToFlag = u"messagePreviewDoubleTapToFlag"_s;
const QString calendarContext = u"calendarLastSeenContext"_s;
const QString weekNumber = u"calendarWeekNumberEnabled"_s;
const QString lastLanguage = u"lastLanguageWhenContactsSaved"_s;
} // namespace Key

using F = CachedSettings::Field;

QString boolText(bool value) {
    return value ? u"YES"_s : u"NO"_s;
}

fnd::Guarded<Settings::DisplayFactsProvider>& displayFactsProvider() {
    static auto* provider = new fnd::Guarded<Settings::DisplayFactsProvider>; // read until the process ends
    return *provider;
}

bool isPhone() {
    return !Settings::displayFacts().isPad;
}

bool cachedBool(F field, const QString& name) {
    auto& cache = CachedSettings::sharedInstance();
    QVariant value = cache.value(field);
    if (!value.isValid()) {
        value = Settings::getBooleanValueForSettingWithName(name);
        cache.setValue(field, value);
    }
    return value.toBool();
}

qint32 cachedInt(F field, const QString& name) {
    auto& cache = CachedSettings::sharedInstance();
    QVariant value = cache.value(field);
    if (!value.isValid()) {
        value = static_cast<qlonglong>(Settings::getIntegerValueForSettingWithName(name));
        cache.setValue(field, value);
    }
    return static_cast<qint32>(value.toLongLong());
}

QString cachedString(F field, const QString& name) {
    auto& cache = CachedSettings::sharedInstance();
    QVariant value = cache.value(field);
    if (!value.isValid()) {
        const QString text = Settings::getStringValueForSettingWithName(name);
        if (text.isNull())
            return QString();
        value = text;
        cache.setValue(field, value);
    }
    return value.toString();
}

void writeBool(F field, const QString& name, bool value) {
    if (Settings::setSettingWithNameToBooleanValue(name, value))
        CachedSettings::sharedInstance().setValue(field, value);
}

void writeInt(F field, const QString& name, qint64 value) {
    if (Settings::setSettingWithNameToIntValue(name, value))
        CachedSettings::sharedInstance().setValue(field, static_cast<qlonglong>(value));
}

void writeString(F field, const QString& name, const QString& value) {
    if (Settings::setSettingWithNameToStringValue(name, value))
        CachedSettings::sharedInstance().setValue(field, value.isNull() ? QVariant() : QVariant(value));
}

bool contactsOrder(F orderField, F userField, const QString& orderName, const QString& userName) {
    const bool chosen = cachedBool(userField, userName);
    const bool order = cachedBool(orderField, orderName);
    return chosen ? order : !LocaleUtils::isLastNameFirst();
}

void setContactsOrder(F orderField, F userField, const QString& orderName, const QString& userName,
                      bool value) {
    if (!Settings::setSettingWithNameToBooleanValue(orderName, value))
        return;
    Settings::setSettingWithNameToBooleanValue(userName, true);
    auto& cache = CachedSettings::sharedInstance();
    cache.setValue(orderField, value);
    cache.setValue(userField, true);
}

qint32 sideMenuValue(F field, const QString& name, bool portrait) {
    const qint32 stored = cachedInt(field, name);
    if (stored >= 0)
        return stored;
    const QSizeF screen = Settings::displayFacts().screenSize;
    const double length =
        portrait ? std::max(screen.width(), screen.height()) : std::min(screen.width(), screen.height());
    return static_cast<qint32>(std::trunc(stored + length));
}

// Finds or creates the row in a fresh worker context and gives it to `use`.
template <typename Use> auto withSettingRow(const QString& name, Use use) {
    const auto context = ManagedObjectContextUtils::createContext();
    return use(context, Settings::findOrCreateSettingNamed(name, context));
}

bool writeSetting(const QString& name, const QString& value) {
    return withSettingRow(name,
                          [&](const ManagedObjectContextPtr& context, const Settings::SettingsPtr& row) {
                              if (!row)
                                  return false;
                              row->setValue(value);
                              return StoreLog::saveContext(context);
                          });
}

} // namespace

// ---- What the settings take from the screens ----

void Settings::setDisplayFactsProvider(DisplayFactsProvider provider) {
    displayFactsProvider().set(std::move(provider));
}

bool Settings::hasDisplayFactsProvider() {
    return static_cast<bool>(displayFactsProvider().get());
}

Settings::DisplayFacts Settings::displayFacts() {
    const DisplayFactsProvider provider = displayFactsProvider().get();
    return provider ? provider() : DisplayFacts();
}

// ---- Rows ----

Settings::SettingsPtr Settings::findSettingNamed(const QString& name,
                                                 const ManagedObjectContextPtr& context) {
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(_SettingsAttributes::name) == name;
    return StoreLog::fetchFirst<Settings>(context, request);
}

QString Settings::defaultValueForSettingNamed(const QString& name) {
    if (name == Key::promptForDelete || name == Key::organizeByThread)
        return u"YES"_s;
    if (name == Key::autoDownloadWifi)
        return boolText(ZulManager::autoDownloadAttachmentsOnWifi());
    if (name == Key::autoLoadInlineImages || name == Key::autoSyncToLocalContacts)
        return u"NO"_s;
    if (name == Key::sideMenuPortrait)
        return isPhone() ? u"-90"_s : u"-264"_s;
    if (name == Key::sideMenuLandscape)
        return isPhone() ? u"-162"_s : u"-352"_s;
    if (name == Key::contactsSortOrder || name == Key::contactsDisplayOrder)
        return u"YES"_s;
    if (name == Key::contactsSortOrderUser || name == Key::contactsDisplayOrderUser)
        return u"NO"_s;
    if (name == Key::swipeUp)
        return u"3"_s;
    if (name == Key::swipeDown)
        return u"1"_s;
    if (name == Key::tapToRead || name == Key::doubleTapToFlag)
        return u"YES"_s;
    if (name == Key::calendarContext)
        return u"None"_s;
    if (name == Key::weekNumber)
        return boolText(ZulManager::weekNumberEnabled());
    return QString();
}

Settings::SettingsPtr Settings::findOrCreateSettingNamed(const QString& name,
                                                         const ManagedObjectContextPtr& context) {
    if (auto row = findSettingNamed(name, context)) {
        context->refreshObject(row, false);
        return row;
    }
    auto row = insertInManagedObjectContext(context);
    if (!row)
        return nullptr;
    row->setName(name);
    row->setValue(defaultValueForSettingNamed(name));
    StoreLog::saveContext(context);
    return row;
}

// ---- Generic access ----

bool Settings::setSettingWithNameToIntValue(const QString& name, qint64 value) {
    return writeSetting(name, QString::number(value));
}

bool Settings::setSettingWithNameToBooleanValue(const QString& name, bool value) {
    return writeSetting(name, boolText(value));
}

bool Settings::setSettingWithNameToStringValue(const QString& name, const QString& value) {
    return writeSetting(name, value);
}

QString Settings::getStringValueForSettingWithName(const QString& name) {
    return withSettingRow(name, [](const ManagedObjectContextPtr&, const SettingsPtr& row) {
        return row ? row->value() : QString();
    });
}

qint64 Settings::getIntegerValueForSettingWithName(const QString& name) {
    return TextValues::integerValue(getStringValueForSettingWithName(name));
}

bool Settings::getBooleanValueForSettingWithName(const QString& name) {
    return TextValues::boolValue(getStringValueForSettingWithName(name));
}

// ---- Typed access ----

bool Settings::getPromptForDelete() {
    return cachedBool(F::cachedPromptForDelete, Key::promptForDelete);
}
void Settings::setPromptForDelete(bool value) {
    writeBool(F::cachedPromptForDelete, Key::promptForDelete, value);
}
bool Settings::OrganizeByThread() {
    return cachedBool(F::cachedOrganizeByThread, Key::organizeByThread);
}
void Settings::setOrganizeByThread(bool value) {
    writeBool(F::cachedOrganizeByThread, Key::organizeByThread, value);
}
bool Settings::autoDownloadAttachmentsOnWifi() {
    return cachedBool(F::cachedAutoDownloadAttachmentsOnWifi, Key::autoDownloadWifi);
}
void Settings::setAutoDownloadAttachmentsOnWifi(bool value) {
    writeBool(F::cachedAutoDownloadAttachmentsOnWifi, Key::autoDownloadWifi, value);
}
bool Settings::autoLoadInlineImages() {
    return cachedBool(F::cachedAutoLoadInlineImages, Key::autoLoadInlineImages);
}
void Settings::setAutoLoadInlineImages(bool value) {
    writeBool(F::cachedAutoLoadInlineImages, Key::autoLoadInlineImages, value);
}
bool Settings::autoSyncToLocalContacts() {
    return cachedBool(F::cachedAutoSyncToLocalContacts, Key::autoSyncToLocalContacts);
}
void Settings::setAutoSyncToLocalContacts(bool value) {
    writeBool(F::cachedAutoSyncToLocalContacts, Key::autoSyncToLocalContacts, value);
}
qint32 Settings::sideMenuGrabTabPortraitBottom() {
    return sideMenuValue(F::cachedSideMenuGrabTabPortraitBottom, Key::sideMenuPortrait, true);
}
void Settings::setSideMenuGrabTabPortraitBottom(qint32 value) {
    writeInt(F::cachedSideMenuGrabTabPortraitBottom, Key::sideMenuPortrait, value);
}
qint32 Settings::sideMenuGrabTabLandscapeBottom() {
    return sideMenuValue(F::cachedSideMenuGrabTabLandscapeBottom, Key::sideMenuLandscape, false);
}
void Settings::setSideMenuGrabTabLandscapeBottom(qint32 value) {
    writeInt(F::cachedSideMenuGrabTabLandscapeBottom, Key::sideMenuLandscape, value);
}
bool Settings::isContactsSortOrderFirstLast() {
    return contactsOrder(F::cachedContactsSortOrderFirstLast, F::cachedContactsSortOrderFirstLastByUser,
                         Key::contactsSortOrder, Key::contactsSortOrderUser);
}
void Settings::setContactsSortOrderFirstLast(bool value) {
    setContactsOrder(F::cachedContactsSortOrderFirstLast, F::cachedContactsSortOrderFirstLastByUser,
                     Key::contactsSortOrder, Key::contactsSortOrderUser, value);
}
bool Settings::isContactsDisplayOrderFirstLast() {
    return contactsOrder(F::cachedContactsDisplayOrderFirstLast, F::cachedContactsDisplayOrderFirstLastByUser,
                         Key::contactsDisplayOrder, Key::contactsDisplayOrderUser);
}
void Settings::setContactsDisplayOrderFirstLast(bool value) {
    setContactsOrder(F::cachedContactsDisplayOrderFirstLast, F::cachedContactsDisplayOrderFirstLastByUser,
                     Key::contactsDisplayOrder, Key::contactsDisplayOrderUser, value);
}
qint32 Settings::messagePreviewSwipeUpOperation() {
    return cachedInt(F::cachedMessagePreviewSwipeUpFunction, Key::swipeUp);
}
void Settings::setMessagePreviewSwipeUpFunction(qint32 code, const QString& folderId) {
    if (!setSettingWithNameToIntValue(Key::swipeUp, code))
        return;
    CachedSettings::sharedInstance().setValue(F::cachedMessagePreviewSwipeUpFunction,
                                              static_cast<qlonglong>(code));
    if (code == 2)
        writeString(F::cachedMessagePreviewSwipeUpMoveFolderId, Key::swipeUpFolder, folderId);
}
qint32 Settings::messagePreviewSwipeDownOperation() {
    return cachedInt(F::cachedMessagePreviewSwipeDownFunction, Key::swipeDown);
}
void Settings::setMessagePreviewSwipeDownFunction(qint32 code, const QString& folderId) {
    writeInt(F::cachedMessagePreviewSwipeDownFunction, Key::swipeDown, code);
    if (code == 2)
        writeString(F::cachedMessagePreviewSwipeDownMoveFolderId, Key::swipeDownFolder, folderId);
}
QString Settings::messagePreviewSwipeUpMoveFolderId() {
    return cachedString(F::cachedMessagePreviewSwipeUpMoveFolderId, Key::swipeUpFolder);
}
QString Settings::messagePreviewSwipeDownMoveFolderId() {
    return cachedString(F::cachedMessagePreviewSwipeDownMoveFolderId, Key::swipeDownFolder);
}
bool Settings::messagePreviewTapToRead() {
    return cachedBool(F::cachedMessagePreviewTapToRead, Key::tapToRead);
}
void Settings::setMessagePreviewTapToRead(bool value) {
    writeBool(F::cachedMessagePreviewTapToRead, Key::tapToRead, value);
}
bool Settings::messagePreviewDoubleTapToFlag() {
    return cachedBool(F::cachedMessagePreviewDoubleTapToFlag, Key::doubleTapToFlag);
}
void Settings::setMessagePreviewDoubleTapToFlag(bool value) {
    writeBool(F::cachedMessagePreviewDoubleTapToFlag, Key::doubleTapToFlag, value);
}
QString Settings::lastSeenCalendarContext() {
    return cachedString(F::lastSeenCalendarContext, Key::calendarContext);
}
void Settings::setLastSeenCalendarContext(const QString& value) {
    writeString(F::lastSeenCalendarContext, Key::calendarContext, value);
}
bool Settings::weekNumberEnabled() {
    return cachedBool(F::cachedCalendarWeekNumberEnabled, Key::weekNumber);
}
void Settings::setWeekNumberEnabled(bool value) {
    writeBool(F::cachedCalendarWeekNumberEnabled, Key::weekNumber, value);
}
QString Settings::lastLanguageWhenContactsSaved() {
    return cachedString(F::cachedLastLanguageWhenContactsSaved, Key::lastLanguage);
}
void Settings::setLastLanguageWhenContactsSaved() {
    writeString(F::cachedLastLanguageWhenContactsSaved, Key::lastLanguage,
                LocaleUtils::preferredLanguage().value_or(QString()));
}

void Settings::clearCachedSettings() {
    CachedSettings::sharedInstance().clearCachedSettings();
}

QString Settings::description() {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account =
        TKExchangeAccount::findWithAccountId(TKUserManager::sharedInstance().loggedOnAccountId(), context);
    if (!account)
        return QString();
    QString text = u"AutoRefreshFolderState=\n"_s;
    for (const auto& folder : Folder::getSortedMailFoldersForAccount(account, context, true, true, false))
        text += fnd::format(u"%@\n", folder->descriptionForLogging());
    const auto flag = [](bool value) { return value ? 1 : 0; };
    text += fnd::format(u"showPromptForDelete=%d\n", flag(getPromptForDelete()));
    text += fnd::format(u"organizeByThread=%d\n", flag(OrganizeByThread()));
    text += fnd::format(u"autoDownloadAttachmentsOnWifi=%d\n", flag(autoDownloadAttachmentsOnWifi()));
    text += fnd::format(u"autoLoadInlineImages=%d\n", flag(autoLoadInlineImages()));
    text += fnd::format(u"syncPeriod=%ld\n", TextValues::integerValue(account->emailSyncFilter()));
    text += fnd::format(u"ContactsSortOrderFirstLast=%d\n", flag(isContactsSortOrderFirstLast()));
    text += fnd::format(u"ContactsDisplayOrderFirstLast=%d\n", flag(isContactsDisplayOrderFirstLast()));
    text += fnd::format(u"autoSyncToLocalContacts=%d\n", flag(autoSyncToLocalContacts()));
    text += fnd::format(u"weekNumberEnabled=%d\n", flag(weekNumberEnabled()));
    text +=
        fnd::format(u"Server Type=%@ (%@)\n", account->serverType(),
                    account->activeSyncServerType() == ActiveSyncServerTypeExchange ? u"Microsoft Exchange"_s
                                                                                    : u"Lotus Notes"_s);
    text += fnd::format(u"Server EAS Version=%@\n", account->easVersion());
    const bool certificate = ZulManager::isAppManaged() && !ZulManager::certificateLabel().isEmpty();
    text += fnd::format(u"Type of auth=%@\n", certificate ? u"Client certificate"_s : u"Domain login"_s);
    const auto item = ListenerServiceItem::findWithAccountId(account->accountId(), context);
    const QString token = item ? item->listenerServiceToken().section(u'$', 0, 0) : QString();
    text += fnd::format(u"Push notification listener service token: %@", token.isEmpty() ? u"nil"_s : token);
    return text;
}

void Settings::writeSettingsToLogFile() {
    SettingsLogger::sharedInstance().logMailConfigurationToFile();
}

void Settings::willSave() {
    writeSettingsToLogFile();
    _Settings::willSave();
}

// ---- CachedSettings ----

CachedSettings& CachedSettings::sharedInstance() {
    static CachedSettings* instance = new CachedSettings();
    return *instance;
}

QVariant CachedSettings::value(Field field) const {
    std::lock_guard lock(mutex_);
    return fields_[field];
}

void CachedSettings::setValue(Field field, const QVariant& value) {
    std::lock_guard lock(mutex_);
    fields_[field] = value;
}

void CachedSettings::clearCachedSettings() {
    std::lock_guard lock(mutex_);
    for (auto& field : fields_)
        field = QVariant();
}

// ---- SettingsLogger ----

SettingsLogger& SettingsLogger::sharedInstance() {
    static SettingsLogger* instance = new SettingsLogger();
    return *instance;
}

double SettingsLogger::debounceInterval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

void SettingsLogger::setDebounceInterval(double seconds) {
    std::lock_guard lock(mutex_);
    interval_ = seconds;
}

void SettingsLogger::cancelPendingRequest() {
    std::lock_guard lock(mutex_);
    pending_.cancel();
}

void SettingsLogger::logMailConfigurationToFile() {
    std::lock_guard lock(mutex_);
    if (!queue_)
        queue_ = fnd::DispatchQueue::createSerial(u"com.tovrin.mail.settingslogger"_s);
    pending_.cancel();
    pending_ = queue_->asyncAfter(interval_, [this] { logMailConfiguration(); });
}

void SettingsLogger::logMailConfiguration() {
    fnd::DispatchQueue::global()->async([] {
        const QString text = Settings::description();
        if (text.isEmpty())
            return;
        TVN_LOG(TVNLOG_INFO, u"Updating policies in core data, policies are:\n %@", text);
        const auto protection =
            DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategorySettingsLogFile);
        const auto logs = TvnLogManager::logsDirectory();
        const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
        if (!logs || accountId.isEmpty())
            return;
        const QString folder = QDir(*logs).filePath(accountId);
        const QString path = QDir(folder).filePath(u"TvnLog_MailConfiguration.txt"_s);
        fnd::Status status = fnd::FileManager::createDirectory(folder);
        if (status)
            status = fnd::FileManager::writeData(path, text.toUtf8(),
                                                 protection.value_or(fnd::FileManager::kDefaultProtection));
        if (!status)
            TVN_LOG(TVNLOG_ERROR, u"Caught exception writing policy data to file with exception.reason=%@",
                    status.error().localizedDescription());
    });
}
