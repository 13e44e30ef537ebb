// A challenge read from a 401 or 407 response: its scheme and realm, and whether credentials
// applied with it were rejected.
#pragma once

#include "platform/net/HttpMessage.h"

#include <QtCore/QString>
#include <memory>

class HQHTTPAuthentication {
public:
    // The strongest scheme the response offers that the transport can answer (NTLM, Digest, Basic,
    // then any other), or nothing when the response names none.
    static std::shared_ptr<HQHTTPAuthentication> createFromResponse(const net::HttpResponseHead& head,
                                                                    bool proxy);

    const QString& method() const { return method_; }
    const QString& realm() const { return realm_; }
    bool requiresUserNameAndPassword() const;
    bool requiresAccountDomain() const { return method_ == QStringView(net::kAuthenticationSchemeNTLM); }
    // False once the server rejected credentials applied with this challenge; `streamError` then
    // holds -1002 (bad password).
    bool isValid(int* streamError) const;
    // A new challenge arrived after credentials were applied: for every scheme but NTLM (whose second
    // leg is a challenge too) the credentials were rejected.
    void noteChallengeAfterCredentials();
    void noteApplied() { ++appliedCount_; }

private:
    QString method_;
    QString realm_;
    int appliedCount_ = 0;
    bool rejected_ = false;
};
