// Subscribe of folders to push notifications posted to a callback URL.
#pragma once

#include "ews/requests/EWSRequest.h"
#include "ews/responses/EWSSubscribeResponse.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class EWSSubscribeRequest : public EWSTypedRequest<EWSSubscribeRequest, EWSSubscribeResponse> {
public:
    // initWithDistinguishedFolderIds:eventTypes:statusTimeOut:callbackUrl:
    static std::shared_ptr<EWSSubscribeRequest> create(const QStringList& folderIds,
                                                       const QStringList& eventTypes, qint64 statusTimeOut,
                                                       const QString& callbackURL);

    const QStringList& folderIds() const { return folderIds_; }
    const QStringList& eventTypes() const { return eventTypes_; }
    // The status frequency written into the request.
    qint64 statusTimeOut() const { return statusTimeOut_; }
    // Where the server posts notifications.
    const QString& callbackURL() const { return callbackURL_; }

    // One DistinguishedFolderId per folder (types namespace, in scope), in list order.
    static void distinguishedFolderIdXMLForFolderIds(xml::Node& folderIdsElement,
                                                     const QStringList& folderIds);
    // One EventType per event type name, in list order.
    static void eventTypeXMLForEventTypes(xml::Node& eventTypesElement, const QStringList& eventTypes);

    // Subscribe (messages namespace as default) / PushSubscriptionRequest / FolderIds, EventTypes,
    // StatusFrequency, URL (types namespace as default on each).
    void soapXML(xml::Node& body) const override;

private:
    QStringList folderIds_;
    QStringList eventTypes_;
    qint64 statusTimeOut_ = 0;
    QString callbackURL_;
};
