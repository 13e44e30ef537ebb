// The WBXML 1.3 writer of every ActiveSync request body.
//
// Output: the header 03 01 6A 00 (version 1.3, unknown public id, UTF-8, no string table), then
// tokens. A started element's byte is held back until the next call shows whether content follows:
// an element with content is written with the content flag (0x40) and closed by END (01); one
// without content is a single byte. SWITCH_PAGE (00 p) is written before a tag of another page than
// the one in force. Strings are STR_I (03 ... 00), binary data is OPAQUE (C3, length, bytes).
//
// Text that may be nil is a null QString (distinct from the empty string); numbers that may be nil
// are std::optional and count as 0.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

class Serializer {
public:
    // Writes the header.
    Serializer();

    // Ends the document; throws ParserException when elements are still open.
    void done();
    // The document written so far.
    const QByteArray& getDataBuffer() const { return wbxmlBuffer_; }

    void startTag(qint64 tag);
    void endTag();
    void addEmptyTag(qint64 tag);
    void optionallyAddEmptyElementWithTag(bool flag, qint64 tag);

    // Content of the element started last.
    void serializeString(const QString& string);
    void opaqueData(const QByteArray& data);
    // The OPAQUE token and `length` without the data: the caller sends those `length` bytes itself
    // right after the document's bytes so far (a body read from a file as it is sent), and goes on
    // writing the document as though they had been written.
    void opaqueDataHead(quint32 length);

    // Elements with one value.
    void serializeStringWithTag(const QString& string, qint64 tag);
    // Writes nothing at all for a null string.
    void optionallyAddStringWithTag(const QString& string, qint64 tag);
    void serializeIntWithTag(qint64 value, qint64 tag);
    // The number's value taken as a signed 32-bit integer.
    void serializeIntNumberWithTag(std::optional<qint64> number, qint64 tag);
    void serializeBoolWithTag(bool value, qint64 tag);
    void serializeBoolNumberWithTag(std::optional<qint64> number, qint64 tag);
    void serializeDoubleWithTag(double value, qint64 tag);
    void serializeDoubleNumberWithTag(std::optional<double> number, qint64 tag);
    void serializeDateWithTag(std::optional<fnd::Date> date, qint64 tag);
    void serializeCalendarStyleDateWithTag(std::optional<fnd::Date> date, qint64 tag);
    void serializeOpaqueDataWithTag(const QByteArray& data, qint64 tag);
    // The bytes the Base64 text decodes to, as OPAQUE (empty when it does not decode).
    void serializeStringToOpaqueBase64DataWithTag(const QString& base64, qint64 tag);

    qint64 depth() const { return mDepth_; }

private:
    void checkPendingTag(bool closes);
    void writeInteger(quint32 value);
    void writeStringBytes(const QString& string, const char* operation);

    QByteArray wbxmlBuffer_;
    qint64 mDepth_ = 0;
    qint64 mPendingTag_ = -1;
    qint64 mTagPage_ = 0;
};
