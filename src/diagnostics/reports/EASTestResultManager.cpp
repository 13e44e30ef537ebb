#include "diagnostics/reports/EASTestResultManager.h"

#include "activesync/commands/ProvisionParser.h"
#include "activesync/engine/ServerCapabilities.h"
#include "diagnostics/engine/BQConfiguration.h"
#include "diagnostics/engine/EASPolicies.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Escaping.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NumberFormatter.h"
#include "util/StringUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <mutex>

namespace {

// The completion status of a tenant-id retrieval answered from the local policy.
constexpr quint64 kTenantIdFromLocalPolicy = 7;

QString successText() {
    return QString::fromUtf16(kOperationSuccessful);
}
QString failedText() {
    return QString::fromUtf16(kOperationFailed);
}
QString notPerformedText() {
    return QString::fromUtf16(kOperationNotPerformed);
}

// Bundles are made one at a time: the report folders of the log folder are shared.
std::mutex& bundleMutex() {
    static std::mutex mutex;
    return mutex;
}

// A name that stays inside the folder it is written to.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

// Numbered lines "%d. %@ <br/>", or the one line "%@ <br/>".
QString listLines(const QStringList& items, bool escapeItems) {
    QString text;
    if (items.size() == 1)
        return (escapeItems ? EASTestResultManager::escaped(items.front()) : items.front()) + u" <br/>";
    for (qsizetype i = 0; i < items.size(); ++i)
        text += QStringLiteral("%1. %2 <br/>")
                    .arg(i + 1)
                    .arg(escapeItems ? EASTestResultManager::escaped(items[i]) : items[i]);
    return text;
}

// An autodiscover step is HTML the set-up made: fixed text with <b> and <i> around the values,
// perhaps inside a red or green font element, every value already escaped where it was put in. The
// step goes in as it is made, those tags and character references kept; any other "<", ">", "&"
// or quote is escaped, so that text which reached a step unescaped still shows as text.
QString safeStepHtml(const QString& step) {
    static const QRegularExpression kept(QStringLiteral(
        "</?[bi]>|<font color=\"(?:red|green)\">|</font>|&(?:[A-Za-z]+|#[0-9]+|#[xX][0-9A-Fa-f]+);"));
    QString html;
    html.reserve(step.size());
    qsizetype at = 0;
    while (at < step.size()) {
        const QChar c = step[at];
        if (c == u'<' || c == u'&') {
            const QRegularExpressionMatch match = kept.match(step, at, QRegularExpression::NormalMatch,
                                                             QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                html += match.captured();
                at += match.capturedLength();
                continue;
            }
        }
        html += EASTestResultManager::escaped(QString(c));
        ++at;
    }
    return html;
}

} // namespace

EASTestResultManager::EASTestResultManager(QStringList servers, ResultMap passed, ResultMap failed)
    : servers_(std::move(servers))
    , passed_(std::move(passed))
    , failed_(std::move(failed)) {}

// ---------------------------------------------------------------------------------------------
// Building blocks

QString EASTestResultManager::escaped(const QString& text) {
    return fnd::htmlEscaped(text);
}

QString EASTestResultManager::cssAndPrelimHtml() {
    return QStringLiteral("<style>") + u"table, th, td {" + u"border: 1px solid black;" +
           u" border-collapse: collapse;}" + u"</style>" + u"<table border=\"1\" >";
}

QString EASTestResultManager::addTableRowWithKey(const QString& key, const QString& value, bool closeTable) {
    return QStringLiteral("<tr><td><strong> %1 </strong></td><td style=\"text-align:left\"> %2 </td></tr>%3")
        .arg(key, value, closeTable ? QStringLiteral("</table>") : QString());
}

QString EASTestResultManager::reportFileBaseNameForRow(qsizetype row) {
    return QStringLiteral("Server%1").arg(row + 1);
}

QString EASTestResultManager::errorHtmlForResult(const EASTestResult& result) {
    const QString description = result.errorDescription();
    if (description.isEmpty())
        return QStringLiteral("Unknown error");
    // The record joins its fixed message and the push step's error texts with "<br /> ".
    const QString separator = QStringLiteral("<br /> ");
    QStringList parts = description.split(separator);
    for (QString& part : parts)
        part = escaped(part);
    return parts.join(separator);
}

QString EASTestResultManager::warningsRow(const EASTestResult& result, bool closeTable) {
    const QStringList warnings = result.warnings();
    const QString key = QStringLiteral("<font color=\"orange\">Warning%1</font>")
                            .arg(warnings.size() >= 2 ? QStringLiteral("s") : QString());
    return addTableRowWithKey(key, listLines(warnings, true), closeTable);
}

namespace {
// The table preamble and the facts that do not depend on the outcome: the user, the management
// state and the tested input.
QString reportFactsTable(const EASTestResult& result, const QString& input, bool endHere) {
    using M = EASTestResultManager;
    QString html = M::cssAndPrelimHtml();
    if (!result.username.trimmed().isEmpty())
        html += M::addTableRowWithKey(QStringLiteral("Username "), M::escaped(result.username), false);
    else if (EASPolicies::isClientCertAuthentication())
        html += M::addTableRowWithKey(QStringLiteral("Client Certificate Authentication Enabled?"),
                                      QStringLiteral("YES"), false);
    if (ZulManager::isAppManaged()) {
        html += M::addTableRowWithKey(QStringLiteral("Push Notifications"),
                                      ZulManager::isPushNotificationEnabled() ? QStringLiteral("Enabled ")
                                                                              : QStringLiteral("Disabled "),
                                      false);
        if (!BQConfiguration::noBrevgate())
            html += M::addTableRowWithKey(
                QStringLiteral("Split Tunnel State"),
                BQConfiguration::splitTunneled() ? QStringLiteral("ON") : QStringLiteral("OFF"), false);
    }
    return html + M::addTableRowWithKey(result.isInputEmailAddress() ? QStringLiteral("Email Address ")
                                                                     : QStringLiteral("Server "),
                                        M::escaped(input), endHere);
}
} // namespace

QString EASTestResultManager::independentReportDataFromResult(const EASTestResult& result, bool endHere) {
    return reportFactsTable(result, result.inputEmailOrServerAddress, endHere);
}

QString EASTestResultManager::recommendationsFromTestResult(const EASTestResult& result) {
    const QStringList recommendations = result.recommendations();
    if (recommendations.isEmpty())
        return {};
    QString html = QStringLiteral("<p>") + u"<b> Recommendations: </b><br/>";
    for (qsizetype i = 0; i < recommendations.size(); ++i)
        html += QStringLiteral("%1. %2<br/>").arg(i + 1).arg(recommendations[i]);
    return html + u"</p>";
}

// ---------------------------------------------------------------------------------------------
// One report

QString EASTestResultManager::rowText(const fnd::IndexPath& indexPath, const EASTestResult& result) const {
    if (indexPath.row >= 0 && indexPath.row < servers_.size())
        return servers_[indexPath.row];
    return result.inputEmailOrServerAddress;
}

QString EASTestResultManager::reportHeading(const fnd::IndexPath& indexPath, const EASTestResult& result,
                                            bool failed) const {
    QString html = reportFactsTable(result, rowText(indexPath, result), false);
    const QString resultFormat = QStringLiteral("<font color=\"%1\"><b>%2</b></font>");
    if (!failed) {
        html += addTableRowWithKey(
            QStringLiteral("Mail server type "),
            result.mailServerType ? QStringLiteral("Domino ") : QStringLiteral("Exchange "), false);
        html +=
            addTableRowWithKey(QStringLiteral("Test Result "),
                               resultFormat.arg(QStringLiteral("green"), QStringLiteral("PASSED ")), false);
        // Basic credentials were used only when the client-certificate attempt failed.
        if (result.appWarnings & EASTestWarningClientCertFailed)
            html += addTableRowWithKey(QStringLiteral("Authentication Method used"),
                                       QStringLiteral("Basic Auth"), false);
    } else {
        html += addTableRowWithKey(QStringLiteral("Test Result "),
                                   resultFormat.arg(QStringLiteral("red"), QStringLiteral("FAILED ")), false);
        html += addTableRowWithKey(QStringLiteral("Reported error "), errorHtmlForResult(result), false);
    }
    html += result.appWarnings != 0 ? warningsRow(result, true) : QStringLiteral("</table>");

    const QStringList warningRecommendations = result.warningRecommendations();
    if (!warningRecommendations.isEmpty()) {
        html += QStringLiteral("<br/><b>Warning Recommendation%1</b><br/><br/>")
                    .arg(warningRecommendations.size() == 1 ? QString() : QStringLiteral("s"));
        html += listLines(warningRecommendations, false);
        html += u"<br/>";
    }
    return html;
}

QString EASTestResultManager::stepsPerformed(const EASTestResult& result, bool failed) {
    const bool managed = ZulManager::isAppManaged();
    const bool email = result.isInputEmailAddress();
    const bool autodiscoverFailed = email && result.isErrorInAutoDiscovery();
    qint64 counter = 1;
    QString html = QStringLiteral("<p><b> %1: </b><br/>")
                       .arg(failed ? QStringLiteral("Test Summary") : QStringLiteral("Steps Performed"));
    if (failed)
        html += cssAndPrelimHtml();
    auto passedLine = [&](const char16_t* text) {
        html += QStringLiteral("%1. %2<br />").arg(counter++).arg(QString::fromUtf16(text));
    };

    if (managed) {
        if (failed)
            html += addTableRowWithKey(QStringLiteral("Validating ZUL configuration "), successText(), false);
        else
            passedLine(u"Validating ZUL Configuration.");
    }
    if (email) {
        if (failed)
            html += addTableRowWithKey(QStringLiteral("AutoDiscovery "),
                                       result.isErrorInAutoDiscovery() ? failedText() : successText(), false);
        else
            passedLine(u"AutoDiscovery.");
    }
    const bool bgnFailed = result.isErrorInBGNServicesValidation();
    if (EASPolicies::tunneledToInternalNetwork()) {
        if (!failed)
            passedLine(u"Validating Presence in Background Network Services.");
        else if (bgnFailed)
            html += addTableRowWithKey(QStringLiteral("Validating Presence in Background Network Services"),
                                       failedText(), false);
        else
            html += addTableRowWithKey(QStringLiteral("Validating Presence in Background Network Services "),
                                       autodiscoverFailed ? notPerformedText() : successText(), false);
    }
    const bool activeSyncFailed = result.isErrorInActiveSyncConfiguration();
    if (!failed) {
        passedLine(u"Validating ActiveSync and FolderSync.");
    } else if (activeSyncFailed) {
        // Stage 8 (the ActiveSync 16 question) and 9 (OPTIONS) fail the negotiation; 10 to 12 the
        // folder download.
        const bool negotiated = result.currentStage >= EASTestStageProvision;
        html += addTableRowWithKey(QStringLiteral("ActiveSync protocol Negotiation "),
                                   negotiated ? successText() : failedText(), false);
        html += addTableRowWithKey(QStringLiteral("FolderSync "),
                                   negotiated ? failedText() : notPerformedText(), false);
    } else {
        html += addTableRowWithKey(QStringLiteral("ActiveSync Validation "),
                                   autodiscoverFailed || bgnFailed         ? notPerformedText()
                                   : result.isActiveSyncValidationPassed() ? successText()
                                                                           : failedText(),
                                   false);
    }
    bool tableClosed = false;
    if (managed && ZulManager::isPushNotificationEnabled()) {
        if (!failed) {
            passedLine(u"Push Mail Configuration Check.");
        } else if (result.isErrorInPushMailConfiguration()) {
            static const char16_t* const kPushRows[] = {
                u"Fetching and Validating Push tenant ID ", u"Acquiring APNs device token ",
                u"Registering with Tovrin Listener Service ", u"Subscribing with EWS ",
                u"Updating Profile Information at Tovrin Listener Service "};
            const qint64 failedRow = result.currentStage - EASTestStagePushTenantId;
            for (qint64 row = 0; row < 5; ++row) {
                const QString status = row < failedRow    ? successText()
                                       : row == failedRow ? failedText()
                                                          : notPerformedText();
                html += addTableRowWithKey(QString::fromUtf16(kPushRows[row]), status, row == 4);
            }
            tableClosed = true;
        } else {
            html += addTableRowWithKey(QStringLiteral("Push Mail Configuration Check "),
                                       autodiscoverFailed || bgnFailed || activeSyncFailed ||
                                               !result.isActiveSyncValidationPassed()
                                           ? notPerformedText()
                                           : successText(),
                                       true);
            tableClosed = true;
        }
    }
    // The steps table is always closed, also without the push rows.
    if (failed && !tableClosed)
        html += u"</table>";
    return html + u"</p>";
}

QString EASTestResultManager::triedServersList(const EASTestResult& result) {
    if (result.autodiscoveryTriedServers.isEmpty())
        return {};
    QString html = QStringLiteral("<b>Probed and Tried servers for Autodiscovery:</b><br/>");
    for (qsizetype i = 0; i < result.autodiscoveryTriedServers.size(); ++i)
        html += QStringLiteral("%1. %2 <br/>").arg(i + 1).arg(escaped(result.autodiscoveryTriedServers[i]));
    return html + u"<br/>";
}

QString EASTestResultManager::autodiscoverDetailsFromTestResult(const EASTestResult& result) {
    if (result.autoDiscoverSteps.isEmpty())
        return {};
    QString html = QStringLiteral("<p>") + u"<b>Autodiscovery details:</b><br/>" + cssAndPrelimHtml();
    html += addTableRowWithKey(QStringLiteral("Server URL"),
                               result.autoDiscoveryReturnedUrl
                                   ? escaped(result.autoDiscoveryReturnedUrl->absoluteString())
                                   : QStringLiteral("Not found"),
                               false);
    if (result.autoDiscoveryError)
        html += addTableRowWithKey(QStringLiteral("<font color=\"red\">Error</font>"),
                                   QStringLiteral("<font color=\"orange\">%1</font>")
                                       .arg(escaped(result.autoDiscoveryError->localizedDescription())),
                                   false);
    html += u"</table>";
    if (result.autoDiscoveryError) {
        html += QStringLiteral("<b>Steps Performed during Autodiscovery:</b><br/>") + cssAndPrelimHtml();
        for (qsizetype i = 0; i < result.autoDiscoverSteps.size(); ++i)
            html +=
                addTableRowWithKey(QString::number(i + 1), safeStepHtml(result.autoDiscoverSteps[i]), false);
        html += u"</table>";
    }
    return html + u"</p>";
}

QString EASTestResultManager::reportMetaData(const fnd::IndexPath& indexPath, const EASTestResult& result,
                                             bool successful) {
    QString configuration;
    if (result.emailAddress && (!result.emailAddress->primarySmtpAddresses.isEmpty() ||
                                !result.emailAddress->secondarySmtpAddresses.isEmpty())) {
        const QStringList& primary = result.emailAddress->primarySmtpAddresses;
        const QStringList& secondary = result.emailAddress->secondarySmtpAddresses;
        configuration += QStringLiteral("<p><b>SMTP Addresses: </b><br />") + cssAndPrelimHtml();
        auto lines = [](const QStringList& addresses) {
            QString text;
            for (const QString& address : addresses)
                text += escaped(address) + u"<br/>";
            return text;
        };
        if (!primary.isEmpty())
            configuration += addTableRowWithKey(QStringLiteral("<b>Primary SMTP address</b>"), lines(primary),
                                                secondary.isEmpty());
        if (!secondary.isEmpty())
            configuration +=
                addTableRowWithKey(QStringLiteral("<b>Secondary SMTP address</b>"), lines(secondary), true);
        configuration += u"</p>";
    }
    if (result.serverCapabilities && (!result.serverCapabilities->supportedServerVersions().isEmpty() ||
                                      !result.serverCapabilities->supportedServerCommandString().isEmpty())) {
        const ServerCapabilities& capabilities = *result.serverCapabilities;
        const QStringList commands = capabilities.supportedServerCommands();
        auto lines = [](const QStringList& items) {
            QString text;
            for (const QString& item : items)
                text += escaped(item) + u"<br/>";
            return text;
        };
        configuration += QStringLiteral("<p><b>Server Configurations: </b><br />") + cssAndPrelimHtml();
        if (!capabilities.supportedServerVersions().isEmpty()) {
            const QStringList versions = capabilities.supportedServerVersions().split(u',');
            configuration +=
                addTableRowWithKey(QStringLiteral("ActiveSync versions supported(%1)").arg(versions.size()),
                                   lines(versions), commands.isEmpty());
        }
        if (!commands.isEmpty())
            configuration +=
                addTableRowWithKey(QStringLiteral("ActiveSync commands supported(%1)").arg(commands.size()),
                                   lines(commands), true);
        else if (capabilities.supportedServerVersions().isEmpty())
            configuration += u"</table>";
        configuration += u"</p>";
    }
    if (result.policyDoc) {
        const PolicyEASProvisionDoc& policy = *result.policyDoc;
        const qint64 maxSize = policy.maxAttachmentSize.value_or(0);
        QString policies = QStringLiteral("<p><b>Few ActiveSync policies:</b><br/>") + cssAndPrelimHtml();
        policies += addTableRowWithKey(
            QStringLiteral("AttachmentsEnabled"),
            policy.attachmentsEnabled.value_or(false) ? QStringLiteral("YES") : QStringLiteral("NO"), false);
        policies +=
            addTableRowWithKey(QStringLiteral("MaxAttachmentSize(download)"),
                               maxSize == 0 ? QStringLiteral("(No limit specified)")
                                            : escaped(fnd::ByteCountFormatter::stringFromByteCount(maxSize)),
                               false);
        policies += addTableRowWithKey(
            QStringLiteral("AllowHTMLEmail"),
            policy.allowHTMLEmail.value_or(false) ? QStringLiteral("YES") : QStringLiteral("NO"), true);
        policies += u"<br /><b>Note:</b> Complete list of policies can be obtained from attached logs.</p>";
        configuration += QStringLiteral("<p>") + policies + u"<br/>" + u"</p>";
    }

    QString html;
    if (!configuration.isEmpty())
        html += QStringLiteral("<p><b> CONFIGURATION DETAILS: </b><br/>%1</p>").arg(configuration);
    if (result.isInputEmailAddress()) {
        if (!result.autoDiscoverSteps.isEmpty())
            html += QStringLiteral(
                        "The Details on Autodiscovery Configuration can be found in the file %1%2 present in "
                        "the Folder \"%3\" in the attached logs directory. <br/> <br/>")
                        .arg(reportFileBaseNameForRow(indexPath.row), QStringLiteral("_autodiscovery.html"),
                             QString::fromUtf16(successful ? kSuccessReportsFolder : kFailureReportsFolder));
        html += triedServersList(result);
    }
    if (result.tenantIdRetrievalError) {
        html += QStringLiteral("<p>") + u"<b>Tenant ID Retrieval details:</b><br/>" + cssAndPrelimHtml();
        html += addTableRowWithKey(QStringLiteral("Tenant ID Source"),
                                   result.retrieveTenantIdCompletionStatus == kTenantIdFromLocalPolicy
                                       ? QStringLiteral("ZUL Policy(Local)")
                                       : escaped(EASPolicies::pushNotificationListenerURL()),
                                   false);
        html += addTableRowWithKey(QStringLiteral("Reported Error"),
                                   escaped(result.tenantIdRetrievalError->localizedDescription()), false);
        html += QStringLiteral("</table>") + u"</p>";
    }
    return html;
}

QString
EASTestResultManager::formattedReportForFailedServerAtIndexPath(const fnd::IndexPath& indexPath) const {
    const auto found = failed_.find(indexPath);
    if (found == failed_.end() || !found->second)
        return {};
    const EASTestResult& result = *found->second;
    return reportHeading(indexPath, result, true) + recommendationsFromTestResult(result) +
           stepsPerformed(result, true) + reportMetaData(indexPath, result, false) + u"</p>";
}

QString
EASTestResultManager::formattedReportForSuccessServerAtIndexPath(const fnd::IndexPath& indexPath) const {
    const auto found = passed_.find(indexPath);
    if (found == passed_.end() || !found->second)
        return {};
    const EASTestResult& result = *found->second;
    return reportHeading(indexPath, result, false) + stepsPerformed(result, false) +
           reportMetaData(indexPath, result, true) + u"</p>";
}

EASTestResultPtr EASTestResultManager::resultForIndexPath(const fnd::IndexPath& indexPath) const {
    if (const auto found = failed_.find(indexPath); found != failed_.end())
        return found->second;
    if (const auto found = passed_.find(indexPath); found != passed_.end())
        return found->second;
    return nullptr;
}

QString EASTestResultManager::diagnosticReportForIndexPath(const fnd::IndexPath& indexPath) const {
    if (failed_.count(indexPath))
        return formattedReportForFailedServerAtIndexPath(indexPath);
    if (passed_.count(indexPath))
        return formattedReportForSuccessServerAtIndexPath(indexPath);
    return {};
}

// ---------------------------------------------------------------------------------------------
// The mail body

QString EASTestResultManager::composeMailForExchangeResults() const {
    if (passed_.size() + failed_.size() == 1)
        return failed_.empty() ? formattedReportForSuccessServerAtIndexPath(passed_.begin()->first)
                               : formattedReportForFailedServerAtIndexPath(failed_.begin()->first);
    QString html =
        QStringLiteral("<center><b><font color=\"blue\">DIAGNOSIS SUMMARY</font></b></center><br/><br/>"
                       "<b>Note:</b> The detailed report for each server can be found in the Logs Folder or "
                       "as HTML attachments");
    html += cssAndPrelimHtml();
    // The warnings of a row sit in a small table of their own inside its cell.
    auto warningsTable = [](const EASTestResult& result) {
        return result.appWarnings != 0 ? QStringLiteral("<table>") + warningsRow(result, true) : QString();
    };
    for (const auto& [indexPath, result] : passed_) {
        if (!result)
            continue;
        html += addTableRowWithKey(escaped(rowText(indexPath, *result)),
                                   successText() + u"<br/>" + warningsTable(*result), false);
    }
    for (const auto& [indexPath, result] : failed_) {
        if (!result)
            continue;
        QString value =
            failedText() + u"<br/>" + u"<b>Error :</b><mark>" + errorHtmlForResult(*result) + u"</mark>";
        if (result->appWarnings != 0)
            value += QStringLiteral("<br/>") + warningsTable(*result);
        html += addTableRowWithKey(escaped(rowText(indexPath, *result)), value, false);
    }
    return html + u"</table>";
}

// ---------------------------------------------------------------------------------------------
// Report files

EASTestResultManager::ReportFiles EASTestResultManager::reportFiles(const ResultMap& map, bool failed,
                                                                    bool suffix) const {
    ReportFiles files;
    for (const auto& [indexPath, result] : map) {
        if (!result)
            continue;
        const QString name =
            reportFileBaseNameForRow(indexPath.row) +
            (suffix ? (failed ? QStringLiteral("_failed.html") : QStringLiteral("_success.html"))
                    : QStringLiteral(".html"));
        files.insert(name, failed ? formattedReportForFailedServerAtIndexPath(indexPath)
                                  : formattedReportForSuccessServerAtIndexPath(indexPath));
    }
    return files;
}

EASTestResultManager::ReportFiles
EASTestResultManager::reportFilesForSuccessfulServersWithSuffix(bool suffix) const {
    return reportFiles(passed_, false, suffix);
}

EASTestResultManager::ReportFiles
EASTestResultManager::reportFilesForFailedServersWithSuffix(bool suffix) const {
    return reportFiles(failed_, true, suffix);
}

EASTestResultManager::ReportFiles EASTestResultManager::allReportFiles() const {
    ReportFiles files = reportFilesForSuccessfulServersWithSuffix(true);
    files.insert(reportFilesForFailedServersWithSuffix(true));
    return files;
}

EASTestResultManager::ReportFiles
EASTestResultManager::autoDiscoveryFilesForServerIsSuccessful(bool successful) const {
    ReportFiles files;
    for (const auto& [indexPath, result] : successful ? passed_ : failed_) {
        if (!result || !StringUtils::isEmailAddress(rowText(indexPath, *result)))
            continue;
        files.insert(reportFileBaseNameForRow(indexPath.row) + u"_autodiscovery.html",
                     autodiscoverDetailsFromTestResult(*result) + triedServersList(*result));
    }
    return files;
}

EASTestResultManager::ReportFiles EASTestResultManager::autoDiscoveryFilesForSuccessfulServers() const {
    return autoDiscoveryFilesForServerIsSuccessful(true);
}

EASTestResultManager::ReportFiles EASTestResultManager::autoDiscoveryFilesForFailureServers() const {
    return autoDiscoveryFilesForServerIsSuccessful(false);
}

qint64 EASTestResultManager::successServerCount() const {
    return reportFilesForSuccessfulServersWithSuffix(true).size();
}
qint64 EASTestResultManager::failedServerCount() const {
    return reportFilesForFailedServersWithSuffix(true).size();
}

// ---------------------------------------------------------------------------------------------
// The log bundle

bool EASTestResultManager::addtoLogsHtmlReport(const QString& text, const QString& fileName,
                                               const QString& subDirectory) {
    const std::optional<QString> logs = TvnLogManager::logsDirectory();
    if (!logs || !isPlainFileName(fileName) || (!subDirectory.isEmpty() && !isPlainFileName(subDirectory))) {
        TVN_LOG(2, u"Report %@ not added to the Logs Folder", fileName);
        return false;
    }
    QString folder = *logs;
    if (!subDirectory.isEmpty()) {
        folder = QDir(*logs).filePath(subDirectory);
        if (!fnd::FileManager::createDirectory(folder)) {
            TVN_LOG(2, u"Directory %@ creating failed", folder);
            return false;
        }
    }
    // Reports name the user's servers and accounts: owner-only, like the logs beside them.
    if (!fnd::FileManager::writeData(QDir(folder).filePath(fileName), text.toUtf8(),
                                     fnd::FileProtection::None)) {
        TVN_LOG(2, u"Report %@ not written to the Logs Folder", fileName);
        return false;
    }
    if (subDirectory.isEmpty())
        TVN_LOG(5, u"Successfully Added %@ to Logs Folder", fileName);
    else
        TVN_LOG(5, u"Successfully Added %@ to Logs Folder in Subfolder %@", fileName, subDirectory);
    return true;
}

void EASTestResultManager::deleteItemFromLogsDirectory(const QString& name) {
    const std::optional<QString> logs = TvnLogManager::logsDirectory();
    if (!logs || !isPlainFileName(name)) {
        TVN_LOG(2, u"Folder %@ not found in the Logs", name);
        return;
    }
    const QString path = QDir(*logs).filePath(name);
    const QFileInfo info(path);
    if (!info.exists()) {
        TVN_LOG(2, u"Folder %@ not found in the Logs", name);
        return;
    }
    const bool removed = info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (removed)
        TVN_LOG(5, u"Folder %@ successfully cleared from the Logs", name);
    else
        TVN_LOG(2, u"Folder %@ not cleared from the Logs, error : %@", name,
                QStringLiteral("removal failed"));
}

std::optional<QByteArray> EASTestResultManager::attachmentLogsData() {
    const std::optional<QVariantMap> zipped = TVNLOG_compressLogs();
    if (!zipped)
        return std::nullopt;
    QFile zip(zipped->value(QStringLiteral("tvnCompressedLogFolderPath")).toString());
    if (!zip.open(QIODevice::ReadOnly))
        return std::nullopt;
    return zip.readAll();
}

std::optional<QByteArray>
EASTestResultManager::zipWithReports(const std::vector<std::pair<QString, QString>>& topFiles,
                                     const ReportFiles& success, const ReportFiles& failure) {
    std::lock_guard lock(bundleMutex());
    const QString successFolder = QString::fromUtf16(kSuccessReportsFolder);
    const QString failureFolder = QString::fromUtf16(kFailureReportsFolder);
    for (const auto& [name, text] : topFiles)
        addtoLogsHtmlReport(text, name);
    for (auto it = success.cbegin(); it != success.cend(); ++it)
        addtoLogsHtmlReport(it.value(), it.key(), successFolder);
    for (auto it = failure.cbegin(); it != failure.cend(); ++it)
        addtoLogsHtmlReport(it.value(), it.key(), failureFolder);
    std::optional<QByteArray> data = attachmentLogsData();
    if (!success.isEmpty())
        deleteItemFromLogsDirectory(successFolder);
    if (!failure.isEmpty())
        deleteItemFromLogsDirectory(failureFolder);
    for (const auto& top : topFiles)
        deleteItemFromLogsDirectory(top.first);
    return data;
}

std::optional<QByteArray> EASTestResultManager::attachmentData() const {
    ReportFiles success = reportFilesForSuccessfulServersWithSuffix(false);
    success.insert(autoDiscoveryFilesForSuccessfulServers());
    ReportFiles failure = reportFilesForFailedServersWithSuffix(false);
    failure.insert(autoDiscoveryFilesForFailureServers());
    return zipWithReports({}, success, failure);
}

std::optional<QByteArray>
EASTestResultManager::attachmentDataWithAddedReport(const QString& fileName,
                                                    const QString& reportContent) const {
    if (!isPlainFileName(fileName))
        return zipWithReports({}, {}, {});
    return zipWithReports({{fileName, reportContent}}, {}, {});
}
