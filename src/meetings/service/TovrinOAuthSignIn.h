// The online-meeting service's OAuth authorisation-code flow without its screen: the authorisation
// page's URL, the recognition of the redirect that carries the code, and the token exchange.
//
// Each sign-in has its own `state` (checked on the redirect) and PKCE code verifier (RFC 7636,
// challenge method S256), both 32 random bytes in base64url. The code is taken only from the
// registered redirect (kRedirectUri, a private scheme that no page loads), only with the sign-in's
// state, and every value enters the URLs percent-encoded. The exchange succeeds only with status 200
// and a non-empty "access_token"; no URL of the flow (they carry the code and the verifier) and no
// token is ever logged.
//
//   GET https://<API host>/oauth/authorize?client_id&redirect_uri&response_type=code&state
//                                         &code_challenge&code_challenge_method=S256
//   GET https://<API host>/oauth/access_token?grant_type=authorization_code&code&client_id
//                                            &redirect_uri&code_verifier
#pragma once

#include "meetings/service/TovrinPLNResponses.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

inline constexpr auto kTovrinOAuthErrorDomain = u"TovrinOnLineOAuthError";
enum TovrinOAuthErrorCode : qint64 {
    // No URL: the API host setting is missing or unusable.
    TovrinOAuthErrorNoURL = 1,
    // The exchange answered with another status than 200 (the status under "status").
    TovrinOAuthErrorHttpStatus = 2,
    // A 200 reply without an access token (the reply's "error" under "error" when it names one).
    TovrinOAuthErrorNoAccessToken = 3,
};

class TovrinOAuthSignIn {
public:
    // The registered redirect: a private scheme the page view never loads.
    static constexpr auto kRedirectUri = u"vesquor-meetings-oauth://signed-in";

    // What a page about to load means for the sign-in.
    enum class Navigation {
        // Any page of the service (or another): let it load.
        Load,
        // The redirect with this sign-in's state and a code: do not load it, exchange the code.
        Code,
        // The redirect without a code, with another state, or with an error: do not load it.
        Refused,
    };
    struct Decision {
        Navigation navigation = Navigation::Load;
        QString code;
        // The service's "error" parameter of a refused redirect, when it named one.
        QString error;
    };

    explicit TovrinOAuthSignIn(QString clientId);
    // Ends an exchange in flight without its completion.
    ~TovrinOAuthSignIn() { cancel(); }
    TovrinOAuthSignIn(const TovrinOAuthSignIn&) = delete;
    TovrinOAuthSignIn& operator=(const TovrinOAuthSignIn&) = delete;

    const QString& clientId() const { return clientId_; }
    const QString& state() const { return state_; }
    const QString& codeVerifier() const { return codeVerifier_; }
    // base64url(SHA-256(verifier)) without padding.
    static QString codeChallengeForVerifier(const QString& verifier);

    // The authorisation page, or nothing without a usable API host.
    std::optional<fnd::Url> authorizationUrl() const;
    Decision decisionForNavigation(const QString& urlString) const;
    std::optional<fnd::Url> tokenExchangeUrl(const QString& code) const;

    // The exchange: GET with the transport's default idle time-out, the reply and the whole exchange
    // bounded as the meeting sign-in's row of the service bounds says (hq_bounds::Service::
    // MeetingSignIn: 1 MB, 60 s; docs/HTTP-BOUNDS.md), no extra headers, no client certificate. The
    // completion runs once on the main thread with the reply or an error (of kTovrinOAuthErrorDomain, or the
    // HTTP layer's own); it does not run after `cancel`.
    using Completion = std::function<void(const std::shared_ptr<TovrinOAuth>& reply,
                                          const std::optional<fnd::Error>& error)>;
    void exchangeCode(const QString& code, Completion completion);
    bool isExchanging() const { return request_ != nullptr; }
    void cancel();

    // The page shown when the exchange fails: the description escaped, the retry link to the
    // authorisation page.
    static QString errorPageHtml(const QString& description, const QString& retryUrl);

private:
    QString clientId_;
    QString state_;
    QString codeVerifier_;
    HQHTTPRequestPtr request_;
};
