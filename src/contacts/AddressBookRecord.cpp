#include "contacts/AddressBookRecord.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QString escapeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u';':
            out += u"\\;"_s;
            break;
        case u',':
            out += u"\\,"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Folds one logical line at 75 octets without splitting a UTF-8 sequence.
QByteArray foldedLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    QByteArray out;
    int count = 0;
    int limit = 75;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uchar>(bytes[i]);
        const bool continuation = (byte & 0xC0) == 0x80;
        if (count >= limit && !continuation) {
            out += "\r\n ";
            count = 0;
            limit = 74;
        }
        out += static_cast<char>(byte);
        ++count;
    }
    out += "\r\n";
    return out;
}

QString typeOfPhoneLabel(const QString& label) {
    if (label == ABLabel::kHome)
        return u"HOME,VOICE"_s;
    if (label == ABLabel::kWork)
        return u"WORK,VOICE"_s;
    if (label == ABLabel::kMobile)
        return u"CELL"_s;
    if (label == ABLabel::kHomeFax)
        return u"HOME,FAX"_s;
    if (label == ABLabel::kWorkFax)
        return u"WORK,FAX"_s;
    if (label == ABLabel::kPager)
        return u"PAGER"_s;
    return QString();
}

QString typeOfPlaceLabel(const QString& label) {
    if (label == ABLabel::kHome)
        return u"HOME"_s;
    if (label == ABLabel::kWork)
        return u"WORK"_s;
    return QString();
}

QString isoDate(const QDate& date) {
    return date.toString(u"yyyy-MM-dd"_s);
}

} // namespace

QByteArray AddressBookRecord::toVCard() const {
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    int item = 0;
    const auto line = [&card](const QString& text) { card += foldedLine(text); };
    // A value with a label vCard has no word for: a grouped line and its X-ABLabel.
    const auto labelled = [&](const QString& property, const QString& params, const QString& value,
                              const QString& label) {
        if (label.isEmpty()) {
            line(property + params + u':' + value);
            return;
        }
        ++item;
        const QString group = u"item%1."_s.arg(item);
        line(group + property + params + u':' + value);
        line(group + u"X-ABLabel:"_s + escapeText(label));
    };
    line(u"UID:"_s + escapeText(uid));
    line(u"X-VESQUOR-RECORD-ID:"_s + QString::number(recordId));
    const QString first = value(ABProperty::FirstName);
    const QString last = value(ABProperty::LastName);
    const QString middle = value(ABProperty::MiddleName);
    QStringList nameParts;
    for (const QString& part : {value(ABProperty::Prefix), first, middle, last, value(ABProperty::Suffix)}) {
        if (!part.isEmpty())
            nameParts << part;
    }
    QString formatted = nameParts.join(u' ');
    if (formatted.isEmpty())
        formatted = value(ABProperty::Organization);
    line(u"FN:"_s + escapeText(formatted));
    line(u"N:%1;%2;%3;%4;%5"_s.arg(escapeText(last), escapeText(first), escapeText(middle),
                                   escapeText(value(ABProperty::Prefix)),
                                   escapeText(value(ABProperty::Suffix))));
    if (!value(ABProperty::Nickname).isEmpty())
        line(u"NICKNAME:"_s + escapeText(value(ABProperty::Nickname)));
    if (!value(ABProperty::FirstNamePhonetic).isEmpty())
        line(u"X-PHONETIC-FIRST-NAME:"_s + escapeText(value(ABProperty::FirstNamePhonetic)));
    if (!value(ABProperty::LastNamePhonetic).isEmpty())
        line(u"X-PHONETIC-LAST-NAME:"_s + escapeText(value(ABProperty::LastNamePhonetic)));
    if (!value(ABProperty::Organization).isEmpty() || !value(ABProperty::Department).isEmpty())
        line(u"ORG:%1;%2"_s.arg(escapeText(value(ABProperty::Organization)),
                                escapeText(value(ABProperty::Department))));
    if (!value(ABProperty::JobTitle).isEmpty())
        line(u"TITLE:"_s + escapeText(value(ABProperty::JobTitle)));
    if (birthday && birthday->isValid())
        line(u"BDAY:"_s + isoDate(*birthday));
    if (!value(ABProperty::Note).isEmpty())
        line(u"NOTE:"_s + escapeText(value(ABProperty::Note)));
    for (const Entry& entry : multiValue(ABMultiProperty::Email))
        labelled(u"EMAIL"_s, u";TYPE=INTERNET"_s, escapeText(entry.value.toString()), entry.label);
    for (const Entry& entry : multiValue(ABMultiProperty::Phone)) {
        const QString type = typeOfPhoneLabel(entry.label);
        if (!type.isEmpty())
            line(u"TEL;TYPE="_s + type + u':' + escapeText(entry.value.toString()));
        else
            labelled(u"TEL"_s, u";TYPE=VOICE"_s, escapeText(entry.value.toString()), entry.label);
    }
    for (const Entry& entry : multiValue(ABMultiProperty::Address)) {
        const QVariantMap parts = entry.value.toMap();
        const QString value = u";;%1;%2;%3;%4;%5"_s.arg(escapeText(parts.value(ABKey::kStreet).toString()),
                                                        escapeText(parts.value(ABKey::kCity).toString()),
                                                        escapeText(parts.value(ABKey::kState).toString()),
                                                        escapeText(parts.value(ABKey::kZIP).toString()),
                                                        escapeText(parts.value(ABKey::kCountry).toString()));
        const QString type = typeOfPlaceLabel(entry.label);
        if (!type.isEmpty())
            line(u"ADR;TYPE="_s + type + u':' + value);
        else
            labelled(u"ADR"_s, QString(), value, entry.label);
    }
    for (const Entry& entry : multiValue(ABMultiProperty::Date)) {
        const QDate date = entry.value.toDate();
        if (!date.isValid())
            continue;
        if (entry.label == ABLabel::kAnniversary)
            line(u"X-ANNIVERSARY:"_s + isoDate(date));
        else
            labelled(u"X-ABDATE"_s, QString(), isoDate(date), entry.label);
    }
    for (const Entry& entry : multiValue(ABMultiProperty::InstantMessage)) {
        const QVariantMap parts = entry.value.toMap();
        labelled(u"X-MS-IMADDRESS"_s, QString(), escapeText(parts.value(ABKey::kUsername).toString()),
                 entry.label);
    }
    for (const Entry& entry : multiValue(ABMultiProperty::Url)) {
        if (entry.label == ABLabel::kHomePage)
            line(u"URL:"_s + escapeText(entry.value.toString()));
        else
            labelled(u"URL"_s, QString(), escapeText(entry.value.toString()), entry.label);
    }
    for (const Entry& entry : multiValue(ABMultiProperty::RelatedNames))
        labelled(u"X-ABRELATEDNAMES"_s, QString(), escapeText(entry.value.toString()), entry.label);
    if (!imageData.isEmpty()) {
        QString type = u"JPEG"_s;
        if (imageData.startsWith("\x89PNG"))
            type = u"PNG"_s;
        else if (imageData.startsWith("GIF"))
            type = u"GIF"_s;
        line(u"PHOTO;ENCODING=b;TYPE="_s + type + u':' + QString::fromLatin1(imageData.toBase64()));
    }
    card += "END:VCARD\r\n";
    return card;
}

std::optional<qint32> AddressBookRecord::recordIdOfVCard(const QByteArray& card) {
    static const QRegularExpression pattern(u"(?:^|\\n)X-VESQUOR-RECORD-ID:(-?[0-9]+)"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(QString::fromUtf8(card));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint32 id = match.captured(1).toInt(&ok);
    return ok ? std::optional<qint32>(id) : std::nullopt;
}
