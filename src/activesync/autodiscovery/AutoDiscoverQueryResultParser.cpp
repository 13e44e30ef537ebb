/*
 * Reads an autodiscover reply with namespace-aware XPath queries and keeps what it finds in the
 * parser's fields. parse() looks first for an error the document reports, then for the server
 * entries, then for the user and the redirect address. The text helpers share one convention the
 * rest depends on: null means the node was absent, an empty string that it held no text. A
 * document that reports an error still counts as parsed, so callers need error() as well as the
 * return value.
 */
#include "activesync/autodiscovery/AutoDiscoverQueryResultParser.h"

#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "platform/xml/XmlDocument.h"

using namespace Qt::StringLiterals;

namespace {

// The trimmed text of the first node the expression selects (relative to `context` when given);
// null when there is none.
QString firstValue(const xml::Document& document, const QString& expression) {
    const auto value = document.stringValue(expression, AutoDiscoverQueryResultParser::namespaceDictionary());
    // A query that fails to evaluate and one that selects nothing both give null, so the caller
    // cannot tell them apart.
    if (!value || !*value)
        return {};
    const QString trimmed = (*value)->trimmed();
    // A node that exists must not give null, since parse() takes null to mean a missing node.
    return trimmed.isNull() ? u""_s : trimmed;
}

QString childValue(const xml::Node& node, const QString& localName) {
    const xml::Node child =
        node.firstChildElement(localName, QString::fromUtf16(kAutoDiscoverMobileSyncResponseSchema));
    if (!child)
        return {};
    const QString trimmed = child.stringValue().trimmed();
    return trimmed.isNull() ? u""_s : trimmed;
}

} // namespace

// The prefixes belong to the queries, not to the reply: matching goes by namespace URI, so a reply
// with other prefixes or a default namespace still matches.
const QMap<QString, QString>& AutoDiscoverQueryResultParser::namespaceDictionary() {
    static const QMap<QString, QString> namespaces{
        {u"ns"_s, QString::fromUtf16(kAutoDiscoverResponseSchema)},
        {u"ns1"_s, QString::fromUtf16(kAutoDiscoverMobileSyncResponseSchema)}};
    return namespaces;
}

bool AutoDiscoverQueryResultParser::parse(fnd::Error* error) {
    auto parsed = xml::Document::parse(xmlResponse_);
    if (!parsed) {
        logAutoDiscoveryErrorDetails(TVNLOG_ERROR, u"Error parsing XML response"_s, parsed.error());
        fnd::setError(error, parsed.error());
        return false;
    }
    const xml::Document& document = *parsed;

    // Errors: a generic error response first, else an error action.
    const QString code = firstValue(document, u"//ns:Autodiscover/ns:Response/ns:Error/ns:ErrorCode"_s);
    const QString message = firstValue(document, u"//ns:Autodiscover/ns:Response/ns:Error/ns:Message"_s);
    // Presence decides, not content: an empty ErrorCode element is enough to set error_. The
    // action error is then not looked up.
    if (!code.isNull() || !message.isNull()) {
        QVariantMap info;
        if (!code.isNull())
            info.insert(QString::fromUtf16(kAutoDiscoverErrorCodeKey), code);
        if (!message.isNull())
            info.insert(QString::fromUtf16(kAutoDiscoverErrorMessageKey), message);
        error_ = fnd::Error(QString::fromUtf16(kAutoDiscoveryParserErrorDomain),
                            AutoDiscoverParserErrorGenericResponse, info);
    } else {
        const QString prefix = u"//ns:Autodiscover/ns1:Response/ns1:Action/ns1:Error/"_s;
        const QString status = firstValue(document, prefix + u"ns1:Status"_s);
        const QString actionMessage = firstValue(document, prefix + u"ns1:Message"_s);
        const QString debugData = firstValue(document, prefix + u"ns1:DebugData"_s);
        // Only the parts that were found get a key, so a reply with just a Status of 2 gives a map
        // with one entry.
        if (!status.isNull() || !actionMessage.isNull() || !debugData.isNull()) {
            QVariantMap info;
            if (!status.isNull())
                info.insert(QString::fromUtf16(kAutoDiscoverErrorStatusKey), status);
            if (!actionMessage.isNull())
                info.insert(QString::fromUtf16(kAutoDiscoverErrorMessageKey), actionMessage);
            if (!debugData.isNull())
                info.insert(QString::fromUtf16(kAutoDiscoverErrorDebugDataKey), debugData);
            error_ = fnd::Error(QString::fromUtf16(kAutoDiscoveryParserErrorDomain),
                                AutoDiscoverParserErrorAction, info);
        }
    }

    // Servers, in document order; a later entry of a type replaces an earlier one.
    if (const auto servers = document.evaluate(
            u"//ns:Autodiscover/ns1:Response/ns1:Action/ns1:Settings/ns1:Server"_s, namespaceDictionary())) {
        for (const xml::Node& server : *servers) {
            const QString type = childValue(server, u"Type"_s);
            const QString urlText = childValue(server, u"Url"_s);
            std::optional<fnd::Url> url;
            if (!urlText.isNull())
                url = fnd::Url::fromString(urlText);
            auto endpoint = std::make_shared<AutoDiscoverEndpoint>(type, url, childValue(server, u"Name"_s));
            // The comparison is exact, and other types are dropped. Entries MobileSync A,
            // CertEnroll B, MobileSync C leave C and B.
            if (type == u"MobileSync")
                activeSyncServer_ = endpoint;
            else if (type == u"CertEnroll")
                certEnrollServer_ = endpoint;
        }
    }

    // Read even when error_ is set, so these values can stand beside a reported error.
    displayName_ = firstValue(document, u"//ns:Autodiscover/ns1:Response/ns1:User/ns1:DisplayName"_s);
    emailAddress_ = firstValue(document, u"//ns:Autodiscover/ns1:Response/ns1:User/ns1:EMailAddress"_s);
    redirectEmailAddress_ = firstValue(document, u"//ns:Autodiscover/ns1:Response/ns1:Action/ns1:Redirect"_s);
    if (error)
        *error = fnd::Error();
    return true;
}
