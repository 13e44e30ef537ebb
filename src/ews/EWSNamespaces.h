// The namespaces of the 2006 EWS schema and of the SOAP 1.1 envelope.
#pragma once

#include <QtCore/QString>

inline const QString kEwsMessagesNamespace =
    QStringLiteral("http://schemas.microsoft.com/exchange/services/2006/messages");
inline const QString kEwsTypesNamespace =
    QStringLiteral("http://schemas.microsoft.com/exchange/services/2006/types");
inline const QString kSoapEnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString kXmlSchemaInstanceNamespace =
    QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
