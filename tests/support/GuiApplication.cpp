// Linked into the test binaries that measure text or draw (vesquor_add_test(... GUI)): their
// application object is a QGuiApplication, on the "offscreen" platform; binaries that show widgets
// (vesquor_add_test(... WIDGETS)) get a QApplication. Binaries that embed the Chromium web view
// prepare its process first (vesquor_webengine_test). The icon theme is pinned to the one the
// project installs, also as the fallback, so that theme icons do not depend on the machine's desktop.
// A warning that an image name has no artwork fails the case it is printed in (MissingArtwork.h).
#include "MissingArtwork.h"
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
#include <cstdio>
#include <gtest/gtest.h>

namespace testsupport {

namespace {
QtMessageHandler previousHandler = nullptr;

void watchMissingArtwork(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && isMissingArtworkWarning(message) && !MissingArtworkExpected::held() &&
        ::testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << message.toStdString() << " (a screen asked for an image that shows nothing)";
    if (previousHandler)
        previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
} // namespace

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
    previousHandler = qInstallMessageHandler(&watchMissingArtwork);
    return application;
}
} // namespace testsupport
