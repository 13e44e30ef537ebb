// Process entry of the application.
#include "logging/TvnLog.h"
#include "mail/MessageSecurityServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "store/Settings.h"
#include "telemetry/crashcapture/CrashCapture.h"

#include <QtCore/QCoreApplication>
#include <cstdio>

namespace {
// The data folder cannot hold the application's files (sysexits' "cannot create").
constexpr int kExitUnusableDataRoot = 73;
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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

    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    TVN_LOG(TVNLOG_INFO, u"%@ %@ (%@) started", bundle.displayName(), bundle.shortVersion(),
            bundle.buildNumber());

    // Nothing is on screen yet: the application runs its main loop once and exits cleanly.
    fnd::DispatchQueue::main()->async([] {
        TVN_LOG(TVNLOG_INFO, u"No screens to show; exiting");
        QCoreApplication::quit();
    });
    const int status = QCoreApplication::exec();
    TVNLOG_flush();
    return status;
}
