// Process entry of the application.
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "store/Settings.h"

#include <QtCore/QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vesquor"));

    // The settings' display-dependent defaults follow the screens' idiom and size.
    Settings::setDisplayFactsProvider([] {
        return Settings::DisplayFacts{ui::Device::currentDevice().userInterfaceIdiom() ==
                                          ui::UserInterfaceIdiom::Pad,
                                      ui::Screen::mainScreen().bounds().size()};
    });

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
