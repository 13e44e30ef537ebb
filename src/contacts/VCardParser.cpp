/*
 * Turns vCard bytes into VCardParser objects and holds the rules for placing each property in a
 * contact field. readCard cuts the input into physical lines, joins continued ones into logical
 * lines, and passes each to parsePropertyLine, whose Property goes to applyProperty. There the
 * value is decoded (transfer encoding, then charset, then backslash escapes) and stored in a
 * string field, a date or the picture. Names, parameters and raw values stay views into the input
 * or the unfolding buffer until they are decoded, so a property must be applied before that buffer
 * changes. The card's version is settled before its first property is applied, because unescaping
 * depends on it.
 */
#include "contacts/VCardParser.h"

#include "contacts/ContactImages.h"
#include "contacts/ContactMatching.h"
#include "logging/TvnLog.h"
#include "util/StringUtils.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Bytes = std::string_view;

bool isFoldSpace(char c) {
    return c == ' ' || c == '\t';
}

// The white space QByteArray::trimmed removes.
bool isTrimSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The result is a view into the same bytes, so it lives no longer than `text` does. Text made up
// wholly of white space gives an empty view.
Bytes trimmedBytes(Bytes text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && isTrimSpace(text[start]))
        ++start;
    while (end > start && isTrimSpace(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// Changes ASCII letters and nothing else, whatever the locale, so bytes of multi-byte characters
// pass through as they are.
char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `text` is `upper` (upper-case ASCII) without regard to case.
bool equalsNoCase(Bytes text, Bytes upper) {
    if (text.size() != upper.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (asciiUpper(text[i]) != upper[i])
            return false;
    }
    return true;
}

// The size test comes first, so a text shorter than the prefix is turned down without a
// comparison.
bool startsWithNoCase(Bytes text, Bytes upper) {
    return text.size() >= upper.size() && equalsNoCase(text.substr(0, upper.size()), upper);
}

bool containsNoCase(Bytes text, Bytes upper) {
    // Written as a sum because the sizes are unsigned: `text.size() - upper.size()` would wrap
    // when the text is the shorter one.
    for (size_t i = 0; i + upper.size() <= text.size(); ++i) {
        if (equalsNoCase(text.substr(i, upper.size()), upper))
            return true;
    }
    return false;
}

bool isAscii(Bytes bytes) {
    for (const char c : bytes) {
        // The cast matters where char is signed, since bytes from 0x80 up would then be negative
        // and pass the test.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Charsets that read the ASCII bytes as ASCII (none given: UTF-8 or the fallback code page, both so).
bool asciiCompatibleCharset(Bytes charset) {
    // Guards the shortcut in decodeText. A charset such as ISO-2022-JP also writes other scripts
    // in bytes below 0x80, so pure 7-bit bytes do not prove plain ASCII text; a name not listed
    // here goes to a converter instead.
    if (charset.empty())
        return true;
    return equalsNoCase(charset, "UTF-8") || equalsNoCase(charset, "UTF8") ||
           equalsNoCase(charset, "US-ASCII") || equalsNoCase(charset, "ASCII") ||
           startsWithNoCase(charset, "ISO-8859-") || startsWithNoCase(charset, "WINDOWS-125");
}

// Whether a logical line names quoted-printable before its first ':' (or anywhere, without one). The
// line only grows while it is unfolded, so each call looks at the bytes added since the last one.
class QuotedPrintableHead {
public:
    // Must be called when a new logical line starts, or the answer for the previous line would
    // carry over.
    void reset() { *this = QuotedPrintableHead(); }
    // `line` ends with the "=" of a soft break, which the next line replaces.
    bool names(Bytes line) {
        // The line only grows, so once the word or the colon has been seen the answer is final and
        // later calls cost nothing. This keeps a long value with many soft breaks from being
        // searched again at each break.
        if (colonSeen_ || quotedPrintable_)
            return quotedPrintable_;
        static constexpr Bytes kWord = "QUOTED-PRINTABLE";
        const size_t colon = line.find(':', scanned_);
        const size_t headEnd = colon == Bytes::npos ? line.size() : colon;
        // Steps back by the length of the word (16 bytes), so a word that began in bytes already
        // searched and ends in the new ones is still found.
        const size_t from = scanned_ >= kWord.size() ? scanned_ - kWord.size() : 0;
        quotedPrintable_ = containsNoCase(line.substr(from, headEnd - from), kWord);
        colonSeen_ = colon != Bytes::npos;
        // Leaves the position on the closing "=", the first byte that can differ next time.
        // "NOTE;ENCODING=" is 14 bytes long and gives 13. The line must not be empty, or the
        // subtraction would wrap; readCard checks that before it calls.
        scanned_ = line.size() - 1;
        return quotedPrintable_;
    }

private:
    size_t scanned_ = 0;
    bool colonSeen_ = false;
    bool quotedPrintable_ = false;
};

// Calls `visit` with each part of `text` between `separator`s outside double quotes.
template <typename Visit> void forEachOutsideQuotes(Bytes text, char separator, Visit&& visit) {
    // Quotes stay in the parts, and `unquoted` removes them later. `"work,voice",home` split at
    // "," gives `"work,voice"` and `home`.
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == separator && !quoted) {
            visit(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last separator is visited even when empty, so empty text still causes one
    // call, and visitors must cope with an empty part.
    visit(text.substr(start));
}

Bytes unquoted(Bytes text) {
    const Bytes t = trimmedBytes(text);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    // Space inside the quotes is kept.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        return t.substr(1, t.size() - 2);
    return t;
}

// The flags of one type word, in the order the words come (CELL replaces what came before).
void addTypeFlag(int* flags, Bytes word) {
    // Words not listed here, such as VOICE or PREF, leave the flags alone. putTelephone compares
    // the whole flag value, so "HOME,VOICE" still counts as plain Home.
    if (equalsNoCase(word, "HOME"))
        *flags |= VCardParser::Home;
    else if (equalsNoCase(word, "WORK"))
        *flags |= VCardParser::Work;
    else if (equalsNoCase(word, "CELL"))
        *flags = VCardParser::Cell;
    else if (equalsNoCase(word, "PAGER"))
        *flags |= VCardParser::Pager;
    else if (equalsNoCase(word, "CAR"))
        *flags |= VCardParser::Car;
    else if (equalsNoCase(word, "FAX"))
        *flags |= VCardParser::Fax;
}

// Adds one parameter to `property`: encoding 2 is quoted-printable and 3 is base64, the two values
// decodeText acts on. Parameters with other names are ignored. The stored charset is a view into
// the line.
void readParameter(VCardParser::Property* property, Bytes text) {
    const Bytes parameter = trimmedBytes(text);
    if (parameter.empty())
        return;
    const size_t equals = parameter.find('=');
    const Bytes key = trimmedBytes(equals == Bytes::npos ? parameter : parameter.substr(0, equals));
    const Bytes value = equals == Bytes::npos ? Bytes() : parameter.substr(equals + 1);
    if (equals == Bytes::npos) {
        // A bare 2.1 parameter: an encoding or a type word.
        if (equalsNoCase(key, "QUOTED-PRINTABLE"))
            property->encoding = 2;
        else if (equalsNoCase(key, "BASE64") || equalsNoCase(key, "B"))
            property->encoding = 3;
        else if (!equalsNoCase(key, "8BIT") && !equalsNoCase(key, "7BIT"))
            addTypeFlag(&property->typeFlags, key);
    } else if (equalsNoCase(key, "ENCODING")) {
        // Words other than these leave the encoding as it was, so "ENCODING=8BIT" needs no branch.
        const Bytes word = unquoted(value);
        if (equalsNoCase(word, "QUOTED-PRINTABLE"))
            property->encoding = 2;
        else if (equalsNoCase(word, "BASE64") || equalsNoCase(word, "B"))
            property->encoding = 3;
    } else if (equalsNoCase(key, "CHARSET")) {
        property->charset = unquoted(value);
    } else if (equalsNoCase(key, "TYPE")) {
        // Splits twice: first at commas outside quotes, then, with the quotes gone, at the commas
        // that were inside them. `TYPE="work,fax"` and `TYPE=work,fax` so give the same flags.
        forEachOutsideQuotes(value, ',', [property](Bytes item) {
            // A quoted list ("work,voice") is a list too.
            const Bytes words = unquoted(item);
            size_t start = 0;
            // `<=` allows a last pass with start at the end of the text, where the word is empty
            // and is skipped. For "work,fax" start goes 0, 5, 9, and 9 is past the size of 8,
            // which ends the loop.
            while (start <= words.size()) {
                size_t comma = words.find(',', start);
                if (comma == Bytes::npos)
                    comma = words.size();
                const Bytes word = trimmedBytes(words.substr(start, comma - start));
                if (!word.empty())
                    addTypeFlag(&property->typeFlags, word);
                start = comma + 1;
            }
        });
    }
}

// The head of a property line: [group.]name(;param)*; everything after the first ':' outside quotes
// is the value. The property's parts are views into `line`.
std::optional<VCardParser::Property> parsePropertyLine(Bytes line) {
    // A colon inside a quoted parameter, as in `ADR;LABEL="a: b":;;Main St`, must not end the
    // head, hence the quote tracking. Later colons belong to the value, so "PHOTO:data:..." keeps
    // its "data:" prefix.
    size_t colon = Bytes::npos;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A line with no colon outside quotes is no property. The callers skip it and read on.
    if (colon == Bytes::npos)
        return std::nullopt;
    VCardParser::Property property;
    property.rawValue = line.substr(colon + 1);
    bool first = true;
    // The first part is the name and the later ones are parameters. "item1.EMAIL;TYPE=work" gives
    // group "item1", name "EMAIL" and one call of readParameter.
    forEachOutsideQuotes(line.substr(0, colon), ';', [&property, &first](Bytes part) {
        if (!first) {
            readParameter(&property, part);
            return;
        }
        first = false;
        Bytes name = trimmedBytes(part);
        if (const size_t dot = name.find('.'); dot != Bytes::npos) {
            property.group = name.substr(0, dot);
            name = name.substr(dot + 1);
        }
        property.name = name;
    });
    if (property.name.empty())
        return std::nullopt;
    return property;
}

// Backslash escapes of 3.0 and 4.0 text (and "\;" of 2.1).
QString unescapeText(const QString& text, int version) {
    // Most values hold no backslash; returning the argument shares its data and avoids building a
    // new string.
    if (!text.contains(u'\\'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(i + 1);
        // One pass from left to right, with each escape consumed whole: an escaped backslash
        // followed by "n" gives a backslash and an "n", not a line break.
        if (version >= 3) {
            if (next == u'n' || next == u'N') {
                out += u'\n';
                ++i;
                continue;
            }
            if (next == u',' || next == u';' || next == u'\\' || next == u':') {
                out += next;
                ++i;
                continue;
            }
        } else if (next == u';') {
            // Below version 3 other backslashes are plain text, so a value such as "C:\new" comes
            // through unchanged.
            out += next;
            ++i;
            continue;
        }
        // An unknown escape keeps its backslash, and the character after it is handled on the next
        // pass.
        out += c;
    }
    return out;
}

// Calls `visit` with each part of a structured value, split at ";" not preceded by a backslash.
template <typename Visit> void forEachComponent(Bytes raw, Visit&& visit) {
    // Splits only; the backslashes stay in the parts for unescapeText to remove. "a\;b;c" gives
    // "a\;b" and "c". Empty parts are visited too, since the meaning of a component lies in its
    // position.
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Skips the escaped character, so that in "\\;" the second backslash does not protect the
        // semicolon, which then separates.
        if (c == '\\' && i + 1 < raw.size()) {
            ++i;
        } else if (c == ';') {
            visit(raw.substr(start, i - start));
            start = i + 1;
        }
    }
    visit(raw.substr(start));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decoding never lengthens the text, so a buffer of the input's size is enough; it is cut to the
// bytes written at the end. Both upper-case and lower-case hex digits are read.
QByteArray quotedPrintableDecoded(Bytes bytes) {
    QByteArray out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char* const begin = out.data();
    char* o = begin;
    const size_t size = bytes.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == '=') {
            // A soft break, "=" before a line end, joins two lines and leaves no byte behind.
            // readCard has already joined such lines; this serves text that still has its line
            // ends.
            if (i + 2 < size && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
                i += 2;
                continue;
            }
            if (i + 1 < size && bytes[i + 1] == '\n') {
                i += 1;
                continue;
            }
            if (i + 2 < size) {
                // "=3D" has high 3 and low 13, which gives 3 * 16 + 13 = 61, the "=" character.
                const int high = hexValue(bytes[i + 1]);
                const int low = hexValue(bytes[i + 2]);
                if (high >= 0 && low >= 0) {
                    *o++ = static_cast<char>(high * 16 + low);
                    i += 2;
                    continue;
                }
            }
            // A lone "=" (at the end or before non-hex bytes) is dropped.
            continue;
        }
        // A bare line break is not part of the encoded text; a real one is written as "=0D=0A".
        if (c == '\r' || c == '\n')
            continue;
        *o++ = c;
    }
    out.truncate(o - begin);
    return out;
}

// Maps a byte to its 6-bit value, or to -1 outside the alphabet. The table is built at compile
// time and covers 256 entries, so an unsigned byte can index it without a range check.
constexpr std::array<signed char, 256> kBase64Values = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 26; ++i) {
        values['A' + i] = static_cast<signed char>(i);
        values['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<signed char>(52 + i);
    values['+'] = 62;
    values['/'] = 63;
    return values;
}();

// Base64 decoded as QByteArray::fromBase64 decodes it by default: bytes outside the alphabet (line
// breaks, spaces, "=") are skipped. Four letters at a time while none is skipped, into room allocated
// once for the largest result.
QByteArray base64Decoded(Bytes text) {
    // Room for three bytes per whole group of four, plus three for a partial group. Seven letters
    // give 1 * 3 + 3 = 6 bytes of room, and at most 5 are written.
    QByteArray out(static_cast<qsizetype>(text.size() / 4 * 3 + 3), Qt::Uninitialized);
    char* const begin = out.data();
    char* o = begin;
    // Unsigned, because a negative char would index before the start of the table.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    quint32 bits = 0;
    int bitCount = 0;
    while (p < end) {
        // The fast loop writes whole groups of three bytes, so it may run only when no bits are
        // pending from an earlier partial group.
        if (bitCount == 0) {
            while (end - p >= 4) {
                const int a = kBase64Values[p[0]];
                const int b = kBase64Values[p[1]];
                const int c = kBase64Values[p[2]];
                const int d = kBase64Values[p[3]];
                // The value -1 has its sign bit set, so one test on the combined bits finds a byte
                // outside the alphabet among the four. The group is then left to the slow path
                // below.
                if ((a | b | c | d) < 0)
                    break;
                // "TWFu" gives 19, 22, 5 and 46, packed into 0x4D616E, the bytes of "Man".
                const quint32 group =
                    (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
                o[0] = static_cast<char>(group >> 16);
                o[1] = static_cast<char>(group >> 8);
                o[2] = static_cast<char>(group);
                o += 3;
                p += 4;
            }
            if (p == end)
                break;
        }
        // Takes one byte. After a line break between two whole groups bitCount is still 0, so the
        // next pass goes back to the fast loop.
        const int value = kBase64Values[*p++];
        if (value < 0)
            continue;
        bits = (bits << 6) | quint32(value);
        bitCount += 6;
        // "TQ==" gives 19 and 16, so 12 bits are held: the top 8 are 77, the letter "M", and 4
        // remain. Fewer than 8 bits left at the end are dropped.
        if (bitCount >= 8) {
            bitCount -= 8;
            *o++ = static_cast<char>(bits >> bitCount);
            // Keeps only the bits not yet written, so the accumulator stays small however long the
            // input is.
            bits &= (1u << bitCount) - 1;
        }
    }
    out.truncate(o - begin);
    return out;
}

// Converters by charset name as written (or by encoding number), kept per thread: making one costs
// more than decoding most values. A few are kept; a text naming many charsets starts over.
const fnd::CharsetConverter* converterFor(Bytes charset, std::optional<fnd::StringEncoding> encoding) {
    struct Entry {
        std::string name;
        std::optional<fnd::StringEncoding> encoding;
        std::optional<fnd::CharsetConverter> converter;
    };
    thread_local std::vector<Entry> kept;
    for (const Entry& entry : kept) {
        // Names are compared as written, so "utf-8" and "UTF-8" take an entry each.
        if (entry.encoding == encoding && entry.name == charset)
            return entry.converter ? &*entry.converter : nullptr;
    }
    if (kept.size() >= 16)
        kept.clear();
    auto made = encoding ? fnd::CharsetConverter::create(*encoding)
                         : fnd::CharsetConverter::create(
                               QString::fromLatin1(charset.data(), static_cast<qsizetype>(charset.size())));
    // A failed creation is kept too, with an empty converter, so a card that repeats an unknown
    // charset does not try to create it for each value.
    Entry& entry = kept.emplace_back(Entry{std::string(charset), encoding, std::nullopt});
    if (made)
        entry.converter = *made;
    return entry.converter ? &*entry.converter : nullptr;
}

} // namespace

// ---- Text helpers ----

namespace VCardText {

QByteArray decodeQuotedPrintable(const QByteArray& bytes) {
    return quotedPrintableDecoded(Bytes(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Accepts "19900517", "1990-05-17", "--0517" and "--05-17", with an optional time after "T". Text
// in another form gives nullopt, as does a date that does not exist. Without a time the result is
// midnight, and without a zone it is taken as UTC.
std::optional<fnd::Date> parseDate(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString datePart = text;
    QString timePart;
    if (const qsizetype t = text.indexOf(u'T', 0, Qt::CaseInsensitive); t >= 0) {
        datePart = text.left(t);
        timePart = text.mid(t + 1);
    }
    int year = 0;
    int month = 0;
    int day = 0;
    // Checked before toInt, which would also accept a sign and would turn bad text into 0.
    const auto digits = [](const QString& s) {
        for (const QChar c : s) {
            if (!c.isDigit())
                return false;
        }
        return !s.isEmpty();
    };
    if (datePart.startsWith(u"--")) {
        // No year: "--MMDD" or "--MM-DD".
        QString rest = datePart.mid(2);
        rest.remove(u'-');
        if (rest.size() != 4 || !digits(rest))
            return std::nullopt;
        // A date without a year needs one to be stored. 1604 is a leap year, so "--0229" is still
        // a valid date.
        year = 1604;
        month = rest.left(2).toInt();
        day = rest.mid(2, 2).toInt();
    } else {
        QString compact = datePart;
        // Dashes are removed only from the exact YYYY-MM-DD shape, so dashes in other places fail
        // the size or digit test below.
        if (compact.size() == 10 && compact.at(4) == u'-' && compact.at(7) == u'-')
            compact.remove(u'-');
        if (compact.size() != 8 || !digits(compact))
            return std::nullopt;
        year = compact.left(4).toInt();
        month = compact.mid(4, 2).toInt();
        day = compact.mid(6, 2).toInt();
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    int offsetSeconds = 0;
    if (!timePart.isEmpty()) {
        QString zone;
        QString clock = timePart;
        if (clock.endsWith(u'Z', Qt::CaseInsensitive)) {
            // "Z" means UTC, which is the offset of 0 already set.
            clock.chop(1);
        } else if (const qsizetype sign = std::max(clock.lastIndexOf(u'+'), clock.lastIndexOf(u'-'));
                   sign > 0) {
            // The zone is cut off before the colons and the fraction are removed.
            // "10:30:00.5+05:30" becomes zone "+05:30" and clock "10:30:00.5", then "103000". A
            // sign at position 0 leaves no clock before it, is not taken as a zone, and fails the
            // digit test.
            zone = clock.mid(sign);
            clock = clock.left(sign);
        }
        clock.remove(u':');
        if (const qsizetype dot = clock.indexOf(u'.'); dot >= 0)
            clock = clock.left(dot);
        if (!digits(clock) || (clock.size() != 2 && clock.size() != 4 && clock.size() != 6))
            return std::nullopt;
        // Missing minutes and seconds count as 0, so "10" is 10:00:00.
        time = QTime(clock.left(2).toInt(), clock.size() >= 4 ? clock.mid(2, 2).toInt() : 0,
                     clock.size() >= 6 ? clock.mid(4, 2).toInt() : 0);
        if (!time.isValid())
            return std::nullopt;
        if (!zone.isEmpty()) {
            QString z = zone.mid(1);
            z.remove(u':');
            if (!digits(z) || (z.size() != 2 && z.size() != 4))
                return std::nullopt;
            // "+0530" gives 5 * 3600 + 30 * 60 = 19800 seconds. The sign is applied to the whole
            // sum, so that "-0330" is -12600.
            offsetSeconds = (z.left(2).toInt() * 3600 + (z.size() == 4 ? z.mid(2, 2).toInt() * 60 : 0)) *
                            (zone.startsWith(u'-') ? -1 : 1);
        }
    }
    const QDateTime dateTime(date, time, QTimeZone(offsetSeconds));
    return fnd::Date::fromQDateTime(dateTime);
}

// Returns the bytes of a "data:" URI, or nullopt for other text, a missing comma or bad base64.
std::optional<QByteArray> dataFromDataUri(const QByteArray& input) {
    const QByteArray text = input.trimmed();
    if (!text.toLower().startsWith("data:"))
        return std::nullopt;
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    // Skips the 5 characters of "data:". Only the part before the comma is put in lower case for
    // comparing; the payload is taken from the original text because base64 depends on case.
    const QByteArray meta = text.mid(5, comma - 5).toLower();
    const QByteArray payload = text.mid(comma + 1);
    if (meta.endsWith(";base64")) {
        // Strict, unlike base64Decoded: a byte outside the alphabet fails the whole value instead
        // of being skipped.
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    // Without ";base64" the payload is percent-encoded text, so "%41" gives the byte "A".
    return QByteArray::fromPercentEncoding(payload);
}

} // namespace VCardText

// ---- Reading cards ----

namespace {

// One card from the start of `data`, the bytes used (through the END line) in `bytesUsed`. A logical
// line of one physical line is read where it lies; one of several is unfolded into `unfolded`, whose
// room is kept from line to line and card to card. Each logical line is read as soon as it is whole.
std::shared_ptr<VCardParser> readCard(Bytes data, qsizetype* bytesUsed,
                                      const std::optional<fnd::StringEncoding>& fallbackEncoding,
                                      std::string& unfolded) {
    // Physical lines, each without its line end.
    size_t position = 0;
    // Lines end at "\n", and one "\r" before it is dropped, so both line-end styles work. The last
    // line needs no line end. `position` is left at the start of the next line, which is what
    // makes it usable as the count of bytes used.
    const auto nextLine = [data, &position](Bytes* line) {
        if (position >= data.size())
            return false;
        const void* found = std::memchr(data.data() + position, '\n', data.size() - position);
        const size_t end =
            found ? static_cast<size_t>(static_cast<const char*>(found) - data.data()) : data.size();
        size_t stop = end;
        if (stop > position && data[stop - 1] == '\r')
            --stop;
        *line = data.substr(position, stop - position);
        position = found ? end + 1 : data.size();
        return true;
    };
    // Skip blank lines, then expect BEGIN:VCARD.
    Bytes line;
    // Skips blank lines and judges the first line with text; the loop does not search further for
    // a later BEGIN.
    bool begun = false;
    while (nextLine(&line)) {
        const Bytes text = trimmedBytes(line);
        if (text.empty())
            continue;
        const auto property = parsePropertyLine(text);
        if (property && equalsNoCase(property->name, "BEGIN"))
            begun = true;
        break;
    }
    if (!begun) {
        // Blank space after the last card is normal and is not logged. The test on `line` catches
        // a last line that has text but uses up the data.
        if (position < data.size() || !trimmedBytes(line).empty())
            TVN_LOG(TVNLOG_ERROR, u"Invalid VCard Should start with BEGIN:VCARD");
        // Reports the whole input as used, which ends the loop of a caller reading card after
        // card.
        if (bytesUsed)
            *bytesUsed = static_cast<qsizetype>(data.size());
        return nullptr;
    }
    auto card = std::make_shared<VCardParser>();
    bool first = true;
    bool stopped = false; // an END property was read; lines up to the END line are still used
    // Handles one whole logical line. The property holds views into `text`, so applyProperty must
    // be done with it before `unfolded` is written again.
    const auto read = [&card, &first, &stopped, &fallbackEncoding](Bytes text) {
        if (stopped)
            return;
        const auto property = parsePropertyLine(trimmedBytes(text));
        if (!property)
            return;
        if (equalsNoCase(property->name, "END")) {
            stopped = true;
            return;
        }
        if (equalsNoCase(property->name, "VERSION")) {
            // Counts only as the first property of the card, and the first digit decides: "3.0"
            // gives 3. After another property a VERSION line is ignored, since values have already
            // been decoded by the rules of the earlier version.
            if (first && card->version == 0) {
                for (const char c : property->rawValue) {
                    if (c >= '0' && c <= '9') {
                        card->version = c - '0';
                        break;
                    }
                }
            }
            first = false;
            return;
        }
        // A card that does not open with VERSION is read as version 2. This comes before
        // applyProperty so that its values are unescaped by those rules.
        if (first && card->version == 0)
            card->version = 2;
        first = false;
        card->applyProperty(*property, fallbackEncoding);
    };
    Bytes single;          // the current logical line while it is one physical line,
    bool inBuffer = false; // or else it is in `unfolded`
    bool haveCurrent = false;
    bool ended = false;
    QuotedPrintableHead quotedPrintableHead;
    const auto current = [&] { return inBuffer ? Bytes(unfolded) : single; };
    // Copies the line into the buffer at its first continuation. Later continuations are appended
    // there, so `current` must look at `inBuffer` to know which of the two holds the line.
    const auto unfold = [&] {
        if (!inBuffer) {
            unfolded.assign(single);
            inBuffer = true;
        }
    };
    while (nextLine(&line)) {
        // A soft break is tested before folding, because after it a leading space belongs to the
        // text and must stay. Asking for the encoding matters too: a base64 value may end in "="
        // without going on in the next line.
        if (haveCurrent && !current().empty() && current().back() == '=' &&
            quotedPrintableHead.names(current())) {
            unfold();
            unfolded.pop_back();
            unfolded.append(line);
            continue;
        }
        if (haveCurrent && !line.empty() && isFoldSpace(line[0])) {
            unfold();
            // Folding adds one space or tab, so exactly one is removed; further ones are part of
            // the value.
            unfolded.append(line.substr(1));
            continue;
        }
        // A new line that is no continuation proves the previous one whole, so that one is read
        // now.
        if (haveCurrent)
            read(current());
        single = line;
        inBuffer = false;
        quotedPrintableHead.reset();
        const Bytes text = trimmedBytes(line);
        haveCurrent = !text.empty();
        if (haveCurrent) {
            // END is acted on at once, without waiting to see whether it is continued, so the
            // bytes of a following card stay unread.
            const Bytes head = text.substr(0, 4);
            if (equalsNoCase(head, "END:") || equalsNoCase(head, "END;")) {
                read(text);
                haveCurrent = false;
                ended = true;
                break;
            }
        }
    }
    // Input that stops without an END line still gives its last property and a card.
    if (haveCurrent && !ended)
        read(current());
    if (bytesUsed)
        *bytesUsed = static_cast<qsizetype>(position);
    if (card->version == 0)
        card->version = 2;
    return card;
}

} // namespace

// Builds the error for input over the size limit, with both sizes in its message.
fnd::Error VCardParser::inputTooLargeError(qint64 size) {
    return fnd::Error::withDescription(
        QString::fromUtf16(kVCardErrorDomain), VCardErrorTooLarge,
        QStringLiteral("The vCard text is %1 bytes long, more than the limit of %2")
            .arg(size)
            .arg(kMaxInputBytes));
}

fnd::Result<QList<std::shared_ptr<VCardParser>>>
VCardParser::parseVCard(const QByteArray& data, std::optional<fnd::StringEncoding> fallbackEncoding) {
    // Checked before reading anything. Input of exactly kMaxInputBytes is accepted.
    if (data.size() > kMaxInputBytes)
        return inputTooLargeError(data.size());
    QList<std::shared_ptr<VCardParser>> cards;
    std::string unfolded;
    qsizetype offset = 0;
    while (offset < data.size()) {
        qsizetype used = 0;
        // A view of what is left, so reading many cards does not copy the data.
        const Bytes rest(data.constData() + offset, static_cast<size_t>(data.size() - offset));
        auto card = readCard(rest, &used, fallbackEncoding, unfolded);
        if (card) {
            // Tested when a card beyond the limit has been read, so exactly kMaxCards cards are
            // accepted. Past that the caller gets the error and none of the cards.
            if (cards.size() == kMaxCards) {
                return fnd::Error::withDescription(
                    QString::fromUtf16(kVCardErrorDomain), VCardErrorTooManyCards,
                    QStringLiteral("The vCard text holds more than %1 cards").arg(kMaxCards));
            }
            cards << card;
        }
        // Without progress the loop would not end.
        if (used <= 0)
            break;
        offset += used;
    }
    return cards;
}

// The size limit applies to the UTF-8 form, which can be longer in bytes than the string is in
// characters.
fnd::Result<QList<std::shared_ptr<VCardParser>>> VCardParser::parseVCardString(const QString& text) {
    return parseVCard(text.toUtf8());
}

// Reads the first card of `data`. `bytesUsed` may be null; otherwise it gives the offset where a
// further card can start. Returns null when the data does not open with a BEGIN line.
std::shared_ptr<VCardParser> VCardParser::parseVCard(const QByteArray& data, qsizetype* bytesUsed,
                                                     std::optional<fnd::StringEncoding> fallbackEncoding) {
    std::string unfolded;
    return readCard(Bytes(data.constData(), static_cast<size_t>(data.size())), bytesUsed, fallbackEncoding,
                    unfolded);
}

// ---- Values ----

QString VCardParser::decodeText(const Property& property, std::string_view raw,
                                const std::optional<fnd::StringEncoding>& fallbackEncoding) const {
    // Owns the decoded bytes that `bytes` and `asArray` point into, so it must stay in scope until
    // the text is made.
    QByteArray decoded;
    Bytes bytes = raw;
    // The transfer encoding is undone first, because the charset describes the bytes below it.
    if (property.encoding == 2 || property.encoding == 3) {
        decoded = property.encoding == 2 ? quotedPrintableDecoded(raw) : base64Decoded(raw);
        bytes = Bytes(decoded.constData(), static_cast<size_t>(decoded.size()));
    }
    QString text;
    bool done = false;
    // Most values are plain ASCII in an ASCII-compatible charset: no converter is needed for them.
    if (isAscii(bytes) && asciiCompatibleCharset(property.charset)) {
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        done = true;
    }
    // Wraps the bytes without copying them, so the array must not be kept after this call.
    const QByteArray asArray =
        done ? QByteArray() : QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The charset the property names comes first, then UTF-8, then the caller's fallback. A
    // charset that is unknown, or whose decoding gives no result, moves on to the next step
    // instead of failing.
    if (!done && !property.charset.empty()) {
        if (const auto* converter = converterFor(property.charset, std::nullopt)) {
            if (auto result = converter->decode(asArray, fnd::CharsetConverter::OnInvalid::Substitute)) {
                text = *result;
                done = true;
            }
        }
    }
    if (!done) {
        if (const auto* utf8 = converterFor({}, fnd::kUTF8StringEncoding)) {
            if (auto result = utf8->decode(asArray)) {
                text = *result;
                done = true;
            }
        }
    }
    // The fallback comes after UTF-8, since a single-byte code page can turn UTF-8 bytes into
    // wrong characters without reporting an error.
    if (!done && fallbackEncoding) {
        if (const auto* converter = converterFor({}, *fallbackEncoding)) {
            if (auto result = converter->decode(asArray, fnd::CharsetConverter::OnInvalid::Substitute)) {
                text = *result;
                done = true;
            }
        }
    }
    // A null string tells that no decoding worked.
    if (!done)
        return QString();
    // Base64 text is not escaped; quoted-printable text may carry "\\;" (2.1) or 3.0 escapes.
    if (property.encoding != 3)
        text = unescapeText(text, version);
    return text;
}

VCardParser::Components
VCardParser::decodeComponents(const Property& property,
                              const std::optional<fnd::StringEncoding>& fallbackEncoding) const {
    Components components;
    // Splits the raw value before decoding it, so a semicolon written as "=3B" in quoted-printable
    // stays inside its component. Each part is then decoded and unescaped by itself.
    forEachComponent(property.rawValue, [&](Bytes part) {
        const QString text = decodeText(property, part, fallbackEncoding).trimmed();
        // Components are never null; one that is absent or could not be decoded is an empty string
        // and keeps its place in the list.
        components.append(text.isNull() ? u""_s : text);
    });
    return components;
}

// Known names are read from the fixed array, others from the hash. A key that was not set there
// gives a null string.
QString VCardParser::stringField(const QString& key) const {
    const int index = fieldIndex(key);
    return index >= 0 ? fields_[static_cast<size_t>(index)] : otherFields_.value(key);
}

// A null value clears: a known field holds null afterwards, while another key is removed from the
// hash.
void VCardParser::setStringField(const QString& key, const QString& value) {
    if (const int index = fieldIndex(key); index >= 0)
        fields_[static_cast<size_t>(index)] = value;
    else if (value.isNull())
        otherFields_.remove(key);
    else
        otherFields_.insert(key, value);
}

// Returns the index in `fields_` for a known name, or -1. The table is built on first use, and C++
// makes that safe for several threads at once.
int VCardParser::fieldIndex(const QString& key) {
    static const QHash<QString, int> indexes = [] {
        QHash<QString, int> out;
        const QStringList& names = stringFieldNames();
        // Q_ASSERT does nothing in release builds, so the loop has its own bound to keep each
        // index inside `fields_`.
        Q_ASSERT(names.size() == kStringFieldCount);
        for (qsizetype i = 0; i < names.size() && i < kStringFieldCount; ++i)
            out.insert(names.at(i), static_cast<int>(i));
        return out;
    }();
    return indexes.value(key, -1);
}

// The position of a name is its index in `fields_`, through fieldIndex. Adding or removing a name
// needs the same change to kStringFieldCount.
const QStringList& VCardParser::stringFieldNames() {
    static const QStringList names = {
        u"displayName"_s,
        u"lastName"_s,
        u"firstName"_s,
        u"middleName"_s,
        u"title"_s,
        u"suffix"_s,
        u"nickName"_s,
        u"notes"_s,
        u"companyName"_s,
        u"department"_s,
        u"jobTitle"_s,
        u"webPage"_s,
        u"assistantName"_s,
        u"managerName"_s,
        u"yomiFirstName"_s,
        u"yomiLastName"_s,
        u"spouse"_s,
        u"email1Address"_s,
        u"email2Address"_s,
        u"email3Address"_s,
        u"iMAddress"_s,
        u"iMAddress2"_s,
        u"iMAddress3"_s,
        u"homePhoneNumber"_s,
        u"home2PhoneNumber"_s,
        u"businessPhoneNumber"_s,
        u"business2PhoneNumber"_s,
        u"assistantPhoneNumber"_s,
        u"companyMainPhone"_s,
        u"mobilePhoneNumber"_s,
        u"radioPhoneNumber"_s,
        u"pagerNumber"_s,
        u"carPhoneNumber"_s,
        u"homeFaxNumber"_s,
        u"businessFaxNumber"_s,
        u"homeAddressStreet"_s,
        u"homeAddressCity"_s,
        u"homeAddressState"_s,
        u"homeAddressPostalCode"_s,
        u"homeAddressCountry"_s,
        u"businessAddressStreet"_s,
        u"businessAddressCity"_s,
        u"businessAddressState"_s,
        u"businessAddressPostalCode"_s,
        u"businessAddressCountry"_s,
        u"otherAddressStreet"_s,
        u"otherAddressCity"_s,
        u"otherAddressState"_s,
        u"otherAddressPostalCode"_s,
        u"otherAddressCountry"_s,
        u"officeLocation"_s,
    };
    return names;
}

// Puts the value in the first empty slot, so the order of `slots` is the order of preference and
// earlier values are not overwritten. When the slots are full, the value is dropped: with three
// EMAIL lines stored, a fourth changes nothing.
void VCardParser::putInSlot(std::initializer_list<QString> slots, const QString& value) {
    for (const QString& slot : slots) {
        if (stringField(slot).isEmpty()) {
            setStringField(slot, value);
            return;
        }
    }
}

void VCardParser::putTelephone(int flags, const QString& value) {
    // Compares the whole flag value, not single bits. "HOME,FAX" gives Fax | Home and has its own
    // case, while "CELL,HOME" gives Cell | Home, matches none and takes the default list, as does
    // a number with no flags.
    switch (flags) {
    case Home:
        putInSlot({u"homePhoneNumber"_s, u"home2PhoneNumber"_s}, value);
        break;
    case Work:
        putInSlot({u"businessPhoneNumber"_s, u"business2PhoneNumber"_s, u"assistantPhoneNumber"_s,
                   u"companyMainPhone"_s},
                  value);
        break;
    case Cell:
        putInSlot({u"mobilePhoneNumber"_s, u"radioPhoneNumber"_s}, value);
        break;
    case Pager:
        putInSlot({u"pagerNumber"_s}, value);
        break;
    case Car:
        putInSlot({u"carPhoneNumber"_s}, value);
        break;
    case Fax | Home:
        putInSlot({u"homeFaxNumber"_s}, value);
        break;
    case Fax | Work:
        putInSlot({u"businessFaxNumber"_s}, value);
        break;
    default:
        // Tries the mobile slot first and goes through the other voice numbers after it; the two
        // fax fields are not in the list.
        putInSlot({u"mobilePhoneNumber"_s, u"businessPhoneNumber"_s, u"business2PhoneNumber"_s,
                   u"homePhoneNumber"_s, u"home2PhoneNumber"_s, u"carPhoneNumber"_s, u"pagerNumber"_s,
                   u"assistantPhoneNumber"_s, u"companyMainPhone"_s, u"radioPhoneNumber"_s},
                  value);
        break;
    }
}

void VCardParser::putAddress(int flags, const Components& components) {
    std::array<QString, 5> parts;
    // The first two components of ADR, the post office box and the extended address, are skipped.
    // Components 2 to 6 are street, city, region, postal code and country. The size test allows
    // for values with fewer parts, and missing parts stay null.
    for (int i = 2; i < 7; ++i) {
        if (i < components.size() && !components.at(i).isEmpty())
            parts[static_cast<size_t>(i - 2)] = components.at(i);
    }
    int type = ContactAddressTypeOther;
    if (flags == Work) {
        int present = 0;
        QString only;
        for (const QString& part : std::as_const(parts)) {
            if (!part.isNull()) {
                ++present;
                only = part;
            }
        }
        // A work address with a single part is taken as an office location, not a postal address.
        // "ADR;WORK:;;Room 12;;;;" sets officeLocation to "Room 12" and leaves the business
        // address alone.
        if (present == 1) {
            setStringField(u"officeLocation"_s, only);
            return;
        }
        type = ContactAddressTypeBusiness;
    } else if (flags == Home) {
        type = ContactAddressTypeHome;
    }
    const QStringList names = ContactAddress::attributeNames(type);
    // Writes the null parts too, so a second address of the same type replaces the first as a
    // whole instead of mixing, say, a new street with the old city. The names must come in the
    // same order as `parts`.
    for (int i = 0; i < 5; ++i)
        setStringField(names[i], parts[static_cast<size_t>(i)]);
}

// Matches the name without regard to case; unknown names are ignored. Repeated properties differ
// by kind: simple fields, dates and the picture take the last value, while e-mail, IM and
// telephone values fill further slots.
void VCardParser::applyProperty(const Property& property,
                                const std::optional<fnd::StringEncoding>& fallbackEncoding) {
    const auto is = [&property](Bytes upper) { return equalsNoCase(property.name, upper); };
    // Turns empty or blank text into null, so through `single` an empty property clears its field.
    const auto text = [&] {
        const QString value = decodeText(property, property.rawValue, fallbackEncoding).trimmed();
        return value.isEmpty() ? QString() : value;
    };
    const auto single = [&](const QString& key) { setStringField(key, text()); };
    if (is("FN")) {
        single(u"displayName"_s);
    } else if (is("N")) {
        const Components parts = decodeComponents(property, fallbackEncoding);
        static const std::array<QString, 5> keys = {u"lastName"_s, u"firstName"_s, u"middleName"_s,
                                                    u"title"_s, u"suffix"_s};
        // Empty components are skipped, so "N:Smith;John;;;" sets the last and first name and does
        // not touch the other three. Components past the fifth are ignored.
        for (qsizetype i = 0; i < parts.size() && i < qsizetype(keys.size()); ++i) {
            if (!parts.at(i).isEmpty())
                setStringField(keys[static_cast<size_t>(i)], parts.at(i));
        }
    } else if (is("NICKNAME")) {
        single(u"nickName"_s);
    } else if (is("NOTE")) {
        single(u"notes"_s);
    } else if (is("ORG")) {
        const Components parts = decodeComponents(property, fallbackEncoding);
        if (!parts.isEmpty() && !parts.at(0).isEmpty())
            setStringField(u"companyName"_s, parts.at(0));
        if (parts.size() > 1 && !parts.at(1).isEmpty())
            setStringField(u"department"_s, parts.at(1));
    } else if (is("PHOTO")) {
        // Base64 is decoded straight from the raw value; otherwise the value must be a data URI.
        // Something else, such as a web address, leaves the picture empty and is not fetched.
        std::optional<QByteArray> data;
        if (property.encoding == 3)
            data = base64Decoded(property.rawValue);
        else
            data = VCardText::dataFromDataUri(QByteArray::fromRawData(
                property.rawValue.data(), static_cast<qsizetype>(property.rawValue.size())));
        picture = data && !data->isEmpty() ? *data : QByteArray();
    } else if (is("TITLE")) {
        single(u"jobTitle"_s);
    } else if (is("URL")) {
        single(u"webPage"_s);
    } else if (is("BDAY")) {
        birthday = VCardText::parseDate(text());
    } else if (is("X-ANNIVERSARY") || is("ANNIVERSARY")) {
        anniversary = VCardText::parseDate(text());
    } else if (is("X-ASSISTANT")) {
        single(u"assistantName"_s);
    } else if (is("X-MS-MANAGER")) {
        single(u"managerName"_s);
    } else if (is("X-PHONETIC-FIRST-NAME")) {
        single(u"yomiFirstName"_s);
    } else if (is("X-PHONETIC-LAST-NAME")) {
        single(u"yomiLastName"_s);
    } else if (is("X-SPOUSE")) {
        single(u"spouse"_s);
    } else if (is("EMAIL")) {
        const QString value = text();
        if (!value.isNull())
            putInSlot({u"email1Address"_s, u"email2Address"_s, u"email3Address"_s}, value);
    } else if (is("X-MS-IMADDRESS")) {
        const QString value = text();
        if (!value.isNull())
            putInSlot({u"iMAddress"_s, u"iMAddress2"_s, u"iMAddress3"_s}, value);
    } else if (is("TEL")) {
        QString value = text();
        // 4.0 writes numbers as "tel:" URIs.
        if (value.startsWith(u"tel:", Qt::CaseInsensitive))
            value = value.mid(4);
        if (!value.isEmpty())
            putTelephone(property.typeFlags, value);
    } else if (is("ADR")) {
        putAddress(property.typeFlags, decodeComponents(property, fallbackEncoding));
    }
}

std::optional<int> VCardParser::notesType() const {
    return ContactMatching::detectNotesType(notes());
}

// A card without a display name gives a null string, and so does a name for which no initials are
// found.
QString VCardParser::initials() const {
    if (displayName().isEmpty())
        return QString();
    return StringUtils::initials(displayName()).value_or(QString());
}

// Makes a small JPEG from `picture`, anew on each call. A failure at one of the steps gives an
// empty array, so callers need a single check.
QByteArray VCardParser::thumbnail() const {
    if (picture.isEmpty())
        return QByteArray();
    const auto png =
        ContactImages::createThumbnailDataForImageDataWithSize(picture, ContactImages::kThumbnailSize);
    if (!png)
        return QByteArray();
    const QImage image = ContactImages::imageFromData(*png);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // Saving a null image fails, so a thumbnail that could not be read back also ends here.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 100))
        return QByteArray();
    return jpeg;
}
