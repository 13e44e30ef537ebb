// The message parser (headers, MIME headers, body parts) and the extraction of body text, HTML and
// attachments.
#include "LogCapture.h"
#include "TestSupport.h"
#include "mime/RFC822Parser.h"

#include <gtest/gtest.h>

namespace message_parser_test {

namespace {

using namespace Qt::StringLiterals;

// The text with every "\n" made CR LF.
QByteArray crlf(const char* text) {
    // The input must use bare "\n": a CR LF already in it would get a second CR. Being read as a C
    // string, it must not contain a NUL.
    return QByteArray(text).replace("\n", "\r\n");
}

struct Extraction {
    // Text and HTML stay null when the message yields none; several tests check for null to tell
    // that from empty text.
    QString text;
    QString html;
    QList<MimeAttachment> attachments;
};

Extraction extract(const QByteArray& message) {
    // The parser is asked once and fills the three results through pointers.
    RFC822Parser parser(message);
    Extraction result;
    parser.extractText(&result.text, &result.html, &result.attachments);
    return result;
}

bool logged(const QString& fragment) {
    return !testsupport::loggedLinesContaining(fragment).empty();
}

// A piece of a long header: as written, as read, and whether it is an encoded-word.
struct Token {
    // The bytes as they stand in the header, without the blank in front, which longHeader adds.
    QByteArray written;
    QString read;
    // Decides whether the blank between this token and its neighbour is expected to survive.
    bool encodedWord;
};

struct LongHeader {
    QByteArray header; // the header line, folded before every fifth token, CR LF at the end
    QString expected;  // what the header reads as
};

// `count` rounds of the tokens, each behind one space. It reads as the tokens' texts, with the blanks
// between two encoded-words dropped; of a header longer than the limit, only the tokens that end
// within the limit count.
LongHeader longHeader(const char* name, const std::vector<Token>& tokens, int count) {
    LongHeader result;
    // The name and its colon are not counted in contentSize, as the limit is checked against the
    // content alone.
    result.header = QByteArray(name) + ':';
    qsizetype contentSize = 0;
    bool first = true;
    bool previousWasEncodedWord = false;
    int written = 0;
    for (int round = 0; round < count; ++round) {
        for (const Token& token : tokens) {
            // Each token costs one blank, folded or not: unfolding removes the CR LF and keeps the
            // space behind it. That is why the count below adds 1 plus the token's size in both
            // cases.
            result.header += (++written % 5 == 0 ? "\r\n " : " ") + token.written;
            contentSize += 1 + token.written.size();
            // The header is still written to its full length while the expected text stops
            // growing. The count never shrinks, so once a token is past the limit, those after it
            // are too.
            if (contentSize > RFC822Parser::kMaximumHeaderLength)
                continue;
            if (!first && !(previousWasEncodedWord && token.encodedWord))
                result.expected += u' ';
            result.expected += token.read;
            first = false;
            previousWasEncodedWord = token.encodedWord;
        }
    }
    result.header += "\r\n";
    return result;
}

} // namespace

TEST(MessageParser, HeadersAreUnfoldedLowerCasedAndKeptInOrder) {
    // The folded subject is a single header, and both Received lines are kept, each in its place.
    // "X-Bad Name" has a space before its colon: that line is dropped with a message, and the
    // headers before it and the body are unaffected.
    RFC822Parser parser(crlf("Subject: Hello\n World\nReceived: a\nContent-Type: text/plain\nreceived: b\n"
                             "Content-Type: text/html\nX-Bad Name: x\n\nbody\n"));
    EXPECT_EQ(parser.headerNames(), (QStringList{u"subject"_s, u"received"_s, u"content-type"_s,
                                                 u"received"_s, u"content-type"_s}));
    // The stored content keeps the blank after the colon; subject() removes it.
    EXPECT_EQ(parser.headerContents().first(), u" Hello World"_s);
    EXPECT_EQ(parser.subject(), u"Hello World"_s);
    EXPECT_EQ(parser.contentType(), u"text/plain"_s); // the first Content-Type counts
    EXPECT_EQ(parser.valueForHeaderNamed(u"received"_s), u"a"_s);
    EXPECT_TRUE(parser.valueForHeaderNamed(u"missing"_s).isNull());
    EXPECT_EQ(parser.body(), u"body\r\n"_s);
    EXPECT_TRUE(logged(u"Missing colon after headername x-bad"_s));
}

TEST(MessageParser, WithoutCrLfThereAreNoHeaders) {
    // Headers are recognised by CR LF line ends. With bare LF none is found, and the body starts
    // at offset 0, so the whole message counts as body.
    RFC822Parser bareLf(QByteArray("Subject: x\nContent-Type: text/html\n\nbody\n"));
    EXPECT_TRUE(bareLf.headerNames().isEmpty());
    EXPECT_EQ(bareLf.bodyOffset(), 0u);
    // A last line without its line end is not taken as a header and becomes the body instead.
    RFC822Parser unterminated(QByteArray("Subject: x\r\nTo: y"));
    EXPECT_EQ(unterminated.headerNames(), QStringList{u"subject"_s});
    EXPECT_EQ(unterminated.body(), u"To: y"_s);
}

TEST(MessageParser, AHeaderThatIsNotUtf8IsDropped) {
    // The byte E9 followed by a line end is not valid UTF-8. That header alone is lost; the next
    // one is still read.
    RFC822Parser parser(QByteArray("Subject: caf\xE9\r\nTo: a@b.c\r\n\r\n"));
    EXPECT_EQ(parser.headerNames(), QStringList{u"to"_s});
    EXPECT_TRUE(parser.subject().isNull());
}

TEST(MessageParser, ContentTypeAndItsParameters) {
    struct Case {
        const char* header;
        QString type;
        fnd::StringEncoding charset;
        QString boundary;
        QString name;
    };
    // Without a charset the encoding is ASCII, and GB2312 is read as GBK, which contains it. A
    // boundary is reported for multipart types and left out for text/plain even when the header
    // has one. File names may be encoded-words in quotes or the RFC 2231 form with a charset and
    // percent escapes. QString compares null and empty as equal, so {} accepts either.
    const Case cases[] = {
        {"multipart/mixed; boundary=\"b1\"", u"multipart/mixed"_s, fnd::kASCIIStringEncoding, u"b1"_s, {}},
        {"text/plain; boundary=\"b1\"", u"text/plain"_s, fnd::kASCIIStringEncoding, {}, {}},
        {"text/plain", u"text/plain"_s, fnd::kASCIIStringEncoding, {}, {}},
        {"text/plain; charset=UTF-8", u"text/plain"_s, fnd::kUTF8StringEncoding, {}, {}},
        {"text/plain; charset=GB2312", u"text/plain"_s, fnd::kGBKStringEncoding, {}, {}},
        // An unknown charset keeps the type (and a multipart's boundary): the text is read as UTF-8,
        // else Windows-1252.
        {"multipart/alternative; charset=x-no-such-set; boundary=zz",
         u"multipart/alternative"_s,
         fnd::kInvalidStringEncoding,
         u"zz"_s,
         {}},
        {"application/pdf; name=report.pdf",
         u"application/pdf"_s,
         fnd::kASCIIStringEncoding,
         {},
         u"report.pdf"_s},
        {"application/pdf; name=\"=?utf-8?B?w6l0w6kucGRm?=\"",
         u"application/pdf"_s,
         fnd::kASCIIStringEncoding,
         {},
         u"\u00E9t\u00E9.pdf"_s},
        {"application/pdf; name*=utf-8''%C3%A9t%C3%A9.pdf",
         u"application/pdf"_s,
         fnd::kASCIIStringEncoding,
         {},
         u"\u00E9t\u00E9.pdf"_s},
        {"; charset=utf-8", {}, fnd::kASCIIStringEncoding, {}, {}},
    };
    for (const auto& c : cases) {
        RFC822Parser parser(QByteArray("Content-Type: ") + c.header + "\r\n\r\n");
        EXPECT_EQ(parser.contentType(), c.type) << c.header;
        EXPECT_EQ(parser.contentTypeCharset(), c.charset) << c.header;
        EXPECT_EQ(parser.contentTypeBoundary(), c.boundary) << c.header;
        EXPECT_EQ(parser.contentTypeFileName(), c.name) << c.header;
    }
    // A message that has no Content-Type header at all gets the same default.
    EXPECT_EQ(RFC822Parser(QByteArray("\r\nbody")).contentTypeCharset(), fnd::kASCIIStringEncoding);
    EXPECT_TRUE(logged(u"content-type charset not recognised"_s));
}

TEST(MessageParser, ContentIdTransferEncodingAndDisposition) {
    struct Case {
        const char* headers;
        QString contentId;
        quint64 encoding;
        QString disposition;
        QString filename;
    };
    // The encoding is 1 when no header names one, 2 for quoted-printable, 3 for base64, 4 for
    // binary, 5 for 8bit and 0 for a name that is not accepted, a quoted one included. An
    // identifier that is empty or followed by other text is refused. For continued names the
    // charset of piece 0 holds for the later pieces, so %C3%A9 in piece 1 is read as two
    // ISO-8859-1 characters. The extended filename* is preferred to a plain filename.
    const Case cases[] = {
        {"Content-ID: <part1.abc@example.com>\r\n", u"part1.abc@example.com"_s, 1, {}, {}},
        {"Content-ID: <x> trailing\r\n", {}, 1, {}, {}},
        {"Content-ID: <>\r\n", {}, 1, {}, {}},
        {"Content-Transfer-Encoding: BASE64\r\n", {}, 3, {}, {}},
        {"Content-Transfer-Encoding: quoted-printable\r\n", {}, 2, {}, {}},
        {"Content-Transfer-Encoding: 8bit\r\n", {}, 5, {}, {}},
        {"Content-Transfer-Encoding: binary\r\n", {}, 4, {}, {}},
        {"Content-Transfer-Encoding: x-uuencode\r\n", {}, 0, {}, {}},
        {"Content-Transfer-Encoding: \"7bit\"\r\n", {}, 0, {}, {}},
        {"Content-Disposition: attachment; filename=report.pdf\r\n", {}, 1, u"attachment"_s, u"report.pdf"_s},
        {"Content-Disposition: attachment; filename*=utf-8''%C3%A9t%C3%A9.txt\r\n",
         {},
         1,
         u"attachment"_s,
         u"\u00E9t\u00E9.txt"_s},
        // A language between the quotes, and continuations, joined in the order of their numbers.
        {"Content-Disposition: attachment; filename*=utf-8'fr'%C3%A9t%C3%A9.txt\r\n",
         {},
         1,
         u"attachment"_s,
         u"\u00E9t\u00E9.txt"_s},
        {"Content-Disposition: attachment; filename*1*=%C3%A9.txt; filename*0*=iso-8859-1'en'%E9t\r\n",
         {},
         1,
         u"attachment"_s,
         u"\u00E9t\u00C3\u00A9.txt"_s},
        {"Content-Disposition: attachment; filename*0=\"long \"; filename*1=\"name.txt\"\r\n",
         {},
         1,
         u"attachment"_s,
         u"long name.txt"_s},
        {"Content-Disposition: inline; filename=\"=?utf-8?Q?caf=C3=A9.png?=\"\r\n",
         {},
         1,
         u"inline"_s,
         u"caf\u00E9.png"_s},
        {"Content-Disposition: attachment; filename=\"plain.txt\"; filename*=utf-8''better.txt\r\n",
         {},
         1,
         u"attachment"_s,
         u"better.txt"_s},
    };
    for (const auto& c : cases) {
        // The headers already end in CR LF, so one more makes the empty line that closes them.
        RFC822Parser parser(QByteArray(c.headers) + "\r\n");
        EXPECT_EQ(parser.contentId(), c.contentId) << c.headers;
        EXPECT_EQ(parser.contentTransferEncoding(), c.encoding) << c.headers;
        EXPECT_EQ(parser.contentDisposition(), c.disposition) << c.headers;
        EXPECT_EQ(parser.contentDispositionFilename(), c.filename) << c.headers;
    }
}

// Hundreds of thousands of encoded-words in one header are decoded in one pass: a reading that
// searched the rest of the header for each word would run far past the test's time-out here.
TEST(MessageParser, HeadersOfVeryManyEncodedWordsAreDecoded) {
    // A quoted file name of 70,000 words, just within the limit.
    QByteArray fileNameWords = "=?utf-8?q?a?=";
    // Each further word takes 13 characters and a blank, so the name comes to 13 + 69,999 x 14 =
    // 979,999 characters, below the limit of 1,048,576.
    for (int i = 1; i < 70'000; ++i)
        fileNameWords += (i % 5 == 0 ? "\r\n " : " ") + QByteArray("=?utf-8?q?a?=");
    struct Case {
        LongHeader header;
        // A plain function pointer is enough, as the lambdas below capture nothing; it lets one
        // loop check different headers.
        QString (*read)(const RFC822Parser&);
    };
    // A Q word with its blank takes 14 bytes, so 74,898 of the 200,000 words end within the limit
    // and the first subject is expected to read as that many letters. The file name stays below
    // the limit and must come back whole.
    const Case cases[] = {
        // 2.8 MB of Q words, 3.4 MB of B words, 2.9 MB of addresses with encoded names: all longer
        // than the limit.
        {longHeader("Subject", {{"=?utf-8?q?a?=", u"a"_s, true}}, 200'000),
         [](const RFC822Parser& p) { return p.subject(); }},
        {longHeader("Subject", {{"=?utf-8?B?w6k=?=", u"\u00E9"_s, true}}, 200'000),
         [](const RFC822Parser& p) { return p.subject(); }},
        {longHeader("To",
                    {{"=?utf-8?q?Ren=C3=A9?=", u"Ren\u00E9"_s, true},
                     {"<rene@example.com>,", u"<rene@example.com>,"_s, false}},
                    70'000),
         [](const RFC822Parser& p) { return p.to(); }},
        {{"Content-Disposition: attachment; filename=\"" + fileNameWords + "\"\r\n", QString(70'000, u'a')},
         [](const RFC822Parser& p) { return p.contentDispositionFilename(); }},
    };
    for (const auto& c : cases) {
        // A Content-Type and a body follow the long header, so the loop also proves that the
        // parser finds its way past it.
        RFC822Parser parser(c.header.header + "Content-Type: text/plain\r\n\r\nbody\r\n");
        const QString read = c.read(parser);
        // The sizes are compared first and the texts through a plain truth value, so a failure
        // does not print hundreds of thousands of characters.
        EXPECT_EQ(read.size(), c.header.expected.size()) << c.header.header.left(40).toStdString();
        EXPECT_TRUE(read == c.header.expected) << c.header.header.left(40).toStdString();
        EXPECT_EQ(parser.contentType(), u"text/plain"_s);
        EXPECT_EQ(parser.body(), u"body\r\n"_s);
    }
}

// A header longer than the limit is cut to it, not dropped, and the message reads on; without a
// space near the limit the cut falls between two characters, so the header stays UTF-8.
TEST(MessageParser, AHeaderLongerThanTheLimitIsCut) {
    QByteArray accents;
    // Two million bytes of content, well past the limit, with no space at which the cut could be
    // made.
    for (int i = 0; i < 1'000'000; ++i)
        accents += "\xC3\xA9";
    RFC822Parser parser("Subject: " + accents + "\r\nTo: a@example.com\r\n\r\nbody\r\n");
    // The content's leading space, then two bytes a character.
    EXPECT_TRUE(parser.subject() == QString((RFC822Parser::kMaximumHeaderLength - 1) / 2, u'\u00E9'));
    // One space and 524,287 characters of two bytes make 1,048,575 bytes. The one byte left below
    // the limit would hold half a character and is not used, which is the length that the message
    // below names.
    EXPECT_EQ(parser.subject().size(), (RFC822Parser::kMaximumHeaderLength - 1) / 2);
    EXPECT_EQ(parser.to(), u"a@example.com"_s);
    EXPECT_EQ(parser.body(), u"body\r\n"_s);
    EXPECT_TRUE(logged(u"Header subject longer than 1048576 bytes, cut to 1048575 bytes"_s));
}

TEST(MessageParser, BodyPartsAreFoundOnce) {
    // The lines before the first boundary and after the closing one belong to no part. A part
    // keeps the line end in front of the next boundary, hence "A" with its CR LF.
    const QByteArray message = crlf("Content-Type: multipart/mixed; boundary=b1\n\npreamble\n--b1\nA\n--b1\n"
                                    "B\n--b1--\nepilogue\n");
    RFC822Parser parser(message);
    EXPECT_EQ(parser.bodyPart(0), "A\r\n");
    EXPECT_EQ(parser.bodyPart(1), "B\r\n");
    EXPECT_TRUE(parser.bodyPart(2).isNull());
    EXPECT_TRUE(logged(u"Body part 2 is not present"_s) == false); // level 5, not written at level 4

    // The closing boundary has no line end here, and the part counts as unclosed: the result is
    // null, not what was read so far.
    RFC822Parser cut(crlf("Content-Type: multipart/mixed; boundary=b1\n\n--b1\nA\n--b1--"));
    EXPECT_TRUE(cut.bodyPart(0).isNull());
    EXPECT_TRUE(logged(u"No closing boundary for body part 0"_s));
    // Without a boundary there are no parts to look for, even though the message has a body.
    RFC822Parser noBoundary(crlf("Content-Type: text/plain\n\nx"));
    EXPECT_TRUE(noBoundary.bodyPart(0).isNull());
    EXPECT_TRUE(logged(u"Failed because there is no content-type boundary"_s));
}

TEST(Extraction, LeafRolesAndDecoding) {
    {
        // No Content-Type and no transfer encoding: the body is read as plain ASCII text and keeps
        // its line end.
        const auto r = extract(crlf("Subject: x\n\nplain body\n"));
        EXPECT_EQ(r.text, u"plain body\r\n"_s);
    }
    {
        // The default charset is strict. The whole text is refused for one byte beyond ASCII,
        // unlike the unknown charset below, which has a fallback.
        const auto r = extract(QByteArray("\r\nbyte \xE9\r\n"));
        EXPECT_TRUE(r.text.isNull()); // us-ascii refuses the byte
        EXPECT_TRUE(logged(u"Failed to create NSString from binary data with encoding"_s));
    }
    {
        // An 8bit part in its own charset is read once from its bytes.
        const auto r =
            extract(QByteArray("Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: "
                               "8bit\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4"));
        EXPECT_EQ(r.text, u"\u041F\u0440\u0438\u0432\u0435\u0442"_s);
    }
    {
        // An unknown charset: read as UTF-8, else as Windows-1252.
        const auto utf8 =
            extract(QByteArray("Content-Type: text/plain; charset=x-unknown\r\n\r\ncaf\xC3\xA9"));
        EXPECT_EQ(utf8.text, u"caf\u00E9"_s);
        // E9 followed by 80 is not valid UTF-8, so the second reading applies. The byte 80 is the
        // euro sign in Windows-1252 but a control character in ISO-8859-1, so this also shows
        // which of the two is used.
        const auto latin =
            extract(QByteArray("Content-Type: text/plain; charset=x-unknown\r\n\r\ncaf\xE9\x80"));
        EXPECT_EQ(latin.text, u"caf\u00E9\u20AC"_s);
        // With the disposition attachment the part is an attachment of that type.
        const auto attached =
            extract(QByteArray("Content-Type: text/plain; charset=x-unknown\r\n"
                               "Content-Disposition: attachment; filename=a.txt\r\n\r\nabc"));
        // Fatal, because the next line reads the first element.
        ASSERT_EQ(attached.attachments.size(), 1);
        EXPECT_EQ(attached.attachments[0].mimeType, u"text/plain"_s);
    }
    {
        // The two escapes are decoded to bytes before the charset is applied, and the "=" at the
        // end of the line is a soft break that disappears together with its line end.
        const auto r = extract(crlf("Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: "
                                    "quoted-printable\n\n<p>caf=C3=A9=\n</p>\n"));
        EXPECT_EQ(r.html, u"<p>caf\u00E9</p>\r\n"_s);
    }
    {
        // A leaf that is neither text nor HTML needs a Content-Disposition to become an
        // attachment. Without one this image yields nothing, and the log says so.
        const auto r = extract(crlf("Content-Type: image/png\n\nxxx"));
        EXPECT_TRUE(r.text.isNull() && r.html.isNull() && r.attachments.isEmpty());
        EXPECT_TRUE(logged(u"content-disposition cannot be handled"_s));
    }
    {
        // An unknown transfer encoding means that the bytes cannot be understood, so the text is
        // withheld and not shown undecoded.
        const auto r = extract(crlf("Content-Type: text/plain\nContent-Transfer-Encoding: x-uue\n\nxxx"));
        EXPECT_TRUE(r.text.isNull());
        EXPECT_TRUE(logged(u"Content cannot be handled because of missing transfer-encoding"_s));
    }
    {
        // A base64 attachment with bare-LF line ends is refused by the decoder.
        const auto r =
            extract(QByteArray("Content-Type: application/pdf\r\nContent-Disposition: attachment\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\nQUJD\nREVG\r\n"));
        // The attachment is left out altogether; no entry with partial or empty data takes its
        // place.
        EXPECT_TRUE(r.attachments.isEmpty());
        EXPECT_TRUE(logged(u"Failed to create NSData from base-64 data"_s));
    }
}

TEST(Extraction, AlternativeTakesTheLastProductivePart) {
    // The parts of an alternative are the same content in rising order of preference, so the last
    // one that yields something is taken and the others leave no text behind. The second message
    // has the parts in reverse order, which shows that position decides and not the type.
    const auto html =
        extract(crlf("Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/plain\n"
                     "\ntext\n--a\nContent-Type: text/html\n\n<b>html</b>\n--a--\n"));
    EXPECT_TRUE(html.text.isNull());
    EXPECT_EQ(html.html, u"<b>html</b>\r\n"_s);
    const auto text =
        extract(crlf("Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/html\n"
                     "\n<b>html</b>\n--a\nContent-Type: text/plain\n\ntext\n--a--\n"));
    EXPECT_EQ(text.text, u"text\r\n"_s);
    EXPECT_TRUE(text.html.isNull());
}

TEST(Extraction, MixedGathersTextsAndAttachments) {
    // The two texts are joined in their order although an image stands between them, and the image
    // goes to the list of attachments.
    const auto r =
        extract(crlf("Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\none\n"
                     "--m\nContent-Type: image/png\nContent-Disposition: attachment; filename=a.png\n"
                     "Content-Transfer-Encoding: base64\n\niVBORw==\n--m\nContent-Type: text/plain\n\ntwo\n"
                     "--m--\n"));
    EXPECT_EQ(r.text, u"one\r\ntwo\r\n"_s);
    ASSERT_EQ(r.attachments.size(), 1);
    EXPECT_EQ(r.attachments[0].fileName, u"a.png"_s);
    EXPECT_FALSE(r.attachments[0].isInline);
    // The value is 0 for an ordinary attachment and 2 for the related image in the test further
    // down.
    EXPECT_EQ(r.attachments[0].inlineDispositionType, 0);
    // The eight Base64 characters decode to four bytes: 89 and the letters PNG.
    EXPECT_EQ(r.attachments[0].data, QByteArray("\x89PNG"));

    // When HTML follows plain text, the text gathered so far is converted to HTML and put in
    // front, so the result is one HTML body and no separate text. The "<" in the text has to be
    // escaped on the way.
    const auto textThenHtml =
        extract(crlf("Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: "
                     "text/plain\n\na<b\n--m\nContent-Type: text/html\n\n<i>h</i>\n--m--\n"));
    EXPECT_TRUE(textThenHtml.text.isNull());
    EXPECT_EQ(textThenHtml.html, RFC822Parser::htmlFromPlainText(u"a<b\r\n"_s) + u"<i>h</i>\r\n"_s);
}

TEST(Extraction, RelatedImageWithContentIdIsInlineAndNamedFromIt) {
    // The image has no Content-Disposition: its place in a related multipart and its Content-ID
    // make it inline. The part of the identifier before the @ sign becomes its name, ahead of the
    // name in the Content-Type.
    const auto r =
        extract(crlf("Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
                     "<img src=\"cid:logo@x\">\n--r\nContent-Type: image/jpeg; name=other.jpg\n"
                     "Content-ID: <logo@x>\nContent-Transfer-Encoding: base64\n\n/9j/\n--r--\n"));
    EXPECT_FALSE(r.html.isEmpty());
    ASSERT_EQ(r.attachments.size(), 1);
    EXPECT_TRUE(r.attachments[0].isInline);
    EXPECT_EQ(r.attachments[0].inlineDispositionType, 2);
    EXPECT_EQ(r.attachments[0].fileName, u"logo"_s);
    EXPECT_EQ(r.attachments[0].contentId, u"logo@x"_s);
}

TEST(Extraction, UnknownMultipartSubtypesAreReadAsMixed) {
    // multipart/report has no handling of its own that shows here: its text is gathered and its
    // second part becomes an attachment, as in a mixed message. That part has no name, so it gets
    // a general one with an extension.
    const auto r =
        extract(crlf("Content-Type: multipart/report; report-type=delivery-status; boundary=r\n\n--r\n"
                     "Content-Type: text/plain\n\nNot delivered.\n--r\nContent-Type: "
                     "message/delivery-status\nContent-Disposition: attachment\n\nStatus: 5.0.0\n--r--\n"));
    EXPECT_EQ(r.text, u"Not delivered.\r\n"_s);
    ASSERT_EQ(r.attachments.size(), 1);
    EXPECT_EQ(r.attachments[0].fileName, u"Document.txt"_s);
}

TEST(Extraction, AttachmentNames) {
    struct Case {
        const char* part;
        QString fileName;
        bool isInline;
    };
    // An attached message is named after its own subject, or "No subject", and gets ".eml" unless
    // the name already ends so in either case: "mail.txt" becomes "mail.txt.eml" and "kept.EML"
    // stays. The name in the Content-Type serves when the disposition has none. An inline
    // disposition makes the image inline but not the calendar.
    const Case cases[] = {
        {"Content-Type: message/rfc822\nContent-Disposition: attachment\n\nSubject: Inner\n\nx\n",
         u"Inner.eml"_s, false},
        {"Content-Type: message/rfc822\nContent-Disposition: attachment\n\nTo: a@b\n\nx\n",
         u"No subject.eml"_s, false},
        {"Content-Type: message/rfc822\nContent-Disposition: attachment; filename=mail.txt\n\n\nx\n",
         u"mail.txt.eml"_s, false},
        {"Content-Type: message/rfc822\nContent-Disposition: attachment; filename=kept.EML\n\n\nx\n",
         u"kept.EML"_s, false},
        {"Content-Type: text/calendar; method=REQUEST\nContent-Disposition: inline\n\nBEGIN:VCALENDAR\n",
         u"Mail Attachment.ics"_s, false},
        {"Content-Type: application/pdf; name=fromtype.pdf\nContent-Disposition: attachment\n\n%PDF\n",
         u"fromtype.pdf"_s, false},
        {"Content-Type: image/gif\nContent-Disposition: inline; filename=i.gif\n\nGIF8\n", u"i.gif"_s, true},
    };
    for (const auto& c : cases) {
        const auto r = extract(crlf(c.part));
        ASSERT_EQ(r.attachments.size(), 1) << c.part;
        EXPECT_EQ(r.attachments[0].fileName, c.fileName) << c.part;
        EXPECT_EQ(r.attachments[0].isInline, c.isInline) << c.part;
    }
}

TEST(Extraction, NestingDeeperThanTheLimitGivesNothing) {
    // Five levels more than allowed, so the text lies clearly beyond the limit.
    const int levels = RFC822Parser::kMaximumNestingDepth + 5;
    // Each level has a boundary with its own number, and the closing lines are written from the
    // innermost level outwards. The message is therefore well formed, and its depth is the one
    // reason for refusing it.
    QByteArray message;
    for (int i = 0; i < levels; ++i)
        message += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\r\n\r\n--b" +
                   QByteArray::number(i) + "\r\n";
    message += "Content-Type: text/plain\r\n\r\ndeep\r\n";
    for (int i = levels - 1; i >= 0; --i)
        message += "--b" + QByteArray::number(i) + "--\r\n";
    const auto r = extract(message);
    EXPECT_TRUE(r.text.isNull());
    // The log entry tells the refusal from a message that merely has no text.
    EXPECT_TRUE(logged(u"levels deep: its parts are not read"_s));

    // Within the limit the text is found.
    QByteArray shallow =
        "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: multipart/mixed; "
        "boundary=i\r\n\r\n--i\r\nContent-Type: text/plain\r\n\r\nfound\r\n--i--\r\n--o--\r\n";
    EXPECT_EQ(extract(shallow).text, u"found\r\n"_s);
}

TEST(Extraction, HtmlOfAMessage) {
    {
        // The message is a single inline image, so the HTML is made up around it and refers to it
        // by its Content-ID. The quote in the file name is unescaped when the header is read and
        // escaped again for the alt attribute.
        RFC822Parser parser(crlf("Content-Type: image/png\nContent-ID: <i1@x>\nContent-Disposition: inline; "
                                 "filename=\"a\\\"b.png\"\nContent-Transfer-Encoding: base64\n\niVBORw==\n"));
        QString html;
        QList<MimeAttachment> attachments;
        parser.extractHtml(&html, &attachments);
        EXPECT_EQ(html, u"<html><body><img alt=\"a&quot;b.png\" src=\"cid:i1@x\"></body></html>"_s);
    }
    {
        RFC822Parser parser(
            crlf("Content-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n\n"
                 "%PDF\n"));
        QString html;
        QList<MimeAttachment> attachments;
        parser.extractHtml(&html, &attachments);
        // With nothing to show, the result is an empty page and not null; the file is still
        // reported as an attachment.
        EXPECT_EQ(html, u"<html><body></body></html>"_s);
        EXPECT_EQ(attachments.size(), 1);
    }
    {
        RFC822Parser parser(crlf("\nline\n"));
        QString html;
        // A caller that has no use for attachments may pass null for the list. The plain text goes
        // through the same conversion as htmlFromPlainText.
        parser.extractHtml(&html, nullptr);
        EXPECT_EQ(html, RFC822Parser::htmlFromPlainText(u"line\r\n"_s));
    }
}

TEST(Extraction, PlainTextAsHtml) {
    // Without further arguments the text is wrapped in a charset declaration and a block whose
    // direction follows its content.
    EXPECT_EQ(RFC822Parser::htmlFromPlainText(u"a\r\nb<"_s),
              u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<div dir=\"auto\">\n"
              u"a<br>\nb&lt;</div>\n"_s);
    // CR LF, a lone LF and a lone CR each make one line break, so the four characters at the start
    // of the blank stretch give three. The tab and the accented letter stay, while the control
    // characters 01, 7F and 85 are removed. The last two arguments replace the default wrapping.
    EXPECT_EQ(RFC822Parser::htmlFromPlainText(u"\"&'<>\r\n\n\r\t\u0001\u007F\u0085\u00E9"_s, "[", "]"),
              u"[&quot;&amp;&#39;&lt;&gt;<br>\n<br>\n<br>\n\t\u00E9]"_s);
}

} // namespace message_parser_test
