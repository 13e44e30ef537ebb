// The byte buffer under the MIME reader, and the reader's three transfer-encoding decoders.
//
// A buffer has a capacity fixed when it is made, collects bytes one at a time, and converts what it
// holds into a string in a given encoding or into data. Bytes offered beyond the capacity are dropped
// but still counted, so currentLength() > maxLength() marks an overflow, and a buffer that overflowed
// refuses to convert. A successful conversion empties the buffer (it is then no longer valid); a
// failed one leaves the bytes in place.
//
// The decoders (quoted-printable of RFC 2045, the "Q" encoding of RFC 2047 encoded-words, base64)
// make a buffer sized from their input in one pass, or nothing when the input does not decode. Their
// failures are logged at level 3; nothing here throws.
#pragma once

#include "platform/foundation/CharsetConverter.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <optional>

class RFC822StringBuffer {
public:
    // Capacity n bytes. A capacity of 2^64 - 2 or more is refused ("Buffer size unreasonably
    // large"), as is one that cannot be allocated ("Buffer allocation failed"); the buffer then has no
    // storage, maxLength() 0, and is not valid.
    explicit RFC822StringBuffer(quint64 maxLength);

    // Decoders: a filled buffer, or nothing when the input does not decode.
    [[nodiscard]] static std::optional<RFC822StringBuffer> createWithQuotedPrintable(QByteArrayView input);
    [[nodiscard]] static std::optional<RFC822StringBuffer> createWithQEncoded(QByteArrayView input);
    [[nodiscard]] static std::optional<RFC822StringBuffer> createWithBase64(QByteArrayView input);

    quint64 maxLength() const { return maxLength_; }
    // Bytes offered so far, counted also beyond the capacity; stops at 2^64 - 1.
    quint64 currentLength() const { return currentLength_; }
    // Storage exists and nothing overflowed.
    bool isValid() const { return hasStorage_ && currentLength_ <= maxLength_; }

    void addChar(char byte) {
        if (currentLength_ < maxLength_)
            storage_[static_cast<qsizetype>(currentLength_)] = byte;
        if (currentLength_ != kMaxCount)
            ++currentLength_;
    }
    void addChars(QByteArrayView bytes);

    // The bytes as text in the encoding; nothing when the buffer is not valid (overflow logged) or
    // the bytes are not text in that encoding (logged). On success the buffer is left empty.
    [[nodiscard]] std::optional<QString> getStringWithEncoding(fnd::StringEncoding encoding);
    // The bytes as data, on the same terms.
    [[nodiscard]] std::optional<QByteArray> getData();

    // The text of `bytes` in `encoding`, or nothing when they are not text in it. US-ASCII admits
    // bytes up to 0x7F only; UTF-8 must be well formed.
    static std::optional<QString> decodeText(QByteArrayView bytes, fnd::StringEncoding encoding);

private:
    static constexpr quint64 kMaxCount = ~quint64(0);

    bool checkValidForConversion() const;
    void release();

    QByteArray storage_;
    bool hasStorage_ = false;
    quint64 maxLength_ = 0;
    quint64 currentLength_ = 0;
};
