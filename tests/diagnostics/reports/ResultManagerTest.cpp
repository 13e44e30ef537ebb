// The HTML reports, the mail body and the log bundle, read back with python3's html.parser and
// zipfile: the structure of passed and failed reports, every outside value escaped, report files
// named by row, "Basic Auth" only after a failed client-certificate attempt, the warning lists, the
// summary with a row that passed and later failed, the bundle's folders and CSV logs, autodiscover
// steps whose own markup stays markup around values escaped once, and lines broken with <br/> only.
#include "ReportTools.h"
#include "TestSupport.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/engine/ServerCapabilities.h"
#include "activesync/setup/DiagnosticsServices.h"
#include "diagnostics/reports/EASTestResultManager.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>

namespace result_manager_test {

using report_tools::outline;
using report_tools::rowTexts;

// A value of every kind a user or a server can hand the tool, each trying to become markup.
const QString kHostileServer = QStringLiteral("<script>alert(1)</script>/../../etc/x@evil.test");
// The leading quote and bracket would end an attribute value and its tag if the name were written
// out raw. The onerror attribute is what the test then looks for in the outline.
const QString kHostileUser = QStringLiteral("\"><img src=x onerror=alert(2)>");

// Builds a result that stopped at the given stage with the given provision status. It does not
// touch testSuccessful; a test makes it a failure by putting it in the manager's second map.
EASTestResultPtr failedAt(const QString& input, qint64 stage, quint64 status) {
    auto result = std::make_shared<EASTestResult>(input);
    result->inputIsEmailAddress = input.contains(u'@');
    result->username = QStringLiteral("alice");
    result->currentStage = stage;
    result->provisionStatus = status;
    return result;
}

EASTestResultPtr passed(const QString& input, quint64 warnings = 0) {
    auto result = std::make_shared<EASTestResult>(input);
    result->inputIsEmailAddress = input.contains(u'@');
    result->username = QStringLiteral("alice");
    result->currentStage = EASTestStageCompletedWithoutPush;
    result->testSuccessful = true;
    result->appWarnings = warnings;
    return result;
}

// Results are keyed by section 0 and a row counted from zero, but report files are numbered from
// one: row(1) gives "Server2".
fnd::IndexPath row(qsizetype r) {
    return fnd::IndexPath{0, r};
}

TEST(ResultManager, EveryOutsideValueIsEscapedAndFilesAreNamedByRow) {
    auto result = failedAt(kHostileServer, EASTestStageAutodiscovery, 30);
    result->username = kHostileUser;
    result->emailAddress = UserEmailAddress{{QStringLiteral("<b>primary</b>@evil.test")},
                                            {QStringLiteral("second&third@evil.test")}};
    // Both lists are comma-separated texts. The command list splits into two entries, "Sync" and
    // the script element, which gives the "(2)" in the row expected below.
    result->serverCapabilities = ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
        QStringLiteral("14.1,<i>16.0</i>"), QStringLiteral("Sync,<script>x</script>"));
    result->autoDiscoverSteps = {
        QStringLiteral("<font color=\"red\">GET https://evil.test/<script>y</script> failed</font>"),
        QStringLiteral("plain <u>step</u>")};
    result->autodiscoveryTriedServers = {QStringLiteral("https://evil.test/<iframe>")};
    result->autoDiscoveryError = fnd::Error(
        QStringLiteral("test"), 1,
        {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), QStringLiteral("<script>bad</script> reply")}});
    result->autoDiscoveryReturnedUrl = fnd::Url::fromString(QStringLiteral("https://evil.test/a?b=1&c=2"));
    result->tenantIdRetrievalError =
        fnd::Error(QStringLiteral("test"), 2,
                   {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), QStringLiteral("<img src=y>")}});
    // The result sits at row 1, so its files must carry the number 2 although it is the only
    // result there is.
    EASTestResultManager manager({QStringLiteral("mail.example.test"), kHostileServer, QString()}, {},
                                 {{row(1), result}});

    const QString report = manager.diagnosticReportForIndexPath(row(1));
    const QJsonObject parsed = outline(report);
    report_tools::expectBalanced(parsed);
    const QJsonObject starts = parsed.value(QStringLiteral("starts")).toObject();
    // The tags looked for are ones that only the hostile values could bring in. The b element is
    // left out although the primary address contains it, because the report writes b elements
    // itself.
    for (const char* tag : {"script", "img", "iframe", "i", "u"})
        EXPECT_FALSE(starts.contains(QString::fromLatin1(tag))) << tag;
    EXPECT_FALSE(parsed.value(QStringLiteral("attributes")).toArray().contains(QStringLiteral("onerror")));
    const QStringList rows = rowTexts(parsed);
    // The parser decodes entities once, so getting the raw value back proves that it was escaped
    // exactly once. Unescaped markup would have vanished into tags, and a value escaped twice
    // would still show entities.
    EXPECT_TRUE(rows.contains(u"Username|"_qs + kHostileUser)) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(u"Email Address|"_qs + kHostileServer));
    EXPECT_TRUE(rows.contains(u"Primary SMTP address|<b>primary</b>@evil.test"_qs));
    EXPECT_TRUE(rows.contains(u"Secondary SMTP address|second&third@evil.test"_qs));
    // The two commands stand next to each other without a separator because the break between them
    // is an element, not text.
    EXPECT_TRUE(rows.contains(u"ActiveSync commands supported(2)|Sync<script>x</script>"_qs));
    EXPECT_TRUE(rows.contains(u"Tenant ID Source|"_qs)); // unmanaged: no listener policy
    EXPECT_TRUE(rows.contains(u"Reported Error|<img src=y>"_qs));
    const QString text = parsed.value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.contains(
        u"found in the file Server2_autodiscovery.html present in the Folder \"FailureReports\""));
    EXPECT_TRUE(text.contains(u"1. https://evil.test/<iframe>"));
    // The recommendations stay markup of the tool's own.
    EXPECT_TRUE(report.contains(u"<b> Recommendations: </b><br/>1. Ensure that server is configured"));

    // The autodiscover file: the step's colour stays, markup that is not the set-up's is escaped.
    const auto files = manager.autoDiscoveryFilesForFailureServers();
    // Fatal, because first() below needs a map that is not empty.
    ASSERT_EQ(files.keys(), QStringList{u"Server2_autodiscovery.html"_qs});
    const QJsonObject details = outline(files.first());
    report_tools::expectBalanced(details);
    EXPECT_FALSE(details.value(QStringLiteral("starts")).toObject().contains(QStringLiteral("script")));
    // One of the three font elements is the first step's own, the others belong to the page.
    // Escaping the step's colour would bring the count down to two.
    EXPECT_EQ(details.value(QStringLiteral("starts")).toObject().value(QStringLiteral("font")).toInt(), 3);
    const QStringList detailRows = rowTexts(details);
    EXPECT_TRUE(detailRows.contains(u"Server URL|https://evil.test/a?b=1&c=2"_qs));
    EXPECT_TRUE(detailRows.contains(u"Error|<script>bad</script> reply"_qs));
    EXPECT_TRUE(detailRows.contains(u"1|GET https://evil.test/<script>y</script> failed"_qs));
    EXPECT_TRUE(detailRows.contains(u"2|plain <u>step</u>"_qs));

    // Files are named by row whatever was typed; the summary shows the typed text, escaped.
    EXPECT_EQ(manager.allReportFiles().keys(), QStringList{u"Server2_failed.html"_qs});
    // Without the suffix the name is plain "Server2.html", the form used inside the bundle's
    // folders. The list of all reports adds "_failed" or "_success", so that two reports of one
    // row can stand side by side.
    EXPECT_EQ(manager.reportFilesForFailedServersWithSuffix(false).keys(), QStringList{u"Server2.html"_qs});
    EXPECT_EQ(manager.failedServerCount(), 1);
}

// Each address goes through a manager of its own. The test escapes the values itself while
// building the steps, so the manager has to leave the steps' b, i and font elements alone and must
// not escape the values again.
TEST(ResultManager, AutodiscoverStepsKeepTheirMarkupAndValuesAreEscapedOnce) {
    // Steps as the set-up makes them: fixed text with <b> and <i> around values escaped as they are
    // put in, some inside a colour element.
    const QStringList addresses = {u"alice@example.test"_qs, u"<script>alert(3)</script>@evil.test"_qs,
                                   u"a&b@example.test"_qs};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        auto result = failedAt(address, EASTestStageAutodiscovery, 30);
        result->autoDiscoveryError = fnd::Error(u"test"_qs, 1);
        result->autoDiscoverSteps = {
            fnd::format(u"Beginning Autodiscovery on entered Email Address <b>%@</b>",
                        address.toHtmlEscaped()),
            AutoDiscoverySteps::errorStep(
                fnd::format(u"Autodiscovery operation to Server <i>%@</i> for <b>%@</b> was cancelled.",
                            u"https://example.test/?a=1&b=2"_qs.toHtmlEscaped(), address.toHtmlEscaped()))};
        EASTestResultManager manager({address, QString()}, {}, {{row(0), result}});
        // value() gives an empty text when the file is missing. The row checks below then fail
        // normally, where first() on an empty map would be undefined.
        const QString file =
            manager.autoDiscoveryFilesForFailureServers().value(u"Server1_autodiscovery.html"_qs);
        const QJsonObject parsed = outline(file);
        report_tools::expectBalanced(parsed, {u"table"_qs, u"tr"_qs, u"td"_qs, u"b"_qs, u"i"_qs, u"font"_qs});
        EXPECT_FALSE(parsed.value(QStringLiteral("starts")).toObject().contains(QStringLiteral("script")));
        // The address is the text of its own <b> element, exactly as typed.
        const QStringList bold = report_tools::boldTexts(parsed);
        // Each of the two steps holds the address once in a b element, hence two. The count
        // compares whole element texts, so an address cut short or split by its own markup would
        // not be counted.
        EXPECT_EQ(bold.count(address), 2) << bold.join(u'\n').toStdString();
        const QStringList rows = rowTexts(parsed);
        EXPECT_TRUE(rows.contains(u"1|Beginning Autodiscovery on entered Email Address "_qs + address))
            << rows.join(u'\n').toStdString();
        EXPECT_TRUE(
            rows.contains(u"2|Autodiscovery operation to Server https://example.test/?a=1&b=2 for "_qs +
                          address + u" was cancelled."_qs));
        // This looks at the raw file because the parser would already have undone one round of
        // escaping. "a&b" escaped once is "a&amp;b" and twice "a&amp;amp;b". The third pattern
        // shows up when a step's own b element has been escaped as if it were a value.
        EXPECT_FALSE(file.contains(u"&amp;amp;"_qs) || file.contains(u"&amp;lt;"_qs) ||
                     file.contains(u"&lt;b&gt;"_qs))
            << file.toStdString();
    }
}

TEST(ResultManager, LinesBreakWithBrElementsOnly) {
    // "</br>" is no line break to the rich-text view the reports are shown in (nor to an HTML
    // parser: it is an end tag without a start): every line of every report ends in <br/>.
    auto failed = failedAt(u"alice@example.test"_qs, EASTestStageProvision, 16);
    // The fields set here fill optional parts of the report and the autodiscover file, so that the
    // line breaks written in those parts are checked too.
    failed->autoDiscoverSteps = {u"step"_qs};
    failed->autodiscoveryTriedServers = {u"https://a.example.test"_qs};
    failed->autoDiscoveryError = fnd::Error(u"test"_qs, 1);
    failed->emailAddress = UserEmailAddress{{u"alice@example.test"_qs}, {u"al@example.test"_qs}};
    failed->policyDoc = std::make_shared<PolicyEASProvisionDoc>();
    failed->tenantIdRetrievalError = fnd::Error(u"test"_qs, 2);
    EASTestResultManager manager({u"alice@example.test"_qs, QString()}, {}, {{row(0), failed}});
    for (const QString& html :
         {manager.diagnosticReportForIndexPath(row(0)), manager.autoDiscoveryFilesForFailureServers().first(),
          manager.composeMailForExchangeResults()}) {
        const QJsonObject parsed = outline(html);
        // This relies on the outline counting a self-closed br as a start only. A br among the
        // ends can then come from nothing but the wrong form.
        EXPECT_FALSE(parsed.value(QStringLiteral("ends")).toObject().contains(QStringLiteral("br")))
            << html.toStdString();
        // Without this a page with no line breaks at all would pass the check above.
        EXPECT_GT(parsed.value(QStringLiteral("starts")).toObject().value(QStringLiteral("br")).toInt(), 0);
    }
}

TEST(ResultManager, FailedReportStepsFollowTheStageReached) {
    // One server that failed, and the rows its steps table must then have: steps before the
    // failing one succeeded, the failing one failed, later ones were not performed.
    struct Case {
        QString input;
        qint64 stage;
        quint64 status;
        QStringList expected; // rows of the steps table
    };
    const QString ok = QStringLiteral("Succeeded"), failed = QStringLiteral("Failed"),
                  np = QStringLiteral("Not Performed");
    // Several stages share a row: Options and ActiveSync16Support both fail the protocol
    // negotiation, while Settings fails the FolderSync row with the negotiation already succeeded.
    // An email address puts an AutoDiscovery row in front. If that one fails, the rest shrinks to
    // a single "ActiveSync Validation" row, whereas a FolderSync failure for the same address
    // lists all three steps.
    const Case cases[] = {
        {u"mail.example.test"_qs,
         EASTestStageOptions,
         13,
         {u"ActiveSync protocol Negotiation|"_qs + failed, u"FolderSync|"_qs + np}},
        {u"mail.example.test"_qs,
         EASTestStageActiveSync16Support,
         13,
         {u"ActiveSync protocol Negotiation|"_qs + failed, u"FolderSync|"_qs + np}},
        {u"mail.example.test"_qs,
         EASTestStageSettings,
         3,
         {u"ActiveSync protocol Negotiation|"_qs + ok, u"FolderSync|"_qs + failed}},
        // A server the set-up could not even start on (no stage reached): the validation failed.
        {u"mail.example.test"_qs, EASTestStageNone, 30, {u"ActiveSync Validation|"_qs + failed}},
        {u"127.0.0.1:20080"_qs,
         EASTestStageOptions,
         68,
         {u"ActiveSync protocol Negotiation|"_qs + failed, u"FolderSync|"_qs + np}},
        {u"alice@example.test"_qs,
         EASTestStageAutodiscovery,
         30,
         {u"AutoDiscovery|"_qs + failed, u"ActiveSync Validation|"_qs + np}},
        {u"alice@example.test"_qs,
         EASTestStageFolderSync,
         22,
         {u"AutoDiscovery|"_qs + ok, u"ActiveSync protocol Negotiation|"_qs + ok,
          u"FolderSync|"_qs + failed}},
    };
    for (const Case& c : cases) {
        EASTestResultManager manager({c.input, QString()}, {},
                                     {{row(0), failedAt(c.input, c.stage, c.status)}});
        const QString report = manager.formattedReportForFailedServerAtIndexPath(row(0));
        const QJsonObject parsed = outline(report);
        report_tools::expectBalanced(parsed); // also the steps table without push rows is closed
        const QStringList rows = rowTexts(parsed);
        const qsizetype summary = report.indexOf(u"Test Summary");
        // A missing title would give -1, and the text from there on would be the whole report with
        // its heading rows. Stopping here gives a clearer failure.
        ASSERT_GT(summary, 0);
        const QStringList stepRows = rowTexts(outline(report.mid(summary)));
        // The whole list is compared, so an extra row, such as a push step on this unmanaged
        // set-up, fails as well as a missing one.
        EXPECT_EQ(stepRows, c.expected) << c.stage;
        EXPECT_TRUE(rows.contains(u"Test Result|FAILED"_qs));
        // The message is dereferenced without a check, so a status added to the table above must
        // be one that has a message. The small "e" matters: "Reported Error" with a capital is the
        // row of the tenant ID retrieval error.
        EXPECT_TRUE(
            rows.contains(u"Reported error|"_qs + *EASTestResult::errorMessageForProvisionStatus(c.status)))
            << rows.join(u'\n').toStdString();
    }
}

TEST(ResultManager, WarningsAndBasicAuthOnlyAfterAFailedClientCertificate) {
    // Warning bits of a server that passed, and what the report must make of them. An empty
    // warningKey means that no warning may appear at all.
    struct Case {
        quint64 bits;
        bool basicAuth;
        QString warningKey;
        QString warningValue;
    };
    // A single warning stands unnumbered under "Warning"; two are numbered from 1 under
    // "Warnings". Basic Auth goes with the client certificate bit, alone or combined with another,
    // and not with the other warnings.
    const Case cases[] = {
        {0, false, QString(), QString()},
        {EASTestWarningActiveSync16Unknown, false, u"Warning"_qs,
         u"Could not fetch ActiveSync 16 support details, hence assuming AS16 not supported."_qs},
        {EASTestWarningClientCertFailed, true, u"Warning"_qs, u"Client Cert Authentication Failed."_qs},
        {EASTestWarningClientCertFailed | EASTestWarningTestMailNotFound, true, u"Warnings"_qs,
         u"1. Client Cert Authentication Failed. 2. Failed to check receipt of test email"_qs},
        {EASTestWarningCertificateNotChecked, false, u"Warning"_qs,
         u"The server's certificate was not checked: Accept all certificates is on."_qs},
    };
    for (const Case& c : cases) {
        EASTestResultManager manager({u"mail.example.test"_qs, QString()},
                                     {{row(0), passed(u"mail.example.test"_qs, c.bits)}}, {});
        const QString report = manager.diagnosticReportForIndexPath(row(0));
        const QJsonObject parsed = outline(report);
        report_tools::expectBalanced(parsed);
        const QStringList rows = rowTexts(parsed);
        EXPECT_TRUE(rows.contains(u"Test Result|PASSED"_qs));
        EXPECT_TRUE(rows.contains(u"Mail server type|Exchange"_qs));
        // Comparing with the flag checks both directions: the row must be there after a failed
        // client certificate and must be absent otherwise.
        EXPECT_EQ(rows.contains(u"Authentication Method used|Basic Auth"_qs), c.basicAuth) << c.bits;
        if (c.warningKey.isEmpty()) {
            // The warnings' colour stands in for the whole warning block here: if the word is
            // nowhere in the raw report, no warning was written.
            EXPECT_FALSE(report.contains(u"orange")) << c.bits;
        } else {
            EXPECT_TRUE(rows.contains(c.warningKey + u'|' + c.warningValue))
                << rows.join(u'\n').toStdString();
            // The heading's singular or plural follows the number of recommendations, which is
            // asked for separately and need not equal the number of warning bits.
            const qsizetype recommendations = EASTestResult::warningRecommendationsForFlag(c.bits).size();
            EXPECT_TRUE(report.contains(recommendations == 1 ? u"<b>Warning Recommendation</b>"_qs
                                                             : u"<b>Warning Recommendations</b>"_qs));
        }
        // On an unmanaged set-up this is step 1. The managed test expects the same step as number
        // 3, after the two management checks.
        EXPECT_TRUE(parsed.value(QStringLiteral("text"))
                        .toString()
                        .contains(u"1. Validating ActiveSync and FolderSync."));
    }
}

TEST(ResultManager, ConfigurationDetailsOfAPassedServer) {
    auto result = passed(u"mail.example.test"_qs);
    // Type 1 is shown as Domino. The results of the warnings test leave this field at its default
    // and are shown as Exchange.
    result->mailServerType = 1;
    result->policyDoc = std::make_shared<PolicyEASProvisionDoc>();
    result->policyDoc->attachmentsEnabled = true;
    // Zero does not mean that no attachment may be downloaded: it is shown as having no limit.
    result->policyDoc->maxAttachmentSize = 0;
    result->serverCapabilities = ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
        QStringLiteral("12.1,14.0,14.1"), QString());
    EASTestResultManager manager({u"mail.example.test"_qs, QString()}, {{row(0), result}}, {});
    const QJsonObject parsed = outline(manager.formattedReportForSuccessServerAtIndexPath(row(0)));
    report_tools::expectBalanced(parsed);
    const QStringList rows = rowTexts(parsed);
    EXPECT_TRUE(rows.contains(u"Mail server type|Domino"_qs));
    EXPECT_TRUE(rows.contains(u"MaxAttachmentSize(download)|(No limit specified)"_qs));
    EXPECT_TRUE(rows.contains(u"AttachmentsEnabled|YES"_qs));
    // This policy field was never set, so the row shows how the document's default is written.
    EXPECT_TRUE(rows.contains(u"AllowHTMLEmail|NO"_qs));
    EXPECT_TRUE(rows.contains(u"ActiveSync versions supported(3)|12.114.014.1"_qs));

    // The manager holds the same shared result, so the change shows in the next report: reports
    // are built on each call and not kept. The size is counted in millions, 10,000,000 bytes
    // giving "10 MB"; with 1,048,576 bytes to the megabyte it would be about 9.5.
    result->policyDoc->maxAttachmentSize = 10'000'000;
    EXPECT_TRUE(rowTexts(outline(manager.formattedReportForSuccessServerAtIndexPath(row(0))))
                    .contains(u"MaxAttachmentSize(download)|10 MB"_qs));
}

TEST(ResultManager, MailBodyIsTheOneReportOrTheSummary) {
    // One server in all: its full report.
    EASTestResultManager one({u"mail.example.test"_qs, QString()},
                             {{row(0), passed(u"mail.example.test"_qs)}}, {});
    EXPECT_EQ(one.composeMailForExchangeResults(), one.formattedReportForSuccessServerAtIndexPath(row(0)));

    // Row 0 passed an earlier iteration and failed a later one; row 1 passed with a warning.
    auto later = failedAt(u"<b>a</b>.example.test"_qs, EASTestStageOptions, 13);
    // Row 0 is in both maps, which the manager must accept: the two maps are separate records, and
    // a later failure does not remove the earlier pass.
    EASTestResultManager manager({u"<b>a</b>.example.test"_qs, u"b.example.test"_qs, QString()},
                                 {{row(0), passed(u"<b>a</b>.example.test"_qs)},
                                  {row(1), passed(u"b.example.test"_qs, EASTestWarningTestMailNotFound)}},
                                 {{row(0), later}});
    // When a row has both results, the single report shown for it is the failed one.
    EXPECT_EQ(manager.diagnosticReportForIndexPath(row(0)),
              manager.formattedReportForFailedServerAtIndexPath(row(0)));
    // Row 2 is the empty entry at the end of the inputs. It has no result, and asking for its
    // report gives an empty text instead of an error.
    EXPECT_EQ(manager.diagnosticReportForIndexPath(row(2)), QString());
    // Row 0 counts on both sides, so two servers give two passes and one failure. The counts must
    // not be added up to get the number of servers.
    EXPECT_EQ(manager.successServerCount(), 2);
    EXPECT_EQ(manager.failedServerCount(), 1);
    // Three files for two servers: the suffixes keep the two reports of row 0 from overwriting
    // each other.
    EXPECT_EQ(
        manager.allReportFiles().keys(),
        (QStringList{u"Server1_failed.html"_qs, u"Server1_success.html"_qs, u"Server2_success.html"_qs}));

    const QString body = manager.composeMailForExchangeResults();
    const QJsonObject parsed = outline(body);
    report_tools::expectBalanced(parsed);
    // This fails only if both hold: the outline has a b element and the body contains the input
    // unescaped. A b element of the summary's own is therefore allowed.
    EXPECT_FALSE(parsed.value(QStringLiteral("starts")).toObject().contains(QStringLiteral("b")) &&
                 body.contains(u"<b>a</b>.example"));
    EXPECT_TRUE(parsed.value(QStringLiteral("text")).toString().startsWith(u"DIAGNOSIS SUMMARY"));
    const QStringList rows = rowTexts(parsed);
    // Passed rows first, then failed ones; the warning sits in a table of its own in the cell.
    ASSERT_GE(rows.size(), 4);
    // Only the start is compared, as more text may follow in the result cell, like the nested
    // warning table of the second server.
    EXPECT_TRUE(rows[0].startsWith(u"<b>a</b>.example.test|Succeeded"_qs)) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(u"b.example.test|Succeeded"_qs));
    EXPECT_TRUE(rows.contains(u"Warning|Failed to check receipt of test email"_qs));
    // "Failed" and "Error" touch because the break between them is an element. Being last also
    // shows that the failure of row 0 is listed apart from its pass, after the passed servers.
    EXPECT_EQ(rows.last(), u"<b>a</b>.example.test|FailedError :Cannot connect to ActiveSync Server."_qs);
}

TEST(ResultManager, PushErrorTextsInTheDescriptionAreEscaped) {
    auto result = failedAt(u"mail.example.test"_qs, EASTestStageOptions, 13);
    result->error = fnd::Error(
        u"push"_qs, 3, {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), u"<script>z</script>"_qs}});
    // Outside the push stages the description is the message alone.
    EXPECT_EQ(EASTestResultManager::errorHtmlForResult(*result), u"Cannot connect to ActiveSync Server."_qs);
    // Quotes are escaped as well as brackets, so a value can also stand inside an attribute. The
    // ampersand must be replaced first, or the entities made for the other characters would be
    // escaped again.
    EXPECT_EQ(EASTestResultManager::escaped(u"<a href=\"x\">&</a>"_qs),
              u"&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"_qs);
}

TEST(ResultManager, BundleHoldsTheReportFoldersAndTheLogs) {
    // The line is written and flushed before the bundle is made, so that there is a log on disk to
    // pack; the check for a CSV name further down depends on it.
    TVN_LOG(4, u"a line of the run");
    TVNLOG_flush();
    auto withSteps = failedAt(u"bob@example.test"_qs, EASTestStageAutodiscovery, 30);
    withSteps->autoDiscoverSteps = {u"<font color=\"red\">no answer</font>"_qs};
    auto noSteps = passed(u"carol@example.test"_qs);
    noSteps->autodiscoveryTriedServers = {
        u"https://autodiscover.example.test/autodiscover/autodiscover.xml"_qs};
    // Passed and failed rows are interleaved on purpose: rows 0 and 2 passed and row 1 failed, so
    // the success folder must hold Server1 and Server3 and the failure folder Server2. Numbers
    // follow the row, not the position within a folder.
    EASTestResultManager manager(
        {u"mail.example.test"_qs, u"bob@example.test"_qs, u"carol@example.test"_qs, QString()},
        {{row(0), passed(u"mail.example.test"_qs)}, {row(2), noSteps}}, {{row(1), withSteps}});
    // Without steps there is no reference sentence, but the file still holds the tried servers.
    EXPECT_FALSE(manager.diagnosticReportForIndexPath(row(2)).contains(u"Details on Autodiscovery"));
    EXPECT_TRUE(manager.diagnosticReportForIndexPath(row(1)).contains(u"Details on Autodiscovery"));
    EXPECT_TRUE(manager.autoDiscoveryFilesForSuccessfulServers()
                    .value(u"Server3_autodiscovery.html"_qs)
                    .contains(u"autodiscover.xml"));

    const std::optional<QByteArray> zip = manager.attachmentData();
    ASSERT_TRUE(zip);
    const QJsonObject listing = report_tools::zipListing(*zip);
    // The value must be present and null. If the script failed, the listing would be an empty
    // object, whose missing key is undefined rather than null, and this check would fail too.
    EXPECT_TRUE(listing.value(QStringLiteral("bad")).isNull());
    QStringList names;
    for (const auto& name : listing.value(QStringLiteral("names")).toArray())
        names << name.toString();
    // The names are looked up one by one instead of comparing the whole list, because the bundle
    // also holds log files whose names are not fixed here.
    for (const QString& expected :
         {u"SuccessReports/Server1.html"_qs, u"SuccessReports/Server3.html"_qs,
          u"SuccessReports/Server3_autodiscovery.html"_qs, u"FailureReports/Server2.html"_qs,
          u"FailureReports/Server2_autodiscovery.html"_qs})
        EXPECT_TRUE(names.contains(expected))
            << expected.toStdString() << " in " << names.join(u", ").toStdString();
    EXPECT_FALSE(names.filter(QRegularExpression(QStringLiteral("\\.csv$"))).isEmpty())
        << names.join(u", ").toStdString();
    // The packed page must equal a report built afresh, so a report may not contain anything that
    // changes from one call to the next, such as the current time.
    EXPECT_EQ(listing.value(QStringLiteral("html"))
                  .toObject()
                  .value(QStringLiteral("FailureReports/Server2.html"))
                  .toString(),
              manager.formattedReportForFailedServerAtIndexPath(row(1)));
    // The report folders are gone from the log folder again.
    const QDir logs(*TvnLogManager::logsDirectory());
    EXPECT_FALSE(logs.exists(u"SuccessReports"_qs));
    EXPECT_FALSE(logs.exists(u"FailureReports"_qs));

    // One added page at the top, removed after zipping; a name with a folder part is refused.
    const auto withPage =
        manager.attachmentDataWithAddedReport(u"DiagnosticReport.html"_qs, u"<p>page</p>"_qs);
    ASSERT_TRUE(withPage);
    const QJsonObject pageListing = report_tools::zipListing(*withPage);
    // The key has no folder part, which shows that the added page lies at the top of the archive
    // and not in one of the report folders.
    EXPECT_EQ(pageListing.value(QStringLiteral("html"))
                  .toObject()
                  .value(QStringLiteral("DiagnosticReport.html"))
                  .toString(),
              u"<p>page</p>"_qs);
    EXPECT_FALSE(logs.exists(u"DiagnosticReport.html"_qs));
    // The first call has the folder part in the file name, the second in the folder argument,
    // where the file name itself is fine. Both must be refused.
    EXPECT_FALSE(EASTestResultManager::addtoLogsHtmlReport(u"x"_qs, u"../escape.html"_qs));
    EXPECT_FALSE(EASTestResultManager::addtoLogsHtmlReport(u"x"_qs, u"a.html"_qs, u"../up"_qs));
    // The path leads to the folder above the logs, where the first refused call would have written
    // had it gone ahead.
    EXPECT_FALSE(QFileInfo::exists(logs.filePath(u"../escape.html"_qs)));
}

} // namespace result_manager_test
