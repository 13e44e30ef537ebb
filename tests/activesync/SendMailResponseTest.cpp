// The SendMail and ValidateCert replies, written as readable XML, encoded by libwbxml2 and read back.
#include "activesync/commands/SendMailResponse.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/commands/ValidateCertResponse.h"
#include "activesync/exceptions/ASExceptions.h"

#include <gtest/gtest.h>

namespace send_mail_response_test {

namespace {

using namespace Qt::StringLiterals;

// Failures are recorded without stopping, because the function has to return a value. An empty
// buffer then reaches the parser, which answers it with ParserException as the first pass of the
// cut loops shows.
QByteArray reply(const QString& path) {
    const QString xml = testsupport::readFixture(u"activesync/"_s + path);
    EXPECT_FALSE(xml.isEmpty()) << path.toStdString();
    const auto wbxml = testsupport::xmlToWbxml(xml);
    EXPECT_TRUE(wbxml) << path.toStdString();
    return wbxml.value_or(QByteArray());
}

} // namespace

TEST(SendMailReply, StatusUnderEachRoot) {
    // The third case has no status and reads as 0, so 0 means that none was sent.
    const std::pair<QString, qint64> cases[] = {
        {u"sendmail/reply-smartreply-status.xml"_s, 120},
        {u"sendmail/reply-smartforward-status.xml"_s, 120},
        {u"sendmail/reply-sendmail-without-status.xml"_s, 0},
    };
    for (const auto& [fixture, status] : cases) {
        // A new response for each fixture keeps a status read earlier from standing in for a
        // missing one.
        SendMailResponse response(reply(fixture));
        response.parse();
        EXPECT_EQ(response.status(), status) << fixture.toStdString();
    }
}

TEST(SendMailReply, WrongRootOrCutReplyEndsInParserException) {
    SendMailResponse response(reply(u"sendmail/reply-wrong-root.xml"_s));
    EXPECT_THROW(response.parse(), ParserException);
    // An empty buffer throws the same exception, so the log line is what proves that the root was
    // refused. The three accepted roots are neighbours on one code page: 21 * 64 + 5 = 1349, then
    // 1350 and 1351.
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Parser - expected 1349 or 1350 or 1351, read 5 instead"_s)
                  .size(),
              1u);

    const QByteArray full = reply(u"sendmail/reply-smartreply-status.xml"_s);
    // The loop stops one byte short of the full reply, which parses. Even a reply missing just its
    // last byte has to fail.
    for (qsizetype length = 0; length < full.size(); ++length)
        EXPECT_THROW(SendMailResponse(full.left(length)).parse(), ParserException) << length;
}

TEST(ValidateCertReply, CertificatesWithTheirStatusesInReplyOrder) {
    ValidateCertResponse response(reply(u"validatecert/reply-two-certificates.xml"_s));
    response.parse();
    EXPECT_EQ(response.status(), 1);
    // The empty certificate is counted too, so positions in this list match those in the reply.
    ASSERT_EQ(response.certificates().size(), 3);
    // Statuses form a list under each certificate, apart from the status of the whole response.
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(response.certificates()[0]->statuses().size(), 1);
    EXPECT_EQ(response.certificates()[0]->statuses()[0]->status(), 1);
    ASSERT_EQ(response.certificates()[1]->statuses().size(), 1);
    EXPECT_EQ(response.certificates()[1]->statuses()[0]->status(), 17);
    // An empty Certificate element.
    EXPECT_TRUE(response.certificates()[2]->statuses().isEmpty());
}

TEST(ValidateCertReply, WrongRootOrCutReplyEndsInParserException) {
    // A SmartReply reply serves as the wrong root. Its number 1351 is one that SendMailResponse
    // accepts, while this parser wants 11 * 64 + 5 = 709.
    ValidateCertResponse response(reply(u"sendmail/reply-smartreply-status.xml"_s));
    EXPECT_THROW(response.parse(), ParserException);
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Parser - expected 709, read 1351"_s).size(), 1u);

    const QByteArray full = reply(u"validatecert/reply-two-certificates.xml"_s);
    for (qsizetype length = 0; length < full.size(); ++length)
        EXPECT_THROW(ValidateCertResponse(full.left(length)).parse(), ParserException) << length;
}

} // namespace send_mail_response_test
