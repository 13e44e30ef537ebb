// Text in legacy character sets: converting bytes to QString and back, and the string-encoding numbers
// under which the application stores, passes and reports encodings.
//
// Charset names are IANA names or any alias ICU knows ("utf-8", "UTF8", "latin1", "windows-1252",
// "Shift_JIS", "gb2312", "big5", "koi8-r", "iso-2022-jp"), compared without regard to case.
// Conversions stop at the first byte sequence that is invalid in the charset, or the first character it
// cannot represent, and report where; on request they substitute instead. A converter is an immutable
// value and may be used from any number of threads at once.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

namespace fnd {

// ---- String-encoding numbers ------------------------------------------------------------------

// The platform's numbers for text encodings, as the application's callers and records use them.
using StringEncoding = quint64;

inline constexpr StringEncoding kASCIIStringEncoding = 1;
inline constexpr StringEncoding kJapaneseEUCStringEncoding = 3;
inline constexpr StringEncoding kUTF8StringEncoding = 4;
inline constexpr StringEncoding kISOLatin1StringEncoding = 5;
inline constexpr StringEncoding kShiftJISStringEncoding = 8;
inline constexpr StringEncoding kISOLatin2StringEncoding = 9;
inline constexpr StringEncoding kUnicodeStringEncoding = 10; // UTF-16 with a byte-order mark
inline constexpr StringEncoding kWindowsCP1251StringEncoding = 11;
inline constexpr StringEncoding kWindowsCP1252StringEncoding = 12;
inline constexpr StringEncoding kWindowsCP1253StringEncoding = 13;
inline constexpr StringEncoding kWindowsCP1254StringEncoding = 14;
inline constexpr StringEncoding kWindowsCP1250StringEncoding = 15;
inline constexpr StringEncoding kISO2022JPStringEncoding = 21;
inline constexpr StringEncoding kMacOSRomanStringEncoding = 30;
inline constexpr StringEncoding kUTF16BigEndianStringEncoding = 0x90000100;
inline constexpr StringEncoding kUTF16LittleEndianStringEncoding = 0x94000100;
inline constexpr StringEncoding kUTF32StringEncoding = 0x8c000100;
inline constexpr StringEncoding kUTF32BigEndianStringEncoding = 0x98000100;
inline constexpr StringEncoding kUTF32LittleEndianStringEncoding = 0x9c000100;
// Extended encodings: 0x80000000 plus the platform's lower-level encoding number.
inline constexpr StringEncoding kDOSLatin1StringEncoding = 0x80000410;  // code page 850
inline constexpr StringEncoding kDOSRussianStringEncoding = 0x8000041B; // code page 866
inline constexpr StringEncoding kDOSKoreanStringEncoding = 0x80000422;  // code page 949
inline constexpr StringEncoding kGB18030StringEncoding = 0x80000632;    // GB 18030-2000
inline constexpr StringEncoding kGBKStringEncoding = 0x80000631;
inline constexpr StringEncoding kBig5StringEncoding = 0x80000A03;
inline constexpr StringEncoding kBig5HKSCSStringEncoding = 0x80000A06; // HKSCS 1999
// What name lookups answer for a name they do not know (2^32 - 1).
inline constexpr StringEncoding kInvalidStringEncoding = 0xFFFFFFFF;

// The encoding number of an IANA charset name or alias, or kInvalidStringEncoding.
StringEncoding stringEncodingForIanaCharsetName(const QString& name);
// The IANA name of an encoding number ("utf-8", "shift_jis"), or "" when the number is unknown.
QString ianaCharsetNameForStringEncoding(StringEncoding encoding);
// The display name of an encoding number ("Unicode (UTF-8)", "Cyrillic (DOS)"), or "" when unknown.
QString localizedNameOfStringEncoding(StringEncoding encoding);

// ---- Converters -------------------------------------------------------------------------------

class CharsetConverter {
public:
    enum class OnInvalid {
        Stop,       // fail with an error
        Substitute, // decoding puts U+FFFD for each invalid sequence; encoding puts "?" (or the
                    // charset's own substitute) for each character the charset lacks
    };

    // Failures, in kCocoaErrorDomain: an unknown charset name or encoding number; bytes that are not
    // valid in the charset; text the charset cannot represent. The description gives the offset.
    static constexpr qint64 kUnknownCharsetError = 264;
    static constexpr qint64 kInvalidBytesError = 261;
    static constexpr qint64 kUnencodableTextError = 517;

    static Result<CharsetConverter> create(const QString& charsetName);
    static Result<CharsetConverter> create(StringEncoding encoding);

    // The charset's preferred MIME or IANA name ("ISO-8859-1", "Shift_JIS").
    const QString& name() const { return name_; }

    // The charset that text of unknown encoding is most likely in, guessed by ICU's detector from
    // its bytes (a byte-order mark, valid UTF-8, or the statistics of the legacy charsets), as an
    // IANA name; nothing when the guess is less sure than `minimumConfidence` (0 to 100).
    static std::optional<QString> detectedCharsetName(const QByteArray& bytes, int minimumConfidence = 10);

    Result<QString> decode(const QByteArray& bytes, OnInvalid onInvalid = OnInvalid::Stop) const;
    Result<QByteArray> encode(const QString& text, OnInvalid onInvalid = OnInvalid::Stop) const;

private:
    CharsetConverter(QByteArray icuName, QString name)
        : icuName_(std::move(icuName))
        , name_(std::move(name)) {}

    QByteArray icuName_; // ICU's converter name, opened anew for each conversion
    QString name_;
};

} // namespace fnd
