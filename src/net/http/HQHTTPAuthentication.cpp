/*
 * Parses the challenge fields of a response into one object and tracks what became of it. The
 * factory cuts each field into challenges, ranks them by scheme and keeps the best. Afterwards the
 * object changes only through the two note methods, and isValid reports the outcome. A rejection
 * is final for the object, so a new attempt needs a new one.
 */
#include "net/http/HQHTTPAuthentication.h"

using namespace Qt::StringLiterals;

namespace {
int schemeRank(const QString& scheme) {
    if (scheme == QStringView(net::kAuthenticationSchemeNTLM))
        return 4;
    if (scheme == QStringView(net::kAuthenticationSchemeDigest))
        return 3;
    if (scheme == QStringView(net::kAuthenticationSchemeBasic))
        return 2;
    return 1;
}

// Case is ignored here because later comparisons with == are exact: "basic" comes back in the
// spelling of the constant. An unknown word is returned as received.
QString canonicalScheme(const QString& word) {
    for (const auto* known : {net::kAuthenticationSchemeBasic, net::kAuthenticationSchemeDigest,
                              net::kAuthenticationSchemeNTLM, net::kAuthenticationSchemeNegotiate}) {
        if (word.compare(QStringView(known), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(known);
    }
    return word;
}

QString realmOf(const QString& challenge) {
    const qsizetype at = challenge.indexOf(u"realm="_s, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    // Skips the 6 characters of "realm=". Basic realm="a b" gives a b; without a closing quote the
    // rest of the text is taken.
    QString rest = challenge.mid(at + 6).trimmed();
    if (rest.startsWith(u'"')) {
        const qsizetype end = rest.indexOf(u'"', 1);
        return end < 0 ? rest.mid(1) : rest.mid(1, end - 1);
    }
    const qsizetype end = rest.indexOf(u',');
    return end < 0 ? rest : rest.left(end).trimmed();
}
} // namespace

std::shared_ptr<HQHTTPAuthentication>
HQHTTPAuthentication::createFromResponse(const net::HttpResponseHead& head, bool proxy) {
    const QStringList values = head.values(proxy ? u"Proxy-Authenticate" : u"WWW-Authenticate");
    std::shared_ptr<HQHTTPAuthentication> best;
    for (const QString& value : values) {
        // A field may hold several challenges; each starts with a scheme word not followed by "=".
        const QStringList pieces = value.split(u',');
        QString current;
        auto consider = [&](const QString& challenge) {
            const QString trimmed = challenge.trimmed();
            if (trimmed.isEmpty())
                return;
            const QString word = trimmed.section(u' ', 0, 0);
            auto candidate = std::make_shared<HQHTTPAuthentication>();
            candidate->method_ = canonicalScheme(word);
            candidate->realm_ = realmOf(trimmed);
            // Strictly greater, so the first of two equally ranked challenges stays.
            if (!best || schemeRank(candidate->method_) > schemeRank(best->method_))
                best = candidate;
        };
        for (const QString& piece : pieces) {
            const QString t = piece.trimmed();
            const QString firstWord = t.section(u' ', 0, 0);
            // In Digest realm="a", nonce="b", Basic realm="c" the piece nonce="b" joins the Digest
            // challenge, while Basic has no "=" in its first word and so closes it.
            if (!current.isEmpty() && !firstWord.contains(u'=') && !t.isEmpty()) {
                consider(current);
                current.clear();
            }
            current += (current.isEmpty() ? QString() : u","_s) + piece;
        }
        // The last challenge has no follower to close it.
        consider(current);
    }
    return best;
}

bool HQHTTPAuthentication::requiresUserNameAndPassword() const {
    return method_ == QStringView(net::kAuthenticationSchemeBasic) ||
           method_ == QStringView(net::kAuthenticationSchemeDigest) ||
           method_ == QStringView(net::kAuthenticationSchemeNTLM);
}

bool HQHTTPAuthentication::isValid(int* streamError) const {
    // A valid challenge leaves streamError untouched, so the caller must set it beforehand.
    if (rejected_) {
        if (streamError)
            *streamError = -1002;
        return false;
    }
    return true;
}

void HQHTTPAuthentication::noteChallengeAfterCredentials() {
    if (appliedCount_ > 0 && !requiresAccountDomain())
        rejected_ = true;
}
