// The operations a drag of the triage view's centred message applies (one stored per direction, the
// move's folder beside it) and their titles, shown at the pager's edges and in the gesture settings.
// Main thread only (folder names come from the context given, the main one).
#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QString>

enum MessagePreviewSwipeOperation : qint32 {
    MessagePreviewSwipeOperationDelete = 1,
    MessagePreviewSwipeOperationMove = 2,
    MessagePreviewSwipeOperationMarkAsRead = 3,
};

namespace MessagePreviewSwipeOperations {

// "Delete", "Move", "Mark as Read"; empty for any other code.
QString stringFromPreviewMessageSwipeOperation(qint32 code);
// As above, but a move reads "Move to <folder>" with the display name of the account's (the
// logged-on one's) folder with that id, and "Move" when there is no id or no such folder.
QString stringFromPreviewMessageSwipeOperationWithObject(qint32 code, const QString& folderId,
                                                         const QString& accountId,
                                                         const store::ManagedObjectContextPtr& context);
// The display name of the account's folder with that id; empty without one.
QString folderNameForId(const QString& folderId, const QString& accountId,
                        const store::ManagedObjectContextPtr& context);

} // namespace MessagePreviewSwipeOperations
