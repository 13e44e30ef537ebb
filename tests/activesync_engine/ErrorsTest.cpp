// The ActiveSync error vocabulary and the reading of reply headers.
#include "LogCapture.h"
#include "TestSupport.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/ResponseHeaders.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <gtest/gtest.h>

namespace errors_test {

using namespace Qt::StringLiterals;
using namespace ErrorEasErrors;

TEST(EasErrorsTest, SharedCodesAndTheirPredicates) {
    const auto parser = ServerNameParser::initWithServerNameString(u"https://new.example.test/eas/"_s);
    ASSERT_TRUE(parser);
    const auto redirect = activeSyncRedirectToServer(parser);
    const auto unexpected =
        activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(1, 7, u"Sync"_s);
    EXPECT_TRUE(isActiveSync451RedirectError(redirect) && isUnexpectedStatusError(redirect));
    EXPECT_TRUE(isActiveSync451RedirectError(unexpected) && isUnexpectedStatusError(unexpected));
    EXPECT_EQ(serverNameParserFromRedirectError(redirect)->urlString(), u"https://new.example.test/eas/"_s);
    EXPECT_EQ(serverNameParserFromRedirectError(redirect)->path(), u"/eas"_s);
    EXPECT_FALSE(serverNameParserFromRedirectError(unexpected));
    EXPECT_EQ(unexpected.localizedDescription(),
              u"Command Sync returned WBXML status 7 while expecting status 1"_s);
    EXPECT_EQ(activeSyncRedirectToServer(nullptr).userInfo().size(), 1);

    EXPECT_TRUE(isActiveSyncProvisionError(activeSyncProvisionError()));
    EXPECT_TRUE(isActiveSyncProvisionError(
        activeSyncCommandNotSupportForVersionErrorWithCommandActiveSyncVersionRequiredActiveSyncVersion(
            u"Find"_s, 14.1, 16.0)));
    EXPECT_TRUE(activeSyncNoNetworkError().userInfo().isEmpty());
    EXPECT_TRUE(isActiveSyncNoNetworkError(activeSyncNoNetworkError()));
    EXPECT_TRUE(isAuthFailedError(activeSyncAuthFailedError()));
    EXPECT_FALSE(isAuthFailedError(fnd::Error(QString::fromUtf16(kActiveSyncErrorDomain), 3)));
    EXPECT_TRUE(isNetworkStackNetworkError(fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain), 1)));

    fnd::Error tls(
        QString::fromUtf16(NetworkRequestErrorDomain), 1,
        {{QString::fromUtf16(fnd::kUnderlyingErrorKey),
          QVariant::fromValue(fnd::Error(QString::fromUtf16(TovrinExpandedNetworkErrorDomain), 1))}});
    EXPECT_TRUE(isUntrustedCertificateError(tls));
    EXPECT_FALSE(isSSLNegotiationFailedError(tls));
    EXPECT_FALSE(
        isUntrustedCertificateError(fnd::Error(QString::fromUtf16(TovrinExpandedNetworkErrorDomain), 1)));
}

TEST(EasErrorsTest, ProvisionStatusesMapAndLog) {
    struct Case {
        qint64 status;
        qint64 code;
    };
    for (const Case c :
         {Case{126, 28}, Case{129, 27}, Case{131, 26}, Case{141, 29}, Case{177, 25}, Case{2, 10}})
        EXPECT_EQ(activeSyncErrorForProvisionStatus(c.status).code(), c.code) << c.status;
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"non-specific WBXML error, code=2"_s).empty());
}

TEST(EasErrorsTest, ServiceUnavailableErrorsReadLikeThrottledReplies) {
    const auto plain =
        activeSyncServiceUnavailableErrorWithHttpResponseHeaders({{u"Retry-After"_s, u"30"_s}});
    EXPECT_TRUE(isActiveSyncServiceUnavailableError(plain));
    EXPECT_FALSE(isActiveSyncServiceUnavailableErrorOfTypeThrottle(plain));
    const auto lower =
        activeSyncServiceUnavailableErrorWithHttpResponseHeaders({{u"x-ms-asthrottle"_s, u"Busy"_s}});
    EXPECT_TRUE(isActiveSyncServiceUnavailableErrorOfTypeThrottle(lower));

    const double now = fnd::Date::now().timeIntervalSince1970();
    const auto future = activeSyncServiceUnavailableErrorWithRecoveryTimeInterval(now + 125);
    EXPECT_TRUE(isActiveSyncServiceUnavailableErrorOfTypeThrottle(future));
    const auto retry = DictionaryResponseHeaders::retryAfterHeaderValue(future.userInfo());
    ASSERT_TRUE(retry);
    EXPECT_NEAR(StringHttpResponse::numberFromHttpRetryAfterHeaderValue(*retry), 125, 2);
    EXPECT_TRUE(future.userInfo().contains(QString::fromUtf16(fnd::kLocalizedRecoverySuggestionErrorKey)));
    const auto past = activeSyncServiceUnavailableErrorWithRecoveryTimeInterval(now - 60);
    EXPECT_FALSE(past.userInfo().contains(QString::fromUtf16(fnd::kLocalizedRecoverySuggestionErrorKey)));
    EXPECT_LT(StringHttpResponse::numberFromHttpRetryAfterHeaderValue(
                  *DictionaryResponseHeaders::retryAfterHeaderValue(past.userInfo())),
              0);
}

TEST(ResponseHeadersTest, RetryAfterAsSecondsOrHttpDate) {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale(u"en_US_POSIX"_s));
    formatter.setTimeZone(fnd::TimeZone::gmt());
    formatter.setDateFormat(u"EEE, dd MMM yyyy HH:mm:ss 'GMT'"_s);
    const QString inNinety = formatter.stringFromDate(fnd::Date::now().addingTimeInterval(90));
    EXPECT_NEAR(StringHttpResponse::numberFromHttpRetryAfterHeaderValue(inNinety), 90, 2)
        << inNinety.toStdString();
    formatter.setDateFormat(u"EEE, dd MMM yyyy HH:mm:ss Z"_s);
    EXPECT_NEAR(StringHttpResponse::numberFromHttpRetryAfterHeaderValue(
                    formatter.stringFromDate(fnd::Date::now().addingTimeInterval(-30))),
                -30, 2);
    EXPECT_DOUBLE_EQ(StringHttpResponse::numberFromHttpRetryAfterHeaderValue(u"120"_s), 120);
    EXPECT_DOUBLE_EQ(StringHttpResponse::numberFromHttpRetryAfterHeaderValue(u"soon"_s), 0);

    EXPECT_TRUE(DictionaryResponseHeaders::hasWbxmlContentTypeHeader(
        {{u"content-type"_s, u"application/vnd.ms-sync.multipart"_s}}));
    EXPECT_FALSE(DictionaryResponseHeaders::hasWbxmlContentTypeHeader({{u"Content-Type"_s, u"text/html"_s}}));
    EXPECT_TRUE(DictionaryResponseHeaders::containsXMSRPHeader({{u"x-ms-rp"_s, u"1"_s}}));
}

TEST(ServerNameParserTest, RedirectHeaders) {
    const auto parser = ServerNameParser::initWith451ResponseHeaders(
        {{u"x-ms-location"_s, u"http://eas2.example.test:8080/Microsoft-Server-ActiveSync"_s}});
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->scheme(), u"http"_s);
    EXPECT_EQ(parser->hostname(), u"eas2.example.test"_s);
    EXPECT_EQ(parser->port(), 8080u);
    EXPECT_EQ(parser->path(), u"/Microsoft-Server-ActiveSync"_s);
    EXPECT_EQ(ServerNameParser::initWithServerNameString(u"mail.example.test"_s)->port(), 443u);
    EXPECT_FALSE(ServerNameParser::initWithServerNameString(u"ftp://x"_s));
    EXPECT_FALSE(ServerNameParser::initWith451ResponseHeaders({{u"Location"_s, u"https://x"_s}}));
}

} // namespace errors_test
