/*
 * Picks the Sync class name from the folder type; the default branch also covers the initial type
 * 0.
 */
#include "activesync/commands/SyncRequestFolder.h"

QString SyncRequestFolder::collectionName() const {
    switch (type) {
    case 8:
    case 13:
        return QStringLiteral("Calendar");
    case 9:
    case 14:
        return QStringLiteral("Contacts");
    default:
        return QStringLiteral("Email");
    }
}
