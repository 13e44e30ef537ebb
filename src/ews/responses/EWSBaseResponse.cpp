/*
 * Turns a reply's text into an outcome plus whatever fields a subclass wants. A subclass's parse
 * passes its message path and a reader callback to parseResponseMessage, which fills the common
 * fields first and then runs the callback on the same document.
 */
#include "ews/responses/EWSBaseResponse.h"

#include "ews/EWSNamespaces.h"
#include "logging/TvnLog.h"

bool EWSBaseResponse::parse(fnd::Error*) {
    return false;
}

const xml::NamespaceMap& EWSBaseResponse::namespaces() const {
    static const xml::NamespaceMap map{{QStringLiteral("m"), kEwsMessagesNamespace},
                                       {QStringLiteral("t"), kEwsTypesNamespace}};
    return map;
}

QString EWSBaseResponse::valueAt(const xml::Document& document, const QString& path) const {
    // Both the query result and the optional inside it must hold a value before the double
    // dereference.
    auto value = document.stringValue(path, namespaces());
    if (!value || !value->has_value())
        return {};
    return **value;
}

bool EWSBaseResponse::parseResponseMessage(const QString& messagePath, fnd::Error* error,
                                           const std::function<void(const xml::Document&)>& readFields) {
    auto document = xml::Document::parse(xmlResponse_.toUtf8());
    if (!document) {
        TVN_LOG(TVNLOG_ERROR, u"Cannot parse xmlResponse, failed with error %@", document.error());
        fnd::setError(error, document.error());
        return false;
    }
    const QString responseClass = valueAt(*document, messagePath + QStringLiteral("/@ResponseClass"));
    responseCode_ = valueAt(*document, messagePath + QStringLiteral("/m:ResponseCode"));
    messageText_ = valueAt(*document, messagePath + QStringLiteral("/m:MessageText"));
    // Both must match, so a "Warning" class or a missing code counts as no success.
    success_ = responseClass == u"Success" && responseCode_ == u"NoError";
    readFields(*document);
    if (error)
        *error = fnd::Error();
    // True means only that the XML was readable; a server-side error also ends here, so callers
    // must check success() too.
    return true;
}
