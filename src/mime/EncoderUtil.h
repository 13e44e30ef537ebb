// The header toolkit of the outgoing-message writer: RFC 2047 encoded-words in the "Q" and "B"
// encodings, display names as atom phrases, quoted strings or encoded-words, folding of long header
// lines, and whitespace tests. Class methods only; every operation is a pure function of its
// arguments and may run on any thread.
//
// Lengths and indexes count UTF-16 units, byte counts the bytes of the UTF-8 form. An encoded-word is
// at most 75 characters long ("=?" to "?="), a header line is folded at 76 characters, a run of more
// than 77 characters without a space or tab forces encoding, and the characters already used on a
// line (the header name and ": ") may be at most 50.
#pragma once

#include "platform/foundation/CharsetConverter.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <bitset>

// Where an encoded-word will stand.
enum EncoderUsage : int {
    EncoderUsageText = 0,      // unstructured header text (Subject); may be split
    EncoderUsagePhrase = 1,    // a display name before an address; may be split
    EncoderUsageParameter = 2, // an attachment file name: one encoded-word whatever its length, in
                               // which double quotes and backslashes are encoded as well (the word
                               // stands in a quoted string)
};

// The encoding of an encoded-word.
enum EncoderEncoding : int {
    EncoderEncodingAutomatic = 0, // by the density rule of determineEncoding
    EncoderEncodingB = 1,
    EncoderEncodingQ = 2,
};

class CharsetUtil {
public:
    // Horizontal tab, line feed, carriage return and space.
    static bool isWhitespace(char16_t unit);
    // Every unit is whitespace (true for the empty string).
    static bool isWhitespaceString(const QString& text);
};

class EncoderUtil {
public:
    using Bitset = std::bitset<128>;

    static constexpr int kMaximumEncodedWordLength = 75;
    static constexpr int kMaximumUsedCharacters = 50;
    static constexpr int kMaximumUnbrokenRun = 77;

    // The encoded-word(s) when hasToBeEncoded says so, else the text unchanged.
    static QString encodeIfNecessary(const QString& text, int usage, int usedCharCount);
    // The phrase to write before a bracketed address: the name itself when it is an atom phrase,
    // else encoded-word(s) when it must be encoded, else a quoted string. A name holding a control
    // character other than tab is always encoded, so that no line break reaches the header.
    static QString encodeAddressDisplayName(const QString& displayName);
    // A unit outside 32-126, or a run of more than 77 characters without space or tab (counted from
    // `usedCharacters`). False for a null or empty text and for usedCharacters above 50.
    static bool hasToBeEncoded(const QString& text, int usedCharacters);
    // UTF-8 with the encoding chosen by density.
    static QString encodeEncodedWord(const QString& text, int usage, int usedCharacters);
    // One encoded-word, or several separated by single spaces when the text does not fit in one (not
    // for the parameter usage); null for a null text or usedCharacters above 50.
    static QString encodeEncodedWord(const QString& text, int usage, int usedCharacters,
                                     fnd::StringEncoding charset, int encoding);
    // B when more than 30 % of the bytes are neither a space nor a member of the usage's Q set.
    static int determineEncoding(QByteArrayView bytes, int usage);
    // Every unit is an atom character or whitespace, and at least one is an atom character.
    static bool isAtomPhrase(const QString& text);
    // The text between double quotes with "\" and "\"" escaped.
    static QString quote(const QString& text);
    static qint64 qEncodedLength(QByteArrayView bytes, int usage);
    static qint64 bEncodedLength(qint64 byteCount);
    // A space as "_", a member of the usage's Q set as itself, any other byte as "=" and two
    // lower-case hexadecimal digits.
    static QByteArray encodeQ(QByteArrayView bytes, int usage);
    static QByteArray encodeB(QByteArrayView bytes);
    // The finished word(s) of `text` (whose bytes in the charset are `bytes`) behind `prefix`.
    static QString encodeQ(const QString& prefix, const QString& text, int usage, int usedCharacters,
                           fnd::StringEncoding charset, QByteArrayView bytes);
    static QString encodeB(const QString& prefix, const QString& text, int usage, int usedCharacters,
                           fnd::StringEncoding charset, QByteArrayView bytes);
    // The text's bytes in the encoding (characters it lacks as "?").
    static QByteArray encode(const QString& text, fnd::StringEncoding charset);
    // "ASCII", "UTF-8" or "ISO-8859-1" for encodings 1, 4 and 5; null for any other.
    static QString mimeCharsetNameForCharset(fnd::StringEncoding charset);
    // Codes 33-126 that do not occur in `specials`.
    static Bitset createBitset(const char* specials);
    // Whether the code is in the set (never for 128 and above).
    static bool vectorBitFor(const Bitset& bitset, int index);

    static const Bitset& atextCharsBitset();
    static const Bitset& qRegularCharsBitset();
    static const Bitset& qRestrictedCharsBitset();

private:
    // Where a too-long text is cut into two halves.
    static qsizetype splitIndex(const QString& text, bool forQ);
};

class MimeUtility {
public:
    static constexpr int kLineWidth = 76;

    // fold(encodeIfNecessary(text, text usage, used), used).
    static QString foldAndEncode2(const QString& text, int usedCharCount);
    // Line breaks ("\r\n") before the spaces and tabs that keep lines within 76 characters; a stretch
    // without whitespace longer than that stays on one line.
    static QString fold(const QString& text, int usedCharCount);
    // The first space or tab at or after `fromIndex`, or the text's length.
    static qsizetype indexOfWsp(const QString& text, qsizetype fromIndex);
};
