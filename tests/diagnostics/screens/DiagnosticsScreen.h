// What the tests of the diagnostics tool's side screens share: stand-in artwork for the images the
// tool names (drawn shapes, so screenshots show something where the real artwork would be), a
// window with a navigation controller, and screenshots in the run's folder (the screen harness).
#pragma once

#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <gtest/gtest.h>

namespace diagnostics_screen {

// While alive, the resources folder is a temporary one holding drawn icons of the tool's images.
class ScopedDiagnosticsArtwork {
public:
    ScopedDiagnosticsArtwork() {
        previous_ = qgetenv("VESQUOR_RESOURCES_DIR");
        for (const char* name : {"ico_plus", "ico_back", "ico_m_check", "icon_disclose", "ico_error",
                                 "ico_browser", "ico_info", "ico_send"})
            draw(QString::fromLatin1(name))
                .save(QDir(dir_.path()).filePath(QString::fromLatin1(name) + u".png"));
        QImage launch(64, 96, QImage::Format_ARGB32);
        launch.fill(QColor(0x85, 0xA3, 0x3F));
        launch.save(QDir(dir_.path()).filePath(QStringLiteral("LaunchImage-800-667h@2x.png")));
        launch.save(QDir(dir_.path()).filePath(QStringLiteral("LaunchImage-700-Portrait~ipad.png")));
        // The string tables stay reachable.
        QFile::link(QDir(fnd::Bundle::mainBundle().resourcePath()).filePath(QStringLiteral("en.lproj")),
                    QDir(dir_.path()).filePath(QStringLiteral("en.lproj")));
        qputenv("VESQUOR_RESOURCES_DIR", dir_.path().toUtf8());
    }
    ~ScopedDiagnosticsArtwork() {
        if (previous_.isEmpty())
            qunsetenv("VESQUOR_RESOURCES_DIR");
        else
            qputenv("VESQUOR_RESOURCES_DIR", previous_);
    }
    ScopedDiagnosticsArtwork(const ScopedDiagnosticsArtwork&) = delete;
    ScopedDiagnosticsArtwork& operator=(const ScopedDiagnosticsArtwork&) = delete;

private:
    static QImage draw(const QString& name) {
        const int side = 22;
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor green(0x85, 0xA3, 0x3F);
        if (name == u"ico_m_check") {
            p.setPen(QPen(green, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF{QPointF(4, 12), QPointF(9, 17), QPointF(18, 5)});
        } else if (name == u"ico_error") {
            p.setBrush(QColor(0xD0, 0x30, 0x30));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(1, 1, side - 2, side - 2));
            p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(7, 7), QPointF(15, 15));
            p.drawLine(QPointF(15, 7), QPointF(7, 15));
        } else if (name == u"icon_disclose" || name == u"ico_back") {
            p.setPen(QPen(name == u"ico_back" ? green : Qt::gray, 2.5, Qt::SolidLine, Qt::RoundCap));
            if (name == u"ico_back")
                p.drawPolyline(QPolygonF{QPointF(14, 4), QPointF(7, 11), QPointF(14, 18)});
            else
                p.drawPolyline(QPolygonF{QPointF(8, 4), QPointF(15, 11), QPointF(8, 18)});
        } else if (name == u"ico_plus") {
            p.setPen(QPen(green, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(11, 4), QPointF(11, 18));
            p.drawLine(QPointF(4, 11), QPointF(18, 11));
        } else {
            p.setBrush(name == u"ico_send" ? QColor(Qt::white) : green);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(2, 2, side - 4, side - 4), 5, 5);
        }
        return image;
    }

    QTemporaryDir dir_;
    QByteArray previous_;
};

// A phone-sized window whose root is a navigation controller over a plain screen.
struct ScreenFixture : ::testing::Test {
    void SetUp() override {
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        root->setTitle(QStringLiteral("Root"));
        navigation = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        navigation->dismissViewControllerAnimated(false);
        navigation.reset();
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        ui::Screen::mainScreen().setScale(std::nullopt);
        ui::Screen::mainScreen().setBounds(std::nullopt);
    }
    // Saves the window as "<name>.png" in the run's screenshot folder and returns the image.
    QImage saveScreenshot(const QString& name) { return uitest::saveScreenshot(*window, name); }
    // The colour of the window's pixel at a point (in points).
    QColor pixelAt(const QImage& image, const QPointF& point) const {
        const double scale = double(image.width()) / window->bounds().width();
        return image.pixelColor(int(point.x() * scale), int(point.y() * scale));
    }

    ScopedDiagnosticsArtwork artwork;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

} // namespace diagnostics_screen
