/*
 * Lets the user take or choose a picture, and finds the newest one in the pictures folder.
 * pickImage either presents a camera screen or opens a file dialog, and reports through the Done
 * callback: no value when cancelled or failed, otherwise an ImagePickerInfo. Pictures from files
 * go through infoForFile, which keeps the pixels as stored and reports their turn separately. The
 * camera screen builds its widgets in loadView, connects them to the camera in viewDidLoad and
 * ends in finish, whatever the outcome.
 */
#include "platform/media/ImagePicker.h"

#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakAction.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtGui/QImageReader>
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QImageCapture>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimediaWidgets/QVideoWidget>
#include <QtWidgets/QFileDialog>

namespace media {

namespace {

// Lower case and without the dot. The dialog turns each into a pattern such as "*.png", and
// newestPicture compares them with a lower-cased file suffix.
const QStringList kPictureSuffixes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("gif"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                      QStringLiteral("bmp")};

// The file's stored turn as the picker's orientation values.
int orientationOf(QImageIOHandler::Transformations transformation) {
    // The transformation is a set of flags, so combined turns are matched as whole values; for
    // example, a rotation by 180 degrees is mirror and flip together. An untransformed picture
    // gives 0.
    switch (int(transformation)) {
    case QImageIOHandler::TransformationRotate180:
        return 1;
    case QImageIOHandler::TransformationRotate270:
        return 2;
    case QImageIOHandler::TransformationRotate90:
        return 3;
    case QImageIOHandler::TransformationMirror:
        return 4;
    case QImageIOHandler::TransformationFlip:
        return 5;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    default:
        return 0;
    }
}

// Asks isViewLoaded first so that finding a parent window does not itself load the presenter's
// view. With null the dialog simply has no parent.
QWidget* windowOf(ui::ViewController& presenter) {
    return presenter.isViewLoaded() ? static_cast<QWidget*>(presenter.view())->window() : nullptr;
}

// The camera's screen: the viewfinder over the whole view, Cancel and Take Photo at the bottom.
class CameraViewController : public ui::ViewController {
public:
    explicit CameraViewController(ImagePicker::Done done)
        : done_(std::move(done)) {}

    void loadView() override {
        auto view = std::make_shared<ui::View>(QRectF(0, 0, 375, 667));
        view->setBackgroundColor(Qt::black);
        view->setAccessibilityIdentifier(QString::fromUtf16(kImagePickerCameraObjectName));
        // The parent view owns this widget, hence the plain pointer. It has to exist before
        // viewDidLoad, which uses it as the video output and as the context of the capture
        // connections.
        viewfinder_ = new QVideoWidget(view.get());
        cancel_ = std::make_shared<ui::Button>(ui::ButtonType::System);
        cancel_->setTitle(QStringLiteral("Cancel"), ui::ControlStateNormal);
        take_ = std::make_shared<ui::Button>(ui::ButtonType::System);
        take_->setTitle(QStringLiteral("Take Photo"), ui::ControlStateNormal);
        view->addSubview(cancel_);
        view->addSubview(take_);
        setView(view);
    }
    void viewDidLoad() override {
        camera_ = std::make_unique<QCamera>();
        capture_ = std::make_unique<QImageCapture>();
        session_.setCamera(camera_.get());
        session_.setImageCapture(capture_.get());
        session_.setVideoOutput(viewfinder_);
        // With the viewfinder as context, Qt drops both connections when that widget is destroyed,
        // so the callbacks cannot outlive it.
        QObject::connect(capture_.get(), &QImageCapture::imageCaptured, viewfinder_,
                         [this](int, const QImage& image) { finish(image); });
        QObject::connect(capture_.get(), &QImageCapture::errorOccurred, viewfinder_,
                         [this](int, QImageCapture::Error, const QString&) { finish(QImage()); });
        cancel_->addAction(ui::ControlEventTouchUpInside,
                           ui::weakAction(this, [](CameraViewController& self) { self.finish(QImage()); }));
        take_->addAction(ui::ControlEventTouchUpInside,
                         ui::weakAction(this, [](CameraViewController& self) { self.capture_->capture(); }));
        camera_->start();
    }
    // Keeps a strip of 64 at the bottom for the buttons, each 44 high with 10 above and below. In
    // a 375 by 667 view the viewfinder is 603 high, the buttons start at y 613, and Take Photo
    // spans x 239 to 359, leaving a margin of 16.
    void viewWillLayoutSubviews() override {
        const QRectF bounds = view()->bounds();
        viewfinder_->setGeometry(QRect(0, 0, int(bounds.width()), int(bounds.height() - 64)));
        cancel_->setFrame(QRectF(16, bounds.height() - 54, 100, 44));
        take_->setFrame(QRectF(bounds.width() - 136, bounds.height() - 54, 120, 44));
    }

private:
    // The single end for a capture, an error and Cancel; a null image means no picture. Emptying
    // done_ first makes the answer come at most once, even if a late capture or error signal
    // follows. After the dismissal only the local callback and the image are used, not the
    // members.
    void finish(const QImage& image) {
        if (!done_)
            return;
        auto done = std::exchange(done_, nullptr);
        camera_->stop();
        dismissViewControllerAnimated(true);
        if (image.isNull())
            done(std::nullopt);
        else
            done(ui::ImagePickerInfo{ui::Image(image), 0, std::nullopt});
    }

    ImagePicker::Done done_;
    QVideoWidget* viewfinder_ = nullptr;
    std::shared_ptr<ui::Button> cancel_, take_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QImageCapture> capture_;
    // Declared after the camera and the capture object, so it is destroyed before them and does
    // not outlive what it connects.
    QMediaCaptureSession session_;
};

class DesktopImagePicker : public ImagePicker {
public:
    explicit DesktopImagePicker(QString folder)
        : folder_(std::move(folder)) {}

    // A camera counts when at least one video input is present; for other sources the library
    // folder must exist, though it may be empty.
    bool isSourceTypeAvailable(ImagePickerSourceType source) override {
        if (source == ImagePickerSourceType::Camera)
            return !QMediaDevices::videoInputs().isEmpty();
        return QDir(libraryFolder()).exists();
    }

    void pickImage(ui::ViewController& presenter, ImagePickerSourceType source, Done done) override {
        // Only the camera is refused when unavailable, and the callback then runs before pickImage
        // returns. A missing library folder is no obstacle, because the dialog falls back to the
        // home folder.
        if (source == ImagePickerSourceType::Camera && !isSourceTypeAvailable(source)) {
            done(std::nullopt);
            return;
        }
        if (source == ImagePickerSourceType::Camera) {
            auto camera = std::make_shared<CameraViewController>(std::move(done));
            presenter.presentViewController(camera, true);
            return;
        }
        auto* dialog = new QFileDialog(windowOf(presenter));
        dialog->setObjectName(QString::fromUtf16(kImagePickerLibraryObjectName));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setDirectory(dialogFolder());
        QStringList patterns;
        for (const QString& suffix : kPictureSuffixes)
            patterns << QStringLiteral("*.") + suffix;
        dialog->setNameFilter(QStringLiteral("Pictures (%1)").arg(patterns.join(u' ')));
        // The dialog deletes itself once closed, and open() below returns at once, so the answer
        // arrives later through the finished signal. The lambda therefore holds its own copy of
        // done.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            const QStringList chosen = dialog->selectedFiles();
            if (result != QDialog::Accepted || chosen.isEmpty()) {
                done(std::nullopt);
                return;
            }
            ui::ImagePickerInfo info = infoForFile(chosen.first());
            // This keeps an undecodable choice apart from a cancelled one: the caller gets an info
            // with a null image and a plain file URL, without the "ext" query that infoForFile
            // adds for real pictures.
            if (info.originalImage.isNull()) // chosen, but no picture: named, without an image
                info.referenceUrl =
                    QUrl::fromLocalFile(QFileInfo(chosen.first()).absoluteFilePath()).toString();
            done(std::move(info));
        });
        dialog->open();
    }

    // Walks the folder and its subfolders comparing file times only, then decodes just the winner.
    // If that file does not decode, the answer is empty; an older picture is not tried instead.
    std::optional<LibraryPicture> newestPicture() override {
        const QString folder = libraryFolder();
        if (!QDir(folder).exists())
            return std::nullopt;
        std::optional<LibraryPicture> newest;
        QDirIterator it(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (!kPictureSuffixes.contains(file.suffix().toLower()))
                continue;
            // The modification time stands for the creation time. On a tie the file met first is
            // kept, so the choice then depends on the order of the directory listing.
            const QDateTime created = file.lastModified();
            if (newest && created <= newest->created)
                continue;
            LibraryPicture picture;
            picture.filePath = file.absoluteFilePath();
            picture.created = created;
            // Needs a PNG and one of two signs: the file name begins with "Screenshot", or the
            // folder directly around it is called "Screenshots". So "Screenshots/a.PNG" counts,
            // while "Screenshot.jpg" and "Screenshots/old/a.png" do not.
            picture.isScreenshot =
                file.suffix().compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0 &&
                (file.fileName().startsWith(QStringLiteral("Screenshot"), Qt::CaseInsensitive) ||
                 file.dir().dirName().compare(QStringLiteral("Screenshots"), Qt::CaseInsensitive) == 0);
            newest = std::move(picture);
        }
        if (newest) {
            newest->info = infoForFile(newest->filePath);
            if (newest->info.originalImage.isNull())
                return std::nullopt;
        }
        return newest;
    }

private:
    // Where the dialog opens: the library's folder, else the home folder (a desktop without a
    // Pictures folder still has pictures to pick, elsewhere).
    QString dialogFolder() const {
        const QString library = libraryFolder();
        return QDir(library).exists() ? library : QDir::homePath();
    }
    // A folder given at construction wins, whether or not it exists. Otherwise the system's
    // pictures location is used, and "Pictures" in the home folder when the system names none.
    QString libraryFolder() const {
        if (!folder_.isEmpty())
            return folder_;
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        return pictures.isEmpty() ? QDir::home().filePath(QStringLiteral("Pictures")) : pictures;
    }

    QString folder_;
};

} // namespace

ui::ImagePickerInfo ImagePicker::infoForFile(const QString& path) {
    QImageReader reader(path);
    // The pixels must stay as stored because the turn is reported in orientation; applying it here
    // as well would make a caller that honours orientation turn the picture twice.
    reader.setAutoTransform(false);
    const QByteArray format = reader.format(); // from the contents, whatever the name says
    const QImage image = reader.read();
    ui::ImagePickerInfo info;
    if (image.isNull())
        return info;
    info.originalImage = ui::Image(image);
    info.orientation = orientationOf(reader.transformation());
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ext"), QString::fromLatin1(format).toUpper());
    url.setQuery(query);
    info.referenceUrl = url.toString();
    return info;
}

std::shared_ptr<ImagePicker> ImagePicker::desktop(const QString& picturesFolder) {
    return std::make_shared<DesktopImagePicker>(picturesFolder);
}

} // namespace media
