// HTTP request messages and response heads.
//
// `HttpMessage` is what a transfer sends: method, URL, version, header fields in the order set (names
// compared ignoring case, a later value replaces an earlier one), and the credentials that the
// transport itself answers challenges with (Digest and NTLM legs run inside the transport; Basic is
// an ordinary "Authorization" header that the caller writes).
//
// `HttpResponseHead` is the status line and header fields of one response.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace net {

// Whether two texts are the same without regard to case (schemes, tokens such as "keep-alive").
// The same spelling, the usual case, is found by a plain comparison before any case is folded; two
// texts whose first letters differ otherwise than in ASCII case (most field names of one length)
// are told apart without folding the rest.
inline bool sameIgnoringCase(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    if (a.isEmpty())
        return true;
    const char16_t first = a.front().unicode();
    const char16_t other = b.front().unicode();
    if (first != other && first < 0x80 && other < 0x80 && (first | 0x20) != (other | 0x20))
        return false;
    return a == b || a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether two header field names are the same name (fields are named without regard to case).
inline bool sameFieldName(QStringView a, QStringView b) {
    return sameIgnoringCase(a, b);
}

// Authentication schemes, by the names the platform uses for them.
inline constexpr auto kAuthenticationSchemeBasic = u"Basic";
inline constexpr auto kAuthenticationSchemeDigest = u"Digest";
inline constexpr auto kAuthenticationSchemeNTLM = u"NTLM";
inline constexpr auto kAuthenticationSchemeNegotiate = u"Negotiate";

// Credentials the transport answers a challenge with.
struct TransportCredentials {
    QString scheme; // Digest or NTLM
    QString username;
    QString password;
    QString domain; // NTLM only

    bool operator==(const TransportCredentials&) const = default;
};

class HttpMessage {
public:
    HttpMessage(QString method, fnd::Url url, bool httpVersionOne = false)
        : method_(std::move(method))
        , url_(std::move(url))
        , httpVersionOne_(httpVersionOne) {}

    const QString& method() const { return method_; }
    const fnd::Url& url() const { return url_; }
    bool isHttpVersionOne() const { return httpVersionOne_; }

    // Sets a header field; a null value removes it.
    void setHeaderFieldValue(const QString& name, const QString& value);
    std::optional<QString> headerFieldValue(const QString& name) const;
    const std::vector<std::pair<QString, QString>>& headerFields() const { return headers_; }

    // Credentials for server challenges (Digest, NTLM) and for the proxy (any scheme).
    const std::optional<TransportCredentials>& serverCredentials() const { return serverCredentials_; }
    void setServerCredentials(std::optional<TransportCredentials> credentials) {
        serverCredentials_ = std::move(credentials);
    }
    const std::optional<TransportCredentials>& proxyCredentials() const { return proxyCredentials_; }
    void setProxyCredentials(std::optional<TransportCredentials> credentials) {
        proxyCredentials_ = std::move(credentials);
    }

private:
    QString method_;
    fnd::Url url_;
    bool httpVersionOne_;
    std::vector<std::pair<QString, QString>> headers_;
    std::optional<TransportCredentials> serverCredentials_;
    std::optional<TransportCredentials> proxyCredentials_;
};

class HttpResponseHead {
public:
    int statusCode = 0;
    QString statusLine;  // "HTTP/1.1 200 OK", without the line end
    QString httpVersion; // "HTTP/1.1"
    // Every field in the order received.
    std::vector<std::pair<QString, QString>> fields;

    // The first value of a field (names compared ignoring case).
    std::optional<QString> value(QStringView name) const;
    // Every value of a field, in order.
    QStringList values(QStringView name) const;
    // One value per name, repeated fields joined with ", " (Set-Cookie values included), under the
    // name as first received.
    std::vector<std::pair<QString, QString>> mergedFields() const;

    // Parses one header line (without the line end, ISO Latin-1 bytes as on the wire) into the head:
    // a status line starts a new head. Returns true for the empty line that ends the head.
    bool addLine(QByteArrayView line);

    // Takes `old`'s texts to be written over by the lines of the heads parsed next, instead of
    // fresh memory for every field (a text another holder still shares is never written over).
    // The head keeps what it holds; `old` is left empty.
    void reuseStorageOf(HttpResponseHead&& old);
    // No status and no fields any more, its texts kept to be written over by the next head's lines
    // (as reuseStorageOf keeps another head's): a stream's head before its next transfer.
    void clearKeepingStorage();

private:
    // Texts of an earlier head, taken by the fields parsed next in order. Never copied with the
    // head: a copy is made to be read, not to parse into.
    struct Spare {
        std::vector<std::pair<QString, QString>> fields;
        QString statusLine;
        std::size_t used = 0; // fields taken so far
        Spare() = default;
        Spare(const Spare&) {}
        Spare& operator=(const Spare&) { return *this; } // keeps its own texts and their count
        Spare(Spare&&) = default;
        Spare& operator=(Spare&&) = default;
    };
    Spare spare_;
    // The fields become spare texts (after those left), and the head has none.
    void spareFieldsOfThisHead();
};

} // namespace net
