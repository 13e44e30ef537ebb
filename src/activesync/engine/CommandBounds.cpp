/*
 * Turns a command name into a kind, and a kind into limits on reply size, inflation and duration,
 * which are then put on the HTTP request settings. Kind and name travel separately into
 * applyBounds(), so a caller can pick Attachment for an ItemOperations request that
 * kindOfCommand() would call Large, while errors still carry the real name.
 */
#include "activesync/engine/CommandBounds.h"

#include <QtCore/QSet>
#include <cmath>

using namespace Qt::StringLiterals;
using hq_bounds::setting;

namespace eas_bounds {

namespace {

constexpr double kSmallReplyLimitMB = 4;
constexpr double kLargeReplyLimitMB = 64;
constexpr double kAttachmentLimitMB = 1024;
constexpr double kInflationRatioLimit = 100;
constexpr double kSmallCommandTimeLimitSeconds = 300;
constexpr double kLargeCommandTimeLimitSeconds = 900;
constexpr double kPingTimeMarginSeconds = 120;
constexpr double kAttachmentTimeLimitSeconds = 3600;

} // namespace

// Names are compared exactly, including case. An unlisted name falls to Small, the tightest reply
// limit, so a new command with big replies has to be added to the set.
CommandKind kindOfCommand(const QString& command) {
    static const QSet<QString> large{u"Sync"_s,       u"ItemOperations"_s,    u"Search"_s,
                                     u"Find"_s,       u"ResolveRecipients"_s, u"SendMail"_s,
                                     u"SmartReply"_s, u"SmartForward"_s};
    if (command == u"Ping")
        return CommandKind::Ping;
    if (command == u"GetAttachment")
        return CommandKind::Attachment;
    return large.contains(command) ? CommandKind::Large : CommandKind::Small;
}

Bounds boundsFor(CommandKind kind, double idleTimeOutSeconds) {
    Bounds bounds;
    bounds.inflationRatio = setting(kInflationRatioLimitKey, kInflationRatioLimit);
    // There is no default branch: a new kind needs its own case, or its reply and duration limits
    // stay as Bounds initialises them.
    switch (kind) {
    case CommandKind::Small:
        bounds.replyLimitMB = setting(kSmallReplyLimitMBKey, kSmallReplyLimitMB);
        bounds.durationSeconds = setting(kSmallCommandTimeLimitKey, kSmallCommandTimeLimitSeconds);
        break;
    case CommandKind::Large:
        bounds.replyLimitMB = setting(kLargeReplyLimitMBKey, kLargeReplyLimitMB);
        bounds.durationSeconds = setting(kLargeCommandTimeLimitKey, kLargeCommandTimeLimitSeconds);
        break;
    case CommandKind::Ping:
        bounds.replyLimitMB = setting(kSmallReplyLimitMBKey, kSmallReplyLimitMB);
        // A negative time-out counts as 0, so it cannot eat into the margin. With the default
        // margin, a time-out of 495 s gives 495 + 120 = 615 s.
        bounds.durationSeconds =
            std::max(idleTimeOutSeconds, 0.0) + setting(kPingTimeMarginKey, kPingTimeMarginSeconds);
        break;
    case CommandKind::Attachment:
        bounds.replyLimitMB = setting(kAttachmentLimitMBKey, kAttachmentLimitMB);
        bounds.durationSeconds = setting(kAttachmentTimeLimitKey, kAttachmentTimeLimitSeconds);
        break;
    }
    return bounds;
}

void applyBounds(HQHTTPRequestSettings& settings, const QString& command, CommandKind kind) {
    hq_bounds::applyBounds(settings, boundsFor(kind, settings.timeOutSeconds), command);
}

} // namespace eas_bounds
