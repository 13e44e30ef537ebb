// Linked into the test binaries that measure text or draw (vesquor_add_test(... GUI)): their
// application object is a QGuiApplication, on the "offscreen" platform; binaries that show widgets
// (vesquor_add_test(... WIDGETS)) get a QApplication. Binaries that embed the Chromium web view
// prepare its process first (vesquor_webengine_test). The icon theme is pinned to the one the
// project installs, also as the fallback, so that theme icons do not depend on the machine's desktop.
#include "TestSupport.h"
#include "platform/ui/Artwork.h"

#ifdef VESQUOR_TEST_WEBENGINE
#include "platform/webengine/WebEngineView.h"
#endif
#ifdef VESQUOR_TEST_WIDGETS
#include <QtWidgets/QApplication>
#else
#include <QtGui/QGuiApplication>
#endif
#include <QtGui/QIcon>

namespace testsupport {
std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) {
#ifdef VESQUOR_TEST_WEBENGINE
    // The web layer's URL schemes are known to the engine only when registered before this.
    ui::WebEngineView::prepareProcess();
#endif
#ifdef VESQUOR_TEST_WIDGETS
    auto application = std::make_unique<QApplication>(argc, argv);
#else
    auto application = std::make_unique<QGuiApplication>(argc, argv);
#endif
    QIcon::setThemeName(QString::fromUtf16(ui::kInstalledIconTheme));
    QIcon::setFallbackThemeName(QString::fromUtf16(ui::kInstalledIconTheme));
    return application;
}
} // namespace testsupport
