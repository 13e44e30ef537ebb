// Process entry of the application.
#include "platform/foundation/Dispatch.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vesquor"));

    std::fprintf(stdout, "Vesquor: started\n");
    std::fflush(stdout);

    // Nothing is on screen yet: the application runs its main loop once and exits cleanly.
    fnd::DispatchQueue::main()->async([] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}
