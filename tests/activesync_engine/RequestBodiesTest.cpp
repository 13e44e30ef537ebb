// The bodies and command strings of the asynchronous request classes, decoded by libwbxml2.
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/exceptions/ASExceptions.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace request_bodies_test {

using namespace Qt::StringLiterals;

namespace {

// A request without a body and a body that cannot be read give two different markers, so a failed
// check that prints the text shows which of the two happened. Neither marker holds an element, so
// a check that an element is contained fails on both.
QString decoded(const std::optional<QByteArray>& body) {
    return body ? testsupport::wbxmlToXml(*body).value_or(u"<undecodable>"_s) : u"<none>"_s;
}

} // namespace

// The protocol moves the same data between two places. At 12.1 the ids go into the command string,
// where the colon of 7:1 becomes %3A, and the body is the bare message. At 14.0 the command string
// is the command alone, and the client id, the flags and the ids go into a ComposeMail document.
TEST(RequestBodies, SendMailCommandStringsAndBodies) {
    AsyncSendMailRequest reply(u"Subject: x\r\n\r\nbody"_s, MESSAGE_TYPE_SMARTREPLY, u"7:1"_s, u"5"_s,
                               QString(), u"c1"_s, QString(), false);
    EXPECT_EQ(reply.commandStringWithProtocolVersion(12.1),
              u"SmartReply&ItemId=7%3A1&CollectionId=5&SaveInSent=T"_s);
    EXPECT_EQ(reply.serializeRequestWithProtocolVersion(12.1), u"Subject: x\r\n\r\nbody"_s.toUtf8());
    EXPECT_EQ(reply.commandStringWithProtocolVersion(14.0), u"SmartReply"_s);
    // Only the start is compared. It fixes the order ClientId, SaveInSentItems, Source and leaves
    // open what follows.
    const QString smart = decoded(reply.serializeRequestWithProtocolVersion(14.0));
    EXPECT_TRUE(
        smart.startsWith(u"<SmartReply xmlns=\"ComposeMail:\"><ClientId>c1</ClientId><SaveInSentItems/>"
                         u"<Source><ItemId>7:1</ItemId><FolderId>5</FolderId></Source>"_s))
        << smart.toStdString();

    // These types stay with the plain command although both ids are given: each becomes SendMail,
    // and no Source reaches the document. A reference to an original mail belongs to the smart
    // types.
    for (qint32 type : {0, MESSAGE_TYPE_REPLY, MESSAGE_TYPE_FORWARD}) {
        AsyncSendMailRequest plain(u"m"_s, type, u"1"_s, u"2"_s, QString(), u"c"_s, QString(), false);
        EXPECT_EQ(plain.commandStringWithProtocolVersion(12.1), u"SendMail&SaveInSent=T"_s);
        EXPECT_EQ(plain.commandStringWithProtocolVersion(14.0), u"SendMail"_s);
        EXPECT_FALSE(decoded(plain.serializeRequestWithProtocolVersion(14.1)).contains(u"Source"_s));
    }
    // An empty search id: LongId in the URL (present) but ItemId and FolderId in the body (empty).
    auto search = AsyncSendMailRequest::createWithSearchLongId(u"m"_s, MESSAGE_TYPE_SMARTFORWARD, u""_s,
                                                               u"c"_s, QString(), true);
    EXPECT_EQ(search->commandStringWithProtocolVersion(12.1), u"SmartForward&LongId=&SaveInSent=T"_s);
    const QString forward = decoded(search->serializeRequestWithProtocolVersion(14.0));
    EXPECT_TRUE(forward.contains(u"<Source><ItemId/><FolderId/></Source><ReplaceMime/>"_s))
        << forward.toStdString();
}

// A message in a file: the body is the same bytes as the message in memory would make, the file
// between the WBXML document's bytes before and after its data (at 14.0 and on), or the file alone
// (below); a file that is gone makes no body at all.
TEST(RequestBodies, SendMailFromAFileIsTheSameBodyAroundTheFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"message.eml"_s);
    // Long enough for a length of three bytes in the document.
    const QString mime = u"Subject: Gr\u00fc\u00dfe\r\n\r\n"_s + QString(40000, u'x') + u"\r\n"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text has 40,020 characters but 40,022 bytes, because its two non-ASCII letters take two
    // bytes each in UTF-8; a length counted in characters would be wrong by two. WBXML lengths
    // carry seven bits a byte, so two bytes end at 16,383 and this one needs a third.
    file.write(mime.toUtf8());
    // Closing writes out what QFile still buffers, so the requests below find the file at its full
    // size.
    file.close();
    struct Case {
        qint32 type;
        QString templateId;
        bool replaceMime;
    };
    // The cases vary what the document carries beside the message: the command, a template id and
    // the ReplaceMime flag.
    for (const Case& c : {Case{0, QString(), false}, Case{MESSAGE_TYPE_SMARTFORWARD, u"t-1"_s, true},
                          Case{MESSAGE_TYPE_SMARTREPLY, QString(), false}}) {
        SCOPED_TRACE(c.type);
        AsyncSendMailRequest inMemory(mime, c.type, u"7:1"_s, u"5"_s, QString(), u"c1"_s, c.templateId,
                                      c.replaceMime);
        // Everything but the message equals the request above, so a difference between the two
        // bodies can only come from the way the message is supplied.
        AsyncSendMailRequest fromFile(QString(), c.type, u"7:1"_s, u"5"_s, QString(), u"c1"_s, c.templateId,
                                      c.replaceMime);
        EXPECT_FALSE(inMemory.hasFileBody());
        fromFile.rfc2822FilePath = path;
        ASSERT_TRUE(fromFile.hasFileBody());
        EXPECT_FALSE(fromFile.serializeRequestWithProtocolVersion(14.1)) << "sent from the file only";
        for (const double version : {12.1, 14.1}) {
            const auto body = fromFile.fileBodyWithProtocolVersion(version);
            ASSERT_TRUE(body);
            EXPECT_EQ(body->path, path);
            // Prefix, file and suffix in this order must give the in-memory body byte for byte,
            // including the length that stands before the data and has to be known before the file
            // is sent.
            EXPECT_EQ(body->prefix + mime.toUtf8() + body->suffix,
                      *inMemory.serializeRequestWithProtocolVersion(version));
            // At 12.1 there is no document around the message, so both parts are empty; at 14.1 at
            // least one of them has content.
            EXPECT_EQ(body->prefix.isEmpty() && body->suffix.isEmpty(), version < 14.0);
        }
    }
    AsyncSendMailRequest gone(QString(), 0, QString(), QString(), QString(), u"c1"_s, QString(), false);
    gone.rfc2822FilePath = folder.filePath(u"missing.eml"_s);
    EXPECT_FALSE(gone.fileBodyWithProtocolVersion(14.1));
    // The missing file is noticed at 12.1 too, where there is nothing to build around it.
    EXPECT_FALSE(gone.fileBodyWithProtocolVersion(12.1));
}

TEST(RequestBodies, SearchesFetchesAndLookups) {
    // A search from index 0 asks the server to rebuild its results, and a truncation size of 0
    // leaves the element out instead of sending a zero.
    AsyncSearchMailRequest mail(u"invoice"_s, u"5"_s, 0, 24, 0, 0, 255, false, {}, {});
    QString body = decoded(mail.serializeRequestWithProtocolVersion(14.1));
    EXPECT_TRUE(body.contains(u"<RebuildResults/>"_s));
    EXPECT_FALSE(body.contains(u"TruncationSize"_s));
    EXPECT_TRUE(body.contains(u"<Preview>255</Preview>"_s)) << body.toStdString();
    // The fields are read when the request is serialised, so one object can be changed and used
    // again. Starting at 25 is the next page after 0 to 24, and Preview, sent at 14.1, is missing
    // at 12.1.
    mail.searchStartIndex = 25;
    mail.truncationSize = 1000;
    body = decoded(mail.serializeRequestWithProtocolVersion(12.1));
    EXPECT_FALSE(body.contains(u"RebuildResults"_s));
    EXPECT_TRUE(body.contains(u"<TruncationSize>1000</TruncationSize>"_s));
    EXPECT_FALSE(body.contains(u"Preview"_s));

    auto certificates =
        AsyncResolveRecipientsRequest::createForCertLookup({u"a@example.test"_s}, 2, 20000, {}, {});
    EXPECT_TRUE(decoded(certificates->serializeRequestWithProtocolVersion(14.1))
                    .contains(u"<MaxCertificates>9999</MaxCertificates>"_s));
    // Values out of range are clamped, not refused: -4 certificates become 0, and a picture size
    // of 200,000 becomes 102,400, which is 100 times 1,024.
    certificates->maxCertificates = -4;
    certificates->maxPictureSize = 200000;
    body = decoded(certificates->serializeRequestWithProtocolVersion(14.1));
    EXPECT_TRUE(body.contains(u"<MaxCertificates>0</MaxCertificates>"_s));
    EXPECT_TRUE(body.contains(u"<Picture><MaxPictures>1</MaxPictures><MaxSize>102400</MaxSize></Picture>"_s))
        << body.toStdString();
    auto freeBusy = AsyncResolveRecipientsRequest::createForFreeBusyLookup(
        {u"a@example.test"_s}, fnd::Date::fromMSecsSinceEpoch(0), fnd::Date::fromMSecsSinceEpoch(3600000), {},
        {});
    // Availability depends on the version: the same request leaves it out at 12.1 and sends it at
    // 14.0. The times are UTC with milliseconds, so 3,600,000 ms after the epoch reads
    // 01:00:00.000Z.
    EXPECT_FALSE(decoded(freeBusy->serializeRequestWithProtocolVersion(12.1)).contains(u"Availability"_s));
    EXPECT_TRUE(
        decoded(freeBusy->serializeRequestWithProtocolVersion(14.0))
            .contains(u"<StartTime>1970-01-01T00:00:00.000Z</StartTime><EndTime>1970-01-01T01:00:00.000Z"_s));

    auto fetch =
        AsyncFetchMailItemRequest::createWithServerId(u"7:1"_s, QString(), 1, false, false, false, {}, {});
    // The long id is set after creation, beside the server id 7:1, and must then appear in the
    // request under the Search namespace.
    fetch->searchLongId = u"RgAAAA"_s;
    body = decoded(fetch->serializeRequestWithProtocolVersion(12.0));
    EXPECT_TRUE(body.contains(u"<LongId xmlns=\"Search:\">RgAAAA</LongId>"_s)) << body.toStdString();
    // MIMESupport 2 at 12.0 and below, and a BodyPreference at every version: a server that sends a
    // body only when a preference asks for one (the real one here does) answers with no body without it.
    const QString bodyPreference =
        u"<BodyPreference xmlns=\"AirSyncBase:\"><Type>1</Type></BodyPreference>"_s;
    for (const double version : {2.5, 12.0, 12.1, 14.1}) {
        const QString options = decoded(fetch->serializeRequestWithProtocolVersion(version));
        // Comparing the result with the version condition checks both directions at once: present
        // at 2.5 and 12.0, absent at 12.1 and 14.1.
        EXPECT_EQ(options.contains(u"<MIMESupport xmlns=\"AirSync:\">2</MIMESupport>"_s), version <= 12.0)
            << version << options.toStdString();
        EXPECT_TRUE(options.contains(bodyPreference)) << version << options.toStdString();
    }
    const auto copy = AsyncFetchMailItemRequest::createAsCopy(*fetch);
    // The raw bytes are compared, so the copy must also take over the long id that was set after
    // creation.
    EXPECT_EQ(copy->serializeRequestWithProtocolVersion(14.1),
              fetch->serializeRequestWithProtocolVersion(14.1));

    // Without a folder id the request throws while it is serialised, so no body exists that would
    // ask to empty an unnamed folder.
    AsyncEmptyFolderContentsRequest missing(QString(), true);
    EXPECT_THROW(missing.serializeRequestWithProtocolVersion(14.1), ParserException);
    AsyncSearchGALRequest gal(u"ali"_s, 0, 9, 1, {}, {});
    EXPECT_TRUE(
        decoded(gal.serializeRequestWithProtocolVersion(14.1)).contains(u"<Range>0-9</Range><Picture/>"_s));
    // The same search asks for pictures at 14.1 only; at 14.0 the element is dropped silently and
    // the rest still goes out.
    EXPECT_FALSE(decoded(gal.serializeRequestWithProtocolVersion(14.0)).contains(u"Picture"_s));
}

// The body type a mail or calendar fetch asks for: the account's format (0 HTML, 1 plain text)
// from 12.0 on; plain text at 2.5, whose body element is plain text whatever the server puts there.
TEST(RequestBodies, FetchesAskForPlainTextAtProtocol25) {
    // Format and type number the same choice differently: from 12.0 on, format 0 becomes type 2
    // and format 1 becomes type 1. At 2.5 both formats become type 1.
    const struct {
        double version;
        qint32 format;
        int type;
    } cases[] = {
        {2.5, 0, 1}, {2.5, 1, 1}, {12.0, 0, 2}, {12.0, 1, 1}, {12.1, 0, 2}, {14.1, 0, 2}, {14.1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " format " + std::to_string(c.format));
        const QString wanted = u"<BodyPreference xmlns=\"AirSyncBase:\"><Type>"_s + QString::number(c.type) +
                               u"</Type></BodyPreference>"_s;
        const auto mail = AsyncFetchMailItemRequest::createWithServerId(u"7:1"_s, u"7"_s, c.format, false,
                                                                        false, false, {}, {});
        const QString mailBody = decoded(mail->serializeRequestWithProtocolVersion(c.version));
        EXPECT_TRUE(mailBody.contains(wanted)) << mailBody.toStdString();
        // The search text stops before the attributes, so a second preference of another type
        // would be counted as well.
        EXPECT_EQ(mailBody.count(u"<BodyPreference"_s), 1);
        AsyncFetchCalendarItemRequest event(u"3:1"_s, u"3"_s, c.format, {}, {});
        const QString eventBody = decoded(event.serializeRequestWithProtocolVersion(c.version));
        EXPECT_TRUE(eventBody.contains(wanted)) << eventBody.toStdString();
    }
}

} // namespace request_bodies_test
