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

using namespace Qt::StringLiterals;

namespace {

bool isFoldSpace(char c) {
    return c == ' ' || c == '\t';
}

bool isAscii(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Charsets that read the ASCII bytes as ASCII (none given: UTF-8 or the fallback code page, both so).
bool asciiCompatibleCharset(const QByteArray& charset) {
    if (charset.isEmpty())
        return true;
    const QByteArray name = charset.toLower();
    return name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii" ||
           name.startsWith("iso-8859-") || name.startsWith("windows-125");
}

// Whether the part of a line before its value names quoted-printable.
bool namesQuotedPrintable(const QByteArray& line) {
    const qsizetype colon = line.indexOf(':');
    const QByteArray head = (colon < 0 ? line : line.left(colon)).toUpper();
    return head.contains("QUOTED-PRINTABLE");
}

// Splits `text` at `separator` outside double quotes.
QList<QByteArray> splitOutsideQuotes(const QByteArray& text, char separator) {
    QList<QByteArray> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == separator && !quoted) {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << text.mid(start);
    return parts;
}

QByteArray unquoted(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    if (t.size() >= 2 && t.startsWith('"') && t.endsWith('"'))
        return t.mid(1, t.size() - 2);
    return t;
}

// The head of a property line: [group.]name(;param)*; everything after the first ':' outside quotes
// is the value.
std::optional<VCardParser::Property> parsePropertyLine(const QByteArray& line) {
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return std::nullopt;
    VCardParser::Property property;
    property.rawValue = line.mid(colon + 1);
    const QList<QByteArray> head = splitOutsideQuotes(line.left(colon), ';');
    QByteArray name = head.first().trimmed();
    if (const qsizetype dot = name.indexOf('.'); dot >= 0) {
        property.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    property.name = name.toUpper();
    if (property.name.isEmpty())
        return std::nullopt;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray parameter = head[i].trimmed();
        if (parameter.isEmpty())
            continue;
        const qsizetype equals = parameter.indexOf('=');
        const QByteArray key = (equals < 0 ? parameter : parameter.left(equals)).trimmed().toUpper();
        const QByteArray value = equals < 0 ? QByteArray() : parameter.mid(equals + 1);
        QList<QByteArray> values;
        for (const QByteArray& item : splitOutsideQuotes(value, ',')) {
            // A quoted list ("work,voice") is a list too.
            for (const QByteArray& word : unquoted(item).split(','))
                values << word.trimmed();
        }
        if (equals < 0) {
            // A bare 2.1 parameter: an encoding or a type word.
            if (key == "QUOTED-PRINTABLE")
                property.encoding = 2;
            else if (key == "BASE64" || key == "B")
                property.encoding = 3;
            else if (key != "8BIT" && key != "7BIT")
                property.types << key;
        } else if (key == "ENCODING") {
            const QByteArray word = unquoted(value).toUpper();
            if (word == "QUOTED-PRINTABLE")
                property.encoding = 2;
            else if (word == "BASE64" || word == "B")
                property.encoding = 3;
        } else if (key == "CHARSET") {
            property.charset = unquoted(value);
        } else if (key == "TYPE") {
            for (const QByteArray& item : values) {
                if (!item.isEmpty())
                    property.types << item.toUpper();
            }
        } else if (key == "VALUE") {
            property.valueType = unquoted(value).toUpper();
        }
    }
    for (const QByteArray& type : std::as_const(property.types)) {
        if (type == "HOME")
            property.typeFlags |= VCardParser::Home;
        else if (type == "WORK")
            property.typeFlags |= VCardParser::Work;
        else if (type == "CELL")
            property.typeFlags = VCardParser::Cell;
        else if (type == "PAGER")
            property.typeFlags |= VCardParser::Pager;
        else if (type == "CAR")
            property.typeFlags |= VCardParser::Car;
        else if (type == "FAX")
            property.typeFlags |= VCardParser::Fax;
    }
    return property;
}

// Backslash escapes of 3.0 and 4.0 text (and "\;" of 2.1).
QString unescapeText(const QString& text, int version) {
    if (!text.contains(u'\\'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(i + 1);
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
            out += next;
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// Splits a structured value at ";" not preceded by a backslash.
QList<QByteArray> splitComponents(const QByteArray& raw) {
    QList<QByteArray> parts;
    QByteArray current;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            current += c;
            current += raw[i + 1];
            ++i;
        } else if (c == ';') {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    return parts;
}

} // namespace

// ---- Text helpers ----

namespace VCardText {

QByteArray decodeQuotedPrintable(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '=') {
            if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
                i += 2;
                continue;
            }
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                i += 1;
                continue;
            }
            if (i + 2 < bytes.size()) {
                const int high = hex(bytes[i + 1]);
                const int low = hex(bytes[i + 2]);
                if (high >= 0 && low >= 0) {
                    out += static_cast<char>(high * 16 + low);
                    i += 2;
                    continue;
                }
            }
            // A lone "=" (at the end or before non-hex bytes) is dropped.
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        out += c;
    }
    return out;
}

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
        year = 1604;
        month = rest.left(2).toInt();
        day = rest.mid(2, 2).toInt();
    } else {
        QString compact = datePart;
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
            clock.chop(1);
        } else if (const qsizetype sign = std::max(clock.lastIndexOf(u'+'), clock.lastIndexOf(u'-'));
                   sign > 0) {
            zone = clock.mid(sign);
            clock = clock.left(sign);
        }
        clock.remove(u':');
        if (const qsizetype dot = clock.indexOf(u'.'); dot >= 0)
            clock = clock.left(dot);
        if (!digits(clock) || (clock.size() != 2 && clock.size() != 4 && clock.size() != 6))
            return std::nullopt;
        time = QTime(clock.left(2).toInt(), clock.size() >= 4 ? clock.mid(2, 2).toInt() : 0,
                     clock.size() >= 6 ? clock.mid(4, 2).toInt() : 0);
        if (!time.isValid())
            return std::nullopt;
        if (!zone.isEmpty()) {
            QString z = zone.mid(1);
            z.remove(u':');
            if (!digits(z) || (z.size() != 2 && z.size() != 4))
                return std::nullopt;
            offsetSeconds = (z.left(2).toInt() * 3600 + (z.size() == 4 ? z.mid(2, 2).toInt() * 60 : 0)) *
                            (zone.startsWith(u'-') ? -1 : 1);
        }
    }
    const QDateTime dateTime(date, time, QTimeZone(offsetSeconds));
    return fnd::Date::fromQDateTime(dateTime);
}

std::optional<QByteArray> dataFromDataUri(const QByteArray& input) {
    const QByteArray text = input.trimmed();
    if (!text.toLower().startsWith("data:"))
        return std::nullopt;
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray meta = text.mid(5, comma - 5).toLower();
    const QByteArray payload = text.mid(comma + 1);
    if (meta.endsWith(";base64")) {
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    return QByteArray::fromPercentEncoding(payload);
}

} // namespace VCardText

// ---- Reading cards ----

QList<std::shared_ptr<VCardParser>>
VCardParser::parseVCard(const QByteArray& data, std::optional<fnd::StringEncoding> fallbackEncoding) {
    QList<std::shared_ptr<VCardParser>> cards;
    qsizetype offset = 0;
    while (offset < data.size()) {
        qsizetype used = 0;
        // A view of the rest, not a copy: copying it for every card made a long file quadratic.
        const QByteArray rest = QByteArray::fromRawData(data.constData() + offset, data.size() - offset);
        auto card = parseVCard(rest, &used, fallbackEncoding);
        if (card)
            cards << card;
        if (used <= 0)
            break;
        offset += used;
    }
    return cards;
}

QList<std::shared_ptr<VCardParser>> VCardParser::parseVCardString(const QString& text) {
    return parseVCard(text.toUtf8());
}

std::shared_ptr<VCardParser> VCardParser::parseVCard(const QByteArray& data, qsizetype* bytesUsed,
                                                     std::optional<fnd::StringEncoding> fallbackEncoding) {
    // Physical lines, each without its line end.
    qsizetype position = 0;
    const auto nextLine = [&data, &position](QByteArray* line) {
        if (position >= data.size())
            return false;
        qsizetype end = data.indexOf('\n', position);
        const qsizetype next = end < 0 ? data.size() : end + 1;
        if (end < 0)
            end = data.size();
        qsizetype stop = end;
        if (stop > position && data[stop - 1] == '\r')
            --stop;
        *line = data.mid(position, stop - position);
        position = next;
        return true;
    };
    // Skip blank lines, then expect BEGIN:VCARD.
    QByteArray line;
    bool begun = false;
    while (nextLine(&line)) {
        if (line.trimmed().isEmpty())
            continue;
        const auto property = parsePropertyLine(line.trimmed());
        if (property && property->name == "BEGIN")
            begun = true;
        break;
    }
    if (!begun) {
        if (position < data.size() || !line.trimmed().isEmpty())
            TVN_LOG(TVNLOG_ERROR, u"Invalid VCard Should start with BEGIN:VCARD");
        if (bytesUsed)
            *bytesUsed = data.size();
        return nullptr;
    }
    auto card = std::make_shared<VCardParser>();
    QList<QByteArray> logical;
    QByteArray current;
    bool haveCurrent = false;
    bool ended = false;
    // Continuations are appended into room grown by doubling: a folded photo has hundreds of lines.
    const auto appendToCurrent = [&current](const char* bytes, qsizetype size) {
        if (current.capacity() < current.size() + size)
            current.reserve(std::max(current.size() * 2, current.size() + size));
        current.append(bytes, size);
    };
    while (nextLine(&line)) {
        if (haveCurrent && current.endsWith('=') && namesQuotedPrintable(current)) {
            current.chop(1);
            appendToCurrent(line.constData(), line.size());
            continue;
        }
        if (haveCurrent && !line.isEmpty() && isFoldSpace(line[0])) {
            appendToCurrent(line.constData() + 1, line.size() - 1);
            continue;
        }
        if (haveCurrent)
            logical << current;
        current = line;
        haveCurrent = !line.trimmed().isEmpty();
        if (haveCurrent) {
            const QByteArray head = line.trimmed().left(4).toUpper();
            if (head == "END:" || head == "END;") {
                logical << line.trimmed();
                haveCurrent = false;
                ended = true;
                break;
            }
        }
    }
    if (haveCurrent && !ended)
        logical << current;
    if (bytesUsed)
        *bytesUsed = position;
    bool first = true;
    for (const QByteArray& text : std::as_const(logical)) {
        const auto property = parsePropertyLine(text.trimmed());
        if (!property)
            continue;
        if (property->name == "END")
            break;
        if (property->name == "VERSION") {
            if (first && card->version == 0) {
                for (const char c : property->rawValue) {
                    if (c >= '0' && c <= '9') {
                        card->version = c - '0';
                        break;
                    }
                }
            }
            first = false;
            continue;
        }
        if (first && card->version == 0)
            card->version = 2;
        first = false;
        card->applyProperty(*property, fallbackEncoding);
    }
    if (card->version == 0)
        card->version = 2;
    return card;
}

// ---- Values ----

QString VCardParser::decodeText(const Property& property, const QByteArray& raw,
                                const std::optional<fnd::StringEncoding>& fallbackEncoding) const {
    QByteArray bytes = raw;
    if (property.encoding == 2)
        bytes = VCardText::decodeQuotedPrintable(raw);
    else if (property.encoding == 3)
        bytes = QByteArray::fromBase64(raw);
    QString text;
    bool decoded = false;
    // Most values are plain ASCII in an ASCII-compatible charset: no converter is needed for them.
    if (isAscii(bytes) && asciiCompatibleCharset(property.charset)) {
        text = QString::fromLatin1(bytes);
        decoded = true;
    }
    if (!decoded && !property.charset.isEmpty()) {
        auto converter = fnd::CharsetConverter::create(QString::fromLatin1(property.charset));
        if (converter) {
            auto result = converter->decode(bytes, fnd::CharsetConverter::OnInvalid::Substitute);
            if (result) {
                text = *result;
                decoded = true;
            }
        }
    }
    if (!decoded) {
        auto utf8 = fnd::CharsetConverter::create(fnd::kUTF8StringEncoding);
        if (utf8) {
            if (auto result = utf8->decode(bytes)) {
                text = *result;
                decoded = true;
            }
        }
    }
    if (!decoded && fallbackEncoding) {
        auto converter = fnd::CharsetConverter::create(*fallbackEncoding);
        if (converter) {
            if (auto result = converter->decode(bytes, fnd::CharsetConverter::OnInvalid::Substitute)) {
                text = *result;
                decoded = true;
            }
        }
    }
    if (!decoded)
        return QString();
    // Base64 text is not escaped; quoted-printable text may carry "\\;" (2.1) or 3.0 escapes.
    if (property.encoding != 3)
        text = unescapeText(text, version);
    return text;
}

QStringList VCardParser::decodeComponents(const Property& property,
                                          const std::optional<fnd::StringEncoding>& fallbackEncoding) const {
    QStringList components;
    for (const QByteArray& part : splitComponents(property.rawValue)) {
        const QString text = decodeText(property, part, fallbackEncoding).trimmed();
        components << (text.isNull() ? u""_s : text);
    }
    return components;
}

void VCardParser::setStringField(const QString& key, const QString& value) {
    if (value.isNull())
        strings_.remove(key);
    else
        strings_.insert(key, value);
}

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

void VCardParser::putInSlot(const QStringList& slots, const QString& value) {
    for (const QString& slot : slots) {
        if (stringField(slot).isEmpty()) {
            setStringField(slot, value);
            return;
        }
    }
}

void VCardParser::putTelephone(int flags, const QString& value) {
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
        putInSlot({u"mobilePhoneNumber"_s, u"businessPhoneNumber"_s, u"business2PhoneNumber"_s,
                   u"homePhoneNumber"_s, u"home2PhoneNumber"_s, u"carPhoneNumber"_s, u"pagerNumber"_s,
                   u"assistantPhoneNumber"_s, u"companyMainPhone"_s, u"radioPhoneNumber"_s},
                  value);
        break;
    }
}

void VCardParser::putAddress(int flags, const QStringList& components) {
    QStringList parts;
    for (int i = 2; i < 7; ++i) {
        const QString part = i < components.size() ? components.at(i) : QString();
        parts << (part.isEmpty() ? QString() : part);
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
        if (present == 1) {
            setStringField(u"officeLocation"_s, only);
            return;
        }
        type = ContactAddressTypeBusiness;
    } else if (flags == Home) {
        type = ContactAddressTypeHome;
    }
    const QStringList names = ContactAddress::attributeNames(type);
    for (int i = 0; i < 5; ++i)
        setStringField(names[i], parts[i]);
}

void VCardParser::applyProperty(const Property& property,
                                const std::optional<fnd::StringEncoding>& fallbackEncoding) {
    const QByteArray& name = property.name;
    const auto text = [&] {
        const QString value = decodeText(property, property.rawValue, fallbackEncoding).trimmed();
        return value.isEmpty() ? QString() : value;
    };
    const auto single = [&](const QString& key) { setStringField(key, text()); };
    if (name == "FN") {
        single(u"displayName"_s);
    } else if (name == "N") {
        const QStringList parts = decodeComponents(property, fallbackEncoding);
        const QStringList keys = {u"lastName"_s, u"firstName"_s, u"middleName"_s, u"title"_s, u"suffix"_s};
        for (qsizetype i = 0; i < parts.size() && i < keys.size(); ++i) {
            if (!parts.at(i).isEmpty())
                setStringField(keys.at(i), parts.at(i));
        }
    } else if (name == "NICKNAME") {
        single(u"nickName"_s);
    } else if (name == "NOTE") {
        single(u"notes"_s);
    } else if (name == "ORG") {
        const QStringList parts = decodeComponents(property, fallbackEncoding);
        if (!parts.isEmpty() && !parts.at(0).isEmpty())
            setStringField(u"companyName"_s, parts.at(0));
        if (parts.size() > 1 && !parts.at(1).isEmpty())
            setStringField(u"department"_s, parts.at(1));
    } else if (name == "PHOTO") {
        std::optional<QByteArray> data;
        if (property.encoding == 3)
            data = QByteArray::fromBase64(property.rawValue);
        else
            data = VCardText::dataFromDataUri(property.rawValue);
        picture = data && !data->isEmpty() ? *data : QByteArray();
    } else if (name == "TITLE") {
        single(u"jobTitle"_s);
    } else if (name == "URL") {
        single(u"webPage"_s);
    } else if (name == "BDAY") {
        birthday = VCardText::parseDate(text());
    } else if (name == "X-ANNIVERSARY" || name == "ANNIVERSARY") {
        anniversary = VCardText::parseDate(text());
    } else if (name == "X-ASSISTANT") {
        single(u"assistantName"_s);
    } else if (name == "X-MS-MANAGER") {
        single(u"managerName"_s);
    } else if (name == "X-PHONETIC-FIRST-NAME") {
        single(u"yomiFirstName"_s);
    } else if (name == "X-PHONETIC-LAST-NAME") {
        single(u"yomiLastName"_s);
    } else if (name == "X-SPOUSE") {
        single(u"spouse"_s);
    } else if (name == "EMAIL") {
        const QString value = text();
        if (!value.isNull())
            putInSlot({u"email1Address"_s, u"email2Address"_s, u"email3Address"_s}, value);
    } else if (name == "X-MS-IMADDRESS") {
        const QString value = text();
        if (!value.isNull())
            putInSlot({u"iMAddress"_s, u"iMAddress2"_s, u"iMAddress3"_s}, value);
    } else if (name == "TEL") {
        QString value = text();
        // 4.0 writes numbers as "tel:" URIs.
        if (value.startsWith(u"tel:", Qt::CaseInsensitive))
            value = value.mid(4);
        if (!value.isEmpty())
            putTelephone(property.typeFlags, value);
    } else if (name == "ADR") {
        putAddress(property.typeFlags, decodeComponents(property, fallbackEncoding));
    }
}

std::optional<int> VCardParser::notesType() const {
    return ContactMatching::detectNotesType(notes());
}

QString VCardParser::initials() const {
    if (displayName().isEmpty())
        return QString();
    return StringUtils::initials(displayName()).value_or(QString());
}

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
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 100))
        return QByteArray();
    return jpeg;
}
