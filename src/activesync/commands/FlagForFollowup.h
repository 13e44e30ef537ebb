// One follow-up flag that a mail Sync request sets on a message.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>

class FlagForFollowup {
public:
    FlagForFollowup(QString serverId, QString startDateInUtc, QString endDateInUtc);

    // A flag for the message `serverId` starting and due at the current hour in UTC.
    static FlagForFollowup createForToday(const QString& serverId);
    // The same for the hour of `now` ("yyyy-MM-dd'T'HH:00:00.000'Z'" in GMT).
    static FlagForFollowup createForHourOf(const QString& serverId, fnd::Date now);

    const QString& serverId() const { return serverId_; }
    const QString& startDateInUtc() const { return startDateInUtc_; }
    const QString& endDateInUtc() const { return endDateInUtc_; }

private:
    QString serverId_;
    QString startDateInUtc_;
    QString endDateInUtc_;
};
