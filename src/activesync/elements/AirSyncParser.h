// The AirSyncBase page (17): what all item classes share. AirSyncParser takes one AirSyncBase
// element of an item per parseElement() call; the others are compound-element parsers, called with
// their own element's tag, also created directly by the meeting-request, calendar-exception and
// ItemOperations readers.
//
// Properties hold what the server sent, unconverted (the body's data in the format its type names;
// body-type and attachment-method codes as numbers). Absent elements leave them nil.
#pragma once

#include "activesync/elements/ElementParser.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

// Body (17, 0x0A). `part`: the part number of a multipart ItemOperations reply.
class AirSyncBodyParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    // A body made from a type and its text, without reading anything.
    AirSyncBodyParser(std::optional<qint64> bodyType, const QString& bodyContent);
    void parseElement(qint64 tag) override;

    std::optional<qint64> type;
    std::optional<qint64> estimatedDataSize;
    std::optional<bool> truncated;
    // The body's text, made into a QString when read (ReplyText): read it once.
    ReplyText data;
    QString preview;
    std::optional<qint64> part;
};

// The parts of an item's body that a protocol 2.5 server sends on the item's own page (Email,
// Calendar) in place of the AirSyncBase Body.
enum class Protocol25BodyPart { Text, Size, Truncated };

// Reads the value of one such element (its start tag just read through `reader`) into `body`: the
// text into data, the size into estimatedDataSize, the flag into truncated. The body is made first,
// as plain text (type 1, the only type such a server sends), when there is none yet; later parts
// fill the same body.
void readProtocol25BodyPart(ElementParser& reader, Protocol25BodyPart part,
                            std::shared_ptr<AirSyncBodyParser>& body);

// BodyPart (17, 0x1A): a conversation body part.
class AirSyncBodyPartParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    std::optional<qint64> status;
    std::optional<qint64> type;
    std::optional<qint64> estimatedDataSize;
    std::optional<bool> truncated;
    QString data;
    QString preview;
};

// BodyPreference (17, 0x05).
class AirSyncBodyPreferenceParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    std::optional<qint64> type;
    std::optional<qint64> truncationSize;
    std::optional<bool> allOrNone;
    std::optional<qint64> preview;
};

// BodyPartPreference (17, 0x19): the same children as BodyPreference.
class AirSyncBodyPartPreferenceParser : public AirSyncBodyPreferenceParser {
public:
    using AirSyncBodyPreferenceParser::AirSyncBodyPreferenceParser;
};

// Attachment (17, 0x0F). The unified-messaging fields come from the Email2 page.
class AirSyncAttachmentParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString displayName;
    QString fileReference;
    std::optional<qint64> method;
    std::optional<qint64> estimatedDataSize;
    QString contentId;
    QString contentLocation;
    std::optional<bool> isInline;
    std::optional<qint64> umAttDuration;
    std::optional<qint64> umAttOrder;
};

// Location (17, 0x20): the structured location of a meeting.
class AirSyncMeetingLocationParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    // All thirteen properties under "accuracy", "altitude", "altitudeAccuracy", "annotation", "city",
    // "country", "displayName", "latitude", "kLocationUri", "longitude", "postalCode", "state" and
    // "street"; a nil property is the null QVariant.
    QVariantMap dictionaryRepresentation() const;
    // The dictionary as "%@" writes it, for log lines.
    QString description() const;

    QString displayName;
    QString annotation;
    QString street;
    QString city;
    QString state;
    QString country;
    QString postalCode;
    QString locationUri;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> accuracy;
    std::optional<double> altitude;
    std::optional<double> altitudeAccuracy;
};

// The AirSyncBase elements of one item. A repeated Body, Location or preference replaces the earlier
// one; Attachments containers append to one list, in reply order.
class AirSyncParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString fileReference;
    std::shared_ptr<AirSyncBodyPreferenceParser> bodyPreference;
    std::shared_ptr<AirSyncBodyPartPreferenceParser> bodyPartPreference;
    std::shared_ptr<AirSyncBodyParser> body;
    std::optional<qint64> nativeBodyType;
    std::shared_ptr<AirSyncMeetingLocationParser> location;
    QList<std::shared_ptr<AirSyncAttachmentParser>> attachments;
};
