// Shared set-up of the HTTP request tests.
#pragma once

#include "Peers.h"
#include "TestSupport.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/net/HttpReadStream.h"
#include "platform/net/ProxyResolver.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

// Dereferences the parse result without a check, so the text has to be a valid URL.
inline fnd::Url makeUrl(const QString& text) {
    return *fnd::Url::fromString(text);
}

// Addresses the python3 peer. The path needs its leading slash.
inline fnd::Url httpUrl(const QString& path) {
    return makeUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(peers::httpPort()).arg(path));
}

// Counts the outcome callbacks of an asynchronous request.
struct Outcome {
    int completions = 0;
    int failures = 0;
    // Starts true and is combined with each callback's answer, so a single callback off the main
    // thread turns it false for good.
    bool onMainThread = true;
    int total() const { return completions + failures; }
};

// Both blocks share ownership of the counters, which therefore outlive the caller's copy if a
// callback comes late.
inline std::shared_ptr<Outcome> watch(const HQHTTPRequestPtr& request) {
    auto outcome = std::make_shared<Outcome>();
    request->setCompletionBlock([outcome] {
        ++outcome->completions;
        outcome->onMainThread = outcome->onMainThread && fnd::DispatchQueue::isMainThread();
    });
    request->setFailedBlock([outcome] {
        ++outcome->failures;
        outcome->onMainThread = outcome->onMainThread && fnd::DispatchQueue::isMainThread();
    });
    return outcome;
}

// Starts the request asynchronously and spins the main loop until its outcome arrived.
inline std::shared_ptr<Outcome> runAsync(const HQHTTPRequestPtr& request, double timeout = 20) {
    // The blocks are in place before the start, so an early outcome is counted.
    auto outcome = watch(request);
    request->startAsynchronous();
    // Waits for the callback and for isFinished. The result is dropped: after a time-out the
    // counts stay 0 and the caller's check on them fails.
    testsupport::waitUntil([&] { return outcome->total() > 0 && request->isFinished(); }, timeout);
    return outcome;
}

// A request for `url` through the proxy on 127.0.0.1:`proxyPort`, with these proxy credentials (none
// when empty) and no session store to answer from.
inline HQHTTPRequestPtr proxiedRequest(const fnd::Url& url, int proxyPort, const QString& user = {},
                                       const QString& password = {}) {
    auto request = HQHTTPRequest::requestWithURL(url);
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.proxyHost = QStringLiteral("127.0.0.1");
        settings.proxyPort = proxyPort;
        settings.useSessionPersistence = false;
    });
    if (!user.isEmpty()) {
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.proxyUsername = user;
            settings.proxyPassword = password;
        });
    }
    return request;
}

// A missing body or one that is not JSON gives an empty object, so lookups find nothing.
inline QJsonObject echoOf(const HQHTTPRequestPtr& request) {
    return QJsonDocument::fromJson(request->responseData().value_or(QByteArray())).object();
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty configuration keeps the machine's own proxy out of the tests.
        net::ProxyResolver::setSystemConfigurationForTesting(net::SystemProxyConfiguration{});
        net::HttpReadStream::setTrustedCertificatesFile(peers::certificatesDirectory() +
                                                        QStringLiteral("/ca.crt"));
        // Shorter than runAsync's 20 seconds, so a stalled request fails by itself first.
        HQHTTPRequest::setDefaultTimeOutSeconds(15);
    }
};
