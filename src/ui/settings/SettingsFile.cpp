/*
 * Turns the settings of the application and one account into a JSON settings file, and checks,
 * previews and applies such a file. Export is settingsAsDictionary followed by serialize; on
 * import, the map from parse goes to planImport for the preview and to importIntoAccount for the
 * change, and both run validate first. Both then build their steps with importSteps, which
 * compares the file with the current values and changes nothing itself, so preview and import
 * follow one set of rules. The member names are a shared contract: settingsAsDictionary writes
 * them, memberChecks says what each may hold and importSteps reads them, so the three have to
 * change together. importIntoAccount saves the account's members before it writes the
 * application's rows, so a failed save leaves those rows alone.
 */
#include "ui/settings/SettingsFile.h"

#include "logging/TvnLog.h"
#include "mail/AllowedInlineSender.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OutsideText.h"
#include "smime/SMimeCertsManager.h"
#include "store/Folder.h"
#include "store/ManagedObjectCustomMeeting.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "util/StringUtils.h"

#include <QtCore/QSet>
#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Check = std::function<bool(const QVariant&)>;

// Named once because the export, the check table and the import all look up these two keys; a
// spelling that differed in one place would silently drop the swipe.
const QString kSwipeUp = u"messagePreviewSwipeUpFunction"_s;
const QString kSwipeDown = u"messagePreviewSwipeDownFunction"_s;

// The description goes under kLocalizedDescriptionKey, so pass text that is already localized and
// fit to be shown. The code is one of the SettingsFile values, such as TooLarge or BadMember.
fnd::Error fileError(qint64 code, const QString& description) {
    return fnd::Error(QString::fromUtf16(SettingsFile::kErrorDomain), code,
                      {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), description}});
}

// Looks at the stored type, not at whether the value converts: a number or a boolean, which
// QVariant would gladly turn into text, is refused.
bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// A text of at most `most` characters.
Check textUpTo(qsizetype most) {
    return [most](const QVariant& value) { return isText(value) && value.toString().size() <= most; };
}

// The length is QString::size, which counts UTF-16 units, so a character outside the basic plane
// takes two of the kMaxTextLength.
bool isShortText(const QVariant& value) {
    return isText(value) && value.toString().size() <= SettingsFile::kMaxTextLength;
}

// Two spellings pass because the export writes plain switches as text through stringFromBOOL and
// optional ones as real booleans through putIfSet. The text comparison is exact: "yes" or "1" is
// refused.
bool isYesNo(const QVariant& value) {
    return value.typeId() == QMetaType::Bool ||
           (isText(value) && (value.toString() == u"YES" || value.toString() == u"NO"));
}

// Whatever is neither true nor the exact text "YES" reads as off, and so does an absent member,
// whose value is an invalid QVariant. importSteps builds on this wherever it does not ask has()
// first.
bool boolReading(const QVariant& value) {
    return value.typeId() == QMetaType::Bool ? value.toBool() : value.toString() == u"YES";
}

std::optional<qint64> integerOf(const QVariant& value) {
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    // A number may be held as a double: 2.0 reads as 2, while 2.5 gives nothing.
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return static_cast<qint64>(number);
    }
    // Digits in a text end up here too; members that carry their number as text are checked with
    // decimalTextIn instead.
    return std::nullopt;
}

Check integerIn(std::initializer_list<qint64> allowed) {
    // An initializer_list only refers to an array that is gone once the call ends, so the values
    // are copied into a vector that the returned check owns.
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
        // toLongLong clears ok for an empty text, for stray characters as in "3x" and for a number
        // too large for 64 bits, so all of these are refused before the range is looked at.
        const qint64 number = value.toString().toLongLong(&ok);
        return ok && number >= low && number <= high;
    };
}

// With no separator in it, and being neither "." nor "..", the name stays a single path component
// and cannot lead out of a folder it is joined to. An empty name passes.
bool isSoundName(const QVariant& value) {
    const QString name = value.toString();
    return isText(value) && name.size() <= 255 && !name.contains(u'/') && !name.contains(u'\\') &&
           name != u".." && name != u".";
}

// The folder paths: at most kMaxFolderPaths short texts.
bool isFolderPathList(const QVariant& value) {
    // A list of folder paths can come as a QStringList, whose entries are texts by type, or as a
    // QVariantList, whose entries need a type check each; both forms have the same limits.
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        return list.size() <= SettingsFile::kMaxFolderPaths &&
               std::all_of(list.begin(), list.end(),
                           [](const QString& path) { return path.size() <= SettingsFile::kMaxTextLength; });
    }
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    return list.size() <= SettingsFile::kMaxFolderPaths && std::all_of(list.begin(), list.end(), isShortText);
}

// An absent entry reads as an invalid QVariant, so a conference without a title or details passes,
// just like the null that the export writes for a missing text.
bool isTextOrNull(const QVariant& value) {
    return !value.isValid() || value.isNull() || isText(value);
}

// A null converts to an empty text of size 0, so it fits every length.
bool isTextOrNullUpTo(const QVariant& value, qsizetype most) {
    return isTextOrNull(value) && value.toString().size() <= most;
}

// The conferences: at most kMaxConferences, each a title and details (texts or null) within their
// lengths.
bool isMeetingList(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    if (list.size() > SettingsFile::kMaxConferences)
        return false;
    // One bad entry refuses the whole list, and through validate the whole file. Other members of
    // an entry are not looked at.
    for (const QVariant& entry : list) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return false;
        const QVariantMap meeting = entry.toMap();
        if (!isTextOrNullUpTo(meeting.value(u"title"_s), SettingsFile::kMaxConferenceTitleLength) ||
            !isTextOrNullUpTo(meeting.value(u"details"_s), SettingsFile::kMaxConferenceDetailsLength))
            return false;
    }
    return true;
}

// Stricter than isYesNo: smimeEnabled is checked with it, so the text "YES" is refused there
// although other switches accept it.
bool isBoolean(const QVariant& value) {
    return value.typeId() == QMetaType::Bool;
}

// The members of this application's file and what each must be. A member not listed is ignored.
const std::vector<std::pair<QString, Check>>& memberChecks() {
    // Built on the first call and kept. A member read by importSteps needs its line here, since
    // the reading code takes type and range for granted. Swipe codes are let in up to 9 and
    // narrowed to 3 later by importedSwipe.
    static const std::vector<std::pair<QString, Check>> checks = {
        {u"promptForDelete"_s, isYesNo},
        {u"organizeByThread"_s, isYesNo},
        {u"autoDownloadWifi"_s, isYesNo},
        {u"autoLoadInlineImages"_s, isYesNo},
        {u"calendarWeekNumberEnabled"_s, isYesNo},
        {u"contactsSortOrderUserPreference"_s, isYesNo},
        {u"contactsDisplayOrderUserPreference"_s, isYesNo},
        {u"autoSyncToLocalContacts"_s, isYesNo},
        {u"calendarLastSeenContext"_s, isShortText},
        {u"messagePreviewTapToRead"_s, isYesNo},
        {u"messagePreviewDoubleTapToFlag"_s, isYesNo},
        {kSwipeUp, decimalTextIn(0, 9)},
        {u"messagePreviewSwipeUpMoveFolderId"_s, isShortText},
        {u"swipeUpFolderName"_s, isShortText},
        {kSwipeDown, decimalTextIn(0, 9)},
        {u"messagePreviewSwipeDownMoveFolderId"_s, isShortText},
        {u"swipeDownFolderName"_s, isShortText},
        {u"acceptAllSslCertificates"_s, isYesNo},
        {u"showEmailNotificationSettings"_s, integerIn({0, 1, 2})},
        {u"emailNotificationSoundName"_s, isSoundName},
        {u"showCalendarNotificationSettings"_s, integerIn({0, 1, 2})},
        {u"calendarNotificationSoundName"_s, isSoundName},
        {u"appendSignature"_s, isYesNo},
        {u"signature"_s, textUpTo(SettingsFile::kMaxSignatureLength)},
        {u"emailSyncFilter"_s, decimalTextIn(0, 5)},
        {u"isContinuousSpellCheckingEnabled"_s, isYesNo},
        {u"smimeEnabled"_s, isBoolean},
        {u"smimeEncryptMessages"_s, isYesNo},
        {u"smimeSignMessages"_s, isYesNo},
        {u"calendarWorkWeekStartsOnDay"_s, integerIn({1, 2, 7})},
        {u"folderPathsToAutoRefresh"_s, isFolderPathList},
        {u"customMeetings"_s, isMeetingList},
    };
    return checks;
}

// An empty text is left out of the file. textMember reads a missing member as empty, so an account
// without a signature still comes across as one without a signature.
void putIfSet(QVariantMap& map, const QString& key, const QString& value) {
    if (!value.isEmpty())
        map.insert(key, value);
}

// Tests whether there is a value, not whether it is true: an optional holding false is written,
// and one without a value leaves no member in the file.
template <class T> void putIfSet(QVariantMap& map, const QString& key, const std::optional<T>& value) {
    if (value)
        map.insert(key, QVariant::fromValue(*value));
}

// The swipe rule of export: Move only with a folder of the account, else Mark as Read.
void exportSwipe(QVariantMap& map, const std::shared_ptr<TKExchangeAccount>& account, qint32 code,
                 const QString& folderId, const QString& functionKey, const QString& folderIdKey,
                 const QString& folderNameKey) {
    // Codes other than Move need no folder and are written as they are: 1 becomes the text "1",
    // the form that decimalTextIn expects.
    if (code != 2) {
        map.insert(functionKey, QString::number(code));
        return;
    }
    // The folder may be gone although the setting still holds its id, so it is looked up before
    // Move is written.
    const auto folder = folderId.isEmpty() ? nullptr : account->folderWithId(folderId);
    if (!folder) {
        map.insert(functionKey, u"3"_s);
        return;
    }
    map.insert(functionKey, u"2"_s);
    // Id and display name go together because importedSwipe accepts a Move only when both fit the
    // same folder.
    map.insert(folderIdKey, folderId);
    map.insert(folderNameKey, folder->displayName());
}

std::optional<qint32> optionalInt(const QVariantMap& settings, const QString& key) {
    if (!settings.contains(key))
        return std::nullopt;
    // Dereferenced without a test, so validate must have passed first and the key must be one
    // checked with integerIn. A wrong type would otherwise leave an empty optional here.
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
    // Without an account the file holds the application's members and the header only. The swipes
    // are read from Settings too, but exportSwipe needs the account to look up a Move folder, so
    // they are left out as well.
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
            // A null title is written as null and not as an empty text; isTextOrNull lets it back
            // in.
            entry.insert(u"title"_s, meeting->title().isNull() ? QVariant::fromValue(nullptr)
                                                               : QVariant(meeting->title()));
            entry.insert(u"details"_s, meeting->details().isNull() ? QVariant::fromValue(nullptr)
                                                                   : QVariant(meeting->details()));
            meetings.append(entry);
        }
        // An empty list is left out. As the import only adds conferences, a missing list and an
        // empty one come to the same.
        if (!meetings.isEmpty())
            map.insert(u"customMeetings"_s, meetings);
    }
    // parse refuses a file without this header and a text under "urlscheme", so every export needs
    // it, with or without an account.
    QVariantMap header;
    header.insert(u"appname"_s,
                  fnd::Bundle::mainBundle().objectForInfoDictionaryKey(u"CFBundleDisplayName"_s).toString());
    header.insert(u"urlscheme"_s, QString::fromUtf16(kOwnScheme));
    map.insert(QString::fromUtf16(kHeaderKey), header);
    return map;
}

// A failed serialization gives an empty array and no error, so a caller has to test for emptiness
// before using the result.
QByteArray serialize(const QVariantMap& settings) {
    fnd::JsonWriteOptions options;
    options.prettyPrinted = true;
    return fnd::Json::serialize(settings, options).valueOr(QByteArray());
}

// Judges the size, the JSON and the header only. Members are left to validate, so a file holding
// another application's members still parses and can be told apart by its urlScheme.
fnd::Result<QVariantMap> parse(const QByteArray& data) {
    // Comes before the JSON parser so that an oversized file costs no parsing. A file of exactly
    // kMaxFileBytes is still read.
    if (data.size() > kMaxFileBytes) {
        TVN_LOG(TVNLOG_ERROR, u"Settings file refused: %@ bytes, more than %@", QString::number(data.size()),
                QString::number(kMaxFileBytes));
        return fileError(TooLarge,
                         fnd::localized(u"The settings file is larger than a settings file can be."));
    }
    const auto parsed = fnd::Json::parse(data);
    // Valid JSON whose top level is not an object, such as an array, is refused too. In that case
    // there is no error to read, which is why the log line asks parsed again.
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap) {
        TVN_LOG(TVNLOG_ERROR, u"JSON extraction from tekusettings file failed with error %@",
                parsed ? QString() : parsed.error().localizedDescription());
        return fileError(NotJson, fnd::localized(u"The settings file could not be read."));
    }
    const QVariantMap settings = parsed->toMap();
    const QVariant header = settings.value(QString::fromUtf16(kHeaderKey));
    // The scheme must be there as a text; the application name may be missing or null but is held
    // to the same length.
    if (header.typeId() != QMetaType::QVariantMap || !isShortText(header.toMap().value(u"urlscheme"_s)) ||
        !isTextOrNullUpTo(header.toMap().value(u"appname"_s), kMaxTextLength)) {
        TVN_LOG(TVNLOG_ERROR, u"No headers found in JSON");
        return fileError(NoHeader, fnd::localized(u"The settings file has no valid header."));
    }
    return settings;
}

// Gives an empty text when the header or the scheme is missing, because toMap and toString of an
// invalid QVariant are empty; appName works the same way.
QString urlScheme(const QVariantMap& settings) {
    return settings.value(QString::fromUtf16(kHeaderKey)).toMap().value(u"urlscheme"_s).toString();
}

QString appName(const QVariantMap& settings) {
    return settings.value(QString::fromUtf16(kHeaderKey)).toMap().value(u"appname"_s).toString();
}

// Walks the table and not the file: absent members pass, unknown ones are never looked at, and the
// first wrong one in table order ends the check. The name put into the message therefore comes
// from the table and not from the file.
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

namespace {

// One member of the file as the import applies it: the change the user is shown, whether it is a
// protection the file would lower (never applied), and what applying it does.
struct Step {
    ImportChange change;
    // When set, apply may be empty and must not be called: calling an empty std::function throws
    // std::bad_function_call.
    bool skipped = false;
    // True when apply changes the account's objects, which count only once their context is saved;
    // false when it writes an application setting, which importIntoAccount holds back until that
    // save has succeeded.
    bool accountMember = true;
    // Runs after importSteps has returned, so it has to capture the account and its target by
    // value, never a local by reference.
    std::function<void()> apply;
};

QString onOff(bool on) {
    return fnd::localized(on ? u"On" : u"Off");
}

// A text of the file or the account shown in the list, quoted on one line: line breaks, line and
// paragraph separators and tabs become blanks, blanks are collapsed, other control characters go,
// and the rest is outside text (isolated) cut to 60 characters; so a value that holds
// "• S/MIME: On → On" cannot pass for a line of the list.
QString shownValue(const QString& text) {
    constexpr qsizetype kShownLength = 60;
    QString line;
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace()) { // line and paragraph separators, tabs and line breaks included
            // The blank is only remembered here and written before the next visible character, so
            // blanks at both ends vanish and a run becomes one: "  a \n b " turns into "a b".
            blank = !line.isEmpty();
            continue;
        }
        // Must follow the isSpace test: tabs and line breaks are control characters too, and
        // dropping them here would join "a\tb" into "ab".
        if (c.category() == QChar::Other_Control)
            continue;
        if (blank)
            line += u' ';
        blank = false;
        line += c;
        // One character over the limit is enough to know that the text must be cut, so a long
        // signature is not walked to its end.
        if (line.size() > kShownLength)
            break;
    }
    // Returned without quotation marks, so a real value that reads "(none)" still looks different
    // in the list.
    if (line.isEmpty())
        return fnd::localized(u"(none)");
    if (line.size() > kShownLength) {
        // 59 characters and the ellipsis make 60. If the 59th, at index 58, is the first half of a
        // surrogate pair, the cut moves back to 58 so that no lone half is left.
        qsizetype cut = kShownLength - 1;
        if (line[cut - 1].isHighSurrogate())
            --cut;
        line = line.left(cut) + QChar(0x2026);
    }
    return QChar(0x201C) + fnd::isolatedOutsideText(line) + QChar(0x201D);
}

// No value reads as all mail, as the notification settings screen reads it.
QString notificationTypeName(std::optional<qint32> type) {
    switch (type.value_or(0)) {
    case 0:
        return fnd::localized(u"All Mail");
    case 1:
        return fnd::localized(u"VIP Only");
    default:
        return fnd::localized(u"Off");
    }
}

QString syncPeriodName(const QString& filter) {
    static constexpr std::array<const char16_t*, 6> kTexts{u"All",    u"1 Day",   u"3 Days",
                                                           u"1 Week", u"2 Weeks", u"1 Month"};
    // The code is the index into the texts: "3" reads as 1 Week. The range is checked here
    // although validate did so for the file, because the account's current value comes through as
    // well and may be empty.
    bool ok = false;
    const qint64 code = filter.toLongLong(&ok);
    if (!ok || code < 0 || code >= qint64(kTexts.size()))
        return fnd::localized(u"(none)");
    return fnd::localized(kTexts[size_t(code)]);
}

QString weekStartName(std::optional<qint32> day) {
    if (!day)
        return fnd::localized(u"(none)");
    // A file can only bring 1, 2 or 7 past validate; 2 is Monday, and so is any other value the
    // account itself might hold.
    return fnd::localized(*day == 1 ? u"Sunday" : *day == 7 ? u"Saturday" : u"Monday");
}

QString nameOrderName(bool firstLast) {
    return fnd::localized(firstLast ? u"First Last" : u"Last First");
}

QString swipeName(qint32 code, const QString& folderName) {
    switch (code) {
    case 1:
        return fnd::localized(u"Delete");
    case 2:
        return fnd::localized(u"Move to %@").replace(u"%@"_s, shownValue(folderName));
    case 3:
        return fnd::localized(u"Mark as Read");
    // Code 0 ends here, and so does a current setting with a code this list does not know.
    default:
        return fnd::localized(u"(none)");
    }
}

// The swipe a file asks for, as importSwipe applies it: codes above 3 become 3; Move only to the local
// folder of that id with the same display name.
std::pair<qint32, QString> importedSwipe(const QVariantMap& settings,
                                         const std::shared_ptr<TKExchangeAccount>& account,
                                         const QString& functionKey, const QString& folderIdKey,
                                         const QString& folderNameKey) {
    // Capped before the Move test: "9" becomes 3 and reads as Mark as Read, while "2" stays 2 and
    // goes on to the folder look-up.
    qint64 code = std::min<qint64>(settings.value(functionKey).toString().toLongLong(), 3);
    if (code != 2)
        return {qint32(code), QString()};
    const QString id = settings.value(folderIdKey).toString();
    const auto folder = settings.contains(folderIdKey) && settings.contains(folderNameKey) && !id.isEmpty()
                            ? account->folderWithId(id)
                            : nullptr;
    // An id alone is not enough. If the file says Move to "Archive" but the folder with that id is
    // now called "Old", the swipe becomes Mark as Read and mail is not moved to a folder the file
    // did not name.
    if (folder && folder->displayName() == settings.value(folderNameKey).toString())
        return {2, id};
    return {3, QString()};
}

// Needs a non-null account and settings that passed validate. It only reads and collects; the
// order of the steps is both the order of the preview's lines and the order in which changes are
// applied. A text from the file or the account must go through shownValue before it is put into a
// step, because describePlan prints it unchanged.
std::vector<Step> importSteps(const QVariantMap& settings,
                              const std::shared_ptr<TKExchangeAccount>& account) {
    std::vector<Step> steps;
    const auto has = [&settings](const QString& key) { return settings.contains(key); };
    const auto yes = [&settings](const QString& key) { return boolReading(settings.value(key)); };
    // Makes no comparison of its own: call it only when current and target differ, or the preview
    // lists a change that is none. The label is localized here, so pass the source text.
    const auto add = [&steps](const QString& key, const char16_t* label, const QString& from,
                              const QString& to, std::function<void()> apply, bool accountMember = true) {
        steps.push_back({{key, fnd::localized(label), from, to}, false, accountMember, std::move(apply)});
    };
    // A protection: the file may raise it or leave it, never lower it; a lowering is listed, not done.
    const auto protection = [&steps](const QString& key, const char16_t* label, bool current, bool target,
                                     bool lowers, std::function<void()> apply, bool accountMember = true) {
        // A protection that the file merely repeats makes no step, so it shows up neither as a
        // change nor as skipped.
        if (current == target)
            return;
        // A lowering keeps its two values for the preview but loses its apply, so even a caller
        // that passes one cannot get it run.
        steps.push_back({{key, fnd::localized(label), onOff(current), onOff(target)},
                         lowers,
                         accountMember,
                         lowers ? std::function<void()>() : std::move(apply)});
    };
    const auto onOffMember = [&](const QString& key, const char16_t* label, bool current,
                                 std::function<void(bool)> set, bool accountMember = true) {
        // There is no has() test, so a missing member reads as off: a file without
        // "appendSignature" switches it off where it is on.
        const bool target = yes(key);
        if (target != current)
            add(
                key, label, onOff(current), onOff(target), [set, target] { set(target); }, accountMember);
    };

    // ---- Account members ----
    if (has(u"acceptAllSslCertificates"_s)) {
        // On is the lower protection here, so target also serves as lowers. Account off and file
        // "YES" gives a skipped step; account on and file "NO" gives a step that turns it off, the
        // one case in which the setter runs, hence its fixed false.
        const bool target = yes(u"acceptAllSslCertificates"_s);
        protection(u"acceptAllSslCertificates"_s, u"Accept all certificates",
                   account->acceptAllSslCertificatesValue(), target, target,
                   [account] { account->setAcceptAllSslCertificatesValue(false); });
    }
    {
        const auto current = account->showEmailNotificationSettings();
        // A missing member gives no value, and that is applied too: an account on VIP Only (1)
        // goes back to having no value, shown as All Mail.
        const auto target = optionalInt(settings, u"showEmailNotificationSettings"_s);
        if (current != target)
            add(u"showEmailNotificationSettings"_s, u"Mail notifications", notificationTypeName(current),
                notificationTypeName(target),
                [account, target] { account->setShowEmailNotificationSettings(target); });
    }
    const auto textMember = [&](const QString& key, const char16_t* label, const QString& current,
                                std::function<void(const QString&)> set) {
        // A missing member reads as an empty text, the counterpart of putIfSet leaving empty texts
        // out, so it clears a sound name or signature the account has.
        const QString target = settings.value(key).toString();
        if (target != current)
            add(key, label, shownValue(current), shownValue(target), [set, target] { set(target); });
    };
    textMember(u"emailNotificationSoundName"_s, u"Mail notification sound",
               account->emailNotificationSoundName(),
               [account](const QString& v) { account->setEmailNotificationSoundName(v); });
    onOffMember(u"appendSignature"_s, u"Append signature", account->appendSignatureValue(),
                [account](bool on) { account->setAppendSignatureValue(on); });
    textMember(u"signature"_s, u"Signature", account->signature(),
               [account](const QString& v) { account->setSignature(v); });
    if (has(u"emailSyncFilter"_s)) {
        const QString current = account->emailSyncFilter();
        const QString target = settings.value(u"emailSyncFilter"_s).toString();
        if (target != current)
            add(u"emailSyncFilter"_s, u"Mail to sync", syncPeriodName(current), syncPeriodName(target),
                [account, target] { account->setEmailSyncFilter(target); });
    }
    onOffMember(u"isContinuousSpellCheckingEnabled"_s, u"Check spelling",
                account->isContinuousSpellCheckingEnabled().value_or(false),
                [account](bool on) { account->setIsContinuousSpellCheckingEnabledValue(on); });
    // The has() test matters: without it a missing member would read as off and be listed as a
    // lowering the file never asked for.
    if (has(u"smimeEnabled"_s)) {
        const bool target = yes(u"smimeEnabled"_s);
        protection(u"smimeEnabled"_s, u"S/MIME", account->smimeEnabled().value_or(false), target, !target,
                   [account] { account->setSmimeEnabled(true); });
    }
    const QString address = account->primarySMTPAddress();
    const auto smimeRule = [&](const QString& key, const char16_t* label, bool current,
                               bool certificatePresent, std::function<void()> set) {
        if (!has(key))
            return;
        // With target on and no certificate the member is dropped without a line in either list.
        // With target off the certificate plays no part, and a switch that is on is listed as
        // skipped.
        const bool target = yes(key);
        // Turned on only with a certificate to do it with; never turned off.
        if (target && !certificatePresent)
            return;
        protection(key, label, current, target, !target, std::move(set));
    };
    smimeRule(u"smimeEncryptMessages"_s, u"Encrypt messages", account->smimeEncryptMessages().value_or(false),
              SMimeCertsManager::certPresentForEncryptionOperationForAccountEmail(address),
              [account] { account->setSmimeEncryptMessages(true); });
    smimeRule(u"smimeSignMessages"_s, u"Sign messages", account->smimeSignMessages().value_or(false),
              SMimeCertsManager::certPresentForSigningOperationForAccountEmail(address),
              [account] { account->setSmimeSignMessages(true); });
    {
        const auto current = account->showCalendarNotificationSettings();
        const auto target = optionalInt(settings, u"showCalendarNotificationSettings"_s);
        if (current != target)
            add(u"showCalendarNotificationSettings"_s, u"Calendar notifications",
                notificationTypeName(current), notificationTypeName(target),
                [account, target] { account->setShowCalendarNotificationSettings(target); });
    }
    textMember(u"calendarNotificationSoundName"_s, u"Calendar notification sound",
               account->calendarNotificationSoundName(),
               [account](const QString& v) { account->setCalendarNotificationSoundName(v); });
    {
        const auto current = account->calendarWorkWeekStartsOnDay();
        const auto target = optionalInt(settings, u"calendarWorkWeekStartsOnDay"_s);
        if (current != target)
            add(u"calendarWorkWeekStartsOnDay"_s, u"Work week starts on", weekStartName(current),
                weekStartName(target),
                [account, target] { account->setCalendarWorkWeekStartsOnDay(target); });
    }
    if (has(u"folderPathsToAutoRefresh"_s)) {
        // Looked up in sets: a file's paths against the account's folders in linear time.
        const QStringList onList = Folder::folderPathsWithAutoRefreshOnForAccount(account);
        const QStringList knownList = Folder::folderPathsForAccount(account);
        QSet<QString> on(onList.begin(), onList.end());
        const QSet<QString> known(knownList.begin(), knownList.end());
        // Refresh is only ever turned on: a folder that refreshes now and is missing from the file
        // keeps refreshing. A path the account does not have is passed over without a line.
        for (const QString& path : settings.value(u"folderPathsToAutoRefresh"_s).toStringList()) {
            if (!known.contains(path) || on.contains(path))
                continue;
            on.insert(path); // a path listed twice is one change
            // The empty "from" makes describePlan print the short form, as in: Refresh in the
            // background: “Inbox”: On. Each path is a step of its own, so each gets its own line.
            add(u"folderPathsToAutoRefresh"_s, u"Refresh in the background", QString(),
                shownValue(path) + u": "_s + onOff(true), [account, path] {
                    Folder::setFolderRefreshOnForFoldersFromFolderPathArray({path}, account);
                });
        }
    }
    // Conferences: added when the account has none of the same title and details (the account's and
    // the added ones in one set, so that each entry is one look-up).
    QSet<std::pair<QString, QString>> present;
    // QString compares a null text equal to an empty one, so a conference stored with null details
    // matches a file entry whose details are empty.
    for (const auto& meeting : account->customMeetings())
        present.insert({meeting->title(), meeting->details()});
    for (const QVariant& entry : settings.value(u"customMeetings"_s).toList()) {
        const QVariantMap meeting = entry.toMap();
        const QString title = meeting.value(u"title"_s).toString();
        const QString details = meeting.value(u"details"_s).toString();
        if (present.contains({title, details}))
            continue;
        // Put in at once, so that the same conference listed twice in the file is created once.
        present.insert({title, details});
        add(u"customMeetings"_s, u"Conference added", QString(), shownValue(title),
            [account, title, details] {
                ManagedObjectCustomMeeting::createWithAccount(account, title, details);
            });
    }

    // ---- Application members, each written to its row ----
    const auto row = [&](const QString& key, const char16_t* label, bool current,
                         std::function<void(bool)> set) {
        // The final false marks an application member, which is written only after the account has
        // been saved.
        onOffMember(key, label, current, std::move(set), false);
    };
    row(u"promptForDelete"_s, u"Ask before deleting", Settings::getPromptForDelete(),
        [](bool on) { Settings::setPromptForDelete(on); });
    row(u"organizeByThread"_s, u"Organize by thread", Settings::OrganizeByThread(),
        [](bool on) { Settings::setOrganizeByThread(on); });
    {
        // Downloading on its own counts as the lower protection, so target is passed as lowers
        // too: a file can turn this off but not on. A missing member reads as off and turns it off
        // as well.
        const bool target = yes(u"autoDownloadWifi"_s);
        protection(
            u"autoDownloadWifi"_s, u"Download attachments automatically on Wi-Fi",
            Settings::autoDownloadAttachmentsOnWifi(), target, target,
            [] { Settings::setAutoDownloadAttachmentsOnWifi(false); }, false);
    }
    {
        // Turning remote pictures on would also forget the allowed senders: neither is imported.
        const bool target = yes(u"autoLoadInlineImages"_s);
        protection(
            u"autoLoadInlineImages"_s, u"Load remote pictures in every mail (and forget the allowed senders)",
            Settings::autoLoadInlineImages(), target, target,
            [] { Settings::setAutoLoadInlineImages(false); }, false);
    }
    row(u"calendarWeekNumberEnabled"_s, u"Week numbers", Settings::weekNumberEnabled(),
        [](bool on) { Settings::setWeekNumberEnabled(on); });
    {
        // The same comparison as in row, spelled out because the preview should show name orders
        // in place of On and Off. The switch being on stands for First Last.
        const bool current = Settings::isContactsSortOrderFirstLast();
        const bool target = yes(u"contactsSortOrderUserPreference"_s);
        if (current != target)
            add(
                u"contactsSortOrderUserPreference"_s, u"Sort contacts by", nameOrderName(current),
                nameOrderName(target), [target] { Settings::setContactsSortOrderFirstLast(target); }, false);
    }
    {
        const bool current = Settings::isContactsDisplayOrderFirstLast();
        const bool target = yes(u"contactsDisplayOrderUserPreference"_s);
        if (current != target)
            add(
                u"contactsDisplayOrderUserPreference"_s, u"Show contact names as", nameOrderName(current),
                nameOrderName(target), [target] { Settings::setContactsDisplayOrderFirstLast(target); },
                false);
    }
    // Fills a gap only: a calendar view other than "None" is kept whatever the file says, and a
    // file that says "None" brings nothing.
    if (has(u"calendarLastSeenContext"_s) && Settings::lastSeenCalendarContext() == u"None") {
        const QString target = settings.value(u"calendarLastSeenContext"_s).toString();
        if (target != u"None")
            add(
                u"calendarLastSeenContext"_s, u"Calendar view",
                shownValue(Settings::lastSeenCalendarContext()), shownValue(target),
                [target] { Settings::setLastSeenCalendarContext(target); }, false);
    }
    row(u"messagePreviewTapToRead"_s, u"Tap to read", Settings::messagePreviewTapToRead(),
        [](bool on) { Settings::setMessagePreviewTapToRead(on); });
    row(u"messagePreviewDoubleTapToFlag"_s, u"Double tap to flag", Settings::messagePreviewDoubleTapToFlag(),
        [](bool on) { Settings::setMessagePreviewDoubleTapToFlag(on); });
    const auto swipe = [&](const QString& functionKey, const QString& folderIdKey,
                           const QString& folderNameKey, const char16_t* label, bool up) {
        if (!has(functionKey))
            return;
        // The step is built from the swipe as it will be applied and not as the file wrote it, so
        // a Move without its folder already shows as Mark as Read in the preview.
        const auto swiped = importedSwipe(settings, account, functionKey, folderIdKey, folderNameKey);
        const qint32 code = swiped.first;
        const QString folderId = swiped.second;
        const qint32 currentCode =
            up ? Settings::messagePreviewSwipeUpOperation() : Settings::messagePreviewSwipeDownOperation();
        const QString currentFolder = up ? Settings::messagePreviewSwipeUpMoveFolderId()
                                         : Settings::messagePreviewSwipeDownMoveFolderId();
        // The folder counts only for Move. A folder id left in the settings beside another code
        // does not make a change.
        if (code == currentCode && (code != 2 || folderId == currentFolder))
            return;
        // A folder that no longer exists gives an empty name, which swipeName shows as a move to
        // "(none)".
        const auto nameOf = [&account](const QString& id) {
            const auto folder = id.isEmpty() ? nullptr : account->folderWithId(id);
            return folder ? folder->displayName() : QString();
        };
        add(
            functionKey, label, swipeName(currentCode, nameOf(currentFolder)),
            swipeName(code, nameOf(folderId)),
            [code, folderId, up] {
                if (up)
                    Settings::setMessagePreviewSwipeUpFunction(code, folderId);
                else
                    Settings::setMessagePreviewSwipeDownFunction(code, folderId);
            },
            false);
    };
    swipe(kSwipeUp, u"messagePreviewSwipeUpMoveFolderId"_s, u"swipeUpFolderName"_s, u"Swipe up", true);
    swipe(kSwipeDown, u"messagePreviewSwipeDownMoveFolderId"_s, u"swipeDownFolderName"_s, u"Swipe down",
          false);
    {
        // The contacts step copies the account's contacts out of the store into the device's address
        // book: a file never starts it.
        const bool target = yes(u"autoSyncToLocalContacts"_s);
        // The arguments are fixed, so this step is always a skipped one and its missing apply is
        // never needed. A file that says off while the switch is on makes no step, and the switch
        // stays on.
        if (target && !Settings::autoSyncToLocalContacts())
            protection(u"autoSyncToLocalContacts"_s, u"Copy contacts to the address book", false, true, true,
                       {}, false);
    }
    return steps;
}

} // namespace

// The preview half of an import. It does not look at the sender, which importIntoAccount checks,
// and it runs no apply, so neither the account nor a settings row changes.
fnd::Result<ImportPlan> planImport(const QVariantMap& settings,
                                   const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return fileError(NotFromAccount,
                         fnd::localized(u"Settings can only be imported from a mail you sent yourself."));
    if (const auto checked = validate(settings); !checked)
        return checked.error();
    // Done before importSteps reads the current values that the file is compared with;
    // importIntoAccount does the same, so both start alike.
    Settings::clearCachedSettings();
    ImportPlan plan;
    // Only the change is kept; the apply functions are dropped with the steps, so a plan cannot be
    // carried out later and importIntoAccount works the steps out afresh.
    for (auto& step : importSteps(settings, account))
        (step.skipped ? plan.skipped : plan.changes).push_back(std::move(step.change));
    return plan;
}

QString describePlan(const ImportPlan& plan) {
    QStringList lines;
    const auto line = [](const ImportChange& change) -> QString {
        // Steps that add something, such as a folder path or a conference, have no earlier value
        // and get the short form. The others read like: • Week numbers: Off → On.
        if (change.from.isEmpty())
            return u"\u2022 "_s + change.label + u": "_s + change.to;
        return u"\u2022 "_s + change.label + u": "_s + change.from + u" \u2192 "_s + change.to;
    };
    if (plan.changes.empty())
        lines << fnd::localized(u"Nothing in this file changes your settings.");
    else
        lines << fnd::localized(u"What the import changes:");
    for (const auto& change : plan.changes)
        lines << line(change);
    // Also reached when nothing changes, so a file that only tries to lower protections still
    // shows what was left out.
    if (!plan.skipped.empty()) {
        lines << QString() << fnd::localized(u"Not imported (a file never lowers a protection):");
        for (const auto& change : plan.skipped)
            lines << line(change);
    }
    return lines.join(u'\n');
}

// Works on its own copy, so the caller's map keeps its members. The names are member keys, the
// kind that ImportReport::notApplied holds; a key that is not in the map is ignored.
QVariantMap withoutSkipped(QVariantMap settings, const QStringList& skipped) {
    for (const QString& key : skipped)
        settings.remove(key);
    return settings;
}

fnd::Result<ImportReport> importIntoAccount(const QVariantMap& settings,
                                            const std::shared_ptr<TKExchangeAccount>& account,
                                            const QString& senderAddress) {
    // Comes before validate, so a file from another sender is refused whatever it holds. An empty
    // address is refused here and not left to the account's own comparison.
    if (!account || senderAddress.isEmpty() || !account->isAssociatedWithSMTPAddress(senderAddress)) {
        TVN_LOG(TVNLOG_ERROR, u"Settings file refused: the sender %@ is not one of the account's addresses",
                senderAddress);
        return fileError(NotFromAccount,
                         fnd::localized(u"Settings can only be imported from a mail you sent yourself."));
    }
    if (const auto checked = validate(settings); !checked)
        return checked.error();
    Settings::clearCachedSettings();
    ImportReport report;
    // Worked out anew against the values of this moment: a setting changed since the preview can
    // make the steps differ from the lines that were shown.
    std::vector<Step> steps = importSteps(settings, account);
    for (const auto& step : steps) {
        // Tested before accountMember because a skipped step may belong to the account and has no
        // apply to call.
        if (step.skipped) {
            report.notApplied.append(step.change.key);
            TVN_LOG(TVNLOG_WARNING, u"Settings import: %@ not applied, it would lower a protection",
                    step.change.key);
        } else if (step.accountMember) {
            step.apply();
        }
    }
    // The account's members go first and are saved as one. Were the application's rows written
    // earlier, a failed save would leave half an import behind.
    const fnd::Status saved = account->managedObjectContext()->save();
    if (!saved) {
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().localizedDescription(), saved.error().domain(),
                static_cast<long>(saved.error().code()));
        // Takes the unsaved account changes back out of the context, so that a later save of the
        // same context does not store them after the import was reported as failed.
        account->managedObjectContext()->rollback();
        return fileError(SaveFailed, fnd::localized(u"The imported settings could not be saved."));
    }
    // Reached only after a successful save. The application's rows are written now, and the report
    // lists the changes of both kinds in the order of the preview.
    for (const auto& step : steps) {
        if (!step.skipped && !step.accountMember)
            step.apply();
        if (!step.skipped)
            report.applied.push_back(step.change);
    }
    return report;
}

} // namespace SettingsFile
