// The reply to GetFolder: the folder's EWS id and unread count.
#pragma once

#include "ews/responses/EWSBaseResponse.h"

#include <optional>

class EWSGetFolderResponse : public EWSBaseResponse {
public:
    using EWSBaseResponse::EWSBaseResponse;

    bool parse(fnd::Error* error) override;

    const QString& folderId() const { return folderId_; }
    // None when the reply has no UnreadCount (not zero).
    std::optional<qint64> unreadCount() const { return unreadCount_; }

private:
    QString folderId_;
    std::optional<qint64> unreadCount_;
};
