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
#include <atomic>
#include <optional>
#include <span>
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

// Whether a header field name as received (ISO Latin-1 bytes) and a name as text are the same
// name: byte by byte where both are ASCII, with Qt's comparison only for other letters. Names of
// other lengths, or whose first letters differ otherwise than in ASCII case, are told apart here.
bool sameFieldNameSlowly(QByteArrayView latin1, QStringView name);
inline bool sameFieldName(QByteArrayView latin1, QStringView name) {
    if (latin1.size() != name.size())
        return false;
    if (latin1.isEmpty())
        return true;
    const char16_t first = static_cast<unsigned char>(latin1.front());
    const char16_t other = name.front().unicode();
    if (first != other && first < 0x80 && other < 0x80 && (first | 0x20) != (other | 0x20))
        return false;
    return sameFieldNameSlowly(latin1, name);
}
// The same for a token as received and one as text ("keep-alive", "close").
inline bool sameIgnoringCase(QByteArrayView latin1, QStringView text) {
    return sameFieldName(latin1, text);
}

// The head is kept as the bytes it arrived in: each field's name and value (trimmed, folded lines
// joined) back to back in one array with their places beside it. Texts of them are made only when
// asked for (value, values, fields, mergedFields), so a response whose fields are read by few
// look-ups costs no text per field. A copy shares the bytes; a head parsed anew writes over its
// bytes only where no copy holds them.
class HttpResponseHead {
public:
    int statusCode = 0;
    QString statusLine;  // "HTTP/1.1 200 OK", without the line end
    QString httpVersion; // "HTTP/1.1"

    // Every field in the order received.
    std::vector<std::pair<QString, QString>> fields() const;
    qsizetype fieldCount() const { return static_cast<qsizetype>(fieldList().size()); }
    // The first value of a field (names compared ignoring case).
    std::optional<QString> value(QStringView name) const;
    // The same as received, without a text made of it: valid until the head changes.
    std::optional<QByteArrayView> valueBytes(QStringView name) const;
    // The value when exactly one field has the name; nothing when none has, or several have
    // (`several` then says which).
    std::optional<QByteArrayView> onlyValueBytes(QStringView name, bool* several) const;
    // Whether `test` holds for the bytes of one of the field's values (in order, until it does).
    template <typename Test> bool anyValueBytes(QStringView name, Test test) const {
        for (const Field& field : fieldList()) {
            if (named(field, name) && test(valueOf(field)))
                return true;
        }
        return false;
    }
    // Every value of a field, in order.
    QStringList values(QStringView name) const;
    // One value per name, repeated fields joined with ", " (Set-Cookie values included), under the
    // name as first received.
    std::vector<std::pair<QString, QString>> mergedFields() const;
    // The value mergedFields has for the name: every value of it joined with ", ".
    std::optional<QString> mergedValue(QStringView name) const;

    // Parses one header line (without the line end, ISO Latin-1 bytes as on the wire) into the head:
    // a status line starts a new head. Returns true for the empty line that ends the head.
    bool addLine(QByteArrayView line);

    // Takes `old`'s memory to be written over by the lines of the heads parsed next, instead of
    // fresh memory for every head (memory a copy still shares is never written over). The head
    // keeps what it holds; `old` is left empty.
    void reuseStorageOf(HttpResponseHead&& old);
    // No status and no fields any more, its memory kept to be written over by the next head's lines
    // (as reuseStorageOf keeps another head's): a stream's head before its next transfer.
    void clearKeepingStorage();

private:
    struct Field {
        qsizetype nameAt = 0;
        qsizetype nameLength = 0;
        qsizetype valueAt = 0;
        qsizetype valueLength = 0;
    };
    using Fields = std::vector<Field>;
    // The fields' list, held by the head and its copies: a copy counts one more holder instead of
    // copying the list. A holder that lets go releases (its reads of the list come first), and the
    // one that finds itself alone acquires before it writes (the list's memory is then its own).
    class SharedFields {
    public:
        SharedFields() = default;
        SharedFields(const SharedFields& other) noexcept
            : block_(other.block_) {
            if (block_)
                block_->holders.fetch_add(1, std::memory_order_relaxed);
        }
        SharedFields(SharedFields&& other) noexcept
            : block_(std::exchange(other.block_, nullptr)) {}
        SharedFields& operator=(SharedFields other) noexcept {
            std::swap(block_, other.block_);
            return *this;
        }
        ~SharedFields() { reset(); }

        const Fields* get() const { return block_ ? &block_->list : nullptr; }
        // The list when this is its only holder, else nothing.
        Fields* own() {
            return block_ && block_->holders.load(std::memory_order_acquire) == 1 ? &block_->list : nullptr;
        }
        void reset() noexcept {
            if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete block_;
            block_ = nullptr;
        }
        // A list of this holder's own: empty with room for `capacity` fields, or a copy of `from`.
        Fields& makeOwn(std::size_t capacity, const Fields* from) {
            auto* block = new Block;
            if (from)
                block->list = *from;
            else
                block->list.reserve(capacity);
            reset();
            block_ = block;
            return block_->list;
        }
        void swap(SharedFields& other) noexcept { std::swap(block_, other.block_); }

    private:
        struct Block {
            std::atomic<int> holders{1};
            Fields list;
        };
        Block* block_ = nullptr;
    };
    std::span<const Field> fieldList() const {
        const Fields* list = index_.get();
        return list ? std::span<const Field>(*list) : std::span<const Field>();
    }
    QByteArrayView nameOf(const Field& field) const {
        return QByteArrayView(bytes_).sliced(field.nameAt, field.nameLength);
    }
    QByteArrayView valueOf(const Field& field) const {
        return QByteArrayView(bytes_).sliced(field.valueAt, field.valueLength);
    }
    // Whether the field has the name (names compared ignoring case; another length at once).
    bool named(const Field& field, QStringView name) const {
        return field.nameLength == name.size() && sameFieldName(nameOf(field), name);
    }
    // Room for a new head's bytes: the array written over where nobody else holds it.
    void startBytes();
    void appendBytes(QByteArrayView more);
    // No fields, the list's memory kept where nobody else holds it.
    void clearFields();
    // The list to write the fields into: this head's own (a copy of a shared one's fields first).
    Fields& ownFields() {
        if (Fields* list = index_.own()) [[likely]]
            return *list;
        return makeOwnFields();
    }
    Fields& makeOwnFields();

    // The names and values in bytes_'s first used_ bytes (the array is kept at its full size).
    QByteArray bytes_;
    qsizetype used_ = 0;
    // Shared by a copy of the head, as the bytes are (a copy, the request's, takes no memory of its
    // own); written where nobody else holds it (ownFields), else first made this head's own.
    SharedFields index_;
    // An earlier head's status line, to be written over by the next one (never copied with the head:
    // a copy is made to be read, not to parse into).
    struct SpareText {
        QString text;
        SpareText() = default;
        SpareText(const SpareText&) {}
        SpareText& operator=(const SpareText&) { return *this; }
        SpareText(SpareText&&) = default;
        SpareText& operator=(SpareText&&) = default;
    };
    SpareText spareStatusLine_;
};

} // namespace net
