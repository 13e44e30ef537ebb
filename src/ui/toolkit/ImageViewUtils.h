// Status icons: image-view setters that map an item's state (priority, read state, meeting and
// reply state, folder kind, invitee answer) to a bundle image, icon views holding a fixed image,
// the spinner frame sets, and stable accessibility identifiers for the same states. Main thread only.
#pragma once

#include "platform/ui/ImageView.h"

#include <memory>
#include <vector>

namespace ImageViewUtils {

// 2 high, 0 low, anything else no image.
void setSmallImageForMailPriority(ui::ImageView& view, unsigned priority);
void setIRMImageForReadState(ui::ImageView& view, bool read);
void setMeetingImageForMeetingState(ui::ImageView& view, unsigned meetingState, bool messageRead);
// Mirrored in right-to-left layout.
void setReplyForwardImageForReplyState(ui::ImageView& view, unsigned replyState);
void setCalendarImageWithPrivateStatus(ui::ImageView& view, bool isPrivate);
// 1 to 11 (inbox ... VIP view); anything else no image.
void setFolderImageForFolderStyle(ui::ImageView& view, unsigned style);
void setInviteeStatusImageForState(ui::ImageView& view, unsigned status);
void setImageToCheckImage(ui::ImageView& view);
void setImageToFolder(ui::ImageView& view);
// "ico_m_neg", highlighted "ico_m_pos".
void setImageToYESNOImage(ui::ImageView& view);
void setImageForFileWithExtension(ui::ImageView& view, const QString& extension);
// The decoded data, or the small file-type icon of the extension for empty data.
void setImageForThumbnailData(ui::ImageView& view, const QByteArray& data, const QString& extension);
// Replaces the image by its copy in that rendering mode when the mode differs.
void setRenderModeForImage(ui::ImageView& view, ui::ImageRenderingMode mode);
double visibleWidth(const ui::ImageView& view);
double visibleHeight(const ui::ImageView& view);
// Both images, a frame raised to the touch minimum, and the image centred in it.
void initForTouchWithImage(ui::ImageView& view, const ui::Image& image, const ui::Image& highlighted);

std::vector<ui::Image> busyLoadingAnimationImages();
std::vector<ui::Image> busyWhiteLoadingAnimationImages();
std::vector<ui::Image> busySmallLoadingAnimationImages();

// Icon views of the image's size; the template argument is the view class made.
template <class V = ui::ImageView>
std::shared_ptr<V> iconView(const ui::Image& image, const ui::Image& highlighted = {}) {
    auto view = std::make_shared<V>(image);
    view->setFrame(QRectF(QPointF(), image.size()));
    if (!highlighted.isNull())
        view->setHighlightedImage(highlighted);
    return view;
}
template <class V = ui::ImageView>
std::shared_ptr<V> touchIconView(const ui::Image& image, const ui::Image& highlighted) {
    auto view = std::make_shared<V>();
    initForTouchWithImage(*view, image, highlighted);
    return view;
}

std::shared_ptr<ui::ImageView> iconViewForFileWithExtension(const QString& extension);
std::shared_ptr<ui::ImageView> upArrowHighlightView();
std::shared_ptr<ui::ImageView> downArrowHighlightView();
std::shared_ptr<ui::ImageView> unreadIndicator();
std::shared_ptr<ui::ImageView> emptyFolderBox();
std::shared_ptr<ui::ImageView> deleteImageView();
std::shared_ptr<ui::ImageView> stopDownloadImageView();
std::shared_ptr<ui::ImageView> importImageView();
std::shared_ptr<ui::ImageView> grabTabImageView();
std::shared_ptr<ui::ImageView> smallDownArrowImageView();
std::shared_ptr<ui::ImageView> smallUpArrowImageView();
std::shared_ptr<ui::ImageView> attachmentDownloadedImageView();
std::shared_ptr<ui::ImageView> messagingImageView();
std::shared_ptr<ui::ImageView> tekuMailLogoImageView();
std::shared_ptr<ui::ImageView> sliderImageView();
std::shared_ptr<ui::ImageView> flaggedIndicatorImageView();
std::shared_ptr<ui::ImageView> attachmentImageView();
std::shared_ptr<ui::ImageView> replyForwardImageView();
std::shared_ptr<ui::ImageView> calendarImageView();
std::shared_ptr<ui::ImageView> irmImageView();
std::shared_ptr<ui::ImageView> mailSmallPriorityImageView();
std::shared_ptr<ui::ImageView> privateImageView();
std::shared_ptr<ui::ImageView> dottedLineContactImageView();
std::shared_ptr<ui::ImageView> successImageView();
std::shared_ptr<ui::ImageView> radioSelectorImageView();
std::shared_ptr<ui::ImageView> switchBackgroundImageView();
std::shared_ptr<ui::ImageView> switchKnobImageView();
std::shared_ptr<ui::ImageView> unsupportedFileTypeImageView();
std::shared_ptr<ui::ImageView> noFileSelectedImageView();
std::shared_ptr<ui::ImageView> noMessageSelectedImageView();
std::shared_ptr<ui::ImageView> vipStarDisabledImageView();
std::shared_ptr<ui::ImageView> vipImageView();
std::shared_ptr<ui::ImageView> detailDisclosureImage();
std::shared_ptr<ui::ImageView> privateIconImageView();
std::shared_ptr<ui::ImageView> outOfOfficeMessageIndicatorImageView();

// Accessibility: the static-text trait and the label; identifiers by state (none: cleared).
void makeAccessibleWithAccessibilityLabel(ui::ImageView& view, const QString& label);
void setAccessibilityIdentifierForReplyState(ui::ImageView& view, unsigned replyState);
void setAccessibilityIdentifierForInviteeStatus(ui::ImageView& view, unsigned status);
void setAccessibilityIdentifierForMailPriority(ui::ImageView& view, unsigned priority);

} // namespace ImageViewUtils
