/*
 * Splits URL text into percent-encoded parts, joins parts back into text and translates between
 * raw and escaped characters. Text goes through one parser that cuts off fragment, query, scheme
 * and authority in that order and checks each part against its syntax set, so stored parts stay as
 * written and are decoded when a getter asks. Edited or resolved parts take the way back: they are
 * joined into text, and where a Url is wanted that text is parsed again, which keeps its text and
 * its parts in step. Two families of character sets exist: the syntax sets judge text that is
 * already escaped, while the allowed sets decide what the encoder leaves alone.
 */
#include "platform/foundation/Url.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

namespace fnd {

using url_detail::Parts;

// ---- Character sets ------------------------------------------------------------------------------

namespace {

// Starts from 0x21 to 0x7E, so the blank, the control characters and DEL are never in the set, and
// the double quote is removed for every caller. Callers must exclude "%" themselves: if it stayed
// in, a literal "%41" in raw text would pass through the encoder and later decode to "A".
UrlCharacterSet printableExcept(QStringView excluded) {
    QString all;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        all.append(QChar(c));
    return UrlCharacterSet().adding(all).removing(excluded).removing(u"\"");
}

// What RFC 3986 lets stand unescaped in each part (used to validate text as written).
const UrlCharacterSet& unreservedAndSubDelims() {
    static const UrlCharacterSet set = UrlCharacterSet::alphanumerics().adding(u"-._~!$&'()*+,;=");
    return set;
}
const UrlCharacterSet& userSyntax() {
    return unreservedAndSubDelims();
}
const UrlCharacterSet& passwordSyntax() {
    static const UrlCharacterSet set = unreservedAndSubDelims().adding(u":");
    return set;
}
const UrlCharacterSet& hostSyntax() {
    return unreservedAndSubDelims();
}
// The colon separates the groups of an IPv6 address, and inside brackets it cannot be mistaken for
// the start of a port.
const UrlCharacterSet& ipLiteralSyntax() {
    static const UrlCharacterSet set = unreservedAndSubDelims().adding(u":");
    return set;
}
const UrlCharacterSet& pathSyntax() {
    static const UrlCharacterSet set = unreservedAndSubDelims().adding(u":@/");
    return set;
}
// Also used for fragments, which take the same characters. "#" is not in it, which is how a second
// "#" in a text gets refused.
const UrlCharacterSet& querySyntax() {
    static const UrlCharacterSet set = unreservedAndSubDelims().adding(u":@/?");
    return set;
}

// "&" and "=" are the separators splitQuery() cuts at, so inside a name or value they must be
// escaped. "+" is escaped as well because form-style readers take a bare "+" for a blank.
const UrlCharacterSet& queryItemAllowed() {
    static const UrlCharacterSet set = UrlCharacterSet::queryAllowed().removing(u"&=+");
    return set;
}

} // namespace

UrlCharacterSet UrlCharacterSet::queryAllowed() {
    return printableExcept(u"#%<>[\\]^`{|}");
}
UrlCharacterSet UrlCharacterSet::fragmentAllowed() {
    return printableExcept(u"#%<>[\\]^`{|}");
}
UrlCharacterSet UrlCharacterSet::pathAllowed() {
    return printableExcept(u"#%;<>?[\\]^`{|}");
}
// Leaves ":" and the square brackets in the set; setHost() removes them again according to the
// kind of host it writes.
UrlCharacterSet UrlCharacterSet::hostAllowed() {
    return printableExcept(u"#%/<>?@\\^`{|}");
}
UrlCharacterSet UrlCharacterSet::userAllowed() {
    return printableExcept(u"#%/:<>?@[\\]^`{|}");
}
UrlCharacterSet UrlCharacterSet::passwordAllowed() {
    return printableExcept(u"#%/:<>?@[\\]^`{|}");
}
UrlCharacterSet UrlCharacterSet::alphanumerics() {
    return UrlCharacterSet().adding(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

UrlCharacterSet UrlCharacterSet::adding(QStringView characters) const {
    UrlCharacterSet copy = *this;
    // The set has 128 bits, so the range test must come before the bit is touched: bitset::set()
    // throws for a position outside the set.
    for (QChar c : characters)
        if (c.unicode() < 128)
            copy.bits_.set(c.unicode());
    return copy;
}

UrlCharacterSet UrlCharacterSet::removing(QStringView characters) const {
    UrlCharacterSet copy = *this;
    for (QChar c : characters)
        if (c.unicode() < 128)
            copy.bits_.reset(c.unicode());
    return copy;
}

// ---- Percent-encoding ----------------------------------------------------------------------------

namespace {

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for any other character, which
// callers test for to find malformed escapes.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: "é" is C3 A9
// and gives "%C3%A9". Input is taken as raw: with a set lacking "%", text that is already escaped
// is escaped again, "%20" becoming "%2520".
QString percentEncodeBytes(const QByteArray& bytes, const UrlCharacterSet& allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // char may be signed; without the cast a byte such as 0xC3 would be negative and both the
        // set lookup and the shift into the digit table would go wrong.
        const auto byte = static_cast<unsigned char>(ch);
        if (allowed.contains(byte)) {
            out.append(QChar(char16_t(byte)));
        } else {
            out.append(QChar(u'%'));
            out.append(QChar(char16_t(kHex[byte >> 4])));
            out.append(QChar(char16_t(kHex[byte & 0xF])));
        }
    }
    return out;
}

QString percentEncode(QStringView text, const UrlCharacterSet& allowed) {
    return percentEncodeBytes(text.toUtf8(), allowed);
}

// Copies the text between escapes in whole runs instead of character by character, so that the two
// halves of a surrogate pair reach toUtf8() together. For "a%41b" the run "a" is written, then
// byte 0x41, and the run "b" follows after the loop.
std::optional<QByteArray> percentDecodeToBytes(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    qsizetype runStart = 0; // start of the characters since the last escape
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        // An escape needs two characters after the "%", so "%4" at the end of the text fails here,
        // before the digits are read.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(text.mid(runStart, i - runStart).toUtf8());
        out.append(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own increment then moves past the last one, to the same
        // place as runStart.
        i += 2;
        runStart = i + 1;
    }
    out.append(text.mid(runStart).toUtf8());
    return out;
}

std::optional<QString> percentDecode(QStringView text) {
    const auto bytes = percentDecodeToBytes(text);
    if (!bytes)
        return std::nullopt;
    // Stateless makes a UTF-8 sequence cut short at the end count as an error instead of being
    // held for a next call. ConvertInitialBom keeps a leading byte order mark as a character,
    // where it would otherwise be dropped from the text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoding runs when the result is converted to QString, so the type must be spelled out
    // and hasError() asked afterwards; with auto the error would be checked before anything was
    // decoded.
    QString decoded = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// ---- Parsing and building ------------------------------------------------------------------------

namespace {

// Every character is in `set` or starts a well-formed escape.
bool isValidPart(QStringView text, const UrlCharacterSet& set) {
    // Empty text passes, since a part may be present but empty. The index jumps over the two
    // digits of an escape, so they are not tested against the set.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            if (i + 2 >= text.size())
                return false;
            if (hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
                return false;
            i += 2;
        } else if (!set.contains(c.unicode())) {
            return false;
        }
    }
    return true;
}

bool isValidScheme(QStringView scheme) {
    if (scheme.isEmpty())
        return false;
    // The first character must be a letter, but the loop may test it again because letters are in
    // this set too.
    static const UrlCharacterSet rest = UrlCharacterSet::alphanumerics().adding(u"+-.");
    const char16_t first = scheme[0].unicode();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
        return false;
    for (QChar c : scheme)
        if (!rest.contains(c.unicode()))
            return false;
    return true;
}

bool isValidHost(QStringView host) {
    if (host.startsWith(u'[')) {
        return host.size() > 2 && host.endsWith(u']') &&
               isValidPart(host.mid(1, host.size() - 2), ipLiteralSyntax());
    }
    return isValidPart(host, hostSyntax());
}

// The port of "host:digits": nothing for no digits; `ok` false for anything but 0...65535.
std::optional<int> parsePort(QStringView digits, bool* ok) {
    *ok = true;
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        // Testing the value before it grows stops long digit strings early: it is at most 65535
        // when multiplied, so it cannot exceed 655359 and int never overflows. Leading zeros are
        // accepted, "0080" giving 80.
        if (c < u'0' || c > u'9' || value > 65535) {
            *ok = false;
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    *ok = value <= 65535;
    return value;
}

// Takes the text between "//" and the next "/", in the form user:password@host:port, and fills
// those fields of parts. On failure some fields may already be set, so the caller must discard
// parts.
bool parseAuthority(QStringView authority, Parts& parts) {
    QStringView hostPort = authority;
    // Cuts at the first "@"; a second one ends up in the host or port text and is refused there.
    if (const qsizetype at = authority.indexOf(u'@'); at >= 0) {
        const QStringView userInfo = authority.left(at);
        hostPort = authority.mid(at + 1);
        // The first ":" ends the user name and later ones belong to the password: "u:a:b@h" has
        // user "u" and password "a:b". "u:@h" has an empty password, while "u@h" has none.
        const qsizetype colon = userInfo.indexOf(u':');
        const QStringView user = colon < 0 ? userInfo : userInfo.left(colon);
        if (!isValidPart(user, userSyntax()))
            return false;
        parts.user = user.toString();
        if (colon >= 0) {
            const QStringView password = userInfo.mid(colon + 1);
            if (!isValidPart(password, passwordSyntax()))
                return false;
            parts.password = password.toString();
        }
    }
    QStringView host = hostPort;
    QStringView portText;
    // A bracketed host must be handled first because its own colons would be taken for the port
    // separator. For "[::1]:80" the host is "[::1]" and the port text is ":80".
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return false;
        host = hostPort.left(close + 1);
        portText = hostPort.mid(close + 1);
    } else if (const qsizetype colon = hostPort.indexOf(u':'); colon >= 0) {
        host = hostPort.left(colon);
        portText = hostPort.mid(colon);
    }
    if (!isValidHost(host))
        return false;
    // Set even when empty: a present host is what tells the other functions that the URL has an
    // authority.
    parts.host = host.toString();
    if (!portText.isEmpty()) {
        // Text after the closing bracket must begin a port, so "[::1]x" is refused. In the form
        // without brackets the port text starts at the colon and passes.
        if (!portText.startsWith(u':'))
            return false;
        bool ok = false;
        parts.port = parsePort(portText.mid(1), &ok);
        if (!ok)
            return false;
    }
    return true;
}

// The parts of a URL reference (the empty text is the empty reference).
std::optional<Parts> parse(QStringView text) {
    Parts parts;
    // The fragment goes first because it may contain "?", "/" and ":", and the query next because
    // it may contain "/" and ":". Once both are cut off, the separators found below belong to the
    // front of the URL.
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0) {
        const QStringView fragment = text.mid(hash + 1);
        if (!isValidPart(fragment, querySyntax()))
            return std::nullopt;
        parts.fragment = fragment.toString();
        text = text.left(hash);
    }
    if (const qsizetype question = text.indexOf(u'?'); question >= 0) {
        const QStringView query = text.mid(question + 1);
        if (!isValidPart(query, querySyntax()))
            return std::nullopt;
        parts.query = query.toString();
        text = text.left(question);
    }
    // Only a ":" ahead of any "/" counts, so "a/b:c" is a relative path, while "a:b/c" has scheme
    // "a" and path "b/c".
    const qsizetype colon = text.indexOf(u':');
    const qsizetype slash = text.indexOf(u'/');
    if (colon >= 0 && (slash < 0 || colon < slash)) {
        // A ":" before the first "/" ends a scheme; without a valid scheme the text is no URL (a
        // relative reference may not hold ":" in its first segment).
        const QStringView scheme = text.left(colon);
        if (!isValidScheme(scheme))
            return std::nullopt;
        parts.scheme = scheme.toString();
        text = text.mid(colon + 1);
    }
    if (text.startsWith(u"//")) {
        // The search starts at 2 to step over the leading "//". In "//h/p" it finds index 3,
        // leaving authority "h" and path "/p"; with no further "/" the rest is all authority and
        // the path is empty.
        const qsizetype end = text.indexOf(u'/', 2);
        const QStringView authority = end < 0 ? text.mid(2) : text.mid(2, end - 2);
        if (!parseAuthority(authority, parts))
            return std::nullopt;
        text = end < 0 ? QStringView() : text.mid(end);
    }
    if (!isValidPart(text, pathSyntax()))
        return std::nullopt;
    parts.path = text.toString();
    return parts;
}

// Does not check the characters of the parts: it relies on the parser and the setters having done
// so. The three tests at the start refuse combinations whose text would be parsed into different
// parts.
std::optional<QString> build(const Parts& parts) {
    const bool hasAuthority = parts.host || parts.user || parts.password || parts.port;
    // Without the "/" the path would run into the authority: host "h" with path "a" would be
    // written as "//ha".
    if (hasAuthority && !parts.path.isEmpty() && !parts.path.startsWith(u'/'))
        return std::nullopt;
    // A path "//x" would be read back as the host "x".
    if (!hasAuthority && parts.path.startsWith(u"//"))
        return std::nullopt;
    // The text ahead of the first "/" is looked at, because a ":" in it would be read as the end
    // of a scheme: path "a:b" would become scheme "a".
    if (!hasAuthority && !parts.scheme && parts.path.section(u'/', 0, 0).contains(u':'))
        return std::nullopt;
    QString out;
    if (parts.scheme)
        out += *parts.scheme + u':';
    if (hasAuthority) {
        out += u"//";
        if (parts.user || parts.password) {
            out += parts.user.value_or(QString());
            if (parts.password)
                out += u':' + *parts.password;
            out += u'@';
        }
        out += parts.host.value_or(QString());
        if (parts.port)
            out += u':' + QString::number(*parts.port);
    }
    out += parts.path;
    if (parts.query)
        out += u'?' + *parts.query;
    if (parts.fragment)
        out += u'#' + *parts.fragment;
    return out;
}

// Parsing the built text again gives the Url parts that match its text, for instance an empty host
// where there was only a port. Gives nothing if the parts cannot be joined or the text is empty.
std::optional<Url> urlFromParts(const Parts& parts) {
    const auto text = build(parts);
    return text ? Url::fromString(*text) : std::nullopt;
}

// Drops the last "/" and what follows it: "/a/b" becomes "/a". Without a "/" nothing is left, so
// ".." at the root stays at the root.
void removeLastSegment(QString& output) {
    const qsizetype slash = output.lastIndexOf(u'/');
    output.truncate(slash < 0 ? 0 : slash);
}

// RFC 3986, 5.2.4.
QString removeDotSegments(const QString& path) {
    QString input = path;
    QString output;
    // Each round shortens the input, so the loop ends. For "/a/b/../c" the output grows to "/a/b",
    // then "/../" takes "/b" off again and leaves "/c" in the input, giving "/a/c".
    while (!input.isEmpty()) {
        if (input.startsWith(u"../")) {
            input.remove(0, 3);
        } else if (input.startsWith(u"./")) {
            input.remove(0, 2);
        } else if (input.startsWith(u"/./")) {
            // Removes two of the three characters: the second "/" stays as the start of the next
            // segment. The "/../" case keeps its last "/" in the same way.
            input.remove(0, 2);
        } else if (input == u"/.") {
            input = QStringLiteral("/");
        } else if (input.startsWith(u"/../")) {
            input.remove(0, 3);
            removeLastSegment(output);
        } else if (input == u"/..") {
            input = QStringLiteral("/");
            removeLastSegment(output);
        } else if (input == u"." || input == u"..") {
            input.clear();
        } else {
            // A leading "/" moves together with its segment, so the search for the next one starts
            // behind it.
            qsizetype next = input.indexOf(u'/', input.startsWith(u'/') ? 1 : 0);
            if (next < 0)
                next = input.size();
            output += QStringView(input).left(next);
            input.remove(0, next);
        }
    }
    return output;
}

// RFC 3986, 5.2.2, for a reference without a scheme.
Parts resolve(const Parts& base, const Parts& ref) {
    Parts target;
    target.scheme = base.scheme;
    // A reference with its own authority takes only the scheme from the base; user, password and
    // port of the base must not carry over to another host.
    if (ref.host) {
        target.user = ref.user;
        target.password = ref.password;
        target.host = ref.host;
        target.port = ref.port;
        target.path = removeDotSegments(ref.path);
        target.query = ref.query;
    } else {
        target.user = base.user;
        target.password = base.password;
        target.host = base.host;
        target.port = base.port;
        // An empty path refers to the base document itself, so its path is kept as it is. "?x"
        // replaces the query, while a reference such as "#f" keeps the one of the base.
        if (ref.path.isEmpty()) {
            target.path = base.path;
            target.query = ref.query ? ref.query : base.query;
        } else {
            if (ref.path.startsWith(u'/')) {
                target.path = removeDotSegments(ref.path);
            } else if (base.host && base.path.isEmpty()) {
                target.path = removeDotSegments(u'/' + ref.path);
            } else {
                // Replaces what follows the last "/" of the base: "/b/c/d" with "g" gives
                // "/b/c/g". If the base has no "/", the index is -1, left(0) is empty and the
                // reference path stands alone.
                const qsizetype slash = base.path.lastIndexOf(u'/');
                target.path = removeDotSegments(base.path.left(slash + 1) + ref.path);
            }
            target.query = ref.query;
        }
    }
    // The base's fragment is never inherited.
    target.fragment = ref.fragment;
    return target;
}

// A part of a parsed URL holds only ASCII: without an escape it reads as it is written, and is handed
// out without decoding (the common case: host names, user names, most paths).
std::optional<QString> decodeOptional(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    if (!text->contains(u'%'))
        return *text;
    return percentDecode(*text);
}

// Removes the brackets before decoding: "[::1]" has five characters, of which the middle three are
// taken.
std::optional<QString> decodeHost(const std::optional<QString>& host) {
    if (host && host->startsWith(u'['))
        return percentDecode(QStringView(*host).mid(1, host->size() - 2));
    return decodeOptional(host);
}

} // namespace

// ---- Url -----------------------------------------------------------------------------------------

std::optional<Url> Url::fromString(const QString& string) {
    if (string.isEmpty())
        return std::nullopt;
    auto parts = parse(string);
    if (!parts)
        return std::nullopt;
    return Url(string, std::move(*parts));
}

std::optional<Url> Url::fromString(const QString& string, const Url& base) {
    // Calls the parser directly because the empty text, which the other overload refuses, is a
    // valid reference here.
    const auto ref = parse(string);
    if (!ref)
        return std::nullopt;
    if (ref->scheme)
        return Url(string, *ref);
    return urlFromParts(resolve(base.parts_, *ref));
}

Url Url::fromFilePath(const QString& path) {
    QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    // The closing "/" matters when the URL later serves as a base: resolving "x" against
    // "/tmp/dir/" stays inside the folder, against "/tmp/dir" it would replace "dir". The test
    // looks at the disk, so the result depends on what exists at the time of the call.
    if (!absolute.endsWith(u'/') && QFileInfo(absolute).isDir())
        absolute += u'/';
    Parts parts;
    parts.scheme = QStringLiteral("file");
    parts.host = QString();
    parts.path = percentEncode(absolute, UrlCharacterSet::pathAllowed());
    return Url(*build(parts), parts);
}

std::optional<QString> Url::user() const {
    return decodeOptional(parts_.user);
}

std::optional<QString> Url::password() const {
    return decodeOptional(parts_.password);
}

std::optional<QString> Url::host() const {
    return decodeHost(parts_.host);
}

// A URL without a scheme has no default, so it gives a port only if it names one.
std::optional<int> Url::effectivePort() const {
    return parts_.port ? parts_.port : defaultPort(parts_.scheme.value_or(QString()));
}

std::optional<int> Url::defaultPort(const QString& scheme) {
    if (scheme.compare(u"http", Qt::CaseInsensitive) == 0)
        return 80;
    if (scheme.compare(u"https", Qt::CaseInsensitive) == 0)
        return 443;
    return std::nullopt;
}

QString Url::path() const {
    QString decoded = percentDecode(parts_.path).value_or(QString());
    // The length test keeps the root path "/" from becoming empty.
    if (decoded.size() > 1 && decoded.endsWith(u'/'))
        decoded.chop(1);
    return decoded;
}

QStringList Url::pathComponents() const {
    QStringList components;
    if (parts_.path.startsWith(u'/'))
        components.append(QStringLiteral("/"));
    // Splits before decoding, so an escaped slash stays inside its component: "/a%2Fb" gives "/"
    // and "a/b". SkipEmptyParts also drops the empty piece ahead of a leading "/", which is why
    // the root is added separately above.
    for (QStringView segment : QStringView(parts_.path).split(u'/', Qt::SkipEmptyParts)) {
        auto decoded = percentDecode(segment);
        if (!decoded)
            return {};
        components.append(*decoded);
    }
    return components;
}

QString Url::lastPathComponent() const {
    const QStringList components = pathComponents();
    return components.isEmpty() ? QString() : components.last();
}

QString Url::pathExtension() const {
    const QString name = lastPathComponent();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers no dot (-1), a dot at the start (0) and a dot at the end. "a.tar.gz" gives "gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

bool Url::isFileUrl() const {
    return parts_.scheme && parts_.scheme->compare(u"file", Qt::CaseInsensitive) == 0;
}

// Works on a copy of the parts and goes through text again, so the result is a parsed URL of its
// own. If the new parts form no URL, this URL is returned unchanged.
Url Url::byAppendingPathComponent(const QString& component) const {
    Parts parts = parts_;
    QStringView trimmed = component;
    while (trimmed.startsWith(u'/'))
        trimmed = trimmed.mid(1);
    // Without scheme and path, a ":" in the new first segment would read as a scheme: escape it.
    const bool firstSegment = !parts.scheme && !parts.host && parts.path.isEmpty();
    const auto allowed =
        firstSegment ? UrlCharacterSet::pathAllowed().removing(u":") : UrlCharacterSet::pathAllowed();
    const QString encoded = percentEncode(trimmed, allowed);
    if (parts.path.isEmpty())
        parts.path = parts.host ? u'/' + encoded : encoded;
    else if (parts.path.endsWith(u'/'))
        parts.path += encoded;
    else
        parts.path += u'/' + encoded;
    return urlFromParts(parts).value_or(*this);
}

// ---- UrlComponents -------------------------------------------------------------------------------

std::optional<UrlComponents> UrlComponents::fromString(const QString& string) {
    if (string.isEmpty())
        return std::nullopt;
    auto parts = parse(string);
    if (!parts)
        return std::nullopt;
    UrlComponents components;
    components.parts_ = std::move(*parts);
    return components;
}

// Can fail although every setter succeeded, because setters look at one part while build() looks
// at how the parts fit together. With no parts set it gives the empty text, for which url() gives
// nothing.
std::optional<QString> UrlComponents::string() const {
    return build(parts_);
}

std::optional<Url> UrlComponents::url() const {
    return urlFromParts(parts_);
}

bool UrlComponents::setScheme(const std::optional<QString>& scheme) {
    // Checks before assigning, so a refused value leaves the old one in place; the other setters
    // returning bool follow the same pattern.
    if (scheme && !isValidScheme(*scheme))
        return false;
    parts_.scheme = scheme;
    return true;
}

std::optional<QString> UrlComponents::user() const {
    return decodeOptional(parts_.user);
}

// Expects raw text: ":" and "@" are escaped, as they would otherwise end the user name, so "a:b"
// is stored as "a%3Ab".
void UrlComponents::setUser(const std::optional<QString>& user) {
    parts_.user = user ? std::optional(percentEncode(*user, UrlCharacterSet::userAllowed())) : std::nullopt;
}

bool UrlComponents::setPercentEncodedUser(const std::optional<QString>& user) {
    if (user && !isValidPart(*user, userSyntax()))
        return false;
    parts_.user = user;
    return true;
}

std::optional<QString> UrlComponents::password() const {
    return decodeOptional(parts_.password);
}

void UrlComponents::setPassword(const std::optional<QString>& password) {
    parts_.password =
        password ? std::optional(percentEncode(*password, UrlCharacterSet::passwordAllowed())) : std::nullopt;
}

bool UrlComponents::setPercentEncodedPassword(const std::optional<QString>& password) {
    if (password && !isValidPart(*password, passwordSyntax()))
        return false;
    parts_.password = password;
    return true;
}

std::optional<QString> UrlComponents::host() const {
    return decodeHost(parts_.host);
}

// Expects an IPv6 address without brackets and adds them: "::1" is stored as "[::1]". Brackets in
// the given text are escaped as ordinary characters.
void UrlComponents::setHost(const std::optional<QString>& host) {
    if (!host) {
        parts_.host.reset();
    } else if (host->contains(u':')) {
        parts_.host = u'[' + percentEncode(*host, UrlCharacterSet::hostAllowed().removing(u"[]")) + u']';
    } else {
        parts_.host = percentEncode(*host, UrlCharacterSet::hostAllowed().removing(u"[]:"));
    }
}

bool UrlComponents::setPercentEncodedHost(const std::optional<QString>& host) {
    if (host && !isValidHost(*host))
        return false;
    parts_.host = host;
    return true;
}

bool UrlComponents::setPort(std::optional<int> port) {
    if (port && (*port < 0 || *port > 65535))
        return false;
    parts_.port = port;
    return true;
}

QString UrlComponents::path() const {
    return percentDecode(parts_.path).value_or(QString());
}

// Leaves "/" unescaped, so it always separates segments; a slash inside a segment has to be set as
// "%2F" through setPercentEncodedPath().
void UrlComponents::setPath(const QString& path) {
    parts_.path = percentEncode(path, UrlCharacterSet::pathAllowed());
}

bool UrlComponents::setPercentEncodedPath(const QString& path) {
    if (!isValidPart(path, pathSyntax()))
        return false;
    parts_.path = path;
    return true;
}

std::optional<QString> UrlComponents::query() const {
    return decodeOptional(parts_.query);
}

// Escapes the query as a whole and leaves "&", "=" and "+" alone, so a value holding one of these
// needs setQueryItems() instead.
void UrlComponents::setQuery(const std::optional<QString>& query) {
    parts_.query =
        query ? std::optional(percentEncode(*query, UrlCharacterSet::queryAllowed())) : std::nullopt;
}

bool UrlComponents::setPercentEncodedQuery(const std::optional<QString>& query) {
    if (query && !isValidPart(*query, querySyntax()))
        return false;
    parts_.query = query;
    return true;
}

std::optional<QString> UrlComponents::fragment() const {
    return decodeOptional(parts_.fragment);
}

void UrlComponents::setFragment(const std::optional<QString>& fragment) {
    parts_.fragment =
        fragment ? std::optional(percentEncode(*fragment, UrlCharacterSet::fragmentAllowed())) : std::nullopt;
}

bool UrlComponents::setPercentEncodedFragment(const std::optional<QString>& fragment) {
    if (fragment && !isValidPart(*fragment, querySyntax()))
        return false;
    parts_.fragment = fragment;
    return true;
}

std::vector<UrlQueryItem> splitQuery(QStringView query) {
    std::vector<UrlQueryItem> items;
    // Needed because splitting an empty text gives one empty piece, which would become an item
    // with an empty name.
    if (query.isEmpty())
        return items;
    // Empty pieces are kept: "a=1&&b" gives three items, the middle one with an empty name and no
    // value. Only the first "=" of a piece divides it, so "a=b=c" has the value "b=c".
    for (QStringView piece : query.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        UrlQueryItem item;
        item.name = (equals < 0 ? piece : piece.left(equals)).toString();
        if (equals >= 0)
            item.value = piece.mid(equals + 1).toString();
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<std::vector<UrlQueryItem>> UrlComponents::queryItems() const {
    if (!parts_.query)
        return std::nullopt;
    // Splitting comes before decoding, so an escaped separator stays part of its item: "a%26b=1"
    // is one item named "a&b".
    std::vector<UrlQueryItem> items = splitQuery(*parts_.query);
    for (UrlQueryItem& item : items) {
        item.name = percentDecode(item.name).value_or(item.name);
        if (item.value)
            item.value = percentDecode(*item.value).value_or(*item.value);
    }
    return items;
}

void UrlComponents::setQueryItems(const std::optional<std::vector<UrlQueryItem>>& items) {
    if (!items) {
        parts_.query.reset();
        return;
    }
    QString query;
    for (size_t i = 0; i < items->size(); ++i) {
        const UrlQueryItem& item = (*items)[i];
        if (i > 0)
            query += u'&';
        query += percentEncode(item.name, queryItemAllowed());
        // An empty value is written as "a=" and a missing one as "a", which keeps the two apart
        // when read back. Name "a&b" with value "1+2" gives "a%26b=1%2B2".
        if (item.value)
            query += u'=' + percentEncode(*item.value, queryItemAllowed());
    }
    parts_.query = query;
}

} // namespace fnd
