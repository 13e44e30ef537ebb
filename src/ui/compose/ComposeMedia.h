// The compose screen's attachment button: the sheet of attachment sources ("Attach from Ombrel"
// where the policy allows it and the file-sharing hand-over is there, "From Mail Attachments" where
// the attachments chooser is, "Attach Existing Photo", "Attach Last Photo Taken", and "Take a Photo"
// where a camera is), the photos behind the photo and camera access checks, and the road of a picked, newest
// or taken picture into the screen's list of attachments. (Pasted pictures come through the editor:
// NewMessageViewController's onImagePastedForRichTextEditor.)
//
// A picture is stored as a protected attachment file of its own: PNG data when the picker's
// reference names a PNG or GIF file (or the newest picture is a screenshot), otherwise JPEG data of
// the upright picture at half quality. It is named "Image.jpg" for the screen's first picture, then
// "Image1.jpg", "Image2.png" and so on (one counter for both formats), carries a 44 × 44 PNG
// thumbnail and, on a shared-device installation, its SHA-256. It is encoded and written on a
// background queue; the attachment is made and listed on the main queue, where a screen closed in
// the meantime gets nothing (the file is removed again). A picture that cannot be stored, a chosen
// file that is not a picture, or a library without pictures ends with "Couldn't Attach Image".
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class NewMessageViewController;
namespace ui {
class Image;
class View;
} // namespace ui

namespace compose {

// The image formats of stored pictures.
enum ComposeImageFormat : int { ComposeImageFormatJPEG = 0, ComposeImageFormatPNG = 1 };

void onAttachmentButtonTapped(NewMessageViewController& screen, ui::View& sender);
void presentImagePickerForSourceType(NewMessageViewController& screen, int sourceType);
void attachLastPictureAdded(NewMessageViewController& screen);
// Stores the encoded data (any thread) and lists the attachment on the main queue.
void addAttachmentUsingImageData(NewMessageViewController& screen, const QByteArray& data,
                                 const ui::Image& image, int format);
// "Image.jpg" for counter 0, else "Image<counter>.<extension>".
QString displayNameForAttachmentOfFormat(unsigned counter, int format);
void showFailedToInsertImageError(NewMessageViewController& screen);

} // namespace compose
