/*
 * Builds a request as one growing byte buffer, with a single pending tag, the current page and the
 * depth shared by the methods that write to it. startTag() only parks its tag; the next call
 * flushes it through checkPendingTag(), which is the moment its content flag is settled. The
 * helpers that take a value and a tag come down to startTag(), one value and endTag(), with
 * numbers, booleans and dates written as text. Callers pair each startTag() with an endTag() and
 * call done() last to check the balance.
 */
#include "activesync/wbxml/Serializer.h"

#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/ActiveSyncDates.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Codec.h"

namespace {
constexpr char kSwitchPage = 0x00;
constexpr char kEnd = 0x01;
constexpr char kStrI = 0x03;
constexpr char kOpaque = static_cast<char>(0xC3);
constexpr char kContentFlag = 0x40;
} // namespace

Serializer::Serializer() {
    wbxmlBuffer_.reserve(16384);
    // The length is passed because the header ends in a zero byte, at which an append of a plain C
    // string would stop.
    wbxmlBuffer_.append("\x03\x01\x6A\x00", 4);
}

void Serializer::done() {
    // Depth is positive after a missing endTag() and negative after a surplus one. At zero after
    // balanced calls no tag is pending either, since endTag() flushes it before lowering the
    // depth.
    if (mDepth_ != 0) {
        TVN_LOG(TVNLOG_ERROR, u"Parser - found depth of %ld in done - invalid WBXML",
                static_cast<long>(mDepth_));
        throw ParserException();
    }
}

// Does nothing without a pending tag, so content writers may call it freely. A tag is page * 64 +
// token: 69 is page 1, token 5, and with content, coming from page 0, it is written as 00 01 45. A
// following tag of page 1 needs no switch.
void Serializer::checkPendingTag(bool closes) {
    if (mPendingTag_ < 0)
        return;
    const qint64 page = mPendingTag_ >> 6;
    if (page != mTagPage_) {
        mTagPage_ = page;
        wbxmlBuffer_.append(kSwitchPage);
        wbxmlBuffer_.append(static_cast<char>(page & 0xFF));
    }
    char token = static_cast<char>(mPendingTag_ & 0x3F);
    if (!closes)
        token = static_cast<char>(token | kContentFlag);
    wbxmlBuffer_.append(token);
    mPendingTag_ = -1;
}

void Serializer::startTag(qint64 tag) {
    // A child counts as content, so a parent still pending is written here with its flag before
    // the child takes the slot.
    checkPendingTag(false);
    mPendingTag_ = tag;
    ++mDepth_;
}

void Serializer::endTag() {
    // Tag 5 on page 0 ended at once gives 05; with the text "a" in between it gives 45 03 61 00
    // 01.
    if (mPendingTag_ >= 0)
        checkPendingTag(true);
    else
        wbxmlBuffer_.append(kEnd);
    --mDepth_;
}

void Serializer::addEmptyTag(qint64 tag) {
    startTag(tag);
    endTag();
}

void Serializer::optionallyAddEmptyElementWithTag(bool flag, qint64 tag) {
    if (flag)
        addEmptyTag(tag);
}

void Serializer::writeStringBytes(const QString& string, const char* operation) {
    if (string.isNull()) {
        TVN_LOG(TVNLOG_ERROR, u"Not writing string in %s due to nil input string", operation);
        return;
    }
    wbxmlBuffer_.append(kStrI);
    // UTF-8 straight into the document, up to the first NUL; no temporary per string.
    const qsizetype n = string.size();
    const QChar* text = string.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // A zero byte terminates an inline string, so anything after an embedded one would be read
        // as tokens.
        if (c == 0)
            break;
        if (c < 0x80) {
            wbxmlBuffer_.append(static_cast<char>(c));
            continue;
        }
        // A valid pair is consumed as one character, the increment skipping its low half: D83D
        // DE00 becomes U+1F600, written F0 9F 98 80.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        if (c < 0x800) {
            const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            wbxmlBuffer_.append(bytes, 2);
        } else if (c < 0x10000) {
            const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)),
                                  static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                                  static_cast<char>(0x80 | (c & 0x3F))};
            wbxmlBuffer_.append(bytes, 3);
        } else {
            const char bytes[] = {
                static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
            wbxmlBuffer_.append(bytes, 4);
        }
    }
    wbxmlBuffer_.append('\0');
}

void Serializer::serializeString(const QString& string) {
    checkPendingTag(false);
    if (string.isNull()) {
        TVN_LOG(TVNLOG_DETAIL, u"Writing nil string - invalid");
        // The element keeps an empty inline string, so the document stays well formed.
        writeStringBytes(string, "serializeString:");
        // The call above only logs and returns without appending; this one writes the string.
        writeStringBytes(QStringLiteral(""), "serializeString:");
        return;
    }
    writeStringBytes(string, "serializeString:");
}

void Serializer::opaqueData(const QByteArray& data) {
    checkPendingTag(false);
    wbxmlBuffer_.append(kOpaque);
    writeInteger(static_cast<quint32>(data.size()));
    wbxmlBuffer_.append(data);
}

void Serializer::opaqueDataHead(quint32 length) {
    checkPendingTag(false);
    wbxmlBuffer_.append(kOpaque);
    writeInteger(length);
}

// Seven bits per byte, highest group first, with 0x80 on all but the last: 300 gives 82 2C. Five
// groups cover 32 bits, and the do loop makes zero one byte, 00.
void Serializer::writeInteger(quint32 value) {
    char groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 0) {
        char byte = groups[--count];
        if (count > 0)
            byte = static_cast<char>(byte | 0x80);
        wbxmlBuffer_.append(byte);
    }
}

void Serializer::serializeStringWithTag(const QString& string, qint64 tag) {
    if (string.isNull())
        TVN_LOG(TVNLOG_DETAIL, u"Writing nil data for tag %ld", static_cast<long>(tag));
    startTag(tag);
    serializeString(string);
    endTag();
}

void Serializer::optionallyAddStringWithTag(const QString& string, qint64 tag) {
    if (!string.isNull())
        serializeStringWithTag(string, tag);
}

void Serializer::serializeIntWithTag(qint64 value, qint64 tag) {
    serializeStringWithTag(QString::number(value), tag);
}

void Serializer::serializeIntNumberWithTag(std::optional<qint64> number, qint64 tag) {
    serializeIntWithTag(static_cast<qint32>(number.value_or(0)), tag);
}

void Serializer::serializeBoolWithTag(bool value, qint64 tag) {
    serializeStringWithTag(value ? QStringLiteral("1") : QStringLiteral("0"), tag);
}

// Any number other than zero counts as true, so 2 is written as "1".
void Serializer::serializeBoolNumberWithTag(std::optional<qint64> number, qint64 tag) {
    serializeBoolWithTag(number.value_or(0) != 0, tag);
}

void Serializer::serializeDoubleWithTag(double value, qint64 tag) {
    serializeStringWithTag(fnd::format(u"%lf", value), tag);
}

void Serializer::serializeDoubleNumberWithTag(std::optional<double> number, qint64 tag) {
    serializeDoubleWithTag(number.value_or(0.0), tag);
}

void Serializer::serializeDateWithTag(std::optional<fnd::Date> date, qint64 tag) {
    // A missing date becomes a null string, so the element is still written, by way of
    // serializeString()'s null branch.
    serializeStringWithTag(date ? ActiveSyncDates::formatDateTime(*date) : QString(), tag);
}

void Serializer::serializeCalendarStyleDateWithTag(std::optional<fnd::Date> date, qint64 tag) {
    serializeStringWithTag(date ? ActiveSyncDates::formatCompactDateTime(*date) : QString(), tag);
}

void Serializer::serializeOpaqueDataWithTag(const QByteArray& data, qint64 tag) {
    startTag(tag);
    opaqueData(data);
    endTag();
}

void Serializer::serializeStringToOpaqueBase64DataWithTag(const QString& base64, qint64 tag) {
    const std::optional<QByteArray> bytes = fnd::base64Decode(base64.toLatin1());
    // Text that does not decode still produces the element, with an opaque value of length zero:
    // C3 00.
    serializeOpaqueDataWithTag(bytes.value_or(QByteArray()), tag);
}
