/*
 * Reads the first folder's id and unread count from a GetFolder reply, leaving the common outcome
 * to the base class.
 */
#include "ews/responses/EWSGetFolderResponse.h"

#include "util/StringUtils.h"

namespace {
const QString kGetFolderMessage =
    QStringLiteral("//m:GetFolderResponse/m:ResponseMessages/m:GetFolderResponseMessage");

} // namespace

bool EWSGetFolderResponse::parse(fnd::Error* error) {
    return parseResponseMessage(kGetFolderMessage, error, [this](const xml::Document& document) {
        folderId_ =
            valueAt(document, kGetFolderMessage + QStringLiteral("/m:Folders/t:Folder/t:FolderId/@Id"));
        const QString unread =
            valueAt(document, kGetFolderMessage + QStringLiteral("/m:Folders/t:Folder/t:UnreadCount"));
        // The null test keeps a missing count apart from a real zero: the text "0" gives 0, no
        // element gives nullopt.
        unreadCount_ =
            unread.isNull() ? std::nullopt : std::optional<qint64>(StringUtils::integerValue(unread));
    });
}
