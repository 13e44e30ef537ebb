// Reports and the management failure page on a managed device (the fake management library, each
// case in a process of its own): the management rows of the report heading, the policy steps, and
// the page's table of policy checks after a failed push listener check.
#include "ManagementTestSupport.h"
#include "ReportTools.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/BQConfiguration.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/reports/EASTestResultManager.h"
#include "diagnostics/ui/EASTestReportScreens.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/AlertController.h"

namespace managed_reports_test {

using report_tools::outline;
using report_tools::rowTexts;

// Tunnelled (no "NetworkAccess"), push on with two EWS host names, the gateway's split tunnel on.
void installManagedBundle(mgmttest::ManagementBundle& bundle) {
    // The policy values are strings, "true" as well as the comma-separated host names, not JSON
    // booleans or arrays.
    bundle.setData(QJsonObject{
        {u"policies"_qs, QJsonObject{{u"PushNotificationsEnabled"_qs, u"true"_qs},
                                     {u"PushNotificationsEWSHostName"_qs, u"e1.example,e2.example"_qs}}}});
    bundle.install();
    AppSingleton::sharedSingleton().resetForTesting();
    QFile config(BQConfiguration::configFilePath());
    // A fatal assertion can stand only in a function that returns void, so the bundle belongs to
    // the caller and comes in by reference. A failure here leaves this helper but not the test
    // that called it.
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The text reaches the disk at the latest when the QFile is destroyed at the end of this
    // helper, so a caller finds the whole file. "On" here is what the heading later shows as
    // "Split Tunnel State|ON".
    config.write(
        "<Configuration>\n  <SplitTunnel>\n    <State>On</State>\n  </SplitTunnel>\n</Configuration>\n");
}

TEST(ReportsManaged, HeadingAndStepsShowTheManagementChecks) {
    mgmttest::ManagementBundle bundle;
    installManagedBundle(bundle);
    // These two conditions are the ground for the rows and steps expected below. If either does
    // not hold, the test stops here instead of failing later with a confusing list of rows.
    ASSERT_TRUE(ZulManager::isAppManaged());
    ASSERT_TRUE(EASPolicies::tunneledToInternalNetwork());

    auto passed = std::make_shared<EASTestResult>(u"mail.example.test"_qs);
    passed->username = u"alice"_qs;
    passed->currentStage = EASTestStageCompletedWithoutPush;
    auto failed = std::make_shared<EASTestResult>(u"other.example.test"_qs);
    failed->username = u"alice"_qs;
    // The background services check is the second of the four policy steps. Failing there must
    // leave step one as succeeded, step two as failed and steps three and four as not performed.
    failed->currentStage = EASTestStageBackgroundServices;
    failed->provisionStatus = ProvisionStatusServerNotInBackgroundServices;
    // Results are tied to the inputs by row: row 0 is in the map of passed results, row 1 in the
    // map of failed ones. The list ends with an empty entry that has no result.
    EASTestResultManager manager({u"mail.example.test"_qs, u"other.example.test"_qs, QString()},
                                 {{fnd::IndexPath{0, 0}, passed}}, {{fnd::IndexPath{0, 1}, failed}});

    const QJsonObject passedReport = outline(manager.diagnosticReportForIndexPath({0, 0}));
    report_tools::expectBalanced(passedReport);
    const QStringList rows = rowTexts(passedReport);
    EXPECT_TRUE(rows.contains(u"Push Notifications|Enabled"_qs)) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(u"Split Tunnel State|ON"_qs));
    // The steps run together without a space ("Configuration.2.") because the line breaks between
    // them are elements and add nothing to the outline's text.
    EXPECT_TRUE(
        passedReport.value(QStringLiteral("text"))
            .toString()
            .contains(
                u"1. Validating ZUL Configuration.2. Validating Presence in Background Network Services.3. "
                u"Validating ActiveSync and FolderSync.4. Push Mail Configuration Check."));

    const QString failedText = manager.diagnosticReportForIndexPath({0, 1});
    // Cutting at the summary title leaves only the rows of the steps table, so the whole list can
    // be compared exactly. The title must stand outside any table, or end tags whose start was cut
    // off would upset the balance check.
    const QJsonObject failedReport = outline(failedText.mid(failedText.indexOf(u"Test Summary")));
    report_tools::expectBalanced(failedReport);
    EXPECT_EQ(rowTexts(failedReport),
              (QStringList{u"Validating ZUL configuration|Succeeded"_qs,
                           u"Validating Presence in Background Network Services|Failed"_qs,
                           u"ActiveSync Validation|Not Performed"_qs,
                           u"Push Mail Configuration Check|Not Performed"_qs}));
}

TEST(ReportsManaged, FailurePageAfterAFailedListenerCheck) {
    mgmttest::ManagementBundle bundle;
    installManagedBundle(bundle);
    auto result = std::make_shared<EASTestResult>(u"mail.example.test"_qs);
    result->username = u"alice"_qs;
    result->currentStage = EASTestStagePushListener;
    result->provisionStatus = ProvisionStatusPushListenerCheckFailed;
    const QString page = ZULErrorViewController::htmlForWebView(*result);
    const QJsonObject parsed = outline(page);
    report_tools::expectBalanced(parsed);
    // No client certificate: no VPN mode or domain rows; the later EWS check was not performed.
    const QString summary = page.mid(page.indexOf(u"ZUL Policy Test Summary"));
    // The 8 is the length of the closing table tag, which keeps that tag in the cut. The cut ends
    // at the first closing tag after the title, so a table nested in this one would shorten it.
    EXPECT_EQ(rowTexts(outline(summary.left(summary.indexOf(u"</table>") + 8))),
              (QStringList{u"Test Result|FAILED"_qs, u"RPB Configuration Check|Succeeded"_qs,
                           u"Push Notification Listener Check|Failed"_qs,
                           u"Push Notification EWS Policy Check|Not Performed"_qs}));
    EXPECT_TRUE(rowTexts(parsed).contains(u"Server|mail.example.test"_qs));
    // Split tunnelling on: the listener's own message and its recommendations follow.
    EXPECT_TRUE(parsed.value(QStringLiteral("text"))
                    .toString()
                    .contains(u"Recommendations: 1. Ensure Push Notification Region is valid"));
}

} // namespace managed_reports_test

namespace managed_reports_test {

TEST(ReportsManaged, LinksGoToTheSecureBrowserOrAskForIt) {
    mgmttest::ManagementBundle bundle;
    installManagedBundle(bundle);
    const fnd::Url link = *fnd::Url::fromString(u"https://docs.example.test/push?x=1"_qs);
    // Without the secure browser: the install alert, and nothing is opened.
    QStringList opened;
    // The first handler answers whether a URL can be opened, the second does the opening and
    // records it. Both phases of the test share the one list.
    fnd::UrlOpener::setHandlers([](const fnd::Url&) { return false; },
                                [&](const fnd::Url& url) {
                                    opened << url.absoluteString();
                                    return true;
                                });
    auto alert = ZULErrorViewController::foundLinkActionForRequest(link, {});
    // This has to be fatal, as the next lines dereference the alert. The same goes for the size
    // check before the first action is read.
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), u"Couldn't Open HyperLink.");
    EXPECT_EQ(alert->message(), u"Please install TekuWeb to Open this Hyperlink");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::Cancel);
    // With it: the link without "https://" in the browser's scheme, and no alert.
    fnd::UrlOpener::setHandlers([](const fnd::Url& url) { return url.scheme() == u"tvnmobilebrowser"; },
                                [&](const fnd::Url& url) {
                                    opened << url.absoluteString();
                                    return true;
                                });
    EXPECT_EQ(ZULErrorViewController::foundLinkActionForRequest(link, {}), nullptr);
    // The opening may come after the call has returned, so the test waits for the record instead
    // of reading it at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.isEmpty(); }));
    // Exactly one entry also proves that the first phase opened nothing, since the list was never
    // cleared. Only the scheme changes; host, path and query stay as they were.
    EXPECT_EQ(opened, QStringList{u"tvnmobilebrowser://docs.example.test/push?x=1"_qs});
    // The handlers hold a reference to the local list, so they are dropped before it goes out of
    // scope.
    fnd::UrlOpener::setHandlers({}, {});
}

} // namespace managed_reports_test
