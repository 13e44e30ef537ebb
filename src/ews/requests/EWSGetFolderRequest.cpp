#include "ews/requests/EWSGetFolderRequest.h"

#include "ews/EWSNamespaces.h"

std::shared_ptr<EWSGetFolderRequest> EWSGetFolderRequest::create(const QString& distinguishedFolderId) {
    auto request = std::make_shared<EWSGetFolderRequest>();
    request->folderId_ = distinguishedFolderId;
    return request;
}

void EWSGetFolderRequest::soapXML(xml::Node& body) const {
    xml::Node getFolder = body.appendElement(QStringLiteral("GetFolder"), kEwsMessagesNamespace);
    getFolder.appendElement(QStringLiteral("FolderShape"), kEwsMessagesNamespace)
        .appendElement(QStringLiteral("BaseShape"), kEwsTypesNamespace)
        .appendText(QStringLiteral("Default"));
    getFolder.appendElement(QStringLiteral("FolderIds"), kEwsMessagesNamespace)
        .appendElement(QStringLiteral("DistinguishedFolderId"), kEwsTypesNamespace)
        .setAttribute(QStringLiteral("Id"), folderId_);
}
