/*
 * Maps encoding numbers to charset names and back, and converts bytes to QString and back through
 * ICU. A constant table ties each number to an IANA name, an ICU converter and a display name;
 * lookups by number scan that table, while lookups by name fall back on ICU's alias list.
 * Caller-supplied names pass through one check before they reach ICU. A CharsetConverter must come
 * from one of the create functions, which store the canonical ICU name, and every decode or encode
 * then opens its own ICU converter from it. The only state kept between calls is a list of
 * canonical names, built once on first use.
 */
#include "platform/foundation/CharsetConverter.h"

#include <array>
#include <limits>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>
#include <vector>

namespace fnd {

namespace {

// One supported encoding. Lookups scan the table from the top and take the first match, so the
// order of entries matters when names or converters coincide.
struct EncodingEntry {
    StringEncoding encoding;
    // Compared with requested names ignoring case, and also returned to callers as the charset
    // name, so its spelling here is what they see.
    const char* ianaName;
    // The exact converter used when a caller starts from the number: "shift_jis", for example,
    // opens ibm-943_P15A-2003. Creating a converter by name does not consult this field; ICU
    // resolves the caller's name itself.
    const char* icuName;
    const char* displayName;
    // Unused slots are null because the initialisers fill fewer than six, so loops over this array
    // must test each pointer.
    std::array<const char*, 6> aliases; // further names that pick this entry (ICU's aliases also do)
};

// Where two entries share an ICU converter, the first one answers for that converter's other aliases.
// clang-format off
constexpr EncodingEntry kEncodings[] = {
    {kUTF8StringEncoding, "utf-8", "UTF-8", "Unicode (UTF-8)", {}},
    {kASCIIStringEncoding, "us-ascii", "US-ASCII", "Western (ASCII)", {}},
    {kISOLatin1StringEncoding, "iso-8859-1", "ISO-8859-1", "Western (ISO Latin 1)", {}},
    {kISOLatin2StringEncoding, "iso-8859-2", "iso-8859-2", "Central European (ISO Latin 2)", {}},
    {0x80000203, "iso-8859-3", "iso-8859-3", "Western (ISO Latin 3)", {}},
    {0x80000204, "iso-8859-4", "iso-8859-4", "Central European (ISO Latin 4)", {}},
    {0x80000205, "iso-8859-5", "iso-8859-5", "Cyrillic (ISO 8859-5)", {}},
    {0x80000206, "iso-8859-6", "iso-8859-6", "Arabic (ISO 8859-6)", {}},
    {0x80000207, "iso-8859-7", "iso-8859-7", "Greek (ISO 8859-7)", {}},
    {0x80000208, "iso-8859-8", "iso-8859-8", "Hebrew (ISO 8859-8)", {}},
    {0x80000209, "iso-8859-9", "iso-8859-9", "Turkish (ISO Latin 5)", {}},
    {0x8000020A, "iso-8859-10", "iso-8859-10", "Nordic (ISO Latin 6)", {}},
    {0x8000020B, "iso-8859-11", "iso-8859-11", "Thai (ISO 8859-11)", {}},
    {0x8000020D, "iso-8859-13", "iso-8859-13", "Baltic (ISO Latin 7)", {}},
    {0x8000020E, "iso-8859-14", "iso-8859-14", "Celtic (ISO Latin 8)", {}},
    {0x8000020F, "iso-8859-15", "iso-8859-15", "Western (ISO Latin 9)", {}},
    {kWindowsCP1252StringEncoding, "windows-1252", "windows-1252", "Western (Windows Latin 1)", {"cp1252"}},
    {kWindowsCP1250StringEncoding, "windows-1250", "windows-1250", "Central European (Windows Latin 2)", {"cp1250"}},
    {kWindowsCP1251StringEncoding, "windows-1251", "windows-1251", "Cyrillic (Windows)", {"cp1251"}},
    {kWindowsCP1253StringEncoding, "windows-1253", "windows-1253", "Greek (Windows)", {"cp1253"}},
    {kWindowsCP1254StringEncoding, "windows-1254", "windows-1254", "Turkish (Windows Latin 5)", {"cp1254"}},
    {0x80000505, "windows-1255", "windows-1255", "Hebrew (Windows)", {"cp1255"}},
    {0x80000506, "windows-1256", "windows-1256", "Arabic (Windows)", {"cp1256"}},
    {0x80000507, "windows-1257", "windows-1257", "Baltic (Windows)", {"cp1257"}},
    {0x80000508, "windows-1258", "windows-1258", "Vietnamese (Windows)", {"cp1258"}},
    {0x8000041D, "windows-874", "windows-874-2000", "Thai (Windows, DOS)", {"cp874", "tis-620"}},
    {kUTF16LittleEndianStringEncoding, "utf-16le", "UTF-16LE", "Unicode (UTF-16LE)", {}},
    {kUTF16BigEndianStringEncoding, "utf-16be", "UTF-16BE", "Unicode (UTF-16BE)", {}},
    {kUnicodeStringEncoding, "utf-16", "UTF-16", "Unicode (UTF-16)", {}},
    {kUTF32LittleEndianStringEncoding, "utf-32le", "UTF-32LE", "Unicode (UTF-32LE)", {}},
    {kUTF32BigEndianStringEncoding, "utf-32be", "UTF-32BE", "Unicode (UTF-32BE)", {}},
    {kUTF32StringEncoding, "utf-32", "UTF-32", "Unicode (UTF-32)", {}},
    {kShiftJISStringEncoding, "shift_jis", "ibm-943_P15A-2003", "Japanese (Shift JIS)", {"windows-31j", "cp932"}},
    {kJapaneseEUCStringEncoding, "euc-jp", "euc-jp", "Japanese (EUC)", {}},
    {kISO2022JPStringEncoding, "iso-2022-jp", "ISO-2022-JP", "Japanese (ISO 2022-JP)", {}},
    {kGBKStringEncoding, "gbk", "windows-936-2000", "Simplified Chinese (GBK)", {"cp936", "windows-936"}},
    {0x80000930, "gb2312", "gb2312", "Simplified Chinese (GB 2312)", {"euc-cn"}},
    {kGB18030StringEncoding, "gb18030", "gb18030", "Chinese (GB 18030)", {}},
    {0x80000A05, "hz-gb-2312", "HZ", "Simplified Chinese (HZ GB 2312)", {}},
    {0x80000830, "iso-2022-cn", "ISO-2022-CN", "Chinese (ISO 2022-CN)", {}},
    {kBig5StringEncoding, "big5", "windows-950-2000", "Traditional Chinese (Big 5)", {"cp950", "windows-950"}},
    {kBig5HKSCSStringEncoding, "big5-hkscs", "ibm-1375_P100-2008", "Traditional Chinese (Big 5 HKSCS)", {}},
    {0x80000931, "euc-tw", "euc-tw-2014", "Traditional Chinese (EUC)", {}},
    {kDOSKoreanStringEncoding, "ks_c_5601-1987", "windows-949-2000", "Korean (Windows, DOS)",
     {"cp949", "ms949", "windows-949", "uhc"}},
    {0x80000940, "euc-kr", "euc-kr", "Korean (EUC)", {}},
    {0x80000840, "iso-2022-kr", "ISO-2022-KR", "Korean (ISO 2022-KR)", {}},
    {0x80000A02, "koi8-r", "koi8-r", "Cyrillic (KOI8-R)", {}},
    {0x80000A08, "koi8-u", "koi8-u", "Ukrainian (KOI8-U)", {}},
    {0x80000400, "ibm437", "ibm-437_P100-1995", "Latin-US (DOS)", {"cp437"}},
    {kDOSLatin1StringEncoding, "ibm850", "ibm-850_P100-1995", "Western (DOS Latin 1)", {"cp850"}},
    {0x80000412, "ibm852", "ibm-852_P100-1995", "Central European (DOS Latin 2)", {"cp852"}},
    {kDOSRussianStringEncoding, "ibm866", "ibm-866_P100-1995", "Cyrillic (DOS)", {"cp866"}},
    {kMacOSRomanStringEncoding, "macintosh", "macos-0_2-10.2", "Western (Mac OS Roman)", {"x-mac-roman"}},
};
// clang-format on

const EncodingEntry* entryForEncoding(StringEncoding encoding) {
    for (const auto& entry : kEncodings) {
        if (entry.encoding == encoding)
            return &entry;
    }
    // Callers must handle null, which is the normal answer for a number outside the table.
    return nullptr;
}

// Lets unique_ptr close the ICU handle on every return path, including the early error returns in
// decode and encode.
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Returns null when ICU cannot open the name. Only real failures count: ICU warnings, such as one
// for an ambiguous alias, do not satisfy U_FAILURE and still yield a usable converter.
ConverterPtr openConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status))
        converter.reset();
    return converter;
}

// The charset name as ICU should see it, or "" when it cannot be a charset name. Names are short and
// made of letters, digits and a few punctuation marks; anything else (including ICU's option syntax
// "name,option=value" and an empty name, which would open the default converter) is refused.
QByteArray checkedName(const QString& name) {
    const QString trimmed = name.trimmed();
    // Surrounding white space is tolerated, and the limit applies after trimming: 64 characters
    // pass, 65 are refused.
    if (trimmed.isEmpty() || trimmed.size() > 64)
        return {};
    for (const QChar c : trimmed) {
        // The 0x80 test is needed because isLetterOrNumber also accepts non-ASCII letters such as
        // "é". Comma and "=" are missing from the punctuation, so "utf-8,version=1" is refused, as
        // is a name with a space or a null character inside.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && !QStringLiteral("-_.:+()").contains(c))
            return {};
    }
    // Lossless, since only ASCII characters get this far, and free of embedded nulls, so ICU reads
    // the whole name from constData().
    return trimmed.toLatin1();
}

// ICU's canonical converter name for `name`, or "" when ICU has no such converter.
QByteArray canonicalIcuName(const char* name) {
    const ConverterPtr converter = openConverter(name);
    if (!converter)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getName(converter.get(), &status);
    // ICU's string belongs to the converter, which closes when this function returns; QByteArray
    // makes its copy before that.
    return U_SUCCESS(status) ? QByteArray(canonical) : QByteArray();
}

// The charset's preferred name: its MIME name, else its IANA name, else ICU's own name.
QString preferredName(const QByteArray& icuName) {
    for (const char* standard : {"MIME", "IANA"}) {
        // A fresh status for each attempt: ICU functions do nothing when handed a status that
        // already holds a failure, so an error from "MIME" would otherwise block "IANA".
        UErrorCode status = U_ZERO_ERROR;
        const char* name = ucnv_getStandardName(icuName.constData(), standard, &status);
        if (U_SUCCESS(status) && name)
            return QString::fromLatin1(name);
    }
    return QString::fromLatin1(icuName);
}

// Shared by both create functions and by decode and encode, so a charset that cannot be opened
// gives the same error code at whichever stage it is noticed.
Error unknownCharsetError(const QString& description) {
    return Error::withDescription(QString::fromUtf16(kCocoaErrorDomain),
                                  CharsetConverter::kUnknownCharsetError, description);
}

// Decoding in substitute mode: U+FFFD for every invalid or unmappable sequence (ICU's own substitute
// would be U+001A for some single-byte charsets).
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                    UConverterCallbackReason reason, UErrorCode* status) {
    // ICU orders the reasons so that unassigned, illegal and irregular sequences come first. The
    // later ones are notifications with no input to replace, and writing a character for them
    // would add text that has no source bytes.
    if (reason > UCNV_IRREGULAR) // reset, close and clone notifications
        return;
    *status = U_ZERO_ERROR;
    // Clearing the status tells ICU that the sequence has been dealt with; left as it was, the
    // conversion would stop just as in Stop mode. The write below goes through ICU's callback
    // helper, which keeps any output that does not fit until the next call.
    static constexpr UChar kReplacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

} // namespace

// Works in two passes. The table's own names and aliases are tried first, so "gb2312" gets its own
// entry however ICU would resolve it. Only then is ICU asked which converter the name opens, and
// the first entry using that converter wins: "latin1" opens ISO-8859-1 and so gives 5.
StringEncoding stringEncodingForIanaCharsetName(const QString& name) {
    const QByteArray checked = checkedName(name);
    if (checked.isEmpty())
        return kInvalidStringEncoding;
    for (const auto& entry : kEncodings) {
        if (checked.compare(entry.ianaName, Qt::CaseInsensitive) == 0)
            return entry.encoding;
        for (const char* alias : entry.aliases) {
            if (alias && checked.compare(alias, Qt::CaseInsensitive) == 0)
                return entry.encoding;
        }
    }
    // Other aliases: by the converter ICU opens for the name.
    static const std::vector<QByteArray> entryConverters = [] {
        // Opening a converter for every entry is costly, so it happens once, on the first name the
        // table does not hold. Initialisation of a function-local static is thread-safe.
        std::vector<QByteArray> names;
        for (const auto& entry : kEncodings)
            names.push_back(canonicalIcuName(entry.icuName));
        return names;
    }();
    const QByteArray canonical = canonicalIcuName(checked.constData());
    // This return must precede the search: an empty name would otherwise equal the placeholder of
    // an entry that has no converter.
    if (canonical.isEmpty())
        return kInvalidStringEncoding;
    for (size_t i = 0; i < entryConverters.size(); ++i) {
        if (entryConverters[i] == canonical)
            return kEncodings[i].encoding;
    }
    return kInvalidStringEncoding;
}

// Gives the table's lower-case spelling, "iso-8859-1", whereas CharsetConverter::name() gives the
// spelling ICU prefers, "ISO-8859-1".
QString ianaCharsetNameForStringEncoding(StringEncoding encoding) {
    const EncodingEntry* entry = entryForEncoding(encoding);
    return entry ? QString::fromLatin1(entry->ianaName) : QString();
}

QString localizedNameOfStringEncoding(StringEncoding encoding) {
    const EncodingEntry* entry = entryForEncoding(encoding);
    return entry ? QString::fromLatin1(entry->displayName) : QString();
}

// Accepts any charset ICU can open, including ones without an entry in kEncodings. A name that
// works here may therefore have no encoding number.
Result<CharsetConverter> CharsetConverter::create(const QString& charsetName) {
    const QByteArray checked = checkedName(charsetName);
    // The emptiness test keeps a refused name away from ICU, where an empty name would select the
    // default converter and appear to succeed.
    const QByteArray canonical = checked.isEmpty() ? QByteArray() : canonicalIcuName(checked.constData());
    if (canonical.isEmpty())
        return unknownCharsetError(
            QStringLiteral("The character set \u201c%1\u201d is not known.").arg(charsetName));
    return CharsetConverter(canonical, preferredName(canonical));
}

// Limited to the table. An unlisted number and a listed one whose converter ICU lacks both leave
// the canonical name empty and end in the same error.
Result<CharsetConverter> CharsetConverter::create(StringEncoding encoding) {
    const EncodingEntry* entry = entryForEncoding(encoding);
    const QByteArray canonical = entry ? canonicalIcuName(entry->icuName) : QByteArray();
    if (canonical.isEmpty())
        return unknownCharsetError(QStringLiteral("The string encoding %1 is not known.").arg(encoding));
    return CharsetConverter(canonical, preferredName(canonical));
}

std::optional<QString> CharsetConverter::detectedCharsetName(const QByteArray& bytes, int minimumConfidence) {
    if (bytes.isEmpty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return std::nullopt;
    // The detector reads at most this much; the statistics settle long before.
    const qsizetype length = std::min<qsizetype>(bytes.size(), 256 * 1024);
    // ICU refers to the caller's bytes without copying them, and the match belongs to the
    // detector; both stay alive until the name has been copied into a QString. The calls share one
    // status and do nothing after a failure, so checking it after several of them is enough.
    ucsdet_setText(detector.get(), bytes.constData(), static_cast<int32_t>(length), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match)
        return std::nullopt;
    const int32_t confidence = ucsdet_getConfidence(match, &status);
    const char* name = ucsdet_getName(match, &status);
    // A confidence equal to the minimum is accepted.
    if (U_FAILURE(status) || !name || confidence < minimumConfidence)
        return std::nullopt;
    return QString::fromLatin1(name);
}

// Output goes into a buffer that grows on demand. An ICU converter carries state such as shift
// modes and partial sequences, so each call opens its own, and that is what lets a const object
// serve several threads.
Result<QString> CharsetConverter::decode(const QByteArray& bytes, OnInvalid onInvalid) const {
    const ConverterPtr converter = openConverter(icuName_.constData());
    if (!converter)
        return unknownCharsetError(
            QStringLiteral("The character set \u201c%1\u201d is not available.").arg(name_));
    UErrorCode status = U_ZERO_ERROR;
    if (onInvalid == OnInvalid::Stop)
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    else
        ucnv_setToUCallBack(converter.get(), substituteReplacementCharacter, nullptr, nullptr, nullptr,
                            &status);

    // The extra 16 units keep the buffer non-empty for empty input, so that doubling always
    // enlarges it.
    QString text(bytes.size() + 16, Qt::Uninitialized);
    qsizetype written = 0;
    const char* source = bytes.constData();
    const char* const sourceEnd = source + bytes.size();
    while (U_SUCCESS(status)) {
        // Taken afresh on each pass because resize may move the buffer; progress is kept as an
        // index, not a pointer.
        UChar* const base = reinterpret_cast<UChar*>(text.data());
        UChar* target = base + written;
        // ICU advances source and target itself. The flag true says that no input follows, so a
        // sequence cut off at the end is treated as an error instead of being held back.
        ucnv_toUnicode(converter.get(), &target, base + text.size(), &source, sourceEnd, nullptr, true,
                       &status);
        written = target - base;
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        // Overflow only means the buffer is full. With the status cleared, the next call resumes
        // at source with the same converter, which still holds any output that did not fit.
        status = U_ZERO_ERROR;
        text.resize(text.size() * 2);
    }
    if (U_FAILURE(status)) {
        char invalid[32];
        // Holds the capacity on the way in and the number of offending bytes on the way out.
        int8_t invalidLength = sizeof invalid;
        // A separate status is needed because status still holds the conversion error, which would
        // make ICU skip the query.
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidChars(converter.get(), invalid, &invalidLength, &ignored);
        // ICU has already moved source past the bad sequence, so its length is subtracted to point
        // at its start. For "ab", 0xFF, "c" in UTF-8, source stands at 3, one byte is invalid, and
        // the offset is 2.
        const qsizetype offset = (source - bytes.constData()) - (U_SUCCESS(ignored) ? invalidLength : 0);
        return Error::withDescription(
            QString::fromUtf16(kCocoaErrorDomain), kInvalidBytesError,
            QStringLiteral("The data is not valid %1 text (at byte %2).").arg(name_).arg(offset));
    }
    // Drops the unused tail, which was never initialised.
    text.truncate(written);
    return text;
}

// Mirrors decode with the directions swapped: the input is counted in UTF-16 units, the output in
// bytes.
Result<QByteArray> CharsetConverter::encode(const QString& text, OnInvalid onInvalid) const {
    const ConverterPtr converter = openConverter(icuName_.constData());
    if (!converter)
        return unknownCharsetError(
            QStringLiteral("The character set \u201c%1\u201d is not available.").arg(name_));
    UErrorCode status = U_ZERO_ERROR;
    if (onInvalid == OnInvalid::Stop) {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    } else {
        // "?" where the charset can write one; otherwise ICU keeps the charset's own substitute.
        UErrorCode ignored = U_ZERO_ERROR;
        static constexpr UChar kQuestionMark = u'?';
        ucnv_setSubstString(converter.get(), &kQuestionMark, 1, &ignored);
    }

    // Enough for single-byte charsets; others may grow it. 100 Chinese characters in UTF-8 need
    // 300 bytes, so the size goes 116, 232, 464.
    QByteArray bytes(text.size() + 16, Qt::Uninitialized);
    qsizetype written = 0;
    const UChar* source = reinterpret_cast<const UChar*>(text.constData());
    const UChar* const sourceEnd = source + text.size();
    while (U_SUCCESS(status)) {
        char* const base = bytes.data();
        char* target = base + written;
        ucnv_fromUnicode(converter.get(), &target, base + bytes.size(), &source, sourceEnd, nullptr, true,
                         &status);
        written = target - base;
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        status = U_ZERO_ERROR;
        bytes.resize(bytes.size() * 2);
    }
    if (U_FAILURE(status)) {
        UChar invalid[8];
        // Counted in UTF-16 units, not bytes, hence the division.
        int8_t invalidLength = sizeof invalid / sizeof invalid[0];
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidUChars(converter.get(), invalid, &invalidLength, &ignored);
        // The offset is in UTF-16 units, so a character outside the basic plane earlier in the
        // text counts as two. For "aé" in US-ASCII, source stands at 2, one unit is invalid, and
        // the offset is 1.
        const qsizetype offset = (source - reinterpret_cast<const UChar*>(text.constData())) -
                                 (U_SUCCESS(ignored) ? invalidLength : 0);
        return Error::withDescription(
            QString::fromUtf16(kCocoaErrorDomain), kUnencodableTextError,
            QStringLiteral("The text cannot be written in %1 (character at %2).").arg(name_).arg(offset));
    }
    bytes.truncate(written);
    return bytes;
}

} // namespace fnd
