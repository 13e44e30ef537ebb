// The diagnostics tool's reports (EASTestResultManager): one HTML report per tested row, the HTML
// summary that becomes the body of the results mail, the report files written into the log folder
// so that they travel inside the zipped log bundle, and the bundle's bytes for the mail attachment.
//
// Reports are HTML fragments of the tool's own fixed markup; every value that comes from outside
// (typed addresses and user names, server replies, error texts, URLs, SMTP addresses, policy values)
// is HTML-escaped once, where it is put in. The result record's recommendations are fixed markup of
// the tool and go in as they are; the autodiscover steps are markup the set-up made with its values
// escaped, and keep their <b>, <i> and colour elements (anything else in them is escaped). Lines
// end in <br/>, which every HTML reader and the tool's rich-text view take as a line break. Report files are
// named by row ("Server2_failed.html"), never from typed text. Nothing is cached: each request rebuilds its
// text from the results.
//
// The manager only reads results that no longer change once the run has ended, so its text
// builders may run on any thread. Bundles are made one at a time (the report folders in the log
// folder are shared): a second bundle waits for the first.
#pragma once

#include "diagnostics/engine/EASTestResult.h"
#include "platform/foundation/IndexPath.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <map>
#include <optional>

// The status texts of the reports and of the management failure screen.
inline constexpr auto kOperationSuccessful = u"<font color=\"green\">Succeeded</font>";
inline constexpr auto kOperationFailed = u"<font color=\"red\">Failed</font>";
inline constexpr auto kOperationNotPerformed = u"Not Performed";

// The log folder's subfolders of the report files.
inline constexpr auto kSuccessReportsFolder = u"SuccessReports";
inline constexpr auto kFailureReportsFolder = u"FailureReports";

struct IndexPathOrder {
    bool operator()(const fnd::IndexPath& a, const fnd::IndexPath& b) const {
        return a.section != b.section ? a.section < b.section : a.row < b.row;
    }
};

class EASTestResultManager {
public:
    using ResultMap = std::map<fnd::IndexPath, EASTestResultPtr, IndexPathOrder>;
    // File name to HTML text, in name order.
    using ReportFiles = QMap<QString, QString>;

    // `servers`: the text of each row of the main screen in row order (the last one stands for the
    // input row and has no result). `passed`: each row's last passing result; `failed`: each row's
    // failing result. A row may stand in both (it passed an earlier iteration and failed a later one).
    EASTestResultManager(QStringList servers = {}, ResultMap passed = {}, ResultMap failed = {});

    const QStringList& servers() const { return servers_; }
    const ResultMap& passedServers() const { return passed_; }
    const ResultMap& failedServers() const { return failed_; }

    // The row's full report: the failed one when it failed, else the passed one, else empty.
    QString diagnosticReportForIndexPath(const fnd::IndexPath& indexPath) const;
    // The result that report is about (null when the row has none).
    EASTestResultPtr resultForIndexPath(const fnd::IndexPath& indexPath) const;
    QString formattedReportForFailedServerAtIndexPath(const fnd::IndexPath& indexPath) const;
    QString formattedReportForSuccessServerAtIndexPath(const fnd::IndexPath& indexPath) const;
    // The body of the results mail: the one report when there is one result in all, else the summary.
    QString composeMailForExchangeResults() const;

    ReportFiles reportFilesForSuccessfulServersWithSuffix(bool suffix) const;
    ReportFiles reportFilesForFailedServersWithSuffix(bool suffix) const;
    // Both, with suffixes.
    ReportFiles allReportFiles() const;
    ReportFiles autoDiscoveryFilesForSuccessfulServers() const;
    ReportFiles autoDiscoveryFilesForFailureServers() const;
    ReportFiles autoDiscoveryFilesForServerIsSuccessful(bool successful) const;
    qint64 successServerCount() const;
    qint64 failedServerCount() const;

    // The zipped log bundle with every report inside (written into the log folder's report folders,
    // zipped, removed again); nothing when zipping fails.
    std::optional<QByteArray> attachmentData() const;
    // The bundle with one more file at the top of the log folder, removed again after zipping. The
    // name must be a plain file name (no folder part); another is refused and nothing is added.
    std::optional<QByteArray> attachmentDataWithAddedReport(const QString& fileName,
                                                            const QString& reportContent) const;
    // The bytes of the zip of the log folder; nothing when zipping fails.
    static std::optional<QByteArray> attachmentLogsData();
    // Writes the text (UTF-8) as the file in the log folder, or in its subfolder; false when the name
    // is not a plain file name or writing fails (logged).
    static bool addtoLogsHtmlReport(const QString& text, const QString& fileName,
                                    const QString& subDirectory = {});
    // Removes the log folder's item of that name, logging the outcome.
    static void deleteItemFromLogsDirectory(const QString& name);

    // --- building blocks (also used by the management failure screen)
    static QString cssAndPrelimHtml();
    // A table row; key and value are markup (escape values with escaped() first).
    static QString addTableRowWithKey(const QString& key, const QString& value, bool closeTable);
    // The text HTML-escaped (&, <, >, ").
    static QString escaped(const QString& text);
    // The result's error text as markup: the record's description with every outside part escaped,
    // or "Unknown error".
    static QString errorHtmlForResult(const EASTestResult& result);
    // The facts that do not depend on the row: user, management state, and the tested input; the
    // table is closed when `endHere`.
    static QString independentReportDataFromResult(const EASTestResult& result, bool endHere);
    // The recommendations block, empty when there are none.
    static QString recommendationsFromTestResult(const EASTestResult& result);
    // The autodiscover details, empty when there are no steps.
    static QString autodiscoverDetailsFromTestResult(const EASTestResult& result);

    // "Server<row + 1>" with "_success.html" / "_failed.html" / ".html" / "_autodiscovery.html".
    static QString reportFileBaseNameForRow(qsizetype row);

private:
    QString rowText(const fnd::IndexPath& indexPath, const EASTestResult& result) const;
    QString reportHeading(const fnd::IndexPath& indexPath, const EASTestResult& result, bool failed) const;
    static QString stepsPerformed(const EASTestResult& result, bool failed);
    static QString reportMetaData(const fnd::IndexPath& indexPath, const EASTestResult& result,
                                  bool successful);
    static QString warningsRow(const EASTestResult& result, bool closeTable);
    static QString triedServersList(const EASTestResult& result);
    ReportFiles reportFiles(const ResultMap& map, bool failed, bool suffix) const;
    static std::optional<QByteArray> zipWithReports(const std::vector<std::pair<QString, QString>>& topFiles,
                                                    const ReportFiles& success, const ReportFiles& failure);

    QStringList servers_;
    ResultMap passed_;
    ResultMap failed_;
};
