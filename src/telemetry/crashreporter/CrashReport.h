// A crash report kept in the crash-report store until the crash-collection service accepted it.
//
// The class methods work on a context and never save it; a failed fetch is logged at level 2 and
// reads as "no report".
#pragma once

#include "crashreporting/_CrashReport.h"

#include <memory>
#include <optional>
#include <vector>

using CrashReportID = store::ManagedObjectID;

class CrashReport : public _CrashReport {
public:
    using _CrashReport::_CrashReport;

    // Every report, in no particular order; nullopt after a failed fetch.
    static std::optional<std::vector<std::shared_ptr<CrashReport>>>
    allCrashReportsInManagedObjectContext(const store::ManagedObjectContextPtr& context);
    // The first report of that crash identifier, or null.
    static std::shared_ptr<CrashReport>
    findCrashReportWithCrashID(const QString& crashUuid, const store::ManagedObjectContextPtr& context);
    // A new report dated now.
    static std::shared_ptr<CrashReport>
    createCrashReportRecord(const QString& crashUuid, const QString& content, const QString& processName,
                            const QString& supportBundlePath, const QString& libraryVersion,
                            const QString& toolkitVersion, const QString& buildJobName,
                            const store::ManagedObjectContextPtr& context);
};
