/*
 * Turns a swipe code into its localized title and, for a move, looks up the target folder's name
 * to put in that title. The title with a folder builds on the other two functions and falls back
 * to the plain one when no name comes back.
 */
#include "ui/maillist/triage/MessagePreviewSwipeOperation.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "store/Folder.h"

using namespace Qt::StringLiterals;

namespace MessagePreviewSwipeOperations {

QString stringFromPreviewMessageSwipeOperation(qint32 code) {
    switch (code) {
    case MessagePreviewSwipeOperationDelete:
        return fnd::localized(u"Delete"_s);
    case MessagePreviewSwipeOperationMove:
        return fnd::localized(u"Move"_s);
    case MessagePreviewSwipeOperationMarkAsRead:
        return fnd::localized(u"Mark as Read"_s);
    default:
        return {};
    }
}

QString folderNameForId(const QString& folderId, const QString& accountId,
                        const store::ManagedObjectContextPtr& context) {
    // An empty id or a null context ends here, before the folder lookup is asked.
    if (folderId.isEmpty() || !context)
        return {};
    const auto folder = Folder::findExistingFolderWithId(folderId, accountId, context);
    return folder ? folder->displayName() : QString();
}

QString stringFromPreviewMessageSwipeOperationWithObject(qint32 code, const QString& folderId,
                                                         const QString& accountId,
                                                         const store::ManagedObjectContextPtr& context) {
    if (code != MessagePreviewSwipeOperationMove)
        return stringFromPreviewMessageSwipeOperation(code);
    const QString name = folderNameForId(folderId, accountId, context);
    // This also catches a folder whose display name is empty, which would otherwise give "Move to
    // " with nothing after it.
    if (name.isEmpty())
        return stringFromPreviewMessageSwipeOperation(code);
    // The phrase is localized with its placeholder, so a translation can place the name: "Archive"
    // gives "Move to Archive" in English.
    return fnd::format(fnd::localized(u"Move to %@"_s), name);
}

} // namespace MessagePreviewSwipeOperations
