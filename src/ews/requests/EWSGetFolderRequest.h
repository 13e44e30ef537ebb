// GetFolder of one distinguished folder, with the default folder shape.
#pragma once

#include "ews/requests/EWSRequest.h"
#include "ews/responses/EWSGetFolderResponse.h"

#include <QtCore/QString>

class EWSGetFolderRequest : public EWSTypedRequest<EWSGetFolderRequest, EWSGetFolderResponse> {
public:
    // initWithDistinguishedFolderId:
    static std::shared_ptr<EWSGetFolderRequest> create(const QString& distinguishedFolderId);

    // A distinguished folder name such as "inbox".
    const QString& folderId() const { return folderId_; }
    void setFolderId(const QString& folderId) { folderId_ = folderId; }

    // <m:GetFolder><m:FolderShape><t:BaseShape>Default</t:BaseShape></m:FolderShape>
    // <m:FolderIds><t:DistinguishedFolderId Id="..."/></m:FolderIds></m:GetFolder>
    void soapXML(xml::Node& body) const override;

private:
    QString folderId_;
};
