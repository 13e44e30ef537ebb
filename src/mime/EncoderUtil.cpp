/*
 * Turns text into a form that can stand in a mail header: plain, quoted or as RFC 2047
 * encoded-words, folded into lines. Text that needs encoding becomes charset bytes, the bytes
 * decide between Q and B, and the word is written from them. Text too long for one word is halved
 * and each half encoded anew until the pieces fit. Folding comes last, because the spaces between
 * words are places where a line can break. The only shared state is a few character sets, built on
 * first use and read-only afterwards.
 */
#include "mime/EncoderUtil.h"

#include <QtCore/QTextBoundaryFinder>

namespace {

const char* const kAtextSpecials = "()<>@.,;:\\\"[]";
// "=" opens an escape, "_" stands for a space and "?" delimits the parts of the word, so none of
// them may appear as itself in Q data.
const char* const kQRegularSpecials = "=_?";
// RFC 2047 is stricter inside a phrase: taking these out leaves letters, digits and ! * + - / as
// they are.
const char* const kQRestrictedSpecials = "=_?\"#$%&'(),.:;<>@[\\]^`{|}~";

// The characters a parameter's encoded-word may hold as they are: those of the regular set but the
// double quote and the backslash, so that the word needs no escapes inside its quoted string.
const EncoderUtil::Bitset& qParameterCharsBitset() {
    static const EncoderUtil::Bitset bits = EncoderUtil::createBitset("=_?\"\\");
    return bits;
}

// Choosing, measuring and writing Q all take their set from here, so the length sums match what
// encodeQ writes. No set holds the space, as createBitset starts at 33; the callers test for it
// separately.
const EncoderUtil::Bitset& qSetForUsage(int usage) {
    switch (usage) {
    case EncoderUsagePhrase:
        return EncoderUtil::qRestrictedCharsBitset();
    case EncoderUsageParameter:
        return qParameterCharsBitset();
    default:
        return EncoderUtil::qRegularCharsBitset();
    }
}

bool isControlOtherThanTab(QChar c) {
    return (c.unicode() < 32 && c.unicode() != u'\t') || c.unicode() == 127;
}

// The end of the grapheme cluster (composed character sequence) that holds unit `index`.
qsizetype endOfComposedSequenceAt(const QString& text, qsizetype index) {
    // With "e" followed by U+0301 and index 0, position 1 lies inside the cluster, so the finder
    // moves on and the result is 2.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index + 1);
    if (finder.isAtBoundary())
        return index + 1;
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : next;
}

bool isComposedSequenceBoundary(const QString& text, qsizetype index) {
    if (index <= 0 || index >= text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    return finder.isAtBoundary();
}

} // namespace

// ---- CharsetUtil ----

bool CharsetUtil::isWhitespace(char16_t unit) {
    return unit == 9 || unit == 10 || unit == 13 || unit == 32;
}

bool CharsetUtil::isWhitespaceString(const QString& text) {
    for (const QChar c : text) {
        if (!isWhitespace(c.unicode()))
            return false;
    }
    return true;
}

// ---- EncoderUtil ----

EncoderUtil::Bitset EncoderUtil::createBitset(const char* specials) {
    Bitset bits;
    for (int code = 33; code <= 126; ++code) {
        bool special = false;
        for (const char* s = specials; s && *s; ++s) {
            if (*s == code) {
                special = true;
                break;
            }
        }
        if (!special)
            bits.set(static_cast<size_t>(code));
    }
    return bits;
}

bool EncoderUtil::vectorBitFor(const Bitset& bitset, int index) {
    // The range test must come first: std::bitset::test throws for a position outside the set, and
    // isAtomPhrase passes in any UTF-16 unit.
    return index >= 0 && index < 128 && bitset.test(static_cast<size_t>(index));
}

const EncoderUtil::Bitset& EncoderUtil::atextCharsBitset() {
    static const Bitset bits = createBitset(kAtextSpecials);
    return bits;
}

const EncoderUtil::Bitset& EncoderUtil::qRegularCharsBitset() {
    static const Bitset bits = createBitset(kQRegularSpecials);
    return bits;
}

const EncoderUtil::Bitset& EncoderUtil::qRestrictedCharsBitset() {
    static const Bitset bits = createBitset(kQRestrictedSpecials);
    return bits;
}

QString EncoderUtil::encodeIfNecessary(const QString& text, int usage, int usedCharCount) {
    if (hasToBeEncoded(text, usedCharCount))
        return encodeEncodedWord(text, usage, usedCharCount);
    return text;
}

QString EncoderUtil::encodeAddressDisplayName(const QString& displayName) {
    // isAtomPhrase counts CR and LF as whitespace, so without this test a name with a line break
    // could pass as an atom phrase. Such a name goes on to hasToBeEncoded, which is true for any
    // control but tab.
    const bool hasControl = std::any_of(displayName.cbegin(), displayName.cend(), isControlOtherThanTab);
    if (!hasControl && isAtomPhrase(displayName))
        return displayName;
    if (hasToBeEncoded(displayName, 0))
        return encodeEncodedWord(displayName, EncoderUsagePhrase, 0);
    // Reached by "Doe, John" because of its comma, and by an empty name, which becomes a bare pair
    // of quotes.
    return quote(displayName);
}

bool EncoderUtil::hasToBeEncoded(const QString& text, int usedCharacters) {
    if (text.isEmpty() || usedCharacters > kMaximumUsedCharacters)
        return false;
    // The first run carries on from what is already on the line: with 10 used, 67 letters reach 77
    // and pass, a 68th forces encoding.
    int counter = usedCharacters;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u' ' || unit == u'\t') {
            counter = 0;
            continue;
        }
        ++counter;
        if (counter > kMaximumUnbrokenRun || unit < 32 || unit > 126)
            return true;
    }
    return false;
}

QString EncoderUtil::encodeEncodedWord(const QString& text, int usage, int usedCharacters) {
    return encodeEncodedWord(text, usage, usedCharacters, fnd::kUTF8StringEncoding, EncoderEncodingAutomatic);
}

QString EncoderUtil::encodeEncodedWord(const QString& text, int usage, int usedCharacters,
                                       fnd::StringEncoding charset, int encoding) {
    if (text.isNull() || usedCharacters > kMaximumUsedCharacters)
        return {};
    const QByteArray bytes = encode(text, charset);
    // The choice is made once from the whole text, so all the words of a split text share one
    // prefix and one encoding.
    if (encoding == EncoderEncodingAutomatic)
        encoding = determineEncoding(bytes, usage);
    const QString prefix = QStringLiteral("=?") + mimeCharsetNameForCharset(charset) +
                           (encoding == EncoderEncodingB ? QStringLiteral("?B?") : QStringLiteral("?Q?"));
    if (encoding == EncoderEncodingB)
        return encodeB(prefix, text, usage, usedCharacters, charset, bytes);
    return encodeQ(prefix, text, usage, usedCharacters, charset, bytes);
}

int EncoderUtil::determineEncoding(QByteArrayView bytes, int usage) {
    if (bytes.isEmpty())
        return EncoderEncodingQ;
    const Bitset& qSet = qSetForUsage(usage);
    qint64 escaped = 0;
    for (const char byte : bytes) {
        const int code = static_cast<unsigned char>(byte);
        if (code != ' ' && !vectorBitFor(qSet, code))
            ++escaped;
    }
    // The division drops the fraction: 4 escaped bytes of 13 give 30 and stay Q, 4 of 12 give 33
    // and become B.
    return escaped * 100 / bytes.size() > 30 ? EncoderEncodingB : EncoderEncodingQ;
}

bool EncoderUtil::isAtomPhrase(const QString& text) {
    bool containsAtext = false;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (vectorBitFor(atextCharsBitset(), unit))
            containsAtext = true;
        else if (!CharsetUtil::isWhitespace(unit))
            return false;
    }
    return containsAtext;
}

QString EncoderUtil::quote(const QString& text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

// Has to count just as encodeQ(bytes, usage) writes, since the decision to split rests on it. The
// UTF-8 bytes of "é a", C3 A9 20 61, count 3 + 3 + 1 + 1 = 8.
qint64 EncoderUtil::qEncodedLength(QByteArrayView bytes, int usage) {
    const Bitset& qSet = qSetForUsage(usage);
    qint64 length = 0;
    for (const char byte : bytes) {
        const int code = static_cast<unsigned char>(byte);
        length += (code == ' ' || vectorBitFor(qSet, code)) ? 1 : 3;
    }
    return length;
}

qint64 EncoderUtil::bEncodedLength(qint64 byteCount) {
    return (byteCount + 2) / 3 * 4;
}

QByteArray EncoderUtil::encodeQ(QByteArrayView bytes, int usage) {
    static constexpr char kHex[] = "0123456789abcdef";
    const Bitset& qSet = qSetForUsage(usage);
    QByteArray out;
    out.reserve(qEncodedLength(bytes, usage));
    for (const char byte : bytes) {
        // char may be signed; without the cast a byte such as 0xC3 could be negative and index
        // kHex out of range.
        const int code = static_cast<unsigned char>(byte);
        if (code == ' ') {
            out.append('_');
        } else if (vectorBitFor(qSet, code)) {
            out.append(byte);
        } else {
            out.append('=');
            out.append(kHex[code >> 4]);
            out.append(kHex[code & 0x0F]);
        }
    }
    return out;
}

QByteArray EncoderUtil::encodeB(QByteArrayView bytes) {
    return bytes.toByteArray().toBase64();
}

// Aims at the middle but moves forward to the end of a composed sequence, so that a letter and its
// accents stay in one word. For 40 plain letters Q cuts at 19 and B at 20.
qsizetype EncoderUtil::splitIndex(const QString& text, bool forQ) {
    const qsizetype h = text.size() / 2;
    qsizetype cut = 0;
    if (forQ) {
        cut = h - 1;
        if (!isComposedSequenceBoundary(text, cut))
            cut = endOfComposedSequenceAt(text, cut);
    } else if (h > 0) {
        cut = endOfComposedSequenceAt(text, h - 1);
    }
    if (cut > 0 && cut < text.size())
        return cut;
    // One composed sequence too long for one encoded-word (or a text too short to halve by the rule
    // above): cut inside it at a code-point boundary, so that each half is shorter than the text.
    cut = qMax<qsizetype>(1, h);
    // Splitting a surrogate pair would leave two halves that cannot be encoded. The cut moves
    // behind the pair when text follows: a pair and one more unit is cut at 2. A pair on its own
    // gives 0, but in UTF-8 it never gets here: as Q it needs 10 + 12 + 2 = 24 characters, and the
    // limit of 50 used leaves at least 25.
    if (cut < text.size() && text.at(cut).isLowSurrogate() && text.at(cut - 1).isHighSurrogate())
        cut = cut + 1 < text.size() ? cut + 1 : cut - 1;
    return cut;
}

QString EncoderUtil::encodeQ(const QString& prefix, const QString& text, int usage, int usedCharacters,
                             fnd::StringEncoding charset, QByteArrayView bytes) {
    const qint64 encodedLength = qEncodedLength(bytes, usage);
    // The 2 is for the closing "?=". With 9 characters used and the 10 of "=?UTF-8?Q?", up to 54
    // encoded characters fit. A single unit is written even when too long, as it cannot be halved.
    if (usage == EncoderUsageParameter || text.size() < 2 ||
        prefix.size() + encodedLength + 2 <= kMaximumEncodedWordLength - usedCharacters)
        return prefix + QString::fromLatin1(encodeQ(bytes, usage)) + QStringLiteral("?=");
    const qsizetype cut = splitIndex(text, true);
    const QString first = text.left(cut);
    const QString second = text.mid(cut);
    // Each half is encoded from its text, since cutting `bytes` could split a character. Only the
    // first half shares its line with the used characters; the second counts from 0 because a fold
    // can go at the space. Readers drop white space between neighbouring encoded-words, so that
    // space does not show.
    return encodeQ(prefix, first, usage, usedCharacters, charset, encode(first, charset)) + u' ' +
           encodeQ(prefix, second, usage, 0, charset, encode(second, charset));
}

QString EncoderUtil::encodeB(const QString& prefix, const QString& text, int usage, int usedCharacters,
                             fnd::StringEncoding charset, QByteArrayView bytes) {
    // Same steps as for Q. In UTF-8 with nothing used, 75 - 10 - 2 = 63 characters are left, which
    // is 15 whole groups of 4, or 45 bytes.
    const qint64 encodedLength = bEncodedLength(bytes.size());
    if (usage == EncoderUsageParameter || text.size() < 2 ||
        prefix.size() + encodedLength + 2 <= kMaximumEncodedWordLength - usedCharacters)
        return prefix + QString::fromLatin1(encodeB(bytes)) + QStringLiteral("?=");
    const qsizetype cut = splitIndex(text, false);
    const QString first = text.left(cut);
    const QString second = text.mid(cut);
    return encodeB(prefix, first, usage, usedCharacters, charset, encode(first, charset)) + u' ' +
           encodeB(prefix, second, usage, 0, charset, encode(second, charset));
}

QByteArray EncoderUtil::encode(const QString& text, fnd::StringEncoding charset) {
    if (charset == fnd::kUTF8StringEncoding)
        return text.toUtf8();
    if (charset == fnd::kISOLatin1StringEncoding)
        return text.toLatin1();
    auto converter = fnd::CharsetConverter::create(charset);
    if (!converter)
        return text.toUtf8();
    auto bytes = converter->encode(text, fnd::CharsetConverter::OnInvalid::Substitute);
    return bytes ? bytes.value() : text.toUtf8();
}

QString EncoderUtil::mimeCharsetNameForCharset(fnd::StringEncoding charset) {
    switch (charset) {
    case fnd::kASCIIStringEncoding:
        return QStringLiteral("ASCII");
    case fnd::kUTF8StringEncoding:
        return QStringLiteral("UTF-8");
    case fnd::kISOLatin1StringEncoding:
        return QStringLiteral("ISO-8859-1");
    default:
        return {};
    }
}

// ---- MimeUtility ----

QString MimeUtility::foldAndEncode2(const QString& text, int usedCharCount) {
    return fold(EncoderUtil::encodeIfNecessary(text, EncoderUsageText, usedCharCount), usedCharCount);
}

QString MimeUtility::fold(const QString& text, int usedCharCount) {
    const qsizetype length = text.size();
    if (usedCharCount + length <= kLineWidth)
        return text;
    QString folded;
    folded.reserve(length + length / kLineWidth * 2 + 2);
    // A virtual break before the text: with 9 characters used it is -9, so an index minus
    // lastLineBreak is the length of the current line, header name included.
    qsizetype lastLineBreak = -usedCharCount;
    qsizetype wspIndex = indexOfWsp(text, 0);
    while (true) {
        if (wspIndex == length) {
            folded += QStringView(text).mid(qMax<qsizetype>(lastLineBreak, 0));
            return folded;
        }
        const qsizetype nextWspIndex = indexOfWsp(text, wspIndex + 1);
        // Looks one gap ahead and breaks before the current white space if the next stretch would
        // overrun. With 9 used and spaces at 60 and 70, 70 + 9 = 79 exceeds 76, so the line ends
        // after 69 characters. The space itself opens the next line and marks it as a
        // continuation; without it the header field would end there.
        if (nextWspIndex - lastLineBreak > kLineWidth) {
            const qsizetype from = qMax<qsizetype>(lastLineBreak, 0);
            folded += QStringView(text).mid(from, wspIndex - from);
            folded += QStringLiteral("\r\n");
            lastLineBreak = wspIndex;
        }
        wspIndex = nextWspIndex;
    }
}

qsizetype MimeUtility::indexOfWsp(const QString& text, qsizetype fromIndex) {
    for (qsizetype i = fromIndex; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u' ' || c == u'\t')
            return i;
    }
    return text.size();
}
