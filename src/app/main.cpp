// Process entry of the application: the checks before the application object (a display, the data
// folder), the application object, the hand-over to a running instance, the process's model services
// and the composition over them (ApplicationComposition) and the launch into the diagnostics tool.
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/InstanceChannel.h"
#include "app/shell/RemoteNotificationPayload.h"
#include "app/shell/StartupProblem.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/EndOfMain.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ProcessHeap.h"
#include "platform/foundation/SessionBus.h"
#include "platform/net/RunLoop.h"
#include "platform/webengine/WebEngineView.h"
#include "telemetry/crashcapture/CrashCapture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

// GCC names AddressSanitizer builds with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define VESQUOR_APP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESQUOR_APP_ASAN 1
#endif
#endif

#ifdef VESQUOR_APP_ASAN
// Sanitizer builds: allocations that the system's D-Bus libraries (the desktop notification service,
// the launcher entry) make once and keep for the life of the process are no leaks of ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libdbus\nleak:libQt6DBus\n";
}
#endif

namespace {

// No display to show the window on, and no platform chosen, or the display or platform cannot be
// opened (sysexits' "service unavailable").
constexpr int kExitNoDisplay = 69;
// The data folder cannot hold the application's files (sysexits' "cannot create").
constexpr int kExitUnusableDataRoot = 73;
// The running instance did not take a second start's request (sysexits' "temporary failure").
constexpr int kExitRequestNotHandedOver = 75;
// The running instance cannot take a second start's request, now or later: it is too long, or malformed
// (sysexits' "data format error").
constexpr int kExitRequestNeverTaken = 65;

// Whether Qt will find a display. Without one it ends the process with an abort while making the
// application object, so this is asked first: a platform chosen by the user (QT_QPA_PLATFORM, or the
// "-platform" argument) is taken as is; otherwise Qt picks X11, which needs DISPLAY, or Wayland, which
// needs WAYLAND_DISPLAY.
bool displayAvailable(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// What Qt tries to open, for the line that says it cannot: each platform chosen by name (the
// "-platform" argument, else QT_QPA_PLATFORM; a list separated by ";" is tried in turn), else the
// displays it tries by itself: Wayland's WAYLAND_DISPLAY first in a Wayland session or when it is
// set, then X11's DISPLAY.
QString displayBeingOpened(int argc, char** argv) {
    QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    QString chosenBy = u"QT_QPA_PLATFORM"_s;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            chosen = QString::fromLocal8Bit(argv[i + 1]);
            chosenBy = u"-platform"_s;
        }
    }
    const auto x11 = [] {
        const QString display = qEnvironmentVariable("DISPLAY");
        return display.isEmpty() ? u"the X display (DISPLAY is not set)"_s
                                 : u"the X display %1 (DISPLAY)"_s.arg(display);
    };
    const auto wayland = [] {
        const QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
        return display.isEmpty() ? u"the Wayland display (WAYLAND_DISPLAY is not set)"_s
                                 : u"the Wayland display %1 (WAYLAND_DISPLAY)"_s.arg(display);
    };
    QStringList names;
    if (chosen.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
            names << wayland();
        names << x11();
    }
    for (const QString& platform : chosen.split(u';', Qt::SkipEmptyParts)) {
        // A platform's options follow its name after a ":".
        const QString plugin = platform.section(u':', 0, 0);
        if (plugin == u"xcb")
            names << x11();
        else if (plugin.startsWith(u"wayland"))
            names << wayland();
        else
            names << u"the platform \"%1\" (%2)"_s.arg(plugin, chosenBy);
    }
    return names.join(u" or "_s);
}

// While the application object is made, Qt opens its platform, and when that fails (a DISPLAY with
// no X server behind it, a QT_QPA_PLATFORM that names no platform) it prints the platform's messages
// and advice that does not apply ("reinstalling the application"), then ends the process with an
// abort. The up-front check (displayAvailable) cannot know whether a display named there answers
// without opening it itself, so Qt's own attempt is watched instead: for the life of this object a
// message handler keeps the messages of the platform layer (categories "qt.qpa.*") rather than
// printing them, and turns Qt's fatal message into one line on standard error, naming what could not
// be opened with the reason the platform gave, and the exit status kExitNoDisplay. std::_Exit ends
// the process there, since a handler of a fatal message must not return (nothing has been begun that
// needs an end: the data root is not touched before the application object exists). At the end of
// the object the previous handler is back and gets the kept messages, so that nothing of a platform
// that opened is lost; messages of other categories go to it at once.
class PlatformOpeningWatch {
public:
    PlatformOpeningWatch(int argc, char** argv) {
        const std::lock_guard lock(state().mutex);
        state().opening = displayBeingOpened(argc, argv);
        state().previous = qInstallMessageHandler(&PlatformOpeningWatch::handle);
    }
    ~PlatformOpeningWatch() {
        std::vector<Kept> kept;
        QtMessageHandler previous = nullptr;
        {
            const std::lock_guard lock(state().mutex);
            qInstallMessageHandler(state().previous);
            previous = state().previous;
            kept = std::move(state().kept);
        }
        for (const Kept& message : kept) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
            if (previous)
                previous(message.type, context, message.text);
        }
    }
    PlatformOpeningWatch(const PlatformOpeningWatch&) = delete;
    PlatformOpeningWatch& operator=(const PlatformOpeningWatch&) = delete;

private:
    struct Kept {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    struct State {
        std::mutex mutex;
        QtMessageHandler previous = nullptr;
        QString opening;
        std::vector<Kept> kept;
    };
    static State& state() {
        static State watched;
        return watched;
    }

    static bool isPlatformCategory(const char* category) {
        return category && std::strncmp(category, "qt.qpa.", 7) == 0;
    }

    // The platform's reason in one line: its messages, each by its first line, without the empty
    // plugin folder Qt names (` in ""`); without any, the fatal message's first sentence. When no
    // plugin got as far as opening a display (only the plugin loader spoke), the plugins there are,
    // from the fatal message, follow.
    static QString condensedReason(const QString& fatal) {
        const auto tidy = [](const QString& text) {
            QString line = text.section(u'\n', 0, 0).trimmed();
            line.replace(u" in \"\""_s, QString());
            while (line.endsWith(u'.'))
                line.chop(1);
            return line;
        };
        QStringList parts;
        bool pluginSpoke = false;
        for (const Kept& message : state().kept) {
            if (const QString line = tidy(message.text); !line.isEmpty() && !parts.contains(line))
                parts << line;
            pluginSpoke = pluginSpoke || message.category != "qt.qpa.plugin";
        }
        if (parts.isEmpty())
            parts << tidy(fatal.section(u". "_s, 0, 0));
        if (!pluginSpoke) {
            for (const QString& line : fatal.split(u'\n', Qt::SkipEmptyParts)) {
                if (line.trimmed().startsWith(u"Available platform plugins"))
                    parts << tidy(line);
            }
        }
        return parts.join(u"; "_s);
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        std::unique_lock lock(state().mutex);
        // Qt's fatal message of a platform that could not be opened follows the platform's messages
        // (unless logging rules silenced them; its text then says what it is about).
        if (type == QtFatalMsg && (!state().kept.empty() || isPlatformCategory(context.category) ||
                                   message.contains(u"platform plugin"))) {
            std::fprintf(stderr,
                         "Vesquor cannot start: it cannot open %s: %s. Point DISPLAY or WAYLAND_DISPLAY at a "
                         "display that runs, or choose a platform with QT_QPA_PLATFORM (for example "
                         "QT_QPA_PLATFORM=offscreen), or run it under a virtual display (xvfb-run).\n",
                         qPrintable(state().opening), qPrintable(condensedReason(message)));
            std::fflush(stderr);
            std::_Exit(kExitNoDisplay);
        }
        if (isPlatformCategory(context.category)) {
            state().kept.push_back({type, QByteArray(context.category), message});
            return;
        }
        const QtMessageHandler previous = state().previous;
        lock.unlock();
        if (previous)
            previous(type, context, message);
    }
};

// A request to end (SIGTERM, SIGINT) reaches the main loop through a socket pair, so that the
// application ends as if its window were closed: the log is flushed and the exit code is 0. A step
// that does not return (a start-up step waiting on a peer without a bound, or any later freeze of the
// main thread) would keep the loop from taking it: a watch on a thread of its own gives the loop
// kEndRequestGraceMs to take the request, then ends the process by the signal's default action.
constexpr int kEndRequestGraceMs = 10000;
int endRequestSockets[2] = {-1, -1};
int endWatchSockets[2] = {-1, -1};
std::atomic<bool> endRequestTaken{false};

// Since when the application ends (a request to end, its last window closed), for the log's last line.
QElapsedTimer& quitRequested() {
    static QElapsedTimer timer;
    return timer;
}

void requestEnd(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(endRequestSockets[0], &byte, 1);
    [[maybe_unused]] const ssize_t watched = ::write(endWatchSockets[0], &byte, 1);
}

void watchEndRequests() {
    for (;;) {
        char byte = 0;
        const ssize_t read = ::read(endWatchSockets[1], &byte, 1);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndRequestGraceMs);
        while (!endRequestTaken.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (endRequestTaken.load())
            continue;
        std::fprintf(stderr,
                     "Vesquor: asked to end, and the main loop did not take the request within %d ms: "
                     "ending now.\n",
                     kEndRequestGraceMs);
        std::fflush(stderr);
        ::signal(SIGTERM, SIG_DFL);
        ::raise(SIGTERM);
        std::_Exit(128 + SIGTERM);
    }
}

// `logged`: the request is written to the log (false before there is a data folder for one).
void installEndRequestHandler(bool logged = true) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, endRequestSockets) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, endWatchSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(endRequestSockets[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [logged] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(endRequestSockets[1], &byte, 1);
        endRequestTaken = true;
        if (logged)
            TVN_LOG(TVNLOG_INFO, u"Asked to end; quitting");
        if (!quitRequested().isValid())
            quitRequested().start();
        QCoreApplication::quit();
    });
    std::thread(watchEndRequests).detach();
    struct sigaction action = {};
    action.sa_handler = requestEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
// What the command line asks of the application: "--action <type>" (a quick action of the launcher
// entry), "--remote-notification <JSON>" (a push payload from the push agent) or a URL (a link of one
// of its schemes, or a file).
std::optional<InstanceChannel::Request> requestFromArguments(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"--action" && i + 1 < arguments.size())
            return InstanceChannel::Request{InstanceChannel::Request::Kind::Action, arguments.at(i + 1)};
        if (argument == u"--remote-notification" && i + 1 < arguments.size())
            return InstanceChannel::Request{InstanceChannel::Request::Kind::RemoteNotification,
                                            arguments.at(i + 1)};
        if (!argument.startsWith(u'-'))
            return InstanceChannel::Request{InstanceChannel::Request::Kind::Url, argument};
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // The application keeps mail and accounts: whatever it or a library under it (SQLite, libzip,
    // Qt) makes is owner-only. The layers that write the files make them private themselves; this is
    // the backstop for any other. Programs it starts inherit it.
    ::umask(077);
    // A write past a file size limit fails (EFBIG) and is answered like a full disk, every write
    // being checked, rather than ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!displayAvailable(argc, argv)) {
        std::fprintf(stderr, "Vesquor cannot start: it needs a display. Set DISPLAY or WAYLAND_DISPLAY, "
                             "or choose a platform with QT_QPA_PLATFORM (for example "
                             "QT_QPA_PLATFORM=offscreen), or run it under a virtual display (xvfb-run).\n");
        return kExitNoDisplay;
    }
    // Without a session bus, the first D-Bus user (Qt itself, the keychain, the notifications, the
    // web engine) would have one launched that outlives the application: it goes without one, and
    // so do the programs it starts. A bus that does not answer a short probe would hold each of them
    // (GLib without a bound): it is taken as none. Settled before anything can touch D-Bus.
    const fnd::SessionBus::StartupBus sessionBus = fnd::SessionBus::settleAtStart();
    fnd::ProcessHeap::configureForApplication();
    // The web layer's URL schemes (message parts, outside documents) must be known to the engine
    // before the application object exists.
    ui::WebEngineView::prepareProcess();
    std::optional<PlatformOpeningWatch> platformOpening(std::in_place, argc, argv);
    QApplication app(argc, argv);
    platformOpening.reset();
    QCoreApplication::setApplicationName(QStringLiteral("Vesquor"));
    const auto request = requestFromArguments(QCoreApplication::arguments());

    // Everything the application keeps, its log included, lives under the data root: without it
    // there is nowhere to say what went wrong but here and in a window of its own.
    if (const fnd::Status usable = fnd::Paths::checkDataRoot(); !usable) {
        const QString root = fnd::Paths::dataRoot();
        std::fprintf(stderr, "%s\n", qPrintable(StartupProblem::lineForStandardError(root, usable.error())));
        // Where nobody sees a window (the offscreen and minimal platforms) it ends at once; on a
        // display it waits for the user to read the window and quit (or to be asked to end).
        const QString platform = QGuiApplication::platformName();
        if (platform == u"offscreen" || platform == u"minimal")
            return kExitUnusableDataRoot;
        installEndRequestHandler(false);
        {
            const auto shown =
                StartupProblem::showUnusableDataRoot(root, usable.error(), [] { QCoreApplication::quit(); });
            QApplication::exec();
        }
        fnd::stopDispatchWorkers();
        QCoreApplication::removePostedEvents(nullptr);
        fnd::endProcessIfWorkLeftRunning(kExitUnusableDataRoot);
        return kExitUnusableDataRoot;
    }
    // Folders an earlier version left open to others are mended.
    fnd::Paths::makeFoldersPrivate();

    // A crash from here on leaves a record that the crash reporter turns into a report at the next
    // start.
    CrashCapture::install();

    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    TVN_LOG(TVNLOG_INFO, u"%@ %@ (%@) started", bundle.displayName(), bundle.shortVersion(),
            bundle.buildNumber());
    using BusState = fnd::SessionBus::StartupBus::State;
    if (sessionBus.state == BusState::NoBus)
        TVN_LOG(TVNLOG_WARNING,
                u"No session bus: the application goes without one (none is launched for it). The "
                u"keychain keeps secrets in its encrypted file store, there are no desktop notifications, "
                u"and files cannot be shown in the file manager over D-Bus");
    else if (sessionBus.state == BusState::Disabled)
        TVN_LOG(TVNLOG_WARNING,
                u"The session bus %@ did not answer: %@. The application goes without one for this run, "
                u"as without a bus: the keychain keeps secrets in its encrypted file store, there are no "
                u"desktop notifications, and files cannot be shown in the file manager over D-Bus",
                QString::fromLocal8Bit(sessionBus.address), sessionBus.why);

    // A second start hands its URL or quick action to the running instance and ends.
    using Found = InstanceChannel::Outcome::Kind;
    const InstanceChannel::Outcome found = InstanceChannel::findRunningInstance();
    if (found.kind == Found::OtherUser)
        // Not this user's instance: nothing is handed to it, and this start becomes the instance.
        TVN_LOG(TVNLOG_WARNING, u"Other starts' socket: %@; nothing is handed to it", found.why);
    if (found.kind == Found::Running) {
        if (!request) {
            TVN_LOG(TVNLOG_INFO, u"Another instance is running; nothing to hand over");
            TVNLOG_flush();
            return 0;
        }
        const InstanceChannel::Outcome handed = InstanceChannel::handOver(*request);
        if (handed.kind == Found::Taken) {
            TVN_LOG(TVNLOG_INFO, u"Another instance is running; request handed over");
            TVNLOG_flush();
            return 0;
        }
        // Said, not kept silent: the request is lost unless the user starts it again, and a request
        // that can never be taken is not worth another try.
        TVN_LOG(TVNLOG_WARNING, u"Another instance is running but did not take the request: %@", handed.why);
        TVNLOG_flush();
        if (handed.neverTakes()) {
            std::fprintf(stderr, "Vesquor: the running instance cannot take the request: %s.\n",
                         qPrintable(handed.why));
            return kExitRequestNeverTaken;
        }
        std::fprintf(stderr, "Vesquor: the running instance did not take the request (%s); try again.\n",
                     qPrintable(handed.why));
        return kExitRequestNotHandedOver;
    }

    installEndRequestHandler();
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [] {
        TVN_LOG(TVNLOG_INFO, u"The last window was closed; quitting");
        if (!quitRequested().isValid())
            quitRequested().start();
    });
    // The process's model services, made once, and the application composed over them.
    ApplicationComposition composition = ApplicationComposition::compose(processModelServices());
    std::shared_ptr<AppDelegate> delegate = composition.delegate;
    InstanceChannel channel;
    channel.listen(
        [&composition](const InstanceChannel::Request& handed) { composition.handleRequest(handed); });
    fnd::DispatchQueue::main()->async([&composition, delegate, request] {
        delegate->didFinishLaunchingWithOptions({});
        if (request)
            composition.handleRequest(*request);
    });
    const int status = QApplication::exec();
    if (!quitRequested().isValid())
        quitRequested().start();
    // The end, in an order that leaves nothing posted to the main thread when the application object
    // goes (its end deletes queued events under a lock that a widget's end takes again, and hangs):
    // the composition lets its screens and windows go; the dispatch workers and the network thread
    // stop (each bounded), so that nothing posts any more; then what they posted is dropped while the
    // application object stands. A block left running past the bound ends the process below.
    delegate.reset();
    composition.tearDown();
    fnd::stopDispatchWorkers();
    net::stopNetworkThread();
    QCoreApplication::removePostedEvents(nullptr);
    TVN_LOG(TVNLOG_INFO, u"Ended %ld ms after the request to quit%@",
            static_cast<long>(quitRequested().elapsed()),
            fnd::dispatchWorkLeftRunning() ? u", a block left running"_s : QString());
    TVNLOG_flush();
    fnd::endProcessIfWorkLeftRunning(status);
    return status;
}
