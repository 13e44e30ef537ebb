/*
 * Works out the user's locale and language list from environment variables, and answers questions
 * about a locale through ICU. Identifiers of both styles go through one parser on their way to an
 * ICU locale. The results for the whole process sit in a single state object behind a mutex: the
 * first query that needs them loads them, an announced change reloads them, and an override can
 * cover the locale without replacing it. Display names share one helper that sets ICU up and turns
 * a missing name into an empty string.
 */
#include "platform/foundation/Locale.h"

#include "platform/foundation/IcuSupport.h"
#include "platform/foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unicode/locdspnm.h>
#include <unicode/uloc.h>

namespace fnd {

using icu_support::toQString;

namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; empty for the C locale.
QString stripPosixName(const QString& name) {
    QString base = name.trimmed();
    // Cuts at whichever separator comes first, so "de_DE.UTF-8@euro" and "de_DE@euro" both leave
    // "de_DE".
    for (qsizetype i = 0; i < base.size(); ++i) {
        if (base[i] == u'.' || base[i] == u'@') {
            base.truncate(i);
            break;
        }
    }
    // Compared after the cut, so that "C.UTF-8" counts as the C locale too.
    if (base == u"C" || base == u"POSIX")
        return {};
    return base;
}

icu::Locale icuLocaleFor(const QString& identifier) {
    const QByteArray id = identifier.toUtf8();
    // A BCP-47 tag: hyphens and no ICU separators or keywords.
    if (id.contains('-') && !id.contains('_') && !id.contains('@')) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale tagged =
            icu::Locale::forLanguageTag(icu::StringPiece(id.constData(), int32_t(id.size())), status);
        // A tag ICU rejects is not an error here: it falls through and is read as an ICU
        // identifier instead.
        if (U_SUCCESS(status) && !tagged.isBogus())
            return tagged;
    }
    return icu::Locale(id.constData());
}

// The BCP-47 tag of a POSIX locale name, with the script for Chinese; empty when it names none.
QString languageTagFor(const QString& posixName) {
    const QString base = stripPosixName(posixName);
    if (base.isEmpty())
        return {};
    icu::Locale locale = icuLocaleFor(base);
    const QString language = QString::fromLatin1(locale.getLanguage());
    if (locale.isBogus() || language.isEmpty())
        return {};
    QString script = QString::fromLatin1(locale.getScript());
    const QString region = QString::fromLatin1(locale.getCountry());
    // Only Chinese gets a script it did not name. For "zh_TW" ICU's likely subtags give "Hant",
    // hence "zh-Hant-TW".
    if (script.isEmpty() && language == u"zh") {
        UErrorCode status = U_ZERO_ERROR;
        // Expanded in a copy, and only the script is taken from it: a plain "zh" becomes
        // "zh-Hans", without the likely region.
        icu::Locale likely = locale;
        likely.addLikelySubtags(status);
        if (U_SUCCESS(status))
            script = QString::fromLatin1(likely.getScript());
    }
    QString tag = language;
    if (!script.isEmpty())
        tag += u'-' + script;
    if (!region.isEmpty())
        tag += u'-' + region;
    return tag;
}

QString environment(const char* name) {
    return qEnvironmentVariable(name);
}

// The first variable that is not empty decides alone. With LC_ALL=C and LANG=de_DE.UTF-8 the loop
// stops at LC_ALL and the result is "en_US_POSIX"; LANG is not consulted.
icu::Locale readCurrentLocale() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QString value = environment(variable);
        if (value.isEmpty())
            continue;
        const QString base = stripPosixName(value);
        if (base.isEmpty())
            break;
        icu::Locale locale = icuLocaleFor(base);
        if (!locale.isBogus() && locale.getLanguage()[0] != '\0')
            return locale;
        // A value without a usable language also ends the search rather than passing to the next
        // variable.
        break;
    }
    return icu::Locale("en_US_POSIX");
}

// With LANGUAGE="de:en_US" and LANG="de_DE.UTF-8" alone set, the result is "de", "en-US", "de-DE".
QStringList readPreferredLanguages() {
    QStringList names = environment("LANGUAGE").split(u':', Qt::SkipEmptyParts);
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment(variable);
        if (!value.isEmpty()) {
            names.append(value);
            break;
        }
    }
    QStringList tags;
    for (const QString& name : names) {
        const QString tag = languageTagFor(name);
        // Duplicates are judged by the finished tag, so "de_DE" and "de_DE.UTF-8" count as one;
        // the earlier position wins.
        if (!tag.isEmpty() && !tags.contains(tag))
            tags.append(tag);
    }
    if (tags.isEmpty())
        tags.append(QStringLiteral("en-US"));
    return tags;
}

struct CurrentState {
    std::mutex mutex;
    // Empty until the first load. Because loadLocked fills the languages in the same step, this
    // also tells whether they are loaded.
    std::optional<icu::Locale> current;
    QStringList preferredLanguages;
    // Kept apart from `current`, so a reload leaves the override in force and clearing it brings
    // the environment's locale back.
    std::optional<icu::Locale> overridden;

    // The caller must hold `mutex`.
    void loadLocked() {
        current = readCurrentLocale();
        preferredLanguages = readPreferredLanguages();
    }
};

CurrentState& currentState() {
    // Allocated once and not deleted, so calls made while static objects are being destroyed still
    // find it.
    static auto* state = new CurrentState; // used until the very end of the process
    return *state;
}

// `get` writes the wanted name into the string it is given, and runs before this function returns,
// so callers may capture locals by reference.
QString displayName(const icu::Locale& in,
                    const std::function<void(icu::LocaleDisplayNames&, icu::UnicodeString&)>& get) {
    // Makes ICU report a missing name instead of echoing the code back; the bogus result then
    // becomes an empty string below.
    UDisplayContext contexts[] = {UDISPCTX_NO_SUBSTITUTE};
    std::unique_ptr<icu::LocaleDisplayNames> names(icu::LocaleDisplayNames::createInstance(in, contexts, 1));
    if (!names)
        return {};
    icu::UnicodeString result;
    get(*names, result);
    return result.isBogus() ? QString() : toQString(result);
}

} // namespace

Locale::Locale(const QString& identifier)
    : locale_(icuLocaleFor(identifier)) {}

Locale Locale::fromIcu(const icu::Locale& locale) {
    return Locale(locale);
}

Locale Locale::current() {
    auto& state = currentState();
    std::lock_guard lock(state.mutex);
    // The override is checked first, so the environment is not read while one is set.
    if (state.overridden)
        return Locale(*state.overridden);
    if (!state.current)
        state.loadLocked();
    return Locale(*state.current);
}

void Locale::currentLocaleDidChange() {
    {
        auto& state = currentState();
        std::lock_guard lock(state.mutex);
        state.loadLocked();
    }
    // Posted after the lock is released: observers without a queue run inside this call and may
    // ask for `current()`, which would deadlock on the mutex.
    NotificationCenter::defaultCenter().post(QString::fromUtf16(kCurrentLocaleDidChangeNotification));
}

void Locale::setCurrentForTesting(std::optional<Locale> locale) {
    auto& state = currentState();
    std::lock_guard lock(state.mutex);
    if (locale)
        state.overridden = locale->locale_;
    else
        state.overridden.reset();
}

// The override for testing has no influence here; the list comes from the environment alone.
QStringList Locale::preferredLanguages() {
    auto& state = currentState();
    std::lock_guard lock(state.mutex);
    if (!state.current)
        state.loadLocked();
    return state.preferredLanguages;
}

LanguageDirection Locale::characterDirectionForLanguage(const QString& languageCode) {
    const QByteArray code = languageCode.toLatin1();
    if (code.isEmpty())
        return LanguageDirection::Unknown;
    UErrorCode status = U_ZERO_ERROR;
    const ULayoutType layout = uloc_getCharacterOrientation(code.constData(), &status);
    if (U_FAILURE(status))
        return LanguageDirection::Unknown;
    switch (layout) {
    case ULOC_LAYOUT_LTR:
        return LanguageDirection::LeftToRight;
    case ULOC_LAYOUT_RTL:
        return LanguageDirection::RightToLeft;
    case ULOC_LAYOUT_TTB:
        return LanguageDirection::TopToBottom;
    case ULOC_LAYOUT_BTT:
        return LanguageDirection::BottomToTop;
    // Also takes ICU's own "unknown" layout.
    default:
        return LanguageDirection::Unknown;
    }
}

QString Locale::identifier() const {
    return QString::fromLatin1(locale_.getName());
}

QString Locale::languageCode() const {
    return QString::fromLatin1(locale_.getLanguage());
}

QString Locale::countryCode() const {
    return QString::fromLatin1(locale_.getCountry());
}

QString Locale::scriptCode() const {
    return QString::fromLatin1(locale_.getScript());
}

QString Locale::localizedStringForLocaleIdentifier(const QString& identifier) const {
    // Parsed like any other identifier, so a BCP-47 tag works here as well.
    const icu::Locale other = icuLocaleFor(identifier);
    return displayName(locale_, [&](icu::LocaleDisplayNames& names, icu::UnicodeString& out) {
        names.localeDisplayName(other, out);
    });
}

QString Locale::localizedStringForLanguageCode(const QString& languageCode) const {
    const QByteArray code = languageCode.toLatin1();
    return displayName(locale_, [&](icu::LocaleDisplayNames& names, icu::UnicodeString& out) {
        names.languageDisplayName(code.constData(), out);
    });
}

QString Locale::localizedStringForCountryCode(const QString& countryCode) const {
    const QByteArray code = countryCode.toLatin1();
    return displayName(locale_, [&](icu::LocaleDisplayNames& names, icu::UnicodeString& out) {
        names.regionDisplayName(code.constData(), out);
    });
}

} // namespace fnd
