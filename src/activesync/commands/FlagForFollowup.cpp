#include "activesync/commands/FlagForFollowup.h"

#include "platform/foundation/DateFormatter.h"
#include "util/DateFormatterUtils.h"

FlagForFollowup::FlagForFollowup(QString serverId, QString startDateInUtc, QString endDateInUtc)
    : serverId_(std::move(serverId))
    , startDateInUtc_(std::move(startDateInUtc))
    , endDateInUtc_(std::move(endDateInUtc)) {}

FlagForFollowup FlagForFollowup::createForToday(const QString& serverId) {
    return createForHourOf(serverId, fnd::Date::now());
}

FlagForFollowup FlagForFollowup::createForHourOf(const QString& serverId, fnd::Date now) {
    static const QString format = QString::fromUtf16(DateFormatterUtils::kFollowUpFlagHourFormat);
    const fnd::DateFormatter& formatter = fnd::DateFormatter::threadLocal(
        QStringLiteral("FlagForFollowup:") + format,
        [](fnd::DateFormatter& f) { DateFormatterUtils::setRFC3339GMTDateFormat(f, format); });
    const QString hour = formatter.stringFromDate(now);
    return FlagForFollowup(serverId, hour, hour);
}
