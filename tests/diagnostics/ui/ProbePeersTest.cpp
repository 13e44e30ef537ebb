// The main screen's row probes against real loopback peers: python3's HTTP server (answers), a
// refused port (fails) and a listener that never answers (runs until its time limit); the states
// each row shows, with a screenshot of all of them at once; and Reset while a probe runs: its late
// outcome changes nothing and the count of probes never goes below 0.
#include "../screens/DiagnosticsScreen.h"
#include "PeerProcess.h"
#include "ScriptedDriver.h"
#include "diagnostics/engine/ConnectivityProbe.h"
#include "diagnostics/ui/EASTestLook.h"
#include "diagnostics/ui/main/EASProgressOverlay.h"
#include "diagnostics/ui/main/EASTestAddressProbe.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "diagnostics/ui/main/EASTestScreenPolicies.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtWidgets/QLineEdit>
#include <atomic>

namespace probe_peers_test {

using namespace Qt::StringLiterals;
using scripted_driver::ScriptedDriver;
using Probe = EASTestMainViewController::ProbeState;

// A python3 program on loopback that prints its port first.
class LoopbackPeer {
public:
    explicit LoopbackPeer(const QStringList& arguments)
        : process_(u"loopback peer"_s, QStringList{u"/usr/bin/python3"_s, u"-u"_s} + arguments, QString()) {
        for (int i = 0; i < 20 && port_.isEmpty(); ++i) {
            const auto line = process_.readLine(10);
            if (!line)
                break;
            const QString text = QString::fromUtf8(*line);
            // http.server: "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
            const qsizetype at = text.indexOf(u" port "_s);
            port_ = at >= 0 ? text.mid(at + 6).section(u' ', 0, 0) : text.trimmed();
        }
        if (port_.isEmpty())
            throw testsupport::PeerError("the loopback peer gave no port");
    }
    QString address() const { return u"127.0.0.1:"_s + port_; }

private:
    testsupport::PeerProcess process_;
    QString port_;
};

// The strict probe, counting the probes begun and the outcomes handed back.
class CountingProbe : public EASTestAddressProbe {
public:
    void probe(const QString& address, std::function<void()> failure,
               std::function<void(const QString& scheme)> success) override {
        ++begun;
        real_.probe(
            address,
            [this, failure = std::move(failure)] {
                failure();
                ++ended;
            },
            [this, success = std::move(success)](const QString& scheme) {
                success(scheme);
                ++ended;
            });
    }
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};

private:
    ConnectivityAddressProbe real_;
};

struct ProbePeers : ::testing::Test {
    void SetUp() override {
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
        ConnectionCheck::setPhaseGuardSeconds(3);
        ConnectionCheck::setRequestTimeoutSeconds(2);
        EASProgressOverlay::install();
        driver = std::make_shared<ScriptedDriver>();
        screen = std::make_shared<EASTestMainViewController>(driver, probe,
                                                             std::make_shared<ManagedScreenPolicies>());
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 812));
        navigation = std::make_shared<ui::NavigationController>(screen);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        navigation->dismissViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents();
        navigation.reset();
        screen.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        ConnectionCheck::setPhaseGuardSeconds(80);
        ConnectionCheck::setRequestTimeoutSeconds(30);
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
    }
    void type(ui::TextField& field, const QString& text) {
        window->layoutIfNeeded();
        uitest::tap(field);
        QTest::keyClicks(field.editor(), text);
    }
    void addServer(const QString& address) {
        ui::TextField* input = screen->serverTextFieldAtRow(screen->serverCount());
        ASSERT_NE(input, nullptr);
        type(*input, address);
        QTest::keyClick(input->editor(), Qt::Key_Return);
        window->layoutIfNeeded();
    }
    QImage saveScreenshot(const QString& name) { return uitest::saveScreenshot(*window, name); }

    std::shared_ptr<CountingProbe> probe = std::make_shared<CountingProbe>();
    std::shared_ptr<ScriptedDriver> driver;
    std::shared_ptr<EASTestMainViewController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

const QStringList kSilentListener{u"-c"_s, u"import socket, time\n"
                                           u"s = socket.socket()\ns.bind(('127.0.0.1', 0))\ns.listen(8)\n"
                                           u"print(s.getsockname()[1], flush=True)\ntime.sleep(600)\n"_s};

// Every probe state at once: answered (check mark, accent colour), failed (red, information button,
// its information row open), running (grey, disabled, spinner) and a row never probed (Reset's
// policy rows would be; here the input row).
TEST_F(ProbePeers, EachRowShowsItsProbeState) {
    LoopbackPeer http({u"-m"_s, u"http.server"_s, u"0"_s, u"--bind"_s, u"127.0.0.1"_s});
    LoopbackPeer silent(kSilentListener);
    type(*screen->usernameCell().textField(), u"alice"_s);
    type(*screen->domainCell().textField(), u"EXAMPLE"_s);
    type(*screen->passwordCell().textField(), u"secret"_s);
    addServer(http.address());
    addServer(u"127.0.0.1:1"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 30));
    EXPECT_EQ(screen->probeStateAtRow(0), Probe::Answered);
    EXPECT_EQ(screen->probeStateAtRow(1), Probe::Failed);
    EXPECT_TRUE(screen->isDiagnoseEnabled());
    addServer(silent.address());
    ASSERT_EQ(screen->probeStateAtRow(2), Probe::Running);
    EXPECT_EQ(screen->semaphoreValue(), 1);
    EXPECT_FALSE(screen->isDiagnoseEnabled()) << "a probe is in flight";
    window->layoutIfNeeded();

    ui::TextField* answered = screen->serverTextFieldAtRow(0);
    ui::TextField* failed = screen->serverTextFieldAtRow(1);
    ui::TextField* running = screen->serverTextFieldAtRow(2);
    ASSERT_TRUE(answered && failed && running);
    EXPECT_EQ(answered->textColor(), EASTestExt::easTestGenericColor());
    EXPECT_NE(dynamic_cast<ui::ImageView*>(answered->rightView().get()), nullptr);
    EXPECT_EQ(failed->textColor(), QColor(Qt::red));
    auto* info = dynamic_cast<ui::Button*>(failed->rightView().get());
    ASSERT_NE(info, nullptr);
    auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(running->rightView().get());
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(running->isEnabled());
    EXPECT_EQ(running->backgroundColor(), QColor(Qt::lightGray));
    EXPECT_FALSE(screen->canEditRowAtIndexPath(*screen->tableView(), ui::IndexPath{0, 2})) << "probing";

    uitest::tap(*info);
    ASSERT_EQ(screen->infoOpenedForRow(), std::optional<qsizetype>(1));
    saveScreenshot(u"diagnostics-main-probe-states"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 30));
    EXPECT_EQ(screen->probeStateAtRow(2), Probe::Failed);
    EXPECT_TRUE(screen->diagnoseButtonItem().isEnabled());
}

// Reset while a probe runs: the rows go back to the launch list, the count to 0 and Diagnose follows
// the credentials again; the probe's late outcome is ignored, so the count never goes below 0 and
// Diagnose is not kept disabled.
TEST_F(ProbePeers, ResetForgetsProbesInFlight) {
    LoopbackPeer silent(kSilentListener);
    addServer(silent.address());
    ASSERT_EQ(screen->servers(), (QStringList{silent.address(), u"##EMPTY_CELL##"_s}));
    ASSERT_EQ(screen->semaphoreValue(), 1);
    ASSERT_TRUE(screen->isResetEnabled());
    screen->tableView()->scrollToRowAtIndexPath(ui::IndexPath{EASTestMainViewController::ResetSection, 0},
                                                ui::TableViewScrollPosition::Bottom, false);
    window->layoutIfNeeded();
    uitest::tap(screen->resetButton());
    EXPECT_EQ(screen->semaphoreValue(), 0);
    EXPECT_EQ(screen->servers(), QStringList{u"##EMPTY_CELL##"_s});
    EXPECT_FALSE(screen->isResetEnabled());
    // The launch state's rules: no server, so Diagnose stays off until one is typed.
    screen->tableView()->scrollToRowAtIndexPath(ui::IndexPath{0, 0}, ui::TableViewScrollPosition::Top, false);
    addServer(u"alice@example.test"_s);
    type(*screen->usernameCell().textField(), u"alice"_s);
    type(*screen->domainCell().textField(), u"EXAMPLE"_s);
    type(*screen->passwordCell().textField(), u"secret"_s);
    ASSERT_TRUE(screen->diagnoseButtonItem().isEnabled());
    // The forgotten probe ends (refused after its time limits) without touching the count: once
    // every probe has handed back its outcome, and the main queue has run what that queued.
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->ended == probe->begun; }, 30));
    testsupport::drainMainQueue();
    EXPECT_EQ(screen->semaphoreValue(), 0);
    EXPECT_TRUE(screen->diagnoseButtonItem().isEnabled());
    EXPECT_EQ(screen->probeStateAtRow(0), Probe::Answered);
}

} // namespace probe_peers_test
