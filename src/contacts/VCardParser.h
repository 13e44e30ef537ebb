// The vCard reader: vCard 2.1, 3.0 and 4.0 text into cards, one VCardParser per card, whose fields
// carry the names of the stored contact's attributes ("firstName", "email1Address",
// "homeAddressCity", ...), so that a card is copied into a contact field by field.
//
// Reading, per card:
// - lines are unfolded first (CR LF or LF, then a space or tab, continue the line; a quoted-printable
//   line ending in "=" continues on the next line);
// - a property line is [group.]NAME(;PARAM)*:VALUE; names and parameter words are matched without
//   regard to case; parameter values may be quoted and may be comma-separated lists (TYPE=HOME,VOICE);
//   bare 2.1 parameters are type words or encodings;
// - values are decoded by their ENCODING (QUOTED-PRINTABLE, BASE64/B) and then by their CHARSET;
//   without a CHARSET a value is UTF-8 when its bytes are valid UTF-8, else in the fallback encoding
//   the caller gives (the code page of the device language when reading a file);
// - 3.0 and 4.0 text is unescaped (\n \N \, \; \\); 2.1 text only loses the backslash of "\;";
// - dates are ISO 8601 (basic "19800415", extended "1980-04-15", with a time, or without a year as
//   "--0415", which gives the year 1604 as address books do for a birthday without a year);
// - a PHOTO is base64 (ENCODING=B or BASE64) or a "data:" URI; a photo given by any other URL is
//   not kept.
// Which field each property fills (slots of EMAIL, TEL and X-MS-IMADDRESS, type flags of TEL and
// ADR) is in VCardParser.cpp. Bad input within the bounds never fails: text before the first
// BEGIN:VCARD ends the reading (logged), unusable values are left out.
//
// Reading every card of a text is bounded: text longer than kMaxInputBytes (16 MB) or holding more
// than kMaxCards cards (10,000, more than people keep in an address book) is refused as a whole,
// with an error of kVCardErrorDomain naming the limit, and no card of it is given.
//
// Cards are independent values; any thread may read.
#pragma once

#include "contacts/ContactAddress.h"
#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVarLengthArray>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

inline constexpr auto kVCardErrorDomain = u"VesquorVCardErrorDomain";

enum VCardErrorCode : qint64 {
    VCardErrorTooLarge = 1,    // the text is longer than VCardParser::kMaxInputBytes
    VCardErrorTooManyCards = 2 // the text holds more than VCardParser::kMaxCards cards
};

class VCardParser : public ContactAddressSourceProtocol {
public:
    // The bounds of reading every card of a text.
    static constexpr qsizetype kMaxInputBytes = 16 * 1024 * 1024;
    static constexpr int kMaxCards = 10000;

    // The type flags of a TEL or ADR line.
    enum TypeFlag : int { Home = 1, Work = 2, Cell = 4, Pager = 8, Car = 16, Fax = 32 };

    // Every card in the data, in order; an error for data over the bounds. `fallbackEncoding`: the
    // encoding of values without CHARSET whose bytes are not UTF-8 (none: such values are left out).
    [[nodiscard]] static fnd::Result<QList<std::shared_ptr<VCardParser>>>
    parseVCard(const QByteArray& data, std::optional<fnd::StringEncoding> fallbackEncoding = std::nullopt);
    [[nodiscard]] static fnd::Result<QList<std::shared_ptr<VCardParser>>>
    parseVCardString(const QString& text);
    // The error for a text of `size` bytes, more than kMaxInputBytes.
    static fnd::Error inputTooLargeError(qint64 size);
    // One card from the start of the data; the bytes used (through the END line) in `bytesUsed`.
    // Only that card is read, so no bound applies.
    static std::shared_ptr<VCardParser>
    parseVCard(const QByteArray& data, qsizetype* bytesUsed,
               std::optional<fnd::StringEncoding> fallbackEncoding = std::nullopt);

    // 2, 3 or 4 (2 when the card names no version).
    int version = 0;

    // ---- Fields ----
    QString stringField(const QString& key) const override;
    void setStringField(const QString& key, const QString& value) override;
    // Every string field's name, as the card understands them.
    static const QStringList& stringFieldNames();
    static constexpr int kStringFieldCount = 51;

    QString displayName() const { return stringField(QStringLiteral("displayName")); }
    QString firstName() const { return stringField(QStringLiteral("firstName")); }
    QString lastName() const { return stringField(QStringLiteral("lastName")); }
    QString notes() const { return stringField(QStringLiteral("notes")); }
    std::optional<fnd::Date> birthday;
    std::optional<fnd::Date> anniversary;
    QByteArray picture;

    // ---- Derived ----
    std::optional<int> notesType() const;
    // The initials of the display name; null without one.
    QString initials() const;
    // The picture as a 48-pixel square JPEG thumbnail; null without a picture.
    QByteArray thumbnail() const;
    std::optional<ContactAddress> businessAddress() const {
        return ContactAddress::businessAddressFromAddressSource(*this);
    }
    std::optional<ContactAddress> homeAddress() const {
        return ContactAddress::homeAddressFromAddressSource(*this);
    }
    std::optional<ContactAddress> otherAddress() const {
        return ContactAddress::otherAddressFromAddressSource(*this);
    }

    // ---- Reading one property (used by the reader) ----
    // Its parts are views into the card text, valid while the line is read.
    struct Property {
        std::string_view name;  // as written, without group
        std::string_view group; // as written
        int typeFlags = 0;
        int encoding = 0; // 0 none, 2 quoted-printable, 3 base64
        std::string_view charset;
        std::string_view rawValue;
    };
    void applyProperty(const Property& property, const std::optional<fnd::StringEncoding>& fallbackEncoding);

private:
    QString decodeText(const Property& property, std::string_view raw,
                       const std::optional<fnd::StringEncoding>& fallbackEncoding) const;
    using Components = QVarLengthArray<QString, 8>;
    Components decodeComponents(const Property& property,
                                const std::optional<fnd::StringEncoding>& fallbackEncoding) const;
    void putInSlot(std::initializer_list<QString> slots, const QString& value);
    void putTelephone(int flags, const QString& value);
    void putAddress(int flags, const Components& components);

    // The place of a field name in stringFieldNames(); -1 for a name the card does not know.
    static int fieldIndex(const QString& key);

    std::array<QString, kStringFieldCount> fields_; // by their place in stringFieldNames()
    QHash<QString, QString> otherFields_;           // fields under names the card does not know
};

namespace VCardText {

// Quoted-printable bytes decoded ("=" CR LF and "=" LF are soft breaks; a bad "=" is kept).
QByteArray decodeQuotedPrintable(const QByteArray& bytes);
// ISO 8601 dates and date-times, basic and extended, and "--MMDD"; midnight UTC of a date.
std::optional<fnd::Date> parseDate(const QString& text);
// The bytes of a "data:" URI (base64 or percent-encoded); nothing for other text.
std::optional<QByteArray> dataFromDataUri(const QByteArray& text);

} // namespace VCardText
