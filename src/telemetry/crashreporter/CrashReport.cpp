#include "telemetry/crashreporter/CrashReport.h"

#include "logging/TvnLog.h"

namespace {

std::optional<std::vector<std::shared_ptr<CrashReport>>>
fetchCrashReports(const store::ManagedObjectContextPtr& context, std::optional<store::Predicate> predicate,
                  qint64 limit) {
    auto request = store::FetchRequest::withEntityName(CrashReport::entityName());
    request.predicate = std::move(predicate);
    request.fetchLimit = limit;
    auto rows = context->fetch<CrashReport>(request);
    if (!rows) {
        const QVariant userInfo(rows.error().userInfo());
        TVN_LOG_MODULE(
            kTvnModuleCrashReporter, TVNLOG_ERROR,
            u"executeFetchRequest failed with Error message=%@, error.domain=%@ and error.code=%ld", userInfo,
            rows.error().domain(), rows.error().code());
        return std::nullopt;
    }
    return std::move(rows.value());
}

} // namespace

std::optional<std::vector<std::shared_ptr<CrashReport>>>
CrashReport::allCrashReportsInManagedObjectContext(const store::ManagedObjectContextPtr& context) {
    return fetchCrashReports(context, std::nullopt, 0);
}

std::shared_ptr<CrashReport>
CrashReport::findCrashReportWithCrashID(const QString& crashUuid,
                                        const store::ManagedObjectContextPtr& context) {
    auto rows = fetchCrashReports(context, store::key(_CrashReportAttributes::crashUUID) == crashUuid, 1);
    if (!rows || rows->empty())
        return nullptr;
    return rows->front();
}

std::shared_ptr<CrashReport> CrashReport::createCrashReportRecord(
    const QString& crashUuid, const QString& content, const QString& processName,
    const QString& supportBundlePath, const QString& libraryVersion, const QString& toolkitVersion,
    const QString& buildJobName, const store::ManagedObjectContextPtr& context) {
    auto report = insertInManagedObjectContext(context);
    if (!report)
        return nullptr;
    report->setCrashUUID(crashUuid);
    report->setCrashReportContent(content);
    report->setCrashedProcessName(processName);
    report->setSupportBundlePath(supportBundlePath.isNull() ? QStringLiteral("") : supportBundlePath);
    report->setZulLibraryVersionInformation(libraryVersion);
    report->setZulToolkitVersionInformation(toolkitVersion);
    report->setZulBuildJobName(buildJobName);
    report->setCrashReportDate(fnd::Date::now());
    return report;
}
