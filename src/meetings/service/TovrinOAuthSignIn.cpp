/*
 * Turns a client id into the URLs of one sign-in and trades the code from the redirect for a
 * token. The constructor draws the state and the verifier once; authorizationUrl sends the state
 * and a hash of the verifier, decisionForNavigation compares the returned state, and exchangeCode
 * sends the verifier itself. The three steps must therefore run on the same object. At most one
 * exchange is held in request_, which isExchanging reads and which cancel, a finished exchange or
 * a new one clears.
 */
#include "meetings/service/TovrinOAuthSignIn.h"

#include "logging/TvnLog.h"
#include "meetings/service/TovrinOnlineURLBuilder.h"
#include "net/http/HQRequestBounds.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Escaping.h"

#include <QtCore/QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {
// 32 bytes make 44 base64 characters with one "=" at the end; without it 43 remain, the shortest
// code verifier that RFC 7636 allows. The URL-safe alphabet uses "-" and "_", so the later
// percent-encoding leaves the text unchanged.
QString randomBase64Url() {
    QByteArray bytes(32, Qt::Uninitialized);
    // The buffer is uninitialised until this call fills it as 8 words of 4 bytes, so the byte
    // count must stay a multiple of 4. The system generator draws from the operating system's
    // secure source, which values that must not be guessed need.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A query of name=value pairs, each value percent-encoded with the unreserved characters only.
QString encodedQuery(std::initializer_list<std::pair<QString, QString>> items) {
    static const fnd::UrlCharacterSet unreserved = fnd::UrlCharacterSet::alphanumerics().adding(u"-._~");
    QStringList parts;
    // Only the values are encoded, so names must be plain literals, as both callers pass them. A
    // redirect's "://" becomes "%3A%2F%2F", and a "&" within a code cannot start a new parameter.
    for (const auto& [name, value] : items)
        parts << name + u"="_s + fnd::percentEncode(value, unreserved);
    return parts.join(u'&');
}

// The query must arrive already encoded, because the parts are simply joined as text. For the same
// reason the host is checked first: a host such as "a/b" would otherwise move its tail into the
// path.
std::optional<fnd::Url> oauthUrl(const QString& path, const QString& query) {
    const QString host = TovrinOnlineURLBuilder::apiHost();
    if (!TovrinOnlineURLBuilder::isUsableHost(host))
        return std::nullopt;
    return fnd::Url::fromString(u"https://"_s + host + path + u"?"_s + query);
}

// The map is taken by value, so the description is added to a copy and the caller's entries, such
// as "status", stay beside it.
fnd::Error oauthError(qint64 code, QVariantMap info, const QString& description) {
    info.insert(QString::fromUtf16(fnd::kLocalizedDescriptionKey), description);
    return fnd::Error(QString::fromUtf16(kTovrinOAuthErrorDomain), code, info);
}
} // namespace

// The two values come from separate draws, so the state, which travels openly in the authorisation
// URL, tells nothing about the verifier.
TovrinOAuthSignIn::TovrinOAuthSignIn(QString clientId)
    : clientId_(std::move(clientId))
    , state_(randomBase64Url())
    , codeVerifier_(randomBase64Url()) {}

// The hash is 32 bytes long, so the challenge, like the verifier, has 43 characters. It must be
// encoded exactly this way for S256, since the service repeats the calculation on the verifier it
// gets in the exchange and compares the results.
QString TovrinOAuthSignIn::codeChallengeForVerifier(const QString& verifier) {
    return QString::fromLatin1(fnd::sha256(verifier.toUtf8())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Built from members that do not change after construction, so while the host setting stays the
// same, repeated calls give the same URL and a retry keeps its state and verifier.
std::optional<fnd::Url> TovrinOAuthSignIn::authorizationUrl() const {
    return oauthUrl(u"/oauth/authorize"_s,
                    encodedQuery({{u"client_id"_s, clientId_},
                                  {u"redirect_uri"_s, QString::fromUtf16(kRedirectUri)},
                                  {u"response_type"_s, u"code"_s},
                                  {u"state"_s, state_},
                                  {u"code_challenge"_s, codeChallengeForVerifier(codeVerifier_)},
                                  {u"code_challenge_method"_s, u"S256"_s}}));
}

// The redirect_uri has to repeat the one sent to the authorisation page, as OAuth requires; both
// take it from kRedirectUri. The code is expected in decoded form, as decisionForNavigation gives
// it, because it is encoded again here.
std::optional<fnd::Url> TovrinOAuthSignIn::tokenExchangeUrl(const QString& code) const {
    return oauthUrl(u"/oauth/access_token"_s,
                    encodedQuery({{u"grant_type"_s, u"authorization_code"_s},
                                  {u"code"_s, code},
                                  {u"client_id"_s, clientId_},
                                  {u"redirect_uri"_s, QString::fromUtf16(kRedirectUri)},
                                  {u"code_verifier"_s, codeVerifier_}}));
}

// Only reads members, so it may be asked about each page, in any order. Text that is not a URL
// keeps the default answer, Load.
TovrinOAuthSignIn::Decision TovrinOAuthSignIn::decisionForNavigation(const QString& urlString) const {
    Decision decision;
    const std::optional<fnd::Url> url = fnd::Url::fromString(urlString);
    const std::optional<fnd::Url> redirect = fnd::Url::fromString(QString::fromUtf16(kRedirectUri));
    if (!url || !redirect)
        return decision;
    // Schemes are case-insensitive, so a redirect written with capitals is recognised too. The
    // scheme alone decides whether the page may load; the host is looked at afterwards.
    const bool atRedirect =
        url->scheme().value_or(QString()).compare(*redirect->scheme(), Qt::CaseInsensitive) == 0;
    if (!atRedirect)
        return decision; // pages of the service, and codes on them, are no concern of the sign-in
    // From here the page is not loaded, whatever the checks below find. Refused is set first so
    // that each early return gives it, and only the end of the method raises it to Code.
    decision.navigation = Navigation::Refused;
    if (url->host().value_or(QString()) != redirect->host().value_or(QString()))
        return decision;
    std::optional<QString> state, code;
    // The first parameter of a name counts: "code=a&code=b" gives "a". A value that is missing or
    // cannot be decoded is kept as an empty one, which still takes the place, so a later duplicate
    // cannot replace it.
    for (const fnd::UrlQueryItem& item : fnd::splitQuery(url->query().value_or(QString()))) {
        const std::optional<QString> value = item.value ? fnd::percentDecode(*item.value) : std::nullopt;
        if (item.name == u"state" && !state)
            state = value.value_or(QString());
        else if (item.name == u"code" && !code)
            code = value.value_or(QString());
        else if (item.name == u"error" && decision.error.isNull())
            decision.error = value.value_or(QString());
    }
    // An error text outweighs a code in the same redirect. A missing state is an empty optional
    // and never equals state_, so it is refused like a wrong one.
    if (!decision.error.isNull() || state != state_ || !code || code->isEmpty())
        return decision;
    decision.navigation = Navigation::Code;
    decision.code = *code;
    return decision;
}

void TovrinOAuthSignIn::exchangeCode(const QString& code, Completion completion) {
    // A new exchange replaces a running one, whose completion then does not run.
    cancel();
    const std::optional<fnd::Url> url = tokenExchangeUrl(code);
    if (!url) {
        // Reported through the main queue rather than directly, so the completion does not run
        // before exchangeCode has returned, and callers see the same order as with a network
        // reply.
        fnd::DispatchQueue::main()->async([completion] {
            completion(nullptr,
                       oauthError(TovrinOAuthErrorNoURL, {}, u"The meeting service's host is not set"_s));
        });
        return;
    }
    HQHTTPRequestPtr request = HQHTTPRequest::requestWithURL(url);
    request->setRequestMethod(u"GET"_s);
    request->changeSettings([](HQHTTPRequestSettings& settings) {
        settings.zulUseClientCertificateIfPresent = false;
        // The service's host comes from a setting: its reply is bounded like every service's.
        hq_bounds::applyBounds(settings, hq_bounds::Service::MeetingSignIn, u"the meeting sign-in"_s);
        // The text for logs names only host and path, since the real URL's query holds the code
        // and the verifier.
        settings.loggedURLString =
            u"https://"_s + TovrinOnlineURLBuilder::apiHost() + u"/oauth/access_token"_s;
    });
    // The request owns the blocks set below; a strong pointer inside them would make it own itself
    // and never be freed.
    std::weak_ptr<HQHTTPRequest> weak = request;
    auto finish = [this, weak, completion](const std::shared_ptr<TovrinOAuth>& reply,
                                           const std::optional<fnd::Error>& error) {
        // The member is cleared before the completion runs, so isExchanging is already false there
        // and the completion may start another exchange. The comparison keeps a request that has
        // since taken this one's place.
        if (weak.lock() == request_)
            request_.reset();
        completion(reply, error);
    };
    request->setCompletionBlock([weak, finish] {
        // This strong pointer keeps the request alive until the block ends, although finish drops
        // the member's reference on the way.
        HQHTTPRequestPtr http = weak.lock();
        if (!http)
            return;
        const int status = http->responseStatusCode();
        auto reply = std::make_shared<TovrinOAuth>(http->responseData());
        if (status != 200) {
            TVN_LOG(TVNLOG_ERROR, u"Error Getting Access Token (status %d)", status);
            finish(nullptr, oauthError(TovrinOAuthErrorHttpStatus, {{u"status"_s, status}},
                                       u"The meeting service refused the sign-in (status %1)"_s.arg(status)));
            return;
        }
        // Status 200 alone is not enough: a reply may carry an error instead of a token. Its text
        // goes to the caller in the error's info, while the log line leaves it out.
        if (reply->accessTokenText().isNull()) {
            const QString serviceError =
                TovrinRestParser::parseForString(reply->jsonDictionary().value(u"error"_s));
            TVN_LOG(TVNLOG_ERROR, u"Error Getting Access Token (no access token)");
            finish(nullptr, oauthError(TovrinOAuthErrorNoAccessToken, {{u"error"_s, serviceError}},
                                       u"The meeting service gave no access token"_s));
            return;
        }
        finish(reply, std::nullopt);
    });
    request->setFailedBlock([weak, finish] {
        HQHTTPRequestPtr http = weak.lock();
        if (!http)
            return;
        // The completion is promised an error on failure, so one with code 0 stands in when the
        // request names none.
        const fnd::Error error =
            http->error().value_or(fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain), 0));
        TVN_LOG(TVNLOG_ERROR, u"Error Getting Access Token (%@)", error.description());
        finish(nullptr, error);
    });
    // Stored before the start, so that finish finds the request in the member however early the
    // reply comes, and cancel can reach it.
    request_ = request;
    request->startAsynchronous();
}

void TovrinOAuthSignIn::cancel() {
    if (request_) {
        // The callbacks are detached as part of the cancelling; they hold a plain `this`, which
        // the destructor relies on them not using later.
        request_->clearDelegatesAndCancel();
        request_.reset();
    }
}

QString TovrinOAuthSignIn::errorPageHtml(const QString& description, const QString& retryUrl) {
    // The page fits the window's width: a viewport of the device's width, and long words of the
    // description (a server's error code, an address) broken to the next line.
    QString html = u"<html><head><meta name='viewport' content='width=device-width, initial-scale=1'>"
                   u"<style>body { overflow-wrap: anywhere; word-break: break-word; }</style></head>"
                   u"<body><center><font size=+5 color='red'>An error occurred:<br>"_s;
    // The description may hold a server's text, so it is escaped and shows as text, not as markup.
    // When empty, its line is left out and the retry link remains.
    if (!description.isEmpty())
        html += fnd::htmlEscaped(description) + u"<br>"_s;
    html += u"<a href='"_s + fnd::htmlEscaped(retryUrl) + u"'>retry</a></font></center></body></html>"_s;
    return html;
}
