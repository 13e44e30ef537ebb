// What the document preview tests share: the device (idiom, screen, direction, text size), a window
// with the application's navigation controller, preview items for files, waiting for a preview's
// state, ink in a screenshot, saving screenshots, and a recording desktop application.
#pragma once

#include "FileDigest.h"
#include "PeerProcess.h"
#include "ScopedEnvironment.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"
#include "ui/toolkit/FontDynamicType.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace preview_test_support {

inline QString sha256Of(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

using testsupport::sha256OfFile;

// The device a screenshot is taken on: the screen harness's looks.
using Look = uitest::Look;

// A window whose root is the application's navigation controller around `screen`.
struct Host {
    Host(const std::shared_ptr<ui::ViewController>& screen, const Look& look = {})
        : device(look) {
        window = std::make_shared<ui::Window>(QRectF(QPointF(), look.screenSize()));
        navigation = std::make_shared<AppNavigationController>(screen);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        if (look.largestText)
            fnd::NotificationCenter::defaultCenter().post(
                QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType));
    }
    ~Host() {
        navigation->dismissViewControllerAnimated(false);
        window.reset();
        navigation.reset();
        QCoreApplication::sendPostedEvents();
    }
    // Whether some pixel in the area is dark (text or drawing has been painted there).
    bool hasInk(const QRectF& area, int threshold = 128) {
        const QImage shot = window->snapshot();
        for (int y = int(area.top()); y < int(area.bottom()) && y < shot.height(); y += 2)
            for (int x = int(area.left()); x < int(area.right()) && x < shot.width(); x += 2)
                if (qGray(shot.pixel(x, y)) < threshold)
                    return true;
        return false;
    }
    void saveScreenshot(const QString& name) { uitest::saveScreenshot(*window, name); }
    uitest::LookSetUp device;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AppNavigationController> navigation;
};

inline AttachmentPreviewItemPtr itemForFile(const QString& path, const QString& displayName,
                                            const QString& mimeType, const QString& sha256 = {},
                                            bool share = true,
                                            AttachmentPreviewItem::CompletedBlock completed = {}) {
    return std::make_shared<AttachmentPreviewItem>(fnd::Url::fromFilePath(path), sha256, displayName,
                                                   mimeType, share, std::nullopt, std::move(completed),
                                                   AttachmentPreviewItem::handOverCopyBlock(),
                                                   AttachmentPreviewItem::handOverCopyDeleteBlock());
}

// A desktop application for some MIME types, registered in a test XDG_DATA_HOME (no other folder of
// desktop entries or associations is seen while it lives, only the system's MIME types): a python3 program
// started with an argument list that records what it was given - its arguments and the file's name, folder
// and SHA-256 - as JSON, written whole under another name and renamed into place.
class RecordingApplication {
public:
    RecordingApplication(const QString& name, const QString& mimeTypes)
        : environment_({"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        qputenv("XDG_DATA_HOME", xdg_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", xdg_.filePath(QStringLiteral("none")).toUtf8());
        qputenv("XDG_CONFIG_HOME", xdg_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", xdg_.filePath(QStringLiteral("none")).toUtf8());
        QDir().mkpath(xdg_.filePath(QStringLiteral("data/applications")));
        // The system's MIME types stay known (Qt reads them from the same data folders).
        QFile::link(QStringLiteral("/usr/share/mime"), xdg_.filePath(QStringLiteral("data/mime")));
        record_ = xdg_.filePath(QStringLiteral("record.json"));
        const QString recorder = xdg_.filePath(QStringLiteral("recorder.py"));
        write(recorder, "import hashlib, json, os, sys\n"
                        "path = sys.argv[2]\n"
                        "data = open(path, 'rb').read()\n"
                        "out = {'argv': sys.argv[1:], 'name': os.path.basename(path), 'sha256': "
                        "hashlib.sha256(data).hexdigest(),"
                        " 'folder': os.path.dirname(path)}\n"
                        "tmp = sys.argv[1] + '.tmp'\n"
                        "json.dump(out, open(tmp, 'w'))\n"
                        "os.rename(tmp, sys.argv[1])\n");
        addEntry(QStringLiteral("org.example.Recorder.desktop"),
                 QStringLiteral("Name=%1\nExec=/usr/bin/python3 \"%2\" \"%3\" %f\nMimeType=%4;\n")
                     .arg(name, recorder, record_, mimeTypes));
    }
    // Another desktop entry (its body after the group line).
    void addEntry(const QString& id, const QString& body) {
        write(xdg_.filePath(QStringLiteral("data/applications/") + id),
              (QStringLiteral("[Desktop Entry]\nType=Application\n") + body).toUtf8());
    }
    // The record of the program's latest start, once it is there (empty when it does not come);
    // taken away, so that the next start writes a new one.
    QJsonObject takeRecord(double seconds = 30) {
        if (!testsupport::waitUntil([&] { return QFile::exists(record_); }, seconds))
            return {};
        QFile file(record_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        file.remove();
        return record;
    }
    bool hasRecord() const { return QFile::exists(record_); }

private:
    static void write(const QString& path, const QByteArray& data) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(data);
    }
    testsupport::ScopedEnvironment environment_;
    QTemporaryDir xdg_;
    QString record_;
};

// The user's preferred language while alive (the locale state reread at both ends).
class ScopedLanguage {
public:
    explicit ScopedLanguage(const char* language)
        : previous_(qEnvironmentVariableIsSet("LANGUAGE") ? std::optional(qgetenv("LANGUAGE"))
                                                          : std::nullopt) {
        qputenv("LANGUAGE", language);
        fnd::Locale::currentLocaleDidChange();
    }
    ~ScopedLanguage() {
        if (previous_)
            qputenv("LANGUAGE", *previous_);
        else
            qunsetenv("LANGUAGE");
        fnd::Locale::currentLocaleDidChange();
    }

private:
    std::optional<QByteArray> previous_;
};

// A sound server for a machine without sound: PulseAudio with one null sink, in a folder of its own,
// started once for the test process (the media layer connects once) and named by PULSE_SERVER.
class AudioServer {
public:
    static bool start() {
        static AudioServer* server = new AudioServer();
        return server->ready_;
    }

private:
    AudioServer() {
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0700);
        const QString socket = dir_.filePath(QStringLiteral("native"));
        try {
            peer_ = std::make_unique<testsupport::PeerProcess>(
                QStringLiteral("pulseaudio"),
                QStringList{QStringLiteral("pulseaudio"), QStringLiteral("-n"),
                            QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                            QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                            QStringLiteral("--load=module-null-sink sink_name=vesquor_test"),
                            QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1")
                                .arg(socket),
                            QStringLiteral("--log-target=stderr")},
                dir_.filePath(QStringLiteral("pulseaudio.log")), testsupport::PeerProcess::Mode::Child,
                QStringList{QStringLiteral("HOME=") + dir_.path(),
                            QStringLiteral("XDG_RUNTIME_DIR=") + dir_.path()});
            const QString failure = peer_->waitUntilReady([&]() -> std::optional<QString> {
                return QFileInfo::exists(socket) ? std::optional<QString>(QString()) : std::nullopt;
            });
            ready_ = failure.isEmpty();
            EXPECT_TRUE(ready_) << failure.toStdString();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "pulseaudio did not start: " << error.what();
        }
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());
    }
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::PeerProcess> peer_;
    bool ready_ = false;
};

} // namespace preview_test_support
