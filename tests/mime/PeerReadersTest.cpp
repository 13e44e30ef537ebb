// Our MIME reader and writer against independent ones: python3's email package both ways, and GMime 3
// and python3 on the real messages of python3's test suite (line ends made CR LF).
//
// Each reader's result is a digest: the decoded subject, the body that our extraction chooses (text
// or HTML) and each attachment's name, media type, inline flag and SHA-256. python3 and GMime apply
// our choice of body and attachments to their own parse trees and their own decoding
// (tests/mime/email_digest.py, tests/peers/gmime).
#include "GMimeReader.h"
#include "TestSupport.h"
#include "mime/RFC822Parser.h"
#include "mime/Rfc822Message.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace peer_readers_test {

namespace {

using namespace Qt::StringLiterals;

// Turns one message into a small comparable record through several independent MIME readers, then
// checks that the records agree field by field. The readers' records come from ourDigest and
// gmimeDigest, which work on bytes in memory, and from pythonDigests, which starts one script
// process for a whole list of files and returns the results in the order of that list. The
// messages must therefore be on disk, written and closed, before pythonDigests runs. The tests
// feed this from three sources: an existing corpus, messages composed by the script, and messages
// written by Rfc822Message. In each test the set returned by differences is compared with an
// expected set, and describe supplies the text for a failure.
struct DigestAttachment {
    QString name;
    QString type;
    bool isInline = false;
    QString sha256;
    // Exempts the attachment from the hash comparison in differences, which looks at this flag on
    // our side only.
    bool isMessage = false;
};

// The body kind is "html", "text" or empty when no body was found. The from and to lists take no
// part in differences; only the writer test looks at them.
struct Digest {
    QString subject;
    QString bodyKind;
    QString body;
    QList<DigestAttachment> attachments;
    QList<QPair<QString, QString>> from; // python3 only
    QList<QPair<QString, QString>> to;   // python3 only
};

QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// HTML wins when the parser gives both bodies. The test is for null, not for empty, so an HTML
// part without content still makes the kind "html" and its text alternative is not used. With
// neither body, kind and body stay null, which compares equal to the empty strings that a missing
// JSON value yields.
Digest ourDigest(const QByteArray& message) {
    RFC822Parser parser(message);
    Digest digest;
    digest.subject = parser.subject();
    QString text;
    QString html;
    QList<MimeAttachment> attachments;
    parser.extractText(&text, &html, &attachments);
    if (!html.isNull()) {
        digest.bodyKind = u"html"_s;
        digest.body = html;
    } else if (!text.isNull()) {
        digest.bodyKind = u"text"_s;
        digest.body = text;
    }
    for (const MimeAttachment& attachment : attachments) {
        // Compared without regard to case because the type is still as the parser gave it; it is
        // lowered only for the digest on the next line.
        const bool isMessage = attachment.mimeType.compare(u"message/rfc822", Qt::CaseInsensitive) == 0;
        // The values are in the order of DigestAttachment's fields, so reordering the struct means
        // changing this line and its two counterparts below. The type is lowered because
        // differences compares case-sensitively: "Image/GIF" against "image/gif" would otherwise
        // count as a difference.
        digest.attachments.append({attachment.fileName, attachment.mimeType.toLower(), attachment.isInline,
                                   sha256(attachment.data), isMessage});
    }
    return digest;
}

// The reader hands over raw attachment bytes, and they are hashed here with the same function as
// ours, so equal bytes give equal digests.
Digest gmimeDigest(const QByteArray& message) {
    const gmimereader::Digest read = gmimereader::read(message);
    Digest digest;
    digest.subject = read.subject;
    digest.bodyKind = read.bodyKind;
    digest.body = read.body;
    for (const auto& attachment : read.attachments)
        digest.attachments.append({attachment.name, attachment.type, attachment.isInline,
                                   sha256(attachment.data), attachment.isMessage});
    return digest;
}

// Expects an array of two-element arrays, the display name first and the address second. A value
// that is no array gives an empty list, and a missing element gives an empty string, so malformed
// input shows up as a failed comparison in the caller rather than as an error here.
QList<QPair<QString, QString>> addressPairs(const QJsonValue& value) {
    QList<QPair<QString, QString>> pairs;
    for (const QJsonValue& pair : value.toArray())
        pairs.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
    return pairs;
}

// python3's digests of the files, in order.
std::vector<Digest> pythonDigests(const QStringList& files) {
    QProcess process;
    // The arguments go to the process as a list, without a shell, so paths with spaces or quotes
    // need no escaping.
    process.start(u"/usr/bin/python3"_s,
                  QStringList{QStringLiteral(VESQUOR_MIME_DIGEST_SCRIPT), u"digest"_s} + files);
    // Waits up to two minutes for the whole list of files. These checks are EXPECT because ASSERT
    // needs a function that returns void; after a failure the function goes on and returns what it
    // could read, so callers must check the size before they index the result.
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::vector<Digest> digests;
    // Output that is not valid JSON parses to a null document, whose array is empty; the loop then
    // adds nothing and the size check below reports it.
    for (const QJsonValue& value : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
        const QJsonObject object = value.toObject();
        Digest digest;
        // A null QString equals an empty one, so a message without a subject and one with an empty
        // subject are not told apart.
        digest.subject = object.value(u"subject").isNull() ? QString() : object.value(u"subject").toString();
        digest.bodyKind = object.value(u"body_kind").toString();
        digest.body = object.value(u"body").toString();
        digest.from = addressPairs(object.value(u"from"));
        digest.to = addressPairs(object.value(u"to"));
        for (const QJsonValue& a : object.value(u"attachments").toArray()) {
            const QJsonObject attachment = a.toObject();
            digest.attachments.append(
                {attachment.value(u"name").toString(), attachment.value(u"type").toString(),
                 attachment.value(u"inline").toBool(), attachment.value(u"sha256").toString(),
                 attachment.value(u"message").toBool()});
        }
        digests.push_back(digest);
    }
    EXPECT_EQ(digests.size(), static_cast<size_t>(files.size()));
    return digests;
}

// The fields in which two digests differ ("subject", "body", "attachments", "attachment 0 name", ...).
// The bytes of message/rfc822 attachments are not compared: the other readers write the inner message
// anew.
std::set<std::string> differences(const Digest& ours, const Digest& theirs) {
    // A set makes the result independent of the order of the checks and lets a test compare it
    // directly with a literal list of names.
    std::set<std::string> fields;
    if (ours.subject != theirs.subject)
        fields.insert("subject");
    // Bodies are compared only when their kinds match, as an HTML body and a text body would
    // differ anyway. A reader that picks the other kind is thus listed as "body kind" alone, never
    // together with "body".
    if (ours.bodyKind != theirs.bodyKind)
        fields.insert("body kind");
    else if (ours.body != theirs.body)
        fields.insert("body");
    // With unequal counts the indexes no longer pair up, so the single word "attachments" stands
    // for all of it. Differences in subject and body found before this are kept, as in the GMime
    // entry for msg_15.txt.
    if (ours.attachments.size() != theirs.attachments.size()) {
        fields.insert("attachments");
        return fields;
    }
    for (qsizetype i = 0; i < ours.attachments.size(); ++i) {
        const auto& a = ours.attachments[i];
        const auto& b = theirs.attachments[i];
        // The index counts from zero: "attachment 1 name" is the second attachment's name. The
        // lists of expected differences depend on this exact spelling.
        const std::string prefix = "attachment " + std::to_string(i) + " ";
        if (a.name != b.name)
            fields.insert(prefix + "name");
        if (a.type != b.type)
            fields.insert(prefix + "type");
        if (a.isInline != b.isInline)
            fields.insert(prefix + "inline");
        if (!a.isMessage && a.sha256 != b.sha256)
            fields.insert(prefix + "data");
    }
    return fields;
}

// Text with line breaks and controls made visible.
std::string visible(const QString& text) {
    // Works on a copy and serves failure messages only; the comparisons use the unchanged strings.
    QString shown = text;
    shown.replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s).replace(u"\t"_s, u"\\t"_s);
    return shown.toStdString();
}

// Prints the subjects and kinds in any case, then an excerpt around the first difference of the
// bodies, then both attachment lists in full, since their lengths may differ.
std::string describe(const Digest& ours, const Digest& theirs) {
    std::string text = "ours: subject=" + visible(ours.subject) + " kind=" + ours.bodyKind.toStdString() +
                       "\ntheirs: subject=" + visible(theirs.subject) +
                       " kind=" + theirs.bodyKind.toStdString();
    if (ours.body != theirs.body) {
        // Ends at the first unequal character, or at the length of the shorter body when that one
        // is the beginning of the other.
        qsizetype at = 0;
        while (at < ours.body.size() && at < theirs.body.size() && ours.body[at] == theirs.body[at])
            ++at;
        // Starts the excerpt up to 40 characters before the difference: at 120 it begins at 80 and
        // shows characters 80 to 179, and at 10 it begins at 0. The start is never past the end of
        // either body.
        const qsizetype from = qMax<qsizetype>(0, at - 40);
        text += "\nbodies differ at " + std::to_string(at) + " of " + std::to_string(ours.body.size()) + "/" +
                std::to_string(theirs.body.size()) + "\n  ours:   " + visible(ours.body.mid(from, 100)) +
                "\n  theirs: " + visible(theirs.body.mid(from, 100));
    }
    for (const auto& a : ours.attachments)
        text += "\nours: " + visible(a.name) + " " + a.type.toStdString() + " " + std::to_string(a.isInline) +
                " " + a.sha256.left(8).toStdString();
    for (const auto& a : theirs.attachments)
        text += "\ntheirs: " + visible(a.name) + " " + a.type.toStdString() + " " +
                std::to_string(a.isInline) + " " + a.sha256.left(8).toStdString();
    return text;
}

// Reduces existing CR LF pairs to LF first, so that the second step does not double their CR:
// "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n". A CR that stands alone is left as it is.
QByteArray withCrLf(QByteArray data) {
    data.replace("\r\n", "\n");
    data.replace("\n", "\r\n");
    return data;
}

} // namespace

// ---- The real messages of python3's test suite ----

// Where our reading differs from python3's or GMime's, and why. Every difference not listed here, and
// every listed one that no longer occurs, fails the test.
struct KnownDifference {
    // The names that differences must return for our digest against python3's, no more and no
    // fewer. An empty set demands full agreement.
    std::set<std::string> python;
    // The same for our digest against GMime's, judged separately, since the two readers often part
    // from us in different fields.
    std::set<std::string> gmime;
    // For the reader of the table; the test neither checks nor prints it.
    const char* reason;
};

// Runs all three readers over the same CR LF bytes. The lists names, files, messages and python
// run in parallel: index i means the same message in each, so no step may skip or reorder an
// entry.
TEST(PeerReaders, CorpusAgreesWithPythonAndGMime) {
    const char* const digest = "multipart/digest: RFC 2046 makes its parts without Content-Type "
                               "message/rfc822. We read such a part as "
                               "text/plain and show the digest's messages as text; python3 and GMime take "
                               "them as messages without a "
                               "disposition, which nobody shows.";
    // Keyed by the bare file name, as entryList returns it. In each entry python3's set comes
    // first and GMime's second.
    const std::map<QString, KnownDifference> known = {
        {u"msg_02.txt"_s, {{"body"}, {"body"}, digest}},
        {u"msg_30.txt"_s, {{"body"}, {"body kind"}, digest}},
        {u"msg_34.txt"_s, {{"body"}, {"body"}, digest}},
        {u"msg_12.txt"_s,
         {{"body"},
          {"body"},
          "A part whose header block runs up to the closing delimiter (no blank line) has an empty body "
          "here. "
          "The other readers' part text lacks the CR LF that begins the next delimiter, and their digest "
          "adds "
          "it back to every part, which gives this part one line break that we do not have."}},
        {u"msg_14.txt"_s,
         {{"body kind"},
          {},
          "Content-Type: text (no subtype) is a type we take as written and do not show; python3 falls back "
          "to "
          "text/plain, GMime reads it as we do."}},
        {u"msg_15.txt"_s,
         {{"body"},
          {"body", "attachments"},
          "quoted-printable: we drop the space before a line break (RFC 2045 6.7), python3 keeps it. The "
          "inner "
          "multipart uses its parent's boundary: we read its parts as the outer multipart's (text made HTML "
          "and the HTML), GMime reads the inner alternative (the HTML alone). The gif's content is not "
          "base64: "
          "we refuse it, GMime decodes it leniently."}},
        {u"msg_19.txt"_s,
         {{"body"},
          {"body kind"},
          "No header block: the first (folded) line has no colon and is passed over as a malformed header up "
          "to the blank line, and the rest is the body. python3 takes every line as the body, GMime finds "
          "none."}},
        {u"msg_22.txt"_s,
         {{"attachment 0 inline", "attachment 1 inline"},
          {"attachment 0 inline", "attachment 1 inline"},
          "The Content-IDs hold a domain literal ([134.84.183.138]), which the bracketed reading does not "
          "take: the images get no Content-ID and are not inline."}},
        {u"msg_35.txt"_s,
         {{"body"},
          {},
          "The last line has no colon and no blank line follows the headers: we pass it over as a malformed "
          "header and the body is empty; python3 takes it as the body (GMime finds none either)."}},
        {u"msg_37.txt"_s,
         {{"body kind"},
          {"body kind"},
          "A delimiter line that follows another directly makes a part of just the line \"--ABCDE\": it has "
          "no Content-Type and reads as an empty text/plain part here; the other parts are text/x-one and "
          "text/x-two, which no reader shows."}},
        {u"msg_38.txt"_s,
         {{"body"},
          {"body"},
          "The text holds boundary lines followed by a space. A delimiter line carries nothing between the "
          "boundary and its CR LF for us, so they stay text; python3 and GMime take the space as transport "
          "padding and end parts there."}},
        {u"msg_39.txt"_s,
         {{"attachments"},
          {"attachments"},
          "The parts hold \"XXX\", which is not base64: we refuse it and give no attachments; python3 and "
          "GMime "
          "decode it leniently. Inner multiparts reuse their parents' boundaries, which each reader splits "
          "differently."}},
        {u"msg_43.txt"_s,
         {{"attachment 0 data"},
          {},
          "python3 parses message/delivery-status into header blocks and gives no bytes for it; GMime's "
          "bytes "
          "are ours."}},
    };

    const QDir corpus(QStringLiteral(VESQUOR_PYTHON_EMAIL_CORPUS));
    const QStringList names = corpus.entryList({u"msg_*.txt"_s}, QDir::Files, QDir::Name);
    // Without this a missing corpus directory would give an empty list, the loop below would
    // compare nothing and the test would pass.
    ASSERT_GE(names.size(), 40) << "python3's test messages (libpython3.11-testsuite) are missing";
    // The directory is deleted when this object goes out of scope, so it has to live until
    // pythonDigests has returned.
    QTemporaryDir dir;
    QStringList files;
    std::vector<QByteArray> messages;
    for (const QString& name : names) {
        QFile in(corpus.filePath(name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        messages.push_back(withCrLf(in.readAll()));
        // python3 gets the converted copy, not the corpus file, so that it parses the same bytes
        // as the other two readers. The file object ends with each turn of the loop, which flushes
        // and closes it before the script opens it.
        QFile out(dir.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(messages.back());
        files.append(out.fileName());
    }
    const std::vector<Digest> python = pythonDigests(files);
    // Stops the test here when the script failed, because the loop indexes python by message
    // number.
    ASSERT_EQ(python.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const QString& name = names[static_cast<qsizetype>(i)];
        const Digest ours = ourDigest(messages[i]);
        const Digest gmime = gmimeDigest(messages[i]);
        const auto entry = known.find(name);
        // A file without an entry expects two empty sets, that is, full agreement with both
        // readers.
        const KnownDifference expected = entry != known.end() ? entry->second : KnownDifference{{}, {}, ""};
        // EXPECT lets the loop go on, so one run reports the disagreements of all files.
        EXPECT_EQ(differences(ours, python[i]), expected.python) << name.toStdString() << " (python3)\n"
                                                                 << describe(ours, python[i]);
        EXPECT_EQ(differences(ours, gmime), expected.gmime) << name.toStdString() << " (GMime)\n"
                                                            << describe(ours, gmime);
    }
}

// ---- Messages python3 composes, read by ours ----

TEST(PeerReaders, PythonsMessagesInEveryCharsetAndEncodingReadAlike) {
    // Here the script is the writer: it puts its messages into this directory and prints their
    // names as a JSON array. A second run of the same script, in digest mode, then reads them back
    // for comparison with ours.
    QTemporaryDir dir;
    QProcess process;
    process.start(u"/usr/bin/python3"_s,
                  {QStringLiteral(VESQUOR_MIME_DIGEST_SCRIPT), u"compose"_s, dir.path()});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList files;
    // The printed names lack directory and extension; both are added to get the paths.
    for (const QJsonValue& name : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
        files.append(dir.filePath(name.toString() + u".eml"_s));
    ASSERT_GE(files.size(), 40);
    const std::vector<Digest> python = pythonDigests(files);
    ASSERT_EQ(python.size(), static_cast<size_t>(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile file(files[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray message = file.readAll();
        const Digest ours = ourDigest(message);
        // There are no known differences in this test: the expected set is empty for every
        // message.
        EXPECT_EQ(differences(ours, python[static_cast<size_t>(i)]), std::set<std::string>{})
            << files[i].toStdString() << "\n"
            << describe(ours, python[static_cast<size_t>(i)]);
        // Two readers that both found nothing would agree, so a body is demanded as well. The one
        // message that consists of an attachment alone is exempt.
        if (!files[i].endsWith(u"attachment-only.eml"_s)) {
            EXPECT_FALSE(ours.body.isEmpty()) << files[i].toStdString();
        }
    }
}

// ---- Messages our writer makes, read by python3 and GMime ----

TEST(PeerReaders, OurMessagesReadAlikeByPythonAndGMime) {
    QTemporaryDir dir;
    // Returns the full path. The local file object closes on return, so the data can be read by
    // path straight after the call, by our writer as well as by python3.
    const auto writeFile = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };
    // The eight bytes of the PNG signature, followed by filler that is no real image. The filler
    // runs through the values 0 to 250 repeatedly, so NUL, CR and LF all occur and an encoding
    // that damaged any of them would change the hash.
    QByteArray image("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 5000; ++i)
        image.append(static_cast<char>(i % 251));
    // A repeatable mix of byte values, made from the low eight bits of each result: i = 1 gives
    // 989, stored as 221. The largest product, 99999 * 7919 = 791892081, still fits in a 32-bit
    // int, so the count cannot be raised much beyond 270000 without overflow.
    QByteArray binary;
    for (int i = 0; i < 100000; ++i)
        binary.append(static_cast<char>((i * 7919) >> 3));

    // One message to write, together with the values that the readers must give back.
    struct Written {
        QString subject;
        QString fromName;
        QString toName;
        QString text;
        QString html;
        QList<Rfc822Attachment> attachments;
        // Becomes the message's messageType. The expectations below rest on it: types 1 and 3
        // carry the previous-message header in their body, while 0, 4 and 5 do not.
        unsigned type;
        // Where GMime 3.2 reads our message otherwise:
        // - "subject": GMime joins the text of adjacent base64 encoded-words before decoding them, so
        //   a word that ends in padding cuts a long subject (split into several words) short;
        // - "attachment 1 name": GMime decodes the encoded-words of a header before it reads the
        //   header's parameters, so a double quote in a file name (=22 in its encoded-word) ends
        //   the quoted string early. python3 reads both as written.
        std::set<std::string> gmimeDifferences = {};
    };
    // The name on disk and the name in the message are separate, so the latter can hold quotes and
    // non-ASCII letters without troubling the file system. The writer gets a path and a size, not
    // the bytes, so the file has to stay in place until the message is made.
    const auto attachment = [&](const QString& file, const QByteArray& data, const QString& name,
                                const QString& mimeType, bool isInline, const QString& contentId = {}) {
        Rfc822Attachment a;
        a.filePath = writeFile(file, data);
        a.fileName = name;
        a.mimeType = mimeType;
        a.isInline = isInline;
        a.contentId = contentId;
        a.size = static_cast<quint64>(data.size());
        return a;
    };
    // Some recipient names contain a comma, which would split the address in two if the writer
    // left it bare; the check for exactly one recipient below catches that. In the second case the
    // HTML refers to the image as cid:pic1@vesquor, and the attachment's Content-ID is given to
    // match, without angle brackets.
    const QList<Written> cases = {
        {u"Plain ASCII subject"_s, u"Alice Example"_s, u"Bob"_s, u"Just text.\nSecond line."_s, {}, {}, 0},
        {u"Gr\u00FC\u00DFe aus K\u00F6ln \u2013 \u65E5\u672C\u8A9E\u306E\u4EF6\u540D\u3082\u5165\u308C\u3066"
         u"\u9577\u304F\u3057\u3066\u307F\u307E\u3059\u3002"_s,
         u"J\u00FCrgen M\u00FCller"_s,
         u"\u0417\u043E\u044F, \u0410."_s,
         u"Text \u00E9\u00E8"_s,
         u"<html><body><p>HTML \u00E9\u00E8 <img src=\"cid:pic1@vesquor\"></p></body></html>"_s,
         {attachment(u"pic.png"_s, image, u"bild \u00FC.png"_s, u"image/png"_s, true, u"pic1@vesquor"_s),
          attachment(u"doc.bin"_s, binary, u"\u00DCbersicht \"2024\" final.pdf"_s, u"application/pdf"_s,
                     false)},
         0,
         {"subject", "attachment 1 name"}},
        {u"Re: answer"_s, u"Me"_s, u"You, Inc."_s, u"reply text"_s, u"<p>reply</p>"_s, {}, 1},
        {u"Fwd: forward"_s,
         u"Me"_s,
         u"You"_s,
         u"forward text"_s,
         u"<p>forward</p>"_s,
         {attachment(u"f.txt"_s, "forwarded file\r\n", u"forwarded.txt"_s, u"text/plain"_s, false)},
         3},
        {u"Reply as new"_s, u"Me"_s, u"You"_s, u"new reply"_s, {}, {}, 4},
        {u"Forward as new"_s, u"Me"_s, u"You"_s, u"new forward"_s, {}, {}, 5},
    };
    QStringList files;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Written& c = cases[i];
        // The body takes the HTML first and the plain text second. The third argument is the
        // previous-message header, passed for every type so that the test also shows which types
        // leave it out.
        Rfc822Message message(fnd::Date::now(), c.subject, Address(u"me@example.test"_s, c.fromName),
                              {Address(u"you@example.test"_s, c.toName)}, {}, {},
                              Rfc822Body(c.html, c.text, u"\n-- previous --"_s));
        message.attachments = c.attachments;
        message.messageType = c.type;
        message.replyForwardMessageId = u"17:4"_s;
        fnd::Error error;
        // A failed write ends the test with the error's description; the result is dereferenced
        // only after that check.
        const auto text = message.rfc822MessageAsStringWithImageQuality(0, true, 0, &error);
        ASSERT_TRUE(text) << error.description().toStdString();
        files.append(writeFile(u"written%1.eml"_s.arg(i), text->toUtf8()));
    }
    const std::vector<Digest> python = pythonDigests(files);
    ASSERT_EQ(python.size(), static_cast<size_t>(cases.size()));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Written& c = cases[i];
        const Digest& p = python[static_cast<size_t>(i)];
        QFile file(files[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const Digest ours = ourDigest(bytes);
        EXPECT_EQ(differences(ours, p), std::set<std::string>{}) << describe(ours, p);
        // The set must match exactly, so a difference listed for GMime that stops occurring fails
        // as well.
        EXPECT_EQ(differences(ours, gmimeDigest(bytes)), c.gmimeDifferences)
            << describe(ours, gmimeDigest(bytes));
        // What python3 reads is what we wrote.
        EXPECT_EQ(p.subject, c.subject);
        // Guards the index on the next line, and also shows that the display name was not read as
        // a further address.
        ASSERT_EQ(p.from.size(), 1);
        EXPECT_EQ(p.from[0], qMakePair(c.fromName, u"me@example.test"_s));
        ASSERT_EQ(p.to.size(), 1);
        EXPECT_EQ(p.to[0], qMakePair(c.toName, u"you@example.test"_s));
        const bool headerAdded = c.type == 1 || c.type == 3;
        // Type 1 gives "reply text\n-- previous --", type 3 gives "forward text\n-- previous --\n"
        // with one more line break at the end, and the other types give their text unchanged.
        QString expectedText =
            c.text + (headerAdded ? u"\n-- previous --"_s : QString()) + (c.type == 3 ? u"\n"_s : QString());
        // A message written without HTML must come back as text. Where there is HTML it is the
        // chosen body, so the plain-text alternative is not compared with expectedText.
        if (c.html.isEmpty()) {
            EXPECT_EQ(p.bodyKind, u"text"_s);
            EXPECT_EQ(p.body, expectedText);
        } else {
            EXPECT_EQ(p.bodyKind, u"html"_s);
            // In the HTML body the header ends in a <br>, and types 1 and 3 look alike: the extra
            // line break of type 3 belongs to the plain text alone.
            EXPECT_EQ(p.body, c.html + (headerAdded ? u"\n-- previous --<br>"_s : QString()));
        }
        // The attachments must come back in the order they were given, as they are compared by
        // index.
        ASSERT_EQ(p.attachments.size(), c.attachments.size());
        for (qsizetype k = 0; k < c.attachments.size(); ++k) {
            const auto& a = c.attachments[k];
            // Hashes the source file again, so the check covers the whole way from disk through
            // encoding and decoding. The forwarded text file ends in CR LF, which must survive
            // unchanged too.
            QFile data(a.filePath);
            ASSERT_TRUE(data.open(QIODevice::ReadOnly));
            EXPECT_EQ(p.attachments[k].name, a.fileName);
            EXPECT_EQ(p.attachments[k].type, a.mimeType);
            EXPECT_EQ(p.attachments[k].isInline, a.isInline);
            EXPECT_EQ(p.attachments[k].sha256, sha256(data.readAll()));
        }
    }
}

} // namespace peer_readers_test
