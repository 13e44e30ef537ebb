// Process entry of the application: the application object, the delegate, and the launch that hands
// over to the diagnostics tool.
#include "app/shell/AppDelegate.h"
#include "logging/TvnLog.h"
#include "mail/MessageSecurityServices.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "store/Settings.h"
#include "telemetry/crashcapture/CrashCapture.h"

#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The data folder cannot hold the application's files (sysexits' "cannot create").
constexpr int kExitUnusableDataRoot = 73;

// A request to end (SIGTERM, SIGINT) reaches the main loop through a socket pair, so that the
// application ends as if its window were closed: the log is flushed and the exit code is 0.
int endRequestSockets[2] = {-1, -1};

void requestEnd(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(endRequestSockets[0], &byte, 1);
}

void installEndRequestHandler() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, endRequestSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(endRequestSockets[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(endRequestSockets[1], &byte, 1);
        TVN_LOG(TVNLOG_INFO, u"Asked to end; quitting");
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = requestEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vesquor"));

    // Everything the application keeps, its log included, lives under the data root: without it
    // there is nowhere even to say what went wrong but here.
    if (const fnd::Status usable = fnd::Paths::checkDataRoot(); !usable) {
        std::fprintf(stderr,
                     "Vesquor cannot start: its data folder %s cannot be used (%s). Set VESQUOR_DATA_ROOT "
                     "or XDG_DATA_HOME to a folder it may write to.\n",
                     qPrintable(fnd::Paths::dataRoot()), qPrintable(usable.error().localizedDescription()));
        return kExitUnusableDataRoot;
    }

    // A crash from here on leaves a record that the crash reporter turns into a report at the next
    // start.
    CrashCapture::install();

    // The settings' display-dependent defaults follow the screens' idiom and size.
    Settings::setDisplayFactsProvider([] {
        return Settings::DisplayFacts{ui::Device::currentDevice().userInterfaceIdiom() ==
                                          ui::UserInterfaceIdiom::Pad,
                                      ui::Screen::mainScreen().bounds().size()};
    });

    // The mail model's S/MIME processing and rights-management licences.
    installMessageSecurityServices();

    // Only the application's counted indicator (MobileMail) drives the network-activity indicator.
    HQHTTPRequest::setShouldUpdateNetworkActivityIndicator(false);

    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    TVN_LOG(TVNLOG_INFO, u"%@ %@ (%@) started", bundle.displayName(), bundle.shortVersion(),
            bundle.buildNumber());

    installEndRequestHandler();
    auto delegate = std::make_shared<AppDelegate>();
    AppDelegate::setApplicationDelegate(delegate);
    fnd::DispatchQueue::main()->async([delegate] { delegate->didFinishLaunchingWithOptions({}); });
    const int status = QApplication::exec();
    AppDelegate::setApplicationDelegate(nullptr);
    delegate.reset();
    TVNLOG_flush();
    return status;
}
