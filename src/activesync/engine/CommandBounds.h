// How much and how long a server may answer each ActiveSync command: the one table of the engine's
// bounds per kind of command, each bound a user default with its default (docs/HTTP-BOUNDS.md).
//
//   kind        commands                                              reply     duration
//   small       OPTIONS, Provision, Settings, FolderSync, FolderCreate,  4 MB      300 s
//               FolderUpdate, FolderDelete, GetItemEstimate, MoveItems,
//               MeetingResponse, ValidateCert and any other
//   large       Sync, ItemOperations, Search, Find, ResolveRecipients,  64 MB     900 s
//               SendMail, SmartReply, SmartForward
//   ping        Ping                                                  4 MB      its own time-out
//                                                                               (heartbeat + 15 s)
//                                                                               + 120 s
//   attachment  GetAttachment, ItemOperations fetching a file         1024 MB   3600 s
//
// Every compressed reply may inflate to at most 100 times its wire size once past 1 MiB.
// A reply past its bound fails with "The server's reply is larger than the limit of N MB for
// <command>." (HQResponseTooLargeErrorType); a command past its duration with "The server took
// longer than the limit of N seconds for <command>." (HQRequestTimedOutErrorType).
#pragma once

#include "net/http/HQRequestBounds.h"

#include <QtCore/QString>

namespace eas_bounds {

enum class CommandKind { Small, Large, Ping, Attachment };

// The user defaults of the bounds: a number (MB, seconds or a ratio); unset or not above 0 keeps
// the default.
inline constexpr auto kSmallReplyLimitMBKey = u"ActiveSyncSmallReplyLimitMB";
inline constexpr auto kLargeReplyLimitMBKey = u"ActiveSyncLargeReplyLimitMB";
inline constexpr auto kAttachmentLimitMBKey = u"ActiveSyncAttachmentLimitMB";
inline constexpr auto kInflationRatioLimitKey = u"ActiveSyncInflationRatioLimit";
inline constexpr auto kSmallCommandTimeLimitKey = u"ActiveSyncSmallCommandTimeLimitSeconds";
inline constexpr auto kLargeCommandTimeLimitKey = u"ActiveSyncLargeCommandTimeLimitSeconds";
inline constexpr auto kPingTimeMarginKey = u"ActiveSyncPingTimeMarginSeconds";
inline constexpr auto kAttachmentTimeLimitKey = u"ActiveSyncAttachmentTimeLimitSeconds";

using Bounds = hq_bounds::Bounds;

// The kind of a command by its name (the Cmd parameter, "OPTIONS" for OPTIONS).
CommandKind kindOfCommand(const QString& command);
// The bounds of a kind as the user defaults set them now; `idleTimeOutSeconds` is the request's
// own time-out, which a Ping's duration is counted from.
Bounds boundsFor(CommandKind kind, double idleTimeOutSeconds);
// Sets the request settings' reply and duration bounds for `command` of `kind`, named `command` in
// the errors; reads the settings' time-out for a Ping, so it is applied after that is set.
void applyBounds(HQHTTPRequestSettings& settings, const QString& command, CommandKind kind);

} // namespace eas_bounds
