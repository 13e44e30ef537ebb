/*
 * Sends one Autodiscover query for an email address to one endpoint and records how it ended.
 * start leads to buildNetworkRequest and startRequest, and the reply comes back through
 * onRequestCompletedWithRequest or onRequestFailedWithRequest. Each path ends in one of the
 * completeOperation methods, which store a completion status and the URL, address or error that
 * belongs to it, and then call coreCompleteOperation. A redirect is reported, not followed, so
 * asking the next endpoint is left to the owner of the operation.
 */
#include "activesync/autodiscovery/AutoDiscoverQueryOperation.h"

#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "logging/TvnLog.h"
#include "net/http/HQRequestBounds.h"
#include "platform/xml/XmlDocument.h"

using namespace Qt::StringLiterals;

namespace {

// Puts a code into the autodiscovery error domain; info carries optional details for whoever
// receives the error.
fnd::Error autoDiscoveryError(qint64 code, QVariantMap info = {}) {
    return fnd::Error(QString::fromUtf16(kAutoDiscoveryErrorDomain), code, std::move(info));
}

} // namespace

AutoDiscoverQueryOperation::AutoDiscoverQueryOperation(fnd::Url endpointQueryUrl, QString emailAddress,
                                                       QString username, QString password, QString userAgent,
                                                       bool validateCertificates)
    : endpointQueryUrl_(std::move(endpointQueryUrl))
    , emailAddress_(std::move(emailAddress))
    , username_(std::move(username))
    , password_(std::move(password))
    , userAgent_(std::move(userAgent))
    , validateCertificates_(validateCertificates) {}

// HTTP Basic credentials: user name and password joined by a colon, as UTF-8, then Base64. Names
// "a" and "b" make "a:b" and so "Basic YTpi". The receiver splits at the first colon, so a user
// name must not contain one.
QString AutoDiscoverQueryOperation::authorizationHeaderValueForUserName(const QString& username,
                                                                        const QString& password) {
    const QByteArray pair = (username + u':' + password).toUtf8();
    return u"Basic "_s + QString::fromLatin1(pair.toBase64());
}

// Every element is created in the mobile sync request namespace. The response schema appears only
// as text, telling the server which form of answer is accepted.
QByteArray
AutoDiscoverQueryOperation::buildAutoDiscoverXmlRequestForEmailAddress(const QString& emailAddress) {
    xml::Document document = xml::Document::create();
    xml::Node root = document.createRootElement(u"Autodiscover"_s,
                                                QString::fromUtf16(kAutoDiscoverMobileSyncRequestSchema));
    xml::Node request =
        root.appendElement(u"Request"_s, QString::fromUtf16(kAutoDiscoverMobileSyncRequestSchema));
    request.appendElement(u"EMailAddress"_s, QString::fromUtf16(kAutoDiscoverMobileSyncRequestSchema))
        .appendText(emailAddress);
    request
        .appendElement(u"AcceptableResponseSchema"_s,
                       QString::fromUtf16(kAutoDiscoverMobileSyncRequestSchema))
        .appendText(QString::fromUtf16(kAutoDiscoverMobileSyncResponseSchema));
    return document.serialize(true);
}

// Takes a plain number, so a value outside the listed statuses is possible and gives a null
// string.
QString AutoDiscoverQueryOperation::descriptionForCompletionStatus(unsigned status) {
    switch (status) {
    case AutoDiscoveryCompletionStatusSuccess:
        return u"AutoDiscoveryCompletionStatusSuccess"_s;
    case AutoDiscoveryCompletionStatusParserError:
        return u"AutoDiscoveryCompletionStatusParserError"_s;
    case AutoDiscoverCompletionStatusServerRedirect:
        return u"AutoDiscoverCompletionStatusServerRedirect"_s;
    case AutoDiscoverCompletionStatusEmailAddressRedirect:
        return u"AutoDiscoverCompletionStatusEmailAddressRedirect"_s;
    case AutoDiscoverCompletionStatusAuthenticationFailed:
        return u"AutoDiscoverCompletionStatusAuthenticationFailed"_s;
    case AutoDiscoverCompletionStatusError:
        return u"AutoDiscoverCompletionStatusError"_s;
    case AutoDiscoverCompletionStatusCancelled:
        return u"AutoDiscoverCompletionStatusCancelled"_s;
    default:
        return {};
    }
}

// An operation cancelled while it was waiting completes here without entering the executing state
// or touching the network. Otherwise the state moves first, because startAsyncAutoDiscovery can
// complete the operation before it returns.
void AutoDiscoverQueryOperation::start() {
    if (isCancelled()) {
        TVN_LOG(TVNLOG_INFO, u"AutoDiscoverQueryOperation was marked as cancelled in start");
        completeOperationAsCancelled();
        return;
    }
    moveToExecutingState();
    startAsyncAutoDiscovery();
}

// Returns null when no request can be made for the URL; the caller turns that into an error.
HQHTTPRequestPtr AutoDiscoverQueryOperation::buildNetworkRequest() {
    auto request = HQHTTPRequest::requestWithURL(endpointQueryUrl_);
    if (!request)
        return nullptr;
    request->setRequestMethod(u"POST"_s);
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.userAgentString = userAgent_;
        // Must stay off: the 302 has to reach onRequestCompletedWithRequest, which hands its
        // target to the owner as redirectUrl_.
        settings.shouldRedirect = false;
        settings.timeOutSeconds = 30;
        settings.validatesSecureCertificate = validateCertificates_;
        hq_bounds::applyBounds(settings, hq_bounds::Service::Autodiscover, u"Autodiscover"_s);
    });
    // Credentials only over TLS, and only when there are any.
    const bool https =
        endpointQueryUrl_.scheme().value_or(QString()).compare(u"https"_s, Qt::CaseInsensitive) == 0;
    // The scheme test ignores case, so "HTTPS" passes. With "http", or no scheme, the query is
    // still sent but without the Authorization header.
    if (https && !password_.isEmpty())
        request->addRequestHeader(u"Authorization"_s,
                                  authorizationHeaderValueForUserName(username_, password_));
    request->addRequestHeader(u"Content-Type"_s, u"text/xml"_s);
    request->appendPostData(buildAutoDiscoverXmlRequestForEmailAddress(emailAddress_));
    return request;
}

// A request that cannot be built ends the operation at once with an error, so that it does not
// stay in the executing state for ever.
void AutoDiscoverQueryOperation::startAsyncAutoDiscovery() {
    auto request = buildNetworkRequest();
    if (!request) {
        completeOperationWithError(HQHTTPRequest::sharedError(HQUnableToCreateRequestErrorType));
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Starting AutoDiscovery query operation for URL %@",
            endpointQueryUrl_.absoluteString());
    startRequest(request);
}

// Handles replies that arrived, whatever their HTTP status. Only 200, 302 and 451 have a meaning
// here; any other, such as 301 or 307, ends as an unexpected status.
void AutoDiscoverQueryOperation::onRequestCompletedWithRequest(const HQHTTPRequestPtr& request) {
    const int status = request->responseStatusCode();
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverQueryOperation completed with HTTP status %d", status);
    if (status == 200) {
        // A missing body and an empty one are treated alike, and neither gets to the parser.
        const QByteArray body = request->responseData().value_or(QByteArray());
        if (body.isEmpty()) {
            TVN_LOG(TVNLOG_ERROR, u"Received HTTP 200 response with no data - this is invalid");
            completeOperationWithError(autoDiscoveryError(AutoDiscoveryErrorEmptyResponse));
            return;
        }
        // Held by shared pointer because the last branch below puts the parser into the error's
        // details, where it outlives this method.
        auto parser = std::make_shared<AutoDiscoverQueryResultParser>(body);
        fnd::Error xmlError;
        // The order of the tests decides the outcome. A body that is not readable XML ends with
        // the general error status, while an error the parser found in a readable answer ends with
        // the parser error status. An email redirect is tested before the endpoint, so it wins if
        // an answer has both.
        if (!parser->parse(&xmlError)) {
            logAutoDiscoveryErrorDetails(
                TVNLOG_INFO, u"AutoDiscoverQueryOperation failed to parse xml response"_s, xmlError);
            completeOperationWithError(xmlError);
        } else if (parser->error()) {
            completeOperationWithParserError(*parser->error());
        } else if (!parser->redirectEmailAddress().isNull()) {
            completeOperationWithEmailRedirectToEmailAddress(parser->redirectEmailAddress());
        } else if (parser->activeSyncServer()) {
            completeOperationWithActiveSyncEndpointURL(parser->activeSyncServer()->url());
        } else {
            TVN_LOG(TVNLOG_ERROR, u"No ActiveSync information endpoint information was returned");
            completeOperationWithError(autoDiscoveryError(AutoDiscoveryErrorNoActiveSyncEndpoint,
                                                          {{u"parser"_s, QVariant::fromValue(parser)}}));
        }
        return;
    }
    // The two statuses carry their target in different headers, hence a parser for each. No parser
    // and a target that does not form a URL both end as a redirect without URL.
    if (status == 302 || status == 451) {
        const auto headers = request->responseHeaders();
        const auto parser = status == 302 ? ServerNameParser::serverNameParserFor302RedirectHeaders(headers)
                                          : ServerNameParser::serverNameParserFor451RedirectHeaders(headers);
        const auto url = parser ? fnd::Url::fromString(parser->urlString()) : std::nullopt;
        if (!url) {
            TVN_LOG(TVNLOG_ERROR, u"Redirect status was returned without a redirect URL");
            completeOperationWithError(autoDiscoveryError(AutoDiscoveryErrorRedirectWithoutUrl));
            return;
        }
        completeOperationWithRedirectToUrl(*url);
        return;
    }
    // The number is only in the log; the error says just that the status was unexpected.
    TVN_LOG(TVNLOG_ERROR, u"Received unexpected HTTP status %d - aborting", status);
    completeOperationWithError(autoDiscoveryError(AutoDiscoveryErrorUnexpectedHttpStatus));
}

// Cancellation comes back as a failed request, so it is sorted out first and not reported as an
// error.
void AutoDiscoverQueryOperation::onRequestFailedWithRequest(const HQHTTPRequestPtr& request) {
    const fnd::Error error = errorOfFailedRequest(*request);
    if (isCancelError(error)) {
        completeOperationAsCancelled();
        return;
    }
    // Error codes are only unique within their domain, so both have to match before this counts as
    // an authentication failure.
    if (error.domain() == QStringView(NetworkRequestErrorDomain) &&
        error.code() == HQAuthenticationErrorType) {
        completeOperationWithAuthenticationFailureError(error);
        return;
    }
    completeOperationWithError(error);
}

// The URL may be empty and the status is still success, so readers of the result must check it. As
// in the methods below, the result is stored before coreCompleteOperation, so it is in place when
// the operation finishes.
void AutoDiscoverQueryOperation::completeOperationWithActiveSyncEndpointURL(
    const std::optional<fnd::Url>& url) {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverQueryOperation completed successfully with endpoint URL = %@",
            url ? url->absoluteString() : u"nil"_s);
    activeSyncEndpointUrl_ = url;
    completionStatus_ = AutoDiscoveryCompletionStatusSuccess;
    coreCompleteOperation();
}

void AutoDiscoverQueryOperation::completeOperationWithParserError(const fnd::Error& error) {
    logAutoDiscoveryErrorDetails(TVNLOG_ERROR, u"AutoDiscoverQueryOperation completed with a parser error"_s,
                                 error);
    completionError_ = error;
    completionStatus_ = AutoDiscoveryCompletionStatusParserError;
    coreCompleteOperation();
}

// Only records the target; no second request is made from here.
void AutoDiscoverQueryOperation::completeOperationWithRedirectToUrl(const fnd::Url& url) {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverQueryOperation completed with redirect to URL %@",
            url.absoluteString());
    redirectUrl_ = url;
    completionStatus_ = AutoDiscoverCompletionStatusServerRedirect;
    coreCompleteOperation();
}

// The log line leaves out the address, which is available only as the stored result.
void AutoDiscoverQueryOperation::completeOperationWithEmailRedirectToEmailAddress(
    const QString& emailAddress) {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverQueryOperation completed with redirect to email address");
    redirectEmailAddress_ = emailAddress;
    completionStatus_ = AutoDiscoverCompletionStatusEmailAddressRedirect;
    coreCompleteOperation();
}

// Has a status of its own, so that the owner can tell refused credentials from other failures
// without looking into the error.
void AutoDiscoverQueryOperation::completeOperationWithAuthenticationFailureError(const fnd::Error& error) {
    logAutoDiscoveryErrorDetails(
        TVNLOG_ERROR, u"AutoDiscoverQueryOperation completed with an authentication failure."_s, error);
    completionError_ = error;
    completionStatus_ = AutoDiscoverCompletionStatusAuthenticationFailed;
    coreCompleteOperation();
}

// Common end for failures without a status of their own: no request, empty body, unreadable XML,
// no endpoint, bad redirect, unexpected HTTP status and network errors.
void AutoDiscoverQueryOperation::completeOperationWithError(const fnd::Error& error) {
    logAutoDiscoveryErrorDetails(TVNLOG_ERROR,
                                 u"AutoDiscoverQueryOperation completed with the following error"_s, error);
    completionError_ = error;
    completionStatus_ = AutoDiscoverCompletionStatusError;
    coreCompleteOperation();
}

// Reached from start and from a failed request. It sets no completion error, so the status alone
// shows the cancellation.
void AutoDiscoverQueryOperation::completeOperationAsCancelled() {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverQueryOperation completed with cancelled state");
    completionStatus_ = AutoDiscoverCompletionStatusCancelled;
    coreCompleteOperation();
}
