/*
 * Builds the SOAP element that asks the server to push folder events to a URL. The factory stores
 * its four arguments unchanged, and serialization later reads them without altering the request,
 * so one object can be written more than once. Two static helpers fill the folder and event lists
 * inside containers that the serializer has opened for them.
 */
#include "ews/requests/EWSSubscribeRequest.h"

#include "ews/EWSNamespaces.h"

std::shared_ptr<EWSSubscribeRequest> EWSSubscribeRequest::create(const QStringList& folderIds,
                                                                 const QStringList& eventTypes,
                                                                 qint64 statusTimeOut,
                                                                 const QString& callbackURL) {
    // Shared ownership from the start is what lets the callbacks receive this object through
    // shared_from_this.
    auto request = std::make_shared<EWSSubscribeRequest>();
    request->folderIds_ = folderIds;
    request->eventTypes_ = eventTypes;
    request->statusTimeOut_ = statusTimeOut;
    request->callbackURL_ = callbackURL;
    return request;
}

void EWSSubscribeRequest::distinguishedFolderIdXMLForFolderIds(xml::Node& folderIdsElement,
                                                               const QStringList& folderIds) {
    // The ids go out as distinguished folder names, not as opaque item ids. An empty list leaves
    // the container element empty.
    for (const QString& folderId : folderIds) {
        folderIdsElement.appendElement(QStringLiteral("DistinguishedFolderId"), kEwsTypesNamespace)
            .setAttribute(QStringLiteral("Id"), folderId);
    }
}

void EWSSubscribeRequest::eventTypeXMLForEventTypes(xml::Node& eventTypesElement,
                                                    const QStringList& eventTypes) {
    for (const QString& eventType : eventTypes)
        eventTypesElement.appendElement(QStringLiteral("EventType"), kEwsTypesNamespace)
            .appendText(eventType);
}

void EWSSubscribeRequest::soapXML(xml::Node& body) const {
    // Passing true makes the messages namespace the default here, so PushSubscriptionRequest below
    // needs no declaration of its own. The four children switch to the types namespace and each
    // declare it again.
    xml::Node subscribe = body.appendElement(QStringLiteral("Subscribe"), kEwsMessagesNamespace, true);
    xml::Node push =
        subscribe.appendElement(QStringLiteral("PushSubscriptionRequest"), kEwsMessagesNamespace);
    xml::Node folderIds = push.appendElement(QStringLiteral("FolderIds"), kEwsTypesNamespace, true);
    distinguishedFolderIdXMLForFolderIds(folderIds, folderIds_);
    xml::Node eventTypes = push.appendElement(QStringLiteral("EventTypes"), kEwsTypesNamespace, true);
    eventTypeXMLForEventTypes(eventTypes, eventTypes_);
    // Sent as plain decimal text with no unit conversion: 5 becomes "5".
    push.appendElement(QStringLiteral("StatusFrequency"), kEwsTypesNamespace, true)
        .appendText(QString::number(statusTimeOut_));
    // The callback URL comes from another server's reply: it is a value like any other, escaped.
    push.appendElement(QStringLiteral("URL"), kEwsTypesNamespace, true).appendText(callbackURL_);
}
