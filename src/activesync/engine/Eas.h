// The ActiveSync protocol versions the client speaks, HTTP status tests, the HTTP time-outs every
// engine caller uses and the classes of a command's global status.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class ServerCapabilities;

class Eas {
public:
    // "2.5", the version used before any negotiation.
    static QString getDefaultProtocolVersion();
    // The number of one of the seven version texts; any other text throws IllegalArgumentException.
    static double getProtocolVersionDouble(const QString& version);
    // Exactly "2.5", "12.0", "12.1", "14.0", "14.1", "16.0" and "16.1" (compared exactly).
    static bool isSupportedProtocolVersion(const QString& version);
    // The last supported version in the server's list (not the highest), or a null text with 0.0.
    static QString getSessionEasProtocolVersionVersionAsDouble(const ServerCapabilities& capabilities,
                                                               double* versionAsDouble);
    static bool isAuthError(int httpStatus);      // 401, 403
    static bool isProvisionError(int httpStatus); // 403, 449
    static QStringList activeSyncProtocolVersionsRequiringCalendarResponses();
    static QStringList activeSyncProtocolVersionsThatDoesnotSupportFreeBusy();
    // The stricter of two mail-sync filters, where 0 means no filter.
    static qint64 lowerEmailSyncFilterForValue1Value2(qint64 value1, qint64 value2);

    // HTTP time-outs in seconds.
    static unsigned defaultHttpTimeout() { return 30; }
    static unsigned defaultHttpLongTimeout() { return 120; }
    static unsigned defaultBackgroundFetchTimeQuantum() { return 29; }
    static unsigned defaultHttpMinimumTimeout() { return 3; }
    // Sync mode 1 is the background fetch; account state 2 is throttled.
    static unsigned defaultHttpTimeoutForSyncMode(qint64 syncMode);
    static unsigned syncRequestHttpTimeoutForSyncModeAndAccountState(qint64 syncMode, qint64 accountState);
    static unsigned attachmentRequestHttpTimeoutForAccountState(qint64 accountState);
    static unsigned sendMailRequestHttpTimeoutForAccountState(qint64 accountState);
};

// The classes of a command reply's global status (the common ActiveSync status codes).
namespace CommandStatus {
bool isNeedsProvisioning(qint64 status); // 140, 142, 143, 144
bool isBadSyncKey(qint64 status);        // 134, 136
bool isDeniedAccess(qint64 status);      // 126 to 131, 139, 141
bool isTransientError(qint64 status);    // 111, 132
} // namespace CommandStatus
