/*
 * Answers questions about the running application: its identity and version, where its resources
 * lie, and which translation of a string to show. Lookups of resources and strings walk the same
 * order of localizations, built from the language variables of the environment. String tables are
 * read from ".lproj" folders, decoded, parsed by StringsParser and kept by path in a process-wide
 * TableCache shared between threads. Paths and languages are worked out anew on each call, so a
 * changed environment variable takes effect, but a table once loaded is not read again.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QStringDecoder>
#include <memory>
#include <mutex>
#include <optional>

namespace fnd {

// The build's number, in a source the build writes (cmake/BuildNumber.cmake).
const char* buildNumberOfThisBuild();

namespace {

using StringTable = QHash<QString, QString>;

// Parser of ".strings" text. Errors name the line where parsing stopped.
class StringsParser {
public:
    // Keeps a reference to the text, not a copy, so the string must outlive the parser.
    explicit StringsParser(const QString& text)
        : text_(text) {}

    // Reads entries of the form "key" = "value"; with space and comments allowed between the
    // parts. Any error drops the whole table, including entries already read. An empty text gives
    // an empty table.
    std::optional<StringTable> parse(QString* error) {
        StringTable table;
        for (;;) {
            if (!skipSpaceAndComments())
                return fail(error);
            if (atEnd())
                return table;
            std::optional<QString> key = quoted();
            if (!key || !skipSpaceAndComments() || !expect(u'=') || !skipSpaceAndComments())
                return fail(error);
            std::optional<QString> value = quoted();
            if (!value || !skipSpaceAndComments() || !expect(u';'))
                return fail(error);
            // A key that appears twice keeps its last value.
            table.insert(*key, *value);
        }
    }

private:
    static int hexValue(char16_t c) {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    // Gives 0 past the end, so callers can look ahead without checking the length.
    char16_t peek(qsizetype ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_.at(pos_ + ahead).unicode() : u'\0';
    }
    // Must not be called at the end of the text. All reading goes through here, which keeps the
    // line number for error messages right.
    char16_t next() {
        const char16_t c = text_.at(pos_++).unicode();
        if (c == u'\n')
            ++line_;
        return c;
    }
    bool setError(const QString& message) {
        message_ = message;
        return false;
    }
    std::nullopt_t fail(QString* error) const {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line_).arg(message_);
        return std::nullopt;
    }

    bool skipSpaceAndComments() {
        while (!atEnd()) {
            if (QChar(peek()).isSpace()) {
                next();
            } else if (peek() == u'/' && peek(1) == u'/') {
                while (!atEnd() && peek() != u'\n')
                    next();
            } else if (peek() == u'/' && peek(1) == u'*') {
                next();
                next();
                // At the end peek() gives 0 and the condition stays true, so the check inside is
                // what stops an unterminated comment.
                while (!(peek() == u'*' && peek(1) == u'/')) {
                    if (atEnd())
                        return setError(QStringLiteral("unterminated comment"));
                    next();
                }
                next();
                next();
            } else {
                break;
            }
        }
        return true;
    }

    bool expect(char16_t c) {
        if (atEnd())
            return setError(QStringLiteral("expected '%1' but the file ended").arg(QChar(c)));
        if (peek() != c)
            return setError(QStringLiteral("expected '%1' but found '%2'").arg(QChar(c), QChar(peek())));
        next();
        return true;
    }

    // Returns the text between two quotes with its escapes resolved. A raw line break inside the
    // quotes is kept as part of the string.
    std::optional<QString> quoted() {
        if (!expect(u'"'))
            return std::nullopt;
        QString out;
        for (;;) {
            if (atEnd()) {
                setError(QStringLiteral("unterminated string"));
                return std::nullopt;
            }
            const char16_t c = next();
            if (c == u'"')
                return out;
            if (c != u'\\') {
                out += QChar(c);
                continue;
            }
            if (atEnd()) {
                setError(QStringLiteral("unterminated string"));
                return std::nullopt;
            }
            const char16_t escaped = next();
            switch (escaped) {
            case u'n':
                out += u'\n';
                break;
            case u't':
                out += u'\t';
                break;
            case u'r':
                out += u'\r';
                break;
            case u'u':
            case u'U': {
                char16_t unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(peek()); // peek() is 0 at the end: no digit
                    if (digit < 0) {
                        setError(QStringLiteral("\\u needs four hexadecimal digits"));
                        return std::nullopt;
                    }
                    // Builds one UTF-16 unit, a digit at a time: 00e9 goes 0, 0, 14, 14 * 16 + 9 =
                    // 233. A character beyond U+FFFF is written as two escapes, whose units form a
                    // surrogate pair in the result.
                    unit = static_cast<char16_t>(unit * 16 + digit);
                    next();
                }
                out += QChar(unit);
                break;
            }
            default: // \" \\ and any other character stand for themselves
                out += QChar(escaped);
                break;
            }
        }
    }

    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    QString message_;
};

// The text of a table file: UTF-16 with a byte-order mark, else UTF-8 (with or without one).
std::optional<QString> decodeTable(const QByteArray& bytes, QString* error) {
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    // The number of mark bytes to skip, so the mark does not reach the parser as a character.
    // UTF-16 text without a mark is taken for UTF-8.
    qsizetype bom = 0;
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        bom = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        bom = 2;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        bom = 3;
    }
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // Decoding happens on conversion to QString, so the result must be stored as one before
    // hasError() is asked.
    QString text = decoder.decode(QByteArrayView(bytes).sliced(bom));
    if (decoder.hasError()) {
        *error = encoding == QStringConverter::Utf8 ? QStringLiteral("not valid UTF-8")
                                                    : QStringLiteral("not valid UTF-16");
        return std::nullopt;
    }
    return text;
}

// Parsed tables by file path. A file that is missing is not remembered, so it may appear later.
class TableCache {
public:
    // Returns null for a missing file, and an empty table for one that cannot be read or parsed.
    // The empty table is remembered too, so a broken file is not parsed again at each lookup.
    std::shared_ptr<const StringTable> table(const QString& path) {
        {
            std::lock_guard lock(mutex_);
            if (const auto it = tables_.constFind(path); it != tables_.cend())
                return *it;
        }
        if (!QFileInfo(path).isFile())
            return nullptr;
        // The file is loaded without the lock, so a slow read does not hold up lookups of other
        // tables. Two threads may therefore both load it, which costs only the extra work.
        auto loaded = std::make_shared<const StringTable>(load(path));
        std::lock_guard lock(mutex_);
        auto& kept = tables_[path]; // when two threads loaded it, the first one's table stays
        if (!kept)
            kept = std::move(loaded);
        return kept;
    }

private:
    static StringTable load(const QString& path) {
        const Result<QByteArray> bytes = FileManager::readData(path);
        QString error;
        std::optional<StringTable> table;
        if (!bytes) {
            error = bytes.error().localizedDescription();
        } else if (const std::optional<QString> text = decodeTable(*bytes, &error)) {
            table = StringsParser(*text).parse(&error);
        }
        if (!table) {
            qWarning("String table %s is malformed (%s); it is used as an empty table", qUtf8Printable(path),
                     qUtf8Printable(error));
            return {};
        }
        return std::move(*table);
    }

    std::mutex mutex_;
    QHash<QString, std::shared_ptr<const StringTable>> tables_;
};

TableCache& tableCache() {
    static TableCache cache;
    return cache;
}

QString executableDirectory() {
    // /proc/self/exe links to the running program; resolving it gives the real folder even when
    // the program was started through a symbolic link. Worked out once per process.
    static const QString directory =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    return directory;
}

} // namespace

Bundle::Bundle() {
    info_.insert(QString::fromUtf16(kBundleDisplayNameKey), displayName());
    info_.insert(QString::fromUtf16(kBundleNameKey), displayName());
    info_.insert(QString::fromUtf16(kBundleShortVersionKey), shortVersion());
    info_.insert(QString::fromUtf16(kBundleVersionKey), buildNumber());
    info_.insert(QString::fromUtf16(kBundleIdentifierKey), bundleIdentifier());
}

const Bundle& Bundle::mainBundle() {
    // Built on first use; the language makes this initialisation run once even when several
    // threads arrive together.
    static const Bundle bundle;
    return bundle;
}

QString Bundle::bundleIdentifier() const {
    return QStringLiteral("com.tovrin.vesquor");
}

QString Bundle::displayName() const {
    return QStringLiteral(VESQUOR_DISPLAY_NAME);
}

QString Bundle::shortVersion() const {
    return QStringLiteral(VESQUOR_SHORT_VERSION);
}

QString Bundle::buildNumber() const {
    return QString::fromLatin1(buildNumberOfThisBuild());
}

QString Bundle::bundlePath() const {
    const QString configured = qEnvironmentVariable("VESQUOR_BUNDLE_DIR");
    return configured.isEmpty() ? executableDirectory() : configured;
}

// Takes the configured folder as it stands, without checking that it exists; then a Resources
// folder beside the executable; then the source tree's folder fixed at build time.
QString Bundle::resourcePath() const {
    const QString configured = qEnvironmentVariable("VESQUOR_RESOURCES_DIR");
    if (!configured.isEmpty())
        return configured;
    const QString beside = Paths::join(executableDirectory(), QStringLiteral("Resources"));
    if (QFileInfo(beside).isDir())
        return beside;
    return QStringLiteral(VESQUOR_SOURCE_RESOURCES_DIR);
}

QString Bundle::pathForResource(const QString& name, const QString& extension) const {
    if (name.isEmpty())
        return {};
    const QString file = extension.isEmpty() ? name : name + u'.' + extension;
    const QString resources = resourcePath();
    // A file directly in the resource folder wins over localized ones of the same name.
    if (const QString path = Paths::join(resources, file); QFileInfo::exists(path))
        return path;
    for (const QString& localization : localizationOrder()) {
        const QString path = Paths::join(resources, localization + QStringLiteral(".lproj/") + file);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// Searches the tables in order of preference, skipping those that do not exist, and ends with the
// given value or, when that is empty, the key itself. A key missing from one language's table is
// thus still looked for in the next.
QString Bundle::localizedString(const QString& key, const QString& value, const QString& table,
                                const QString& localization) const {
    if (key.isEmpty())
        return value;
    const QString file =
        (table.isEmpty() ? QStringLiteral("Localizable") : table) + QStringLiteral(".strings");
    const QString resources = resourcePath();
    // Naming a localization limits the search to it: neither the user's languages nor Base and en
    // are tried.
    const QStringList order = localization.isEmpty() ? localizationOrder() : QStringList{localization};
    for (const QString& name : order) {
        const auto strings =
            tableCache().table(Paths::join(resources, name + QStringLiteral(".lproj/") + file));
        if (!strings)
            continue;
        // A key found with an empty translation counts as found, and the empty text is returned.
        if (const auto it = strings->constFind(key); it != strings->cend())
            return *it;
    }
    return value.isEmpty() ? key : value;
}

QStringList Bundle::preferredLanguages() {
    QStringList languages;
    const auto add = [&languages](QString locale) {
        // Cuts the encoding and the modifier: "de_DE.UTF-8" and "de_DE@euro" both become "de_DE".
        // This comes before the test for C, so that "C.UTF-8" is dropped as well.
        for (const char16_t separator : {u'.', u'@'}) {
            if (const qsizetype at = locale.indexOf(separator); at >= 0)
                locale.truncate(at);
        }
        if (!locale.isEmpty() && locale != u"C" && locale != u"POSIX" && !languages.contains(locale))
            languages << locale;
    };
    for (const QString& language : qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts))
        add(language);
    // The first variable that is not empty decides, even when it names no language: with LC_ALL=C,
    // LANG is not consulted, and unless LANGUAGE gave something the result is "en".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString locale = qEnvironmentVariable(variable);
        if (!locale.isEmpty()) {
            add(locale);
            break;
        }
    }
    if (languages.isEmpty())
        languages << QStringLiteral("en");
    return languages;
}

// Turns each language into the folder names to try, from the most specific to the least. With
// "de_AT" and "fr" the order is de_AT, de-AT, de, fr, Base, en. Duplicates keep their first place,
// so a user who prefers "en" gets it ahead of Base.
QStringList Bundle::localizationOrder() const {
    QStringList order;
    const auto add = [&order](const QString& name) {
        if (!order.contains(name))
            order << name;
    };
    for (const QString& language : preferredLanguages()) {
        add(language);
        add(QString(language).replace(u'_', u'-'));
        // Cuts at the first underscore or hyphen, so "zh_Hant_TW" falls back directly to "zh",
        // without trying "zh_Hant".
        add(language.section(u'_', 0, 0).section(u'-', 0, 0));
    }
    add(QStringLiteral("Base"));
    add(QStringLiteral("en"));
    return order;
}

} // namespace fnd
