// Fixed names of ActiveSync reply statuses for log lines: one table per command family, with the
// common (global) status codes as the fallback. The names only ever appear in logs.
#pragma once

#include <QtCore/QString>

namespace WBXMLStatusLogger {

// Always the global name (SendMail has no statuses of its own).
QString sendMailStatusStringForStatus(qint64 status);
QString settingsStatusStringForStatus(qint64 status);
QString syncStatusStringForStatus(qint64 status);
QString searchStatusStringForStatus(qint64 status);
QString resolveRecipientsStatusStringForStatus(qint64 status);
QString getItemEstimateStatusStringForStatus(qint64 status);
QString meetingRequestStatusStringForStatus(qint64 status);
QString pingStatusStringForStatus(qint64 status);
QString certificateStatusStringForStatus(qint64 status);
QString moveItemsStatusStringForMoveItemsStatus(qint64 status);
QString folderSyncStatusStringForFolderSyncStatus(qint64 status);
QString itemOperationsStatusStringForItemOperationsStatus(qint64 status);
// The global name; "Unknown WBXML command <status>" for a status it does not list.
QString statusStringForGlobalWbxmlStatus(qint64 status);

} // namespace WBXMLStatusLogger
