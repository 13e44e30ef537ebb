// The base of the EWS reply classes (EWSParserProtocol): keeps the reply text and, once parsed, the
// outcome every EWS response message carries (ResponseClass, ResponseCode, MessageText).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/xml/XmlDocument.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <functional>

class EWSBaseResponse {
public:
    // initWithXmlResponse:
    explicit EWSBaseResponse(QString xmlResponse)
        : xmlResponse_(std::move(xmlResponse)) {}
    virtual ~EWSBaseResponse() = default;

    // Reads the reply; false (with the reader's error in `error`, when given) when it is not
    // well-formed XML. The base reads nothing and returns false.
    virtual bool parse(fnd::Error* error);

    const QString& xmlResponse() const { return xmlResponse_; }
    // ResponseClass "Success" and ResponseCode "NoError".
    bool success() const { return success_; }
    // As found in the reply; null when absent.
    const QString& responseCode() const { return responseCode_; }
    const QString& messageText() const { return messageText_; }

    // "m" -> the EWS messages namespace, "t" -> the EWS types namespace.
    const xml::NamespaceMap& namespaces() const;

protected:
    // Reads the document and the outcome of the response message at `messagePath` (for example
    // "//m:GetFolderResponse/m:ResponseMessages/m:GetFolderResponseMessage"), then lets `readFields`
    // read the subclass's fields. Returns false when the text is not well-formed XML.
    bool parseResponseMessage(const QString& messagePath, fnd::Error* error,
                              const std::function<void(const xml::Document&)>& readFields);
    // The string value of the first node `path` selects, or a null text.
    QString valueAt(const xml::Document& document, const QString& path) const;

private:
    QString xmlResponse_;
    bool success_ = false;
    QString responseCode_;
    QString messageText_;
};
