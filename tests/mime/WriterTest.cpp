// The message writer: header section, body trees, attachment parts, unsafe values and S/MIME
// wrapping; what it writes is read back with our own parser.
#include "LogCapture.h"
#include "TestSupport.h"
#include "mime/EmailClassificationsManager.h"
#include "mime/RFC822Parser.h"
#include "mime/Rfc822Message.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace writer_test {

namespace {

using namespace Qt::StringLiterals;

Rfc822Message makeMessage(const QString& text, const QString& html = {}) {
    // The body takes the HTML before the plain text, the reverse of this helper's own order. With
    // the default null HTML the message has no HTML part.
    return Rfc822Message(fnd::Date::fromTimeIntervalSince1970(1700000000), u"Subject line"_s,
                         Address(u"me@example.test"_s, u"Me"_s), {Address(u"you@example.test"_s, u"You"_s)},
                         {}, {}, Rfc822Body(html, text, QString()));
}

// A failed write comes back as a null string, so tests that expect a refusal call the writer
// directly or look at the error. The second argument is true because a message with S/MIME data
// fails with false, as SMimeWrapping shows.
QString write(const Rfc822Message& message, fnd::Error* error = nullptr) {
    fnd::Error ignored;
    return message.rfc822MessageAsStringWithImageQuality(0, true, 0, error ? error : &ignored)
        .value_or(QString());
}

// The header section's lines (unfolded lines kept as they are).
QStringList headerLines(const QString& text) {
    // Cuts at the first blank line. If there is none, indexOf gives -1 and left(-1) keeps the
    // whole text, so the list has at least one element and first() can be called on it.
    return text.left(text.indexOf(u"\r\n\r\n"_s)).split(u"\r\n"_s);
}

Rfc822Attachment fileAttachment(const QString& path, const QString& name, const QString& type,
                                quint64 flags = 0) {
    Rfc822Attachment attachment;
    attachment.fileName = name;
    attachment.mimeType = type;
    attachment.filePath = path;
    // The size is read from disk at this point, so the file has to be written before this is
    // called, as the nested writeFile calls do. A path that does not exist gives 0.
    attachment.size = static_cast<quint64>(QFileInfo(path).size());
    attachment.flags = flags;
    return attachment;
}

// The QFile closes when the function returns, which flushes the bytes, so the path can be read at
// once. The file goes away with the temporary directory, which must therefore outlive any write of
// a message that refers to it.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

// A fake S/MIME engine that wraps its input in a marker.
class FakeSMime : public SMIME {
public:
    // The fail flag affects signing only; encryptMessage succeeds regardless.
    explicit FakeSMime(QString tag, bool fail = false)
        : tag_(std::move(tag))
        , fail_(fail) {}
    fnd::Result<QString> signMessage(const QString& message, const QString& emailAddress, bool addTextHeaders,
                                     int, bool verify, unsigned algorithm) override {
        if (fail_)
            return fnd::Error(u"com.tovrin.SMimeErrorDomain"_s, 7);
        // The two strings are filled in together and the numbers then take the remaining places in
        // order. The message is appended afterwards rather than passed through arg, so percent
        // signs in it are left alone.
        return QString(u"[%1 %2 %3 %4 %5]"_s.arg(tag_, emailAddress)
                           .arg(int(addTextHeaders))
                           .arg(int(verify))
                           .arg(algorithm) +
                       message);
    }
    fnd::Result<QString> encryptMessage(const QString& message, bool addTextHeaders) override {
        return QString(u"[%1 %2]"_s.arg(tag_).arg(int(addTextHeaders)) + message);
    }

private:
    QString tag_;
    bool fail_;
};

} // namespace

TEST(Writer, TextOnlyIsOneTextPartAfterMimeVersion) {
    Rfc822Message message = makeMessage(u"Hello"_s);
    message.importance = 1;
    const QString text = write(message);
    const QStringList headers = headerLines(text);
    EXPECT_TRUE(headers.first().startsWith(u"Date: "_s));
    EXPECT_TRUE(headers.contains(u"Subject: Subject line"_s));
    EXPECT_TRUE(headers.contains(u"Priority: normal"_s));
    EXPECT_TRUE(headers.contains(u"X-Priority: normal"_s));
    EXPECT_TRUE(headers.contains(u"From: Me <me@example.test>"_s));
    EXPECT_TRUE(headers.contains(u"To: You <you@example.test>"_s));
    // The empty line ends the part's headers, and the base64 then starts with a line break of its
    // own, which is why three CR LF pairs come before "SGVsbG8=" ("Hello").
    EXPECT_TRUE(text.contains(u"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                              u"Content-Transfer-Encoding: base64\r\n\r\n\r\nSGVsbG8=\r\n"_s));
    // The day must have two digits and the zone must be a numeric offset such as +0000, not a zone
    // name.
    static const QRegularExpression date(
        u"^Date: [A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"_s);
    EXPECT_TRUE(date.match(headers.first()).hasMatch()) << headers.first().toStdString();

    RFC822Parser parser(text);
    QString body;
    parser.extractText(&body, nullptr, nullptr);
    EXPECT_EQ(body, u"Hello"_s);
}

TEST(Writer, PriorityHeaders) {
    // 0 and 2 map to the two ends of the scale. 7 lies outside it and falls back to "normal" in
    // both headers, the same result importance 1 gives in the test above. Without an importance
    // neither header is written.
    const std::tuple<std::optional<qint64>, QString, QString> cases[] = {{0, u"non-urgent"_s, u"5"_s},
                                                                         {2, u"urgent"_s, u"1"_s},
                                                                         {7, u"normal"_s, u"normal"_s},
                                                                         {std::nullopt, {}, {}}};
    for (const auto& [importance, priority, xPriority] : cases) {
        Rfc822Message message = makeMessage(u"x"_s);
        message.importance = importance;
        const QStringList headers = headerLines(write(message));
        // The list is searched for whole lines, so "X-Priority: normal" cannot pass for "Priority:
        // normal".
        EXPECT_EQ(headers.contains(u"Priority: "_s + priority), !priority.isEmpty());
        EXPECT_EQ(headers.contains(u"X-Priority: "_s + xPriority), !xPriority.isEmpty());
        // For this case the line checks above look only for headers with an empty value. Searching
        // the joined text also rules out a priority header with any other value.
        if (!importance) {
            EXPECT_FALSE(headers.join(u'\n').contains(u"Priority"_s));
        }
    }
}

TEST(Writer, TextAndHtmlMakeAnAlternative) {
    const QString text = write(makeMessage(u"plain"_s, u"<b>rich</b>"_s));
    // Only the start of the boundary is compared. The opening quote is part of the written header,
    // while the parser below returns the boundary without it.
    EXPECT_TRUE(text.contains(u"Content-Type: multipart/alternative;boundary=\"_com.tovrin.email_"_s));
    RFC822Parser parser(text);
    EXPECT_TRUE(parser.contentTypeBoundary().startsWith(u"_com.tovrin.email_"_s));
    QString html;
    parser.extractText(nullptr, &html, nullptr);
    EXPECT_EQ(html, u"<b>rich</b>"_s);
}

TEST(Writer, RepliesAndForwards) {
    // The string is compared with the entire plain text part, not just with its end.
    struct Case {
        unsigned type;
        bool references;
        bool inReplyTo;
        QString textEnd;
    };
    // A smart reply or smart forward appends the previous message's header text to the body, and
    // the forward adds a line feed after it. The plain reply and forward leave that text out. A
    // new message carries neither reference header even though an id is set.
    const Case cases[] = {
        {Rfc822MessageTypeSmartReply, true, true, u"body--header"_s},
        {Rfc822MessageTypeSmartForward, true, false, u"body--header\n"_s},
        {Rfc822MessageTypeReply, true, true, u"body"_s},
        {Rfc822MessageTypeForward, true, false, u"body"_s},
        {Rfc822MessageTypeNew, false, false, u"body"_s},
    };
    for (const auto& c : cases) {
        Rfc822Message message = makeMessage(u"body"_s, u"<p>body</p>"_s);
        message.body.previousMessageHeaderText = u"--header"_s;
        message.messageType = c.type;
        message.replyForwardMessageId = u"42:7"_s;
        const QString written = write(message);
        const QStringList headers = headerLines(written);
        EXPECT_EQ(headers.contains(u"References: 42:7"_s), c.references) << c.type;
        EXPECT_EQ(headers.contains(u"In-Reply-To: 42:7"_s), c.inReplyTo) << c.type;
        if (c.references && c.inReplyTo) {
            EXPECT_LT(headers.indexOf(u"References: 42:7"_s), headers.indexOf(u"In-Reply-To: 42:7"_s));
        }
        RFC822Parser parser(written);
        // With both texts set the message is an alternative, whose part 0 is the plain text and
        // part 1 the HTML.
        const auto plain = parser.subParserWithMime(parser.bodyPart(0));
        QString text;
        plain->extractText(&text, nullptr, nullptr);
        EXPECT_EQ(text, c.textEnd) << c.type;
        const auto rich = parser.subParserWithMime(parser.bodyPart(1));
        QString html;
        rich->extractText(nullptr, &html, nullptr);
        // In HTML both smart types end the same way, with the header text and a line break tag.
        // Comparing the two booleans also checks that the other types do not end like that.
        EXPECT_EQ(html.endsWith(u"--header<br>"_s),
                  c.type == Rfc822MessageTypeSmartReply || c.type == Rfc822MessageTypeSmartForward);
    }
}

TEST(Writer, SubjectAndClassification) {
    Rfc822Message empty = makeMessage(u"x"_s);
    empty.subject = u""_s;
    EXPECT_FALSE(write(empty).contains(u"Subject:"_s));

    Rfc822Message folded = makeMessage(u"x"_s);
    folded.subject.clear();
    // Builds "word0 word1 ..." until it reaches 200 characters. Together with "Subject: " that
    // cannot fit into two lines of 76 (152 characters), so at least two folds are needed.
    for (int i = 0; folded.subject.size() < 200; ++i)
        folded.subject += u"word%1 "_s.arg(i);
    const QString text = write(folded);
    const qsizetype start = text.indexOf(u"Subject: "_s);
    const QString header = text.mid(start, text.indexOf(u"\r\nMIME-Version"_s) - start);
    QString subjectHeader;
    // The cut-out text may hold further headers after the subject. A folded line starts with a
    // space, so the first later line without one ends the subject; the emptiness check lets the
    // "Subject: " line itself through.
    for (const QString& line : header.split(u"\r\n"_s)) {
        if (!subjectHeader.isEmpty() && !line.startsWith(u' '))
            break;
        EXPECT_LE(line.size(), 76);
        subjectHeader += line;
    }
    EXPECT_GT(header.count(u"\r\n "_s), 1);

    // Classification is off without the policy, whatever the message holds.
    Rfc822Message classified = makeMessage(u"x"_s);
    classified.classification = u"VER=2012.3, NS=gov.au, SEC=UNOFFICIAL, ORIGIN=me@example.test"_s;
    EXPECT_FALSE(EmailClassificationsManager::isEmailClassificationEnabled());
    EXPECT_FALSE(write(classified).contains(u"X-Protective-Marking"_s));
}

TEST(Writer, AttachmentsMakeAMixedTreeWithARelatedPictureQuotedNamesAndWrappedBase64) {
    QTemporaryDir dir;
    QByteArray data;
    // 300000 bytes are 5263 full lines of 57 bytes and 9 bytes over, so the base64 ends in a short
    // line of 12 characters.
    for (int i = 0; i < 300000; ++i) // more than one read chunk, not a multiple of 57
        data.append(static_cast<char>(i * 31 + i / 7));
    Rfc822Message message = makeMessage(u"see attached"_s, u"<p>see attached</p>"_s);
    message.attachments.append(fileAttachment(writeFile(dir, u"a.bin"_s, data),
                                              u"r\u00E9sum\u00E9 \"final\".pdf"_s, u"application/pdf"_s));
    Rfc822Attachment inlineImage =
        fileAttachment(writeFile(dir, u"i.png"_s, "\x89PNG"), u"logo.png"_s, u"image/png"_s);
    // The inline flag and the content id go with the HTML body to put the picture into the related
    // part; the other two attachments stay in the mixed one.
    inlineImage.isInline = true;
    inlineImage.contentId = u"logo@example.test"_s;
    message.attachments.append(inlineImage);
    // This name is plain ASCII, so it is written as a quoted string with its backslash and its
    // quote escaped. The first attachment's name has accented letters and is written as an encoded
    // word instead.
    Rfc822Attachment quoted =
        fileAttachment(writeFile(dir, u"q.txt"_s, "q"), u"a\\b\".txt"_s, u"text/plain"_s);
    message.attachments.append(quoted);
    const QString text = write(message);

    // Every line within 78 characters, every line ending in CR LF.
    for (const QString& line : text.split(u"\r\n"_s)) {
        EXPECT_LE(line.size(), 998);
        // After the split at CR LF, any CR or LF still in a line stood alone.
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r'));
        // Lines with a colon, such as headers, and boundary lines are held only to the limit of
        // 998. The rest, mainly base64, must fit into 76.
        if (!line.contains(u':') && !line.startsWith(u"--"_s)) {
            EXPECT_LE(line.size(), 76) << line.left(80).toStdString();
        }
    }
    EXPECT_TRUE(text.contains(u"Content-Type: application/pdf;name=\"=?UTF-8?"_s));
    EXPECT_TRUE(text.contains(u"Content-Disposition: attachment;filename=\"=?UTF-8?"_s));
    EXPECT_TRUE(text.contains(u"Content-Type: text/plain;name=\"a\\\\b\\\".txt\""_s));
    EXPECT_TRUE(text.contains(u"Content-Disposition: attachment;filename=\"a\\\\b\\\".txt\";size=1\r\n"_s));
    // The size parameter counts the file's bytes before encoding: 0x89 and "PNG" make 4.
    EXPECT_TRUE(text.contains(u"Content-Disposition: inline;filename=\"logo.png\";size=4\r\nContent-ID: "
                              u"<logo@example.test>\r\n"_s));

    // The inline picture beside the HTML in a related part, first in the mixed one.
    RFC822Parser parser(text);
    EXPECT_EQ(parser.contentType(), u"multipart/mixed"_s);
    RFC822Parser related(parser.bodyPart(0));
    EXPECT_EQ(related.contentType(), u"multipart/related"_s);
    EXPECT_EQ(RFC822Parser(related.bodyPart(0)).contentType(), u"multipart/alternative"_s);
    EXPECT_EQ(RFC822Parser(related.bodyPart(1)).contentType(), u"image/png"_s);
    QString html;
    QList<MimeAttachment> attachments;
    parser.extractText(nullptr, &html, &attachments);
    EXPECT_EQ(html, u"<p>see attached</p>"_s);
    // The picture was added second but is read first, because the related part comes before the
    // remaining attachments. The checks below index the list, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(attachments.size(), 3);
    EXPECT_TRUE(attachments[0].isInline);
    EXPECT_EQ(attachments[0].contentId, u"logo@example.test"_s);
    EXPECT_EQ(attachments[1].fileName, u"r\u00E9sum\u00E9 \"final\".pdf"_s);
    EXPECT_EQ(attachments[1].data, data);
    EXPECT_EQ(attachments[2].fileName, u"a\\b\".txt"_s);
}

// An attachment's base64 (after the line break that follows the part's blank line) is its bytes'
// standard base64 in lines of exactly 76 characters joined by CR LF, only the last line shorter (padded as
// its length needs), for sizes around a line, a read chunk of the file (258 KiB) and the writer's output
// buffer (256 KiB), in the text made whole and in the text written to a device as it is made.
TEST(Writer, AttachmentBase64IsWholeLinesOfStandardBase64) {
    QTemporaryDir dir;
    // A line of 76 characters encodes 57 bytes, so 56, 57 and 58 lie around one line. 264192 is
    // the read chunk, 258 * 1024: 4634 lines and 54 bytes, so a chunk ends inside a line and its
    // rest must be joined with the next chunk's bytes before encoding.
    const int sizes[] = {1, 2, 3, 56, 57, 58, 114, 264191, 264192, 264193 + 57 * 3, 1024 * 1024 + 1};
    for (const int size : sizes) {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 131 + i / 251);
        Rfc822Message message = makeMessage(u"see attached"_s);
        message.attachments.append(fileAttachment(writeFile(dir, u"a%1.bin"_s.arg(size), data), u"a.bin"_s,
                                                  u"application/octet-stream"_s));
        QByteArray expected;
        const QByteArray encoded = data.toBase64();
        // Each line is preceded by its CR LF instead of being followed by one. 58 bytes encode to
        // 80 characters, which gives a break, 76 characters, another break and the last 4.
        for (qsizetype at = 0; at < encoded.size(); at += 76)
            expected += "\r\n" + encoded.mid(at, 76);
        QBuffer device;
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        fnd::Error error;
        ASSERT_TRUE(message.writeToDevice(device, true, 0, nullptr, &error)) << size;
        for (const QByteArray& text : {write(message).toUtf8(), device.data()}) {
            // The file name first appears in the attachment's own headers, since the text part
            // before it is base64, so the search for the blank line starts in the right part. A
            // failed search passes -1 on until the assertion on end stops the test.
            const qsizetype name = text.indexOf("a.bin");
            const qsizetype start = name < 0 ? -1 : text.indexOf("\r\n\r\n", name);
            // A hyphen is not in the standard base64 alphabet, so CR LF and two hyphens can only
            // be the next boundary. The search and the comparison start after the blank line, at
            // the break that opens the base64.
            const qsizetype end = start < 0 ? -1 : text.indexOf("\r\n--", start + 4);
            ASSERT_GT(end, 0) << size;
            EXPECT_EQ(text.mid(start + 4, end - start - 4), expected) << size;
        }
    }
}

TEST(Writer, TreesForTheAttachmentCases) {
    QTemporaryDir dir;
    const QString ics = writeFile(dir, u"meeting.ics"_s, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    const QString pdf = writeFile(dir, u"a.pdf"_s, "%PDF-1.4");

    // Only attachments: a mixed of those.
    Rfc822Message onlyAttachment = makeMessage(QString());
    // The text is null, so no text part is written: the file is part 0 and there is no part 1.
    onlyAttachment.attachments.append(fileAttachment(pdf, u"a.pdf"_s, u"application/pdf"_s));
    RFC822Parser noText(write(onlyAttachment));
    EXPECT_EQ(noText.contentType(), u"multipart/mixed"_s);
    EXPECT_EQ(RFC822Parser(noText.bodyPart(0)).contentType(), u"application/pdf"_s);
    EXPECT_TRUE(noText.bodyPart(1).isNull());

    // A meeting mail: text, HTML and the calendar part in one alternative, no disposition.
    Rfc822Message meeting = makeMessage(u"invite"_s, u"<p>invite</p>"_s);
    // The flag is what puts this attachment beside the text and the HTML as a third alternative.
    // The type carries a method parameter, which the parser leaves out of contentType() below.
    meeting.attachments.append(fileAttachment(ics, u"meeting.ics"_s, u"text/calendar; method=REQUEST"_s,
                                              kRfc822AttachmentFlagCalendarBodyPart));
    const QString meetingText = write(meeting);
    RFC822Parser alternative(meetingText);
    EXPECT_EQ(alternative.contentType(), u"multipart/alternative"_s);
    EXPECT_EQ(RFC822Parser(alternative.bodyPart(0)).contentType(), u"text/plain"_s);
    EXPECT_EQ(RFC822Parser(alternative.bodyPart(1)).contentType(), u"text/html"_s);
    RFC822Parser calendar(alternative.bodyPart(2));
    EXPECT_EQ(calendar.contentType(), u"text/calendar"_s);
    EXPECT_TRUE(calendar.contentDisposition().isNull());

    // Two attachments, one of them the calendar part: mixed.
    meeting.attachments.append(fileAttachment(pdf, u"a.pdf"_s, u"application/pdf"_s));
    EXPECT_EQ(RFC822Parser(write(meeting)).contentType(), u"multipart/mixed"_s);

    // A picture the HTML shows and nothing else: a related part of the two; without HTML it is an
    // ordinary part of a mixed one.
    Rfc822Message pictured = makeMessage(u"look"_s, u"<img src=\"cid:p@example.test\">"_s);
    Rfc822Attachment picture =
        fileAttachment(writeFile(dir, u"p.png"_s, "\x89PNG"), u"p.png"_s, u"image/png"_s);
    // Inline flag, content id and an HTML body together give the related tree. The same picture is
    // used again below without HTML to show that the first two are not enough.
    picture.isInline = true;
    picture.contentId = u"p@example.test"_s;
    pictured.attachments.append(picture);
    RFC822Parser relatedTree(write(pictured));
    EXPECT_EQ(relatedTree.contentType(), u"multipart/related"_s);
    EXPECT_EQ(RFC822Parser(relatedTree.bodyPart(0)).contentType(), u"multipart/alternative"_s);
    EXPECT_EQ(RFC822Parser(relatedTree.bodyPart(1)).contentType(), u"image/png"_s);
    Rfc822Message plainPictured = makeMessage(u"look"_s);
    plainPictured.attachments.append(picture);
    EXPECT_EQ(RFC822Parser(write(plainPictured)).contentType(), u"multipart/mixed"_s);

    // No text at all: an empty body.
    const QString empty = write(makeMessage(QString()));
    // MIME-Version is then the last header, and the text ends with the blank line after it,
    // without any Content-Type.
    EXPECT_TRUE(empty.endsWith(u"MIME-Version: 1.0\r\n\r\n"_s));
}

TEST(Writer, AnAttachmentThatCannotBeReadFailsTheWrite) {
    Rfc822Message message = makeMessage(u"x"_s);
    // The file does not exist, so the helper records a size of 0. The failure surfaces when the
    // message is written, not when the attachment is added.
    message.attachments.append(
        fileAttachment(u"/nonexistent/file.pdf"_s, u"file.pdf"_s, u"application/pdf"_s));
    fnd::Error error;
    EXPECT_FALSE(message.rfc822MessageAsStringWithImageQuality(0, true, 0, &error));
    EXPECT_EQ(error.domain(), u"com.tovrin.mail.rfc2822message"_s);
    EXPECT_EQ(error.code(), 1);
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"Caught exception writing RFC2822 message file"_s).empty());

    // Without a path at all the part is written with its headers only.
    Rfc822Message pathless = makeMessage(u"x"_s);
    Rfc822Attachment attachment;
    attachment.fileName = u"none.txt"_s;
    attachment.mimeType = u"text/plain"_s;
    pathless.attachments.append(attachment);
    // The helper returns a null string when the write fails, so a text that is not empty shows
    // that it succeeded.
    EXPECT_FALSE(write(pathless).isEmpty());
}

TEST(Writer, ValuesWithLineBreaksFailTheWriteInsteadOfAddingHeaders) {
    // Each entry spoils one value that goes into a header as it stands: the sender's address, a
    // recipient's address, the message id, the classification, an attachment's type and its
    // content id.
    const std::function<void(Rfc822Message&)> injections[] = {
        [](Rfc822Message& m) { m.from.emailAddress = u"me@example.test\r\nBcc: spy@x.org"_s; },
        [](Rfc822Message& m) { m.to.append(Address(u"a@b.c\nX: y"_s, QString())); },
        [](Rfc822Message& m) { m.replyForwardMessageId = u"1\r\nX-Injected: 1"_s; },
        [](Rfc822Message& m) { m.classification = u"SEC=x\r\nX: y"_s; },
        [](Rfc822Message& m) {
            Rfc822Attachment a;
            a.fileName = u"x"_s;
            a.mimeType = u"text/plain\r\nX: y"_s;
            m.attachments.append(a);
        },
        [](Rfc822Message& m) {
            Rfc822Attachment a;
            a.fileName = u"x"_s;
            a.mimeType = u"text/plain"_s;
            // The literal carries its own length, so the null character stays inside the string
            // instead of ending it. It is refused in the same way as a line break.
            a.contentId = u"id\u0000x"_s;
            m.attachments.append(a);
        },
    };
    for (const auto& inject : injections) {
        Rfc822Message message = makeMessage(u"x"_s);
        // The message id is written only for replies and forwards. For a new message the entry
        // that spoils it would have no header to reach.
        message.messageType = Rfc822MessageTypeReply;
        inject(message);
        fnd::Error error;
        EXPECT_FALSE(message.rfc822MessageAsStringWithImageQuality(0, true, 0, &error));
        EXPECT_EQ(error.domain(), u"com.tovrin.mail.rfc2822message"_s);
        // Two of the entries are also malformed addresses, yet they report the unsafe value and
        // not Rfc822MessageErrorInvalidAddress: the line break takes precedence.
        EXPECT_EQ(error.code(), Rfc822MessageErrorUnsafeHeaderValue);
    }
    // Names and subjects with line breaks are encoded instead.
    Rfc822Message named = makeMessage(u"x"_s);
    named.subject = u"Hi\r\nBcc: spy@x.org"_s;
    named.to.append(Address(u"a@b.c"_s, u"Eve\r\nBcc: spy@x.org"_s));
    Rfc822Attachment a;
    a.fileName = u"f\r\nX: y.txt"_s;
    a.mimeType = u"text/plain"_s;
    named.attachments.append(a);
    const QString text = write(named);
    // The injected words may appear in encoded form, but not at the start of a line, where they
    // would be read as a header. The parser gives the subject back with its line break, so nothing
    // was stripped.
    EXPECT_FALSE(text.contains(u"\r\nBcc"_s));
    EXPECT_FALSE(text.contains(u"\r\nX: y"_s));
    EXPECT_EQ(RFC822Parser(text).subject(), u"Hi\r\nBcc: spy@x.org"_s);
}

// One address value is one recipient, or the message is refused: a value a server or a contact card
// hands over holding "> , <" and a second address never becomes two recipients. What is written is
// read back by python3's email package (tests/mime/email_digest.py): exactly the recipients meant,
// with their display names, however those are quoted or encoded.
TEST(Writer, EachAddressValueIsOneRecipientOrTheMessageIsRefused) {
    using Pairs = QList<QPair<QString, QString>>;
    struct Case {
        const char* what;
        QList<Address> to;
        QList<Address> cc;
        QList<Address> bcc;
        std::optional<std::array<Pairs, 3>> read; // To, Cc, Bcc; nothing: refused
    };
    const QString bob = u"bob@example.test"_s;
    // The refused rows hold more than one address, angle brackets, a missing part, a bare space, a
    // double dot or nothing at all. The accepted ones show that commas and brackets are fine in a
    // display name, that a quoted local part may hold a space, and that white space around an
    // address is trimmed.
    const std::vector<Case> cases{
        {"a second address after \">, <\"",
         {Address(u"bob@example.test>, <eve@evil.test"_s, QString())},
         {},
         {},
         std::nullopt},
        {"the same with a display name",
         {Address(u"bob@example.test>, <eve@evil.test"_s, u"Bob"_s)},
         {},
         {},
         std::nullopt},
        {"in Cc",
         {Address(bob, u"Bob"_s)},
         {Address(u"carol@example.test>,<eve@evil.test"_s, QString())},
         {},
         std::nullopt},
        {"in Bcc",
         {Address(bob, u"Bob"_s)},
         {},
         {Address(u"dave@example.test, eve@evil.test"_s, QString())},
         std::nullopt},
        {"angle brackets", {Address(u"<bob@example.test>"_s, QString())}, {}, {}, std::nullopt},
        {"no at sign", {Address(u"bob"_s, QString())}, {}, {}, std::nullopt},
        {"no domain", {Address(u"bob@"_s, QString())}, {}, {}, std::nullopt},
        {"no local part", {Address(u"@example.test"_s, QString())}, {}, {}, std::nullopt},
        {"a space", {Address(u"bob smith@example.test"_s, QString())}, {}, {}, std::nullopt},
        {"two dots", {Address(u"bob..smith@example.test"_s, QString())}, {}, {}, std::nullopt},
        {"empty", {Address(u""_s, u"Nobody"_s)}, {}, {}, std::nullopt},
        {"a display name holding an address and commas",
         {Address(bob, u"Eve <eve@evil.test>, Mallory"_s)},
         {},
         {},
         std::array<Pairs, 3>{Pairs{{u"Eve <eve@evil.test>, Mallory"_s, bob}}, Pairs{}, Pairs{}}},
        {"a display name with quotes and a backslash",
         {Address(bob, u"Bob \"the \\ builder\""_s)},
         {},
         {},
         std::array<Pairs, 3>{Pairs{{u"Bob \"the \\ builder\""_s, bob}}, Pairs{}, Pairs{}}},
        {"an encoded display name with a comma",
         {Address(bob, u"Zo\u00eb, Ops"_s)},
         {},
         {},
         std::array<Pairs, 3>{Pairs{{u"Zo\u00eb, Ops"_s, bob}}, Pairs{}, Pairs{}}},
        {"a quoted local part and an address literal",
         {Address(u"\"john doe\"@example.test"_s, QString()), Address(u"ops@[192.0.2.1]"_s, u"Ops"_s)},
         {},
         {},
         std::array<Pairs, 3>{
             Pairs{{QString(), u"\"john doe\"@example.test"_s}, {u"Ops"_s, u"ops@[192.0.2.1]"_s}}, Pairs{},
             Pairs{}}},
        {"white space around the address, every header",
         {Address(u" bob@example.test "_s, u"Bob"_s), Address(u"ann@example.test"_s, QString())},
         {Address(u"carol@example.test"_s, u"Carol"_s)},
         {Address(u"dave@example.test"_s, u"Dave"_s)},
         std::array<Pairs, 3>{Pairs{{u"Bob"_s, bob}, {QString(), u"ann@example.test"_s}},
                              Pairs{{u"Carol"_s, u"carol@example.test"_s}},
                              Pairs{{u"Dave"_s, u"dave@example.test"_s}}}},
    };
    QTemporaryDir dir;
    QStringList files;
    // Points into cases, which is const and does not change, so the pointers stay valid. An entry
    // is added together with its file, so written[i] belongs to files[i] although the refused
    // cases are missing from both.
    std::vector<const Case*> written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rfc822Message message = makeMessage(u"x"_s);
        // Replaces the recipient that makeMessage puts in, which would otherwise turn up in the
        // digest.
        message.to = c.to;
        message.cc = c.cc;
        message.bcc = c.bcc;
        fnd::Error error;
        const auto text = message.rfc822MessageAsStringWithImageQuality(0, true, 0, &error);
        if (!c.read) {
            // A refusal must also name the right error; if a text was written after all, its
            // headers are printed to show which recipients it holds.
            EXPECT_FALSE(text) << (text ? headerLines(*text).join(u"\n"_s).toStdString() : std::string());
            EXPECT_EQ(error.domain(), u"com.tovrin.mail.rfc2822message"_s);
            EXPECT_EQ(error.code(), Rfc822MessageErrorInvalidAddress);
            EXPECT_EQ(error.localizedDescription(),
                      u"A recipient's address is not one valid e-mail address."_s);
            continue;
        }
        // Has to stop the test, because the text is dereferenced on the next line.
        ASSERT_TRUE(text) << error.description().toStdString();
        files << writeFile(dir, QString::number(files.size()) + u".eml"_s, text->toUtf8());
        written.push_back(&c);
    }
    QProcess python;
    // One run of the script reads all the files, in the order of its arguments, and prints one
    // JSON array with a digest for each.
    python.start(u"/usr/bin/python3"_s,
                 QStringList{QStringLiteral(VESQUOR_MIME_DIGEST_SCRIPT), u"digest"_s} + files);
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Output that is not JSON gives an empty array here, which the size check below then catches
    // before any entry is read.
    const QJsonArray digests = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(digests.size(), qsizetype(written.size()));
    // Turns [[name, address], ...] into pairs. A missing key or a value that is not an array gives
    // an empty list, which equals the expected Pairs{} of a header without recipients.
    const auto pairs = [](const QJsonValue& value) {
        Pairs read;
        for (const QJsonValue& pair : value.toArray())
            read.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        return read;
    };
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i]->what);
        const QJsonObject digest = digests.at(qsizetype(i)).toObject();
        // Only cases with an expected reading were added to written, so the optional holds a value
        // here.
        const auto& expected = *written[i]->read;
        EXPECT_EQ(pairs(digest.value(u"to"_s)), expected[0]);
        EXPECT_EQ(pairs(digest.value(u"cc"_s)), expected[1]);
        // Bcc recipients are part of the written text too, so they are read back like the others.
        EXPECT_EQ(pairs(digest.value(u"bcc"_s)), expected[2]);
    }
}

TEST(Writer, SMimeWrapping) {
    Rfc822Message message = makeMessage(u"secret"_s);
    message.sMimeOperationData = std::make_shared<SMimeOperationData>();
    message.sMimeOperationData->signer = std::make_shared<FakeSMime>(u"sign"_s);
    fnd::Error error;
    // The false second argument makes the write fail as soon as the message carries S/MIME data,
    // with a domain of its own and not the writer's usual one.
    EXPECT_FALSE(message.rfc822MessageAsStringWithImageQuality(0, false, 0, &error));
    EXPECT_EQ(error.domain(), u"com.tovrin.smime.general"_s);
    EXPECT_EQ(error.code(), 0);

    const QString signedText = write(message);
    // The signer's output takes the place of the whole body, including the part's Content-Type,
    // which is handed to the signer as part of its input. The writer adds no MIME-Version of its
    // own in that case.
    EXPECT_FALSE(signedText.contains(u"MIME-Version"_s));
    EXPECT_TRUE(signedText.contains(u"\r\n[sign me@example.test 0 1 0]Content-Type: text/plain"_s));

    message.sMimeOperationData->encrypter = std::make_shared<FakeSMime>(u"enc"_s);
    // The encrypter's marker is the outer one, so signing comes first and its result is what gets
    // encrypted. The flags differ as well: text headers are off for signing and on for encrypting.
    EXPECT_TRUE(write(message).contains(u"\r\n[enc 1][sign me@example.test 0 1 0]Content-Type"_s));
    message.sMimeOperationData->signer.reset();
    EXPECT_TRUE(write(message).contains(u"\r\n[enc 1]Content-Type"_s));

    // The encrypter is still set, but a failed signature ends the write instead of passing the
    // unsigned text on to it. The engine's own code, 7, reaches the caller.
    message.sMimeOperationData->signer = std::make_shared<FakeSMime>(u"sign"_s, true);
    EXPECT_FALSE(message.rfc822MessageAsStringWithImageQuality(0, true, 0, &error));
    EXPECT_EQ(error.code(), 7);
}

TEST(Writer, JpegTranscoding) {
    QTemporaryDir dir;
    // A null input path and a path without a file both return false.
    EXPECT_FALSE(JPEGCompressor::transcodeJpegFileAtPath(QString(), dir.filePath(u"o.jpg"_s), 0.5));
    EXPECT_FALSE(JPEGCompressor::transcodeJpegFileAtPath(dir.filePath(u"missing.jpg"_s),
                                                         dir.filePath(u"o.jpg"_s), 0.5));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString input = dir.filePath(u"in.jpg"_s);
    // The input is saved at quality 100 and transcoded at 0.1, so a smaller file shows that the
    // quality was applied. Loading the result then shows that it is still a readable image.
    ASSERT_TRUE(image.save(input, "JPEG", 100));
    ASSERT_TRUE(JPEGCompressor::transcodeJpegFileAtPath(input, dir.filePath(u"out.jpg"_s), 0.1));
    EXPECT_LT(QFileInfo(dir.filePath(u"out.jpg"_s)).size(), QFileInfo(input).size());
    EXPECT_FALSE(QImage(dir.filePath(u"out.jpg"_s)).isNull());
}

} // namespace writer_test
