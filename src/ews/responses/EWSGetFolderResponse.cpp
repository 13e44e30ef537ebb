#include "ews/responses/EWSGetFolderResponse.h"

namespace {
const QString kMessage =
    QStringLiteral("//m:GetFolderResponse/m:ResponseMessages/m:GetFolderResponseMessage");

// The text's leading integer (after white space and an optional sign), 0 when there is none.
qint64 leadingInteger(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+'))
        ++end;
    while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 128)
        ++end;
    bool ok = false;
    const qint64 value = trimmed.left(end).toLongLong(&ok);
    return ok ? value : 0;
}
} // namespace

bool EWSGetFolderResponse::parse(fnd::Error* error) {
    return parseResponseMessage(kMessage, error, [this](const xml::Document& document) {
        folderId_ = valueAt(document, kMessage + QStringLiteral("/m:Folders/t:Folder/t:FolderId/@Id"));
        const QString unread =
            valueAt(document, kMessage + QStringLiteral("/m:Folders/t:Folder/t:UnreadCount"));
        unreadCount_ = unread.isNull() ? std::nullopt : std::optional<qint64>(leadingInteger(unread));
    });
}
