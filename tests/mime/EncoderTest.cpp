// The header encoders: encoded-words, display names, folding; and the addresses they render.
#include "TestSupport.h"
#include "mime/Address.h"
#include "mime/EncoderUtil.h"
#include "mime/RFC822HeaderParser.h"

#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

namespace encoder_test {

namespace {

using namespace Qt::StringLiterals;

// What our own reader makes of encoded text.
QString decoded(const QString& text) {
    // Encoder and parser are tested against each other: text that was encoded and read back here
    // must be the text that went in.
    RFC822HeaderParser parser(u"subject"_s, text);
    return parser.parseUnstructuredText();
}

// Every encoded-word of the text.
QStringList encodedWords(const QString& text) {
    QStringList words;
    // Neither the charset nor the encoded text may contain a question mark, so neighbouring words
    // are matched one by one and not as one long word.
    static const QRegularExpression pattern(u"=\\?[^?]+\\?[BQ]\\?[^?]*\\?="_s);
    for (const auto& match : pattern.globalMatch(text))
        words.append(match.captured());
    return words;
}

} // namespace

TEST(Encoder, CharacterSets) {
    // The period and the space are outside the atext set, and a byte beyond ASCII such as 200 is
    // answered with false. The regular Q set lets a double quote stand while the restricted one
    // does not, which agrees with the phrase encoding of a"b as a=22b further down.
    EXPECT_TRUE(EncoderUtil::vectorBitFor(EncoderUtil::atextCharsBitset(), '!'));
    EXPECT_FALSE(EncoderUtil::vectorBitFor(EncoderUtil::atextCharsBitset(), '.'));
    EXPECT_FALSE(EncoderUtil::vectorBitFor(EncoderUtil::atextCharsBitset(), ' '));
    EXPECT_FALSE(EncoderUtil::vectorBitFor(EncoderUtil::atextCharsBitset(), 200));
    EXPECT_TRUE(EncoderUtil::vectorBitFor(EncoderUtil::qRegularCharsBitset(), '"'));
    EXPECT_FALSE(EncoderUtil::vectorBitFor(EncoderUtil::qRegularCharsBitset(), '?'));
    EXPECT_FALSE(EncoderUtil::vectorBitFor(EncoderUtil::qRestrictedCharsBitset(), '"'));
    EXPECT_TRUE(EncoderUtil::vectorBitFor(EncoderUtil::qRestrictedCharsBitset(), '+'));
    EXPECT_TRUE(CharsetUtil::isWhitespaceString(u" \t\r\n"_s));
    // Empty text counts as whitespace.
    EXPECT_TRUE(CharsetUtil::isWhitespaceString(u""_s));
    EXPECT_FALSE(CharsetUtil::isWhitespaceString(u" x"_s));
}

TEST(Encoder, WhenTextMustBeEncoded) {
    // The second argument is the number of characters already used on the line, and it counts
    // towards the length limit: 78 characters with none used must be encoded and 77 need not,
    // while 70 with 8 used reach 78 again. A line break forces encoding, a tab does not.
    EXPECT_FALSE(EncoderUtil::hasToBeEncoded(u"Plain, punctuated (text)!"_s, 9));
    EXPECT_TRUE(EncoderUtil::hasToBeEncoded(u"caf\u00E9"_s, 0));
    EXPECT_TRUE(EncoderUtil::hasToBeEncoded(u"line\r\nbreak"_s, 0));
    EXPECT_FALSE(EncoderUtil::hasToBeEncoded(u"tab\there"_s, 0));
    EXPECT_TRUE(EncoderUtil::hasToBeEncoded(QString(78, u'x'), 0));
    EXPECT_FALSE(EncoderUtil::hasToBeEncoded(QString(77, u'x'), 0));
    EXPECT_TRUE(EncoderUtil::hasToBeEncoded(QString(70, u'x'), 8));
    // With 51 characters used the answer is no even for non-ASCII text; encodeEncodedWord likewise
    // gives null for 51, while the splitting test uses 50.
    EXPECT_FALSE(EncoderUtil::hasToBeEncoded(u"caf\u00E9"_s, 51));
    EXPECT_FALSE(EncoderUtil::hasToBeEncoded(QString(), 0));
}

TEST(Encoder, QAndBEncoding) {
    // A space is written as an underscore, so a real underscore has to be escaped as =5f, just as
    // "=" and "?" are. The accented letter is two bytes in UTF-8 and takes two escapes, with
    // hexadecimal digits in lower case.
    EXPECT_EQ(EncoderUtil::encodeQ("a b=c?d_\xC3\xA9", EncoderUsageText), "a_b=3dc=3fd=5f=c3=a9");
    EXPECT_EQ(EncoderUtil::encodeQ("a\"b", EncoderUsagePhrase), "a=22b");
    // One for the letter, one for the space and three for the escaped byte make 5.
    EXPECT_EQ(EncoderUtil::qEncodedLength("a \xC3", EncoderUsageText), 5);
    EXPECT_EQ(EncoderUtil::encodeB(""), "");
    EXPECT_EQ(EncoderUtil::encodeB("a"), "YQ==");
    EXPECT_EQ(EncoderUtil::encodeB("ab"), "YWI=");
    EXPECT_EQ(EncoderUtil::bEncodedLength(0), 0);
    // Four bytes need two groups of three, and each group becomes four characters, padding
    // included.
    EXPECT_EQ(EncoderUtil::bEncodedLength(4), 8);
    // Q while at most 30 % of the bytes need escaping.
    EXPECT_EQ(EncoderUtil::determineEncoding("", EncoderUsageText), EncoderEncodingQ);
    // Two of nine bytes are 22 %, which stays with Q; four of ten in the next line are 40 % and go
    // to B.
    EXPECT_EQ(EncoderUtil::determineEncoding("abcdefg\xC3\xA9", EncoderUsageText), EncoderEncodingQ);
    EXPECT_EQ(EncoderUtil::determineEncoding("abcdef\xC3\xA9\xC3\xA9", EncoderUsageText), EncoderEncodingB);
    // "café au lait" is 13 bytes with 2 to escape, about 15 %, so Q is chosen; "café" alone has
    // the same 2 in 5 bytes, 40 %, and becomes B.
    EXPECT_EQ(EncoderUtil::encodeEncodedWord(u"caf\u00E9 au lait"_s, EncoderUsageText, 0),
              u"=?UTF-8?Q?caf=c3=a9_au_lait?="_s);
    EXPECT_EQ(EncoderUtil::encodeEncodedWord(u"caf\u00E9"_s, EncoderUsageText, 0), u"=?UTF-8?B?Y2Fmw6k=?="_s);
    EXPECT_EQ(EncoderUtil::encodeEncodedWord(u"\u65E5\u672C"_s, EncoderUsageText, 0),
              u"=?UTF-8?B?5pel5pys?="_s);
    EXPECT_TRUE(EncoderUtil::encodeEncodedWord(QString(), EncoderUsageText, 0).isNull());
    EXPECT_TRUE(EncoderUtil::encodeEncodedWord(u"x"_s, EncoderUsageText, 51).isNull());
    EXPECT_EQ(EncoderUtil::mimeCharsetNameForCharset(fnd::kISOLatin1StringEncoding), u"ISO-8859-1"_s);
    // A charset for which the encoder has no MIME name gives null, not a substitute.
    EXPECT_TRUE(EncoderUtil::mimeCharsetNameForCharset(fnd::kWindowsCP1252StringEncoding).isNull());
}

TEST(Encoder, LongTextIsSplitIntoWordsThatFitAndDecodeBack) {
    const QString texts[] = {
        QString(60, u'\u00E9'),
        u"Gr\u00FC\u00DFe aus M\u00FCnchen und \u00FCberall sonst, mit sehr langen W\u00F6rtern"_s.repeated(
            3),
        QString(40, u'\u4E2D'),
        u"\U0001F600"_s.repeated(30),
        // A base letter with many combining marks: one composed sequence too long for one word.
        u"e"_s + QString(40, u'\u0301') + u" end"_s,
    };
    for (const auto& text : texts) {
        for (const int encoding : {EncoderEncodingQ, EncoderEncodingB}) {
            // The characters in front of the first word. With 50 used, 25 remain for it;
            // "=?UTF-8?Q?" and "?=" take 12 of them, which leaves 13, just enough for the 12
            // characters of one escaped four-byte emoji.
            for (const int used : {0, 9, 50}) {
                const QString encoded = EncoderUtil::encodeEncodedWord(text, EncoderUsageText, used,
                                                                       fnd::kUTF8StringEncoding, encoding);
                const QStringList words = encodedWords(encoded);
                ASSERT_FALSE(words.isEmpty());
                // The first word shares its line with what was written before it; the later ones
                // have the full 75 to themselves.
                EXPECT_LE(words.first().size() + used, 75) << encoded.toStdString();
                for (const QString& word : words)
                    EXPECT_LE(word.size(), 75) << word.toStdString();
                // Nothing stands outside the words, and exactly one space lies between neighbours.
                EXPECT_EQ(words.join(u' '), encoded);
                // The reader drops the blanks between neighbouring words, so the splitting must
                // leave no trace in the text, and no character may be torn apart between two
                // words.
                EXPECT_EQ(decoded(encoded), text) << encoded.toStdString();
            }
        }
    }
}

TEST(Encoder, AParameterIsOneWordWhateverItsLength) {
    const QString name = QString(100, u'\u00E9') + u".txt"_s;
    // The limit of 75 characters a word is not applied to parameters: these 100 accented letters
    // would otherwise be spread over several words. A plain ASCII name is returned unchanged.
    const QString encoded = EncoderUtil::encodeIfNecessary(name, EncoderUsageParameter, 0);
    EXPECT_EQ(encodedWords(encoded).size(), 1);
    EXPECT_EQ(decoded(encoded), name);
    EXPECT_EQ(EncoderUtil::encodeIfNecessary(u"plain.txt"_s, EncoderUsageParameter, 0), u"plain.txt"_s);
}

TEST(Encoder, DisplayNames) {
    // Letters, spaces and the hyphen stand bare, while a comma or a period calls for quotes,
    // inside which quotes and backslashes are escaped. Non-ASCII names become encoded-words by the
    // 30 % rule: "Renée Dupont" has 2 of 13 bytes to escape and takes Q, "Renée" has 2 of 6 and
    // takes B.
    const std::pair<QString, QString> cases[] = {
        {u"John Q Smith-Jones"_s, u"John Q Smith-Jones <j@x.org>"_s},
        {u"Smith, John"_s, u"\"Smith, John\" <j@x.org>"_s},
        {u"J. Smith"_s, u"\"J. Smith\" <j@x.org>"_s},
        {u""_s, u"\"\" <j@x.org>"_s},
        {u"Say \"hi\""_s, u"\"Say \\\"hi\\\"\" <j@x.org>"_s},
        {u"Back\\slash"_s, u"\"Back\\\\slash\" <j@x.org>"_s},
        {u"Ren\u00E9e Dupont"_s, u"=?UTF-8?Q?Ren=c3=a9e_Dupont?= <j@x.org>"_s},
        {u"Ren\u00E9e"_s, u"=?UTF-8?B?UmVuw6ll?= <j@x.org>"_s},
    };
    for (const auto& [name, header] : cases)
        EXPECT_EQ(Address(u"j@x.org"_s, name).toHeader(), header) << name.toStdString();
    // A null name means no name, and the address stands without angle brackets; an empty name, as
    // in the table above, is written as a pair of quotes.
    EXPECT_EQ(Address(u"j@x.org"_s, QString()).toHeader(), u"j@x.org"_s);
    EXPECT_EQ(Address(QString(), QString()).toHeader(), u""_s);
}

TEST(Encoder, ADisplayNameWithALineBreakIsEncodedNotWrittenRaw) {
    // Written raw, the first name would end its header and start a Bcc header of its own. The
    // string literals carry their length, so the NUL is part of the name and does not end it.
    for (const QString& name : {u"Eve\r\nBcc: victim@x.org"_s, u"Eve\nX"_s, u"Eve\u0000X"_s, u"A\rB"_s}) {
        const QString header = Address(u"e@x.org"_s, name).toHeader();
        EXPECT_FALSE(header.contains(u'\r') || header.contains(u'\n') || header.contains(QChar(0)))
            << header.toStdString();
        EXPECT_TRUE(header.startsWith(u"=?UTF-8?"_s)) << header.toStdString();
        if (!name.contains(QChar(0))) { // the reader refuses an encoded NUL
            // What precedes " <" is the encoded name; it must read back with its line break
            // intact.
            EXPECT_EQ(decoded(header.left(header.indexOf(u" <"_s))), name);
        }
    }
}

TEST(Encoder, Folding) {
    // 30 + 1 + 36 characters make 67, and with 9 already used the line is exactly 76 long, which
    // still fits. One more character makes 77, and the text is folded at its space, which stays as
    // the first character of the next line.
    const QString subject67 = QString(30, u'a') + u' ' + QString(36, u'b');
    EXPECT_EQ(MimeUtility::fold(subject67, 9), subject67);
    const QString subject68 = subject67 + u'c';
    const QString folded = MimeUtility::fold(subject68, 9);
    EXPECT_EQ(folded, QString(30, u'a') + u"\r\n "_s + QString(36, u'b') + u'c');

    QString long200;
    // Numbered words make each stretch of the text different, so a lost or repeated piece would
    // show when the lines are joined again.
    for (int i = 0; long200.size() < 200; ++i)
        long200 += u"word"_s + QString::number(i) + u' ';
    long200 = long200.trimmed();
    const QString foldedLong = MimeUtility::foldAndEncode2(long200, 9);
    const QStringList lines = foldedLong.split(u"\r\n"_s);
    ASSERT_GT(lines.size(), 2);
    // The 9 used characters count on the first line alone; each later line begins with the blank
    // at which the text was folded.
    EXPECT_LE(lines.first().size() + 9, 76);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(u' '));
        EXPECT_LE(lines[i].size(), 76);
    }
    // Folding adds CR LF and takes nothing away, so removing the line ends restores the text
    // exactly.
    EXPECT_EQ(foldedLong.split(u"\r\n"_s).join(QString()), long200);
    // No whitespace: one line, however long.
    EXPECT_EQ(MimeUtility::fold(QString(100, u'x'), 0), QString(100, u'x'));
    EXPECT_EQ(MimeUtility::indexOfWsp(u"ab\tc d"_s, 0), 2);
    // Without a blank the answer is the length of the text, 3 here, not -1.
    EXPECT_EQ(MimeUtility::indexOfWsp(u"abc"_s, 1), 3);
}

TEST(Encoder, ANonAsciiSubjectBecomesWordsFoldedBeforeTheirSpaces) {
    // The subject has no space of its own, so the places to fold are the spaces that the encoder
    // puts between its words.
    const QString subject = QString(120, u'\u00E9');
    const QString folded = MimeUtility::foldAndEncode2(subject, 9);
    const QStringList lines = folded.split(u"\r\n"_s);
    EXPECT_GT(lines.size(), 1);
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_LE(lines[i].size() + (i == 0 ? 9 : 0), 76) << lines[i].toStdString();
    // Unfolding comes first and decoding second, the order in which a received header is read.
    EXPECT_EQ(decoded(folded.split(u"\r\n"_s).join(QString())), subject);
}

} // namespace encoder_test
