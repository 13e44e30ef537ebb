// The .eml reader: a stored .eml file checked, parsed and stored as a message, reported on the main
// thread; the cid: reference test.
#include "MailTestSupport.h"
#include "mail/BodyItem.h"
#include "mail/EMLFileParser.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mime/RFC822Parser.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QFileInfo>
#include <map>

namespace eml_file_parser_tests {

using namespace mailtest;
using namespace Qt::StringLiterals;

namespace {

// Runs the .eml reader on files written to a temporary folder and checks the stored message or the
// reported error. The fixture writes the bytes, starts a parser and waits until the delegate here
// has recorded an outcome, which must arrive once, on the main thread and with the caller's
// context value. Other tests release the parser or the delegate early and drive the parser's queue
// by hand to see what is left behind. The last one tests the search for cid: references without
// any file.
class RecordingDelegate : public EMLFileParserProtocol {
public:
    void emlFileParsingCompletedWithMessageItem(const std::shared_ptr<MessageItem>& m,
                                                const QVariant& c) override {
        message = m;
        context = c;
        onMainThread = fnd::DispatchQueue::isMainThread();
        // Raised last, after the other fields are filled, because the tests wait for calls > 0
        // before reading them. The count also shows a second report.
        ++calls;
    }
    void emlFileParsingFailedWithError(const fnd::Error& e, const QVariant& c) override {
        error = e;
        context = c;
        onMainThread = fnd::DispatchQueue::isMainThread();
        ++calls;
    }
    std::shared_ptr<MessageItem> message;
    std::optional<fnd::Error> error;
    QVariant context;
    bool onMainThread = false;
    int calls = 0;
};

// Lets the test messages be written with plain "\n" while the parser gets the CRLF line ends of
// mail. Text that already has "\r\n" must not go through here, as it would become "\r\r\n".
QByteArray crlf(const char* text) {
    return QByteArray(text).replace("\n", "\r\n");
}

} // namespace

class EmlFileParserTest : public MailTest {
protected:
    // The counter gives each file of a test its own name, m1.eml, m2.eml and so on, so a second
    // message does not overwrite the first.
    QString writeEml(const QByteArray& bytes) {
        const QString path = files_.filePath(u"m%1.eml"_s.arg(++count_));
        EXPECT_TRUE(fnd::FileManager::writeData(path, bytes));
        return path;
    }
    // Runs a parser to its outcome.
    std::shared_ptr<RecordingDelegate> parse(const QString& path, const QString& sha256) {
        auto delegate = std::make_shared<RecordingDelegate>();
        // The parser is held in this scope for the whole wait. Releasing it early cancels the
        // report, as a later test shows, and the wait would then run out.
        const auto parser =
            EMLFileParser::create(path, sha256, account_->accountId(), delegate, QVariant(42));
        parser->beginParsingEMLFile();
        EXPECT_TRUE(testsupport::waitUntil([&] { return delegate->calls > 0; }, 20));
        EXPECT_EQ(delegate->calls, 1);
        EXPECT_TRUE(delegate->onMainThread);
        // The value handed to create must come back unchanged, with a success as well as with an
        // error.
        EXPECT_EQ(delegate->context, QVariant(42));
        return delegate;
    }
    // Removes the folder and its files when the test's fixture object is destroyed.
    QTemporaryDir files_;
    int count_ = 0;
};

TEST_F(EmlFileParserTest, AMessageIsStoredWithItsHeadersBodyAndAttachments) {
    // One HTML part and three others: a picture the HTML refers to, a picture it does not, and an
    // attachment without a name. The headers mix encoded words, a quoted name, bare addresses and
    // a Bcc.
    const QByteArray eml = crlf(
        "From: =?utf-8?Q?J=C3=BCrgen?= <j@x.org>\nTo: \"Ann\" <a@x.org>, b@x.org\nCc: c@x.org\nBcc: "
        "hidden@x.org\n"
        "Reply-To: r@x.org\nSubject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\nDate: Fri, 20 Apr 2001 19:35:02 -0400\n"
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/html; charset=utf-8\n\n"
        "<p>Body <img src=\"cid:used@x\"></p>\n--b\nContent-Type: image/png\nContent-ID: <used@x>\n"
        "Content-Transfer-Encoding: base64\n\niVBORw==\n--b\nContent-Type: image/gif\nContent-ID: "
        "<unused@x>\n"
        "Content-Transfer-Encoding: base64\n\nR0lGOA==\n--b\nContent-Type: application/octet-stream\n"
        "Content-Disposition: attachment\n\nno name\n--b--\n");
    // The hash is taken from the same bytes that are written, so the comparison in the parser
    // succeeds.
    const auto outcome = parse(writeEml(eml), fnd::sha256Hex(eml));
    ASSERT_TRUE(outcome->message) << (outcome->error ? outcome->error->description().toStdString() : "");
    const auto m = outcome->message;
    // The message handed over belongs to the main context, so the receiver can use it directly on
    // the main thread.
    EXPECT_EQ(m->managedObjectContext(), stack_->managedObjectContext());
    EXPECT_EQ(m->exchangeAccount()->accountId(), account_->accountId());
    EXPECT_EQ(m->subject(), u"Gr\u00FC\u00DFe"_s);
    EXPECT_EQ(m->from()->displayName(), u"J\u00FCrgen"_s);
    EXPECT_EQ(m->toRecipients().size(), 2u);
    EXPECT_EQ(m->ccRecipients().size(), 1u);
    // The Bcc header is in the file, but its address is not taken over into the message.
    EXPECT_TRUE(m->bccRecipients().empty());
    EXPECT_EQ(m->replyToRecipients().size(), 1u);
    // 19:35:02 at -0400 is 23:35:02 UTC on the same day, which is 987809702 seconds after 1970.
    // Ignoring the offset would put the date four hours too early.
    EXPECT_EQ(m->dateTimeReceived(), fnd::Date::fromTimeIntervalSince1970(987809702));
    EXPECT_EQ(m->itemBody()->bodyTypeValue(), BodyTypeHtml);
    EXPECT_EQ(m->preview(), u"Body"_s);
    // The message is stored outside any folder, so code that lists messages by folder will not
    // come across it.
    EXPECT_FALSE(m->parentFolder());
    // The nameless attachment is left out; the picture the HTML refers to stays inline, the other
    // one becomes a normal attachment.
    ASSERT_EQ(m->fileAttachments().size(), 2u);
    for (const auto& attachment : m->fileAttachments()) {
        EXPECT_TRUE(attachment->generatedFromEMLFileValue());
        EXPECT_TRUE(attachment->downloadDidCompleteSucessfullyValue());
        // The content id is kept without the angle brackets of its header, which is also the form
        // in which a cid: reference names it.
        EXPECT_EQ(attachment->isInlineValue(), attachment->contentId() == u"used@x"_s)
            << attachment->contentId().toStdString();
    }
}

TEST_F(EmlFileParserTest, APlainTextMessageGetsItsTextAsHtml) {
    const QByteArray eml = crlf("Subject: plain\n\nline one\nline <two>\n");
    // A null hash does not stop the parser; the message is stored all the same.
    const auto outcome = parse(writeEml(eml), QString());
    ASSERT_TRUE(outcome->message);
    // The HTML is made by the same function the parser's result is compared with, so this checks
    // that the text reaches it with its CRLF line ends, not how it is converted.
    EXPECT_EQ(outcome->message->itemBody()->body(),
              RFC822Parser::htmlFromPlainText(u"line one\r\nline <two>\r\n"_s));
    // The preview is built from the text: line breaks become spaces, and <two> stays, as it is not
    // a tag here.
    EXPECT_EQ(outcome->message->preview(), u"line one line <two>"_s);
}

TEST_F(EmlFileParserTest, FailuresAreReportedOnce) {
    const QByteArray eml = crlf("Subject: x\n\nbody\n");
    // A hash of the right length that is not the file's. The message itself is valid, so the
    // comparison alone can cause this error.
    const auto mismatch = parse(writeEml(eml), QString(64, u'0'));
    ASSERT_TRUE(mismatch->error);
    EXPECT_EQ(mismatch->error->domain(), u"com.tovrin.mail.emlfileparser"_s);
    EXPECT_EQ(mismatch->error->code(), 2);
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"sha256 comparison of EML file failed - aborting"_s).empty());

    // The byte E9 followed by a line end is not valid UTF-8. The error comes from another domain
    // than the parser's own, so a caller cannot recognize all failures by that domain.
    const auto latin1 = parse(writeEml("Subject: caf\xE9\r\n\r\nbody\r\n"), QString());
    ASSERT_TRUE(latin1->error);
    EXPECT_NE(latin1->error->domain(), u"com.tovrin.mail.emlfileparser"_s);
    const auto missing = parse(files_.filePath(u"missing.eml"_s), QString());
    ASSERT_TRUE(missing->error);
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Unable to read contents of file at path"_s).empty());

    // No account with that id: the message is still made, without account.
    auto delegate = std::make_shared<RecordingDelegate>();
    const auto parser =
        EMLFileParser::create(writeEml(eml), QString(), u"no-such-account"_s, delegate, QVariant());
    parser->beginParsingEMLFile();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->calls > 0; }, 20));
    ASSERT_TRUE(delegate->message);
    EXPECT_FALSE(delegate->message->exchangeAccount());
}

TEST_F(EmlFileParserTest, AParserReleasedEarlyOrADelegateGoneLeavesNothing) {
    const QByteArray eml = crlf("Subject: released\n\nbody\n");
    const QString path = writeEml(eml);
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto parser = EMLFileParser::create(path, QString(), account_->accountId(), delegate, QVariant());
        // Taken while the parser exists, since the queue is still needed after the parser is
        // released.
        const auto queue = parser->parserDispatchQueue();
        // Hold the queue until the parser is released.
        fnd::DispatchSemaphore gate(0);
        // The parsing is queued behind this waiting block, so it cannot begin before the signal,
        // and by then the parser is gone. Without the gate it might finish first and the test
        // would prove nothing.
        queue->async([&gate] { gate.wait(); });
        parser->beginParsingEMLFile();
        parser.reset();
        gate.signal();
        // Waits for the blocks queued before it, which also ends the use of the gate before it
        // goes out of scope. The main queue is emptied after that, so a report posted there would
        // have arrived.
        queue->sync([] {});
        testsupport::drainMainQueue();
        EXPECT_EQ(delegate->calls, 0);
    }
    const auto countMessages = [&] {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == u"released"_s;
        // A failed count gives -1, which cannot pass for the expected 0.
        return context_->countForFetchRequest(request).valueOr(-1);
    };
    EXPECT_EQ(countMessages(), 0);

    auto delegate = std::make_shared<RecordingDelegate>();
    auto parser = EMLFileParser::create(path, QString(), account_->accountId(), delegate, QVariant());
    // Drops the last reference the test has. The parser must not keep the delegate alive itself,
    // or the message would be delivered and stay.
    delegate.reset();
    parser->beginParsingEMLFile();
    parser->parserDispatchQueue()->sync([] {});
    testsupport::drainMainQueue();
    // Stored by the worker context, deleted again from the main context (unsaved).
    EXPECT_EQ(countMessages(), 0);
    // This count still sees the stored row, because the deletion is pending in the main context.
    // That it is 1 and not 2 also shows that the first, released parser stored nothing.
    EXPECT_EQ(countRows(u"MessageItem"_s), 1);
}

TEST_F(EmlFileParserTest, AttachmentsWithOverLongOrHiddenNamesAreStoredAndReadBack) {
    // A 240-character extension (the stored file is a UUID, which the extension would push past
    // the file system's 255 bytes), and an RFC 2231 name hiding ".exe" behind a right-to-left
    // override.
    const QByteArray longName = "notes." + QByteArray(240, 'x');
    // The long name is joined in between two converted parts. In the second name, %E2%80%AE is the
    // right-to-left override, U+202E, in UTF-8.
    const QByteArray eml =
        crlf("Subject: names\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
             "Content-Type: text/plain\n\nbody\n--b\nContent-Type: application/octet-stream\n"
             "Content-Disposition: attachment; filename=\"") +
        longName +
        crlf("\"\nContent-Transfer-Encoding: base64\n\nbG9uZyBleHRlbnNpb24=\n--b\n"
             "Content-Type: application/octet-stream\n"
             "Content-Disposition: attachment; filename*=UTF-8''report.pdf%E2%80%AEtxt.exe\n"
             "Content-Transfer-Encoding: base64\n\naGlkZGVuIGV4ZQ==\n--b--\n");
    const auto outcome = parse(writeEml(eml), fnd::sha256Hex(eml));
    ASSERT_TRUE(outcome->message) << (outcome->error ? outcome->error->description().toStdString() : "");
    // Keyed by display name, so the order of the attachments does not matter. Looking up a name
    // that is absent adds a null pointer, which is why each one is checked before use.
    std::map<QString, std::shared_ptr<FileAttachment>> byName;
    for (const auto& attachment : outcome->message->fileAttachments())
        byName[attachment->displayName()] = attachment;
    ASSERT_EQ(byName.size(), 2u);

    const auto longOne = byName[QString::fromLatin1(longName)];
    ASSERT_TRUE(longOne);
    EXPECT_TRUE(longOne->downloadDidCompleteSucessfullyValue());
    EXPECT_EQ(longOne->getFileData(), QByteArray("long extension"));
    // Only the UUID is left. With the dot and the extension it would be 36 + 1 + 240 = 277 bytes.
    EXPECT_EQ(QFileInfo(longOne->absoluteFilePath()).fileName().size(), 36);

    // The shown name keeps the override; the stored file's extension is the real one.
    const auto hidden = byName[u"report.pdf\u202Etxt.exe"_s];
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->getFileData(), QByteArray("hidden exe"));
    EXPECT_TRUE(hidden->absoluteFilePath().endsWith(u".exe"_s));
}

TEST_F(EmlFileParserTest, CidReferencesAreMatchedLiterally) {
    // Two references in unusual spelling: capitals and two spaces in the first, a tab and pattern
    // characters in the second.
    const QString html = u"<p>A <IMG  SRC=\"CID:part.1@x\"> and <img\tsrc=\"cid:a\\Eb(c)*+?\"></p>"_s;
    EXPECT_TRUE(EMLFileParser::cidURLExistsForContentId(u"part.1@x"_s, html));
    // The tag, the attribute and "cid:" match in any case, as the line above shows, but the
    // content id must match exactly.
    EXPECT_FALSE(EMLFileParser::cidURLExistsForContentId(u"PART.1@x"_s, html));
    // The start of an id is not enough; the match has to run to the closing quote.
    EXPECT_FALSE(EMLFileParser::cidURLExistsForContentId(u"part"_s, html));
    EXPECT_FALSE(EMLFileParser::cidURLExistsForContentId(u"part.1@y"_s, html));
    // Regular-expression syntax in a Content-ID, "\E" included, is taken literally.
    EXPECT_TRUE(EMLFileParser::cidURLExistsForContentId(u"a\\Eb(c)*+?"_s, html));
    EXPECT_FALSE(EMLFileParser::cidURLExistsForContentId(u"x\\E.*\\Q"_s, html));
    // Read as a pattern, this would match either reference; read literally, it matches none.
    EXPECT_FALSE(EMLFileParser::cidURLExistsForContentId(u".*"_s, html));
    EXPECT_FALSE(
        EMLFileParser::cidURLExistsForContentId(u"part.1@x"_s, u"src=\"cid:part.1@x\""_s)); // no space before
}

} // namespace eml_file_parser_tests
