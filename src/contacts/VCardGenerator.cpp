#include "contacts/VCardGenerator.h"

#include "contacts/ContactMatching.h"
#include "contacts/ManagedObjectContact.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>

using namespace Qt::StringLiterals;

namespace VCardGenerator {

namespace {
constexpr int kQuotedPrintableLineLength = 73;

bool needsQuotedPrintable(const QStringList& values, bool* nonAscii) {
    bool required = false;
    for (const QString& value : values) {
        for (const QChar c : value) {
            if (c.unicode() > 0x7F) {
                *nonAscii = true;
                required = true;
            } else if (c == u'\n') {
                required = true;
            }
        }
    }
    return required;
}

QString encodingParameters(bool quotedPrintable, bool nonAscii) {
    if (!quotedPrintable)
        return QString();
    return nonAscii ? u";CHARSET=utf-8;ENCODING=QUOTED-PRINTABLE"_s : u";ENCODING=QUOTED-PRINTABLE"_s;
}

// One part of a structured line (N, ORG, ADR): a ";" inside it is escaped in both forms, so that
// readers that split before or after decoding quoted-printable keep it in its part.
QString encodePart(const QString& value, bool quotedPrintable) {
    if (value.isEmpty())
        return u""_s;
    if (!quotedPrintable)
        return escapeValue(value);
    QString escaped = value.trimmed();
    escaped.replace(u";"_s, u"\\;"_s);
    return quotedPrintableStringFromString(escaped);
}

QString telephone(const QString& value, const QString& parameters) {
    return simpleElement(u"TEL"_s + parameters, value);
}
} // namespace

QString quotedPrintableStringFromString(const QString& value) {
    const QByteArray bytes = value.trimmed().toUtf8();
    QString out;
    int count = 0;
    static const char kHex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto byte = static_cast<uchar>(ch);
        if (byte == '\r')
            continue;
        if (count >= kQuotedPrintableLineLength) {
            out += u"=\r\n"_s;
            count = 0;
        }
        if (byte == '\n') {
            out += u"=0D=0A"_s;
            count = 0;
        } else if (byte >= 0x80 || byte == ',' || byte == ';' || byte == '=') {
            out += u'=';
            out += QLatin1Char(kHex[byte >> 4]);
            out += QLatin1Char(kHex[byte & 0xF]);
            count += 3;
        } else {
            out += QLatin1Char(static_cast<char>(byte));
            count += 1;
        }
    }
    return out;
}

QString escapeValue(const QString& value) {
    QString out = value.trimmed();
    out.replace(u";"_s, u"\\;"_s);
    return out;
}

QString simpleElement(const QString& nameWithParameters, const QString& value) {
    if (value.isEmpty())
        return u""_s;
    bool nonAscii = false;
    const bool quotedPrintable = needsQuotedPrintable({value}, &nonAscii);
    return u"%1%2:%3\r\n"_s.arg(nameWithParameters, encodingParameters(quotedPrintable, nonAscii),
                                encodePart(value, quotedPrintable));
}

QString nameElement(const QString& surName, const QString& givenName, const QString& additionalNames,
                    const QString& prefixes, const QString& suffixes) {
    const QStringList parts = {surName, givenName, additionalNames, prefixes, suffixes};
    bool any = false;
    for (const QString& part : parts)
        any = any || !part.isEmpty();
    if (!any)
        return u""_s;
    bool nonAscii = false;
    const bool qp = needsQuotedPrintable(parts, &nonAscii);
    return u"N%1:%2;%3;%4;%5;%6\r\n"_s.arg(encodingParameters(qp, nonAscii), encodePart(surName, qp),
                                           encodePart(givenName, qp), encodePart(additionalNames, qp),
                                           encodePart(prefixes, qp), encodePart(suffixes, qp));
}

QString orgElement(const QString& companyName, const QString& department) {
    if (companyName.isEmpty() && department.isEmpty())
        return u""_s;
    bool nonAscii = false;
    const bool qp = needsQuotedPrintable({companyName, department}, &nonAscii);
    return u"ORG%1:%2;%3\r\n"_s.arg(encodingParameters(qp, nonAscii), encodePart(companyName, qp),
                                    encodePart(department, qp));
}

QString splitElementIntoMultiLineElement(const QString& line) {
    if (line.size() < 75)
        return line;
    QString out = line;
    qsizetype position = 74;
    while (position < out.size()) {
        out.insert(position, u"\r\n "_s);
        position += 76;
    }
    return out;
}

QString photoElement(const QString& pictureType, const QByteArray& pictureData) {
    if (pictureType.isEmpty() || pictureData.isEmpty())
        return u""_s;
    QString type = pictureType;
    type.remove(u"image/"_s);
    return splitElementIntoMultiLineElement(u"PHOTO;ENCODING=B;TYPE=%1:%2\r\n"_s.arg(
        type.toUpper(), QString::fromLatin1(pictureData.toBase64())));
}

QString addressFromContactAddress(const std::optional<ContactAddress>& address, const QString& label) {
    if (!address || !address->hasAnyValue())
        return u""_s;
    const QStringList parts = {address->addressStreet, address->addressCity, address->addressState,
                               address->addressPostalCode, address->addressCountry};
    bool nonAscii = false;
    const bool qp = needsQuotedPrintable(parts, &nonAscii);
    const QString type = label.isEmpty() ? QString() : u";TYPE=%1"_s.arg(label);
    return u"ADR%1%2:;;%3;%4;%5;%6;%7\r\n"_s.arg(
        type, encodingParameters(qp, nonAscii), encodePart(parts[0], qp), encodePart(parts[1], qp),
        encodePart(parts[2], qp), encodePart(parts[3], qp), encodePart(parts[4], qp));
}

QString serializeDate(fnd::Date date) {
    return date.toQDateTime().toUTC().toString(u"yyyyMMdd"_s);
}

QString serializeDateTime(fnd::Date date) {
    return date.toQDateTime().toUTC().toString(u"yyyyMMdd'T'HHmmss"_s);
}

namespace {
// Any of the five parts set (a nil part written empty).
std::optional<ContactAddress> anyAddress(const ManagedObjectContact& contact, int type) {
    const QStringList names = ContactAddress::attributeNames(type);
    ContactAddress address{contact.stringField(names[0]), contact.stringField(names[1]),
                           contact.stringField(names[2]), contact.stringField(names[3]),
                           contact.stringField(names[4])};
    if (!address.hasAnyValue())
        return std::nullopt;
    return address;
}
} // namespace

QString vCardForContact(const ManagedObjectContact& contact) {
    QString lines;
    lines += addressFromContactAddress(anyAddress(contact, ContactAddressTypeHome), u"HOME"_s);
    lines += addressFromContactAddress(anyAddress(contact, ContactAddressTypeBusiness), u"WORK"_s);
    lines += addressFromContactAddress(anyAddress(contact, ContactAddressTypeOther), QString());
    if (!contact.officeLocation().isEmpty()) {
        const QString empty = u""_s;
        lines += addressFromContactAddress(
            ContactAddress{contact.officeLocation(), empty, empty, empty, empty}, u"WORK"_s);
    }
    lines += simpleElement(u"AGENT"_s, contact.assistantName());
    if (const auto birthday = contact.birthday())
        lines += u"BDAY:%1\r\n"_s.arg(serializeDate(*birthday));
    for (const QString& address :
         {contact.email1Address(), contact.email2Address(), contact.email3Address()}) {
        if (!address.isEmpty())
            lines += simpleElement(u"EMAIL"_s, ManagedObjectContact::getEmailFromCompoundEmail(address));
    }
    lines += simpleElement(u"FN"_s, contact.displayName());
    lines += nameElement(contact.lastName(), contact.firstName(), contact.middleName(), contact.title(),
                         contact.suffix());
    lines += simpleElement(u"NOTE"_s, contact.notes());
    lines += orgElement(contact.companyName(), contact.department());
    lines += photoElement(ContactMatching::pictureType(contact.picture()), contact.thumbnail());
    lines += u"REV:%1\r\n"_s.arg(serializeDateTime(fnd::Date::now()));
    lines += telephone(contact.homePhoneNumber(), u";HOME"_s);
    lines += telephone(contact.home2PhoneNumber(), u";HOME"_s);
    lines += telephone(contact.homeFaxNumber(), u";HOME;FAX"_s);
    lines += telephone(contact.businessPhoneNumber(), u";WORK"_s);
    lines += telephone(contact.business2PhoneNumber(), u";WORK"_s);
    lines += telephone(contact.businessFaxNumber(), u";WORK;FAX"_s);
    lines += telephone(contact.assistantPhoneNumber(), u";WORK"_s);
    lines += telephone(contact.companyMainPhone(), u";WORK"_s);
    lines += telephone(contact.mobilePhoneNumber(), u";CELL"_s);
    lines += telephone(contact.carPhoneNumber(), u";CAR"_s);
    lines += telephone(contact.radioPhoneNumber(), u";CELL"_s);
    lines += telephone(contact.pagerNumber(), u";PAGER"_s);
    lines += simpleElement(u"TITLE"_s, contact.jobTitle());
    lines += simpleElement(u"URL"_s, contact.webPage());
    if (const auto anniversary = contact.anniversary())
        lines += u"X-ANNIVERSARY:%1\r\n"_s.arg(serializeDate(*anniversary));
    lines += simpleElement(u"X-ASSISTANT"_s, contact.assistantName());
    lines += simpleElement(u"X-MS-IMADDRESS"_s, contact.iMAddress());
    lines += simpleElement(u"X-MS-IMADDRESS"_s, contact.iMAddress2());
    lines += simpleElement(u"X-MS-IMADDRESS"_s, contact.iMAddress3());
    lines += simpleElement(u"X-MS-MANAGER"_s, contact.managerName());
    lines += simpleElement(u"X-PHONETIC-FIRST-NAME"_s, contact.yomiFirstName());
    lines += simpleElement(u"X-PHONETIC-LAST-NAME"_s, contact.yomiLastName());
    lines += simpleElement(u"X-SPOUSE"_s, contact.spouse());
    return u"BEGIN:VCARD\r\nVERSION:2.1\r\n%1END:VCARD\r\n"_s.arg(lines);
}

QString tempVCardFileForContact(const ManagedObjectContact& contact) {
    return vCardFileForContactInFolder(contact, QDir::tempPath());
}

QString vCardFileForContactInFolder(const ManagedObjectContact& contact, const QString& folder) {
    const QString path = fnd::Paths::join(folder, fnd::createUuidString() + u".vcf"_s);
    const auto protection =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryVCardAttachment);
    if (!fnd::FileManager::writeData(path, vCardForContact(contact).toUtf8(), protection))
        return QString();
    return path;
}

} // namespace VCardGenerator
