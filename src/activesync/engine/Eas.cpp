/*
 * Collects the protocol rules that depend on a version, an HTTP status, a command status or an
 * account's state. Version text is checked and converted against one table, which session
 * negotiation also uses. The time-out functions put a throttled account before the sync mode, and
 * the status functions sort codes into groups that call for different reactions. Nothing here
 * keeps state between calls.
 */
#include "activesync/engine/Eas.h"

#include "activesync/engine/ServerCapabilities.h"
#include "activesync/exceptions/ASExceptions.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kAccountErrorStateThrottled = 2;
constexpr qint64 kSyncModeBackgroundFetch = 1;

// Both the support check and the conversion to a number read this table, so a version added here
// is known to both. The version lists further down are separate and need their own edit.
const std::array<std::pair<const char16_t*, double>, 7>& versions() {
    static const std::array<std::pair<const char16_t*, double>, 7> table{{
        {u"2.5", 2.5},
        {u"12.0", 12.0},
        {u"12.1", 12.1},
        {u"14.0", 14.0},
        {u"14.1", 14.1},
        {u"16.0", 16.0},
        {u"16.1", 16.1},
    }};
    return table;
}

} // namespace

QString Eas::getDefaultProtocolVersion() {
    return u"2.5"_s;
}

// Throws for text outside the table, so unchecked input should go through
// isSupportedProtocolVersion() first.
double Eas::getProtocolVersionDouble(const QString& version) {
    for (const auto& [text, number] : versions()) {
        if (version == QStringView(text))
            return number;
    }
    throw IllegalArgumentException();
}

bool Eas::isSupportedProtocolVersion(const QString& version) {
    for (const auto& entry : versions()) {
        if (version == QStringView(entry.first))
            return true;
    }
    return false;
}

QString Eas::getSessionEasProtocolVersionVersionAsDouble(const ServerCapabilities& capabilities,
                                                         double* versionAsDouble) {
    QString candidate;
    for (const QString& piece : capabilities.supportedServerVersions().split(u',')) {
        // The last supported entry wins, not the highest, so the result relies on the list being
        // in ascending order: "2.5,12.1,99.0" gives "12.1". With no match the result is a null
        // string and the number 0.0.
        if (isSupportedProtocolVersion(piece))
            candidate = piece;
    }
    if (versionAsDouble)
        *versionAsDouble = candidate.isNull() ? 0.0 : getProtocolVersionDouble(candidate);
    return candidate;
}

bool Eas::isAuthError(int httpStatus) {
    return httpStatus == 401 || httpStatus == 403;
}

// 403 also satisfies isAuthError(), so for that status the order in which a caller asks the two
// decides how it is handled.
bool Eas::isProvisionError(int httpStatus) {
    return httpStatus == 403 || httpStatus == 449;
}

QStringList Eas::activeSyncProtocolVersionsRequiringCalendarResponses() {
    return {u"2.5"_s, u"12.0"_s, u"12.1"_s, u"14.0"_s};
}

QStringList Eas::activeSyncProtocolVersionsThatDoesnotSupportFreeBusy() {
    return {u"2.5"_s, u"12.0"_s, u"12.1"_s};
}

// 0 does not count as the smallest value but gives way to the other: 0 and 3 give 3, 5 and 3 give
// 3, and only two zeros give 0.
qint64 Eas::lowerEmailSyncFilterForValue1Value2(qint64 value1, qint64 value2) {
    if (value1 == 0)
        return value2;
    if (value2 == 0)
        return value1;
    return std::min(value1, value2);
}

unsigned Eas::defaultHttpTimeoutForSyncMode(qint64 syncMode) {
    return syncMode == kSyncModeBackgroundFetch ? defaultBackgroundFetchTimeQuantum() : defaultHttpTimeout();
}

unsigned Eas::syncRequestHttpTimeoutForSyncModeAndAccountState(qint64 syncMode, qint64 accountState) {
    // Tested before the sync mode, so a throttled account gets 10 even during a background fetch.
    if (accountState == kAccountErrorStateThrottled)
        return 10;
    return syncMode == kSyncModeBackgroundFetch ? defaultBackgroundFetchTimeQuantum()
                                                : defaultHttpLongTimeout();
}

unsigned Eas::attachmentRequestHttpTimeoutForAccountState(qint64 accountState) {
    return accountState == kAccountErrorStateThrottled ? 10 : 240;
}

unsigned Eas::sendMailRequestHttpTimeoutForAccountState(qint64 accountState) {
    return accountState == kAccountErrorStateThrottled ? 10 : 240;
}

namespace CommandStatus {

// Not a plain range: 141 lies between these codes but belongs to isDeniedAccess(). The four groups
// share no code, so they can be tested in any order, and a code such as 135 is in none of them.
bool isNeedsProvisioning(qint64 status) {
    return status == 140 || status == 142 || status == 143 || status == 144;
}

bool isBadSyncKey(qint64 status) {
    return status == 134 || status == 136;
}

bool isDeniedAccess(qint64 status) {
    return (status >= 126 && status <= 131) || status == 139 || status == 141;
}

bool isTransientError(qint64 status) {
    return status == 111 || status == 132;
}

} // namespace CommandStatus
