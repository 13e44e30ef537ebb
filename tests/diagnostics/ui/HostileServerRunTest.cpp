// A whole diagnostics run, driven as a user drives it, against a hostile server: the scripted
// ActiveSync stand-in plays one (no real server answers so), with a Provision reply of 1 GiB of
// zeros gzip-compressed to about 1 MB (made when the stand-in sends it), an OPTIONS reply that
// trickles one byte every 200 ms and never ends, and a Provision reply of 16 MiB of XML with no
// length to refuse it by. Each run ends with its clear failure message in the result, on the
// report page opened with a real tap, in the report and in the log, in bounded time (the commands'
// time limit is shortened to 3 s through its setting for the trickle) and bounded memory: the
// process's peak resident set grows by far less than the 1 GiB the bomb would inflate to.
#include "EasStub.h"
#include "HostileReplies.h"
#include "LogCapture.h"
#include "ToolAsAUserFixture.h"
#include "activesync/engine/CommandBounds.h"
#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/reports/EASTestResultManager.h"
#include "platform/foundation/Escaping.h"
#include "platform/ui/Application.h"

#include <QtCore/QElapsedTimer>
#include <algorithm>

namespace hostile_server_run_test {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

struct HostileServer {
    const char* name;
    easstub::Reply reply;
    quint64 status;
    qint64 stage;
    QString message;
};

std::vector<HostileServer> hostileServers() {
    return {
        {"gzip-bomb", easstub::gzipBomb(u"Provision"_s, 1024), ProvisionStatusFailedReplyTooLarge,
         EASTestStageProvision,
         u"The server's reply to Provision inflated to more than 100 times its size on the wire; the test "
         u"stopped reading it."_s},
        {"endless-trickle", easstub::endlessTrickle(u"OPTIONS"_s, 0.2),
         ProvisionStatusFailedTimeLimitExceeded, EASTestStageOptions,
         u"The server took longer than the limit of 3 seconds to answer OPTIONS; the test stopped waiting."_s},
        {"oversized-xml", easstub::oversizedXml(u"Provision"_s, 16), ProvisionStatusFailedReplyTooLarge,
         EASTestStageProvision,
         u"The server's reply to Provision was larger than the limit of 4 MB; the test stopped reading it."_s},
    };
}

} // namespace

class HostileServerRun : public tool_as_a_user::ToolAsAUserFixture {
protected:
    void SetUp() override {
        ToolAsAUserFixture::SetUp();
        easstub::reset();
        bounds.set(eas_bounds::kSmallCommandTimeLimitKey, 3);
    }
    void TearDown() override {
        ToolAsAUserFixture::TearDown();
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::LeftToRight);
    }

    // One run of the tool against the stand-in playing `server`: typed, diagnosed, the report
    // opened with a real tap and photographed as `screenshot`; checks the ending's words
    // everywhere, its time and its memory.
    void runAgainst(const HostileServer& server, const QString& screenshot) {
        easstub::reset();
        easstub::enqueue(server.reply);
        const QString address =
            u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s;
        ASSERT_NO_FATAL_FAILURE(launchAndType({address}, u"alice"_s, u"EXAMPLE"_s, u"secret"_s));

        ASSERT_TRUE(testsupport::resetPeakResidentBytes());
        const qint64 residentAtStart = testsupport::peakResidentBytes();
        ASSERT_GT(residentAtStart, 0);
        QElapsedTimer clock;
        clock.start();
        ASSERT_NO_FATAL_FAILURE(clickDiagnose());
        auto* reportNavigation = waitForTheReport();
        ASSERT_NE(reportNavigation, nullptr);
        // Well within the 30 s idle time-out, which a trickle would never let pass.
        EXPECT_LT(clock.elapsed(), 30'000);
        const qint64 growth = testsupport::peakResidentBytes() - residentAtStart;
        EXPECT_LT(growth, 128 * kMiB) << "peak resident set grew by " << growth / kMiB << " MiB";
        std::cerr << "peak resident growth " << growth / 1024 << " KiB\n";

        const auto failed = screen->serverTestsFailed();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_TRUE(screen->serverTestsPassed().empty());
        const auto& result = failed.begin()->second;
        EXPECT_EQ(result->provisionStatus, server.status);
        EXPECT_EQ(result->currentStage, server.stage);
        EXPECT_EQ(result->errorDescription(), server.message);

        const EASTestResultManager reports(screen->servers(), {}, {{fnd::IndexPath{0, 0}, result}});
        const QString report = reports.formattedReportForFailedServerAtIndexPath(fnd::IndexPath{0, 0});
        // The report is HTML: the message stands there escaped once.
        EXPECT_TRUE(report.contains(fnd::htmlEscaped(server.message))) << report.toStdString();
        EXPECT_FALSE(report.contains(u"Provisioning failed."_s)) << "not the generic failure";
        EXPECT_FALSE(testsupport::loggedLinesContaining(server.message).empty());

        auto* detail = openReport(*reportNavigation, server.message);
        ASSERT_NE(detail, nullptr);
        saveScreenshot(screenshot);
    }

    testsupport::BoundSettings bounds;
};

// One case per hostile server, each in a fresh store and keychain (the tool keeps the typed user
// name between launches).
class EachHostileServer : public HostileServerRun, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EachHostileServer, EndsTheRunWithItsClearMessage) {
    const HostileServer server = hostileServers().at(GetParam());
    runAgainst(server, u"diagnostics-hostile-"_s + QString::fromLatin1(server.name));
}

INSTANTIATE_TEST_SUITE_P(HostileServers, EachHostileServer, ::testing::Range<std::size_t>(0, 3),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = hostileServers().at(info.param).name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The bomb's report page on a tablet and right to left.
TEST_F(HostileServerRun, TheBombsReportOnATabletRightToLeft) {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::mainScreen().setBounds(QSizeF(768, 1024));
    ui::Application::sharedApplication().setUserInterfaceLayoutDirection(ui::LayoutDirection::RightToLeft);
    ASSERT_NO_FATAL_FAILURE(runAgainst(hostileServers().front(), u"diagnostics-hostile-gzip-bomb-pad-rtl"_s));
}

} // namespace hostile_server_run_test
