/*
 * Builds the XML request that asks an autodiscover service about an e-mail address, and pulls an
 * error, the user, a server entry and a redirect address out of the reply. parse() works on the
 * bytes given to the constructor: it finds elements with fixed XPath expressions through
 * firstNode(), then reads single children through childText(). Both helpers answer absence with an
 * empty value, so a missing branch of the reply leaves its fields empty instead of failing the
 * parse. The accessors hold reply data only after parse() has run.
 */
#include "activesync/engine/AutoDiscoverResult.h"

#include "logging/TvnLog.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kResponseNamespace =
    u"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006"_s;
const QString kMobileSyncResponseNamespace =
    u"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/responseschema/2006"_s;
const QString kMobileSyncRequestNamespace =
    u"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/requestschema/2006"_s;

// These prefixes serve only the XPath expressions in parse(). The reply may use other prefixes or
// a default namespace, because matching goes by URI; an unprefixed step in XPath 1.0 would match
// only elements without a namespace.
const xml::NamespaceMap& resultNamespaces() {
    static const xml::NamespaceMap namespaces{{u"ns"_s, kResponseNamespace},
                                              {u"ns1"_s, kMobileSyncResponseNamespace}};
    return namespaces;
}

// A failed evaluation and an empty match both give a null node, so callers need to test only the
// node.
xml::Node firstNode(const xml::Document& document, const QString& expression) {
    const auto nodes = document.evaluate(expression, resultNamespaces());
    if (!nodes || nodes->empty())
        return {};
    return nodes->front();
}

// The text of the node's first child element of that name, when there is one.
std::optional<QString> childText(const xml::Node& node, const QString& name, const QString& namespaceUri) {
    // Accepting a null node lets parse() pass on the outcome of a lookup without checking it
    // first.
    if (!node)
        return std::nullopt;
    const xml::Node child = node.firstChildElement(name, namespaceUri);
    if (!child)
        return std::nullopt;
    return child.stringValue();
}

// XML text content: "&", "<" and ">" as entities (the address sits between tags).
QString escapedText(const QString& text) {
    QString escaped = text;
    // The ampersand has to go first: replaced last, it would also hit the entities just written,
    // turning "<" into "&amp;lt;". In this order "a&b<c" becomes "a&amp;b&lt;c".
    escaped.replace(u'&', u"&amp;"_s);
    escaped.replace(u'<', u"&lt;"_s);
    escaped.replace(u'>', u"&gt;"_s);
    return escaped;
}

} // namespace

QString AutoDiscoverRequest::description() const {
    return u"Request: email="_s + emailAddress_ + u",username="_s + username_;
}

QByteArray AutoDiscoverResult::getAutoDiscoveryXmlDocumentForEmailAddress(const QString& emailAddress) {
    const QStringList lines = {
        u"<?xml version=\"1.0\" encoding=\"utf-8\" ?>"_s,
        u"<Autodiscover xmlns=\""_s + kMobileSyncRequestNamespace + u"\">"_s,
        u"<Request>"_s,
        u"<EMailAddress>"_s + escapedText(emailAddress) + u"</EMailAddress>"_s,
        u"<AcceptableResponseSchema>"_s + kMobileSyncResponseNamespace + u"</AcceptableResponseSchema>"_s,
        u"</Request>"_s,
        u"</Autodiscover>"_s,
    };
    return lines.join(u'\n').toUtf8();
}

// Built on first use and kept until the process ends, so the returned reference stays valid for
// callers.
const fnd::Error& AutoDiscoverResult::sharedParseError() {
    static const fnd::Error error(u"com.tovrin.tekumail.autodiscoveryparser"_s, 0);
    return error;
}

bool AutoDiscoverResult::parse(fnd::Error* error) {
    const auto parsed = xml::Document::parse(xmlString_);
    if (!parsed) {
        TVN_LOG(TVNLOG_ERROR, u"Unable to create the XML document of the autodiscover response: %@",
                parsed.error().localizedDescription());
        fnd::setError(error, sharedParseError());
        return false;
    }
    const xml::Document& document = *parsed;
    xml::Node errorNode = firstNode(document, u"//ns:Autodiscover/ns:Response/ns:Error"_s);
    QString errorNamespace = kResponseNamespace;
    if (!errorNode) {
        errorNode = firstNode(document, u"//ns:Autodiscover/ns1:Response/ns1:Action/ns1:Error"_s);
        // Must change together with errorNode: the children are looked up by namespace, and with
        // the generic URI left in place the ErrorCode and Message of an action's error would not
        // be found.
        errorNamespace = kMobileSyncResponseNamespace;
    }
    if (errorNode) {
        if (const auto code = childText(errorNode, u"ErrorCode"_s, errorNamespace)) {
            bool ok = false;
            const qlonglong value = code->trimmed().toLongLong(&ok);
            // Text that is not a whole number leaves errorCode_ untouched, which is 0 on a fresh
            // object. A number outside 32 bits is pinned to the nearest limit instead of wrapping:
            // 3000000000 becomes 2147483647.
            if (ok)
                errorCode_ = static_cast<qint32>(std::clamp<qlonglong>(
                    value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
        }
        if (const auto message = childText(errorNode, u"Message"_s, errorNamespace))
            errorMessage_ = *message;
    }
    const xml::Node user = firstNode(document, u"//ns:Autodiscover/ns1:Response/ns1:User"_s);
    displayName_ = childText(user, u"DisplayName"_s, kMobileSyncResponseNamespace).value_or(QString());
    emailAddress_ = childText(user, u"EMailAddress"_s, kMobileSyncResponseNamespace).value_or(QString());
    const xml::Node settings =
        firstNode(document, u"//ns:Autodiscover/ns1:Response/ns1:Action/ns1:Settings"_s);
    const xml::Node server =
        settings ? settings.firstChildElement(u"Server"_s, kMobileSyncResponseNamespace) : xml::Node();
    serverName_ = childText(server, u"Name"_s, kMobileSyncResponseNamespace).value_or(QString());
    serverType_ = childText(server, u"Type"_s, kMobileSyncResponseNamespace).value_or(QString());
    // Assigned only when a Url element exists; otherwise serverUrl_ stays unset and serverHost()
    // gives an empty string.
    if (const auto url = childText(server, u"Url"_s, kMobileSyncResponseNamespace))
        serverUrl_ = fnd::Url::fromString(url->trimmed());
    const xml::Node action = firstNode(document, u"//ns:Autodiscover/ns1:Response/ns1:Action"_s);
    redirectEmailAddress_ =
        childText(action, u"Redirect"_s, kMobileSyncResponseNamespace).value_or(QString());
    // A reply that reports an error still ends here, so callers have to look at errorCode() and
    // errorMessage() besides the return value.
    return true;
}
