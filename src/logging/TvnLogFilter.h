// The logging filter on its own, for hot paths that build costly arguments only for lines that are
// written:
//
//   if (TVNLOG_wouldLog(TVNLOG_DEBUG1))
//       TVN_LOG(TVNLOG_DEBUG1, u"state %@", describe(object));
#pragma once

#include "logging/TvnLog.h"

// Whether a call at `level` and `kind` would be written now: the filter of TVNLOG_logMessage
// (logger enabled, 1 <= level <= the current level, not kind 1 at level 6 or above), without a
// module, a format or arguments.
bool TVNLOG_wouldLog(int level, int kind = kTvnLogKindApplication);
