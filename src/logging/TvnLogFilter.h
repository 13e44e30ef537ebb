// The logging filter on its own, for hot paths that do costly work for a line beyond building its
// arguments (the logging macros build those only when the line's level lets it through):
//
//   if (TVNLOG_wouldLog(TVNLOG_DEBUG1)) {
//       const QString state = describeAll(objects);
//       TVN_LOG(TVNLOG_DEBUG1, u"state %@", state);
//   }
#pragma once

#include "logging/TvnLog.h"

// Whether a call at `level` and `kind` would be written now: the filter of TVNLOG_logMessage
// (logger enabled, 1 <= level <= the current level, not kind 1 at level 6 or above), without a
// module, a format or arguments.
bool TVNLOG_wouldLog(int level, int kind = kTvnLogKindApplication);
