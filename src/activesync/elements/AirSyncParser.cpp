/*
 * Reads the AirSyncBase elements of an item: bodies, attachments, locations and the client's body
 * preferences. AirSyncParser::parseElement() receives one tag that was already read and either
 * stores its value or passes the element to a child parser. The child parsers instead loop over
 * the content of the tag they are given until its end. They all advance the same input, so each
 * element must be read or skipped exactly once. A separate entry point builds the same body object
 * from the loose parts of protocol 2.5.
 */
#include "activesync/elements/AirSyncParser.h"

#include "activesync/elements/ElementParserSupport.h"
#include "activesync/wbxml/Tags.h"
#include "platform/foundation/StringFormat.h"
#include "util/NullNilValue.h"

using ElementParserSupport::readList;
using ElementParserSupport::setAndFill;

AirSyncBodyParser::AirSyncBodyParser(std::optional<qint64> bodyType, const QString& bodyContent)
    : type(bodyType)
    , data(bodyContent) {}

namespace {
// The AirSyncBase body type of plain text, the only body a protocol 2.5 server sends.
constexpr qint64 kPlainTextBodyType = 1;
} // namespace

// Folds the separate body elements of protocol 2.5 into one body. The caller passes the same
// pointer for each part, in whatever order they arrive: Size 500, then Truncated 1, then Text give
// one body of type 1 with size 500, the truncated mark and the text. Each call reads exactly one
// value from the reader.
void readProtocol25BodyPart(ElementParser& reader, Protocol25BodyPart part,
                            std::shared_ptr<AirSyncBodyParser>& body) {
    // Only the first part creates the body; replacing it on later calls would lose the parts
    // already read. The null text shows that no Text part has been seen yet.
    if (!body)
        body = std::make_shared<AirSyncBodyParser>(kPlainTextBodyType, QString());
    switch (part) {
    case Protocol25BodyPart::Text:
        body->data = reader.getTextValue();
        break;
    case Protocol25BodyPart::Size:
        body->estimatedDataSize = reader.getNumberValue();
        break;
    case Protocol25BodyPart::Truncated:
        body->truncated = reader.getBoolNumberValue();
        break;
    }
}

// Expects the start tag of the body to be consumed already and stops at its end. A field whose
// element is absent keeps the value it had before the call.
void AirSyncBodyParser::parseElement(qint64 tag) {
    qint64 child = 0;
    // The child tag is delivered through the pointer, and is meaningful only while the return
    // value is not kEnd.
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::BaseType:
            type = getNumberValue();
            break;
        case astag::BaseData:
            data = getTextValue();
            break;
        case astag::BaseEstimatedDataSize:
            estimatedDataSize = getNumberValue();
            break;
        case astag::BaseTruncated:
            truncated = getBoolNumberValue();
            break;
        case astag::BasePreview:
            preview = getStringValue();
            break;
        // The part number uses a tag of the ItemOperations group, although it stands inside an
        // AirSyncBase body.
        case astag::ItemsPart:
            part = getNumberValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

// Much like the body reader, but a body part also reports a status of its own. Check that status
// along with the data, since the part can arrive without content.
void AirSyncBodyPartParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::BaseStatus:
            status = getNumberValue();
            break;
        case astag::BaseType:
            type = getNumberValue();
            break;
        case astag::BaseData:
            data = getStringValue();
            break;
        case astag::BaseEstimatedDataSize:
            estimatedDataSize = getNumberValue();
            break;
        case astag::BaseTruncated:
            truncated = getBoolNumberValue();
            break;
        case astag::BasePreview:
            preview = getStringValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

// Reads what a client asks for, not what a server delivers, so it holds limits and wishes instead
// of text.
void AirSyncBodyPreferenceParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::BaseType:
            type = getNumberValue();
            break;
        case astag::BaseTruncationSize:
            truncationSize = getNumberValue();
            break;
        case astag::BaseAllOrNone:
            allOrNone = getBoolNumberValue();
            break;
        // Preview is a number here, while in a body or body part the same tag holds the preview
        // text itself.
        case astag::BasePreview:
            preview = getNumberValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

// Fills one attachment entry, which holds the description and the reference but not the file
// content.
void AirSyncAttachmentParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::BaseEstimatedDataSize:
            estimatedDataSize = getNumberValue();
            break;
        case astag::BaseDisplayName:
            displayName = getStringValue();
            break;
        case astag::BaseFileReference:
            fileReference = getStringValue();
            break;
        case astag::BaseMethod:
            method = getNumberValue();
            break;
        case astag::BaseContentId:
            contentId = getStringValue();
            break;
        case astag::BaseContentLocation:
            contentLocation = getStringValue();
            break;
        case astag::BaseIsInline:
            isInline = getBoolNumberValue();
            break;
        // The two Email2 tags share this switch with the AirSyncBase ones. That works only because
        // tag values differ across groups; equal case labels would not compile.
        case astag::Email2UmAttDuration:
            umAttDuration = getNumberValue();
            break;
        case astag::Email2UmAttOrder:
            umAttOrder = getNumberValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

// Reads a structured location. Address parts are text and coordinates are floating-point numbers;
// a server may send either kind without the other, so each field stands on its own.
void AirSyncMeetingLocationParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::BaseDisplayName:
            displayName = getStringValue();
            break;
        case astag::BaseAnnotation:
            annotation = getStringValue();
            break;
        case astag::BaseStreet:
            street = getStringValue();
            break;
        case astag::BaseCity:
            city = getStringValue();
            break;
        case astag::BaseState:
            state = getStringValue();
            break;
        case astag::BaseCountry:
            country = getStringValue();
            break;
        case astag::BasePostalCode:
            postalCode = getStringValue();
            break;
        case astag::BaseLatitude:
            latitude = getDoubleNumberValue();
            break;
        case astag::BaseLongitude:
            longitude = getDoubleNumberValue();
            break;
        case astag::BaseAccuracy:
            accuracy = getDoubleNumberValue();
            break;
        case astag::BaseAltitude:
            altitude = getDoubleNumberValue();
            break;
        case astag::BaseAltitudeAccuracy:
            altitudeAccuracy = getDoubleNumberValue();
            break;
        case astag::BaseLocationUri:
            locationUri = getStringValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

namespace {

// Tests isNull(), not isEmpty(): an element that arrived with empty text stays an empty string,
// and only text that was never set goes to NullNilValue as missing.
QVariant orNull(const QString& text) {
    return NullNilValue::objectForPointer(text.isNull() ? std::nullopt : std::optional<QVariant>(text));
}

// Checks whether a number is present, not whether it is nonzero, so a latitude of 0.0 on the
// equator is kept as a real value.
QVariant orNull(std::optional<double> number) {
    return NullNilValue::objectForPointer(number ? std::optional<QVariant>(*number) : std::nullopt);
}

} // namespace

// Lists every field under its key even when it is unset, so readers must look at the value and not
// at the presence of the key. QVariantMap sorts by key, so the order of the entries below has no
// effect.
QVariantMap AirSyncMeetingLocationParser::dictionaryRepresentation() const {
    return QVariantMap{
        {QStringLiteral("accuracy"), orNull(accuracy)},
        {QStringLiteral("altitude"), orNull(altitude)},
        {QStringLiteral("altitudeAccuracy"), orNull(altitudeAccuracy)},
        {QStringLiteral("annotation"), orNull(annotation)},
        {QStringLiteral("city"), orNull(city)},
        {QStringLiteral("country"), orNull(country)},
        {QStringLiteral("displayName"), orNull(displayName)},
        {QStringLiteral("latitude"), orNull(latitude)},
        {QStringLiteral("kLocationUri"), orNull(locationUri)},
        {QStringLiteral("longitude"), orNull(longitude)},
        {QStringLiteral("postalCode"), orNull(postalCode)},
        {QStringLiteral("state"), orNull(state)},
        {QStringLiteral("street"), orNull(street)},
    };
}

QString AirSyncMeetingLocationParser::description() const {
    // The map is wrapped in a QVariant so that it reaches the formatter as the single argument for
    // the one placeholder.
    return fnd::format(u"%@", QVariant(dictionaryRepresentation()));
}

// Handles one element per call and does not loop; the caller supplies the tag and calls again for
// the next element. Results from successive calls build up in the same object.
void AirSyncParser::parseElement(qint64 tag) {
    switch (tag) {
    case astag::BaseBodyPreference:
        setAndFill(*this, bodyPreference, tag);
        break;
    case astag::BaseBody:
        setAndFill(*this, body, tag);
        break;
    case astag::BaseAttachments:
        // The callback handles one Attachment at a time. The new object needs the parser state
        // from copyParser() before its parseElement() can read, so those two calls must stay in
        // this order.
        readList(*this, tag, astag::BaseAttachment, [this] {
            auto attachment = std::make_shared<AirSyncAttachmentParser>();
            // Appending before filling works because the list holds a shared pointer to the same
            // object. If reading then throws, the partly filled attachment remains in the list.
            attachments.append(attachment);
            copyParser(*attachment);
            attachment->parseElement(astag::BaseAttachment);
        });
        break;
    // A file reference directly at this level is kept on this object; the one inside an Attachment
    // belongs to that attachment.
    case astag::BaseFileReference:
        fileReference = getStringValue();
        break;
    case astag::BaseNativeBodyType:
        nativeBodyType = getNumberValue();
        break;
    case astag::BaseBodyPartPreference:
        setAndFill(*this, bodyPartPreference, tag);
        break;
    case astag::BaseLocation:
        setAndFill(*this, location, tag);
        break;
    default:
        // Skipping also keeps the input in step: the caller expects the element to be used up
        // whether or not its tag is known here.
        skipTag();
        break;
    }
}
