/*
 * Keeps one server folder's values and answers questions about folder type numbers from a constant
 * table. The three static mappings share one lookup, so the class name, category and log name of a
 * type come from the same row. The constructor replaces a null sync key or filter with its
 * default, and later changes go through the setters until syncRequestFolder hands the current
 * values to a request builder.
 */
#include "activesync/engine/ActiveSyncMailboxFolder.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

struct FolderTypeRow {
    const char16_t* name;
    const char16_t* className;
    qint64 topLevel;
};

// Types 1 to 19.
constexpr std::array<FolderTypeRow, 19> kFolderTypes{{
    {u"User-created(generic)", u"Email", 0},
    {u"Default Inbox", u"Email", 0},
    {u"Default Drafts", u"Email", 0},
    {u"Default Deleted Items", u"Email", 0},
    {u"Default Sent Items", u"Email", 0},
    {u"Default Outbox", u"Email", 0},
    {u"Default Tasks", u"Email", 3},
    {u"Default Calendar", u"Calendar", 4},
    {u"Default Contacts", u"Contacts", 1},
    {u"Default Notes", u"Email", 2},
    {u"Default Journal", u"Email", 5},
    {u"User-created Mail", u"Email", 0},
    {u"User-created Calendar", u"Calendar", 4},
    {u"User-created Contacts", u"Contacts", 1},
    {u"User-created Tasks", u"Email", 3},
    {u"User-created Journal", u"Email", 5},
    {u"User-created Notes", u"Email", 2},
    {u"Unknown folder type", u"Email", 6},
    {u"Recipient information cache", u"Email", 7},
}};

constexpr FolderTypeRow kUnrecognised{u"Unrecognised folder type", u"Email", 6};

// Types count from 1 and rows from 0: type 4 reads row 3, "Default Deleted Items", while 0, -1 and
// 20 get the fallback row. The range test has to come before the cast, which would turn a negative
// type into a huge index. The reference stays valid because both sources are constants.
const FolderTypeRow& rowForType(qint64 type) {
    if (type < 1 || type > static_cast<qint64>(kFolderTypes.size()))
        return kUnrecognised;
    return kFolderTypes[static_cast<size_t>(type - 1)];
}

} // namespace

ActiveSyncMailboxFolder::ActiveSyncMailboxFolder(QString serverId, QString parentId, QString displayName,
                                                 qint64 type, QString syncKey, QString filter,
                                                 std::optional<qint64> windowSize)
    : serverId_(std::move(serverId))
    , parentId_(std::move(parentId))
    , displayName_(std::move(displayName))
    , type_(type)
    , syncKey_(syncKey.isNull() ? u"0"_s : std::move(syncKey))
    , filter_(filter.isNull() ? u"-2"_s : std::move(filter))
    , itemCountWindowSize_(windowSize) {}

// The parent id, display name and sync priority are not handed over.
SyncRequestFolder ActiveSyncMailboxFolder::syncRequestFolder() const {
    SyncRequestFolder folder;
    folder.serverId = serverId_;
    folder.syncKey = syncKey_;
    folder.filter = filter_;
    folder.itemCountWindowSize = itemCountWindowSize_;
    folder.type = type_;
    return folder;
}

QString ActiveSyncMailboxFolder::mapTypeToClassname(qint64 type) {
    return QString::fromUtf16(rowForType(type).className);
}

qint64 ActiveSyncMailboxFolder::getFolderTopLevelType(qint64 type) {
    return rowForType(type).topLevel;
}

QString ActiveSyncMailboxFolder::folderTypeAsString(qint64 type) {
    return QString::fromUtf16(rowForType(type).name);
}
