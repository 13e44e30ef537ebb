/*
 * Maps a numeric account state to its enumerator's name, so 1 gives "AccountErrorStateAuthError".
 */
#include "ews_activesync_shared/EWSActiveSyncUtils.h"

QString EWSActiveSyncUtils::descriptionForAccountErrorState(quint64 state) {
    switch (state) {
    case AccountErrorStateNormal:
        return QStringLiteral("AccountErrorStateNormal");
    case AccountErrorStateAuthError:
        return QStringLiteral("AccountErrorStateAuthError");
    case AccountErrorStateThrottled:
        return QStringLiteral("AccountErrorStateThrottled");
    default:
        // The parameter is a plain integer, so values outside the enum, such as 3, can arrive
        // here.
        return {};
    }
}
