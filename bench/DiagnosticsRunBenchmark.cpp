// One server test of the diagnostics tool against the real ActiveSync server on loopback (SOGo,
// started by tests/peers/sogo/start.sh, which returns at once when it runs; stopped at the end when
// this run started it, unless kept running as the tests' fixture keeps it), without push: the wall
// time of the run from "Diagnose" to its completion against the sum of the times of the HTTP
// exchanges the transport ran meanwhile (each from the moment the request started running to its
// end), as a ratio. What the ratio shows above 1 is the run's own work between exchanges: set-up
// steps, store writes, the waits of the status machine. Reported, never asserted.
#include "SogoPeer.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASTestManager.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Reachability.h"
#include "store/StoreStack.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRounds = 5;
const QString kServer = u"http://127.0.0.1:%1/Microsoft-Server-ActiveSync"_s.arg(sogo::kHttpPort);

struct ExchangeTimes {
    std::mutex mutex;
    double sum = 0;
    int count = 0;
};

struct Round {
    double wall = 0;
    double exchanges = 0;
    int count = 0;
    bool passed = false;
};

Round runOnce(ExchangeTimes& times) {
    {
        std::lock_guard lock(times.mutex);
        times.sum = 0;
        times.count = 0;
    }
    AppSingleton::sharedSingleton().resetForTesting();
    // A device of its own each time: the server keeps sync state per device.
    SecureCredentialManager::setActiveSyncDeviceId(QUuid::createUuid().toString(QUuid::Id128).toUpper(),
                                                   u"alice"_s, nullptr);
    auto manager = EASTestManager::create();
    manager->setUsername(u"alice"_s);
    manager->setPassword(u"alice-secret-1"_s);
    manager->setComputedUserAgent(manager->userAgentString());
    bool ended = false;
    bool passed = false;
    QElapsedTimer wall;
    wall.start();
    manager->testServer(
        kServer,
        [&](const EASTestResultPtr& result) {
            ended = true;
            passed = result && result->isTestSuccessful();
        },
        [&](const EASTestResultPtr&) { ended = true; }, true);
    while (!ended && wall.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Round round;
    round.wall = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    round.passed = ended && passed;
    // Exchanges end on the network thread just before their completion reaches the run.
    std::lock_guard lock(times.mutex);
    round.exchanges = times.sum;
    round.count = times.count;
    return round;
}

// Whether the server's front takes a connection on loopback.
bool serverAnswers() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(sogo::kHttpPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// Runs one of the server's scripts (start.sh, stop.sh) quietly; true when it succeeded.
bool runPeerScript(const char* name) {
    const QByteArray command =
        QByteArray("bash ") + QByteArray(VESQUOR_SOGO_PEER_DIR) + '/' + name + QByteArray(" >/dev/null 2>&1");
    return std::system(command.constData()) == 0;
}

// Stops the server when it goes, if this run started it and nothing asks to keep it running (several
// checkouts testing against the one server set either).
struct ServerStartedHere {
    bool started = false;
    ~ServerStartedHere() {
        if (!started || sogo::keptRunning())
            return;
        if (!runPeerScript("stop.sh"))
            std::fprintf(stderr, "the ActiveSync server (tests/peers/sogo) did not stop\n");
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dataRoot;
    qputenv("VESQUOR_DATA_ROOT", dataRoot.path().toLocal8Bit());
    qputenv("VESQUOR_KEYCHAIN", "file");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ServerStartedHere server;
    server.started = !serverAnswers();
    if (!runPeerScript("start.sh")) {
        std::fprintf(stderr, "the ActiveSync server (tests/peers/sogo) did not start\n");
        return 1;
    }
    QApplication app(argc, argv);
    TvnLogManager::TvnLoggerInitialize();
    TvnLogManager::sharedLogger()->setLogLevel(TVNLOG_ERROR);
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    QTemporaryDir documents;
    StoreStack::setSharedInstance(std::make_shared<StoreStack>(documents.path()));

    ExchangeTimes times;
    // VESQUOR_BENCH_VERBOSE=1 lists each exchange (method, query and time).
    const bool verbose = qEnvironmentVariableIsSet("VESQUOR_BENCH_VERBOSE");
    HQHTTPRequest::setExchangeTimeObserver([&times, verbose](const HQHTTPRequest& request, double seconds) {
        if (verbose) {
            const auto url = request.url();
            std::printf("    %s %s %.3f s\n", qPrintable(request.requestMethod()),
                        url ? qPrintable(url->query().value_or(QString())) : "", seconds);
        }
        std::lock_guard lock(times.mutex);
        times.sum += seconds;
        ++times.count;
    });

    runOnce(times); // warm-up: connections, the server's caches
    std::vector<double> walls;
    std::vector<double> sums;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const Round result = runOnce(times);
        if (!result.passed || result.exchanges <= 0) {
            std::fprintf(stderr, "round %d: the run did not pass against the server\n", round + 1);
            return 1;
        }
        std::printf("  round %d: wall %.3f s, %d exchanges %.3f s, ratio %.2f\n", round + 1, result.wall,
                    result.count, result.exchanges, result.wall / result.exchanges);
        walls.push_back(result.wall);
        sums.push_back(result.exchanges);
        ratios.push_back(result.wall / result.exchanges);
    }
    HQHTTPRequest::setExchangeTimeObserver(nullptr);
    std::printf("\n  diagnostics run (median)          %.3f s\n", median(walls));
    std::printf("  sum of its HTTP exchanges         %.3f s\n", median(sums));
    std::printf("  time ratio (run / exchanges)      %.2f\n", median(ratios));
    StoreStack::setSharedInstance(nullptr);
    return 0;
}
