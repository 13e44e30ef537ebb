// What every per-folder Sync request answers: the folder it is written for and its Collection
// element, written into a writer whose Collections element is open.
#pragma once

#include "activesync/commands/SyncRequestFolder.h"

#include <QtCore/QByteArray>

class Serializer;

class SyncCollectionProtocol {
public:
    virtual ~SyncCollectionProtocol() = default;

    // Appends this folder's Collection element. `version` is the negotiated protocol version
    // (2.5, 12.0, 12.1, 14.0, 14.1, 16.0 or 16.1).
    virtual void serializeCollectionForVersion(Serializer& serializer, double version) const = 0;
    virtual const SyncRequestFolder& folder() const = 0;
    virtual void setFolder(SyncRequestFolder folder) = 0;
};

class SyncRequestProtocol : public SyncCollectionProtocol {
public:
    // The number of change commands the request carries (also those its version leaves out).
    virtual quint64 clientChangeCount() const = 0;
    // A complete Sync document holding only this folder's collection.
    virtual QByteArray serializeRequest(double version) const = 0;
    // The same as serializeCollectionForVersion.
    virtual void serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                                  double version) const = 0;
};
