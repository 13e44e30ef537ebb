// URLs, URL components and percent-encoding.
//
// `Url` is an immutable, always valid URL (RFC 3986 syntax, absolute or relative). It is made from
// text that already is a URL: text holding characters that must be percent-encoded (blanks,
// non-ASCII letters, quotes, angle and curly brackets, "|", "\", "^", "`"), a "%" not followed by two
// hexadecimal digits, a second "#", brackets outside an IPv6 host, or a port that is not a number
// from 0 to 65535 gives no URL. The text given is kept exactly: `absoluteString()` returns it
// unchanged (nothing is normalised), except for URLs resolved against a base, whose text is the
// resolved reference.
//
// `UrlComponents` takes a URL apart and builds one from parts: each part can be read and set either
// decoded (the setter percent-encodes what the part may not hold) or percent-encoded as written.
//
// The percent-encoding helpers work on the UTF-8 bytes of a text; escapes are written with upper-case
// hexadecimal digits. `UrlCharacterSet` names the ASCII characters left unescaped.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <bitset>
#include <optional>
#include <vector>

namespace fnd {

// A set of ASCII characters that percent-encoding leaves as they are. Every other character (and
// every non-ASCII character) is escaped.
class UrlCharacterSet {
public:
    // The characters the platform lets through unescaped in each part of a URL: the printable ASCII
    // characters except the blank, '"' and
    //   query, fragment:  # % < > [ \ ] ^ ` { | }
    //   path:             # % ; < > ? [ \ ] ^ ` { | }
    //   host:             # % / < > ? @ \ ^ ` { | }
    //   user, password:   # % / : < > ? @ [ \ ] ^ ` { | }
    static UrlCharacterSet queryAllowed();
    static UrlCharacterSet pathAllowed();
    static UrlCharacterSet hostAllowed();
    static UrlCharacterSet userAllowed();
    static UrlCharacterSet passwordAllowed();
    static UrlCharacterSet fragmentAllowed();
    // ASCII letters and digits only.
    static UrlCharacterSet alphanumerics();

    // A copy with the ASCII characters of `characters` added or removed (others are ignored).
    UrlCharacterSet adding(QStringView characters) const;
    UrlCharacterSet removing(QStringView characters) const;

    bool contains(char16_t c) const { return c < 128 && bits_.test(c); }

private:
    std::bitset<128> bits_;
};

// `text` as UTF-8 with every byte outside `allowed` written as "%" and two upper-case hex digits.
QString percentEncode(QStringView text, const UrlCharacterSet& allowed);
// The same for bytes of any encoding.
QString percentEncodeBytes(const QByteArray& bytes, const UrlCharacterSet& allowed);
// Every escape replaced by its byte, the bytes read as UTF-8. No text when an escape is malformed or
// the bytes are not valid UTF-8. Characters that are not escapes are kept ("+" stays "+").
std::optional<QString> percentDecode(QStringView text);
// Every escape replaced by its byte, other characters as their UTF-8 bytes; no bytes when an escape
// is malformed. For texts escaped in another encoding.
std::optional<QByteArray> percentDecodeToBytes(QStringView text);

namespace url_detail {
// The parts of a URL as written (percent-encoded). The authority is present when `host` is (it may be
// empty, as in "file:///tmp"); an IPv6 host keeps its brackets.
struct Parts {
    std::optional<QString> scheme;
    std::optional<QString> user;
    std::optional<QString> password;
    std::optional<QString> host;
    std::optional<int> port;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    bool operator==(const Parts&) const = default;
};
} // namespace url_detail

class Url {
public:
    // The URL the text spells, or nothing when the text is empty or no valid URL (see above).
    static std::optional<Url> fromString(const QString& string);
    // `string` as a reference resolved against `base` (RFC 3986, section 5): a reference with a
    // scheme stands for itself unchanged; otherwise the missing parts come from the base and dot
    // segments are removed from the merged path. The empty text gives the base without its fragment.
    static std::optional<Url> fromString(const QString& string, const Url& base);
    // A "file://" URL of a local path. A relative path is taken from the current folder; the path is
    // percent-encoded with the path set and ends in "/" when it names an existing folder.
    static Url fromFilePath(const QString& path);

    // The whole URL: the text it was made from.
    const QString& absoluteString() const { return string_; }

    // The scheme as written; compare it ignoring case ("HTTP" and "http" are the same scheme).
    std::optional<QString> scheme() const { return parts_.scheme; }
    // User name and password, percent-decoded; nothing when absent or not decodable as UTF-8.
    std::optional<QString> user() const;
    std::optional<QString> password() const;
    // The host, percent-decoded, an IPv6 address without its brackets; nothing without an authority.
    // The case is kept as written.
    std::optional<QString> host() const;
    // The explicit port; nothing when the URL names none (an empty port, as in "http://h:/", is none).
    std::optional<int> port() const { return parts_.port; }
    // The explicit port, else the scheme's default port.
    std::optional<int> effectivePort() const;
    // 80 for "http", 443 for "https" (scheme compared ignoring case); nothing for other schemes.
    static std::optional<int> defaultPort(const QString& scheme);

    // The path, percent-decoded, without a trailing "/" (the root stays "/"); empty when the URL has
    // no path or its escapes are not UTF-8. For file URLs this is the local path.
    QString path() const;
    // "/" first for an absolute path, then every non-empty segment decoded; empty when a segment does
    // not decode. "/a/b/" gives "/", "a", "b".
    QStringList pathComponents() const;
    // The last of pathComponents(); "/" for the root, empty for no path.
    QString lastPathComponent() const;
    // The text after the last "." of the last path component; empty when there is none, when it ends
    // in "." or when the only "." starts the name (".profile").
    QString pathExtension() const;
    // Query and fragment as written (percent-encoded); present but empty after a bare "?" or "#".
    std::optional<QString> query() const { return parts_.query; }
    std::optional<QString> fragment() const { return parts_.fragment; }

    bool isFileUrl() const;

    // The URL with `component` appended to its path, percent-encoded with the path set ("/" inside it
    // separates further components), joined by exactly one "/"; query and fragment are kept.
    Url byAppendingPathComponent(const QString& component) const;

    // URLs are equal when their texts are equal.
    bool operator==(const Url& other) const { return string_ == other.string_; }

private:
    friend class UrlComponents;
    Url(QString string, url_detail::Parts parts)
        : string_(std::move(string))
        , parts_(std::move(parts)) {}

    QString string_;
    url_detail::Parts parts_;
};

// One name/value pair of a query. A piece without "=" has no value.
struct UrlQueryItem {
    QString name;
    std::optional<QString> value;

    bool operator==(const UrlQueryItem&) const = default;
};

// The query split at "&" into items, each at its first "=" into name and value, as written (nothing
// is decoded). The empty query has no items. Every reader of a query string starts here.
std::vector<UrlQueryItem> splitQuery(QStringView query);

class UrlComponents {
public:
    // No parts at all (the empty relative reference).
    UrlComponents() = default;
    explicit UrlComponents(const Url& url)
        : parts_(url.parts_) {}
    // The parts of the text, or nothing when it is no valid URL (the rules of Url::fromString).
    static std::optional<UrlComponents> fromString(const QString& string);

    // The text built from the parts: scheme ":", then "//" and the authority when there is a host
    // (user, password or port without a host give an empty host), the path, "?" query, "#"
    // fragment. Nothing when the parts cannot form a URL: a path not starting with "/" after an
    // authority, a path starting with "//" without one, or a first path segment holding ":" without
    // a scheme.
    std::optional<QString> string() const;
    std::optional<Url> url() const;

    // Decoded getters give nothing when the part is absent or its escapes are not UTF-8. Decoded
    // setters percent-encode with the part's character set; nothing removes the part.
    // Percent-encoded setters refuse (return false, change nothing) text that the part may not hold.

    std::optional<QString> scheme() const { return parts_.scheme; }
    // Refuses a scheme that is not a letter followed by letters, digits, "+", "-" or ".".
    [[nodiscard]] bool setScheme(const std::optional<QString>& scheme);

    std::optional<QString> user() const;
    void setUser(const std::optional<QString>& user);
    std::optional<QString> percentEncodedUser() const { return parts_.user; }
    [[nodiscard]] bool setPercentEncodedUser(const std::optional<QString>& user);

    std::optional<QString> password() const;
    void setPassword(const std::optional<QString>& password);
    std::optional<QString> percentEncodedPassword() const { return parts_.password; }
    [[nodiscard]] bool setPercentEncodedPassword(const std::optional<QString>& password);

    // The host decoded, an IPv6 address without brackets. Setting a host holding ":" sets it as an
    // IPv6 literal, in brackets.
    std::optional<QString> host() const;
    void setHost(const std::optional<QString>& host);
    std::optional<QString> percentEncodedHost() const { return parts_.host; }
    [[nodiscard]] bool setPercentEncodedHost(const std::optional<QString>& host);

    std::optional<int> port() const { return parts_.port; }
    // Refuses a port outside 0...65535.
    [[nodiscard]] bool setPort(std::optional<int> port);

    // The path decoded (trailing "/" kept); empty when absent or not decodable.
    QString path() const;
    void setPath(const QString& path);
    QString percentEncodedPath() const { return parts_.path; }
    [[nodiscard]] bool setPercentEncodedPath(const QString& path);

    std::optional<QString> query() const;
    void setQuery(const std::optional<QString>& query);
    std::optional<QString> percentEncodedQuery() const { return parts_.query; }
    [[nodiscard]] bool setPercentEncodedQuery(const std::optional<QString>& query);

    std::optional<QString> fragment() const;
    void setFragment(const std::optional<QString>& fragment);
    std::optional<QString> percentEncodedFragment() const { return parts_.fragment; }
    [[nodiscard]] bool setPercentEncodedFragment(const std::optional<QString>& fragment);

    // The query split at "&" into items, each at its first "=" into name and value, both decoded
    // ("+" stays "+"; a piece whose escapes do not decode keeps its text as written). Nothing without
    // a query; an empty query gives no items.
    std::optional<std::vector<UrlQueryItem>> queryItems() const;
    // Sets the query from items: names and values are encoded with the query set minus "&", "=" and
    // "+", so that every item reads back unchanged; nothing removes the query, an empty list leaves
    // an empty one.
    void setQueryItems(const std::optional<std::vector<UrlQueryItem>>& items);

    bool operator==(const UrlComponents&) const = default;

private:
    url_detail::Parts parts_;
};

} // namespace fnd
