/*
 * Offers the attachment choices in an action sheet and turns a picked or newest picture into an
 * attachment of the compose screen. Both picture paths settle on PNG or JPEG, encode the image and
 * meet in addAttachmentUsingImageData, which writes the file first and then creates and appends
 * the attachment on the main queue. Access requests, picking and encoding can outlast the screen,
 * so callbacks hold it weakly and lock it again before use. Failures along the way end in one
 * shared alert.
 */
#include "ui/compose/ComposeMedia.h"

#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/CustomActionSheetAction.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/RTLSupport.h"

using namespace Qt::StringLiterals;

namespace compose {

namespace {

using Handler = std::function<void(NewMessageViewController& screen)>;

std::shared_ptr<NewMessageViewController> lock(const std::weak_ptr<ui::ViewController>& weak) {
    // The cast is unchecked, so only weak pointers taken from a NewMessageViewController may be
    // passed in. An expired pointer gives null, which callers must test.
    return std::static_pointer_cast<NewMessageViewController>(weak.lock());
}

std::shared_ptr<CustomActionSheetAction> sheetAction(NewMessageViewController& screen, const QString& title,
                                                     bool preventFirstResponder, Handler handler) {
    // The action keeps a weak pointer, so an open sheet does not keep the screen alive, and a tap
    // after the screen is gone does nothing. Titles are passed in as untranslated keys and
    // localized here.
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    auto action = CustomActionSheetAction::actionWithTitle(
        fnd::localized(title), CustomActionSheetAction::StyleDefault,
        [weak, handler = std::move(handler)](CustomActionSheetAction&) {
            if (auto self = lock(weak))
                handler(*self);
        });
    action->preventFirstResponder = preventFirstResponder;
    return action;
}

QString extensionOfFormat(int format) {
    // Any value other than the PNG constant is treated as JPEG. The MIME type and the encoder
    // below use the same test, so extension, type and data agree.
    return format == ComposeImageFormatPNG ? u"png"_s : u"jpg"_s;
}

QString mimeTypeOfFormat(int format) {
    return format == ComposeImageFormatPNG ? u"image/png"_s : u"image/jpeg"_s;
}

// PNG data as the image is for a PNG; JPEG data of the upright image at half quality otherwise.
QByteArray encoded(const ui::Image& upright, int format) {
    return format == ComposeImageFormatPNG ? upright.pngData() : upright.jpegData(0.5);
}

} // namespace

void onAttachmentButtonTapped(NewMessageViewController& screen, ui::View& sender) {
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->viewController = screen.weak_from_this();
    // These two present a screen of their own: once the sheet is gone.
    if (compose::holds(screen.services().policies.fileSharingLinks) && screen.services().fileSharingLinks) {
        auto action = sheetAction(screen, u"Attach from Ombrel"_s, false, [](NewMessageViewController& self) {
            self.onAttachFromFileSharingAppSelected();
        });
        action->handleAfterDismiss = true;
        sheet->addAction(action);
    }
    if (screen.services().mailAttachmentsChooser) {
        auto action =
            sheetAction(screen, u"From Mail Attachments"_s, false,
                        [](NewMessageViewController& self) { self.onAttachFromMailAttachmentsSelected(); });
        action->handleAfterDismiss = true;
        sheet->addAction(action);
    }
    sheet->addAction(
        sheetAction(screen, u"Attach Existing Photo"_s, true, [](NewMessageViewController& self) {
            // The reference handed to the handler is good only while the handler runs, and the
            // access answer may come later. The screen is therefore captured weakly again and
            // locked when the answer arrives.
            std::weak_ptr<ui::ViewController> weak = self.weak_from_this();
            ApplicationUtils::requestCameraRollAccessWithAccessBlock([weak] {
                if (auto again = lock(weak))
                    presentImagePickerForSourceType(
                        *again, static_cast<int>(media::ImagePickerSourceType::PhotoLibrary));
            });
        }));
    sheet->addAction(
        sheetAction(screen, u"Attach Last Photo Taken"_s, false, [](NewMessageViewController& self) {
            std::weak_ptr<ui::ViewController> weak = self.weak_from_this();
            ApplicationUtils::requestCameraRollAccessWithAccessBlock([weak] {
                if (auto again = lock(weak))
                    attachLastPictureAdded(*again);
            });
        }));
    const auto& picker = screen.services().imagePicker;
    // The camera entry is added only when a picker exists and reports a camera, whereas the two
    // photo entries above are always added.
    if (picker && picker->isSourceTypeAvailable(media::ImagePickerSourceType::Camera))
        sheet->addAction(sheetAction(screen, u"Take a Photo"_s, true, [](NewMessageViewController& self) {
            std::weak_ptr<ui::ViewController> weak = self.weak_from_this();
            ApplicationUtils::requestCameraAccessWithAccessBlock([weak] {
                if (auto again = lock(weak))
                    presentImagePickerForSourceType(*again,
                                                    static_cast<int>(media::ImagePickerSourceType::Camera));
            });
        }));
    ui::NavigationController* navigation = screen.navigationController();
    if (navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation)) {
        // Arrows point away from the text: left in a right-to-left layout, else right.
        const unsigned arrows = DeviceRTLSupport::layoutDirectionNeedRTL() ? 4u : 8u;
        // The popover is anchored to a one-point square at the button's middle: bounds of 40 by 30
        // from the origin give a rectangle at (20, 15).
        const QRectF bounds = sender.bounds();
        sheet->showFromRect(QRectF(bounds.center(), QSizeF(1, 1)), sender, arrows, true);
    } else {
        // Without a navigation controller the sheet is shown in the screen's own view.
        sheet->showInView(navigation ? *navigation->view() : *screen.view());
    }
}

void presentImagePickerForSourceType(NewMessageViewController& screen, int sourceType) {
    const auto& picker = screen.services().imagePicker;
    if (!picker)
        return;
    auto source = static_cast<media::ImagePickerSourceType>(sourceType);
    // An unavailable source falls back to the photo library, which covers a camera that cannot be
    // used by the time access is granted.
    if (!picker->isSourceTypeAvailable(source))
        source = media::ImagePickerSourceType::PhotoLibrary;
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    ui::ViewController* presenter = screen.navigationController()
                                        ? static_cast<ui::ViewController*>(screen.navigationController())
                                        : &screen;
    // No result ends quietly without an alert, while a result without a usable image is logged and
    // reported to the user.
    picker->pickImage(*presenter, source, [weak](std::optional<ui::ImagePickerInfo> picked) {
        if (!picked)
            return;
        if (picked->originalImage.isNull()) {
            TVN_LOG(TVNLOG_WARNING, u"The chosen file %@ is not a picture that can be attached",
                    picked->referenceUrl.value_or(QString()));
            if (auto self = lock(weak))
                showFailedToInsertImageError(*self);
            return;
        }
        // Decoded and encoded off the main thread; listed on it.
        fnd::DispatchQueue::global()->async([weak, info = std::move(*picked)] {
            // Starts as JPEG and is passed by address, so the conversion can report the format it
            // found.
            int format = PickedImageFormatJPEG;
            const ui::Image image = ImageUtils::imageFromImagePickerInfoDictionary(info, &format);
            // The picker's format constants and the compose constants are separate sets, so the
            // value is translated instead of passed through.
            const int stored =
                format == PickedImageFormatPNG ? ComposeImageFormatPNG : ComposeImageFormatJPEG;
            // A PNG keeps its image unchanged, while a JPEG is turned upright before encoding. The
            // same upright image then serves for the file data and the thumbnail.
            const ui::Image upright = stored == ComposeImageFormatPNG
                                          ? image
                                          : ImageUtils::rotatedImageFromImagePickerImage(image, 0);
            // Encoding happens inside this condition, so a screen that has gone costs no encoding
            // and leaves no file.
            if (auto self = lock(weak))
                addAttachmentUsingImageData(*self, encoded(upright, stored), upright, stored);
        });
    });
}

void attachLastPictureAdded(NewMessageViewController& screen) {
    const auto& picker = screen.services().imagePicker;
    // A missing picker is handled like an empty library: both give no picture and lead to the
    // alert.
    const std::optional<media::LibraryPicture> newest = picker ? picker->newestPicture() : std::nullopt;
    if (!newest || newest->info.originalImage.isNull()) {
        showFailedToInsertImageError(screen);
        return;
    }
    // Screenshots are stored as PNG without rotation. Other pictures become JPEG and are rotated
    // by the orientation the library reported.
    const int format = newest->isScreenshot ? ComposeImageFormatPNG : ComposeImageFormatJPEG;
    const ui::Image image = format == ComposeImageFormatPNG
                                ? newest->info.originalImage
                                : ImageUtils::rotatedImageFromImagePickerImage(newest->info.originalImage,
                                                                               newest->info.orientation);
    addAttachmentUsingImageData(screen, encoded(image, format), image, format);
}

void addAttachmentUsingImageData(NewMessageViewController& screen, const QByteArray& data,
                                 const ui::Image& image, int format) {
    // This function is reached from a background queue for picked pictures and directly from the
    // caller for the newest one. Everything that touches the screen's list or shows an alert is
    // therefore posted to the main queue, with the screen held weakly.
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    const auto fail = [weak] {
        fnd::DispatchQueue::main()->async([weak] {
            if (auto self = lock(weak))
                showFailedToInsertImageError(*self);
        });
    };
    std::optional<QString> sha256;
    // The hash is taken over the exact bytes written below, and only under the shared device
    // policy. Otherwise the optional stays empty and the attachment's hash is not set.
    if (compose::holds(screen.services().policies.sharedDevice))
        sha256 = fnd::sha256Hex(data);
    // One protection value is used both for creating the file and for writing its data, so the two
    // steps must keep sharing it.
    const auto protection = DataProtectionManager::defaultFileProtectionValueForFileCategory(
        FileCategoryImageFromCameraOrCameraRoll);
    QString absolute;
    // The name on disk is a fresh UUID, so pictures that share a display name such as "Image.jpg"
    // do not overwrite each other.
    const QString relative = FileManagerAttachments::createMailAttachmentFileWithBaseName(
        u"%1.%2"_s.arg(fnd::createUuidString(), extensionOfFormat(format)), &absolute, protection);
    // Both paths are needed: the absolute one for file access here, the relative one for the
    // attachment record.
    if (relative.isEmpty() || absolute.isEmpty()) {
        fail();
        return;
    }
    if (const fnd::Status written = fnd::FileManager::writeData(absolute, data, protection, true); !written) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to write insertedImage data to file path %@", absolute);
        fail();
        return;
    }
    // The recorded size is read back from the file after writing, so an unreadable file fails here
    // before any attachment is created.
    const auto attributes = fnd::FileManager::attributesOfItem(absolute);
    if (!attributes) {
        TVN_LOG(TVNLOG_ERROR,
                u"attributesOfItemAtPath failed for path %@ with erorr.domain=%@ and error.code=%ld",
                absolute, attributes.error().domain(), static_cast<long>(attributes.error().code()));
        fail();
        return;
    }
    const qint64 size = attributes.value().size;
    // Made before the hop to the main queue, which keeps the scaling off the main thread for
    // picked pictures.
    const QByteArray thumbnail = ImageUtils::thumbnailImageWithWidthHeight(image, 44, 44);
    fnd::DispatchQueue::main()->async([weak, relative, absolute, size, thumbnail, sha256, format] {
        // The screen may have closed during the write, so it is locked again and its context
        // checked before a record is created in it.
        auto self = lock(weak);
        if (!self || !self->managedObjectContext()) {
            // The screen went: nothing refers to the file.
            (void)fnd::FileManager::removeItem(absolute);
            return;
        }
        // The image number is taken here, on the main queue and after the write succeeded, so a
        // picture whose file could not be written takes no number.
        const auto attachment = FileAttachment::createWithRelativeFilePath(
            relative, displayNameForAttachmentOfFormat(self->takeImageNumber(), format),
            mimeTypeOfFormat(format), size, thumbnail, self->managedObjectContext());
        if (!attachment) {
            showFailedToInsertImageError(*self);
            return;
        }
        // Set before the attachment is appended, so whatever reacts to the list change already
        // finds the hash.
        if (sha256)
            attachment->setSha256(*sha256);
        self->appendLocalMessageAttachment(attachment);
    });
}

// Counter 0 gives a name without a number, so a PNG is "Image.png"; counter 3 with JPEG gives
// "Image3.jpg".
QString displayNameForAttachmentOfFormat(unsigned counter, int format) {
    return counter == 0 ? u"Image.%1"_s.arg(extensionOfFormat(format))
                        : u"Image%1.%2"_s.arg(counter).arg(extensionOfFormat(format));
}

void showFailedToInsertImageError(NewMessageViewController& screen) {
    const QString title = fnd::localized(u"Couldn't Attach Image"_s);
    const QString message = fnd::localized(u"Teku Mail could not attach your image."_s);
    auto alert = AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message);
    // The log receives the same localized title and message that the user sees.
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(screen, alert);
}

} // namespace compose
