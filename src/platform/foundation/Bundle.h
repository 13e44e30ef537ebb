// The application bundle: its identity, its resources folder and its string tables.
//
// - Identity (name, versions, identifier) is fixed when the application is built.
// - The resources folder is $VESQUOR_RESOURCES_DIR when set, else "Resources" beside the
//   executable, else the source tree's "resources" folder (for tests and runs from the build tree).
//   It is looked up on every call, so the environment may change it at any time.
// - String tables are ".strings" files in "<resources>/<localization>.lproj/<table>.strings":
//   `"key" = "value";` entries, `/* */` and `//` comments, escapes \" \\ \n \t \r \uXXXX (any other
//   escaped character stands for itself), UTF-8 or UTF-16 with a byte-order mark. A file that does
//   not parse counts as an empty table and gives one warning on stderr. Tables are read once and
//   kept.
// - Localizations are tried in order: those of the preferred languages (see preferredLanguages()),
//   each as written ("pt_BR"), with a hyphen ("pt-BR") and as the bare language ("pt"); then "Base"
//   and "en". A key is looked up in each of those tables in turn.
// - Every member is thread-safe.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

namespace fnd {

// Keys of the information dictionary.
inline constexpr auto kBundleDisplayNameKey = u"CFBundleDisplayName";
inline constexpr auto kBundleNameKey = u"CFBundleName";
inline constexpr auto kBundleShortVersionKey = u"CFBundleShortVersionString";
inline constexpr auto kBundleVersionKey = u"CFBundleVersion";
inline constexpr auto kBundleIdentifierKey = u"CFBundleIdentifier";

class Bundle {
public:
    static const Bundle& mainBundle();

    QString bundleIdentifier() const; // "com.tovrin.vesquor"
    QString displayName() const;
    QString shortVersion() const; // "1.0.0"
    // The build number: the one the build was given, else the commit count of the source it was
    // built from (written by the build, see cmake/BuildNumber.cmake).
    QString buildNumber() const;
    // The five keys above, each with a text value.
    const QVariantMap& infoDictionary() const { return info_; }
    // The value of `key` in the information dictionary; invalid when there is none.
    QVariant objectForInfoDictionaryKey(const QString& key) const { return info_.value(key); }

    // The folder that holds the application: $VESQUOR_BUNDLE_DIR when set, else the executable's
    // folder. Libraries shipped with the application are looked up relative to it.
    QString bundlePath() const;
    QString resourcePath() const;
    // The path of "<name>.<extension>" (just `name` when the extension is empty) in the resources
    // folder, else in its localization folders in the order above; empty when there is none.
    QString pathForResource(const QString& name, const QString& extension) const;

    // The text for `key` in `table` ("Localizable" when empty) of the preferred localizations, or of
    // `localization` alone when that is given. A key without entry gives `value`, or the key itself
    // when `value` is empty; an empty key gives `value`.
    QString localizedString(const QString& key, const QString& value = {}, const QString& table = {},
                            const QString& localization = {}) const;

    // Languages from LANGUAGE (a colon-separated list), then the first of LC_ALL, LC_MESSAGES and
    // LANG that is set, without encoding or modifier ("de_DE.UTF-8@euro" gives "de_DE"); "C" and
    // "POSIX" are skipped. ["en"] when none is left.
    static QStringList preferredLanguages();

private:
    Bundle();
    // Localization folder names to try, best first.
    QStringList localizationOrder() const;

    QVariantMap info_;
};

// The application's text for `key` in its string table (Localizable, the preferred localizations;
// the key itself when there is no entry): the one lookup screens and services use for their texts.
inline QString localized(const QString& key) {
    return Bundle::mainBundle().localizedString(key);
}
inline QString localized(const char16_t* key) {
    return localized(QString::fromUtf16(key));
}

} // namespace fnd
