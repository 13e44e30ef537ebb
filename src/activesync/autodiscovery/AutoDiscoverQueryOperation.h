// AutoDiscoverQueryOperation: one autodiscover query, an HTTPS POST of the mobile-sync request
// document to one candidate URL, with its reply read into one outcome (the completion statuses
// below). Run by the autodiscovery manager, which chooses the URL and acts on the outcome.
//
// Basic credentials go with the request only when the URL is https and a password was given; the
// request does not follow redirects (a 302 or 451 is an outcome), times out after 30 seconds and
// validates the server's certificate unless told not to.
#pragma once

#include "activesync/autodiscovery/AutoDiscoverQueryResultParser.h"
#include "activesync/autodiscovery/NetworkRequestOperation.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Url.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

enum AutoDiscoveryCompletionStatus : unsigned {
    AutoDiscoveryCompletionStatusSuccess = 0,
    AutoDiscoveryCompletionStatusParserError = 1,
    AutoDiscoverCompletionStatusServerRedirect = 2,
    AutoDiscoverCompletionStatusEmailAddressRedirect = 3,
    AutoDiscoverCompletionStatusAuthenticationFailed = 4,
    AutoDiscoverCompletionStatusError = 5,
    AutoDiscoverCompletionStatusCancelled = 6,
};

class AutoDiscoverQueryOperation : public NetworkRequestOperation {
public:
    AutoDiscoverQueryOperation(fnd::Url endpointQueryUrl, QString emailAddress, QString username,
                               QString password, QString userAgent, bool validateCertificates);

    void start() override;

    // "Basic " and the Base64 of the UTF-8 bytes of "<user name>:<password>".
    static QString authorizationHeaderValueForUserName(const QString& username, const QString& password);
    // The one-line request document with the address (escaped as XML text).
    static QByteArray buildAutoDiscoverXmlRequestForEmailAddress(const QString& emailAddress);
    // The status names; null for any other value.
    static QString descriptionForCompletionStatus(unsigned status);

    const fnd::Url& endpointQueryUrl() const { return endpointQueryUrl_; }
    const QString& emailAddress() const { return emailAddress_; }

    // Results, set once before completion.
    unsigned completionStatus() const { return completionStatus_; }
    const std::optional<fnd::Url>& activeSyncEndpointUrl() const { return activeSyncEndpointUrl_; }
    const std::optional<fnd::Url>& redirectUrl() const { return redirectUrl_; }
    const QString& redirectEmailAddress() const { return redirectEmailAddress_; }
    const std::optional<fnd::Error>& completionError() const { return completionError_; }

private:
    HQHTTPRequestPtr buildNetworkRequest();
    void startAsyncAutoDiscovery();
    void onRequestCompletedWithRequest(const HQHTTPRequestPtr& request) override;
    void onRequestFailedWithRequest(const HQHTTPRequestPtr& request) override;

    void completeOperationWithActiveSyncEndpointURL(const std::optional<fnd::Url>& url);
    void completeOperationWithParserError(const fnd::Error& error);
    void completeOperationWithRedirectToUrl(const fnd::Url& url);
    void completeOperationWithEmailRedirectToEmailAddress(const QString& emailAddress);
    void completeOperationWithAuthenticationFailureError(const fnd::Error& error);
    void completeOperationWithError(const fnd::Error& error);
    void completeOperationAsCancelled();

    const fnd::Url endpointQueryUrl_;
    const QString emailAddress_;
    const QString username_;
    const QString password_;
    const QString userAgent_;
    const bool validateCertificates_;

    unsigned completionStatus_ = AutoDiscoverCompletionStatusError;
    std::optional<fnd::Url> activeSyncEndpointUrl_;
    std::optional<fnd::Url> redirectUrl_;
    QString redirectEmailAddress_;
    std::optional<fnd::Error> completionError_;
};
