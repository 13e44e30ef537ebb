// The questions the diagnostics tool asks about a text that names a server (a typed address, an
// e-mail address, an address-like policy value): is it well formed, is it listed where the
// management policy requires, and does the host answer at all.
//
// - StringEASTestExt: small text tests.
// - URLFormatParser: a server address read into host and port, the format tests on it, and the EWS
//   URL of a server (urlForEWS lives with the account set-up).
// - ZULPolicyValidator: the one validator, driven by option bits, and the lookup in the "Background
//   Network Services" policy.
// - ConnectionCheck: the connectivity probe: HTTPS, then HTTP, then a TCP connection, in a strict and
//   a loose mode. Each phase reports exactly one outcome, whatever the time-out guard and the HTTP
//   layer do.
// - TelnetClient: the TCP reachability probe (connect, one write).
//
// Host names are matched whole: a text is a host name only when all of it is an IPv4 address or a
// dotted name (and not a dotted quad of digits that is no address).
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

namespace StringEASTestExt {
// The first piece when split at blanks and tabs (empty when the text starts with one).
QString firstWord(const QString& text);
// Percent-decoded as UTF-8 with every "+" a blank; the text itself when it does not decode.
QString tvnURLDecodedString(const QString& text);
// The pattern is found anywhere in the text.
bool matchesRegex(const QString& text, const QString& pattern);
// No white space inside the trimmed text.
bool containsNoWhiteSpaces(const QString& text);
// NO for a null benchmark; else the trimmed text equals it ignoring case.
bool validWithBenchMark(const QString& text, const QString& benchmark);
bool isNotNullOrEmpty(const QString& text);
} // namespace StringEASTestExt

namespace URLFormatParser {
// The trimmed text, with "http://" (plain) or "https://" in front when it holds no "://".
QString urlWithProtocolHTTP(const QString& text, bool plain);
// The text read as a URL (urlWithProtocolHTTP with plain NO); nothing when it does not parse.
std::optional<fnd::Url> parsedUrl(const QString& text);
// The host of that URL; null when empty or unparsable.
QString fqdn(const QString& text);
// On a bare host: a whole IPv4 address, or a whole dotted name that is not a dotted quad.
bool isValidHostName(const QString& host);
// A host with an explicit port.
bool isValidFQDN(const QString& text);
// A host, the port optional.
bool isValidFQDNWithoutPort(const QString& text);
// Starts with "https://" and isValidFQDNWithoutPort.
bool isValidFQDNWithProtocolAndOptionalPort(const QString& text);
// A dotted name without scheme, port or IPv4 address.
bool isValidDomainName(const QString& text);
} // namespace URLFormatParser

namespace ConnectionCheck {
// Called with the scheme ("https" or "http") whose phase answered; empty when only the TCP phase or
// no probe at all decided.
using SchemeBlock = std::function<void(const QString& scheme)>;
} // namespace ConnectionCheck

namespace ZULPolicyValidator {

enum Option : quint64 {
    ZulPolicyValidationNotEmpty = 0x1,
    ZulPolicyValidationStrictURL = 0x2,
    ZulPolicyValidationLooseURL = 0x4,
    ZulPolicyValidationStrictConnectivity = 0x8,
    ZulPolicyValidationInBackgroundNetworkServices = 0x10,
    ZulPolicyValidationBenchmark = 0x20,
    ZulPolicyValidationNoWhiteSpace = 0x40,
    ZulPolicyValidationDomainName = 0x80,
    ZulPolicyValidationLooseConnectivity = 0x100,
};

using Block = std::function<void()>;

// Runs the selected checks in the order non-empty, no white space, domain name, strict URL, loose
// URL, benchmark, presence in the services; the first failure runs `failure` before the call
// returns. When all pass: the strict probe (0x8), else the loose probe (0x100), else `success` at
// once. Exactly one of the blocks runs, once.
void validateZulPolicyWithOptions(const QString& value, quint64 options, const QString& benchmark,
                                  Block success, Block failure);
// The text's host is listed (exact host match) in "Background Network Services" with a port or an
// "https://" scheme.
bool presentInBackgroundNetworkServices(const QString& value);
// The same, telling `success` which scheme the probe succeeded with.
void validateZulPolicyReportingScheme(const QString& value, quint64 options, const QString& benchmark,
                                      ConnectionCheck::SchemeBlock success, Block failure);

} // namespace ZULPolicyValidator

namespace ConnectionCheck {

using Block = std::function<void()>;

// The validator with options (default 0x4) plus strict (0x8) or loose (0x100) connectivity.
void validateStrictConnectivityWithFailureBlock(const QString& value, Block failure, Block success,
                                                quint64 initialOptions = 0x4);
void validateLooseConnectivityWithFailureBlock(const QString& value, Block failure, Block success,
                                               quint64 initialOptions = 0x4);
// The strict check, telling `success` the scheme whose HTTP phase answered.
void validateStrictConnectivityReportingScheme(const QString& value, Block failure, SchemeBlock success,
                                               quint64 initialOptions = 0x4);
// The probe itself, starting with the HTTPS phase. Strict: the HTTPS or HTTP phase answers 200 and
// then the TCP phase succeeds. Loose: any phase succeeds.
void checkConnectivityWithSuccessBlock(const QString& value, Block success, Block failure, bool loose);
// The URL of one phase: "https://" (secure) or "http://" added when the text has no scheme; port 443
// or 80 when it has none.
std::optional<fnd::Url> validInputUrlWithHttps(const QString& value, bool secure);
QString validInputUrlStringWithHttps(const QString& value, bool secure);
// The TCP phase (on a background queue when called on the main thread). It connects where the HTTP
// layer would: to the target its connect-to map names for the host and port.
void performTelnetTestWithFailureBlock(const QString& value, Block failure, Block success);

// Seconds after which a phase that has not ended counts as failed (80); the HTTP time-out (30).
void setPhaseGuardSeconds(double seconds);
double phaseGuardSeconds();
void setRequestTimeoutSeconds(double seconds);

} // namespace ConnectionCheck

class TelnetClient {
public:
    // Reachable: a TCP connection to the host and port (443 unless given) accepted one write of
    // "telnet <host> <port>". NO for an empty text.
    bool telnetToServerWithURLString(const QString& urlString);

    const QString& curURL() const { return curURL_; }
    int curPort() const { return curPort_; }
    // Seconds a connection may take (the system's own limit is longer); 30.
    static void setConnectTimeoutSeconds(double seconds);

private:
    void setPortNumberAndURLForAddress(const QString& address);
    QString curURL_;
    int curPort_ = 443;
};
