/*
 * Decides whether a policy value is well formed and whether its server answers. The string checks
 * chosen by option bits run first; a connectivity bit then starts a chain of phases, HTTPS, plain
 * HTTP and a TCP connection, in which phaseFailed picks the next phase and the strict or loose
 * mode decides what counts as success. Callbacks arrive on whichever thread the last phase ended
 * on, so callers must switch threads themselves. The timeouts are process-wide atomics, read when
 * a phase or a connection attempt starts, so a change does not affect one already running.
 */
#include "diagnostics/engine/ConnectivityProbe.h"

#include "diagnostics/engine/EASPolicies.h"
#include "logging/TvnLog.h"
#include "net/http/HQHTTPRequest.h"
#include "net/http/HQRequestBounds.h"
#include "platform/foundation/Dispatch.h"
#include "platform/net/HttpReadStream.h"
#include "util/StringURLDecoding.h"

#include <QtCore/QRegularExpression>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Each of the four numbers must be 0 to 255, with leading zeros allowed: "010" passes, "256" does
// not. The pattern has no anchors, so the result depends on whether it is used through wholeMatch
// or matchesRegex.
const QString& ipv4Pattern() {
    static const QString pattern = u"(((0*(((25[0-5])|(2[0-4][0-9])|(1[0-9]{2}))|([1-9][0-9])|[0-9]))\\.){3}("
                                   u"0*(((25[0-5])|(2[0-4][0-9])|(1[0-9]{"
                                   u"2}))|([1-9][0-9])|[0-9])))"_s;
    return pattern;
}
// Needs at least two labels, so "localhost" does not match. A label has 1 to 63 letters, digits or
// hyphens (1 + 61 + 1 at most) and neither starts nor ends with a hyphen. Labels made of digits
// alone are allowed.
const QString& dottedHostPattern() {
    static const QString pattern = u"((([a-zA-Z0-9]|([a-zA-Z0-9][a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9]))\\.)+([a-zA-"
                                   u"Z0-9]|([a-zA-Z0-9][a-zA-Z0-9\\-]{0,61}["
                                   u"a-zA-Z0-9])))"_s;
    return pattern;
}
const QString& dottedQuadPattern() {
    static const QString pattern = u"([0-9]+\\.){3}([0-9]+)"_s;
    return pattern;
}

bool wholeMatch(const QString& text, const QString& pattern) {
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(text).hasMatch();
}

// The defaults are 80 seconds here and 30 for the request. A guard shorter than the request's own
// timeout would cancel requests that could still answer.
std::atomic<double>& guardSeconds() {
    static std::atomic<double> seconds{80.0};
    return seconds;
}
std::atomic<double>& requestTimeout() {
    static std::atomic<double> seconds{30.0};
    return seconds;
}
std::atomic<double>& connectTimeout() {
    static std::atomic<double> seconds{30.0};
    return seconds;
}

// One phase's outcome: taken once, by whichever of completion, failure and guard comes first.
struct ProbePhase {
    std::atomic<bool> completed{false};
    // exchange returns the old value in the same atomic step, so just the first caller gets true.
    // A separate read and write would let two threads both report an outcome.
    bool take() { return !completed.exchange(true); }
};

using ConnectionCheck::SchemeBlock;

void runHttpPhase(const QString& value, SchemeBlock success, ConnectionCheck::Block failure, bool secure,
                  bool strict);

// The TCP phase, reporting no scheme (the loose probe's last resort) or the HTTP phase's.
void runTcpPhase(const QString& value, const SchemeBlock& success, const ConnectionCheck::Block& failure,
                 const QString& scheme) {
    ConnectionCheck::performTelnetTestWithFailureBlock(value, failure, [success, scheme] {
        if (success)
            success(scheme);
    });
}

// Chooses what follows a failed phase. HTTPS falls back to HTTP; failed HTTP falls back to TCP in
// a loose probe and ends a strict one. A loose probe of a server that speaks no HTTP thus goes
// HTTPS, HTTP, TCP and may still succeed. The caller's failure block travels along the chain and
// is called just at its end, so a caller never sees the failures in between.
void phaseFailed(const QString& value, const SchemeBlock& success, const ConnectionCheck::Block& failure,
                 bool secure, bool strict, int responseCode) {
    TVN_LOG(
        TVNLOG_ERROR,
        u"Validation of %@ failed for http connectivity, isStrict : %d, https used : %d, response code : %d",
        value, strict, secure, responseCode);
    if (secure) {
        runHttpPhase(value, success, failure, false, strict);
    } else if (!strict) {
        runTcpPhase(value, success, failure, QString());
    } else if (failure) {
        failure();
    }
}

void runHttpPhase(const QString& value, SchemeBlock success, ConnectionCheck::Block failure, bool secure,
                  bool strict) {
    const QString scheme = secure ? u"https"_s : u"http"_s;
    const auto url = ConnectionCheck::validInputUrlWithHttps(value, secure);
    auto request = HQHTTPRequest::requestWithURL(url);
    if (!request) {
        phaseFailed(value, success, failure, secure, strict, 0);
        return;
    }
    request->setRequestMethod(u"GET"_s);
    request->changeSettings([](HQHTTPRequestSettings& settings) {
        settings.timeOutSeconds = requestTimeout().load();
        settings.validatesSecureCertificate = false;
        settings.cachePolicy = 3;
        settings.shouldPresentCredentialsBeforeChallenge = false;
        hq_bounds::applyBounds(settings, hq_bounds::Service::Probe, u"the connectivity probe"_s);
    });
    TVN_LOG(TVNLOG_DETAIL,
            u"Validation of %@ started for http connectivity, isStrict : %d, https used : %d, request : %@",
            value, strict, secure, url ? url->absoluteString() : QString());
    auto phase = std::make_shared<ProbePhase>();
    // The request keeps its blocks, so a block that held the request strongly would form a cycle
    // and neither would be released. Naming `request` inside the two blocks below would capture it
    // through [=] and create that cycle.
    std::weak_ptr<HQHTTPRequest> weakRequest = request;
    request->setCompletionBlock([=] {
        if (!phase->take())
            return;
        const auto strongRequest = weakRequest.lock();
        const int code = strongRequest ? strongRequest->responseStatusCode() : 0;
        // Just 200 passes. A 401 or a 204 moves on to the next phase although the server answered;
        // a loose probe can still accept that server in its TCP phase.
        if (!strongRequest || strongRequest->error() || code != 200) {
            phaseFailed(value, success, failure, secure, strict, code);
            return;
        }
        // A strict probe needs both the 200 and a TCP connection, and then reports the scheme that
        // answered. A loose probe is content with the 200.
        if (strict) {
            TVN_LOG(TVNLOG_DETAIL, u"Validation of %@ success for http strict connectivity, https phase : %d",
                    value, secure);
            runTcpPhase(value, success, failure, scheme);
        } else {
            TVN_LOG(TVNLOG_DETAIL, u"Validation of %@ success for http loose connectivity, https phase : %d",
                    value, secure);
            if (success)
                success(scheme);
        }
    });
    request->setFailedBlock([=] {
        if (!phase->take())
            return;
        const auto strongRequest = weakRequest.lock();
        phaseFailed(value, success, failure, secure, strict,
                    strongRequest ? strongRequest->responseStatusCode() : 0);
    });
    // The main thread must not block, so there the request runs asynchronously under a guard
    // timer. The guard is armed anew for each HTTP phase, so with the default of 80 seconds a
    // loose probe can take 160 before its TCP phase starts. On other threads the call blocks until
    // the request has ended.
    if (fnd::DispatchQueue::isMainThread()) {
        request->startAsynchronous();
        fnd::DispatchQueue::main()->asyncAfter(guardSeconds().load(), [=] {
            if (!phase->take())
                return; // the phase has its outcome; the guard only releases the request
            // The phase has been taken before the cancel, so a callback that the cancel might
            // still deliver finds it taken and does nothing.
            request->clearDelegatesAndCancel();
            phaseFailed(value, success, failure, secure, strict, request->responseStatusCode());
        });
    } else {
        request->startSynchronous();
        // A synchronous request has ended here; only a request that delivered no callback at all
        // still needs its outcome.
        if (phase->take())
            phaseFailed(value, success, failure, secure, strict, request->responseStatusCode());
    }
}

} // namespace

// ---- StringEASTestExt ----

QString StringEASTestExt::firstWord(const QString& text) {
    static const QRegularExpression separators(u"[ \\t]"_s);
    return text.split(separators).value(0);
}

QString StringEASTestExt::tvnURLDecodedString(const QString& text) {
    QString decoded = StringURLDecoding::URLDecodedString(text).value_or(text);
    decoded.replace(u'+', u' ');
    return decoded;
}

// Finds the pattern anywhere in the text, unlike wholeMatch. An invalid pattern counts as no
// match.
bool StringEASTestExt::matchesRegex(const QString& text, const QString& pattern) {
    const QRegularExpression expression(pattern);
    return expression.isValid() && expression.match(text).hasMatch();
}

// White space at the two ends is ignored: " ab " passes, "a b" fails. Empty text passes as well,
// so a caller that needs content must also ask for the non-empty check.
bool StringEASTestExt::containsNoWhiteSpaces(const QString& text) {
    for (const QChar c : text.trimmed()) {
        if (c.isSpace())
            return false;
    }
    return true;
}

// Case is ignored, and just the text is trimmed, not the benchmark. A null benchmark always fails;
// the ConnectionCheck methods pass a null one, so the benchmark bit in their options would make
// every value fail.
bool StringEASTestExt::validWithBenchMark(const QString& text, const QString& benchmark) {
    if (benchmark.isNull())
        return false;
    return text.trimmed().compare(benchmark, Qt::CaseInsensitive) == 0;
}

bool StringEASTestExt::isNotNullOrEmpty(const QString& text) {
    return !text.isNull() && !text.trimmed().isEmpty();
}

// ---- URLFormatParser ----

QString URLFormatParser::urlWithProtocolHTTP(const QString& text, bool plain) {
    const QString trimmed = text.trimmed();
    if (trimmed.contains(u"://"_s))
        return trimmed;
    return (plain ? u"http://"_s : u"https://"_s) + trimmed;
}

std::optional<fnd::Url> URLFormatParser::parsedUrl(const QString& text) {
    return fnd::Url::fromString(urlWithProtocolHTTP(text, false));
}

QString URLFormatParser::fqdn(const QString& text) {
    const auto url = parsedUrl(text);
    if (!url || !url->host() || url->host()->isEmpty())
        return {};
    return *url->host();
}

bool URLFormatParser::isValidHostName(const QString& host) {
    if (wholeMatch(host, ipv4Pattern()))
        return true;
    return wholeMatch(host, dottedHostPattern()) && !wholeMatch(host, dottedQuadPattern());
}

// Requires an explicit port of at most 65535: "mail.corp:8443" passes, "mail.corp" fails.
// isValidFQDNWithoutPort accepts both. Scheme and path are not examined by either.
bool URLFormatParser::isValidFQDN(const QString& text) {
    const auto url = parsedUrl(text);
    if (!url || !url->port() || *url->port() >= 65536 || !url->host() || url->host()->isEmpty())
        return false;
    return isValidHostName(*url->host());
}

bool URLFormatParser::isValidFQDNWithoutPort(const QString& text) {
    const auto url = parsedUrl(text);
    if (!url || (url->port() && *url->port() > 65535) || !url->host() || url->host()->isEmpty())
        return false;
    return isValidHostName(*url->host());
}

// The prefix is compared case-sensitively on the untrimmed text, so callers trim first, as
// presentInBackgroundNetworkServices does.
bool URLFormatParser::isValidFQDNWithProtocolAndOptionalPort(const QString& text) {
    return text.startsWith(u"https://"_s) && isValidFQDNWithoutPort(text);
}

bool URLFormatParser::isValidDomainName(const QString& text) {
    if (text.contains(u"://"_s))
        return false;
    const auto url = parsedUrl(text);
    if (!url || url->port() || !url->host() || url->host()->isEmpty())
        return false;
    const QString host = *url->host();
    // Searched anywhere in the host and not matched as a whole, so a name that merely contains an
    // IPv4 address, such as "1.2.3.4.corp", is refused too.
    if (StringEASTestExt::matchesRegex(host, ipv4Pattern()))
        return false;
    return wholeMatch(host, dottedHostPattern());
}

// ---- ZULPolicyValidator ----

bool ZULPolicyValidator::presentInBackgroundNetworkServices(const QString& value) {
    const QStringList services = EASPolicies::backgroundNetworkServices();
    const QString host = URLFormatParser::fqdn(value).trimmed();
    for (const QString& entry : services) {
        if (URLFormatParser::fqdn(entry).trimmed() != host)
            continue;
        const QString trimmed = entry.trimmed();
        if (!host.isEmpty() && (URLFormatParser::isValidFQDN(trimmed) ||
                                URLFormatParser::isValidFQDNWithProtocolAndOptionalPort(trimmed))) {
            TVN_LOG(TVNLOG_DETAIL, u"Url %@ found in Array(%lu) %@", value, quint64(services.size()),
                    services.join(u","_s));
            return true;
        }
        return false;
    }
    return false;
}

void ZULPolicyValidator::validateZulPolicyWithOptions(const QString& value, quint64 options,
                                                      const QString& benchmark, Block success,
                                                      Block failure) {
    validateZulPolicyReportingScheme(
        value, options, benchmark,
        [success = std::move(success)](const QString&) {
            if (success)
                success();
        },
        std::move(failure));
}

void ZULPolicyValidator::validateZulPolicyReportingScheme(const QString& value, quint64 options,
                                                          const QString& benchmark,
                                                          ConnectionCheck::SchemeBlock success,
                                                          Block failure) {
    struct Check {
        quint64 bit;
        std::function<bool()> passes;
        const char16_t* failureText;
    };
    // The table order decides which failure is logged when several checks would fail, since the
    // first one ends the run. The lambdas capture the parameters by reference, so they may run
    // just within this call and must not be stored or posted.
    const std::vector<Check> checks = {
        {ZulPolicyValidationNotEmpty, [&] { return StringEASTestExt::isNotNullOrEmpty(value); },
         u"Validation of %@ failed for non-null check."},
        {ZulPolicyValidationNoWhiteSpace, [&] { return StringEASTestExt::containsNoWhiteSpaces(value); },
         u"Validation of %@ failed for whitespace check."},
        {ZulPolicyValidationDomainName, [&] { return URLFormatParser::isValidDomainName(value); },
         u"Validation of %@ failed for domain name check."},
        {ZulPolicyValidationStrictURL, [&] { return URLFormatParser::isValidFQDN(value); },
         u"Validation of %@ failed for strict url format check."},
        {ZulPolicyValidationLooseURL,
         [&] {
             return URLFormatParser::isValidFQDN(value) || URLFormatParser::isValidFQDNWithoutPort(value);
         },
         u"Validation of %@ failed for loose url format check."},
        {ZulPolicyValidationBenchmark, [&] { return StringEASTestExt::validWithBenchMark(value, benchmark); },
         u"Validation of %@ failed for benchmark check."},
        {ZulPolicyValidationInBackgroundNetworkServices,
         [&] { return presentInBackgroundNetworkServices(value); },
         u"Validation %@ failed for presence in Background Network Services."},
    };
    for (const auto& check : checks) {
        if ((options & check.bit) && !check.passes()) {
            TVN_LOG(TVNLOG_ERROR, QStringView(check.failureText), value);
            if (failure)
                failure();
            return;
        }
    }
    if (options & (ZulPolicyValidationStrictConnectivity | ZulPolicyValidationLooseConnectivity)) {
        // Strict wins when both connectivity bits are set, so a strict bit in the initial options
        // of a loose call makes that call strict.
        const bool loose = !(options & ZulPolicyValidationStrictConnectivity);
        TVN_LOG(TVNLOG_DETAIL,
                u"Validation of %@ sstarted for connectivity, will perform %@ connectivity check.", value,
                loose ? u"loose"_s : u"strict"_s);
        runHttpPhase(value, std::move(success), std::move(failure), true, !loose);
    } else {
        TVN_LOG(TVNLOG_DETAIL, u"Validation of %@ succes for required services.", value);
        // Without a connectivity bit, success runs inside this call on the caller's thread, with a
        // null scheme because no server was asked.
        if (success)
            success(QString());
    }
}

// ---- ConnectionCheck ----

void ConnectionCheck::validateStrictConnectivityWithFailureBlock(const QString& value, Block failure,
                                                                 Block success, quint64 initialOptions) {
    ZULPolicyValidator::validateZulPolicyWithOptions(
        value, initialOptions | ZULPolicyValidator::ZulPolicyValidationStrictConnectivity, QString(),
        std::move(success), std::move(failure));
}

void ConnectionCheck::validateLooseConnectivityWithFailureBlock(const QString& value, Block failure,
                                                                Block success, quint64 initialOptions) {
    ZULPolicyValidator::validateZulPolicyWithOptions(
        value, initialOptions | ZULPolicyValidator::ZulPolicyValidationLooseConnectivity, QString(),
        std::move(success), std::move(failure));
}

void ConnectionCheck::validateStrictConnectivityReportingScheme(const QString& value, Block failure,
                                                                SchemeBlock success, quint64 initialOptions) {
    ZULPolicyValidator::validateZulPolicyReportingScheme(
        value, initialOptions | ZULPolicyValidator::ZulPolicyValidationStrictConnectivity, QString(),
        std::move(success), std::move(failure));
}

void ConnectionCheck::checkConnectivityWithSuccessBlock(const QString& value, Block success, Block failure,
                                                        bool loose) {
    // No string checks are requested here, so the value goes straight to the HTTPS phase.
    ZULPolicyValidator::validateZulPolicyReportingScheme(
        value,
        loose ? ZULPolicyValidator::ZulPolicyValidationLooseConnectivity
              : ZULPolicyValidator::ZulPolicyValidationStrictConnectivity,
        QString(),
        [success = std::move(success)](const QString&) {
            if (success)
                success();
        },
        std::move(failure));
}

std::optional<fnd::Url> ConnectionCheck::validInputUrlWithHttps(const QString& value, bool secure) {
    const auto url = fnd::Url::fromString(URLFormatParser::urlWithProtocolHTTP(value.trimmed(), !secure));
    if (!url)
        return std::nullopt;
    // An explicit port is kept in both phases. Otherwise the port follows `secure`: "mail.corp"
    // becomes port 443 when it is true and port 80 when it is false.
    if (url->port())
        return url;
    fnd::UrlComponents components(*url);
    (void)components.setPort(secure ? 443 : 80);
    return components.url();
}

QString ConnectionCheck::validInputUrlStringWithHttps(const QString& value, bool secure) {
    const auto url = validInputUrlWithHttps(value, secure);
    return url ? url->absoluteString() : QString();
}

void ConnectionCheck::performTelnetTestWithFailureBlock(const QString& value, Block failure, Block success) {
    // Name lookup and connecting both block, so a call on the main thread moves this work to a
    // background queue, and its callbacks then arrive there. A value that gives no URL becomes an
    // empty string, which the client refuses, so failure is called.
    auto work = [value, failure, success] {
        TelnetClient client;
        if (client.telnetToServerWithURLString(validInputUrlStringWithHttps(value, true))) {
            if (success)
                success();
        } else if (failure) {
            failure();
        }
    };
    if (fnd::DispatchQueue::isMainThread()) {
        TVN_LOG(TVNLOG_DETAIL, u"Validation of %@ started for telnet connectivity.", value);
        fnd::DispatchQueue::global(fnd::DispatchQoS::Background)->async(std::move(work));
    } else {
        work();
    }
}

void ConnectionCheck::setPhaseGuardSeconds(double seconds) {
    guardSeconds().store(seconds);
}

double ConnectionCheck::phaseGuardSeconds() {
    return guardSeconds().load();
}

void ConnectionCheck::setRequestTimeoutSeconds(double seconds) {
    requestTimeout().store(seconds);
}

// ---- TelnetClient ----

void TelnetClient::setConnectTimeoutSeconds(double seconds) {
    connectTimeout().store(seconds);
}

void TelnetClient::setPortNumberAndURLForAddress(const QString& address) {
    const auto url = fnd::Url::fromString(URLFormatParser::urlWithProtocolHTTP(address, false));
    // The port is reset for each address, while curURL_ changes just when a host was found. With a
    // new client, as performTelnetTestWithFailureBlock makes for each test, an unusable address
    // leaves it empty and the caller refuses it.
    curPort_ = 443;
    if (!url)
        return;
    if (url->host() && !url->host()->isEmpty())
        curURL_ = *url->host();
    if (url->port())
        curPort_ = *url->port();
}

bool TelnetClient::telnetToServerWithURLString(const QString& urlString) {
    if (urlString.isEmpty())
        return false;
    setPortNumberAndURLForAddress(urlString);
    if (curURL_.isEmpty())
        return false;
    // A URL writes an IPv6 address in brackets, which getaddrinfo does not accept: "[::1]" has to
    // become "::1".
    QString host = curURL_;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    // Where the HTTP layer would connect for this host and port (its connect-to map).
    const auto [targetHost, targetPort] = net::HttpReadStream::connectTarget(host, curPort_);
    // Just the lookup and the connection use the mapped host and port; the log lines and the text
    // that is sent keep the original ones.
    host = targetHost;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const QByteArray port = QByteArray::number(targetPort);
    const int resolved = ::getaddrinfo(host.toUtf8().constData(), port.constData(), &hints, &addresses);
    QString reason;
    bool reachable = false;
    qint64 written = 0;
    if (resolved != 0) {
        reason = QString::fromUtf8(::gai_strerror(resolved));
    } else {
        // The wait applies to each address in turn: 30 seconds become 30000 ms, and a name with
        // three dead addresses can take 90 seconds.
        const int timeoutMs = int(connectTimeout().load() * 1000);
        for (addrinfo* entry = addresses; entry && !reachable; entry = entry->ai_next) {
            // The socket is non-blocking so that connect returns at once with EINPROGRESS and poll
            // can limit the wait. A blocking connect would follow the system's own timeout.
            const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                    entry->ai_protocol);
            if (fd < 0) {
                reason = QString::fromUtf8(std::strerror(errno));
                continue;
            }
            int result = ::connect(fd, entry->ai_addr, entry->ai_addrlen);
            if (result != 0 && errno == EINPROGRESS) {
                // A socket turns writable when the attempt has ended, whether it succeeded or not,
                // so SO_ERROR has to tell the two apart. Neither a poll timeout nor getsockopt
                // puts the cause into errno, so it is set by hand for the reason text below.
                pollfd waiting{fd, POLLOUT, 0};
                result = ::poll(&waiting, 1, timeoutMs);
                if (result == 0) {
                    errno = ETIMEDOUT;
                    result = -1;
                } else if (result > 0) {
                    int socketError = 0;
                    socklen_t length = sizeof(socketError);
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length);
                    errno = socketError;
                    result = socketError == 0 ? 0 : -1;
                }
            }
            if (result == 0) {
                const QByteArray command = u"telnet %1 %2"_s.arg(curURL_).arg(curPort_).toUtf8();
                // MSG_NOSIGNAL turns a write to a closed peer into an error; without it, SIGPIPE
                // could end the process. No reply is read: data accepted by the socket, or a full
                // send buffer, counts as reachable.
                written = ::send(fd, command.constData(), size_t(command.size()), MSG_NOSIGNAL);
                if (written >= 0)
                    reachable = true;
                else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    written = 0; // connected, but the buffer is full
                    reachable = true;
                }
            }
            // Read before the socket is closed, because close may change errno. Each failed
            // address overwrites the reason, so the log shows that of the last one tried.
            if (!reachable)
                reason = QString::fromUtf8(std::strerror(errno));
            ::close(fd);
        }
        ::freeaddrinfo(addresses);
    }
    if (!reachable) {
        TVN_LOG(TVNLOG_ERROR, u"connection not possible to url-%@:%ld", curURL_, qint64(curPort_));
        TVN_LOG(TVNLOG_ERROR, u"Connection was not possible due to reason : %@", reason);
        return false;
    }
    if (written > 0)
        TVN_LOG(TVNLOG_DETAIL, u"Connection successful : Connected to url %@:%ld", curURL_, qint64(curPort_));
    else
        TVN_LOG(TVNLOG_DETAIL, u"Connection successful : connected to url %@:%ld, but buffer is full",
                curURL_, qint64(curPort_));
    return true;
}
