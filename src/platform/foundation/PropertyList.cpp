/*
 * Reads XML property lists into QVariant trees and writes such trees back. Writing takes two
 * steps: Canonicalizer first reduces the tree to eight types or refuses it with the place of the
 * offending value, then PlistWriter prints what is left and has no error path of its own. Reading
 * is a recursive descent over QXmlStreamReader tokens, in which Reader yields those same eight
 * types. Both directions share the calendar arithmetic and the nesting limit. Canonicalizer,
 * PlistWriter and Reader keep state for one run, so each call makes a fresh object.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Codec.h"
#include "platform/foundation/Date.h"

#include <QtCore/QStringList>
#include <QtCore/QXmlStreamReader>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace fnd {

namespace {

// Base64 characters per line, indentation not counted; a full line holds 17 whole groups of four,
// or 51 bytes.
constexpr int kDataLineLength = 68;

Error readError(const QString& detail) {
    return Error::withDescription(
        QString::fromUtf16(kCocoaErrorDomain), kPropertyListReadCorruptError,
        QStringLiteral("The data couldn\u2019t be read because it isn\u2019t a valid property list: %1")
            .arg(detail));
}

Error writeError(const QString& detail) {
    return Error::withDescription(
        QString::fromUtf16(kCocoaErrorDomain), kPropertyListWriteInvalidError,
        QStringLiteral("The value couldn\u2019t be written as a property list: %1").arg(detail));
}

// Whether XML 1.0 can carry `text` (the characters it allows, with surrogates properly paired).
bool isXmlText(const QString& text) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return false;
        } else if (c == 0xFFFE || c == 0xFFFF) {
            return false;
        } else if (QChar::isHighSurrogate(c)) {
            // A high surrogate counts only together with the low one after it; the step below
            // passes over that partner, which the last branch would otherwise refuse as unpaired.
            if (i + 1 >= size || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Proleptic Gregorian calendar with astronomical years (year 0 is 1 BC), as date text needs it for
// the whole 0000-9999 range (QDate has no year 0).
struct CivilDate {
    int year;
    int month;
    int day;
};

// Days from 1970-01-01 to the date, negative before it. The year is taken to start in March, so a
// leap day falls at its end and the month lengths follow one formula. For {1970, 1, 1}: y is 1969,
// era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 is 0.
std::int64_t daysFromCivil(CivilDate date) {
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    // Integer division truncates toward zero, so negative years are shifted first to round down: y
    // = -1 gives era -1 and yearOfEra 399, which keeps yearOfEra within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Inverse of daysFromCivil(). Day 0 becomes 719468: era 4, dayOfEra 135080, yearOfEra 369,
// dayOfYear 306, mp 10, which is 1 January. January and February belong to the March year before,
// so the year goes up by one, to 1970.
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far, so that the division by 365 comes out right. Without
    // the last term, day 146096, the final one of an era, would land in year 400 instead of 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month,
            int(dayOfYear - (153 * mp + 2) / 5 + 1)};
}

// The month must be 1 to 12, as it indexes the table; parseDate() checks that before it calls.
// February has 28 days in 1900 and 29 in 2000.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Dates that fit "yyyy-MM-ddTHH:mm:ssZ": from 0000-01-01T00:00:00Z up to the end of 9999.
const std::int64_t kFirstWritableMs = daysFromCivil({0, 1, 1}) * 86400000;
// Exclusive bound: the first millisecond of the year 10000, which would need a fifth digit.
const std::int64_t kEndOfWritableMs = daysFromCivil({10000, 1, 1}) * 86400000;

// --- Canonical form ---------------------------------------------------------------------------

class Canonicalizer {
public:
    // The root counts as depth 1. On failure path_ still holds the steps down to the culprit,
    // because list() and map() remove a step only after its value has converted: a null as the
    // second item under the key a is reported at ["a"][1].
    Result<QVariant> run(const QVariant& value) {
        std::optional<QVariant> out = convert(value, 1);
        if (!out)
            return writeError(QStringLiteral("%1 at %2").arg(problem_, place()));
        return *std::move(out);
    }

private:
    std::optional<QVariant> fail(const QString& problem) {
        problem_ = problem;
        return std::nullopt;
    }

    QString place() const { return path_.isEmpty() ? QStringLiteral("the root") : path_.join(QString()); }

    std::optional<QVariant> text(const QString& s) {
        if (!isXmlText(s))
            return fail(QStringLiteral("text with characters XML cannot carry"));
        return QVariant(s);
    }

    // Maps each accepted type to its canonical one and refuses the rest. Only list() and map()
    // test the depth, so a plain value may sit one level below the deepest container.
    std::optional<QVariant> convert(const QVariant& value, int depth) {
        const int type = value.metaType().id();
        switch (type) {
        case QMetaType::QString:
            return text(value.toString());
        case QMetaType::Bool:
            return value;
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return QVariant(static_cast<qint64>(value.toLongLong()));
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong n = value.toULongLong();
            // 9223372036854775807 still fits; one more would turn negative in the cast below.
            if (n > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("an integer beyond the 64-bit signed range"));
            return QVariant(static_cast<qint64>(n));
        }
        case QMetaType::Double:
            return value;
        case QMetaType::Float:
            return QVariant(static_cast<double>(value.toFloat()));
        case QMetaType::QByteArray:
            return value;
        case QMetaType::QStringList:
        case QMetaType::QVariantList:
            return list(value.toList(), depth);
        case QMetaType::QVariantMap:
            return map(value.toMap(), depth);
        default:
            break;
        }
        // Date is no built-in meta type and has no QMetaType constant to use as a case label, so
        // it is compared here.
        if (value.metaType() == QMetaType::fromType<Date>()) {
            const std::int64_t ms = value.value<Date>().msecsSinceEpoch();
            // Keeps the year at four digits, which formatDate() and the fixed length in
            // parseDate() rely on. The milliseconds stay in the canonical value and are dropped
            // only by formatDate().
            if (ms < kFirstWritableMs || ms >= kEndOfWritableMs)
                return fail(QStringLiteral("a date outside the years 0000 to 9999"));
            return value;
        }
        // An invalid QVariant has no type name, so it gets its own message before the name is
        // asked for.
        if (!value.isValid())
            return fail(QStringLiteral("a null value"));
        return fail(QStringLiteral("a value of type %1").arg(QString::fromLatin1(value.metaType().name())));
    }

    std::optional<QVariant> list(const QVariantList& items, int depth) {
        // The root container has depth 1, so kPropertyListMaxDepth nested containers pass and the
        // next one fails before its items are looked at.
        if (depth > kPropertyListMaxDepth)
            return fail(QStringLiteral("containers nested deeper than %1").arg(kPropertyListMaxDepth));
        QVariantList out;
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            path_.append(QStringLiteral("[%1]").arg(i));
            std::optional<QVariant> item = convert(items.at(i), depth + 1);
            if (!item)
                return std::nullopt;
            path_.removeLast();
            out.append(*std::move(item));
        }
        return QVariant(out);
    }

    std::optional<QVariant> map(const QVariantMap& entries, int depth) {
        if (depth > kPropertyListMaxDepth)
            return fail(QStringLiteral("containers nested deeper than %1").arg(kPropertyListMaxDepth));
        QVariantMap out;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            // The step is added before the key is checked, so that a bad key shows in the reported
            // place too.
            path_.append(QStringLiteral("[\"%1\"]").arg(it.key()));
            if (!isXmlText(it.key()))
                return fail(QStringLiteral("a key with characters XML cannot carry"));
            std::optional<QVariant> item = convert(it.value(), depth + 1);
            if (!item)
                return std::nullopt;
            path_.removeLast();
            out.insert(it.key(), *std::move(item));
        }
        return QVariant(out);
    }

    QStringList path_;
    QString problem_;
};

// --- Writing ----------------------------------------------------------------------------------

void appendEscaped(QByteArray& out, const QString& text) {
    // In UTF-8 every byte of a multi-byte character is 0x80 or above, so comparing single bytes
    // with the ASCII cases below cannot mistake a part of one for markup.
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '\r': // a literal CR would come back as LF
            out.append("&#13;");
            break;
        default:
            out.append(c);
        }
    }
}

// Uses spellings that parseReal() takes back. to_chars gives the shortest text that reads back as
// the same double, whatever the locale: 2.0 becomes 2, and stays a double on reading because the
// element, not the text, decides the type.
QByteArray formatReal(double value) {
    if (std::isnan(value))
        return QByteArrayLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("+infinity") : QByteArrayLiteral("-infinity");
    // The longest results, such as -2.2250738585072014e-308, have 24 characters, so the buffer
    // suffices and result.ec needs no test. to_chars writes no terminating zero, hence the
    // explicit length.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray formatDate(Date date) {
    // Whole seconds, rounded down.
    const std::int64_t ms = date.msecsSinceEpoch();
    // The added 999 rounds negative values down, where plain division would round toward zero. For
    // ms = -1, seconds is -1, days is -1 and secondOfDay is 86399, which gives
    // 1969-12-31T23:59:59Z and not midnight of 1970.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const std::int64_t secondOfDay = seconds - days * 86400;
    const CivilDate d = civilFromDays(days);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year, d.month, d.day,
                             int(secondOfDay / 3600), int(secondOfDay / 60 % 60), int(secondOfDay % 60))
        .toLatin1();
}

class PlistWriter {
public:
    // The root must have come through Canonicalizer, because value() takes a type it does not list
    // for a Date. The buffer is moved out at the end, so one object serves one run.
    QByteArray run(const QVariant& root) {
        out_.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                    "<plist version=\"1.0\">\n");
        value(root, 0);
        out_.append("</plist>\n");
        return std::move(out_);
    }

private:
    void indent(int level) { out_.append(QByteArray(level, '\t')); }

    // The content goes in as it is: text and keys have to pass appendEscaped() first, while
    // numbers and dates contain nothing to escape.
    void element(const char* tag, const QByteArray& content) {
        out_.append('<').append(tag).append('>').append(content).append("</").append(tag).append(">\n");
    }

    // `v` is canonical (see Canonicalizer).
    void value(const QVariant& v, int level) {
        indent(level);
        switch (v.metaType().id()) {
        case QMetaType::QString: {
            QByteArray escaped;
            appendEscaped(escaped, v.toString());
            element("string", escaped);
            return;
        }
        case QMetaType::Bool:
            out_.append(v.toBool() ? "<true/>\n" : "<false/>\n");
            return;
        case QMetaType::LongLong:
            element("integer", QByteArray::number(v.toLongLong()));
            return;
        case QMetaType::Double:
            element("real", formatReal(v.toDouble()));
            return;
        case QMetaType::QByteArray: {
            out_.append("<data>\n");
            const QByteArray encoded = base64Encode(v.toByteArray());
            // 80 encoded characters give one line of 68 and one of 12. Reader drops the tabs and
            // line breaks again before it decodes.
            for (qsizetype pos = 0; pos < encoded.size(); pos += kDataLineLength) {
                indent(level);
                out_.append(encoded.mid(pos, kDataLineLength)).append('\n');
            }
            indent(level);
            out_.append("</data>\n");
            return;
        }
        case QMetaType::QVariantList: {
            const QVariantList items = v.toList();
            if (items.isEmpty()) {
                out_.append("<array/>\n");
                return;
            }
            out_.append("<array>\n");
            for (const QVariant& item : items)
                value(item, level + 1);
            indent(level);
            out_.append("</array>\n");
            return;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap entries = v.toMap();
            if (entries.isEmpty()) {
                out_.append("<dict/>\n");
                return;
            }
            out_.append("<dict>\n");
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) { // QMap: sorted keys
                indent(level + 1);
                QByteArray key;
                appendEscaped(key, it.key());
                element("key", key);
                // A dict pairs its entries by order alone, so the value has to follow its key
                // directly.
                value(it.value(), level + 1);
            }
            indent(level);
            out_.append("</dict>\n");
            return;
        }
        default: // Date, the only other canonical type
            element("date", formatDate(v.value<Date>()));
            return;
        }
    }

    QByteArray out_;
};

// --- Reading ----------------------------------------------------------------------------------

std::optional<qint64> parseInteger(QStringView text) {
    const QByteArray latin = text.trimmed().toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    // from_chars knows a leading minus but no plus, so the plus is passed over by hand; without
    // the inner test, +-5 would then read as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    qint64 value = 0;
    const auto result = std::from_chars(begin, end, value);
    // Empty text and numbers beyond 64 bits fail through ec; 12a and 0x1F stop early at the letter
    // and fail through ptr.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> parseReal(QStringView text) {
    const QByteArray latin = text.trimmed().toLatin1().toLower();
    if (latin == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (latin == "inf" || latin == "+inf" || latin == "infinity" || latin == "+infinity")
        return std::numeric_limits<double>::infinity();
    if (latin == "-inf" || latin == "-infinity")
        return -std::numeric_limits<double>::infinity();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    const bool plus = begin != end && *begin == '+';
    if (plus)
        ++begin;
    const bool signOk = !plus || (begin != end && *begin != '-');
    // from_chars would also take the word nan, so the first character has to be a digit, a minus
    // or a point: +nan is refused, while +.5 passes as 0.5. A second sign after the plus is
    // refused as in parseInteger().
    if (begin == end || !signOk ||
        !(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '-' || *begin == '.'))
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    // 1e999 is out of range and refused, not turned into infinity.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<Date> parseDate(QStringView text) {
    const QStringView s = text.trimmed();
    // yyyy-MM-ddTHH:mm:ssZ
    static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:ddZ";
    // sizeof counts the terminating zero, so the length asked for is 20. Testing it first keeps i
    // inside both the text and the pattern.
    if (s.size() != qsizetype(sizeof kPattern - 1))
        return std::nullopt;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        // Only the ASCII digits pass, so toInt() below cannot fail on the parts it is given.
        if (kPattern[i] == 'd' ? !(c >= u'0' && c <= u'9') : c != char16_t(kPattern[i]))
            return std::nullopt;
    }
    const auto number = [&](qsizetype from, qsizetype length) { return s.mid(from, length).toInt(); };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    // The month is tested before daysInMonth() uses it as an index. 2023-02-29, an hour of 24 and
    // a leap second written as 60 are refused; the year 0000 is accepted.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    // daysFromCivil() returns 64 bits, which carries the whole sum beyond the range of int.
    // 1970-01-02T00:00:01Z gives 1 * 86400 + 1 = 86401 seconds.
    const std::int64_t seconds =
        daysFromCivil({year, month, day}) * 86400 + hour * 3600 + minute * 60 + second;
    return Date::fromMSecsSinceEpoch(seconds * 1000);
}

// Each method that reads a value starts with xml_ on the start element and, on success, leaves it
// on the matching end element; the caller's next nextTag() depends on that. A failure is an empty
// optional, passed straight up, with its reason in error_ or in xml_.
class Reader {
public:
    explicit Reader(QByteArrayView data)
        : xml_(data.toByteArray()) {}

    Result<QVariant> run() {
        std::optional<QVariant> root = document();
        if (!root) {
            // An error raised by xml_ itself leaves error_ empty, so its text is fetched here; a
            // message set by fail() takes precedence.
            if (xml_.hasError() && error_.isEmpty())
                error_ = xml_.errorString();
            return readError(QStringLiteral("%1 (line %2)").arg(error_).arg(xml_.lineNumber()));
        }
        return *std::move(root);
    }

private:
    std::optional<QVariant> fail(const QString& message) {
        // The first message stands, since it was set where the problem was found.
        if (error_.isEmpty())
            error_ = message;
        return std::nullopt;
    }

    // Moves to the next start or end element, skipping what carries no content. False (with the
    // error set) at anything else, including the end of the document.
    bool nextTag() {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                // White space between elements is layout. Other text at this point stands outside
                // a string, key or number, such as a word directly inside an array.
                if (!xml_.isWhitespace()) {
                    fail(QStringLiteral("unexpected text \"%1\"").arg(xml_.text().trimmed().left(40)));
                    return false;
                }
                break;
            case QXmlStreamReader::DTD:
                if (!acceptDtd())
                    return false;
                break;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("unresolved entity \"%1\"").arg(xml_.name()));
                return false;
            case QXmlStreamReader::Invalid:
                return false;
            default: // start and end of document, comments, processing instructions
                break;
            }
        }
        fail(QStringLiteral("unexpected end of the document"));
        return false;
    }

    bool acceptDtd() {
        if (xml_.dtdName() != u"plist") {
            fail(QStringLiteral("the document type is not plist"));
            return false;
        }
        // entityDeclarations() lists only unparsed external entities, so the raw text is searched
        // for the others. The document type comes before the root element, so a file that declares
        // entities is refused before one could be expanded in a value.
        if (!xml_.entityDeclarations().isEmpty() || xml_.text().contains(u"<!ENTITY")) {
            fail(QStringLiteral("the document type declares entities"));
            return false;
        }
        return true;
    }

    // Expects the plist start tag, one value and the plist end tag, in that order. A file without
    // a document type is accepted, as acceptDtd() runs only when one is met.
    std::optional<QVariant> document() {
        if (!nextTag())
            return std::nullopt;
        if (xml_.isEndElement() || xml_.name() != u"plist")
            return fail(QStringLiteral("the root element is not <plist>"));
        if (!nextTag())
            return std::nullopt;
        if (xml_.isEndElement())
            return fail(QStringLiteral("<plist> holds no value"));
        std::optional<QVariant> root = value(1);
        if (!root)
            return std::nullopt;
        if (!nextTag())
            return std::nullopt;
        if (!xml_.isEndElement())
            return fail(QStringLiteral("<plist> holds more than one value"));
        // Only comments, processing instructions and white space may follow.
        while (!xml_.atEnd()) {
            // Reading goes on although the value is complete, because malformed XML after it shows
            // only as an Invalid token.
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::Invalid)
                return std::nullopt;
            if (token == QXmlStreamReader::StartElement ||
                (token == QXmlStreamReader::Characters && !xml_.isWhitespace()))
                return fail(QStringLiteral("content after </plist>"));
        }
        return root;
    }

    // Text content of the current element; no child elements allowed.
    std::optional<QString> elementText() {
        // A child element makes readElementText() raise an error in xml_, whose text run() then
        // reports. On success the reader stands on the end tag.
        QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError())
            return std::nullopt;
        return text;
    }

    // The value whose start element is the current token; `depth` counts enclosing containers + 1.
    std::optional<QVariant> value(int depth) {
        // The view points into the reader's storage and may not outlast the next read, so each
        // branch compares it before reading on.
        const QStringView name = xml_.name();
        if (name == u"dict")
            return dict(depth);
        if (name == u"array")
            return array(depth);
        if (name == u"string") {
            std::optional<QString> text = elementText();
            if (!text)
                return std::nullopt;
            // The string keeps its white space, unlike numbers and dates, which their parsers
            // trim.
            return QVariant(*std::move(text));
        }
        if (name == u"integer") {
            std::optional<QString> text = elementText();
            if (!text)
                return std::nullopt;
            const std::optional<qint64> n = parseInteger(*text);
            if (!n)
                return fail(QStringLiteral("bad integer \"%1\"").arg(text->left(40)));
            return QVariant(*n);
        }
        if (name == u"real") {
            std::optional<QString> text = elementText();
            if (!text)
                return std::nullopt;
            const std::optional<double> d = parseReal(*text);
            if (!d)
                return fail(QStringLiteral("bad real \"%1\"").arg(text->left(40)));
            return QVariant(*d);
        }
        if (name == u"true" || name == u"false") {
            // Taken before elementText() moves the reader on, as the name may be stale after that.
            const bool flag = name == u"true";
            std::optional<QString> text = elementText();
            if (!text)
                return std::nullopt;
            if (!text->trimmed().isEmpty())
                return fail(flag ? QStringLiteral("text inside <true/>")
                                 : QStringLiteral("text inside <false/>"));
            return QVariant(flag);
        }
        if (name == u"date") {
            std::optional<QString> text = elementText();
            if (!text)
                return std::nullopt;
            const std::optional<Date> date = parseDate(*text);
            if (!date)
                return fail(QStringLiteral("bad date \"%1\"").arg(text->left(40)));
            return QVariant::fromValue(*date);
        }
        if (name == u"data") {
            std::optional<QString> text = elementText();
            if (!text)
                return std::nullopt;
            // White space is layout; anything else outside the alphabet is an error.
            QByteArray compact = text->toLatin1();
            compact.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            std::optional<QByteArray> bytes = base64Decode(compact);
            if (!bytes)
                return fail(QStringLiteral("bad Base64 data"));
            return QVariant(*std::move(bytes));
        }
        return fail(QStringLiteral("unexpected element <%1>").arg(name));
    }

    std::optional<QVariant> array(int depth) {
        // Tested before a child is read, so input nested without end cannot drive the recursion
        // through value(), array() and dict() past the limit.
        if (depth > kPropertyListMaxDepth)
            return fail(QStringLiteral("containers nested deeper than %1").arg(kPropertyListMaxDepth));
        QVariantList items;
        for (;;) {
            if (!nextTag())
                return std::nullopt;
            // value() has consumed the end tag of each item, so an end element met here is the
            // array's own.
            if (xml_.isEndElement())
                return QVariant(items);
            std::optional<QVariant> item = value(depth + 1);
            if (!item)
                return std::nullopt;
            items.append(*std::move(item));
        }
    }

    std::optional<QVariant> dict(int depth) {
        if (depth > kPropertyListMaxDepth)
            return fail(QStringLiteral("containers nested deeper than %1").arg(kPropertyListMaxDepth));
        QVariantMap entries;
        for (;;) {
            if (!nextTag())
                return std::nullopt;
            if (xml_.isEndElement())
                return QVariant(entries);
            if (xml_.name() != u"key")
                return fail(QStringLiteral("<%1> where a <key> belongs").arg(xml_.name()));
            std::optional<QString> key = elementText();
            if (!key)
                return std::nullopt;
            // The reader stands on the key's end tag, and the next tag has to start the value. An
            // end element instead means that the dict closed right after the key.
            if (!nextTag())
                return std::nullopt;
            if (xml_.isEndElement())
                return fail(QStringLiteral("key \"%1\" has no value").arg(key->left(40)));
            // Without this test value() would report an unexpected element; here the message names
            // the key that lacks its value.
            if (xml_.name() == u"key")
                return fail(QStringLiteral("key \"%1\" has no value").arg(key->left(40)));
            std::optional<QVariant> item = value(depth + 1);
            if (!item)
                return std::nullopt;
            // insert() replaces, so the last value stands when a key is repeated. The order of the
            // entries in the file is lost, as QVariantMap sorts by key.
            entries.insert(*key, *std::move(item));
        }
    }

    QXmlStreamReader xml_;
    QString error_;
};

} // namespace

Result<QVariant> PropertyList::readFromData(QByteArrayView data) {
    return Reader(data).run();
}

Result<QVariant> PropertyList::readFromFile(const QString& path) {
    // A failed read returns FileManager's own error; contents that do not parse return the one
    // made by readError().
    Result<QByteArray> data = FileManager::readData(path);
    if (!data)
        return data.error();
    return readFromData(*data);
}

Result<QVariant> PropertyList::canonical(const QVariant& value) {
    return Canonicalizer().run(value);
}

Result<QByteArray> PropertyList::dataFromPropertyList(const QVariant& value) {
    // PlistWriter cannot refuse a value, so everything that can fail is checked in this step.
    Result<QVariant> canonicalValue = canonical(value);
    if (!canonicalValue)
        return canonicalValue.error();
    return PlistWriter().run(*canonicalValue);
}

Status PropertyList::writeToFile(const QVariant& value, const QString& path,
                                 std::optional<FileProtection> protection) {
    // The whole document is built in memory first, so a value that cannot be written leaves the
    // file at the path untouched.
    Result<QByteArray> data = dataFromPropertyList(value);
    if (!data)
        return data.error();
    return FileManager::writeData(path, *data, protection);
}

} // namespace fnd
