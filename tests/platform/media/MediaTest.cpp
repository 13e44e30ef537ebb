// The alert tones and the image picker on the desktop: every tone name of the notification settings
// has a sound Qt Multimedia loads, the player starts the right one (seen through its observer, as
// on a machine without audio output) and refuses names that are not tones; the library's newest
// picture and its screenshots; a picture picked in the library's dialog with real key events; and
// the camera offered only when one is listed.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/media/ImagePicker.h"
#include "platform/media/TonePlayer.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QSoundEffect>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

namespace media_test {

using namespace media;

TEST(AlertTones, EveryToneOfTheSettingsLoadsAndThePlayerStartsTheOneNamed) {
    // The names the account stores for its tones.
    const QStringList tones = {u"default.caf"_qs, u"Lighthouse.caf"_qs, u"Bell.caf"_qs,
                               u"Horn.caf"_qs,    u"Accordion.caf"_qs,  u"Drops.caf"_qs,
                               u"Sticks.caf"_qs,  u"boomerang.caf"_qs,  u"Crumple.caf"_qs,
                               u"Sonar.caf"_qs,   u"Symbol.caf"_qs};
    for (const QString& tone : tones) {
        const QString file = soundFileForToneName(tone);
        ASSERT_FALSE(file.isEmpty()) << tone.toStdString();
        QSoundEffect effect;
        effect.setSource(QUrl::fromLocalFile(file));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return effect.status() != QSoundEffect::Loading && effect.status() != QSoundEffect::Null;
        })) << tone.toStdString();
        EXPECT_EQ(effect.status(), QSoundEffect::Ready) << tone.toStdString();
    }
    QStringList heard;
    auto player = TonePlayer::desktop(
        [&](const QString& name, const QString& file) { heard << name + u' ' + QFileInfo(file).fileName(); });
    const struct {
        QString name;
        bool plays;
    } cases[] = {{u"Bell.caf"_qs, true},     {u"default.caf"_qs, true},         {QString(), false},
                 {u"Missing.caf"_qs, false}, {u"../sounds/Bell.caf"_qs, false}, {u"/tmp/Bell.caf"_qs, false}};
    for (const auto& c : cases)
        EXPECT_EQ(player->playSoundWithName(c.name), c.plays) << c.name.toStdString();
    EXPECT_EQ(heard, (QStringList{u"Bell.caf Bell.wav"_qs, u"default.caf default.wav"_qs}));
    // The same tone again reuses its loaded sound.
    EXPECT_TRUE(player->playSoundWithName(u"Bell.caf"_qs));
    EXPECT_EQ(heard.size(), 3);
}

namespace {

// A picture file of the given size and format, written `ageSeconds` ago.
QString writePicture(const QString& path, const QSize& size, const char* format, int ageSeconds) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x3C, 0x9A, 0x5F));
    EXPECT_TRUE(image.save(path, format));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
    return path;
}

} // namespace

TEST(PictureLibrary, TheNewestPictureAndItsKind) {
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    auto picker = ImagePicker::desktop(pictures.path());
    EXPECT_TRUE(picker->isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_FALSE(picker->newestPicture()) << "an empty library has no last photo";

    writePicture(pictures.filePath(u"holiday.jpg"_qs), {40, 30}, "JPEG", 3600);
    QDir(pictures.path()).mkpath(u"Screenshots"_qs);
    writePicture(pictures.filePath(u"Screenshots/desk.png"_qs), {20, 10}, "PNG", 7200);
    {
        auto newest = picker->newestPicture();
        ASSERT_TRUE(newest);
        EXPECT_EQ(QFileInfo(newest->filePath).fileName(), u"holiday.jpg"_qs);
        EXPECT_FALSE(newest->isScreenshot);
        EXPECT_EQ(newest->info.originalImage.qimage().size(), QSize(40, 30));
        ASSERT_TRUE(newest->info.referenceUrl);
        EXPECT_TRUE(newest->info.referenceUrl->endsWith(u"?ext=JPEG"_qs))
            << newest->info.referenceUrl->toStdString();
    }
    writePicture(pictures.filePath(u"Screenshot from today.png"_qs), {30, 20}, "PNG", 10);
    writePicture(pictures.filePath(u"notes.txt"_qs), {1, 1}, "PNG", 0); // not a picture by its name
    {
        auto newest = picker->newestPicture();
        ASSERT_TRUE(newest);
        EXPECT_EQ(QFileInfo(newest->filePath).fileName(), u"Screenshot from today.png"_qs);
        EXPECT_TRUE(newest->isScreenshot);
        EXPECT_TRUE(newest->info.referenceUrl->endsWith(u"?ext=PNG"_qs));
    }
    // A folder that does not exist: no library.
    auto none = ImagePicker::desktop(pictures.filePath(u"missing"_qs));
    EXPECT_FALSE(none->isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_FALSE(none->newestPicture());
}

using PictureDialog = uitest::ScreenFixture;

TEST_F(PictureDialog, APictureIsPickedWithTheKeyboardAndEscapeCancels) {
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    writePicture(pictures.filePath(u"cat.bmp"_qs), {16, 12}, "BMP", 60);
    auto picker = ImagePicker::desktop(pictures.path());
    auto findDialog = [] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QString::fromUtf16(kImagePickerLibraryObjectName) && w->isVisible())
                dialog = qobject_cast<QFileDialog*>(w);
        return dialog;
    };
    for (bool pick : {true, false}) {
        std::optional<std::optional<ui::ImagePickerInfo>> outcome;
        picker->pickImage(*root, ImagePickerSourceType::PhotoLibrary, [&](auto picked) { outcome = picked; });
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] { return (dialog = findDialog()) != nullptr; }));
        auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs);
        ASSERT_NE(name, nullptr);
        if (pick) {
            // The dialog lists the folder as it reads it: photographed once the picture shows.
            EXPECT_TRUE(testsupport::waitUntil([&] {
                auto* list = dialog->findChild<QAbstractItemView*>(u"treeView"_qs);
                return list && list->model()->rowCount(list->rootIndex()) > 0;
            }));
            uitest::saveScreenshot(dialog->grab(), u"image_picker_library"_qs);
            uitest::typeText(name, u"cat.bmp"_qs);
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            QTest::keyClick(name, Qt::Key_Escape);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
        ASSERT_EQ(outcome->has_value(), pick);
        if (pick) {
            EXPECT_EQ((*outcome)->originalImage.qimage().size(), QSize(16, 12));
            EXPECT_TRUE((*outcome)->referenceUrl->endsWith(u"?ext=BMP"_qs));
            EXPECT_EQ((*outcome)->orientation, 0);
        }
    }
}

TEST_F(PictureDialog, TheCameraIsOfferedOnlyWhenOneIsListed) {
    auto picker = ImagePicker::desktop();
    const bool listed = !QMediaDevices::videoInputs().isEmpty();
    EXPECT_EQ(picker->isSourceTypeAvailable(ImagePickerSourceType::Camera), listed);
    if (listed)
        return; // a camera's picture needs a person in front of it
    std::optional<std::optional<ui::ImagePickerInfo>> outcome;
    picker->pickImage(*root, ImagePickerSourceType::Camera, [&](auto picked) { outcome = picked; });
    ASSERT_TRUE(outcome.has_value()) << "answered at once";
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

} // namespace media_test
